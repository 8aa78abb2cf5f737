#pragma once

#include "core/TeilnZeitSatz.h"
#include "core/WKZeit.h"

#include <QString>

#include <algorithm>
#include <optional>

// Where a participant's stored finish (Teiln.Ziel s) came from, kept beside
// it in Teiln.ZielQuelle s. A finish the runner's punches gave goes again
// once they no longer give one (his course or category changed, the course
// ends in another control); any other finish is his until somebody changes
// it, whatever codes the punches at that time carry.
namespace ZielQuelle {

// Stored by an earlier version of the program (the field came later) or
// outside the program: kept as a typed finish is, never wiped on a guess.
constexpr int Unbekannt = 0;
// The runner's punches: a card, a time of the finish journal, punches typed
// or edited in the time evaluation, the recalculation of the times.
constexpr int Stempel = 1;
// The participant import's finish column.
constexpr int Import = 2;

inline QString Field(int stage) { return QStringLiteral("ZielQuelle") + QString::number(stage < 1 ? 1 : stage); }

// The finish to store, and where it came from, when the punches (as they are
// now) give `fromPunches` (WKZeitNone: they give none) and `stored` is what
// the participant holds from `storedSource` (nullopt: the field is empty).
// Punches without the course's last control hold no finish: a finish set
// another way stays then, also when it is the time of a punch. One the
// punches gave goes with them. A finish the punches give is theirs.
struct Kept
{
    TWKZeit finish = WKZeitNone;
    int source = Unbekannt;
};
inline Kept FinishFromPunches(TWKZeit fromPunches, std::optional<TWKZeit> stored, int storedSource)
{
    if (IsWKZeit(fromPunches))
        return {fromPunches, Stempel};
    if (fromPunches >= WKZeitNone && stored && IsWKZeit(*stored) && storedSource != Stempel)
        return {*stored, storedSource};
    return {fromPunches, storedSource};
}

// The same for a runner's punches as they are now: `times` after
// SetStartFinish (start, WKZeitNone), `stored` and `storedSource` what the
// participant holds. Every path that writes a finish from stored punches
// decides by this. On a course the last control's punch is the finish.
// Without course controls (no course, or one that is gone) the latest punch
// stands in for the finish; beside a finish set another way only a punch at
// the finish point's code counts, or a split time would become the finish.
inline Kept FinishOfPunches(const TTeilnZeitSatz &times, std::optional<TWKZeit> stored, int storedSource)
{
    TWKZeit given = times.Finish;
    if (times.Controls.empty() && stored && IsWKZeit(*stored) && storedSource != Stempel) {
        const auto atFinish = std::find_if(times.Extras.rbegin(), times.Extras.rend(), [](const TTeilnZeit &p) {
            return p.CodeNr == TTeilnZeitSatz::FinishCode && IsWKZeit(p.Zeit);
        });
        given = atFinish != times.Extras.rend() ? atFinish->Zeit : WKZeitNone;
    }
    return FinishFromPunches(given, stored, storedSource);
}

} // namespace ZielQuelle
