#pragma once

#include "platform/Table.h"

#include <optional>
#include <vector>

// Whether any of `tables` (open, of one database, each keeping its change
// log) was written or had a record deleted since `mark` (taken by
// changeMark() of one of them), asked by one statement; the mark moved on as
// Table::changesSince moves it. Nothing when the log cannot tell (an empty
// mark, the log trimmed past it, a table made anew): the caller reads whole.
std::optional<bool> AnyChangedSince(const std::vector<const Table *> &tables, ChangeMark &mark);
