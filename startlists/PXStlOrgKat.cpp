/*
 * A modal dialog that edits the start-list organisation of one category or course for one stage:
 * start channel, vacant places, first start time, interval, start place (categories only) and
 * start type. It opens its own cursor on the caller's table at the caller's record and puts it
 * into edit at once. OK completes the entries, prepares and checks the record, posts it and moves
 * the caller's table back to the record; Entfernen resets the organisation and posts the same way.
 * The dialog ends with 1 after OK, 4 after a reset and 2 on cancel or when the record could not be
 * opened.
 */
#include "startlists/PXStlOrgKat.h"

#include "controls/DWDBEdit.h"
#include "controls/DWFieldEX.h"
#include "controls/DialogHelp.h"
#include "controls/MLFormTranslator.h"
#include "controls/SettingsCombos.h"
#include "controls/WindowUtil.h"
#include "core/MsgBox.h"
#include "core/TableHelpers.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "startlists/StlOrgRules.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Per-stage field name: sf("StartZ1", 2) gives "StartZ12".
QString sf(const char *base, int stage) { return QLatin1String(base) + QString::number(stage); }

// Display-only field for the unit header.
QLineEdit *shownOnly(QWidget *parent, const char *name)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    return e;
}

TDWDBEdit *bound(QWidget *parent, const char *name, Table *table, const QString &field)
{
    auto *e = new TDWDBEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->SetDataField(table, field);
    return e;
}

// Attaches an integer check limited to digits to the field; the check object belongs to owner.
void integerRule(QObject *owner, Table *table, const QString &field, int digits, bool showNull)
{
    auto *ex = new TDWFieldEXInteger(owner);
    ex->ValidLength = digits;
    ex->ShowNull = showNull;
    ex->SetField(&table->fieldByName(field));
}

} // namespace

// Category variant: course is false, so the start place row is shown.
TPXStlOrgKatForm *TPXStlOrgKatForm::CreateForKat(QWidget *owner, Table &table, int entryCount, int presetChannel,
                                                 TWKZeit presetFirstStart, int stage, TWKZeit zeroTime, bool absolute,
                                                 int timeFormat)
{
    return new TPXStlOrgKatForm(owner, table, false, entryCount, presetChannel, presetFirstStart, stage, zeroTime,
                                absolute, timeFormat);
}

// Course variant: no start place and no long name.
TPXStlOrgBahnForm *TPXStlOrgBahnForm::CreateForBahn(QWidget *owner, Table &table, int entryCount, int presetChannel,
                                                    TWKZeit presetFirstStart, int stage, TWKZeit zeroTime,
                                                    bool absolute, int timeFormat)
{
    return new TPXStlOrgBahnForm(owner, table, true, entryCount, presetChannel, presetFirstStart, stage, zeroTime,
                                 absolute, timeFormat);
}

// A stage below 1 is treated as 1.
TPXStlOrgKatForm::TPXStlOrgKatForm(QWidget *owner, Table &table, bool course, int entryCount, int presetChannel,
                                   TWKZeit presetFirstStart, int stage, TWKZeit zeroTime, bool absolute,
                                   int timeFormat)
    : QDialog(owner), m_caller(table), m_course(course), m_stage(stage < 1 ? 1 : stage)
{
    setObjectName(course ? QStringLiteral("TPXStlOrgBahnForm") : QStringLiteral("TPXStlOrgKatForm"));
    setWindowTitle(QStringLiteral("Startlisten-Organisation"));
    setProperty("HelpContext", course ? 4040 : 4020);
    setModal(true);

    // The dialog's own cursor on the caller's table, on the caller's record.
    m_db = new Table(table.databaseName(), table.tableName(), this);
    // A failed open or a bookmark that cannot be reached leaves opened false, and the dialog then
    // closes itself without editing.
    bool opened = false;
    try {
        OpenTable(*m_db);
        opened = m_db->gotoBookmark(table.bookmark());
    } catch (const SilentAbort &) {
    } catch (const DatabaseError &) {
    }

    auto *layout = new QVBoxLayout(this);
    grp_Unit = new QGroupBox(course ? QStringLiteral("Strecke_PX") : QStringLiteral("Kategorie"), this);
    grp_Unit->setObjectName(QStringLiteral("grp_Unit"));
    auto *unitForm = new QFormLayout(grp_Unit);
    fld_Nr = shownOnly(grp_Unit, course ? "fld_BahnNr" : "fld_KatNr");
    fld_Kurz = shownOnly(grp_Unit, course ? "fld_BahnBez" : "fld_KatKurz");
    fld_Lang = shownOnly(grp_Unit, "fld_KatLang");
    fld_Anz = shownOnly(grp_Unit, "fld_Anz");
    unitForm->addRow(course ? QStringLiteral("Nr") : QStringLiteral("Nr."), fld_Nr);
    unitForm->addRow(course ? QStringLiteral("Bezeichnung") : QStringLiteral("Kurz"), fld_Kurz);
    if (!course)
        unitForm->addRow(QStringLiteral("Lang"), fld_Lang);
    else
        fld_Lang->hide();
    unitForm->addRow(QStringLiteral("Anzahl"), fld_Anz);
    // The unit group only shows the record and is disabled.
    grp_Unit->setEnabled(false);
    layout->addWidget(grp_Unit);

    grp_Org = new QGroupBox(QStringLiteral("Angaben zur Startliste"), this);
    grp_Org->setObjectName(QStringLiteral("grp_Org"));
    auto *orgForm = new QFormLayout(grp_Org);
    // fld_Startplatz stays null for courses; btn_OKClick skips null edits.
    fld_Startbox = fld_Vakant = fld_StartZ1 = fld_StartInt = fld_Startplatz = nullptr;
    fld_StartTyp = new QComboBox(grp_Org);
    fld_StartTyp->setObjectName(QStringLiteral("fld_StartTyp"));
    FillStartTypeDBCombo(fld_StartTyp);
    // The field checks are attached only when the cursor opened, since they take its fields.
    if (opened) {
        integerRule(this, m_db, sf("Startbox", m_stage), 2, false);
        integerRule(this, m_db, QStringLiteral("Vakant"), 4, true);
        auto *first = new TDWFieldEXWKZeit(this);
        first->SetWKZeitTyp(timeFormat);
        // The first start is shown in the chosen format, as clock time or relative to the zero
        // time; the interval is always relative, with zero time 0.
        first->ZeroTime = zeroTime;
        first->Absolute = absolute;
        first->SetField(&m_db->fieldByName(sf("StartZ1", m_stage)));
        auto *interval = new TDWFieldEXWKZeit(this);
        interval->SetWKZeitTyp(timeFormat);
        interval->ZeroTime = 0;
        interval->Absolute = false;
        interval->SetField(&m_db->fieldByName(sf("StartInt", m_stage)));
        if (!course)
            integerRule(this, m_db, sf("StartPlatz", m_stage), 2, false);
    }
    fld_Startbox = bound(grp_Org, "fld_Startbox", m_db, sf("Startbox", m_stage));
    fld_Vakant = bound(grp_Org, "fld_Vakant", m_db, QStringLiteral("Vakant"));
    fld_StartZ1 = bound(grp_Org, "fld_StartZ1", m_db, sf("StartZ1", m_stage));
    fld_StartInt = bound(grp_Org, "fld_StartInt", m_db, sf("StartInt", m_stage));
    orgForm->addRow(QStringLiteral("Startkanal"), fld_Startbox);
    orgForm->addRow(QStringLiteral("Vakantplätze"), fld_Vakant);
    orgForm->addRow(QStringLiteral("1. Startzeit"), fld_StartZ1);
    orgForm->addRow(QStringLiteral("Startintervall"), fld_StartInt);
    if (!course) {
        fld_Startplatz = bound(grp_Org, "fld_Startplatz", m_db, sf("StartPlatz", m_stage));
        orgForm->addRow(QStringLiteral("Startplatz"), fld_Startplatz);
    }
    orgForm->addRow(QStringLiteral("Start-Typ"), fld_StartTyp);
    layout->addWidget(grp_Org);

    auto *buttons = MakeOkCancelHelpRow(this, btn_OK, btn_Cancel, btn_Hilfe);
    btn_reset = new QPushButton(QStringLiteral("Entfernen"), this);
    btn_reset->setObjectName(course ? QStringLiteral("btn_resetBahn") : QStringLiteral("btn_resetKat"));
    buttons->insertWidget(buttons->indexOf(btn_Cancel) + 1, btn_reset);
    layout->addLayout(buttons);
    connect(btn_OK, &QPushButton::clicked, this, EndOnAbort([this] { btn_OKClick(); }));
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
    connect(btn_reset, &QPushButton::clicked, this, EndOnAbort([this] { btn_resetClick(); }));
    // The chosen index becomes StartTyp of the stage, e.g. index 2 writes 2; a browsing record is
    // put into edit first, and nothing is written while the cursor is closed or empty.
    connect(fld_StartTyp, &QComboBox::activated, this, [this](int index) {
        if (!m_db->active() || m_db->isEmpty())
            return;
        if (m_db->state() == TableState::Browse)
            m_db->edit();
        m_db->setValue(sf("StartTyp", m_stage), index);
    });

    if (!opened) {
        // The dialog cannot end inside its constructor, so the queued call closes it with result 2
        // once the event loop runs.
        QMetaObject::invokeMethod(this, [this] { done(2); }, Qt::QueuedConnection);
    } else {
        fld_Nr->setText(m_db->value(course ? QStringLiteral("BahnNr") : QStringLiteral("KatNr")).toString());
        fld_Kurz->setText(m_db->value(course ? QStringLiteral("Bez") : QStringLiteral("KatKurz")).toString());
        if (!course)
            fld_Lang->setText(m_db->value(QStringLiteral("KatLang")).toString());
        fld_Anz->setText(QString::number(entryCount));
        // Entfernen is offered only when a first start time is set, i.e. not WKZeitNone.
        btn_reset->setEnabled(FieldAsInt(m_db->fieldByName(sf("StartZ1", m_stage))) != WKZeitNone);
        // The record goes into edit at once; a positive channel from the caller fills its
        // organisation defaults before anything is shown.
        m_db->edit();
        if (presetChannel > 0)
            PresetStlOrg(*m_db, m_stage, presetChannel, presetFirstStart, entryCount, StlOrgDefaultsOf());
        showStartType();
    }
    MLTranslateForm(this);
    CenterForm(this);
}

TPXStlOrgKatForm::~TPXStlOrgKatForm()
{
    // Edits not posted are cancelled before the dialog's own cursor closes.
    if (m_db->state() == TableState::Edit || m_db->state() == TableState::Insert)
        m_db->cancel();
    CloseTable(*m_db);
}

void TPXStlOrgKatForm::showStartType()
{
    const int type = FieldAsInt(m_db->fieldByName(sf("StartTyp", m_stage)));
    // A start type outside 0..2 is shown as the first entry.
    fld_StartTyp->setCurrentIndex(type >= 0 && type <= 2 ? type : 0);
}

void TPXStlOrgKatForm::store(int result)
{
    // The bookmark is taken before posting because the caller is moved back to this record after
    // its refresh.
    const Bookmark record = m_db->bookmark();
    try {
        m_db->post();
    } catch (const EngineError &e) {
        // A failed post shows the error, sets result 0 and leaves the dialog open with the record
        // still in edit.
        ShowDBISAMError(e, m_db->tableName());
        setResult(0);
        return;
    }
    if (m_caller.active()) {
        m_caller.refresh();
        (void)m_caller.gotoBookmark(record);
    }
    done(result);
}

void TPXStlOrgKatForm::btn_OKClick()
{
    btn_OK->setFocus(Qt::OtherFocusReason);
    // Result 0 until store succeeds.
    setResult(0);
    // A pending entry is completed as if the focus had left its field.
    for (TDWDBEdit *e : {fld_Startbox, fld_Vakant, fld_StartZ1, fld_StartInt, fld_Startplatz})
        if (e && !e->UpdateRecord())
            return;
    if (m_db->state() == TableState::Browse)
        m_db->edit();
    PrepareStlOrgRecord(*m_db, m_stage);
    // CheckStlOrgRecord names the first faulty field, empty when all pass; focus moves to that
    // field and Abort ends the handler before store.
    const QString field = CheckStlOrgRecord(*m_db, m_stage);
    if (!field.isEmpty()) {
        m_db->fieldByName(field).focusControl();
        Abort();
    }
    store(1);
}

void TPXStlOrgKatForm::btn_resetClick()
{
    if (m_db->state() == TableState::Browse)
        m_db->edit();
    // After the reset the combo is shown again from the record before it is stored with result 4.
    ResetStlOrg(*m_db, m_stage);
    showStartType();
    store(4);
}
