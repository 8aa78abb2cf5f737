#pragma once

#include "core/SICardPunches.h"
#include "core/WKZeit.h"

#include <QDate>
#include <QList>
#include <QString>

class Table;

// Operations of the competition data object on whole categories: each
// participant's start time from the start organisation of its category or
// course, recomputing start, finish and run times from the punches, storing
// the places, and checking stored split times against the SportIdent cards.
// They work on their own table components on the competition's database
// (the folder of the open competition): a caller's tables keep their
// position, order and filter.

// The start of the participant Teiln is on: the course's first start for a
// mass start (mass := true), else the participant's own start. Stage 0 means
// the current stage. 36000001 (mass true) when anything is missing.
TWKZeit GetStartTime(Table &teiln, Table &bahnen, bool &mass, int stage, Table &kat);

// Recomputes Start, Ziel and Zeit of every participant with a course from its
// punches; returns the number of participant records changed.
int RecalcTimes(const QString &wkDatabase, int stage);

// Recomputes the times, then stores the place of every participant (Pl + stage)
// for the stages 1 to n; writes only places that change. kat and teiln name
// the competition's tables; teiln is refreshed at the end. Returns the number
// of places written.
int CalcPlacings(Table &kat, Table &teiln, int n);
// CalcPlacings without recomputing the times first.
int StorePlacings(Table &kat, Table &teiln, int n);

// The settings against which stored cards are placed.
struct TSICheckSettings
{
    bool clockTime = true;          // StZAbs
    TWKZeit zeroTime = WKZeitNone;  // StZT of the stage
    QDate zeroDate;                 // StZTDate of the stage
    bool readStartTime = false;
    bool readSplitTimes = true;
    bool readFinishTime = false;
    TSICardSettings card;           // how the chip times unwrap
};
// Those of the open competition's stage (program and competition settings).
TSICheckSettings SICheckSettingsOf(int stage);
// Compares every participant's stored punches with its stored card under the
// current settings; after asking, stores the card's version where they differ.
void CheckSITimes(const QString &wkDatabase, int stage, const TSICheckSettings &settings);

// IdNr of every participant of the categories that run the course Bahnen is on.
void CollectTeilnOfCourse(Table &bahnen, Table &kat, Table &teiln, QList<qint32> &list, int stage);

QString StartTypeText(int startType);
QString CourseNameByNr(int courseNr, Table &bahnen);
void SumCourseLength(int courseNr, Table &bahnTeil, int &climb, double &length);
QString FinishInputErrorText(int code);

// The archive category map: an in-memory table with ArKatNr, ArKatKurz,
// KatNr (-1 none) and KatKurz, kept in section AltClasses of WK.CFG.
void FillArchiveCatMap(Table &map, Table &arKat);
void LoadArchiveCatMap(Table &map, Table &kat, const QString &wkCfgFile);
void SaveArchiveCatMap(Table &map, const QString &wkCfgFile);
// The same with the open competition's WK.CFG.
void LoadArchiveCatMap(Table &map, Table &kat);
void SaveArchiveCatMap(Table &map);
