#pragma once

#include "platform/Table.h"

#include <memory>
#include <optional>
#include <vector>

// The mark of several tables of one database (open, each keeping its change
// log): empty when one keeps none. On a server it holds the identities of
// all of them, so that a look after one of them was made anew reads whole.
ChangeMark TablesMark(const std::vector<const Table *> &tables);

// Whether any of `tables` (open, of one database, each keeping its change
// log) was written or had a record deleted since `mark` (taken by
// TablesMark of them), asked by one statement; the mark moved on as
// Table::changesSince moves it. Nothing when the log cannot tell (an empty
// mark, the log trimmed past it, a table made anew): the caller reads whole.
std::optional<bool> AnyChangedSince(const std::vector<const Table *> &tables, ChangeMark &mark);

// What a reader that keeps rows of several tables asks the change log at
// each look: the records of every table written or deleted since its mark,
// all tables by one statement (kept prepared on a file, where a look costs
// little more than that statement). The tables are those of one database,
// open whenever it is asked.
class ChangeLogReader
{
public:
    explicit ChangeLogReader(std::vector<const Table *> tables);
    ~ChangeLogReader();
    ChangeLogReader(const ChangeLogReader &) = delete;
    ChangeLogReader &operator=(const ChangeLogReader &) = delete;

    // The log's state now (inside the read transaction the reader reads in:
    // the state that transaction reads); empty when a table keeps no log.
    ChangeMark mark() const;
    // The records written or deleted since `mark`, one list per table in the
    // order they were given, the mark moved on to now (the state a read
    // transaction open around it reads). Nothing when the log cannot tell:
    // an empty mark, the log trimmed past it, a table made anew, more than
    // `limit` records of one table; the caller then reads whole.
    std::optional<std::vector<std::vector<Bookmark>>> changesSince(ChangeMark &mark, int limit);

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};
