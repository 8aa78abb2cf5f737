#pragma once

#include "core/SICardPunches.h"
#include "core/WKZeit.h"

#include <QDate>

#include <QList>
#include <QString>

class Table;
class TLabelPrintOut;
class TRptDocument;

// The quick-result queue: the participants whose card was entered and whose
// label ("Schnellwertungsabschnitt") is not printed yet, in the order
// entered, each at most once.
class TSchnellwSortList
{
public:
    // Appends the participant unless it waits already; true when appended.
    bool AddUnique(qint32 idNr);
    int Count() const { return int(m_ids.size()); }
    bool isEmpty() const { return m_ids.isEmpty(); }
    const QList<qint32> &Items() const { return m_ids; }
    void Clear() { m_ids.clear(); }

private:
    QList<qint32> m_ids;
};

// The quick-result modes of the readout window: 0 "Keine", 1 "Warteschlange"
// (the labels wait for the print command), 2 "Automatisch" (a full sheet
// prints by itself).
namespace QuickResultMode {
constexpr int None = 0;
constexpr int Queue = 1;
constexpr int Automatic = 2;
} // namespace QuickResultMode

// The mode that stays after the automatic settings: without a label sheet
// (0 labels per page) nothing can be queued or printed, whatever was chosen.
int QuickResultModeAfterSettings(int chosen, int labelsPerPage);
// Whether the queue is to be printed at once: in automatic mode, as soon as a sheet is full.
bool QuickResultSheetFull(int mode, int queued, int labelsPerPage);

// One control of the participant's course on the label: its name and the
// times since the start and since the control before (relative times).
struct TQuickResultControl
{
    QString name;
    TWKZeit time = WKZeitNone;
    TWKZeit leg = WKZeitNone;
};
struct TQuickResultPart
{
    QString name;
    TWKZeit time = WKZeitNone;
};
// What a quick-result label shows besides the participant, category and
// course blocks: the competition (field 12), the club (6, 2), and, when the
// course loaded, the card (140), per control its name (139), time (23) and
// leg time (24) and per course part its name (137) and time (38).
struct TQuickResultData
{
    QString competition;
    qint32 clubNr = -1;
    QString clubName;
    qint32 cardNr = -1;
    bool courseLoaded = false;
    QList<TQuickResultControl> controls;
    QList<TQuickResultPart> parts;
};
// One text for a label field: the field number and its occurrence (0 every field with that number).
struct TLabelText
{
    QString text;
    int field = 0;
    int occurrence = 0;
    bool operator==(const TLabelText &) const = default;
};
QList<TLabelText> QuickResultLabelFields(const TQuickResultData &data, int timeFormat);

// The window's settings a label and a log report are written with.
struct TQuickResultSettings
{
    QString competition;
    int stage = 1;
    bool clockTime = false;
    int timeFormat = SSMMSS;
    int nameLayout = 0;
    TWKZeit zeroTime = 0;
    QDate zeroDate;
    TSICardSettings card;
};
// The whole label of one participant into the label print-out's current
// label: participant, category and course blocks and the fields above. A
// participant that is gone leaves the label empty; one without a course
// gets no card, control or part fields. The tables' cursors move.
void PrintQuickResult(TLabelPrintOut &out, qint32 idNr, const TQuickResultSettings &settings, Table &teiln, Table &kat,
                      Table &bahnen, Table &bahnTeil, Table &bahnPosten, Table &teilnZeit, Table &club);

// The card log report: every record of a card log file with its card data
// and special times in a row of line layout 1 and its punches in pairs of
// line layout 2 rows (codes above times) filling the columns with field 23;
// at most 5 pairs. A layout without such a column lists no punches. The
// number of records listed.
int BuildLogReport(const QString &logFile, const TQuickResultSettings &settings, TRptDocument &doc);
