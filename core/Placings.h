#pragma once

class Table;

// The places of a competition's participants, category by category.

// Recomputes the times, then stores the place of every participant (Pl + stage)
// for the stages 1 to n; writes only places that change. kat and teiln name
// the competition's tables; teiln is refreshed at the end. Returns the number
// of places written.
int CalcPlacings(Table &kat, Table &teiln, int n);
// CalcPlacings without recomputing the times first.
int StorePlacings(Table &kat, Table &teiln, int n);
