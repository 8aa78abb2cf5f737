/*
 * Provides the dialogs that work on the course table (Bahnen): finding a course by number in a
 * table the caller owns, choosing courses for the course report, and writing a course number into
 * the stage's course field of chosen categories. The last two open their own tables in the
 * constructor and close them in the destructor. If opening throws SilentAbort, they queue a reject
 * so the dialog closes as soon as its event loop runs, and the rest of the setup still runs
 * against the unopened tables. OK ends a dialog with done(1), and cancel or close ends it with
 * done(2).
 */
#include "startlists/CourseDialogs.h"

#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "controls/DWFieldEX.h"
#include "core/MLTranslator.h"
#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"
#include "core/OLWKDaten.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "controls/WindowUtil.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "shell/BerAuswFrame.h"
#include "controls/DialogHelp.h"
#include "startlists/CourseRules.h"

#include <QApplication>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Only name, title and width are set; every other column setting keeps its default.
TDWColumn Column(const QString &field, const QString &title, int width)
{
    TDWColumn c;
    c.fieldName = field;
    c.title = title;
    c.width = width;
    return c;
}

// Every dialog in this file is modal and stays above other windows.
void Prepare(QDialog *dialog)
{
    dialog->setWindowFlag(Qt::WindowStaysOnTopHint, true);
    dialog->setModal(true);
}

// The name of the course a category runs, for the selection grid.
class TCourseNameFieldEX : public TDWFieldEX
{
public:
    // Only a reference to the course table is kept, so that table must outlive this field object.
    TCourseNameFieldEX(QObject *parent, Table &courses) : TDWFieldEX(parent), m_courses(courses) {}
    QString GetText(const QVariant &value, bool) const override
    {
        bool ok = false;
        const int nr = value.toInt(&ok);
        // A value that is not an integer, or is zero or negative (such as the -1 written by
        // Aufheben), shows as empty text instead of being looked up.
        if (!ok || nr <= 0)
            return {};
        return CourseNameOf(m_courses, nr);
    }

private:
    Table &m_courses;
};

} // namespace

// ---------------------------------------------------------------------------

TSuchBahnForm::TSuchBahnForm(QWidget *owner, Table &bahnen) : QDialog(owner), m_bahnen(bahnen)
{
    setObjectName(QStringLiteral("TSuchBahnForm"));
    setWindowTitle(QStringLiteral("Suche Bahn"));
    Prepare(this);
    auto *layout = new QVBoxLayout(this);
    auto *box = new QGroupBox(this);
    auto *form = new QFormLayout(box);
    fld_BahnNr = new TDWIntegerEdit(box);
    fld_BahnNr->setObjectName(QStringLiteral("fld_BahnNr"));
    // Four characters allow course numbers up to 9999.
    fld_BahnNr->setMaxLength(4);
    fld_BahnNr->SetShowNull(false);
    form->addRow(QStringLiteral("Strecken-Nr."), fld_BahnNr);
    layout->addWidget(box);
    auto *row = new QHBoxLayout;
    row->addStretch();
    btn_OK = new QPushButton(QStringLiteral("OK"), this);
    btn_OK->setDefault(true);
    btn_Cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
    row->addWidget(btn_OK);
    row->addWidget(btn_Cancel);
    layout->addLayout(row);
    connect(btn_OK, &QPushButton::clicked, this, &TSuchBahnForm::btn_OKClick);
    // Cancel closes with 2, and OK closes with 1 only after a successful validation.
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
    // Prefills the number of the course the caller's table stands on, or 0 when that table is
    // closed or empty.
    fld_BahnNr->SetValue(m_bahnen.active() && !m_bahnen.isEmpty() ? FieldAsInt(m_bahnen.fieldByName("BahnNr")) : 0);
    MLTranslateForm(this);
    CenterForm(this);
}

void TSuchBahnForm::btn_OKClick()
{
    // The result is reset first, so a number that fails validation leaves the dialog open with
    // result 0.
    setResult(0);
    if (!fld_BahnNr->Validate())
        return;
    // Works directly on the caller's table through the reference, so the new position is what the
    // caller sees after the dialog closes.
    MoveToCourse(m_bahnen, fld_BahnNr->Value());
    done(1);
}

// ---------------------------------------------------------------------------

TBereichPXBahnForm::TBereichPXBahnForm(QWidget *owner, int stage) : QDialog(owner), m_stage(stage)
{
    setObjectName(QStringLiteral("TBereichPXBahnForm"));
    setWindowTitle(QStringLiteral("Strecken auswaehlen"));
    setProperty("HelpContext", 10110);
    Prepare(this);
    BAhnenDB = new Table(this);
    auto *layout = new QVBoxLayout(this);
    fr_Bahn = new TBerAuswFrame(this);
    fr_Bahn->setObjectName(QStringLiteral("fr_Bahn"));
    fr_Bahn->fld_Ausw->SetColumns({Column("BahnNr", "Nr", 50), Column("Bez", "Bezeichnung", 220)});
    // With only one index entry there is nothing to choose, so the index chooser is disabled.
    fr_Bahn->fld_AuswIndex->SetIndexList({QStringLiteral("Nr")}, {QString()});
    fr_Bahn->fld_AuswIndex->setEnabled(false);
    layout->addWidget(fr_Bahn, 1);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Cancel, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TBereichPXBahnForm::btn_OKClick);
    connect(btn_Cancel, &QPushButton::clicked, this, [this] { done(2); });
    resize(380, 420);
    try {
        BAhnenDB->setDatabaseName(WKDaten().WKDatabase());
        BAhnenDB->setTableName(QStringLiteral("Bahnen"));
        OpenTable(*BAhnenDB);
    } catch (const SilentAbort &) {
        // Queued rather than called now because the constructor has not returned; the reject runs
        // once exec() starts the event loop, and the dialog then closes right away.
        QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
    }
    fr_Bahn->fld_Ausw->SetDataSet(BAhnenDB);
    fr_Bahn->fld_AuswIndex->SetDataSet(BAhnenDB);
    fr_Bahn->fld_AuswIndex->SelectIndex(QString());
    fr_Bahn->fld_Ausw->MarkIndexColumns();
    fr_Bahn->fld_Ausw->SetAllRows(true);
    fr_Bahn->UpdateCount(true);
    MLTranslateForm(this);
    CenterForm(this);
}

TBereichPXBahnForm::~TBereichPXBahnForm() { CloseTable(*BAhnenDB); }

void TBereichPXBahnForm::showEvent(QShowEvent *event)
{
    // Reloads only an open table, so courses changed while the dialog was hidden appear again each
    // time it is shown.
    if (BAhnenDB->active())
        BAhnenDB->refresh();
    fr_Bahn->UpdateCount(true);
    QDialog::showEvent(event);
}

void TBereichPXBahnForm::btn_OKClick()
{
    // Every row is selected first, so this error can only appear when the grid holds no courses.
    fr_Bahn->fld_Ausw->SelectAll();
    if (fr_Bahn->fld_Ausw->SelectedRows().isEmpty()) {
        ShowError(QStringLiteral("Keine Bahn ausgewaehlt"));
        return;
    }
    done(1);
}

// ---------------------------------------------------------------------------

TPXBAhnZuKatForm::TPXBAhnZuKatForm(QWidget *owner, int stage, const Table &bahnen) : QDialog(owner)
{
    setObjectName(QStringLiteral("TPXBAhnZuKatForm"));
    setWindowTitle(QStringLiteral("Kategorien den Strecken zuordnen"));
    setProperty("HelpContext", 3070);
    Prepare(this);
    // This per-stage Kat field is both the last grid column and the field that assign() writes to.
    m_courseField = CategoryCourseField(stage);
    KatDB = new Table(this);
    BAhnenDB = new Table(this);
    // Name lookups in the grid go through this separate copy, apart from BAhnenDB, whose current
    // record decides which course is shown, moved from and assigned.
    LookupBahnenDB = new Table(this);

    auto *layout = new QVBoxLayout(this);
    auto *course = new QGroupBox(QStringLiteral("Strecke_PX"), this);
    auto *courseRow = new QHBoxLayout(course);
    fld_BahnNr = new QLineEdit(course);
    fld_BahnNr->setObjectName(QStringLiteral("fld_BahnNr"));
    fld_BahnNr->setReadOnly(true);
    fld_BahnNr->setMaximumWidth(60);
    fld_Bez = new QLineEdit(course);
    fld_Bez->setObjectName(QStringLiteral("fld_Bez"));
    fld_Bez->setReadOnly(true);
    nav_Prior = new QPushButton(QStringLiteral("<"), course);
    nav_Prior->setObjectName(QStringLiteral("nav_Prior"));
    nav_Prior->setToolTip(QStringLiteral("Vorherige Strecke"));
    nav_Next = new QPushButton(QStringLiteral(">"), course);
    nav_Next->setObjectName(QStringLiteral("nav_Next"));
    nav_Next->setToolTip(QStringLiteral("Nächste Strecke"));
    for (QPushButton *b : {nav_Prior, nav_Next})
        b->setMaximumWidth(32);
    courseRow->addWidget(fld_BahnNr);
    courseRow->addWidget(fld_Bez, 1);
    courseRow->addWidget(nav_Prior);
    courseRow->addWidget(nav_Next);
    layout->addWidget(course);

    fr_Kat = new TBerAuswFrame(this);
    fr_Kat->setObjectName(QStringLiteral("fr_Kat"));
    fr_Kat->fld_Ausw->SetColumns({Column("KatNr", "Nr", 50), Column("KatKurz", "Kurz", 80), Column("KatLang", "Lang", 180),
                                  Column(m_courseField, MLTranslate(QStringLiteral("Strecke_PX")), 160)});
    fr_Kat->fld_AuswIndex->SetIndexList({QStringLiteral("Nr"), QStringLiteral("Kurz")},
                                        {QString(), QStringLiteral("KatKurz")});
    layout->addWidget(fr_Kat, 1);

    auto *row = new QHBoxLayout;
    row->addStretch();
    btn_OK = new QPushButton(QStringLiteral("Zuordnen"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    // Aufheben does not close the dialog; it removes the course from the chosen categories, and
    // only Schliessen closes.
    btn_Cancel = new QPushButton(QStringLiteral("Aufheben"), this);
    btn_Cancel->setObjectName(QStringLiteral("btn_Cancel"));
    btn_Close = new QPushButton(QStringLiteral("Schliessen"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    btn_Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    ConnectHelpButton(btn_Hilfe, 3070);
    for (QPushButton *b : {btn_OK, btn_Cancel, btn_Close, btn_Hilfe})
        row->addWidget(b);
    layout->addLayout(row);
    connect(btn_OK, &QPushButton::clicked, this, &TPXBAhnZuKatForm::btn_OKClick);
    connect(btn_Cancel, &QPushButton::clicked, this, &TPXBAhnZuKatForm::btn_CancelClick);
    connect(btn_Close, &QPushButton::clicked, this, [this] { done(2); });
    // Each navigation step moves BAhnenDB and then refreshes the number and name shown, since
    // nothing else keeps them in step.
    connect(nav_Prior, &QPushButton::clicked, this, [this] {
        BAhnenDB->prior();
        showCourse();
    });
    connect(nav_Next, &QPushButton::clicked, this, [this] {
        BAhnenDB->next();
        showCourse();
    });
    resize(560, 520);

    try {
        // Both copies take over the caller's table settings and are then pointed at the current
        // competition database folder.
        CloneTableSettings(bahnen, *BAhnenDB);
        CloneTableSettings(bahnen, *LookupBahnenDB);
        const QString folder = WKDaten().WKDatabase();
        for (Table *t : {BAhnenDB, LookupBahnenDB})
            t->setDatabaseName(folder);
        KatDB->setDatabaseName(folder);
        KatDB->setTableName(QStringLiteral("Kat"));
        OpenTable(*BAhnenDB);
        // Starts on the course the caller stands on; if locate finds nothing, its result is
        // ignored and the table stays where OpenTable left it.
        if (bahnen.active() && !bahnen.isEmpty())
            (void)BAhnenDB->locate(QStringLiteral("BahnNr"), bahnen.value(QStringLiteral("BahnNr")));
        OpenTable(*LookupBahnenDB);
        OpenTable(*KatDB);
        (new TCourseNameFieldEX(KatDB, *LookupBahnenDB))->SetField(&KatDB->fieldByName(m_courseField));
    } catch (const SilentAbort &) {
        QMetaObject::invokeMethod(this, [this] { reject(); }, Qt::QueuedConnection);
    }
    fr_Kat->fld_Ausw->SetDataSet(KatDB);
    fr_Kat->fld_AuswIndex->SetDataSet(KatDB);
    fr_Kat->fld_AuswIndex->SelectIndex(QString());
    fr_Kat->fld_Ausw->MarkIndexColumns();
    // The grid starts with nothing selected, so every assignment needs an explicit choice.
    fr_Kat->fld_Ausw->UnselectAll();
    fr_Kat->UpdateCount(false);
    showCourse();
    MLTranslateForm(this);
    CenterForm(this);
}

TPXBAhnZuKatForm::~TPXBAhnZuKatForm()
{
    for (Table *t : {KatDB, BAhnenDB, LookupBahnenDB})
        CloseTable(*t);
}

void TPXBAhnZuKatForm::showCourse()
{
    // A closed or empty course table clears both fields instead of reading a record.
    const bool has = BAhnenDB->active() && !BAhnenDB->isEmpty();
    fld_BahnNr->setText(has ? QString::number(FieldAsInt(BAhnenDB->fieldByName("BahnNr"))) : QString());
    fld_Bez->setText(has ? BAhnenDB->fieldByName("Bez").asString() : QString());
}

void TPXBAhnZuKatForm::assign(int course)
{
    // For example, with categories 3 and 5 selected and course 12 shown, Zuordnen writes 12 into
    // their course field, while Aufheben writes -1, which the name column shows empty.
    const QList<Bookmark> chosen = fr_Kat->fld_Ausw->SelectedRows();
    if (chosen.isEmpty()) {
        ShowError(QStringLiteral("Keine Kategorie ausgewaehlt"));
        return;
    }
    // Its destructor runs both on a normal return and when AssignCourseToCategories throws, so the
    // grid is reloaded and the selection cleared in either case.
    struct After
    {
        TPXBAhnZuKatForm *f;
        ~After()
        {
            f->KatDB->refresh();
            // The lookup copy is refreshed too, so course names in the grid match the reloaded
            // categories.
            f->LookupBahnenDB->refresh();
            f->fr_Kat->fld_Ausw->UnselectAll();
            f->fr_Kat->UpdateCount(false);
        }
    } after{this};
    AssignCourseToCategories(*KatDB, chosen, m_courseField, course);
}

void TPXBAhnZuKatForm::btn_OKClick()
{
    // With no course shown, OK does nothing and shows no message.
    if (!BAhnenDB->active() || BAhnenDB->isEmpty())
        return;
    assign(FieldAsInt(BAhnenDB->fieldByName("BahnNr")));
}

// -1 stands for no course, and the name column shows it empty.
void TPXBAhnZuKatForm::btn_CancelClick() { assign(-1); }

void ShowBahnZuKatDialog(int stage, const Table &bahnen, QWidget *owner)
{
    // Without an owner, the active window becomes the parent.
    if (!owner)
        owner = QApplication::activeWindow();
    TPXBAhnZuKatForm dialog(owner, stage, bahnen);
    // exec() blocks until the dialog closes, and the dialog's destructor then closes its three
    // tables.
    dialog.exec();
}
