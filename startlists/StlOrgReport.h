#pragma once

#include "core/WKZeit.h"

#include <QList>
#include <QString>

#include <vector>

class TKatAnzList;
class TOrgGrid;
class TRptDocument;
struct TStlOrg;

// The two reports of the start organisation windows as report rows, without
// a screen: the organisation (one row per organised category or course, by
// channel and first start) and its check (units without a first start,
// mass starts, overlapping start times). The window reads its units and
// hands them in with its options; tests drive the builders on folders on disk.
struct TStlOrgReportSettings
{
    QString folder;           // the competition folder (category start places and courses)
    int stage = 1;
    bool course = false;      // the units are courses, not categories
    int timeFormat = 0;       // of start times and intervals
    bool clockTime = false;   // start times as time of day
    TWKZeit zeroTime = 0;     // the zero time, for clock times
};

// The organisation report; returns the unit numbers of its rows, in order.
QList<int> BuildStlOrgReport(const std::vector<TStlOrg> &units, const TKatAnzList &entries,
                             const TStlOrgReportSettings &settings, TRptDocument &doc);
// The check report over the units and the organisation grid drawn from them.
void BuildStlOrgCheckReport(const std::vector<TStlOrg> &units, const TOrgGrid &grid,
                            const TStlOrgReportSettings &settings, TRptDocument &doc);
