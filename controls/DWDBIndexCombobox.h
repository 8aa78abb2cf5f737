#pragma once

#include <QComboBox>
#include <QPointer>
#include <QStringList>

class IniFile;
class Table;

// The sort-order selector of a work window. Each entry is a translated
// caption with the name of one of the table's indexes; the chosen name is
// remembered in the window's INI section as LastIndex. Only names from the
// entry list are ever applied to the table, whatever the INI file holds.
class TDWDBIndexCombobox : public QComboBox
{
    Q_OBJECT
public:
    explicit TDWDBIndexCombobox(QWidget *parent = nullptr);

    // A table component; an in-memory table is sorted on the named field instead.
    void SetDataSet(Table *table) { m_dataSet = table; }
    Table *DataSet() const { return m_dataSet; }

    QString LastIndex = QStringLiteral("-1");
    const QStringList &IndexNames() const { return m_indexNames; }

    // Fills the entries (captions are German keys) and applies the entry
    // named LastIndex, else the first. Failures of the table pass on.
    void SetIndexList(const QStringList &captions, const QStringList &indexNames);
    void SelectIndex(const QString &indexName);
    void SetIndexName(int entry, const QString &indexName);

    void SaveLastIndex(IniFile &ini, const QString &section) const;
    void LoadLastIndex(const IniFile &ini, const QString &section);

signals:
    // After the user or SelectIndex applied another sort order.
    void IndexChanged(const QString &indexName);

private:
    void apply(const QString &indexName);
    bool isOwnIndex(const QString &indexName) const;
    void entryClicked(int entry);
    QPointer<Table> m_dataSet;
    QStringList m_indexNames;
};
