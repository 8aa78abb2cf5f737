#pragma once

#include "finish/FinishPunches.h"

#include "devices/SIDecode.h"
#include "devices/TimeDriv.h"

#include <QObject>
#include <QString>

#include <deque>
#include <functional>
#include <variant>

class TSIV3LeseTreiber;

// What reaches the finish journal from a device: a SportIdent punch, a
// timing device's record, or a time the operator took with the PC clock.
using TFeedItem = std::variant<TOnlineStempel, TTimeOnlineStempel, TFinishRecord>;

// How an item is named in the status bar ("Stempel Chip 555, Code 100, 10:30:00").
QString FeedItemText(const TFeedItem &item);

// One way from a device to the finish journal, without a window. Items come
// in (from a driver the feed listens to, or pushed), wait in arrival order,
// and are stored one by one through the feed's rule (a call of
// TFinishPunches); what became of each comes out as a signal. An item that
// cannot be written at all stays at the front of the queue, with the ones
// behind it, for the next pass: nothing a device delivered is lost.
//
// A finish window owns one feed per source (the PC clock, its station, its
// timing device) and says what the outcomes look like on screen. Held (STOP)
// the items only wait and the count is told; paused (a time being written by
// hand) they wait silently and go on when the pause ends.
class TFinishFeed : public QObject
{
    Q_OBJECT
public:
    using TRule = std::function<TPunchOutcome(const TFeedItem &item)>;

    explicit TFinishFeed(QObject *parent = nullptr);
    ~TFinishFeed() override;

    // How one item is stored. Without a rule the items only wait.
    TRule Rule;

    // The driver's punches or records come in through its door whenever it
    // says it has some (a queued call: never inside the driver's own pass).
    void ListenTo(TSIV3LeseTreiber &driver);
    void ListenTo(TTimeTreiber &driver);
    // Takes what the driver holds now into the queue (before a restart of the
    // device empties the driver).
    void Collect();

    // An item in at the back; stored at once unless the feed waits.
    void Push(const TFeedItem &item);
    // Stores the waiting items now unless the feed is paused or working:
    // only those there when the pass begins; what arrives meanwhile is taken
    // by the next pass.
    void Work();

    void SetHeld(bool held);
    bool Held() const { return m_held; }
    // Pauses nest; the last Resume goes on with what waits.
    void Pause();
    void Resume();
    bool Paused() const { return m_pauses > 0; }
    // A pass is running.
    bool Busy() const { return m_busy; }

    int Count() const { return int(m_queue.size()); }
    const std::deque<TFeedItem> &Queue() const { return m_queue; }
    void Clear() { m_queue.clear(); }

signals:
    // A pass begins and ends (the window: lamp, grid place, controls).
    void passStarted();
    void passEnded();
    // One item handled: stored, kept without assignment, dropped or failed.
    void handled(const TPunchOutcome &outcome, const QString &what);
    // Items arrived while the feed is held.
    void waiting(int count);

private:
    void arrived();
    void take(const QList<TFeedItem> &items);

    std::deque<TFeedItem> m_queue;
    std::function<QList<TFeedItem>()> m_door;
    bool m_held = false;
    bool m_busy = false;
    int m_pauses = 0;
};
