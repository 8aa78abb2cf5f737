/*
 * Sets the defaults of new participant and finish journal records through ApplyFixedDefaults. The
 * fields are looked up by name only the first time a table layout is seen; later records with that
 * layout replay the recorded positions and values.
 */
#include "core/RecordInit.h"

#include "core/RecordDefaults_p.h"

using namespace RecordDefaults;

namespace {

// The stages a participant record carries fields for: each per-stage name below gets the suffix 1
// to 6.
constexpr int kStages = 6;

} // namespace

void InitTeilnDefaults(Table &table)
{
    // Every value set here is a constant, which is what lets ApplyFixedDefaults replay the
    // recorded list instead of running this lambda again.
    ApplyFixedDefaults(table, [&] {
        SetEach(table, {"Name", "Vorname", "DBIdNr", "Text1", "Text2", "Text3"}, QString());
        SetEach(table,
                {"Jgg", "ArchivIdNr", "AdressIdNr", "StartNr", "GesPl", "Num1", "Num2", "Num3", "ClubIdNr", "ClubNr",
                 "KatNr"},
                -1);
        Set(table, QStringLiteral("Maennlich"), true);
        Set(table, QStringLiteral("Bezahlt"), false);
        Set(table, QStringLiteral("MietSIKarte"), false);
        Set(table, QStringLiteral("IstStartgeld"), 0.0);
        for (int s = 1; s <= kStages; ++s) {
            const QString d = QString::number(s);
            Set(table, "StBlock" + d, -1);
            Set(table, "MldKen" + d, true);
            Set(table, "AKKen" + d, false);
            Set(table, "NCKen" + d, 0);
            Set(table, "Start" + d, WKZeitNone);
            Set(table, "Ziel" + d, WKZeitNone);
            Set(table, "Zeit" + d, WKZeitNone);
            Set(table, "Pl" + d, -1);
            Set(table, "SIKartenNr" + d, -1);
        }
    });
}

void InitFinishLogDefaults(Table &table)
{
    ApplyFixedDefaults(table, [&] {
        SetEach(table, {"SILesezeit", "SIManzeit"}, 0.0);
        SetEach(table, {"SICnt", "CodeNr", "StartNr", "LNr", "BahnNr", "TbNr", "PNr", "FCode", "SITag", "SIKartenNr"},
                -1);
        SetEach(table, {"Zeit", "SIZeit"}, WKZeitNone);
    });
}
