#include "core/XMLIOFEntry.h"

#include "core/TextUtil.h"

#include <QElapsedTimer>
#include <QFile>

namespace {

bool is(const QString &name, const char *tag) { return name.compare(QLatin1String(tag), Qt::CaseInsensitive) == 0; }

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

void TXMLImportIOFEntry::Start()
{
    TXMLImport::Start();
    m_part = 0;
    m_inClubEntry = m_clubWritten = m_groupOpen = m_siUnit = false;
    m_selected = None;
    for (QString &b : m_buf)
        b.clear();
    m_clubZip.clear();
    m_clubCity.clear();
    m_clubStreet.clear();
    m_clubMail.clear();
    m_clubPhone.clear();
    m_zip.clear();
    m_city.clear();
    m_street.clear();
    m_mail.clear();
    m_phone.clear();
    m_sex.clear();
    m_groups.clear();
}

int TXMLImportIOFEntry::EntryCount() const
{
    int n = 0;
    for (const TIOFEntryGroup &g : m_groups)
        n += int(g.entries.size());
    return n;
}

TIOFEntryGroup &TXMLImportIOFEntry::currentGroup()
{
    if (!m_groupOpen || m_groups.isEmpty()) {
        m_groups.append(TIOFEntryGroup{});
        m_groupOpen = true;
    }
    return m_groups.last();
}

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

void TXMLImportIOFEntry::writeEntry()
{
    QStringList f(TeilnCol::Count);
    f[TeilnCol::Chip] = m_buf[CardNr].trimmed();
    f[TeilnCol::DBId] = m_buf[PersonId].trimmed();
    f[TeilnCol::Name] = m_buf[Family].trimmed();
    f[TeilnCol::Vorname] = m_buf[Given].trimmed();
    f[TeilnCol::Jg] = m_buf[BirthYear];
    f[TeilnCol::Sex] = m_sex;
    f[TeilnCol::KatNr] = m_buf[ClassId].trimmed();
    f[TeilnCol::Kurz] = m_buf[ClassShortName].trimmed();
    f[TeilnCol::Text3] = m_buf[RankPosition].trimmed();
    if (!TrimText(m_street + m_zip + m_city + m_phone + m_mail).isEmpty()) {
        f[TeilnCol::AdrName] = TrimText(m_buf[Given] + QLatin1Char(' ') + m_buf[Family]);
        f[TeilnCol::AdrStrasse] = m_street.trimmed();
        f[TeilnCol::AdrPLZ] = m_zip.trimmed();
        f[TeilnCol::AdrOrt] = m_city.trimmed();
        f[TeilnCol::AdrTel] = m_phone.trimmed();
        f[TeilnCol::AdrEMail] = m_mail.trimmed();
    }
    currentGroup().entries.append(f);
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
    if (is(tag, "Address")) {
        m_zip = attr(a, "zipCode");
        m_street = attr(a, "street");
        m_city = attr(a, "city");
    } else {
        m_mail = attr(a, "mailAddress");
        m_phone = attr(a, "phoneNumber");
    }
}

void TXMLImportIOFEntry::StartTag(const QString &name, const QXmlStreamAttributes &attributes)
{
    if (is(name, "EntryList")) {
        TXMLImport::DtdRead(QStringLiteral("EntryList"));
        m_part = 0;
        return;
    }
    if (RootName() != QLatin1String("EntryList"))
        throw TXMLWrongDocument();

    // An entry in the club part: the club entry named its club by id only,
    // without a Club or Contact element to end that part.
    if (m_part == 1 && is(name, "Entry"))
        writeClub();

    if (m_part == 0) {
        m_selected = None;
        if (is(name, "ClubEntry")) {
            startClubEntry();
        } else if (is(name, "Entry")) {
            for (Buffer b : {Family, Given, PersonId, BirthYear, CardNr, RankPosition, RankValue, ClassId, ClassShortName})
                m_buf[b].clear();
            m_zip.clear();
            m_city.clear();
            m_street.clear();
            m_mail.clear();
            m_phone.clear();
            m_sex = QStringLiteral("M");
            m_siUnit = false;
            if (!m_inClubEntry && (!m_groupOpen || m_groups.isEmpty() || m_groups.last().hasClub)) {
                // An entry outside any club entry joins a group without club.
                m_groups.append(TIOFEntryGroup{});
                m_groupOpen = true;
            }
            m_part = 2;
        } else {
            AddIgnoredName(name);
        }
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
        if (m_selected == ClubName)
            m_buf[ClubName].clear(); // whichever name comes last
        if (m_selected == ClubId || m_selected == Country)
            m_buf[m_selected].clear();
        return;
    }
    // Part 2: inside an entry.
    if (is(name, "Date") && m_selected == BirthYear)
        return;
    m_selected = None;
    if (is(name, "Family"))
        m_selected = Family;
    else if (is(name, "Given"))
        m_selected = Given;
    else if (is(name, "PersonId"))
        m_selected = PersonId;
    else if (is(name, "BirthDate"))
        m_selected = BirthYear;
    else if (is(name, "CCardId"))
        m_selected = CardNr;
    else if (is(name, "RankPosition"))
        m_selected = RankPosition;
    else if (is(name, "RankValue"))
        m_selected = RankValue;
    else if (is(name, "ClassId"))
        m_selected = ClassId;
    else if (is(name, "ClassShortName"))
        m_selected = ClassShortName;
    else if (is(name, "Person")) {
        if (hasAttr(attributes, "sex"))
            m_sex = attr(attributes, "sex");
        if (m_sex.isEmpty())
            m_sex = QStringLiteral("M");
        else if (m_sex == QLatin1String("K"))
            m_sex = QStringLiteral("F");
    } else if (is(name, "Address") || is(name, "Tele"))
        entryAddress(name, attributes);
    else
        AddIgnoredName(name);
    if (m_selected == PersonId || m_selected == RankPosition || m_selected == RankValue)
        m_buf[m_selected].clear();
}

void TXMLImportIOFEntry::EmptyTag(const QString &name, const QXmlStreamAttributes &attributes)
{
    if (RootName() != QLatin1String("EntryList") && !is(name, "EntryList"))
        throw TXMLWrongDocument();
    if (m_part == 1 && is(name, "CountryId") && !firstAttr(attributes, "value").isEmpty()) {
        m_buf[Country] = firstAttr(attributes, "value");
        return;
    }
    if (m_part == 2 && is(name, "PunchingUnitType")) {
        if (firstAttr(attributes, "value") == QLatin1String("SI"))
            m_siUnit = true;
        return;
    }
    // Address and phone written as empty elements carry their data all the same.
    if ((is(name, "Address") || is(name, "Tele")) && (m_part == 1 || m_part == 2)) {
        if (m_part == 1)
            clubAddress(name, attributes);
        else
            entryAddress(name, attributes);
        return;
    }
    if (m_part == 2 && is(name, "Person")) {
        StartTag(name, attributes);
        return;
    }
    AddIgnoredName(name);
}

void TXMLImportIOFEntry::Content(const QString &text)
{
    switch (m_selected) {
    case None:
        return;
    case ClubId:
    case ClubName:
    case Country:
    case PersonId:
    case RankPosition:
    case RankValue:
        m_buf[m_selected] += text;
        return;
    case ContactFamily:
    case ContactGiven:
    case Family:
    case Given:
        m_buf[m_selected] += QLatin1Char(' ') + text;
        return;
    case BirthYear: {
        const QString t = text.trimmed();
        int n = 0;
        while (n < t.size() && t[n].isDigit() && t[n].unicode() < 128)
            ++n;
        m_buf[BirthYear] = t.left(std::min(n, 9));
        return;
    }
    case CardNr:
        if (!m_siUnit)
            m_buf[CardNr] = text;
        return;
    case ClassId:
    case ClassShortName:
        if (m_buf[m_selected].isEmpty())
            m_buf[m_selected] = text;
        return;
    }
}

void TXMLImportIOFEntry::EndTag(const QString &name)
{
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
        // The birth date's Date closes inside BirthDate: keep the year selected until then.
        if (!(m_selected == BirthYear && is(name, "Date")))
            m_selected = None;
        if (is(name, "Entry"))
            writeEntry();
        return;
    }
    m_selected = None;
    if (is(name, "ClubEntry")) {
        if (m_inClubEntry && !m_clubWritten)
            writeClub();
        m_inClubEntry = false;
        m_groupOpen = false;
    }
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
    result.ignoredTags = reader.IgnoredNames();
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
    try {
        run.Open();
        run.DeleteOldData([&](const QString &table) {
            if (progress)
                progress(0, count, table);
        });
        int done = 0;
        for (const TIOFEntryGroup &g : reader.Groups()) {
            bool clubOk = true;
            if (g.hasClub)
                clubOk = run.ImportClub(g.club, JoinFields(g.club));
            else
                run.SetAssignedClubNr(-1);
            for (const QStringList &entry : g.entries) {
                if (clubOk)
                    run.ImportTeiln(entry, JoinFields(entry));
                else
                    run.CountRefusedMember();
                ++done;
                if (progress)
                    progress(done, count, QString::number(run.Counts().teilnInserted + run.Counts().teilnChanged));
            }
        }
        run.CountDuplicates();
        run.Commit();
    } catch (const TImportCancelled &) {
        result.outcome = TImportResult::Cancelled;
    } catch (const std::exception &e) {
        result.outcome = TImportResult::Failed;
        result.error = QString::fromUtf8(e.what());
    }
    result.counts = run.Counts();
    result.log = run.Log();
    result.elapsedMs = clock.elapsed();
    return result;
}
