#pragma once

#include <QString>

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

} // namespace ZielQuelle
