// Looking at other rows of a table while one of its cursors holds an edit.
#pragma once

#include "platform/Table.h"

// A second cursor on the table t stands on, for looking at other records
// while t holds its edit or its position. With a table name it is a cursor on
// that other table of t's database instead.
struct SecondCursor
{
    explicit SecondCursor(const Table &t, const QString &tableName = QString())
    {
        table.setDatabaseName(t.databaseName());
        table.setTableName(tableName.isEmpty() ? t.tableName() : tableName);
        if (tableName.isEmpty())
            table.openAlongside(t);
        else
            table.open();
    }
    Table table;
};

// The record t is editing, as a bookmark; 0 for a new one.
inline Bookmark OwnRecord(const Table &t) { return t.state() == TableState::Insert ? 0 : t.bookmark(); }
