#pragma once

#include "platform/TableSchema.h"

#include <QString>

class Database;

// Adds a field at the end of a table of the database (the table must not be
// in use by a transaction elsewhere); the records there have no value in it
// (null), so the field is stored as not required. One transaction.
void AddTableField(Database &db, const QString &tableName, const FieldDef &field);
