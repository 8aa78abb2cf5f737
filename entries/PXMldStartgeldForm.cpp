/*
 * Keeps, for each numbered club, the amount paid and the counts of five extra fee items, edited in
 * a grid over the Club table filtered to club numbers above 0. PaidSums, summed from the
 * participants by SumClubFees, feeds the computed Bez.-Einzeln column and the interface lines. The
 * report variant, set by SelectReport, SelectStatement or the empty-receipt action, steers which
 * rows BuildReport makes and how FillLabels, the interface lines and e-mail treat them. Fees is
 * reloaded at start, after the settings dialog and before each report, and names the five count
 * columns.
 */
#include "entries/PXMldStartgeldForm.h"

#include "entries/BerTeilnForms.h"
#include "entries/ClubDialogs.h"
#include "entries/OLMldStgCfg.h"

#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWFieldEX.h"
#include "controls/NummernForm.h"
#include "core/AppCfg.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "platform/widgets/Application.h"
#include "reports/ClubMailList.h"
#include "reports/DWLabels.h"
#include "reports/RptGrids.h"
#include "shell/BerAuswFrame.h"
#include "shell/ChildFormReports.h"

#include <QAction>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString ClubNrF = QStringLiteral("ClubNr");
const QString IdNrF = QStringLiteral("IdNr");
// Filter kept on the club and participant tables: club number above 0. Code that changes TeilnDB's
// filter sets this one back afterwards.
const QList<FilterCondition> NumberedClubs = {FilterCondition{ClubNrF, 0, FilterCondition::Greater}};

// Statement only marks the statement dialog as open; once it is accepted, the variant becomes
// PerClub or PerParticipant.
enum Variant { Overview = 1, Statement = 2, PerParticipant = 21, PerClub = 22, EmptyReceipt = 3 };

} // namespace

TPXMldStartgeldForm::TPXMldStartgeldForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Startgelder - Sondergebühren"));
    HelpContext = 2060;
    WorkPanel->resize(820, 380);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    ChildDBGrid = new TDWDBGrid(WorkPanel);
    ChildDBGrid->setObjectName(QStringLiteral("ChildDBGrid"));
    layout->addWidget(ChildDBGrid);

    // ClubRptDB is the same object as RptDB under another name, so every call on one acts on the
    // other.
    ClubRptDB = RptDB;
    KatDB = NewTable("KatDB");
    BahnenDB = NewTable("BahnenDB");
    TeilnDB = NewTable("TeilnDB");
    AdressDB = NewTable("AdressDB");
    MailListDB = NewTable("MailListDB");
    MailListDB->setMemoryTable(MailListDef());
    // The report rows carry a club's entry fees and rented cards besides its number.
    ReportMemDB->setMemoryTable(FeeReportRowsDef());

    // Actions built here run their handler with SilentAbort caught, so an aborted step simply ends
    // the action.
    const auto item = [this](const char *name, const QString &text, const QString &hint, void (TPXMldStartgeldForm::*f)()) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        a->setToolTip(hint);
        connect(a, &QAction::triggered, this, [this, f] {
            try {
                (this->*f)();
            } catch (const SilentAbort &) {
            }
        });
        return a;
    };
    miReport->setToolTip(QStringLiteral("Bericht Startgeld-Übersicht ausgeben"));
    tbReport->setToolTip(miReport->toolTip());
    tbSuchen->setToolTip(QStringLiteral("Verein suchen"));
    miAbrechnung = item("miAbrechnung", QStringLiteral("Abrechnung"),
                        QStringLiteral("Startgeldabrechnung vereinsweise oder individuell"),
                        &TPXMldStartgeldForm::miAbrechnungClick);
    miQuittungen = item("miQuittungen", QStringLiteral("Quittungen"), QStringLiteral("Quittungen drucken"),
                        &TPXMldStartgeldForm::miQuittungenClick);
    miLeereQuittungen = item("miLeereQuittungen", QStringLiteral("Leere Quittungen"),
                             QStringLiteral("Leere Quittungen drucken"), &TPXMldStartgeldForm::miLeereQuittungenClick);
    QAction *before = miBearbeiten->menuAction();
    for (QAction *a : {miAbrechnung, miQuittungen, miLeereQuittungen})
        mn_Bearbeiten->insertAction(before, a);
    miEinstellungen = item("miEinstellungen", QStringLiteral("Startgelder und Ausgabeformate ..."),
                           QStringLiteral("Einstellungen zur Startgeldabrechnung"),
                           &TPXMldStartgeldForm::miEinstellungenClick);
    miOptions->addAction(miEinstellungen);
    miEMail = item("miEMail", QStringLiteral("EMail"), QStringLiteral("EMails versenden"),
                   &TPXMldStartgeldForm::miEMailClick);
    mn_Report->insertAction(miReportLayout, miEMail);

    // A toolbar button copies its menu item's tooltip and only triggers that item; UpdateActions
    // enables the pair together.
    const auto button = [](QToolBar *bar, QAction *before, QAction *menuItem, QStyle::StandardPixmap icon) {
        auto *a = new QAction(bar->style()->standardIcon(icon), menuItem->toolTip(), bar);
        a->setToolTip(menuItem->toolTip());
        bar->insertAction(before, a);
        QObject::connect(a, &QAction::triggered, menuItem, &QAction::trigger);
        return a;
    };
    tbAbrechnung = button(mntb_bearbeiten, tbSuchen, miAbrechnung, QStyle::SP_FileDialogInfoView);
    tbQuittungen = button(mntb_bearbeiten, tbSuchen, miQuittungen, QStyle::SP_FileDialogListView);
    tbEMail = button(mntb_Report, tbReportLayout, miEMail, QStyle::SP_MessageBoxInformation);

    // Clubs are made in the clubs window.
    for (QAction *a : {miInsert, miDelete, tbInsert, tbDelete, miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
}

TPXMldStartgeldForm::~TPXMldStartgeldForm()
{
    delete BereichClubForm;
    delete BereichTeilnForm;
}

void TPXMldStartgeldForm::AssignTables()
{
    WorkGrid = ChildDBGrid;
    for (Table *t : {ChildDB, ClubRptDB}) {
        t->setTableName(QStringLiteral("Club"));
        WKDaten().SetWKDatabase(*t);
    }
    KatDB->setTableName(QStringLiteral("Kat"));
    BahnenDB->setTableName(QStringLiteral("Bahnen"));
    TeilnDB->setTableName(QStringLiteral("Teiln"));
    AdressDB->setTableName(QStringLiteral("Adress"));
    for (Table *t : {KatDB, BahnenDB, TeilnDB, AdressDB})
        WKDaten().SetWKDatabase(*t);

    ChildDBGrid->SetDataSet(ChildDB);
    const auto readOnly = [](const QString &field, const QString &title, int width) {
        TDWColumn c{field, title, width};
        c.readOnly = true;
        return c;
    };
    // Columns 0 to 3 are the club number, the club text from cellText, the editable paid amount,
    // and the per-participant paid sum, which reuses ClubNr as its source and is replaced by
    // cellText. Columns 4 to 8 are the SGAnz counts, titled by SetFeeTitles.
    QList<TDWColumn> columns = {readOnly(ClubNrF, QStringLiteral("Nr"), 48),
                                readOnly(QStringLiteral("Ort"), QStringLiteral("Verein"), 220),
                                TDWColumn{QStringLiteral("SG1"), QStringLiteral("Bezahlt"), 80},
                                readOnly(ClubNrF, QStringLiteral("Bez.-Einzeln"), 80)};
    for (int i = 1; i <= 5; ++i)
        columns << TDWColumn{QStringLiteral("SGAnz%1").arg(i), QString(), 96};
    ChildDBGrid->SetColumns(columns);
    // "Verein" joins short name and place; "Bez.-Einzeln" is the paid sum of the row's club.
    TDWTableModel *model = ChildDBGrid->tableModel();
    // Column 1 puts the short name before the place: Abk ABC with Ort Town gives ABC Town, or just
    // Town when Abk is empty. ChildDB's record numbers run one above the model row. Column 3 looks
    // up column 0's club number in PaidSums and shows zero money when the club is absent.
    model->cellText = [this, model](int row, int column) -> QString {
        if (column != 1 && column != 3)
            return {};
        if (column == 1) {
            const QString abk = ChildDB->valueAt(row + 1, ChildDB->fieldIndex(QStringLiteral("Abk"))).toString();
            const QString ort = model->valueAt(row, 1).toString();
            return abk.isEmpty() ? ort : abk + QLatin1Char(' ') + ort;
        }
        const auto found = PaidSums.find(model->valueAt(row, 0).toInt());
        return (found == PaidSums.end() ? Money() : found->second.paidEach).toCurrencyString();
    };
    // Grays the computed column so it stands apart from the editable ones.
    model->cellColor = [](int, int column) { return column == 3 ? QColor(0xE8, 0xE8, 0xE8) : QColor(); };
}

void TPXMldStartgeldForm::OpenTables()
{
    // Filters are set after opening. A competition with no numbered club shows an error, and Abort
    // stops the form from opening.
    for (Table *t : {TeilnDB, AdressDB, KatDB, BahnenDB, ChildDB, ClubRptDB})
        OpenTable(*t);
    TeilnDB->setFilter(NumberedClubs);
    ChildDB->setFilter(NumberedClubs);
    ClubRptDB->setFilter(NumberedClubs);
    if (ChildDB->isEmpty()) {
        ShowError(QStringLiteral("Kein Verein eingegeben"));
        Abort();
    }
    // Editors attach after the empty check: the paid amount as non-negative currency, each count
    // as a non-negative integer with ValidLength 4.
    auto *paid = new TDWFieldEXCurrency(this);
    paid->ValidLength = 9;
    paid->SetNegativErlaubt(false);
    paid->SetField(&ChildDB->fieldByName(QStringLiteral("SG1")));
    for (int i = 1; i <= 5; ++i) {
        auto *count = new TDWFieldEXInteger(this);
        count->ValidLength = 4;
        count->SetNegativErlaubt(false);
        count->ShowNull = true;
        count->SetField(&ChildDB->fieldByName(QStringLiteral("SGAnz%1").arg(i)));
    }
}

void TPXMldStartgeldForm::InitForm()
{
    TChildForm::InitForm();
    HelpContext = 2060;
    m_report.HeaderText = WKCfg().Name;
    m_report.LabelTitle = MLTranslate(QStringLiteral("Quittungen"));
    fld_indexname->SetIndexList({QStringLiteral("Club-Nr."), QStringLiteral("Ort")},
                                {QString(), QStringLiteral("OrtAbk")});
    // The empty-receipt count restarts at 3 on each initialisation and then keeps the user's last
    // choice.
    EmptyReceipts = 3;
    Fees = CurrentFeeSettings();
    SetFeeTitles();
    // Sums are built before the repaint so the computed column is current; the cursor starts on
    // row 0 at column 2, the paid amount.
    BuildPaidSums();
    ChildDBGrid->viewport()->update();
    ChildDBGrid->setCurrentIndex(ChildDBGrid->model()->index(0, 2));
}

void TPXMldStartgeldForm::CloseTables()
{
    for (Table *t : {TeilnDB, AdressDB, KatDB, BahnenDB, ChildDB, ClubRptDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

void TPXMldStartgeldForm::RefreshData()
{
    // Both sources of the sums are refreshed before summing again, and then the base refresh runs.
    ClubRptDB->refresh();
    TeilnDB->refresh();
    BuildPaidSums();
    TChildForm::RefreshData();
}

void TPXMldStartgeldForm::BuildPaidSums()
{
    // The local struct's destructor restores the cursor even if summing throws.
    SetHourglass();
    struct Restore
    {
        ~Restore() { RestoreCursor(); }
    } restore;
    PaidSums = SumClubFees(*TeilnDB);
    ChildDBGrid->viewport()->update();
}

// Column 3+i gets names[i], so i=1 titles column 4 and i=5 titles column 8; names[0] is not used
// here.
void TPXMldStartgeldForm::SetFeeTitles()
{
    for (int i = 1; i <= 5; ++i)
        ChildDBGrid->tableModel()->column(3 + i).title = Fees.names[size_t(i)];
    emit ChildDBGrid->tableModel()->headerDataChanged(Qt::Horizontal, 4, 8);
}

void TPXMldStartgeldForm::UpdateActions()
{
    TChildForm::UpdateActions();
    miInterfaceReport->setEnabled(ReportWhole());
    tbInterfaceReport->setEnabled(ReportWhole());
    for (QAction *a : {miAbrechnung, miQuittungen, miLeereQuittungen, tbAbrechnung, tbQuittungen})
        a->setEnabled(miReport->isEnabled());
    // E-mail needs report mode, ReportWhole() and the per-club variant, the only case miEMailClick
    // handles. Labels stay hidden because receipts print through their own actions.
    const bool mail = InReportMode() && ReportWhole() && m_report.ReportVariant == PerClub;
    miEMail->setEnabled(mail);
    tbEMail->setEnabled(mail);
    miLabelReport->setVisible(false);
    tbLabelReport->setVisible(false);
}

void TPXMldStartgeldForm::CheckRecord()
{
    TChildForm::CheckRecord();
    // Every count must be set and not negative; a failing count is named and focused, and Abort
    // stops the save.
    for (int i = 1; i <= 5; ++i) {
        Field &f = ChildDB->fieldByName(QStringLiteral("SGAnz%1").arg(i));
        if (f.isNull() || f.asInteger() < 0) {
            ShowIncomplete(f.displayName());
            f.focusControl();
            Abort();
        }
    }
}

void TPXMldStartgeldForm::miSuchenClick()
{
    {
        TSuchClubForm dialog(this, *ChildDB);
        dialog.exec();
    }
    ChildDBGrid->setFocus();
}

void TPXMldStartgeldForm::miEinstellungenClick()
{
    TOLMldStgCfgForm dialog(this);
    // Cancelling keeps the old fees. On acceptance, Fees and the column titles are reloaded, while
    // PaidSums waits for the next refresh.
    dialog.fld_MietName->setText(MLTranslate(QStringLiteral("Leihgebühr für Chips")));
    if (dialog.exec() != QDialog::Accepted)
        return;
    Fees = CurrentFeeSettings();
    SetFeeTitles();
}

// ---------------------------------------------------------------------------
// Reports

void TPXMldStartgeldForm::CreateReportDialogs()
{
    // Both dialogs are rebuilt on each call. The statement dialog offers numbered clubs only,
    // hides the category choice and starts on the club choice.
    delete BereichClubForm;
    BereichClubForm = new TBereichClubForm(this, false);
    BereichClubForm->SetFiltered(true);
    BereichClubForm->HideAdressOptions();
    delete BereichTeilnForm;
    BereichTeilnForm = new TBereichPXTeilnForm(this, 1);
    BereichTeilnForm->SetNumberedClubsOnly(true);
    BereichTeilnForm->rb_TypKat->hide();
    BereichTeilnForm->rb_TypClubClick();
}

bool TPXMldStartgeldForm::SelectReport()
{
    m_report.ReportVariant = Overview;
    m_report.ReportCaption = MLTranslate(QStringLiteral("Übersicht Startgelder"));
    return BereichClubForm && BereichClubForm->exec() == QDialog::Accepted;
}

bool TPXMldStartgeldForm::SelectStatement()
{
    // A cancel leaves the variant at Statement, which builds no rows, and returns false so report
    // mode is not shown.
    m_report.ReportVariant = Statement;
    BereichTeilnForm->NameLayout = AppCfg().NameLayout;
    if (BereichTeilnForm->exec() != QDialog::Accepted)
        return false;
    m_report.ReportVariant = BereichTeilnForm->rb_TypClub->isChecked() ? PerClub : PerParticipant;
    return true;
}

QList<int> TPXMldStartgeldForm::ChosenClubs(bool fromStatementDialog) const
{
    // Club numbers come from the statement dialog or the overview dialog, in selection order;
    // bookmarks that no longer resolve are skipped.
    Table &clubs = fromStatementDialog ? *BereichTeilnForm->ClubDB : BereichClubForm->ClubDB();
    const QList<Bookmark> rows = fromStatementDialog ? BereichTeilnForm->fr_Club->fld_Ausw->SelectedRows()
                                                     : BereichClubForm->fr_Club->fld_Ausw->SelectedRows();
    QList<int> numbers;
    for (Bookmark b : rows)
        if (clubs.gotoBookmark(b))
            numbers << FieldAsInt(clubs.fieldByName(ClubNrF));
    return numbers;
}

QList<int> TPXMldStartgeldForm::ChosenParticipants() const
{
    Table &teiln = *BereichTeilnForm->TeilnDB;
    QList<int> ids;
    for (Bookmark b : BereichTeilnForm->fr_Teiln->fld_Ausw->SelectedRows())
        if (teiln.gotoBookmark(b))
            ids << FieldAsInt(teiln.fieldByName(IdNrF));
    return ids;
}

FeeRowSettings TPXMldStartgeldForm::RowSettings() const
{
    // Read from AppCfg at each call, so statements follow the current configuration.
    return FeeRowSettings{1, AppCfg().StZAbs, AppCfg().StZFormat, AppCfg().NameLayout};
}

void TPXMldStartgeldForm::SetupReportGrid()
{
    // UseLine(1) serves every variant; UseLine(2) is added only for overview and per-club reports.
    ChildDBReport->UseLine(1);
    if (m_report.ReportVariant == Overview || m_report.ReportVariant == PerClub)
        ChildDBReport->UseLine(2);
}

void TPXMldStartgeldForm::AdjustReportLayout()
{
    if (m_report.ReportVariant == Overview)
        AdjustFeeOverviewLayout(*ChildDBReport, Fees);
}

void TPXMldStartgeldForm::BuildReport()
{
    TChildForm::BuildReport();
    // Tables and Fees are reloaded so the report uses saved data and current settings; the
    // overview also recomputes PaidSums, which its rows read.
    ClubRptDB->refresh();
    TeilnDB->refresh();
    KatDB->refresh();
    Fees = CurrentFeeSettings();
    switch (m_report.ReportVariant) {
    case Overview:
        BuildPaidSums();
        BuildFeeOverview(*ChildDBReport, *ReportMemDB, *ClubRptDB, ChosenClubs(false), PaidSums, Fees);
        break;
    case PerClub:
        // Per-club statements walk participants in the statement dialog's order. Afterwards the
        // index is cleared and the numbered-club filter set again, so TeilnDB is as OpenTables
        // left it.
        TeilnDB->setIndexName(BereichTeilnForm->SubTeilnDB->indexName());
        BuildClubStatements(*ChildDBReport, *ReportMemDB, *ClubRptDB, *TeilnDB, *KatDB, *BahnenDB,
                            ChosenClubs(true), Fees, RowSettings());
        TeilnDB->setIndexName(QString());
        TeilnDB->setFilter(NumberedClubs);
        break;
    case PerParticipant:
        BuildParticipantStatement(*ChildDBReport, *ReportMemDB, *ClubRptDB, *TeilnDB, *KatDB, *BahnenDB,
                                  ChosenParticipants(), Fees, RowSettings());
        break;
    default:
        break;
    }
}

void TPXMldStartgeldForm::miAbrechnungClick()
{
    // Unsaved grid changes must be settled and the statement dialog accepted before report mode
    // opens.
    if (!CheckSaveChanges() || !SelectStatement())
        return;
    m_report.ReportCaption = MLTranslate(QStringLiteral("Startgelder"));
    ShowReportMode();
}

void TPXMldStartgeldForm::miQuittungenClick()
{
    if (!CheckSaveChanges() || !SelectStatement())
        return;
    m_report.ReportCaption = MLTranslate(QStringLiteral("Quittungen"));
    m_report.LabelTitle = MLTranslate(QStringLiteral("Quittungen"));
    ShowReportMode();
    // Labels print right after report mode is shown; FillLabels writes one receipt per report row.
    Reports().PrintLabels();
}

void TPXMldStartgeldForm::miLeereQuittungenClick()
{
    TNummernForm dialog(this, EmptyReceipts, QStringLiteral("Geben Sie die gewünschte Anzahl an:"),
                        QStringLiteral("Drucke leere Quittungen"));
    // The count is capped at 99 and remembered. Empty receipts need no report rows, so report mode
    // is skipped.
    dialog.MaxValue = 99;
    if (dialog.exec() != QDialog::Accepted)
        return;
    EmptyReceipts = dialog.Value();
    m_report.ReportVariant = EmptyReceipt;
    m_report.LabelTitle = MLTranslate(QStringLiteral("Quittungen"));
    Reports().PrintLabels();
}

void TPXMldStartgeldForm::FillLabels()
{
    TLabelPrintOut &out = *Reports().LabelPrintOut();
    const QString competition = WKCfg().Name;
    if (m_report.ReportVariant == EmptyReceipt) {
        // Writes EmptyReceipts blank receipts holding only the fees and the competition name.
        for (int i = 0; i < EmptyReceipts; ++i) {
            out.NewLabel();
            FillEmptyReceipt(out, Fees, competition);
        }
        return;
    }
    // IdNr is a club number for per-club receipts and a participant id otherwise; a row whose
    // record is gone gets no label.
    for (ReportMemDB->first(); !ReportMemDB->eof(); ReportMemDB->next()) {
        const int id = ReportMemDB->fieldByName(IdNrF).asInteger();
        if (m_report.ReportVariant == PerClub) {
            if (!ClubRptDB->locate(ClubNrF, id))
                continue;
            // Narrows participants to this club so SumFees totals only its fees, then pairs them
            // with the club's stored order.
            TeilnDB->setFilter({FilterCondition{ClubNrF, id}});
            ClubFeeAccount account{SumFees(*TeilnDB), ReadClubFeeOrder(*ClubRptDB)};
            out.NewLabel();
            FillClubReceipt(out, *ClubRptDB, *AdressDB, account, Fees, competition);
        } else if (TeilnDB->locate(IdNrF, id)) {
            out.NewLabel();
            FillTeilnReceipt(out, *TeilnDB, *ClubRptDB, *KatDB, *BahnenDB, *AdressDB, Fees, RowSettings(),
                             competition);
        }
    }
    // Restores the numbered-club filter that the per-club branch replaced.
    TeilnDB->setFilter(NumberedClubs);
}

void TPXMldStartgeldForm::GetInterfaceHeader(QString &line)
{
    switch (m_report.ReportVariant) {
    case Overview:
    case PerClub: line = FeeClubInterfaceHeader(Fees); break;
    case PerParticipant: line = FeeTeilnInterfaceHeader(); break;
    default: line = QStringLiteral("???");
    }
}

void TPXMldStartgeldForm::GetInterfaceLine(QString &line)
{
    const int id = ReportMemDB->fieldByName(IdNrF).asInteger();
    switch (m_report.ReportVariant) {
    case Overview:
    case PerClub: {
        if (!ClubRptDB->locate(ClubNrF, id)) {
            line = QStringLiteral("???");
            return;
        }
        const auto found = PaidSums.find(id);
        const Money paidEach = found == PaidSums.end() ? Money() : found->second.paidEach;
        line = FeeClubInterfaceLine(*ClubRptDB, Money::fromDouble(ReportMemDB->fieldByName("Summe").asFloat()),
                                    paidEach, ReportMemDB->fieldByName("AnzMietSIKarten").asInteger(), Fees);
        return;
    }
    case PerParticipant:
        line = TeilnDB->locate(IdNrF, id)
                   ? FeeTeilnInterfaceLine(*TeilnDB, *ClubRptDB, *KatDB, 1, Fees)
                   : QStringLiteral("???");
        return;
    default: line = QStringLiteral("???");
    }
}

void TPXMldStartgeldForm::miEMailClick()
{
    // Only per-club reports send mail. The participant filter is lifted so every participant is
    // visible to the mail step, then reset to numbered clubs.
    if (!InReportMode() || m_report.ReportVariant != PerClub)
        return;
    TeilnDB->clearFilter();
    TeilnDB->refresh();
    SendReportEmails(TReportRowKind::Clubs, *ClubRptDB, *MailListDB, *AdressDB, *TeilnDB);
    TeilnDB->setFilter(NumberedClubs);
}
