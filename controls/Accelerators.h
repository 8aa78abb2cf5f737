#pragma once

#include <QList>
#include <QSet>
#include <QStringList>

class QAction;
class QWidget;

// Alt+letter for menus and buttons. Texts come from the translation table
// without the ampersand (the translator keeps only a letter a caption pinned
// with "&"), so the letters are chosen when a window or menu is shown: the
// first letter of a word that no sibling uses yet, else any free letter.
// Texts that already carry an ampersand keep it.

// The texts with an ampersand before one free letter each.
QStringList WithAccelerators(const QStringList &texts);
// The same, leaving out letters taken elsewhere in the window.
QStringList WithAccelerators(const QStringList &texts, const QSet<QChar> &taken);

// The actions of one menu or menu bar; separators and submenus' own actions
// are left alone. Answers the letters the actions carry now.
QSet<QChar> AssignAccelerators(const QList<QAction *> &actions);
// The buttons of a window (push buttons, check boxes, radio buttons), leaving
// out the letters taken (and those of labels that name a field).
void AssignButtonAccelerators(QWidget *window, const QSet<QChar> &taken = {});
// Menu bars and buttons of a window, one set of letters: the buttons take
// the letters the shown menu bars leave free.
void AssignWindowAccelerators(QWidget *window);

// Assigns them for every window and menu the program shows, and at once for
// the windows already on the screen.
void InstallAccelerators();
