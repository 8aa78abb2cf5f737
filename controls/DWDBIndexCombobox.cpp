/*
 * Keeps a sort-order combo box in step with the index of the attached table. SetIndexList fills
 * the captions and a parallel list of index names, then applies the remembered LastIndex if it is
 * listed and the table still has it, else the first entry. A user's choice goes through
 * entryClicked, which stores the name as LastIndex, applies it and emits IndexChanged, showing
 * database errors instead of passing them on. apply sorts a memory table on a field and any other
 * table by a named index. LastIndex is kept in an INI section, with "-1" written when no table is
 * attached.
 */
#include "controls/DWDBIndexCombobox.h"

#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/TableHelpers.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/Table.h"

TDWDBIndexCombobox::TDWDBIndexCombobox(QWidget *parent) : QComboBox(parent)
{
    setEditable(false);
    setToolTip(MLTranslate("Aktuelle Sortierreihenfolge"));
    connect(this, &QComboBox::activated, this, &TDWDBIndexCombobox::entryClicked);
}

void TDWDBIndexCombobox::apply(const QString &indexName)
{
    // Without a table the choice is only shown and nothing is applied.
    if (!m_dataSet)
        return;
    // A memory table has no named indexes, so the name is used as the field to sort on.
    if (m_dataSet->isMemoryTable())
        m_dataSet->setIndexFieldNames({indexName}, true);
    else
        m_dataSet->setIndexName(indexName);
}

// A remembered name is used only when the table still has that index (or,
// in memory, that field); a name from an old or edited INI file is not.
bool TDWDBIndexCombobox::isOwnIndex(const QString &indexName) const
{
    // Without an active table there is nothing to check against, so every name is accepted.
    if (!m_dataSet || !m_dataSet->active())
        return true;
    if (m_dataSet->isMemoryTable())
        return m_dataSet->definition().findField(indexName) != nullptr;
    // An empty name is accepted without looking it up.
    return indexName.isEmpty() || m_dataSet->definition().findIndex(indexName) != nullptr;
}

void TDWDBIndexCombobox::SetIndexList(const QStringList &captions, const QStringList &indexNames)
{
    clear();
    m_indexNames.clear();
    // Captions and names pair by position, and the longer list's extra entries are dropped: 3
    // captions and 2 names give 2 entries.
    const qsizetype n = std::min(captions.size(), indexNames.size());
    for (qsizetype i = 0; i < n; ++i) {
        addItem(MLTranslate(captions[i]));
        m_indexNames << indexNames[i];
    }
    if (m_indexNames.isEmpty())
        return;
    // A fresh INI gives "-1", which is not in the list, so entry 0 is chosen.
    int entry = int(m_indexNames.indexOf(LastIndex));
    if (entry < 0 || !isOwnIndex(LastIndex))
        entry = 0;
    setCurrentIndex(entry);
    // Unlike entryClicked, no error is caught here and IndexChanged is not emitted.
    apply(m_indexNames[entry]);
}

void TDWDBIndexCombobox::entryClicked(int entry)
{
    // Guards against positions outside the name list, such as -1 for no entry.
    if (entry < 0 || entry >= m_indexNames.size())
        return;
    // The name is stored before apply, so it stays remembered even when applying it fails.
    LastIndex = m_indexNames[entry];
    // In either error case the message names the table, and no signal is sent.
    try {
        apply(LastIndex);
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        return;
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
        return;
    }
    emit IndexChanged(LastIndex);
}

void TDWDBIndexCombobox::SelectIndex(const QString &indexName)
{
    // An unknown name is ignored and the current entry stays.
    const int entry = int(m_indexNames.indexOf(indexName));
    if (entry < 0)
        return;
    setCurrentIndex(entry);
    update();
    // Goes through the same path as a click: LastIndex, apply and the signal.
    entryClicked(entry);
}

void TDWDBIndexCombobox::SetIndexName(int entry, const QString &indexName)
{
    if (entry < 0 || entry >= m_indexNames.size())
        return;
    // Only the name changes, not the caption; the current entry is applied again at once, and
    // failures of type std::exception are dropped.
    m_indexNames[entry] = indexName;
    if (entry == currentIndex()) {
        LastIndex = indexName;
        try {
            apply(indexName);
        } catch (const std::exception &) {
        }
    }
}

void TDWDBIndexCombobox::SaveLastIndex(IniFile &ini, const QString &section) const
{
    // "-1" here is the same value LoadLastIndex falls back on.
    ini.WriteString(section, "LastIndex", m_dataSet ? LastIndex : QStringLiteral("-1"));
}

void TDWDBIndexCombobox::LoadLastIndex(const IniFile &ini, const QString &section)
{
    // Only stores the name; it takes effect at the next SetIndexList, which checks it, so loading
    // has to come first.
    LastIndex = ini.ReadString(section, "LastIndex", "-1");
}
