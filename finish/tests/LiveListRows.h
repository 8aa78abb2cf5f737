#pragma once

#include "finish/LiveList.h"

#include <QStringList>

#include <initializer_list>

// The list as shown: one text per row, the given columns joined by "|".
inline QStringList ShownRows(TLiveListGrid *grid, std::initializer_list<int> columns)
{
    QStringList rows;
    TLiveListModel *m = grid->listModel();
    for (int r = 0; r < m->rowCount(); ++r) {
        QStringList cells;
        for (int c : columns)
            cells << m->data(m->index(r, c), Qt::DisplayRole).toString();
        rows << cells.join('|');
    }
    return rows;
}
