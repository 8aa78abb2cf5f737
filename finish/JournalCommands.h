#pragma once

#include "finish/FinishFeed.h"
#include "finish/FinishJournal.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>

class QTimer;

// The journal commands of a finish window: a start number or code typed in
// the grid, Up and Down (the runner goes to the free time before or after),
// "Zuordnung löschen", "Zeit löschen". Each command carries the rows as the
// operator saw them; it is written in one write under the lock, and refused
// with nothing changed when another workstation changed a row meanwhile.
//
// The window's thread never waits for another workstation's lock: a
// command that meets one waits here and is tried again from a timer until
// it is written or its patience is over. It keeps its place among the
// items of the device feeds held here: those they had taken when it was
// given are stored before it (it waits for them as for a lock), those that
// come while it waits wait behind it (a card punch must not take a time
// before a command that frees one). No other command is taken meanwhile. A command that
// was not written keeps its text until the next command is given.
class TJournalCommands : public QObject
{
    Q_OBJECT

public:
    enum class TKind { Reassign, Move, Cancel, Delete };
    // How a command ended.
    enum class TEnd {
        Done,    // written
        Refused, // nothing to do there (the journal's own refusal): nothing changed
        Changed, // a row is no longer as the operator saw it: nothing changed
        Failed,  // the write failed, or the lock outlasted the patience: nothing changed
    };
    struct TResult
    {
        TKind kind = TKind::Cancel;
        TEnd end = TEnd::Done;
        TFinishRecord seen, seenTo;   // the rows as the operator saw them (seenTo: Move's target)
        TFinishRecord after, afterTo; // the same records as stored after the write (Done)
        QString text;                 // what the status bar says when it was not written
    };

    explicit TJournalCommands(QObject *parent = nullptr);
    ~TJournalCommands() override;

    // The journal the commands write; null while the window's tables are
    // closed (a waiting command goes with them, unwritten).
    void SetJournal(TFinishJournal *journal);
    // A feed whose items keep their order with the commands.
    void HoldWhileWaiting(TFinishFeed *feed);
    // What of the window itself gave a row away since the operator saw it
    // (a punch of its own station: "durch einen Stempel an der Station
    // dieses Fensters"); empty when nothing of it did. A command refused
    // for a changed row says so instead of naming another workstation.
    std::function<QString(int idNr)> OwnChange;

    // The commands. Each returns true when it was written at once; false
    // when it waits, was refused or failed (finished says which, at once or
    // later), and when another command still waits (then nothing is done and
    // nothing is said).
    bool Reassign(const TFinishRecord &seen, int startNr, int codeNr);
    bool Move(const TFinishRecord &from, const TFinishRecord &to);
    bool Cancel(const TFinishRecord &seen);
    bool Delete(const TFinishRecord &seen);

    bool Waiting() const { return m_command != nullptr; }
    // What the waiting command does ("Zuordnung löschen"); empty when none waits.
    QString WaitingWhat() const;
    // What the waiting command says while it waits.
    const QString &WaitingText() const { return m_waitingText; }
    // The last command not written (given up, refused as changed, failed):
    // its text, until the next command is given.
    const QString &NotDoneText() const { return m_notDoneText; }
    // A waiting command is tried once more now.
    void TryNow();
    // The waiting command goes unwritten (the window closes).
    void Drop();

    // How long a command is tried again before it is given up (the table
    // layer's own wait).
    void SetPatience(int ms) { m_patienceMs = ms; }
    static constexpr int PatienceMs = 10000;

    // The names of the commands, as the status bar and the close question use them.
    static QString What(TKind kind);
    // What the status bar says of a command not written ("Zuordnung nicht gelöscht").
    static QString NotDone(TKind kind);

signals:
    // A command waits for another workstation's lock (text: what waits and
    // why); said at each try while it waits.
    void waiting(const QString &text);
    // A command ended (written or not); it waited when waited is true.
    void finished(const TJournalCommands::TResult &result, bool waited);
    // A new command is given: the text of the last one not done is no longer said.
    void notDoneOver(const QString &text);

private:
    struct TCommand;
    bool run(std::unique_ptr<TCommand> command);
    void tryCommand();
    // The held feeds pause behind what they hold (at the first try); what
    // waits in front of the command is tried.
    void holdFeeds();
    // A held feed with items from before the command still waiting; null when none.
    const TFinishFeed *feedBefore() const;
    // The held feeds go on.
    void endWaiting();

    TFinishJournal *m_journal = nullptr;
    QList<QPointer<TFinishFeed>> m_held;
    bool m_holding = false; // the held feeds are paused
    bool m_doneAtOnce = false;
    std::unique_ptr<TCommand> m_command;
    QTimer *m_timer;
    QElapsedTimer m_since;
    int m_patienceMs = PatienceMs;
    QString m_waitingText;
    QString m_notDoneText;
};
