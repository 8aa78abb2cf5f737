#pragma once

#include "platform/Table.h"

// A table component of a window, named for lookups and tests, on the
// competition the window opens it in later.
inline Table *NewNamedTable(QObject *parent, const char *name, const QString &tableName)
{
    auto *t = new Table(parent);
    t->setObjectName(QLatin1String(name));
    t->setTableName(tableName);
    return t;
}
