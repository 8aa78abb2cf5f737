#pragma once

#include "core/WKZeit.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>
#include <vector>

class TRptDocument;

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
// The place printed is the one stored in the participant (Pl + stage).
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
};

// A participant row of a list: its place as ranked (-1: none) and its gap to
// the group's best. The window keeps them for interface files and labels.
struct TResultPlace
{
    int idNr = 0;
    int place = -1;
    TWKZeit diff = WKZeitNone;
    bool operator==(const TResultPlace &) const = default;
};

class TResultListBuilder
{
public:
    TResultListBuilder(const QString &wkFolder, const TResultListSettings &settings);

    // Reads categories, courses, clubs, addresses and participants; the
    // builders read them when not done.
    void Load();

    // What every list does first: a list that prints the stored places has
    // them computed and stored for every category of the stage; the title's
    // time of day is taken (the clock's, unless the settings name one); the
    // tables are read.
    void PrepareResultReport();

    // The lists by category and by course, for the groups chosen, in the
    // order given. Empty groups print nothing.
    QList<TResultPlace> BuildCategoryResults(const QList<int> &kats, TRptDocument &doc);
    QList<TResultPlace> BuildCourseResults(const QList<int> &courses, TRptDocument &doc);

    // The rows the other result lists build from (by club, press, winners):
    // a participant's row of line 1 or 2 with the place given (-1: none) and
    // its gap from the place memory of this builder's lists; a header row of
    // a club; a line-3 row of a category with a count; the line-3 row with
    // the category's text (false: it has none).
    void AddResultRow(TRptDocument &doc, int idNr, int place, int line, TWKZeit shown = WKZeitNone);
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
    };
    struct Club
    {
        int nr = 0;
        QString abk, ort, nat;
    };
    struct Teiln
    {
        int idNr = 0;
        OptInt startNr, katNr, clubNr, adressIdNr, jgg, num[3], card, place, status;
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
    // The discipline whose end the group's standing shows (0: the finish)
    // and its name.
    int standingDiscipline(const Bahn *course, QString &name) const;
    // The run times at the end of discipline d of the participants, by IdNr.
    QHash<int, TWKZeit> disciplineTimes(const std::vector<const Teiln *> &members, int courseNr, int d) const;

    void buildGroup(const Group &g, TRptDocument &doc, QList<TResultPlace> &places);
    void resultRow(TRptDocument &doc, QString &row, const Teiln *t, int place, int line, TWKZeit shown,
                   TWKZeit diff) const;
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
    // Gap of each participant's first row in the lists built so far.
    QHash<int, TWKZeit> m_gaps;
};
