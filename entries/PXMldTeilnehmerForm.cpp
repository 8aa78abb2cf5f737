/*
 * The window for entering the participants of the current stage and for reporting on them.
 * Construction builds a format bar, the grid, the menus and the toolbar actions. It also wraps the
 * participant table's hooks around those the base installed: clubs are refreshed before an insert,
 * a new record is filled from remembered values, IdNr is drawn at write time, an insert filter is
 * applied after a post, and a deleted participant's own address is removed. AssignTables must run
 * before OpenTables and InitForm, because it fixes Stage and StageDigit, which name the stage
 * columns, field extensions and report fields. In report mode, three dialogs are made on first use
 * and they set the variant: 1, 11 and 12 for entry lists, 2 and 21 for counts, 4 for addresses.
 * BuildReport and FillLabels then work inside one read snapshot from batch-read rows that are
 * dropped afterwards.
 */
#include "entries/PXMldTeilnehmerForm.h"

#include "entries/BerTeilnForms.h"
#include "entries/ClubDialogs.h"
#include "entries/EntryFormats.h"
#include "entries/MldArchivLink.h"
#include "entries/MldTeilnListen.h"
#include "entries/MldTeilnExport.h"
#include "entries/SuchTeilnForm.h"

#include "controls/DWCombo.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWFieldEX.h"
#include "core/AppCfg.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "core/XMLList.h"
#include "core/WarteBox.h"
#include "platform/DbError.h"
#include "platform/ReadTransaction.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/ClubMailList.h"
#include "reports/DWLabels.h"
#include "reports/RptGrids.h"
#include "reports/RptValues.h"
#include "reports/TeilnExport.h"
#include "shell/BerAuswFrame.h"

#include <QAction>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Field names used in many lookups, filters and batch reads below; the stage-suffixed names are
// built from StageDigit instead.
const QString IdNrF = QStringLiteral("IdNr");
const QString KatNrF = QStringLiteral("KatNr");
const QString ClubNrF = QStringLiteral("ClubNr");

// A club as ClubNameAbkOrt shows it.
QString joinAbkOrtText(const QString &abk, const QString &ort) { return abk.isEmpty() ? ort : abk + ' ' + ort; }

// The columns of a layout preset, in their order (card: the stage's card field).
QStringList presetColumns(int preset, const QString &stage)
{
    // The card field carries the stage suffix, so stage text "2" gives SIKartenNr2, the column
    // AssignTables made for that stage.
    const QString card = QStringLiteral("SIKartenNr") + stage;
    const QStringList common = {QStringLiteral("Name"),    QStringLiteral("Vorname"),      QStringLiteral("Jgg"),
                                QStringLiteral("Maennlich"), KatNrF,                      QStringLiteral("IstStartGeld"),
                                ClubNrF,                    card,                         QStringLiteral("MietSIKarte")};
    // Preset 0 leads with DBIdNr before the common columns, and preset 1 has the common columns
    // only. Preset 2, and any other number, puts StartNr and the stage's Start column first and
    // ends with Bezahlt.
    switch (preset) {
    case 0: return QStringList{QStringLiteral("DBIdNr")} + common;
    case 1: return common;
    default:
        return QStringList{QStringLiteral("StartNr"), QStringLiteral("Start") + stage} + common
               + QStringList{QStringLiteral("Bezahlt")};
    }
}

// The participant's own address shows as its text with name; it is changed
// through the address dialog, not typed.
class TAdressIdFieldEX : public TDWFieldEX
{
public:
    TAdressIdFieldEX(Table &adress, QObject *parent) : TDWFieldEX(parent), m_adress(adress) { ValidLength = 0; }
    QString GetText(const QVariant &value, bool) const override
    {
        // An invalid, null or negative id, or a closed address table, shows as an empty cell, so a
        // participant without an address of its own has a blank address column.
        if (!value.isValid() || value.isNull() || value.toInt() < 0 || !m_adress.active())
            return {};
        return AddressTextById(value.toInt(), m_adress, true);
    }
    // Typed text is ignored, so the address cell cannot be changed by typing; the grid's edit
    // button opens the address dialog instead.
    void SetText(Field &, const QString &) override {}

private:
    Table &m_adress;
};

} // namespace

// Each hook installed below reads the hook already present in ChildDB when the constructor runs
// and calls it. The base's handling is kept, and the order of the two calls differs from hook to
// hook.
TPXMldTeilnehmerForm::TPXMldTeilnehmerForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Meldungen"));
    HelpContext = 2010;
    WorkPanel->resize(900, 420);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);

    // The format bar holds the name layout, the start time format, the clock-time choice and the
    // second-fee checkbox. The report lines and the start column use them.
    auto *top = FormatPanel = new QWidget(WorkPanel);
    top->setObjectName(QStringLiteral("TopPanel"));
    auto *row = new QHBoxLayout(top);
    row->setContentsMargins(4, 2, 4, 2);
    // The boxes come from EntryFormatBoxes, and their pointers are copied to the fld_ members that
    // the rest of the window reads.
    Formats = EntryFormatBoxes::Make(top);
    fld_NameLayout = Formats.nameLayout;
    fld_StartzeitFormat = Formats.timeFormat;
    fld_StartZeitAbs = Formats.clockTime;
    fld_Startgeld2 = new QCheckBox(QStringLiteral("Startgeld 2 verwenden"), top);
    fld_Startgeld2->setObjectName(QStringLiteral("fld_Startgeld2"));
    for (QWidget *w : std::initializer_list<QWidget *>{Formats.nameLabel, fld_NameLayout, Formats.timeLabel,
                                                       fld_StartzeitFormat, fld_StartZeitAbs, fld_Startgeld2})
        row->addWidget(w);
    row->addStretch(1);
    layout->addWidget(top);

    ChildDBGrid = new TDWDBGrid(WorkPanel);
    ChildDBGrid->setObjectName(QStringLiteral("ChildDBGrid"));
    layout->addWidget(ChildDBGrid, 1);
    // Only the edit button of the AdressIdNr column does anything. A SilentAbort ends the action
    // quietly, and a database error is shown rather than being left to escape the signal.
    connect(ChildDBGrid, &TDWDBGrid::editButtonClicked, this, [this](int column) {
        const QList<TDWColumn> &columns = ChildDBGrid->tableModel()->columns();
        if (column < 0 || column >= columns.size() || columns[column].fieldName != QLatin1String("AdressIdNr"))
            return;
        try {
            miEditAdressClick();
        } catch (const SilentAbort &) {
        } catch (const DatabaseError &e) {
            ShowError(e.message());
        }
    });

    // The tables are only created here; AssignTables later gives them their real table names.
    KatDB = NewTable("KatDB");
    ClubDB = NewTable("ClubDB");
    AdressDB = NewTable("AdressDB");
    RptAdressDB = NewTable("RptAdressDB");
    BahnenDB = NewTable("BahnenDB");
    BahnTeilDB = NewTable("BahnTeilDB");
    EMailMemDB = NewTable("EMailMemDB");
    // The mail list lives in memory with its own definition and is filled when e-mails are sent.
    EMailMemDB->setMemoryTable(MailListDef());
    // A second handle on the participant table, used only to draw the next IdNr when a new record
    // is written.
    m_idDB = NewTable("IdDB");

    // --- menus ---
    const auto action = [this](QMenu *menu, const char *name, const QString &text, auto &&slot) {
        auto *a = menu->addAction(text);
        a->setObjectName(QLatin1String(name));
        connect(a, &QAction::triggered, this, [slot] {
            try {
                slot();
            } catch (const SilentAbort &) {
            }
        });
        return a;
    };
    miMldJumpSI = action(miBearbeiten, "miMldJumpSI", QStringLiteral("Nächster Teilnehmer ohne Chip"),
                         [this] { miMldJumpSIClick(); });
    miMldClubNeu = action(miBearbeiten, "miMldClubNeu", QStringLiteral("Neuer Verein"),
                          [this] { miMldClubNeuClick(); });
    miMldClubEdit = action(miBearbeiten, "miMldClubEdit", QStringLiteral("Verein bearbeiten"),
                           [this] { miMldClubEditClick(); });
    // The address of the participant, while the address column shows.
    miEditAdress = action(miBearbeiten, "miEditAdress", QStringLiteral("Adresse des Teilnehmers"),
                          [this] { miEditAdressClick(); });
    // Each toolbar button triggers its menu action, so one handler and one guard serve both.
    // UpdateActions enables the two separately.
    tbMldClubNeu = new QAction(QStringLiteral("Neuer Verein"), this);
    tbMldClubNeu->setObjectName(QStringLiteral("tbMldClubNeu"));
    tbMldClubNeu->setToolTip(QStringLiteral("Neuen Verein eingeben"));
    connect(tbMldClubNeu, &QAction::triggered, miMldClubNeu, &QAction::trigger);
    tbMldClubEdit = new QAction(QStringLiteral("Verein bearbeiten"), this);
    tbMldClubEdit->setObjectName(QStringLiteral("tbMldClubEdit"));
    tbMldClubEdit->setToolTip(QStringLiteral("Verein dieses Teilnehmers bearbeiten"));
    connect(tbMldClubEdit, &QAction::triggered, miMldClubEdit, &QAction::trigger);
    miBearbeiten->addSeparator();
    // Report commands set the kind and the rented-only flag before the base report command runs;
    // see ReportCommandClick.
    miReport2 = action(miBearbeiten, "miReport2", QStringLiteral("Bericht Meldungen"),
                       [this] { ReportCommandClick(EntryReport, false); });
    miRptRented = action(miBearbeiten, "miRptRented", QStringLiteral("Gemietete Chips"),
                         [this] { ReportCommandClick(EntryReport, true); });
    miRptAdressen = action(miBearbeiten, "miRptAdressen", QStringLiteral("Adressen"),
                           [this] { ReportCommandClick(AddressReport, false); });
    miMldTeilnehmerzahlen = action(miBearbeiten, "miMldTeilnehmerzahlen", QStringLiteral("Teilnehmerzahlen"),
                                   [this] { ReportCommandClick(CountReport, false); });
    tbMldTeilnehmerzahlen = new QAction(QStringLiteral("Teilnehmerzahlen"), this);
    tbMldTeilnehmerzahlen->setObjectName(QStringLiteral("tbMldTeilnehmerzahlen"));
    tbMldTeilnehmerzahlen->setToolTip(QStringLiteral("Teilnehmerzahlen-Übersichten pro Kategorie/Verein"));
    connect(tbMldTeilnehmerzahlen, &QAction::triggered, miMldTeilnehmerzahlen, &QAction::trigger);
    mntb_bearbeiten->insertAction(tbHilfeKontext, tbMldClubNeu);
    mntb_bearbeiten->insertAction(tbHilfeKontext, tbMldClubEdit);
    mntb_bearbeiten->insertAction(tbHilfeKontext, tbMldTeilnehmerzahlen);

    miSendEMails = action(mn_Report->addMenu(QStringLiteral("EMail")), "miSendEMails",
                          QStringLiteral("EMails versenden"), [this] { miSendEMailsClick(); });
    tbSendEMails = new QAction(QStringLiteral("EMail"), this);
    tbSendEMails->setObjectName(QStringLiteral("tbSendEMails"));
    tbSendEMails->setToolTip(QStringLiteral("EMails versenden"));
    connect(tbSendEMails, &QAction::triggered, miSendEMails, &QAction::trigger);
    mntb_Report->addAction(tbSendEMails);

    // The view options go before the first existing View entry, and the separator added after them
    // sets them apart from the base's entries.
    QAction *before = miView->actions().value(0);
    const auto option = [&](const char *name, const QString &text) {
        return AddViewOption(before, name, text, [this](QAction *a) { ShowFieldClick(a); });
    };
    miShowStno = option("miShowStno", QStringLiteral("Startnummer"));
    miShowStart = option("miShowStart", QStringLiteral("Startzeit"));
    miShowSICardno = option("miShowSICardno", QStringLiteral("Chip-Nr"));
    miShowSex = option("miShowSex", QStringLiteral("Geschlecht"));
    miShowRented = option("miShowRented", QStringLiteral("Gemietet"));
    miShowStartgeld = option("miShowStartgeld", QStringLiteral("Startgeld"));
    miShowPaid = option("miShowPaid", QStringLiteral("Bezahlt"));
    miShowBlock = option("miShowBlock", QStringLiteral("Block"));
    miShowAddress = option("miShowAddress", QStringLiteral("Adresse"));
    miShowDBId = option("miShowDBId", QStringLiteral("Datenbank Id"));
    // The club id and age class options take translated captions, while the other options use
    // fixed German text.
    miShowClubTIdnr = option("miShowClubTIdnr", MLTranslate(QStringLiteral("Club_TIdNr")));
    miShowAK = option("miShowAK", MLTranslate(QStringLiteral("AK_notclass")));
    // Adds Text1 to Text3 and, below, Num1 to Num3, as options named miShowT1 to miShowT3 and
    // miShowN1 to miShowN3.
    for (int i = 0; i < 3; ++i)
        miShowT[i] = option(QStringLiteral("miShowT%1").arg(i + 1).toLatin1().constData(),
                            QStringLiteral("Text%1").arg(i + 1));
    for (int i = 0; i < 3; ++i)
        miShowN[i] = option(QStringLiteral("miShowN%1").arg(i + 1).toLatin1().constData(),
                            QStringLiteral("Num%1").arg(i + 1));
    miView->insertSeparator(before);

    // A checkable option that miMldInsertFilterClick flips in the config; afterPost applies it.
    miMldInsertFilter = action(miOptions, "miMldInsertFilter", QStringLiteral("Neueingabe: Ansicht beschränken"),
                               [this] { miMldInsertFilterClick(); });
    miMldInsertFilter->setCheckable(true);
    miOptions->addSeparator();
    // The three presets are 0, 1 and 2, as LayoutPresetClick decodes them.
    miSetPreLayout = action(miOptions, "miSetPreLayout", QStringLiteral("Layout: Voranmeldungen mit Archiv"),
                            [this] { LayoutPresetClick(0); });
    miSetPreLayoutOhne = action(miOptions, "miSetPreLayoutOhne", QStringLiteral("Layout: Voranmeldungen ohne Archiv"),
                                [this] { LayoutPresetClick(1); });
    miSetLateLayout = action(miOptions, "miSetLateLayout", QStringLiteral("Layout: Nachmeldungen"),
                             [this] { LayoutPresetClick(2); });

    // The base's generic search, insert and delete captions are reworded for participants.
    tbSuchen->setToolTip(QStringLiteral("Teilnehmer suchen"));
    miSuchen->setText(QStringLiteral("Teilnehmer suchen"));
    miInsert->setText(QStringLiteral("Neuer Teilnehmer"));
    tbInsert->setToolTip(QStringLiteral("Neuen Teilnehmer eingeben"));
    miDelete->setText(QStringLiteral("Teilnehmer löschen"));
    tbDelete->setToolTip(QStringLiteral("Teilnehmer löschen"));

    // --- events of the participant table, around those of the base ---
    auto &h = ChildDB->hooks;
    const Table::Hook baseBeforeInsert = h.beforeInsert;
    // Clubs are refreshed first, so clubs added elsewhere are in the table before the base starts
    // the insert.
    h.beforeInsert = [this, baseBeforeInsert](Table &t) {
        if (ClubDB->active())
            ClubDB->refresh();
        if (baseBeforeInsert)
            baseBeforeInsert(t);
        // What RememberTeilnValues takes from the record shown before the insert, with whether
        // start numbers show and the stage, is kept until the new record appears.
        m_newValues = RememberTeilnValues(*ChildDB, AppCfg().ShowStno, Stage);
    };
    const Table::Hook baseNewRecord = h.onNewRecord;
    // Runs after the base's handler, so where both set a field, the value from FillNewTeilnRecord
    // is the one kept.
    h.onNewRecord = [this, baseNewRecord](Table &t) {
        if (baseNewRecord)
            baseNewRecord(t);
        FillNewTeilnRecord(*ChildDB, *BahnenDB, *KatDB, m_newValues, Stage);
    };
    // The number is drawn inside the write transaction, so two workstations
    // entering at once never take the same one.
    const Table::Hook baseBeforeWrite = h.beforeWrite;
    h.beforeWrite = [this, baseBeforeWrite](Table &t) {
        if (baseBeforeWrite)
            baseBeforeWrite(t);
        // Only inserts get a new IdNr; an edited participant keeps its own.
        if (t.state() == TableState::Insert)
            t.setValue(IdNrF, NextTeilnIdNr(*m_idDB, LastIdNr));
    };
    const Table::Hook baseAfterPost = h.afterPost;
    // This window's after-post work runs before the base's handler, while after a cancel the base
    // runs first.
    h.afterPost = [this, baseAfterPost](Table &t) {
        afterPost();
        if (baseAfterPost)
            baseAfterPost(t);
    };
    const Table::Hook baseAfterCancel = h.afterCancel;
    h.afterCancel = [this, baseAfterCancel](Table &t) {
        if (baseAfterCancel)
            baseAfterCancel(t);
        afterCancel();
    };
    const Table::Hook baseAfterDelete = h.afterDelete;
    // m_deletedAdressIdNr was taken in BeforeDeleteRecord, before the row vanished.
    h.afterDelete = [this, baseAfterDelete](Table &t) {
        if (baseAfterDelete)
            baseAfterDelete(t);
        // The participant's own address goes with it, once the participant is gone.
        if (m_deletedAdressIdNr > 0 && AdressDB->active() && AdressDB->locate(IdNrF, m_deletedAdressIdNr))
            AdressDB->deleteRecord();
        // It is reset to -1 so a later delete cannot remove the same address again.
        m_deletedAdressIdNr = -1;
    };

    // Changing the time format or the clock choice reformats the start column. A new name layout
    // only needs a repaint, because names are formatted when drawn.
    connect(fld_Startgeld2, &QCheckBox::clicked, this, [this] { fld_Startgeld2Click(); });
    connect(fld_StartzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { fld_StartzeitFormatChange(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { fld_StartzeitFormatChange(); });
    connect(fld_NameLayout, &TDWNameLayoutCombo::NameLayoutChanged, this, [this] { ChildDBGrid->viewport()->update(); });

    // The archive link reaches into this window only through these callbacks: category by age, new
    // row, post, focus and status text.
    TMldArchivLink::Host archiv;
    archiv.window = this;
    archiv.mainFormUtil = mainFormUtil;
    archiv.teiln = ChildDB;
    archiv.kat = KatDB;
    archiv.katByAge = [this](const QVariant &jgg, const QVariant &male) { return FindKatByAge(jgg, male); };
    archiv.startNewRow = [this] { miInsertClick(); };
    archiv.post = [this] { miPostClick(); };
    archiv.focusFirstField = [this] { FocusFirstField(); };
    // After the archive link changes clubs, clubs and addresses are refreshed, the club drop-down
    // is reloaded and the grid is redrawn.
    archiv.clubsChanged = [this] {
        ClubDB->refresh();
        AdressDB->refresh();
        reloadClubList();
        ChildDBGrid->viewport()->update();
    };
    archiv.setStatusText = [this](const QString &text) { SetStatusText(text); };
    Archiv = new TMldArchivLink(archiv, mn_Bearbeiten, this);
}

// The report dialogs are owned here; any that were never made are still null, and deleting null
// does nothing.
TPXMldTeilnehmerForm::~TPXMldTeilnehmerForm()
{
    delete m_bereichPXTeilnForm;
    delete m_bereichMeldungTzForm;
    delete m_bereichAdressForm;
}

// ---------------------------------------------------------------------------
// Opening and closing

void TPXMldTeilnehmerForm::AssignTables()
{
    WorkGrid = ChildDBGrid;
    // The stage is kept within 1 to MaxStages, so a configured stage of 0 becomes 1 and every
    // stage-suffixed field name exists.
    Stage = std::clamp(WKCfg().CurStage, 1, TPXWKCfg::MaxStages);
    StageDigit = QString::number(Stage);
    // ChildDB and RptDB both open Teiln, and AdressDB and RptAdressDB both open Adress. Reports
    // can filter and move the Rpt copies without moving the work grid.
    const QList<std::pair<Table *, const char *>> tables = {
        {ChildDB, "Teiln"}, {RptDB, "Teiln"},       {KatDB, "Kat"},          {ClubDB, "Club"},
        {AdressDB, "Adress"}, {RptAdressDB, "Adress"}, {BahnenDB, "Bahnen"}, {BahnTeilDB, "BahnTeil"}};
    for (const auto &[t, name] : tables) {
        t->setTableName(QLatin1String(name));
        WKDaten().SetWKDatabase(*t);
    }
    RptDB->clearFilter();

    // Builds a grid column with a translated title, a width and a visibility taken from the
    // config.
    const auto col = [](const QString &field, const char *title, int width, bool visible = true) {
        return TDWColumn{field, MLTranslate(QLatin1String(title)), width, visible};
    };
    // The drop-down lists show as many rows as the office picks from at a glance.
    const auto pick = [&col](const QString &field, const char *title, int width, int rows) {
        TDWColumn c = col(field, title, width);
        c.dropDownRows = rows;
        return c;
    };
    // The address column shows only while IndAddress is on, and it gets the edit button that the
    // constructor's handler answers.
    TDWColumn adress{QStringLiteral("AdressIdNr"), MLTranslate(QStringLiteral("Adresse")), 208, AppCfg().IndAddress,
                     true};
    adress.editButton = true; // "…" edits the participant's own address
    const TPXAppCfg &o = AppCfg();
    ChildDBGrid->SetDataSet(ChildDB);
    // The column visibility here comes from the config; LoadGridLayout applies the same options
    // again after a stored layout is loaded.
    ChildDBGrid->SetColumns({
        col(QStringLiteral("StartNr"), "Stnr", 45, o.ShowStno),
        col(QStringLiteral("Start") + StageDigit, "Start", 60, o.ShowStart),
        col(QStringLiteral("SIKartenNr") + StageDigit, "Chip-Nr", CardNoColumnWidth(*ChildDBGrid), o.ShowSICardno),
        col(QStringLiteral("MietSIKarte"), "Gemietet", 55, o.ShowRentedSICard),
        col(QStringLiteral("DBIdNr"), "Db Id", 55, o.ShowDBId),
        col(QStringLiteral("Name"), "Nachname", 108),
        col(QStringLiteral("Vorname"), "Vorname", 90),
        col(QStringLiteral("Jgg"), "Jgg", 44),
        col(QStringLiteral("Maennlich"), "Geschlecht", 80, o.ShowSex),
        pick(ClubNrF, "Verein", 126, 16),
        col(QStringLiteral("ClubIdNr"), "Club_TIdNr", 40, o.ShowClubTIdnr),
        col(QStringLiteral("AKKen") + StageDigit, "AK_notclass", 30, o.ShowAK),
        pick(KatNrF, "Kategorie", 60, 10),
        col(QStringLiteral("IstStartGeld"), "Startgeld", 64, o.ShowActualStartfee),
        col(QStringLiteral("Bezahlt"), "Bezahlt", 50, o.ShowPaid),
        adress,
        col(QStringLiteral("StBlock") + StageDigit, "Block", 40, o.ShowBlock),
        col(QStringLiteral("Text1"), "Text1", 64, o.ShowT1),
        col(QStringLiteral("Text2"), "Text2", 64, o.ShowT2),
        col(QStringLiteral("Text3"), "Text3", 64, o.ShowT3),
        col(QStringLiteral("Num1"), "Num1", 35, o.ShowN1),
        col(QStringLiteral("Num2"), "Num2", 38, o.ShowN2),
        col(QStringLiteral("Num3"), "Num3", 36, o.ShowN3),
    });
}

void TPXMldTeilnehmerForm::OpenTables()
{
    // ChildDB opens after the tables that its lookups and field extensions refer to.
    for (Table *t : {ClubDB, AdressDB, KatDB, BahnenDB, BahnTeilDB, RptDB, RptAdressDB})
        OpenTable(*t);
    OpenTable(*ChildDB);
    m_idDB->setIndexName(QString());
    // The IdNr table runs without an index, opened beside ChildDB.
    m_idDB->openAlongside(*ChildDB);
    // Without categories or clubs, the window shows an error and aborts opening.
    if (KatDB->isEmpty()) {
        ShowError(QStringLiteral("Keine Kategorien definiert"));
        Abort();
    }
    if (ClubDB->isEmpty()) {
        ShowError(QStringLiteral("Kein Verein eingegeben"));
        Abort();
    }
    // The age lookup is built once from the categories; the archive link's katByAge callback reads
    // it.
    m_katByAge.Build(*KatDB);
    // The clubs and categories are ordered as their drop-down lists show them.
    ClubDB->setIndexName(QStringLiteral("OrtAbk"));
    KatDB->setIndexName(QStringLiteral("KatKurz"));
    // Field extensions need ChildDB's fields, so they are bound only once the table is open.
    bindFieldExtensions();
}

void TPXMldTeilnehmerForm::bindFieldExtensions()
{
    // Looks up a ChildDB field by name, for the field extensions bound below.
    const auto field = [this](const QString &name) { return &ChildDB->fieldByName(name); };
    // The category and club extensions turn the stored numbers into texts from their reference
    // tables; InitForm attaches their lists to the grid.
    m_katKurzEX = new TDWFieldEXKatKurz(this);
    m_katKurzEX->SetRefTable(KatDB);
    m_katKurzEX->SetField(field(KatNrF));
    m_clubEX = new TDWFieldEXClub(this);
    m_clubEX->SetRefTable(ClubDB);
    m_clubEX->SetField(field(ClubNrF));
    // Binds an integer extension with a maximum digit count and a ShowNull setting to one field.
    const auto integer = [&](const QString &name, int length, bool showNull) {
        auto *ex = new TDWFieldEXInteger(this);
        ex->ValidLength = length;
        ex->ShowNull = showNull;
        ex->SetField(field(name));
    };
    integer(QStringLiteral("StartNr"), 6, false);
    (new TDWFieldEXJgg(this))->SetField(field(QStringLiteral("Jgg")));
    integer(QStringLiteral("StBlock") + StageDigit, 3, true);
    integer(QStringLiteral("SIKartenNr") + StageDigit, 8, false);
    integer(QStringLiteral("ClubIdNr"), 6, false);
    for (const char *n : {"Num1", "Num2", "Num3"})
        integer(QLatin1String(n), 9, true);
    // The start column's extension takes the input format from the config; Formats.ApplyTo later
    // adjusts its display for the stage.
    m_startEX = new TDWFieldEXWKZeit(this);
    m_startEX->SetWKZeitTyp(AppCfg().InpZFormat);
    m_startEX->SetField(field(QStringLiteral("Start") + StageDigit));
    // The actual fee allows up to 9 characters with 2 decimals.
    auto *fee = new TDWFieldEXCurrency(this);
    fee->ValidLength = 9;
    fee->ValidDec = 2;
    fee->SetField(field(QStringLiteral("IstStartGeld")));
    for (const QString &name : {QStringLiteral("Bezahlt"), QStringLiteral("MietSIKarte"),
                                QStringLiteral("AKKen") + StageDigit})
        (new TDWFieldEXBoolean(this))->SetField(field(name));
    // Sex shows as the translated male or female text, one character long.
    auto *sex = new TDWFieldEXBoolean(this);
    sex->ValidLength = 1;
    sex->SetTxTrue(MLTranslate(QStringLiteral("M_Male")));
    sex->SetTxFalse(MLTranslate(QStringLiteral("W_Female")));
    sex->SetField(field(QStringLiteral("Maennlich")));

    (new TAdressIdFieldEX(*AdressDB, this))->SetField(field(QStringLiteral("AdressIdNr")));
    // Every category change triggers katNrChanged, which fills in the fee and, for new records,
    // the start time.
    ChildDB->fieldByName(KatNrF).onChange = [this](Field &) { katNrChanged(); };
}

void TPXMldTeilnehmerForm::InitForm()
{
    // The drop-down lists are attached to the grid before the base's InitForm runs.
    m_katKurzEX->AttachToGrid(ChildDBGrid, KatNrF);
    m_clubEX->AttachToGrid(ChildDBGrid, ClubNrF);
    TChildForm::InitForm();
    HelpContext = 2010;
    DeletePrompt = QStringLiteral("Teilnehmer wirklich löschen?");
    // The event name heads the reports, and FillLabel passes it to the labels.
    m_wkName = WKCfg().Name;
    m_report.HeaderText = m_wkName;
    const QString card = QStringLiteral("SIKartenNr") + StageDigit;
    // Display names pair with index names in order. The empty name means entry order, and "Verein"
    // sorts by ClubIdNr.
    fld_indexname->SetIndexList({QStringLiteral("Eingabereihenfolge"), QStringLiteral("Startnr."),
                                 QStringLiteral("Name"), QStringLiteral("Verein"), QStringLiteral("Kategorie"),
                                 QStringLiteral("Chip-Nr"), QStringLiteral("Verein/Name")},
                                {QString(), QStringLiteral("StartNr"), QStringLiteral("Name"),
                                 QStringLiteral("ClubIdNr"), KatNrF, card, QStringLiteral("ClubNrName")});
    // The format options are loaded first, and their start time format is then applied to the
    // start column.
    Formats.LoadOptions();
    Formats.ApplyTo(m_startEX, Stage);
    // Clears m_lastStored, which CheckTeilnRecord and the insert filter use.
    m_lastStored = TeilnLastStored{};
    Archiv->Open();
}

void TPXMldTeilnehmerForm::InitWorkPanel()
{
    // Ticks the View entries to match the config that decided the grid's columns.
    TChildForm::InitWorkPanel();
    const TPXAppCfg &o = AppCfg();
    miMldInsertFilter->setChecked(o.FilterInsertEntries);
    const QList<std::pair<QAction *, bool>> checks = {
        {miShowStno, o.ShowStno},         {miShowStart, o.ShowStart},   {miShowSICardno, o.ShowSICardno},
        {miShowSex, o.ShowSex},           {miShowRented, o.ShowRentedSICard}, {miShowPaid, o.ShowPaid},
        {miShowStartgeld, o.ShowActualStartfee},
        {miShowBlock, o.ShowBlock},       {miShowAddress, o.IndAddress}, {miShowDBId, o.ShowDBId},
        {miShowClubTIdnr, o.ShowClubTIdnr}, {miShowAK, o.ShowAK},       {miShowT[0], o.ShowT1},
        {miShowT[1], o.ShowT2},           {miShowT[2], o.ShowT3},       {miShowN[0], o.ShowN1},
        {miShowN[1], o.ShowN2},           {miShowN[2], o.ShowN3}};
    for (const auto &[a, on] : checks)
        a->setChecked(on);
}

void TPXMldTeilnehmerForm::CloseTables()
{
    // A window that did not open never loaded its options (nor whether the
    // archive shows): it saves none.
    if (Opened)
        Formats.StoreOptions();
    else
        Archiv->PresetClosing = true;
    // The archive link closes in both cases; PresetClosing tells it whether its state is worth
    // keeping.
    Archiv->Close();
    // Settings are saved only by a window that opened, matching the comment above.
    if (Opened)
        AppCfg().Save();
    // The IdNr table closes first, since it was opened beside ChildDB.
    for (Table *t : {m_idDB, ChildDB, RptDB, KatDB, ClubDB, AdressDB, RptAdressDB, BahnenDB, BahnTeilDB})
        CloseTable(*t);
    m_katByAge.Clear();
    TChildForm::CloseTables();
}

// ---------------------------------------------------------------------------
// Work mode

TeilnCheckSettings TPXMldTeilnehmerForm::CheckSettings() const
{
    // Which columns show decides what CheckTeilnRecord demands; the club that the archive link
    // still has pending is passed along too.
    const TPXAppCfg &o = AppCfg();
    return TeilnCheckSettings{o.ShowStno, o.ShowStart, o.ShowClubTIdnr, o.ShowSICardno, Stage, Archiv->PendingClubNr()};
}

void TPXMldTeilnehmerForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // The jump, the list and the count commands follow the base's report command.
    const bool reportOk = miReport->isEnabled();
    for (QAction *a : {miMldJumpSI, miReport2, miRptRented, miRptAdressen, miMldTeilnehmerzahlen,
                       tbMldTeilnehmerzahlen})
        a->setEnabled(reportOk);
    // Search needs an index, so in entry order, which uses the empty index name, it is off.
    miSuchen->setEnabled(miSuchen->isEnabled() && !ChildDB->indexName().isEmpty());
    // Editing a club needs a shown, saved participant; a new club can always be entered.
    const bool browsing = ChildDB->active() && ChildDB->state() == TableState::Browse && !ChildDB->isEmpty();
    miMldClubNeu->setEnabled(true);
    tbMldClubNeu->setEnabled(true);
    miMldClubEdit->setEnabled(browsing);
    tbMldClubEdit->setEnabled(browsing);
    // The address dialog needs the address column option and at least one participant.
    miEditAdress->setEnabled(AppCfg().IndAddress && ChildDB->active() && !ChildDB->isEmpty());
    tbSuchen->setEnabled(miSuchen->isEnabled());
    const int variant = m_report.ReportVariant;
    // The count reports, variants 2 and 21, have neither labels nor an interface file, and e-mails
    // go out only for the list by club, variant 12.
    const bool counts = variant == 2 || variant == 21;
    for (QAction *a : {miLabelReport, tbLabelReport, miInterfaceReport, tbInterfaceReport})
        a->setEnabled(!counts);
    miSendEMails->setEnabled(variant == 12);
    tbSendEMails->setEnabled(variant == 12);
}

// Clubs are closed and reopened rather than refreshed, and the club drop-down is then brought up
// to date.
void TPXMldTeilnehmerForm::RefreshData()
{
    AdressDB->refresh();
    ClubDB->close();
    ClubDB->open();
    reloadClubList();
    TChildForm::RefreshData();
}

void TPXMldTeilnehmerForm::reloadClubList()
{
    // The list is reloaded only when it has fewer entries than the club table has records. With 40
    // listed and 41 stored it reloads; with 41 and 41 it stays.
    if (m_clubEX && m_clubEX->GetCount() < ClubDB->recordCount())
        m_clubEX->LoadList();
}

void TPXMldTeilnehmerForm::CheckRecord()
{
    // CheckTeilnRecord gives the name of the field that failed, or an empty string when the record
    // passes. The failing field gets the focus and the post is aborted.
    const QString field = CheckTeilnRecord(*ChildDB, *KatDB, *ClubDB, CheckSettings(), m_lastStored);
    if (!field.isEmpty()) {
        ChildDB->fieldByName(field).focusControl();
        Abort();
    }
}

void TPXMldTeilnehmerForm::BeforeDeleteRecord()
{
    TChildForm::BeforeDeleteRecord();
    // The address id is read before the row goes away; the afterDelete hook then deletes that
    // address.
    m_deletedAdressIdNr = FieldAsInt(ChildDB->fieldByName(QStringLiteral("AdressIdNr")));
}

void TPXMldTeilnehmerForm::afterPost()
{
    // Only while the insert filter option is on and the window is in insert mode, the view narrows
    // to what InsertFilterFor makes of the index and the last stored values.
    if (AppCfg().FilterInsertEntries && InsertMode) {
        const QList<FilterCondition> filter = InsertFilterFor(ChildDB->indexName(), m_lastStored);
        // Compares two filters condition by condition, so an unchanged filter costs no refresh.
        const auto same = [](const QList<FilterCondition> &a, const QList<FilterCondition> &b) {
            if (a.size() != b.size())
                return false;
            for (int i = 0; i < a.size(); ++i)
                if (a[i].field != b[i].field || a[i].value != b[i].value)
                    return false;
            return true;
        };
        if (!same(filter, ChildDB->filter())) {
            ChildDB->setFilter(filter);
            ChildDB->refresh();
            // The view moves to the end after narrowing.
            ChildDB->last();
        }
        m_insertFiltered = !filter.isEmpty();
    }
    // Clubs and addresses are refreshed so that ones added during the entry appear.
    ClubDB->refresh();
    AdressDB->refresh();
}

void TPXMldTeilnehmerForm::afterCancel()
{
    // A cancel drops any insert filter and shows the whole table again.
    if (!ChildDB->filter().isEmpty()) {
        const Bookmark b = ChildDB->bookmark();
        ChildDB->clearFilter();
        ChildDB->refresh();
        // Back to the record that was shown; when it is gone, to the first.
        if (b != 0 && !ChildDB->gotoBookmark(b))
            ChildDB->first();
    }
    m_insertFiltered = false;
}

void TPXMldTeilnehmerForm::katNrChanged()
{
    // Changes outside edit or insert are ignored, so a category set while browsing writes nothing.
    const TableState state = ChildDB->state();
    if (state != TableState::Edit && state != TableState::Insert)
        return;
    const Money fee = GetKatStartgeld(*ChildDB, *KatDB);
    // A negative fee from GetKatStartgeld leaves IstStartGeld as it was.
    if (!fee.isNegative())
        ChildDB->setValue(QStringLiteral("IstStartGeld"), fee.toDouble());
    // The start time is only filled for new records and only while the start column shows; a value
    // that is not a valid time is not written.
    if (state == TableState::Insert && AppCfg().ShowStart) {
        const int start = TeilnStartTime(*ChildDB, *BahnenDB, *KatDB, Stage);
        if (IsWKZeit(start))
            ChildDB->setValue(QStringLiteral("Start") + StageDigit, start);
    }
}

Money TPXMldTeilnehmerForm::GetKatStartgeld(const Table &teiln, Table &kat)
{
    // Takes the second fee when the "Startgeld 2" box is ticked.
    return ::GetKatStartgeld(teiln, kat, fld_Startgeld2->isChecked());
}

int TPXMldTeilnehmerForm::FindKatByAge(const QVariant &jgg, const QVariant &maennlich) const
{
    return m_katByAge.Find(jgg, maennlich);
}

void TPXMldTeilnehmerForm::fld_Startgeld2Click()
{
    // Ticking the box refills the fee only while inserting; records being edited keep theirs, even
    // a negative fee is written here.
    if (ChildDB->state() == TableState::Insert)
        ChildDB->setValue(QStringLiteral("IstStartGeld"), GetKatStartgeld(*ChildDB, *KatDB).toDouble());
}

void TPXMldTeilnehmerForm::fld_StartzeitFormatChange()
{
    // Ignored while the window is being built, when the boxes first get their values.
    if (Creating)
        return;
    Formats.ApplyTo(m_startEX, Stage);
    // Data is refreshed only while browsing, so a record being edited is not reloaded under the
    // user.
    if (ChildDB->active() && ChildDB->state() == TableState::Browse)
        ChildDB->refresh();
    ChildDBGrid->viewport()->update();
}

void TPXMldTeilnehmerForm::miSuchenClick()
{
    {
        // The dialog is closed and destroyed before focus returns to the grid.
        TSuchTeilnForm dialog(this, Stage, *KatDB, *ClubDB, *ChildDB);
        dialog.exec();
    }
    ChildDBGrid->setFocus();
}

void TPXMldTeilnehmerForm::miMldJumpSIClick()
{
    // When a participant without a chip is found, the current cell moves to the stage's chip
    // column on that row.
    if (JumpToNextWithoutCard(*ChildDB, Stage)) {
        const int column = ChildDBGrid->FindColumn(QStringLiteral("SIKartenNr") + StageDigit);
        TDWTableModel *model = ChildDBGrid->tableModel();
        if (column >= 0 && model->currentRow() >= 0)
            ChildDBGrid->setCurrentIndex(model->index(model->currentRow(), column));
        ChildDBGrid->setFocus();
    } else {
        ShowMessageBox(WorkCaption, QStringLiteral("Kein weiterer Teilnehmer ohne SI-Karte gefunden"));
    }
}

void TPXMldTeilnehmerForm::miMldInsertFilterClick()
{
    // The option is flipped and saved at once, so other windows read the new value.
    AppCfg().FilterInsertEntries = !AppCfg().FilterInsertEntries;
    miMldInsertFilter->setChecked(AppCfg().FilterInsertEntries);
    AppCfg().Save();
}

void TPXMldTeilnehmerForm::ShowStageColumn(const QString &baseName, bool visible)
{
    // Sets each stage's column, for example Start1 to StartN, but shows only stages up to
    // NumStages, at least 1. With NumStages 2 and MaxStages 4, Start1 and Start2 follow the option
    // while Start3 and Start4 stay hidden.
    for (int s = 1; s <= TPXWKCfg::MaxStages; ++s) {
        const QString name = baseName + QString::number(s);
        if (ChildDBGrid->FindColumn(name) >= 0)
            ChildDBGrid->SetColumnVisible(name, visible && s <= std::max(1, WKCfg().NumStages));
    }
}

QList<TPXMldTeilnehmerForm::ColumnOption> TPXMldTeilnehmerForm::columnOptions()
{
    TPXAppCfg &o = AppCfg();
    // Pairs each View action with the config flag it writes, the field or the base name of the
    // stage fields, and whether the field is per stage. The pointers point into AppCfg, so
    // toggling changes the config directly.
    return {
        {miShowStno, &o.ShowStno, QStringLiteral("StartNr"), false},
        {miShowStart, &o.ShowStart, QStringLiteral("Start"), true},
        {miShowSICardno, &o.ShowSICardno, QStringLiteral("SIKartenNr"), true},
        {miShowSex, &o.ShowSex, QStringLiteral("Maennlich"), false},
        {miShowRented, &o.ShowRentedSICard, QStringLiteral("MietSIKarte"), false},
        {miShowPaid, &o.ShowPaid, QStringLiteral("Bezahlt"), false},
        {miShowStartgeld, &o.ShowActualStartfee, QStringLiteral("IstStartGeld"), false},
        {miShowBlock, &o.ShowBlock, QStringLiteral("StBlock"), true},
        {miShowAddress, &o.IndAddress, QStringLiteral("AdressIdNr"), false},
        {miShowDBId, &o.ShowDBId, QStringLiteral("DBIdNr"), false},
        {miShowClubTIdnr, &o.ShowClubTIdnr, QStringLiteral("ClubIdNr"), false},
        {miShowAK, &o.ShowAK, QStringLiteral("AKKen"), true},
        {miShowT[0], &o.ShowT1, QStringLiteral("Text1"), false},
        {miShowT[1], &o.ShowT2, QStringLiteral("Text2"), false},
        {miShowT[2], &o.ShowT3, QStringLiteral("Text3"), false},
        {miShowN[0], &o.ShowN1, QStringLiteral("Num1"), false},
        {miShowN[1], &o.ShowN2, QStringLiteral("Num2"), false},
        {miShowN[2], &o.ShowN3, QStringLiteral("Num3"), false},
    };
}

void TPXMldTeilnehmerForm::LoadGridLayout()
{
    TChildForm::LoadGridLayout();
    // The stored layout keeps the order and the widths; what shows is what
    // "Ansicht" says. A layout stored before an option changed (a preset, the
    // same option in another window) would otherwise hide a column that the
    // menu shows ticked and that storing a participant asks for.
    for (const ColumnOption &c : columnOptions()) {
        // Per-stage fields go through ShowStageColumn, so a stage beyond NumStages stays hidden
        // even when the option is on.
        if (c.perStage)
            ShowStageColumn(c.field, *c.option);
        else
            ChildDBGrid->SetColumnVisible(c.field, *c.option);
    }
}

void TPXMldTeilnehmerForm::ShowFieldClick(QAction *item)
{
    // Finds the clicked action. Per-stage options are toggled here, and the others go to
    // ToggleGridColumn.
    for (const auto &[a, option, field, perStage] : columnOptions()) {
        if (a != item)
            continue;
        if (perStage) {
            *option = !*option;
            a->setChecked(*option);
            ShowStageColumn(field, *option);
        } else {
            ToggleGridColumn(a, *option, field);
        }
    }
    // Saves after every click, whichever column changed.
    AppCfg().Save();
}

void TPXMldTeilnehmerForm::LayoutPresetClick(int preset)
{
    // The user is warned that the window will close; on cancel nothing is changed.
    if (!AskOkCancel(WorkCaption, QStringLiteral("Zum Setzen dieses Layouts wird die Maske geschlossen.")))
        return;
    TPXAppCfg &o = AppCfg();
    // Presets 0 and 1 are pre-entries and 2 is late entries. Preset 1 thus turns off the archive,
    // quick entry, the insert filter, start number and start time, DBId and paid; preset 2 keeps
    // the archive and shows start number, start time and paid.
    const bool pre = preset != 2;
    o.Archive = preset != 1;
    o.QuickEnterMode = preset == 0;
    o.FilterInsertEntries = preset == 0;
    o.ShowStno = o.ShowStart = !pre;
    o.ShowDBId = preset == 0;
    o.ShowSICardno = o.ShowSex = o.ShowRentedSICard = true;
    o.ShowPaid = !pre;
    o.ShowActualStartfee = true; // each layout places the fee column
    o.IndAddress = o.AddressL2 = o.ShowAK = o.ShowBlock = o.ShowClubTIdnr = false;
    o.ShowT1 = o.ShowT2 = o.ShowT3 = o.ShowN1 = o.ShowN2 = o.ShowN3 = false;
    AppCfg().Save();
    // The column order goes with the grid layout when the window closes.
    QHeaderView *header = ChildDBGrid->horizontalHeader();
    // Each preset column found moves to the next free place in preset order; columns that are
    // absent are skipped, so the places stay packed. With preset 1, Name goes to 0 and Vorname to
    // 1.
    int position = 0;
    for (const QString &name : presetColumns(preset, StageDigit)) {
        const int logical = ChildDBGrid->FindColumn(name);
        if (logical < 0)
            continue;
        header->moveSection(header->visualIndex(logical), position++);
    }
    Archiv->PresetClosing = true; // the preset has chosen whether the archive shows
    close();
}

// ---------------------------------------------------------------------------
// Report mode

void TPXMldTeilnehmerForm::ReportCommandClick(ReportKind kind, bool rented)
{
    // The kind is read by SelectReport and then reset, so the plain report command always lists
    // the entries.
    m_requestedReport = kind;
    RentedOnly = rented;
    miReportClick();
    m_requestedReport = EntryReport;
}

void TPXMldTeilnehmerForm::CreateReportDialogs()
{
    // Made when the first report is asked for: the participant choice reads
    // every participant, which would double the time the window takes to
    // open on a big event.
    delete m_bereichPXTeilnForm;
    delete m_bereichMeldungTzForm;
    delete m_bereichAdressForm;
    m_bereichPXTeilnForm = nullptr;
    m_bereichMeldungTzForm = nullptr;
    m_bereichAdressForm = nullptr;
}

void TPXMldTeilnehmerForm::EnsureReportDialogs()
{
    // Each dialog is made once and kept until CreateReportDialogs deletes it; the participant
    // dialog is made for this stage.
    if (!m_bereichMeldungTzForm)
        m_bereichMeldungTzForm = new TBereichMeldungTzForm(this, false);
    if (!m_bereichAdressForm)
        m_bereichAdressForm = new TBereichAdressForm(this, false);
    if (!m_bereichPXTeilnForm)
        m_bereichPXTeilnForm = new TBereichPXTeilnForm(this, Stage);
}

bool TPXMldTeilnehmerForm::SelectReport()
{
    EnsureReportDialogs();
    // The requested kind is used once and reset right away.
    const ReportKind kind = m_requestedReport;
    m_requestedReport = EntryReport;
    if (kind == CountReport) {
        if (m_bereichMeldungTzForm->exec() != QDialog::Accepted)
            return false;
        // By club gives variant 21 and by category gives variant 2.
        m_report.ReportVariant = m_bereichMeldungTzForm->rb_TypClub->isChecked() ? 21 : 2;
        m_report.ReportCaption = MLTranslate(QStringLiteral("Teilnehmerzahlen"));
        return true;
    }
    if (kind == AddressReport) {
        if (m_bereichAdressForm->exec() != QDialog::Accepted)
            return false;
        m_report.ReportVariant = 4;
        m_report.ReportCaption = MLTranslate(QStringLiteral("Adressen"));
        return true;
    }
    // The report button itself lists the entries: never the rented cards alone.
    const bool rented = RentedOnly;
    // The flag is cleared before the dialog and set again only on accept, so a cancel leaves it
    // false.
    RentedOnly = false;
    m_bereichPXTeilnForm->NameLayout = fld_NameLayout->NameLayout();
    m_bereichPXTeilnForm->SetRentedCardsOnly(rented);
    if (m_bereichPXTeilnForm->exec() != QDialog::Accepted)
        return false;
    RentedOnly = rented;
    // By club gives variant 12, by category 11, and otherwise 1.
    m_report.ReportVariant = m_bereichPXTeilnForm->rb_TypClub->isChecked()  ? 12
                              : m_bereichPXTeilnForm->rb_TypKat->isChecked() ? 11
                                                                           : 1;
    m_report.ReportCaption = rented ? MLTranslate(QStringLiteral("Gemietete Chips")) : WorkCaption;
    return true;
}

// The XML interface is offered only for the list by club.
bool TPXMldTeilnehmerForm::AllowXMLInterface() { return m_report.ReportVariant == 12; }

void TPXMldTeilnehmerForm::BuildReport()
{
    // Clears the filters of both report tables.
    const auto clearFilters = [this] {
        RptDB->clearFilter();
        RptAdressDB->clearFilter();
    };
    // One snapshot for the whole list: every table is read once inside it.
    ReadTransaction snapshot(*RptDB);
    // The report tables are read unfiltered and in entry order.
    clearFilters();
    RptDB->setIndexName(QString());
    RptDB->refresh();
    RptAdressDB->refresh();
    TChildForm::BuildReport();
    // Whether the build succeeds or throws, the row caches are dropped and RptDB is left
    // unfiltered and refreshed; the error is then thrown on.
    try {
        switch (m_report.ReportVariant) {
        case 11: BuildEntryReportByGroup(false); break;
        case 12: BuildEntryReportByGroup(true); break;
        case 2: BuildCountReportByKat(); break;
        case 21: BuildCountReportByClub(); break;
        case 4: BuildAddressReport(); break;
        default: BuildEntryReport(); break;
        }
    } catch (...) {
        m_listRows.reset();
        m_listLookups.reset();
        clearFilters();
        RptDB->refresh();
        throw;
    }
    m_listRows.reset();
    m_listLookups.reset();
    clearFilters();
    RptDB->refresh();
}

void TPXMldTeilnehmerForm::AddReportRow()
{
    // The address report lists addresses, so its row id comes from the address table.
    const Table &source = m_report.ReportVariant == 4 ? *RptAdressDB : *RptDB;
    appendReportRow(source.fieldByName(IdNrF).asInteger());
}

QStringList TPXMldTeilnehmerForm::ReportLineFields() const
{
    // The fields read in one batch for the list lines; the stage fields get the suffix, so stage 2
    // reads Start2, SIKartenNr2 and StBlock2.
    QStringList fields{IdNrF,
                       KatNrF,
                       ClubNrF,
                       QStringLiteral("Name"),
                       QStringLiteral("Vorname"),
                       QStringLiteral("Jgg"),
                       QStringLiteral("Maennlich"),
                       QStringLiteral("StartNr"),
                       QStringLiteral("MietSIKarte"),
                       QStringLiteral("Bezahlt"),
                       QStringLiteral("DBIdNr"),
                       QStringLiteral("IstStartGeld"),
                       QStringLiteral("AdressIdNr"),
                       QStringLiteral("ClubIdNr")};
    for (const char *f : {"Text1", "Text2", "Text3", "Num1", "Num2", "Num3"})
        fields << QLatin1String(f);
    for (const char *f : {"Start", "SIKartenNr", "StBlock"})
        fields << QLatin1String(f) + StageDigit;
    return fields;
}

void TPXMldTeilnehmerForm::readListTables(Table::BatchOrder order)
{
    // The lookups and rows stay in place until BuildReport resets them; ReportLineOf reads both.
    m_listLookups = std::make_unique<TTeilnListLookups>(*KatDB, *ClubDB, *AdressDB, *BahnenDB, Stage);
    m_listRows = std::make_unique<TTeilnListRows>(*RptDB, ReportLineFields(), order);
}

void TPXMldTeilnehmerForm::BuildEntryReport()
{
    readListTables(Table::BatchOrder::Stored);
    const TTeilnListRows &teiln = *m_listRows;
    // The chosen participants in the order of the choice, by their IdNr.
    Table &chosen = *m_bereichPXTeilnForm->TeilnDB;
    QHash<Bookmark, qint64> idOf;
    {
        const BatchRows ids = chosen.readBatch({IdNrF});
        idOf.reserve(ids.size());
        for (int r = 0; r < ids.size(); ++r)
            if (!ids.isNull(r, 0))
                idOf.insert(ids.bookmark(r), ids.integer(r, 0));
    }
    const QList<Bookmark> rows = m_bereichPXTeilnForm->fr_Teiln->fld_Ausw->SelectedRows();
    int listed = 0;
    // Rows follow the dialog's selection order. A bookmark without an IdNr, or an IdNr missing
    // from the batch, is skipped, and so is a participant without a rented chip when only rented
    // chips are listed.
    for (Bookmark b : rows) {
        const auto id = idOf.constFind(b);
        const int r = id == idOf.constEnd() ? -1 : teiln.rowOfId(id.value());
        if (r < 0)
            continue;
        if (RentedOnly && !teiln.value(r, QStringLiteral("MietSIKarte")).toBool())
            continue;
        QString row;
        ReportLineOf(r, row);
        appendReportRow(int(id.value()));
        ChildDBReport->AddLineRow(1, row);
        ++listed;
    }
    // Lists of rented chips end with the number of chips listed.
    if (RentedOnly) {
        ChildDBReport->AddEmptyRow();
        ChildDBReport->AddTextRow(MLTranslate(QStringLiteral("Anzahl SI-Karten")) + QStringLiteral(": ")
                                      + QString::number(listed),
                                  false);
        ChildDBReport->AddEmptyRow();
    }
}

void TPXMldTeilnehmerForm::BuildEntryReportByGroup(bool byClub)
{
    // A list by club takes the dialog's club choice, a list by category its category choice.
    TBerAuswFrame *frame = byClub ? m_bereichPXTeilnForm->fr_Club : m_bereichPXTeilnForm->fr_Kat;
    Table &groups = byClub ? *m_bereichPXTeilnForm->ClubDB : *m_bereichPXTeilnForm->KatDB;
    const QString keyField = byClub ? ClubNrF : KatNrF;
    // Every participant once, in the order the choice shows within a group,
    // then sorted into the groups keeping that order.
    RptDB->setIndexName(m_bereichPXTeilnForm->SubTeilnDB->indexName());
    readListTables(Table::BatchOrder::View);
    RptDB->setIndexName(QString());
    const TTeilnListRows &teiln = *m_listRows;
    // Members are keyed by group number, in that order; participants with a null key are in no
    // group.
    QHash<qint64, QList<int>> members;
    for (int r = 0; r < teiln.size(); ++r) {
        if (teiln.isNull(r, keyField))
            continue;
        if (RentedOnly && !teiln.value(r, QStringLiteral("MietSIKarte")).toBool())
            continue;
        members[teiln.value(r, keyField).toLongLong()] << r;
    }
    // Holds per group bookmark the group number, its number text and two header texts: name and
    // nation for clubs, long and short name for categories.
    QHash<Bookmark, std::tuple<qint64, QString, QString, QString>> groupOf;   // key, three header texts
    {
        const BatchRows g = byClub ? groups.readBatch({ClubNrF, QStringLiteral("Abk"), QStringLiteral("Ort"),
                                                       QStringLiteral("Nat")})
                                   : groups.readBatch({KatNrF, QStringLiteral("KatLang"), QStringLiteral("KatKurz")});
        for (int r = 0; r < g.size(); ++r) {
            // A group without number gathers the participants of number 0.
            const QString nr = g.isNull(r, 0) ? QString() : IntToRptStr(g.integer(r, 0), true);
            if (byClub)
                groupOf.insert(g.bookmark(r), {g.integer(r, 0), nr, joinAbkOrtText(g.text(r, 1), g.text(r, 2)),
                                               g.text(r, 3)});
            else
                groupOf.insert(g.bookmark(r), {g.integer(r, 0), nr, g.text(r, 1), g.text(r, 2)});
        }
    }
    int listed = 0;
    // Groups are listed in the dialog's selection order; groups without members give no header.
    for (Bookmark b : frame->fld_Ausw->SelectedRows()) {
        const auto group = groupOf.constFind(b);
        if (group == groupOf.constEnd())
            continue;
        const auto &[key, nrText, text1, text2] = group.value();
        const QList<int> rows = members.value(key);
        const int count = int(rows.size());
        if (count == 0)
            continue;
        // A group of up to 5 keeps its header, the empty row and all lines together, so 4 members
        // keep 6 rows; from 6 members on, 5 rows are kept together.
        ChildDBReport->AddKeepTogether(count <= 5 ? count + 2 : 5);
        QString header;
        ChildDBReport->NewHeaderRow(header);
        if (byClub) {
            ChildDBReport->SetHeaderCell(header, nrText, 0, 6);
            ChildDBReport->SetHeaderCell(header, text1, 0, 2);
            ChildDBReport->SetHeaderCell(header, text2, 0, 46);
        } else {
            ChildDBReport->SetHeaderCell(header, nrText, 0, 9);
            ChildDBReport->SetHeaderCell(header, text1, 0, 3);
            ChildDBReport->SetHeaderCell(header, text2, 0, 15);
        }
        ChildDBReport->AddHeaderRow(header);
        ChildDBReport->AddEmptyRow();
        int n = 0;
        for (int r : rows) {
            QString row;
            ReportLineOf(r, row);
            // Numbers the lines within each group from 1.
            ChildDBReport->SetLineCell(1, row, 0, 61, QString::number(++n));
            appendReportRow(teiln.value(r, IdNrF).toInt());
            ChildDBReport->AddLineRow(1, row);
        }
        listed += n;
        ChildDBReport->AddEmptyRow();
        ChildDBReport->AddEmptyRow();
    }
    // As in the plain list, rented-chip lists end with the count.
    if (RentedOnly) {
        ChildDBReport->AddTextRow(MLTranslate(QStringLiteral("Anzahl SI-Karten")) + QStringLiteral(": ")
                                      + QString::number(listed),
                                  false);
        ChildDBReport->AddEmptyRow();
    }
}

void TPXMldTeilnehmerForm::ReportLineOf(int r, QString &row)
{
    const TTeilnListRows &teiln = *m_listRows;
    const TTeilnListLookups &look = *m_listLookups;
    const auto f = [&](const QString &name) { return teiln.value(r, name); };
    // A missing field gives -1, which the lookups take as none.
    const auto intOrNone = [&](const QString &name) {
        const QVariant v = f(name);
        return v.isValid() ? v.toInt() : -1;
    };
    const auto number = [&](const QString &name, bool showZero) { return IntFieldToRptStr(f(name), showZero); };
    const auto cross = [&](const QString &name) { return f(name).toBool() ? QStringLiteral("X") : QString(); };
    const int variant = m_report.ReportVariant;
    const int katNr = intOrNone(KatNrF);
    // The start time comes from the lookups, given the category and the stage's start field.
    const TWKZeit start = look.StartTime(f(KatNrF), f(QStringLiteral("Start") + StageDigit));
    const int format = fld_StartzeitFormat->WKZeitTyp();
    // An invalid time shows empty; otherwise it is written in the chosen format, as clock time or
    // not, from the stage's zero time.
    const QString startText = !IsWKZeit(start) ? QString()
                                               : WKZeitToClockOrStr(start, format, fld_StartZeitAbs->ZeitAbsolut(),
                                                                    WKCfg().StZT[size_t(Stage)]);
    const QVariant sex = f(QStringLiteral("Maennlich"));
    const QString name = f(QStringLiteral("Name")).toString(), vorname = f(QStringLiteral("Vorname")).toString();
    QList<std::pair<int, QString>> cells = {
        {1, PersonName(name, vorname, fld_NameLayout->NameLayout())},
        {131, name},
        {130, vorname},
        {48, JggToStr(f(QStringLiteral("Jgg")))},
        {52, !sex.isValid() ? QString() : MLTranslate(sex.toBool() ? QStringLiteral("M_Male") : QStringLiteral("W_Female"))},
        {5, number(QStringLiteral("StartNr"), false)},
        {4, startText},
        {140, number(QStringLiteral("SIKartenNr") + StageDigit, false)},
        {62, cross(QStringLiteral("MietSIKarte"))},
        {63, cross(QStringLiteral("Bezahlt"))},
        {47, f(QStringLiteral("DBIdNr")).toString()},
        {17, CurrToRptStr(f(QStringLiteral("IstStartGeld")).toDouble(), true)},
        {64, number(QStringLiteral("StBlock") + StageDigit, false)},
        {65, look.AddressText(intOrNone(QStringLiteral("AdressIdNr")))},
        {43, f(QStringLiteral("Text1")).toString()},
        {44, f(QStringLiteral("Text2")).toString()},
        {45, f(QStringLiteral("Text3")).toString()},
        {40, number(QStringLiteral("Num1"), true)},
        {41, number(QStringLiteral("Num2"), true)},
        {42, number(QStringLiteral("Num3"), true)},
    };
    // In the list by club the club is the group header, so the line shows the club id instead of
    // the name; in the list by category the category cells are left out.
    if (variant != 12)
        cells << std::pair{2, look.ClubName(intOrNone(ClubNrF))};
    else
        cells << std::pair{50, number(QStringLiteral("ClubIdNr"), false)};
    if (variant != 11) {
        cells << std::pair{3, look.KatLang(katNr)};
        cells << std::pair{15, look.KatKurz(katNr)};
    }
    ChildDBReport->NewLineRow(1, row);
    for (const auto &[id, text] : cells)
        ChildDBReport->SetLineCell(1, row, 0, id, text);
}

void TPXMldTeilnehmerForm::BuildCountReportByClub()
{
    // Club numbers are gathered from the dialog's choice; bookmarks that cannot be found are
    // skipped.
    Table &clubs = *m_bereichMeldungTzForm->ClubDB;
    QList<int> chosen;
    QList<Bookmark> marks = m_bereichMeldungTzForm->fr_Club->fld_Ausw->SelectedRows();
    for (Bookmark b : marks)
        if (clubs.gotoBookmark(b))
            chosen << clubs.fieldByName(ClubNrF).asInteger();
    RptDB->clearFilter();
    RptDB->refresh();
    const TeilnClubCounts counts = CountTeilnByClub(*RptDB, chosen);
    const auto line = [this](const QString &nr, const QString &text, const QString &count) {
        QString row;
        ChildDBReport->NewLineRow(1, row);
        ChildDBReport->SetLineCell(1, row, 0, 6, nr);
        ChildDBReport->SetLineCell(1, row, 0, 2, text);
        ChildDBReport->SetLineCell(1, row, 0, 60, count);
        ChildDBReport->AddLineRow(1, row);
    };
    ChildDBReport->AddEmptyRow();
    // The line for participants without a club appears only when there are some.
    if (counts.withoutClub > 0)
        line(QString(), MLTranslate(QStringLiteral("- ohne Verein -")), QString::number(counts.withoutClub));
    for (int i = 0; i < counts.perClub.size(); ++i) {
        const auto &[nr, n] = counts.perClub[i];
        QString text;
        // A club number not found in ClubDB shows with an empty name.
        if (ClubDB->locate(ClubNrF, nr))
            text = ClubNameAbkOrt(*ClubDB) + QLatin1Char(' ') + ClubDB->fieldByName(QStringLiteral("Nat")).asString();
        line(QString::number(nr), text, QString::number(n));
    }
    ChildDBReport->AddEmptyRow();
    line(QString(), MLTranslate(QStringLiteral("Gesamt")), QString::number(counts.total));
    ChildDBReport->AddEmptyRow();
    // Shows chosen clubs against all clubs, for example 12/40.
    line(QString(), MLTranslate(QStringLiteral("Anzahl Vereine")),
         QString::number(chosen.size()) + QLatin1Char('/') + QString::number(ClubDB->recordCount()));
}

void TPXMldTeilnehmerForm::BuildCountReportByKat()
{
    Table &kats = *m_bereichMeldungTzForm->KatDB;
    RptDB->clearFilter();
    RptDB->refresh();
    // Counts per category of every participant; a category without participants counts 0.
    const QHash<int, int> counts = CountTeilnBy(*RptDB, KatNrF);
    const auto line = [this](const QString &nr, const QString &lang, const QString &kurz, const QString &count) {
        QString row;
        ChildDBReport->NewLineRow(1, row);
        ChildDBReport->SetLineCell(1, row, 0, 9, nr);
        ChildDBReport->SetLineCell(1, row, 0, 3, lang);
        ChildDBReport->SetLineCell(1, row, 0, 15, kurz);
        ChildDBReport->SetLineCell(1, row, 0, 60, count);
        ChildDBReport->AddLineRow(1, row);
    };
    ChildDBReport->AddEmptyRow();
    int total = 0, chosen = 0;
    // Only chosen categories are listed and summed, so the total leaves out participants of
    // categories not chosen.
    for (Bookmark b : m_bereichMeldungTzForm->fr_Kat->fld_Ausw->SelectedRows()) {
        if (!kats.gotoBookmark(b))
            continue;
        const int nr = kats.fieldByName(KatNrF).asInteger();
        const int n = counts.value(nr);
        total += n;
        ++chosen;
        line(QString::number(nr), kats.fieldByName(QStringLiteral("KatLang")).asString(),
             kats.fieldByName(QStringLiteral("KatKurz")).asString(), QString::number(n));
    }
    ChildDBReport->AddEmptyRow();
    line(QString(), MLTranslate(QStringLiteral("Gesamt")), QString(), QString::number(total));
    ChildDBReport->AddEmptyRow();
    line(QString(), MLTranslate(QStringLiteral("Anzahl Kategorien")), QString(),
         QString::number(chosen) + QLatin1Char('/') + QString::number(KatDB->recordCount()));
}

void TPXMldTeilnehmerForm::BuildAddressReport()
{
    // Each chosen address is found again in RptAdressDB by IdNr before its cells are filled.
    Table &chosen = *m_bereichAdressForm->AdressDB;
    for (Bookmark b : m_bereichAdressForm->fr_Adressen->fld_Ausw->SelectedRows()) {
        if (!chosen.gotoBookmark(b) || !RptAdressDB->locate(IdNrF, chosen.fieldByName(IdNrF).asInteger()))
            continue;
        QString row;
        ChildDBReport->NewLineRow(1, row);
        const QList<std::pair<int, const char *>> cells = {{1, "Name"}, {7, "Strasse"}, {20, "Zus"}, {19, "PLZ"},
                                                           {8, "Ort"},  {32, "Tel"},    {33, "Fax"}, {34, "EMail"}};
        for (const auto &[id, name] : cells)
            ChildDBReport->SetLineCell(1, row, 0, id, RptAdressDB->fieldByName(QLatin1String(name)).asString());
        AddReportRow();
        ChildDBReport->AddLineRow(1, row);
    }
}

void TPXMldTeilnehmerForm::FillLabels()
{
    // The labels are filled inside one snapshot of unfiltered tables.
    ReadTransaction snapshot(*RptDB);
    RptDB->clearFilter();
    RptAdressDB->clearFilter();
    RptDB->refresh();
    RptAdressDB->refresh();
    // Participant labels read their records once into memory; address labels read RptAdressDB
    // directly.
    if (m_report.ReportVariant != 4) {
        // Every label's records read once; the labels then take them from memory.
        m_labelRows = std::make_unique<TTeilnListRows>(*RptDB, TeilnLabelFields(Stage), Table::BatchOrder::Stored);
        m_labelBook = std::make_unique<TTeilnLabelBook>(*AdressDB, *KatDB, *BahnenDB, *BahnTeilDB, *ClubDB, Stage);
    }
    // The caches are dropped whether filling succeeds or throws.
    try {
        TChildForm::FillLabels();
    } catch (...) {
        m_labelRows.reset();
        m_labelBook.reset();
        throw;
    }
    m_labelRows.reset();
    m_labelBook.reset();
}

void TPXMldTeilnehmerForm::FillLabel()
{
    TLabelPrintOut &out = *Reports().LabelPrintOut();
    // Each label row carries the IdNr of the record it prints.
    const int id = ReportMemDB->fieldByName(IdNrF).asInteger();
    if (m_report.ReportVariant == 4) {
        if (RptAdressDB->locate(IdNrF, id))
            PrintAdress(out, *RptAdressDB, true);
        return;
    }
    const TeilnLabelSettings settings{m_wkName, Stage, fld_StartZeitAbs->ZeitAbsolut(), fld_NameLayout->NameLayout(),
                                      fld_StartzeitFormat->WKZeitTyp()};
    // With the cache in place, a participant missing from it prints nothing; without the cache,
    // the record is located in RptDB.
    if (m_labelRows) {
        const int r = m_labelRows->rowOfId(id);
        if (r >= 0)
            m_labelBook->Print(out, settings, m_labelRows->reader(r));
        return;
    }
    if (!RptDB->locate(IdNrF, id))
        return;
    PrintTeilnLabel(out, settings, *RptDB, *AdressDB, *KatDB, *BahnenDB, *BahnTeilDB, *ClubDB);
}

void TPXMldTeilnehmerForm::WriteInterfaceFile()
{
    // The interface file is written from unfiltered, refreshed data.
    RptDB->clearFilter();
    RptAdressDB->clearFilter();
    RptDB->refresh();
    TChildForm::WriteInterfaceFile();
}

std::unique_ptr<TXMLListRecords> TPXMldTeilnehmerForm::XMLListRecords()
{
    return EntryListXMLRecords(EntryListTables{*RptDB, *ClubDB, *AdressDB, *KatDB, *BahnenDB}, Stage,
                               fld_StartzeitFormat->WKZeitTyp());
}

void TPXMldTeilnehmerForm::GetInterfaceHeader(QString &line) { line = TeilnHeader(); }

void TPXMldTeilnehmerForm::GetInterfaceLine(QString &line)
{
    // Each line is written from the participant whose IdNr the report row holds.
    line = WriteTeilnOf(ReportMemDB->fieldByName(IdNrF).asInteger(), Stage, fld_StartzeitFormat->WKZeitTyp(),
                        *BahnenDB, *KatDB, *ClubDB, *AdressDB, *RptDB, BahnTeilDB);
}

void TPXMldTeilnehmerForm::miSendEMailsClick()
{
    // Filters are cleared and data refreshed so the mails cover the participants of all clubs
    // chosen there.
    RptDB->clearFilter();
    RptAdressDB->clearFilter();
    RptDB->refresh();
    RptAdressDB->refresh();
    SendReportEmails(TReportRowKind::Participants, *ClubDB, *EMailMemDB, *RptAdressDB, *RptDB);
}

// ---------------------------------------------------------------------------
// Clubs and addresses

void TPXMldTeilnehmerForm::miMldClubNeuClick()
{
    // The current cell moves to the club column before the club dialog opens.
    const int column = ChildDBGrid->FindColumn(ClubNrF);
    TDWTableModel *model = ChildDBGrid->tableModel();
    if (column >= 0 && model->currentRow() >= 0)
        ChildDBGrid->setCurrentIndex(model->index(model->currentRow(), column));
    // A number above 0 counts as a stored new club.
    const int nr = EditClub(-1, *ClubDB, *AdressDB);
    if (nr > 0) {
        ClubDB->refresh();
        // A shown participant is put into edit so the new club can be set; with an empty table in
        // browse mode, no record gets it.
        if (ChildDB->state() == TableState::Browse && !ChildDB->isEmpty())
            ChildDB->edit();
        if (ChildDB->state() != TableState::Browse)
            ChildDB->setValue(ClubNrF, nr);
        if (m_clubEX)
            m_clubEX->LoadList();
    }
    ChildDBGrid->viewport()->update();
}

void TPXMldTeilnehmerForm::miMldClubEditClick()
{
    // Only a saved participant that is shown can have its club edited.
    if (ChildDB->isEmpty() || ChildDB->state() != TableState::Browse)
        return;
    const int nr = EditClub(FieldAsInt(ChildDB->fieldByName(ClubNrF)), *ClubDB, *AdressDB);
    if (nr > 0) {
        ClubDB->refresh();
        if (m_clubEX)
            m_clubEX->LoadList();
        // The participant table is refreshed so its rows show the changed club.
        ChildDB->refresh();
    }
    ChildDBGrid->setFocus();
}

void TPXMldTeilnehmerForm::miEditAdressClick()
{
    // Nothing happens without the address column option or without participants.
    if (!AppCfg().IndAddress || ChildDB->isEmpty())
        return;
    const int id = EditAdress(FieldAsInt(ChildDB->fieldByName(QStringLiteral("AdressIdNr"))),
                              ChildDB->fieldByName(QStringLiteral("Name")).asString(), *AdressDB);
    AdressDB->refresh();
    // The id that EditAdress returns is written into the record, which is put into edit first when
    // browsing.
    if (ChildDB->state() == TableState::Browse)
        ChildDB->edit();
    ChildDB->setValue(QStringLiteral("AdressIdNr"), id);
}
