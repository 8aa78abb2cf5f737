/*
 * Assigns start numbers. NumberingOrder orders one unit's participants, and NumberUnit writes the
 * unit's first number and then one number per member from a running counter. The category entry
 * points run this inside a transaction over TDrawData. Club numbering works directly on the Club
 * and Teiln tables and writes only numbers that change. CheckStnoRange reads the unit, then the
 * participants holding its block of numbers, and answers whether the block belongs exactly to the
 * unit; the errors caught in the club and check functions are shown and answered with false.
 */
#include "startlists/StartNumbers.h"

#include "core/MLTranslator.h"
#include "core/WarteBox.h"
#include "startlists/StlDraw_p.h"

#include <algorithm>

using namespace stldraw;

std::vector<int> NumberingOrder(const std::vector<TDrawTeiln> &teiln, const TSecondOfPair &secondOfPair)
{
    std::vector<qint64> key(teiln.size());
    std::vector<int> order(teiln.size());
    for (size_t i = 0; i < teiln.size(); ++i) {
        key[i] = teiln[i].Start;
        // Only timed participants get the pair offset, so untimed ones keep their WKZeitNone key
        // and stay last. Example: a pair at start 500 with IdNr 9 first and IdNr 4 second of the
        // pair gets keys 500 and 501, so IdNr 9 is numbered before IdNr 4.
        if (secondOfPair && teiln[i].Start < WKZeitNone)
            key[i] += secondOfPair(teiln[i].IdNr);
        order[i] = int(i);
    }
    // Equal keys fall back to IdNr, so every run gives the same order; the result holds indices
    // into teiln, not IdNrs.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if (key[size_t(a)] != key[size_t(b)])
            return key[size_t(a)] < key[size_t(b)];
        return teiln[size_t(a)].IdNr < teiln[size_t(b)].IdNr;
    });
    return order;
}

namespace stldraw {

void NumberUnit(TDrawData &d, TUnitRow &u, int &counter, const std::function<int(qint32)> &secondOfPair)
{
    // The unit's first number is the counter before any member is counted, even when the unit has
    // no members.
    d.WriteUnitStartNr1(u, counter);
    const std::vector<int> &m = d.Members(u.org.Nr);
    // The indices NumberingOrder returns for this list are used on m to pick the member record to
    // write.
    const std::vector<TDrawTeiln> list = d.MemberList(u.org.Nr);
    // Pair offsets apply only to a unit of start type 2; every other unit is ordered by time and
    // IdNr alone.
    const bool pairMode = secondOfPair && u.org.StartTyp == 2;
    for (int i : NumberingOrder(list, pairMode ? secondOfPair : TSecondOfPair()))
        d.WriteStartNr(m[size_t(i)], qint32(counter++));
}

} // namespace stldraw

bool AssignStnoKat(const QString &folder, const TDrawSettings &settings, int unitNr, int &counter,
                   const TSecondOfPair &secondOfPair)
{
    // The caller's counter moves only when the transaction succeeded, so after a failure a retry
    // starts at the same number.
    int next = counter;
    const TDrawResult r = inTransaction(folder, settings, [&](TDrawData &d, TDrawResult &, QStringList &) {
        d.ReadUnits();
        TUnitRow *u = d.Unit(unitNr);
        // An unknown unit writes nothing and leaves the counter unchanged.
        if (!u)
            return;
        d.ReadTeiln();
        NumberUnit(d, *u, next, secondOfPair);
    });
    if (r.ok)
        counter = next;
    return r.ok;
}

bool AssignStnoAllKat(const QString &folder, const TDrawSettings &settings, int first, TWarteBox *box, int shownUnit,
                      const TSecondOfPair &secondOfPair)
{
    return inTransaction(folder, settings, [&](TDrawData &d, TDrawResult &, QStringList &) {
               d.ReadUnits();
               d.ReadTeiln();
               if (box) {
                   box->SetRange(1, int(d.units.size()));
                   box->Show();
               }
               // One counter runs through all units in the order d.units holds them, so each
               // unit's block follows the previous one without a gap.
               int counter = first;
               for (TUnitRow &u : d.units) {
                   if (box) {
                       box->SetStatus(u.org.Name());
                       box->Step();
                   }
                   // Only the shown unit gets the pair function; all others are ordered by time
                   // and IdNr.
                   NumberUnit(d, u, counter, u.org.Nr == shownUnit ? secondOfPair : TSecondOfPair());
               }
           })
        .ok;
}

namespace {

// Participants by club in the order of the ClubNrName index, with the club
// table; numbers the clubs in the order given.
bool numberClubs(const QString &folder, int first, int onlyClub, int *counterOut, TWarteBox *box)
{
    try {
        Table club(folder, QStringLiteral("Club")), teiln(folder, QStringLiteral("Teiln"));
        // Reading through the ClubNrName index puts each club's participants in that index order,
        // and byClub keeps it.
        teiln.setIndexName(QStringLiteral("ClubNrName"));
        // A club number of 0 or more restricts both tables to that club; -1 numbers every club.
        if (onlyClub >= 0) {
            teiln.setFilter({{QStringLiteral("ClubNr"), onlyClub}});
            club.setFilter({{QStringLiteral("ClubNr"), onlyClub}});
        }
        club.openForBatch();
        teiln.openForBatch();
        Transaction tx(teiln);
        const BatchRows clubs = club.readBatch({QStringLiteral("ClubNr"), QStringLiteral("Ort"), QStringLiteral("Abk")});
        const BatchRows rows =
            teiln.readBatch({QStringLiteral("ClubNr"), QStringLiteral("KatNr"), QStringLiteral("StartNr")});
        std::unordered_map<qint64, std::vector<int>> byClub;
        // Participants with no club or in the reserve category are left out and keep their
        // numbers.
        for (int r = 0; r < rows.size(); ++r)
            if (!rows.isNull(r, 0) && rows.integer(r, 1) != ReserveKatNr)
                byClub[rows.integer(r, 0)].push_back(r);
        // Clubs above 0 in number order, then the vacancy club.
        std::vector<std::pair<qint64, QString>> order;
        bool hasZero = false;
        QString zeroText;
        // Clubs with a null or negative number are not numbered, and neither are participants
        // whose club is missing from the club table.
        for (int c = 0; c < clubs.size(); ++c) {
            if (clubs.isNull(c, 0))
                continue;
            const qint64 nr = clubs.integer(c, 0);
            const QString abk = clubs.text(c, 2), ort = clubs.text(c, 1);
            const QString text = abk.isEmpty() ? ort : abk + QLatin1Char(' ') + ort;
            if (nr > 0)
                order.emplace_back(nr, text);
            else if (nr == 0) {
                hasZero = true;
                zeroText = text;
            }
        }
        // Clubs are sorted by number, and the vacancy club 0 goes after them, so its participants
        // get the highest numbers.
        std::stable_sort(order.begin(), order.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
        if (hasZero)
            order.emplace_back(0, zeroText);
        if (box) {
            box->SetRange(1, int(order.size()));
            box->Show();
        }
        BatchWrite write(teiln, {QStringLiteral("StartNr")});
        int counter = first;
        for (const auto &[nr, text] : order) {
            if (box) {
                box->SetStatus(text);
                box->Step();
            }
            for (int r : byClub[nr]) {
                const int n = counter++;
                // A participant already holding the right number is not rewritten but still uses
                // up that number. Example: first number 1, and a club with two participants
                // holding 1 and 5: the first keeps 1 unwritten, the second gets 2 written.
                if (rows.integer(r, 2) == n && !rows.isNull(r, 2))
                    continue;
                write.setInteger(0, n);
                write.write(rows.bookmark(r), rows.changeCount(r));
            }
        }
        // The commit comes only after every club is done; an exception before it skips the commit
        // and the counter output.
        tx.commit();
        if (counterOut)
            *counterOut = counter;
        return true;
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
    }
    return false;
}

} // namespace

bool AssignStnoClub(const QString &folder, int clubNr, int &counter)
{
    // No club chosen: nothing is numbered, and the call reports success.
    if (clubNr < 0)
        return true;
    // counter is both the first number and the output, so afterwards it points past the club's
    // last number.
    return numberClubs(folder, counter, clubNr, &counter, nullptr);
}

bool AssignStnoAllClubs(const QString &folder, int first, TWarteBox *box)
{
    return numberClubs(folder, first, -1, nullptr, box);
}

bool CheckStnoRange(const QString &folder, const TDrawSettings &settings, int unitNr, const TKatAnzList *counts)
{
    try {
        TDrawData d(folder, settings);
        d.Open();
        d.ReadUnits();
        const TUnitRow *u = d.Unit(unitNr);
        // A missing unit, or one without a first number, has nothing to check and passes.
        if (!u || u->org.StartNr1 <= 0)
            return true;
        int entries = 0;
        if (counts) {
            entries = counts->Count(unitNr);
        } else {
            d.ReadTeiln();
            entries = d.EntryCount(unitNr);
        }
        // Example: StartNr1 101, 3 entries and 1 vacant place give n = 4 and the range 101..104.
        const int n = entries + u->org.VakantPlaces();
        if (n == 0)
            return true;
        Table teiln(folder, QStringLiteral("Teiln"));
        teiln.setIndexName(QStringLiteral("StartNr"));
        teiln.setRange({u->org.StartNr1}, {u->org.StartNr1 + n - 1});
        teiln.openForBatch();
        const BatchRows r = teiln.readBatch({QStringLiteral("KatNr"), QStringLiteral("StartNr")});
        if (r.size() != n)
            return false;
        // A count alone would pass a number taken twice beside one missing,
        // or the unit's number held by another category while one of the
        // unit's own lies outside: every number once, each held by the unit.
        std::vector<bool> seen(size_t(n), false);
        for (int i = 0; i < r.size(); ++i) {
            // A number below StartNr1 wraps to a huge size_t and fails the range test, just as a
            // number past the block does. Example for 101..104: holders 101, 102, 102, 104 pass
            // the count of 4, but the second 102 finds its slot already seen.
            const size_t at = size_t(r.integer(i, 1) - u->org.StartNr1);
            const auto unit = d.katUnit.find(int(r.integer(i, 0)));
            if (at >= seen.size() || seen[at] || unit == d.katUnit.end() || unit->second != unitNr)
                return false;
            seen[at] = true;
        }
        return true;
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        return false;
    }
}
