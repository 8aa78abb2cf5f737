// What the chip programs of tools/ (lost_commit_run --chips and --kills,
// chip_crash_run) share: a PC clock with chips as the finish runs it (the
// presses taken, each runner's card punch giving him the oldest free time),
// its two feeds kept in files and storing as the window does, the
// competition its runners belong to, and the audit that counts what went
// wrong: a punch applied twice, a runner with another's time, a record
// checked "before start", a runner without his finish.
#pragma once

#include "core/TableDefs.h"
#include "finish/FinishFeed.h"
#include "platform/Database.h"
#include "platform/Table.h"
#include "testing/TableRows.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <map>
#include <set>

namespace chiprun {

constexpr TWKZeit Zero = 10 * WKZeitHour;
constexpr int Card = 700000;
constexpr int Code = 100;

// Runner n crossed the line at 18000 + 20 n; his card punched 0.5 s later.
inline TWKZeit pressTime(int n) { return 18000 + 20 * n; }
inline TFinishRecord press(int n)
{
    return PCClockRecord(pressTime(n), -1, Code, QDateTime(QDate(2026, 12, 13), QTime(11, 0)).addMSecs(n));
}
inline TOnlineStempel punch(int n)
{
    TOnlineStempel p;
    p.Code = Code;
    p.CardNumber = Card + n;
    p.Time = Zero + pressTime(n) + 5;
    return p;
}

// The events of a run, presses leading by one: press 1, press 2, punch 1,
// press 3, punch 2, ..., punch n. Even: a press; odd: a punch.
struct Event
{
    bool isPress;
    int runner;
};
inline std::vector<Event> events(int runners)
{
    std::vector<Event> list;
    for (int n = 1; n <= runners; ++n) {
        list.push_back({true, n});
        if (n > 1)
            list.push_back({false, n - 1});
    }
    list.push_back({false, runners});
    return list;
}

// The competition: one course ending at Code, one category, the runners
// with their cards, started at 10:01.
inline void makeCompetition(const QString &folder, int runners)
{
    {
        Database &d = Database::open(folder, true);
        for (const TableDef &def : CompetitionTableDefs())
            d.createTable(def, 0);
    }
    AddRow(folder, "Bahnen", {{"BahnNr", 1}, {"Bez", "Bahn 1"}, {"StartTyp1", 1}});
    AddRow(folder, "BahnTeil", {{"BahnNr", 1}, {"TbNr", 1}});
    AddRow(folder, "BahnPosten", {{"BahnNr", 1}, {"TbNr", 1}, {"PNr", 1}, {"CodeNr", Code}});
    AddRow(folder, "Kat", {{"KatNr", 1}, {"KatKurz", "H"}, {"BahnNr1", 1}, {"StartTyp1", 1}});
    Table teiln(folder, QStringLiteral("Teiln"));
    teiln.open();
    Transaction tx(teiln);
    for (int n = 1; n <= runners; ++n) {
        teiln.append();
        for (const auto &[field, value] : std::map<QString, QVariant>{
                 {"IdNr", n}, {"KatNr", 1}, {"StartNr", n}, {"Start1", 600}, {"SIKartenNr1", Card + n}})
            teiln.setValue(field, value);
        teiln.post();
    }
    tx.commit();
}

// The two feeds of the window, each item stored as the window stores it (a
// short lock wait, the feed's token); the hooks let a run break in around
// a store.
struct Feeds
{
    Feeds(const QString &folder, const QString &dir) : journal(folder), punches(journal, Zero)
    {
        clock.Rule = [this](TFinishPunches &p, const TFeedItem &item) {
            if (beforePress)
                beforePress();
            const TPunchOutcome o = StoreClockTime(p, item);
            if (afterPress)
                afterPress();
            return o;
        };
        chips.Rule = [this](TFinishPunches &p, const TFeedItem &item) {
            if (beforePunch)
                beforePunch();
            const TPunchOutcome o = p.AssignStempel(std::get<TOnlineStempel>(item));
            if (afterPunch)
                afterPunch(o);
            return o;
        };
        clock.Punches = &punches;
        chips.Punches = &punches;
        clock.Keep(dir + QStringLiteral("/clock.pxq"));
        chips.Keep(dir + QStringLiteral("/chips.pxq"));
    }
    void push(const Event &e)
    {
        if (e.isPress)
            clock.Push(press(e.runner));
        else
            chips.Push(punch(e.runner));
    }
    int waiting() const { return clock.Count() + chips.Count(); }

    std::function<void()> beforePunch, beforePress, afterPress;
    std::function<void(const TPunchOutcome &)> afterPunch;
    TFinishJournal journal;
    TFinishPunches punches;
    TFinishFeed clock, chips;
};

struct Audit
{
    int punchesDoubled = 0; // a card on more than one record
    int runnersShifted = 0; // a finish that is another runner's press
    int withoutFinish = 0;  // no finish at all
    int beforeStart = 0;    // records checked "before start"
    int presses = 0, punches = 0;
    bool clean() const { return punchesDoubled + runnersShifted + withoutFinish + beforeStart == 0; }
};

// The journal and the runners as they are now, against what the run did.
inline Audit audit(const QString &folder, int runners)
{
    Audit a;
    std::map<int, int> recordsOfCard;
    std::set<TWKZeit> pressed;
    {
        Table log(folder, QStringLiteral("FinishLog"));
        log.open();
        for (log.first(); !log.eof(); log.next()) {
            const TFinishRecord r = TFinishJournal::RecordOf(log);
            if (r.siKartenNr > 0)
                ++recordsOfCard[r.siKartenNr];
            if (r.zeit <= WKZeitMax)
                pressed.insert(r.zeit);
            a.beforeStart += r.fCode == FinishCode::BeforeStart;
        }
    }
    a.presses = int(pressed.size());
    a.punches = int(recordsOfCard.size());
    for (const auto &[card, n] : recordsOfCard)
        a.punchesDoubled += n > 1;
    Table teiln(folder, QStringLiteral("Teiln"));
    teiln.open();
    for (int n = 1; n <= runners; ++n) {
        if (!teiln.locate(QStringLiteral("IdNr"), n))
            continue;
        const TWKZeit finish = teiln.fieldByName(QStringLiteral("Ziel1")).asInteger();
        if (finish > WKZeitMax)
            ++a.withoutFinish;
        else if (finish != pressTime(n))
            ++a.runnersShifted;
    }
    return a;
}

} // namespace chiprun
