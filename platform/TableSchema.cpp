/*
 * Defines field-type groupings, the two-way mapping between field types and their stored names,
 * and the `TableDef` lookups and chaining builders. It also serializes a `TableDef` to compact
 * JSON and back. `TableDefToJson` and `TableDefFromJson` both depend on the `typeNames` table, so
 * a type's name must stay the same for stored definitions to read back with the same type. On
 * reading, default values are converted to a variant type that suits each field, because JSON
 * keeps only numbers, booleans and strings.
 */
#include "platform/TableSchema.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

bool IsIntegerType(FieldType type)
{
    return type == FieldType::SmallInt || type == FieldType::Integer || type == FieldType::Word
           || type == FieldType::LargeInt;
}

bool IsDateType(FieldType type)
{
    return type == FieldType::Date || type == FieldType::Time || type == FieldType::DateTime;
}

bool IsFloatType(FieldType type)
{
    return type == FieldType::Float || type == FieldType::Currency;
}

namespace {
struct TypeName
{
    FieldType type;
    const char *name;
};
// Both directions search this table: `FieldTypeName` by type and `typeFromName` by name. A
// `FieldType` missing here is written with an empty name and read back as `Blob`.
constexpr TypeName typeNames[] = {
    {FieldType::String, "String"},     {FieldType::SmallInt, "SmallInt"}, {FieldType::Integer, "Integer"},
    {FieldType::Word, "Word"},         {FieldType::LargeInt, "LargeInt"}, {FieldType::Boolean, "Boolean"},
    {FieldType::Float, "Float"},       {FieldType::Currency, "Currency"}, {FieldType::Date, "Date"},
    {FieldType::Time, "Time"},         {FieldType::DateTime, "DateTime"}, {FieldType::Memo, "Memo"},
    {FieldType::Blob, "Blob"},
};

FieldType typeFromName(const QString &name)
{
    for (const TypeName &t : typeNames)
        if (name == QLatin1String(t.name))
            return t.type;
    // An unknown or absent name, such as "Text" or a field without "type", becomes `Blob`.
    return FieldType::Blob;
}
} // namespace

QString FieldTypeName(FieldType type)
{
    for (const TypeName &t : typeNames)
        if (t.type == type)
            return QString::fromLatin1(t.name);
    return {};
}

// Linear scan that returns the first match, so "id" finds a field named "ID". The pointer aims
// into `fields` and must not be kept across changes to the list.
const FieldDef *TableDef::findField(const QString &fieldName) const
{
    for (const FieldDef &f : fields)
        if (f.name.compare(fieldName, Qt::CaseInsensitive) == 0)
            return &f;
    return nullptr;
}

const IndexDef *TableDef::findIndex(const QString &indexName) const
{
    for (const IndexDef &i : indexes)
        if (i.name.compare(indexName, Qt::CaseInsensitive) == 0)
            return &i;
    return nullptr;
}

TableDef &TableDef::str(const QString &fieldName, int size, QVariant def)
{
    // Builders always leave `required` false; only `str` and `stages` set a size.
    fields.append(FieldDef{fieldName, FieldType::String, size, false, std::move(def)});
    return *this;
}

TableDef &TableDef::integer(const QString &fieldName, QVariant def)
{
    fields.append(FieldDef{fieldName, FieldType::Integer, 0, false, std::move(def)});
    return *this;
}

TableDef &TableDef::field(FieldType type, const QString &fieldName, QVariant def)
{
    fields.append(FieldDef{fieldName, type, 0, false, std::move(def)});
    return *this;
}

// Adds the fields base1 to base6, each with its own copy of `def`. For example,
// `stages(FieldType::Date, "Due")` adds Due1..Due6, all of size 0, because `size` applies only to
// String.
TableDef &TableDef::stages(FieldType type, const QString &base, QVariant def, int size)
{
    for (int stage = 1; stage <= 6; ++stage)
        fields.append(FieldDef{base + QString::number(stage), type, type == FieldType::String ? size : 0, false, def});
    return *this;
}

TableDef &TableDef::primary(const QStringList &indexFields)
{
    // Prepending keeps the primary index first, and its empty name marks it. A second call puts a
    // second empty-named index in front of the first, so `findIndex("")` returns the newest one.
    indexes.prepend(IndexDef{QString(), indexFields, true, false, false});
    return *this;
}

TableDef &TableDef::index(const QString &indexName, const QStringList &indexFields, bool caseInsensitive,
                          bool unique)
{
    // The parameters come as caseInsensitive then unique, while `IndexDef` stores unique then
    // caseInsensitive, so they are swapped here on purpose.
    indexes.append(IndexDef{indexName, indexFields, unique, caseInsensitive, false});
    return *this;
}

QByteArray TableDefToJson(const TableDef &def)
{
    QJsonArray fields;
    for (const FieldDef &f : def.fields) {
        QJsonObject o{{"name", f.name}, {"type", FieldTypeName(f.type)}, {"size", f.size}, {"required", f.required}};
        // An invalid (null) default is left out, so it reads back invalid and the two definitions
        // still compare equal.
        if (f.defaultValue.isValid())
            o.insert("default", QJsonValue::fromVariant(f.defaultValue));
        fields.append(o);
    }
    QJsonArray indexes;
    for (const IndexDef &i : def.indexes)
        indexes.append(QJsonObject{{"name", i.name},
                                   {"fields", QJsonArray::fromStringList(i.fields)},
                                   {"unique", i.unique},
                                   {"ci", i.caseInsensitive},
                                   {"desc", i.descending}});
    QJsonObject root{{"name", def.name},     {"fields", fields},         {"indexes", indexes},
                     {"major", def.userMajor}, {"minor", def.userMinor}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

TableDef TableDefFromJson(const QByteArray &json)
{
    // Malformed or non-object JSON yields an empty object. That gives an unnamed definition with
    // no fields or indexes, major 1 and minor 0.
    QJsonObject root = QJsonDocument::fromJson(json).object();
    TableDef def;
    def.name = root.value("name").toString();
    def.userMajor = root.value("major").toInt(1);
    def.userMinor = root.value("minor").toInt(0);
    for (const QJsonValue &v : root.value("fields").toArray()) {
        QJsonObject o = v.toObject();
        FieldDef f;
        f.name = o.value("name").toString();
        f.type = typeFromName(o.value("type").toString());
        f.size = o.value("size").toInt();
        f.required = o.value("required").toBool();
        if (o.contains("default")) {
            QVariant d = o.value("default").toVariant();
            // JSON numbers come back as doubles, so the type is restored per field. For example, a
            // default of 5 on an Integer field arrives as 5.0 and is stored as qlonglong 5. Date
            // kinds stay doubles, and text and Blob defaults keep the JSON variant.
            if (IsIntegerType(f.type))
                d = d.toLongLong();
            else if (f.type == FieldType::Boolean)
                d = d.toBool();
            else if (IsFloatType(f.type) || IsDateType(f.type))
                d = d.toDouble();
            f.defaultValue = d;
        }
        def.fields.append(f);
    }
    for (const QJsonValue &v : root.value("indexes").toArray()) {
        QJsonObject o = v.toObject();
        IndexDef i;
        i.name = o.value("name").toString();
        // A non-string entry becomes an empty field name.
        for (const QJsonValue &fv : o.value("fields").toArray())
            i.fields << fv.toString();
        i.unique = o.value("unique").toBool();
        i.caseInsensitive = o.value("ci").toBool();
        i.descending = o.value("desc").toBool();
        def.indexes.append(i);
    }
    return def;
}
