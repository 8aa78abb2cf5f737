#pragma once

#include "finish/TimeEvaluation.h"

#include "shell/ChildForm.h"

#include <QStyledItemDelegate>

#include <memory>

class QComboBox;
class QGroupBox;
class QLineEdit;
class QListView;
class QMenu;
class QStringListModel;
class TDWDBGrid;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitEdit;
class TDWWKZeitTypCombo;
class TBereichPXZielProtForm;
class TPXStempelForm;
struct TZielReportSettings;

// Draws a line of an owner-drawn time list ("code\tname\ttime" or
// "position\tcode\ttime") in columns measured from the list's width and the
// longest time text: the time list of the evaluation and the punch list of
// its chip panel.
class TZeitListDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    // steps and extra as ZeitListEdges takes them; columns: for each text of
    // the line, the index of its left edge (-1: not drawn), its right edge
    // and its alignment.
    struct Column
    {
        int left, right;
        Qt::Alignment align;
    };
    TZeitListDelegate(QObject *parent, QList<int> steps, int extra, QList<Column> columns);
    // The longest time text of the window's format (ZeitInputLength).
    int Length = 9;
    // Lines from here on are extra punches (red); -1: none are.
    int FirstExtra = -1;
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    QList<int> m_steps;
    int m_extra;
    QList<Column> m_columns;
};

// Zeiten auswerten: the office reviews and corrects the times of one
// participant at a time. The grid chooses the participant; the time list
// shows the controls of his course with the punch at each and the punches
// that fit no control. A time is edited, inserted (every punch then finds
// its control again in time order) or an extra punch deleted; start and
// status are edited beside it. "Speichern" checks that the times ascend and
// stores the participant's punches, start, finish, run time and status in
// one transaction (TTimeEvaluation). "Zeiten überprüfen" recomputes the
// times of every participant from the punches.
class TPXZielZeitenAuswertenForm : public TChildForm
{
    Q_OBJECT
public:
    TPXZielZeitenAuswertenForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielZeitenAuswertenForm() override;

    void miStempelEditClick();
    void miStempelInsertClick();
    void miStempelDeleteClick();
    void miCheckZeitenClick();
    void miSuchenClick() override;
    // The split-time reports and the result labels, over the participants
    // chosen in "Bericht auswählen" (the current one for miaktSchnellwertung).
    void miZwischenzeitenClick();
    void miFehlendeZeitenClick();
    void miaktSchnellwertungClick();
    void miSchnellwertungClick();
    TBereichPXZielProtForm *Dialog() const { return m_bereichPXZielProtForm; }
    void fld_TeilnZeitenDblClick();
    void fld_StartChange();
    void fld_NCKenChange();
    void fld_RptzeitFormatChange();
    // The time list's lines, as shown.
    QStringList ZeitenLines() const;
    // Selects a line of the time list.
    void SelectZeile(int line);

protected:
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void InitWindowBounds() override;
    void CloseTables() override;
    void UpdateActions() override;
    void RefreshData() override;
    void FocusFirstField() override;
    void CheckRecord() override;
    void PostRecord() override;
    void CancelRecord() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    void SetupReportGrid() override;
    void BuildReport() override;
    void FillLabels() override;

    // An empty step before the tables are attached; the participant loaded
    // and shown; the time edits set to the window's
    // format; the start of the participant Teiln is on (sets Mass).
    void BeforeAttachTables() {}
    virtual void ShowTeilnZeiten();
    virtual void SetupZeitEdits();
    TWKZeit GetStartTime(Table &teiln);
    // The result label of the participant (participant, category and course
    // blocks, his split, leg and part times) into the label being printed;
    // empty when he is not there.
    void FillResultLabel(qint32 idNr);

    void FillZeitenList();
    // The times shown again with the zero time, when it changed since they were shown.
    virtual void FollowZeroTime();
    static constexpr int FollowZeroTimeMs = 1000;
    TWKZeit m_shownZero = WKZeitNone;
    bool HasKatCourse(Table &teiln);
    QString ZeitText(TWKZeit t) const;
    void EnableTimeEdits();
    // Marks the window changed; the grid then asks before it leaves the participant.
    void MarkChanged();
    // The grid is about to leave the participant: the save question.
    bool LeaveParticipant();
    int SelectedLine() const;

    int m_stage = 1;
    QString m_stageDigit;
    // The stage's zero time as the competition's settings hold it now.
    TWKZeit zeroTime() const;
    bool m_loading = false;
    bool m_initialising = true;
    bool m_mass = false;
    std::unique_ptr<TTimeEvaluation> m_eval;
    // The status line says the data are away (a runner could not be shown).
    bool m_awayShown = false;
    TPXStempelForm *m_pxStempelForm = nullptr;
    TBereichPXZielProtForm *m_bereichPXZielProtForm = nullptr;
    TZielReportSettings ReportTimes() const;

    Table *KatDB, *ClubDB, *BahnenDB, *RptKatDB, *RptBahnenDB;
    QWidget *m_formatPanel;
    TDWWKZeitTypCombo *fld_RptzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    TDWNameLayoutCombo *fld_NameLayout;
    TDWDBGrid *ChildDBGrid;
    QGroupBox *grp_Zeiten;
    QListView *fld_TeilnZeiten;
    QStringListModel *m_zeitenModel;
    TZeitListDelegate *m_zeitenDelegate;
    QLineEdit *fld_BahnName, *fld_BahnKm, *fld_BahnHm;
    TDWWKZeitEdit *fld_Start, *fld_Ziel, *fld_Zeit;
    QComboBox *fld_NCKen;
    QMenu *StempelMenu;
    QAction *miStempelEdit, *miStempelInsert, *miStempelDelete;
    QMenu *miBerichte, *miEtiketten;
    QAction *miZwischenzeiten, *miFehlendeZeiten, *miaktSchnellwertung, *miSchnellwertung, *miCheckZeiten,
        *tbCheckZeiten;
    // The tool buttons of the reports and labels beside the report button.
    QAction *tbFehlendeZeiten, *tbaktSchnellwertung, *tbSchnellwertung;
    QWidget *m_rightPanel;

private:
    bool m_leaving = false;
};
