/*
 * Works out and writes the start order of a competition stage, one unit at a time, where a unit is
 * a category or a course with the categories that run it. TDrawData reads the units, participants
 * and clubs in batches and keeps them in memory. Participants are tied to their unit through the
 * category-to-unit map built by ReadUnits, so ReadUnits must run before ReadTeiln. The pure steps
 * turn a member list into an order, slot times or a slot grid. The operations then bring each
 * unit's vacancy rows into line, draw, separate clubs and number, all inside inTransaction, and
 * write changed values back through the Write methods.
 */
#include "startlists/StlDraw.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "core/WarteBox.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "startlists/StartNumbers.h"
#include "startlists/StlDraw_p.h"

#include <QDateTime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <optional>

using namespace stldraw;

namespace {

// The key of a draw: the sine of 2000π times the random number, computed in
// extended precision, stored as a double.
double DrawKey(double r)
{
    // The key lies in [-1, 1] and serves only as a sort key in DrawOrder, where entries with equal
    // keys fall back to IdNr.
    const long double c = 6283.185307179586477L;
    return double(std::sin(static_cast<long double>(r) * c));
}

// The true flag cuts text longer than six characters. Up to six digits, padded numbers therefore
// compare as strings in numeric order, e.g. "    12" < "   105".
QString Pad6(const QString &text) { return text.rightJustified(6, QLatin1Char(' '), true); }
// Zero or a negative number gives an empty cell, so a missing number prints blank.
QString RptInt(qint32 n) { return n > 0 ? QString::number(n) : QString(); }

// Maps a null cell to the caller's sentinel (WKZeitNone, -1 or 0), so the rest of the code never
// tests for null.
qint64 intOr(const BatchRows &rows, int r, int c, qint64 none) { return rows.isNull(r, c) ? none : rows.integer(r, c); }

QString unitWord(const TDrawSettings &s)
{
    // The translated name of the unit kind, used at the head of the vacancy messages.
    return MLTranslate(s.kind == TDrawUnitKind::Kat ? QStringLiteral("Kategorie") : QStringLiteral("Strecke_PX"));
}

} // namespace

// ---------------------------------------------------------------------------

double TSeededDrawRandom::Uniform() { return double(m_gen() >> 11) * 0x1.0p-53; }

// Uniform is in [0, 1), built from the top 53 bits. The min keeps the result at n - 1 should the
// product round up to n. Any n of 1 or less gives 0.
int TSeededDrawRandom::Below(int n)
{
    if (n <= 1)
        return 0;
    return std::min(int(Uniform() * n), n - 1);
}

// A function-local static, so the generator is seeded once on the first call and then shared by
// every later draw. The seed XORs the steady clock, the wall clock in milliseconds and
// random_device.
TDrawRandom &ProgramDrawRandom()
{
    static TSeededDrawRandom random(quint64(std::chrono::steady_clock::now().time_since_epoch().count())
                                    ^ quint64(QDateTime::currentMSecsSinceEpoch()) ^ std::random_device{}());
    return random;
}

QString TStlOrg::Name() const
{
    // Takes the short name, then the long one, as long as it holds more than blanks. The text is
    // returned untrimmed, and the number is the last fallback.
    if (!Kurz.trimmed().isEmpty())
        return Kurz;
    if (!Lang.trimmed().isEmpty())
        return Lang;
    return QString::number(Nr);
}

// Gives n slot times from StartZ1 on, each StartInt after the one before. With StartTyp 2 every
// time serves two slots: StartZ1 100, interval 10, n = 5 gives 100, 100, 110, 110, 120. A negative
// n gives an empty list, and an interval of 0 puts every slot at StartZ1.
std::vector<TWKZeit> SlotTimes(const TStlOrg &org, int n)
{
    std::vector<TWKZeit> times;
    times.reserve(size_t(std::max(n, 0)));
    TWKZeit t = org.StartZ1;
    bool pairFirst = true;
    for (int k = 0; k < n; ++k) {
        times.push_back(t);
        if (org.StartTyp == 2 && pairFirst) {
            pairFirst = false;
        } else {
            t = AddWKZeit(t, org.StartInt);
            pairFirst = true;
        }
    }
    return times;
}

TDrawSettings DrawSettingsOf(TDrawUnitKind kind, const QString &caption)
{
    TDrawSettings s;
    s.kind = kind;
    // The stage is never below 1, even if the configuration holds 0.
    s.stage = std::max(1, WKCfg().CurStage);
    s.drawVacant = WKCfg().DrawVacant;
    s.nameLayout = AppCfg().NameLayout;
    s.startNoCat = WKCfg().StartNoCat;
    s.caption = caption;
    return s;
}

// ---- pure steps ------------------------------------------------------------

std::vector<int> DrawOrder(const std::vector<TDrawTeiln> &teiln, int drawVacant, TDrawRandom &random)
{
    // Returns indices into teiln in start order: by block, then by draw key, then by IdNr. max is
    // the largest block among all entries and is needed only when vacancies are spread at random
    // (drawVacant 1).
    int max = 0;
    if (drawVacant == 1)
        for (const TDrawTeiln &p : teiln)
            max = std::max(max, int(p.StBlock));
    struct TLos
    {
        qint32 block;
        qint32 idNr;
        double key;
        int index;
    };
    std::vector<TLos> list;
    list.reserve(teiln.size());
    for (size_t i = 0; i < teiln.size(); ++i) {
        const TDrawTeiln &p = teiln[i];
        // One Uniform is drawn per entry, in list order, before any Below, so a seeded generator
        // always gives the same order for the same list.
        const double key = DrawKey(random.Uniform());
        qint32 block = p.StBlock;
        // Vacancy rows (ClubNr 0) get their block from drawVacant. Mode 0 uses -2, ahead of every
        // entry whose block was null (-1) or set. Mode 1 keeps a positive block, or else picks one
        // in 0 … max-1, or -1 when no entry has a block. Mode 2 uses 99999, after all others. Any
        // other mode keeps the row's own block.
        if (p.ClubNr == 0) {
            switch (drawVacant) {
            case 0:
                block = -2;
                break;
            case 1:
                if (block <= 0)
                    block = max >= 1 ? random.Below(max) : -1;
                break;
            case 2:
                block = 99999;
                break;
            default:
                break;
            }
        }
        list.push_back({block, p.IdNr, key, int(i)});
    }
    // Only entries that match in block, key and IdNr keep their input order, through the stable
    // sort.
    std::stable_sort(list.begin(), list.end(), [](const TLos &a, const TLos &b) {
        if (a.block != b.block)
            return a.block < b.block;
        if (a.key != b.key)
            return a.key < b.key;
        return a.idNr < b.idNr;
    });
    std::vector<int> order;
    order.reserve(list.size());
    for (const TLos &l : list)
        order.push_back(l.index);
    return order;
}

// Keeps only participants that have a start time, ordered by that time and then by IdNr.
// Participants without a time drop out, so ShiftStartZeiten leaves them unwritten.
std::vector<int> ShiftOrder(const std::vector<TDrawTeiln> &teiln)
{
    std::vector<int> order;
    for (size_t i = 0; i < teiln.size(); ++i)
        if (teiln[i].Start < WKZeitNone)
            order.push_back(int(i));
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (teiln[size_t(a)].Start != teiln[size_t(b)].Start)
            return teiln[size_t(a)].Start < teiln[size_t(b)].Start;
        return teiln[size_t(a)].IdNr < teiln[size_t(b)].IdNr;
    });
    return order;
}

// Puts each participant into the row whose slot time matches his start time. Those it cannot place
// go to unplaced, and grid.state gives the worst finding. name and club are called only for
// participants that are placed.
TSlotGrid BuildSlotGrid(const TStlOrg &org, int slotCount, const std::vector<TDrawTeiln> &teiln,
                        const std::function<QString(int)> &name, const std::function<QString(int)> &club)
{
    TSlotGrid grid;
    // Ranking of states: 2, 4 and 5 replace anything, and the last of them set wins. 1 replaces 0
    // and 3. 3 replaces only 0. A grid is clean only when it stays at 0.
    auto setState = [&](int s) {
        if (s == 2 || s == 4 || s == 5)
            grid.state = s;
        else if (s == 1 && grid.state != 2 && grid.state != 4 && grid.state != 5)
            grid.state = s;
        else if (s == 3 && (grid.state == 0 || grid.state == 3))
            grid.state = s;
    };
    if (!org.HasFirstStart()) {
        setState(5);
        return grid;
    }
    const int n = std::max(slotCount, 0);
    for (TWKZeit t : SlotTimes(org, n)) {
        TSlotRow row;
        row.slotTime = t;
        grid.rows.push_back(row);
    }
    const bool mass = org.StartInt == 0;
    // m counts distinct times, since pairs share one. It lets latest be found: n = 5, StartTyp 2,
    // interval 10 gives m = 3 and latest = StartZ1 + 20. For n = 0 the clamp keeps latest at
    // StartZ1.
    const int m = org.StartTyp == 2 ? (n + 1) / 2 : n;
    const TWKZeit latest = AddWKZeit(org.StartZ1, TWKZeit(std::clamp<qint64>(qint64(m - 1) * org.StartInt, 0, WKZeitNone)));
    // Row numbers outside 1 … n count as taken, so a start that maps beyond the grid ends as a
    // misfit.
    auto taken = [&](int r) { return r < 1 || r > n || grid.rows[size_t(r - 1)].ref >= 0; };
    auto moveContent = [](TSlotRow &to, const TSlotRow &from) {
        to.ref = from.ref;
        to.stno = from.stno;
        to.name = from.name;
        to.club = from.club;
    };
    auto misfit = [&](int i) {
        setState(3);
        grid.unplaced.push_back(i);
    };
    for (int i = 0; i < int(teiln.size()); ++i) {
        const TDrawTeiln &p = teiln[size_t(i)];
        const TWKZeit offset = SubWKZeit(p.Start, org.StartZ1);
        // A finish time only marks the grid (state 4). The participant is still placed.
        if (p.Ziel != WKZeitNone)
            setState(4);
        // A missing start time is state 1, not a misfit: he is unplaced, but his time is not
        // wrong.
        if (p.Start == WKZeitNone) {
            setState(1);
            grid.unplaced.push_back(i);
            continue;
        }
        if (mass && p.Start != org.StartZ1) {
            misfit(i);
            continue;
        }
        // Outside a mass start, a time must fall between StartZ1 and latest, on a whole interval.
        // With StartZ1 100 and interval 10, 125 is a misfit, while 120 gives r = 3.
        if (!mass && (p.Start < org.StartZ1 || p.Start > latest || offset % org.StartInt != 0)) {
            misfit(i);
            continue;
        }
        const QString stno = p.StartNr > 0 ? QString::number(p.StartNr) : QStringLiteral("----");
        int r = 1;
        if (!mass) {
            r = offset / org.StartInt + 1;
        } else {
            // Mass start: the rows are kept in start-number order.
            const QString key = Pad6(stno);
            // Finds the first row that is empty or holds a number not below this one, then shifts
            // the rows from there down by one. If every row holds a smaller number, no row is
            // found, r stays 1 and the taken test below makes him a misfit. The same happens when
            // n is 0.
            for (int k = 1; k <= n; ++k) {
                TSlotRow &row = grid.rows[size_t(k - 1)];
                if (key <= Pad6(row.stno) || row.ref < 0) {
                    // The last row's participant has no row left: he is listed with the misfits.
                    if (grid.rows[size_t(n - 1)].ref >= 0)
                        misfit(grid.rows[size_t(n - 1)].ref);
                    for (int j = n; j > k; --j)
                        moveContent(grid.rows[size_t(j - 1)], grid.rows[size_t(j - 2)]);
                    row.ref = -1;
                    row.stno.clear();
                    row.name.clear();
                    row.club.clear();
                    r = k;
                    break;
                }
            }
        }
        if (org.StartTyp == 2 && !mass) {
            // In pairs, time index r owns rows 2r-1 and 2r. The lower start number goes into the
            // first row: a larger or equal number takes the second row. A smaller one pushes the
            // occupant into the second row if that row is free, and otherwise falls to the taken
            // test.
            const int first = 2 * r - 1;
            if (!taken(first)) {
                r = first;
            } else if (first <= n) {
                const QString newNr = Pad6(RptInt(p.StartNr));
                const QString oldNr = Pad6(grid.rows[size_t(first - 1)].stno);
                if (newNr >= oldNr) {
                    r = first + 1;
                } else if (!taken(first + 1)) {
                    std::swap(grid.rows[size_t(first - 1)].ref, grid.rows[size_t(first)].ref);
                    std::swap(grid.rows[size_t(first - 1)].stno, grid.rows[size_t(first)].stno);
                    std::swap(grid.rows[size_t(first - 1)].name, grid.rows[size_t(first)].name);
                    std::swap(grid.rows[size_t(first - 1)].club, grid.rows[size_t(first)].club);
                    r = first;
                } else {
                    r = first;
                }
            } else {
                r = first;
            }
        }
        // The row is already held, e.g. a second participant on a single start time, or a third on
        // a pair.
        if (taken(r)) {
            misfit(i);
            continue;
        }
        TSlotRow &row = grid.rows[size_t(r - 1)];
        row.ref = i;
        row.stno = stno;
        row.name = name(i);
        row.club = club(i);
    }
    if (teiln.empty())
        setState(org.Vakant > 0 ? 1 : 2);
    for (const TSlotRow &row : grid.rows)
        if (row.ref < 0) {
            setState(3);
            break;
        }
    return grid;
}

// Walks the neighbouring rows top to bottom. Where both share a club, it tries one swap that
// leaves each moved participant between other clubs. Only the contents move, while slotTime stays
// with the row, so a swap trades start times. Rows with an empty or vacancy name are skipped.
TClubSepCount SeparateClubNeighbours(std::vector<TSlotRow> &rows, const QString &vakant)
{
    TClubSepCount count;
    const int n = int(rows.size());
    auto club = [&](int r) -> const QString & { return rows[size_t(r - 1)].club; };
    auto swapRows = [&](int a, int b) {
        TSlotRow &x = rows[size_t(a - 1)];
        TSlotRow &y = rows[size_t(b - 1)];
        std::swap(x.ref, y.ref);
        std::swap(x.stno, y.stno);
        std::swap(x.name, y.name);
        std::swap(x.club, y.club);
    };
    // Whether the participant of row src, once swapped into row pos, differs
    // in club from both of his new neighbours.
    auto fits = [&](int src, int pos) {
        // When src is next to pos, his neighbour on that side after the swap is the one now in
        // pos. Example clubs A, A, B, C: fits(2, 3) sees B above and C below, fits(3, 2) sees A
        // above and A below for club B, so rows 2 and 3 swap to give A, B, A, C.
        const QString above = pos <= 1 ? QString() : src == pos - 1 ? club(pos) : club(pos - 1);
        const QString below = pos >= n ? QString() : src == pos + 1 ? club(pos) : club(pos + 1);
        return club(src) != above && club(src) != below;
    };
    auto trySeparate = [&](int a) {
        // First moves the lower partner to a later row, then tries the upper partner in earlier
        // rows, nearest first. Later pairs made by a forward swap are still met by the outer loop.
        for (int b = a + 2; b <= n; ++b)
            if (fits(a + 1, b) && fits(b, a + 1)) {
                swapRows(a + 1, b);
                return true;
            }
        for (int b = a - 1; b >= 1; --b)
            if (fits(a, b) && fits(b, a)) {
                swapRows(a, b);
                return true;
            }
        return false;
    };
    for (int i = 1; i <= n - 1; ++i) {
        if (club(i) != club(i + 1))
            continue;
        const QString name = rows[size_t(i - 1)].name.trimmed();
        if (name.isEmpty() || name == vakant)
            continue;
        if (trySeparate(i))
            ++count.separated;
        else
            ++count.notSeparated;
    }
    return count;
}

QString ClubSepResultText(const TClubSepCount &count)
{
    return QString::number(count.separated) + QLatin1Char(' ') + MLTranslate(QStringLiteral("Paare wurden getrennt."))
         + QStringLiteral("\r\n") + QString::number(count.notSeparated) + QLatin1Char(' ')
         + MLTranslate(QStringLiteral("Paare konnten nicht getrennt werden."));
}

// ---- the competition read in batches --------------------------------------

namespace stldraw {

// Field name with the stage number appended, e.g. sf("Start", 2) gives "Start2".
QString sf(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

TDrawData::TDrawData(const QString &f, const TDrawSettings &s)
    : folder(f), settings(s),
      unitTable(f, s.kind == TDrawUnitKind::Kat ? QStringLiteral("Kat") : QStringLiteral("Bahnen")),
      kat(f, QStringLiteral("Kat")), teiln(f, QStringLiteral("Teiln")), club(f, QStringLiteral("Club"))
{
    // The participant table is read through the KatNr index.
    teiln.setIndexName(QStringLiteral("KatNr"));
}

void TDrawData::Open()
{
    // Every Read method reads from these tables, so Open must run first.
    for (Table *t : {&unitTable, &kat, &teiln, &club})
        t->openForBatch();
}

void TDrawData::ReadUnits()
{
    const int s = settings.stage;
    const bool isKat = settings.kind == TDrawUnitKind::Kat;
    // The enum gives the column positions of the field list below. Courses fill both names from
    // Bez.
    enum { Nr, Kurz, Lang, StartZ1, StartInt, StartTyp, Startbox, Vakant, StartNr1 };
    const BatchRows r = unitTable.readBatch(
        {isKat ? QStringLiteral("KatNr") : QStringLiteral("BahnNr"), isKat ? QStringLiteral("KatKurz") : QStringLiteral("Bez"),
         isKat ? QStringLiteral("KatLang") : QStringLiteral("Bez"), sf("StartZ1", s), sf("StartInt", s), sf("StartTyp", s),
         sf("Startbox", s), QStringLiteral("Vakant"), QStringLiteral("StartNr1")});
    units.clear();
    unitAt.clear();
    katUnit.clear();
    // Rows without a number, the reserve category and repeated numbers are skipped, so the first
    // row of a number wins. The bookmark and change count are kept for the later write of
    // StartNr1.
    for (int i = 0; i < r.size(); ++i) {
        if (r.isNull(i, Nr))
            continue;
        const int nr = int(r.integer(i, Nr));
        if (isKat && nr == ReserveKatNr)
            continue;
        if (unitAt.count(nr))
            continue;
        TUnitRow u;
        u.org.Nr = nr;
        u.org.Kurz = r.text(i, Kurz);
        u.org.Lang = r.text(i, Lang);
        u.org.StartZ1 = TWKZeit(intOr(r, i, StartZ1, WKZeitNone));
        u.org.StartInt = TWKZeit(intOr(r, i, StartInt, WKZeitNone));
        u.org.StartTyp = int(intOr(r, i, StartTyp, 0));
        u.org.Startbox = int(intOr(r, i, Startbox, -1));
        u.org.Vakant = int(intOr(r, i, Vakant, -1));
        u.org.StartNr1 = int(intOr(r, i, StartNr1, -1));
        u.rid = r.bookmark(i);
        u.chg = r.changeCount(i);
        unitAt.emplace(nr, units.size());
        units.push_back(std::move(u));
        if (isKat)
            katUnit.emplace(nr, nr);
    }
    if (!isKat) {
        // For courses, each category is tied to the course it runs in this stage. A category is
        // kept only once, and only if its course exists as a unit. u->kats keeps the categories in
        // read order, which syncUnit depends on.
        const BatchRows k = kat.readBatch({QStringLiteral("KatNr"), sf("BahnNr", s)});
        for (int i = 0; i < k.size(); ++i) {
            if (k.isNull(i, 0) || k.isNull(i, 1))
                continue;
            const int katNr = int(k.integer(i, 0));
            const int bahnNr = int(k.integer(i, 1));
            TUnitRow *u = Unit(bahnNr);
            if (katNr == ReserveKatNr || bahnNr <= 0 || !u || katUnit.count(katNr))
                continue;
            katUnit.emplace(katNr, bahnNr);
            u->kats.push_back(katNr);
        }
    }
}

// Reads every participant row, but only those whose category maps to a unit join members. A
// reserve or unknown category stays in rows alone. A second call rebuilds rows and members, so
// indices taken from Members before it no longer fit.
void TDrawData::ReadTeiln()
{
    const int s = settings.stage;
    enum { IdNr, KatNr, ClubNr, StBlock, StartNr, Start, Ziel, Name, Vorname };
    const BatchRows r = teiln.readBatch({QStringLiteral("IdNr"), QStringLiteral("KatNr"), QStringLiteral("ClubNr"),
                                         sf("StBlock", s), QStringLiteral("StartNr"), sf("Start", s), sf("Ziel", s),
                                         QStringLiteral("Name"), QStringLiteral("Vorname")});
    rows.clear();
    rows.reserve(size_t(r.size()));
    members.clear();
    maxIdNr = 0;
    for (int i = 0; i < r.size(); ++i) {
        TTeilnRow row;
        row.t.IdNr = qint32(intOr(r, i, IdNr, -1));
        row.t.KatNr = qint32(intOr(r, i, KatNr, -1));
        row.t.ClubNr = qint32(intOr(r, i, ClubNr, -1));
        row.t.StBlock = qint32(intOr(r, i, StBlock, -1));
        row.t.StartNr = qint32(intOr(r, i, StartNr, -1));
        row.t.Start = TWKZeit(intOr(r, i, Start, WKZeitNone));
        row.t.Ziel = TWKZeit(intOr(r, i, Ziel, WKZeitNone));
        row.t.Name = r.text(i, Name);
        row.t.Vorname = r.text(i, Vorname);
        row.rid = r.bookmark(i);
        row.chg = r.changeCount(i);
        // The highest IdNr, from which syncUnit numbers new vacancy rows.
        maxIdNr = std::max(maxIdNr, row.t.IdNr);
        const auto unit = katUnit.find(row.t.KatNr);
        if (unit != katUnit.end())
            members[unit->second].push_back(int(rows.size()));
        rows.push_back(std::move(row));
    }
}

void TDrawData::ReadClubs()
{
    const BatchRows r = club.readBatch({QStringLiteral("ClubNr"), QStringLiteral("Ort"), QStringLiteral("Abk")});
    clubs.clear();
    hasVakantClub = false;
    for (int i = 0; i < r.size(); ++i) {
        if (r.isNull(i, 0))
            continue;
        const int nr = int(r.integer(i, 0));
        const QString abk = r.text(i, 2), ort = r.text(i, 1);
        // The club text is "Abk Ort", or Ort alone when there is no abbreviation. A repeated club
        // number keeps its first text.
        clubs.emplace(nr, abk.isEmpty() ? ort : abk + QLatin1Char(' ') + ort);
        if (nr == 0)
            hasVakantClub = true;
    }
}

const TUnitRow *TDrawData::Unit(int nr) const
{
    const auto it = unitAt.find(nr);
    // Points into units. This stays valid until ReadUnits runs again, because units does not
    // change in between.
    return it == unitAt.end() ? nullptr : &units[it->second];
}

TUnitRow *TDrawData::Unit(int nr)
{
    const auto it = unitAt.find(nr);
    return it == unitAt.end() ? nullptr : &units[it->second];
}

const std::vector<int> &TDrawData::Members(int unitNr) const
{
    // A static empty list lets callers take a reference even for a unit without members.
    static const std::vector<int> none;
    const auto it = members.find(unitNr);
    return it == members.end() ? none : it->second;
}

std::vector<TDrawTeiln> TDrawData::MemberList(int unitNr) const
{
    // The copy keeps member order, so index i in the list and Members()[i] are the same
    // participant. drawUnit and separateUnit rely on this to map back to rows.
    std::vector<TDrawTeiln> list;
    const std::vector<int> &m = Members(unitNr);
    list.reserve(m.size());
    for (int i : m)
        list.push_back(rows[size_t(i)].t);
    return list;
}

int TDrawData::EntryCount(int unitNr) const
{
    int n = 0;
    // Vacancy rows (ClubNr 0) are not counted.
    for (int i : Members(unitNr))
        if (rows[size_t(i)].t.ClubNr != 0)
            ++n;
    return n;
}

QString TDrawData::ClubText(int clubNr) const
{
    if (clubNr < 0)
        return {};
    const auto it = clubs.find(clubNr);
    return it == clubs.end() ? QStringLiteral("???") : it->second;
}

void TDrawData::WriteStart(int row, TWKZeit start)
{
    TTeilnRow &r = rows[size_t(row)];
    // An unchanged value is not written and not counted, so writtenStart counts only real changes.
    if (r.t.Start == start)
        return;
    if (!m_start)
        m_start = std::make_unique<BatchWrite>(teiln, QStringList{sf("Start", settings.stage)});
    m_start->setInteger(0, start);
    // Passes the change count read with the row, then raises the local copy, so a second write to
    // the same row passes the next count.
    m_start->write(r.rid, r.chg++);
    r.t.Start = start;
    ++writtenStart;
}

void TDrawData::WriteStartNr(int row, qint32 startNr)
{
    TTeilnRow &r = rows[size_t(row)];
    if (r.t.StartNr == startNr)
        return;
    if (!m_startNr)
        m_startNr = std::make_unique<BatchWrite>(teiln, QStringList{QStringLiteral("StartNr")});
    m_startNr->setInteger(0, startNr);
    m_startNr->write(r.rid, r.chg++);
    r.t.StartNr = startNr;
    ++writtenStartNr;
}

void TDrawData::WriteUnitStartNr1(TUnitRow &unit, int startNr1)
{
    // Same pattern as WriteStart, on the unit table.
    if (unit.org.StartNr1 == startNr1)
        return;
    if (!m_unitStartNr1)
        m_unitStartNr1 = std::make_unique<BatchWrite>(unitTable, QStringList{QStringLiteral("StartNr1")});
    m_unitStartNr1->setInteger(0, startNr1);
    m_unitStartNr1->write(unit.rid, unit.chg++);
    unit.org.StartNr1 = startNr1;
}

} // namespace stldraw

// ---- the operations --------------------------------------------------------

namespace {

void ensureVakantClub(TDrawData &d)
{
    // Vacancy rows point at club 0, so it must exist before syncUnit adds any. It is created with
    // the translated name "Vakant".
    if (d.hasVakantClub)
        return;
    Table c(d.folder, QStringLiteral("Club"));
    try {
        c.setFilter({{QStringLiteral("ClubNr"), 0}});
        c.open();
        c.append();
        WKDaten().InitClubRecord(c);
        c.setValue(QStringLiteral("ClubNr"), 0);
        c.setValue(QStringLiteral("Ort"), MLTranslate(QStringLiteral("Vakant")));
        c.post();
    } catch (const std::exception &) {
        if (c.state() == TableState::Insert)
            c.cancel();
        throw VakantClubFailed();
    }
    d.hasVakantClub = true;
    d.clubs[0] = MLTranslate(QStringLiteral("Vakant"));
}

QString vakantMessage(const TDrawSettings &s, const TStlOrg &org, int n, const char *what)
{
    // Three lines: the unit word with its long name, the count with the translated text, and the
    // request to check the vacancy numbers.
    return unitWord(s) + QLatin1Char(' ') + org.Lang + QStringLiteral("\r\n") + QString::number(n) + QLatin1Char(' ')
         + MLTranslate(QString::fromUtf8(what)) + QStringLiteral("\r\n")
         + MLTranslate(QStringLiteral("Bitte überprüfen Sie die Vakantplätze auf ihre Startnummern."));
}

// Makes the unit's vacancy rows match its vacant places. True when rows were
// added or deleted (the participants must then be read again).
bool syncUnit(TDrawData &d, const TUnitRow &u, TDrawResult &result, QStringList &messages)
{
    // c counts the unit's vacancy rows as they were read, and v the places it should have.
    int c = 0;
    for (int i : d.Members(u.org.Nr))
        if (d.rows[size_t(i)].t.ClubNr == 0)
            ++c;
    const int v = u.org.VakantPlaces();
    if (c == v)
        return false;
    const bool isKat = d.settings.kind == TDrawUnitKind::Kat;
    Table t(d.folder, QStringLiteral("Teiln"));
    t.setIndexName(QStringLiteral("KatNr"));
    if (c > v) {
        std::vector<int> kats = isKat ? std::vector<int>{u.org.Nr} : u.kats;
        // Deletes rows one by one from the front of each category's filtered view until c - v are
        // gone. With c = 3 and v = 1 two rows go. The message is added whatever the count.
        std::reverse(kats.begin(), kats.end());   // a course gives up the last category's first
        int deleted = 0;
        for (int katNr : kats) {
            if (deleted == c - v)
                break;
            t.setFilter({{QStringLiteral("KatNr"), katNr}, {QStringLiteral("ClubNr"), 0}});
            t.active() ? t.refresh() : t.open();
            while (deleted < c - v && !t.isEmpty()) {
                t.first();
                t.deleteRecord();
                ++deleted;
            }
        }
        result.vacanciesDeleted += deleted;
        messages << vakantMessage(d.settings, u.org, deleted, "Vakantplätze wurden gelöscht.");
        return deleted > 0;
    }
    // A course that no category runs has no place for vacancy rows: rows of
    // category -1 would belong to nobody and be added again at every draw.
    const int katNr = isKat ? u.org.Nr : u.kats.empty() ? -1 : u.kats.front();
    if (katNr < 0)
        return false;
    // One insert component for the whole run, on a view that stays empty.
    if (!d.inserts) {
        d.inserts = std::make_unique<Table>(d.folder, QStringLiteral("Teiln"));
        d.inserts->setFilter({{QStringLiteral("IdNr"), -1}, {QStringLiteral("ClubNr"), -1}});
        d.inserts->open();
    }
    Table &ins = *d.inserts;
    const QString vakant = MLTranslate(QStringLiteral("Vakant"));
    for (int k = 0; k < v - c; ++k) {
        ins.append();
        WKDaten().InitTeilnRecord(ins);
        // New IdNr values continue from the highest read, e.g. 250 gives 251 and 252.
        ins.setValue(QStringLiteral("IdNr"), ++d.maxIdNr);
        ins.setValue(QStringLiteral("KatNr"), katNr);
        ins.setValue(QStringLiteral("ClubNr"), 0);
        ins.setValue(QStringLiteral("Name"), vakant);
        ins.post();
    }
    result.vacanciesAdded += v - c;
    // Adding vacancies to a unit that had none is silent. A message is added only when some
    // already existed.
    if (c > 0)
        messages << vakantMessage(d.settings, u.org, v - c, "Vakantplätze wurden hinzugefügt.");
    return true;
}

void drawUnit(TDrawData &d, const TUnitRow &u, TDrawResult &result)
{
    const std::vector<int> &m = d.Members(u.org.Nr);
    const std::vector<TDrawTeiln> list = d.MemberList(u.org.Nr);
    // One slot time per member, vacancies included. The k-th drawn participant gets the k-th time.
    const std::vector<int> order = DrawOrder(list, d.settings.drawVacant, d.settings.Random());
    const std::vector<TWKZeit> times = SlotTimes(u.org, int(order.size()));
    const int before = d.writtenStart;
    for (size_t k = 0; k < order.size(); ++k)
        d.WriteStart(m[size_t(order[k])], times[k]);
    // The difference in writtenStart counts only the times that actually changed.
    result.timesWritten += d.writtenStart - before;
    ++result.unitsDrawn;
}

void separateUnit(TDrawData &d, const TUnitRow &u, TDrawResult &result)
{
    if (!u.org.HasFirstStart())
        return;
    const std::vector<int> &m = d.Members(u.org.Nr);
    const std::vector<TDrawTeiln> list = d.MemberList(u.org.Nr);
    const int layout = d.settings.nameLayout;
    // The slot count is entries plus vacant places, so vacancy rows that are missing show up as
    // empty rows (state 3).
    TSlotGrid grid = BuildSlotGrid(
        u.org, d.EntryCount(u.org.Nr) + u.org.VakantPlaces(), list,
        [&](int i) { return PersonName(list[size_t(i)].Name, list[size_t(i)].Vorname, layout); },
        [&](int i) { return d.ClubText(list[size_t(i)].ClubNr); });
    // Only a clean grid, missing times (1) or gaps and misfits (3) are worked on. An empty unit,
    // finish times present or no first start leave the unit untouched.
    if (grid.state != 0 && grid.state != 1 && grid.state != 3)
        return;
    const TClubSepCount c = SeparateClubNeighbours(grid.rows, MLTranslate(QStringLiteral("Vakant")));
    result.clubs.separated += c.separated;
    result.clubs.notSeparated += c.notSeparated;
    // Mass-start numbers numbered by category belong to the rows.
    const bool stnoLocked = d.settings.startNoCat && u.org.StartNr1 > 0 && u.org.StartInt == 0 && grid.state == 0;
    const int before = d.writtenStart;
    for (size_t r = 0; r < grid.rows.size(); ++r) {
        const TSlotRow &row = grid.rows[r];
        // Empty rows are skipped. Unplaced participants are never in a row, so their times stay as
        // they were.
        if (row.ref < 0)
            continue;
        const int teilnRow = m[size_t(row.ref)];
        d.WriteStart(teilnRow, row.slotTime);
        if (stnoLocked)
            d.WriteStartNr(teilnRow, qint32(u.org.StartNr1 + int(r)));
    }
    result.timesWritten += d.writtenStart - before;
}

void numberIfAsked(TDrawData &d, TUnitRow &u, const TDrawOptions &options, int &counter)
{
    // NumberUnit moves counter on, so in DrawAll each unit continues where the previous one ended.
    if (options.firstStartNo > 0)
        NumberUnit(d, u, counter, {});
}

} // namespace

std::vector<TStlOrg> ReadStlOrgs(const QString &folder, const TDrawSettings &settings)
{
    // Reads only the unit table, without a transaction.
    TDrawData d(folder, settings);
    d.Open();
    d.ReadUnits();
    std::vector<TStlOrg> list;
    for (const TUnitRow &u : d.units)
        list.push_back(u.org);
    return list;
}

TKatAnzList CountTeilnPerKat(const QString &folder, const TDrawSettings &settings)
{
    TKatAnzList counts;
    TDrawData d(folder, settings);
    d.Open();
    d.ReadUnits();
    d.ReadTeiln();
    for (const TUnitRow &u : d.units)
        counts.Add(u.org.Nr, d.EntryCount(u.org.Nr));
    return counts;
}

TDrawResult SyncVakant(const QString &folder, const TDrawSettings &settings, int unitNr)
{
    return inTransaction(folder, settings, [&](TDrawData &d, TDrawResult &result, QStringList &messages) {
        d.ReadUnits();
        const TUnitRow *u = d.Unit(unitNr);
        if (!u)
            return;
        // Clubs are read first so that ensureVakantClub knows whether club 0 exists. Participants
        // are read because syncUnit counts the vacancies from members.
        d.ReadClubs();
        ensureVakantClub(d);
        d.ReadTeiln();
        syncUnit(d, *u, result, messages);
    });
}

TDrawResult DrawStartZeiten(const QString &folder, const TDrawSettings &settings, int unitNr,
                            const TDrawOptions &options)
{
    return inTransaction(folder, settings, [&](TDrawData &d, TDrawResult &result, QStringList &messages) {
        d.ReadUnits();
        TUnitRow *u = d.Unit(unitNr);
        if (!u || !u->org.HasFirstStart())
            return;
        d.ReadClubs();
        ensureVakantClub(d);
        d.ReadTeiln();
        // Rows were added or deleted, so members must be read again before drawing, or the indices
        // would point at the wrong rows.
        if (syncUnit(d, *u, result, messages))
            d.ReadTeiln();
        drawUnit(d, *u, result);
        if (options.separateClubs)
            separateUnit(d, *u, result);
        int counter = options.firstStartNo;
        numberIfAsked(d, *u, options, counter);
        // Without numbering the counter stays at firstStartNo.
        result.nextStartNo = counter;
    });
}

TDrawResult DrawAll(const QString &folder, const TDrawSettings &settings, const TDrawOptions &options, TWarteBox *box)
{
    return inTransaction(folder, settings, [&](TDrawData &d, TDrawResult &result, QStringList &messages) {
        d.ReadUnits();
        d.ReadClubs();
        d.ReadTeiln();
        if (box) {
            // One step per unit, plus a last one after the loop.
            box->SetRange(1, int(d.units.size()) + 1);
            box->Show();
        }
        bool changed = false;
        // All units are synced first and participants read again only once. Units without a first
        // start are neither synced nor drawn, but are still numbered.
        for (const TUnitRow &u : d.units)
            if (u.org.HasFirstStart()) {
                ensureVakantClub(d);
                changed = syncUnit(d, u, result, messages) || changed;
            }
        if (changed)
            d.ReadTeiln();
        int counter = options.firstStartNo;
        for (TUnitRow &u : d.units) {
            if (box) {
                box->SetStatus(u.org.Name());
                box->Step();
            }
            if (u.org.HasFirstStart()) {
                drawUnit(d, u, result);
                if (options.separateClubs)
                    separateUnit(d, u, result);
            }
            numberIfAsked(d, u, options, counter);
        }
        if (box) {
            box->SetStatus(QString());
            box->Step();
        }
        result.nextStartNo = counter;
    });
}

TDrawResult ShiftStartZeiten(const QString &folder, const TDrawSettings &settings, int unitNr)
{
    return inTransaction(folder, settings, [&](TDrawData &d, TDrawResult &result, QStringList &) {
        d.ReadUnits();
        const TUnitRow *u = d.Unit(unitNr);
        // Without a first start there is no series to put the times on.
        if (!u || !u->org.HasFirstStart())
            return;
        d.ReadTeiln();
        const std::vector<int> &m = d.Members(unitNr);
        const std::vector<TDrawTeiln> list = d.MemberList(unitNr);
        // Keeps the present order and closes it up onto the slot series from StartZ1.
        const std::vector<int> order = ShiftOrder(list);
        const std::vector<TWKZeit> times = SlotTimes(u->org, int(order.size()));
        for (size_t k = 0; k < order.size(); ++k)
            d.WriteStart(m[size_t(order[k])], times[k]);
        // Set to the total count of writes, not to a difference.
        result.timesWritten = d.writtenStart;
        result.unitsDrawn = 1;
    });
}

TDrawResult SeparateClubs(const QString &folder, const TDrawSettings &settings, int unitNr)
{
    TDrawResult result = inTransaction(folder, settings, [&](TDrawData &d, TDrawResult &res, QStringList &) {
        d.ReadUnits();
        const TUnitRow *u = d.Unit(unitNr);
        if (!u || !u->org.HasFirstStart())
            return;
        d.ReadClubs();
        d.ReadTeiln();
        separateUnit(d, *u, res);
        res.unitsDrawn = 1;
    });
    // The result is shown only when the transaction succeeded, a unit was handled and the settings
    // ask for it.
    if (result.ok && result.unitsDrawn && settings.showSepResult)
        ShowMessageBox(QStringLiteral("Ergebnis"), ClubSepResultText(result.clubs));
    return result;
}

TDrawResult SeparateClubsAll(const QString &folder, const TDrawSettings &settings)
{
    TDrawResult result = inTransaction(folder, settings, [&](TDrawData &d, TDrawResult &res, QStringList &) {
        d.ReadUnits();
        d.ReadClubs();
        d.ReadTeiln();
        for (const TUnitRow &u : d.units)
            separateUnit(d, u, res);
    });
    if (result.ok)
        ShowMessageBox(QStringLiteral("Ergebnis"), ClubSepResultText(result.clubs));
    return result;
}

// Returns an empty text when the organisation is usable, and otherwise the first problem found
// with a hint where to change it.
QString StlOrgFault(const QString &folder, const TDrawSettings &settings)
{
    const bool course = settings.kind == TDrawUnitKind::Bahn;
    // Where the first starts and intervals are set.
    const QString mend = MLTranslate(QStringLiteral("Ändern Sie das unter „Startliste / Organisation / %1“."))
                             .arg(MLTranslate(course ? QStringLiteral("Strecken") : QStringLiteral("Kategorien")));
    try {
        TDrawData d(folder, settings);
        d.Open();
        d.ReadUnits();
        QStringList without;
        for (const TUnitRow &u : d.units)
            if (!u.org.HasFirstStart())
                without << u.org.Name();
        if (!without.isEmpty())
            return MLTranslate(QStringLiteral("Keine 1. Startzeit: %1")).arg(without.join(QStringLiteral(", ")))
                   + QStringLiteral("\r\n") + mend;
        d.ReadTeiln();
        struct TStart
        {
            int channel;
            TWKZeit time;
            int nr;
            QString name;
        };
        std::vector<TStart> list;
        for (const TUnitRow &u : d.units) {
            // Mass starts are left out, so they never clash. Pairs add one time per two slots: 5
            // slots give 3 times.
            if (u.org.StartInt == 0)
                continue;
            const int slotCount = d.EntryCount(u.org.Nr) + u.org.VakantPlaces();
            TWKZeit t = u.org.StartZ1;
            for (int i = 1; i <= slotCount; ++i)
                if (u.org.StartTyp != 2 || i % 2 == 1) {
                    list.push_back({u.org.Startbox, t, u.org.Nr, u.org.Name()});
                    t = AddWKZeit(t, u.org.StartInt);
                }
        }
        // After sorting by channel and time, a clash shows as two neighbours that match in both. A
        // null channel reads as -1, so units without a channel are checked against each other.
        // Example: unit A on channel 1 at 100, 110, 120 and unit B on channel 1 from 120 clash.
        std::sort(list.begin(), list.end(), [](const TStart &a, const TStart &b) {
            if (a.channel != b.channel)
                return a.channel < b.channel;
            if (a.time != b.time)
                return a.time < b.time;
            return a.nr < b.nr;
        });
        for (size_t i = 1; i < list.size(); ++i)
            if (list[i].channel == list[i - 1].channel && list[i].time == list[i - 1].time)
                return MLTranslate(QStringLiteral("%1 und %2 starten zur selben Zeit am Startkanal %3."))
                           .arg(list[i - 1].name, list[i].name)
                           .arg(list[i].channel)
                       + QStringLiteral("\r\n") + mend;
        return QString();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        return MLTranslate(QStringLiteral("Die Startlisten-Organisation kann nicht gelesen werden."));
    }
}

bool CheckStlOrg(const QString &folder, const TDrawSettings &settings)
{
    // A read error also gives false, since StlOrgFault then returns a text.
    return StlOrgFault(folder, settings).isEmpty();
}

bool HasZielZeiten(const QString &folder, int stage)
{
    try {
        Table teiln(folder, QStringLiteral("Teiln"));
        teiln.openForBatch();
        bool found = false;
        // Scans all rows in stored order. A row counts only if it is not in the reserve category
        // and holds a finish time that is neither null nor WKZeitNone.
        teiln.forEachBatchRow(
            {QStringLiteral("KatNr"), sf("Ziel", stage)},
            [&](const BatchRow &row) {
                if (!found && row.integer(0) != ReserveKatNr && !row.isNull(1) && row.integer(1) != WKZeitNone)
                    found = true;
            },
            Table::BatchOrder::Stored);
        return found;
    } catch (const EngineError &e) {
        // On a read error the dialog is shown and the answer is false.
        ShowDBISAMError(e, e.tableName());
        return false;
    }
}
