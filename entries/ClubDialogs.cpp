/*
 * Provides the club search, the club range dialog for reports, and the editors for one club with
 * its first address and for one address. The search moves the caller's table to the nearest match,
 * by place or by number depending on the table's current index. TClubForm and TAdressForm work on
 * their own cursors from cloneOf. Their prepare step stores a placeholder row for a new record and
 * puts the rows into edit state; OK validates and posts the rows and sets m_finished. discard,
 * called from reject and the destructor, cancels the edits and deletes a new record unless OK or
 * Delete finished first. EditClub and EditAdress run them modally and return the resulting number.
 */
#include "entries/ClubDialogs.h"

#include "entries/ClubRules.h"

#include "controls/DWDBEdit.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "controls/DWFieldEX.h"
#include "controls/DialogHelp.h"
#include "controls/WindowUtil.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "platform/Database.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "shell/BerAuswFrame.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString ClubNrF = QStringLiteral("ClubNr");
const QString OrtAbkIndex = QStringLiteral("OrtAbk");

// A cursor of the dialog's own on the table of `like`.
std::unique_ptr<Table> cloneOf(const Table &like)
{
    auto t = std::make_unique<Table>();
    CloneTableSettings(like, *t);
    t->clearFilter();
    t->setIndexName(QString());
    return t;
}

// One labelled edit bound to a field, into a form layout.
TDWDBEdit *boundEdit(QWidget *parent, QFormLayout *form, const QString &label, Table *table, const char *field)
{
    // The object name is "fld_" plus the field, e.g. "fld_Ort". TClubForm renames its address Ort
    // edit to fld_AdrOrt because the club's own Ort edit already has that name.
    auto *edit = new TDWDBEdit(parent);
    edit->setObjectName(QStringLiteral("fld_") + QLatin1String(field));
    edit->SetDataField(table, QLatin1String(field));
    auto *caption = new QLabel(label, parent);
    caption->setBuddy(edit);
    form->addRow(caption, edit);
    return edit;
}

// The eight fields of an address, into a group.
struct AddressEdits
{
    // The edit pointers in the order they are added to the form.
    TDWDBEdit *name, *strasse, *zus, *plz, *ort, *tel, *fax, *email;
};
AddressEdits addressEdits(QWidget *parent, QFormLayout *form, Table *adress)
{
    // The braces zero-initialise every pointer before each one is assigned.
    AddressEdits e{};
    e.name = boundEdit(parent, form, QStringLiteral("Name"), adress, "Name");
    e.strasse = boundEdit(parent, form, QStringLiteral("Straße"), adress, "Strasse");
    e.zus = boundEdit(parent, form, MLTranslate(QStringLiteral("Address_line2")), adress, "Zus");
    e.plz = boundEdit(parent, form, QStringLiteral("PLZ"), adress, "PLZ");
    e.ort = boundEdit(parent, form, QStringLiteral("Ort"), adress, "Ort");
    e.tel = boundEdit(parent, form, QStringLiteral("Tel"), adress, "Tel");
    e.fax = boundEdit(parent, form, QStringLiteral("Fax"), adress, "Fax");
    e.email = boundEdit(parent, form, QStringLiteral("EMail"), adress, "EMail");
    return e;
}

// True in the Edit and Insert states, the two states in which cancel() has something to drop.
bool editing(const Table &t) { return t.state() == TableState::Edit || t.state() == TableState::Insert; }

// Any exception from cancel is swallowed, so discard and the destructors go on to their deletes
// and closes.
void cancelIfEditing(Table &t)
{
    try {
        if (editing(t))
            t.cancel();
    } catch (...) {
    }
}

} // namespace

// ---------------------------------------------------------------------------

TSuchClubForm::TSuchClubForm(QWidget *owner, Table &table)
    : QDialog(owner), m_table(table), m_byPlace(table.indexName().compare(OrtAbkIndex, Qt::CaseInsensitive) == 0)
{
    setWindowTitle(QStringLiteral("Suche Verein"));
    setProperty("HelpContext", 2091);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(m_byPlace ? QStringLiteral("Ort des Vereins") : QStringLiteral("Nummer des Vereins"),
                                this);
    auto *inner = new QVBoxLayout(group);
    fld_ClubNr = new TDWIntegerEdit(group);
    // At most 6 digits, matching the club number's field limit set in TClubForm::prepare.
    fld_ClubNr->setTypingLimit(6);
    fld_ClubNr->SetShowNull(true);
    fld_Club = new QLineEdit(group);
    fld_Club->setMaxLength(30);
    inner->addWidget(fld_ClubNr);
    inner->addWidget(fld_Club);
    layout->addWidget(group);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TSuchClubForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    // Return in the number edit acts as OK; the place edit has no such connection.
    connect(fld_ClubNr, &QLineEdit::returnPressed, this, &TSuchClubForm::btn_OKClick);

    fld_ClubNr->setVisible(!m_byPlace);
    fld_Club->setVisible(m_byPlace);
    // The edit is pre-filled from the current record, but only if the table is open and has rows.
    if (table.active() && !table.isEmpty()) {
        if (m_byPlace)
            fld_Club->setText(table.fieldByName(QStringLiteral("Ort")).asString());
        else
            fld_ClubNr->SetValue(table.fieldByName(ClubNrF).asInteger());
    }
    resize(300, sizeHint().height());
}

TSuchClubForm::~TSuchClubForm() = default;

void TSuchClubForm::btn_OKClick()
{
    // Only the number edit is validated; the place text is passed as typed.
    if (!m_byPlace && !fld_ClubNr->Validate())
        return; // the edit has said what is wrong
    // A negative number is raised to 0, e.g. -5 searches for 0. findNearest then uses a one-value
    // key on the table's current index.
    const QVariant key = m_byPlace ? QVariant(fld_Club->text()) : QVariant(std::max(0, fld_ClubNr->Value()));
    // Controls are re-enabled on both paths: the catch re-enables them before it rethrows.
    m_table.disableControls();
    try {
        m_table.findNearest({key});
    } catch (...) {
        m_table.enableControls();
        throw;
    }
    m_table.enableControls();
    done(1);
}

// ---------------------------------------------------------------------------

TBereichClubForm::TBereichClubForm(QWidget *owner, bool archive) : QDialog(owner), m_club(std::make_unique<Table>())
{
    setWindowTitle(QStringLiteral("Vereine auswählen"));
    setProperty("HelpContext", 10110);
    auto *layout = new QVBoxLayout(this);
    fr_Club = new TBerAuswFrame(this);
    layout->addWidget(fr_Club, 1);
    grp_Adressen = new QGroupBox(QStringLiteral("Adressen mit ausgeben"), this);
    auto *boxes = new QHBoxLayout(grp_Adressen);
    fld_ShowAdresse1 = new QCheckBox(MLTranslate(QStringLiteral("Club_Address1")), grp_Adressen);
    fld_ShowAdresse2 = new QCheckBox(MLTranslate(QStringLiteral("Club_Address2")), grp_Adressen);
    fld_ShowAdresse3 = new QCheckBox(MLTranslate(QStringLiteral("Club_Address3")), grp_Adressen);
    for (QCheckBox *b : {fld_ShowAdresse1, fld_ShowAdresse2, fld_ShowAdresse3})
        boxes->addWidget(b);
    layout->addWidget(grp_Adressen);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TBereichClubForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    // The three boxes start from the stored settings each time the dialog is built.
    fld_ShowAdresse1->setChecked(AppCfg().ClubShowAddress);
    fld_ShowAdresse2->setChecked(AppCfg().ClubShowAddress2);
    fld_ShowAdresse3->setChecked(AppCfg().ClubShowAddress3);

    m_club->setTableName(archive ? QStringLiteral("ArClub") : QStringLiteral("Club"));
    if (archive)
        WKDaten().SetArchiveDatabase(*m_club);
    else
        WKDaten().SetWKDatabase(*m_club);
    fr_Club->fld_Ausw->SetDataSet(m_club.get());
    fr_Club->fld_Ausw->SetColumns({TDWColumn{ClubNrF, QStringLiteral("Nr."), 42},
                                   TDWColumn{QStringLiteral("Abk"), QStringLiteral("Abk"), 60},
                                   TDWColumn{QStringLiteral("Ort"), QStringLiteral("Ort"), 171},
                                   TDWColumn{QStringLiteral("Nat"), QStringLiteral("Nat"), 40}});
    fr_Club->fld_AuswIndex->SetDataSet(m_club.get());
    fr_Club->fld_AuswIndex->SetIndexList({QStringLiteral("Club-Nr."), QStringLiteral("Ort")}, {QString(), OrtAbkIndex});
    try {
        m_club->open();
        // The empty index name belongs to the "Club-Nr." caption, so the grid starts in
        // club-number order.
        fr_Club->fld_AuswIndex->SelectIndex(QString());
        fr_Club->fld_Ausw->MarkIndexColumns();
        fr_Club->fld_Ausw->SelectAll();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, m_club->tableName());
    }
    resize(380, 440);
}

TBereichClubForm::~TBereichClubForm() { m_club->close(); }

// The filter is set even before the table is open. The refresh and recount happen only when it is
// active; otherwise showEvent does them later.
void TBereichClubForm::SetFiltered(bool on)
{
    m_filtered = on;
    if (on)
        m_club->setFilter({FilterCondition{ClubNrF, 0, FilterCondition::Greater}});
    else
        m_club->clearFilter();
    if (m_club->active()) {
        m_club->refresh();
        fr_Club->UpdateCount(true);
    }
}

// The boxes are unchecked as well, and CheckedAddresses returns nothing while the group is hidden.
void TBereichClubForm::HideAdressOptions()
{
    grp_Adressen->hide();
    for (QCheckBox *b : {fld_ShowAdresse1, fld_ShowAdresse2, fld_ShowAdresse3})
        b->setChecked(false);
}

// Returns 1-based address numbers, e.g. boxes 1 and 3 checked gives {1, 3}.
QList<int> TBereichClubForm::CheckedAddresses() const
{
    QList<int> checked;
    if (grp_Adressen->isHidden())
        return checked;
    const QCheckBox *boxes[] = {fld_ShowAdresse1, fld_ShowAdresse2, fld_ShowAdresse3};
    for (int i = 0; i < 3; ++i)
        if (boxes[i]->isChecked())
            checked << i + 1;
    return checked;
}

// The table is re-read at each showing so the count reflects clubs added meanwhile.
void TBereichClubForm::showEvent(QShowEvent *event)
{
    if (m_club->active())
        m_club->refresh();
    fr_Club->UpdateCount(true);
    QDialog::showEvent(event);
}

void TBereichClubForm::btn_OKClick()
{
    if (fr_Club->fld_Ausw->SelectedRows().isEmpty()) {
        ShowError(QStringLiteral("Kein Verein ausgewählt"));
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------

TClubForm::TClubForm(QWidget *owner, int clubNr, const Table &club, const Table &adress)
    : QDialog(owner), m_club(cloneOf(club)), m_adress(cloneOf(adress))
{
    setWindowTitle(QStringLiteral("Verein"));
    setProperty("HelpContext", 2040);
    auto *layout = new QVBoxLayout(this);
    auto *clubGroup = new QGroupBox(QStringLiteral("Verein"), this);
    auto *clubForm = new QFormLayout(clubGroup);
    fld_ClubNr = boundEdit(clubGroup, clubForm, QStringLiteral("Nr."), m_club.get(), "ClubNr");
    fld_Abk = boundEdit(clubGroup, clubForm, QStringLiteral("Abk"), m_club.get(), "Abk");
    fld_Ort = boundEdit(clubGroup, clubForm, QStringLiteral("Ort"), m_club.get(), "Ort");
    fld_Nat = boundEdit(clubGroup, clubForm, QStringLiteral("Nat"), m_club.get(), "Nat");
    layout->addWidget(clubGroup);
    auto *adressGroup = new QGroupBox(MLTranslate(QStringLiteral("Club_Address1")), this);
    auto *adressForm = new QFormLayout(adressGroup);
    const AddressEdits a = addressEdits(adressGroup, adressForm, m_adress.get());
    fld_Name = a.name;
    fld_Strasse = a.strasse;
    fld_Zus = a.zus;
    fld_PLZ = a.plz;
    fld_AdrOrt = a.ort;
    fld_AdrOrt->setObjectName(QStringLiteral("fld_AdrOrt"));
    fld_Tel = a.tel;
    fld_Fax = a.fax;
    fld_EMail = a.email;
    layout->addWidget(adressGroup);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TClubForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    // Failures in prepare are caught there and leave m_prepared false; EditClub then returns -1
    // without showing the dialog.
    prepare(clubNr);
    resize(360, sizeHint().height());
}

TClubForm::~TClubForm()
{
    // However the dialog ends, nothing typed is stored without OK, and a
    // new club does not outlive it.
    discard();
    m_adress->close();
    m_club->close();
}

// The m_finished guard makes this run at most once, since reject calls it and the destructor calls
// it again. After OK, m_finished is already set, so the posted club is kept.
void TClubForm::discard()
{
    if (m_finished)
        return;
    m_finished = true;
    cancelIfEditing(*m_adress);
    cancelIfEditing(*m_club);
    // Without m_prepared, prepare did not finish, and nothing is deleted.
    if (m_new && m_prepared) {
        // The rows stored when the dialog opened go again, together.
        try {
            DeleteClubWithAddresses(*m_club, *m_adress);
        } catch (const EngineError &e) {
            ShowDBISAMError(e, e.tableName());
        }
    }
}

// The club is treated as new when clubNr is negative or no row has that number; e.g. clubNr -1
// always opens a new club.
void TClubForm::prepare(int clubNr)
{
    try {
        m_club->open();
        m_adress->open();
        m_new = clubNr < 0 || !m_club->locate(ClubNrF, clubNr);
        setWindowTitle(MLTranslate(QStringLiteral("Verein")) + QLatin1Char(' ')
                       + MLTranslate(m_new ? QStringLiteral(" [Neueingabe]") : QStringLiteral("[Bearbeiten]")).trimmed());

        // The number field is limited to 6 digits with no negatives and shows null. The object is
        // parented to the dialog.
        auto *number = new TDWFieldEXInteger(this);
        number->ValidLength = 6;
        number->SetNegativErlaubt(false);
        number->ShowNull = true;
        number->SetField(&m_club->fieldByName(ClubNrF));

        if (m_new) {
            CreatePlaceholderClub(*m_club, *m_adress, AppCfg().ArchiveCopyClubno);
        } else {
            // The index is cleared before the address is located by IdNr.
            m_adress->setIndexName(QString());
            const int id = FieldAsInt(m_club->fieldByName(QStringLiteral("AdressIdNr")));
            // A link of 0 or below, or one that points to no address, is replaced by a freshly
            // added first address.
            if (id <= 0 || !m_adress->locate(QStringLiteral("IdNr"), id))
                AddFirstAddress(*m_club, *m_adress); // the link pointed nowhere
        }
        // This is read after CreatePlaceholderClub, so for a new club it is the placeholder's
        // number.
        m_earlierNr = FieldAsInt(m_club->fieldByName(ClubNrF));
        m_club->edit();
        m_adress->edit();
        // The number can be typed only for a new club whose placeholder did not get VacantClubNr;
        // an existing club's number stays read-only.
        fld_ClubNr->setReadOnly(!(m_new && m_earlierNr != VacantClubNr));
        m_prepared = true;
    } catch (const EngineError &e) {
        cancelIfEditing(*m_adress);
        cancelIfEditing(*m_club);
        ShowDBISAMError(e, e.tableName());
    } catch (const SilentAbort &) {
    } catch (const std::exception &) {
        cancelIfEditing(*m_adress);
        cancelIfEditing(*m_club);
        ShowError(QStringLiteral("Verein kann nicht bearbeitet werden"));
    }
}

// Every bound edit of both groups writes its text to its field. The first one that refuses stops
// the loop, and OK goes no further.
bool TClubForm::storeTypedTexts()
{
    for (TDWDBEdit *e : findChildren<TDWDBEdit *>())
        if (!e->UpdateRecord())
            return false;
    return true;
}

void TClubForm::btn_OKClick()
{
    if (!m_prepared || m_finished || !storeTypedTexts())
        return;
    // The vacant club keeps its 0; every other club keeps to 1..999999 here
    // as in the clubs window.
    const QString field = CheckClubRecord(*m_club, *m_club, m_new ? -1 : m_earlierNr,
                                          ClubCheckSettings{!m_new && m_earlierNr == VacantClubNr});
    // CheckClubRecord returns the name of the first failing field, or an empty string when the
    // record passes; focus moves to that field's control.
    if (!field.isEmpty()) {
        m_club->fieldByName(field).focusControl();
        return;
    }
    try {
        // If posting fails, m_finished stays false, so a later Cancel or the destructor still
        // discards the new club.
        PostClubWithAddress(*m_club, *m_adress);
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        return;
    }
    // m_finished is set before done, so the destructor's discard leaves the posted rows alone.
    m_result = FieldAsInt(m_club->fieldByName(ClubNrF));
    m_finished = true;
    done(QDialog::Accepted);
}

// Escape and closing the window also reach this override, since QDialog routes them through the
// virtual reject().
void TClubForm::reject()
{
    discard();
    m_result = -1;
    QDialog::reject();
}

// Returns -1 if prepare failed or the dialog was cancelled; otherwise it returns the posted club
// number.
int EditClub(int clubNr, const Table &club, const Table &adress)
{
    TClubForm dialog(DialogOwner(), clubNr, club, adress);
    if (!dialog.Prepared())
        return -1;
    dialog.exec();
    return dialog.Result();
}

// ---------------------------------------------------------------------------

TAdressForm::TAdressForm(QWidget *owner, int idNr, const QString &ownerName, const Table &adress)
    : QDialog(owner), m_adress(cloneOf(adress)), m_given(idNr), m_result(idNr)
{
    setProperty("HelpContext", 2020);
    auto *layout = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    const AddressEdits a = addressEdits(this, form, m_adress.get());
    fld_Name = a.name;
    fld_Strasse = a.strasse;
    fld_Zus = a.zus;
    fld_PLZ = a.plz;
    fld_Ort = a.ort;
    fld_Tel = a.tel;
    fld_Fax = a.fax;
    fld_EMail = a.email;
    layout->addLayout(form);
    auto *row = MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe);
    btn_Loeschen = new QPushButton(QStringLiteral("Löschen"), this);
    row->insertWidget(1, btn_Loeschen);
    layout->addLayout(row);
    connect(btn_OK, &QPushButton::clicked, this, &TAdressForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Loeschen, &QPushButton::clicked, this, &TAdressForm::btn_LoeschenClick);

    // If the open fails, the constructor returns early with m_prepared false, and EditAdress
    // returns idNr unchanged.
    try {
        m_adress->open();
        m_new = idNr < 0 || !m_adress->locate(QStringLiteral("IdNr"), idNr);
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        return;
    }
    setWindowTitle(MLTranslate(QStringLiteral("Adresse")) + QLatin1Char(' ') + ownerName + QLatin1Char(' ')
                   + MLTranslate(m_new ? QStringLiteral(" [Neueingabe]") : QStringLiteral("[Bearbeiten]")).trimmed());
    // Delete is available only for an address that already existed.
    btn_Loeschen->setEnabled(!m_new);
    prepare(idNr);
    resize(340, sizeHint().height());
}

TAdressForm::~TAdressForm()
{
    discard();
    m_adress->close();
}

// For a new address the current record is the placeholder that prepare posted, and it is deleted.
// m_result goes back to the given id, so a cancel reports the id the caller passed.
void TAdressForm::discard()
{
    if (m_finished)
        return;
    m_finished = true;
    cancelIfEditing(*m_adress);
    if (m_new && m_prepared) {
        try {
            m_adress->deleteRecord();
        } catch (const EngineError &e) {
            ShowDBISAMError(e, e.tableName());
        }
    }
    m_result = m_given;
}

// For a new address the next free number is taken, the row is appended and posted inside one
// transaction, and the commit runs only after post succeeds. The row is then put into edit state
// for the form.
void TAdressForm::prepare(int)
{
    try {
        if (m_new) {
            Transaction tx(*m_adress);
            const int id = NextFreeNumber(*m_adress, QString(), 1);
            m_adress->append();
            WKDaten().InitAdressRecord(*m_adress);
            m_adress->setValue(QStringLiteral("IdNr"), id);
            m_adress->post();
            tx.commit();
        }
        m_adress->edit();
        m_prepared = true;
    } catch (const std::exception &) {
        cancelIfEditing(*m_adress);
        ShowError(QStringLiteral("Adresse kann nicht bearbeitet werden"));
    }
}

void TAdressForm::btn_OKClick()
{
    if (!m_prepared || m_finished)
        return;
    // The same step as TClubForm::storeTypedTexts: the first edit that refuses its text keeps the
    // dialog open.
    for (TDWDBEdit *e : findChildren<TDWDBEdit *>())
        if (!e->UpdateRecord())
            return;
    try {
        Table none; // no club: only the address is posted
        PostClubWithAddress(*m_adress, none);
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        return;
    }
    // The result is the address's IdNr, which is the placeholder's number for a new address.
    m_result = FieldAsInt(m_adress->fieldByName(QStringLiteral("IdNr")));
    m_finished = true;
    done(QDialog::Accepted);
}

// The guard admits only a prepared, unfinished, existing address. The edit is cancelled before
// deleteRecord, and the dialog ends as Accepted with result -1.
void TAdressForm::btn_LoeschenClick()
{
    if (!m_prepared || m_finished || m_new)
        return;
    try {
        cancelIfEditing(*m_adress);
        m_adress->deleteRecord();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, e.tableName());
        return;
    }
    m_result = -1;
    m_finished = true;
    done(QDialog::Accepted);
}

// discard restores m_result to the given id before the dialog closes.
void TAdressForm::reject()
{
    discard();
    QDialog::reject();
}

// Returns idNr when the dialog could not be prepared or was cancelled, the address's IdNr after
// OK, and -1 after Delete.
int EditAdress(int idNr, const QString &ownerName, const Table &adress)
{
    TAdressForm dialog(DialogOwner(), idNr, ownerName, adress);
    if (!dialog.Prepared())
        return idNr;
    dialog.exec();
    return dialog.Result();
}
