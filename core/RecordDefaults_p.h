#pragma once

// Field defaults of new records, shared by the competition data classes.

#include "core/MsgBox.h"
#include "core/WKZeit.h"
#include "platform/Table.h"

#include <QString>
#include <QVariant>

#include <exception>
#include <initializer_list>

namespace RecordDefaults {

// Sets the defaults of a new record. A template table that lacks a field is
// the usual reason for an error here: the user is told, the fields set so far
// keep their values and the caller goes on.
template <typename Fill>
void ApplyDefaults(Table &table, Fill fill)
{
    try {
        fill();
    } catch (const std::exception &) {
        ShowDBError(QStringLiteral("Datenbank inkonsistent"), table.tableName());
    }
}

inline void Set(Table &table, const QString &field, const QVariant &value)
{
    table.fieldByName(field).setValue(value);
}

inline void SetEach(Table &table, std::initializer_list<const char *> fields, const QVariant &value)
{
    for (const char *field : fields)
        Set(table, QLatin1String(field), value);
}

// base + "1" .. base + "n"
inline void SetNumbered(Table &table, const QString &base, int count, const QVariant &value)
{
    for (int i = 1; i <= count; ++i)
        Set(table, base + QString::number(i), value);
}

} // namespace RecordDefaults
