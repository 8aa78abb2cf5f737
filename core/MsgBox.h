#pragma once

#include "platform/MessageService.h"

#include <QList>
#include <QString>

#include <functional>

// The translated message boxes every window talks to the user with.
// Caption and text are German keys; both are translated here.

ModalResult MsgDialog(const QString &caption, const QString &text, MsgDlgType type, bool yesIsDefault,
                      const QList<ModalResult> &buttons);
bool AskYesNo(const QString &caption, const QString &text);
bool AskYesNoDefaultNo(const QString &caption, const QString &text);
// The same question about a state that changes while it stands (times
// stored meanwhile): the box shows text() anew whenever it says otherwise.
bool AskYesNoDefaultNoFollowing(const QString &caption, const std::function<QString()> &text);
bool AskOkCancel(const QString &caption, const QString &text);
void ShowMessageBox(const QString &caption, const QString &text);
// The same box for a state that passes by itself: it goes on its own as
// soon as over() says true, so it never stays saying what is no longer so.
void ShowMessageUntil(const QString &caption, const QString &text, const std::function<bool()> &over);
void ShowError(const QString &text);
// "unvollständige Eingabe" naming what is missing (the field's name on screen).
void ShowIncomplete(const QString &what);
void ShowDBError(const QString &text, const QString &name);

// Every "~" becomes a backslash.
QString TildeToBackslash(const QString &text);
