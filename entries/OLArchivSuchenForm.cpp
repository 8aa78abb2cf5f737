/*
 * Archive window: it browses the archive's runner table ArTeiln, shows category, club and address
 * texts beside it, and offers a quick search whose fields follow the grid's sort order. Enter, a
 * double click or the insert action emits runnerTaken; the owner does the taking. Open refuses an
 * empty archive before any window exists. AssignTables names the tables and binds them to the
 * archive database, OpenTables opens them and binds the field extensions, and InitForm then sets
 * the sort orders and the quick search. Which columns are visible is kept in m_view, read from and
 * written to the program INI under the form's section, while closing emits archiveClosed before
 * the base closes.
 */
#include "entries/OLArchivSuchenForm.h"

#include "entries/SuchTeilnForm.h"

#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWFieldEX.h"
#include "core/AppCfg.h"
#include "core/DWDBAutoInc.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "platform/DbError.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// The runner's address as its text with the name; typed text is refused.
class TAdressTextFieldEX : public TDWFieldEX
{
public:
    TAdressTextFieldEX(Table &adress, QObject *parent) : TDWFieldEX(parent), m_adress(adress) { ValidLength = 0; }
    QString GetText(const QVariant &value, bool) const override
    {
        // An invalid, null or negative id, or a closed address table, shows empty text without a
        // lookup.
        if (!value.isValid() || value.isNull() || value.toInt() < 0 || !m_adress.active())
            return {};
        // A failed lookup shows an empty cell instead of letting the exception leave the painting
        // code.
        try {
            return AddressTextById(value.toInt(), m_adress, true);
        } catch (const std::exception &) {
            return {};
        }
    }
    void SetText(Field &, const QString &) override { Abort(); }

private:
    Table &m_adress;
};

// Shown in the status bar by InitForm; miInsertMldClick clears it once a runner is taken.
const QString TakeHint = QStringLiteral("<Enter>, <Doppelklick>: Läufer in den Wettkampf eintragen");

} // namespace

TOLArchivSuchenForm::TOLArchivSuchenForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Archiv"));
    HelpContext = 2015;
    WorkPanel->resize(640, 380);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    pnl_QuickSearch = new QWidget(WorkPanel);
    pnl_QuickSearch->setObjectName(QStringLiteral("pnl_QuickSearch"));
    auto *row = new QHBoxLayout(pnl_QuickSearch);
    row->setContentsMargins(4, 2, 4, 2);
    lbl_QuickSearch = new QLabel(QStringLiteral("Schnellsuche"), pnl_QuickSearch);
    fld_QuickSearch = new QLineEdit(pnl_QuickSearch);
    fld_QuickSearch->setObjectName(QStringLiteral("fld_QuickSearch"));
    // 24 is also the length indexChanged restores for every order but card and DBIdNr.
    fld_QuickSearch->setMaxLength(24);
    fld_QuickSearchVorname = new QLineEdit(pnl_QuickSearch);
    fld_QuickSearchVorname->setObjectName(QStringLiteral("fld_QuickSearchVorname"));
    fld_QuickSearchVorname->setMaxLength(16);
    fld_QuickSearchVorname->setToolTip(QStringLiteral("Vorname"));
    lbl_QuickSearch->setBuddy(fld_QuickSearch);
    row->addWidget(lbl_QuickSearch);
    row->addWidget(fld_QuickSearch, 2);
    row->addWidget(fld_QuickSearchVorname, 1);
    layout->addWidget(pnl_QuickSearch);

    ChildDBGrid = new TDWDBGrid(WorkPanel);
    ChildDBGrid->setObjectName(QStringLiteral("ChildDBGrid"));
    layout->addWidget(ChildDBGrid);

    ArchivKatDB = new Table(this);
    ArchivKatDB->setObjectName(QStringLiteral("ArchivKatDB"));
    ArchivClubDB = new Table(this);
    ArchivClubDB->setObjectName(QStringLiteral("ArchivClubDB"));
    ArchivAdressDB = new Table(this);
    ArchivAdressDB->setObjectName(QStringLiteral("ArchivAdressDB"));
    // A runner typed into the archive gets the next free number.
    (new TDWDBAutoInc(this))->SetDataSet(ChildDB);

    // Both fields run the same search; m_searching suppresses it while the form itself sets their
    // text.
    connect(fld_QuickSearch, &QLineEdit::textChanged, this, [this] { fld_QuickSearchChange(); });
    connect(fld_QuickSearchVorname, &QLineEdit::textChanged, this, [this] { fld_QuickSearchChange(); });
    // The viewport is filtered as well because it, not the grid, receives the double click.
    for (QWidget *w : {static_cast<QWidget *>(fld_QuickSearch), static_cast<QWidget *>(fld_QuickSearchVorname),
                       static_cast<QWidget *>(ChildDBGrid), ChildDBGrid->viewport()})
        w->installEventFilter(this);
    connect(fld_indexname, &TDWDBIndexCombobox::IndexChanged, this, [this] { indexChanged(); });

    miInsertMld = new QAction(QStringLiteral("Einfügen in Wettkampf"), this);
    miInsertMld->setObjectName(QStringLiteral("miInsertMld"));
    // The new action goes first in the menu; after that insert index 1 is the old first action, so
    // the separator follows the new entry.
    miBearbeiten->insertAction(miBearbeiten->actions().value(0), miInsertMld);
    miBearbeiten->insertSeparator(miBearbeiten->actions().value(1));
    connect(miInsertMld, &QAction::triggered, this, EndOnAbort([this] { miInsertMldClick(); }));
    tbinsertMld = new QAction(style()->standardIcon(QStyle::SP_ArrowRight), QStringLiteral("Teilnehmer in die Meldung übernehmen"),
                              this);
    tbinsertMld->setObjectName(QStringLiteral("tbinsertMld"));
    tbinsertMld->setToolTip(tbinsertMld->text());
    mntb_bearbeiten->insertAction(mntb_bearbeiten->actions().value(0), tbinsertMld);
    // The toolbar button only triggers the menu action, so both run the same handler.
    connect(tbinsertMld, &QAction::triggered, miInsertMld, &QAction::trigger);

    QAction *before = miView->actions().value(0);
    // One checkable action per view item, named "miShow" plus the item's key without its first
    // four characters; i is captured by value for the handler.
    for (int i = 0; i < ArchivViewItemCount; ++i) {
        auto *a = new QAction(QLatin1String(ArchivViewItems()[size_t(i)].caption), miView);
        a->setObjectName(QStringLiteral("miShow%1").arg(QLatin1String(ArchivViewItems()[size_t(i)].key).mid(4)));
        a->setCheckable(true);
        miView->insertAction(before, a);
        connect(a, &QAction::triggered, this, [this, i] { ShowViewColumnClick(i); });
        miShowItems << a;
    }

    miSuchen->setText(QStringLiteral("Läufer suchen"));
    UseGridNavigation(QStringLiteral("Suchen"), QStringLiteral("Neuer Läufer"),
                      QStringLiteral("Läufer löschen"));
}

TOLArchivSuchenForm::~TOLArchivSuchenForm() = default;

TOLArchivSuchenForm *TOLArchivSuchenForm::Open(QWidget *owner, IMainFormUtil *mainFormUtil)
{
    // A temporary table of ArTeiln is opened and closed here, so an empty or unreadable archive
    // never creates the form.
    bool empty = true;
    try {
        Table runners;
        runners.setTableName(QStringLiteral("ArTeiln"));
        WKDaten().SetArchiveDatabase(runners);
        runners.open();
        empty = runners.isEmpty();
        runners.close();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, QStringLiteral("ArTeiln"));
        return nullptr;
    }
    if (empty) {
        ShowError(QStringLiteral("Das Archiv ist leer."));
        return nullptr;
    }
    try {
        return TChildFormAllg::Create<TOLArchivSuchenForm>(owner, mainFormUtil);
    } catch (const SilentAbort &) {
        return nullptr;
    }
}

void TOLArchivSuchenForm::InitWindowBounds()
{
    TChildForm::InitWindowBounds();
    // Never exactly over the owner: the entry window stays visible beside it.
    if (QWidget *owner = parentWidget()) {
        const QRect o = owner->geometry();
        QPoint p = pos();
        // Moved only on an axis where it lies exactly on the owner's corner: 60 pixels right, 30
        // down.
        if (p.x() == o.x())
            p.rx() += 60;
        if (p.y() == o.y())
            p.ry() += 30;
        move(p);
        WorkRect = Bounds(); // the work mode shows the window there
    }
}

void TOLArchivSuchenForm::AssignTables()
{
    WorkGrid = ChildDBGrid;
    // ChildDB and RptDB both read ArTeiln; all five tables then go to the archive database, not
    // the competition's.
    for (Table *t : {ChildDB, RptDB})
        t->setTableName(QStringLiteral("ArTeiln"));
    ArchivKatDB->setTableName(QStringLiteral("ArKat"));
    ArchivClubDB->setTableName(QStringLiteral("ArClub"));
    ArchivAdressDB->setTableName(QStringLiteral("ArAdress"));
    for (Table *t : {ChildDB, RptDB, ArchivKatDB, ArchivClubDB, ArchivAdressDB})
        WKDaten().SetArchiveDatabase(*t);

    ChildDBGrid->SetDataSet(ChildDB);
    ChildDBGrid->SetColumns({
        TDWColumn{QStringLiteral("DBIdNr"), QStringLiteral("Db Id"), 55},
        TDWColumn{QStringLiteral("Name"), QStringLiteral("Nachname"), 99},
        TDWColumn{QStringLiteral("Vorname"), QStringLiteral("Vorname"), 80},
        TDWColumn{QStringLiteral("Jgg"), QStringLiteral("Jgg"), 40},
        TDWColumn{QStringLiteral("Maennlich"), QStringLiteral("Geschlecht"), 72},
        TDWColumn{QStringLiteral("ClubNr"), QStringLiteral("Verein"), 138},
        TDWColumn{QStringLiteral("ClubIdNr"), MLTranslate(QStringLiteral("Club_TIdNr")), 64},
        TDWColumn{QStringLiteral("KatNr"), QStringLiteral("Kategorie"), 64},
        TDWColumn{QStringLiteral("SIKartenNr"), QStringLiteral("SI-Karte"), CardNoColumnWidth(*ChildDBGrid)},
        TDWColumn{QStringLiteral("AdressIdNr"), QStringLiteral("Adresse"), 208, true, true},
        TDWColumn{QStringLiteral("Text1"), MLTranslate(QStringLiteral("Text1")), 64},
        TDWColumn{QStringLiteral("Text2"), MLTranslate(QStringLiteral("Text2")), 64},
        TDWColumn{QStringLiteral("Text3"), MLTranslate(QStringLiteral("Text3")), 64},
        TDWColumn{QStringLiteral("Num1"), MLTranslate(QStringLiteral("Num1")), 35},
        TDWColumn{QStringLiteral("Num2"), MLTranslate(QStringLiteral("Num2")), 38},
        TDWColumn{QStringLiteral("Num3"), MLTranslate(QStringLiteral("Num3")), 36},
    });
}

void TOLArchivSuchenForm::OpenTables()
{
    // Sort orders are set before opening so that the club and category lookups start in them.
    ArchivKatDB->setIndexName(QStringLiteral("KatKurz"));
    ArchivClubDB->setIndexName(QStringLiteral("OrtAbk"));
    for (Table *t : {ArchivKatDB, ArchivClubDB, ArchivAdressDB, ChildDB, RptDB})
        OpenTable(*t);
    // An empty archive shows the error, then Abort ends the opening.
    if (ChildDB->isEmpty()) {
        ShowError(QStringLiteral("Das Archiv ist leer."));
        Abort();
    }
    // Bound only after opening, since each extension takes a field of ChildDB by name.
    bindFieldExtensions();
}

void TOLArchivSuchenForm::bindFieldExtensions()
{
    const auto field = [this](const char *name) { return &ChildDB->fieldByName(QLatin1String(name)); };
    m_clubEx = new TDWFieldEXClub(this);
    m_clubEx->SetRefTable(ArchivClubDB);
    m_clubEx->SetField(field("ClubNr"));
    m_katEx = new TDWFieldEXKatKurz(this);
    m_katEx->SetRefTable(ArchivKatDB);
    m_katEx->SetField(field("KatNr"));
    auto *sex = new TDWFieldEXBoolean(this);
    // One character for the sex, shown as the translated male and female texts.
    sex->ValidLength = 1;
    sex->SetTxTrue(MLTranslate(QStringLiteral("M_Male")));
    sex->SetTxFalse(MLTranslate(QStringLiteral("W_Female")));
    sex->SetField(field("Maennlich"));
    (new TAdressTextFieldEX(*ArchivAdressDB, this))->SetField(field("AdressIdNr"));
    (new TDWFieldEXJgg(this))->SetField(field("Jgg"));
    // Each of these integer columns takes up to 9 digits and shows nothing for null.
    for (const char *name : {"SIKartenNr", "ClubIdNr", "Num1", "Num2", "Num3"}) {
        auto *ex = new TDWFieldEXInteger(this);
        ex->ValidLength = 9;
        ex->ShowNull = false;
        ex->SetField(field(name));
    }
}

void TOLArchivSuchenForm::InitForm()
{
    // Captions pair with index names by position; the empty name is the entry order.
    fld_indexname->SetIndexList({QStringLiteral("Eingabereihenfolge"), QStringLiteral("Datenbank Id"),
                                 QStringLiteral("Name"), QStringLiteral("Verein"), QStringLiteral("Kategorie"),
                                 QStringLiteral("SI-Karte"), QStringLiteral("Verein/Name")},
                                {QString(), QStringLiteral("DBIdNr"), QStringLiteral("Name"),
                                 QStringLiteral("ClubIdNr"), QStringLiteral("KatNr"), QStringLiteral("SIKartenNr"),
                                 QStringLiteral("ClubNrName")});
    TChildForm::InitForm();
    // Set again after the base InitForm, so this value is the one that stands.
    HelpContext = 2015;
    DeletePrompt = QStringLiteral("Läufer wirklich löschen?");
    // The club and category extensions are tied to their grid columns only now, after the base
    // InitForm.
    m_clubEx->AttachToGrid(ChildDBGrid, QStringLiteral("ClubNr"));
    m_katEx->AttachToGrid(ChildDBGrid, QStringLiteral("KatNr"));
    // Enter takes the runner; storing an edited runner goes by the button.
    miPost->setShortcuts({});
    // Sets the quick-search panel for the order the grid starts with.
    indexChanged();
    SetStatusText(TakeHint);
}

void TOLArchivSuchenForm::CloseTables()
{
    // Each close has its own try, so one failing table neither stops the others nor the
    // archiveClosed signal.
    for (Table *t : {ArchivKatDB, ArchivClubDB, ArchivAdressDB, ChildDB, RptDB}) {
        try {
            t->close();
        } catch (...) {
        }
    }
    emit archiveClosed();
    TChildForm::CloseTables();
}

void TOLArchivSuchenForm::SaveGridLayout()
{
    TChildForm::SaveGridLayout();
    // The INI is opened for each save; UpdateFile writes the view options to disk.
    IniFile ini(AppCfg().IniName);
    m_view.Write(ini, SectionName());
    ini.UpdateFile();
}

void TOLArchivSuchenForm::LoadGridLayout()
{
    TChildForm::LoadGridLayout();
    const IniFile ini(AppCfg().IniName);
    // Read after the base layout and applied at once, so menu checks and columns agree with the
    // stored options.
    m_view.Read(ini, SectionName());
    applyViewOptions();
}

void TOLArchivSuchenForm::ResetGridLayout()
{
    TChildForm::ResetGridLayout();
    emit layoutReset();
}

void TOLArchivSuchenForm::applyViewOptions()
{
    for (int i = 0; i < ArchivViewItemCount; ++i) {
        // The guard skips a menu check that has no action while the column visibility is still
        // set.
        const bool on = m_view.show[size_t(i)];
        if (i < miShowItems.size())
            miShowItems[i]->setChecked(on);
        ChildDBGrid->SetColumnVisible(QLatin1String(ArchivViewItems()[size_t(i)].field), on);
    }
}

void TOLArchivSuchenForm::ShowViewColumnClick(int item)
{
    // An item outside the view items is ignored.
    if (item < 0 || item >= ArchivViewItemCount)
        return;
    bool &option = m_view.show[size_t(item)];
    ToggleGridColumn(miShowItems[item], option, QLatin1String(ArchivViewItems()[size_t(item)].field));
}

void TOLArchivSuchenForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // Taking a runner needs an open, non-empty table in browse state; while a row is edited or
    // inserted both actions are off.
    const bool browse = ChildDB->active() && ChildDB->state() == TableState::Browse && !ChildDB->isEmpty();
    miInsertMld->setEnabled(browse);
    tbinsertMld->setEnabled(browse);
}

ArchivQuickSearch TOLArchivSuchenForm::quickSearch() const
{
    // A closed table gives no quick search, which hides the panel.
    return ChildDB->active() ? QuickSearchOf(ChildDB->indexName()) : ArchivQuickSearch::None;
}

void TOLArchivSuchenForm::indexChanged()
{
    const ArchivQuickSearch kind = quickSearch();
    pnl_QuickSearch->setVisible(kind != ArchivQuickSearch::None);
    fld_QuickSearchVorname->setVisible(kind == ArchivQuickSearch::Name);
    // m_searching keeps the clear from running a search through textChanged.
    m_searching = true;
    fld_QuickSearchVorname->clear();
    m_searching = false;
    // Card numbers take 9 characters, DBIdNr 20, every other order 24.
    if (kind == ArchivQuickSearch::SIKartenNr)
        fld_QuickSearch->setMaxLength(9);
    else if (kind == ArchivQuickSearch::DBIdNr)
        fld_QuickSearch->setMaxLength(20);
    else
        fld_QuickSearch->setMaxLength(24);
}

void TOLArchivSuchenForm::fld_QuickSearchChange()
{
    // Nothing is searched while the form sets the text, while the panel is hidden, while the table
    // is closed or while a row is edited.
    if (m_searching || !pnl_QuickSearch->isVisibleTo(this) || !ChildDB->active()
        || ChildDB->state() != TableState::Browse)
        return;
    try {
        // An engine error is shown here rather than leaving the text-change handler.
        RunQuickSearch(*ChildDB, quickSearch(), fld_QuickSearch->text(), fld_QuickSearchVorname->text());
    } catch (const EngineError &e) {
        ShowDBISAMError(e, ChildDB->tableName());
    }
}

void TOLArchivSuchenForm::fld_QuickSearchVornameEnter()
{
    if (!ChildDB->active() || ChildDB->isEmpty())
        return;
    m_searching = true;
    // Entering the first-name field copies the current runner's surname into the name field;
    // m_searching keeps that copy from starting a search.
    fld_QuickSearch->setText(ChildDB->fieldByName(QStringLiteral("Name")).asString());
    m_searching = false;
}

void TOLArchivSuchenForm::miInsertMldClick()
{
    if (!ChildDB->active() || ChildDB->isEmpty() || ChildDB->state() != TableState::Browse)
        return;
    // The form only emits runnerTaken; the receiver enters the runner into the competition.
    StatusBar->clearMessage();
    emit runnerTaken();
}

void TOLArchivSuchenForm::FocusForm()
{
    activateWindow();
    if (pnl_QuickSearch->isVisibleTo(this)) {
        fld_QuickSearch->setFocus();
        fld_QuickSearch->selectAll();
    } else {
        ChildDBGrid->setFocus();
    }
}

void TOLArchivSuchenForm::miSuchenClick()
{
    {
        // The dialog lives in its own scope and is destroyed before the focus returns to the grid;
        // it is given the archive's category, club and runner tables.
        TSuchTeilnForm dialog(this, -1, *ArchivKatDB, *ArchivClubDB, *ChildDB);
        dialog.exec();
    }
    ChildDBGrid->setFocus();
}

bool TOLArchivSuchenForm::eventFilter(QObject *watched, QEvent *event)
{
    const bool inSearch = watched == fld_QuickSearch || watched == fld_QuickSearchVorname;
    // The first-name field gets the current surname each time it gains focus; the event still goes
    // on to the base filter.
    if (event->type() == QEvent::FocusIn && watched == fld_QuickSearchVorname) {
        fld_QuickSearchVornameEnter();
    } else if (event->type() == QEvent::MouseButtonDblClick && watched == ChildDBGrid->viewport()) {
        // Outside browse state the double click is not consumed and reaches the grid.
        if (ChildDB->active() && ChildDB->state() == TableState::Browse) {
            try {
                miInsertMldClick();
            } catch (const SilentAbort &) {
            }
            return true;
        }
    } else if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const int k = key->key();
        // F4 sends the focus back to the owner window: through its FocusForm when it is a child
        // form, otherwise by activating it.
        if (k == Qt::Key_F4 && (inSearch || watched == ChildDBGrid)) {
            if (auto *owner = qobject_cast<TChildFormAllg *>(parentWidget()))
                owner->FocusForm();
            else if (parentWidget())
                parentWidget()->activateWindow();
            return true;
        }
        // Only a bare Enter takes a runner; in the grid not while a cell editor is open or a row
        // is edited, so Enter then still reaches the editor.
        if ((k == Qt::Key_Return || k == Qt::Key_Enter) && key->modifiers() == Qt::NoModifier) {
            const bool gridBrowsing = watched == ChildDBGrid && !ChildDBGrid->cellEditor()
                                      && ChildDB->state() == TableState::Browse;
            if (inSearch || gridBrowsing) {
                try {
                    miInsertMldClick();
                } catch (const SilentAbort &) {
                }
                return true;
            }
        }
        // Paging and arrow keys in a search field only move the focus to the grid; the key itself
        // is consumed.
        if (inSearch && (k == Qt::Key_PageUp || k == Qt::Key_PageDown || k == Qt::Key_Up || k == Qt::Key_Down)) {
            ChildDBGrid->setFocus();
            return true;
        }
    }
    return TChildForm::eventFilter(watched, event);
}
