#pragma once

#include "core/WKZeit.h"
#include "platform/LockWait.h"
#include "platform/SilentAbort.h"
#include "shell/ChildForm.h"

#include <QHash>
#include <QList>

#include <array>
#include <memory>
#include <optional>
#include <vector>

class QHBoxLayout;
class QTimer;
class QVBoxLayout;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitTypCombo;
class TLiveListGrid;

// The columns every live list has, by their place in the window's list.
struct TLiveColumns
{
    int Sel;
    int StartNr;
    int Name;
    int Club;
    std::array<int, 3> Text; // Text1 to Text3
    int Num1;                // Num1 to Num3 follow it
};

// A column of the list: its title, width and the side its text keeps to.
struct TLiveListColumn
{
    QString Title;
    int Width;
    Qt::Alignment Align = Qt::AlignRight;
};

// A view-menu item that shows or hides a column of the list; Shown is what
// "reset columns" sets it to.
struct TLiveColumnOption
{
    int Column;
    const char *Name;
    const char *Text;
    bool TPXAppCfg::*Setting;
    bool Shown;
};

// What the live windows of the finish (speaker, pre-warning) share: a list
// in memory that a timer brings up to date every few seconds, each pass one
// short read of the competition and no event processed in its middle; the
// time format, clock and name choices above it; marks (a right click),
// highlights (a double click, cleared by "Löschen") and the update interval.
// The window reads the participants shared, so the workstations taking times
// go on writing them, and stores its choices on closing. A descendant builds
// its panel with AddChoiceRow, AddTimeChoices and AddList, in the order its
// fields take the focus, and says what a pass reads and does.
class TLiveListForm : public TChildForm
{
    Q_OBJECT
public:
    ~TLiveListForm() override;

    void miClearSelTimeClick();
    void miSetupdateIntervallClick();
    void fld_RptzeitFormatChange();
    // One pass: the tables read again when they changed, the rows brought up
    // to the time of day, shown on the same participant. On a server the
    // change log is asked off the window's thread; its answer that something
    // changed runs a pass of its own at once, unless the timer is held.
    void RunningTimerTimer();
    // A double click on a shown row lights it up or clears it; a right click
    // marks it or takes the mark away.
    void RunningDBGridDblClick(int row);
    void RunningDBGridRightClick(int row);

protected:
    // `ownOptions` are the window's own column options, put between the
    // start number and the club in the view menu.
    TLiveListForm(QWidget *owner, IMainFormUtil *mainFormUtil, const TLiveColumns &columns,
                  std::initializer_list<TLiveColumnOption> ownOptions);

    int m_stage = 1;
    // The stage's zero time as the competition's settings hold it now.
    TWKZeit zeroTime() const;
    int UpdateInterval = 5000; // ms between passes
    bool m_suppressHighlights = true; // the next pass marks nothing
    std::vector<int> m_shown;       // the rows the list shows, by position in the window's rows; set by ShowRows
    mutable QHash<int, QString> m_clubTexts;

    TDWWKZeitTypCombo *fld_RptzeitFormat = nullptr;
    TDWWKZeitAbsCombo *fld_StartZeitAbs = nullptr;
    TDWNameLayoutCombo *fld_NameLayout = nullptr;
    TLiveListGrid *RunningDBGrid = nullptr;
    QAction *tbClearSelTime, *miClearSelTime, *miSetupdateIntervall;
    QTimer *RunningTimer;

    void AssignTables() override;
    void OpenTables() override;
    void InitWorkPanel() override;
    void UpdateActions() override;
    void UpdateCaption() override;
    void CloseTables() override;
    void ResetGridLayout() override;
    // The window has no report mode.
    bool SelectReport() override { return false; }

    // The panel, in this order: the row of choices above the list (the
    // window adds its own fields to it), the time format, clock and name
    // choices in that row, the list with its columns.
    QHBoxLayout *AddChoiceRow();
    void AddTimeChoices(QHBoxLayout *row);
    void AddList(const std::vector<TLiveListColumn> &columns);

    // The choices as the program options hold them and the timer at
    // UpdateInterval, when the window opens.
    void InitListChoices();
    // The caption with the current choice, also in the window list.
    void RetitleWindow();
    QString FormatZeit(TWKZeit t) const;
    QString SettingsSection() const;
    // The text of record `nr` of `table`, read once and kept in `cache`;
    // empty for no record.
    QString CachedText(QHash<int, QString> &cache, int nr, const QString &table,
                       QString (*byNr)(int, Table &)) const;
    QString ClubText(int clubNr) const;
    // Whether the competition lies on a server: the window's reads there
    // wait for it no longer than the finish windows wait for another's lock
    // (ReadPatience); a slow server fails them as a lock would.
    bool OnServer() const { return m_changeLook != nullptr; }
    std::optional<LockWaitLimit> ReadPatience() const;
    // The status bar says why a read failed; the list stays as it was.
    void ReadFailed(const std::exception &e);
    QString NameText(const QString &name, const QString &vorname) const;
    static QString ErrorText(const std::exception &e);
    // A handler entered from the event loop: a refusal ends it there.
    template <class F> static auto Guarded(F handler)
    {
        return [handler](auto &&...args) -> decltype(handler(args...), void()) {
            try {
                handler(args...);
            } catch (const SilentAbort &) {
            }
        };
    }
    // The rows shown anew after their order, content or marks changed, the
    // current row on whom it showed before.
    void ShowRows();
    // No row shown, none current (the rows are about to be read anew).
    void ClearShown();

    // --- what the window says ---
    // The text after the window's name in the caption.
    virtual QString CaptionChoice() const = 0;
    virtual void StoreListSettings() = 0;
    virtual void StoreUpdateInterval() = 0;
    virtual void OpenReader(const QString &folder) = 0;
    virtual void CloseReader() = 0;
    virtual bool HasReader() const = 0;
    // The reader reads only what the window says changed (FollowChangesTold,
    // Changed of the readers).
    virtual void ReaderFollowsChangesTold() = 0;
    virtual void ReaderChanged() = 0;
    // Reads the tables for the current choice; throws when they cannot be read.
    virtual void ReadSource() = 0;
    virtual void Pass(TWKZeit now, bool highlight) = 0;
    // The window's rows by position.
    virtual size_t RowCount() const = 0;
    virtual bool RowListed(size_t at) const = 0;
    // Who a row stands for, to come back to after the rows changed; a first
    // element 0 is nobody.
    virtual std::array<int, 3> RowKey(size_t at) const = 0;
    virtual QString RowText(size_t at, int column) const = 0;
    virtual bool RowHighlighted(size_t at, int column) const = 0;
    virtual void ClearHighlights() = 0;
    virtual void ToggleHighlight(size_t at) = 0;
    virtual void ToggleMark(size_t at) = 0;

    const TLiveColumns m_columns;

private:
    // On a server the change log of the list's tables is asked off the
    // window's thread, every tick; the window reads only once it said
    // something changed, never waiting for the server longer than for
    // another's lock. A read that could not be done now is done at a later
    // tick, the list showing meanwhile what it showed.
    std::unique_ptr<class ChangeLook> m_changeLook;
    // What the status bar said of the last read that failed (cleared by
    // the next one that reads).
    QString m_readFailure;
    // The pass of a tick: the source read when due, the rows brought up to
    // the time of day and shown.
    void pass();
    QVBoxLayout *m_panel = nullptr;
    // Whom each shown row stood for when it was shown: a pass or a new sort
    // order moves the rows before the list shows them again.
    std::vector<std::array<int, 3>> m_shownKeys;
    std::vector<TLiveColumnOption> m_options;
    void applyColumnOptions();
    // Stops the timer for its lifetime; it runs on afterwards while the
    // window reads a competition.
    struct TimerHold
    {
        TLiveListForm *form;
        explicit TimerHold(TLiveListForm *f);
        ~TimerHold();
    };
};

// The part of a live window that depends on what its rows are: the rows, the
// reader that fills the source a pass takes, and the cells every list has.
// A row has Sel (the user's mark), SelTime (below zero no highlight, zero
// lit up), IdNr, StartNr, Name, Vorname, ClubNr, Text and Num.
template <class TRow, class TReader, class TSource> class TLiveListFormOf : public TLiveListForm
{
protected:
    using TLiveListForm::TLiveListForm;

    std::unique_ptr<TReader> m_reader;
    TSource m_source;
    std::vector<TRow> RunningDB;

    // The cells of the window's own columns.
    virtual QString CellText(const TRow &row, int column) const = 0;

    void OpenReader(const QString &folder) override { m_reader = std::make_unique<TReader>(folder, m_stage); }
    void CloseReader() override { m_reader.reset(); }
    bool HasReader() const override { return bool(m_reader); }
    void ReaderFollowsChangesTold() override { m_reader->FollowChangesTold(); }
    void ReaderChanged() override
    {
        if (m_reader)
            m_reader->Changed();
    }
    size_t RowCount() const override { return RunningDB.size(); }
    void ClearHighlights() override
    {
        for (TRow &r : RunningDB)
            r.SelTime = -1;
    }
    void ToggleHighlight(size_t at) override
    {
        TRow &r = RunningDB[at];
        r.SelTime = r.SelTime < 0 ? 0 : -1;
    }
    void ToggleMark(size_t at) override { RunningDB[at].Sel = !RunningDB[at].Sel; }
    // A row stands for a participant, or for a participant's time at a
    // point where the rows have the point's part and position.
    std::array<int, 3> RowKey(size_t at) const override
    {
        const TRow &r = RunningDB[at];
        if constexpr (requires { r.TbNr + r.PNr; })
            return {r.IdNr, r.TbNr, r.PNr};
        else
            return {r.IdNr, 0, 0};
    }
    QString RowText(size_t at, int column) const override
    {
        const TRow &row = RunningDB[at];
        if (column == m_columns.Sel)
            return row.Sel ? QStringLiteral("X") : QString();
        if (column == m_columns.StartNr)
            return row.StartNr > 0 ? QString::number(row.StartNr) : QString();
        if (column == m_columns.Name)
            return NameText(row.Name, row.Vorname);
        if (column == m_columns.Club)
            return ClubText(row.ClubNr);
        for (size_t k = 0; k < row.Text.size(); ++k)
            if (column == m_columns.Text[k])
                return row.Text[k];
        if (column >= m_columns.Num1 && column < m_columns.Num1 + int(row.Num.size())) {
            const int n = row.Num[size_t(column - m_columns.Num1)];
            return n >= 0 ? QString::number(n) : QString();
        }
        return CellText(row, column);
    }
};
