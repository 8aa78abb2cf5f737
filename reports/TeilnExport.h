#pragma once

#include "core/WKZeit.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <memory>

class Table;

// The lines of the program's text interface files and the person and club
// records of its IOF XML lists, one record at a time, written for the
// competition data object. The caller writes the file and adds its own line
// ends; for XML it also writes the document frame (XMLHeader, the list's
// grouping elements, the closing root tag).
//
// The output form is AppCfg().InterfaceFormat: 0 delimited (every field
// followed by CSVDelimiterChar(), texts enclosed in CSVStringDelimiter()),
// 1 fixed width (every field cut or padded to its width), 2 IOF XML 2.0.3 of
// the list kind AppCfg().XMLListKind.
//
// They live here rather than beside the data object because the cell texts
// (numbers, crosses, sex, amounts) are the report grid's: a line of an
// interface file reads like a line of the list.

// The 38 column names of the participant exchange file, joined by the delimiter.
QString TeilnHeader();
// The 32 column names of the club export line.
QString ClubHeader();
// "Datum", "SI-Karte", "Text" of the lost-card list.
QString SILostHeader();
// The 42 column names of the course export line.
QString CourseHeader();

// What one participant's IOF XML record shows, however it was read: the
// fields as WriteTeiln reads them from the tables, the address and club
// elements already made (empty: none). A list of many participants reads
// them once for all and writes each record through WriteTeilnXML, the same
// text WriteTeiln makes.
struct TeilnXMLValues
{
    bool male = false;
    QString name, vorname, dbId;
    int jgg = -1;               // null: -1
    QString address;            // XMLAddressAndTele of the participant's address
    QString club;               // XMLClubElement of his club
    QVariant card, startNr;     // as the fields hold them (invalid: null)
    TWKZeit start = WKZeitNone; // as GetStartTime gives it
    TWKZeit ziel = 0;           // null: 0
    int status = -1;            // NCKen; null: -1
    bool ak = false;
    bool katFound = false;
    QString katLang;
    QString courseLength;       // a start list's
};
// The record of the list kind AppCfg().XMLListKind (see WriteTeiln).
QString WriteTeilnXML(const TeilnXMLValues &values, int stage, int timeFormat);
// The Address and Tele elements of the address adress stands on, each line ended.
QString XMLAddressAndTele(const Table &adress);
// The Club element of the club the table stands on, its line ended (an entry
// list's with the club's addresses, found in adress).
QString XMLClubElement(Table &club, Table &adress);

// The participant teiln stands on, for the stage (below 1 counts as 1), times
// in timeFormat. The club and address tables are positioned by ClubNr and
// AdressIdNr; kat and bahnen by the category and its course. Fixed width:
// 462 characters. IOF XML: the Entry, PersonStart or PersonResult fragment;
// a result fragment leaves Result and PersonResult open with "$$$$$" in
// place of the position, for the result writer to finish. A start-list
// fragment carries the course length, summed over bahnTeil; a writer of a
// whole list passes its open BahnTeil table, else one is opened per call.
QString WriteTeiln(int stage, int timeFormat, Table &bahnen, Table &kat, Table &club, Table &adress, Table &teiln,
                   Table *bahnTeil = nullptr);
// The same for the participant with IdNr id, teiln moved to it; "???" when
// it is no longer there.
QString WriteTeilnOf(int id, int stage, int timeFormat, Table &bahnen, Table &kat, Table &club, Table &adress,
                     Table &teiln, Table *bahnTeil = nullptr);

// The club record club stands on, with its three linked addresses. Fixed
// width: 644 characters. IOF XML: the Club element (the Contact elements of
// the addresses only in an entry list).
QString WriteClub(Table &club, Table &adress);

// The address record adress stands on (8 columns, 182 characters fixed
// width); IOF XML: the Contact element.
QString WriteAdress(Table &adress);
// Eight empty address columns.
QString EmptyAdress();

// The IOF competitor status of a result status (NCKen); status 0 is
// "NotCompeting" for a participant out of competition (AKKen), else "OK"
// when the participant has a run time, else "Inactive".
QString XMLCompetitorStatus(int status, bool hasRunTime, bool outOfCompetition = false);

class TLabelPrintOut;

// Label blocks: the texts of the current record queued on the label print-out
// under their report field numbers (SetField with occurrence 0).

// The participant for the stage (below 1 counts as 1); start and finish as
// clock times when clock is set. Name layout as GetPersonName.
void PrintTeiln(int stage, bool clock, Table &bahnen, Table &kat, int nameLayout, Table &teiln,
                TLabelPrintOut &out, int timeFormat);
// A field of a participant record by name as Field::value() gives it
// (invalid when null): the current record of a table, or a row read before.
using TeilnFieldReader = std::function<QVariant(const QString &field)>;
// PrintTeiln from a record read before, with its start time worked out by the caller.
void PrintTeilnValues(int stage, bool clock, int nameLayout, const TeilnFieldReader &teiln, TWKZeit start,
                      TLabelPrintOut &out, int timeFormat);
// The course bahnen stands on, with its length and climb summed over bahnTeil.
void PrintCourse(TLabelPrintOut &out, Table &bahnen, Table &bahnTeil);
void PrintKat(TLabelPrintOut &out, Table &kat, bool withFees);
void PrintClub(TLabelPrintOut &out, Table &club, bool withExtras);
void PrintAdress(TLabelPrintOut &out, Table &adress, bool withName);

// What a participant's label shows besides the record: the competition's
// name (field 12) and how times and names are written.
struct TeilnLabelSettings
{
    QString competition;
    int stage = 1;
    bool clock = false;
    int nameLayout = 0;
    int timeFormat = 0;
};
// The whole label of the participant teiln stands on: the competition, the
// stage's place (field 26, empty when none), the participant, and what of
// its own address, its category with the stage's course, and its club is
// found. The other tables' cursors move.
void PrintTeilnLabel(TLabelPrintOut &out, const TeilnLabelSettings &settings, Table &teiln, Table &adress,
                     Table &kat, Table &bahnen, Table &bahnTeil, Table &club);
// The participant fields a label reads, for reading them beforehand.
QStringList TeilnLabelFields(int stage);

// PrintTeilnLabel for many labels: the categories, courses, clubs and
// addresses are read once and reached by bookmark, course lengths summed
// once per course, start times worked out in memory. The tables stay open
// while it is used; their cursors move.
class TTeilnLabelBook
{
public:
    TTeilnLabelBook(Table &adress, Table &kat, Table &bahnen, Table &bahnTeil, Table &club, int stage);
    ~TTeilnLabelBook();
    // The label of the participant whose fields (TeilnLabelFields) teiln reads.
    void Print(TLabelPrintOut &out, const TeilnLabelSettings &settings, const TeilnFieldReader &teiln);

    TTeilnLabelBook(const TTeilnLabelBook &) = delete;
    TTeilnLabelBook &operator=(const TTeilnLabelBook &) = delete;

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
