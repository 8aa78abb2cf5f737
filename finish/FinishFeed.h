#pragma once

#include "finish/FeedFile.h"
#include "finish/FinishPunches.h"

#include <QObject>
#include <QSet>
#include <QString>

#include <deque>
#include <functional>
#include <memory>

class QTimer;
class TSIV3LeseTreiber;

// How long a store of a feed may wait for another workstation's lock before
// it leaves the item waiting in its feed: the window takes the next press
// meanwhile. The finish window's grid reads with the same patience.
constexpr int FeedLockWaitMs = 25;

// How a feed's item is stored: a plain function of the punch service and the
// item, chosen once as the window is set up.
using TFeedRule = std::function<TPunchOutcome(TFinishPunches &punches, const TFeedItem &item)>;

// The one store of a feed's item: the rule, through punches, with the thread
// waiting for another's lock no longer than FeedLockWaitMs, and every record
// written carrying the item's token (mayBeStored: a try before may have been
// written, its answer lost; the journal is looked at by the token first).
TPunchOutcome StoreFeedItem(TFinishPunches &punches, const TFeedRule &rule, const TFeedEntry &entry, bool mayBeStored);

// The PC clock's rule: a press as the rules say (kept unchecked when they
// fail), a time typed by hand as it is (the operator assigns it in the grid).
TPunchOutcome StoreClockTime(TFinishPunches &punches, const TFeedItem &item);

// How an item is named in the status bar ("Stempel Chip 555, Code 100, 10:30:00").
QString FeedItemText(const TFeedItem &item);

// One way from a device to the finish journal, without a window. Items come
// in (from a driver the feed listens to, or pushed), wait in arrival order,
// and are stored one by one through the feed's rule (a call of
// TFinishPunches); what became of each comes out as a signal. An item that
// cannot be written at all stays at the front of the queue, with the ones
// behind it, and is tried again from a timer (one that waited for another
// workstation's lock soon; while the server is away, as soon as it is back):
// nothing a device delivered is lost, and the thread that pushed never waits
// for the database. Kept in a file (Keep), each item is on the disk before
// Push returns and before anything is told of it (an item stored at once is
// flushed into the file while it is stored), and struck off once stored,
// so the items still waiting are there again when the feed is made anew
// (after a close or a crash). While items wait, the file is looked at every
// KeepCheckMs, held or paused as well: one removed or replaced is written
// anew at once, not when the next item comes.
//
// A finish window owns one feed per source (the PC clock, its station, its
// timing device) and says what the outcomes look like on screen. Held (STOP)
// the items only wait and the count is told; paused (a time being written by
// hand) they wait silently and go on when the pause ends.
class TFinishFeed : public QObject
{
    Q_OBJECT
public:
    explicit TFinishFeed(QObject *parent = nullptr);
    ~TFinishFeed() override;

    // How one item is stored (StoreFeedItem), and the punch service it is
    // stored through (there while the window's tables are open). Without
    // either the items only wait.
    TFeedRule Rule;
    TFinishPunches *Punches = nullptr;

    // Keeps the waiting items in a file of path's kind, the feed's own (in
    // the workstation's folder below path's, TFeedFile::Place): those it
    // holds now (and those of files of the kind whose feed is gone) are
    // taken first (they arrived before anything that comes now).
    void Keep(const QString &path);
    // Takes over the items of files another workstation left (found by
    // TFeedFile::Foreign): written into the feed's own file, theirs
    // removed, then stored as read-back items (their tokens keep an item
    // that was stored before from being stored again). A file a lock holds
    // by now is left alone. Returns how many items were taken.
    int TakeOver(const QStringList &files);
    // Checks that the file still is where it was written (not removed, its
    // folder not replaced); if not, everything waiting is written into a new
    // one, or, where none can be written, counts as not kept (NotKept) and
    // keepFailed says so. True when every waiting item is on the disk.
    bool VerifyKept();
    // Files of the kind of a later format (from a newer Pendrix), left as
    // they are.
    const QStringList &LaterFormatFiles() const { return m_laterFiles; }
    // The waiting items that are not on the disk (the file cannot be
    // written): they are lost with the feed. In arrival order.
    QList<TFeedItem> NotKept() const;
    int NotKeptCount() const { return int(m_unkept.size()); }
    // The folder of the file (the workstation's; where it is not there, the
    // folder above it) and why it cannot be written.
    QString KeepFolder() const;
    const QString &KeepError() const { return m_keepError; }
    // The driver's punches or records come in through its door whenever it
    // says it has some (a queued call: never inside the driver's own pass).
    void ListenTo(TSIV3LeseTreiber &driver);
    void ListenTo(TTimeTreiber &driver);
    // Takes what the driver holds now into the queue (before a restart of the
    // device empties the driver).
    void Collect();

    // An item in at the back; stored at once unless the feed waits. Returns
    // what became of it by then: stored (Stored, or Dropped: not a time),
    // refused by the rules and kept without its runner (Kept), or waiting in
    // the feed (Failed: with waits and the reason when its store was tried,
    // without when items before it wait or the feed does not store now).
    TPunchOutcome Push(const TFeedItem &item);
    // Stores the waiting items now unless the feed is paused or working:
    // only those there when the pass begins; what arrives meanwhile is taken
    // by the next pass.
    void Work();

    void SetHeld(bool held);
    bool Held() const { return m_held; }
    // Pauses nest; the last Resume goes on with what waits.
    void Pause();
    void Resume();
    bool Paused() const { return m_pauses > 0 || m_behind; }
    // A pause behind the items that wait now (a journal command given now
    // comes after them): those are still stored, in their order, unless the
    // feed is held (STOP keeps them for START, as it would without the
    // pause); what arrives later waits until EndPauseBehind. One at a time.
    void PauseBehindWaiting();
    void EndPauseBehind();
    // The items in front of that pause not stored yet.
    int CountBeforePause() const { return int(m_before.size()); }
    // The last failed try of the item at the front (result Failed, why in
    // error); empty once an item was stored after it.
    const TPunchOutcome &LastFailure() const { return m_lastFailure; }
    // A pass is running.
    bool Busy() const { return m_busy; }
    // The pass that ended left items for the next one, which follows at once
    // (after the event loop's turn): a catch-up goes on. What a window shows
    // after the items it stores (the grid on the last of them) waits for the
    // pass after which this is false.
    bool Following() const { return m_following; }

    int Count() const { return int(m_queue.size()); }
    // The items waiting now, in arrival order.
    QList<TFeedEntry> Waiting() const { return QList<TFeedEntry>(m_queue.begin(), m_queue.end()); }
    // The items read back from the file by Keep that are not stored yet.
    int ReadBackCount() const { return int(m_readBack.size()); }

    // Milliseconds before an item that waited for another's lock is tried
    // again, and before one that failed otherwise is.
    static constexpr int LockRetryMs = 250;
    static constexpr int RetryMs = 2000;
    // Milliseconds before items not on the disk are written again.
    static constexpr int KeepRetryMs = 2000;
    // Milliseconds between two looks at the file while items wait in it.
    static constexpr int KeepCheckMs = 250;
    // A pass that has taken SliceMs (at least one item, however long it
    // took) lets the event loop have its turn; the items left follow in the
    // next pass.
    static constexpr int SliceMs = 5;

signals:
    // A pass begins and ends (the window: lamp, grid place, controls).
    void passStarted();
    void passEnded();
    // One item handled: stored, kept without assignment, dropped or failed
    // (an item that still fails when the timer tries it again is not told again).
    void handled(const TPunchOutcome &outcome, const QString &what);
    // Items arrived while the feed is held.
    void waiting(int count);
    // An item came in or left the queue (what a window shows as waiting).
    void queueChanged();
    // An item could not be put on the disk (the first of a row of them):
    // the file's folder and why.
    void keepFailed(const QString &folder, const QString &reason);
    // What was not on the disk is now (or was stored meanwhile).
    void keptAgain();
    // Keep found files of the kind of a later format and left them as they are.
    void laterFormatFound(const QStringList &files);

private:
    void arrived();
    // The item at the front may be stored now (no pause holds it).
    bool frontMayGo() const;
    // storeNow: a pass follows at once (the lines are flushed meanwhile).
    // Returns the token of the last item taken.
    quint64 take(const QList<TFeedItem> &items, bool storeNow);
    // Waits for the flush of the lines taken last; items it may have missed
    // are written again.
    void settleFlush();
    void retryLater(const TPunchOutcome &outcome);
    // Writes the items not on the disk yet, in their order (all that wait,
    // when the file was removed or replaced); false while it cannot.
    bool keepUnkept();
    // Items read back from files of the kind: in front of what waits (they
    // arrived before anything this feed took), each token once.
    bool readBack(QList<TFeedEntry> found);
    void notKept(const QString &reason);
    // The look at the file runs while items wait in a kept feed.
    void watchKeptFile();

    std::deque<TFeedEntry> m_queue;
    std::unique_ptr<TFeedFile> m_file;
    QString m_path;              // the file asked for by Keep
    QSet<quint64> m_unkept;      // tokens of waiting items not on the disk
    QString m_keepError;
    QStringList m_laterFiles;
    QTimer *m_keepRetry;
    QTimer *m_keepCheck;
    QTimer *m_retry;
    int m_tries = 0;        // failed tries of the item at the front
    QSet<quint64> m_readBack; // tokens of the items read back from the file
    // Tokens of items stored while their line could not be struck off (the
    // file was away, or went): found again in a file, they are stored.
    QSet<quint64> m_storedUnstruck;
    bool m_quiet = false;   // a pass the retry timer started
    std::function<QList<TFeedItem>()> m_door;
    bool m_held = false;
    bool m_busy = false;
    bool m_following = false; // the last pass left items to the next one, which follows at once
    int m_passes = 0;
    bool m_flushing = false; // lines taken to be stored at once, not flushed yet
    int m_pauses = 0;
    bool m_behind = false;    // paused behind the items in m_before
    QSet<quint64> m_before;   // tokens of the items that go before that pause
    TPunchOutcome m_lastFailure;
    // The item Push waits for the outcome of, and that outcome once stored.
    quint64 m_pushed = 0;
    TPunchOutcome m_pushedOutcome;
    // Pushes under way: the kept file is watched once they are done, when
    // something still waits (a push mostly stores its item at once).
    int m_pushing = 0;
};
