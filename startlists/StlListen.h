#pragma once

#include "core/WKZeit.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <vector>

class TRptDocument;

// The start lists of the open competition as report rows, without a screen:
// which participants each list kind shows, in which order, with which group
// headers, empty rows and keep-together marks. The start-list window hands in
// the choice of its selection dialog and adds the returned participants to
// its report rows; tests drive it on competition folders on disk.
//
// The reserve category 11000 and its participants never appear in a list.

// The list kinds, numbered as their report variants (and layout files).
enum TStlListKind {
    StlListTeiln = 1,   // single participants
    StlListKat = 2,     // by category
    StlListClub = 3,    // by club
    StlListStarter = 4, // the starter's list of the chosen start channels
    StlListBahn = 5,    // by course
};

// How the cells read: the output options of the window.
struct TStlListSettings
{
    int stage = 1;
    int nameLayout = 0;
    int timeFormat = 0;          // of the start times
    bool clockTime = false;      // "Absolute Uhrzeit": start times as time of day
    TWKZeit zeroTime = 0;        // the stage's zero time, for clock times
};

// What the selection dialog chose.
struct TStlListSelection
{
    int kind = StlListBahn;
    QList<int> teiln;          // single participants: IdNr, in the dialog's order
    QList<int> groups;         // club, category or course numbers, in the dialog's order
    bool byIndex = false;      // categories and courses: in subIndex order, with or without a start time
    QString subIndex;          // index name of Teiln for the group lists; empty: entry order
    QList<int> channels;       // starter list: the chosen start channels
    TWKZeit von = WKZeitNone;  // starter list: start-time window; no time means from 0
    TWKZeit bis = WKZeitNone;  //   and up to every valid time
    int startPlace = -1;       // starter list: only this start place (-1 all)
};

// "5.3 km  120 Hm": one decimal, a point as separator; the climb only when above 0.
QString StlCourseLengthText(double km, int climb);

// The report caption of a list kind (translated).
QString StlListCaption(int kind);

class TStlListBuilder
{
public:
    TStlListBuilder(const QString &wkFolder, const TStlListSettings &settings);

    // Reads categories, courses with their lengths, clubs, addresses and
    // participants of the competition; Build reads them again when not done.
    void Load();

    // Appends the rows of the list to the document, whose layout names the
    // cells (field ids). Returns the IdNr of every participant row in order:
    // the rows an interface file or a label sheet is written from.
    QList<int> Build(const TStlListSelection &selection, TRptDocument &doc);

    // The start time of a participant as the lists show it: the first start of
    // a mass-start course or category, else its own; WKZeitNone when none.
    TWKZeit StartTimeOf(int idNr) const;

    // The start channel of a category: its own, else its course's.
    int KatStartbox(int katNr) const;

private:
    using OptInt = std::optional<qint64>;
    struct Kat
    {
        int nr = 0;
        QString kurz, lang, tx;
        OptInt bahnNr, startZ1, startTyp, startbox, startPlatz;
    };
    struct Bahn
    {
        int nr = 0;
        QString bez, length;
        OptInt startZ1, startTyp, startbox;
    };
    struct Club
    {
        QString abk, ort, nat;
    };
    struct Teiln
    {
        int idNr = 0;
        OptInt startNr, katNr, clubNr, adressIdNr, jgg, num[3], card, start;
        QString name, vorname, text[3];
        bool ak = false;
    };
    struct Entry
    {
        int idNr;
        TWKZeit time;
        int channel;
        qint64 startNr;
    };

    const Teiln *teilnOf(int idNr) const;
    const Kat *katOf(const OptInt &nr) const;
    const Bahn *bahnOf(const OptInt &nr) const;
    const Club *clubOf(const OptInt &nr) const;
    QString timeText(TWKZeit t) const;
    // Participants in the order of the index (empty: entry order).
    std::vector<const Teiln *> inIndexOrder(const QString &index) const;
    static void sortByTime(std::vector<Entry> &list, bool byChannel);

    void teilnLine(TRptDocument &doc, QString &row, const Teiln *t, int number, bool clubList) const;
    int addTeilnRow(TRptDocument &doc, QList<int> &ids, int idNr, int number, bool clubList) const;
    static int keepTogether(int n, int many) { return n <= 5 ? n + 2 : many; }

    void buildTeiln(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const;
    void buildClub(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const;
    void buildKatByTime(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const;
    void buildKatByIndex(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const;
    void buildBahnByTime(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const;
    void buildBahnByIndex(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const;
    void buildStarter(const TStlListSelection &s, TRptDocument &doc, QList<int> &ids) const;
    void katHeader(TRptDocument &doc, const Kat &k, int n) const;
    void bahnHeader(TRptDocument &doc, const Bahn &b, int n) const;

    QString m_folder;
    TStlListSettings m_settings;
    bool m_loaded = false;
    std::vector<Kat> m_kats; // primary order
    QHash<int, int> m_katIndex;
    std::vector<Bahn> m_bahnen;
    QHash<int, int> m_bahnIndex;
    QHash<qint64, Club> m_clubs;
    QHash<qint64, QString> m_adressOrt;
    std::vector<Teiln> m_teiln; // primary order, without the reserve category
    QHash<int, int> m_teilnIndex;
    QHash<qint64, int> m_katCount; // participants per category
    QSet<int> m_reserve;           // IdNr of the reserve category's participants
};
