#pragma once

#include <QList>
#include <QString>

#include <memory>

class Table;
class TWarteBox;
class TXMLListRecords;

// The IOF XML 2.0.3 start list (StartList) of the start-list window: one
// ClassStart per category or per course, holding the PersonStart records of
// its participants in report order. The person records come from WriteTeiln
// (reports/TeilnExport.h), which also puts the course length in metres into
// every Start.
//
// The frame, the encoding and the file are WriteXMLList's (core/XMLList.h).

enum class StlXmlGroups
{
    Categories, // a ClassStart per KatNr, named by the category's KatLang
    Courses,    // a ClassStart per course of the category (BahnNr of the stage), named by the course's Bez
};

// The competition tables the list reads; their cursors move.
struct StlXmlTables
{
    Table &teiln, &kat, &bahnen, &bahnTeil, &club, &adress;
};

// Writes the start list of the participants with these IdNr, in this order.
// A participant no longer in teiln is left out. A new group starts whenever
// the group number changes from one written participant to the next, so
// each run of one category (or course) becomes one ClassStart. Participants
// whose category (or course) is not found still get a class of their own, with
// an empty name: a reading program must not lose a runner because of a stale
// number. The box, when given, takes the running row number and steps once
// per id. False, with the previous file untouched, when the file could not be
// written.
bool WriteXmlStartList(const QString &fileName, StlXmlGroups groups, const QList<int> &teilnIds,
                       const StlXmlTables &tables, int stage, int timeFormat, TWarteBox *box = nullptr);

// The same list's records for WriteXMLList (the start-list window hands them
// to the base's interface step). Opens its own cursor beside teiln; throws
// the table error when it cannot.
std::unique_ptr<TXMLListRecords> StartListXMLRecords(const StlXmlTables &tables, StlXmlGroups groups, int stage,
                                                     int timeFormat);
