#pragma once

#include "platform/Table.h"

#include <QString>
#include <QStringList>
#include <QVariant>

#include <exception>

class EngineError;
class TWarteBox;

// The helpers every window and the competition data object use around table
// components: opening and closing with the program's error texts, emptying
// under exclusive access, the next free number, checks before posting, the
// person name, and the table operations that creating, checking and
// upgrading a competition need.

// ---- error texts ----
// Shows the German text of the engine error's code (ShowDBError). The name
// passed here is shown only for codes 11016 and 11023; otherwise the table
// named in the error. Does not abort.
void ShowDBISAMError(const EngineError &error, const QString &name);
// The text key for a code (the fallback "Fehlercode n\\ndetail" for others).
QString DBISAMErrorText(const EngineError &error);
// Why a write failed, in one German line for a status bar or a box: what
// happened and what to do ("Wettkampfdatei schreibgeschützt – Schreibrecht
// für Datei und Ordner geben"), with the table where one refused ("(Datei:
// Teiln)"). Any exception; the engine's words appear only as the detail of a
// refusal the program has no words for.
QString WriteFailureReason(const std::exception &error);
// Whether the failure is another workstation's lock, which comes free by itself.
bool IsLockFailure(const std::exception &error);
// Whether the failure is the data's absence (the server or the drive not
// answering), which no row and no edit of the window caused: said once, in
// the words of WriteFailureReason, not as a box per row.
bool IsDataAway(const std::exception &error);
// Whether a write went out to the server and its answer was given up or
// lost (EngineCode::NotKnown): it may be stored. Looked up before it is
// written again; said "nicht bekannt", never "nicht gespeichert".
bool IsNotKnown(const std::exception &error);

// ---- opening and closing ----
// Opens and refreshes; on failure shows the error text and aborts silently.
void OpenTable(Table &table);
// 0 on success; -1 after showing an engine error's text (other failures silently).
int CloseTable(Table &table);
// Deletes every record with exclusive access; the table is open again afterwards in every case.
void EmptyTableExclusive(Table &table, bool lock);
// Checks a closed table and mends its file when damaged (Database::repair);
// never fails. True when the table is sound afterwards.
bool VerifyTable(Table &table, bool showMessage);
void CloneTableSettings(const Table &source, Table &target);
void SetTableDatabase(Table &table, const QString &databaseName);

// ---- reading ----
// Highest value of the field named like the index (empty: the first field in
// primary order) + 1, at least minimum. Used in an insert's beforeWrite hook,
// it runs inside the insert's write transaction.
int NextFreeNumber(Table &table, const QString &indexName, int minimum);
// -1 for a null or unreadable field.
int FieldAsInt(const Field &field);
// Whether the current record holds the value in the field.
inline bool onRecord(const Table &t, const QString &field, int value)
{
    return !t.isEmpty() && !t.eof() && t.fieldByName(field).asInteger() == value;
}
// To the first record that holds the value, unless the current one does
// (a category or course looked up a moment ago): false when none does.
inline bool moveTo(Table &t, const QString &field, int value)
{
    return onRecord(t, field, value) || t.locate(field, value);
}
// After a refresh: back to the bookmarked record. Returns the record number
// the grid shows in its top row (rowsAbove - 1 records before it, at least 1);
// 0 when nothing was done.
int RestoreGridPosition(Table &table, Bookmark bookmark, int recNo, int rowsAbove);

// ---- checks before posting: message, focus, silent abort ----
void CheckRequired(Field &field);
void CheckRange(Field &field, int lo, int hi);
void CheckDuplicate(Table &table, Field &field, const QString &fieldName, const QString &message,
                    const QVariant &value);
// fieldName empty: the field's own name and current value. A compound key
// "A;B;C" takes its values from a QVariantList, or else from the record.
void CheckUniqueValue(Field &field, const QString &fieldName, const QVariant &value, const QString &message);
// The key of several fields (letter case ignored) must not belong to another record.
void CheckUniqueValue(Field &field, const QStringList &fieldNames, const QVariantList &values,
                      const QString &message);

// Name + suffix and Vorname + suffix in the name layout (0, 1, 2).
QString GetPersonName(Table &table, int layout, const QString &suffix);
// The same from the two texts.
QString PersonName(const QString &name, const QString &vorname, int layout);

// ---- tables of a database folder ----
bool CopyDBTable(const QString &tableName, const QString &sourceDatabase, const QString &newName,
                 const QString &targetDatabase);
bool CopyNumberedTables(const QString &name, int count, const QString &source, const QString &target);
bool CheckTableFiles(const QString &tableName, const QString &sourceFolder, const QString &newName,
                     const QString &targetFolder);
bool CheckNumberedTableFiles(const QString &name, int count, const QString &sourceFolder, const QString &targetFolder);
bool CanOpenExclusive(const QString &tableName, const QString &database);
bool CanOpenNumberedExclusive(const QString &name, int count, const QString &database);
bool IsTableLocaleAvailable(const QString &tableName, const QString &database);
bool SameEngineMajorVersion(const Table &table);
bool SameTableStructure(Table &templateTable, Table &table, const QString &database);
void CopyRecordByFieldNames(Table &source, Table &target);
// Gives the table the template's structure and keeps its records. All in one
// transaction: a failure leaves the old table and its records as they were.
bool UpgradeTableStructure(Table &table, Table &tempTable, const QString &templateDatabase, TWarteBox *box,
                           const QString &folder);
