/*
 * Routes message boxes, progress and questions to a MessageService: an installed one first, then a
 * default, then a static service that only logs. The base class answers questions with fixed
 * defaults. ScriptedMessageService records every request and answers from queues filled
 * beforehand, and hooks may watch the requests. Waits poll a ready() check while running the event
 * loop, so a timer or a queued call can make it true.
 */
#include "platform/MessageService.h"

#include "platform/Table.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QThread>

namespace {
MessageService *g_installed = nullptr;
MessageService *g_default = nullptr;
} // namespace

MessageService &MessageService::instance()
{
    // Function-local static, so a logging fallback exists even when no service was ever installed
    // or set as default.
    static LogMessageService logService;
    if (g_installed)
        return *g_installed;
    return g_default ? *g_default : logService;
}

void MessageService::install(MessageService *service) { g_installed = service; }

void MessageService::setDefault(MessageService *service) { g_default = service; }

std::optional<int> MessageService::askNumber(const NumberRequest &) { return std::nullopt; }

int MessageService::askNameSplit(Table &) { return 1; }

void MessageService::setBusy(bool) {}

namespace {
// Runs the loop's events while it waits: what ready() looks at may be told
// by a timer or a queued call.
bool waitUntilReady(const std::function<bool()> &ready, int limitMs)
{
    // A negative limit waits without end.
    QDeadlineTimer deadline(limitMs < 0 ? QDeadlineTimer::Forever : QDeadlineTimer(limitMs));
    while (!ready()) {
        if (deadline.hasExpired())
            return false;
        // ready() is checked again only every WaitPollMs; meanwhile events run for up to 20 ms at
        // a time, followed by a 10 ms sleep.
        QDeadlineTimer step(MessageService::WaitPollMs);
        while (!step.hasExpired()) {
            // Without an application object the loop only sleeps.
            if (QCoreApplication::instance())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(10);
        }
    }
    return true;
}
} // namespace

ModalResult MessageService::waitForReady(const MessageBoxRequest &request, const std::function<bool()> &ready)
{
    qWarning().noquote() << request.caption << ":" << request.text;
    // The base waits without a limit, and the result of the wait is not used: it always answers
    // None.
    waitUntilReady(ready, -1);
    return ModalResult::None;
}

ModalResult LogMessageService::showMessage(const MessageBoxRequest &request)
{
    qWarning().noquote() << request.caption << ":" << request.text;
    // The focused button is returned when it is among the buttons or there are none; otherwise the
    // first button is.
    return request.buttons.contains(request.focused) || request.buttons.isEmpty() ? request.focused
                                                                                  : request.buttons.first();
}

ModalResult ScriptedMessageService::showMessage(const MessageBoxRequest &request)
{
    shown.append(request);
    if (onShow)
        onShow(request);
    // A box with one button or none is answered without taking a scripted answer.
    if (request.buttons.size() <= 1)
        return request.buttons.isEmpty() ? ModalResult::None : request.buttons.first();
    if (!answers.isEmpty())
        return answers.takeFirst();
    if (onUnscripted)
        onUnscripted(request);
    return request.focused;
}

ModalResult ScriptedMessageService::waitForReady(const MessageBoxRequest &request, const std::function<bool()> &ready)
{
    shown.append(request);
    if (onShow)
        onShow(request);
    // A scripted answer is used before any waiting is done.
    if (!answers.isEmpty())
        return answers.takeFirst();
    // Becoming ready within WaitLimitMs gives None; otherwise onUnscripted is told and the focused
    // button is returned.
    if (waitUntilReady(ready, WaitLimitMs))
        return ModalResult::None;
    if (onUnscripted)
        onUnscripted(request);
    return request.focused;
}

void ScriptedMessageService::progressOpen(const QString &caption, const QString &text)
{
    progress.append({ProgressEvent::Open, caption, text, {}, 0, 0});
}

void ScriptedMessageService::progressUpdate(const QString &text, const QString &status, int position, int maximum)
{
    progress.append({ProgressEvent::Update, {}, text, status, position, maximum});
}

void ScriptedMessageService::progressClose() { progress.append({ProgressEvent::Close, {}, {}, {}, 0, 0}); }

std::optional<int> ScriptedMessageService::askNumber(const NumberRequest &request)
{
    numbersAsked.append(request);
    return numberAnswers.isEmpty() ? std::nullopt : numberAnswers.takeFirst();
}

int ScriptedMessageService::askNameSplit(Table &table)
{
    nameSplitsAsked.append(table.tableName());
    if (onNameSplit)
        onNameSplit(table);
    // With no answer queued, 1 is returned, as in the base class.
    return nameSplitAnswers.isEmpty() ? 1 : nameSplitAnswers.takeFirst();
}
