#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>

// Kind of a message box; decides its icon.
enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// What the user pressed. The values are those the original stored and compared.
enum class ModalResult {
    None = 0, OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5,
    Yes = 6, No = 7, All = 8, NoToAll = 9, YesToAll = 10, Help = 12
};

struct MessageBoxRequest
{
    QString caption;
    QString text;
    MsgDlgType type = MsgDlgType::Information;
    QList<ModalResult> buttons;   // in tab order
    QStringList buttonTexts;      // already translated, one per button
    ModalResult focused = ModalResult::None;
};

// Every message box and the progress box go through here: Qt dialogs in the
// program, a scripted responder in tests.
class MessageService
{
public:
    virtual ~MessageService() = default;

    // Shows the box modally and returns the pressed button.
    virtual ModalResult showMessage(const MessageBoxRequest &request) = 0;

    // The progress box: caption, a text line, a status line and a bar, no
    // abort button. Updates repaint it without processing other input.
    virtual void progressOpen(const QString &caption, const QString &text) = 0;
    virtual void progressUpdate(const QString &text, const QString &status, int position, int maximum) = 0;
    virtual void progressClose() = 0;

    // The service in force: the installed one, else the Qt dialogs.
    static MessageService &instance();
    // Not owned; nullptr goes back to the Qt dialogs.
    static void install(MessageService *service);
};

class QtMessageService : public MessageService
{
public:
    ~QtMessageService() override;
    ModalResult showMessage(const MessageBoxRequest &request) override;
    void progressOpen(const QString &caption, const QString &text) override;
    void progressUpdate(const QString &text, const QString &status, int position, int maximum) override;
    void progressClose() override;

private:
    class ProgressDialog;
    // Guarded: the window that was active when the box was made owns it and
    // may be destroyed first.
    QPointer<ProgressDialog> m_progress;
};

// Test responder: records every box and answers questions from a queue.
// A box with a single button is answered with it; a question without a
// scripted answer is reported through onUnscripted and answered with the
// focused button.
class ScriptedMessageService : public MessageService
{
public:
    struct ProgressEvent
    {
        enum Kind { Open, Update, Close } kind;
        QString caption;
        QString text;
        QString status;
        int position = 0;
        int maximum = 0;
    };

    ModalResult showMessage(const MessageBoxRequest &request) override;
    void progressOpen(const QString &caption, const QString &text) override;
    void progressUpdate(const QString &text, const QString &status, int position, int maximum) override;
    void progressClose() override;

    void answer(ModalResult result) { answers.append(result); }

    QList<MessageBoxRequest> shown;
    QList<ModalResult> answers;
    QList<ProgressEvent> progress;
    std::function<void(const MessageBoxRequest &)> onUnscripted;
    // Called for every box just before it is answered (lets a test act "while the box is open").
    std::function<void(const MessageBoxRequest &)> onShow;
};
