#pragma once

#include "startlists/StlDraw.h"

#include <QString>

#include <functional>

class TRptDocument;

// The check report of the draw windows ("Prüfung Startlisten-Auslosung"),
// built without a screen into a report document. It reads the whole
// competition in batches and lists, in six sections, what is wrong with the
// start times and start numbers: participants without number or time, start
// times that meet on one channel, times that fit no slot of the start
// organisation, numbers taken twice or left out, the numbering mode, and
// units whose numbers do not rise with the start time.
//
// The unit is a category, or a course with the participants of every category
// that runs it (TDrawUnitKind). The reserve category 11000 takes no part: its
// entries are meant to have neither time nor number.
//
// The report layout (the window's .rpf file) places the cells by field id:
//   line 1, one participant: 1 name, 2 club, 3 category (KatLang), 4 start,
//     5 start number; by course 15 category (KatKurz) and 27 course in place of 3
//   line 2, one entry of a start list: 66 channel, then as line 1
//   line 3, one unit: 3 the category's KatLang or the course's Bez
struct TStlCheckSettings
{
    TDrawUnitKind kind = TDrawUnitKind::Kat;
    int stage = 1;
    int nameLayout = 0;
    bool startNoCat = true;   // the last numbering ran by category (or course)
    // The start time as the window shows it; none: WKZeitToStr in format 1.
    std::function<QString(TWKZeit)> formatStart;
};

// The settings of the open competition (WK.CFG and the program settings).
TStlCheckSettings StlCheckSettingsOf(TDrawUnitKind kind, std::function<QString(TWKZeit)> formatStart);

// Appends the report's rows to doc (its layout already loaded) and switches
// off column insertion for it. EngineError and DatabaseError pass on; the
// rows appended until then stay.
void BuildStlCheckReport(const QString &folder, const TStlCheckSettings &settings, TRptDocument &doc);
