// The IOF entry list reader and the import of an entry list into a real
// competition database.
#include "core/XMLIOFEntry.h"

#include "core/MLTranslator.h"
#include "core/WKZeit.h"
#include "core/tests/CompetitionFixture.h"
#include "core/tests/IofDtd.h"
#include "core/tests/PrintQt.h"
#include "platform/Win1252.h"
#include "testing/TableRows.h"
#include "testing/TestSupport.h"

#include <QBuffer>

#include <gtest/gtest.h>

namespace {

// The IOF example entry list from the fixtures folder; tests reading it are skipped when those
// files are absent.
const QString kExample = QStringLiteral(PENDRIX_FIXTURES_DIR "/iof/EntryList_example.xml");

// Resets the reader with Start, then parses from an in-memory buffer. A TXMLWrongDocument thrown
// for a list of another kind counts as failure, like a false return, so callers see it only
// through ok, which may be null.
TXMLImportIOFEntry &parse(TXMLImportIOFEntry &r, const QByteArray &bytes, bool *ok = nullptr)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    r.Start();
    bool result = false;
    try {
        result = r.Parse(b);
    } catch (const TXMLWrongDocument &) {
        result = false;
    }
    if (ok)
        *ok = result;
    return r;
}

// Wraps the body in an EntryList under a declaration naming the encoding, and encodes the text to
// match: UTF-8 for "UTF-8", Latin-1 for any other name.
QByteArray doc(const QString &body, const char *encoding = "UTF-8")
{
    const QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"%1\"?>\n<EntryList>%2</EntryList>")
                             .arg(QLatin1String(encoding), body);
    return QLatin1String(encoding) == QLatin1String("UTF-8") ? text.toUtf8() : text.toLatin1();
}

TEST(XMLIOFEntry, ExampleFileGivesOneClubWithItsEntries)
{
    SKIP_WITHOUT_IOF_FILES();
    TXMLImportIOFEntry r;
    r.Start();
    QString error;
    ASSERT_TRUE(r.ParseFile(kExample, &error)) << error.toStdString();
    // All four example entries stand in one club entry, so the reader forms a single group.
    ASSERT_EQ(r.Groups().size(), 1);
    const TIOFEntryGroup &g = r.Groups().first();
    EXPECT_TRUE(g.hasClub);
    EXPECT_EQ(g.club[ClubCol::Nr], "3390");
    EXPECT_EQ(g.club[ClubCol::Ort], "OK Pan");  // the short name comes last
    EXPECT_EQ(g.club[ClubCol::Nat], "DEN");
    ASSERT_EQ(g.entries.size(), 4);
    const QStringList &first = g.entries[0];
    EXPECT_EQ(first[TeilnCol::Name], QString::fromUtf8("Fenger-Grøn"));
    EXPECT_EQ(first[TeilnCol::Vorname], "Morten");
    EXPECT_EQ(first[TeilnCol::DBId], "11468");
    EXPECT_EQ(first[TeilnCol::Chip], "287130"); // the SI card, not the later Emit one
    EXPECT_EQ(first[TeilnCol::Kurz], "H21E");   // the first class
    EXPECT_EQ(first[TeilnCol::Text3], "202");
    EXPECT_EQ(first[TeilnCol::Sex], "M");
    EXPECT_EQ(g.entries[2][TeilnCol::Vorname], "Michael K.");
    // An element something was read from, itself or inside it, is no
    // ignored tag; one nothing was taken from is.
    for (const char *read : {"CCard", "Club", "EntryClass", "PersonName", "Person", "ClubEntry", "Entry"})
        EXPECT_FALSE(r.UnreadNames().contains(read, Qt::CaseInsensitive)) << read;
    for (const char *unread : {"EntryDate", "Date", "IOFVersion", "AllocationControl", "Contact"})
        EXPECT_TRUE(r.UnreadNames().contains(unread, Qt::CaseInsensitive)) << unread;
}

// Entry details the reader must get right, each as a small document.
TEST(XMLIOFEntry, EntryDetails)
{
    // One small document per case, with the column of its single entry to check, the expected text
    // and the encoding the document is written in.
    struct Case
    {
        const char *name;
        QString body;
        int column;
        QString expected;
        const char *encoding = "UTF-8";
    };
    const QString club = "<ClubEntry><Club><ClubId>7</ClubId><Name>Verein</Name></Club>";
    // Puts the inner markup into one Entry of a club entry for club 7, so every case yields
    // exactly one entry in one group.
    const auto entry = [&](const QString &inner) { return club + "<Entry>" + inner + "</Entry></ClubEntry>"; };
    // Sex defaults to M and K becomes F. A card with SI unit type wins over later cards; otherwise
    // the last card wins. Only the first class counts. Address and e-mail come from attributes of
    // empty elements. The address name is the given name, two spaces, then the family name, and it
    // stays empty without an Address element.
    const std::vector<Case> cases = {
        {"NoSexIsMale", entry("<Person><PersonName><Family>A</Family></PersonName></Person>"), TeilnCol::Sex, "M"},
        {"KIsFemale", entry("<Person sex=\"K\"><PersonName><Family>A</Family></PersonName></Person>"), TeilnCol::Sex,
         "F"},
        {"FStaysF", entry("<Person sex=\"F\"></Person>"), TeilnCol::Sex, "F"},
        {"BirthYearFromDate", entry("<Person><BirthDate><Date>1975-03-04</Date></BirthDate></Person>"), TeilnCol::Jg,
         "1975"},
        {"EntryDateIsNoBirthYear", entry("<EntryDate><Date>2002-02-17</Date></EntryDate>"), TeilnCol::Jg, ""},
        {"LastCardWithoutSIUnit",
         entry("<CCard><CCardId>1234</CCardId></CCard><CCard><CCardId>5678</CCardId></CCard>"), TeilnCol::Chip,
         "5678"},
        {"SICardWins",
         entry("<CCard><CCardId>1234</CCardId><PunchingUnitType value=\"SI\"/></CCard>"
               "<CCard><CCardId>5678</CCardId></CCard>"),
         TeilnCol::Chip, "1234"},
        {"FirstClassId", entry("<EntryClass><ClassId>3</ClassId></EntryClass><EntryClass><ClassId>4</ClassId></EntryClass>"),
         TeilnCol::KatNr, "3"},
        {"SemicolonStaysInItsField", entry("<Person><PersonName><Family>Mayer; Sohn</Family></PersonName></Person>"),
         TeilnCol::Name, "Mayer; Sohn"},
        {"EmptyAddressElement", entry("<Person><Address street=\"Weg 1\" city=\"Wien\" zipCode=\"1010\"/></Person>"),
         TeilnCol::AdrOrt, "Wien"},
        {"EmptyTeleElement", entry("<Person><Tele mailAddress=\"a@b.at\"/></Person>"), TeilnCol::AdrEMail, "a@b.at"},
        {"AddressNameGivenThenFamily",
         entry("<Person><PersonName><Family>Muster</Family><Given>Hans</Given></PersonName>"
               "<Address city=\"Graz\"></Address></Person>"),
         TeilnCol::AdrName, "Hans  Muster"},
        {"NoAddressNoName", entry("<Person><PersonName><Family>Muster</Family></PersonName></Person>"),
         TeilnCol::AdrName, ""},
        {"Latin1Document", entry(QString::fromUtf8("<Person><PersonName><Family>Größ</Family></PersonName></Person>")),
         TeilnCol::Name, QString::fromUtf8("Größ"), "ISO-8859-1"},
        {"Utf8Document", entry(QString::fromUtf8("<Person><PersonName><Family>Ærø</Family></PersonName></Person>")),
         TeilnCol::Name, QString::fromUtf8("Ærø")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TXMLImportIOFEntry r;
        bool ok = false;
        parse(r, doc(c.body, c.encoding), &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(r.EntryCount(), 1);
        EXPECT_EQ(r.Groups().first().entries.first()[c.column], c.expected);
    }
}

// Club entries that name their club in other ways.
TEST(XMLIOFEntry, ClubEntryShapes)
{
    {
        // ClubId may stand directly in ClubEntry without a Club element, and each club entry gives
        // its own group with its own entries.
        SCOPED_TRACE("club by id only");
        TXMLImportIOFEntry r;
        bool ok = false;
        parse(r,
              doc("<ClubEntry><ClubId>12</ClubId><Entry><Person/></Entry><Entry><Person/></Entry></ClubEntry>"
                  "<ClubEntry><ClubId>13</ClubId><Entry><Person/></Entry></ClubEntry>"),
              &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(r.Groups().size(), 2);
        EXPECT_EQ(r.Groups()[0].club[ClubCol::Nr], "12");
        EXPECT_EQ(r.Groups()[0].entries.size(), 2);
        EXPECT_EQ(r.Groups()[1].club[ClubCol::Nr], "13");
        EXPECT_EQ(r.Groups()[1].entries.size(), 1);
    }
    {
        // Entries before any club entry form a group without club, and a club entry with no
        // entries still gives an empty group after it.
        SCOPED_TRACE("entries outside any club entry");
        TXMLImportIOFEntry r;
        bool ok = false;
        parse(r, doc("<Entry><Person/></Entry><ClubEntry><ClubId>5</ClubId></ClubEntry>"), &ok);
        ASSERT_TRUE(ok);
        ASSERT_EQ(r.Groups().size(), 2);
        EXPECT_FALSE(r.Groups()[0].hasClub);
        EXPECT_EQ(r.Groups()[0].entries.size(), 1);
        EXPECT_TRUE(r.Groups()[1].hasClub);
        EXPECT_TRUE(r.Groups()[1].entries.isEmpty());
    }
}

// A valid IOF 2.0.3 entry list of one club entry with the given entries.
QString validList(const QString &entries)
{
    // Declares the IOF document type and version so that IofDtdErrors can validate the list; every
    // entry goes into one club entry of club 7.
    return "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n"
           "<EntryList><IOFVersion version=\"2.0.3\"/><ClubEntry><ClubId>7</ClubId>"
           + entries + "</ClubEntry></EntryList>";
}

// extra is appended inside Person after PersonId.
QString person(const QString &family, const QString &given, const QString &id, const QString &extra = {})
{
    return "<Person><PersonName><Family>" + family + "</Family><Given>" + given + "</Given></PersonName><PersonId>"
           + id + "</PersonId>" + extra + "</Person>";
}

// Every card made here carries the SI unit type, so it is the card the reader picks.
QString card(const QString &nr) { return "<CCard><CCardId>" + nr + "</CCardId><PunchingUnitType value=\"SI\"/></CCard>"; }

const QString kEntryDate = "<EntryDate><Date>2024-05-01</Date></EntryDate>";

// A team member's club with its contact person.
const QString kClubWithContact =
    "<Club><ClubId>9</ClubId><ShortName>OLV</ShortName><CountryId value=\"GER\"/>"
    "<Contact>" + person("Kontakt", "Karl", "k1", "<BirthDate><Date>1960-01-01</Date></BirthDate>"
                                                  "<Address street=\"Hof 2\" city=\"Kontaktstadt\"/>"
                                                  "<Tele mailAddress=\"k@verein.de\"/>")
    + "<ContactType value=\"entry\"/></Contact></Club>";

// Only the entered persons give participants: contacts of a team member's
// club and the reference person of a start request are not read into them;
// a team entry gives one record per person, each with its own card, all in
// the entry's class.
TEST(XMLIOFEntry, OnlyTheEnteredPersonsAreRead)
{
    SKIP_WITHOUT_IOF_FILES();
    // A single entry with a reference person in AllocationControl, then a team entry of three
    // persons. The first team member has a club whose contact has a birth date, an address and an
    // e-mail. Gamma has neither birth date nor card.
    const QString list = validList(
        "<Entry>" + person("Muster", "Hans", "p1", "<BirthDate><Date>1980-02-03</Date></BirthDate>"
                                                   "<Address street=\"Weg 1\" city=\"Graz\"/>")
        + card("111") + "<EntryClass><ClassId>1</ClassId></EntryClass>"
        + "<AllocationControl>" + person("Referenz", "Rita", "r1", "<BirthDate><Date>1950-01-01</Date></BirthDate>"
                                                                  "<Address street=\"Ref 3\" city=\"Refstadt\"/>"
                                                                  "<Tele mailAddress=\"r@x.de\"/>")
        + "<AllocationControlType value=\"groupedWithRef\"/></AllocationControl>" + kEntryDate + "</Entry>"
        + "<Entry><TeamName>Staffel 1</TeamName>"
        + person("Alpha", "Anna", "a1", "<BirthDate><Date>1990-01-01</Date></BirthDate>") + kClubWithContact
        + card("201") + "<TeamSequence>1</TeamSequence>"
        + person("Beta", "Berta", "b1", "<BirthDate><Date>1991-01-01</Date></BirthDate>") + card("202")
        + person("Gamma", "Gerd", "c1") + "<EntryClass><ClassShortName>Damen Elite</ClassShortName></EntryClass>"
        + kEntryDate + "</Entry>");
    // The list must be valid IOF before the reader is judged on it.
    ASSERT_EQ(IofDtdErrors(list), "");

    TXMLImportIOFEntry r;
    bool ok = false;
    parse(r, list.toLatin1(), &ok);
    ASSERT_TRUE(ok);
    ASSERT_EQ(r.Groups().size(), 1);
    const TIOFEntryGroup &g = r.Groups().first();
    // entries and teams run in parallel: teams[i] names the team of entries[i] and is empty for a
    // single entry.
    ASSERT_EQ(g.entries.size(), 4);
    ASSERT_EQ(g.teams.size(), 4);

    const QStringList &single = g.entries[0];
    EXPECT_EQ(single[TeilnCol::Name], "Muster");
    EXPECT_EQ(single[TeilnCol::Vorname], "Hans");
    EXPECT_EQ(single[TeilnCol::DBId], "p1");
    EXPECT_EQ(single[TeilnCol::Jg], "1980");
    EXPECT_EQ(single[TeilnCol::Chip], "111");
    EXPECT_EQ(single[TeilnCol::KatNr], "1");
    EXPECT_EQ(single[TeilnCol::AdrOrt], "Graz");
    // Empty because the reference person's e-mail is not taken and Hans has no Tele of his own.
    EXPECT_EQ(single[TeilnCol::AdrEMail], "");
    EXPECT_EQ(g.teams[0], "");

    struct Member
    {
        const char *family, *id, *year, *card;
    } members[] = {{"Alpha", "a1", "1990", "201"}, {"Beta", "b1", "1991", "202"}, {"Gamma", "c1", "", ""}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(members[i].family);
        const QStringList &e = g.entries[i + 1];
        EXPECT_EQ(e[TeilnCol::Name], members[i].family);
        EXPECT_EQ(e[TeilnCol::DBId], members[i].id);
        EXPECT_EQ(e[TeilnCol::Jg], members[i].year);
        EXPECT_EQ(e[TeilnCol::Chip], members[i].card);
        // A class given only by short name fills both the short and the long category text.
        EXPECT_EQ(e[TeilnCol::Kurz], "Damen Elite");
        EXPECT_EQ(e[TeilnCol::Lang], "Damen Elite");
        EXPECT_EQ(e[TeilnCol::AdrOrt], ""); // not the contact's town
        EXPECT_EQ(e[TeilnCol::AdrEMail], "");
        EXPECT_EQ(g.teams[i + 1], "Staffel 1");
    }
    // Contact and AllocationControl count as ignored, although persons stand inside them.
    EXPECT_TRUE(r.IgnoredNames().contains("Contact", Qt::CaseInsensitive));
    EXPECT_TRUE(r.IgnoredNames().contains("AllocationControl", Qt::CaseInsensitive));
}

// The identification an entry list fits, from what all its entries carry.
TEST(XMLIOFEntry, IdentificationThatFitsTheList)
{
    SKIP_WITHOUT_IOF_FILES();
    struct Case
    {
        const char *name;
        QString entries;
        QString field;
    };
    // Person ids when every entry has one; cards when every entry has a card but some id is empty;
    // the name otherwise, also for a list without entries.
    const std::vector<Case> cases = {
        {"PersonIds", "<Entry>" + person("A", "B", "p1") + kEntryDate + "</Entry>", "DBIdNr"},
        {"CardsButAnEmptyId",
         "<Entry>" + person("A", "B", "p1") + card("5") + kEntryDate + "</Entry><Entry>" + person("C", "D", "")
             + card("6") + kEntryDate + "</Entry>",
         "SIKartenNr"},
        {"NeitherForAll",
         "<Entry>" + person("A", "B", "") + card("5") + kEntryDate + "</Entry><Entry>" + person("C", "D", "")
             + kEntryDate + "</Entry>",
         "Name"},
        {"NoEntries", "", "Name"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString list = validList(c.entries);
        ASSERT_EQ(IofDtdErrors(list), "");
        TXMLImportIOFEntry r;
        parse(r, list.toLatin1());
        EXPECT_EQ(IOFEntryIdentField(r), c.field);
    }

    // Identifying by start number refuses every entry except in replace mode; person id, name and
    // card refuse nothing in add-and-update mode.
    TTeilnImportSettings s;
    struct Ident
    {
        int mode;
        const char *field;
        bool refusesAll;
    } idents[] = {{imAddAndUpdate, "StartNr", true}, {imAddOnly, "StartNr", true}, {imUpdateOnly, "StartNr", true},
                  {imReplace, "StartNr", false},     {imAddAndUpdate, "DBIdNr", false},
                  {imAddAndUpdate, "Name", false},   {imAddAndUpdate, "SIKartenNr", false}};
    for (const Ident &i : idents) {
        s.mode = i.mode;
        s.identField = i.field;
        EXPECT_EQ(IOFIdentRefusesAll(s), i.refusesAll) << i.mode << " " << i.field;
    }
}

TEST(XMLIOFEntry, OtherListsAndExternalEntitiesAreRefused)
{
    TXMLImportIOFEntry r;
    bool ok = true;
    // A start list is another kind of document, so the parse fails.
    parse(r, "<?xml version=\"1.0\"?><!DOCTYPE StartList SYSTEM \"IOFdata.dtd\"><StartList><ClassStart/></StartList>",
          &ok);
    EXPECT_FALSE(ok);
    // An external entity is neither fetched nor expanded.
    QTemporaryDir dir;
    writeFileBytes(dir.path() + "/secret.txt", "geheim");
    // The entity points at a file just written with known text; the entry is still read, but its
    // family name must not contain that text.
    const QByteArray withEntity = "<?xml version=\"1.0\"?><!DOCTYPE EntryList [<!ENTITY x SYSTEM \"file://"
                                  + dir.path().toUtf8()
                                  + "/secret.txt\">]><EntryList><ClubEntry><ClubId>1</ClubId>"
                                    "<Entry><Person><PersonName><Family>&x;</Family></PersonName></Person></Entry>"
                                    "</ClubEntry></EntryList>";
    TXMLImportIOFEntry e;
    parse(e, withEntity);
    ASSERT_EQ(e.EntryCount(), 1);
    EXPECT_FALSE(e.Groups().first().entries.first()[TeilnCol::Name].contains("geheim"));
}

class IOFEntryImport : public CompetitionFixture
{
protected:
    // Three categories with a start fee of 15.0 and one existing participant, Vorher. They let the
    // tests check class lookup, fees, and whether a refused import changed anything.
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        EnsureTranslationTable();
        for (const auto &[nr, kurz] : std::vector<std::pair<int, QString>>{{1, "H21E"}, {2, "H21A"}, {3, "H35A"}})
            add("Kat", {{"KatNr", nr}, {"KatKurz", kurz}, {"Startgeld", 15.0}});
        add("Teiln", {{"IdNr", 1}, {"StartNr", 1}, {"Name", "Vorher"}, {"KatNr", 1}});
    }
    int count(const QString &table) { return RowCount(db, table); }
    // home.file gives paths in a temporary home folder for the files the tests write.
    TempHome home;
    ScriptedMessages messages;
};

// The example list: one club, four entries, of which one names a class the
// competition lacks.
TEST_F(IOFEntryImport, ExampleFileImportsClubsPersonsCardsAndClasses)
{
    SKIP_WITHOUT_IOF_FILES();
    TTeilnImportSettings s;
    s.identField = "DBIdNr";
    // Participants are matched by DBIdNr, which holds the person id from the list.
    const TImportResult r = ImportIOFEntryFile(db, kExample, s);
    ASSERT_EQ(r.outcome, TImportResult::Done) << r.error.toStdString();
    // Four entries are read and three inserted; the fourth names a class no category has, so it
    // counts both as a participant error and a category error.
    EXPECT_EQ(r.counts.lines, 4);
    EXPECT_EQ(r.counts.teilnInserted, 3);
    EXPECT_EQ(r.counts.teilnErrors, 1); // H21AK
    EXPECT_EQ(r.counts.katsErrors, 1);
    EXPECT_EQ(r.counts.clubsInserted, 1);
    // The report's ignored tags name none that cards, clubs, names and classes came from.
    for (const char *read : {"CCard", "Club", "EntryClass", "PersonName"})
        EXPECT_FALSE(r.ignoredTags.contains(read, Qt::CaseInsensitive)) << r.ignoredTags.join(' ').toStdString();
    EXPECT_TRUE(r.ignoredTags.contains("EntryDate")) << r.ignoredTags.join(' ').toStdString();
    // Club 3390 is created with the short name as its town and DEN as its nation.
    EXPECT_EQ(valueOf("Club", "ClubNr", 3390, "Ort").toString(), "OK Pan");
    EXPECT_EQ(valueOf("Club", "ClubNr", 3390, "Nat").toString(), "DEN");

    Table t(db, "Teiln");
    t.open();
    ASSERT_TRUE(t.locate("DBIdNr", "11468"));
    EXPECT_EQ(t.value("Name").toString(), QString::fromUtf8("Fenger-Grøn"));
    EXPECT_EQ(t.value("SIKartenNr1").toInt(), 287130);
    EXPECT_EQ(t.value("KatNr").toInt(), 1);
    EXPECT_EQ(t.value("ClubNr").toInt(), 3390);
    EXPECT_EQ(t.value("Text3").toString(), "202");
    // The paid fee comes from the category's Startgeld set in SetUp.
    EXPECT_DOUBLE_EQ(t.value("IstStartgeld").toDouble(), 15.0);
    // The second person checked lands in category 3, H35A from SetUp.
    ASSERT_TRUE(t.locate("DBIdNr", "11268"));
    EXPECT_EQ(t.value("KatNr").toInt(), 3);
    EXPECT_EQ(t.value("Vorname").toString(), "Michael K.");
}

TEST_F(IOFEntryImport, BirthYearsSexAndAddresses)
{
    QTemporaryDir dir;
    const QString file = dir.path() + "/meld.xml";
    // Sex F, a full birth date, an address given as attributes, and a club with a Name but no
    // short name.
    writeFileBytes(file, doc("<ClubEntry><Club><ClubId>4</ClubId><Name>OLG Süd</Name></Club>"
                             "<Entry><Person sex=\"F\"><PersonName><Family>Frau</Family><Given>Eva</Given></PersonName>"
                             "<PersonId>p1</PersonId><BirthDate><Date>1975-03-04</Date></BirthDate>"
                             "<Address street=\"Weg 1\" city=\"Wien\" zipCode=\"1010\"/></Person>"
                             "<EntryClass><ClassShortName>H21A</ClassShortName></EntryClass></Entry></ClubEntry>"));
    TTeilnImportSettings s;
    s.identField = "DBIdNr";
    const TImportResult r = ImportIOFEntryFile(db, file, s);
    ASSERT_EQ(r.outcome, TImportResult::Done);
    Table t(db, "Teiln");
    t.open();
    ASSERT_TRUE(t.locate("DBIdNr", "p1"));
    // Sex F leaves Maennlich false; the birth year 1975 is stored as two digits, 75.
    EXPECT_FALSE(t.value("Maennlich").toBool());
    EXPECT_EQ(t.value("Jgg").toInt(), 75);
    const int adr = t.value("AdressIdNr").toInt();
    // The address record is named given name, two spaces, family name, and takes the zip code from
    // the attribute.
    EXPECT_EQ(valueOf("Adress", "IdNr", adr, "Name").toString(), "Eva  Frau");
    EXPECT_EQ(valueOf("Adress", "IdNr", adr, "PLZ").toString(), "1010");
    // With no ShortName, the club's Name fills Ort.
    EXPECT_EQ(valueOf("Club", "ClubNr", 4, "Ort").toString(), QString::fromUtf8("OLG Süd"));
}

// Classes named instead of numbered are found by the categories' long name,
// then their short name; a team entry becomes one participant per person,
// each with its card and the log says so; a class no category has refuses
// its entry, and the log names it.
TEST_F(IOFEntryImport, TeamEntriesAndClassesByName)
{
    SKIP_WITHOUT_IOF_FILES();
    // Category 4 is reachable only by its long name and category 5 only by its short name; the
    // list writes both in lower case, so the lookup ignores case.
    add("Kat", {{"KatNr", 4}, {"KatKurz", "DE"}, {"KatLang", "Damen Elite"}, {"Startgeld", 20.0}});
    add("Kat", {{"KatNr", 5}, {"KatKurz", "D21K"}, {"KatLang", "Damen 21 Kurz"}});
    add("Club", {{"ClubNr", 7}, {"Ort", "Verein"}});
    QTemporaryDir dir;
    const QString file = dir.path() + "/meld.xml";
    // A team of three whose first member names club 9 with its contact, a single entry for D21K,
    // and one entry for a class no category has.
    const QString list = validList(
        "<Entry><TeamName>Staffel 1</TeamName>" + person("Alpha", "Anna", "a1") + kClubWithContact + card("201")
        + person("Beta", "Berta", "b1") + card("202") + person("Gamma", "Gerd", "c1")
        + "<EntryClass><ClassShortName>damen elite</ClassShortName></EntryClass>" + kEntryDate + "</Entry>"
        + "<Entry>" + person("Kurz", "Karin", "d1") + "<EntryClass><ClassShortName>d21k</ClassShortName></EntryClass>"
        + kEntryDate + "</Entry>"
        + "<Entry>" + person("Fremd", "Fritz", "f1")
        + "<EntryClass><ClassShortName>Herren Senioren</ClassShortName></EntryClass>" + kEntryDate + "</Entry>");
    ASSERT_EQ(IofDtdErrors(list), "");
    writeFileBytes(file, list.toLatin1());
    TTeilnImportSettings s;
    s.identField = "DBIdNr";
    const TImportResult r = ImportIOFEntryFile(db, file, s);
    ASSERT_EQ(r.outcome, TImportResult::Done) << r.error.toStdString();
    // Five lines: one per team member plus the two single entries, the last of which is refused
    // for its unknown class.
    EXPECT_EQ(r.counts.lines, 5);
    EXPECT_EQ(r.counts.teilnInserted, 4);
    EXPECT_EQ(r.counts.teilnErrors, 1);
    EXPECT_EQ(r.counts.katsErrors, 1);

    Table t(db, "Teiln");
    t.open();
    struct Expected
    {
        const char *id, *name;
        int katNr, card;
    } expected[] = {{"a1", "Alpha", 4, 201}, {"b1", "Beta", 4, 202}, {"c1", "Gamma", 4, -1}, {"d1", "Kurz", 5, -1}};
    for (const Expected &e : expected) {
        SCOPED_TRACE(e.id);
        ASSERT_TRUE(t.locate("DBIdNr", e.id));
        EXPECT_EQ(t.value("Name").toString(), e.name);
        EXPECT_EQ(t.value("KatNr").toInt(), e.katNr);
        EXPECT_EQ(t.value("SIKartenNr1").toInt(), e.card);
        // All take club 7 from the club entry, not club 9 named inside the team entry.
        EXPECT_EQ(t.value("ClubNr").toInt(), 7);
        EXPECT_EQ(t.value("AdressIdNr").toInt(), -1); // no address of the club's contact
    }
    // The contact k1 of club 9 becomes no participant.
    EXPECT_FALSE(t.locate("DBIdNr", "k1"));

    QStringList teamRows, refused;
    // Log rows about the team are told apart by their message; every other row is taken as a
    // refusal and kept with its line text.
    for (const TImportLogRow &row : r.log) {
        if (row.message.startsWith(QString::fromUtf8("Mannschaftsmeldung „Staffel 1“")))
            teamRows << row.line;
        else
            refused << row.line + " | " + row.message;
    }
    // One row per team member.
    EXPECT_EQ(teamRows.size(), 3);
    ASSERT_EQ(refused.size(), 1) << refused.join('\n').toStdString();
    EXPECT_TRUE(refused.first().contains("Fremd")) << refused.first().toStdString();
    EXPECT_TRUE(refused.first().contains("Herren Senioren"));
    EXPECT_TRUE(refused.first().endsWith("Kategorie unbekannt"));
}

// An entry list with an element crowded with attributes is a damaged file:
// refused with its message before it is read, nothing changes.
TEST_F(IOFEntryImport, ElementCrowdedWithAttributesIsRefusedAsDamaged)
{
    QByteArray crowded;
    // 20000 attributes on a single ClubEntry tag.
    for (int i = 0; i < 20000; ++i)
        crowded += " a" + QByteArray::number(i) + "=\"x\"";
    writeFileBytes(home.file("crowded.xml"),
                   "<?xml version=\"1.0\"?>\n<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">\n<EntryList>\n"
                   "<ClubEntry" + crowded + "><ClubId>1</ClubId>\n"
                   "<Entry><Person><PersonName><Family>Neu</Family></PersonName></Person></Entry></ClubEntry>\n"
                   "</EntryList>\n");
    TTeilnImportSettings s;
    // Replace mode would remove the existing participant if the file were read, so a remaining
    // count of 1 shows that nothing was imported.
    s.mode = imReplace;
    const TImportResult r = ImportIOFEntryFile(db, home.file("crowded.xml"), s);
    EXPECT_EQ(r.outcome, TImportResult::FaultyXml);
    EXPECT_TRUE(r.error.startsWith("Element mit mehr als")) << r.error.toStdString();
    // The crowded ClubEntry tag stands on the file's fourth line, after the declaration, the
    // DOCTYPE and the EntryList line, which matches the (4) at the end.
    EXPECT_TRUE(r.error.endsWith("(4)")) << r.error.toStdString();
    EXPECT_EQ(count("Teiln"), 1);
    EXPECT_EQ(count("Club"), 0);
}

// Attributes declared in the document type cost the reader as much as
// attributes in a tag: an entry list that declares more than a tag may hold
// (200,000 kept the import busy for minutes) is refused before it is read
// and nothing changes; a list with a few declarations or none is imported.
TEST_F(IOFEntryImport, AttributesDeclaredInTheDocumentTypeAreCounted)
{
    // An ATTLIST for element X with count CDATA attributes, each defaulting to "1".
    const auto declare = [](int count) {
        QByteArray list = "<!ATTLIST X";
        for (int i = 0; i < count; ++i)
            list += " a" + QByteArray::number(i) + " CDATA \"1\"";
        return list + ">";
    };
    // One club entry holding one entry for Ida Neu in H21E; the empty X element is the one the
    // declarations name.
    const auto list = [](const QByteArray &doctype) {
        return "<?xml version=\"1.0\"?>\n" + doctype + "\n<EntryList>\n"
               "<ClubEntry><ClubId>7</ClubId><Club><ClubId>7</ClubId><ShortName>OLG</ShortName></Club>\n"
               "<Entry><X/><Person sex=\"F\"><PersonName><Family>Neu</Family><Given>Ida</Given></PersonName></Person>"
               "<EntryClass><ClassShortName>H21E</ClassShortName></EntryClass></Entry></ClubEntry>\n</EntryList>\n";
    };
    struct Case
    {
        const char *name;
        QByteArray doc;
        const char *error; // the start of the refusal; nullptr when the list is imported
    };
    // 200000 declarations pass the limit of 256 named in the message. Declarations hidden in a
    // parameter entity are refused as such; their quotes are turned into apostrophes so the text
    // fits inside the entity's double-quoted value. Three declarations, or the external IOF
    // document type, are imported.
    const std::vector<Case> cases = {
        {"200,000 declared for one element", list("<!DOCTYPE EntryList [" + declare(200000) + "]>"),
         "Dokumenttyp deklariert mehr als 256 Attribute"},
        {"declared through a parameter entity",
         list("<!DOCTYPE EntryList [<!ENTITY % p \"" + declare(3).replace('"', '\'') + "\"> %p;]>"), "Parameter-Entität im Dokumenttyp"},
        {"a few declared", list("<!DOCTYPE EntryList [" + declare(3) + "<!ATTLIST Person sex CDATA \"M\">]>"), nullptr},
        {"the IOF document type", list("<!DOCTYPE EntryList SYSTEM \"IOFdata.dtd\">"), nullptr},
    };
    // The refusals come first: the list replaces the runners when it is read.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(home.file("declared.xml"), c.doc);
        TTeilnImportSettings s;
        s.mode = imReplace;
        const TImportResult r = ImportIOFEntryFile(db, home.file("declared.xml"), s);
        // A refusal must leave Vorher in place and create no club.
        if (c.error) {
            EXPECT_EQ(r.outcome, TImportResult::FaultyXml);
            EXPECT_TRUE(r.error.startsWith(QString::fromUtf8(c.error))) << r.error.toStdString();
            EXPECT_EQ(RowValue(db, "Teiln", "IdNr", 1, "Name").toString(), "Vorher");
            EXPECT_EQ(count("Club"), 0);
            continue;
        }
        // Replace mode swaps Vorher for the one imported participant, so Teiln still holds one
        // row.
        EXPECT_EQ(r.outcome, TImportResult::Done) << r.error.toStdString();
        EXPECT_EQ(count("Teiln"), 1);
        EXPECT_EQ(RowValue(db, "Teiln", "Name", "Neu", "Vorname").toString(), "Ida");
    }
}

// A start list offered as entry list changes nothing, also in mode 0.
TEST_F(IOFEntryImport, StartListIsRefusedAndNothingChanges)
{
    SKIP_WITHOUT_IOF_FILES();
    TTeilnImportSettings s;
    // Replace mode would clear the participants if the list were accepted, so one remaining row
    // and no club show that nothing changed.
    s.mode = imReplace;
    const TImportResult r = ImportIOFEntryFile(db, PENDRIX_FIXTURES_DIR "/iof/StartList_example.xml", s);
    EXPECT_EQ(r.outcome, TImportResult::FaultyXml);
    EXPECT_EQ(count("Teiln"), 1);
    EXPECT_EQ(count("Club"), 0);
}

} // namespace
