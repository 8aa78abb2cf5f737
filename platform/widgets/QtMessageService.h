#pragma once

#include "platform/MessageService.h"

#include <QPointer>

class QWidget;

// Whether the window is a box that waits for something outside the program
// (waitForReady): a command that opens a window while it stands keeps what
// is typed over it for that window.
bool IsWaitingBox(const QWidget *window);

// The message service of the windowed program: Qt message boxes, the
// progress box and the hourglass. Questions that need the program's own
// dialogs are answered by the service of controls/ built on this one.
class QtMessageService : public MessageService
{
public:
    ~QtMessageService() override;
    ModalResult showMessage(const MessageBoxRequest &request) override;
    // A box over every window (also the splash of the start) that closes
    // by itself once ready() says so.
    ModalResult waitForReady(const MessageBoxRequest &request, const std::function<bool()> &ready) override;
    void progressOpen(const QString &caption, const QString &text) override;
    void progressUpdate(const QString &text, const QString &status, int position, int maximum) override;
    void progressClose() override;
    void setBusy(bool busy) override;

private:
    class ProgressDialog;
    // Guarded: the window that was active when the box was made owns it and
    // may be destroyed first.
    QPointer<ProgressDialog> m_progress;
};
