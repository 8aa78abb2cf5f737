/*
 * The window that prints and exports the start lists. In work mode it shows only the output
 * choices; the report holds the list the selection dialog picks. The constructor builds the output
 * box, the side tables (categories, clubs, addresses, courses, course parts) and an in-memory mail
 * table, and hides every editing action. AssignTables points ChildDB and RptDB at the participant
 * table and fixes the stage, which the report, interface file, XML records and labels all read
 * together with the output combos. CloseTables saves those choices only when the window had
 * opened.
 */
#include "startlists/PXStlListen.h"

#include "startlists/PXBerStl.h"
#include "startlists/StlXmlStartList.h"

#include "controls/DWCombo.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/OutputChoices.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WarteBox.h"
#include "core/WKCfg.h"
#include "core/XMLList.h"
#include "platform/NamedTable.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/ClubMailList.h"
#include "reports/DWLabels.h"
#include "reports/RptGrids.h"
#include "reports/TeilnExport.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
const QString IdNrF = QStringLiteral("IdNr");
const QString KatNrF = QStringLiteral("KatNr");
// Category number that the RptDB filter in AssignTables compares KatNr against, so the report
// never holds participants of this category.
constexpr int ReserveKat = 11000;
} // namespace

TPXStlListenForm::TPXStlListenForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Startlisten ausgeben"));
    HelpContext = 4090;
    WorkPanel->resize(440, 150);
    auto *layout = new QVBoxLayout(WorkPanel);
    // MakeOutputFormatsBox fills choices with the three combos; their pointers are kept because
    // the choices are loaded, read and saved through them later.
    TOutputChoices choices;
    grp_Ausgabe = MakeOutputFormatsBox(WorkPanel, choices, true);
    fld_StartzeitFormat = choices.Format;
    fld_StartzeitFormat->setObjectName(QStringLiteral("fld_StartzeitFormat"));
    fld_StartZeitAbs = choices.Clock;
    fld_NameLayout = choices.Names;
    layout->addWidget(grp_Ausgabe);
    layout->addStretch(1);

    // Each side table is a named child of the window on its table; it gets its database only in
    // AssignTables and is opened in OpenTables.
    const auto table = [this](const char *name, const QString &tableName) { return NewNamedTable(this, name, tableName); };
    KatDB = table("KatDB", QStringLiteral("Kat"));
    ClubDB = table("ClubDB", QStringLiteral("Club"));
    AdressDB = table("AdressDB", QStringLiteral("Adress"));
    BahnenDB = table("BahnenDB", QStringLiteral("Bahnen"));
    BahnTeilDB = table("BahnTeilDB", QStringLiteral("BahnTeil"));
    // The mail table lives only in memory, in the layout MailListDef gives, and is handed to
    // SendReportEmails.
    EMailMemDB = new Table(this);
    EMailMemDB->setObjectName(QStringLiteral("EMailMemDB"));
    EMailMemDB->setMemoryTable(MailListDef());

    // Nothing is edited here: the window only reports.
    for (QAction *a : {miSuchen, miFirst, miPrior, miNext, miLAst, miInsert, miDelete, miPost, miCancel, miResetColumns,
                       tbSuchen, tbInsert, tbDelete, tbPost, tbCancel, tbReset})
        a->setVisible(false);
    miBearbeiten->menuAction()->setVisible(false);
    miView->menuAction()->setVisible(false);
    miOptions->menuAction()->setVisible(false);
    // The index chooser on the edit toolbar is a widget rather than an action, so its action is
    // found through widgetForAction and hidden.
    for (QAction *a : mntb_bearbeiten->actions())
        if (mntb_bearbeiten->widgetForAction(a) == fld_indexname)
            a->setVisible(false);

    QMenu *mail = mn_Report->addMenu(QStringLiteral("EMail"));
    miSendEMails = mail->addAction(QStringLiteral("EMails versenden"));
    miSendEMails->setObjectName(QStringLiteral("miSendEMails"));
    // A SilentAbort raised while sending ends the action quietly instead of leaving the slot.
    connect(miSendEMails, &QAction::triggered, this, [this] {
        try {
            miSendEMailsClick();
        } catch (const SilentAbort &) {
        }
    });
    tbSendEMails = new QAction(style()->standardIcon(QStyle::SP_MessageBoxInformation), QStringLiteral("EMail"), this);
    tbSendEMails->setObjectName(QStringLiteral("tbSendEMails"));
    tbSendEMails->setToolTip(QStringLiteral("EMails versenden"));
    // The toolbar button only triggers the menu action, so both run one handler, and UpdateActions
    // enables the two together.
    connect(tbSendEMails, &QAction::triggered, miSendEMails, &QAction::trigger);
    mntb_Report->addAction(tbSendEMails);

    connect(fld_StartzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { fld_StartzeitFormatChange(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { fld_StartzeitFormatChange(); });
}

// The dialog exists only once CreateReportDialogs ran; before that the pointer is null and the
// delete does nothing.
TPXStlListenForm::~TPXStlListenForm() { delete m_bereichPXStartlistenForm; }

void TPXStlListenForm::AssignTables()
{
    // The stage comes from the competition settings, clamped to 1..MaxStages: a CurStage of 0
    // becomes 1. StageDigit is appended to per-stage fields, so stage 2 reads BahnNr2.
    Stage = std::clamp(WKCfg().CurStage, 1, TPXWKCfg::MaxStages);
    StageDigit = QString::number(Stage);
    TChildForm::AssignTables();
    // ChildDB and RptDB both read the participant table of the competition database.
    for (Table *t : {ChildDB, RptDB}) {
        t->setTableName(QStringLiteral("Teiln"));
        WKDaten().SetWKDatabase(*t);
    }
    // The reserve category's participants are in no list.
    RptDB->setFilter({FilterCondition{KatNrF, ReserveKat, FilterCondition::NotEqual}});
    for (Table *t : {KatDB, ClubDB, AdressDB, BahnenDB, BahnTeilDB})
        WKDaten().SetWKDatabase(*t);
    BahnTeilDB->setIndexName(QStringLiteral("TbNr"));
    BahnTeilDB->clearFilter();
}

void TPXStlListenForm::OpenTables()
{
    TChildForm::OpenTables();
    for (Table *t : {RptDB, KatDB, ClubDB, AdressDB, BahnenDB, BahnTeilDB})
        OpenTable(*t);
}

void TPXStlListenForm::InitForm()
{
    TChildForm::InitForm();
    // The competition name heads the report and is printed on every label.
    m_report.HeaderText = WKCfg().Name;
    m_wkName = WKCfg().Name;
    // After the saved choices are loaded the hour check runs once, so loaded clock times also get
    // an hour format.
    LoadOutputChoices(AppCfg(), fld_StartzeitFormat, fld_StartZeitAbs, fld_NameLayout, TOutputFormatSetting::Start);
    fld_StartzeitFormatChange();
}

void TPXStlListenForm::InitWindowBounds()
{
    // The window keeps a fixed size.
    Sizeable = false;
    TChildForm::InitWindowBounds();
}

void TPXStlListenForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // The report actions are enabled whatever the base decided.
    for (QAction *a : {miReport, tbReport, miInterfaceReport, tbInterfaceReport})
        a->setEnabled(true);
    // Mail is offered only for the club list, the variant miSendEMailsClick checks again.
    const bool clubs = m_report.ReportVariant == StlListClub;
    miSendEMails->setEnabled(clubs);
    tbSendEMails->setEnabled(clubs);
}

void TPXStlListenForm::CloseTables()
{
    // A window that did not open never loaded its choices: it saves none.
    if (Opened) {
        SaveOutputChoices(AppCfg(), fld_StartzeitFormat, fld_StartZeitAbs, fld_NameLayout, TOutputFormatSetting::Start);
        AppCfg().Save();
    }
    for (Table *t : {RptDB, ChildDB, KatDB, ClubDB, AdressDB, BahnenDB, BahnTeilDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

void TPXStlListenForm::fld_StartzeitFormatChange()
{
    // Clock times need hours.
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_StartzeitFormat->EnsureHourFormat();
}

TStlListSettings TPXStlListenForm::ListSettings() const
{
    TStlListSettings s;
    s.stage = Stage;
    s.nameLayout = fld_NameLayout->NameLayout();
    s.timeFormat = fld_StartzeitFormat->WKZeitTyp();
    s.clockTime = fld_StartZeitAbs->ZeitAbsolut();
    // StZT is indexed by the stage number itself, so for stage 1 entry 1 is read.
    s.zeroTime = WKCfg().StZT[size_t(Stage)];
    return s;
}

void TPXStlListenForm::CreateReportDialogs()
{
    // The selection dialog is built for the current stage and deleted in the destructor.
    m_bereichPXStartlistenForm = TBereichPXStartlistenForm::CreateForEtappe(this, Stage);
}

bool TPXStlListenForm::SelectReport()
{
    // The dialog receives the current output choices each time before it runs.
    TBereichPXStartlistenForm &dialog = *m_bereichPXStartlistenForm;
    const TStlListSettings s = ListSettings();
    dialog.NameLayout = s.nameLayout;
    dialog.SetEtappe(Stage);
    dialog.SetTimeFormat(s.timeFormat, s.clockTime, s.zeroTime);
    // Anything but Accepted counts as cancel: the report is not built and the previous variant
    // stays.
    const bool chosen = RunReportChoice ? RunReportChoice(dialog) : dialog.exec() == QDialog::Accepted;
    if (!chosen)
        return false;
    // The variant chosen here decides the caption, the XML grouping, whether XML is allowed, and
    // whether mail is enabled.
    m_report.ReportVariant = dialog.ReportVariant();
    m_report.ReportCaption = StlListCaption(m_report.ReportVariant);
    return true;
}

bool TPXStlListenForm::AllowXMLInterface()
{
    // The XML interface exists only for the category and the course list.
    const int variant = m_report.ReportVariant;
    return variant == StlListKat || variant == StlListBahn;
}

void TPXStlListenForm::SetupReportGrid() { ChildDBReport->UseLine(1); }

void TPXStlListenForm::BuildReport()
{
    TChildForm::BuildReport();
    // The builder reads the competition database with the current settings, fills ChildDBReport
    // and returns participant numbers; one report row is appended per number, in the order
    // returned.
    TStlListBuilder builder(WKDaten().WKDatabase(), ListSettings());
    const QList<int> ids = builder.Build(m_bereichPXStartlistenForm->Selection(), *ChildDBReport);
    for (int id : ids)
        appendReportRow(id);
}

void TPXStlListenForm::GetInterfaceHeader(QString &line) { line = TeilnHeader(); }

void TPXStlListenForm::GetInterfaceLine(QString &line)
{
    // The interface line belongs to the participant of the current memory row, found by its IdNr.
    line = WriteTeilnOf(ReportMemDB->fieldByName(IdNrF).asInteger(), Stage, fld_StartzeitFormat->WKZeitTyp(),
                        *BahnenDB, *KatDB, *ClubDB, *AdressDB, *RptDB, BahnTeilDB);
}

void TPXStlListenForm::WriteInterfaceFile()
{
    // The tables are refreshed first so the file shows data changed since they were opened.
    for (Table *t : {RptDB, KatDB, ClubDB, AdressDB, BahnenDB, BahnTeilDB})
        t->refresh();
    TChildForm::WriteInterfaceFile();
}

std::unique_ptr<TXMLListRecords> TPXStlListenForm::XMLListRecords()
{
    // The course list groups its records by course; every other variant groups by category.
    return StartListXMLRecords(StlXmlTables{*RptDB, *KatDB, *BahnenDB, *BahnTeilDB, *ClubDB, *AdressDB},
                               m_report.ReportVariant == StlListBahn ? StlXmlGroups::Courses
                                                                      : StlXmlGroups::Categories,
                               Stage, fld_StartzeitFormat->WKZeitTyp());
}

void TPXStlListenForm::FillLabels()
{
    for (Table *t : {RptDB, KatDB, ClubDB, AdressDB, BahnenDB, BahnTeilDB})
        t->refresh();
    TChildForm::FillLabels();
}

void TPXStlListenForm::FillLabel()
{
    // A participant that RptDB cannot locate, such as one of the reserve category its filter
    // excludes, gets no label fields.
    const int id = ReportMemDB->fieldByName(IdNrF).asInteger();
    if (!RptDB->locate(IdNrF, id))
        return;
    TLabelPrintOut &out = *Reports().LabelPrintOut();
    out.SetField(m_wkName, 12, 0);
    PrintTeiln(Stage, fld_StartZeitAbs->ZeitAbsolut(), *BahnenDB, *KatDB, fld_NameLayout->NameLayout(), *RptDB, out,
               fld_StartzeitFormat->WKZeitTyp());
    // An address is printed only for a positive number that is found in AdressDB.
    const int adress = FieldAsInt(RptDB->fieldByName(QStringLiteral("AdressIdNr")));
    if (adress > 0 && AdressDB->locate(IdNrF, adress))
        PrintAdress(out, *AdressDB, false);
    if (KatDB->locate(KatNrF, FieldAsInt(RptDB->fieldByName(KatNrF)))) {
        PrintKat(out, *KatDB, true);
        // The course of the category for the current stage, e.g. BahnNr2 in stage 2; zero or an
        // unknown number prints no course.
        const int course = FieldAsInt(KatDB->fieldByName(QStringLiteral("BahnNr") + StageDigit));
        if (course > 0 && BahnenDB->locate(QStringLiteral("BahnNr"), course))
            PrintCourse(out, *BahnenDB, *BahnTeilDB);
    }
    if (ClubDB->locate(QStringLiteral("ClubNr"), FieldAsInt(RptDB->fieldByName(QStringLiteral("ClubNr")))))
        PrintClub(out, *ClubDB, false);
}

void TPXStlListenForm::miSendEMailsClick()
{
    // The guard holds even when the action is triggered directly, not only through UpdateActions.
    if (m_report.ReportVariant != StlListClub)
        return;
    // Fresh club, address and participant data before the mails are built.
    for (Table *t : {RptDB, ClubDB, AdressDB})
        t->refresh();
    SendReportEmails(TReportRowKind::Participants, *ClubDB, *EMailMemDB, *AdressDB, *RptDB);
}
