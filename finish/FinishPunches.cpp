#include "finish/FinishPunches.h"

#include "core/TableHelpers.h"
#include "devices/SIDecode.h"
#include "devices/TimeDriv.h"
#include "platform/Clock.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"

#include <optional>

namespace {

const QString IdNrF = QStringLiteral("IdNr");

// The operator reads why in German, with what to do.
QString errorText(const std::exception &e) { return WriteFailureReason(e); }

// Another connection holds what the write needs, the database does not
// answer, or the answer to the item's store did not come: the item waits
// for the next try (which looks it up first) and nothing else is written.
bool mustWait(const std::exception &e)
{
    const auto *engine = dynamic_cast<const EngineError *>(&e);
    if (!engine)
        return false;
    switch (engine->code()) {
    case EngineCode::LockFailed:
    case EngineCode::LockedByOther:
    case EngineCode::NotKnown:
    case EngineCode::DriveNotReady: return true;
    default: return false;
    }
}

// Tried again soon: the server is there.
bool isLock(const std::exception &e)
{
    const auto *engine = dynamic_cast<const EngineError *>(&e);
    return engine
           && (engine->code() == EngineCode::LockFailed || engine->code() == EngineCode::LockedByOther
               || engine->code() == EngineCode::NotKnown);
}

// Another workstation changed the runner since the journal read him (his
// start, say), or made the row of his punches the store would have made (on
// the server nothing keeps that out between the look and the write).
bool changedMeanwhile(const std::exception &e, const QString &punchesTable)
{
    const auto *engine = dynamic_cast<const EngineError *>(&e);
    if (!engine)
        return false;
    return engine->code() == EngineCode::RecordChanged
           || (engine->code() == EngineCode::KeyViolation
               && engine->tableName().compare(punchesTable, Qt::CaseInsensitive) == 0);
}

// A record refused by the engine for a key another holds: the item's token
// among them (its record made by a store before, whose commit the server
// did only now).
bool keyViolation(const std::exception &e)
{
    const auto *engine = dynamic_cast<const EngineError *>(&e);
    return engine && engine->code() == EngineCode::KeyViolation;
}

// How often a store refused for another workstation's change is tried
// again at once, as the card desk does: each try reads the runner fresh.
constexpr int MaxStoreAttempts = 8;

// A punch or device record that carries no time of its own.
bool notATime(TWKZeit t) { return t > WKZeitMax; }

} // namespace

TWKZeit DeviceTimeToWKZeit(qint32 timeOfDay, TWKZeit zeroTime)
{
    TWKZeit t = timeOfDay;
    while (t < zeroTime)
        t += WKZeitDay;
    return SubWKZeit(t, zeroTime);
}

TFinishPunches::TFinishPunches(TFinishJournal &journal, TWKZeit zeroTime)
    : TFinishPunches(journal, [zeroTime] { return zeroTime; })
{
}

TFinishPunches::TFinishPunches(TFinishJournal &journal, std::function<TWKZeit()> zeroTime)
    : m_journal(journal), m_zeroTime(std::move(zeroTime)),
      m_cardOwners(std::make_unique<Table>(journal.Folder(), QStringLiteral("Teiln")))
{
    m_cardOwners->open();
}

TFinishPunches::~TFinishPunches() = default;

int TFinishPunches::ownerOf(int card)
{
    if (card <= 0)
        return -1;
    m_cardOwners->refresh();
    if (!m_cardOwners->locate(QStringLiteral("SIKartenNr") + QString::number(m_journal.Stage()), card))
        return -1;
    const Field &startNr = m_cardOwners->fieldByName(QStringLiteral("StartNr"));
    return startNr.isNull() || startNr.asInteger() <= 0 ? -1 : startNr.asInteger();
}

TFinishRecord TFinishPunches::timeRecord(int codeNr, TWKZeit zeit, int siCnt) const
{
    TFinishRecord r;
    r.readTime = ClockNow();
    r.codeNr = codeNr;
    r.zeit = zeit;
    r.siCnt = siCnt;
    return r;
}

TPunchOutcome TFinishPunches::stored(int idNr, bool beep) const
{
    TPunchOutcome o;
    o.result = TPunchResult::Stored;
    o.idNr = idNr;
    o.beep = beep;
    return o;
}

TPunchOutcome TFinishPunches::StoreOrKeep(const TFinishRecord &kept, const std::function<TPunchOutcome()> &store)
{
    // Every record written for the item carries its token, until the call ends.
    struct TokenScope
    {
        TFinishJournal &journal;
        ~TokenScope() { journal.SetToken(0); }
    } scope{m_journal};
    m_journal.SetToken(m_token);
    try {
        // A try before may have been written with its answer lost, or the
        // program ended before it knew: then the item is there, in a record
        // made for it or in one it filled (found by its token), or, written
        // while the journal kept no tokens, as its content.
        // On a file the look and the store are under one write lock: a store
        // of the item that another connection is about to commit is seen.
        // On the server the journal's one record a token and the rows the
        // store changes make a store the server has not yet committed hold
        // this one up until it has.
        std::optional<Transaction> underLock;
        if (m_lookUp && !m_journal.FinishLog().database().isServer())
            underLock.emplace(m_journal.FinishLog());
        const auto done = [&](const TPunchOutcome &o) {
            if (underLock)
                underLock->commit();
            return o;
        };
        if (m_lookUp) {
            if (const int id = m_journal.FindToken(m_token); id >= 0)
                return done(stored(id));
            // A card's punch and a key's moment name one item alone; a device
            // time without card is looked up so only while tokens are not kept
            // (two runners may cross the line in one tenth).
            const bool named = (kept.siKartenNr > 0 && kept.siZeit <= WKZeitMax)
                               || ((kept.siCnt & FinishSource::PCClock) && kept.readTime.isValid());
            if (named || !m_journal.KeepsTokens())
                if (const int id = m_journal.FindContent(kept); id >= 0)
                    return done(stored(id));
        }
        // Its own transaction: all of it or nothing. Refused because another
        // workstation changed the runner meanwhile, it is stored again on
        // what the journal reads afresh, and his change stays. Refused for
        // its token, or changed meanwhile by a store of the same item that
        // was done just now, it is there: that record is the item's.
        for (int attempt = 1;; ++attempt) {
            try {
                return done(store());
            } catch (const std::exception &e) {
                const bool changed = changedMeanwhile(e, QStringLiteral("TeilnZeit"));
                if (changed || keyViolation(e))
                    if (const int id = storedBefore(); id >= 0)
                        return done(stored(id));
                if (!changed || attempt >= MaxStoreAttempts)
                    throw;
                m_journal.ReadAfresh();
            }
        }
    } catch (const std::exception &e) {
        // What the journal's tables read may be gone with the session.
        m_journal.ReadAfresh();
        TPunchOutcome o;
        o.error = errorText(e);
        if (mustWait(e)) {
            o.result = TPunchResult::Failed;
            o.waits = true;
            o.locked = isLock(e);
            return o;
        }
        TFinishRecord r = kept;
        r.idNr = -1;
        // Not the runner's time: the journal shows it unassigned and why.
        r.fCode = FinishCode::NotAssigned;
        try {
            o.idNr = m_journal.Append(r);
            o.result = TPunchResult::Kept;
        } catch (const std::exception &again) {
            if (keyViolation(again))
                if (const int id = storedBefore(); id >= 0)
                    return stored(id);
            o.result = TPunchResult::Failed;
            o.error = errorText(again);
            o.waits = mustWait(again);
            o.locked = isLock(again);
        }
        return o;
    }
}

int TFinishPunches::storedBefore()
{
    if (m_token == 0)
        return -1;
    // Read afresh, outside the store's transaction (gone with its failure).
    m_journal.ReadAfresh();
    return m_journal.FindToken(m_token);
}

TPunchOutcome TFinishPunches::guarded(const TFinishRecord &fallback, const std::function<TPunchOutcome()> &work)
{
    TFinishRecord kept = fallback;
    kept.startNr = -1;
    return StoreOrKeep(kept, work);
}

TPunchOutcome TFinishPunches::StorePCZeit(const TFinishRecord &record)
{
    TPunchOutcome o = StoreOrKeep(record, [&] { return stored(m_journal.Store(record).idNr); });
    // The record written (stored or kept unassigned) carries the item's
    // token when the journal has the field for it.
    o.tokenKept = m_token != 0 && o.result != TPunchResult::Failed && o.idNr >= 0
                  && m_journal.FinishLog().fieldIndex(QStringLiteral("Kennung")) >= 0;
    return o;
}

TPunchOutcome TFinishPunches::AppendHandZeit(const TFinishRecord &record)
{
    return StoreOrKeep(record, [&] { return stored(m_journal.Append(record)); });
}

// Backwards from the newest record: everything after the last record that
// belongs to somebody is still free, and the oldest free time of the code is
// the one the next runner of that code crossed the line at.
int TFinishPunches::OldestFreeTime(int codeNr)
{
    Table &log = m_journal.FinishLog();
    log.refresh();
    int chosen = -1;
    for (log.last(); !log.isEmpty() && !log.bof(); log.prior()) {
        const TFinishRecord r = TFinishJournal::RecordOf(log);
        if (r.startNr > 0 || r.siKartenNr > 0)
            break;
        if (r.zeit <= WKZeitMax && r.codeNr == codeNr)
            chosen = r.idNr;
    }
    return chosen;
}

int TFinishPunches::OldestWaitingStart(int codeNr)
{
    Table &log = m_journal.FinishLog();
    log.refresh();
    int chosen = -1;
    for (log.last(); !log.isEmpty() && !log.bof(); log.prior()) {
        const TFinishRecord r = TFinishJournal::RecordOf(log);
        if (r.codeNr != codeNr)
            continue;
        if (r.zeit <= WKZeitMax)
            break;
        if (r.startNr > 0)
            chosen = r.idNr;
    }
    return chosen;
}

TPunchOutcome TFinishPunches::AssignStempel(const TOnlineStempel &punch)
{
    return AssignStempelAtStation(punch, false);
}

TPunchOutcome TFinishPunches::AssignStempelAtStation(const TOnlineStempel &punch, bool startPoint)
{
    const TWKZeit t = DeviceTimeToWKZeit(punch.Time, m_zeroTime());
    if (notATime(t))
        return {};
    const int code = startPoint ? 1 : punch.Code;
    const int card = punch.CardNumber;
    // The punch waits as a card punch without a time.
    TFinishRecord waiting;
    waiting.codeNr = code;
    waiting.siZeit = t;
    waiting.siKartenNr = card;
    waiting.siCnt = 0;
    return guarded(waiting, [&] {
        Table &log = m_journal.FinishLog();
        // What others changed is read before the transaction opens.
        m_journal.CatchUp();
        Transaction tx(log);
        log.refresh();
        // A time that got this card's runner already (typed in the grid) takes the punch time.
        if (card > 0
            && log.locate({QStringLiteral("SIKartenNr"), QStringLiteral("CodeNr"), QStringLiteral("SIZeit")},
                          {card, code, WKZeitNone})) {
            TFinishRecord r = TFinishJournal::RecordOf(log);
            r.siZeit = t;
            m_journal.Update(r);
            tx.commit();
            return stored(r.idNr);
        }
        const int owner = ownerOf(card);
        if (startPoint) {
            // The card's start record after the last timed start takes the punch time.
            log.refresh();
            for (log.last(); !log.isEmpty() && !log.bof(); log.prior()) {
                TFinishRecord r = TFinishJournal::RecordOf(log);
                if (r.zeit <= WKZeitMax && r.codeNr == 1)
                    break;
                if (card > 0 && r.siKartenNr == card && r.codeNr == 1) {
                    r.siZeit = t;
                    m_journal.Update(r);
                    tx.commit();
                    return stored(r.idNr);
                }
            }
        } else if (owner > 0) {
            const int id = OldestFreeTime(code);
            TFinishRecord r = id >= 0 ? m_journal.Record(id) : TFinishRecord{};
            if (r.idNr >= 0) {
                r.siZeit = t;
                r.siKartenNr = card;
                r.siCnt = (r.siCnt < 0 ? 0 : r.siCnt) | FinishSource::CardMatched;
                r.startNr = owner;
                r = m_journal.Store(r);
                tx.commit();
                return stored(r.idNr);
            }
        }
        TFinishRecord r = waiting;
        r.startNr = owner;
        const int id = m_journal.Append(r);
        tx.commit();
        return stored(id);
    });
}

TPunchOutcome TFinishPunches::AppendStempelZeit(const TOnlineStempel &punch, bool startPoint, int presetStartNr)
{
    const TWKZeit t = DeviceTimeToWKZeit(punch.Time, m_zeroTime());
    if (notATime(t))
        return {};
    using namespace FinishSource;
    TFinishRecord r = timeRecord(startPoint ? 1 : punch.Code, t, Device | CodeKnown | (startPoint ? Start : 0));
    if (presetStartNr > 0) {
        r.startNr = presetStartNr;
        r.siCnt |= PresetStartNr;
    }
    TPunchOutcome o = guarded(r, [&] { return stored(r.startNr > 0 ? m_journal.Store(r).idNr : m_journal.Append(r)); });
    o.beep = o.result != TPunchResult::Failed;
    o.clearPreset = presetStartNr > 0 && o.result != TPunchResult::Failed;
    return o;
}

TPunchOutcome TFinishPunches::AppendStationZeit(const TOnlineStempel &punch, bool startPoint, int presetStartNr)
{
    const TWKZeit t = DeviceTimeToWKZeit(punch.Time, m_zeroTime());
    TPunchOutcome o;
    if (notATime(t)) {
        o.beep = true;
        return o;
    }
    using namespace FinishSource;
    const int code = startPoint ? 1 : punch.Code;
    TFinishRecord r = timeRecord(code, t, Device | CodeKnown | (startPoint ? Start : 0));
    if (startPoint && presetStartNr <= 0) {
        o = guarded(r, [&] {
            // What others changed is read before the transaction opens.
            m_journal.CatchUp();
            Transaction tx(m_journal.FinishLog());
            const int id = OldestWaitingStart(code);
            TFinishRecord waiting = id >= 0 ? m_journal.Record(id) : TFinishRecord{};
            if (waiting.idNr < 0) {
                const int appended = m_journal.Append(r);
                tx.commit();
                return stored(appended);
            }
            // The start impulse is the start time of the runner who punched at the start.
            waiting.zeit = t;
            waiting.siCnt = (waiting.siCnt < 0 ? 0 : waiting.siCnt) | Start;
            waiting = m_journal.Store(waiting);
            tx.commit();
            return stored(waiting.idNr);
        });
    } else {
        if (presetStartNr > 0) {
            r.startNr = presetStartNr;
            r.siCnt |= PresetStartNr;
        }
        o = guarded(r, [&] { return stored(r.startNr > 0 ? m_journal.Store(r).idNr : m_journal.Append(r)); });
        o.clearPreset = o.result != TPunchResult::Failed;
    }
    o.beep = true;
    return o;
}

TPunchOutcome TFinishPunches::StoreStempelAsZeit(const TOnlineStempel &punch, bool startPoint)
{
    const TWKZeit t = DeviceTimeToWKZeit(punch.Time, m_zeroTime());
    TPunchOutcome o;
    if (notATime(t)) {
        o.beep = true;
        return o;
    }
    using namespace FinishSource;
    TFinishRecord r = timeRecord(startPoint ? 1 : punch.Code, t,
                                 Device | CodeKnown | CardMatched | (startPoint ? Start : 0));
    r.siZeit = t;
    r.siKartenNr = punch.CardNumber;
    o = guarded(r, [&] {
        TFinishRecord own = r;
        own.startNr = ownerOf(punch.CardNumber);
        return stored(m_journal.Store(own).idNr);
    });
    o.beep = true;
    return o;
}

TPunchOutcome TFinishPunches::AppendDeviceZeit(const TTimeOnlineStempel &record, int codeNr, int presetStartNr)
{
    const TWKZeit t = DeviceTimeToWKZeit(record.Time, m_zeroTime());
    if (notATime(t))
        return {};
    using namespace FinishSource;
    const bool start = record.Kind % 2 == 1;
    TFinishRecord r = timeRecord(start ? 1 : codeNr, t, Device | CodeKnown | (start ? Start : 0));
    const int startNr = record.Bib < 0 ? presetStartNr : record.Bib;
    if (record.Bib > 0)
        r.siCnt |= StartNrWithTime;
    else if (startNr > 0)
        r.siCnt |= PresetStartNr;
    if (startNr > 0)
        r.startNr = startNr;
    TPunchOutcome o = guarded(r, [&] { return stored(r.startNr > 0 ? m_journal.Store(r).idNr : m_journal.Append(r)); });
    o.beep = o.result != TPunchResult::Failed;
    o.clearPreset = startNr > 0 && o.result != TPunchResult::Failed;
    return o;
}

TPunchOutcome TFinishPunches::AppendDeviceZeitSI(const TTimeOnlineStempel &record, int stationCode, int presetStartNr)
{
    const TWKZeit t = DeviceTimeToWKZeit(record.Time, m_zeroTime());
    TPunchOutcome o;
    if (notATime(t)) {
        o.beep = o.clearPreset = true;
        return o;
    }
    using namespace FinishSource;
    const bool start = record.Kind % 2 == 1;
    const int startNr = record.Bib < 0 ? presetStartNr : record.Bib;
    TFinishRecord r = timeRecord(stationCode, t, Device | CodeKnown | (start ? Start : 0));
    o = guarded(r, [&] {
        Table &log = m_journal.FinishLog();
        // What others changed is read before the transaction opens.
        m_journal.CatchUp();
        Transaction tx(log);
        if (start) {
            // A start record made by the card's punch at the start waits for this impulse.
            TFinishRecord waiting;
            if (startNr <= 0) {
                const int id = OldestWaitingStart(1);
                if (id >= 0)
                    waiting = m_journal.Record(id);
            } else {
                log.refresh();
                if (log.locate({QStringLiteral("StartNr"), QStringLiteral("CodeNr")}, {startNr, 1})) {
                    const TFinishRecord found = TFinishJournal::RecordOf(log);
                    if (found.siZeit <= WKZeitMax && found.zeit > WKZeitMax)
                        waiting = found;
                }
            }
            if (waiting.idNr >= 0) {
                waiting.zeit = t;
                waiting.siCnt = (waiting.siCnt < 0 ? 0 : waiting.siCnt) | Start;
                waiting = m_journal.Store(waiting);
                tx.commit();
                return stored(waiting.idNr);
            }
        }
        TFinishRecord own = r;
        int id;
        if (startNr > 0) {
            own.startNr = startNr;
            own.siCnt |= PresetStartNr;
            id = m_journal.Store(own).idNr;
        } else {
            id = m_journal.Append(own);
        }
        tx.commit();
        return stored(id);
    });
    o.beep = true;
    o.clearPreset = o.result != TPunchResult::Failed;
    return o;
}
