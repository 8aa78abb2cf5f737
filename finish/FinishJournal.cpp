#include "finish/FinishJournal.h"

#include "core/MLTranslator.h"
#include "core/PXWKZeiten.h"
#include "core/RecordInit.h"
#include "core/TableDefs.h"
#include "core/TableHelpers.h"
#include "core/TeilnZeitSatz.h"
#include "core/TimeTexts.h"
#include "platform/ChangeStamp.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/FieldAdding.h"
#include "platform/KeyDrawing.h"
#include "platform/Table.h"

#include <algorithm>
#include <stdexcept>

namespace {

QString stageField(const char *name, int stage) { return QLatin1String(name) + QString::number(stage); }

int intOr(const Table &t, const QString &field, int otherwise)
{
    const Field &f = t.fieldByName(field);
    return f.isNull() ? otherwise : f.asInteger();
}

const QString TokenF = QStringLiteral("Kennung");

// The fields added to the journal since competitions were first made (the
// token of an item) and the look-ups by card punch, by participant and timing
// point and by token: a competition made before they existed gets them when
// its journal is first used.
void ensureJournalLayout(const QString &folder)
{
    try {
        Database &db = Database::open(folder);
        const TableDef &current = *FindTableDef(QStringLiteral("FinishLog"));
        TableDef stored = db.tableDef(QStringLiteral("FinishLog"));
        for (const FieldDef &field : current.fields)
            if (!stored.findField(field.name))
                AddTableField(db, QStringLiteral("FinishLog"), field);
        stored = db.tableDef(QStringLiteral("FinishLog"));
        for (const IndexDef &index : current.indexes)
            if (!stored.findIndex(index.name) && std::all_of(index.fields.begin(), index.fields.end(), [&](const QString &f) {
                    return stored.findField(f) != nullptr;
                }))
                db.addIndex(QStringLiteral("FinishLog"), index);
    } catch (const std::exception &) {
        // Another workstation holds the table: the look-ups only take longer,
        // and without the token field a lost answer cannot be looked up.
    }
}

} // namespace

TFinishRecord PCClockRecord(TWKZeit time, int startNr, int codeNr, const QDateTime &now)
{
    TFinishRecord r;
    r.readTime = now;
    r.zeit = time;
    r.siCnt = FinishSource::PCClock;
    if (startNr > 0) {
        r.startNr = startNr;
        r.siCnt |= FinishSource::StartNrWithTime;
    }
    if (codeNr > 0) {
        r.codeNr = codeNr;
        r.siCnt |= FinishSource::CodeKnown;
    }
    return r;
}

QString FinishCodeText(int fCode)
{
    if (fCode == FinishCode::NotAssigned)
        return QStringLiteral("*** ")
               + MLTranslate(QStringLiteral("Zeit ohne Zuordnung gespeichert: beim Teilnehmer nicht eingetragen"));
    return FinishInputErrorText(fCode);
}

TFinishRowColour FinishRowColour(int fCode, int siCnt)
{
    if (fCode >= 1 && fCode <= 49)
        return TFinishRowColour::Error;
    if (fCode >= 50)
        return TFinishRowColour::Warning;
    return (siCnt & FinishSource::Start) ? TFinishRowColour::Start : TFinishRowColour::Normal;
}

QString FinishTimeText(TWKZeit time, bool absolute, TWKZeit zeroTime, int format)
{
    if (time < 0)
        return {};
    return WKZeitToClockOrStr(time, format, absolute, zeroTime);
}

struct TFinishJournal::Tables
{
    explicit Tables(const QString &folder)
        : log(folder, QStringLiteral("FinishLog")), teiln(folder, QStringLiteral("Teiln")),
          kat(folder, QStringLiteral("Kat")), bahnen(folder, QStringLiteral("Bahnen")),
          bahnTeil(folder, QStringLiteral("BahnTeil")), bahnPosten(folder, QStringLiteral("BahnPosten")),
          teilnZeit(folder, QStringLiteral("TeilnZeit"))
    {
        teiln.setIndexName(QStringLiteral("StartNr"));
        bahnTeil.setIndexName(QStringLiteral("TbNr"));
        bahnPosten.setIndexName(QStringLiteral("PNr"));
        for (Table *t : {&log, &teiln, &kat, &bahnen, &bahnTeil, &bahnPosten, &teilnZeit})
            t->open();
        times.KeepCourseView = false;
    }
    Table log, teiln, kat, bahnen, bahnTeil, bahnPosten, teilnZeit;
    TTeilnZeitSatz times;
    // The runner whose times the check of the record being stored has just
    // loaded and saved: his course is in `times` and the cursor on him.
    struct Checked
    {
        int startNr = -1;
        Bookmark row = 0;
    } checked;
    // The database as the last store here left it: when nobody wrote since,
    // the journal's and the runners' cursors are current.
    DataChangeStamp seen;
};

TFinishJournal::TFinishJournal(const QString &wkFolder, int stage) : m_folder(wkFolder), m_stage(std::max(1, stage))
{
    ensureJournalLayout(wkFolder);
    d = std::make_unique<Tables>(wkFolder);
    // The journal's numbers are drawn from a counter of the server (none on
    // a file): made now, outside every transaction.
    PrepareKeyDrawing(d->log, QStringLiteral("IdNr"));
}

TFinishJournal::~TFinishJournal() = default;

Table &TFinishJournal::FinishLog() { return d->log; }

TFinishRecord TFinishJournal::readRecord(const Table &log)
{
    TFinishRecord r;
    r.idNr = intOr(log, QStringLiteral("IdNr"), -1);
    const Field &read = log.fieldByName(QStringLiteral("SILesezeit"));
    // 0 is the journal's "not known".
    r.readTime = read.isNull() || read.asFloat() == 0.0 ? QDateTime() : read.asDateTime();
    r.siCnt = intOr(log, QStringLiteral("SICnt"), -1);
    r.startNr = intOr(log, QStringLiteral("StartNr"), -1);
    r.codeNr = intOr(log, QStringLiteral("CodeNr"), -1);
    r.zeit = intOr(log, QStringLiteral("Zeit"), WKZeitNone);
    r.bahnNr = intOr(log, QStringLiteral("BahnNr"), -1);
    r.tbNr = intOr(log, QStringLiteral("TbNr"), -1);
    r.pNr = intOr(log, QStringLiteral("PNr"), -1);
    r.fCode = intOr(log, QStringLiteral("FCode"), -1);
    r.siKartenNr = intOr(log, QStringLiteral("SIKartenNr"), -1);
    r.siZeit = intOr(log, QStringLiteral("SIZeit"), WKZeitNone);
    if (log.fieldIndex(TokenF) >= 0 && !log.fieldByName(TokenF).isNull())
        r.token = log.fieldByName(TokenF).asLargeInt();
    return r;
}

void TFinishJournal::writeRecord(Table &log, const TFinishRecord &r)
{
    if (r.readTime.isValid())
        log.fieldByName(QStringLiteral("SILesezeit")).setAsDateTime(r.readTime);
    log.setValue(QStringLiteral("SICnt"), r.siCnt);
    log.setValue(QStringLiteral("StartNr"), r.startNr);
    log.setValue(QStringLiteral("CodeNr"), r.codeNr);
    log.setValue(QStringLiteral("Zeit"), r.zeit);
    log.setValue(QStringLiteral("BahnNr"), r.bahnNr);
    log.setValue(QStringLiteral("TbNr"), r.tbNr);
    log.setValue(QStringLiteral("PNr"), r.pNr);
    log.setValue(QStringLiteral("FCode"), r.fCode);
    log.setValue(QStringLiteral("SIKartenNr"), r.siKartenNr);
    log.setValue(QStringLiteral("SIZeit"), r.siZeit);
    if (r.token != 0 && log.fieldIndex(TokenF) >= 0)
        log.setValue(TokenF, r.token);
}

int TFinishJournal::Append(TFinishRecord record)
{
    Table &log = d->log;
    Transaction tx(log);
    try {
        log.append();
        InitFinishLogDefaults(log);
        record.idNr = DrawKey(log, QStringLiteral("IdNr"), 1);
        log.setValue(QStringLiteral("IdNr"), record.idNr);
        if (record.token == 0)
            record.token = m_token;
        writeRecord(log, record);
        log.post();
    } catch (...) {
        // A record left in insert state would be posted with the next append.
        if (log.state() != TableState::Browse)
            log.cancel();
        throw;
    }
    tx.commit();
    return record.idNr;
}

void TFinishJournal::Update(const TFinishRecord &record)
{
    Table &log = d->log;
    log.refresh();
    Transaction tx(log);
    if (!log.locate(QStringLiteral("IdNr"), record.idNr))
        throw DatabaseError(QStringLiteral("Der Eintrag wurde inzwischen gelöscht."), log.tableName());
    try {
        log.edit();
        writeRecord(log, record);
        log.post();
    } catch (...) {
        if (log.state() != TableState::Browse)
            log.cancel();
        throw;
    }
    tx.commit();
}

TFinishRecord TFinishJournal::Record(int idNr) const
{
    d->log.refresh();
    if (!d->log.locate(QStringLiteral("IdNr"), idNr))
        return {};
    return readRecord(d->log);
}

int TFinishJournal::FindToken(qint64 token)
{
    Table &log = d->log;
    if (token == 0 || log.fieldIndex(TokenF) < 0)
        return -1;
    log.refresh();
    if (!log.locate(TokenF, token))
        return -1;
    return intOr(log, QStringLiteral("IdNr"), -1);
}

bool TFinishJournal::locateTeiln(int startNr)
{
    return startNr > 0 && d->teiln.locate(QStringLiteral("StartNr"), startNr);
}

int TFinishJournal::courseOfTeiln()
{
    const Field &katNr = d->teiln.fieldByName(QStringLiteral("KatNr"));
    if (katNr.isNull() || !d->kat.locate(QStringLiteral("KatNr"), katNr.asInteger()))
        return -1;
    const int course = intOr(d->kat, stageField("BahnNr", m_stage), -1);
    if (course <= 0 || !d->bahnen.locate(QStringLiteral("BahnNr"), course))
        return -1;
    return course;
}

bool TFinishJournal::HasCourse(int startNr) { return locateTeiln(startNr) && courseOfTeiln() > 0; }

TWKZeit TFinishJournal::GetStartZeit(int startNr, bool *mass)
{
    bool isMass = false;
    TWKZeit start = WKZeitNone;
    if (locateTeiln(startNr))
        start = GetStartTime(d->teiln, d->bahnen, isMass, m_stage, d->kat);
    if (mass)
        *mass = isMass;
    return start;
}

void TFinishJournal::writeTimes(TWKZeit start, TWKZeit finish)
{
    Table &teiln = d->teiln;
    teiln.edit();
    teiln.setValue(stageField("Start", m_stage), start);
    teiln.setValue(stageField("Ziel", m_stage), finish);
    teiln.setValue(stageField("Zeit", m_stage), SubWKZeit(finish, start));
    teiln.post();
}

void TFinishJournal::CheckRecord(TFinishRecord &r)
{
    using namespace FinishSource;
    r.bahnNr = r.tbNr = r.pNr = -1;
    r.fCode = FinishCode::Unchecked;
    if (r.codeNr == 1)
        r.siCnt |= Start;
    else if (r.siCnt & Start)
        r.siCnt -= Start;
    if (r.startNr <= 0)
        return;
    if (r.codeNr <= 0) {
        r.fCode = FinishCode::NoCode;
        return;
    }
    if (!locateTeiln(r.startNr)) {
        r.fCode = FinishCode::UnknownStartNr;
        return;
    }
    Table &teiln = d->teiln;
    const int card = intOr(teiln, stageField("SIKartenNr", m_stage), -1);
    if (r.siCnt & Start) {
        bool mass = false;
        GetStartTime(teiln, d->bahnen, mass, m_stage, d->kat);
        if (mass) {
            r.fCode = FinishCode::MassStart;
            return;
        }
        // A runner who has his finish already gets the run time that goes
        // with the new start.
        const TWKZeit finish = intOr(teiln, stageField("Ziel", m_stage), WKZeitNone);
        teiln.edit();
        teiln.setValue(stageField("Start", m_stage), r.zeit);
        teiln.setValue(stageField("Zeit", m_stage), SubWKZeit(finish, r.zeit));
        teiln.post();
        r.fCode = FinishCode::Entered;
        r.siKartenNr = card;
        return;
    }
    r.siKartenNr = card;
    bool mass = false;
    const TWKZeit start = GetStartTime(teiln, d->bahnen, mass, m_stage, d->kat);
    if (r.zeit <= start) {
        r.fCode = FinishCode::BeforeStart;
        return;
    }
    const int course = courseOfTeiln();
    TTeilnZeitSatz &times = d->times;
    const int idNr = intOr(teiln, QStringLiteral("IdNr"), -1);
    if (course <= 0 || !times.Load(idNr, d->teilnZeit, d->bahnPosten, d->bahnTeil, d->bahnen, course)) {
        r.fCode = FinishCode::NoCourse;
        return;
    }
    TWKZeit previous;
    qint32 position, part;
    const int result = times.AssignPunch(r.codeNr, r.zeit, true, previous, position, part);
    times.Save(d->teilnZeit);
    d->checked = {r.startNr, teiln.bookmark()};
    r.bahnNr = course;
    r.tbNr = part;
    r.pNr = position;
    r.fCode = result == 0 ? FinishCode::Entered : result == -1 ? FinishCode::CodeNotInCourse : FinishCode::ControlTaken;
}

void TFinishJournal::updateOwner(const TFinishRecord &r)
{
    if (r.startNr <= 0 || r.codeNr <= 0)
        return;
    TTeilnZeitSatz &times = d->times;
    if (d->checked.startNr == r.startNr && d->checked.row != 0 && d->teiln.bookmark() == d->checked.row) {
        // Checked a moment ago in this transaction: runner and course are read.
        times.ReloadPunches(d->teilnZeit);
    } else {
        if (!locateTeiln(r.startNr))
            return;
        const int course = courseOfTeiln();
        const int idNr = intOr(d->teiln, QStringLiteral("IdNr"), -1);
        if (course <= 0 || !times.Load(idNr, d->teilnZeit, d->bahnPosten, d->bahnTeil, d->bahnen, course))
            return;
    }
    bool mass = false;
    const TWKZeit start = GetStartTime(d->teiln, d->bahnen, mass, m_stage, d->kat);
    times.SetStartFinish(start, WKZeitNone);
    if (times.Finish == intOr(d->teiln, stageField("Ziel", m_stage), WKZeitNone))
        return;
    times.Save(d->teilnZeit);
    writeTimes(start, times.Finish);
}

void TFinishJournal::takeOffPrevious(int startNr, int codeNr, TWKZeit zeit)
{
    if (startNr <= 0 || codeNr <= 0 || !locateTeiln(startNr))
        return;
    const int course = courseOfTeiln();
    TTeilnZeitSatz &times = d->times;
    const int idNr = intOr(d->teiln, QStringLiteral("IdNr"), -1);
    if (course <= 0 || !times.Load(idNr, d->teilnZeit, d->bahnPosten, d->bahnTeil, d->bahnen, course))
        return;
    qint32 part, position;
    if (times.RemovePunch(codeNr, part, zeit, position) != 0)
        return;
    bool mass = false;
    const TWKZeit start = GetStartTime(d->teiln, d->bahnen, mass, m_stage, d->kat);
    times.Save(d->teilnZeit);
    // Another punch of that code may now take the freed control.
    times.LoadPunches(d->teilnZeit);
    times.AssignPunches();
    times.SetStartFinish(start, WKZeitNone);
    if (times.Finish != intOr(d->teiln, stageField("Ziel", m_stage), WKZeitNone))
        writeTimes(start, times.Finish);
}

TFinishRecord TFinishJournal::Store(TFinishRecord record)
{
    Table &log = d->log;
    // Every writer may have changed the journal and the participants since
    // (reading 100,000 journal rows again costs more than the press itself).
    if (!(ReadChangeStamp(log.database()) == d->seen))
        for (Table *t : {&log, &d->teiln, &d->teilnZeit})
            t->refresh();
    Transaction tx(log);
    d->checked = {};
    try {
        int oldStartNr = -1, oldCodeNr = -1;
        const bool isNew = record.idNr < 0;
        if (isNew) {
            log.append();
            InitFinishLogDefaults(log);
            record.idNr = DrawKey(log, QStringLiteral("IdNr"), 1);
            log.setValue(QStringLiteral("IdNr"), record.idNr);
            if (record.token == 0)
                record.token = m_token;
        } else {
            if (!log.locate(QStringLiteral("IdNr"), record.idNr))
                throw DatabaseError(QStringLiteral("Der Eintrag wurde inzwischen gelöscht."), log.tableName());
            const TFinishRecord stored = readRecord(log);
            oldStartNr = stored.startNr;
            oldCodeNr = stored.codeNr;
            log.edit();
        }
        CheckRecord(record);
        writeRecord(log, record);
        log.post();
        if (!record.isStart())
            updateOwner(record);
        // Whatever the record is now (a start record too), the time no longer
        // belongs where it was: a finish turned into a start is no finish.
        if (!isNew && (oldStartNr != record.startNr || oldCodeNr != record.codeNr))
            takeOffPrevious(oldStartNr, oldCodeNr, record.zeit);
        tx.commit();
        d->seen = ReadChangeStamp(log.database());
    } catch (...) {
        for (Table *t : {&log, &d->teiln, &d->teilnZeit})
            if (t->active() && t->state() != TableState::Browse)
                t->cancel();
        throw;
    }
    return record;
}

TFinishRecord TFinishJournal::Reassign(int idNr, int startNr, int codeNr)
{
    // Read under the write lock: the record stored is the one read.
    Transaction tx(d->log);
    TFinishRecord r = Record(idNr);
    if (r.idNr < 0)
        throw DatabaseError(QStringLiteral("Der Eintrag wurde inzwischen gelöscht."), QStringLiteral("FinishLog"));
    r.startNr = startNr;
    r.codeNr = codeNr;
    r = Store(r);
    tx.commit();
    return r;
}

bool TFinishJournal::MoveAssignment(int fromId, int toId)
{
    using namespace FinishSource;
    Transaction tx(d->log);
    const TFinishRecord from = Record(fromId);
    TFinishRecord to = Record(toId);
    // A record without a time (a card punch waiting for one) has no time to
    // take a runner. A kept time carries its runner's number but is not his:
    // his later punch may take it.
    const bool toTaken = to.startNr > 0 && to.codeNr > 0 && to.fCode != FinishCode::NotAssigned;
    if (from.idNr < 0 || to.idNr < 0 || fromId == toId || from.startNr <= 0 || toTaken || to.zeit >= WKZeitNone)
        return false;
    TFinishRecord freed = from;
    freed.startNr = -1;
    freed.siCnt |= Moved;
    freed.siKartenNr = -1;
    freed.siZeit = WKZeitNone;
    Store(freed); // takes the time off the participant
    to.siCnt |= Moved;
    to.startNr = from.startNr;
    to.siKartenNr = from.siKartenNr;
    to.siZeit = from.siZeit;
    Store(to); // gives the participant the other time
    if (from.zeit >= WKZeitNone) {
        if (!d->log.locate(QStringLiteral("IdNr"), fromId))
            throw DatabaseError(QStringLiteral("Der Eintrag wurde inzwischen gelöscht."), d->log.tableName());
        d->log.deleteRecord();
    }
    tx.commit();
    return true;
}

bool TFinishJournal::CancelAssignment(int idNr)
{
    Transaction tx(d->log);
    TFinishRecord r = Record(idNr);
    if (r.idNr < 0 || r.startNr <= 0 || r.zeit >= WKZeitNone)
        return false;
    r.startNr = -1;
    r.siKartenNr = -1;
    r.siZeit = WKZeitNone;
    r.siCnt |= FinishSource::Moved;
    Store(r);
    tx.commit();
    return true;
}

bool TFinishJournal::Delete(int idNr)
{
    Transaction tx(d->log);
    const TFinishRecord r = Record(idNr);
    if (r.idNr < 0)
        return true; // gone already
    if (r.startNr > 0 && r.zeit < WKZeitNone)
        return false;
    d->log.deleteRecord();
    tx.commit();
    return true;
}

void TFinishJournal::Refresh()
{
    for (Table *t : {&d->log, &d->teiln, &d->kat, &d->bahnen, &d->bahnTeil, &d->bahnPosten, &d->teilnZeit})
        t->refresh();
}
