#pragma once

#include "platform/widgets/Application.h"

#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

// Mouse cursor and placing of windows.

// SetHourglass and RestoreCursor (platform/widgets/Application.h) come along.

// The main window, set by start-up. Until then (and in tests) the first
// top-level QMainWindow counts.
void SetMainForm(QWidget *form);
QWidget *MainForm();

// Centres the window over the main window (nothing without one); a negative
// left or top becomes 0.
void CenterOnMainForm(QWidget *form);
// The same over the active window, or over the main window when none is active.
void CenterForm(QWidget *form);
// The top-left corner that centres size over the rectangle over, with negative
// coordinates made 0 (division rounds towards zero).
QPoint CenteredPosition(const QRect &over, const QSize &size);

// Keeps at least 20 pixels of the window on the screen.
void KeepOnScreen(QWidget *window);
// The rule behind it: the position for a window rectangle on a screen of that size.
QPoint KeepOnScreenPosition(const QRect &window, const QSize &screen);

// The first open top-level window whose class (Q_OBJECT class name) is
// className, or nullptr.
QWidget *FindFormOfClass(const char *className);
template <class T>
T *FindFormOfClass()
{
    return static_cast<T *>(FindFormOfClass(T::staticMetaObject.className()));
}
// Restores such a window from minimised or maximised, shows it and gives it
// the focus; false when there is none.
bool ActivateFormOfClass(const char *className);

// The name the screen gives a control: the text of the label whose buddy it
// is or that heads its form row, else its accessible name, else the title of the group box it sits in;
// without the accelerator
// mark and a closing colon; empty when nothing names it.
QString ControlCaption(const QWidget *control);
// A caption as a message quotes it: no accelerator mark, no closing colon.
QString PlainCaption(const QString &caption);
