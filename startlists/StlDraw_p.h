#pragma once

// What the draw and the numbering share: the competition read in one pass.

#include "core/MsgBox.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "startlists/StlDraw.h"

#include <QStringList>

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

namespace stldraw {

inline constexpr int ReserveKatNr = 11000;

QString sf(const char *base, int stage);

// A unit's organisation with where it lies in its table.
struct TUnitRow
{
    TStlOrg org;
    Bookmark rid = 0;
    qint64 chg = 0;
    std::vector<int> kats;   // a course: the categories that run it, ascending
};

// A participant with where it lies in Teiln.
struct TTeilnRow
{
    TDrawTeiln t;
    Bookmark rid = 0;
    qint64 chg = 0;
};

// The units, the participants grouped by unit (in the order of the KatNr
// index) and the club texts of a competition, read in batches. Written back
// only through the writers here, which keep the change counts in step.
class TDrawData
{
public:
    TDrawData(const QString &folder, const TDrawSettings &settings);
    // Opens the tables for batch work; EngineError passes on.
    void Open();
    void ReadUnits();
    void ReadTeiln();
    void ReadClubs();

    const TUnitRow *Unit(int nr) const;
    TUnitRow *Unit(int nr);
    // Indices into teiln of the unit's participants.
    const std::vector<int> &Members(int unitNr) const;
    // Copies of the unit's participants, in member order.
    std::vector<TDrawTeiln> MemberList(int unitNr) const;
    int EntryCount(int unitNr) const;   // ClubNr not 0
    QString ClubText(int clubNr) const;

    void WriteStart(int row, TWKZeit start);
    void WriteStartNr(int row, qint32 startNr);
    void WriteUnitStartNr1(TUnitRow &unit, int startNr1);

    QString folder;
    TDrawSettings settings;
    Table unitTable, kat, teiln, club;
    std::vector<TUnitRow> units;
    std::unordered_map<int, size_t> unitAt;
    std::unordered_map<int, int> katUnit;   // KatNr -> unit number
    std::vector<TTeilnRow> rows;
    std::unordered_map<int, std::vector<int>> members;
    std::unordered_map<int, QString> clubs;   // ClubNr -> club text
    std::unique_ptr<Table> inserts;   // new vacancy rows
    bool hasVakantClub = false;
    qint32 maxIdNr = 0;
    int writtenStart = 0, writtenStartNr = 0;

private:
    std::unique_ptr<BatchWrite> m_start, m_startNr, m_unitStartNr1;
};

// The vacancy club could not be made: the draw is taken back and this is said.
struct VakantClubFailed
{
};

// Runs body(data, result, messages) in one transaction; messages are shown
// after the commit, so no box waits while the write lock is held.
template <class Body>
inline TDrawResult inTransaction(const QString &folder, const TDrawSettings &settings, Body body)
{
    TDrawResult result;
    QStringList messages;
    try {
        TDrawData data(folder, settings);
        data.Open();
        Transaction tx(data.teiln);
        body(data, result, messages);
        tx.commit();
    } catch (const VakantClubFailed &) {
        ShowError(QStringLiteral("Der Verein für die Vakantplätze konnte nicht automatisch erzeugt werden."));
        result = TDrawResult();
        result.ok = false;
        return result;
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        result = TDrawResult();
        result.ok = false;
        return result;
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
        result = TDrawResult();
        result.ok = false;
        return result;
    }
    for (const QString &m : messages)
        ShowMessageBox(settings.caption, m);
    return result;
}

// Numbers the unit's participants in start order from counter on, sets its
// StartNr1 := counter and advances the counter by their number.
void NumberUnit(TDrawData &d, TUnitRow &u, int &counter, const std::function<int(qint32)> &secondOfPair);

} // namespace stldraw
