/*
 * Holds three modal dialogs over category tables. TSuchKatForm moves the caller's table to the
 * category that was typed or picked. TBereichKatForm lets the user mark categories in a selection
 * frame over its own Kat or ArKat table. TMoveKatForm picks the source and target category of a
 * merge. The short-name combos are filled by fillKatCombo through a separate Table, so the
 * caller's cursor keeps its position, index and filter. A table error is shown in a box, and the
 * dialog still opens.
 */
#include "entries/KatDialogs.h"

#include "controls/WindowUtil.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "shell/BerAuswFrame.h"
#include "controls/DialogHelp.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString KatNrF = QStringLiteral("KatNr");
const QString KatKurzF = QStringLiteral("KatKurz");

// Short names with their numbers, in short-name order, through a cursor of
// its own on the table of `like`.
void fillKatCombo(QComboBox *box, const Table &like, bool withEmpty)
{
    // A new Table takes the settings of like and then gets its own index and no filter, so every
    // category is listed whatever filter the caller's cursor has.
    Table list;
    CloneTableSettings(like, list);
    list.setIndexName(KatKurzF);
    list.clearFilter();
    list.open();
    // The blank first entry carries the data -1, which TMoveKatForm reads as "nothing chosen".
    if (withEmpty)
        box->addItem(QString(), -1);
    for (list.first(); !list.eof(); list.next())
        box->addItem(list.fieldByName(KatKurzF).asString(), list.fieldByName(KatNrF).asInteger());
    list.close();
}

} // namespace

// ---------------------------------------------------------------------------

TSuchKatForm::TSuchKatForm(QWidget *owner, Table &table)
    : QDialog(owner), m_table(table), m_byShortName(table.indexName() == KatKurzF)
{
    setWindowTitle(QStringLiteral("Suche Kategorie"));
    setProperty("HelpContext", 2071);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(m_byShortName ? QStringLiteral("Kurzbezeichnung der Kategorie")
                                              : QStringLiteral("Nummer der Kategorie"),
                                this);
    auto *inner = new QVBoxLayout(group);
    fld_KatNr = new TDWIntegerEdit(group);
    // Four digits cover numbers up to 9999.
    fld_KatNr->setTypingLimit(4);
    fld_KatNr->SetShowNull(true);
    fld_KatKurz = new QComboBox(group);
    fld_KatKurz->setEditable(true);
    // The box is editable but inserts nothing, so typed text is used as the search key as it is
    // and is never added to the list.
    fld_KatKurz->setInsertPolicy(QComboBox::NoInsert);
    fld_KatKurz->lineEdit()->setMaxLength(6);
    inner->addWidget(fld_KatNr);
    inner->addWidget(fld_KatKurz);
    layout->addWidget(group);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TSuchKatForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    // Only the box for the table's index order is shown; the hidden one still exists, but
    // btn_OKClick reads only the one matching m_byShortName.
    fld_KatNr->setVisible(!m_byShortName);
    fld_KatKurz->setVisible(m_byShortName);
    // An inactive or empty table has no record to preselect, so the boxes then start blank.
    const bool onRecord = table.active() && !table.isEmpty();
    if (m_byShortName) {
        // The second cursor uses the same table name: the archive database for ArKat in any letter
        // case, the competition database for every other name.
        m_list = std::make_unique<Table>();
        m_list->setTableName(table.tableName());
        if (table.tableName().compare(QLatin1String("ArKat"), Qt::CaseInsensitive) == 0)
            WKDaten().SetArchiveDatabase(*m_list);
        else
            WKDaten().SetWKDatabase(*m_list);
        // On a read error m_listOpen becomes false, and from then on OK does nothing, so only
        // Abbrechen closes the dialog.
        try {
            fillKatCombo(fld_KatKurz, *m_list, false);
        } catch (const EngineError &e) {
            ShowDBISAMError(e, m_list->tableName());
            m_listOpen = false;
        }
        // Preselects the short name of the record the caller's table stands on.
        if (onRecord)
            fld_KatKurz->setCurrentText(table.fieldByName(KatKurzF).asString());
    } else if (onRecord) {
        fld_KatNr->SetValue(table.fieldByName(KatNrF).asInteger());
    }
    resize(300, sizeHint().height());
}

TSuchKatForm::~TSuchKatForm() = default;

void TSuchKatForm::btn_OKClick()
{
    if (!m_listOpen)
        return;
    // Only the number edit is validated; a short name is searched for as typed, even when it is
    // empty.
    if (!m_byShortName && !fld_KatNr->Validate())
        return; // the edit has said what is wrong
    // The key's type follows the index: a string for KatKurz, an integer for the number order.
    const QVariant key = m_byShortName ? QVariant(fld_KatKurz->currentText()) : QVariant(fld_KatNr->Value());
    // findNearest searches the caller's table along its current index, which is the same index
    // that chose the key type in the constructor.
    m_table.findNearest({key});
    done(1);
}

// ---------------------------------------------------------------------------

TBereichKatForm::TBereichKatForm(QWidget *owner, bool archive) : QDialog(owner), m_kat(std::make_unique<Table>())
{
    setWindowTitle(QStringLiteral("Kategorien auswählen"));
    setProperty("HelpContext", 10110);
    auto *layout = new QVBoxLayout(this);
    fr_Kat = new TBerAuswFrame(this);
    layout->addWidget(fr_Kat);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TBereichKatForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    // ArKat when archive is set, otherwise Kat, each in its matching database.
    m_kat->setTableName(archive ? QStringLiteral("ArKat") : QStringLiteral("Kat"));
    if (archive)
        WKDaten().SetArchiveDatabase(*m_kat);
    else
        WKDaten().SetWKDatabase(*m_kat);
    fr_Kat->fld_Ausw->SetDataSet(m_kat.get());
    fr_Kat->fld_Ausw->SetColumns({TDWColumn{KatNrF, QStringLiteral("Nr"), 40},
                                  TDWColumn{KatKurzF, QStringLiteral("Kurz"), 80},
                                  TDWColumn{QStringLiteral("KatLang"), QStringLiteral("Lang"), 157}});
    fr_Kat->fld_AuswIndex->SetDataSet(m_kat.get());
    // Each caption is paired with an index name: "Nr" is the default index (empty name) and "Kurz"
    // is the KatKurz index.
    fr_Kat->fld_AuswIndex->SetIndexList({QStringLiteral("Nr"), QStringLiteral("Kurz")}, {QString(), KatKurzF});
    try {
        // Opened in number order with the index columns marked and every row selected, so pressing
        // OK without changes chooses all categories.
        m_kat->open();
        fr_Kat->fld_AuswIndex->SelectIndex(QString());
        fr_Kat->fld_Ausw->MarkIndexColumns();
        fr_Kat->fld_Ausw->SelectAll();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, m_kat->tableName());
    }
    resize(360, 400);
}

// m_kat is created in the constructor's initializer, so it is never null here.
TBereichKatForm::~TBereichKatForm() { m_kat->close(); }

void TBereichKatForm::showEvent(QShowEvent *event)
{
    // The refresh on every show lets categories added since construction appear; the count is
    // redrawn afterwards.
    if (m_kat->active())
        m_kat->refresh();
    fr_Kat->UpdateCount(true);
    QDialog::showEvent(event);
}

void TBereichKatForm::btn_OKClick()
{
    if (fr_Kat->fld_Ausw->SelectedRows().isEmpty()) {
        ShowError(QStringLiteral("Keine Kategorie ausgewählt"));
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------

TMoveKatForm::TMoveKatForm(QWidget *owner, Table &kat) : QDialog(owner)
{
    setWindowTitle(QStringLiteral("Kategorien zusammenlegen"));
    setProperty("HelpContext", 2072);
    auto *layout = new QVBoxLayout(this);
    auto *hint = new QLabel(QStringLiteral("Verschieben Sie die Teilnehmer aus der ersten in die zweite Kategorie"),
                            this);
    hint->setWordWrap(true);
    layout->addWidget(hint);
    auto *grid = new QGridLayout;
    fld_Von = new QComboBox(this);
    fld_Nach = new QComboBox(this);
    auto *von = new QLabel(QStringLiteral("Von"), this);
    auto *nach = new QLabel(QStringLiteral("Nach"), this);
    von->setBuddy(fld_Von);
    nach->setBuddy(fld_Nach);
    grid->addWidget(von, 0, 0);
    grid->addWidget(fld_Von, 0, 1);
    grid->addWidget(nach, 1, 0);
    grid->addWidget(fld_Nach, 1, 1);
    grid->setColumnStretch(1, 1);
    layout->addLayout(grid);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TMoveKatForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    try {
        // Both boxes are filled from the same table, each starting with the blank entry.
        fillKatCombo(fld_Von, kat, true);
        fillKatCombo(fld_Nach, kat, true);
    } catch (const EngineError &e) {
        ShowDBISAMError(e, kat.tableName());
    }
    resize(340, sizeHint().height());
}

TMoveKatForm::~TMoveKatForm() = default;

// currentData is invalid only when the box has no entries; on the blank entry it gives -1
// directly.
int TMoveKatForm::VonKatNr() const { return fld_Von->currentData().isValid() ? fld_Von->currentData().toInt() : -1; }
int TMoveKatForm::NachKatNr() const
{
    return fld_Nach->currentData().isValid() ? fld_Nach->currentData().toInt() : -1;
}

void TMoveKatForm::btn_OKClick()
{
    for (QComboBox *box : {fld_Von, fld_Nach}) {
        // A box that is empty or left on its blank entry (data -1) is reported through
        // ShowIncomplete and gets focus. The same category in both boxes passes this check.
        if (!box->currentData().isValid() || box->currentData().toInt() < 0) {
            ShowIncomplete(ControlCaption(box));
            box->setFocus();
            return;
        }
    }
    accept();
}
