/*
 * Stores a participant's read card in the SITeiln table and loads it back, either from the table's
 * current record or from one row of a batch read. WriteToTable does the writing and throws on
 * failure, so StoreReadCard can run it in one transaction with the time record and the participant
 * record; SaveToTable catches the same failure and shows it. Both loading paths go through
 * readStored, fed by TableColumns or RowColumns, which map the StoredColumn numbers onto a named
 * field or a batch column. StoredColumn and the list StoredFields builds must keep the same order.
 * Unused punch slots are written with code -1, and loading stops there.
 */
#include "core/SIKartenDB.h"

#include "core/MsgBox.h"
#include "core/SIKartenTXT.h"
#include "core/TableHelpers.h"
#include "core/TeilnZeitSatz.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"

namespace {

// Slots per card in the table (SIP1 to SIP64 and the matching SITag and SIZeit fields); punches
// beyond the 64th are neither stored nor loaded.
constexpr int StoredPunches = 64;

// Joins a prefix and a number into a field name, e.g. num("SITag", 7) gives "SITag7".
QString num(const char *base, int n) { return QLatin1String(base) + QString::number(n); }

// The names of the punch slots' fields, made once: a card writes all of them.
struct SlotNames
{
    // Sized one larger so that index n is slot n, from 1 to 64; index 0 stays an empty string and
    // is never used.
    QString p[StoredPunches + 1], tag[StoredPunches + 1],
        time[StoredPunches + 1];
};
const SlotNames &slotNames()
{
    // A function-local static: the language runs this initialiser once, on the first call, so the
    // 192 names are built once per process.
    static const SlotNames names = [] {
        SlotNames s;
        for (int n = 1; n <= StoredPunches; ++n) {
            s.p[n] = num("SIP", n);
            s.tag[n] = num("SITag", n);
            s.time[n] = num("SIZeit", n);
        }
        return s;
    }();
    return names;
}

struct SpecialFields
{
    const char *p, *tag, *time;
};

// Field triples of the special punches, in the order they are written.
constexpr SpecialFields kStart{"SIStartP", "SIStartTag", "SIStart"};
constexpr SpecialFields kLast{"SILastPostenP", "SILastPostenTag", "SILastPosten"};
constexpr SpecialFields kFinish{"SIZielP", "SIZielTag", "SIZiel"};
constexpr SpecialFields kClear{"SIClearP", "SIClearTag", "SIClear"};
constexpr SpecialFields kCheck{"SICheckP", "SICheckTag", "SICheck"};

// Writes one punch as code, weekday and time. A code above 999 is stored as 0 and a negative time
// as WKZeitNone, so code 1234 with time -1 becomes 0 and WKZeitNone; readPunch applies the same
// rules when loading.
void writePunch(Table &t, const QString &p, const QString &tag, const QString &time, quint16 code, qint32 day,
                qint32 value)
{
    t.setValue(p, code > 999 ? 0 : int(code));
    t.setValue(tag, day);
    t.setValue(time, value < 0 ? WKZeitNone : value);
}

// Engine errors get the engine's own message for the table, and every other exception gets the
// generic inconsistency message; either way the user is then told the card's punches were not
// stored.
void showStoreError(const std::exception &e, const QString &tableName)
{
    if (const auto *engine = dynamic_cast<const EngineError *>(&e))
        ShowDBISAMError(*engine, tableName);
    else
        ShowDBError(QStringLiteral("Datenbank inkonsistent"), tableName);
    ShowError(QStringLiteral("Die Stempel auf der SI-Karte wurden nicht gespeichert."));
}

} // namespace

void TDBSITeilnSatz::WriteToTable(Table &t)
{
    // A card is only ever stored for its owner: without one it would be lost
    // while the caller believes it stored.
    if (RecNr <= 0)
        throw DatabaseError(QStringLiteral("Datenbank inkonsistent"), t.tableName());
    // A copy of the card's times. For a card 6, punches with a code above 998 are removed here,
    // before the slot count is taken, so they fill no slot and the punches after them move up.
    TSIChipTimes chip = ChipTimes();
    if (IsCard6())
        std::erase_if(chip.Punches, [](const TSIPunchSlot &p) { return p.Code > 998; });
    try {
        // An existing record for this participant is overwritten; otherwise one is appended with
        // SICnt 0, so the increment below gives 1 on the first store.
        if (t.locate(QStringLiteral("IdNr"), RecNr)) {
            t.edit();
        } else {
            t.append();
            t.setValue(QStringLiteral("IdNr"), RecNr);
            t.setValue(QStringLiteral("SICnt"), 0);
        }
        const SlotNames &slot = slotNames();
        // Slots the card's punches fill below get their values there.
        const int filled = qMin(int(chip.Punches.size()), StoredPunches);
        // Clears every slot past the card's punches so a shorter card leaves nothing of the
        // previous one: code -1, which ends loading at that slot, and time WKZeitNone. With 10
        // punches, slots 11 to 64 are cleared. For a card that is not a card 6, every tag field
        // gets -1, because only card 6 punches are written with a weekday.
        for (int n = 1; n <= StoredPunches; ++n) {
            if (n > filled) {
                t.setValue(slot.p[n], -1);
                t.setValue(slot.time[n], WKZeitNone);
            }
            if (n > filled || !IsCard6())
                t.setValue(slot.tag[n], -1);
        }
        t.setValue(QStringLiteral("SCVersion"), int(CardType));
        t.setValue(QStringLiteral("ProdDatum"), ProdDate);
        t.setValue(QStringLiteral("SIKartenNr"), CardNumber);
        t.setValue(QStringLiteral("SILesezeit"), ReadTime);
        t.setValue(QStringLiteral("SIManzeit"), ManualTime);
        // Read from the record in edit or insert state, so the count rises by one with each store
        // of this participant's card.
        t.setValue(QStringLiteral("SICnt"), t.fieldByName(QStringLiteral("SICnt")).asInteger() + 1);

        // Written in the same order as StoredFields lists them, each through writePunch's
        // clamping.
        const std::pair<SpecialFields, const TSIPunchSlot *> specials[] = {
            {kStart, &chip.Start}, {kLast, &chip.Last}, {kFinish, &chip.Finish}, {kClear, &chip.Clear},
            {kCheck, &chip.Check}};
        for (const auto &[f, p] : specials)
            writePunch(t, f.p, f.tag, f.time, p->Code, p->Weekday, p->Time);

        // The same count as filled: punches past slot 64 are dropped.
        const int n = qMin(int(chip.Punches.size()), StoredPunches);
        for (int i = 0; i < n; ++i) {
            const TSIPunchSlot &p = chip.Punches[size_t(i)];
            if (IsCard6()) {
                writePunch(t, slot.p[i + 1], slot.tag[i + 1], slot.time[i + 1], p.Code, p.Weekday, p.Time);
            } else {
                // Other cards write code and time unchanged; their tag fields already got -1 in
                // the loop above.
                t.setValue(slot.p[i + 1], int(p.Code));
                t.setValue(slot.time[i + 1], p.Time);
            }
        }
        t.post();
    } catch (...) {
        // On any failure an open edit or append is cancelled so the table is back in browse state,
        // and the exception then goes on to the caller, e.g. StoreReadCard's handler.
        if (t.active() && t.state() != TableState::Browse)
            t.cancel();
        throw;
    }
}

// Catches only std::exception, shows it through showStoreError and turns it into false.
bool TDBSITeilnSatz::SaveToTable(Table &t)
{
    try {
        WriteToTable(t);
        return true;
    } catch (const std::exception &e) {
        showStoreError(e, t.tableName());
        return false;
    }
}

namespace {

// The stored fields a card is loaded from, in the order of StoredFields():
// IdNr, the card's own fields, the special punches, then the punch slots.
enum StoredColumn {
    ColIdNr,
    ColSCVersion,
    ColProdDatum,
    ColSIKartenNr,
    ColSILesezeit,
    ColSIManzeit,
    ColSICnt,
    ColSpecials,                       // 5 x (code, weekday, time)
    // Five special punches of three fields each: ColSpecials is 7, so ColSIP is 22, ColSITag 86,
    // ColSIZeit 150 and ColCount 214, the list length StoredFields asserts.
    ColSIP = ColSpecials + 5 * 3,      // 64 codes
    ColSITag = ColSIP + StoredPunches, // 64 weekdays
    ColSIZeit = ColSITag + StoredPunches,
    ColCount = ColSIZeit + StoredPunches
};

// A stored card read from a table's current record or from a batch row, by
// the column numbers above; both read null as 0, as Field does.
struct TableColumns
{
    const Table &t;
    // Each access looks the field up by its name in StoredFields, so a column number is only right
    // while that list keeps this enum's order.
    const Field &f(int c) const { return t.fieldByName(TDBSITeilnSatz::StoredFields()[c]); }
    bool isNull(int c) const { return f(c).isNull(); }
    qint64 integer(int c) const { return f(c).asInteger(); }
    double real(int c) const { return f(c).asFloat(); }
};
struct RowColumns
{
    const BatchRow &row;
    // Batch column that holds IdNr; column c of the layout is read at first + c.
    int first;
    bool isNull(int c) const { return row.isNull(first + c); }
    qint64 integer(int c) const { return row.integer(first + c); }
    double real(int c) const { return row.real(first + c); }
};

// Reads a punch from three columns with writePunch's rules reversed: a code above 999 becomes 0
// and a negative time becomes WKZeitNone; the weekday is taken as stored.
template <typename Columns> TSIPunchSlot readPunch(const Columns &c, int code, int tag, int time)
{
    TSIPunchSlot s;
    const qint64 p = c.integer(code);
    s.Code = p > 999 ? 0 : quint16(p);
    s.Weekday = qint32(c.integer(tag));
    s.Time = qint32(c.integer(time));
    if (s.Time < 0)
        s.Time = WKZeitNone;
    return s;
}

} // namespace

const QStringList &TDBSITeilnSatz::StoredFields()
{
    // Order: IdNr and six card fields, the five special triples from kStart to kCheck, then all 64
    // codes, all 64 weekdays and all 64 times, grouped by prefix rather than by slot. Q_ASSERT
    // checks the length against ColCount in debug builds.
    static const QStringList fields = [] {
        QStringList f{QStringLiteral("IdNr"),       QStringLiteral("SCVersion"), QStringLiteral("ProdDatum"),
                      QStringLiteral("SIKartenNr"), QStringLiteral("SILesezeit"), QStringLiteral("SIManzeit"),
                      QStringLiteral("SICnt")};
        for (const SpecialFields &s : {kStart, kLast, kFinish, kClear, kCheck})
            f << QLatin1String(s.p) << QLatin1String(s.tag) << QLatin1String(s.time);
        for (const char *base : {"SIP", "SITag", "SIZeit"})
            for (int n = 1; n <= StoredPunches; ++n)
                f << num(base, n);
        Q_ASSERT(f.size() == ColCount);
        return f;
    }();
    return fields;
}

template <typename Columns> void TDBSITeilnSatz::readStored(const Columns &c)
{
    CardType = quint8(c.integer(ColSCVersion));
    ProdDate = c.real(ColProdDatum);
    CardNumber = qint32(c.integer(ColSIKartenNr));
    ReadTime = c.real(ColSILesezeit);
    ManualTime = c.real(ColSIManzeit);
    StoreCount = qint16(c.integer(ColSICnt));

    TSIChipTimes chip;
    // Filled in the order of the special triples in StoredFields: special i reads columns
    // ColSpecials + 3i to ColSpecials + 3i + 2.
    TSIPunchSlot *specials[] = {&chip.Start, &chip.Last, &chip.Finish, &chip.Clear, &chip.Check};
    for (int i = 0; i < 5; ++i) {
        const int first = ColSpecials + 3 * i;
        *specials[i] = readPunch(c, first, first + 1, first + 2);
    }
    for (int n = 0; n < StoredPunches; ++n) {
        // The code read once; a code of 0 is rare, only then is the cell asked whether it is empty.
        const qint64 code = c.integer(ColSIP + n);
        // Loading stops at the first slot whose code is negative, which is the -1 WriteToTable
        // leaves in unused slots, or whose code is null; a stored 0 that is not null counts as a
        // punch. A card stored with 10 punches loads 10.
        if (code < 0 || (code == 0 && c.isNull(ColSIP + n)))
            break;
        // Card 6 punches get their weekday and clamping from readPunch; other punches keep their
        // raw code and time with weekday 0.
        if (IsCard6())
            chip.Punches.push_back(readPunch(c, ColSIP + n, ColSITag + n, ColSIZeit + n));
        else
            chip.Punches.push_back({quint16(code), 0, qint32(c.integer(ColSIZeit + n))});
    }
    SetChipTimes(chip);
}

bool TDBSITeilnSatz::LoadFromTable(Table &t)
{
    // Reinit first, so the card is left empty when no record is found.
    Reinit();
    bool found = false;
    try {
        // The current record is used as it is when it already belongs to RecNr; only otherwise is
        // the table moved with locate.
        if (t.isEmpty() || t.fieldByName(QStringLiteral("IdNr")).asInteger() != RecNr) {
            if (!t.locate(QStringLiteral("IdNr"), RecNr))
                return false;
        }
        found = true;
        readStored(TableColumns{t});
    } catch (const std::exception &) {
        // A read that throws leaves the record reinitialised rather than half filled.
        Reinit();
    }
    return found;
}

// The same decoding as LoadFromTable without a lookup: the caller has placed the row, and a failed
// read leaves the record reinitialised.
void TDBSITeilnSatz::LoadFromRow(const BatchRow &row, int first)
{
    Reinit();
    try {
        readStored(RowColumns{row, first});
    } catch (const std::exception &) {
        Reinit();
    }
}

bool TDBSITeilnSatz::AssignFromTxt(const TTxtSITeilnSatz &log)
{
    // The full zero time: the 12-hour one would show every clock time of the
    // card 12 hours off and place card 6 times against the wrong hour.
    Init(log.TimeFormat, log.ZeroTime, log.ZeroDate, ClockTime);
    try {
        CardType = log.CardType;
        ProdDate = log.ProdDate;
        ZeroWeekday = log.ZeroWeekday;
        StartNumber = log.StartNumber;
        Reserved = log.Reserved;
        CardNumber = log.CardNumber;
        ReadTime = log.ReadTime;
        ManualTime = log.ManualTime;
        StoreCount = log.StoreCount;
        Surname = log.Surname;
        FirstName = log.FirstName;
        BirthDate = log.BirthDate;
        Sex = log.Sex;
        Club = log.Club;
        Country = log.Country;
        UserId = log.UserId;
        ExtraText = log.ExtraText;
        EMail = log.EMail;
        Street = log.Street;
        City = log.City;
        PostCode = log.PostCode;
        ClearPunch = log.ClearPunch;
        CheckPunch = log.CheckPunch;
        StartPunch = log.StartPunch;
        LastPunch = log.LastPunch;
        FinishPunch = log.FinishPunch;
        Card5Byte1 = log.Card5Byte1;
        Card5Word2 = log.Card5Word2;
        CardSeries = log.CardSeries;
        StartNumber16 = log.StartNumber16;
        // Log punches are added by code and time only.
        for (const TTeilnStempel &p : log.Punches)
            Punches.Add(p.Code, p.Time);
        return true;
    } catch (...) {
        // On any failure the record is started again with the log's time settings, so nothing of
        // the partial copy remains.
        Init(log.TimeFormat, log.ZeroTime, log.ZeroDate, ClockTime);
        return false;
    }
}

bool SICardAlreadyRead(qint32 idNr, Table &siTeiln)
{
    try {
        // The checks run in order and stop at the first false one, so the fields are read only
        // after locate found the participant; any exception from the table counts as not read.
        return siTeiln.locate(QStringLiteral("IdNr"), idNr)
               && siTeiln.fieldByName(QStringLiteral("SICnt")).asInteger() > 0
               && siTeiln.fieldByName(QStringLiteral("SIKartenNr")).asInteger() > 0;
    } catch (const std::exception &) {
        return false;
    }
}

bool StoreReadCard(TDBSITeilnSatz &card, const TTeilnZeitSatz &times, Table &siTeiln, Table &teilnZeit, Table &teiln,
                   const std::function<void(Table &)> &setTeilnFields)
{
    // Names the table being written at each step, so the error shown after a failure points to the
    // right one.
    QString failedTable = siTeiln.tableName();
    try {
        // The card, the times and the participant are one participant's or nothing.
        if (card.RecNr <= 0 || card.RecNr != times.TeilnIdNr)
            throw DatabaseError(QStringLiteral("Datenbank inkonsistent"), failedTable);
        // The commit runs only after card, times and participant were all written; an exception
        // from any step skips it and goes to the handler below.
        Transaction tx(siTeiln);
        card.WriteToTable(siTeiln);
        failedTable = teilnZeit.tableName();
        times.Save(teilnZeit);
        failedTable = teiln.tableName();
        teiln.edit();
        try {
            setTeilnFields(teiln);
            teiln.post();
        } catch (...) {
            // Teiln's edit is cancelled before rethrowing, as WriteToTable does for SITeiln, so
            // the table is not left in edit state.
            if (teiln.state() != TableState::Browse)
                teiln.cancel();
            throw;
        }
        tx.commit();
        return true;
    } catch (const std::exception &e) {
        showStoreError(e, failedTable);
        return false;
    }
}
