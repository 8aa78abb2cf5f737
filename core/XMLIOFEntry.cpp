/*
 * Reads an IOF EntryList document from the callbacks of a streaming XML reader (StartTag,
 * EmptyTag, Content, EndTag) and collects groups, each made of an optional club row and entry rows
 * with a team name per row. The state m_part tells where the reader is: 0 between records, 1
 * inside a club part, 2 inside an entry. Within an entry, m_path holds the elements below Entry so
 * that data is taken only at known places. m_selected names the buffer that the next text fills.
 * ImportIOFEntryFile parses the file with Start, ParseFile and Finish, then feeds each group's
 * club and entries to the participant import.
 */
#include "core/XMLIOFEntry.h"

#include "core/TextUtil.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

// Tag and attribute names are compared without regard to case throughout.
bool is(const QString &name, const char *tag) { return name.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0; }

// Returns the value of the first attribute of that name, or an empty string when there is none.
QString attr(const QXmlStreamAttributes &attributes, const char *name)
{
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return a.value().toString();
    return {};
}

bool hasAttr(const QXmlStreamAttributes &attributes, const char *name)
{
    for (const QXmlStreamAttribute &a : attributes)
        if (a.name().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// The value of the first attribute when it carries that name.
QString firstAttr(const QXmlStreamAttributes &attributes, const char *name)
{
    if (attributes.isEmpty() || attributes.first().name().compare(QLatin1String(name), Qt::CaseInsensitive) != 0)
        return {};
    return attributes.first().value().toString();
}

} // namespace

TXMLImportIOFEntry::TXMLImportIOFEntry()
{
    // The base has run its own Start; this one only sets the reader's state.
    m_part = 0;
}

// Resets every buffer and list after the base Start, so a reader can parse another file.
void TXMLImportIOFEntry::Start()
{
    TXMLImport::Start();
    m_part = 0;
    m_inClubEntry = m_clubWritten = m_groupOpen = m_classDone = false;
    m_selected = None;
    for (QString &b : m_buf)
        b.clear();
    m_clubZip.clear();
    m_clubCity.clear();
    m_clubStreet.clear();
    m_clubMail.clear();
    m_clubPhone.clear();
    m_path.clear();
    m_persons.clear();
    m_groups.clear();
    m_open.clear();
    m_read.clear();
}

// Marks the element and all elements open around it as read, so a container of read data is never
// reported as unread.
void TXMLImportIOFEntry::noteRead(const QString &name)
{
    m_read.insert(name.toCaseFolded());
    for (const QString &open : std::as_const(m_open))
        m_read.insert(open.toCaseFolded());
}

// Reports only names that were ignored somewhere and read nowhere in the document.
QStringList TXMLImportIOFEntry::UnreadNames() const
{
    QStringList names;
    for (const QString &name : IgnoredNames())
        if (!m_read.contains(name.toCaseFolded()))
            names << name;
    return names;
}

int TXMLImportIOFEntry::EntryCount() const
{
    int n = 0;
    for (const TIOFEntryGroup &g : m_groups)
        n += int(g.entries.size());
    return n;
}

// Opens a new group when none is open; after a ClubEntry ends, m_groupOpen is false, so the next
// records start a fresh group.
TIOFEntryGroup &TXMLImportIOFEntry::currentGroup()
{
    if (!m_groupOpen || m_groups.isEmpty()) {
        m_groups.append(TIOFEntryGroup{});
        m_groupOpen = true;
    }
    return m_groups.last();
}

// Each club entry starts its own group. m_inClubEntry stays set until the ClubEntry ends, so the
// entries that follow writeClub join this group.
void TXMLImportIOFEntry::startClubEntry()
{
    m_groups.append(TIOFEntryGroup{});
    m_groupOpen = true;
    m_inClubEntry = true;
    m_clubWritten = false;
    for (Buffer b : {ClubId, ClubName, Country, ContactFamily, ContactGiven})
        m_buf[b].clear();
    m_clubZip.clear();
    m_clubCity.clear();
    m_clubStreet.clear();
    m_clubMail.clear();
    m_clubPhone.clear();
    m_part = 1;
}

// Contact family and given names end up as "given family" in AdrName. Setting m_part to 0 lets the
// following Entry elements start as usual.
void TXMLImportIOFEntry::writeClub()
{
    QStringList f(ClubCol::Count);
    f[ClubCol::Nr] = m_buf[ClubId].trimmed();
    f[ClubCol::Ort] = m_buf[ClubName].trimmed();
    f[ClubCol::Nat] = m_buf[Country].trimmed();
    f[ClubCol::AdrName] = TrimText(m_buf[ContactGiven] + QLatin1Char(' ') + m_buf[ContactFamily]);
    f[ClubCol::AdrStrasse] = m_clubStreet.trimmed();
    f[ClubCol::AdrPLZ] = m_clubZip.trimmed();
    f[ClubCol::AdrOrt] = m_clubCity.trimmed();
    f[ClubCol::AdrTel] = m_clubPhone.trimmed();
    f[ClubCol::AdrEMail] = m_clubMail.trimmed();
    TIOFEntryGroup &g = currentGroup();
    g.hasClub = true;
    g.club = f;
    m_clubWritten = true;
    m_part = 0;
}

void TXMLImportIOFEntry::startEntry()
{
    for (Buffer b : {ClassId, ClassName, ClassShortName, TeamName})
        m_buf[b].clear();
    m_path.clear();
    m_persons.clear();
    m_classDone = false;
    // A group that has a club but whose club entry has ended is not reused.
    if (!m_inClubEntry && (!m_groupOpen || m_groups.isEmpty() || m_groups.last().hasClub)) {
        // An entry outside any club entry joins a group without club.
        m_groups.append(TIOFEntryGroup{});
        m_groupOpen = true;
    }
    m_part = 2;
}

void TXMLImportIOFEntry::writeEntry()
{
    // An entry without any person still gives its (empty) record, which the
    // import then refuses with its reason.
    if (m_persons.isEmpty())
        m_persons.append(Person{});
    // Two persons without a TeamName still count as a team, with "?" as its name.
    const bool team = m_persons.size() > 1 || !m_buf[TeamName].trimmed().isEmpty();
    QString teamName = TrimText(m_buf[TeamName]);
    if (team && teamName.isEmpty())
        teamName = QStringLiteral("?");
    const QString shortName = m_buf[ClassShortName].trimmed();
    const QString longName = m_buf[ClassName].trimmed();
    TIOFEntryGroup &g = currentGroup();
    for (const Person &p : std::as_const(m_persons)) {
        QStringList f(TeilnCol::Count);
        f[TeilnCol::Chip] = p.card.trimmed();
        f[TeilnCol::DBId] = p.personId.trimmed();
        f[TeilnCol::Name] = p.family.trimmed();
        f[TeilnCol::Vorname] = p.given.trimmed();
        f[TeilnCol::Jg] = p.birthYear;
        f[TeilnCol::Sex] = p.sex;
        f[TeilnCol::KatNr] = m_buf[ClassId].trimmed();
        // A class named only once is matched by that name against both
        // names of the categories.
        f[TeilnCol::Kurz] = shortName.isEmpty() ? longName : shortName;
        f[TeilnCol::Lang] = longName.isEmpty() ? shortName : longName;
        f[TeilnCol::Text3] = p.rankPosition.trimmed();
        // Address columns are filled only when some address or phone part is not blank.
        if (!TrimText(p.street + p.zip + p.city + p.phone + p.mail).isEmpty()) {
            f[TeilnCol::AdrName] = TrimText(p.given + QLatin1Char(' ') + p.family);
            f[TeilnCol::AdrStrasse] = p.street.trimmed();
            f[TeilnCol::AdrPLZ] = p.zip.trimmed();
            f[TeilnCol::AdrOrt] = p.city.trimmed();
            f[TeilnCol::AdrTel] = p.phone.trimmed();
            f[TeilnCol::AdrEMail] = p.mail.trimmed();
        }
        g.entries.append(f);
        g.teams.append(team ? teamName : QString());
    }
    m_persons.clear();
    m_path.clear();
    m_part = 0;
}

void TXMLImportIOFEntry::clubAddress(const QString &tag, const QXmlStreamAttributes &a)
{
    if (is(tag, "Address")) {
        m_clubCity = attr(a, "city");
        m_clubStreet = attr(a, "street");
        m_clubZip = attr(a, "zipCode");
    } else {
        m_clubMail = attr(a, "mailAddress");
        m_clubPhone = attr(a, "phoneNumber");
    }
}

void TXMLImportIOFEntry::entryAddress(const QString &tag, const QXmlStreamAttributes &a)
{
    Person &p = person();
    if (is(tag, "Address")) {
        p.zip = attr(a, "zipCode");
        p.street = attr(a, "street");
        p.city = attr(a, "city");
    } else {
        p.mail = attr(a, "mailAddress");
        p.phone = attr(a, "phoneNumber");
    }
}

TXMLImportIOFEntry::Person &TXMLImportIOFEntry::person()
{
    // A card or rank before any person (not valid, but possible) gets one.
    if (m_persons.isEmpty())
        m_persons.append(Person{});
    return m_persons.last();
}

// m_path starts empty at each Entry and does not contain Entry itself, so the paths are relative
// to the entry. Length must match exactly, so deeper elements of the same name do not match.
bool TXMLImportIOFEntry::entryPathIs(std::initializer_list<const char *> path) const
{
    if (qsizetype(path.size()) != m_path.size())
        return false;
    qsizetype i = 0;
    for (const char *step : path)
        if (!is(m_path[i++], step))
            return false;
    return true;
}

// An element inside an entry: what it holds is read only where it belongs to
// the entry itself, by its place below the entry.
void TXMLImportIOFEntry::entryStart(const QString &name, const QXmlStreamAttributes &attributes)
{
    m_path.append(name);
    m_selected = None;
    bool read = true;
    // A missing or empty sex becomes "M", and "K" becomes "F".
    if (entryPathIs({"Person"})) {
        m_persons.append(Person{});
        Person &p = m_persons.last();
        if (hasAttr(attributes, "sex"))
            p.sex = attr(attributes, "sex");
        if (p.sex.isEmpty())
            p.sex = QStringLiteral("M");
        else if (p.sex == QLatin1String("K"))
            p.sex = QStringLiteral("F");
    } else if (entryPathIs({"PersonId"})) {
        // A PersonId directly under Entry adds a person of its own.
        m_persons.append(Person{}); // a person named by id only
        m_selected = PersonId;
    } else if (entryPathIs({"Person", "PersonName", "Family"})) {
        m_selected = Family;
    } else if (entryPathIs({"Person", "PersonName", "Given"})) {
        m_selected = Given;
    } else if (entryPathIs({"Person", "PersonId"})) {
        m_selected = PersonId;
    } else if (entryPathIs({"Person", "BirthDate"}) || entryPathIs({"Person", "BirthDate", "Date"})) {
        m_selected = BirthYear;
    } else if (entryPathIs({"Person", "Address"}) || entryPathIs({"Person", "Tele"})) {
        entryAddress(name, attributes);
    } else if (entryPathIs({"CCard", "CCardId"})) {
        m_selected = CardNr;
    } else if (entryPathIs({"CCard", "PunchingUnitType"})) {
        if (firstAttr(attributes, "value") == QLatin1String("SI"))
            person().siUnit = true;
    } else if (entryPathIs({"Rank", "RankPosition"})) {
        m_selected = RankPosition;
    } else if (entryPathIs({"Rank", "RankValue"})) {
        m_selected = RankValue;
    } else if (entryPathIs({"TeamName"})) {
        m_selected = TeamName;
    } else if (!m_classDone
               && (entryPathIs({"EntryClass", "ClassId"}) || entryPathIs({"EntryClass", "EventClass", "ClassId"})
                   || entryPathIs({"EntryClass", "EventClass", "Class", "ClassId"}))) {
        m_selected = ClassId;
    } else if (!m_classDone
               && (entryPathIs({"EntryClass", "ClassShortName"})
                   || entryPathIs({"EntryClass", "EventClass", "Class", "ClassShortName"}))) {
        m_selected = ClassShortName;
    } else if (!m_classDone && entryPathIs({"EntryClass", "EventClass", "Class", "Name"})) {
        m_selected = ClassName;
    } else {
        read = false;
    }
    if (read)
        noteRead(name);
    else
        AddIgnoredName(name);
    // Fields that take appended text are cleared here so a repeated element does not join two
    // values. Family and Given are not cleared; each piece is prefixed with a space and trimmed
    // when written.
    if (m_selected == PersonId)
        person().personId.clear();
    else if (m_selected == RankPosition)
        person().rankPosition.clear();
    else if (m_selected == RankValue)
        person().rankValue.clear();
}

void TXMLImportIOFEntry::entryEnd(const QString &name)
{
    m_selected = None;
    // A non-empty path means an inner element closes. Only with an empty path is this the end of
    // the Entry itself.
    if (!m_path.isEmpty()) {
        // The first class counts: once an entry class named one, later ones
        // are not read.
        if (m_path.size() == 1 && is(m_path.first(), "EntryClass")
            && !(m_buf[ClassId] + m_buf[ClassName] + m_buf[ClassShortName]).trimmed().isEmpty())
            m_classDone = true;
        m_path.removeLast();
        // The birth date's Date closes inside BirthDate: the year stays selected until then.
        if (entryPathIs({"Person", "BirthDate"}))
            m_selected = BirthYear;
        return;
    }
    if (is(name, "Entry"))
        writeEntry();
}

void TXMLImportIOFEntry::StartTag(const QString &name, const QXmlStreamAttributes &attributes)
{
    // Every start is pushed on m_open, so that noteRead knows the enclosing elements.
    m_open.append(name);
    if (is(name, "EntryList")) {
        TXMLImport::DtdRead(QStringLiteral("EntryList"));
        noteRead(name);
        m_part = 0;
        return;
    }
    // Any start tag in a document whose root is not EntryList throws, which stops the parse.
    if (RootName() != QLatin1String("EntryList"))
        throw TXMLWrongDocument();

    // An entry in the club part: the club entry named its club by id only,
    // without a Club or Contact element to end that part.
    if (m_part == 1 && is(name, "Entry"))
        writeClub();

    if (m_part == 0) {
        m_selected = None;
        if (is(name, "ClubEntry"))
            startClubEntry();
        else if (is(name, "Entry"))
            startEntry();
        else
            AddIgnoredName(name);
        if (m_part != 0)
            noteRead(name);
        return;
    }
    if (m_part == 1) {
        m_selected = None;
        if (is(name, "ClubId"))
            m_selected = ClubId;
        else if (is(name, "Name") || is(name, "ShortName"))
            m_selected = ClubName;
        else if (is(name, "CountryId"))
            m_selected = Country;
        else if (is(name, "Family"))
            m_selected = ContactFamily;
        else if (is(name, "Given"))
            m_selected = ContactGiven;
        else if (is(name, "Address") || is(name, "Tele"))
            clubAddress(name, attributes);
        else
            AddIgnoredName(name);
        if (m_selected != None || is(name, "Address") || is(name, "Tele"))
            noteRead(name);
        // Name and ShortName share one buffer that is cleared at each start, so whichever comes
        // last in the club part is kept.
        if (m_selected == ClubName)
            m_buf[ClubName].clear(); // whichever name comes last
        if (m_selected == ClubId || m_selected == Country)
            m_buf[m_selected].clear();
        return;
    }
    entryStart(name, attributes);
}

void TXMLImportIOFEntry::EmptyTag(const QString &name, const QXmlStreamAttributes &attributes)
{
    if (RootName() != QLatin1String("EntryList") && !is(name, "EntryList"))
        throw TXMLWrongDocument();
    // Here the country code is taken from the value attribute of an empty CountryId; an empty
    // value falls through and is ignored.
    if (m_part == 1 && is(name, "CountryId") && !firstAttr(attributes, "value").isEmpty()) {
        m_buf[Country] = firstAttr(attributes, "value");
        noteRead(name);
        return;
    }
    if (m_part == 1 && (is(name, "Address") || is(name, "Tele"))) {
        // Address and phone written as empty elements carry their data all the same.
        clubAddress(name, attributes);
        noteRead(name);
        return;
    }
    if (m_part == 2) {
        // Within an entry an empty element is read by its place like any other.
        entryStart(name, attributes);
        entryEnd(name);
        return;
    }
    AddIgnoredName(name);
}

void TXMLImportIOFEntry::Content(const QString &text)
{
    // Keeps at most 9 leading ASCII digits of the trimmed text, so "1985-04-12" gives "1985".
    const auto leadingDigits = [](const QString &s) {
        const QString t = s.trimmed();
        int n = 0;
        while (n < t.size() && t[n].isDigit() && t[n].unicode() < 128)
            ++n;
        return t.left(std::min(n, 9));
    };
    switch (m_selected) {
    case None:
        return;
    case ClubId:
    case ClubName:
    case Country:
        m_buf[m_selected] += text;
        return;
    case ContactFamily:
    case ContactGiven:
        m_buf[m_selected] += QLatin1Char(' ') + text;
        return;
    case Family:
        person().family += QLatin1Char(' ') + text;
        return;
    case Given:
        person().given += QLatin1Char(' ') + text;
        return;
    case PersonId:
        person().personId += text;
        return;
    case RankPosition:
        person().rankPosition += text;
        return;
    case RankValue:
        person().rankValue += text;
        return;
    case BirthYear:
        person().birthYear = leadingDigits(text);
        return;
    case CardNr:
        if (!person().siUnit)
            person().card = text;
        return;
    case TeamName:
        m_buf[TeamName] += text;
        return;
    // Only the first text of a class field is kept.
    case ClassId:
    case ClassName:
    case ClassShortName:
        if (m_buf[m_selected].isEmpty())
            m_buf[m_selected] = text;
        return;
    }
}

void TXMLImportIOFEntry::EndTag(const QString &name)
{
    if (!m_open.isEmpty())
        m_open.removeLast();
    // In the club part, the end of Club or Contact writes the club row and returns to part 0. The
    // end of ClubEntry also closes the group.
    if (m_part == 1) {
        m_selected = None;
        if (is(name, "Club") || is(name, "Contact"))
            writeClub();
        else if (is(name, "ClubEntry")) {
            writeClub();
            m_inClubEntry = false;
            m_groupOpen = false;
        }
        return;
    }
    if (m_part == 2) {
        entryEnd(name);
        return;
    }
    m_selected = None;
    if (is(name, "ClubEntry")) {
        // A club entry whose club part was left without a Club or Contact end still gets its club
        // row.
        if (m_inClubEntry && !m_clubWritten)
            writeClub();
        m_inClubEntry = false;
        m_groupOpen = false;
    }
}

QString IOFEntryIdentField(const TXMLImportIOFEntry &reader)
{
    // Prefers DBIdNr when every entry has an id, and SIKartenNr when every card number is above
    // zero. Otherwise, or with no entries at all, the name is used.
    bool ids = reader.EntryCount() > 0, cards = ids;
    for (const TIOFEntryGroup &g : reader.Groups())
        for (const QStringList &e : g.entries) {
            ids = ids && !e[TeilnCol::DBId].isEmpty();
            cards = cards && StrToIntOrMinus1(e[TeilnCol::Chip]) > 0;
        }
    return ids ? QStringLiteral("DBIdNr") : cards ? QStringLiteral("SIKartenNr") : QStringLiteral("Name");
}

bool IOFIdentRefusesAll(const TTeilnImportSettings &settings)
{
    // True when, outside the replace mode, the identifying field is none of the three fields that
    // IOFEntryIdentField can choose.
    return settings.mode != imReplace && settings.identField != QLatin1String("DBIdNr")
           && settings.identField != QLatin1String("Name") && settings.identField != QLatin1String("SIKartenNr");
}

QStringList MissingIOFEntryKats(const QString &folder, const QString &fileName)
{
    // Parse failure, an exception or a root other than EntryList gives an empty list.
    TXMLImportIOFEntry reader;
    try {
        reader.Start();
        if (!reader.ParseFile(fileName, nullptr))
            return {};
        reader.Finish();
    } catch (const std::exception &) {
        return {};
    }
    if (reader.RootName() != QLatin1String("EntryList"))
        return {};
    QList<QStringList> records;
    for (const TIOFEntryGroup &g : reader.Groups())
        records += g.entries;
    return MissingEntryKats(folder, records, true);
}

TImportResult ImportIOFEntryFile(const QString &folder, const QString &fileName, const TTeilnImportSettings &settings,
                                 const TImportProgress &progress)
{
    TImportResult result;
    QElapsedTimer clock;
    clock.start();
    TXMLImportIOFEntry reader;
    bool wellFormed = false;
    try {
        reader.Start();
        QString error;
        wellFormed = reader.ParseFile(fileName, &error);
        reader.Finish();
        if (!wellFormed)
            result.error = error;
    } catch (const std::exception &e) {
        wellFormed = false;
        result.error = QString::fromUtf8(e.what());
    }
    // Unread names are reported even when the file is refused as faulty.
    result.ignoredTags = reader.UnreadNames();
    if (!wellFormed || reader.RootName() != QLatin1String("EntryList")) {
        result.outcome = TImportResult::FaultyXml;
        result.elapsedMs = clock.elapsed();
        return result;
    }

    TTeilnImportSettings s = settings;
    s.format = 2;
    TTeilnImport run(folder, s);
    const int count = reader.EntryCount();
    run.Counts().lines = count;
    RunTeilnImport(run, count, progress, [&] {
        int done = 0;
        for (const TIOFEntryGroup &g : reader.Groups()) {
            bool clubOk = true;
            // When a group's club is refused, each of its members is counted as refused and none
            // is imported.
            if (g.hasClub)
                clubOk = run.ImportClub(g.club, JoinFields(g.club));
            else
                run.SetAssignedClubNr(-1);
            for (qsizetype i = 0; i < g.entries.size(); ++i) {
                const QStringList &entry = g.entries[i];
                const QString team = g.teams.value(i);
                if (!clubOk)
                    run.CountRefusedMember();
                else if (run.ImportTeiln(entry, JoinFields(entry)) && !team.isEmpty())
                    // We keep runners, not teams: say what became of the team entry.
                    run.LogNote(JoinFields(entry),
                                QStringLiteral("Mannschaftsmeldung „%1“: als einzelner Teilnehmer eingetragen").arg(team));
                ++done;
                // The progress text is the number of participants inserted plus changed so far.
                if (progress)
                    progress(done, count, QString::number(run.Counts().teilnInserted + run.Counts().teilnChanged));
            }
        }
    }, clock, result);
    return result;
}
