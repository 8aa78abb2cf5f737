#pragma once

#include "core/TeilnZeitSatz.h"
#include "core/WKZeit.h"
#include "finish/SplitResults.h"

#include <QHash>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <vector>

class TRptDocument;
class TWarteBox;

// The result lists of the open competition as report rows, without a screen:
// how each category or course is ranked, where ties, statuses, out-of-
// competition runners and the cut-offs go, and the rows and group headers the
// lists write. The results window hands in the choice of its selection dialog
// and keeps the returned places for its interface files and labels; tests
// drive it on competition folders on disk.
//
// Vacant places (club 0) and the reserve category 11000 never appear.

// Report variants: the list and how its place column reads. Above 100 the
// same list with discipline columns.
namespace ResultVariant {
// Lists whose groups hold categories only in part (by club, press, nations,
// single participants): the places are computed and stored for every
// category first, and each participant's place printed is the one the
// official list by category gives him.
bool StoredPlace(int variant);
// The large and very large formats.
bool LargeFormat(int variant);
// Preliminary lists by category: their header counts entered participants
// and carries the title line.
bool PreliminaryCategory(int variant);
// Preliminary lists by category or course that may show an intermediate
// standing after a discipline.
bool IntermediateStanding(int variant);
bool PreliminaryCourse(int variant);
// Official lists whose places are suppressed in an annulled category.
bool Annulment(int variant);
bool SplitTimes(int variant);
// The automatic preliminary result (printed by itself at an interval).
bool Automatic(int variant);
// Lists by category or by course: they can be written as IOF XML.
bool XMLInterface(int variant);
// Club lists whose pages go to the clubs by mail.
bool ClubMail(int variant);
// The lists TResultListBuilder writes; the results window offers no others.
bool Built(int variant);
// The lists with discipline columns (the variant carries +100).
bool Disciplines(int variant);
} // namespace ResultVariant

// What a result list is made of, as the selection dialog offers it.
enum class TResultGroup
{
    Categories,
    Clubs,
    Single,        // single participants
    Courses,
    ClubsExtended, // clubs with the leaders of each category
    Press,         // the press result: chosen clubs and the leaders
    Nations,       // the press result by nations
};

namespace ResultVariant {
// The variant of a list chosen from the results window's menu (1 preliminary,
// 3 official, 6 winners, 7 split times) and the selection dialog: the group,
// the large and very large format of the preliminary result ("Grossformat",
// "sehr gross (2 Zeilen)") and the discipline columns ("Mit Disziplinen",
// taken by the preliminary and official lists only).
int Chosen(int menuVariant, TResultGroup group, bool large, bool veryLarge, bool disciplines);
} // namespace ResultVariant

// The ranking key of a run: the time from start to finish, or, behind every
// time, a status in the order missing punch, disqualified, gave up, over
// time, did not start, user statuses 6 to 9; out-of-competition runners with
// a finish share the key of user status 9. WKZeitNone: not ranked at all.
constexpr TWKZeit ResultOutOfCompetition = 36000010;
TWKZeit ResultRankingTime(bool outOfCompetition, int status, TWKZeit finish, TWKZeit start);

// How the lists read and where they cut.
struct TResultListSettings
{
    int stage = 1;
    int variant = 1;
    int nameLayout = 0;
    int timeFormat = 0;
    // 0: everybody; 1: only the ranked; 2: the ranked down to place resultNum.
    int resultType = 0;
    int resultNum = 0;
    // "Grossformat" and "sehr gross (2 Zeilen)" of the large-format lists.
    bool largeTitle = false;
    bool twoLines = false;
    // Discipline after which a preliminary list shows the standing; 0: the finish.
    int discipline = 0;
    // The time of day the title line names ("14:05"); empty: the clock's
    // when the list starts.
    QString timeText;
    // The list's name ("Offizielles Ergebnis"), the first row of a list
    // without any result.
    QString caption;
};

// A participant row of a list: its place as the list prints it (-1: none;
// so also none in an annulled category of an official list) and its gap to
// the group's best. The window keeps them for interface files and labels.
struct TResultPlace
{
    int idNr = 0;
    int place = -1;
    TWKZeit diff = WKZeitNone;
    bool operator==(const TResultPlace &) const = default;
};

// The numbers of results of a category at an automatic print.
struct TAutoResultCount
{
    int katNr = 0;
    int ranked = 0;     // listed without a status
    int withStatus = 0; // listed with a status
    bool operator==(const TAutoResultCount &) const = default;
};
// The numbers of the automatic preliminary result per category and
// discipline shown (0: the finish): stored after a print; a reset sets all
// to -1 so that every category prints at the next cycle. One write each; an
// engine error is thrown.
void StoreAutoResultCounts(const QString &wkFolder, int discipline, const QList<TAutoResultCount> &counts);
void ResetAutoResults(const QString &wkFolder, int discipline);

class TResultListBuilder
{
public:
    TResultListBuilder(const QString &wkFolder, const TResultListSettings &settings);

    // Reads categories, courses, clubs, addresses and participants (and the
    // stored punches when the list shows times from them) in one read
    // snapshot of the database; the builders read them when not done.
    void Load();

    // What every list does first: a list of StoredPlace variant has the times
    // recomputed and the places stored for every category of the stage; the
    // title's time of day is taken (the clock's, unless the settings name
    // one); the tables are read, all in one read snapshot, so a card another
    // workstation stores meanwhile is in the whole list or not at all. The
    // places such a list prints are ranked in that snapshot.
    void PrepareResultReport();
    // What BuildNewResults reads (PrepareResultReport with the numbers of
    // the last automatic print), read ahead: the list is then built without
    // a read.
    void PrepareNewResults();

    // The lists by category and by course, for the groups chosen, in the
    // order given. Empty groups print nothing; when no group has a result,
    // the list's name, each group's header and "+++ keine Ergebnisse" say
    // so instead of an empty page. The split-time lists (71, 73)
    // print as many timing points per row as line 2 of the layout has
    // visible time columns (field id 23); without one they print no split
    // rows.
    QList<TResultPlace> BuildCategoryResults(const QList<int> &kats, TRptDocument &doc);
    QList<TResultPlace> BuildCourseResults(const QList<int> &courses, TRptDocument &doc);

    // The further lists. Clubs, categories, nations and participants in the
    // order chosen; `leaders`: how many of the first places of every
    // category the extended club, press and nations lists add (at least 1).
    // The club list takes its participants in the order of `sortIndex` (the
    // participant table's index: empty for the order of entry, "StartNr",
    // "Name", "ClubIdNr").
    QList<TResultPlace> BuildClubResults(const QList<int> &clubs, const QString &sortIndex, TRptDocument &doc);
    QList<TResultPlace> BuildClubExtResults(const QList<int> &clubs, int leaders, TRptDocument &doc);
    QList<TResultPlace> BuildPressResults(const QList<int> &clubs, int leaders, TRptDocument &doc);
    QList<TResultPlace> BuildNationResults(const QStringList &nations, int leaders, TRptDocument &doc);
    QList<TResultPlace> BuildSingleResults(const QList<int> &teiln, TRptDocument &doc);
    QList<TResultPlace> BuildWinnerList(const QList<int> &kats, TRptDocument &doc);
    void BuildStatistics(TRptDocument &doc);

    // The automatic preliminary result (variants 5, 51, 52, +100): every
    // category of the category table in its order that has results, ranked
    // as the preliminary list with all its participants, but only when its
    // numbers of results without and with a status differ from those of its
    // last automatic print (ErgDr and ErgDrOW with the number of the
    // discipline shown); when none differs, the title line and "+++ keine
    // neuen Ergebnisse" in bold. The numbers of the categories listed are
    // kept in NewResultCounts: they are stored once the list is printed.
    QList<TResultPlace> BuildNewResults(TRptDocument &doc);
    const QList<TAutoResultCount> &NewResultCounts() const { return m_newCounts; }
    // A statistics row: the translated label (field id 0), the count (60).
    QString GetStatisticsRow(TRptDocument &doc, const QString &label, int count) const;

    // Discipline and split places over every category of the stage, for the
    // lists that print stored places (the discipline lists 103, 132, 134,
    // 135, 136; the split lists 7, 72). PrepareResultReport calls them.
    void CalcDisciplinePlacings();
    void CalcSplitPlacings();
    // The values of a participant as the lists built so far computed them;
    // nullptr when it has none.
    const TDisciplineTimes *DisciplineTimes(int idNr) const;
    const TSplitTimes *SplitTimes(int idNr) const;
    const TSplitTimes *LegTimes(int idNr) const;

    // The rows of the discipline and split columns. The names of a course's
    // disciplines (line 1, field id 38); the names of up to n timing points
    // of a course from `position` on (line 2, field id 23; `position` moves
    // on by the number written); the cumulative times of a participant from
    // `position` on up to timing point `count` (line 2: 23 time, 120 gap,
    // 119 "(place)"; `position` moves on), and its leg times at the same
    // timing points.
    QString GetDisciplineNamesRow(TRptDocument &doc, int courseNr) const;
    QString GetControlNamesRow(TRptDocument &doc, int courseNr, int &position) const;
    QString GetSplitTimeRow(TRptDocument &doc, int idNr, int &position, int count) const;
    QString GetLegTimeRow(TRptDocument &doc, int idNr, int position, int count) const;
    // The timing points of a course (0 when unknown), their names, the
    // names of its disciplines; the course of a participant's category
    // (-1 when none).
    int ControlCount(int courseNr) const;
    QStringList ControlNames(int courseNr) const;
    QStringList DisciplineNames(int courseNr) const;
    int CourseOf(int idNr) const;
    // The time record of a participant in the stage, loaded with its
    // category's course and its start, the finish taken from the punches,
    // relative to the start. False when the course cannot be loaded.
    // `hasPunches` says whether it has a punch record at all.
    bool LoadTimeRecord(int idNr, TTeilnZeitSatz &record, bool &hasPunches);

    // The rows the other result lists build from (by club, press, winners):
    // a participant's row of line 1 or 2 with the place given (-1: none) and
    // its gap from the place memory of this builder's lists; a header row of
    // a club; a line-3 row of a category with a count; the line-3 row with
    // the category's text (false: it has none).
    void AddResultRow(TRptDocument &doc, int idNr, int place, int line, TWKZeit shown = WKZeitNone,
                      int disciplineLimit = 0);
    void AddClubHeader(TRptDocument &doc, int clubNr) const;
    void AddCategorySubHeader(TRptDocument &doc, int katNr, int count) const;
    bool AddCategoryTextRow(TRptDocument &doc, int katNr) const;

    // The ranking key of a participant in the stage (WKZeitNone when unknown).
    TWKZeit RankingTime(int idNr) const;
    // "5.3 km  120 Hm" of a course; empty when the course is unknown.
    QString CourseText(int courseNr) const;

private:
    using OptInt = std::optional<qint64>;
    struct Kat
    {
        int nr = 0;
        QString kurz, lang, tx;
        OptInt bahnNr;
        bool annulled = false;
    };
    struct Bahn
    {
        int nr = 0;
        QString bez, text;
        QStringList parts; // names of the disciplines, in their order
        double km = 0;
        int hm = 0;
        TBahnZeitList controls; // in course order
        QStringList controlNames;
    };
    struct Club
    {
        int nr = 0;
        QString abk, ort, nat;
    };
    struct Teiln
    {
        int idNr = 0;
        OptInt startNr, katNr, clubNr, adressIdNr, jgg, num[3], card, status;
        // The place in the official list by category; none when not placed.
        OptInt place;
        QString name, vorname, text[3];
        bool ak = false, entered = false;
        TWKZeit start = WKZeitNone, finish = WKZeitNone;
    };
    struct Group
    {
        const Kat *kat = nullptr;   // a category list
        const Bahn *bahn = nullptr; // a course list
        std::vector<const Teiln *> members;
    };

    const Teiln *teilnOf(int idNr) const;
    const Kat *katOf(const OptInt &nr) const;
    const Bahn *bahnOf(const OptInt &nr) const;
    const Club *clubOf(const OptInt &nr) const;
    QString timeText(TWKZeit t) const;
    TWKZeit rankingTime(const Teiln &t) const;
    // The column of each cell of a result row in the line layout, -1 for a
    // cell it has no column for; found once for a layout.
    const std::vector<int> &resultColumns(const TRptDocument &doc, int line) const;
    // The discipline whose end the group's standing shows (0: the finish)
    // and its name.
    int standingDiscipline(const Bahn *course, QString &name) const;
    // The run times at the end of discipline d of the participants, by IdNr.
    QHash<int, TWKZeit> disciplineTimes(const std::vector<const Teiln *> &members, int courseNr, int d);
    void loadPunches();
    // Whether the list shows times from the stored punches (discipline
    // columns, split times, a standing after a discipline).
    bool needsPunches() const;
    // PrepareResultReport, with more reads of a list done in the same
    // snapshot as Load.
    void prepare(const std::function<void()> &alsoRead);
    // Gives every participant read his place in the official list by category.
    void placeAsTheOfficialList();
    bool timeRecord(const Teiln &t, const Bahn *course, TTeilnZeitSatz &record, bool &hasPunches);
    // Collects the discipline (or split) values of the participants as one
    // group and keeps them with their places.
    void keepDisciplinePlaces(const std::vector<const Teiln *> &members, const Bahn *course);
    void keepSplitPlaces(const std::vector<const Teiln *> &members, const Bahn *course, bool withoutPunches);
    // A participant row with its split blocks and the empty rows after it.
    void splitParticipant(TRptDocument &doc, const Teiln *t, int place, int c, bool emptyRowsWithoutSplits);
    int keepSplitRows(int c) const;
    void placingsByCategory(TWarteBox &box,
                            const std::function<void(const std::vector<const Teiln *> &, const Bahn *)> &keep);

    void buildGroup(const Group &g, TRptDocument &doc, QList<TResultPlace> &places);
    void noResults(const std::vector<Group> &groups, TRptDocument &doc) const;
    void resultRow(TRptDocument &doc, QString &row, const Teiln *t, int place, int line, TWKZeit shown,
                   TWKZeit diff, int disciplineLimit = 0) const;
    // A row of the place memory; the gap of a participant's first row is the
    // one its rows show.
    void addPlace(QList<TResultPlace> &places, int idNr, int place, TWKZeit gap);
    // A line-1 row as the lists of stored places print it.
    void storedRow(TRptDocument &doc, const Teiln *t);
    // The participants in the order of an index of the participant table.
    std::vector<const Teiln *> inIndexOrder(const QString &indexName) const;
    // A category's members and leaders under its header, ranked, gaps to
    // the first; a participant collected twice printed once.
    void leadersBlock(TRptDocument &doc, std::vector<const Teiln *> items, QList<TResultPlace> &places,
                      const std::function<void()> &header);
    std::vector<const Teiln *> membersOf(int katNr) const;
    void groupHeader(TRptDocument &doc, const Group &g, int listed, int entered, const QString &disciplineName) const;
    QString title(const QString &disciplineName) const;
    QString annulledMark(const Kat &k) const;

    QString m_folder;
    TResultListSettings m_settings;
    bool m_loaded = false;
    std::vector<Kat> m_kats;
    QHash<qint64, int> m_katIndex;
    std::vector<Bahn> m_bahnen;
    QHash<qint64, int> m_bahnIndex;
    QHash<qint64, Club> m_clubs;
    QHash<qint64, QString> m_adressOrt;
    std::vector<Teiln> m_teiln;
    QHash<int, int> m_teilnIndex;
    // The participants of each category in the order of m_teiln, as indexes.
    QHash<qint64, std::vector<int>> m_katMembers;
    // The line layout resultColumns() last found the columns in (its
    // columns' field ids, the place's field id) and what it found.
    mutable std::vector<int> m_rowLayout, m_rowColumns;
    mutable int m_rowPlaceId = -1;
    // Gap of each participant's first row in the lists built so far.
    QHash<int, TWKZeit> m_gaps;
    // Split columns per row: visible time columns of line 2 in the layout.
    int m_splitColumns = 0;
    // The discipline and split values of the lists built so far, by IdNr
    // (the first group a participant was in).
    QHash<int, TDisciplineTimes> m_disciplines;
    QHash<int, TSplitTimes> m_splits, m_legs;
    // The automatic result: the numbers stored at the last print, by KatNr
    // (nullopt: none), and those of the categories listed now.
    bool m_automatic = false;
    QHash<int, std::pair<OptInt, OptInt>> m_printedCounts;
    QList<TAutoResultCount> m_newCounts;
    // Stored punches of every participant, read once when a list needs them.
    bool m_punchesLoaded = false;
    bool m_newResultsRead = false; // PrepareNewResults done, not built yet
    std::vector<TTeilnZeit> m_pairs;
    QHash<int, std::pair<size_t, size_t>> m_punchesOf;
};
