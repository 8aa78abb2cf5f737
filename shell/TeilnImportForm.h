#pragma once

#include "core/TeilnImport.h"
#include "shell/ChildFormAllg.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QToolButton;
class TDWWKZeitTypCombo;

// The work window of both participant imports: its options on the work
// panel, "Import" checks them, runs the import (TTeilnImport) and shows the
// log of refused lines with the counts as its report.
//
// The entry import (TImportRules::Entry) reads delimited, fixed-width and
// IOF XML files and may take clubs from the archive; the exchange import
// (TImportRules::Exchange) reads a whole competition's exchange file, may
// recreate clubs and categories and asks before it overwrites. The options
// live in the program INI file, format and file names in the window's report
// layout.
class TTeilnImportForm : public TChildFormAllg
{
    Q_OBJECT
public:
    TTeilnImportForm(QWidget *owner, IMainFormUtil *mainFormUtil, TImportRules rules);

    // "Teilnehmer"
    QRadioButton *rb_TeilnNeu, *rb_TeilnUpdate, *rb_TeilnAdd, *rb_TeilnAddUpdate;
    // "Teilnehmer identifizieren mit"
    QRadioButton *rb_identStartNr, *rb_identDBIdNr, *rb_IdentName, *rb_identSIKartenNr;
    // "Vereine"
    QRadioButton *rb_WKImportClubNeu, *rb_WKImportClubUse;
    QCheckBox *fld_MldMitArchiv = nullptr, *fld_UseArchivClubNr = nullptr; // entry import only
    // "Kategorien"
    QGroupBox *gb_Kategorien;
    QRadioButton *rb_WKImportKatNeu, *rb_WKImportKatUse;
    // "Datei-Format"
    QRadioButton *rb_CSV, *rb_SSD, *rb_XML = nullptr; // XML: entry import only
    QComboBox *fld_CSVDelimiter, *fld_CSVStringDelimiter;
    QLineEdit *fld_CSVDelimiterChar;
    // "Zeitformat": exchange import only
    TDWWKZeitTypCombo *fld_ZFormat = nullptr;
    // "ASCII-Import-Datei", "XML-Import-Datei" for an entry list
    QGroupBox *gb_ImportFile;
    QLineEdit *fld_ImportFilename;
    QToolButton *btn_ImportFilename;

    // The outcome of the last "Import".
    const TImportResult &LastResult() const { return m_result; }
    // The categories of the file the competition lacks, as "Import" found
    // them before it started (entry import only).
    const QStringList &MissingKats() const { return m_missingKats; }

    // Enables the delimiter controls the format uses; after a change of the
    // format also shows the file last used with it.
    void UpdateFormatControls(bool formatChanged = true);
    void btn_ImportFilenameClick();

protected:
    // The window's report settings, as its report choice left them.
    TReportSettings ReportSettings() const override { return m_report; }
    TReportSettings m_report;
    void InitWindowBounds() override;
    void UpdateActions() override;
    void CreateSequence() override;
    bool SelectReport() override;   // the option checks of "Import"
    void SetupReportGrid() override;
    void BuildReport() override;    // the import itself

    // The option checks; false after the message (nothing has changed then).
    virtual bool CheckOptions();
    // The options as stored; runs once the window is made.
    virtual void InitForm();
    TTeilnImportSettings Settings() const;

private:
    int format() const;
    void StoreOptions();
    bool CheckFormatLine(const QString &fileName) const;
    // An entry list looked up by start number: offers the identification
    // the file carries; false when declined.
    bool CheckXmlIdent(const QString &fileName);
    // The entry import creates no categories: names the ones the file lacks
    // and where to create them; false when the user does not go on.
    bool CheckMissingKats(const QString &fileName);
    void RunImport();
    void LogCounts(const QString &label, int a, int b, int c);
    void HeaderRow(const QString &text);
    void ResultRows(int lines);

    TImportRules m_rules;
    TImportResult m_result;
    QStringList m_missingKats;
    bool m_formInitialised = false;
};
