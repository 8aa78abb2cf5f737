#pragma once

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class Table;

// Kind of a message box; decides its icon.
enum class MsgDlgType { Warning, Error, Information, Confirmation, Custom };

// What the user pressed. The values are the ones stored in files and compared.
enum class ModalResult {
    None = 0, OK = 1, Cancel = 2, Abort = 3, Retry = 4, Ignore = 5,
    Yes = 6, No = 7, All = 8, NoToAll = 9, YesToAll = 10, Help = 12
};

// A question for one whole number: the caption of the box, the label before
// the entry (both German keys, translated by the dialog), the number shown
// first (a negative one shows as 0) and the
// largest number taken (0: no limit) with the most digits that can be typed
// (0: no limit).
struct NumberRequest
{
    QString caption;
    QString label;
    int value = 0;
    int maxValue = 0;
    int maxLength = 0;
};

struct MessageBoxRequest
{
    QString caption;
    QString text;
    MsgDlgType type = MsgDlgType::Information;
    QList<ModalResult> buttons;   // in tab order
    QStringList buttonTexts;      // already translated, one per button
    ModalResult focused = ModalResult::None;
    // A text that follows a state changing while the box stands: asked every
    // WaitPollMs, and shown in place of the text when it says otherwise.
    std::function<QString()> currentText;
};

// Every message box and the progress box go through here: Qt dialogs in the
// program, a scripted responder in tests.
class MessageService
{
public:
    virtual ~MessageService() = default;

    // Shows the box modally and returns the pressed button.
    virtual ModalResult showMessage(const MessageBoxRequest &request) = 0;
    // A box that waits for something outside the program (a server, a
    // folder): shown modally like showMessage, it asks ready() every
    // WaitPollMs while it is open and closes by itself once ready() says
    // true, answering ModalResult::None; a button pressed first answers as
    // in showMessage. Without a way to show it (a program without windows)
    // it waits for ready() alone.
    virtual ModalResult waitForReady(const MessageBoxRequest &request, const std::function<bool()> &ready);
    static constexpr int WaitPollMs = 250;

    // The progress box: caption, a text line, a status line and a bar, no
    // abort button. Updates repaint it without processing other input.
    virtual void progressOpen(const QString &caption, const QString &text) = 0;
    virtual void progressUpdate(const QString &text, const QString &status, int position, int maximum) = 0;
    virtual void progressClose() = 0;

    // Asks for a number; nothing when the user cancels. Without a way to ask
    // (a program without windows) nothing is answered.
    virtual std::optional<int> askNumber(const NumberRequest &request);
    // Asks how the runner names of an old archive table, kept in one field,
    // are divided: 1 "Nachname Vorname", 0 "Vorname Nachname",
    // 2 "Nachname, Vorname", 3 "Namen nicht teilen". The user may browse and
    // correct the names meanwhile. 1 when nobody chooses.
    virtual int askNameSplit(Table &table);
    // The hourglass during a long operation (true), the normal cursor again
    // (false). Calls do not nest.
    virtual void setBusy(bool busy);

    // The service in force: the installed one, else the program's default
    // (the dialogs once a windowed program set them), else one that writes
    // each box to the log and answers with its focused button.
    static MessageService &instance();
    // Not owned; nullptr goes back to the default.
    static void install(MessageService *service);
    // Not owned; the service used while none is installed.
    static void setDefault(MessageService *service);
};

// The service of a program without windows: each box goes to the log and is
// answered with its focused button; the progress box is not shown.
class LogMessageService : public MessageService
{
public:
    ModalResult showMessage(const MessageBoxRequest &request) override;
    void progressOpen(const QString &, const QString &) override {}
    void progressUpdate(const QString &, const QString &, int, int) override {}
    void progressClose() override {}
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
    // Recorded like a box; a scripted answer is a button pressed at once,
    // without one it waits for ready() (at most WaitLimitMs, then it is
    // reported through onUnscripted and answered with the focused button).
    ModalResult waitForReady(const MessageBoxRequest &request, const std::function<bool()> &ready) override;
    static constexpr int WaitLimitMs = 120000;
    void progressOpen(const QString &caption, const QString &text) override;
    void progressUpdate(const QString &text, const QString &status, int position, int maximum) override;
    void progressClose() override;
    std::optional<int> askNumber(const NumberRequest &request) override;
    int askNameSplit(Table &table) override;

    void answer(ModalResult result) { answers.append(result); }
    // The next number question is answered with value, or cancelled (nullopt).
    void answerNumber(std::optional<int> value) { numberAnswers.append(value); }
    void answerNameSplit(int method) { nameSplitAnswers.append(method); }

    QList<MessageBoxRequest> shown;
    QList<ModalResult> answers;
    QList<ProgressEvent> progress;
    // Number questions asked and their scripted answers; an unscripted one is cancelled.
    QList<NumberRequest> numbersAsked;
    QList<std::optional<int>> numberAnswers;
    // Name split questions: the table's name each time, and the methods to answer
    // (1 when none is scripted). onNameSplit runs while the question is open.
    QStringList nameSplitsAsked;
    QList<int> nameSplitAnswers;
    std::function<void(Table &)> onNameSplit;
    std::function<void(const MessageBoxRequest &)> onUnscripted;
    // Called for every box just before it is answered (lets a test act "while the box is open").
    std::function<void(const MessageBoxRequest &)> onShow;
};
