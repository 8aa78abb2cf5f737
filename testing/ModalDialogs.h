#pragma once

// How a test answers a modal dialog: the way the user does, on the real
// dialog. Windows have no seam of their own for this.
//
// - WhenDialogOpens: the dialog opens right away in the code the test calls
//   next. The action is queued before that code runs; once exec() has opened
//   the dialog, the action runs on it (it fills fields, clicks a button or
//   accepts); a dialog still open afterwards is rejected. Another dialog in
//   its place fails the test and is rejected, so nothing hangs.
// - DialogOpensLater: the dialog opens later, while the test waits in an
//   event loop (a card the station sends, a window's timer, a dialog after
//   another one). From its making on, the first dialog of the type that is
//   the modal window (and is ready, where the test says when) gets the
//   action, then is rejected when still open. Other dialogs are left alone.
//   The watch ends with the object; one that saw no dialog fails the test.
// - ModalWatch: every modal window of the class (any, or only dialogs) that
//   opens while it lives is noted (class, title, the window it stands over)
//   and answered: by the test's answer, else it is rejected (a dialog) or
//   closed. Modal windows of other classes are left alone.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

template <class Dialog>
void WhenDialogOpens(std::function<void(Dialog &)> action)
{
    QTimer::singleShot(0, [action] {
        QWidget *modal = QApplication::activeModalWidget();
        auto *dialog = qobject_cast<Dialog *>(modal);
        if (!dialog) {
            ADD_FAILURE() << "no " << Dialog::staticMetaObject.className() << " open";
            if (auto *other = qobject_cast<QDialog *>(modal))
                other->reject();
            return;
        }
        action(*dialog);
        if (dialog->isVisible())
            dialog->reject();
    });
}

// How often the watches below look for a modal window: a poll, not a
// figure; nothing waits for it to pass.
constexpr int ModalPollMs = 10;

template <class Dialog>
class DialogOpensLater
{
public:
    explicit DialogOpensLater(std::function<void(Dialog &)> action, std::function<bool(Dialog &)> ready = {})
    {
        m_poll.setInterval(ModalPollMs);
        QObject::connect(&m_poll, &QTimer::timeout, [this, action, ready] {
            auto *dialog = qobject_cast<Dialog *>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible() || (ready && !ready(*dialog)))
                return;
            m_poll.stop();
            m_answered = true;
            action(*dialog);
            if (dialog->isVisible())
                dialog->reject();
        });
        m_poll.start();
    }
    ~DialogOpensLater()
    {
        if (!m_answered)
            ADD_FAILURE() << "no " << Dialog::staticMetaObject.className() << " opened";
    }
    DialogOpensLater(const DialogOpensLater &) = delete;
    DialogOpensLater &operator=(const DialogOpensLater &) = delete;

    bool answered() const { return m_answered; }

private:
    QTimer m_poll;
    bool m_answered = false;
};

// What a ModalWatch noted of one modal window.
struct ModalSeen
{
    QString className;
    QString title;
    QPointer<QWidget> over;   // the window the modal one stands over
};

template <class Modal = QWidget>
class ModalWatch
{
public:
    explicit ModalWatch(std::function<void(Modal &)> answer = {})
    {
        m_poll.setInterval(ModalPollMs);
        QObject::connect(&m_poll, &QTimer::timeout, [this, answer] {
            auto *modal = qobject_cast<Modal *>(QApplication::activeModalWidget());
            if (!modal || !modal->isVisible())
                return;
            seen.append({QLatin1String(modal->metaObject()->className()), modal->windowTitle(),
                         modal->parentWidget() ? modal->parentWidget()->window() : nullptr});
            QPointer<Modal> alive(modal);
            if (answer)
                answer(*modal);
            if (!alive || !alive->isVisible())
                return;
            if (auto *dialog = qobject_cast<QDialog *>(modal))
                dialog->reject();
            else
                modal->close();
        });
        m_poll.start();
    }
    ModalWatch(const ModalWatch &) = delete;
    ModalWatch &operator=(const ModalWatch &) = delete;

    void stop() { m_poll.stop(); }
    QStringList classNames() const
    {
        QStringList names;
        for (const ModalSeen &s : seen)
            names << s.className;
        return names;
    }

    QList<ModalSeen> seen;

private:
    QTimer m_poll;
};
