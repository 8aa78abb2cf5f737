#pragma once

class QAbstractButton;
class QWidget;

// The help file at the section of a help context number (the contents for
// 0); a missing help file is reported with its path.
void ShowHelpContext(int context);

// Makes a window's "Hilfe" button open the help at its context number.
void ConnectHelpButton(QAbstractButton *button, int context);

// The help context of a window: the "HelpContext" property of the widget or
// of the nearest window around it that has one; 0 when none has.
int HelpContextOf(const QWidget *widget);

// F1 anywhere in the program opens the help section of the window it was
// pressed in, unless that window handles F1 itself.
void InstallHelpKey();
