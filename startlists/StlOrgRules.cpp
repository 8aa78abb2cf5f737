/*
 * Applies the start-organisation rules to one category or course record through a Table: the
 * preset when a unit is dropped on a channel, the interval a mass start stores, the checks before
 * storing, and the reset. Field names take the stage digit through sf, while Vakant and StartNr1
 * have none. A Vakant below 0 marks a unit never organised: ResetStlOrg writes it and PresetStlOrg
 * tests it.
 */
#include "startlists/StlOrgRules.h"

#include "core/MsgBox.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "entries/RecordChecks.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"

namespace {

QString sf(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

} // namespace

TStlOrgDefaults StlOrgDefaultsOf()
{
    TStlOrgDefaults d;
    d.defStartint = WKCfg().DefStartint;
    d.defStartType = WKCfg().DefStartType;
    d.defVakant = WKCfg().DefVakant;
    return d;
}

int PresetVakant(int entries, int defVakant)
{
    // The product is taken in 64 bits so a large count cannot overflow; negative counts act as 0.
    const qint64 x = qint64(std::max(entries, 0)) * defVakant;
    qint64 q = x / 100;
    const qint64 r = x % 100;
    // Half to even: 35 entries at 10 % give 350, q 3, r 50, odd q, so 4; 25 entries give 250, q 2,
    // r 50, even, so 2.
    if (r > 50 || (r == 50 && q % 2 == 1))
        ++q;
    // 3 entries at 10 % give 0, raised to 1; a percentage of 0 or below keeps 0, and a negative
    // result is clamped to 0.
    if (q <= 0 && defVakant > 0)
        q = 1;
    return int(std::max<qint64>(q, 0));
}

void PresetStlOrg(Table &t, int stage, int channel, TWKZeit firstStart, int entries, const TStlOrgDefaults &defaults)
{
    t.setValue(sf("Startbox", stage), channel);
    t.setValue(sf("StartZ1", stage), firstStart);
    // Only a never-organised unit takes the defaults; dropping an organised unit again changes
    // just its channel and first start.
    if (FieldAsInt(t.fieldByName(QStringLiteral("Vakant"))) < 0) {
        t.setValue(QStringLiteral("Vakant"), PresetVakant(entries, defaults.defVakant));
        t.setValue(sf("StartInt", stage), defaults.defStartint);
        t.setValue(sf("StartTyp", stage), defaults.defStartType);
    }
}

void PrepareStlOrgRecord(Table &t, int stage)
{
    // Start type 0 (mass start) always stores the interval 0, whatever was entered.
    if (FieldAsInt(t.fieldByName(sf("StartTyp", stage))) == 0)
        t.setValue(sf("StartInt", stage), 0);
}

QString CheckStlOrgRecord(const Table &t, int stage)
{
    // The first failing check returns its refusal, so the channel is tested before any other
    // field.
    const Field &box = t.fieldByName(sf("Startbox", stage));
    if (FieldMissing(box))
        return RefuseIncomplete(box);
    if (FieldAsInt(box) < 1 || FieldAsInt(box) > 99)
        return RefuseOutOfRange(1, 99, box.fieldName());
    // Each of these counts as missing when empty or equal to WKZeitNone.
    for (const QString &name : {QStringLiteral("Vakant"), sf("StartZ1", stage), sf("StartInt", stage)}) {
        const Field &f = t.fieldByName(name);
        if (FieldMissing(f) || FieldAsInt(f) == WKZeitNone)
            return RefuseIncomplete(f);
    }
    const int type = FieldAsInt(t.fieldByName(sf("StartTyp", stage)));
    // Any start type other than 0 with an interval of 0 is refused.
    if (type != 0 && FieldAsInt(t.fieldByName(sf("StartInt", stage))) == 0)
        return Refuse(QStringLiteral("Das Startintervall muss größer als 0 sein."), sf("StartInt", stage));
    return {};
}

void ResetStlOrg(Table &t, int stage)
{
    // Markers -1 and WKZeitNone make the record unorganised; the Vakant of -1 makes the next
    // PresetStlOrg apply the defaults again.
    t.setValue(sf("Startbox", stage), -1);
    t.setValue(QStringLiteral("Vakant"), -1);
    t.setValue(QStringLiteral("StartNr1"), -1);
    t.setValue(sf("StartZ1", stage), WKZeitNone);
    t.setValue(sf("StartInt", stage), WKZeitNone);
    t.setValue(sf("StartTyp", stage), 0);
}
