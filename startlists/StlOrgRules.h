#pragma once

#include "core/WKZeit.h"

#include <QString>

class Table;

// The start organisation of one category or course record (Kat or Bahnen)
// without a screen: the preset when it is dropped on a start channel, the
// checks before it is stored, and its removal. Field names carry the stage
// digit (StartZ11, StartInt1, ...).

struct TStlOrgDefaults
{
    int defStartint = 300;   // interval of a newly organised unit
    int defStartType = 0;
    int defVakant = 10;      // vacant places in percent of the entries
};
// The defaults of the open competition (WK.CFG).
TStlOrgDefaults StlOrgDefaultsOf();

// entries × percent / 100 rounded half to even; 1 when that gives 0 while
// the percentage is above 0.
int PresetVakant(int entries, int defVakant);

// The record (in edit mode) dropped on a channel at a first start: channel
// and first start; a unit never organised (Vakant below 0) also gets the
// vacant places, interval and start type of the defaults.
void PresetStlOrg(Table &t, int stage, int channel, TWKZeit firstStart, int entries, const TStlOrgDefaults &defaults);

// What storing writes besides the user's entries: a mass start has the
// interval 0 (every slot at the first start).
void PrepareStlOrgRecord(Table &t, int stage);
// The checks before storing, in this order: channel given and 1..99, vacant
// places given, first start given, interval given, and above 0 for an
// individual or double start. A refusal is shown through the message
// service and answers the field to focus; empty: store it. Never writes.
QString CheckStlOrgRecord(const Table &t, int stage);

// Takes the organisation away (the start place stays).
void ResetStlOrg(Table &t, int stage);
