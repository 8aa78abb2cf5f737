/*
 * Offers the competition's result lists as menu items and tool buttons, and prints, publishes,
 * labels, mails or exports the chosen one through the child form's report mode. Each item sets a
 * variant number and caption in runList, and SelectReport refines that variant from a selection
 * dialog. BuildReport then hands the variant to a TResultListBuilder that fills the report
 * document and returns places kept in ReportMemDB. Interface lines, XML records and labels read
 * those places back. The automatic list runs a cycle: two timers, a scheduled print time and, on a
 * server database, a change look answered off the window's thread plus a read done ahead.
 */
#include "finish/PXZielErg.h"

#include "finish/PXBerErg.h"
#include "finish/PXSelectAutoErg.h"
#include "finish/ResultExport.h"

#include "controls/DWCombo.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/NummernForm.h"
#include "controls/OutputChoices.h"
#include "controls/WindowUtil.h"
#include "core/AppCfg.h"
#include "core/MsgBox.h"
#include "platform/NamedTable.h"
#include "platform/Clock.h"
#include "core/InterfaceLine.h"
#include "core/XMLList.h"
#include "core/MLTranslator.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/Database.h"
#include "platform/LockWait.h"
#include "platform/ServerLook.h"
#include "platform/SilentAbort.h"
#include "platform/ReadTransaction.h"
#include "platform/Table.h"
#include "reports/ClubMailList.h"
#include "reports/DWLabels.h"
#include "reports/RptGrids.h"
#include "shell/ProgramIcons.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <tuple>

namespace {
// The participant id field of the place memory; ReportMemDB rows are read back by it for interface
// lines, XML records and labels.
const QString IdNrF = QStringLiteral("IdNr");
// Cards of this category are kept out of every list by the RptDB filter in AssignTables.
constexpr int ReserveKat = 11000;

// The variants a menu item can lead to.
QList<int> variantsOf(int menuVariant)
{
    // Maps a menu item's variant to the variants it can lead to. For example, 3 gives {3, 31 …
    // 36}, and offered(3) enables "Offiziell" if any of them is built.
    switch (menuVariant) {
    case 1: return {1, 11, 12, 13, 14, 15};
    case 3: return {3, 31, 32, 33, 34, 35, 36};
    case 7: return {7, 71, 72, 73};
    default: return {menuVariant};
    }
}

// Variants whose list is built per category. BuildReport tests the automatic variants first, so a
// number here reaches BuildCategoryResults only when it is not automatic.
bool categoryList(int v) { return QList<int>{1, 12, 14, 31, 71, 101, 112, 114, 131}.contains(v); }
// Variants whose list is built per course; the set shares no number with categoryList, and it also
// tells the XML records to describe courses.
bool courseList(int v) { return QList<int>{11, 13, 15, 33, 73, 111, 113, 115, 133}.contains(v); }
} // namespace

TPXZielErgForm::TPXZielErgForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Ergebnisse"));
    HelpContext = 5050;
    // Wide enough for the menu bar of the lists; the two groups side by side.
    WorkPanel->resize(720, 125);
    auto *layout = new QHBoxLayout(WorkPanel);

    TOutputChoices choices;
    // The box is made without the clock choice; the clock combo is passed as nullptr wherever the
    // choices are loaded or saved.
    grp_Ausgabe = MakeOutputFormatsBox(WorkPanel, choices, false);
    fld_RptzeitFormat = choices.Format;
    fld_NameLayout = choices.Names;
    layout->addWidget(grp_Ausgabe, 1, Qt::AlignTop);

    grp_Vorlaeufig = new QGroupBox(QStringLiteral("Vorläufiges Ergebnis"), WorkPanel);
    grp_Vorlaeufig->setObjectName(QStringLiteral("grp_Vorlaeufig"));
    {
        auto *grid = new QHBoxLayout(grp_Vorlaeufig);
        auto *print = new QVBoxLayout;
        print->addWidget(new QLabel(QStringLiteral("Drucken als"), grp_Vorlaeufig));
        fld_LargeFont = new QCheckBox(QStringLiteral("Großformat"), grp_Vorlaeufig);
        fld_LargeFont->setObjectName(QStringLiteral("fld_LargeFont"));
        fld_VerylargeFont = new QCheckBox(QStringLiteral("sehr groß (2 Zeilen)"), grp_Vorlaeufig);
        fld_VerylargeFont->setObjectName(QStringLiteral("fld_VerylargeFont"));
        // The two-line size stays disabled until the large format is checked (fld_LargeFontClick).
        fld_VerylargeFont->setEnabled(false);
        print->addWidget(fld_LargeFont);
        print->addWidget(fld_VerylargeFont);
        grid->addLayout(print);
        auto *automatic = new QVBoxLayout;
        rb_ErgAutoReport = new QRadioButton(QStringLiteral("Normaler Bericht"), grp_Vorlaeufig);
        rb_ErgAutoReport->setObjectName(QStringLiteral("rb_ErgAutoReport"));
        rb_ErgAutoLabels = new QRadioButton(QStringLiteral("Etiketten"), grp_Vorlaeufig);
        rb_ErgAutoLabels->setObjectName(QStringLiteral("rb_ErgAutoLabels"));
        rb_ErgAutoReport->setChecked(true);
        automatic->addWidget(rb_ErgAutoReport);
        automatic->addWidget(rb_ErgAutoLabels);
        grid->addLayout(automatic);
        grid->addStretch(1);
    }
    layout->addWidget(grp_Vorlaeufig, 1, Qt::AlignTop);
    connect(fld_LargeFont, &QCheckBox::clicked, this, &TPXZielErgForm::fld_LargeFontClick);

    const auto table = [this](const char *name, const QString &tableName) { return NewNamedTable(this, name, tableName); };
    ClubDB = table("ClubDB", QStringLiteral("Club"));
    AdressDB = table("AdressDB", QStringLiteral("Adress"));
    KatDB = table("KatDB", QStringLiteral("Kat"));
    BahnenDB = table("BahnenDB", QStringLiteral("Bahnen"));
    BahnTeilDB = table("BahnTeilDB", QStringLiteral("BahnTeil"));
    BahnTeilDB->setIndexName(QStringLiteral("TbNr"));
    EMailMemDB = new Table(this);
    EMailMemDB->setObjectName(QStringLiteral("EMailMemDB"));
    // The mail memory table takes MailListDef's fields; SendReportEmails fills and reads it per
    // club.
    EMailMemDB->setMemoryTable(MailListDef());
    // The place memory: each participant row of a list with its place and gap.
    TableDef places;
    places.name = QStringLiteral("ReportMemDB");
    // One row per participant entry of a list: its id, its place and its gap, appended by
    // AddReportPlace.
    places.integer(IdNrF).integer(QStringLiteral("Platz")).integer(QStringLiteral("Diff"));
    ReportMemDB->setMemoryTable(places);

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

    // The lists, each a menu item and a tool button.
    QAction *menuBefore = miBearbeiten->menuAction();
    QAction *buttonBefore = tbSuchen;
    // Makes one list command: the menu item goes before the edit menu's entry and the tool button
    // before tbSuchen. The button's name is "tb" plus the item's name without its first two
    // letters, for example "miSieger" gives "tbSieger". The button only triggers the item, so both
    // take the same handler path.
    const auto list = [&](const char *name, const QString &text, const QString &hint, QStyle::StandardPixmap icon,
                          void (TPXZielErgForm::*handler)(), QAction *&button) {
        auto *item = new QAction(text, this);
        item->setObjectName(QLatin1String(name));
        mn_Bearbeiten->insertAction(menuBefore, item);
        if (handler)
            connect(item, &QAction::triggered, this, [this, handler] {
                try {
                    (this->*handler)();
                } catch (const SilentAbort &) {
                }
            });
        button = new QAction(style()->standardIcon(icon), hint, this);
        button->setObjectName(QStringLiteral("tb") + QString::fromLatin1(name + 2));
        button->setToolTip(hint);
        connect(button, &QAction::triggered, item, &QAction::trigger);
        mntb_bearbeiten->insertAction(buttonBefore, button);
        return item;
    };
    miVorlaeufig = list("miVorlaeufig", QStringLiteral("Vorläufig"), QStringLiteral("Vorläufiges Ergebnis ausgeben"),
                        QStyle::SP_FileDialogContentsView, &TPXZielErgForm::miVorlaeufigClick, tbVorlaeufig);
    miAutomatisch = list("miAutomatisch", QStringLiteral("Automatisch"),
                         QStringLiteral("Vorläufiges Ergebnis automatisch drucken"), QStyle::SP_BrowserReload,
                         &TPXZielErgForm::miAutomatischClick, tbAutomatisch);
    miOffiziell = list("miOffiziell", QStringLiteral("Offiziell"), QStringLiteral("Offizielles Ergebnis ausgeben"),
                       QStyle::SP_FileDialogDetailedView, &TPXZielErgForm::miOffiziellClick, tbOffiziell);
    miSieger = list("miSieger", QStringLiteral("Sieger"), QStringLiteral("Liste der Sieger"),
                    QStyle::SP_DialogYesButton, &TPXZielErgForm::miSiegerClick, tbSieger);
    miAnullieren = list("miAnullieren", QStringLiteral("Annullieren"),
                        QStringLiteral("Wettkampf für einzelne Kategorien annullieren/werten"),
                        QStyle::SP_DialogCancelButton, &TPXZielErgForm::miAnullierenClick, tbAnullieren);
    miZwischenzeiten = list("miZwischenzeiten", QStringLiteral("Zwischenzeiten"),
                            QStringLiteral("Ergebnis Zwischenzeiten"), QStyle::SP_FileDialogListView,
                            &TPXZielErgForm::miZwischenzeitenClick, tbZwischenzeiten);
    miStatistik = list("miStatistik", QStringLiteral("Statistik"),
                       QStringLiteral("Statistik: gemeldet, gestartet, etc."), QStyle::SP_FileDialogInfoView,
                       &TPXZielErgForm::miStatistikClick, tbStatistik);
    // Inserted before tbSuchen, the separator follows the list buttons added above.
    mntb_bearbeiten->insertSeparator(buttonBefore);

    // Report mode: the automatic result's settings and the mail per club.
    miEinstellungenAutomatik = new QMenu(QStringLiteral("Einstellungen Automatik"), this);
    miEinstellungenAutomatik->setObjectName(QStringLiteral("miEinstellungenAutomatik"));
    miIntervall = miEinstellungenAutomatik->addAction(QStringLiteral("Intervall"));
    miIntervall->setObjectName(QStringLiteral("miIntervall"));
    miZuruecksetzen = miEinstellungenAutomatik->addAction(QStringLiteral("Zurücksetzen"));
    miZuruecksetzen->setObjectName(QStringLiteral("miZuruecksetzen"));
    mn_Report->insertMenu(miReportEnde, miEinstellungenAutomatik);
    miEMail = new QAction(QStringLiteral("EMail"), this);
    miEMail->setObjectName(QStringLiteral("miEMail"));
    mn_Report->insertAction(miReportEnde, miEMail);
    connect(miEMail, &QAction::triggered, this, [this] {
        try {
            miEMailClick();
        } catch (const SilentAbort &) {
        }
    });
    tbEMail = new QAction(style()->standardIcon(QStyle::SP_MessageBoxInformation), QStringLiteral("EMails versenden"),
                          this);
    tbEMail->setObjectName(QStringLiteral("tbEMail"));
    tbEMail->setToolTip(QStringLiteral("EMails versenden"));
    connect(tbEMail, &QAction::triggered, miEMail, &QAction::trigger);
    mntb_Report->addAction(tbEMail);

    // The automatic result: its timers, its settings, and the report
    // actions that carry it.
    ErgAutoTimer = new QTimer(this);
    ErgAutoTimer->setObjectName(QStringLiteral("ErgAutoTimer"));
    // The automatic timer ticks every 3 s to see whether the print is due; the clock timer
    // refreshes the state text every second.
    ErgAutoTimer->setInterval(3000);
    ClockTimer = new QTimer(this);
    ClockTimer->setObjectName(QStringLiteral("ClockTimer"));
    ClockTimer->setInterval(1000);
    // Wraps a member handler into a slot that swallows SilentAbort, as the list commands do.
    const auto guarded = [this](void (TPXZielErgForm::*handler)()) {
        return [this, handler] {
            try {
                (this->*handler)();
            } catch (const SilentAbort &) {
            }
        };
    };
    connect(ErgAutoTimer, &QTimer::timeout, this, guarded(&TPXZielErgForm::ErgAutoTimerTimer));
    connect(ClockTimer, &QTimer::timeout, this, guarded(&TPXZielErgForm::ClockTimerTimer));
    connect(miIntervall, &QAction::triggered, this, guarded(&TPXZielErgForm::miIntervallClick));
    connect(miZuruecksetzen, &QAction::triggered, this, guarded(&TPXZielErgForm::miZuruecksetzenClick));
    // The base print, label and refresh handlers are disconnected and replaced by the Auto
    // handlers below; those pass non-automatic print and label requests back to the base handlers.
    const std::pair<QAction *, void (TChildFormAllg::*)()> replaced[] = {
        {miDruckerReport, &TChildFormAllg::miDruckerReportClick},
        {miLabelReport, &TChildFormAllg::miLabelReportClick},
        {miReportRefresh, &TChildFormAllg::miReportRefreshClick}};
    for (const auto &[action, handler] : replaced)
        disconnect(action, &QAction::triggered, this, handler);
    connect(miDruckerReport, &QAction::triggered, this, guarded(&TPXZielErgForm::miDruckerReportAutoClick));
    connect(miLabelReport, &QAction::triggered, this, guarded(&TPXZielErgForm::miLabelReportAutoClick));
    connect(miReportRefresh, &QAction::triggered, this, guarded(&TPXZielErgForm::miReportRefreshAutoClick));
}

TPXZielErgForm::~TPXZielErgForm()
{
    // Both dialogs come from CreateReportDialogs and may still be null here; delete on null does
    // nothing.
    delete m_bereichPXErgebnisForm;
    delete m_selectAutoErgForm;
}

void TPXZielErgForm::AssignTables()
{
    // The stage is held to 1 … MaxStages; for example, a CurStage of 0 gives stage 1.
    Stage = std::clamp(WKCfg().CurStage, 1, TPXWKCfg::MaxStages);
    TChildForm::AssignTables();
    for (Table *t : {ChildDB, RptDB}) {
        t->setTableName(QStringLiteral("Teiln"));
        WKDaten().SetWKDatabase(*t);
    }
    // Vacant places and the reserve category's cards are in no list.
    RptDB->setFilter({FilterCondition{QStringLiteral("ClubNr"), 0, FilterCondition::NotEqual},
                      FilterCondition{QStringLiteral("KatNr"), ReserveKat, FilterCondition::NotEqual}});
    for (Table *t : {ClubDB, AdressDB, KatDB, BahnenDB, BahnTeilDB})
        WKDaten().SetWKDatabase(*t);
}

void TPXZielErgForm::OpenTables()
{
    TChildForm::OpenTables();
    for (Table *t : {RptDB, ClubDB, AdressDB, KatDB, BahnenDB, BahnTeilDB})
        OpenTable(*t);
}

void TPXZielErgForm::InitForm()
{
    TChildForm::InitForm();
    m_report.HeaderText = WKCfg().Name;
    // The automatic-report radio is reset on each open, so the cycle prints a normal report unless
    // labels are chosen again.
    LoadOutputChoices(AppCfg(), fld_RptzeitFormat, nullptr, fld_NameLayout);
    rb_ErgAutoReport->setChecked(true);
}

void TPXZielErgForm::InitWindowBounds()
{
    // Cleared before the base sizing runs, so the window keeps a fixed size.
    Sizeable = false;
    TChildForm::InitWindowBounds();
}

void TPXZielErgForm::CloseTables()
{
    // A window that did not open never loaded its choices: it saves none.
    if (Opened) {
        // Only the time format and name layout are saved; the clock choice is absent (nullptr).
        SaveOutputChoices(AppCfg(), fld_RptzeitFormat, nullptr, fld_NameLayout);
        AppCfg().Save();
    }
    // The builder, the read done ahead and the change look are released before the tables close.
    m_builder.reset();
    m_autoRead.reset();
    m_autoLook.reset();
    for (Table *t : {RptDB, ChildDB, ClubDB, AdressDB, KatDB, BahnenDB, BahnTeilDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

bool TPXZielErgForm::offered(int menuVariant)
{
    const QList<int> variants = variantsOf(menuVariant);
    // A menu item is offered when at least one variant of its family is built.
    return std::any_of(variants.begin(), variants.end(), ResultVariant::Built);
}

void TPXZielErgForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // Each list's menu item and tool button, with the variant its family starts from; the button
    // follows the item's enabled state.
    const std::tuple<QAction *, QAction *, int> lists[] = {
        {miVorlaeufig, tbVorlaeufig, 1}, {miAutomatisch, tbAutomatisch, 5}, {miOffiziell, tbOffiziell, 3},
        {miSieger, tbSieger, 6},         {miZwischenzeiten, tbZwischenzeiten, 7}, {miStatistik, tbStatistik, 2}};
    for (const auto &[mi, tb, variant] : lists) {
        mi->setEnabled(offered(variant));
        tb->setEnabled(mi->isEnabled());
    }
    const int v = m_report.ReportVariant;
    // A list that could not be made whole goes out in no form.
    const bool whole = ReportWhole();
    // The statistics count; they have no participant to write or label.
    for (QAction *a : {miInterfaceReport, tbInterfaceReport, miLabelReport, tbLabelReport})
        a->setEnabled(whole && v != 2);
    for (QAction *a : {miPublishReport, tbPublishReport})
        a->setEnabled(whole);
    // An automatic list prints only while its cycle prints.
    for (QAction *a : {miDruckerReport, tbDruckerReport})
        a->setEnabled(whole && (!ResultVariant::Automatic(v) || m_autoActive));
    miEinstellungenAutomatik->setEnabled(ResultVariant::Automatic(v));
    miEMail->setEnabled(whole && ResultVariant::ClubMail(v));
    tbEMail->setEnabled(miEMail->isEnabled());
}

void TPXZielErgForm::fld_LargeFontClick()
{
    // Unchecking the large format also unchecks the two-line size, so a very large list never goes
    // out without the large one.
    fld_VerylargeFont->setEnabled(fld_LargeFont->isChecked());
    if (!fld_VerylargeFont->isEnabled())
        fld_VerylargeFont->setChecked(false);
}

void TPXZielErgForm::runList(int variant, const QString &title, bool repeatCaptions, int captionLine)
{
    // The sub-header settings go on the report document before the variant and caption;
    // miReportClick then takes over.
    ChildDBReport->RepeatSubHeader = repeatCaptions;
    ChildDBReport->SubHeaderLine = captionLine;
    m_report.ReportVariant = variant;
    m_report.ReportCaption = MLTranslate(title);
    miReportClick();
}

void TPXZielErgForm::miVorlaeufigClick() { runList(1, QStringLiteral("Vorlaeufiges Ergebnis"), false, 1); }
// The heading says which of the two lists it is, also on a published page.
void TPXZielErgForm::miOffiziellClick() { runList(3, QStringLiteral("Offizielles Ergebnis"), false, 1); }
void TPXZielErgForm::miSiegerClick() { runList(6, QStringLiteral("Liste der Sieger"), false, 1); }
void TPXZielErgForm::miZwischenzeitenClick() { runList(7, QStringLiteral("Ergebnis Zwischenzeiten"), true, 2); }
void TPXZielErgForm::miStatistikClick() { runList(2, QStringLiteral("Abschluss-Bilanz"), false, 1); }

void TPXZielErgForm::CreateReportDialogs()
{
    // Both selection dialogs are made for the current stage; the range dialog is moved to the
    // stage again before each use.
    m_bereichPXErgebnisForm = TBereichPXErgebnisForm::CreateForEtappe(this, Stage);
    m_selectAutoErgForm = new TPXSelectAutoErgForm(this);
}

bool TPXZielErgForm::SelectReport()
{
    DisciplineLayout = false;
    const int v = m_report.ReportVariant;
    // The automatic list asks only its own dialog. The variant becomes 5, 51 for large or 52 for
    // large and very large, plus 100 with disciplines; for example, large with disciplines gives
    // 151.
    if (v == 5) {
        if (m_selectAutoErgForm->exec() != QDialog::Accepted)
            return false;
        SelDiscipline = AppCfg().SelDiscipline;
        DisciplineLayout = m_selectAutoErgForm->WithDisciplines();
        const bool large = fld_LargeFont->isChecked(), veryLarge = fld_VerylargeFont->isChecked();
        m_report.ReportVariant = (large ? (veryLarge ? 52 : 51) : 5) + (DisciplineLayout ? 100 : 0);
        if (DisciplineLayout) {
            ChildDBReport->RepeatSubHeader = true;
            ChildDBReport->SubHeaderLine = 1;
        }
        return true;
    }
    // A list not built yet never reaches report mode.
    if (v != 1 && v != 3 && v != 6 && v != 7)
        return ResultVariant::Built(v);
    TBereichPXErgebnisForm &d = *m_bereichPXErgebnisForm;
    d.NameLayout = fld_NameLayout->NameLayout();
    d.SetEtappe(Stage);
    // The groupings that fit the list; of those, the ones whose list is built.
    const bool large = fld_LargeFont->isChecked(), veryLarge = fld_VerylargeFont->isChecked();
    // Each grouping is shown when it fits the list and enabled only if the variant it would make
    // is built. For example, with v = 6 only the category grouping is shown, since Single and
    // Clubs need 3 or 7 and Courses needs v != 6.
    const std::tuple<QRadioButton *, TResultGroup, bool> types[] = {
        {d.rb_TypKat, TResultGroup::Categories, true},
        {d.rb_TypTeiln, TResultGroup::Single, v == 3 || v == 7},
        {d.rb_TypClub, TResultGroup::Clubs, v == 3 || v == 7},
        {d.rb_TypClubExtEinzeln, TResultGroup::ClubsExtended, v == 3},
        {d.rb_TypClubExtZusammen, TResultGroup::Press, v == 3},
        {d.rb_TypNat, TResultGroup::Nations, v == 3},
        {d.rb_TypBahn, TResultGroup::Courses, v != 6}};
    for (const auto &[rb, group, fits] : types) {
        rb->setVisible(fits);
        rb->setEnabled(ResultVariant::Built(ResultVariant::Chosen(v, group, large, veryLarge, false)));
    }
    // The category count, layout and card-number groups are shown only for the lists that use
    // them.
    d.grp_KatAnz->setVisible(v != 6);
    d.grp_Layout->setVisible(v == 1 || v == 3);
    d.rb_LayoutDisziplinen->setEnabled(
        ResultVariant::Built(ResultVariant::Chosen(v, TResultGroup::Categories, large, veryLarge, true)));
    d.grp_KatTbNr->setVisible(v == 1);
    d.grp_BahnTbNr->setVisible(v == 1);
    if (d.exec() != QDialog::Accepted)
        return false;
    SelDiscipline = AppCfg().SelDiscipline;
    DisciplineLayout = d.WithDisciplines();
    // The final variant combines the list, the chosen grouping, the large print and the discipline
    // layout; the list goes ahead only if that variant is built.
    m_report.ReportVariant = ResultVariant::Chosen(v, d.Group(), large, veryLarge, DisciplineLayout);
    if (DisciplineLayout) {
        ChildDBReport->RepeatSubHeader = true;
        ChildDBReport->SubHeaderLine = 1;
    }
    return ResultVariant::Built(m_report.ReportVariant);
}

bool TPXZielErgForm::AllowXMLInterface() { return ResultVariant::XMLInterface(m_report.ReportVariant); }

void TPXZielErgForm::SetupReportGrid()
{
    ChildDBReport->UseLine(1);
    // A large list fills the page with results alone.
    m_report.PrintHeader = !ResultVariant::LargeFormat(m_report.ReportVariant);
}

TResultListSettings TPXZielErgForm::ListSettings() const
{
    TResultListSettings s;
    s.stage = Stage;
    s.variant = m_report.ReportVariant;
    s.nameLayout = fld_NameLayout->NameLayout();
    s.timeFormat = fld_RptzeitFormat->WKZeitTyp();
    s.resultType = AppCfg().ResultType;
    s.resultNum = AppCfg().ResultNum;
    s.largeTitle = fld_LargeFont->isChecked();
    s.twoLines = fld_VerylargeFont->isChecked();
    // The automatic list keeps the discipline fixed when its cycle started; other lists take the
    // one chosen in the last dialog.
    s.discipline = ResultVariant::Automatic(s.variant) ? AutoDiscipline : SelDiscipline;
    s.caption = m_report.ReportCaption;
    return s;
}

void TPXZielErgForm::BuildReport()
{
    TChildForm::BuildReport();
    const int v = m_report.ReportVariant;
    // The read done ahead is used only for an automatic variant; otherwise a new builder reads
    // now. m_autoRead is cleared in both cases, so an old read never serves a later list.
    if (m_autoRead && ResultVariant::Automatic(v))
        m_builder = std::move(m_autoRead);
    else
        m_builder = std::make_unique<TResultListBuilder>(WKDaten().WKDatabase(), ListSettings());
    m_autoRead.reset();
    TResultListBuilder &builder = *m_builder;
    TBereichPXErgebnisForm &d = *m_bereichPXErgebnisForm;
    TRptDocument &doc = *ChildDBReport;
    QList<TResultPlace> places;
    // The order of tests chooses the builder: automatic first, then the category and course sets,
    // then single numbers. Variant 2 returns no places, so ReportMemDB gets no rows from it.
    if (ResultVariant::Automatic(v))
        places = builder.BuildNewResults(doc);
    else if (categoryList(v))
        places = builder.BuildCategoryResults(d.SelectedKats(), doc);
    else if (courseList(v))
        places = builder.BuildCourseResults(d.SelectedCourses(), doc);
    else if (v == 2)
        builder.BuildStatistics(doc);
    else if (v == 3 || v == 7 || v == 103)
        places = builder.BuildSingleResults(d.SelectedTeiln(), doc);
    else if (v == 6)
        places = builder.BuildWinnerList(d.SelectedKats(), doc);
    else if (v == 32 || v == 72 || v == 132)
        places = builder.BuildClubResults(d.SelectedClubs(), d.ParticipantOrder(), doc);
    else if (v == 34 || v == 134)
        places = builder.BuildClubExtResults(d.SelectedClubs(), d.LeadersPerKat(), doc);
    else if (v == 35 || v == 135)
        places = builder.BuildPressResults(d.SelectedClubs(), d.LeadersPerKat(), doc);
    else if (v == 36 || v == 136)
        places = builder.BuildNationResults(d.SelectedNations(), d.LeadersPerKat(), doc);
    // Each place becomes one ReportMemDB row, which interface lines, XML records and labels walk
    // later.
    for (const TResultPlace &p : places)
        AddReportPlace(p.idNr, p.place, p.diff);
}

void TPXZielErgForm::GetInterfaceHeader(QString &line) { line = ResultInterfaceHeader(InterfaceLineFormatFromSettings()); }

void TPXZielErgForm::GetInterfaceLine(QString &line)
{
    line = GetInterfaceResultLine({*RptDB, *KatDB, *BahnenDB, *BahnTeilDB, *ClubDB, *AdressDB},
                                  ReportMemDB->fieldByName(IdNrF).asInteger(),
                                  ReportMemDB->fieldByName(QStringLiteral("Platz")).asInteger(), Stage,
                                  fld_RptzeitFormat->WKZeitTyp(), InterfaceLineFormatFromSettings());
}

std::unique_ptr<TXMLListRecords> TPXZielErgForm::XMLListRecords()
{
    // Each participant's place as its first row in the list shows it.
    QHash<int, int> places;
    // A participant may appear in several rows; only the first row's place is kept. For example,
    // ids 7, 9, 7 with places 1, 2, 5 keep 7 at place 1.
    for (ReportMemDB->first(); !ReportMemDB->eof(); ReportMemDB->next()) {
        const int id = ReportMemDB->fieldByName(IdNrF).asInteger();
        if (!places.contains(id))
            places.insert(id, ReportMemDB->fieldByName(QStringLiteral("Platz")).asInteger());
    }
    return ResultListXMLRecords({*RptDB, *KatDB, *BahnenDB, *BahnTeilDB, *ClubDB, *AdressDB},
                                courseList(m_report.ReportVariant), places, Stage, fld_RptzeitFormat->WKZeitTyp());
}

void TPXZielErgForm::WriteInterfaceFile()
{
    // What another workstation stored since the list was built is written
    // as it is now; the places stay the list's. Not in one read snapshot:
    // the writing ends with a box when the file cannot be written, and no
    // box may stand while this workstation holds the other ones' writes.
    for (Table *t : {RptDB, KatDB, BahnenDB, BahnTeilDB, ClubDB, AdressDB})
        t->refresh();
    TChildForm::WriteInterfaceFile();
}

void TPXZielErgForm::FillLabels()
{
    // Unlike the interface file, labels are filled inside one read snapshot, so all their tables
    // show the same moment; each ReportMemDB row gives one label.
    ReadTransaction snapshot(*RptDB);
    for (Table *t : {RptDB, KatDB, BahnenDB, BahnTeilDB, ClubDB, AdressDB})
        t->refresh();
    TLabelPrintOut &out = *Reports().LabelPrintOut();
    for (ReportMemDB->first(); !ReportMemDB->eof(); ReportMemDB->next()) {
        out.NewLabel();
        FillLabel();
    }
}

void TPXZielErgForm::FillLabel()
{
    // With no builder made yet, the label is left empty.
    if (!m_builder)
        return;
    ResultLabelSettings s;
    s.competition = WKCfg().Name;
    s.variant = m_report.ReportVariant;
    s.stage = Stage;
    s.clock = AppCfg().StZAbs;
    s.nameLayout = fld_NameLayout->NameLayout();
    s.timeFormat = fld_RptzeitFormat->WKZeitTyp();
    FillResultLabel(*Reports().LabelPrintOut(), {*RptDB, *KatDB, *BahnenDB, *BahnTeilDB, *ClubDB, *AdressDB}, *m_builder,
                    ReportMemDB->fieldByName(IdNrF).asInteger(),
                    ReportMemDB->fieldByName(QStringLiteral("Platz")).asInteger(),
                    ReportMemDB->fieldByName(QStringLiteral("Diff")).asInteger(), s);
}

void TPXZielErgForm::AddReportPlace(int idNr, int place, TWKZeit diff)
{
    appendReportRow(idNr, {{QStringLiteral("Platz"), place}, {QStringLiteral("Diff"), diff}});
}

void TPXZielErgForm::miEMailClick()
{
    // Mail goes out only for variants that send per club; the three tables are refreshed first, so
    // the mail carries the current addresses and results.
    if (!ResultVariant::ClubMail(m_report.ReportVariant))
        return;
    for (Table *t : {RptDB, ClubDB, AdressDB})
        t->refresh();
    SendReportEmails(TReportRowKind::Participants, *ClubDB, *EMailMemDB, *AdressDB, *RptDB);
}

void TPXZielErgForm::miAutomatischClick()
{
    // The cycle stops, the variant is set to 5 and any open report mode is left before the
    // selection dialog runs.
    ErgAutoTimer->stop();
    m_report.ReportVariant = 5;
    m_report.ReportCaption = MLTranslate(QStringLiteral("Vorlaeufiges Ergebnis"));
    ChildDBReport->RepeatSubHeader = false;
    // The standing chosen now is the one the whole cycle shows.
    AutoDiscipline = AppCfg().SelDiscipline;
    if (InReportMode())
        miReportEndeClick();
    if (!CheckSaveChanges() || !SelectReport())
        return;
    // SelectReport copies the dialog's discipline into SelDiscipline, which becomes the discipline
    // of the whole cycle.
    AutoDiscipline = SelDiscipline;
    ShowReportMode();
    // Report mode may not have been entered, for example when no list could be made; the cycle
    // then does not start.
    if (!InReportMode())
        return;
    m_autoActive = true;
    // The first list prints at once; the next is scheduled from now.
    printAutomatic();
    ScheduleAutoPrint();
    // From now on the cycle prints without asking; publishing and the
    // interface file ask unless the layout sends them to the web.
    m_report.ShowPrintDialog = false;
    m_report.ShowLabelDialog = false;
    m_report.ShowInterfaceDialog = !ChildDBReport->InterfaceToWeb;
    m_report.ShowPublishDialog = !ChildDBReport->PublishToWeb;
    UpdateActions();
}

void TPXZielErgForm::ScheduleAutoPrint()
{
    m_autoLookAnswered = false;
    // The interval is at least one minute and is split into hours and minutes; for example, 90
    // gives 1 × 3600 + 30 × 60 = 5400 s. The status text shows the due time as hh:mm.
    const int minutes = std::max(1, AppCfg().AutoResultInt);
    m_nextPrint = ClockNow().addSecs(qint64(minutes / 60) * 3600 + qint64(minutes % 60) * 60);
    SetStatusText(MLTranslate(QStringLiteral("Naechster automatischer Ausdruck")) + QStringLiteral(": ")
                  + m_nextPrint.time().toString(QStringLiteral("hh:mm")));
    ClockTimer->start();
    ErgAutoTimer->start();
}

void TPXZielErgForm::ErgAutoTimerTimer()
{
    // The cycle runs to its end before the next event: no tick, click or
    // timer of another window comes in between.
    const bool due = ClockNow() >= m_nextPrint;
    const QString database = WKDaten().WKDatabase();
    if (Database::isServerName(database)) {
        // Every tick a look at the change log from the looks' thread (its
        // session is there before the print comes due); the window's thread
        // sends the server nothing before a look asked since then answered:
        // a server whose processes stand still holds the looks' thread, not
        // this one.
        if (!m_autoLook)
            m_autoLook = std::make_unique<ChangeLook>(
                database,
                QStringList{"Kat", "Teiln", "TeilnZeit", "Bahnen", "BahnTeil", "BahnPosten", "Club", "Adress"});
        // A look is asked on every tick before the print is due, and once it is due until one
        // answers. An answer that comes while due marks it answered and reruns this tick at once.
        if (!due || !m_autoLookAnswered)
            m_autoLook->ask([this, due](bool) {
                if (!due)
                    return;
                m_autoLookAnswered = true;
                // At once, unless the cycle is held (a print, a dialog).
                if (!ErgAutoTimer->isActive())
                    return;
                try {
                    ErgAutoTimerTimer();
                } catch (const SilentAbort &) {
                }
            });
        if (!due || !m_autoLookAnswered)
            return;
        // The answer is used up, so a later due time waits for a fresh look.
        m_autoLookAnswered = false;
        // On a lock failure the timer keeps running and the answered flag stays cleared, so the
        // next tick asks again and retries the read.
        if (!readAutomaticAhead())
            return;
    } else if (!due) {
        return;
    }
    // The timer stops while the list is rebuilt and printed; ScheduleAutoPrint starts both timers
    // again.
    ErgAutoTimer->stop();
    SetStatusText(MLTranslate(QStringLiteral("Drucke")) + QLatin1Char(' ') + m_report.ReportCaption);
    RefreshReport();
    printAutomatic();
    ScheduleAutoPrint();
}

namespace {

// How long the automatic list's read waits for another's lock, and for the
// server beyond the way there and back: it comes once in many minutes,
// right after the server answered the look, and reads the whole
// competition. Below the server's silence mark (AnswerSilenceMs): a longer
// wait would be taken for a busy server's and go on.
constexpr int AutoReadPatienceMs = 1000;

} // namespace

bool TPXZielErgForm::readAutomaticAhead()
{
    m_autoRead.reset();
    try {
        // The wait limit applies only while the builder reads ahead.
        const LockWaitLimit patience(AutoReadPatienceMs);
        auto read = std::make_unique<TResultListBuilder>(WKDaten().WKDatabase(), ListSettings());
        read->PrepareNewResults();
        m_autoRead = std::move(read);
    } catch (const SilentAbort &) {
        // A SilentAbort was already reported and is passed on unchanged.
        throw;
    } catch (const std::exception &e) {
        // Anything else is said by the list's build as ever.
        if (!IsLockFailure(e))
            return true;
        SetStatusText(WriteFailureReason(e));
        return false;
    }
    return true;
}

void TPXZielErgForm::ClockTimerTimer() { SetStateText(ClockNow().time().toString(QStringLiteral("hh:mm:ss"))); }

void TPXZielErgForm::printAutomatic()
{
    // The radio chooses labels or the normal report for every automatic print.
    if (rb_ErgAutoLabels->isChecked())
        miLabelReportAutoClick();
    else
        miDruckerReportAutoClick();
}

TReportSettings TPXZielErgForm::ReportSettings() const
{
    // The labels carry the list's title, as the printed list does.
    TReportSettings s = m_report;
    if (s.LabelTitle.isEmpty())
        s.LabelTitle = s.ReportCaption;
    return s;
}

void TPXZielErgForm::publishAutomatic()
{
    // Publishing and the interface file run here only when the layout sends them to the web, and
    // their dialog flags are set again from those two settings each time.
    if (ChildDBReport->PublishToWeb)
        miPublishReportClick();
    if (ChildDBReport->InterfaceToWeb)
        miInterfaceReportClick();
    m_report.ShowPublishDialog = !ChildDBReport->PublishToWeb;
    m_report.ShowInterfaceDialog = !ChildDBReport->InterfaceToWeb;
}

void TPXZielErgForm::miDruckerReportAutoClick()
{
    const int v = m_report.ReportVariant;
    if (!ResultVariant::Automatic(v)) {
        TChildFormAllg::miDruckerReportClick();
        return;
    }
    // The timer is held during the print, so a look answered meanwhile sees it inactive and does
    // not start a cycle; it restarts only if it was running.
    const bool running = ErgAutoTimer->isActive();
    ErgAutoTimer->stop();
    if (m_autoActive) {
        const TPrintOutcome outcome = Reports().Print();
        // A cancelled dialog stops the printing, not the cycle.
        m_autoActive = outcome != TPrintOutcome::Cancelled;
        // The categories count as printed only once they are on paper: a
        // cancelled or failed print leaves them for the next cycle.
        if (outcome == TPrintOutcome::Printed && rb_ErgAutoReport->isChecked() && m_builder)
            StoreAutoResultCounts(WKDaten().WKDatabase(), AutoDiscipline, m_builder->NewResultCounts());
    }
    publishAutomatic();
    if (running)
        ErgAutoTimer->start();
    UpdateActions();
}

void TPXZielErgForm::miLabelReportAutoClick()
{
    // Pending changes are settled before any labels are printed, whether automatic or not.
    if (!CheckSaveChanges())
        return;
    const int v = m_report.ReportVariant;
    if (!ResultVariant::Automatic(v)) {
        TChildFormAllg::miLabelReportClick();
        return;
    }
    const bool running = ErgAutoTimer->isActive();
    ErgAutoTimer->stop();
    if (m_autoActive) {
        // Labels never store the counts: every cycle prints all categories
        // with results.
        const TPrintOutcome outcome = PrintLabels();
        m_autoActive = outcome != TPrintOutcome::Cancelled;
        // A failed label print leaves out publishing and the interface file for this cycle; the
        // timer still resumes.
        if (outcome == TPrintOutcome::Failed) {
            // The layout could not be loaded: nothing is published.
            if (running)
                ErgAutoTimer->start();
            UpdateActions();
            return;
        }
    }
    publishAutomatic();
    if (running)
        ErgAutoTimer->start();
    UpdateActions();
}

void TPXZielErgForm::miReportRefreshAutoClick()
{
    const bool running = ErgAutoTimer->isActive();
    ErgAutoTimer->stop();
    // The list is rebuilt whether or not the cycle runs.
    RefreshReport();
    // A refresh during the cycle prints at once and starts the interval anew.
    if (running) {
        printAutomatic();
        ScheduleAutoPrint();
    }
}

void TPXZielErgForm::miReportEndeClick()
{
    ErgAutoTimer->stop();
    ClockTimer->stop();
    m_autoActive = false;
    // Leaving report mode restores every dialog, so the next lists ask again.
    m_report.ShowPrintDialog = m_report.ShowLabelDialog = true;
    m_report.ShowPublishDialog = m_report.ShowInterfaceDialog = true;
    TChildForm::miReportEndeClick();
}

void TPXZielErgForm::miIntervallClick()
{
    const bool running = ErgAutoTimer->isActive();
    ErgAutoTimer->stop();
    TNummernForm dialog(this, AppCfg().AutoResultInt, QStringLiteral("Intervall in min:"),
                        QStringLiteral("Vorlaeufiges Ergebnis automatisch drucken"));
    // The interval accepts up to 999 minutes; the new value counts from the next scheduled print
    // onward.
    dialog.MaxValue = 999;
    if (dialog.exec() == QDialog::Accepted) {
        AppCfg().AutoResultInt = dialog.Value();
        AppCfg().Save();
    }
    // The next print keeps its time.
    if (running)
        ErgAutoTimer->start();
}

void TPXZielErgForm::miZuruecksetzenClick()
{
    const bool running = ErgAutoTimer->isActive();
    ErgAutoTimer->stop();
    if (AskOkCancel(MLTranslate(QStringLiteral("Vorlaeufiges Ergebnis automatisch drucken")),
                    MLTranslate(QStringLiteral(
                        "Beim naechsten automatischen Ergebnis werden wieder alle Kategorien gedruckt.")))) {
        // The reset runs under the hourglass. On any exception the cursor and the held timer are
        // restored before the exception is passed on.
        SetHourglass();
        try {
            ResetAutoResults(WKDaten().WKDatabase(), AutoDiscipline);
        } catch (...) {
            RestoreCursor();
            if (running)
                ErgAutoTimer->start();
            throw;
        }
        RestoreCursor();
    }
    if (running)
        ErgAutoTimer->start();
}

