#pragma once

#include "core/WKZeit.h"

#include <QString>

class Table;

// Start and run times of a competition: each participant's start from the
// start organisation of its category or course, and start, finish and run
// times recomputed from the punches. The places are core/Placings.h, the
// check of stored cards core/SITimeCheck.h. They work on their own table
// components on the competition's database (the folder of the open
// competition): a caller's tables keep their position, order and filter.

// The start of the participant Teiln is on: the course's first start for a
// mass start (mass := true), else the participant's own start. Stage 0 means
// the current stage. 36000001 (mass true) when anything is missing.
TWKZeit GetStartTime(Table &teiln, Table &bahnen, bool &mass, int stage, Table &kat);

// Recomputes Start, Ziel and Zeit of every participant with a course from its
// punches; returns the number of participant records changed.
int RecalcTimes(const QString &wkDatabase, int stage);
