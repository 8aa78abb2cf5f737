#pragma once

#include "core/Money.h"
#include "platform/TableSchema.h"

#include <QList>
#include <QString>

#include <array>
#include <map>

class Table;
class TLabelPrintOut;
class TRptDocument;

// The entry-fee accounts of the clubs without a screen: the special fees a
// club ordered and paid as a whole, what its participants paid each, the
// overview of the clubs, the statements per club and per participant, the
// receipts and the two interface files. The fee window
// (entries/PXMldStartgeldForm.h) shows and calls them. Every sum is Money;
// the tables' currency fields are read into it once.
//
// Only clubs numbered above 0 take part: the vacant club 0 and participants
// without a club are in no sum.

// The names and prices of the five special fees (index 1..5) and the price
// of one rented card: the competition's settings as Money.
struct FeeSettings
{
    std::array<QString, 6> names;
    std::array<Money, 6> prices{};
    Money rental;
};
FeeSettings CurrentFeeSettings(); // from WKCfg()

// The settings dialog's entries as typed: rental price, then names and
// prices 1..5.
struct FeeSettingsInput
{
    QString rental;
    std::array<QString, 6> names, prices;
};
// Where a refused input is to be focused: 0 the rental price, 2i-1 name i,
// 2i price i; -1 when it may be stored; -2 when the settings are changed on
// the server PC only (network-folder mode), where nothing may be stored
// here ("... nur direkt auf dem Server ..."). A field left empty or an
// amount that does not read is "unvollständige Eingabe" naming the field
// ("Betrag 2") (the first such in the order rental, name 1, price 1, ...,
// name 5, price 5). The message has
// been shown. The rental price may not be negative; a special fee may (a
// reduction).
int CheckFeeSettingsInput(const FeeSettingsInput &input, bool onlyOnServerPC);
// The checked input as settings: names trimmed and cut to 24 characters.
FeeSettings FeeSettingsFromInput(const FeeSettingsInput &input);
// Into the competition settings, and WK.CFG written.
void StoreFeeSettings(const FeeSettings &settings);

// What the participants of one club come to.
struct ClubFeeSums
{
    int participants = 0;
    Money entries;   // IstStartgeld of all of them
    Money paidEach;  // IstStartgeld of those marked paid ("Bez.-Einzeln")
    int rented = 0;  // participants with a rented card
    int paidRented = 0; // of those, marked paid
};

// The sums of every club above 0 with participants, from one pass over teiln
// (its filter and range apply). This is the paid-sum store of the window.
std::map<int, ClubFeeSums> SumClubFees(const Table &teiln);
// The sums of the participants of teiln's current view (filter, range), all
// counted for one club.
ClubFeeSums SumFees(const Table &teiln);

// The fees and payment the club record holds.
struct ClubFeeOrder
{
    int clubNr = 0;
    std::array<int, 6> counts{}; // SGAnz1..5
    Money paidByClub;            // SG1
};
ClubFeeOrder ReadClubFeeOrder(const Table &club);

// The account of one club. Two sums of what was paid: the overview counts
// the entry fees marked paid and the club's payment; the statement counts a
// rented card of a participant marked paid as paid too, since the desk
// collects the rental with the fee.
struct ClubFeeAccount
{
    ClubFeeSums sums;
    ClubFeeOrder order;

    Money rentalAmount(const FeeSettings &s) const { return s.rental * sums.rented; }
    Money feeAmount(const FeeSettings &s, int i) const { return s.prices[size_t(i)] * order.counts[size_t(i)]; }
    Money special(const FeeSettings &s) const;
    Money total(const FeeSettings &s) const { return sums.entries + special(s); }
    Money overviewPaid() const { return sums.paidEach + order.paidByClub; }
    Money overviewOpen(const FeeSettings &s) const { return total(s) - overviewPaid(); }
    Money statementPaid(const FeeSettings &s) const
    {
        return sums.paidEach + s.rental * sums.paidRented + order.paidByClub;
    }
    Money statementOpen(const FeeSettings &s) const { return total(s) - statementPaid(s); }
};

// A report cell of an amount: the system's currency format, 0 shown.
QString MoneyCell(Money amount);
// An interface-file amount: two decimals, the system's decimal separator.
QString MoneyField(Money amount);

// How participant rows show times and names.
struct FeeRowSettings
{
    int stage = 1;
    bool clockTimes = true; // StZAbs
    int timeFormat = 1;     // StZFormat
    int nameLayout = 0;
};

// The report-store rows the reports leave behind: IdNr (club number or
// participant id), Summe (a club's entry fees), AnzMietSIKarten (its rented
// cards; -1 in the participant statement).
TableDef FeeReportRowsDef();

// The fee overview of the clubs in clubNrs (in that order; numbers not
// found in club or not above 0 are left out): one line-1 row and one report
// store row per club, then the totals of the counts and the "Gesamt" row.
// sums: SumClubFees of the competition.
void BuildFeeOverview(TRptDocument &doc, Table &reportRows, Table &club, const QList<int> &clubNrs,
                      const std::map<int, ClubFeeSums> &sums, const FeeSettings &settings);
// The overview's second caption row: the unit price under each fee column.
void AdjustFeeOverviewLayout(TRptDocument &doc, const FeeSettings &settings);

// The statements of the clubs in clubNrs, each listing its participants in
// teiln's order (teiln's filter is replaced per club and cleared at the
// end), then the summary of all of them.
void BuildClubStatements(TRptDocument &doc, Table &reportRows, Table &club, Table &teiln, Table &kat,
                         Table &bahnen, const QList<int> &clubNrs, const FeeSettings &settings,
                         const FeeRowSettings &rows);
// The statement of the single participants with the ids ids, in that order.
void BuildParticipantStatement(TRptDocument &doc, Table &reportRows, Table &club, Table &teiln, Table &kat,
                               Table &bahnen, const QList<int> &ids, const FeeSettings &settings,
                               const FeeRowSettings &rows);

// The club file of the overview and the club statements: 18 columns, fixed
// width 174 characters. paidEach: the club's value in the paid-sum store.
QString FeeClubInterfaceHeader(const FeeSettings &settings);
QString FeeClubInterfaceLine(const Table &club, Money entries, Money paidEach, int rented,
                             const FeeSettings &settings);
// The participant file of the participant statement: 11 columns, fixed
// width 144 characters. club and kat are moved.
QString FeeTeilnInterfaceHeader();
QString FeeTeilnInterfaceLine(const Table &teiln, Table &club, Table &kat, int stage, const FeeSettings &settings);

// Receipts: the fields of one label (after its NewLabel).
void FillClubReceipt(TLabelPrintOut &out, Table &club, Table &adress, const ClubFeeAccount &account,
                     const FeeSettings &settings, const QString &competition);
void FillTeilnReceipt(TLabelPrintOut &out, Table &teiln, Table &club, Table &kat, Table &bahnen, Table &adress,
                      const FeeSettings &settings, const FeeRowSettings &rows, const QString &competition);
void FillEmptyReceipt(TLabelPrintOut &out, const FeeSettings &settings, const QString &competition);
