/*
 * Gives menu entries and buttons Alt+letter accelerators by inserting "&" before a letter chosen
 * when a window or menu is shown. acceleratorOf reads the letter a text already carries,
 * withLetter picks a free one, and WithAccelerators runs them over a list with one shared set of
 * used letters. AssignWindowAccelerators marks the window's own menu bars first and passes the
 * letters of the visible ones to AssignButtonAccelerators, which also avoids the letters of labels
 * that have a buddy. InstallAccelerators adds an application-wide event filter that repeats this
 * on each Show of a top-level window, or marks only the actions for a menu.
 */
#include "controls/Accelerators.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QEvent>
#include <QMenu>
#include <QMenuBar>
#include <QSet>
#include <QToolButton>

namespace {

// Scans for a single "&" and answers the following character in lower case; "&&" is an escaped
// literal ampersand and is skipped. A "&" in the last position is ignored because the loop stops
// one short of the end. Example: "Save && &Close" gives 'c'. With no marker it answers a null
// QChar.
QChar acceleratorOf(const QString &text)
{
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text.at(i) != '&')
            continue;
        if (text.at(i + 1) == '&') {
            ++i;
            continue;
        }
        return text.at(i + 1).toLower();
    }
    return {};
}

// Leaves a text alone if it already has a letter or is blank, and also when every letter is taken.
// Otherwise it inserts "&" before the first free letter or digit and adds that letter to used.
// Example: with used {f}, "File Name" fails on 'F' in the first pass but takes 'N', giving "File
// &Name".
QString withLetter(const QString &text, QSet<QChar> &used)
{
    if (!acceleratorOf(text).isNull() || text.trimmed().isEmpty())
        return text;
    // Word starts first, then any letter.
    for (int pass = 0; pass < 2; ++pass) {
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (!c.isLetterOrNumber())
                continue;
            // The first pass accepts only a character whose predecessor is not a letter or digit,
            // i.e. a word start; the second pass accepts any position.
            if (pass == 0 && i > 0 && text.at(i - 1).isLetterOrNumber())
                continue;
            if (used.contains(c.toLower()))
                continue;
            used.insert(c.toLower());
            QString out = text;
            out.insert(i, '&');
            return out;
        }
    }
    return text;
}

} // namespace

QStringList WithAccelerators(const QStringList &texts) { return WithAccelerators(texts, {}); }

QStringList WithAccelerators(const QStringList &texts, const QSet<QChar> &taken)
{
    // Letters already pinned anywhere in the list are reserved first, so an earlier text never
    // takes a letter that a later text already carries.
    QSet<QChar> used = taken;
    for (const QString &t : texts) {
        const QChar c = acceleratorOf(t);
        if (!c.isNull())
            used.insert(c);
    }
    QStringList out;
    for (const QString &t : texts)
        out << withLetter(t, used);
    return out;
}

QSet<QChar> AssignAccelerators(const QList<QAction *> &actions)
{
    // named and texts stay parallel, so index i in the marked list maps back to the same action;
    // separators and empty texts get no entry.
    QList<QAction *> named;
    QStringList texts;
    for (QAction *a : actions) {
        if (a->isSeparator() || a->text().isEmpty())
            continue;
        named << a;
        texts << a->text();
    }
    const QStringList marked = WithAccelerators(texts);
    QSet<QChar> letters;
    for (qsizetype i = 0; i < named.size(); ++i) {
        // Only texts that changed are written back; the set returned also includes letters the
        // actions already carried.
        if (marked.at(i) != texts.at(i))
            named.at(i)->setText(marked.at(i));
        const QChar c = acceleratorOf(marked.at(i));
        if (!c.isNull())
            letters.insert(c);
    }
    return letters;
}

void AssignButtonAccelerators(QWidget *window, const QSet<QChar> &taken)
{
    QList<QAbstractButton *> buttons;
    QStringList texts;
    // A label's letter is reserved only when the label has a buddy and belongs to this window, not
    // to a nested window.
    QSet<QChar> labelLetters;
    // A label's letter takes its buddy's place among the buttons.
    for (QLabel *label : window->findChildren<QLabel *>())
        if (label->window() == window && label->buddy()) {
            const QChar c = acceleratorOf(label->text());
            if (!c.isNull())
                labelLetters.insert(c);
        }
    const QSet<QChar> used = QSet<QChar>(taken).unite(labelLetters);
    // Buttons of other top-level windows found among the children are skipped, as are empty texts
    // and "...".
    for (QAbstractButton *b : window->findChildren<QAbstractButton *>()) {
        // A tool button that only shows an icon or "..." has no label to mark.
        auto *tool = qobject_cast<QToolButton *>(b);
        if ((tool && tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull())
            || b->text().isEmpty() || b->text() == QStringLiteral("...") || b->window() != window)
            continue;
        buttons << b;
        texts << b->text();
    }
    QStringList marked = WithAccelerators(texts, used);
    // A button whose every letter the menu bar already has still gets one,
    // shared with a menu (Alt+letter then moves between the two), never one
    // another button or a field's label has.
    QSet<QChar> own = labelLetters;
    // own holds only the letters of buttons and buddy labels, not the menu letters, so the retry
    // below may reuse a menu's letter but never another button's.
    for (const QString &m : marked)
        if (const QChar c = acceleratorOf(m); !c.isNull())
            own.insert(c);
    for (qsizetype i = 0; i < marked.size(); ++i) {
        if (!acceleratorOf(marked.at(i)).isNull())
            continue;
        // Example: the menu bar uses 'o' and 'k', so "OK" got nothing in the first round; retried
        // against own alone it becomes "&OK" when no button or label has 'o'.
        const QString again = WithAccelerators({texts.at(i)}, own).constFirst();
        if (const QChar c = acceleratorOf(again); !c.isNull()) {
            marked[i] = again;
            own.insert(c);
        }
    }
    for (qsizetype i = 0; i < buttons.size(); ++i)
        if (marked.at(i) != texts.at(i))
            buttons.at(i)->setText(marked.at(i));
}

void AssignWindowAccelerators(QWidget *window)
{
    // One set per window: Alt+letter must reach one control only, so the
    // buttons take the letters the shown menu bars leave free. Menu bars
    // of a mode not shown keep their own letters.
    QSet<QChar> menuLetters;
    // Every menu bar of the window is marked, but only the letters of bars not hidden are kept
    // from the buttons.
    for (QMenuBar *bar : window->findChildren<QMenuBar *>())
        if (bar->window() == window) {
            const QSet<QChar> letters = AssignAccelerators(bar->actions());
            if (!bar->isHidden())
                menuLetters.unite(letters);
        }
    AssignButtonAccelerators(window, menuLetters);
}

namespace {

class AcceleratorFilter : public QObject
{
public:
    using QObject::QObject;

    // Always answers false, so the Show event still reaches the widget after the letters are set;
    // non-window widgets are passed through.
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show || !watched->isWidgetType())
            return false;
        auto *widget = static_cast<QWidget *>(watched);
        if (!widget->isWindow())
            return false;
        // A popup menu only gets its own actions marked; the window-wide pass applies to other
        // top-level widgets.
        if (auto *menu = qobject_cast<QMenu *>(widget)) {
            AssignAccelerators(menu->actions());
            return false;
        }
        AssignWindowAccelerators(widget);
        return false;
    }
};

} // namespace

void InstallAccelerators()
{
    // The static pointer makes repeated calls do nothing; the filter is parented to the
    // application object, and without one no filter is installed.
    static AcceleratorFilter *filter = nullptr;
    if (filter || !QCoreApplication::instance())
        return;
    filter = new AcceleratorFilter(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(filter);
    // Windows shown before this call get theirs now.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()))
        for (QWidget *w : QApplication::topLevelWidgets())
            if (w->isVisible() && !qobject_cast<QMenu *>(w))
                AssignWindowAccelerators(w);
}
