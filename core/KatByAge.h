#pragma once

#include <QDate>
#include <QVariant>

#include <vector>

class Table;

// The category a runner enters by age and sex: of the categories with a sex
// and a lowest age (Kat.Maennlich not null, Kat.AlterVon 0 or more), the one
// of the runner's sex with the greatest lowest age not above the runner's
// age; among equal lowest ages the greatest category number. The entry
// window, the archive transfer, the direct entry and the import all choose a
// category by this one rule.
class TKatByAge
{
public:
    // Reads every category of kat (the cursor of kat is left on its last row).
    void Build(Table &kat);
    void Add(bool male, int alterVon, int katNr);
    void Clear() { m_entries.clear(); }
    bool IsEmpty() const { return m_entries.empty(); }

    // The category for a year of birth as entered (two or four digits, see
    // ExpandYear) and a sex (null: unknown); -1 when there is none: unknown
    // sex, no or negative year, an age not between 1 and 99, or no category
    // of that sex low enough.
    int Find(const QVariant &jgg, const QVariant &maennlich, int currentYear = QDate::currentDate().year()) const;

private:
    struct Entry
    {
        bool male;
        int alterVon;
        int katNr;
    };
    std::vector<Entry> m_entries;
};

// The age on which the rule goes: currentYear - ExpandYear(jgg); -1 when the
// year is null, negative or not a number.
int AgeForJgg(const QVariant &jgg, int currentYear);
