/*
 * Entry-fee accounting for a competition. Fee settings are read from the competition configuration
 * and stored back to it. Participants' fees, paid amounts and rented cards are summed per club or
 * overall, either by batch reads or row by row while a report walks the participant table.
 * ClubFeeAccount joins such sums with a club's ordered extra fees and the FeeSettings prices. From
 * these come the club overview, the club statements, a participant statement, interface file lines
 * and receipt labels. Each report builder also appends one row per club or participant to
 * reportRows, a memory table laid out by FeeReportRowsDef; the statement builders move the cursors
 * of the tables they get.
 */
#include "entries/StartgeldRules.h"

#include "core/AppCfg.h"
#include "core/InterfaceLine.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKZeiten.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "core/WKZeit.h"
#include "platform/SystemFormats.h"
#include "platform/Table.h"
#include "reports/DWLabels.h"
#include "reports/RptDocument.h"
#include "reports/RptValues.h"
#include "reports/TeilnExport.h"

#include <QStringList>

namespace {

const QString ClubNrF = QStringLiteral("ClubNr");
const QString IdNrF = QStringLiteral("IdNr");
// Put before the texts of total and heading cells.
const QChar Bold(1);

// Report field ids of the fee reports.
enum : int {
    FName = 1, FClub = 2, FKat = 3, FStart = 4, FStartNr = 5, FClubNr = 6, FSpecial = 13, FText = 14,
    FKatKurz = 15, FEntries = 17, FTotal = 18, FNum1 = 40, FNum2 = 41, FNum3 = 42, FText1 = 43, FText2 = 44,
    FText3 = 45, FNat = 46, FJgg = 48, FFeeCount = 60, FRunning = 61, FRented = 62, FPaid = 63, FOpen = 73,
    FCard = 140
};

QString rentalText() { return MLTranslate(QStringLiteral("Leihgebuehr fuer SI-Karten")); }

// A null amount counts as zero.
Money moneyOf(const Field &f) { return f.isNull() ? Money() : Money::fromDouble(f.asFloat()); }
Money moneyOf(const Table &t, const QString &field) { return moneyOf(t.fieldByName(field)); }

QString str(const Table &t, const char *field) { return t.fieldByName(QLatin1String(field)).asString(); }
QVariant val(const Table &t, const char *field) { return t.fieldByName(QLatin1String(field)).value(); }
// Per-stage fields are the base name plus the stage, e.g. stageField("SIKartenNr", 2) gives
// "SIKartenNr2".
QString stageField(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

// One row per club or participant: its id, its sum of entry fees and its count of rented cards.
void addReportRow(Table &rows, int id, Money sum, int rented)
{
    rows.append();
    rows.setValue(IdNrF, id);
    rows.setValue(QStringLiteral("Summe"), sum.toDouble());
    rows.setValue(QStringLiteral("AnzMietSIKarten"), rented);
    rows.post();
}

// A line-1 row with a text in cell 1 and an amount in cell 17.
void amountRow(TRptDocument &doc, const QString &text, Money amount)
{
    QString row;
    doc.NewLineRow(1, row);
    doc.SetLineCell(1, row, 0, FName, text);
    doc.SetLineCell(1, row, 0, FEntries, MoneyCell(amount));
    doc.AddLineRow(1, row);
}

// A summary row of line 2: number (when above 0), text, amount (when given).
void summaryRow(TRptDocument &doc, int number, const QString &text, const Money *amount)
{
    QString row;
    doc.NewLineRow(2, row);
    if (number > 0)
        doc.SetLineCell(2, row, 0, FRunning, QString::number(number));
    doc.SetLineCell(2, row, 0, FText, text);
    if (amount)
        doc.SetLineCell(2, row, 0, FTotal, MoneyCell(*amount));
    doc.AddLineRow(2, row);
}

QString countTimes(int count, const QString &what) { return QString::number(count) + QStringLiteral(" x ") + what; }

// The club text of a participant row: empty for a negative number, "???"
// when the club is missing.
void clubCells(Table &club, int clubNr, QString *text, QString *nat)
{
    if (clubNr < 0) {
        *text = *nat = QString();
        return;
    }
    // locate moves club's cursor, so a caller that needs club on a given club must locate it again
    // afterwards.
    if (!club.locate(ClubNrF, clubNr)) {
        *text = QStringLiteral("???");
        *nat = QString();
        return;
    }
    *text = ClubNameAbkOrt(club);
    *nat = str(club, "Nat");
}

// The cells of the participant teiln stands on.
void participantRow(TRptDocument &doc, QString &row, Table &teiln, Table &club, Table &kat, Table &bahnen,
                    const FeeRowSettings &s)
{
    // Stages outside 1..6 are clamped, e.g. 0 becomes 1 and 9 becomes 6, so the StZT index and the
    // per-stage field names stay valid.
    const int stage = qBound(1, s.stage, 6);
    doc.NewLineRow(1, row);
    doc.SetLineCell(1, row, 0, FStartNr, IntFieldToRptStr(val(teiln, "StartNr"), false));
    bool mass = false;
    const TWKZeit start = GetStartTime(teiln, bahnen, mass, stage, kat);
    doc.SetLineCell(1, row, 0, FStart,
                    WKZeitToClockOrStr(start, s.timeFormat, s.clockTimes, WKCfg().StZT[size_t(stage)]));
    doc.SetLineCell(1, row, 0, FCard, IntFieldToRptStr(teiln.value(stageField("SIKartenNr", stage)), false));
    QString name = GetPersonName(teiln, s.nameLayout, QString());
    // A participant flagged AKKen for this stage gets a translated prefix before the name.
    if (teiln.fieldByName(stageField("AKKen", stage)).asBoolean())
        name = MLTranslate(QStringLiteral("AK_notclass")) + QLatin1Char(' ') + name;
    doc.SetLineCell(1, row, 0, FName, name);
    doc.SetLineCell(1, row, 0, FJgg, JggToStr(val(teiln, "Jgg")));
    QString clubText, nat;
    clubCells(club, FieldAsInt(teiln.fieldByName(ClubNrF)), &clubText, &nat);
    doc.SetLineCell(1, row, 0, FClub, clubText);
    doc.SetLineCell(1, row, 0, FNat, nat);
    const int katNr = FieldAsInt(teiln.fieldByName(QStringLiteral("KatNr")));
    doc.SetLineCell(1, row, 0, FKat, KatLangByNr(katNr, kat));
    doc.SetLineCell(1, row, 0, FKatKurz, KatKurzByNr(katNr, kat));
    doc.SetLineCell(1, row, 0, FText1, str(teiln, "Text1"));
    doc.SetLineCell(1, row, 0, FText2, str(teiln, "Text2"));
    doc.SetLineCell(1, row, 0, FText3, str(teiln, "Text3"));
    doc.SetLineCell(1, row, 0, FNum1, IntFieldToRptStr(val(teiln, "Num1"), true));
    doc.SetLineCell(1, row, 0, FNum2, IntFieldToRptStr(val(teiln, "Num2"), true));
    doc.SetLineCell(1, row, 0, FNum3, IntFieldToRptStr(val(teiln, "Num3"), true));
    doc.SetLineCell(1, row, 0, FEntries, MoneyCell(moneyOf(teiln, QStringLiteral("IstStartgeld"))));
    doc.SetLineCell(1, row, 0, FPaid, BoolFieldToCrossStr(val(teiln, "Bezahlt")));
    doc.SetLineCell(1, row, 0, FRented, BoolFieldToCrossStr(val(teiln, "MietSIKarte")));
}

// Adds the participant teiln stands on to sums.
void count(ClubFeeSums &sums, const Table &teiln)
{
    // paidEach sums the fees of paid participants only, and paidRented counts the cards rented by
    // paid participants. An unpaid renter counts in rented but not in paidRented.
    const Money fee = moneyOf(teiln, QStringLiteral("IstStartgeld"));
    const bool paid = teiln.fieldByName(QStringLiteral("Bezahlt")).asBoolean();
    const bool rented = teiln.fieldByName(QStringLiteral("MietSIKarte")).asBoolean();
    ++sums.participants;
    sums.entries += fee;
    if (paid)
        sums.paidEach += fee;
    if (rented) {
        ++sums.rented;
        if (paid)
            ++sums.paidRented;
    }
}

} // namespace

// ---------------------------------------------------------------------------
// Settings

FeeSettings CurrentFeeSettings()
{
    FeeSettings s;
    // Fee slots run 1..5; index 0 of names and prices keeps its default.
    for (size_t i = 1; i <= 5; ++i) {
        s.names[i] = WKCfg().EFName[i];
        s.prices[i] = Money::fromDouble(WKCfg().EFAmount[i]);
    }
    s.rental = Money::fromDouble(WKCfg().RentSIPrice);
    return s;
}

int CheckFeeSettingsInput(const FeeSettingsInput &input, bool onlyOnServerPC)
{
    // Nothing is checked here: -2 reports this refusal, apart from -1 (input correct) and 0..10
    // (the field to focus).
    if (onlyOnServerPC) {
        ShowError(QStringLiteral("Diese Einstellungen duerfen nur direkt auf dem Server geaendert werden."));
        return -2;
    }
    // An amount must parse as Money; the five prices may be negative, the rental may not.
    const auto amountOk = [](const QString &text, bool signAllowed) {
        const std::optional<Money> m = Money::parse(text);
        return m && (signAllowed || !m->isNegative());
    };
    // Fields are numbered 0 for the rental, 2i-1 for name i and 2i for price i, e.g. an empty name
    // 3 gives 5 and a bad price 3 gives 6. The first fault found wins, since the loop stops once
    // field is set.
    int field = -1;
    if (!amountOk(input.rental, false))
        field = 0;
    for (size_t i = 1; i <= 5 && field < 0; ++i) {
        if (TrimText(input.names[i]).isEmpty())
            field = int(2 * i - 1);
        else if (!amountOk(input.prices[i], true))
            field = int(2 * i);
    }
    // An odd number names "Bezeichnung" with (field+1)/2 and an even one names "Betrag" with
    // field/2: 5 shows Bezeichnung 3, 6 shows Betrag 3.
    if (field >= 0)
        ShowIncomplete(field == 0 ? MLTranslate(QStringLiteral("Leihgebühr für Chips"))
                       : field % 2 ? MLTranslate(QStringLiteral("Bezeichnung")) + QLatin1Char(' ') + QString::number((field + 1) / 2)
                                   : MLTranslate(QStringLiteral("Betrag")) + QLatin1Char(' ') + QString::number(field / 2));
    return field;
}

FeeSettings FeeSettingsFromInput(const FeeSettingsInput &input)
{
    FeeSettings s;
    // The input is taken to have passed CheckFeeSettingsInput; an amount that does not parse
    // becomes zero here.
    s.rental = Money::parse(input.rental).value_or(Money());
    for (size_t i = 1; i <= 5; ++i) {
        // Names are trimmed and cut to FeeNameLength characters.
        s.names[i] = TrimText(input.names[i]).left(TOLWKCfg::FeeNameLength);
        s.prices[i] = Money::parse(input.prices[i]).value_or(Money());
    }
    return s;
}

void StoreFeeSettings(const FeeSettings &settings)
{
    WKCfg().RentSIPrice = settings.rental.toDouble();
    for (size_t i = 1; i <= 5; ++i) {
        WKCfg().EFName[i] = settings.names[i];
        WKCfg().EFAmount[i] = settings.prices[i].toDouble();
    }
    // Save writes the whole configuration, so the new values persist.
    WKCfg().Save();
}

// ---------------------------------------------------------------------------
// Sums

std::map<int, ClubFeeSums> SumClubFees(const Table &teiln)
{
    std::map<int, ClubFeeSums> sums;
    // The rows are read in stored order, which does no harm because the result is keyed by club.
    const BatchRows rows = teiln.readBatch(
        {ClubNrF, QStringLiteral("IstStartgeld"), QStringLiteral("Bezahlt"), QStringLiteral("MietSIKarte")},
        Table::BatchOrder::Stored);
    for (int r = 0; r < rows.size(); ++r) {
        // Participants with a null club or a club number of 0 or less are left out of every club's
        // sums.
        if (rows.isNull(r, 0) || rows.integer(r, 0) <= 0)
            continue;
        ClubFeeSums &c = sums[int(rows.integer(r, 0))];
        // Column 1 is IstStartgeld; null counts as zero.
        const Money fee = rows.isNull(r, 1) ? Money() : Money::fromDouble(rows.real(r, 1));
        ++c.participants;
        c.entries += fee;
        if (rows.boolean(r, 2))
            c.paidEach += fee;
        if (rows.boolean(r, 3)) {
            ++c.rented;
            if (rows.boolean(r, 2))
                ++c.paidRented;
        }
    }
    return sums;
}

ClubFeeSums SumFees(const Table &teiln)
{
    ClubFeeSums sums;
    // The same sums as SumClubFees, but over every row read, participants without a club included.
    const BatchRows rows = teiln.readBatch(
        {QStringLiteral("IstStartgeld"), QStringLiteral("Bezahlt"), QStringLiteral("MietSIKarte")},
        Table::BatchOrder::Stored);
    for (int r = 0; r < rows.size(); ++r) {
        const Money fee = rows.isNull(r, 0) ? Money() : Money::fromDouble(rows.real(r, 0));
        ++sums.participants;
        sums.entries += fee;
        if (rows.boolean(r, 1))
            sums.paidEach += fee;
        if (rows.boolean(r, 2)) {
            ++sums.rented;
            if (rows.boolean(r, 1))
                ++sums.paidRented;
        }
    }
    return sums;
}

ClubFeeOrder ReadClubFeeOrder(const Table &club)
{
    ClubFeeOrder o;
    o.clubNr = FieldAsInt(club.fieldByName(ClubNrF));
    for (size_t i = 1; i <= 5; ++i)
        o.counts[i] = std::max(0, FieldAsInt(club.fieldByName(QStringLiteral("SGAnz%1").arg(i))));
    // SG1 is read as the amount the club paid itself.
    o.paidByClub = moneyOf(club, QStringLiteral("SG1"));
    return o;
}

Money ClubFeeAccount::special(const FeeSettings &s) const
{
    // The rental plus the five extra fee amounts; the entry fees are not part of it.
    Money m = rentalAmount(s);
    for (int i = 1; i <= 5; ++i)
        m += feeAmount(s, i);
    return m;
}

// MoneyCell gives the currency form for report cells; MoneyField gives two decimals for interface
// files.
QString MoneyCell(Money amount) { return amount.toCurrencyString(); }
QString MoneyField(Money amount) { return amount.toFixed(2); }

TableDef FeeReportRowsDef()
{
    // The columns of reportRows: IdNr, Summe as currency, and AnzMietSIKarten.
    TableDef def;
    def.name = QStringLiteral("ReportMemDB");
    def.integer(IdNrF);
    def.field(FieldType::Currency, QStringLiteral("Summe"));
    def.integer(QStringLiteral("AnzMietSIKarten"));
    return def;
}

// ---------------------------------------------------------------------------
// Overview

void BuildFeeOverview(TRptDocument &doc, Table &reportRows, Table &club, const QList<int> &clubNrs,
                      const std::map<int, ClubFeeSums> &sums, const FeeSettings &settings)
{
    doc.AddEmptyRow();
    Money entries, paid;
    int rented = 0;
    std::array<int, 6> counts{};
    // Club numbers that are not positive or not found are skipped and add nothing to the totals.
    for (int nr : clubNrs) {
        if (nr <= 0 || !club.locate(ClubNrF, nr))
            continue;
        ClubFeeAccount a;
        const auto found = sums.find(nr);
        // A club without participants keeps zero sums but still shows its ordered fees.
        if (found != sums.end())
            a.sums = found->second;
        a.order = ReadClubFeeOrder(club);
        QString row;
        doc.NewLineRow(1, row);
        doc.SetLineCell(1, row, 0, FClubNr, IntToRptStr(nr, true));
        doc.SetLineCell(1, row, 0, FClub, ClubNameAbkOrt(club));
        doc.SetLineCell(1, row, 0, FNat, str(club, "Nat"));
        doc.SetLineCell(1, row, 0, FNum1, IntFieldToRptStr(val(club, "Num1"), true));
        doc.SetLineCell(1, row, 0, FNum2, IntFieldToRptStr(val(club, "Num2"), true));
        doc.SetLineCell(1, row, 0, FText1, str(club, "Text1"));
        doc.SetLineCell(1, row, 0, FText2, str(club, "Text2"));
        doc.SetLineCell(1, row, 0, FRented, IntToRptStr(a.sums.rented, false));
        for (int i = 1; i <= 5; ++i)
            doc.SetLineCell(1, row, i, FFeeCount, IntToRptStr(a.order.counts[size_t(i)], false));
        doc.SetLineCell(1, row, 0, FSpecial, MoneyCell(a.special(settings)));
        doc.SetLineCell(1, row, 0, FEntries, MoneyCell(a.sums.entries));
        doc.SetLineCell(1, row, 0, FTotal, MoneyCell(a.total(settings)));
        doc.SetLineCell(1, row, 0, FPaid, MoneyCell(a.overviewPaid()));
        doc.SetLineCell(1, row, 0, FOpen, MoneyCell(a.overviewOpen(settings)));
        doc.AddLineRow(1, row);
        addReportRow(reportRows, nr, a.sums.entries, a.sums.rented);
        entries += a.sums.entries;
        // Paid is summed per club; the totals row below recomputes the fees from the summed counts
        // and prices.
        paid += a.overviewPaid();
        rented += a.sums.rented;
        for (size_t i = 1; i <= 5; ++i)
            counts[i] += a.order.counts[i];
    }

    // Keeps the next four rows together: empty, counts, empty, totals.
    doc.AddKeepTogether(4);
    doc.AddEmptyRow();
    QString row;
    doc.NewLineRow(1, row);
    // The counts row: cards rented and the ordered count of each extra fee over all listed clubs.
    doc.SetLineCell(1, row, 0, FRented, IntToRptStr(rented, true));
    for (int i = 1; i <= 5; ++i)
        doc.SetLineCell(1, row, i, FFeeCount, IntToRptStr(counts[size_t(i)], true));
    doc.AddLineRow(1, row);
    doc.AddEmptyRow();

    // For example, a rental of 2.00 and 7 rented cards give 14.00. Each fee i adds price i times
    // count i, special is their sum, and total adds the entry fees.
    const Money rental = settings.rental * rented;
    Money special = rental;
    doc.NewLineRow(1, row);
    doc.SetLineCell(1, row, 0, FClub, Bold + MLTranslate(QStringLiteral("Gesamt")));
    doc.SetLineCell(1, row, 0, FRented, Bold + MoneyCell(rental));
    for (int i = 1; i <= 5; ++i) {
        const Money amount = settings.prices[size_t(i)] * counts[size_t(i)];
        special += amount;
        doc.SetLineCell(1, row, i, FFeeCount, Bold + MoneyCell(amount));
    }
    const Money total = special + entries;
    doc.SetLineCell(1, row, 0, FSpecial, Bold + MoneyCell(special));
    doc.SetLineCell(1, row, 0, FEntries, Bold + MoneyCell(entries));
    doc.SetLineCell(1, row, 0, FTotal, Bold + MoneyCell(total));
    doc.SetLineCell(1, row, 0, FPaid, Bold + MoneyCell(paid));
    // Open is total minus paid; it turns negative when more was paid than owed.
    doc.SetLineCell(1, row, 0, FOpen, Bold + MoneyCell(total - paid));
    doc.AddLineRow(1, row);
    doc.AddEmptyRow();
}

void AdjustFeeOverviewLayout(TRptDocument &doc, const FeeSettings &settings)
{
    TRptLabelListe &line2 = doc.LineColumns(2);
    line2 = doc.LineColumns(1);
    for (int c = 0; c < line2.Count(); ++c) {
        line2.Strings[c].clear();
        line2.Objects[c].UserTitle.clear();
        line2.Objects[c].TitleKey.clear();
    }
    line2.Used = true;
    for (int i = 1; i <= 5; ++i)
        doc.SetLineColumnTitle(1, settings.names[size_t(i)], i, FFeeCount);
    const QString per = MLTranslate(QStringLiteral("á_per")) + QLatin1Char(' ');
    for (int i = 1; i <= 5; ++i)
        doc.SetLineColumnTitle(2, per + MoneyCell(settings.prices[size_t(i)]), i, FFeeCount);
    doc.SetLineColumnTitle(2, per + MoneyCell(settings.rental), 0, FRented);
}

// ---------------------------------------------------------------------------
// Statements

void BuildClubStatements(TRptDocument &doc, Table &reportRows, Table &club, Table &teiln, Table &kat,
                         Table &bahnen, const QList<int> &clubNrs, const FeeSettings &settings,
                         const FeeRowSettings &rowSettings)
{
    Money grandEntries, grandPaid;
    int grandRented = 0;
    std::array<Money, 6> grandFees{};
    for (int nr : clubNrs) {
        if (nr <= 0 || !club.locate(ClubNrF, nr))
            continue;
        // teiln is filtered to this club's participants; the filter is cleared only after every
        // club is done.
        teiln.setFilter({FilterCondition{ClubNrF, nr}});
        teiln.first();
        const int n = teiln.recordCount();
        // Keeps the header, the empty row and up to five participants together, e.g. 3
        // participants ask for 5 rows and 10 ask for 7.
        doc.AddKeepTogether(n > 5 ? 7 : n + 2);
        QString header;
        doc.NewHeaderRow(header);
        doc.SetHeaderCell(header, IntToRptStr(nr, true), 0, FClubNr);
        doc.SetHeaderCell(header, ClubNameAbkOrt(club), 0, FClub);
        doc.SetHeaderCell(header, str(club, "Nat"), 0, FNat);
        doc.AddHeaderRow(header);
        doc.AddEmptyRow();

        ClubFeeAccount a;
        a.order = ReadClubFeeOrder(club);
        int running = 0;
        for (teiln.first(); !teiln.eof(); teiln.next()) {
            count(a.sums, teiln);
            QString row;
            participantRow(doc, row, teiln, club, kat, bahnen, rowSettings);
            // Puts club back on this club after the lookups that participantRow makes.
            club.locate(ClubNrF, nr);
            doc.SetLineCell(1, row, 0, FRunning, QString::number(++running));
            doc.AddLineRow(1, row);
        }
        doc.AddEmptyRow();
        addReportRow(reportRows, nr, a.sums.entries, a.sums.rented);
        const Money paid = a.statementPaid(settings);
        grandEntries += a.sums.entries;
        grandPaid += paid;
        grandRented += a.sums.rented;

        // The summary block has four fixed rows (Startgeld, Summe, Bezahlt, Offener Betrag), plus
        // one for rented cards and one per ordered fee. For example, rented cards and two ordered
        // fees give 3 lines and a keep-together of 7.
        int lines = a.sums.rented > 0 ? 1 : 0;
        for (size_t i = 1; i <= 5; ++i)
            lines += a.order.counts[i] > 0 ? 1 : 0;
        doc.AddKeepTogether(lines + 4);
        amountRow(doc, MLTranslate(QStringLiteral("Startgeld")), a.sums.entries);
        for (int i = 1; i <= 5; ++i)
            grandFees[size_t(i)] += a.feeAmount(settings, i);
        if (a.sums.rented > 0)
            amountRow(doc, countTimes(a.sums.rented, rentalText()), a.rentalAmount(settings));
        for (int i = 1; i <= 5; ++i)
            if (a.order.counts[size_t(i)] != 0)
                amountRow(doc, countTimes(a.order.counts[size_t(i)], settings.names[size_t(i)]),
                          a.feeAmount(settings, i));
        amountRow(doc, MLTranslate(QStringLiteral("Summe")), a.total(settings));
        amountRow(doc, MLTranslate(QStringLiteral("Bezahlt")), paid);
        amountRow(doc, MLTranslate(QStringLiteral("Offener Betrag")), a.total(settings) - paid);
        for (int k = 0; k < 3; ++k)
            doc.AddEmptyRow();
    }
    // teiln shows all participants again for the caller.
    teiln.clearFilter();

    QString header;
    doc.NewHeaderRow(header);
    doc.AddHeaderRow(header);
    // The summary starts on a new page.
    doc.AddPageBreak();
    summaryRow(doc, 0, Bold + MLTranslate(QStringLiteral("Zusammenfassung")), nullptr);
    doc.AddEmptyRow();
    summaryRow(doc, 0, MLTranslate(QStringLiteral("Startgeld")), &grandEntries);
    // The overall rental is priced from the total rented count, e.g. 7 cards at 2.00 give 14.00.
    const Money rental = settings.rental * grandRented;
    summaryRow(doc, 0, rentalText(), &rental);
    Money total = grandEntries + rental;
    for (int i = 1; i <= 5; ++i) {
        // Each extra fee row carries its slot number 1..5 in the running-number column.
        summaryRow(doc, i, settings.names[size_t(i)], &grandFees[size_t(i)]);
        total += grandFees[size_t(i)];
    }
    doc.AddEmptyRow();
    summaryRow(doc, 0, MLTranslate(QStringLiteral("Summe")), &total);
    summaryRow(doc, 0, MLTranslate(QStringLiteral("Bezahlt")), &grandPaid);
    const Money open = total - grandPaid;
    summaryRow(doc, 0, MLTranslate(QStringLiteral("Offener Betrag")), &open);
    doc.AddEmptyRow();
}

void BuildParticipantStatement(TRptDocument &doc, Table &reportRows, Table &club, Table &teiln, Table &kat,
                               Table &bahnen, const QList<int> &ids, const FeeSettings &settings,
                               const FeeRowSettings &rowSettings)
{
    ClubFeeSums sums;
    for (int id : ids) {
        // Ids that are not found are skipped; the others are summed and listed in the order given.
        if (!teiln.locate(IdNrF, id))
            continue;
        count(sums, teiln);
        QString row;
        participantRow(doc, row, teiln, club, kat, bahnen, rowSettings);
        doc.AddLineRow(1, row);
        // Participant rows go to reportRows with a zero sum and -1 rented cards.
        addReportRow(reportRows, id, Money(), -1);
    }
    doc.AddEmptyRow();
    doc.AddKeepTogether(5);
    amountRow(doc, MLTranslate(QStringLiteral("Startgeld")), sums.entries);
    Money total = sums.entries;
    if (sums.rented > 0) {
        const Money rental = settings.rental * sums.rented;
        amountRow(doc, countTimes(sums.rented, rentalText()), rental);
        total += rental;
    }
    // Paid means the fees of paid participants plus the rental for each card rented by a paid
    // participant. For example, two paid 10.00 fees and one paid renter at 2.00 give 22.00.
    const Money paid = sums.paidEach + settings.rental * sums.paidRented;
    amountRow(doc, MLTranslate(QStringLiteral("Summe")), total);
    amountRow(doc, MLTranslate(QStringLiteral("Bezahlt")), paid);
    amountRow(doc, MLTranslate(QStringLiteral("Offener Betrag")), total - paid);
    doc.AddEmptyRow();
}

// ---------------------------------------------------------------------------
// Interface files

// Column names of the files: words other programs look for, so they keep
// their spelling in every language.
QString FeeClubInterfaceHeader(const FeeSettings &settings)
{
    // Eight fixed columns, then a count column and a name column for each fee slot, 18 in all, the
    // same number of fields FeeClubInterfaceLine writes.
    QStringList names = {QStringLiteral("Club-Nr."), QStringLiteral("Abk"), QStringLiteral("Ort"),
                         QStringLiteral("Nat"), QStringLiteral("Startgeld"), QStringLiteral("Bezahlt"),
                         QStringLiteral("Anz"), QStringLiteral("Leihgebuehr fuer SI-Karten")};
    for (size_t i = 1; i <= 5; ++i)
        names << QStringLiteral("Anz") << settings.names[i];
    return names.join(CSVDelimiterChar());
}

QString FeeClubInterfaceLine(const Table &club, Money entries, Money paidEach, int rented,
                             const FeeSettings &settings)
{
    const ClubFeeOrder order = ReadClubFeeOrder(club);
    InterfaceLineWriter w;
    w.plain(QString::number(order.clubNr), 5, true);
    w.text(str(club, "Abk"), 10);
    w.text(str(club, "Ort"), 30);
    w.text(str(club, "Nat"), 3);
    w.text(MoneyField(entries), 12, true);
    // Paid joins the club's own payment SG1 with the fees of its paid participants, as passed in
    // paidEach.
    w.text(MoneyField(order.paidByClub + paidEach), 12, true);
    w.plain(QString::number(rented), 5, true);
    // The amounts are derived from the prices: rental times rented, and price i times count i.
    w.text(MoneyField(settings.rental * rented), 12, true);
    for (size_t i = 1; i <= 5; ++i) {
        w.plain(QString::number(order.counts[i]), 5, true);
        w.text(MoneyField(settings.prices[i] * order.counts[i]), 12, true);
    }
    return w.line();
}

QString FeeTeilnInterfaceHeader()
{
    return QStringList{QStringLiteral("Stnr"),      QStringLiteral("Nachname"),  QStringLiteral("Vorname"),
                       QStringLiteral("Jg"),        MLTranslate(QStringLiteral("G_Sex")), QStringLiteral("Verein"),
                       QStringLiteral("Kategorie"), QStringLiteral("Startgeld"), QStringLiteral("Bezahlt"),
                       QStringLiteral("SI-Karte"),  QStringLiteral("Leihgebuehr fuer SI-Karten")}
        .join(CSVDelimiterChar());
}

QString FeeTeilnInterfaceLine(const Table &teiln, Table &club, Table &kat, int stage, const FeeSettings &settings)
{
    // The stage is clamped to 1..6, as for the report rows.
    stage = qBound(1, stage, 6);
    QString clubText, nat;
    clubCells(club, FieldAsInt(teiln.fieldByName(ClubNrF)), &clubText, &nat);
    const bool rented = teiln.fieldByName(QStringLiteral("MietSIKarte")).asBoolean();
    InterfaceLineWriter w;
    w.plain(IntFieldToRptStr(val(teiln, "StartNr"), false), 5, true);
    w.text(str(teiln, "Name"), 24);
    w.text(str(teiln, "Vorname"), 16);
    w.plain(JggToStr(val(teiln, "Jgg")), 2, true);
    w.plain(SexFieldToRptStr(val(teiln, "Maennlich")), 3);
    w.text(clubText, 41);
    w.text(KatLangByNr(FieldAsInt(teiln.fieldByName(QStringLiteral("KatNr"))), kat), 20);
    w.text(MoneyField(moneyOf(teiln, QStringLiteral("IstStartgeld"))), 12, true);
    w.plain(BoolFieldToCrossZeroStr(val(teiln, "Bezahlt")), 1);
    w.plain(IntFieldToRptStr(teiln.value(stageField("SIKartenNr", stage)), false), 8, true);
    // A renter is charged the full rental price, everyone else zero.
    w.text(MoneyField(rented ? settings.rental : Money()), 12, true);
    return w.line();
}

// ---------------------------------------------------------------------------
// Receipts

void FillClubReceipt(TLabelPrintOut &out, Table &club, Table &adress, const ClubFeeAccount &account,
                     const FeeSettings &settings, const QString &competition)
{
    PrintClub(out, club, true);
    const int adressId = FieldAsInt(club.fieldByName(QStringLiteral("AdressIdNr")));
    // The address prints only for a positive AdressIdNr that is found.
    if (adressId > 0 && adress.locate(IdNrF, adressId))
        PrintAdress(out, adress, true);
    out.SetField(competition, 12, 0);
    out.SetField(rentalText(), FText, 1);
    out.SetField(MoneyCell(account.rentalAmount(settings)), FSpecial, 1);
    for (int i = 1; i <= 5; ++i) {
        out.SetField(settings.names[size_t(i)], FText, i + 1);
        out.SetField(MoneyCell(account.feeAmount(settings, i)), FSpecial, i + 1);
    }
    out.SetField(MoneyCell(account.total(settings)), FTotal, 0);
    out.SetField(MoneyCell(account.sums.entries), FEntries, 0);
    out.SetField(MoneyCell(account.overviewPaid()), FPaid, 0);
    out.SetField(MoneyCell(account.overviewOpen(settings)), FOpen, 0);
}

void FillTeilnReceipt(TLabelPrintOut &out, Table &teiln, Table &club, Table &kat, Table &bahnen, Table &adress,
                      const FeeSettings &settings, const FeeRowSettings &rows, const QString &competition)
{
    PrintTeiln(rows.stage, rows.clockTimes, bahnen, kat, rows.nameLayout, teiln, out, rows.timeFormat);
    const int adressId = FieldAsInt(teiln.fieldByName(QStringLiteral("AdressIdNr")));
    if (adressId > 0 && adress.locate(IdNrF, adressId))
        PrintAdress(out, adress, false);
    // Category and club print only when they are found.
    if (kat.locate(QStringLiteral("KatNr"), FieldAsInt(teiln.fieldByName(QStringLiteral("KatNr")))))
        PrintKat(out, kat, false);
    if (club.locate(ClubNrF, FieldAsInt(teiln.fieldByName(ClubNrF))))
        PrintClub(out, club, false);
    out.SetField(competition, 12, 0);
    out.SetField(rentalText(), FText, 0);
    const bool rented = teiln.fieldByName(QStringLiteral("MietSIKarte")).asBoolean();
    out.SetField(MoneyCell(rented ? settings.rental : Money()), FSpecial, 0);
    out.SetField(MoneyCell(moneyOf(teiln, QStringLiteral("IstStartgeld"))), FEntries, 0);
}

void FillEmptyReceipt(TLabelPrintOut &out, const FeeSettings &settings, const QString &competition)
{
    const QString dot = QStringLiteral(". ");
    out.SetField(competition, 12, 0);
    const struct
    {
        int field, times;
    } dotted[] = {{1, 24}, {2, 40}, {3, 20}, {15, 6}, {5, 6}, {6, 5}, {9, 5},
                  {FEntries, 12}, {FOpen, 12}, {FPaid, 12}, {FSpecial, 12}, {FTotal, 12}};
    for (const auto &d : dotted)
        out.SetField(RepeatString(dot, d.times), d.field, 0);
    // The fee labels are printed as on a club receipt; only the amounts are left dotted.
    out.SetField(rentalText(), FText, 1);
    for (int i = 1; i <= 5; ++i)
        out.SetField(settings.names[size_t(i)], FText, i + 1);
}
