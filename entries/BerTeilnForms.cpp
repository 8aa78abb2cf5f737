/*
 * Builds three report-range dialogs: the participant report (by categories, clubs or single
 * participants), the participant-count report (by categories or clubs) and the address report.
 * Each constructor lays out its widgets, creates Table cursors parented to the dialog, binds each
 * range frame's grid and index box to one table and hands the pairs to openFrames, which opens
 * them and chooses every row. showEvent re-reads the tables (recount) so the counts match the data
 * at each showing. The type radio buttons only switch which frame is visible, and OK checks just
 * that frame. The address dialog instead rebuilds an in-memory address table on each showing and
 * each type change.
 */
#include "entries/BerTeilnForms.h"

#include "entries/TeilnSearch.h"

#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWFieldEX.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableDefs.h"
#include "core/TableHelpers.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "shell/BerAuswFrame.h"
#include "controls/DialogHelp.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QVBoxLayout>

namespace {

// The grid's columns, plus two lists for the index box that pair up by position: captions[i] is
// offered for index name indexes[i].
struct FrameSetup
{
    QList<TDWColumn> columns;
    QStringList captions, indexes;
};

// The grid and the index box are both bound to the same table.
void bindFrame(TBerAuswFrame *frame, Table *table, const FrameSetup &s)
{
    frame->fld_Ausw->SetDataSet(table);
    frame->fld_Ausw->SetColumns(s.columns);
    frame->fld_AuswIndex->SetDataSet(table);
    frame->fld_AuswIndex->SetIndexList(s.captions, s.indexes);
}

// Opens the tables of a dialog and chooses every row; a table that cannot be
// opened is shown as an error and leaves its frame empty.
void openFrames(const QList<std::pair<TBerAuswFrame *, Table *>> &frames)
{
    // The try sits inside the loop, so a table that fails to open is reported and the remaining
    // frames are still opened and selected.
    for (const auto &[frame, table] : frames) {
        try {
            // A table that is already active is not reopened. This matters for AdressDB, which
            // fillAddresses has opened and filled before it calls this.
            if (!table->active())
                table->open();
            // A copy in memory is ordered by field names; it starts in entry order.
            if (table->isMemoryTable() && table->indexFields().isEmpty())
                frame->fld_AuswIndex->SelectIndex(QStringLiteral("IdNr"));
            else if (!table->isMemoryTable())
                frame->fld_AuswIndex->SelectIndex(table->indexName());
            // This runs after SelectIndex, so it follows the order that was just set. SelectAll
            // then gives each frame its starting state with every row chosen.
            frame->fld_Ausw->MarkIndexColumns();
            frame->fld_Ausw->SelectAll();
        } catch (const EngineError &e) {
            // The frame stays bound but has no chosen rows, so OK on this type is refused with its
            // message.
            ShowDBISAMError(e, table->tableName());
        }
    }
}

// Only active tables are refreshed, which skips one that failed to open. Every frame's count is
// updated either way.
void recount(const QList<std::pair<TBerAuswFrame *, Table *>> &frames)
{
    for (const auto &[frame, table] : frames) {
        if (table->active())
            table->refresh();
        frame->UpdateCount(true);
    }
}

// Used by the OK handlers. It looks only at the grid's chosen rows, not at the table's filter.
bool nothingChosen(TBerAuswFrame *frame) { return frame->fld_Ausw->SelectedRows().isEmpty(); }

// The table is parented to `owner`, so it lives as long as the dialog. It is only pointed at the
// archive or competition database here; openFrames opens it.
Table *newTable(QObject *owner, const QString &name, bool archive)
{
    auto *t = new Table(owner);
    t->setTableName(name);
    if (archive)
        WKDaten().SetArchiveDatabase(*t);
    else
        WKDaten().SetWKDatabase(*t);
    return t;
}

// Category frame: three columns and two orders, "Nr" mapped to the empty index name and "Kurz" to
// KatKurz.
FrameSetup katSetup()
{
    return {{TDWColumn{QStringLiteral("KatNr"), QStringLiteral("Nr"), 40},
             TDWColumn{QStringLiteral("KatKurz"), QStringLiteral("Kurz"), 80},
             TDWColumn{QStringLiteral("KatLang"), QStringLiteral("Lang"), 157}},
            {QStringLiteral("Nr"), QStringLiteral("Kurz")},
            {QString(), QStringLiteral("KatKurz")}};
}

// Club frame: four columns, ordered by club number (empty index name) or by place (OrtAbk).
FrameSetup clubSetup()
{
    return {{TDWColumn{QStringLiteral("ClubNr"), QStringLiteral("Nr"), 42},
             TDWColumn{QStringLiteral("Abk"), QStringLiteral("Abk."), 60},
             TDWColumn{QStringLiteral("Ort"), QStringLiteral("Ort"), 171},
             TDWColumn{QStringLiteral("Nat"), QStringLiteral("Nat."), 40}},
            {QStringLiteral("Club-Nr."), QStringLiteral("Ort")},
            {QString(), QStringLiteral("OrtAbk")}};
}

// Each button is parented to the group box and added to its row layout.
QRadioButton *radio(QWidget *parent, QLayout *layout, const QString &text)
{
    auto *rb = new QRadioButton(text, parent);
    layout->addWidget(rb);
    return rb;
}

} // namespace

// ---------------------------------------------------------------------------

TBereichPXTeilnForm::TBereichPXTeilnForm(QWidget *owner, int stage) : QDialog(owner), m_stage(stage)
{
    setWindowTitle(QStringLiteral("Bericht auswählen"));
    setProperty("HelpContext", 10110);
    auto *layout = new QVBoxLayout(this);
    auto *type = new QGroupBox(QStringLiteral("Berichts-Typ"), this);
    auto *typeRow = new QHBoxLayout(type);
    rb_TypKat = radio(type, typeRow, QStringLiteral("Kategorien"));
    rb_TypClub = radio(type, typeRow, QStringLiteral("Vereine"));
    rb_TypTeiln = radio(type, typeRow, QStringLiteral("Teilnehmer einzeln"));
    layout->addWidget(type);
    fr_Kat = new TBerAuswFrame(this);
    fr_Club = new TBerAuswFrame(this);
    fr_Teiln = new TBerAuswFrame(this);
    for (TBerAuswFrame *f : {fr_Kat, fr_Club, fr_Teiln})
        layout->addWidget(f, 1);
    grp_SubIndex = new QGroupBox(QStringLiteral("Teilnehmer sortiert nach"), this);
    auto *subRow = new QHBoxLayout(grp_SubIndex);
    fld_RptSubIndex = new TDWDBIndexCombobox(grp_SubIndex);
    subRow->addWidget(fld_RptSubIndex);
    layout->addWidget(grp_SubIndex);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TBereichPXTeilnForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(rb_TypKat, &QRadioButton::clicked, this, &TBereichPXTeilnForm::rb_TypKatClick);
    connect(rb_TypClub, &QRadioButton::clicked, this, &TBereichPXTeilnForm::rb_TypClubClick);
    connect(rb_TypTeiln, &QRadioButton::clicked, this, &TBereichPXTeilnForm::rb_TypTeilnClick);

    // SubTeilnDB is a second cursor on Teiln. Only fld_RptSubIndex uses it, so the order chosen
    // there is kept apart from the order of TeilnDB, which the participant frame shows.
    KatDB = newTable(this, QStringLiteral("Kat"), false);
    ClubDB = newTable(this, QStringLiteral("Club"), false);
    TeilnDB = newTable(this, QStringLiteral("Teiln"), false);
    SubTeilnDB = newTable(this, QStringLiteral("Teiln"), false);
    // The chip field name depends on the stage. It serves both as the grid column and as the index
    // name behind "Chip-Nr" in both index lists.
    const QString card = SIKartenFieldName(stage);
    bindFrame(fr_Kat, KatDB, katSetup());
    bindFrame(fr_Club, ClubDB, clubSetup());
    bindFrame(fr_Teiln, TeilnDB,
              {{TDWColumn{QStringLiteral("StartNr"), QStringLiteral("Startnr."), 46},
                TDWColumn{QStringLiteral("Name"), QStringLiteral("Name"), 114},
                TDWColumn{QStringLiteral("Vorname"), QStringLiteral("Vorname"), 90},
                TDWColumn{QStringLiteral("ClubNr"), QStringLiteral("Verein"), 134},
                TDWColumn{QStringLiteral("ClubIdNr"), QStringLiteral("Club-Id"), 49},
                TDWColumn{QStringLiteral("KatNr"), QStringLiteral("Kategorie"), 65},
                TDWColumn{card, QStringLiteral("Chip-Nr"), 62}},
               {QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."), QStringLiteral("Name"),
                QStringLiteral("Verein"), QStringLiteral("Kategorie"), QStringLiteral("Chip-Nr"),
                QStringLiteral("Verein/Name")},
               {QString(), QStringLiteral("StartNr"), QStringLiteral("Name"), QStringLiteral("ClubIdNr"),
                QStringLiteral("KatNr"), card, QStringLiteral("ClubNrName")}});
    fld_RptSubIndex->SetDataSet(SubTeilnDB);
    fld_RptSubIndex->SetIndexList({QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."),
                                   QStringLiteral("Name"), QStringLiteral("Chip-Nr"), QStringLiteral("Club_TIdNr")},
                                  {QString(), QStringLiteral("StartNr"), QStringLiteral("Name"), card,
                                   QStringLiteral("ClubIdNr")});
    // SubTeilnDB has no frame, so it is not in this list and is opened on its own in the try
    // below.
    openFrames({{fr_Kat, KatDB}, {fr_Club, ClubDB}, {fr_Teiln, TeilnDB}});
    try {
        SubTeilnDB->open();
        // Club and category columns show names, not numbers.
        ShowClubAndKatByName(this, *TeilnDB, ClubDB, KatDB);
    } catch (const EngineError &e) {
        // The try covers SubTeilnDB and the lookups of ShowClubAndKatByName, so the failing
        // table's name is taken from the error.
        ShowDBISAMError(e, e.tableName());
    }
    // setChecked does not emit QRadioButton::clicked, so the slot is called directly to show the
    // category frame and hide the others.
    rb_TypKat->setChecked(true);
    rb_TypKatClick();
    resize(560, 480);
}

TBereichPXTeilnForm::~TBereichPXTeilnForm() = default;

void TBereichPXTeilnForm::showEvent(QShowEvent *event)
{
    // The category, club and participant frames are recounted each time the dialog is shown.
    // SubTeilnDB is not among them.
    recount({{fr_Kat, KatDB}, {fr_Club, ClubDB}, {fr_Teiln, TeilnDB}});
    QDialog::showEvent(event);
}

// Both the category and club types keep grp_SubIndex visible. Only the single-participant type
// hides it, because there the participant frame's own order applies.
void TBereichPXTeilnForm::rb_TypKatClick()
{
    rb_TypKat->setChecked(true);
    fr_Kat->show();
    fr_Club->hide();
    fr_Teiln->hide();
    grp_SubIndex->show();
}

void TBereichPXTeilnForm::rb_TypClubClick()
{
    rb_TypClub->setChecked(true);
    fr_Club->show();
    fr_Kat->hide();
    fr_Teiln->hide();
    grp_SubIndex->show();
}

void TBereichPXTeilnForm::rb_TypTeilnClick()
{
    rb_TypTeiln->setChecked(true);
    fr_Teiln->show();
    fr_Kat->hide();
    fr_Club->hide();
    grp_SubIndex->hide();
}

// Both flags are rebuilt into the filters on every call, so turning one on keeps the other. With
// both on, TeilnDB gets two conditions (MietSIKarte true and ClubNr > 0), and ClubDB also gets
// ClubNr > 0.
void TBereichPXTeilnForm::applyTeilnFilter()
{
    QList<FilterCondition> teiln;
    if (m_rentedOnly)
        teiln << FilterCondition{QStringLiteral("MietSIKarte"), true};
    if (m_numberedClubsOnly)
        teiln << FilterCondition{QStringLiteral("ClubNr"), 0, FilterCondition::Greater};
    TeilnDB->setFilter(teiln);
    if (m_numberedClubsOnly)
        ClubDB->setFilter({FilterCondition{QStringLiteral("ClubNr"), 0, FilterCondition::Greater}});
    else
        ClubDB->clearFilter();
    // Only the club and participant frames are recounted, because the category table is never
    // filtered here.
    recount({{fr_Club, ClubDB}, {fr_Teiln, TeilnDB}});
}

void TBereichPXTeilnForm::SetRentedCardsOnly(bool on)
{
    m_rentedOnly = on;
    // The filter is applied and the counts are updated at once, not at the next showing.
    applyTeilnFilter();
}

void TBereichPXTeilnForm::SetNumberedClubsOnly(bool on)
{
    m_numberedClubsOnly = on;
    applyTeilnFilter();
}

// Only the frame of the checked type is tested, so rows chosen in hidden frames neither help nor
// hinder OK.
void TBereichPXTeilnForm::btn_OKClick()
{
    if (rb_TypKat->isChecked() && nothingChosen(fr_Kat))
        ShowError(QStringLiteral("Keine Kategorie ausgewählt"));
    else if (rb_TypClub->isChecked() && nothingChosen(fr_Club))
        ShowError(QStringLiteral("Kein Verein ausgewählt"));
    else if (rb_TypTeiln->isChecked() && nothingChosen(fr_Teiln))
        ShowError(QStringLiteral("Kein Teilnehmer ausgewählt"));
    else
        accept();
}

// ---------------------------------------------------------------------------

TBereichMeldungTzForm::TBereichMeldungTzForm(QWidget *owner, bool archive) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Bericht auswählen"));
    setProperty("HelpContext", 10110);
    auto *layout = new QVBoxLayout(this);
    auto *type = new QGroupBox(QStringLiteral("Berichts-Typ"), this);
    auto *typeRow = new QHBoxLayout(type);
    rb_TypKat = radio(type, typeRow, QStringLiteral("Kategorien"));
    rb_TypClub = radio(type, typeRow, QStringLiteral("Vereine"));
    layout->addWidget(type);
    fr_Kat = new TBerAuswFrame(this);
    fr_Club = new TBerAuswFrame(this);
    layout->addWidget(fr_Kat, 1);
    layout->addWidget(fr_Club, 1);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TBereichMeldungTzForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(rb_TypKat, &QRadioButton::clicked, this, &TBereichMeldungTzForm::rb_TypKatClick);
    connect(rb_TypClub, &QRadioButton::clicked, this, &TBereichMeldungTzForm::rb_TypClubClick);

    // With `archive` set, both the Ar-prefixed table names and the archive database are used.
    KatDB = newTable(this, archive ? QStringLiteral("ArKat") : QStringLiteral("Kat"), archive);
    ClubDB = newTable(this, archive ? QStringLiteral("ArClub") : QStringLiteral("Club"), archive);
    bindFrame(fr_Kat, KatDB, katSetup());
    bindFrame(fr_Club, ClubDB, clubSetup());
    openFrames({{fr_Kat, KatDB}, {fr_Club, ClubDB}});
    // Unlike in the participant dialog, rb_TypKatClick sets rb_TypKat's check itself, so no
    // setChecked is needed before it.
    rb_TypKatClick();
    resize(400, 440);
}

TBereichMeldungTzForm::~TBereichMeldungTzForm() = default;

void TBereichMeldungTzForm::showEvent(QShowEvent *event)
{
    recount({{fr_Kat, KatDB}, {fr_Club, ClubDB}});
    QDialog::showEvent(event);
}

void TBereichMeldungTzForm::rb_TypKatClick()
{
    rb_TypKat->setChecked(true);
    fr_Kat->show();
    fr_Club->hide();
}

void TBereichMeldungTzForm::rb_TypClubClick()
{
    rb_TypClub->setChecked(true);
    fr_Club->show();
    fr_Kat->hide();
}

void TBereichMeldungTzForm::btn_OKClick()
{
    if (rb_TypKat->isChecked() && nothingChosen(fr_Kat))
        ShowError(QStringLiteral("Keine Kategorie ausgewählt"));
    else if (rb_TypClub->isChecked() && nothingChosen(fr_Club))
        ShowError(QStringLiteral("Kein Verein ausgewählt"));
    else
        accept();
}

// ---------------------------------------------------------------------------

TBereichAdressForm::TBereichAdressForm(QWidget *owner, bool archive)
    : QDialog(owner), m_archive(archive), m_adress(archive ? QStringLiteral("ArAdress") : QStringLiteral("Adress")),
      m_club(archive ? QStringLiteral("ArClub") : QStringLiteral("Club")),
      m_teiln(archive ? QStringLiteral("ArTeiln") : QStringLiteral("Teiln"))
{
    setWindowTitle(QStringLiteral("Bericht auswählen"));
    setProperty("HelpContext", 10110);
    auto *layout = new QVBoxLayout(this);
    auto *type = new QGroupBox(QStringLiteral("Berichts-Typ"), this);
    auto *typeRow = new QHBoxLayout(type);
    rb_TypClub = radio(type, typeRow, QStringLiteral("Vereine"));
    rb_TypTeiln = radio(type, typeRow, archive ? QStringLiteral("Läufers") : QStringLiteral("Teilnehmer"));
    layout->addWidget(type);
    fr_Adressen = new TBerAuswFrame(this);
    layout->addWidget(fr_Adressen, 1);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TBereichAdressForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(rb_TypClub, &QRadioButton::clicked, this, &TBereichAdressForm::rb_TypClick);
    connect(rb_TypTeiln, &QRadioButton::clicked, this, &TBereichAdressForm::rb_TypClick);

    AdressDB = new Table(this);
    // The memory table takes the definition of the real address table, so its fields line up by
    // position with `source` in fillAddresses. The result of FindTableDef is dereferenced without
    // a check.
    AdressDB->setMemoryTable(*FindTableDef(m_adress));
    bindFrame(fr_Adressen, AdressDB,
              {{TDWColumn{QStringLiteral("Name"), QStringLiteral("Name"), 122},
                TDWColumn{QStringLiteral("PLZ"), QStringLiteral("PLZ"), 50},
                TDWColumn{QStringLiteral("Ort"), QStringLiteral("Ort"), 134}},
               {QStringLiteral("Eingabereihenfolge"), QStringLiteral("Name"), QStringLiteral("PLZ")},
               {QStringLiteral("IdNr"), QStringLiteral("Name"), QStringLiteral("PLZ")}});
    // Because index fields are set here, openFrames meets neither of its SelectIndex branches for
    // AdressDB and selects no index for it.
    AdressDB->setIndexFieldNames({QStringLiteral("IdNr")});
    // The club type is checked before the first fill, because fillAddresses picks the owner table
    // from rb_TypClub.
    rb_TypClub->setChecked(true);
    fillAddresses();
    resize(400, 440);
}

TBereichAdressForm::~TBereichAdressForm() = default;

// The addresses some participant (or some club, by its first address) points at.
void TBereichAdressForm::fillAddresses()
{
    // The wait cursor is restored after the catch block, so an EngineError does not leave it on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        QSet<qint64> used;
        // Local cursors, on the club or participant table (by type) and on the address table, each
        // pointed at the same database as the dialog.
        Table owners;
        owners.setTableName(rb_TypClub->isChecked() ? m_club : m_teiln);
        Table source;
        source.setTableName(m_adress);
        for (Table *t : {&owners, &source}) {
            if (m_archive)
                WKDaten().SetArchiveDatabase(*t);
            else
                WKDaten().SetWKDatabase(*t);
            t->openForBatch();
        }
        // Null links are skipped. The set collapses duplicates, so an address shared by several
        // owners is copied only once.
        owners.forEachBatchRow({QStringLiteral("AdressIdNr")}, [&used](const BatchRow &r) {
            if (!r.isNull(0))
                used.insert(r.integer(0));
        });
        // AdressDB is closed and opened again before the matching records are appended.
        AdressDB->close();
        AdressDB->open();
        source.refresh();
        // Each address record whose IdNr is in `used` is copied field by field by index i, which
        // relies on the shared table definition.
        for (source.first(); !source.eof(); source.next()) {
            if (!used.contains(source.fieldByName(QStringLiteral("IdNr")).asInteger()))
                continue;
            AdressDB->append();
            for (int i = 0; i < source.fieldCount(); ++i)
                AdressDB->field(i).setValue(source.field(i).value());
            AdressDB->post();
        }
        AdressDB->first();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
    }
    QApplication::restoreOverrideCursor();
    // Every copied address is chosen again. Because AdressDB is already active, openFrames does
    // not reopen it.
    openFrames({{fr_Adressen, AdressDB}});
    fr_Adressen->UpdateCount(true);
}

// The copy is rebuilt on every showing, so address links changed since the last report are picked
// up.
void TBereichAdressForm::showEvent(QShowEvent *event)
{
    fillAddresses();
    QDialog::showEvent(event);
}

// The old choice is cleared, then fillAddresses rebuilds the copy for the new type and chooses all
// of its rows again.
void TBereichAdressForm::rb_TypClick()
{
    fr_Adressen->fld_Ausw->UnselectAll();
    fillAddresses();
}

void TBereichAdressForm::btn_OKClick()
{
    if (nothingChosen(fr_Adressen)) {
        ShowError(QStringLiteral("Keine Adresse ausgewählt"));
        return;
    }
    accept();
}
