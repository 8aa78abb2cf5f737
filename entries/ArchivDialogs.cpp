/*
 * Two database dialogs for the archive. The first edits, in a memory copy, which archive
 * categories map to which competition category. Its competition column offers the short names read
 * from the Kat table, and on OK it resolves the map against Kat, saves it and copies it back into
 * the caller's table. The second picks an archive club and adds it to the competition tables
 * through WKDaten, working on its own Table objects set up from the caller's. InsertClubFromArchiv
 * runs that dialog, refreshes the caller's tables on success and returns the new club number or
 * -1.
 */
#include "entries/ArchivDialogs.h"

#include "controls/WindowUtil.h"
#include "entries/ArchivRules.h"

#include "controls/DWDBGrid.h"
#include "controls/DialogHelp.h"
#include "core/AppCfg.h"
#include "core/DWDBAutoInc.h"
#include "core/LookupTexts.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/ArchivCatMap.h"
#include "core/TableHelpers.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// One name serves as the Kat index, as the field the short names are read from and as the map
// column that receives them.
const QString KatKurzF = QStringLiteral("KatKurz");
} // namespace

// ---------------------------------------------------------------------------

TPXMldAltKatForm::TPXMldAltKatForm(QWidget *owner, Table &map)
    : QDialog(owner), m_callerMap(map), m_map(std::make_unique<Table>()), m_kat(std::make_unique<Table>())
{
    setWindowTitle(QStringLiteral("Alternative Kategorien"));
    setProperty("HelpContext", 2016);
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("Läufer dieser Archiv-Kategorien werden in die Wettkampf-Kategorie "
                                           "gemeldet:"),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    AssignGrid = new TDWDBGrid(this);
    AssignGrid->setObjectName(QStringLiteral("AssignGrid"));
    hint->setBuddy(AssignGrid);
    layout->addWidget(AssignGrid, 1);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, EndOnAbort([this] { btn_OKClick(); }));
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    // The caller's map is copied into a memory table, so Cancel leaves the caller's table
    // untouched.
    m_map->setMemoryTable(ArchiveCatMapDef());
    m_kat->setTableName(QStringLiteral("Kat"));
    WKDaten().SetWKDatabase(*m_kat);
    QStringList shortNames;
    // On a database error the box is shown and the dialog is still built, with whatever short
    // names were read before the failure.
    try {
        m_map->open();
        CopyArchiveCatMap(m_callerMap, *m_map);
        m_kat->setIndexName(KatKurzF);
        m_kat->open();
        for (m_kat->first(); !m_kat->eof(); m_kat->next())
            shortNames << m_kat->fieldByName(KatKurzF).asString();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, m_kat->tableName());
    }
    AssignGrid->SetDataSet(m_map.get());
    AssignGrid->SetColumns({TDWColumn{QStringLiteral("ArKatKurz"), QStringLiteral("Archiv"), 90, true, true},
                            TDWColumn{KatKurzF, QStringLiteral("Wettkampf"), 90, true, false, shortNames}});
    // The width is the grid's total column width plus both frame edges and 24 pixels of spare, but
    // never less than the size hint.
    const int width = AssignGrid->GetTotalWidth() + 2 * AssignGrid->frameWidth() + 24;
    resize(qMax(width, sizeHint().width()), 420);
    // Only the height follows the list; the two columns keep their width.
    setFixedWidth(this->width());
}

// Both tables are closed with every error swallowed, so the destructor never throws.
TPXMldAltKatForm::~TPXMldAltKatForm()
{
    for (Table *t : {m_map.get(), m_kat.get()}) {
        try {
            t->close();
        } catch (...) {
        }
    }
}

// Puts the current cell into the competition column, on the current row or the first one. This
// happens only when that column exists and the list has rows.
void TPXMldAltKatForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    const int column = AssignGrid->FindColumn(KatKurzF);
    if (column >= 0 && AssignGrid->model()->rowCount() > 0)
        AssignGrid->setCurrentIndex(AssignGrid->model()->index(qMax(0, AssignGrid->currentIndex().row()), column));
    AssignGrid->setFocus();
}

// A cell edit that will not commit keeps the dialog open. A pending row is posted before the map
// is resolved and saved, and the caller's table is overwritten only after the save has succeeded.
// Any error is shown and the dialog stays open.
void TPXMldAltKatForm::btn_OKClick()
{
    if (AssignGrid->cellEditor() && !AssignGrid->commitCellEditor())
        return;
    try {
        if (m_map->state() != TableState::Browse)
            m_map->post();
        ResolveArchiveCatMap(*m_map, *m_kat);
        SaveArchiveCatMap(*m_map);
        CopyArchiveCatMap(*m_map, m_callerMap);
    } catch (const EngineError &e) {
        ShowDBISAMError(e, m_kat->tableName());
        return;
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), e.tableName());
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------

TOLMldDirClubArchivForm::TOLMldDirClubArchivForm(QWidget *owner, Table &club, Table &adress, Table &arClub,
                                                 Table &arAdress)
    : QDialog(owner), m_club(std::make_unique<Table>()), m_adress(std::make_unique<Table>()),
      m_arClub(std::make_unique<Table>()), m_arAdress(std::make_unique<Table>()),
      m_clubNumbers(std::make_unique<TDWDBAutoInc>()), m_adressNumbers(std::make_unique<TDWDBAutoInc>())
{
    setWindowTitle(QStringLiteral("Neuen Verein aus dem Archiv einfügen"));
    setProperty("HelpContext", 2017);
    auto *layout = new QVBoxLayout(this);
    auto *grid = new QGridLayout;
    auto *label = new QLabel(QStringLiteral("Verein"), this);
    fld_Club = new QComboBox(this);
    fld_Club->setObjectName(QStringLiteral("fld_Club"));
    fld_Club->setEditable(true);
    fld_Club->setInsertPolicy(QComboBox::NoInsert);
    label->setBuddy(fld_Club);
    grid->addWidget(label, 0, 0);
    grid->addWidget(fld_Club, 0, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, EndOnAbort([this] { btn_OKClick(); }));
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    // The dialog works on its own Table objects set up from the caller's ones. The caller's tables
    // are refreshed afterwards, in InsertClubFromArchiv.
    CloneTableSettings(club, *m_club);
    CloneTableSettings(adress, *m_adress);
    CloneTableSettings(arClub, *m_arClub);
    CloneTableSettings(arAdress, *m_arAdress);
    // The archive clubs fill the list in OrtAbk index order.
    m_arClub->setIndexName(QStringLiteral("OrtAbk"));
    m_club->setIndexName(QString());
    m_adress->setIndexName(QString());
    m_clubNumbers->SetDataSet(m_club.get());
    // New club numbers are drawn automatically unless the settings copy the archive's club
    // numbers.
    m_clubNumbers->Enabled = !WKDaten().appCfg().ArchiveCopyClubno;
    m_adressNumbers->SetDataSet(m_adress.get());
    // Tracks which table was being opened, so the error box names the one that failed.
    Table *current = m_club.get();
    try {
        for (Table *t : {m_club.get(), m_adress.get(), m_arClub.get(), m_arAdress.get()}) {
            current = t;
            t->open();
        }
        // The empty first entry carries -1, so leaving it selected counts as an incomplete entry.
        fld_Club->addItem(QString(), -1);
        for (m_arClub->first(); !m_arClub->eof(); m_arClub->next())
            fld_Club->addItem(ClubNameOrtAbk(*m_arClub), m_arClub->fieldByName(QStringLiteral("ClubNr")).asInteger());
        // Set only when all four tables have opened and the list is filled; OK does nothing
        // without it.
        m_open = true;
    } catch (const EngineError &e) {
        ShowDBISAMError(e, current->tableName());
    } catch (const DatabaseError &e) {
        ShowDBError(e.message(), current->tableName());
    }
    fld_Club->setCurrentIndex(0);
    resize(420, sizeHint().height());
}

TOLMldDirClubArchivForm::~TOLMldDirClubArchivForm()
{
    for (Table *t : {m_club.get(), m_adress.get(), m_arClub.get(), m_arAdress.get()}) {
        try {
            t->close();
        } catch (...) {
        }
    }
}

void TOLMldDirClubArchivForm::btn_OKClick()
{
    if (!m_open)
        return;
    // A typed text counts only when it names a club of the list.
    int index = fld_Club->currentIndex();
    const QString typed = fld_Club->currentText().trimmed();
    // Typing into the editable box can leave the text unlike the current item's text. The typed
    // text is then matched against the items ignoring case, so "X" finds an item "x", while text
    // that matches no item gives -1.
    if (index < 0 || fld_Club->itemText(index) != fld_Club->currentText())
        index = typed.isEmpty() ? -1 : fld_Club->findText(typed, Qt::MatchFixedString);
    const int archiveNr = index >= 0 ? fld_Club->itemData(index).toInt() : -1;
    if (archiveNr < 0) {
        ShowIncomplete(ControlCaption(fld_Club));
        fld_Club->setFocus();
        return;
    }
    // A negative result means the failure has already been shown, and the dialog stays open.
    const int nr = WKDaten().AddClubFromArchive(archiveNr, *m_club, *m_arAdress, *m_arClub, *m_adress);
    if (nr < 0)
        return; // the failure has been shown; the user may choose again or cancel
    m_clubNr = nr;
    accept();
}

// Every close other than accept cancels a pending insert or edit in the club and address tables,
// swallowing errors.
void TOLMldDirClubArchivForm::done(int result)
{
    if (result != QDialog::Accepted) {
        for (Table *t : {m_club.get(), m_adress.get()}) {
            try {
                if (t->active() && t->state() != TableState::Browse)
                    t->cancel();
            } catch (...) {
            }
        }
    }
    QDialog::done(result);
}

// Falls back to the active window as owner. It returns -1 when the tables did not open, on cancel,
// on a silent abort or after showing an engine error. On success it refreshes the caller's tables
// that are in browse state, so they see the new rows.
int InsertClubFromArchiv(Table &club, Table &adress, Table &arClub, Table &arAdress, QWidget *owner)
{
    try {
        TOLMldDirClubArchivForm dialog(owner ? owner : QApplication::activeWindow(), club, adress, arClub, arAdress);
        if (!dialog.TablesOpen() || dialog.exec() != QDialog::Accepted)
            return -1;
        for (Table *t : {&club, &adress}) {
            if (t->active() && t->state() == TableState::Browse)
                t->refresh();
        }
        return dialog.ClubNr();
    } catch (const SilentAbort &) {
        return -1;
    } catch (const EngineError &e) {
        ShowDBISAMError(e, club.tableName());
        return -1;
    }
}
