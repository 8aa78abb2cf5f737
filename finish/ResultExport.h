#pragma once

#include <QHash>
#include <QString>

#include <memory>

class Table;
class TXMLListRecords;
struct InterfaceLineFormat;

// A result list leaving the program: the lines of the text interface file
// and the records of the IOF XML 2.0.3 ResultList. Both follow the place
// memory of the list just built (participant, place as ranked), so they hold
// exactly its participants in its order. The participant's own columns and
// XML elements are those of the exchange file (reports/TeilnExport.h); this
// adds the course (number, name, length, climb) and the place.

// The competition tables the lines and records read; their cursors move.
struct ResultExportTables
{
    Table &teiln, &kat, &bahnen, &bahnTeil, &club, &adress;
};

// The place a result line or label shows: the one the list printed (below
// 1: none); an out-of-competition runner without a place gets "AK_notclass"
// (translated).
QString ResultPlaceText(bool outOfCompetition, int listPlace);

// A course length in whole metres, a half metre to the even neighbour.
QString CourseLengthMetres(double km);

// The header line: the participant columns, then "Strecke Nr",
// "Strecke_PX", "km_Kilometer", "Hm_Climbmeter", "Pl_Place" (translated),
// each after the column delimiter; none at the end.
QString ResultInterfaceHeader(const InterfaceLineFormat &format);

// The line of the participant with this IdNr in the form given (fixed width
// or delimited; the participant part in the form of the program settings):
// its columns, the course of its category (empty columns when there is
// none), the place. "???" when the participant is not in teiln.
QString GetInterfaceResultLine(const ResultExportTables &t, int idNr, int place, int stage, int timeFormat,
                               const InterfaceLineFormat &format);

// The ResultList's records for WriteXMLList: a ClassResult per category
// (byCourse false, named by KatLang) or per course of the category (named by
// the course's Bez), each PersonResult with the place of `places` (empty
// for none, below 1) and the course length in metres. Throws the table error
// when its cursor cannot open.
std::unique_ptr<TXMLListRecords> ResultListXMLRecords(const ResultExportTables &t, bool byCourse,
                                                      const QHash<int, int> &places, int stage, int timeFormat);

class TWarteBox;
// The whole ResultList of the participants with these IdNr, in this order,
// through WriteXMLList: the previous file stays untouched unless the new one
// was written whole. False when it could not be written.
bool WriteXMLResultsByCategory(const QString &fileName, const ResultExportTables &t, const QList<int> &ids,
                               const QHash<int, int> &places, int stage, int timeFormat, TWarteBox *box = nullptr);
bool WriteXMLResultsByCourse(const QString &fileName, const ResultExportTables &t, const QList<int> &ids,
                             const QHash<int, int> &places, int stage, int timeFormat, TWarteBox *box = nullptr);

class TLabelPrintOut;
class TResultListBuilder;

// What a result label shows besides the record.
struct ResultLabelSettings
{
    QString competition;
    int variant = 1;
    int stage = 1;
    bool clock = false; // start and finish as clock times
    int nameLayout = 0;
    int timeFormat = 0;
};

// Queues the fields of the label of the participant with this IdNr, with
// its place and gap from the list: the competition (12), the place (26),
// the gap (122), the participant, its address, category, course and club;
// after a split-time list every timing point of its course (139 name, "*"
// before it when missed; 23 time; 24 leg; 120 gap; 119 "(place)"; "-----"
// for no time), after a list with discipline columns every discipline (38
// time, 37 time at its end, 39 "(place)", 137 name), each point or
// discipline as the next occurrence. The builder is the one that built the
// list: its values are the list's. Nothing when the participant is gone.
void FillResultLabel(TLabelPrintOut &out, const ResultExportTables &t, TResultListBuilder &builder, int idNr,
                     int place, qint32 gap, const ResultLabelSettings &settings);
