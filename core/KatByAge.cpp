/*
 * Collects category entries from the category table and picks, for a birth year and a sex, the
 * entry with the highest lower age bound not above the runner's age. Ties go to the larger
 * category number. Build or Add must fill the entries before Find is called, and Build discards
 * earlier entries.
 */
#include "core/KatByAge.h"

#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "platform/Table.h"

namespace {
int intOrMinus1(const QVariant &v)
{
    // Null, invalid and non-numeric values all come back as -1, which callers read as missing.
    if (!v.isValid() || v.isNull())
        return -1;
    bool ok = false;
    const int n = v.toInt(&ok);
    return ok ? n : -1;
}
} // namespace

void TKatByAge::Build(Table &kat)
{
    m_entries.clear();
    for (kat.first(); !kat.eof(); kat.next()) {
        const Field &sex = kat.fieldByName(QStringLiteral("Maennlich"));
        const int alterVon = FieldAsInt(kat.fieldByName(QStringLiteral("AlterVon")));
        const int katNr = FieldAsInt(kat.fieldByName(QStringLiteral("KatNr")));
        // Rows without a sex, or with a negative lower age or number, are left out and so can
        // never be chosen.
        if (sex.isNull() || alterVon < 0 || katNr < 0)
            continue;
        Add(sex.asBoolean(), alterVon, katNr);
    }
}

void TKatByAge::Add(bool male, int alterVon, int katNr) { m_entries.push_back(Entry{male, alterVon, katNr}); }

int AgeForJgg(const QVariant &jgg, int currentYear)
{
    const int year = intOrMinus1(jgg);
    if (year < 0)
        return -1;
    // A year that expands to 2010 with currentYear 2024 gives the age 14.
    return currentYear - ExpandYear(year, currentYear);
}

int TKatByAge::Find(const QVariant &jgg, const QVariant &maennlich, int currentYear) const
{
    if (!maennlich.isValid() || maennlich.isNull())
        return -1;
    const int age = AgeForJgg(jgg, currentYear);
    if (age <= 0 || age >= 100)
        return -1;
    const bool male = maennlich.toBool();
    const Entry *best = nullptr;
    for (const Entry &e : m_entries) {
        if (e.male != male || e.alterVon > age)
            continue;
        // For a 14-year-old with entries of that sex (10, 5), (12, 7), (12, 9) and (16, 3), the
        // result is 9. The bound 16 is above 14, and of the two entries with 12 the larger number
        // wins.
        if (!best || e.alterVon > best->alterVon || (e.alterVon == best->alterVon && e.katNr > best->katNr))
            best = &e;
    }
    return best ? best->katNr : -1;
}
