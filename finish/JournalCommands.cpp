/*
 * Runs one journal command at a time. Reassign, Move, Cancel and Delete each build a TCommand
 * holding the rows as the operator saw them, and run stores it and makes the first try. tryCommand
 * then either writes it through write(), with a limit on how long it waits for the lock, or
 * re-arms the single-shot timer and tries again later. While a command is pending, the registered
 * feeds are paused behind it, and their earlier items are still worked off first. When the command
 * ends, finished is emitted before the feeds resume. m_notDoneText keeps a failure text until the
 * next command is given.
 */
#include "finish/JournalCommands.h"

#include "finish/FinishFeed.h"

#include "core/MLTranslator.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/LockWait.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"

#include <QPointer>
#include <QTimer>

#include <utility>

struct TJournalCommands::TCommand
{
    TResult result;
    // Only Reassign sets these; other kinds leave -1, which write receives but does not use for
    // them.
    int startNr = -1, codeNr = -1; // Reassign: what was typed
};

namespace {

// The row is still the one the operator saw: the same time with the same
// runner, code and card. A row gone is changed too.
bool sameRow(const TFinishRecord &now, const TFinishRecord &seen)
{
    // Every field that a command relies on is compared. A row deleted meanwhile comes back with
    // idNr < 0, so it never matches a seen row with a valid id.
    return now.idNr == seen.idNr && now.startNr == seen.startNr && now.codeNr == seen.codeNr && now.zeit == seen.zeit
           && now.siKartenNr == seen.siKartenNr && now.siZeit == seen.siZeit;
}

} // namespace

TJournalCommands::TJournalCommands(QObject *parent)
    : QObject(parent)
    , m_timer(new QTimer(this))
{
    // Each wait arms exactly one retry; waitAgain re-arms the timer on every failed try until the
    // patience runs out.
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &TJournalCommands::tryCommand);
}

// Resumes any paused feeds so they are not left stuck behind a command that no longer exists.
TJournalCommands::~TJournalCommands() { endWaiting(); }

void TJournalCommands::SetJournal(TFinishJournal *journal)
{
    // The pending command is dropped, and its feeds resumed, before the pointer goes null.
    // tryCommand would also drop it on its next try, but that would come only at the next timer
    // tick.
    if (!journal)
        Drop();
    m_journal = journal;
}

void TJournalCommands::HoldWhileWaiting(TFinishFeed *feed)
{
    // Feeds are kept as QPointer, so a feed destroyed later is skipped. A feed added while a
    // command waits is paused at once, so its new items queue behind that command.
    m_held.append(feed);
    if (m_holding)
        feed->PauseBehindWaiting();
}

QString TJournalCommands::What(TKind kind)
{
    switch (kind) {
    case TKind::Reassign: return QStringLiteral("Zuordnung speichern");
    case TKind::Move: return QStringLiteral("Zuordnung verschieben");
    case TKind::Cancel: return QStringLiteral("Zuordnung löschen");
    case TKind::Delete: return QStringLiteral("Zeit löschen");
    }
    return {};
}

QString TJournalCommands::NotDone(TKind kind)
{
    switch (kind) {
    case TKind::Reassign: return QStringLiteral("Zuordnung nicht gespeichert");
    case TKind::Move: return QStringLiteral("Zuordnung nicht verschoben");
    case TKind::Cancel: return QStringLiteral("Zuordnung nicht gelöscht");
    case TKind::Delete: return QStringLiteral("Zeit nicht gelöscht");
    }
    return {};
}

QString TJournalCommands::WaitingWhat() const { return m_command ? What(m_command->result.kind) : QString(); }

bool TJournalCommands::Reassign(const TFinishRecord &seen, int startNr, int codeNr)
{
    auto command = std::make_unique<TCommand>();
    command->result.kind = TKind::Reassign;
    command->result.seen = seen;
    command->startNr = startNr;
    command->codeNr = codeNr;
    return run(std::move(command));
}

bool TJournalCommands::Move(const TFinishRecord &from, const TFinishRecord &to)
{
    auto command = std::make_unique<TCommand>();
    command->result.kind = TKind::Move;
    command->result.seen = from;
    command->result.seenTo = to;
    return run(std::move(command));
}

bool TJournalCommands::Cancel(const TFinishRecord &seen)
{
    auto command = std::make_unique<TCommand>();
    command->result.kind = TKind::Cancel;
    command->result.seen = seen;
    return run(std::move(command));
}

bool TJournalCommands::Delete(const TFinishRecord &seen)
{
    auto command = std::make_unique<TCommand>();
    command->result.kind = TKind::Delete;
    command->result.seen = seen;
    return run(std::move(command));
}

bool TJournalCommands::run(std::unique_ptr<TCommand> command)
{
    // A second command while one waits is rejected silently: no signal, no text. The caller sees
    // only false.
    if (m_command || !m_journal)
        return false;
    // Giving a new command ends the old failure text; notDoneOver carries the old text so its
    // display can be removed.
    if (!m_notDoneText.isEmpty())
        emit notDoneOver(std::exchange(m_notDoneText, QString()));
    m_waitingText.clear();
    m_command = std::move(command);
    m_since.start();
    m_doneAtOnce = false;
    tryCommand();
    // tryCommand sets m_doneAtOnce only when the first try wrote without waiting. A command that
    // waits returns false here, and its result comes later through finished.
    return m_doneAtOnce;
}

void TJournalCommands::TryNow()
{
    if (!m_command)
        return;
    // The timer is stopped so the retry does not run a second time right after this one.
    m_timer->stop();
    tryCommand();
}

void TJournalCommands::Drop()
{
    m_timer->stop();
    m_command.reset();
    m_waitingText.clear();
    endWaiting();
}

void TJournalCommands::endWaiting()
{
    // Safe to call repeatedly; feeds are resumed only once per hold.
    if (!m_holding)
        return;
    m_holding = false;
    for (const QPointer<TFinishFeed> &feed : std::as_const(m_held))
        if (feed)
            feed->EndPauseBehind();
}

void TJournalCommands::holdFeeds()
{
    if (!m_holding) {
        m_holding = true;
        for (const QPointer<TFinishFeed> &feed : std::as_const(m_held))
            if (feed)
                feed->PauseBehindWaiting();
    }
    // An item before the command that waits for its feed's next try is
    // tried now: the lock it met may be gone, and the command goes next.
    for (const QPointer<TFinishFeed> &feed : std::as_const(m_held))
        if (feed && feed->CountBeforePause() > 0)
            feed->Work();
}

const TFinishFeed *TJournalCommands::feedBefore() const
{
    for (const QPointer<TFinishFeed> &feed : std::as_const(m_held))
        if (feed && feed->CountBeforePause() > 0)
            return feed;
    return nullptr;
}

namespace {

// One write under the lock: the rows are read again there, so what is
// compared with the operator's rows is what the write changes.
void write(TFinishJournal &journal, TJournalCommands::TResult &r, int startNr, int codeNr,
           const std::function<QString(int)> &ownChange)
{
    using TKind = TJournalCommands::TKind;
    using TEnd = TJournalCommands::TEnd;
    journal.CatchUp();
    Transaction tx(journal.FinishLog());
    const TFinishRecord now = journal.Record(r.seen.idNr);
    // A time deleted meanwhile is what "Zeit löschen" wanted.
    if (r.kind == TKind::Delete && now.idNr < 0) {
        r.end = TEnd::Done;
        return;
    }
    if (!sameRow(now, r.seen) || (r.kind == TKind::Move && !sameRow(journal.Record(r.seenTo.idNr), r.seenTo))) {
        r.end = TEnd::Changed;
        // OwnChange lets the window name itself as the cause. For Move, the source row is asked
        // first and the target only if that gives nothing, so a target taken by this window's own
        // punch is still named.
        QString by = ownChange ? ownChange(r.seen.idNr) : QString();
        if (by.isEmpty() && ownChange && r.kind == TKind::Move)
            by = ownChange(r.seenTo.idNr);
        r.text = QStringLiteral(": ")
                 + (by.isEmpty() ? MLTranslate(QStringLiteral("inzwischen von einer anderen Arbeitsstation geändert – "
                                                              "nochmals versuchen"))
                                 : MLTranslate(QStringLiteral("inzwischen %1 vergeben – nochmals versuchen")).arg(by));
        return;
    }
    // r.seen takes the fresh row, so the finished handler compares after with what was really
    // overwritten.
    r.seen = now;
    bool written = true;
    switch (r.kind) {
    case TKind::Reassign: r.after = journal.Reassign(now.idNr, startNr, codeNr); break;
    case TKind::Move:
        written = journal.MoveAssignment(now.idNr, r.seenTo.idNr);
        if (written) {
            r.after = journal.Record(now.idNr);
            r.afterTo = journal.Record(r.seenTo.idNr);
        }
        break;
    case TKind::Cancel:
        written = journal.CancelAssignment(now.idNr);
        if (written)
            r.after = journal.Record(now.idNr);
        break;
    case TKind::Delete: written = journal.Delete(now.idNr); break;
    }
    // tx.commit is skipped here as well as on Changed. Refused sets no text, so it leaves no
    // not-done text behind.
    if (!written) {
        r.end = TEnd::Refused;
        return;
    }
    tx.commit();
    r.end = TEnd::Done;
}

} // namespace

void TJournalCommands::tryCommand()
{
    if (!m_command)
        return;
    if (!m_journal) {
        Drop();
        return;
    }
    TResult &r = m_command->result;
    // Cleared on each try, so a text from an earlier failed try does not survive a later success.
    r.text.clear();
    // The command comes in where it was given: the items the held feeds had
    // taken by then are stored first, those that come later wait behind it.
    holdFeeds();
    const auto waitAgain = [&](const QString &reason) {
        m_waitingText = MLTranslate(What(r.kind)) + QLatin1Char(' ') + MLTranslate(QStringLiteral("wartet"))
                        + (reason.isEmpty() ? QString() : QStringLiteral(": ") + reason);
        emit waiting(m_waitingText);
        m_timer->start(TFinishFeed::LockRetryMs);
    };
    // A lock that outlasted the patience is no longer "tried again soon".
    const auto givenUp = [&](bool locked, const QString &reason) {
        r.end = TEnd::Failed;
        r.text = QStringLiteral(": ")
                 + (locked ? MLTranslate(QStringLiteral("eine andere Arbeitsstation schreibt seit über %1 "
                                                        "Sekunden – bitte nochmals versuchen"))
                                 .arg(m_patienceMs / 1000)
                           : reason);
    };
    // Items a held feed took before the command are waited for as if they were a lock. Their last
    // error becomes the waiting reason; an empty error is treated as a lock when giving up.
    if (const TFinishFeed *before = feedBefore()) {
        const TPunchOutcome &failure = before->LastFailure();
        if (m_since.elapsed() < m_patienceMs) {
            waitAgain(failure.error);
            return;
        }
        givenUp(failure.locked || failure.error.isEmpty(), failure.error);
    } else {
        try {
            // The window's thread never waits for another workstation's lock.
            LockWaitLimit limit(FeedLockWaitMs);
            write(*m_journal, r, m_command->startNr, m_command->codeNr, OwnChange);
        } catch (const SilentAbort &) {
            r.end = TEnd::Failed;
        } catch (const std::exception &e) {
            // Only lock failures are retried, and only within the patience; any other exception
            // ends the command at once.
            if (IsLockFailure(e) && m_since.elapsed() < m_patienceMs) {
                // Tried again soon; what the held feeds take meanwhile waits behind it.
                waitAgain(WriteFailureReason(e));
                return;
            }
            givenUp(IsLockFailure(e), WriteFailureReason(e));
        }
    }
    if (!r.text.isEmpty())
        r.text.prepend(MLTranslate(NotDone(r.kind)));
    // m_command is emptied before finished is emitted, so a slot connected to it can already give
    // the next command without being rejected by run.
    std::unique_ptr<TCommand> command = std::move(m_command);
    const bool waited = !m_waitingText.isEmpty();
    m_waitingText.clear();
    // A command that waited never counts as done at once, even when it was finally written.
    m_doneAtOnce = !waited && r.end == TEnd::Done;
    if (r.end == TEnd::Changed || r.end == TEnd::Failed)
        m_notDoneText = r.text;
    // The command is shown before the feeds held behind it go on.
    emit finished(command->result, waited);
    endWaiting();
}
