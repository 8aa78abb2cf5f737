#include "finish/FinishFeed.h"

#include "core/MLTranslator.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/SilentAbort.h"

#include <QTime>
#include <QTimer>

namespace {

QString clockText(qint32 time, const QString &format)
{
    return QTime::fromMSecsSinceStartOfDay(time * 100).toString(format);
}

QString punchText(const TOnlineStempel &punch)
{
    QString text = MLTranslate(QStringLiteral("Stempel")) + QLatin1Char(' ');
    if (punch.TRecord != 0xFF && punch.CardNumber > 0)
        text += MLTranslate(QStringLiteral("Chip")) + QLatin1Char(' ') + QString::number(punch.CardNumber) + QStringLiteral(", ");
    text += MLTranslate(QStringLiteral("Code")) + QLatin1Char(' ') + QString::number(punch.Code);
    if (punch.Time >= 0 && punch.Time < WKZeitDay)
        text += QStringLiteral(", ") + clockText(punch.Time, QStringLiteral("HH:mm:ss"));
    return text;
}

QString deviceText(const TTimeOnlineStempel &record)
{
    QString text = MLTranslate(record.Kind % 2 == 1 ? QStringLiteral("Startzeit") : QStringLiteral("Zielzeit"));
    if (record.Bib > 0)
        text += QLatin1Char(' ') + MLTranslate(QStringLiteral("Stnr")) + QLatin1Char(' ') + QString::number(record.Bib);
    if (record.Time >= 0 && record.Time < WKZeitDay)
        text += QLatin1Char(' ') + clockText(record.Time, QStringLiteral("HH:mm:ss,z")).left(10);
    return text;
}

QString clockRecordText(const TFinishRecord &record)
{
    QString text = MLTranslate(QStringLiteral("Zeit"));
    if (record.startNr > 0)
        text += QLatin1Char(' ') + MLTranslate(QStringLiteral("Stnr")) + QLatin1Char(' ') + QString::number(record.startNr);
    return text;
}

template <typename T> QList<TFeedItem> asItems(const QList<T> &list)
{
    QList<TFeedItem> items;
    items.reserve(list.size());
    for (const T &one : list)
        items.append(one);
    return items;
}

} // namespace

QString FeedItemText(const TFeedItem &item)
{
    if (const auto *punch = std::get_if<TOnlineStempel>(&item))
        return punchText(*punch);
    if (const auto *record = std::get_if<TTimeOnlineStempel>(&item))
        return deviceText(*record);
    return clockRecordText(std::get<TFinishRecord>(item));
}

TFinishFeed::TFinishFeed(QObject *parent) : QObject(parent) {}

TFinishFeed::~TFinishFeed() = default;

void TFinishFeed::ListenTo(TSIV3LeseTreiber &driver)
{
    m_door = [d = &driver] { return asItems(d->TakePunches()); };
    connect(&driver, &TAESTreiber::WM_SIDATA, this, [this] {
        Collect();
        arrived();
    }, Qt::QueuedConnection);
}

void TFinishFeed::ListenTo(TTimeTreiber &driver)
{
    m_door = [d = &driver] { return asItems(d->TakeRecords()); };
    connect(&driver, &TTimeTreiber::WM_TIMERECORD, this, [this] {
        Collect();
        arrived();
    }, Qt::QueuedConnection);
}

void TFinishFeed::Collect()
{
    if (m_door)
        take(m_door());
}

void TFinishFeed::take(const QList<TFeedItem> &items)
{
    for (const TFeedItem &item : items)
        m_queue.push_back(item);
}

void TFinishFeed::Push(const TFeedItem &item)
{
    m_queue.push_back(item);
    arrived();
}

void TFinishFeed::arrived()
{
    if (m_held) {
        emit waiting(Count());
        return;
    }
    Work();
}

void TFinishFeed::SetHeld(bool held) { m_held = held; }

void TFinishFeed::Pause() { ++m_pauses; }

void TFinishFeed::Resume()
{
    if (m_pauses > 0)
        --m_pauses;
    // Posted: the pause ends inside a handler that has its own work to finish.
    if (m_pauses == 0 && !m_queue.empty())
        QTimer::singleShot(0, this, [this] { arrived(); });
}

void TFinishFeed::Work()
{
    if (m_busy || Paused() || !Rule || m_queue.empty())
        return;
    m_busy = true;
    emit passStarted();
    const size_t count = m_queue.size();
    size_t done = 0;
    for (; done < count; ++done) {
        const TFeedItem &item = m_queue.front();
        const QString what = FeedItemText(item);
        TPunchOutcome outcome;
        try {
            outcome = Rule(item);
        } catch (const SilentAbort &) {
            outcome.result = TPunchResult::Failed;
        } catch (const std::exception &e) {
            outcome.result = TPunchResult::Failed;
            outcome.error = QString::fromLocal8Bit(e.what());
        }
        if (outcome.result != TPunchResult::Failed)
            m_queue.pop_front();
        try {
            emit handled(outcome, what);
        } catch (const SilentAbort &) {
        }
        if (outcome.result == TPunchResult::Failed)
            break; // it and the ones behind it keep their order for the next pass
    }
    m_busy = false;
    emit passEnded();
    // What arrived during the pass is taken by the next one, after the event
    // loop has had its turn.
    if (done == count && !m_queue.empty() && !m_held)
        QTimer::singleShot(0, this, [this] { arrived(); });
}
