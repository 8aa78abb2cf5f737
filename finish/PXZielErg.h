#pragma once

#include "finish/ResultList.h"

#include "shell/ChildForm.h"

#include <QDateTime>

class QAction;
class QCheckBox;
class QGroupBox;
class QMenu;
class QRadioButton;
class QTimer;
class TBereichPXErgebnisForm;
class TLabelPrintOut;
class TPXSelectAutoErgForm;
class TDWNameLayoutCombo;
class TDWWKZeitTypCombo;

// "Ergebnisse": every result list of the competition comes from here. Work
// mode shows only the output options (time format, names, the large formats
// of the preliminary result); each list has its own menu item, which asks the
// selection dialog what the list covers and turns the choice into a report
// variant (ResultVariant in finish/ResultList.h). The rows come from
// TResultListBuilder; the window keeps each row's place and gap in
// ReportMemDB. A list the program does not build yet stays disabled in the
// menu and in the dialog.
//
// Vacant places (club 0) and the reserve category 11000 are in no list.
class TPXZielErgForm : public TChildForm
{
    Q_OBJECT
public:
    TPXZielErgForm(QWidget *owner, IMainFormUtil *mainFormUtil);
    ~TPXZielErgForm() override;

    // The lists of the menu.
    void miVorlaeufigClick();
    void miOffiziellClick();
    void miSiegerClick();
    void miZwischenzeitenClick();
    void miStatistikClick();
    // Annulling a category clears its EtOK flag; this window only reads it.
    void miAnullierenClick() {}
    // "Sehr gross (2 Zeilen)" only with "Grossformat".
    void fld_LargeFontClick();
    // Sends each club its pages of a club list.
    void miEMailClick();

    // The automatic preliminary result: "Automatisch" asks for the layout
    // and the standing, prints the categories with new results at once and
    // then every AutoResultInt minutes, on paper or on labels as chosen in
    // the window; "Intervall" sets the minutes, "Zurücksetzen" makes every
    // category print at the next cycle. Leaving report mode stops it.
    void miAutomatischClick();
    void miIntervallClick();
    void miZuruecksetzenClick();
    // The report actions with the automatic result's behaviour: a print of
    // an automatic list is made only while the cycle prints, stores the
    // category counts once printed, publishes and writes the interface file
    // as the layout says; a refresh during the cycle prints at once.
    void miDruckerReportAutoClick();
    void miLabelReportAutoClick();
    void miReportRefreshAutoClick();
    void miReportEndeClick() override;
    // A tick of the cycle: prints when the time has come. On a server the
    // list's tables are read once a look at their change log (asked from
    // the looks' thread) answered since the print came due, and waiting for
    // the server no longer than for another's lock: a read the server
    // answers too slowly leaves the list shown and is tried again at the
    // next tick, the print waiting for it.
    void ErgAutoTimerTimer();
    void ClockTimerTimer();
    // The next print is AutoResultInt minutes from now.
    void ScheduleAutoPrint();
    QDateTime NextAutoPrint() const { return m_nextPrint; }
    bool AutoPrintActive() const { return m_autoActive; }

protected:
    TReportSettings ReportSettings() const override;
    TReportSettings m_report;

    Table *ClubDB, *AdressDB, *KatDB, *BahnenDB, *BahnTeilDB, *EMailMemDB;
    QGroupBox *grp_Ausgabe, *grp_Vorlaeufig;
    TDWWKZeitTypCombo *fld_RptzeitFormat;
    TDWNameLayoutCombo *fld_NameLayout;
    QCheckBox *fld_LargeFont, *fld_VerylargeFont;
    QRadioButton *rb_ErgAutoReport, *rb_ErgAutoLabels;
    QAction *miVorlaeufig, *miAutomatisch, *miOffiziell, *miSieger, *miAnullieren, *miZwischenzeiten, *miStatistik;
    QAction *tbVorlaeufig, *tbAutomatisch, *tbOffiziell, *tbSieger, *tbAnullieren, *tbZwischenzeiten, *tbStatistik;
    QMenu *miEinstellungenAutomatik;
    QAction *miIntervall, *miZuruecksetzen, *miEMail, *tbEMail;
    TBereichPXErgebnisForm *m_bereichPXErgebnisForm = nullptr;
    TPXSelectAutoErgForm *m_selectAutoErgForm = nullptr;
    QTimer *ErgAutoTimer, *ClockTimer;

    int Stage = 1;
    // The list shows discipline columns (the variant carries +100).
    bool DisciplineLayout = false;
    // The standing after this discipline, as the dialog was confirmed (0: the finish).
    int SelDiscipline = 0;

    void AssignTables() override;
    void OpenTables() override;
    void InitForm() override;
    void InitWindowBounds() override;
    void UpdateActions() override;
    void CloseTables() override;
    void CreateReportDialogs() override;
    bool SelectReport() override;
    bool AllowXMLInterface() override;
    void SetupReportGrid() override;
    void BuildReport() override;
    void GetInterfaceHeader(QString &line) override;
    void GetInterfaceLine(QString &line) override;
    std::unique_ptr<TXMLListRecords> XMLListRecords() override;
    void WriteInterfaceFile() override;
    void FillLabels() override;
    void FillLabel() override;

    // A row of the place memory: the participant, its place as the list
    // prints it (-1: none) and its gap to the group's best.
    void AddReportPlace(int idNr, int place, TWKZeit diff);
    // The options as the list builder takes them.
    TResultListSettings ListSettings() const;

    // The builder of the list shown: its split and discipline values serve
    // the labels, its counts the automatic result.
    std::unique_ptr<TResultListBuilder> m_builder;
    // The discipline of the running automatic result.
    int AutoDiscipline = 0;

private:
    // Prints as chosen in the window ("Etiketten" or the report).
    void printAutomatic();
    // Publishing and the interface file of an automatic list, as its layout says.
    void publishAutomatic();
    bool m_autoActive = false;
    QDateTime m_nextPrint;
    std::unique_ptr<class ChangeLook> m_autoLook;
    bool m_autoLookAnswered = false; // since the print came due
    // The automatic list's tables read ahead at its print (BuildReport takes it).
    std::unique_ptr<TResultListBuilder> m_autoRead;
    // Reads the automatic list ahead; false when the server answered too
    // slowly or a lock stood (said in the status bar).
    bool readAutomaticAhead();

    // Sets the list and its title, then asks and shows it.
    void runList(int variant, const QString &title, bool repeatCaptions, int captionLine);
    // Whether any list of a menu item is built.
    static bool offered(int menuVariant);
};
