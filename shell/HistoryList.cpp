/*
 * Keeps the open windows as caption and window entries, newest at index 0. After every change it
 * rebuilds the numbered items behind the menu's fixed items. A chosen item's number leads back to
 * its entry and on to OnSelect.
 */
#include "shell/HistoryList.h"

#include <QAction>
#include <QMenu>

THistoryList::THistoryList(QObject *parent) : QObject(parent) {}

void THistoryList::SetMenu(QMenu *menu)
{
    // Strips the old menu back to its own fixed items before switching.
    if (m_menu) {
        const QList<QAction *> actions = m_menu->actions();
        for (int i = int(actions.size()) - 1; i >= m_fixedCount; --i) {
            m_menu->removeAction(actions[i]);
            actions[i]->deleteLater();
        }
    }
    m_menu = menu;
    // The items present now count as fixed and survive every rebuild.
    m_fixedCount = menu ? int(menu->actions().size()) : 0;
    rebuild();
}

void THistoryList::AddItem(const QString &caption, QWidget *window)
{
    // Inserting at the front renumbers the others, so the newest window is always &1.
    m_entries.insert(0, Entry{caption, window});
    rebuild();
}

void THistoryList::RemoveItem(const QString &, QWidget *window)
{
    // Matches by window only; the caption is ignored, and only the first match is removed.
    for (int i = 0; i < m_entries.size(); ++i) {
        if (m_entries[i].window == window) {
            m_entries.removeAt(i);
            break;
        }
    }
    rebuild();
}

void THistoryList::RenameItem(const QString &caption, QWidget *window)
{
    for (Entry &e : m_entries) {
        if (e.window == window) {
            e.caption = caption;
            rebuild();
            return;
        }
    }
}

void THistoryList::rebuild()
{
    if (!m_menu)
        return;
    const QList<QAction *> actions = m_menu->actions();
    for (int i = int(actions.size()) - 1; i >= m_fixedCount; --i) {
        m_menu->removeAction(actions[i]);
        // Deletion is deferred, so an action whose triggered signal is still being handled is not
        // destroyed under it.
        actions[i]->deleteLater();
    }
    m_menu->addSeparator();
    for (int i = 0; i < m_entries.size(); ++i) {
        QAction *item = m_menu->addAction(QStringLiteral("&%1 %2").arg(i + 1).arg(m_entries[i].caption));
        // The number travels with the item: a translated menu may have lost
        // the ampersand its caption began with.
        const int number = i + 1;
        connect(item, &QAction::triggered, this, [this, number] { itemClicked(number); });
    }
}

void THistoryList::itemClicked(int number)
{
    // A number outside the list does nothing. The window passed on may be null once it has been
    // destroyed, since entries hold it by QPointer.
    if (!OnSelect || number <= 0 || number > m_entries.size())
        return;
    const Entry &e = m_entries[number - 1];
    OnSelect(m_menu, e.caption, e.window);
}
