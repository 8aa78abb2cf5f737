#pragma once

class Table;

// Defaults of new records that services write without the competition data
// object (the record is in insert state).
// A participant: no start number, category, club or times in any stage.
void InitTeilnDefaults(Table &teiln);
// A finish journal record: no source, start number, code, course, card or time.
void InitFinishLogDefaults(Table &log);
