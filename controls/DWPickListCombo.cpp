/*
 * Keeps the entries in m_entries row for row with the combo's items, so a row index gives both the
 * item and its record number. Typed letters go through search, which joins letters typed within
 * the keyboard input interval in m_typed and asks FindPickListEntry. The popup's view calls the
 * same search, so the closed and the open list find alike. Key presses in the view pass through
 * eventFilter, where Tab takes the highlighted entry before the focus moves on. Opening, closing
 * and losing focus each drop the collected letters.
 */
#include "controls/DWPickListCombo.h"

#include <QApplication>
#include <functional>
#include <QKeyEvent>
#include <QListView>

int FindPickListEntry(const QList<PickListEntry> &entries, const QString &typed)
{
    const QString key = typed.trimmed();
    if (key.isEmpty())
        return -1;
    // Index of the first entry the test accepts, -1 when none does.
    const auto first = [&](auto &&fits) {
        for (qsizetype i = 0; i < entries.size(); ++i)
            if (fits(entries[i]))
                return int(i);
        return -1;
    };
    const auto same = [&key](const QString &s) { return QString::compare(s.trimmed(), key, Qt::CaseInsensitive) == 0; };
    const auto begins = [&key](const QString &s) { return !s.isEmpty() && s.trimmed().startsWith(key, Qt::CaseInsensitive); };
    // The four tests run in priority order over the whole list, so an exact name anywhere beats an
    // earlier prefix match: with entries "Berner SC" and "Bern", typing "bern" finds "Bern" at
    // index 1.
    for (auto fits : std::initializer_list<std::function<bool(const PickListEntry &)>>{
             [&](const PickListEntry &e) { return same(e.text); },
             [&](const PickListEntry &e) { return !e.shortName.isEmpty() && same(e.shortName); },
             [&](const PickListEntry &e) { return begins(e.text); },
             [&](const PickListEntry &e) { return begins(e.shortName); }}) {
        const int found = first(fits);
        if (found >= 0)
            return found;
    }
    return -1;
}

// The open list searches as the closed box does: the box hands its typed
// letters to the list's search too.
class TDWPickListCombo::View : public QListView
{
public:
    explicit View(TDWPickListCombo *combo) : m_combo(combo) {}

    void keyboardSearch(const QString &search) override
    {
        const int row = m_combo->search(search);
        if (row >= 0 && model())
            setCurrentIndex(model()->index(row, 0, rootIndex()));
    }

private:
    TDWPickListCombo *m_combo;
};

TDWPickListCombo::TDWPickListCombo(QWidget *parent) : QComboBox(parent)
{
    setView(new View(this));
    view()->installEventFilter(this);
}

void TDWPickListCombo::SetEntries(const QList<PickListEntry> &entries)
{
    // The number is read before the items are replaced so the same record stays shown; the blocker
    // keeps clear and addItem from emitting index changes meanwhile.
    const int number = Number();
    const QSignalBlocker quiet(this);
    m_entries = entries;
    clear();
    for (const PickListEntry &e : entries)
        addItem(e.text, e.number);
    SelectNumber(number);
}

int TDWPickListCombo::Number() const
{
    const int row = currentIndex();
    return row >= 0 && row < m_entries.size() ? m_entries[row].number : -1;
}

void TDWPickListCombo::SelectNumber(int number)
{
    const int row = findData(number);
    // findData looks in the user role, where addItem stored each entry's number.
    setCurrentIndex(row < 0 ? (count() > 0 ? 0 : -1) : row);
}

int TDWPickListCombo::search(const QString &text)
{
    // An invalid timer means no key yet; a longer pause than the keyboard input interval starts a
    // new word.
    if (!m_lastKey.isValid() || m_lastKey.elapsed() > QApplication::keyboardInputInterval())
        m_typed.clear();
    m_lastKey.start();
    m_typed += text;
    int row = FindPickListEntry(m_entries, m_typed);
    // With "b" then "x" typed, "bx" finds nothing, so "x" alone is tried; the inequality avoids
    // searching the same text twice.
    if (row < 0 && m_typed != text) {
        // Nothing fits the letters so far: the new one starts again.
        m_typed = text;
        row = FindPickListEntry(m_entries, m_typed);
    }
    return row;
}

void TDWPickListCombo::takeHighlighted()
{
    const int row = view()->currentIndex().row();
    if (row >= 0 && row < m_entries.size() && m_entries[row].number != -1 && row != currentIndex())
        setCurrentIndex(row);
    hidePopup();
    // activated follows even when the row was already current, as a click on it would.
    if (row >= 0 && row < m_entries.size() && m_entries[row].number != -1)
        emit activated(currentIndex());
}

bool TDWPickListCombo::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) {
            const bool forward = key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier);
            takeHighlighted();
            focusNextPrevChild(forward);
            // Consumed so the view does not also act on Tab after the focus has moved.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

void TDWPickListCombo::focusOutEvent(QFocusEvent *event)
{
    m_typed.clear();
    QComboBox::focusOutEvent(event);
}

void TDWPickListCombo::showPopup()
{
    m_typed.clear();
    emit DroppedDown(true);
    QComboBox::showPopup();
}

void TDWPickListCombo::hidePopup()
{
    QComboBox::hidePopup();
    m_typed.clear();
    emit DroppedDown(false);
}
