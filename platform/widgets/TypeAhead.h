#pragma once

#include <QKeyEvent>
#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QWidget;

// A key typed before the window it was meant for had the keyboard, handed
// on to that window: how old it is as it is handed on (milliseconds), from
// the moment it was typed. It keeps the window system's time it was typed at.
class TTypedAheadKey : public QKeyEvent
{
public:
    TTypedAheadKey(const QKeyEvent &typed, qint64 ageMs);
    qint64 AgeMs() const { return m_ageMs; }

private:
    qint64 m_ageMs;
};

// A window that takes times (the finish: the runner's number typed, the
// time by the space bar or from a device): the keys typed over the box that
// waits for another window are its own (TTypeAhead). Marked once as it is
// made.
void MarkTimeTakingWindow(QWidget *window);
// The time-taking window shown that had the keyboard last, or nullptr.
QWidget *TimeTakingWindow();

// The keys typed while a command opens a window. The opening takes a moment
// (the window reads its tables); meanwhile the keyboard still belongs to the
// window the command came from, and what the operator types ahead for the
// new window (a start number, the space bar that takes a time) would go
// there and be lost. From the command on, the keys that type into a field or
// edit it (a text; Backspace, Delete, the arrows left and right, Home and
// End) typed into that window are kept, each with its own moment; once the
// window the command brought up has the keyboard, they go into its focused
// field as if typed there, in their order and with their age
// (TTypedAheadKey): the field edits with them as it would have. When no
// window came up, or it went before it took them, they are refused with a
// beep. A box that comes up during the command and waits for the data the
// window needs (the server, the network folder: IsWaitingBox) takes none of
// them as its answer: what is typed over it is kept for the window as well
// when that window takes times. Over the box of any other window
// they are the open time-taking window's (TimeTakingWindow), handed to it
// at once as if typed there (a press at its key's moment), or refused with
// a beep when none is open: a runner's number and the space bar are not
// for a list or a setting.
//
// Made for the length of the command (TTypeAheadScope); it ends itself once
// the keys are handed on or refused.
class TTypeAhead : public QObject
{
    Q_OBJECT
public:
    // How long keys the window system queued during the command may still
    // come after it (to the command's window: they were typed before the new
    // one had the keyboard).
    static constexpr int SettleMs = 300;
    // How long the window the command brought up may take to get the
    // keyboard; after that it takes the keys without it.
    static constexpr int ActivationWaitMs = 2000;

protected:
    friend class TTypeAheadScope;
    explicit TTypeAhead(QWidget *from);
    ~TTypeAhead() override;
    // The command is over: window takes the keys (nullptr: none came up).
    void HandTo(QWidget *window);
    // The command waits for the data of this window (made and gone again).
    void Awaits(const QWidget &window);
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool targetHasKeyboard() const;
    // The window took the keyboard: the kept keys go in, later ones at once.
    void follow();
    void handOn();
    void refuse();
    void end();

    QPointer<QWidget> m_from;
    QPointer<QWidget> m_target;
    bool m_handed = false;    // the command is over
    bool m_following = false; // the window has the keyboard: keys go on at once
    bool m_ended = false;
    // The window waited for takes no times: the keys typed over its box are
    // the open time-taking window's.
    bool m_awaitsOther = false;
    // A key kept, with the moment it was typed on the program's monotonic
    // clock (MonotonicMs): however long the command waits (for a server),
    // it keeps that moment.
    struct TKept
    {
        std::unique_ptr<QKeyEvent> key;
        qint64 typedAtMs = 0;
    };
    std::vector<TKept> m_kept; // in the order typed
};

// The keys typed while a command runs, kept for the window it brings up
// (TTypeAhead): the command names it with HandTo; one that ends without
// naming one (an exception, an abort) refuses them.
class TTypeAheadScope
{
public:
    explicit TTypeAheadScope(QWidget *from);
    ~TTypeAheadScope();
    TTypeAheadScope(const TTypeAheadScope &) = delete;
    TTypeAheadScope &operator=(const TTypeAheadScope &) = delete;
    void HandTo(QWidget *window);
    // The window is not there yet: a box waits for its data (TTypeAhead).
    void Awaits(const QWidget &window);

private:
    QPointer<TTypeAhead> m_keys;
};
