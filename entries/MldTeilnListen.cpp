/*
 * Batch-read lookups for participant lists. TTeilnListLookups reads categories, clubs and
 * addresses once into maps, so list rows resolve numbers to texts without moving any table cursor.
 * TTeilnListRows holds one batch read of chosen participant fields, addressed by row index and by
 * field name with letter case ignored, and hands back values typed after the table definition,
 * with an IdNr index when IdNr was read.
 */
#include "entries/MldTeilnListen.h"

#include "platform/DbError.h"

namespace {

const QString Unknown = QStringLiteral("???");

// Abbreviation and place joined by a space, or the place alone when there is no abbreviation:
// "OLG" and "Bern" give "OLG Bern".
QString joinAbkOrt(const QString &abk, const QString &ort) { return abk.isEmpty() ? ort : abk + ' ' + ort; }

} // namespace

TTeilnListLookups::TTeilnListLookups(const Table &kat, const Table &club, const Table &adress, const Table &bahnen,
                                     int stage)
    : m_starts(kat, bahnen, stage)
{
    const BatchRows k = kat.readBatch({QStringLiteral("KatNr"), QStringLiteral("KatLang"), QStringLiteral("KatKurz")});
    for (int r = 0; r < k.size(); ++r)
        if (!k.isNull(r, 0) && !m_kats.contains(k.integer(r, 0)))
            m_kats.insert(k.integer(r, 0), {k.text(r, 1), k.text(r, 2)});
    const BatchRows c = club.readBatch({QStringLiteral("ClubNr"), QStringLiteral("Abk"), QStringLiteral("Ort")});
    for (int r = 0; r < c.size(); ++r)
        if (!c.isNull(r, 0) && !m_clubs.contains(c.integer(r, 0)))
            m_clubs.insert(c.integer(r, 0), joinAbkOrt(c.text(r, 1), c.text(r, 2)));
    const BatchRows a = adress.readBatch({QStringLiteral("IdNr"), QStringLiteral("Strasse"), QStringLiteral("Zus"),
                                          QStringLiteral("PLZ"), QStringLiteral("Ort")});
    for (int r = 0; r < a.size(); ++r)
        if (!a.isNull(r, 0) && !m_addresses.contains(a.integer(r, 0)))
            m_addresses.insert(a.integer(r, 0),
                               a.text(r, 1) + ", " + a.text(r, 2) + ", " + a.text(r, 3) + ", " + a.text(r, 4));
}

QString TTeilnListLookups::KatLang(int katNr) const
{
    if (katNr < 0)
        return {};
    const auto it = m_kats.constFind(katNr);
    return it == m_kats.constEnd() ? Unknown : it->first;
}

QString TTeilnListLookups::KatKurz(int katNr) const
{
    if (katNr < 0)
        return {};
    const auto it = m_kats.constFind(katNr);
    return it == m_kats.constEnd() ? Unknown : it->second;
}

QString TTeilnListLookups::ClubName(int clubNr) const
{
    if (clubNr < 0)
        return {};
    return m_clubs.value(clubNr, Unknown);
}

QString TTeilnListLookups::AddressText(int id) const { return m_addresses.value(id); }

TTeilnListRows::TTeilnListRows(const Table &teiln, const QStringList &fields, Table::BatchOrder order)
    : m_rows(teiln.readBatch(fields, order))
{
    const TableDef &def = teiln.definition();
    for (int i = 0; i < fields.size(); ++i) {
        // Keys are stored in lower case so column() ignores letter case.
        m_columns.insert(fields[i].toLower(), i);
        const FieldDef *f = def.findField(fields[i]);
        // A field the definition does not know is treated as a string and read as text.
        m_types.push_back(f ? f->type : FieldType::String);
    }
    // The id index is only built when IdNr was among the fields read; for a repeated id, the first
    // row wins.
    const int id = m_columns.value(QStringLiteral("idnr"), -1);
    if (id >= 0) {
        m_byId.reserve(m_rows.size());
        for (int r = 0; r < m_rows.size(); ++r)
            if (!m_rows.isNull(r, id) && !m_byId.contains(m_rows.integer(r, id)))
                m_byId.insert(m_rows.integer(r, id), r);
    }
}

int TTeilnListRows::column(const QString &field) const
{
    const auto it = m_columns.constFind(field.toLower());
    // Asking for a field that was not read throws DatabaseError instead of returning a null.
    if (it == m_columns.constEnd())
        throw DatabaseError(QStringLiteral("Feld '%1' nicht gelesen").arg(field), QStringLiteral("Teiln"));
    return it.value();
}

QVariant TTeilnListRows::value(int row, const QString &field) const
{
    const int c = column(field);
    if (m_rows.isNull(row, c))
        return {};
    // SmallInt, Integer and Word become int; LargeInt keeps integer()'s own type; Boolean is any
    // non-zero value; floats, currency, dates and times come back as real numbers.
    switch (m_types[size_t(c)]) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::Word: return int(m_rows.integer(row, c));
    case FieldType::LargeInt: return m_rows.integer(row, c);
    case FieldType::Boolean: return m_rows.integer(row, c) != 0;
    case FieldType::Float:
    case FieldType::Currency:
    case FieldType::Date:
    case FieldType::Time:
    case FieldType::DateTime: return m_rows.real(row, c);
    default: return m_rows.text(row, c);
    }
}
