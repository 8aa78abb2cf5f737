// The fee accounts of the clubs on a real competition database, without a
// window: the sums, the overview and the statements as report rows read
// back through the shipped layouts, the settings check and the two
// interface files.
#include "entries/StartgeldRules.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/WKZeit.h"
#include "core/tests/CompetitionFixture.h"
#include "platform/SystemFormats.h"
#include "reports/RptDocument.h"
#include "testing/TestSupport.h"

#include <gtest/gtest.h>

namespace {

// Amounts are formatted with a comma as decimal separator and a space plus euro sign behind them,
// e.g. "23,50 €".
const QString Euro = QStringLiteral(" \u20AC");
QString eur(const char *amount) { return QString::fromLatin1(amount) + Euro; }

class StartgeldRules : public CompetitionFixture
{
protected:
    void SetUp() override
    {
        CompetitionFixture::SetUp();
        // Pins the number formats so the expected amount strings hold on every machine.
        SystemFormats::pinForTests();
        EnsureTranslationTable(); // the native language: texts read as their keys
        // Rental of 2.50 per card; special fees 1 to 5 sit at indices 1 to 5, index 0 stays empty,
        // and fee 5 is a reduction of −2.00.
        settings.rental = Money::fromCents(250);
        settings.names = {QString(), "Essen", "Zelt", "Bus", "Karte", "Rabatt"};
        settings.prices = {Money(), Money::fromCents(800), Money::fromCents(300), Money::fromCents(1200),
                           Money::fromCents(150), Money::fromCents(-200)};
        // The vacant club 0 gets a participant with fee 99.0 who must show up in no sum.
        add("Club", {{"ClubNr", 0}, {"Ort", "Vakant"}});
        // The worked example: two paid participants with 10 and 12, one not
        // paid with 18, all three with a rented card; two meals; 5 paid by
        // the club as a whole.
        add("Club", {{"ClubNr", 1}, {"Ort", "Bergheim"}, {"Abk", "OLG"}, {"Nat", "GER"}, {"SGAnz1", 2}, {"SG1", 5.0}});
        // Club 2 has an empty abbreviation, so its name reads "Köln" alone.
        add("Club", {{"ClubNr", 2}, {"Ort", "Köln"}, {"Abk", ""}});
        add("Kat", {{"KatNr", 1}, {"KatKurz", "H21"}, {"KatLang", "Herren 21"}});
        addTeiln(1, 1, "Abel", 10.0, true, true);
        addTeiln(2, 1, "Bode", 12.0, true, true);
        addTeiln(3, 1, "Cramer", 18.0, false, true);
        addTeiln(4, 2, "Dorn", 7.5, false, false);
        addTeiln(5, 0, "Vakant", 99.0, true, true);
    }
    void addTeiln(int id, int club, const char *name, double fee, bool paid, bool rented)
    {
        add("Teiln", {{"IdNr", id}, {"ClubNr", club}, {"KatNr", 1}, {"Name", QString::fromUtf8(name)},
                      {"Vorname", "Eva"}, {"IstStartgeld", fee}, {"Bezahlt", paid}, {"MietSIKarte", rented},
                      {"StartNr", 100 + id}});
    }
    void load(TRptDocument &doc, const char *file)
    {
        // The document is reset before every load so a second layout does not build on the first.
        doc.ResetLayout();
        ASSERT_TRUE(doc.LoadLayout(QStringLiteral(PENDRIX_SOURCE_DIR "/reports/layouts/Default/") + file));
    }
    // The cell of report row r by line layout, field id and occurrence.
    static QString cell(const TRptDocument &doc, int r, int line, int id, int occurrence = 0)
    {
        // A missing column yields a marker text instead of an empty cell, so a wrong field id
        // fails the comparison visibly; a missing tab field yields an empty string.
        const int c = doc.LineColumns(line).FindColumn(occurrence, id);
        return c < 0 ? QStringLiteral("<no column>") : doc.Rows.Strings[r].split('\t').value(c);
    }
    // Text cell -> amount cell of the rows of one line layout whose text cell is filled.
    static std::vector<std::pair<QString, QString>> amounts(const TRptDocument &doc, int line, int textId,
                                                            int amountId, int from = 0)
    {
        std::vector<std::pair<QString, QString>> out;
        // Rows of line layout n carry kind 100 + n; from lets a caller skip rows before a given
        // one.
        for (int r = from; r < doc.Rows.Count(); ++r)
            if (doc.Rows.Kinds[r] == 100 + line && !cell(doc, r, line, amountId).isEmpty())
                out.emplace_back(cell(doc, r, line, textId), cell(doc, r, line, amountId));
        return out;
    }

    TempHome home;
    ScriptedMessages messages;
    FeeSettings settings;
};

// Club 1: entries 10 + 12 + 18 = 40.00, paid 10 + 12 = 22.00, 3 rented cards of which 2 belong to
// paid participants; special 3 × 2.50 + 2 × 8.00 = 23.50, total 63.50; overview paid 22 + 5 =
// 27.00, open 36.50; statement paid 27 + 2 × 2.50 = 32.00, open 31.50.
TEST_F(StartgeldRules, SumsLeaveTheVacantClubOutAndKeepBothPaidFigures)
{
    Table teiln(db, "Teiln");
    teiln.open();
    const std::map<int, ClubFeeSums> sums = SumClubFees(teiln);
    ASSERT_EQ(sums.size(), 2u); // club 0 is in no sum
    const ClubFeeSums &c = sums.at(1);
    EXPECT_EQ(c.participants, 3);
    EXPECT_EQ(c.entries, Money::fromCents(4000));
    EXPECT_EQ(c.paidEach, Money::fromCents(2200)); // "Bez.-Einzeln"
    EXPECT_EQ(c.rented, 3);
    EXPECT_EQ(c.paidRented, 2);

    Table club(db, "Club");
    club.open();
    ASSERT_TRUE(club.locate("ClubNr", 1));
    const ClubFeeAccount a{c, ReadClubFeeOrder(club)};
    EXPECT_EQ(a.special(settings), Money::fromCents(2350));
    EXPECT_EQ(a.total(settings), Money::fromCents(6350));
    // The overview counts the fees marked paid and the club's payment ...
    EXPECT_EQ(a.overviewPaid(), Money::fromCents(2700));
    EXPECT_EQ(a.overviewOpen(settings), Money::fromCents(3650));
    // ... the statement also the rented cards of the participants marked paid.
    EXPECT_EQ(a.statementPaid(settings), Money::fromCents(3200));
    EXPECT_EQ(a.statementOpen(settings), Money::fromCents(3150));
}

TEST_F(StartgeldRules, OverviewOfTheExampleAndItsTotals)
{
    Table teiln(db, "Teiln"), club(db, "Club"), rows;
    teiln.open();
    club.open();
    // The memory table receives one record per listed club, checked below with two records.
    rows.setMemoryTable(FeeReportRowsDef());
    rows.open();
    TRptDocument doc;
    load(doc, "002060001.rpf");
    // Club order 1, 0, 2, 77: club 0 and the unknown 77 give no row, so club 1 is row 1 and club 2
    // row 2.
    BuildFeeOverview(doc, rows, club, {1, 0, 2, 77}, SumClubFees(teiln), settings);

    // An empty row, the two clubs; club 0 and the unknown 77 are left out.
    ASSERT_GE(doc.Rows.Count(), 8);
    EXPECT_EQ(cell(doc, 1, 1, 2), "OLG Bergheim");
    // Field 62 is the rented card count, field 60 the special fees by occurrence (1 Essen, 2
    // Zelt); 13, 17, 18, 63 and 73 are special fees, entries, total, paid and open.
    EXPECT_EQ(cell(doc, 1, 1, 62), "3");
    EXPECT_EQ(cell(doc, 1, 1, 60, 1), "2");
    EXPECT_EQ(cell(doc, 1, 1, 60, 2), ""); // a count of 0 stays empty
    EXPECT_EQ(cell(doc, 1, 1, 13), eur("23,50"));
    EXPECT_EQ(cell(doc, 1, 1, 17), eur("40,00"));
    EXPECT_EQ(cell(doc, 1, 1, 18), eur("63,50"));
    EXPECT_EQ(cell(doc, 1, 1, 63), eur("27,00"));
    EXPECT_EQ(cell(doc, 1, 1, 73), eur("36,50"));
    EXPECT_EQ(cell(doc, 2, 1, 2), "Köln");
    EXPECT_EQ(cell(doc, 2, 1, 73), eur("7,50"));
    EXPECT_EQ(rows.recordCount(), 2);
    rows.first();
    EXPECT_EQ(rows.value("IdNr").toInt(), 1);
    EXPECT_DOUBLE_EQ(rows.value("Summe").toDouble(), 40.0);
    EXPECT_EQ(rows.value("AnzMietSIKarten").toInt(), 3);

    // Totals of the counts (zeros shown), then "Gesamt" in bold.
    int gesamt = -1;
    for (int r = 0; r < doc.Rows.Count(); ++r)
        if (doc.Rows.Kinds[r] == 101 && cell(doc, r, 1, 2).endsWith("Gesamt"))
            gesamt = r;
    ASSERT_GT(gesamt, 2);
    EXPECT_EQ(cell(doc, gesamt - 2, 1, 62), "3");
    EXPECT_EQ(cell(doc, gesamt - 2, 1, 60, 2), "0");
    // A leading character 1 marks a bold cell.
    const QString b(QChar(1));
    EXPECT_EQ(cell(doc, gesamt, 1, 2), b + "Gesamt");
    // Totals over both clubs: rental 3 × 2.50 = 7.50, meals 2 × 8.00 = 16.00, entries 40 + 7.50 =
    // 47.50, total 63.50 + 7.50 = 71.00, open 36.50 + 7.50 = 44.00.
    EXPECT_EQ(cell(doc, gesamt, 1, 62), b + eur("7,50"));
    EXPECT_EQ(cell(doc, gesamt, 1, 60, 1), b + eur("16,00"));
    EXPECT_EQ(cell(doc, gesamt, 1, 13), b + eur("23,50"));
    EXPECT_EQ(cell(doc, gesamt, 1, 17), b + eur("47,50"));
    EXPECT_EQ(cell(doc, gesamt, 1, 18), b + eur("71,00"));
    EXPECT_EQ(cell(doc, gesamt, 1, 63), b + eur("27,00"));
    EXPECT_EQ(cell(doc, gesamt, 1, 73), b + eur("44,00"));

    // The second caption row carries the unit prices, also of a reduction.
    AdjustFeeOverviewLayout(doc, settings);
    const TRptLabelListe &l1 = doc.LineColumns(1), &l2 = doc.LineColumns(2);
    EXPECT_EQ(l1.Strings[l1.FindColumn(3, 60)], "Bus");
    EXPECT_EQ(l2.Strings[l2.FindColumn(1, 60)], "á_per " + eur("8,00"));
    EXPECT_EQ(l2.Strings[l2.FindColumn(5, 60)], "á_per -" + eur("2,00"));
    EXPECT_EQ(l2.Strings[l2.FindColumn(0, 62)], "á_per " + eur("2,50"));
    EXPECT_EQ(l2.Strings[l2.FindColumn(0, 2)], "");
}

TEST_F(StartgeldRules, ClubStatementOfTheExampleAndTheSummary)
{
    Table teiln(db, "Teiln"), club(db, "Club"), kat(db, "Kat"), bahnen(db, "Bahnen"), rows;
    for (Table *t : {&teiln, &club, &kat, &bahnen})
        t->open();
    // The statement lists each club's participants in the order of the current index, here by
    // name, and leaves the table without a filter.
    teiln.setIndexName("Name");
    rows.setMemoryTable(FeeReportRowsDef());
    rows.open();
    TRptDocument doc;
    load(doc, "002060022.rpf");
    BuildClubStatements(doc, rows, club, teiln, kat, bahnen, {1, 2}, settings, FeeRowSettings{});
    EXPECT_TRUE(teiln.filter().isEmpty());

    // The participants in the chosen order with their running number.
    QStringList names;
    for (int r = 0; r < doc.Rows.Count(); ++r)
        if (doc.Rows.Kinds[r] == 101 && !cell(doc, r, 1, 61).isEmpty())
            names << cell(doc, r, 1, 61) + " " + cell(doc, r, 1, 1);
    // The running number starts again at 1 for each club, so Dorn of club 2 is number 1.
    EXPECT_EQ(names, QStringList({"1 Eva Abel", "2 Eva Bode", "3 Eva Cramer", "1 Eva Dorn"}));

    // Club 1: the rental and the meals, then Summe 63,50, Bezahlt 32,00
    // (the rented cards of the two paid participants count as paid),
    // Offener Betrag 31,50. Club 2 without special fees: four rows only.
    using Rows = std::vector<std::pair<QString, QString>>;
    // Despite the name, this collects the rows of both statements: club 1's nine amount rows are
    // followed by club 2's five.
    const Rows club1 = amounts(doc, 1, 1, 17);
    const Rows expected1 = {{"Eva Abel", eur("10,00")},
                            {"Eva Bode", eur("12,00")},
                            {"Eva Cramer", eur("18,00")},
                            {"Startgeld", eur("40,00")},
                            {"3 x Leihgebuehr fuer SI-Karten", eur("7,50")},
                            {"2 x Essen", eur("16,00")},
                            {"Summe", eur("63,50")},
                            {"Bezahlt", eur("32,00")},
                            {"Offener Betrag", eur("31,50")},
                            {"Eva Dorn", eur("7,50")},
                            {"Startgeld", eur("7,50")},
                            {"Summe", eur("7,50")},
                            {"Bezahlt", eur("0,00")},
                            {"Offener Betrag", eur("7,50")}};
    EXPECT_EQ(club1, expected1);

    // The summary: every fee has a row, with a count of 0 too.
    const Rows summary = amounts(doc, 2, 14, 18);
    const Rows expectedSummary = {{"Startgeld", eur("47,50")}, {"Leihgebuehr fuer SI-Karten", eur("7,50")},
                                  {"Essen", eur("16,00")},     {"Zelt", eur("0,00")},
                                  {"Bus", eur("0,00")},        {"Karte", eur("0,00")},
                                  {"Rabatt", eur("0,00")},     {"Summe", eur("71,00")},
                                  {"Bezahlt", eur("32,00")},   {"Offener Betrag", eur("39,00")}};
    EXPECT_EQ(summary, expectedSummary);
    // The memory table holds one record per club statement.
    EXPECT_EQ(rows.recordCount(), 2);
}

TEST_F(StartgeldRules, ParticipantStatementCountsThePaidRentalAsPaid)
{
    Table teiln(db, "Teiln"), club(db, "Club"), kat(db, "Kat"), bahnen(db, "Bahnen"), rows;
    for (Table *t : {&teiln, &club, &kat, &bahnen})
        t->open();
    rows.setMemoryTable(FeeReportRowsDef());
    rows.open();
    // Participant 9 paid and rented a card: 12.00 + 2.50 = 14.50, all of it counted as paid, so
    // 0.00 stays open.
    add("Teiln", {{"IdNr", 9}, {"ClubNr", 1}, {"Name", "Ebert"}, {"IstStartgeld", 12.0}, {"Bezahlt", true},
                  {"MietSIKarte", true}});
    teiln.refresh();
    TRptDocument doc;
    load(doc, "002060021.rpf");
    BuildParticipantStatement(doc, rows, club, teiln, kat, bahnen, {9}, settings, FeeRowSettings{});
    const std::vector<std::pair<QString, QString>> expected = {
        {"Ebert", eur("12,00")},   {"Startgeld", eur("12,00")},
        {"1 x Leihgebuehr fuer SI-Karten", eur("2,50")},
        {"Summe", eur("14,50")},   {"Bezahlt", eur("14,50")},
        {"Offener Betrag", eur("0,00")}};
    EXPECT_EQ(amounts(doc, 1, 1, 17), expected);
    rows.first();
    EXPECT_EQ(rows.value("IdNr").toInt(), 9);
    // For a participant statement the rented card count in the record is -1, while the overview
    // stored 3 for the club.
    EXPECT_EQ(rows.value("AnzMietSIKarten").toInt(), -1);
    EXPECT_EQ(cell(doc, 0, 1, 2), "OLG Bergheim");
    EXPECT_EQ(cell(doc, 0, 1, 62), "X");
    EXPECT_EQ(cell(doc, 0, 1, 63), "X");
}

TEST_F(StartgeldRules, SettingsInputIsCheckedInOrder)
{
    // Every field is filled and valid; each case changes only what it tests.
    const auto filled = [] {
        FeeSettingsInput in;
        in.rental = "2,50";
        for (size_t i = 1; i <= 5; ++i) {
            in.names[i] = QString("Gebühr %1").arg(i);
            in.prices[i] = "1,00";
        }
        return in;
    };
    struct Case
    {
        const char *name;
        std::function<void(FeeSettingsInput &)> change;
        bool remote;
        int expected;
        QStringList shown;
    };
    const QString incomplete = "unvollstaendige Eingabe";
    // The return is -1 for valid input, -2 on a remote workstation, else the first wrong field: 0
    // the rental, 2i − 1 name i, 2i price i; a negative rental is refused but a negative price is
    // allowed.
    const std::vector<Case> cases = {
        {"Complete", [](FeeSettingsInput &) {}, false, -1, {}},
        {"ReductionAllowed", [](FeeSettingsInput &in) { in.prices[3] = "-4,00"; }, false, -1, {}},
        {"NetworkMode", [](FeeSettingsInput &) {}, true, -2,
         {"Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."}},
        {"RentalEmpty", [](FeeSettingsInput &in) { in.rental = " "; in.names[1].clear(); }, false, 0, {incomplete + ": Leihgebühr für Chips"}},
        {"RentalNegative", [](FeeSettingsInput &in) { in.rental = "-1"; }, false, 0,
         {incomplete + ": Leihgebühr für Chips"}},
        {"FirstEmptyName", [](FeeSettingsInput &in) { in.names[2] = "  "; in.prices[1].clear(); }, false, 2,
         {incomplete + ": Betrag 1"}},
        {"PriceNotAnAmount", [](FeeSettingsInput &in) { in.prices[4] = "abc"; }, false, 8, {incomplete + ": Betrag 4"}},
        {"LastName", [](FeeSettingsInput &in) { in.names[5].clear(); }, false, 9, {incomplete + ": Bezeichnung 5"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The log is not cleared between cases, so only the boxes added by this case are compared.
        const qsizetype before = messages.texts().size();
        FeeSettingsInput in = filled();
        c.change(in);
        EXPECT_EQ(CheckFeeSettingsInput(in, c.remote), c.expected);
        EXPECT_EQ(messages.texts().mid(before), c.shown);
    }
    FeeSettingsInput in = filled();
    // Leading blanks are trimmed and the name cut to 24 characters, so the cut leaves the space
    // after "Getränk" at the end.
    in.names[1] = "  Mittagessen mit Getränk und Nachtisch  ";
    const FeeSettings s = FeeSettingsFromInput(in);
    EXPECT_EQ(s.names[1], "Mittagessen mit Getränk ");
    EXPECT_EQ(s.names[1].size(), 24);
    EXPECT_EQ(s.rental, Money::fromCents(250));
}

TEST_F(StartgeldRules, InterfaceLinesFixedAndDelimited)
{
    Table teiln(db, "Teiln"), club(db, "Club"), kat(db, "Kat");
    for (Table *t : {&teiln, &club, &kat})
        t->open();
    ASSERT_TRUE(club.locate("ClubNr", 1));
    const ClubFeeSums sums = SumClubFees(teiln).at(1);

    // Fixed width: club number right-aligned in 5, abbreviation in 10, place in 30, nationality in
    // 3, then amounts 12 wide; paid shows 22.00 + 5.00 = 27.00, rental 3 × 2.50 and the meals 2 ×
    // 8.00.
    AppCfg().InterfaceFormat = 1;
    const QString fixedClub = FeeClubInterfaceLine(club, sums.entries, sums.paidEach, sums.rented, settings);
    EXPECT_EQ(fixedClub.size(), 174);
    EXPECT_EQ(fixedClub.left(48), "    1OLG       Bergheim                      GER");
    EXPECT_EQ(fixedClub.mid(48, 24), "       40,00       27,00");
    EXPECT_EQ(fixedClub.mid(72, 34), "    3        7,50    2       16,00");
    ASSERT_TRUE(teiln.locate("IdNr", 3));
    // The participant line starts with start number 103 in 5 characters and ends with fee, a 0 for
    // not paid, eight blanks for the missing card number and the rental 2.50.
    const QString fixedTeiln = FeeTeilnInterfaceLine(teiln, club, kat, 1, settings);
    EXPECT_EQ(fixedTeiln.size(), 144);
    EXPECT_EQ(fixedTeiln.left(5), "  103");
    EXPECT_EQ(fixedTeiln.mid(5, 24).trimmed(), "Cramer");
    EXPECT_EQ(fixedTeiln.mid(50, 41).trimmed(), "OLG Bergheim");
    // Fee, not paid, no card number, the rental.
    EXPECT_EQ(fixedTeiln.right(33), QString("       18,00") + "0" + "        " + "        2,50");

    // Delimited form: numbers unquoted, texts between string delimiters, and each field followed
    // by the field delimiter, giving 18 delimiters for the 18 header fields.
    AppCfg().InterfaceFormat = 0;
    const QChar d = CSVDelimiterChar();
    const QString q = CSVStringDelimiter();
    const QString delimited = FeeClubInterfaceLine(club, sums.entries, sums.paidEach, sums.rented, settings);
    EXPECT_TRUE(delimited.startsWith("1" + QString(d) + q + "OLG" + q + d)) << delimited.toStdString();
    EXPECT_TRUE(delimited.endsWith(q + "0,00" + q + d)) << delimited.toStdString();
    EXPECT_EQ(delimited.count(d), 18);
    EXPECT_EQ(FeeClubInterfaceHeader(settings).split(d).size(), 18);
    EXPECT_EQ(FeeClubInterfaceHeader(settings).split(d).last(), "Rabatt");
    EXPECT_EQ(FeeTeilnInterfaceHeader().split(d).size(), 11);
    const QString teilnLine = FeeTeilnInterfaceLine(teiln, club, kat, 1, settings);
    EXPECT_EQ(teilnLine.count(d), 11);
    EXPECT_TRUE(teilnLine.contains(d + QString("0") + d)) << teilnLine.toStdString(); // not paid
}

} // namespace
