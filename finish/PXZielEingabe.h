#pragma once

#include "finish/ManualTimeEntry.h"

#include "shell/ChildForm.h"

#include <memory>

class QCheckBox;
class QLabel;
class QSpinBox;
class TDWIntegerEdit;
class TDWNameLayoutCombo;
class TDWWKZeitAbsCombo;
class TDWWKZeitEdit;
class TDWWKZeitTypCombo;
class TReportGrid;

// Times typed from paper or a stopwatch, made for the numeric keypad: the
// code of the timing point, the start number and the time, each confirmed
// with Enter; the entry is checked and stored (TManualTimeEntry) and logged
// in the grid below. With "Zeiten automatisch" the start number's Enter
// stores the entry with the time of the PC clock. Several of these windows
// may be open at once, one per timing point.
class TPXZielEingabeForm : public TChildForm
{
    Q_OBJECT
public:
    TPXZielEingabeForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielEingabeForm() override;

    void fld_CodeNrKeyDown();
    void fld_StartNrKeyDown();
    void fld_ZielKeyDown();
    void fld_AutoZeitClick();
    void fld_RptzeitFormatChange();
    void fld_LogZoomFaktorChange();
    // Checks, stores and logs the entry of the three fields.
    void SaveEntry();
    // The outcome of the last entry (ManualResult; 0: refused).
    int LastResult() const { return m_result.resultCode; }

protected:
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void CloseTables() override;
    void CancelRecord() override;
    void UpdateActions() override;
    void FocusFirstField() override;
    void CreateReportDialogs() override {}
    bool SelectReport() override { return true; }
    bool eventFilter(QObject *watched, QEvent *event) override;

    // An empty step before the tables are attached.
    void BeforeAttachTables() {}
    TWKZeit GetStartTime();
    void WriteLogLine();
    void LoadLogLayout();
    void LoadControlCode();
    void SaveControlCode();
    QString ZeitText(TWKZeit t) const;

    int m_stage = 1;
    // The stage's zero time as the competition's settings hold it now.
    TWKZeit zeroTime() const;
    std::unique_ptr<TManualTimeEntry> m_entry;

    QWidget *m_formatPanel, *m_entryPanel;
    TDWWKZeitTypCombo *fld_RptzeitFormat;
    TDWWKZeitAbsCombo *fld_StartZeitAbs;
    TDWNameLayoutCombo *fld_NameLayout;
    QCheckBox *fld_AutoZeit;
    TDWIntegerEdit *fld_CodeNr, *fld_StartNr;
    TDWWKZeitEdit *fld_Ziel;
    QLabel *lbl_Ziel;
    // The runner of the start number, shown once Enter left its field.
    QLabel *lbl_TeilnName;
    TReportGrid *ReportGrid;
    QSpinBox *fld_LogZoomFaktor;
    QAction *miLogReport, *miPublishLog, *miLogLayout, *tbLogReport, *tbPublishLog, *tbLogLayout;

private:
    QString settingsSection() const;
    TManualEntryResult m_result;
    bool m_loading = true;
};
