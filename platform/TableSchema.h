#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>

// Declarative description of a table: the fields with type and size, their
// defaults and the named indexes. Tables are created from it and compared
// against it; a table read back from a database file yields the same shape.

enum class FieldType {
    String,     // text of at most `size` characters
    SmallInt,   // 16-bit
    Integer,    // 32-bit
    Word,       // unsigned 16-bit
    LargeInt,   // 64-bit
    Boolean,
    Float,
    Currency,   // money, a float in the program
    Date,       // date kinds hold day numbers counted from 1899-12-30 (as a float)
    Time,
    DateTime,
    Memo,       // long text
    Blob        // bytes
};

bool IsIntegerType(FieldType type);
bool IsDateType(FieldType type);
bool IsFloatType(FieldType type);   // Float and Currency

struct FieldDef
{
    QString name;
    FieldType type = FieldType::Integer;
    int size = 0;             // characters for String, 0 otherwise
    bool required = false;
    QVariant defaultValue;    // invalid: none (null)

    bool operator==(const FieldDef &other) const = default;
};

struct IndexDef
{
    QString name;              // empty: the primary index
    QStringList fields;
    bool unique = false;
    bool caseInsensitive = false;   // text fields compare ignoring letter case
    bool descending = false;

    bool operator==(const IndexDef &other) const = default;
};

struct TableDef
{
    QString name;
    QList<FieldDef> fields;
    QList<IndexDef> indexes;   // the primary index (empty name) first, when there is one
    int userMajor = 1;         // the table's own layout version
    int userMinor = 0;

    bool operator==(const TableDef &other) const = default;

    const FieldDef *findField(const QString &fieldName) const;   // letter case ignored
    const IndexDef *findIndex(const QString &indexName) const;   // letter case ignored

    // Builders that keep the registry readable.
    TableDef &str(const QString &fieldName, int size, QVariant def = {});
    TableDef &integer(const QString &fieldName, QVariant def = {});
    TableDef &field(FieldType type, const QString &fieldName, QVariant def = {});
    // The same field for every stage: base + "1" .. base + "6".
    TableDef &stages(FieldType type, const QString &base, QVariant def = {}, int size = 0);
    TableDef &primary(const QStringList &indexFields);
    TableDef &index(const QString &indexName, const QStringList &indexFields, bool caseInsensitive = false,
                    bool unique = false);
};

// The stored form of a definition (kept beside the table in its database file).
QByteArray TableDefToJson(const TableDef &def);
TableDef TableDefFromJson(const QByteArray &json);
QString FieldTypeName(FieldType type);
