/*
 * Chains a numbering step onto a table's after-insert and before-write hooks. On the step chosen
 * by UpdateAction, it writes the next free number, at least FirstId, into the first field of a
 * record being inserted.
 */
#include "core/DWDBAutoInc.h"

#include "core/TableHelpers.h"
#include "platform/Table.h"

TDWDBAutoInc::TDWDBAutoInc(QObject *parent) : QObject(parent) {}

void TDWDBAutoInc::SetDataSet(Table *table)
{
    m_dataSet = table;
    // Binding again to the table already hooked does not chain the handlers a second time.
    if (!table || m_installedOn == table)
        return;
    m_installedOn = table;
    QPointer<TDWDBAutoInc> self(this);
    Table::Hook previousAfterInsert = table->hooks.afterInsert;
    table->hooks.afterInsert = [self, previousAfterInsert](Table &t) {
        if (previousAfterInsert)
            previousAfterInsert(t);
        // The QPointer lets the hook outlive this object without calling into a destroyed one.
        if (self)
            self->number(t, uaAfterInsert);
    };
    // "Before post" numbers inside the write transaction, so two
    // workstations posting at once never take the same number.
    Table::Hook previousBeforeWrite = table->hooks.beforeWrite;
    table->hooks.beforeWrite = [self, previousBeforeWrite](Table &t) {
        if (previousBeforeWrite)
            previousBeforeWrite(t);
        if (self)
            self->number(t, uaBeforePost);
    };
}

void TDWDBAutoInc::number(Table &table, TUpdateActions when)
{
    if (!Enabled || UpdateAction != when || table.state() != TableState::Insert)
        return;
    table.field(0).setValue(NextFreeNumber(table, QString(), FirstId));
}
