#include "finish/FinishJournal.h"

#include "core/MLTranslator.h"
#include "core/PXWKZeiten.h"
#include "core/RecordInit.h"
#include "core/TableDefs.h"
#include "core/TableHelpers.h"
#include "core/TeilnZeitSatz.h"
#include "core/TimeTexts.h"
#include "core/ZielQuelle.h"
#include "platform/ChangeStamp.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/FieldAdding.h"
#include "platform/KeyDrawing.h"
#include "platform/Table.h"

#include <algorithm>
#include <array>
#include <optional>
#include <stdexcept>

namespace {

QString stageField(const char *name, int stage) { return QLatin1String(name) + QString::number(stage); }

int intOr(const Table &t, const QString &field, int otherwise)
{
    const Field &f = t.fieldByName(field);
    return f.isNull() ? otherwise : f.asInteger();
}

// Names as functions: a journal may be made before this file's statics are
// (a test program that starts itself as another workstation does).
QString tokenField() { return QStringLiteral("Kennung"); }
QString tokensTable() { return QStringLiteral("FinishKennung"); }
QString replacedFinishField() { return QStringLiteral("ZielVorher"); }
QString replacedSourceField() { return QStringLiteral("ZielQuelleVorher"); }

// The index of the journal's tokens as it is now: one record a token (a
// second store of an item waits for the first and then meets its record).
// A journal whose index was a plain one gets it; a token two records carry
// already (stored twice before) stays on the first of them, the other
// records keep everything else. A token 0, which means none, is made empty
// as on the records without a token: those stay many.
void ensureUniqueTokens(Database &db, const IndexDef &wanted)
{
    const auto current = [&] {
        const TableDef def = db.tableDef(QStringLiteral("FinishLog"));
        const IndexDef *stored = def.findIndex(wanted.name);
        return stored && *stored == wanted;
    };
    if (current())
        return;
    // Looked at again under the write lock: another workstation may have
    // made it just now.
    Transaction tx(db);
    if (current()) {
        tx.commit();
        return;
    }
    const QString log = db.schemaRef() + QStringLiteral(".\"FinishLog\"");
    db.exec(QStringLiteral("UPDATE %1 SET \"Kennung\" = NULL WHERE \"Kennung\" = 0 OR \"IdNr\" IN (SELECT f.\"IdNr\" "
                           "FROM %1 f WHERE EXISTS (SELECT 1 FROM %1 g WHERE g.\"Kennung\" = f.\"Kennung\" AND "
                           "g.\"IdNr\" < f.\"IdNr\"))")
                .arg(log),
            QStringLiteral("FinishLog"));
    db.deleteIndex(QStringLiteral("FinishLog"), wanted.name);
    db.addIndex(QStringLiteral("FinishLog"), wanted);
    tx.commit();
}

// The fields added to the journal since competitions were first made (the
// token of an item), the table of the tokens of items that filled a record
// made for another, and the look-ups by card punch, by participant and
// timing point and by token (one record a token): a competition made before
// they existed, or with the token's index a plain one, gets them when its
// journal is used. True when the token field, the token table and the
// token's unique index are there; false (nothing lost) when another
// workstation held the journal: the next store tries again. It waits for
// another's lock as long as its caller does: a feed's store (StoreFeedItem)
// briefly, and then it is tried again before the next store instead of
// being waited for.
bool ensureJournalLayout(const QString &folder)
{
    try {
        Database &db = Database::open(folder);
        if (db.inTransaction())
            return false; // the layout changes in a transaction of its own
        const TableDef &current = *FindTableDef(QStringLiteral("FinishLog"));
        TableDef stored = db.tableDef(QStringLiteral("FinishLog"));
        for (const FieldDef &field : current.fields)
            if (!stored.findField(field.name))
                AddTableField(db, QStringLiteral("FinishLog"), field);
        if (!db.hasTable(tokensTable())) {
            // Looked at again under the write lock: a table another
            // workstation has just made is not made anew (that would empty it).
            Transaction tx(db);
            if (!db.hasTable(tokensTable()))
                db.createTable(FinishTokenTableDef(), std::max(0, db.tableLocale(QStringLiteral("FinishLog"))));
            tx.commit();
        }
        stored = db.tableDef(QStringLiteral("FinishLog"));
        try {
            for (const IndexDef &index : current.indexes)
                if (index.name != tokenField() && !stored.findIndex(index.name)
                    && std::all_of(index.fields.begin(), index.fields.end(),
                                   [&](const QString &f) { return stored.findField(f) != nullptr; }))
                    db.addIndex(QStringLiteral("FinishLog"), index);
        } catch (const std::exception &) {
            // Without an index the look-ups only take longer.
        }
        // Without it an item could be stored twice: the next store tries again.
        ensureUniqueTokens(db, *current.findIndex(tokenField()));
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

struct TFinishJournal::ReplacedFinish
{
    TWKZeit finish = WKZeitNone;
    int source = -1;

    bool any() const { return IsWKZeit(finish) && source >= 0 && source != ZielQuelle::Stempel; }
    bool operator==(const ReplacedFinish &) const = default;

    // Whether the journal has the fields for it (a journal made before them
    // gets them with its layout).
    static bool Kept(const Table &log)
    {
        return log.fieldIndex(replacedFinishField()) >= 0 && log.fieldIndex(replacedSourceField()) >= 0;
    }
    // What the record a cursor on the journal stands on keeps.
    static ReplacedFinish Of(const Table &log)
    {
        if (!Kept(log))
            return {};
        const ReplacedFinish r{intOr(log, replacedFinishField(), WKZeitNone), intOr(log, replacedSourceField(), -1)};
        return r.any() ? r : ReplacedFinish{};
    }
    // Into the record being edited.
    void WriteTo(Table &log) const
    {
        if (!Kept(log))
            return;
        log.setValue(replacedFinishField(), any() ? finish : WKZeitNone);
        log.setValue(replacedSourceField(), any() ? source : -1);
    }
};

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
        // Each mark before its table's read: what is written afterwards is seen.
        for (auto [t, mark] : followed()) {
            *mark = t->changeMark();
            t->refresh();
        }
        times.KeepCourseView = false;
        // Every load follows a catch-up of the course tables.
        times.RememberCourses = true;
    }
    // The tables a check reads that change seldom: followed through their change log.
    std::array<std::pair<Table *, ChangeMark *>, 4> followed()
    {
        return {{{&kat, &katMark}, {&bahnen, &bahnenMark}, {&bahnTeil, &bahnTeilMark}, {&bahnPosten, &bahnPostenMark}}};
    }
    void openTokens(const QString &folder)
    {
        tokens = std::make_unique<Table>(folder, tokensTable());
        try {
            tokens->open();
        } catch (const std::exception &) {
            tokens.reset();
        }
    }
    Table log, teiln, kat, bahnen, bahnTeil, bahnPosten, teilnZeit;
    // The journal by runner and code (opened when first needed).
    Table &byRunner()
    {
        if (!runnerLog) {
            runnerLog = std::make_unique<Table>(log.database().folder(), QStringLiteral("FinishLog"));
            runnerLog->setIndexName(QStringLiteral("StartNr"));
            runnerLog->open();
        }
        return *runnerLog;
    }
    std::unique_ptr<Table> runnerLog;
    // The tokens of items that filled a record made for another; not open
    // while the journal has no such table yet.
    std::unique_ptr<Table> tokens;
    // Where the change log of each table of categories and courses stood
    // when it was last read.
    ChangeMark katMark, bahnenMark, bahnTeilMark, bahnPostenMark;
    // A store failed or the tables could not be trusted: read all anew.
    bool stale = false;
    TTeilnZeitSatz times;
    // The runner whose times the check of the record being stored has just
    // loaded and saved: his course is in `times`, his start as the check
    // found it, and the cursor on him.
    struct Checked
    {
        int startNr = -1;
        Bookmark row = 0;
        TWKZeit start = WKZeitNone;
    } checked;
    // The database as the journal last looked at it: when nobody wrote
    // since, the journal's and the runners' cursors are current.
    SeenStamp seen;
};

TFinishJournal::TFinishJournal(const QString &wkFolder, int stage) : m_folder(wkFolder), m_stage(std::max(1, stage))
{
    m_layoutComplete = ensureJournalLayout(wkFolder);
    d = std::make_unique<Tables>(wkFolder);
    if (Database::open(wkFolder).hasTable(tokensTable()))
        d->openTokens(wkFolder);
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
    if (log.fieldIndex(tokenField()) >= 0 && !log.fieldByName(tokenField()).isNull())
        r.token = log.fieldByName(tokenField()).asLargeInt();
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
    if (r.token != 0 && log.fieldIndex(tokenField()) >= 0)
        log.setValue(tokenField(), r.token);
}

int TFinishJournal::Append(TFinishRecord record)
{
    completeLayout();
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
        noteToken(record.idNr, record.token);
    } catch (...) {
        // A record left in insert state would be posted with the next append.
        for (Table *t : {&log, d->tokens.get()})
            if (t && t->active() && t->state() != TableState::Browse)
                t->cancel();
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
        noteToken(record.idNr, record.token);
    } catch (...) {
        for (Table *t : {&log, d->tokens.get()})
            if (t && t->active() && t->state() != TableState::Browse)
                t->cancel();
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

bool TFinishJournal::completeLayout()
{
    if (m_layoutComplete)
        return true;
    if (!ensureJournalLayout(m_folder))
        return false;
    // The journal's cursor knows the fields it was opened with.
    if (d->log.state() == TableState::Browse) {
        d->log.close();
        d->log.open();
    }
    if (!d->tokens)
        d->openTokens(m_folder);
    m_layoutComplete = d->tokens && d->log.fieldIndex(tokenField()) >= 0;
    return m_layoutComplete;
}

void TFinishJournal::noteToken(int idNr, qint64 recordToken)
{
    // The record carries the item's own token: found by it already.
    if (m_token == 0 || (recordToken == m_token && d->log.fieldIndex(tokenField()) >= 0) || !d->tokens)
        return;
    Table &tokens = *d->tokens;
    bool known = false;
    tokens.forEachRowIn(tokenField(), {QVariant(m_token)}, {QStringLiteral("IdNr")}, [&](const BatchRow &) { known = true; });
    if (known)
        return;
    tokens.append();
    tokens.setValue(tokenField(), m_token);
    tokens.setValue(QStringLiteral("IdNr"), idNr);
    tokens.post();
}

int TFinishJournal::FindToken(qint64 token)
{
    if (token == 0)
        return -1;
    completeLayout();
    int found = -1;
    const auto take = [&](const BatchRow &row) { found = int(row.integer(0)); };
    if (d->tokens)
        d->tokens->forEachRowIn(tokenField(), {QVariant(token)}, {QStringLiteral("IdNr")}, take);
    if (found < 0 && d->log.fieldIndex(tokenField()) >= 0)
        d->log.forEachRowIn(tokenField(), {QVariant(token)}, {QStringLiteral("IdNr")}, take);
    return found;
}

int TFinishJournal::FindContent(const TFinishRecord &item)
{
    using namespace FinishSource;
    Table &log = d->log;
    const QStringList fields{QStringLiteral("IdNr"), QStringLiteral("SICnt"), QStringLiteral("CodeNr"),
                             QStringLiteral("Zeit"), QStringLiteral("SIKartenNr"), QStringLiteral("SIZeit")};
    QList<int> found;
    if (item.siKartenNr > 0 && item.siZeit <= WKZeitMax) {
        // A card's punch: the record it made or filled holds card, code and punch time.
        log.forEachRowIn(QStringLiteral("SIKartenNr"), {QVariant(item.siKartenNr)}, fields, [&](const BatchRow &row) {
            if (row.integer(2) == item.codeNr && row.integer(5) == item.siZeit)
                found << int(row.integer(0));
        });
        return found.isEmpty() ? -1 : found.first();
    }
    if (item.zeit > WKZeitMax)
        return -1;
    const int source = item.siCnt < 0 ? 0 : item.siCnt & (PCClock | Device);
    // A record that carries a token is another item's, whatever its content:
    // two windows of one timing point may take a time in one millisecond.
    // Only a record written while the journal kept no tokens is looked up so.
    QStringList withToken = fields;
    const bool tokens = log.fieldIndex(tokenField()) >= 0;
    if (tokens)
        withToken << tokenField();
    log.forEachRowIn(QStringLiteral("Zeit"), {QVariant(item.zeit)}, withToken, [&](const BatchRow &row) {
        if (tokens && row.integer(6) != 0)
            return;
        if (row.integer(2) == item.codeNr && (int(row.integer(1)) & (PCClock | Device)) == source)
            found << int(row.integer(0));
    });
    // A PC-clock time: the moment of its key tells two presses of one tenth apart.
    if ((source & PCClock) && item.readTime.isValid())
        found.removeIf([&](int id) {
            const QDateTime read = Record(id).readTime;
            return !read.isValid() || std::abs(read.msecsTo(item.readTime)) > 1;
        });
    return found.isEmpty() ? -1 : found.first();
}

void TFinishJournal::ReadAfresh() { d->stale = true; }

void TFinishJournal::CatchUp()
{
    Tables &t = *d;
    Database &db = t.log.database();
    const bool written = t.seen.Changed(db);
    if (!t.stale && !written)
        return;
    for (Table *table : {&t.log, &t.teiln, &t.teilnZeit})
        table->refresh();
    const bool inTx = db.inTransaction();
    for (auto [table, mark] : t.followed()) {
        if (!t.stale && !inTx && !mark->empty()) {
            ChangeMark now = *mark;
            if (const auto changed = table->changesSince(now, 0); changed && changed->empty()) {
                *mark = now;
                continue;
            }
        }
        // Inside a write transaction no mark can be taken: the next catch-up outside reads again.
        *mark = inTx ? ChangeMark() : table->changeMark();
        table->refresh();
    }
    t.seen.Keep();
    t.stale = false;
}

void TFinishJournal::openCaughtUp(std::optional<Transaction> &tx)
{
    // Every writer may have changed the journal, the runners, categories and
    // courses since (reading 100,000 journal rows again costs more than the
    // press itself: only when something was written).
    Database &db = d->log.database();
    if (db.inTransaction() || db.isServer() || db.isMemory()) {
        CatchUp();
        tx.emplace(d->log);
        return;
    }
    // On the file the look is taken under the write lock, which gives it for
    // free (a look of its own takes and leaves the file's lock), and nothing
    // can be written between the look and the store. What others wrote is
    // read outside a transaction, where the change log marks what it read:
    // the empty transaction ends, the tables catch up, and the store takes
    // the lock again, reading what was committed in that moment under it.
    tx.emplace(d->log);
    if (!d->stale && !d->seen.Changed(db))
        return;
    tx->commit();
    tx.reset();
    CatchUp();
    tx.emplace(d->log);
    CatchUp();
}

bool TFinishJournal::locateTeiln(int startNr)
{
    if (startNr <= 0)
        return false;
    // His record is read at once: with the look-up.
    const LocateOptions whole{.readsRecord = true};
    if (d->teiln.locate(QStringLiteral("StartNr"), startNr, whole))
        return true;
    // A runner entered a moment ago by another workstation, or a cursor
    // that read nothing: asked once more before the number counts as unknown.
    d->teiln.refresh();
    return d->teiln.locate(QStringLiteral("StartNr"), startNr, whole);
}

void TFinishJournal::requireRead(int startNr)
{
    // A verdict ("before start", no card) from a row that could not be read
    // would be written as the runner's: the store is refused, the journal
    // reads anew and the item is tried again.
    const Table &teiln = d->teiln;
    if (teiln.fieldByName(QStringLiteral("IdNr")).isNull() || intOr(teiln, QStringLiteral("StartNr"), -1) != startNr) {
        d->stale = true;
        throw EngineError(EngineCode::DriveNotReady, teiln.tableName(),
                          QStringLiteral("the row of start number %1 could not be read").arg(startNr));
    }
}

int TFinishJournal::courseOfTeiln()
{
    const Field &katNr = d->teiln.fieldByName(QStringLiteral("KatNr"));
    if (katNr.isNull() || !moveTo(d->kat, QStringLiteral("KatNr"), katNr.asInteger()))
        return -1;
    const int course = intOr(d->kat, stageField("BahnNr", m_stage), -1);
    if (course <= 0 || !moveTo(d->bahnen, QStringLiteral("BahnNr"), course))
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

bool TFinishJournal::writeTimes(TWKZeit start, const ReplacedFinish &giveBack, ReplacedFinish *replaced)
{
    Table &teiln = d->teiln;
    // A finish the punches did not give (an imported one) stays while they
    // give none: a time at a split point or one taken off leaves it.
    const Field &ziel = teiln.fieldByName(stageField("Ziel", m_stage));
    const std::optional<TWKZeit> stored = ziel.isNull() ? std::nullopt : std::optional<TWKZeit>(ziel.asInteger());
    const int storedSource = intOr(teiln, stageField("ZielQuelle", m_stage), ZielQuelle::Unbekannt);
    ZielQuelle::Kept kept = ZielQuelle::FinishOfPunches(d->times, stored, storedSource);
    // A time at the finish that took the place of such a finish, taken back
    // (cancelled, given to another): the runner has the finish he had before it.
    if (!IsWKZeit(kept.finish) && giveBack.any() && storedSource == ZielQuelle::Stempel)
        kept = {giveBack.finish, giveBack.source};
    if (replaced && stored && IsWKZeit(*stored) && storedSource != ZielQuelle::Stempel && IsWKZeit(kept.finish)
        && kept.source == ZielQuelle::Stempel)
        *replaced = {*stored, storedSource};
    if (kept.finish == stored.value_or(WKZeitNone) && kept.source == storedSource)
        return false;
    teiln.edit();
    teiln.setValue(stageField("Start", m_stage), start);
    teiln.setValue(stageField("Ziel", m_stage), kept.finish);
    teiln.setValue(stageField("ZielQuelle", m_stage), kept.source);
    teiln.setValue(stageField("Zeit", m_stage), SubWKZeit(kept.finish, start));
    teiln.post();
    return true;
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
    requireRead(r.startNr);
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
    // The course first: the start's look-up then finds the runner's category
    // and course where they are.
    const int course = courseOfTeiln();
    bool mass = false;
    const TWKZeit start = GetStartTime(teiln, d->bahnen, mass, m_stage, d->kat);
    if (r.zeit <= start) {
        r.fCode = FinishCode::BeforeStart;
        return;
    }
    TTeilnZeitSatz &times = d->times;
    const int idNr = intOr(teiln, QStringLiteral("IdNr"), -1);
    if (course <= 0 || !times.Load(idNr, d->teilnZeit, d->bahnPosten, d->bahnTeil, d->bahnen, course)) {
        r.fCode = FinishCode::NoCourse;
        return;
    }
    TWKZeit previous;
    qint32 position, part;
    // Stored again unchanged, the record's punch is with the runner already:
    // it goes on a control as before, or stays the one extra punch it was.
    const int result = times.AssignPunch(r.codeNr, r.zeit, !m_unchanged, previous, position, part);
    if (m_unchanged) {
        const auto extra = std::find_if(times.Extras.begin(), times.Extras.end(), [&](const TTeilnZeit &p) {
            return p.CodeNr == r.codeNr && p.Zeit == r.zeit;
        });
        if (result == 0 && extra != times.Extras.end())
            times.Extras.erase(extra);
        else if (result != 0 && extra == times.Extras.end())
            times.Extras.AddZeit(r.codeNr, r.zeit);
    }
    times.Save(d->teilnZeit);
    d->checked = {r.startNr, teiln.bookmark(), start};
    r.bahnNr = course;
    r.tbNr = part;
    r.pNr = position;
    r.fCode = result == 0 ? FinishCode::Entered : result == -1 ? FinishCode::CodeNotInCourse : FinishCode::ControlTaken;
}

void TFinishJournal::updateOwner(const TFinishRecord &r, ReplacedFinish &replaced)
{
    if (r.startNr <= 0 || r.codeNr <= 0)
        return;
    TTeilnZeitSatz &times = d->times;
    std::optional<std::vector<TTeilnZeit>> saved;
    TWKZeit start = WKZeitNone;
    if (d->checked.startNr == r.startNr && d->checked.row != 0 && d->teiln.bookmark() == d->checked.row) {
        // Checked a moment ago in this transaction: runner, course and start
        // are read, and his punches are those the check saved.
        saved = times.PairsToSave();
        times.ReloadPunches(*saved);
        start = d->checked.start;
    } else {
        if (!locateTeiln(r.startNr))
            return;
        requireRead(r.startNr);
        const int course = courseOfTeiln();
        const int idNr = intOr(d->teiln, QStringLiteral("IdNr"), -1);
        if (course <= 0 || !times.Load(idNr, d->teilnZeit, d->bahnPosten, d->bahnTeil, d->bahnen, course))
            return;
        bool mass = false;
        start = GetStartTime(d->teiln, d->bahnen, mass, m_stage, d->kat);
    }
    times.SetStartFinish(start, WKZeitNone);
    if (!writeTimes(start, {}, &replaced))
        return;
    if (!saved || times.PairsToSave() != *saved)
        times.Save(d->teilnZeit);
}

void TFinishJournal::takeOffPrevious(int startNr, int codeNr, TWKZeit zeit, const ReplacedFinish &replaced)
{
    if (startNr <= 0 || codeNr <= 0 || !locateTeiln(startNr))
        return;
    requireRead(startNr);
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
    writeTimes(start, replaced, nullptr);
    markFreedControls(startNr, codeNr, course, replaced);
}

void TFinishJournal::markFreedControls(int startNr, int codeNr, int course, const ReplacedFinish &replaced)
{
    // A second time of the runner at that control was kept as "had all
    // times there already"; the one that took the control freed, its row
    // now says whose control it is.
    const TTeilnZeitSatz &times = d->times;
    Table &log = d->byRunner();
    log.setRange({startNr, codeNr}, {startNr, codeNr});
    log.refresh();
    QList<TFinishRecord> taken;
    for (log.first(); !log.eof(); log.next()) {
        TFinishRecord r = readRecord(log);
        if (r.fCode != FinishCode::ControlTaken || r.isStart())
            continue;
        const auto control = std::find_if(times.Controls.begin(), times.Controls.end(), [&](const TBahnZeit &c) {
            return c.TbNr > 0 && c.CodeNr == codeNr && c.Zeit == r.zeit;
        });
        if (control == times.Controls.end())
            continue;
        r.fCode = FinishCode::Entered;
        r.bahnNr = course;
        r.tbNr = control->TbNr;
        r.pNr = control->PNr;
        taken.append(r);
    }
    for (const TFinishRecord &r : std::as_const(taken)) {
        if (!log.locate(QStringLiteral("IdNr"), r.idNr))
            continue;
        log.edit();
        writeRecord(log, r);
        // The time that is his finish now keeps the finish the freed one had
        // replaced: taken back too, it gives that one back.
        if (replaced.any() && IsWKZeit(times.Finish) && r.zeit == times.Finish)
            replaced.WriteTo(log);
        log.post();
    }
    log.cancelRange();
}

TFinishRecord TFinishJournal::Store(TFinishRecord record)
{
    completeLayout();
    Table &log = d->log;
    std::optional<Transaction> tx;
    openCaughtUp(tx);
    d->checked = {};
    m_unchanged = false;
    try {
        int oldStartNr = -1, oldCodeNr = -1;
        ReplacedFinish before; // the finish the record's time had replaced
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
            before = ReplacedFinish::Of(log);
            oldStartNr = stored.startNr;
            oldCodeNr = stored.codeNr;
            m_unchanged = stored.startNr == record.startNr && stored.codeNr == record.codeNr
                          && stored.zeit == record.zeit
                          && (stored.fCode == FinishCode::Entered || stored.fCode == FinishCode::CodeNotInCourse
                              || stored.fCode == FinishCode::ControlTaken);
            log.edit();
        }
        CheckRecord(record);
        m_unchanged = false;
        writeRecord(log, record);
        log.post();
        noteToken(record.idNr, record.token);
        ReplacedFinish replaced;
        if (!record.isStart())
            updateOwner(record, replaced);
        // Whatever the record is now (a start record too), the time no longer
        // belongs where it was: a finish turned into a start is no finish.
        const bool moved = !isNew && (oldStartNr != record.startNr || oldCodeNr != record.codeNr);
        if (moved)
            takeOffPrevious(oldStartNr, oldCodeNr, record.zeit, before);
        // The record keeps the finish its time replaced at its runner now.
        if (!replaced.any() && !moved)
            replaced = before;
        if (replaced != before && ReplacedFinish::Kept(log)) {
            if (!log.locate(QStringLiteral("IdNr"), record.idNr))
                throw DatabaseError(QStringLiteral("Der Eintrag wurde inzwischen gelöscht."), log.tableName());
            log.edit();
            replaced.WriteTo(log);
            log.post();
        }
        // What another workstation commits between the catch-up and this
        // commit is read at the next one.
        const OwnCommit own = BeforeOwnCommit(log.database());
        tx->commit();
        d->seen.KeepAfterOwnCommit(log.database(), own);
    } catch (...) {
        m_unchanged = false;
        // Whatever the tables read before may be gone with the session.
        d->stale = true;
        for (Table *t : {&log, &d->teiln, &d->teilnZeit, d->tokens.get()})
            if (t && t->active() && t->state() != TableState::Browse)
                t->cancel();
        throw;
    }
    return record;
}

TFinishRecord TFinishJournal::Reassign(int idNr, int startNr, int codeNr)
{
    CatchUp();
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
    CatchUp();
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
    CatchUp();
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
    for (Table *t : {&d->log, &d->teiln, &d->teilnZeit})
        t->refresh();
    for (auto [t, mark] : d->followed()) {
        *mark = t->changeMark();
        t->refresh();
    }
}
