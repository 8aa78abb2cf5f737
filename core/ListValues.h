#pragma once

#include "platform/Table.h"

#include <QString>

#include <optional>

// The values the list builders read in batches and print: an integer field
// that may be empty, and how a list shows a number.

// The integer of a batch cell; empty for null.
inline std::optional<qint64> OptionalInteger(const BatchRows &rows, int row, int column)
{
    return rows.isNull(row, column) ? std::optional<qint64>() : std::optional<qint64>(rows.integer(row, column));
}

inline qint64 ValueOr(const std::optional<qint64> &v, qint64 otherwise) { return v ? *v : otherwise; }

// A number of a list: empty when not set (null or negative), 0 only when shown.
inline QString ListNumber(const std::optional<qint64> &v, bool showZero)
{
    if (!v || *v < 0 || (*v == 0 && !showZero))
        return {};
    return QString::number(*v);
}
