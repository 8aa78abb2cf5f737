#include "core/DWDBAutoInc.h"

#include "platform/Table.h"

namespace {
// The highest value of the table's first field in its primary order, + 1,
// read through a second component so the caller's cursor stays put.
int nextFreeFirstField(const Table &table, int minimum)
{
    Table other(table.databaseName(), table.tableName());
    other.setIndexName(QString());
    other.open();
    int next = minimum;
    if (!other.isEmpty()) {
        other.last();
        const Field &first = other.field(0);
        next = first.isNull() ? minimum : std::max(minimum, first.asInteger() + 1);
    }
    other.close();
    return next;
}
} // namespace

TDWDBAutoInc::TDWDBAutoInc(QObject *parent) : QObject(parent) {}

void TDWDBAutoInc::SetDataSet(Table *table)
{
    m_dataSet = table;
    if (!table || m_installedOn == table)
        return;
    m_installedOn = table;
    QPointer<TDWDBAutoInc> self(this);
    Table::Hook previousAfterInsert = table->hooks.afterInsert;
    table->hooks.afterInsert = [self, previousAfterInsert](Table &t) {
        if (previousAfterInsert)
            previousAfterInsert(t);
        if (self)
            self->number(t, uaAfterInsert);
    };
    Table::Hook previousBeforePost = table->hooks.beforePost;
    table->hooks.beforePost = [self, previousBeforePost](Table &t) {
        if (previousBeforePost)
            previousBeforePost(t);
        if (self)
            self->number(t, uaBeforePost);
    };
}

void TDWDBAutoInc::number(Table &table, TUpdateActions when)
{
    if (!Enabled || UpdateAction != when || table.state() != TableState::Insert)
        return;
    table.field(0).setValue(nextFreeFirstField(table, FirstId));
}
