/*
 * Offers three finish reports: the protocol (variant 1), missing runners (variant 2) and runners
 * without a ranking (variant 4). A button and a matching menu action start each one through run,
 * which sets m_report and calls miReportClick. The overrides SelectReport, BuildReport and
 * GetTeilnLine share m_report.ReportVariant and a TZielReports built from Settings: the stage,
 * time format, clock mode, zero time and date, name layout and the current time. The output
 * choices are loaded in InitForm and stored in CloseTables only when the window opened. The
 * inherited editing, navigation and view actions are hidden.
 */
#include "finish/PXZielReports.h"

#include "finish/PXBerProt.h"

#include "controls/DWCombo.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/OutputChoices.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "platform/NamedTable.h"
#include "platform/Clock.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/RptGrids.h"

#include <QAction>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The constructor and InitForm both set this help context.
constexpr int ReportsHelp = 5060;
} // namespace

TPXZielReportsForm::TPXZielReportsForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Ziel: Weitere Berichte"));
    HelpContext = ReportsHelp;
    WorkPanel->resize(640, 150);
    auto *layout = new QHBoxLayout(WorkPanel);

    grp_Ausgabe = new QGroupBox(QStringLiteral("Ausgabeformate"), WorkPanel);
    grp_Ausgabe->setObjectName(QStringLiteral("grp_Ausgabe"));
    {
        auto *form = new QFormLayout(grp_Ausgabe);
        const TOutputChoices choices =
            MakeOutputChoices(grp_Ausgabe, QStringLiteral("&Zeitformat"), QStringLiteral("&Namen"));
        fld_RptzeitFormat = choices.Format;
        fld_StartZeitAbs = choices.Clock;
        fld_NameLayout = choices.Names;
        // The widths are fitted before the widgets go into rows, with the clock moved to a row of
        // its own.
        choices.FitWidths();
        // The clock on a row of its own.
        auto *clockLabel = new QLabel(QStringLiteral("&Uhrzeit"), grp_Ausgabe);
        clockLabel->setBuddy(fld_StartZeitAbs);
        form->addRow(choices.FormatLabel, fld_RptzeitFormat);
        form->addRow(clockLabel, fld_StartZeitAbs);
        form->addRow(choices.NameLabel, fld_NameLayout);
    }
    layout->addWidget(grp_Ausgabe, 1, Qt::AlignTop);

    auto *buttons = new QVBoxLayout;
    const auto button = [&](const char *name, const char *text) {
        auto *b = new QPushButton(QString::fromUtf8(text), WorkPanel);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
        return b;
    };
    btn_Protokoll = button("btn_Protokoll", "Ziel&protokoll (Zielzeiten, Nummern) ausgeben");
    btn_ZielPruefen = button("btn_ZielPruefen", "Prüfen auf noch &fehlende Teilnehmer");
    btn_RptNC = button("btn_RptNC", "Teilnehmer &ohne Wertung ausgeben");
    buttons->addStretch();
    layout->addLayout(buttons);

    // Each named table is parented to the window; AssignTables later points them at the
    // competition database.
    const auto table = [this](const char *name, const QString &tableName) { return NewNamedTable(this, name, tableName); };
    ClubDB = table("ClubDB", QStringLiteral("Club"));
    KatDB = table("KatDB", QStringLiteral("Kat"));
    AdressDB = table("AdressDB", QStringLiteral("Adress"));
    BahnenDB = table("BahnenDB", QStringLiteral("Bahnen"));
    BahnTeilDB = table("BahnTeilDB", QStringLiteral("BahnTeil"));
    BahnPostenDB = table("BahnPostenDB", QStringLiteral("BahnPosten"));
    TeilnzeitDB = table("TeilnzeitDB", QStringLiteral("TeilnZeit"));

    // Nothing is edited here: the window only reports.
    for (QAction *a : {miReport, tbReport, miSuchen, miFirst, miPrior, miNext, miLAst, miInsert, miDelete, miPost,
                       miCancel, miResetColumns, tbReset, tbSuchen, tbInsert, tbDelete, tbPost, tbCancel})
        a->setVisible(false);
    miBearbeiten->menuAction()->setVisible(false);
    miView->menuAction()->setVisible(false);
    miOptions->menuAction()->setVisible(false);
    for (QAction *a : mntb_bearbeiten->actions())
        if (mntb_bearbeiten->widgetForAction(a) == fld_indexname)
            a->setVisible(false);

    QAction *menuBefore = miBearbeiten->menuAction();
    const auto item = [&](const char *name, const char *text, QPushButton *b, void (TPXZielReportsForm::*handler)()) {
        auto *a = new QAction(QString::fromUtf8(text), this);
        a->setObjectName(QLatin1String(name));
        mn_Bearbeiten->insertAction(menuBefore, a);
        // The button triggers the action, so a button and its menu item run the same handler
        // through EndOnAbort.
        connect(a, &QAction::triggered, this, EndOnAbort([this, handler] { (this->*handler)(); }));
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        return a;
    };
    miProtokoll = item("miProtokoll", "Protokoll", btn_Protokoll, &TPXZielReportsForm::miProtokollClick);
    miZielPruefen =
        item("miZielPruefen", "Fehlende Teilnehmer", btn_ZielPruefen, &TPXZielReportsForm::miZielPruefenClick);
    miRptNC = item("miRptNC", "Ohne Wertung", btn_RptNC, &TPXZielReportsForm::miRptNCClick);

    connect(fld_RptzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { fld_RptzeitFormatChange(); });
}

// The range dialog made by CreateReportDialogs is deleted here.
TPXZielReportsForm::~TPXZielReportsForm() { delete m_bereichPXZielProtForm; }

void TPXZielReportsForm::AssignTables()
{
    // The stage is set before the base AssignTables and kept within 1..MaxStages; for example, a
    // CurStage of 0 gives stage 1.
    Stage = std::clamp(WKCfg().CurStage, 1, TPXWKCfg::MaxStages);
    TChildForm::AssignTables();
    BeforeAttachTables();
    for (Table *t : {ChildDB, RptDB}) {
        t->setTableName(QStringLiteral("Teiln"));
        WKDaten().SetWKDatabase(*t);
    }
    // Vacant places count nowhere.
    RptDB->setFilter({FilterCondition{QStringLiteral("ClubNr"), 0, FilterCondition::NotEqual}});
    for (Table *t : {KatDB, ClubDB, BahnenDB, BahnTeilDB, BahnPostenDB, TeilnzeitDB, AdressDB})
        WKDaten().SetWKDatabase(*t);
    BahnTeilDB->setIndexName(QStringLiteral("TbNr"));
    BahnPostenDB->setIndexName(QStringLiteral("PNr"));
}

void TPXZielReportsForm::OpenTables() { TChildForm::OpenTables(); }

void TPXZielReportsForm::InitForm()
{
    TChildForm::InitForm();
    HelpContext = ReportsHelp;
    m_report.HeaderText = WKCfg().Name;
    const TPXAppCfg &app = AppCfg();
    LoadOutputChoices(app, fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout);
    fld_RptzeitFormatChange();
}

void TPXZielReportsForm::InitWindowBounds()
{
    Sizeable = false;
    TChildForm::InitWindowBounds();
}

void TPXZielReportsForm::CloseTables()
{
    // A window that did not open never loaded its choices: it saves none.
    if (Opened) {
        StoreOutputChoices(AppCfg(), fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout);
    }
    // The cached reports go first, so a reopened window reads the database afresh.
    m_reports.reset();
    for (Table *t : {RptDB, ChildDB, ClubDB, KatDB, AdressDB, BahnenDB, BahnTeilDB, BahnPostenDB, TeilnzeitDB})
        if (t->active())
            CloseTable(*t);
    TChildForm::CloseTables();
}

void TPXZielReportsForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // All report actions and buttons stay enabled whatever the base state.
    for (QAction *a : {miProtokoll, miZielPruefen, miRptNC, miInterfaceReport, tbInterfaceReport})
        a->setEnabled(true);
    for (QPushButton *b : {btn_Protokoll, btn_ZielPruefen, btn_RptNC})
        b->setEnabled(true);
}

void TPXZielReportsForm::fld_RptzeitFormatChange()
{
    // A time of day needs its hours.
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->EnsureHourFormat();
}

void TPXZielReportsForm::CreateReportDialogs()
{
    m_bereichPXZielProtForm = TBereichPXZielProtForm::CreateForEtappe(this, Stage);
}

void TPXZielReportsForm::run(int variant, const char *title)
{
    // The caption is translated here, so every variant gets a localised title.
    m_report.ReportVariant = variant;
    m_report.ReportCaption = MLTranslate(QString::fromUtf8(title));
    miReportClick();
}

void TPXZielReportsForm::miProtokollClick() { run(1, "Zielprotokoll"); }
void TPXZielReportsForm::miZielPruefenClick() { run(2, "Prüfung fehlende Teilnehmer"); }
void TPXZielReportsForm::miRptNCClick() { run(4, "Teilnehmer ohne Wertung"); }

TZielReportSettings TPXZielReportsForm::Settings() const
{
    TZielReportSettings s;
    s.stage = Stage;
    s.timeFormat = fld_RptzeitFormat->WKZeitTyp();
    s.clock = fld_StartZeitAbs->ZeitAbsolut();
    // The zero time and date are indexed by stage; a stored day count of 0 or less gives a null
    // QDate.
    s.zeroTime = WKCfg().StZT[size_t(Stage)];
    const double days = WKCfg().StZTDate[size_t(Stage)];
    s.zeroDate = days > 0 ? DaysToDate(days) : QDate();
    s.nameLayout = fld_NameLayout->NameLayout();
    s.now = ClockNow();
    return s;
}

bool TPXZielReportsForm::SelectReport()
{
    // The dialog gets the window's current choices. This assumes CreateReportDialogs has already
    // made it, and accepting the dialog returns true.
    TBereichPXZielProtForm &d = *m_bereichPXZielProtForm;
    d.NameLayout = fld_NameLayout->NameLayout();
    d.TimeFormat = fld_RptzeitFormat->WKZeitTyp();
    d.ClockMode = fld_StartZeitAbs->ZeitAbsolut();
    d.ZeroTime = WKCfg().StZT[size_t(Stage)];
    d.SetEtappe(Stage);
    return d.exec() == QDialog::Accepted;
}

void TPXZielReportsForm::SetupReportGrid() { ChildDBReport->UseLine(1); }

void TPXZielReportsForm::GetTeilnLine(qint32 idNr, QString &row)
{
    // This is created lazily when no build has made it yet. The flag tells the line builder that
    // the missing-runners report is running.
    if (!m_reports)
        m_reports = std::make_unique<TZielReports>(WKDaten().WKDatabase(), Settings());
    m_reports->GetTeilnLine(*ChildDBReport, idNr, row, m_report.ReportVariant == 2);
}

void TPXZielReportsForm::BuildReport()
{
    TChildForm::BuildReport();
    // Read fresh on every build: the report shows the times as they are now.
    m_reports = std::make_unique<TZielReports>(WKDaten().WKDatabase(), Settings());
    const QList<TZielProtRow> &rows = m_bereichPXZielProtForm->List().Rows();
    TRptDocument &doc = *ChildDBReport;
    QList<qint32> ids;
    // Variant 1, and any value other than 2 or 4, builds the protocol.
    switch (m_report.ReportVariant) {
    case 2: ids = m_reports->BuildMissingReport(doc, rows); break;
    case 4: ids = m_reports->BuildNotClassifiedReport(doc, rows); break;
    default: ids = m_reports->BuildProtocol(doc, rows); break;
    }
    // Each id the builder returns becomes one report row, in the builder's order.
    for (qint32 id : ids) {
        appendReportRow(id);
    }
}
