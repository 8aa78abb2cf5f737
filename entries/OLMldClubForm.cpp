/*
 * Edits the clubs of the open competition in a grid and reports the clubs a user picks. Each club
 * row has three address-link columns. Their cells show address text read through a separate lookup
 * table, and the ellipsis button opens the address dialog. AssignTables names the tables,
 * OpenTables opens them, ensures the vacant club and binds field extensions, and CloseTables
 * closes them. Checks, delete guards and numbering go through ClubRules helpers, which are also
 * given the runner table. For reports, CreateReportDialogs makes the range dialog, SelectReport
 * records the checked address boxes, and BuildReport, the interface lines and the labels match
 * each chosen club in RptDB by its number.
 */
#include "entries/OLMldClubForm.h"

#include "entries/ClubDialogs.h"
#include "entries/ClubRules.h"

#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWFieldEX.h"
#include "core/AppCfg.h"
#include "core/LookupTexts.h"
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
#include "reports/TeilnExport.h"
#include "shell/BerAuswFrame.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QVBoxLayout>

namespace {

const QString ClubNrF = QStringLiteral("ClubNr");
// Key of the report memory rows. GetInterfaceLine and FillLabels look this value up as a ClubNr in
// RptDB.
const QString IdNrF = QStringLiteral("IdNr");

// An address link shows as the address with its name; typing is not taken,
// the address dialog behind the ellipsis edits it.
class TAddressLinkFieldEX : public TDWFieldEX
{
public:
    TAddressLinkFieldEX(Table &adress, QObject *parent) : TDWFieldEX(parent), m_adress(adress) { ValidLength = 0; }
    QString GetText(const QVariant &value, bool) const override
    {
        // Invalid, null, zero or negative ids give empty text, so a club without an address shows
        // a blank cell instead of a lookup.
        if (!value.isValid() || value.isNull() || value.toInt() <= 0)
            return {};
        return AddressTextById(value.toInt(), m_adress, true);
    }
    // Typed text is always refused through Abort; the link changes only through the address
    // dialog.
    void SetText(Field &, const QString &) override { Abort(); }

private:
    // Refers to the form's AdressLookupDB. Both the table and this extension are children of the
    // form.
    Table &m_adress;
};

} // namespace

TOLMldClubForm::TOLMldClubForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Vereine"));
    HelpContext = 2090;
    WorkPanel->resize(760, 360);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    ChildDBGrid = new TDWDBGrid(WorkPanel);
    ChildDBGrid->setObjectName(QStringLiteral("ChildDBGrid"));
    layout->addWidget(ChildDBGrid);
    // The button reports a grid column. addressColumn turns it into 1..3, or 0, which
    // EditAddressClick ignores. A SilentAbort from Abort ends the click quietly, and database
    // errors are shown instead of leaving the slot.
    connect(ChildDBGrid, &TDWDBGrid::editButtonClicked, this, [this](int column) {
        try {
            EditAddressClick(addressColumn(column));
        } catch (const SilentAbort &) {
        } catch (const DatabaseError &e) {
            ShowError(e.message());
        }
    });

    TeilnDB = NewTable("TeilnDB");
    AdressDB = NewTable("AdressDB");
    // A separate cursor on Adress for drawing the grid's address texts, so that drawing does not
    // move AdressDB.
    AdressLookupDB = new Table(this);

    QAction *before = miView->actions().value(0);
    // Each option adds a checkable view item before the first view action, tied to an AppCfg flag
    // and to the grid column of the named field.
    const auto option = [&](const char *name, const char *text, bool TPXAppCfg::*option, const char *field) {
        return AddColumnOption(before, name, MLTranslate(QLatin1String(text)), option, {QLatin1String(field)});
    };
    miShowAddress1 = option("miShowAddress1", "Club_Address1", &TPXAppCfg::ClubShowAddress, "AdressIdNr");
    miShowAddress2 = option("miShowAddress2", "Club_Address2", &TPXAppCfg::ClubShowAddress2, "AdressIdNr2");
    miShowAddress3 = option("miShowAddress3", "Club_Address3", &TPXAppCfg::ClubShowAddress3, "AdressIdNr3");
    miShowN1 = option("miShowN1", "Club_Num1", &TPXAppCfg::ClubShowN1, "Num1");
    miShowN2 = option("miShowN2", "Club_Num2", &TPXAppCfg::ClubShowN2, "Num2");
    miShowT1 = option("miShowT1", "Club_Text1", &TPXAppCfg::ClubShowT1, "Text1");
    miShowT2 = option("miShowT2", "Club_Text2", &TPXAppCfg::ClubShowT2, "Text2");

    UseGridNavigation(QStringLiteral("Verein suchen"), QStringLiteral("Neuer Verein"),
                      QStringLiteral("Verein löschen"));
}

// BereichClubForm is replaced in CreateReportDialogs and is otherwise kept until the form is
// destroyed.
TOLMldClubForm::~TOLMldClubForm() { delete BereichClubForm; }

void TOLMldClubForm::AssignTables()
{
    WorkGrid = ChildDBGrid;
    // ChildDB drives the grid; RptDB is a second cursor on Club that the report code moves with
    // locate.
    for (Table *t : {ChildDB, RptDB}) {
        t->setTableName(QStringLiteral("Club"));
        WKDaten().SetWKDatabase(*t);
    }
    TeilnDB->setTableName(QStringLiteral("Teiln"));
    AdressDB->setTableName(QStringLiteral("Adress"));
    AdressLookupDB->setTableName(QStringLiteral("Adress"));
    for (Table *t : {TeilnDB, AdressDB, AdressLookupDB})
        WKDaten().SetWKDatabase(*t);
    // When an edit starts on an unmodified record, the club number it has now is kept in
    // OldClubNr. CheckRecord passes that number as the number before the edit; InsertRecord sets
    // -1 instead.
    connect(ChildDB, &Table::stateChanged, this, [this] {
        if (ChildDB->state() == TableState::Edit && !ChildDB->modified())
            OldClubNr = FieldAsInt(ChildDB->fieldByName(ClubNrF));
    });

    ChildDBGrid->SetDataSet(ChildDB);
    // Address columns are 179 wide and read-only, so a link changes only through the dialog behind
    // the button.
    const auto address = [](const char *field, const char *key, bool visible) {
        TDWColumn c{QLatin1String(field), MLTranslate(QLatin1String(key)), 179, visible};
        c.readOnly = true;
        c.editButton = true; // the address dialog behind "…" edits it
        return c;
    };
    ChildDBGrid->SetColumns({
        TDWColumn{ClubNrF, QStringLiteral("Nr."), 51},
        TDWColumn{QStringLiteral("Abk"), QStringLiteral("Abk"), 66},
        TDWColumn{QStringLiteral("Ort"), QStringLiteral("Ort"), 127},
        TDWColumn{QStringLiteral("Nat"), QStringLiteral("Nat"), 40}, // "GER" whole
        address("AdressIdNr", "Club_Address1", AppCfg().ClubShowAddress),
        address("AdressIdNr2", "Club_Address2", AppCfg().ClubShowAddress2),
        address("AdressIdNr3", "Club_Address3", AppCfg().ClubShowAddress3),
        TDWColumn{QStringLiteral("Num1"), MLTranslate(QStringLiteral("Club_Num1")), 64, AppCfg().ClubShowN1},
        TDWColumn{QStringLiteral("Num2"), MLTranslate(QStringLiteral("Club_Num2")), 64, AppCfg().ClubShowN2},
        TDWColumn{QStringLiteral("Text1"), MLTranslate(QStringLiteral("Club_Text1")), 97, AppCfg().ClubShowT1},
        TDWColumn{QStringLiteral("Text2"), MLTranslate(QStringLiteral("Club_Text2")), 97, AppCfg().ClubShowT2},
    });
}

void TOLMldClubForm::OpenTables()
{
    OpenTable(*TeilnDB);
    OpenTable(*AdressDB);
    OpenTable(*AdressLookupDB);
    OpenTable(*ChildDB);
    OpenTable(*RptDB);
    // Competitions made before the vacant club was added at creation get it here.
    try {
        // Errors are shown but do not stop the opening.
        EnsureVacantClub(*ChildDB);
    } catch (const EngineError &e) {
        ShowDBISAMError(e, ChildDB->tableName());
    }
    // Runs after the tables are open, because it looks up ChildDB's fields by name.
    bindFieldExtensions();
}

void TOLMldClubForm::bindFieldExtensions()
{
    // Club number, Num1 and Num2 take up to six digits and no minus sign, and a null value is
    // displayed rather than hidden.
    for (const char *name : {"ClubNr", "Num1", "Num2"}) {
        auto *ex = new TDWFieldEXInteger(this);
        ex->ValidLength = 6;
        ex->SetNegativErlaubt(false);
        ex->ShowNull = true;
        ex->SetField(&ChildDB->fieldByName(QLatin1String(name)));
    }
    // Every address-link field gets its own extension that reads texts through AdressLookupDB.
    for (const char *name : ClubAdressFields)
        (new TAddressLinkFieldEX(*AdressLookupDB, this))->SetField(&ChildDB->fieldByName(QLatin1String(name)));
}

void TOLMldClubForm::InitForm()
{
    TChildForm::InitForm();
    HelpContext = 2090;
    DeletePrompt = QStringLiteral("Verein wirklich löschen?");
    m_report.HeaderText = WKCfg().Name;
    // "Club-Nr." uses the table's primary order (the empty index name); "Ort" switches to the
    // OrtAbk index.
    fld_indexname->SetIndexList({QStringLiteral("Club-Nr."), QStringLiteral("Ort")},
                                {QString(), QStringLiteral("OrtAbk")});
}

void TOLMldClubForm::CloseTables()
{
    for (Table *t : {TeilnDB, AdressDB, AdressLookupDB, ChildDB, RptDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

void TOLMldClubForm::InitWorkPanel()
{
    TChildForm::InitWorkPanel();
    CheckColumnOptions();
}

void TOLMldClubForm::CheckRecord()
{
    // For a new record -1 tells CheckClubRecord that there was no earlier number. Otherwise it
    // gets the number from when the edit began, so a renumbered club can be checked against its
    // runners.
    const int earlier = ChildDB->state() == TableState::Insert ? -1 : OldClubNr;
    const QString field = CheckClubRecord(*ChildDB, *TeilnDB, earlier);
    // The field that failed gets the focus, and Abort stops the post.
    if (!field.isEmpty()) {
        ChildDB->fieldByName(field).focusControl();
        Abort();
    }
}

void TOLMldClubForm::BeforeDeleteRecord()
{
    TChildForm::BeforeDeleteRecord();
    // Clubs that MayDeleteClub refuses, for example ones its rules find still in use by runners,
    // abort the delete.
    if (!MayDeleteClub(*ChildDB, *TeilnDB))
        Abort();
}

void TOLMldClubForm::DeleteRecord()
{
    const int nr = FieldAsInt(ChildDB->fieldByName(ClubNrF));
    // Makes at most two tries. On attempt 0, RecordChanged refreshes both tables and looks the
    // number up again: if found, it tries once more; if gone, it stops without error. Any other
    // error, or any error on attempt 1, is shown and aborts.
    for (int attempt = 0;; ++attempt) {
        try {
            DeleteClubWithAddresses(*ChildDB, *AdressDB);
            break;
        } catch (const EngineError &e) {
            // Changed elsewhere since it was read: read it anew and delete
            // what is there now, once.
            if (e.code() == EngineCode::RecordChanged && attempt == 0) {
                ChildDB->refresh();
                AdressDB->refresh();
                if (ChildDB->locate(ClubNrF, nr))
                    continue;
                break; // gone already
            }
            ShowDBISAMError(e, e.tableName());
            Abort();
        }
    }
    // Refreshes the lookup so that the grid stops showing texts of addresses deleted with the
    // club.
    AdressLookupDB->refresh();
}

void TOLMldClubForm::InsertRecord()
{
    // The number is read before the base InsertRecord starts the insert. It is written after
    // InitClubRecord, so any default that InitClubRecord writes to ClubNr is replaced.
    const int nr = NextClubNr(*ChildDB, AppCfg().ArchiveCopyClubno);
    TChildForm::InsertRecord();
    OldClubNr = -1;
    WKDaten().InitClubRecord(*ChildDB);
    ChildDB->setValue(ClubNrF, nr);
}

void TOLMldClubForm::miSuchenClick()
{
    {
        // The dialog has its own scope, so it is destroyed before the focus goes back to the grid.
        TSuchClubForm dialog(this, *ChildDB);
        dialog.exec();
    }
    ChildDBGrid->setFocus();
}

int TOLMldClubForm::addressColumn(int gridColumn) const
{
    // A column out of range gives 0. Otherwise the result is the 1-based position of the column's
    // field in ClubAdressFields; a column on ClubAdressFields[1] gives 2.
    const QList<TDWColumn> &columns = ChildDBGrid->tableModel()->columns();
    if (gridColumn < 0 || gridColumn >= columns.size())
        return 0;
    for (int i = 0; i < 3; ++i)
        if (columns[gridColumn].fieldName == QLatin1String(ClubAdressFields[i]))
            return i + 1;
    return 0;
}

void TOLMldClubForm::EditAddressClick(int i)
{
    // Needs an index of 1..3, an open table, and either a current record or a new one being
    // inserted.
    if (i < 1 || i > 3 || !ChildDB->active() || (ChildDB->isEmpty() && ChildDB->state() != TableState::Insert))
        return;
    const QString field = QLatin1String(ClubAdressFields[i - 1]);
    const int id = FieldAsInt(ChildDB->fieldByName(field));
    // EditAdress returns the id to keep, which may be a new one. Both address tables are refreshed
    // afterwards either way, since the dialog may have changed the address text.
    const int result = EditAdress(id, ClubNameAbkOrt(*ChildDB), *AdressDB);
    AdressDB->refresh();
    AdressLookupDB->refresh();
    if (result != id) {
        // A club in browse state is put into edit before the link is set.
        if (ChildDB->state() == TableState::Browse)
            ChildDB->edit();
        ChildDB->setValue(field, result);
    }
    // Repaints the grid so that a changed address text shows even when the link id stayed the
    // same.
    ChildDBGrid->viewport()->update();
}

// ---------------------------------------------------------------------------
// Report

void TOLMldClubForm::CreateReportDialogs()
{
    delete BereichClubForm;
    // A new range dialog is made for each report.
    BereichClubForm = new TBereichClubForm(this, false);
}

bool TOLMldClubForm::SelectReport()
{
    // Without a dialog, or when it is cancelled, no report is made.
    if (!BereichClubForm || BereichClubForm->exec() != QDialog::Accepted)
        return false;
    ReportAddresses = BereichClubForm->CheckedAddresses();
    return true;
}

void TOLMldClubForm::SetupReportGrid()
{
    ChildDBReport->UseLine(1);
    if (!ReportAddresses.isEmpty())
        ChildDBReport->UseLine(2);
}

void TOLMldClubForm::BuildReport()
{
    TChildForm::BuildReport();
    RptDB->refresh();
    AdressDB->refresh();
    // Bookmarks of the rows selected in the dialog's own club table. Each one is matched to RptDB
    // by club number, and a row whose bookmark or number is not found is skipped.
    Table &chosen = BereichClubForm->ClubDB();
    const QList<Bookmark> rows = BereichClubForm->fr_Club->fld_Ausw->SelectedRows();
    for (Bookmark b : rows) {
        if (!chosen.gotoBookmark(b) || !RptDB->locate(ClubNrF, chosen.fieldByName(ClubNrF).asInteger()))
            continue;
        if (!ReportAddresses.isEmpty())
            ChildDBReport->AddKeepTogether(1 + int(ReportAddresses.size()));
        QString row;
        GetReportLine(row);
        AddReportRow();
        ChildDBReport->AddLineRow(1, row);
        // One line-2 row for each checked address box, filled with the cells
        // ClubAddressReportCells gives for that address.
        for (int i : ReportAddresses) {
            QString line;
            ChildDBReport->NewLineRow(2, line);
            for (const auto &[id, text] : ClubAddressReportCells(*RptDB, *AdressDB, i))
                ChildDBReport->SetLineCell(2, line, 0, id, text);
            ChildDBReport->AddLineRow(2, line);
        }
    }
}

void TOLMldClubForm::GetReportLine(QString &row)
{
    ChildDBReport->NewLineRow(1, row);
    for (const auto &[id, text] : ClubReportCells(*RptDB))
        ChildDBReport->SetLineCell(1, row, 0, id, text);
}

void TOLMldClubForm::GetInterfaceHeader(QString &line) { line = ClubHeader(); }

void TOLMldClubForm::GetInterfaceLine(QString &line)
{
    const int nr = ReportMemDB->fieldByName(IdNrF).asInteger();
    line = RptDB->locate(ClubNrF, nr) ? WriteClub(*RptDB, *AdressDB) : QStringLiteral("???");
}

void TOLMldClubForm::FillLabels()
{
    // For each report row whose club still exists, one label is made per checked address. Two
    // clubs with two boxes checked give four labels.
    for (ReportMemDB->first(); !ReportMemDB->eof(); ReportMemDB->next()) {
        if (!RptDB->locate(ClubNrF, ReportMemDB->fieldByName(IdNrF).asInteger()))
            continue;
        for (int i : ReportAddresses) {
            Reports().LabelPrintOut()->NewLabel();
            FillClubLabel(i);
        }
    }
}

// The leading :: calls the free function, which the member of the same name would otherwise hide.
void TOLMldClubForm::FillClubLabel(int i) { ::FillClubLabel(*Reports().LabelPrintOut(), *RptDB, *AdressDB, i); }
