#pragma once

#include "core/PXWKZeiten.h"
#include "core/WKZeit.h"
#include "platform/Table.h"
#include "reports/TeilnExport.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <vector>

// What the entry window's lists look up for each participant, every table
// read once: category, club and address texts by number and the start of
// the stage. The texts are those of KatLangByNr, KatKurzByNr, ClubNameByNr
// and AddressTextById (core/LookupTexts.h) on the same tables, found as
// their searches find them (each number's first record in the tables'
// orders).
class TTeilnListLookups
{
public:
    TTeilnListLookups(const Table &kat, const Table &club, const Table &adress, const Table &bahnen, int stage);

    QString KatLang(int katNr) const;
    QString KatKurz(int katNr) const;
    QString ClubName(int clubNr) const;
    QString AddressText(int id) const;   // without the name
    TWKZeit StartTime(const QVariant &katNr, const QVariant &start) const { return m_starts.Of(katNr, start); }

private:
    QHash<qint64, std::pair<QString, QString>> m_kats;   // lang, kurz
    QHash<qint64, QString> m_clubs, m_addresses;
    TStartTimeBook m_starts;
};

// Participant records read in one statement, the fields named; values as
// Field::value() gives them (invalid for null).
class TTeilnListRows
{
public:
    TTeilnListRows(const Table &teiln, const QStringList &fields, Table::BatchOrder order = Table::BatchOrder::View);

    int size() const { return m_rows.size(); }
    QVariant value(int row, const QString &field) const;
    bool isNull(int row, const QString &field) const { return m_rows.isNull(row, column(field)); }
    // The row of the first record with that IdNr; -1 when there is none.
    int rowOfId(qint64 idNr) const { return m_byId.value(idNr, -1); }
    TeilnFieldReader reader(int row) const
    {
        return [this, row](const QString &field) { return value(row, field); };
    }

private:
    int column(const QString &field) const;
    BatchRows m_rows;
    QHash<QString, int> m_columns;   // by lower-case name
    std::vector<FieldType> m_types;
    QHash<qint64, int> m_byId;
};
