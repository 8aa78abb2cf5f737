#pragma once

// Field defaults of new records, shared by the competition data classes.

#include "core/MsgBox.h"
#include "core/WKZeit.h"
#include "platform/Table.h"

#include <QString>
#include <QVariant>

#include <exception>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace RecordDefaults {

// The fields a fill sets, by position, while it is being worked out.
using Values = std::vector<std::pair<int, QVariant>>;
inline Values *&recording()
{
    thread_local Values *values = nullptr;
    return values;
}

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

// The same for defaults that depend on nothing but the fields: found by name
// once for a layout of fields, then set by position. A record is made at
// every finish time, and looking a hundred names up was a good part of it.
template <typename Fill>
void ApplyFixedDefaults(Table &table, Fill fill)
{
    struct Known
    {
        std::shared_ptr<const void> layout;
        Values values;
    };
    thread_local Known known;
    std::shared_ptr<const void> layout = table.fieldLayout();
    if (layout && known.layout == layout) {
        try {
            for (const auto &[field, value] : known.values)
                table.field(field).setValue(value);
        } catch (const std::exception &) {
            ShowDBError(QStringLiteral("Datenbank inkonsistent"), table.tableName());
        }
        return;
    }
    Values values;
    Values *const outer = std::exchange(recording(), &values);
    try {
        fill();
        recording() = outer;
    } catch (const std::exception &) {
        recording() = outer;
        ShowDBError(QStringLiteral("Datenbank inkonsistent"), table.tableName());
        return;
    }
    if (layout)
        known = Known{std::move(layout), std::move(values)};
}

inline void Set(Table &table, const QString &field, const QVariant &value)
{
    Field &f = table.fieldByName(field);
    f.setValue(value);
    if (Values *values = recording())
        values->emplace_back(f.index(), value);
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
