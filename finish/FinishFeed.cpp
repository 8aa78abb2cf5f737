#include "finish/FinishFeed.h"

#include "core/MLTranslator.h"
#include "core/TableHelpers.h"
#include "devices/SIV3ReadDriv.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/LockWait.h"
#include "platform/OutsideSignals.h"
#include "platform/ServerStatus.h"
#include "platform/SilentAbort.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QTime>
#include <QTimer>

#include <algorithm>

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

TPunchOutcome StoreFeedItem(TFinishPunches &punches, const TFeedRule &rule, const TFeedEntry &entry, bool mayBeStored)
{
    // The thread of the feed never waits for another workstation's lock: a
    // store that would waits in its feed and is tried again.
    LockWaitLimit limit(FeedLockWaitMs);
    punches.SetToken(entry.token, mayBeStored);
    struct Untoken
    {
        TFinishPunches &punches;
        ~Untoken() { punches.SetToken(0, false); }
    } untoken{punches};
    return rule(punches, entry.item);
}

TPunchOutcome StoreClockTime(TFinishPunches &punches, const TFeedItem &item)
{
    const TFinishRecord &record = std::get<TFinishRecord>(item);
    if (record.siCnt & FinishSource::Hand)
        return punches.AppendHandZeit(record);
    return punches.StorePCZeit(record);
}

TFinishFeed::TFinishFeed(QObject *parent) : QObject(parent)
{
    m_retry = new QTimer(this);
    m_retry->setSingleShot(true);
    connect(m_retry, &QTimer::timeout, this, [this] {
        // While the server is away, or refused the login, the next try waits
        // for its return (a login the user asked for).
        if (Database::server().enabled() && !ServerStatus::instance().reachable()) {
            m_retry->start(RetryMs);
            return;
        }
        m_quiet = true;
        arrived();
        m_quiet = false;
    });
    ConnectOutside(&ServerStatus::instance(), &ServerStatus::reachableChanged, this, [this](bool reachable) {
        if (reachable && !m_queue.empty())
            arrived();
    });
    m_keepRetry = new QTimer(this);
    m_keepRetry->setSingleShot(true);
    connect(m_keepRetry, &QTimer::timeout, this, [this] {
        if (!keepUnkept())
            m_keepRetry->start(KeepRetryMs);
    });
    // While items wait in the file, it is looked at now and then, whatever
    // the feed does (held, paused, waiting for a retry): one removed or
    // replaced is written anew (or said) before anybody relies on it, not
    // only when the next item comes.
    m_keepCheck = new QTimer(this);
    m_keepCheck->setInterval(KeepCheckMs);
    connect(m_keepCheck, &QTimer::timeout, this, [this] {
        // A pass writes the file itself and finds it gone by that.
        if (!m_busy && m_file && (m_file->Lost() || !m_file->Intact()))
            keepUnkept();
    });
    connect(this, &TFinishFeed::queueChanged, this, &TFinishFeed::watchKeptFile);
}

void TFinishFeed::watchKeptFile()
{
    if (m_pushing > 0)
        return;
    if (!m_path.isEmpty() && !m_queue.empty()) {
        if (!m_keepCheck->isActive())
            m_keepCheck->start();
    } else {
        m_keepCheck->stop();
    }
}

TFinishFeed::~TFinishFeed()
{
    DropOutsideConnections(this);
    // A file with nothing waiting goes: the next feed of its kind has one
    // file fewer to look at.
    if (m_file && m_queue.empty())
        m_file->Discard();
}

void TFinishFeed::Keep(const QString &path)
{
    if (m_file && path == m_path)
        return; // kept there already
    // A file kept before (of another competition) gives its items to the
    // new one, which holds them once they are written into it.
    std::unique_ptr<TFeedFile> before = std::move(m_file);
    m_path = path;
    QList<TFeedEntry> kept;
    QString error;
    m_file = TFeedFile::Claim(path, kept, &error, &m_laterFiles);
    if (!m_laterFiles.isEmpty())
        emit laterFormatFound(m_laterFiles);
    // What waits in memory already goes into the file behind them.
    for (const TFeedEntry &e : m_queue)
        m_unkept.insert(e.token);
    readBack(kept);
    if (!m_file) {
        notKept(error);
        return;
    }
    watchKeptFile();
    if (!keepUnkept())
        return;
    if (before)
        before->Discard();
    // A file with nothing waiting is emptied of the lines of stored items.
    if (m_queue.empty())
        m_file->Remove(0, true);
}

int TFinishFeed::TakeOver(const QStringList &files)
{
    if (m_path.isEmpty())
        return 0;
    std::vector<std::unique_ptr<TFeedFile>> theirs;
    QList<TFeedEntry> found;
    for (const QString &path : files) {
        auto file = std::make_unique<TFeedFile>(path);
        if (!file->Take())
            continue;
        found += file->Load();
        theirs.push_back(std::move(file));
    }
    const int before = Count();
    if (readBack(found)) {
        for (const TFeedEntry &e : std::as_const(found))
            m_unkept.insert(e.token);
        // On the disk in ours before theirs go: a crash between the two
        // leaves an item in both, and the tokens keep it once.
        if (!keepUnkept())
            theirs.clear(); // theirs stay where they are
        emit queueChanged();
    }
    for (const auto &file : theirs)
        file->Discard();
    if (Count() > before)
        QTimer::singleShot(0, this, [this] { arrived(); });
    return Count() - before;
}

bool TFinishFeed::readBack(QList<TFeedEntry> found)
{
    // Read back twice (from two files of a feed taken over while it was
    // being taken over) or already waiting here, an item counts once.
    QSet<quint64> here;
    for (const TFeedEntry &e : m_queue)
        here.insert(e.token);
    found.removeIf([&](const TFeedEntry &e) { return here.contains(e.token) || m_storedUnstruck.contains(e.token); });
    if (found.isEmpty())
        return false;
    // In arrival order, whichever file or memory they waited in: each goes
    // in front of the first waiting item that arrived after it. One whose
    // moment is not known (kept before moments were) arrived before all
    // that are known; those of one file keep their order.
    std::stable_sort(found.begin(), found.end(),
                     [](const TFeedEntry &a, const TFeedEntry &b) { return a.arrived < b.arrived; });
    // The item at the front may have been tried: it keeps that wherever it goes.
    const quint64 tried = m_tries > 0 && !m_queue.empty() ? m_queue.front().token : 0;
    size_t at = 0;
    for (const TFeedEntry &e : std::as_const(found)) {
        while (at < m_queue.size() && (m_queue[at].arrived == 0 || m_queue[at].arrived < e.arrived))
            ++at;
        m_queue.insert(m_queue.begin() + ptrdiff_t(at), e);
        ++at;
        m_readBack.insert(e.token);
    }
    if (tried != 0 && m_queue.front().token != tried) {
        m_readBack.insert(tried);
        m_tries = 0;
    }
    return true;
}

bool TFinishFeed::VerifyKept()
{
    if (m_path.isEmpty())
        return true;
    if (!m_file || !m_file->Intact() || !m_unkept.isEmpty())
        keepUnkept();
    return m_unkept.isEmpty() && m_file;
}

QList<TFeedItem> TFinishFeed::NotKept() const
{
    QList<TFeedItem> items;
    for (const TFeedEntry &e : m_queue)
        if (m_unkept.contains(e.token))
            items.append(e.item);
    return items;
}

QString TFinishFeed::KeepFolder() const
{
    // The folder of this workstation below the one asked for, or, where it
    // is not there, the deepest of its folders that is: what is in the way
    // (a file in place of a folder, a folder without write rights).
    QString folder = QFileInfo(TFeedFile::Place(m_path)).absolutePath();
    const QString top = QFileInfo(m_path).absolutePath();
    while (folder != top && !QFileInfo::exists(folder) && folder.startsWith(top))
        folder = QFileInfo(folder).absolutePath();
    return folder;
}

void TFinishFeed::notKept(const QString &reason)
{
    const bool first = m_keepError.isEmpty();
    m_keepError = reason.isEmpty() ? QStringLiteral("?") : reason;
    if (!m_keepRetry->isActive())
        m_keepRetry->start(KeepRetryMs);
    if (first)
        emit keepFailed(KeepFolder(), m_keepError);
}

bool TFinishFeed::keepUnkept()
{
    if (m_file && (m_file->Lost() || !m_file->Intact())) {
        // Removed or replaced under us: what it held is nowhere, and all
        // that waits goes into a new file.
        for (const TFeedEntry &e : m_queue)
            m_unkept.insert(e.token);
        m_file.reset();
    }
    if (!m_file) {
        // The folder could not be written (or the file went): claimed now,
        // with the items of feeds gone meanwhile.
        QList<TFeedEntry> found;
        QString error;
        m_file = TFeedFile::Claim(m_path, found, &error);
        if (!m_file) {
            notKept(error);
            return false;
        }
        // The lost file came back with the folder (renamed away and back):
        // what this feed stored meanwhile is struck off there, not taken as
        // waiting again.
        for (const TFeedEntry &e : std::as_const(found))
            if (m_storedUnstruck.contains(e.token))
                m_file->Remove(e.token, false, false);
        // What it holds of feeds gone meanwhile is stored now, not at the next item.
        if (readBack(found)) {
            emit queueChanged();
            QTimer::singleShot(0, this, [this] { arrived(); });
        }
    }
    if (!m_unkept.isEmpty()) {
        QList<TFeedEntry> entries;
        for (const TFeedEntry &e : m_queue)
            if (m_unkept.contains(e.token))
                entries.append(e);
        if (!m_file->Add(entries)) {
            notKept(m_file->Error());
            // Gone again at once: a new one at the next try.
            if (m_file->Lost())
                m_file.reset();
            return false;
        }
        m_unkept.clear();
    }
    if (!m_keepError.isEmpty()) {
        m_keepError.clear();
        m_keepRetry->stop();
        emit keptAgain();
    }
    return true;
}

void TFinishFeed::ListenTo(TSIV3LeseTreiber &driver)
{
    m_door = [d = &driver] { return asItems(d->TakePunches()); };
    connect(&driver, &TAESTreiber::WM_SIDATA, this, [this] {
        take(m_door(), true);
        arrived();
    }, Qt::QueuedConnection);
}

void TFinishFeed::ListenTo(TTimeTreiber &driver)
{
    m_door = [d = &driver] { return asItems(d->TakeRecords()); };
    connect(&driver, &TTimeTreiber::WM_TIMERECORD, this, [this] {
        take(m_door(), true);
        arrived();
    }, Qt::QueuedConnection);
}

void TFinishFeed::Collect()
{
    if (m_door)
        take(m_door(), false);
}

quint64 TFinishFeed::take(const QList<TFeedItem> &items, bool storeNow)
{
    if (items.isEmpty())
        return 0;
    const bool keeping = !m_path.isEmpty();
    QList<TFeedEntry> toFile;
    for (const TFeedItem &item : items) {
        TFeedEntry entry{NewFeedToken(), item, ClockNow().toMSecsSinceEpoch()};
        m_queue.push_back(entry);
        // Behind one that is not on the disk, it waits for that one (their
        // order in the file is their order of arrival).
        if (keeping && (!m_unkept.isEmpty() || !m_file))
            m_unkept.insert(entry.token);
        else if (keeping)
            toFile.append(entry);
    }
    // On the disk or in the journal before it counts as taken: to be stored
    // at once, the items are written and flushed only if the store does not
    // take them (a flush beside the journal's commit makes the two wait for
    // each other on the disk); waiting, they are flushed now.
    const bool flushing = storeNow && Rule && Punches && !m_busy && !Paused() && !m_held;
    if (!toFile.isEmpty()) {
        if (flushing ? m_file->AddUnflushed(toFile) : m_file->Add(toFile))
            m_flushing = m_flushing || flushing;
        else
            for (const TFeedEntry &e : std::as_const(toFile))
                m_unkept.insert(e.token);
    }
    // A file that cannot be written leaves the items waiting in memory:
    // said at once, and written as soon as it can be.
    if (keeping && !m_unkept.isEmpty())
        keepUnkept();
    emit queueChanged();
    return m_queue.back().token;
}

TPunchOutcome TFinishFeed::Push(const TFeedItem &item)
{
    ++m_pushing;
    const struct Pushed
    {
        TFinishFeed &feed;
        ~Pushed()
        {
            if (--feed.m_pushing == 0)
                feed.watchKeptFile();
        }
    } pushed{*this};
    // Nested (a push from inside a pass), the outer push keeps its own.
    const quint64 outer = m_pushed;
    const TPunchOutcome outerOutcome = m_pushedOutcome;
    m_pushed = take({item}, true);
    m_pushedOutcome = {};
    m_pushedOutcome.result = TPunchResult::Failed;
    arrived();
    const TPunchOutcome outcome = m_pushedOutcome;
    m_pushed = outer;
    m_pushedOutcome = outerOutcome;
    return outcome;
}

void TFinishFeed::settleFlush()
{
    if (!m_flushing)
        return;
    m_flushing = false;
    if (!m_file || m_file->Flushed() || m_queue.empty())
        return;
    // The lines may not be on the disk: what still waits is written again.
    for (const TFeedEntry &e : m_queue)
        m_unkept.insert(e.token);
    notKept(m_file->Error());
}

void TFinishFeed::arrived()
{
    if (m_held) {
        settleFlush();
        emit waiting(Count());
        return;
    }
    Work();
    settleFlush();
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

void TFinishFeed::PauseBehindWaiting()
{
    m_behind = true;
    m_before.clear();
    if (!m_held)
        for (const TFeedEntry &e : m_queue)
            m_before.insert(e.token);
}

void TFinishFeed::EndPauseBehind()
{
    if (!m_behind)
        return;
    m_behind = false;
    m_before.clear();
    // Posted, as Resume: the pause ends inside a handler with work of its own.
    if (m_pauses == 0 && !m_queue.empty())
        QTimer::singleShot(0, this, [this] { arrived(); });
}

bool TFinishFeed::frontMayGo() const
{
    return m_pauses == 0 && !m_queue.empty() && (!m_behind || m_before.contains(m_queue.front().token));
}

void TFinishFeed::retryLater(const TPunchOutcome &outcome)
{
    // Soon behind another workstation's lock; a server that does not answer
    // or refused the login is not asked four times a second.
    m_retry->start(outcome.locked ? LockRetryMs : RetryMs);
}

void TFinishFeed::Work()
{
    if (m_busy || !Rule || !Punches || !frontMayGo())
        return;
    m_busy = true;
    m_following = false;
    ++m_passes;
    m_retry->stop();
    emit passStarted();
    const size_t count = m_queue.size();
    size_t done = 0;
    TPunchOutcome outcome;
    // A long queue (after a long outage) goes in slices: between them the
    // window's thread answers its keys and paints.
    QElapsedTimer slice;
    slice.start();
    bool stopped = false;
    bool left = false; // an item left the queue: the list of what waits is told once, after the pass
    for (; done < count; ++done) {
        if (done > 0 && slice.elapsed() >= SliceMs)
            break;
        if (!frontMayGo())
            break; // what is left waits behind the pause
        const TFeedEntry entry = m_queue.front();
        const QString what = FeedItemText(entry.item);
        outcome = {};
        // Read back from the file, an item may have been stored by the
        // program before, just before it ended.
        const bool mayBeStored = m_tries > 0 || m_readBack.contains(entry.token);
        try {
            outcome = StoreFeedItem(*Punches, Rule, entry, mayBeStored);
        } catch (const SilentAbort &) {
            outcome.result = TPunchResult::Failed;
        } catch (const std::exception &e) {
            outcome.result = TPunchResult::Failed;
            outcome.error = WriteFailureReason(e);
        }
        if (entry.token == m_pushed) {
            m_pushedOutcome = outcome;
            // In the journal, the pushed item's line needs no flush.
            if (outcome.result != TPunchResult::Failed && m_flushing && m_file) {
                m_file->Forget();
                m_flushing = false;
            }
        }
        // Nothing is told before the item is on the disk or in the journal.
        settleFlush();
        const bool failed = outcome.result == TPunchResult::Failed;
        // Tried again from the timer, an item that still fails says nothing new.
        const bool told = failed && m_tries > 0 && m_quiet;
        if (failed) {
            ++m_tries;
            m_lastFailure = outcome;
        } else {
            m_tries = 0;
            m_lastFailure = {};
            m_before.remove(entry.token);
            // Items read back while it was stored may have gone in front of it.
            if (!m_queue.empty() && m_queue.front().token == entry.token)
                m_queue.pop_front();
            else
                std::erase_if(m_queue, [&](const TFeedEntry &e) { return e.token == entry.token; });
            m_readBack.remove(entry.token);
            // An item not on the disk needs no strike-off; one whose token
            // the journal holds needs no flush of it (a lost strike-off only
            // makes the item be looked up by its token once more).
            if (m_unkept.remove(entry.token)) {
                // Its line may be in a file that went (the folder renamed
                // away): should the file come back, the item is known as stored.
                m_storedUnstruck.insert(entry.token);
                if (m_unkept.isEmpty() && m_file)
                    keepUnkept();
            } else if (m_file && !m_file->Remove(entry.token, m_queue.empty(), !outcome.tokenKept)
                       && m_file->Lost()) {
                m_storedUnstruck.insert(entry.token);
                keepUnkept(); // what still waits goes into a new file
            }
            left = true;
        }
        if (!told) {
            try {
                emit handled(outcome, what);
            } catch (const SilentAbort &) {
            }
        }
        if (failed) {
            stopped = true;
            break; // it and the ones behind it keep their order for the next pass
        }
    }
    m_busy = false;
    // What arrived during the pass, and what a slice left, is taken by the
    // next one, after the event loop has had its turn.
    m_following = !stopped && !m_queue.empty() && !m_held;
    if (left)
        emit queueChanged();
    emit passEnded();
    if (stopped) {
        retryLater(outcome);
    } else if (m_following) {
        QTimer::singleShot(0, this, [this, pass = m_passes] {
            arrived();
            // No pass came of it (the feed was held or paused meanwhile):
            // the catch-up ends here, and what waited for its end is told.
            if (m_passes == pass && m_following) {
                m_following = false;
                emit passEnded();
            }
        });
    }
}
