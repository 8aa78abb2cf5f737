/*
 * Edits the categories of the open competition in a grid over ChildDB. RptDB, a second cursor on
 * the same Kat table, serves reports and the merge dialog, and TeilnDB supplies the participants
 * for checks. When an edit starts, the record's number is kept in m_oldKatNr so CheckRecord can
 * pass it to the category rules; an insert resets it to -1. Field checks, the merge and the report
 * rows come from the KatRules functions, and all three tables are refreshed after a merge.
 */
#include "entries/PXMldKategorienForm.h"

#include "entries/KatDialogs.h"
#include "entries/KatRules.h"

#include "core/AppCfg.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWFieldEX.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/DWLabels.h"
#include "reports/RptGrids.h"
#include "reports/RptValues.h"
#include "reports/TeilnExport.h"
#include "shell/BerAuswFrame.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>

namespace {
const QString KatNrF = QStringLiteral("KatNr");

// A category type shows as its name; a chosen name is stored as its place
// in the list of type names.
class TKatTypFieldEX : public TDWFieldEX
{
public:
    TKatTypFieldEX(int list, QObject *parent) : TDWFieldEX(parent), m_list(list) { ValidLength = 0; }
    bool IsValidChar(QChar &) const override { return true; }
    QString GetText(const QVariant &value, bool) const override
    {
        const QString name = value.isValid() && !value.isNull() ? KatTypeName(m_list, value.toInt()) : QString();
        return name.isEmpty() ? QStringLiteral("???") : name;
    }
    void SetText(Field &field, const QString &text) override
    {
        // Stores the chosen name's position in the type-name list; should the lookup or the
        // assignment throw, the field gets 0 instead.
        try {
            field.setValue(KatTypeNames(m_list).indexOf(text));
        } catch (const std::exception &) {
            field.setValue(0);
        }
    }

private:
    // Which type-name list this field reads: 1 for KatTyp1, 2 for KatTyp2, as bindFieldExtensions
    // sets it.
    int m_list;
};

} // namespace

TPXMldKategorienForm::TPXMldKategorienForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Kategorien"));
    HelpContext = 2070;
    WorkPanel->resize(760, 360);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    ChildDBGrid = new TDWDBGrid(WorkPanel);
    ChildDBGrid->setObjectName(QStringLiteral("ChildDBGrid"));
    layout->addWidget(ChildDBGrid);

    // Participants table, needed to check category numbers and to refuse deleting a category that
    // is still in use.
    TeilnDB = NewTable("TeilnDB");

    miMoveKat = miBearbeiten->addAction(QStringLiteral("Kategorien zusammenlegen"));
    miMoveKat->setObjectName(QStringLiteral("miMoveKat"));
    // A SilentAbort raised during the merge ends the action without a further message.
    connect(miMoveKat, &QAction::triggered, this, [this] {
        try {
            miMoveKatClick();
        } catch (const SilentAbort &) {
        }
    });

    // The view menu's first action, or null when the menu has none (QList::value), handed to every
    // column option.
    QAction *before = miView->actions().value(0);
    // Each option couples a view menu item with an AppCfg switch and the grid fields it governs;
    // Alter/Geschlecht covers two fields through the Archive switch.
    const auto option = [&](const char *name, const QString &text, bool TPXAppCfg::*option,
                            const QStringList &fields) { return AddColumnOption(before, name, text, option, fields); };
    miShowAlter = option("miShowAlter", QStringLiteral("Alter/Geschlecht"), &TPXAppCfg::Archive,
                         {QStringLiteral("Maennlich"), QStringLiteral("AlterVon")});
    miShowStartplatz = option("miShowStartplatz", QStringLiteral("Startplatz"), &TPXAppCfg::ShowStartplace,
                              {QStringLiteral("Startplatz1")});
    miShowKatTx = option("miShowKatTx", QStringLiteral("Zusatztext"), &TPXAppCfg::UseKatTx, {QStringLiteral("KatTx")});
    miShowCattype1 = option("miShowCattype1", QStringLiteral("Cat_type1"), &TPXAppCfg::ShowCattype1,
                            {QStringLiteral("KatTyp1")});
    miShowCattype2 = option("miShowCattype2", QStringLiteral("Cat_type2"), &TPXAppCfg::ShowCattype2,
                            {QStringLiteral("KatTyp2")});
    miShowSF2 = option("miShowSF2", QStringLiteral("Start_fee2"), &TPXAppCfg::ShowSF2, {QStringLiteral("Startgeld2")});

    UseGridNavigation(QStringLiteral("Kategorie suchen"), QStringLiteral("Neue Kategorie"),
                      QStringLiteral("Kategorie löschen"));
}

TPXMldKategorienForm::~TPXMldKategorienForm() { delete m_bereichKatForm; }

// ChildDB and RptDB are separate cursors on Kat, so report and merge lookups move RptDB and leave
// the grid's current record where it is.
void TPXMldKategorienForm::AssignTables()
{
    WorkGrid = ChildDBGrid;
    for (Table *t : {ChildDB, RptDB}) {
        t->setTableName(QStringLiteral("Kat"));
        WKDaten().SetWKDatabase(*t);
    }
    TeilnDB->setTableName(QStringLiteral("Teiln"));
    WKDaten().SetWKDatabase(*TeilnDB);
    // Captures the number only while the record is still unmodified, so CheckRecord compares
    // against the value from before the edit.
    connect(ChildDB, &Table::stateChanged, this, [this] {
        if (ChildDB->state() == TableState::Edit && !ChildDB->modified())
            m_oldKatNr = FieldAsInt(ChildDB->fieldByName(KatNrF));
    });

    ChildDBGrid->SetDataSet(ChildDB);
    // Column order matters: counting KatNr as 0, KatTyp1 and KatTyp2 sit at 8 and 9, which
    // InitForm uses for their pick lists. Each column after the fourth depends on its AppCfg
    // switch.
    ChildDBGrid->SetColumns({
        TDWColumn{KatNrF, QStringLiteral("Nr"), 56}, // the reserve's 11000 whole
        TDWColumn{QStringLiteral("KatKurz"), QStringLiteral("Kurz"), 64},
        TDWColumn{QStringLiteral("KatLang"), QStringLiteral("Lang"), 160},
        TDWColumn{QStringLiteral("Startgeld"), QStringLiteral("Startgeld"), 80},
        TDWColumn{QStringLiteral("Maennlich"), QStringLiteral("Geschlecht"), 70, AppCfg().Archive},
        TDWColumn{QStringLiteral("AlterVon"), QStringLiteral("Alter von"), 64, AppCfg().Archive},
        TDWColumn{QStringLiteral("KatTx"), QStringLiteral("Text"), 160, AppCfg().UseKatTx},
        TDWColumn{QStringLiteral("Startgeld2"), MLTranslate(QStringLiteral("Start_fee2")), 80, AppCfg().ShowSF2},
        TDWColumn{QStringLiteral("KatTyp1"), MLTranslate(QStringLiteral("Cat_type1")), 90, AppCfg().ShowCattype1},
        TDWColumn{QStringLiteral("KatTyp2"), MLTranslate(QStringLiteral("Cat_type2")), 90, AppCfg().ShowCattype2},
        TDWColumn{QStringLiteral("Startplatz1"), QStringLiteral("Startplatz"), 70, AppCfg().ShowStartplace},
    });
}

void TPXMldKategorienForm::OpenTables()
{
    // Field extensions are bound only after ChildDB is open, because they attach to its Field
    // objects.
    OpenTable(*TeilnDB);
    OpenTable(*ChildDB);
    OpenTable(*RptDB);
    bindFieldExtensions();
}

void TPXMldKategorienForm::bindFieldExtensions()
{
    // Binds an integer editor with the given ValidLength and ShowNull to a ChildDB field and
    // refuses negative input; the form is its parent and owns it.
    const auto integer = [this](const char *name, int length, bool showNull) {
        auto *ex = new TDWFieldEXInteger(this);
        ex->ValidLength = length;
        ex->SetNegativErlaubt(false);
        ex->ShowNull = showNull;
        ex->SetField(&ChildDB->fieldByName(QLatin1String(name)));
    };
    integer("KatNr", 4, true);
    integer("AlterVon", 2, true);
    integer("Startplatz1", 2, false);
    for (const char *name : {"Startgeld", "Startgeld2"}) {
        auto *ex = new TDWFieldEXCurrency(this);
        ex->ValidLength = 9;
        ex->ValidDec = 2;
        ex->SetNegativErlaubt(false);
        ex->SetField(&ChildDB->fieldByName(QLatin1String(name)));
    }
    auto *sex = new TDWFieldEXBoolean(this);
    sex->ValidLength = 1;
    sex->SetTxTrue(MLTranslate(QStringLiteral("M_Male")));
    sex->SetTxFalse(MLTranslate(QStringLiteral("W_Female")));
    sex->SetField(&ChildDB->fieldByName(QStringLiteral("Maennlich")));

    for (int list : {1, 2})
        (new TKatTypFieldEX(list, this))->SetField(&ChildDB->fieldByName(QStringLiteral("KatTyp%1").arg(list)));
}

void TPXMldKategorienForm::InitForm()
{
    ChildDBGrid->SetPickList(8, KatTypeNames(1));
    ChildDBGrid->SetPickList(9, KatTypeNames(2));
    TChildForm::InitForm();
    HelpContext = 2070;
    DeletePrompt = QStringLiteral("Kategorie wirklich löschen?");
    m_wkName = WKCfg().Name;
    m_report.HeaderText = m_wkName;
    fld_indexname->SetIndexList({QStringLiteral("Nr"), QStringLiteral("Kurz")}, {QString(), QStringLiteral("KatKurz")});
}

void TPXMldKategorienForm::CloseTables()
{
    for (Table *t : {TeilnDB, ChildDB, RptDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

void TPXMldKategorienForm::InitWorkPanel()
{
    TChildForm::InitWorkPanel();
    CheckColumnOptions();
}

void TPXMldKategorienForm::UpdateActions()
{
    TChildForm::UpdateActions();
    miMoveKat->setEnabled(miReport->isEnabled());
}

void TPXMldKategorienForm::CheckRecord()
{
    // A new record has no earlier number, so -1 is passed; an edited one passes the number
    // captured when its edit began. For example, renumbering 5 to 7 passes 5.
    const int earlier = ChildDB->state() == TableState::Insert ? -1 : m_oldKatNr;
    // CheckKatRecord names a failing field or returns an empty string; that field gets focus, and
    // Abort stops the save.
    const QString field = CheckKatRecord(*ChildDB, *TeilnDB, earlier, KatCheckSettings{AppCfg().Archive, WorkCaption});
    if (!field.isEmpty()) {
        ChildDB->fieldByName(field).focusControl();
        Abort();
    }
}

void TPXMldKategorienForm::BeforeDeleteRecord()
{
    TChildForm::BeforeDeleteRecord();
    // Participants are refreshed first so entries saved since the table opened count in the in-use
    // check.
    TeilnDB->refresh();
    if (KatInUse(*TeilnDB, FieldAsInt(ChildDB->fieldByName(KatNrF)))) {
        ShowError(QStringLiteral("Kategorie wird noch verwendet"));
        Abort();
    }
}

void TPXMldKategorienForm::InsertRecord()
{
    // The carried-over values and the next number are read before the base insert moves ChildDB
    // onto the blank record, and are then written into it.
    const KatNewValues values = RememberKatValues(*ChildDB);
    const int nr = NextKatNr(*ChildDB);
    TChildForm::InsertRecord();
    m_oldKatNr = -1;
    FillNewKatRecord(*ChildDB, nr, values);
}

void TPXMldKategorienForm::miSuchenClick()
{
    {
        TSuchKatForm dialog(this, *ChildDB);
        dialog.exec();
    }
    ChildDBGrid->setFocus();
}

void TPXMldKategorienForm::miMoveKatClick()
{
    // Both numbers are copied out before the dialog is destroyed; a cancelled dialog leaves every
    // table untouched.
    int from = -1, to = -1;
    {
        TMoveKatForm dialog(this, *RptDB);
        if (dialog.exec() != QDialog::Accepted)
            return;
        from = dialog.VonKatNr();
        to = dialog.NachKatNr();
    }
    // The merge runs on the competition database directly, under a wait cursor; an engine error is
    // reported against the Teiln table.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        RunKatMerge(WKDaten().WKDatabase(), from, to, WorkCaption);
    } catch (const EngineError &e) {
        ShowDBISAMError(e, QStringLiteral("Teiln"));
    }
    QApplication::restoreOverrideCursor();
    // All three cursors are refreshed because the merge changed their tables outside them.
    for (Table *t : {TeilnDB, ChildDB, RptDB})
        t->refresh();
}

void TPXMldKategorienForm::CreateReportDialogs()
{
    // The range dialog is rebuilt on each call and the previous one freed; the destructor frees
    // the last.
    delete m_bereichKatForm;
    m_bereichKatForm = new TBereichKatForm(this, false);
}

bool TPXMldKategorienForm::SelectReport() { return m_bereichKatForm && m_bereichKatForm->exec() == QDialog::Accepted; }

void TPXMldKategorienForm::BuildReport()
{
    TChildForm::BuildReport();
    // The chosen rows are read by bookmark from the dialog's own category table, and bookmarks
    // that no longer resolve are skipped. Each number BuildKatReport returns becomes one report
    // row.
    RptDB->refresh();
    Table &chosen = m_bereichKatForm->KatDB();
    QList<int> katNrs;
    for (Bookmark b : m_bereichKatForm->fr_Kat->fld_Ausw->SelectedRows())
        if (chosen.gotoBookmark(b))
            katNrs << chosen.fieldByName(KatNrF).asInteger();
    for (int nr : BuildKatReport(*RptDB, katNrs, *ChildDBReport))
        appendReportRow(nr);
}

void TPXMldKategorienForm::GetInterfaceHeader(QString &line) { line = KatInterfaceHeader(); }

void TPXMldKategorienForm::GetInterfaceLine(QString &line)
{
    const int nr = ReportMemDB->fieldByName(QStringLiteral("IdNr")).asInteger();
    line = RptDB->locate(KatNrF, nr) ? KatInterfaceLine(*RptDB) : QStringLiteral("???");
}

void TPXMldKategorienForm::FillLabel()
{
    const int nr = ReportMemDB->fieldByName(QStringLiteral("IdNr")).asInteger();
    if (!RptDB->locate(KatNrF, nr))
        return;
    TLabelPrintOut &out = *Reports().LabelPrintOut();
    // Each label carries the competition name ahead of the category details.
    out.SetField(m_wkName, 12, 0);
    PrintKat(out, *RptDB, true);
}
