/*
 * Base dialog for picking report groups of one stage. It creates its tables itself, parents them
 * to the dialog and keeps them in m_tables. openTables opens them and adds the name and number
 * editors. bindGroupFrames and bindTeilnFrame attach each table to a selection frame and register
 * the pairs in m_frames, which chooseAllRows and refreshFrames then walk. chosenNumbers turns a
 * frame's marked rows into field values. m_creating stops the category-type boxes from selecting
 * categories while the code itself fills them.
 */
#include "entries/BerGruppenForm.h"

#include "entries/KatRules.h"

#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWFieldEX.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/DbError.h"
#include "platform/Table.h"
#include "shell/BerAuswFrame.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>

#include <algorithm>

namespace {

const QString KatNrF = QStringLiteral("KatNr");
// Rows with this category number are filtered out of the category and both participant lists.
constexpr int ReserveKat = 11000;

} // namespace

TBereichGruppenForm::TBereichGruppenForm(QWidget *owner, const char *objectName, int stage) : QDialog(owner)
{
    setObjectName(QLatin1String(objectName));
    setWindowTitle(QStringLiteral("Bericht auswählen"));
    setProperty("HelpContext", 10110);
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint | Qt::MSWindowsFixedSizeDialogHint);
    SetEtappe(stage);

    KatDB = newTable("KatDB", QStringLiteral("Kat"));
    ClubDB = newTable("ClubDB", QStringLiteral("Club"));
    TeilnDB = newTable("TeilnDB", QStringLiteral("Teiln"));
    SubTeilnDB = newTable("SubTeilnDB", QStringLiteral("Teiln"));
    BahnenDB = newTable("BahnenDB", QStringLiteral("Bahnen"));
    // Only Kat and the two Teiln cursors get the filter; clubs and courses are not filtered.
    const QList<FilterCondition> noReserve{FilterCondition{KatNrF, ReserveKat, FilterCondition::NotEqual}};
    for (Table *t : {KatDB, TeilnDB, SubTeilnDB})
        t->setFilter(noReserve);
}

TBereichGruppenForm::~TBereichGruppenForm()
{
    // The tables are children of the dialog, so Qt deletes them; here they are only closed.
    for (Table *t : std::as_const(m_tables))
        t->close();
}

void TBereichGruppenForm::SetEtappe(int stage)
{
    // The stage is clamped: 0 becomes 1, and anything above MaxStages becomes MaxStages.
    m_stage = std::clamp(stage, 1, TPXWKCfg::MaxStages);
    m_stageDigit = QString::number(m_stage);
}

Table *TBereichGruppenForm::newTable(const char *objectName, const QString &table)
{
    auto *t = new Table(this);
    t->setObjectName(QLatin1String(objectName));
    t->setTableName(table);
    // Each database table is pointed at the open competition before it is registered.
    WKDaten().SetWKDatabase(*t);
    m_tables << t;
    return t;
}

Table *TBereichGruppenForm::newMemoryTable(const char *objectName, const TableDef &def)
{
    auto *t = new Table(this);
    t->setObjectName(QLatin1String(objectName));
    t->setMemoryTable(def);
    m_tables << t;
    return t;
}

void TBereichGruppenForm::openTables(Table *clubNames, const std::function<void()> &more)
{
    try {
        // Only closed tables are opened, so calling this again does no harm. An engine error is
        // shown once and skips the rest, including `more`.
        for (Table *t : std::as_const(m_tables))
            if (!t->active())
                t->open();
        ShowClubAndKatByName(this, *TeilnDB, clubNames, KatDB);
        for (const char *name : {"StartNr", "ClubIdNr"}) {
            // The editors are children of the dialog and are bound only to the StartNr and
            // ClubIdNr fields.
            auto *ex = new TDWFieldEXInteger(this);
            ex->ValidLength = 5;
            ex->ShowNull = false;
            ex->SetNegativErlaubt(false);
            ex->SetField(&TeilnDB->fieldByName(QLatin1String(name)));
        }
        if (more)
            more();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
    }
}

QGroupBox *TBereichGruppenForm::makeKatTypGroup(QWidget *parent)
{
    auto *group = new QGroupBox(MLTranslate(QStringLiteral("Cat_type")), parent);
    auto *grid = new QGridLayout(group);
    rb_KatTyp1 = new QRadioButton(MLTranslate(QStringLiteral("Cat_Type1")), group);
    rb_KatTyp2 = new QRadioButton(MLTranslate(QStringLiteral("Cat_Type2")), group);
    fld_KatTyp1 = new QComboBox(group);
    fld_KatTyp2 = new QComboBox(group);
    grid->addWidget(rb_KatTyp1, 0, 0);
    grid->addWidget(fld_KatTyp1, 0, 1);
    grid->addWidget(rb_KatTyp2, 1, 0);
    grid->addWidget(fld_KatTyp2, 1, 1);
    for (QRadioButton *rb : {rb_KatTyp1, rb_KatTyp2})
        connect(rb, &QRadioButton::clicked, this, &TBereichGruppenForm::rb_KatTypClick);
    // Filling the boxes is no choice of the user's.
    for (QComboBox *c : {fld_KatTyp1, fld_KatTyp2})
        connect(c, &QComboBox::currentIndexChanged, this, [this] {
            // Index changes caused by chooseAllRows are ignored.
            if (!m_creating)
                SelectKatByTyp();
        });
    rb_KatTyp1->setChecked(true);
    fld_KatTyp2->setEnabled(false);
    return group;
}

void TBereichGruppenForm::rb_KatTypClick()
{
    // Only the combo box of the checked type takes input; the selection is then redone for it.
    fld_KatTyp1->setEnabled(rb_KatTyp1->isChecked());
    fld_KatTyp2->setEnabled(rb_KatTyp2->isChecked());
    SelectKatByTyp();
}

void TBereichGruppenForm::SelectKatByTyp()
{
    const bool first = rb_KatTyp1->isChecked();
    fr_Kat->ChooseCategoriesOfType(*KatDB, first, first ? *fld_KatTyp1 : *fld_KatTyp2);
}

void TBereichGruppenForm::bindFrame(TBerAuswFrame *frame, Table *table, const QList<TDWColumn> &columns,
                                    const QStringList &captions, const QStringList &indexes)
{
    frame->fld_Ausw->SetDataSet(table);
    frame->fld_Ausw->SetColumns(columns);
    frame->fld_AuswIndex->SetDataSet(table);
    // Without captions the index choice is hidden, and the frame keeps its table's order.
    if (captions.isEmpty())
        frame->fld_AuswIndex->hide();
    else
        frame->fld_AuswIndex->SetIndexList(captions, indexes);
}

void TBereichGruppenForm::addFrame(TBerAuswFrame *frame, Table *table) { m_frames.append({frame, table}); }

void TBereichGruppenForm::bindGroupFrames(int clubNrWidth)
{
    bindFrame(fr_Kat, KatDB,
              {TDWColumn{KatNrF, QStringLiteral("Nr"), 40}, TDWColumn{QStringLiteral("KatKurz"), QStringLiteral("Kurz"), 70},
               TDWColumn{QStringLiteral("KatLang"), QStringLiteral("Lang"), 150}},
              {QStringLiteral("Nr"), QStringLiteral("Kurz")}, {QString(), QStringLiteral("KatKurz")});
    bindFrame(fr_Club, ClubDB,
              {TDWColumn{QStringLiteral("ClubNr"), QStringLiteral("Nr"), clubNrWidth},
               TDWColumn{QStringLiteral("Abk"), QStringLiteral("Abk"), 60},
               TDWColumn{QStringLiteral("Ort"), QStringLiteral("Ort"), 160},
               TDWColumn{QStringLiteral("Nat"), QStringLiteral("Nat"), 40}},
              {QStringLiteral("Club-Nr."), QStringLiteral("Ort")}, {QString(), QStringLiteral("OrtAbk")});
    bindFrame(fr_Bahnen, BahnenDB,
              {TDWColumn{QStringLiteral("BahnNr"), QStringLiteral("Nr"), 40},
               TDWColumn{QStringLiteral("Bez"), QStringLiteral("Bezeichnung"), 220}},
              {QStringLiteral("Nr")}, {QString()});
    // fr_Teiln is registered here too, though bindTeilnFrame binds it. The order sets the order
    // chooseAllRows and refreshFrames follow.
    for (const auto &[frame, table] : {std::pair{fr_Kat, KatDB}, std::pair{fr_Club, ClubDB},
                                       std::pair{fr_Teiln, TeilnDB}, std::pair{fr_Bahnen, BahnenDB}})
        addFrame(frame, table);
}

void TBereichGruppenForm::bindTeilnFrame(const QList<TDWColumn> &columns, const QStringList &captions,
                                         const QStringList &indexes, int nameColumn)
{
    bindFrame(fr_Teiln, TeilnDB, columns, captions, indexes);
    // Only the name column is computed, from surname and first name in NameLayout. The other
    // columns get an empty text, and so does any column while the table is closed. valueAt counts
    // rows from 1, hence row + 1.
    fr_Teiln->fld_Ausw->tableModel()->cellText = [this, nameColumn](int row, int column) -> QString {
        if (column != nameColumn || !TeilnDB->active())
            return {};
        const int name = TeilnDB->fieldIndex(QStringLiteral("Name"));
        const int vorname = TeilnDB->fieldIndex(QStringLiteral("Vorname"));
        return PersonName(TeilnDB->valueAt(row + 1, name).toString(), TeilnDB->valueAt(row + 1, vorname).toString(),
                          NameLayout);
    };
}

void TBereichGruppenForm::chooseAllRows()
{
    // The earlier value is restored at the end, so a call made while the dialog is still being
    // built leaves it on.
    const bool creating = m_creating;
    m_creating = true;
    for (QComboBox *c : {fld_KatTyp1, fld_KatTyp2}) {
        c->clear();
        c->addItem(MLTranslate(QStringLiteral("Alle")));
        // "Alle" sits at index 0, which is selected, ahead of the type names for box 1 or 2.
        c->addItems(KatTypeNames(c == fld_KatTyp1 ? 1 : 2));
        c->setCurrentIndex(0);
    }
    for (const auto &[frame, table] : std::as_const(m_frames)) {
        if (!table->active())
            continue;
        try {
            // Memory tables have no index to choose; an error in one frame is shown and does not
            // stop the others.
            if (!table->isMemoryTable())
                frame->fld_AuswIndex->SelectIndex(QString());
            frame->fld_Ausw->MarkIndexColumns();
            frame->fld_Ausw->SetAllRows(true);
            frame->fld_Ausw->SelectAll();
            frame->UpdateCount(false);
        } catch (const EngineError &e) {
            ShowDBISAMError(e, table->tableName());
        }
    }
    m_creating = creating;
}

void TBereichGruppenForm::refreshFrames()
{
    for (const auto &[frame, table] : std::as_const(m_frames)) {
        try {
            if (table->active() && !table->isMemoryTable())
                table->refresh();
        } catch (const EngineError &e) {
            // The data away is no fault of a table: the list chosen here
            // needs them too and says so once, for all its tables. The
            // frame keeps what it showed.
            if (!IsDataAway(e))
                ShowDBISAMError(e, table->tableName());
        }
        // The count is updated even when the refresh failed, so the frame shows what it holds.
        frame->UpdateCount(true);
    }
}

void TBereichGruppenForm::showPanel(QWidget *panel)
{
    // Exactly one panel stays visible: the given one, or none if it is not in m_panels.
    for (QWidget *p : std::as_const(m_panels))
        p->setVisible(p == panel);
}

QList<int> TBereichGruppenForm::chosenNumbers(TBerAuswFrame *frame, Table &table, const QString &field) const
{
    QList<int> numbers;
    if (!table.active())
        return numbers;
    // The current record is saved, because reading the marked rows moves the cursor.
    const Bookmark keep = table.bookmark();
    for (Bookmark b : frame->fld_Ausw->SelectedRows())
        if (table.gotoBookmark(b))
            numbers << table.fieldByName(field).asInteger();
    // The record the user stood on may have gone meanwhile: then the first.
    if (keep && !table.gotoBookmark(keep))
        table.first();
    return numbers;
}
