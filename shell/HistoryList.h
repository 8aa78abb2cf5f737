#pragma once

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

#include <QMenu>
class QWidget;

// The window list of the main window: open work windows, newest first,
// mirrored into a menu behind that menu's own fixed items as "&1 caption",
// "&2 caption", ...
class THistoryList : public QObject
{
    Q_OBJECT
public:
    explicit THistoryList(QObject *parent = nullptr);

    // Attaches the list to a menu; the items the menu has now stay in front.
    void SetMenu(QMenu *menu);
    QMenu *Menu() const { return m_menu; }

    void AddItem(const QString &caption, QWidget *window);
    void RemoveItem(const QString &caption, QWidget *window);
    void RenameItem(const QString &caption, QWidget *window);

    int Count() const { return int(m_entries.size()); }
    QString Text(int index) const { return m_entries.at(index).caption; }
    QWidget *Window(int index) const { return m_entries.at(index).window; }

    // Called when a numbered item is chosen: (menu, entry text, window).
    std::function<void(QMenu *, const QString &, QWidget *)> OnSelect;

private:
    struct Entry
    {
        QString caption;
        QPointer<QWidget> window;
    };
    void rebuild();
    void itemClicked(int number);

    QPointer<QMenu> m_menu;
    int m_fixedCount = 0;
    QList<Entry> m_entries;
};
