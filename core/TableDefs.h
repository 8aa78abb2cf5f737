#pragma once

#include "platform/TableSchema.h"

#include <QList>
#include <QString>
#include <QStringList>

// The structure of every table of a competition and of the archive: fields
// with type and size, their new-record defaults and the named indexes. The
// template database in the folder "DB" is generated from here; creating,
// checking and upgrading competitions work against that template.
//
// A field a window needs is added here, never anywhere else.

// Competition tables in their fixed order (every loop over them runs in it).
const QList<TableDef> &CompetitionTableDefs();
// Archive tables in their fixed order.
const QList<TableDef> &ArchiveTableDefs();
QStringList CompetitionTableNames();
QStringList ArchiveTableNames();
// Either list; letter case ignored; nullptr when unknown.
const TableDef *FindTableDef(const QString &tableName);
// The finish journal's table of the tokens of items that filled a record
// made for another (FinishKennung). Not one of the listed tables a
// competition must hold: the journal makes it when it is missing.
const TableDef &FinishTokenTableDef();

// Makes the template database of the folder (the data root's "DB") hold every
// competition and archive table as defined here: missing tables are created,
// tables whose stored structure differs are created anew (templates hold no
// records). The folder is created when missing. Returns the number of tables
// written. Throws EngineError when the folder cannot be written.
int EnsureTemplateDatabase(const QString &folder, int localeId);
