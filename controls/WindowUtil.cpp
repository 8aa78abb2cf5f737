/*
 * Locates and places top-level windows, and finds the text that names a control in messages. The
 * main window is held as a QPointer set at start-up; while it is unset or destroyed, MainForm
 * falls back to the first top-level QMainWindow. Centring and keeping on screen are each split
 * into a pure position function and a wrapper that reads the frame geometry and moves the widget.
 * The functions that list top-level widgets first check that the application is a QApplication,
 * and otherwise return nullptr.
 */
#include "controls/WindowUtil.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QScreen>

namespace {
// A QPointer turns null when the form is destroyed, which sends MainForm back to searching.
QPointer<QWidget> g_mainForm;

bool haveWidgets() { return qobject_cast<QApplication *>(QCoreApplication::instance()) != nullptr; }
} // namespace

void SetMainForm(QWidget *form) { g_mainForm = form; }

QWidget *MainForm()
{
    if (g_mainForm)
        return g_mainForm;
    if (!haveWidgets())
        return nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<QMainWindow *>(w))
            return w;
    return nullptr;
}

QPoint CenteredPosition(const QRect &over, const QSize &size)
{
    // Example: over (100,100) with size 800x600 and a 400x300 window gives 100+200 = 300 and
    // 100+150 = 250. A window wider than over gives a negative left, which becomes 0.
    const int left = over.left() + (over.width() - size.width()) / 2;
    const int top = over.top() + (over.height() - size.height()) / 2;
    return {qMax(left, 0), qMax(top, 0)};
}

namespace {
void centerOver(QWidget *form, QWidget *over)
{
    if (!form || !over || form == over)
        return;
    // Frame geometry is used on both sides, so title bars and borders take part in the centring.
    form->move(CenteredPosition(over->frameGeometry(), form->frameGeometry().size()));
}
} // namespace

void CenterOnMainForm(QWidget *form) { centerOver(form, MainForm()); }

void CenterForm(QWidget *form)
{
    // Over the window the dialog belongs to; without one over the active
    // window, else the main window.
    QWidget *over = form->parentWidget() ? form->parentWidget()->window() : nullptr;
    // A parent window that is hidden is passed over, like having no parent.
    if (!over || !over->isVisible())
        over = haveWidgets() ? QApplication::activeWindow() : nullptr;
    // The active window may be the form itself, which cannot be centred over itself.
    if (!over || over == form)
        over = MainForm();
    centerOver(form, over);
}

QPoint KeepOnScreenPosition(const QRect &window, const QSize &screen)
{
    int left = window.left();
    int top = window.top();
    // Each side keeps 20 pixels visible. Example: on a 1920x1080 screen, a window at left 1910
    // moves to 1900; a 300-wide window at left -400 ends at -100, so it moves to 20-300 = -280.
    if (left + 20 > screen.width())
        left = screen.width() - 20;
    if (top + 20 > screen.height())
        top = screen.height() - 20;
    if (left + window.width() < 20)
        left = 20 - window.width();
    if (top + window.height() < 20)
        top = 20 - window.height();
    return {left, top};
}

void KeepOnScreen(QWidget *window)
{
    if (!window)
        return;
    // Only the primary screen's size is used, measured from 0,0.
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect frame = window->frameGeometry();
    const QPoint pos = KeepOnScreenPosition(frame, screen->geometry().size());
    if (pos != frame.topLeft())
        window->move(pos);
}

QWidget *FindFormOfClass(const char *className)
{
    if (!haveWidgets() || !className)
        return nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->isWindow() && qstrcmp(w->metaObject()->className(), className) == 0)
            return w;
    return nullptr;
}

bool ActivateFormOfClass(const char *className)
{
    QWidget *form = FindFormOfClass(className);
    if (!form)
        return false;
    // Clears only the minimised and maximised flags and keeps the other window-state flags.
    form->setWindowState(form->windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized));
    form->show();
    form->raise();
    form->activateWindow();
    return true;
}

QString PlainCaption(const QString &caption)
{
    QString text = caption;
    // "&&" is a real ampersand; a single "&" marks the accelerator.
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    // Example: "&Save && Close:" becomes "Save \x01 Close:", then "Save & Close:", and after the
    // colon is chopped, "Save & Close".
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    text = text.trimmed();
    if (text.endsWith(QLatin1Char(':')))
        text.chop(1);
    return text.trimmed();
}

QString ControlCaption(const QWidget *control)
{
    if (!control)
        return {};
    // The first label anywhere in the window whose buddy is the control wins, before any other
    // source.
    for (const QLabel *label : control->window()->findChildren<QLabel *>())
        if (label->buddy() == control)
            return PlainCaption(label->text());
    // A form row's label names its field even when it is no buddy.
    if (const QWidget *parent = control->parentWidget())
        for (const QFormLayout *form : parent->findChildren<QFormLayout *>())
            if (const auto *label = qobject_cast<const QLabel *>(form->labelForField(const_cast<QWidget *>(control))))
                return PlainCaption(label->text());
    // Reached only when neither a buddy label nor a form-row label names the control.
    if (!control->accessibleName().isEmpty())
        return PlainCaption(control->accessibleName());
    // Only the direct parent is checked, so a group box further up does not name the control.
    if (const auto *group = qobject_cast<const QGroupBox *>(control->parentWidget()))
        return PlainCaption(group->title());
    return {};
}
