#pragma once

#include "core/WKZeit.h"

#include <QString>

#include <functional>
#include <map>
#include <random>
#include <vector>

class TWarteBox;

// The start-list draw without a screen: vacancy rows kept in step with the
// vacant places, start times drawn in blocks with the vacancies where the
// competition wants them, times given again in the present order ("Nur
// verschieben"), the separation of neighbours of one club, and the check of
// the start organisation. The unit of a draw is a category, or a course with
// the participants of every category that runs it.
//
// Every operation on the competition folder reads what it needs in one batch
// and writes only the rows that change, inside one transaction: a failure
// leaves the start lists as they were. The reserve category 11000 takes no
// part in any of it.

// ---- random numbers ----
// The numbers a draw uses. The program keeps one source for its whole run
// (ProgramDrawRandom); tests hand in a seeded one.
class TDrawRandom
{
public:
    virtual ~TDrawRandom() = default;
    virtual double Uniform() = 0;   // [0, 1)
    virtual int Below(int n) = 0;   // 0 .. n - 1 for n > 0
};

class TSeededDrawRandom final : public TDrawRandom
{
public:
    explicit TSeededDrawRandom(quint64 seed) : m_gen(seed) {}
    double Uniform() override;
    int Below(int n) override;

private:
    std::mt19937_64 m_gen;
};

// Seeded from the clock on first use, then kept: two categories drawn in the
// same clock tick must not get the same order.
TDrawRandom &ProgramDrawRandom();

// ---- units and their organisation ----
enum class TDrawUnitKind { Kat, Bahn };

// The start organisation of a category or course (stage fields of the stage).
struct TStlOrg
{
    int Nr = -1;
    QString Kurz, Lang;   // KatKurz and KatLang, or Bez twice
    TWKZeit StartZ1 = WKZeitNone;
    TWKZeit StartInt = WKZeitNone;
    int StartTyp = 0;   // 0 mass, 1 individual, 2 double start
    int Startbox = -1;
    int Vakant = -1;
    int StartNr1 = -1;

    bool HasFirstStart() const { return StartZ1 < WKZeitNone; }
    // How a message names the unit: its short name, else its long name,
    // else its number.
    QString Name() const;
    // Vakant, -1 (not set) and every other negative value read as 0.
    int VakantPlaces() const { return Vakant > 0 ? Vakant : 0; }
};

// The start times of n slotCount in slot order: every slot at the first start
// for a mass start, one interval apart for an individual start, two slotCount
// per time for a double start.
std::vector<TWKZeit> SlotTimes(const TStlOrg &org, int n);

struct TDrawSettings
{
    TDrawUnitKind kind = TDrawUnitKind::Kat;
    int stage = 1;
    int drawVacant = 0;    // 0 vacancies first, 1 drawn among the others, 2 last
    int nameLayout = 0;    // for the names the club separation looks at
    bool startNoCat = true;   // the last numbering ran by category (locks mass-start numbers)
    QString caption;       // of the vacancy messages
    bool showSepResult = true;   // the "Ergebnis" box after a club separation
    TDrawRandom *random = nullptr;   // none: ProgramDrawRandom()

    TDrawRandom &Random() const { return random ? *random : ProgramDrawRandom(); }
};
// The settings of the open competition (WK.CFG and the program settings).
TDrawSettings DrawSettingsOf(TDrawUnitKind kind, const QString &caption);

// Entry counts: participants whose ClubNr is not 0, per unit number.
class TKatAnzList
{
public:
    void Add(int nr, int count) { m_counts[nr] = count; }
    // 0 for a unit that is not in the list.
    int Count(int nr) const
    {
        const auto it = m_counts.find(nr);
        return it == m_counts.end() ? 0 : it->second;
    }
    int Size() const { return int(m_counts.size()); }

private:
    std::map<int, int> m_counts;
};

// ---- the pure steps ----
// One participant as the draw sees it.
struct TDrawTeiln
{
    qint32 IdNr = -1;
    qint32 KatNr = -1;
    qint32 ClubNr = -1;
    qint32 StBlock = -1;
    qint32 StartNr = -1;
    TWKZeit Start = WKZeitNone;
    TWKZeit Ziel = WKZeitNone;
    QString Name, Vorname;
};

// The drawn order of the participants (indices into teiln): by block, then
// random key, then IdNr; vacancies (ClubNr 0) placed by drawVacant.
std::vector<int> DrawOrder(const std::vector<TDrawTeiln> &teiln, int drawVacant, TDrawRandom &random);
// The present order of the timed participants (start time, then IdNr).
std::vector<int> ShiftOrder(const std::vector<TDrawTeiln> &teiln);

// One slot row of a unit's start list: the slot's time and the participant in it.
struct TSlotRow
{
    TWKZeit slotTime = WKZeitNone;
    int ref = -1;          // index of the participant, -1 for a free slot
    QString stno;          // start number text, "----" for none
    QString name, club;    // person name and club text
};
// Grid states: 0 drawn and consistent, 1 not completely drawn, 2 no
// participants, 3 times that fit no slot or free slotCount, 4 finish times, 5 no
// first start.
struct TSlotGrid
{
    std::vector<TSlotRow> rows;   // the slot rows 1..n
    std::vector<int> unplaced;    // participants that fit no slot
    int state = 0;
};
// The slot rows of a unit with `slotCount` places: each participant (in the given
// order) goes to the slot its start time belongs to. Texts: `stno`, `name`
// and `club` of participant i come from the callbacks.
TSlotGrid BuildSlotGrid(const TStlOrg &org, int slotCount, const std::vector<TDrawTeiln> &teiln,
                        const std::function<QString(int)> &name, const std::function<QString(int)> &club);

struct TClubSepCount
{
    int separated = 0;
    int notSeparated = 0;
};
// Moves participants so that no two neighbouring slot rows hold the same
// club where a swap can avoid it; a pair whose first row is a vacancy (name
// `vakant`) or empty is left alone and not counted.
TClubSepCount SeparateClubNeighbours(std::vector<TSlotRow> &rows, const QString &vakant);
// "n Paare wurden getrennt. / m Paare konnten nicht getrennt werden."
QString ClubSepResultText(const TClubSepCount &count);

// ---- on the competition folder ----
// Every unit of the competition in number order, the reserve category left out.
std::vector<TStlOrg> ReadStlOrgs(const QString &folder, const TDrawSettings &settings);
TKatAnzList CountTeilnPerKat(const QString &folder, const TDrawSettings &settings);

// What a draw does besides the start times, all in the same transaction.
struct TDrawOptions
{
    bool separateClubs = false;
    int firstStartNo = 0;   // above 0: numbers the units from here (by category or course)
};
struct TDrawResult
{
    bool ok = true;          // false: nothing was stored (an error was shown)
    int unitsDrawn = 0;      // units with a first start
    int vacanciesAdded = 0;
    int vacanciesDeleted = 0;
    int timesWritten = 0;
    TClubSepCount clubs;
    int nextStartNo = 0;     // the counter after numbering
};

// Makes the vacancy rows of the unit match its vacant places (and the
// vacancy club when missing); shows the vacancy message when some existed.
TDrawResult SyncVakant(const QString &folder, const TDrawSettings &settings, int unitNr);
// Vacancies, then start times of one unit; a unit without first start stays
// as it is. Start numbers are untouched unless the options number.
TDrawResult DrawStartZeiten(const QString &folder, const TDrawSettings &settings, int unitNr,
                            const TDrawOptions &options = {});
// Every unit in number order, in one transaction. The box (optional) shows
// each unit's short name.
TDrawResult DrawAll(const QString &folder, const TDrawSettings &settings, const TDrawOptions &options = {},
                    TWarteBox *box = nullptr);
// New times from the organisation in the present order; gaps close up. A
// unit without first start keeps its times.
TDrawResult ShiftStartZeiten(const QString &folder, const TDrawSettings &settings, int unitNr);
// Club separation of one unit on its slot rows, times written back.
TDrawResult SeparateClubs(const QString &folder, const TDrawSettings &settings, int unitNr);
// Every unit; one "Ergebnis" box with the totals.
TDrawResult SeparateClubsAll(const QString &folder, const TDrawSettings &settings);

// True when every unit has a first start and no two interval starts of one
// channel meet at one time.
bool CheckStlOrg(const QString &folder, const TDrawSettings &settings);
// What is wrong with the organisation and where it is mended: the units
// without a first start, or two whose starts meet; empty when nothing is.
QString StlOrgFault(const QString &folder, const TDrawSettings &settings);
// True when a participant (outside the reserve category) has a finish time.
bool HasZielZeiten(const QString &folder, int stage);
