#pragma once

#include <QAbstractTableModel>
#include <QColor>
#include <QSet>
#include <QStringList>
#include <QTableView>

#include <functional>

// The grid of the live list windows (speaker, pre-warning): plain rows in
// memory shown through a table model, read-only. The window says how many
// rows show and what each cell reads; highlighted cells are cyan. A right
// click on the title row switches the text colour of that column between the
// window's text colour and green (the first click and then every second
// one); a right click on a row and a double click are handed to the
// window.
class TLiveListModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit TLiveListModel(QObject *parent = nullptr);

    void setTitles(const QStringList &titles);
    void setTitle(int column, const QString &title);
    const QStringList &titles() const { return m_titles; }

    std::function<int()> rows;
    std::function<QString(int row, int column)> text;
    std::function<bool(int row, int column)> highlighted;
    std::function<Qt::Alignment(int column)> alignment;

    // The rows or their contents changed: the views read them again.
    void reset();
    void repaint();

    // Green text of a column, switched on the title row.
    bool greenColumn(int column) const { return m_green.contains(column); }
    void switchGreen(int column);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    static QColor highlightColor() { return QColor(0, 255, 255); }

private:
    QStringList m_titles;
    QSet<int> m_green;
};

class TLiveListGrid : public QTableView
{
    Q_OBJECT
public:
    explicit TLiveListGrid(QWidget *parent = nullptr);
    TLiveListModel *listModel() const { return m_model; }

    // Widens every column that is narrower than its title.
    void fitTitles();

    // What a right click on the title row does (also for tests).
    void titleRightClick(int column);

    // The current row and how far the list is scrolled, to come back to
    // after the rows changed.
    int scrollPosition() const;
    void setScrollPosition(int value);

signals:
    void rowRightClicked(int row);
    void rowDoubleClicked(int row);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    TLiveListModel *m_model;
    bool m_titleArmed = true; // flips on every right click on the title row; set: that click switches
};
