#pragma once

#include "core/WKZeit.h"

#include <QString>
#include <QStringList>

#include <array>
#include <span>
#include <unordered_map>
#include <vector>

class BatchRow;
class Table;
class TSICardRecordBase;

// 36000101: a course control without punch, once the times are relative.
constexpr TWKZeit WKZeitNoPunch = 36000101;

// One control of a participant's course with the punch assigned to it.
struct TBahnZeit
{
    qint32 TbNr = -1;       // course part; -1 for an extra punch appended to the list
    qint32 PNr = -1;        // position; -1 likewise
    qint32 CodeNr = 0;
    TWKZeit Zeit = WKZeitNone;      // punch time
    TWKZeit LegZeit = WKZeitNone;   // time since the previous punched control
};

// One punch that fits no control of the course.
struct TTeilnZeit
{
    qint32 CodeNr = 0;
    TWKZeit Zeit = WKZeitNone;

    bool operator==(const TTeilnZeit &) const = default;
};

// The course controls in course order (the order they were added).
class TBahnZeitList : public std::vector<TBahnZeit>
{
public:
    void AddControl(qint32 part, qint32 position, qint32 code) { push_back({part, position, code, WKZeitNone, WKZeitNone}); }
    void AddExtra(qint32 code, TWKZeit time) { push_back({-1, -1, code, time, WKZeitNone}); }
};

// Punches ordered by time; equal times keep the order they were added in.
class TTeilnZeitList : public std::vector<TTeilnZeit>
{
public:
    void AddZeit(qint32 code, TWKZeit time);
};

// The working copy of one participant's punches for one stage: the course
// controls with the punch assigned to each, the punches that fit no control
// (extras), start and finish, and the leg and part times derived from them.
// Loaded from table TeilnZeit and the course tables (optionally merged with a
// SportIdent card), edited punch by punch by the finish windows, and saved
// back to TeilnZeit.
class TTeilnZeitSatz
{
public:
    static constexpr int MaxParts = 10;
    static constexpr int MaxPairs = 50;
    // The code of the finish point every new course gets.
    static constexpr qint32 FinishCode = 99;

    explicit TTeilnZeitSatz(qint32 teilnIdNr = -1);
    virtual ~TTeilnZeitSatz() = default;

    qint32 TeilnIdNr = -1;
    bool HasPunches = false;
    TWKZeit Start = WKZeitNone;
    TWKZeit Finish = WKZeitNone;
    qint32 PartCount = 0;
    // Index 1 to 10; slot 0 is not used.
    std::array<TWKZeit, MaxParts + 1> PartTime{};
    std::array<TWKZeit, MaxParts + 1> PartEnd{};
    bool MissingFlag = false;
    QString MissingText;
    TBahnZeitList Controls;
    TTeilnZeitList Extras;
    // Whether loading a course leaves BahnTeil and BahnPosten filtered to it,
    // for a caller that goes on to list its parts and controls. Without, the
    // course is read in two statements and the tables' views stay as they are.
    bool KeepCourseView = true;
    // Set by a caller that catches its course tables up before each load
    // (their data generation then moves with every change to them): a
    // course read once is taken again from memory while BahnTeil and
    // BahnPosten stay as they were read. Only without KeepCourseView.
    bool RememberCourses = false;

    virtual void Reset(qint32 id);
    virtual void SetStartFinish(TWKZeit start, TWKZeit finish);

    TWKZeit TimeAt(qint32 part, qint32 position) const;
    // Of the last control; the list must not be empty (throws std::out_of_range).
    void LastControl(qint32 &part, qint32 &position, qint32 &code) const;
    TWKZeit RelTime(TWKZeit t) const;
    void MakeRelativeTimes();
    void ComputeLegTimes();
    void MakeRelative();
    void CollectMissing();

    // 0 assigned; -1 no control has the code; -5 every control with the code holds another time.
    int AssignPunch(qint32 code, TWKZeit time, bool keepExtra, TWKZeit &previousTime, qint32 &position, qint32 &part);
    int RemoveLastPunch(qint32 code, qint32 &part, TWKZeit &time, qint32 &position);
    int RemovePunch(qint32 code, qint32 &part, TWKZeit time, qint32 &position);
    void AssignPunches();
    void AppendExtraPunches();

    // Extras := the card's first 50 punches, by time.
    bool LoadCardPunches(const TSICardRecordBase &card);
    // The punches of a card merged into the stored ones (already in Extras)
    // as the competition's card settings ask: both flags take the card alone;
    // the finish flag takes the last control's punches from the card, the split
    // flag every other punch; neither keeps the stored punches. With the
    // finish flag the card's finish punch is the last control's time
    // (AddCardFinish). The split flag alone needs the course (throws
    // std::out_of_range otherwise); without a course the finish flag alone
    // keeps the stored punches and takes the card's finish.
    void MergeCardPunches(const TSICardRecordBase &card, bool readSplitTimes, bool readFinishTime)
    {
        MergeCardPunches(card, readSplitTimes, readFinishTime, readFinishTime);
    }
    // The same, the card's finish punch added only when cardFinish is set
    // (a caller that takes the card's punches for another reason).
    void MergeCardPunches(const TSICardRecordBase &card, bool readSplitTimes, bool readFinishTime, bool cardFinish);
    // The card's finish punch as a punch of the course's last control, or of
    // the finish point's code without a course, so that it is the finish
    // wherever the punches go; nothing when the card has no finish punch or
    // holds a punch with that code itself (a finish station punching as a
    // control).
    void AddCardFinish(const TSICardRecordBase &card);

    // Extras := the stored pairs up to the first negative code, as LoadPunches reads them.
    void SetStoredPunches(std::span<const TTeilnZeit> pairs);
    // The pairs of the current TeilnZeit record up to the first negative code.
    static std::vector<TTeilnZeit> ReadStoredPunches(const Table &teilnZeit);
    // TeilnIdNr and the pair fields, for a batch read of TeilnZeit; the pairs
    // of one of its rows, from column `first` on.
    static const QStringList &StoredPunchFields();
    static void ReadStoredPunches(const BatchRow &row, int first, std::vector<TTeilnZeit> &appendTo);

    // --- table I/O ---
    bool LoadCourse(qint32 courseNr, Table &bahnen, Table &bahnPosten, Table &bahnTeil);
    bool LoadPunches(Table &teilnZeit);
    // The pairs this record saved a moment ago (PairsToSave then) assigned
    // to the course loaded last, as Load does after that save without
    // reading course and punches again.
    void ReloadPunches(std::span<const TTeilnZeit> saved);
    bool Load(qint32 id, Table &teilnZeit, Table &bahnPosten, Table &bahnTeil, Table &bahnen, qint32 courseNr);
    bool LoadWithCard(qint32 id, const TSICardRecordBase &card, Table &teilnZeit, Table &bahnPosten, Table &bahnTeil,
                      Table &bahnen, qint32 courseNr);
    // LoadWithCard with the two card settings given.
    bool LoadWithCardUsing(qint32 id, const TSICardRecordBase &card, Table &teilnZeit, Table &bahnPosten,
                           Table &bahnTeil, Table &bahnen, qint32 courseNr, bool readSplitTimes, bool readFinishTime)
    {
        return LoadWithCardUsing(id, card, teilnZeit, bahnPosten, bahnTeil, bahnen, courseNr, readSplitTimes,
                                 readFinishTime, readFinishTime);
    }
    bool LoadWithCardUsing(qint32 id, const TSICardRecordBase &card, Table &teilnZeit, Table &bahnPosten,
                           Table &bahnTeil, Table &bahnen, qint32 courseNr, bool readSplitTimes, bool readFinishTime,
                           bool cardFinish);
    // Writes the runner's record of punches (appends it when there is none).
    // A write the database refuses throws its error, which names the table
    // and says why (a constraint, a trigger, a full disk); the table is left
    // browsing.
    void Save(Table &teilnZeit) const;

    // The pairs Save writes, in slot order (at most 50).
    std::vector<TTeilnZeit> PairsToSave() const;

private:
    // A course as read (RememberCourses), with the tables' generations then.
    struct KnownCourse
    {
        quint64 bahnTeil = 0, bahnPosten = 0;
        qint32 parts = 0;
        TBahnZeitList controls;
    };
    std::unordered_map<qint32, KnownCourse> m_knownCourses;
};
