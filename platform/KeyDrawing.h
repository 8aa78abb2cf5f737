#pragma once

#include <QString>

class Database;
class Table;
struct TableDef;

// A new key for the integer field of an open table: above every key stored
// and at least `minimum`, and never handed out twice, whoever draws at the
// same time. Unlike NextFreeNumber it keeps nobody waiting until the caller's
// transaction ends: on a file the write lock of the transaction the caller
// holds makes the greatest key plus one safe; on a server the key comes from
// a counter of the server that stands outside every transaction, so a
// transaction taken back leaves its key unused (a gap). Every writer of the
// field's keys must draw them here, never by NextFreeNumber. DatabaseError
// for a field the table does not have.
int DrawKey(Table &table, const QString &field, int minimum = 1);

// Makes the server's counter for the field's keys when there is none yet,
// outside any transaction, so that it is there for every workstation at once:
// one made by a first draw inside a transaction stays unseen by the others
// (who wait for it) until that transaction ends. A counter below the keys
// stored is brought up to them. Called by the writers of the table's keys
// when they open it; nothing to do on a file.
void PrepareKeyDrawing(Table &table, const QString &field);

// After the table `tableName` of `schema` (its definition `def`) was written
// whole with its keys (a restore, a copy): every counter of its keys there
// starts at the greatest key it holds. For the table layer; nothing on a file.
void CatchUpKeyCounters(Database &db, const QString &schema, const TableDef &def, const QString &tableName);
