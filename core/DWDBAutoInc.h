#pragma once

#include "platform/Table.h"

#include <QObject>
#include <QPointer>

// Numbers new records of a table automatically: the first field of the table
// receives the highest number in the primary index + 1, at least FirstId.
class TDWDBAutoInc : public QObject
{
    Q_OBJECT
public:
    enum TUpdateActions { uaAfterInsert, uaBeforePost };

    explicit TDWDBAutoInc(QObject *parent = nullptr);

    // Installs itself as the table's after-insert and before-write handler
    // (before-write: the last step of posting, inside its transaction),
    // calling the handlers that were there first. Once per table.
    void SetDataSet(Table *table);
    Table *DataSet() const { return m_dataSet; }

    int FirstId = 1;
    bool Enabled = true;
    TUpdateActions UpdateAction = uaBeforePost;

private:
    void number(Table &table, TUpdateActions when);
    QPointer<Table> m_dataSet;
    QPointer<Table> m_installedOn;
};
