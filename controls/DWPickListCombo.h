#pragma once

#include <QComboBox>
#include <QElapsedTimer>
#include <QList>
#include <QString>

// One entry of a pick list: the text shown, the number of its record and a
// short name it is also found by (a club's abbreviation); number -1 is the
// entry that stands for none.
struct PickListEntry
{
    QString text;
    int number = -1;
    QString shortName{};
};

// The entry a typed text finds, letter case ignored: the one it names, else
// the one whose short name it is, else the first that begins with it, else
// the first whose short name begins with it; -1 when none does.
int FindPickListEntry(const QList<PickListEntry> &entries, const QString &typed);

// A drop-down list of records for a field of a form (a category, a club).
// Typed letters find an entry by its text or its short name, with the list
// closed (the entry is taken at once) or open (it is highlighted); in the
// open list Enter and Tab take the highlighted entry, Tab then goes on to
// the next field. Taking an entry emits activated, as a click does.
class TDWPickListCombo : public QComboBox
{
    Q_OBJECT
public:
    explicit TDWPickListCombo(QWidget *parent = nullptr);

    void SetEntries(const QList<PickListEntry> &entries);
    const QList<PickListEntry> &Entries() const { return m_entries; }
    // The number of the entry shown; -1 for none.
    int Number() const;
    // Shows the entry with that number (the first, for none, when no entry has it).
    void SelectNumber(int number);

    void showPopup() override;
    void hidePopup() override;

signals:
    // The list opened (true) or closed (false).
    void DroppedDown(bool open);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Letters typed in another visit to the box start a new search.
    void focusOutEvent(QFocusEvent *event) override;

private:
    class View;
    // The row the typed text finds; the letters typed shortly before count too.
    int search(const QString &text);
    // The highlighted entry of the open list becomes the value; the entry
    // that stands for none leaves the value as it was.
    void takeHighlighted();

    QList<PickListEntry> m_entries;
    QString m_typed;
    QElapsedTimer m_lastKey;
};
