#pragma once

#include <QList>
#include <QStringList>

class QAction;
class QWidget;

// Alt+letter for menus and buttons. Texts come from the translation table
// without the ampersand, so the letters are chosen when a window or menu is
// shown: the first letter of a word that no sibling uses yet, else any free
// letter. Texts that already carry an ampersand keep it.

// The texts with an ampersand before one free letter each.
QStringList WithAccelerators(const QStringList &texts);

// The actions of one menu or menu bar; separators and submenus' own actions
// are left alone.
void AssignAccelerators(const QList<QAction *> &actions);
// The buttons of a window (push buttons, check boxes, radio buttons).
void AssignButtonAccelerators(QWidget *window);

// Assigns them for every window and menu the program shows.
void InstallAccelerators();
