// Filling and reading tables of a test database in a few words: a test states
// the records it needs and compares what a run left behind, without opening
// and walking a Table each time.
#pragma once

#include "platform/Database.h"
#include "platform/Table.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <map>

// Appends one row with the given field values to a table of the database
// `folder` (the table's defaults for the rest).
inline void AddRow(const QString &folder, const QString &table, const std::map<QString, QVariant> &values)
{
    Table t(folder, table);
    t.open();
    t.append();
    for (const auto &[field, value] : values)
        t.setValue(field, value);
    t.post();
}

// Sets the given field values in the row whose `key` is `value`; false when
// there is no such row.
inline bool SetRowValues(const QString &folder, const QString &table, const QString &key, const QVariant &value,
                         const std::map<QString, QVariant> &values)
{
    Table t(folder, table);
    t.open();
    if (!t.locate(key, value))
        return false;
    t.edit();
    for (const auto &[field, v] : values)
        t.setValue(field, v);
    t.post();
    return true;
}

// The value of `field` in the row whose `key` is `value`; invalid when there
// is no such row.
inline QVariant RowValue(const QString &folder, const QString &table, const QString &key, const QVariant &value,
                         const QString &field)
{
    Table t(folder, table);
    t.open();
    return t.locate(key, value) ? t.value(field) : QVariant();
}

// How many rows the table holds.
inline int RowCount(const QString &folder, const QString &table)
{
    Table t(folder, table);
    t.open();
    return t.recordCount();
}

// Every row of every table of the database, as text: the table's name and
// each field's value joined by '|', in field order.
inline QStringList AllRows(const QString &folder)
{
    QStringList all;
    for (const QString &name : Database::open(folder).tableNames()) {
        Table t(folder, name);
        t.open();
        for (t.first(); !t.eof(); t.next()) {
            QStringList row{name};
            for (int i = 0; i < t.fieldCount(); ++i)
                row << t.value(t.definition().fields.at(i).name).toString();
            all << row.join('|');
        }
    }
    return all;
}
