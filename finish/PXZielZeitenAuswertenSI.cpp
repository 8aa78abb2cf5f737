/*
 * Adds a chip panel to the time evaluation, showing beside the chosen participant the SPORTident
 * card read for him: card number, read time, the participant the card is assigned to, the start,
 * finish, check and clear punches, and the punch list. One TDBSITeilnSatz in m_card holds the
 * shown card and is re-initialised before each load. ShowTeilnZeiten loads the participant's card
 * after the base has shown his times. The arrows and the search step the card cursor RefSITeilnDB
 * and reload through RefSITeilnDBAfterScroll, and ShowCard then fills the panel. Assigning or
 * deleting a chip goes through TCardMove with the settings from MoveSettings, and a full refresh
 * follows.
 */
#include "finish/PXZielZeitenAuswertenSI.h"

#include "controls/DWCombo.h"
#include "controls/DWEdit.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/OLWKDaten.h"
#include "core/PXWKDaten.h"
#include "core/SIKartenDB.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "deviceviews/PXSICfgDlg.h"
#include "deviceviews/SIKartenDialogs.h"
#include "platform/OutsideSignals.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"

#include <QAction>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStringListModel>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Field holding the participant id, read from ChildDB and RefSITeilnDB and located in RefTeilnDB.
const QString IdNrF = QStringLiteral("IdNr");

// Runs a handler and swallows only SilentAbort, so a quietly aborted action ends inside the slot;
// any other exception still leaves it.
template <typename F> void guarded(F &&f)
{
    try {
        f();
    } catch (const SilentAbort &) {
    }
}

} // namespace

TPXZielZeitenAuswertenSIForm::TPXZielZeitenAuswertenSIForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TPXZielZeitenAuswertenForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeiten auswerten (SPORTident)"));
    WorkPanel->resize(1100, 560);
    // m_card exists from construction on, so the load paths dereference it without a check; Init
    // replaces its settings before every load.
    m_card = std::make_unique<TDBSITeilnSatz>(-1, SSMMSS, QDate(), 0, false);

    grp_Chip = new QGroupBox(QStringLiteral("Chip"), m_rightPanel);
    grp_Chip->setObjectName(QStringLiteral("grp_Chip"));
    auto *chip = new QVBoxLayout(grp_Chip);
    chip->setContentsMargins(4, 4, 4, 4);
    // The chip fields only display the card, so they are read-only and take no focus.
    const auto shown = [this](const char *name, int width) {
        auto *e = new QLineEdit(grp_Chip);
        e->setObjectName(QLatin1String(name));
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        e->setMinimumWidth(width);
        return e;
    };
    auto *cardRow = new QHBoxLayout;
    auto *cardLabel = new QLabel(QStringLiteral("Chip-Nr"), grp_Chip);
    fld_SIKartenNr = shown("fld_SIKartenNr", 80);
    cardLabel->setBuddy(fld_SIKartenNr);
    // Builds an auto-raised tool button with a standard style icon for the card row.
    const auto navButton = [this](const char *name, QStyle::StandardPixmap icon, const QString &hint) {
        auto *b = new QToolButton(grp_Chip);
        b->setObjectName(QLatin1String(name));
        b->setIcon(style()->standardIcon(icon));
        b->setToolTip(hint);
        b->setAutoRaise(true);
        return b;
    };
    nav_SITeilnPrior = navButton("nav_SITeilnPrior", QStyle::SP_ArrowLeft, QStringLiteral("In den Chips blättern"));
    nav_SITeilnNext = navButton("nav_SITeilnNext", QStyle::SP_ArrowRight, QStringLiteral("In den Chips blättern"));
    tbRefSIKarteSuchen =
        navButton("tbRefSIKarteSuchen", QStyle::SP_FileDialogContentsView, QStringLiteral("Anderen Chip suchen"));
    cardRow->addWidget(cardLabel);
    cardRow->addWidget(fld_SIKartenNr, 1);
    cardRow->addWidget(nav_SITeilnPrior);
    cardRow->addWidget(nav_SITeilnNext);
    cardRow->addWidget(tbRefSIKarteSuchen);
    chip->addLayout(cardRow);

    auto *facts = new QGridLayout;
    facts->addWidget(new QLabel(QStringLiteral("Zuletzt gelesen"), grp_Chip), 0, 0);
    fld_Lesezeit = shown("fld_Lesezeit", 120);
    facts->addWidget(fld_Lesezeit, 0, 1, 1, 2);
    facts->addWidget(new QLabel(QStringLiteral("Aktuelle Zuordnung"), grp_Chip), 1, 0);
    fld_aktStartNr = shown("fld_aktStartNr", 50);
    fld_aktName = shown("fld_aktName", 120);
    facts->addWidget(fld_aktStartNr, 1, 1);
    facts->addWidget(fld_aktName, 1, 2);
    // Builds one special-punch row: a caption, a code field and a read-only time edit. The new
    // widgets are written back through the reference parameters, so the member pointers are set
    // once this returns.
    const auto special = [&](int row, const QString &caption, const char *codeName, const char *timeName,
                             QLineEdit *&code, TDWWKZeitEdit *&time) {
        facts->addWidget(new QLabel(caption, grp_Chip), row, 0);
        code = shown(codeName, 40);
        time = new TDWWKZeitEdit(grp_Chip);
        time->setObjectName(QLatin1String(timeName));
        time->setReadOnly(true);
        facts->addWidget(code, row, 1);
        facts->addWidget(time, row, 2);
    };
    special(2, QStringLiteral("Start"), "fld_StartCodenr", "fld_StartStempel", fld_StartCodenr, fld_StartStempel);
    special(3, QStringLiteral("Ziel"), "fld_ZielCodenr", "fld_ZielStempel", fld_ZielCodenr, fld_ZielStempel);
    special(4, QStringLiteral("Prüfen"), "fld_CheckCodeNr", "fld_CheckStempel", fld_CheckCodeNr, fld_CheckStempel);
    special(5, QStringLiteral("Löschen"), "fld_ClearCodeNr", "fld_ClearStempel", fld_ClearCodeNr, fld_ClearStempel);
    // The check and clear rows are disabled, but ShowCard still fills them from the card.
    for (QWidget *w : std::initializer_list<QWidget *>{fld_CheckCodeNr, fld_CheckStempel, fld_ClearCodeNr,
                                                       fld_ClearStempel})
        w->setEnabled(false);
    chip->addLayout(facts);

    fld_Stempel = new QListView(grp_Chip);
    fld_Stempel->setObjectName(QStringLiteral("fld_Stempel"));
    fld_Stempel->setToolTip(QStringLiteral("Stempel bearbeiten: Rechtsklick/Einfg/Entf"));
    fld_Stempel->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The punch model is owned by the window and replaced as a whole string list on each card
    // shown.
    m_stempelModel = new QStringListModel(this);
    fld_Stempel->setModel(m_stempelModel);
    // Position not drawn; code right-aligned in 1u..5u, time right in 6u..6u+L.
    m_stempelDelegate =
        new TZeitListDelegate(this, {1, 4, 1, 0}, 7, {{-2, 0, Qt::AlignLeft}, {0, 1, Qt::AlignRight}, {2, 3, Qt::AlignRight}});
    fld_Stempel->setItemDelegate(m_stempelDelegate);
    chip->addWidget(fld_Stempel, 1);

    btn_AssignSIKarte = new QPushButton(QStringLiteral("Diesen Chip dem Teilnehmer zuordnen"), grp_Chip);
    btn_AssignSIKarte->setObjectName(QStringLiteral("btn_AssignSIKarte"));
    btn_DeleteSIKarte = new QPushButton(QStringLiteral("Diesen Chip löschen"), grp_Chip);
    btn_DeleteSIKarte->setObjectName(QStringLiteral("btn_DeleteSIKarte"));
    chip->addWidget(btn_AssignSIKarte);
    chip->addWidget(btn_DeleteSIKarte);
    // The static_cast requires that the base window gave m_rightPanel a QHBoxLayout; the chip
    // group then shares that panel with stretch 1.
    static_cast<QHBoxLayout *>(m_rightPanel->layout())->addWidget(grp_Chip, 1);

    // SITeilnDB and RefSITeilnDB both open the SITeiln table (see AssignTables), so stepping the
    // card cursor RefSITeilnDB does not move SITeilnDB. RefTeilnDB finds the participant a card
    // belongs to.
    SITeilnDB = NewTable("SITeilnDB");
    RefSITeilnDB = NewTable("RefSITeilnDB");
    RefTeilnDB = NewTable("RefTeilnDB");

    QMenu *si = mn_Bearbeiten->addMenu(QStringLiteral("SPORTident"));
    si->setObjectName(QStringLiteral("miSPORTident"));
    miSICfg = si->addAction(QStringLiteral("Verarbeitung"));
    miSICfg->setObjectName(QStringLiteral("miSICfg"));
    // Each handler runs inside guarded, so a SilentAbort ends only that click.
    connect(miSICfg, &QAction::triggered, this, [this] { guarded([&] { miSICfgClick(); }); });
    tbSICfg = new QAction(QStringLiteral("Verarbeitung"), this);
    tbSICfg->setObjectName(QStringLiteral("tbSICfg"));
    tbSICfg->setToolTip(QStringLiteral("Einstellungen zur Verarbeitung der SI-Karten"));
    // The tool button only triggers the menu action, so both paths run miSICfgClick through the
    // same guarded slot.
    connect(tbSICfg, &QAction::triggered, miSICfg, &QAction::trigger);
    mntb_bearbeiten->insertAction(tbHilfeKontext, tbSICfg);

    connect(nav_SITeilnPrior, &QToolButton::clicked, this, [this] { guarded([&] { stepCards(false); }); });
    connect(nav_SITeilnNext, &QToolButton::clicked, this, [this] { guarded([&] { stepCards(true); }); });
    connect(tbRefSIKarteSuchen, &QToolButton::clicked, this, [this] { guarded([&] { tbRefSIKarteSuchenClick(); }); });
    connect(btn_AssignSIKarte, &QPushButton::clicked, this, [this] { guarded([&] { btn_AssignSIKarteClick(); }); });
    connect(btn_DeleteSIKarte, &QPushButton::clicked, this, [this] { guarded([&] { btn_DeleteSIKarteClick(); }); });
}

// Before its card record closes: the base window hears the server status.
TPXZielZeitenAuswertenSIForm::~TPXZielZeitenAuswertenSIForm() { DropOutsideConnections(this); }

void TPXZielZeitenAuswertenSIForm::AssignTables()
{
    TPXZielZeitenAuswertenForm::AssignTables();
    // Each table gets its name and the competition database before OpenTables opens them.
    for (auto [t, name] : {std::pair<Table *, const char *>{SITeilnDB, "SITeiln"}, {RefSITeilnDB, "SITeiln"},
                           {RefTeilnDB, "Teiln"}}) {
        t->setTableName(QLatin1String(name));
        WKDaten().SetWKDatabase(*t);
    }
    // The card cursor uses the SIKartenNr index, the field the card search locates by.
    RefSITeilnDB->setIndexName(QStringLiteral("SIKartenNr"));
}

void TPXZielZeitenAuswertenSIForm::OpenTables()
{
    TPXZielZeitenAuswertenForm::OpenTables();
    for (Table *t : {SITeilnDB, RefSITeilnDB, RefTeilnDB})
        OpenTable(*t);
}

void TPXZielZeitenAuswertenSIForm::InitForm()
{
    TPXZielZeitenAuswertenForm::InitForm();
    // When the SPORTident options are not marked OK, the message and the settings dialog follow
    // the base initialisation at once.
    if (!WKCfg().SIOptionsOK) {
        ShowMessageBox(WorkCaption, QStringLiteral("Bitte überprüfen Sie die SPORTident Einstellungen."));
        miSICfgClick();
    }
}

void TPXZielZeitenAuswertenSIForm::CloseTables()
{
    // Only active tables are closed, so closing also works when an open did not happen. The base
    // closes last, the reverse of OpenTables.
    for (Table *t : {SITeilnDB, RefSITeilnDB, RefTeilnDB})
        if (t->active())
            CloseTable(*t);
    TPXZielZeitenAuswertenForm::CloseTables();
}

void TPXZielZeitenAuswertenSIForm::RefreshData()
{
    // The card tables are refreshed before the base, whose refresh shows the participant again
    // and, through ShowTeilnZeiten, reloads his card from fresh data.
    for (Table *t : {SITeilnDB, RefSITeilnDB, RefTeilnDB})
        if (t->active())
            t->refresh();
    TPXZielZeitenAuswertenForm::RefreshData();
}

TCardEntrySettings TPXZielZeitenAuswertenSIForm::MoveSettings() const
{
    // The stage's competition and application settings, with the SI log file, are overridden by
    // the time format, clock mode and name layout chosen in this window, so moves and card display
    // follow what is shown.
    TCardEntrySettings s = TCardEntrySettings::Of(WKCfg(), AppCfg(), m_stage, WKDaten().GetSILogFileName(0, 0));
    s.timeFormat = fld_RptzeitFormat->WKZeitTyp();
    s.clockTime = fld_StartZeitAbs->ZeitAbsolut();
    s.nameLayout = fld_NameLayout->NameLayout();
    return s;
}

void TPXZielZeitenAuswertenSIForm::SetupZeitEdits()
{
    TPXZielZeitenAuswertenForm::SetupZeitEdits();
    // The special-punch edits follow the same format, clock mode and zero time as the
    // participant's time edits. The zero time is asked through a callback, so a later change of it
    // is picked up.
    for (TDWWKZeitEdit *e : {fld_StartStempel, fld_ZielStempel, fld_CheckStempel, fld_ClearStempel}) {
        e->SetWKZeitTyp(fld_RptzeitFormat->WKZeitTyp());
        e->SetZeroTimeNow([this] { return zeroTime(); });
        e->SetAbsolute(fld_StartZeitAbs->ZeitAbsolut());
    }
    // The card takes the new format at once, so its punch times use it when the card is shown
    // next.
    if (m_card) {
        const TCardEntrySettings s = MoveSettings();
        m_card->Init(s.timeFormat, s.zeroTime, s.zeroDate, s.clockTime);
    }
    // The time column of the punch list is as wide as the longest time text of the chosen format.
    m_stempelDelegate->Length = ZeitInputLength(fld_RptzeitFormat->WKZeitTyp());
}

void TPXZielZeitenAuswertenSIForm::FollowZeroTime()
{
    TPXZielZeitenAuswertenForm::FollowZeroTime();
    for (TDWWKZeitEdit *e : {fld_StartStempel, fld_ZielStempel, fld_CheckStempel, fld_ClearStempel})
        e->FollowZeroTime();
}

void TPXZielZeitenAuswertenSIForm::ShowTeilnZeiten()
{
    TPXZielZeitenAuswertenForm::ShowTeilnZeiten();
    // m_loading keeps RefSITeilnDBAfterScroll from loading the cursor's card while the
    // participant's card is being set up.
    m_loading = true;
    try {
        m_stempelModel->setStringList({});
        const TCardEntrySettings s = MoveSettings();
        m_card->Settings = s.CardSettings();
        m_card->Init(s.timeFormat, s.zeroTime, s.zeroDate, s.clockTime);
        // RecNr is the chosen participant's id, or -1 when the grid is empty. LoadFromTable's
        // result decides whether a card number is shown, and ShowCard runs either way to clear or
        // fill the panel.
        m_card->RecNr = ChildDB->isEmpty() ? -1 : FieldAsInt(ChildDB->fieldByName(IdNrF));
        if (m_card->LoadFromTable(*RefSITeilnDB))
            fld_SIKartenNr->setText(QString::number(m_card->CardNumber));
        else
            fld_SIKartenNr->clear();
        ShowCard();
    } catch (const std::exception &) {
    }
    m_loading = false;
}

void TPXZielZeitenAuswertenSIForm::ShowCard()
{
    // A read time of 0 or below means the card was never read, and the read-time field stays
    // empty.
    const QDateTime read = m_card->ReadTime > 0 ? ValueToQDateTime(m_card->ReadTime) : QDateTime();
    fld_Lesezeit->setText(read.isValid() ? read.toString(QStringLiteral("dd.MM.yyyy hh:mm:ss")) : QString());
    // The card gets the start and finish from the participant's edits before its punches and lines
    // are taken.
    m_card->SetStartFinish(fld_Start->Time(), fld_Ziel->Time());
    const auto special = [](const TSIPunchSlot &p, QLineEdit *code, TDWWKZeitEdit *time) {
        // A code of 0 or below leaves the code field empty.
        code->setText(p.Code > 0 ? QString::number(p.Code) : QString());
        time->SetTime(p.Time);
    };
    special(m_card->StartPunch, fld_StartCodenr, fld_StartStempel);
    special(m_card->FinishPunch, fld_ZielCodenr, fld_ZielStempel);
    special(m_card->CheckPunch, fld_CheckCodeNr, fld_CheckStempel);
    special(m_card->ClearPunch, fld_ClearCodeNr, fld_ClearStempel);
    m_stempelModel->setStringList(m_card->PunchListLines());
    // An unread card has no owner: RecNr -1 skips the owner lookup below.
    if (m_card->ReadTime <= 0)
        m_card->RecNr = -1;

    QPalette palette = fld_aktName->palette();
    QColor colour = this->palette().color(QPalette::Text);
    // The owner is coloured: the chosen participant's own card uses normal text. A card of another
    // participant is red, or dark green when that participant is in ReserveKatNr. Example: chosen
    // id 12, card RecNr 17 whose KatNr is ReserveKatNr gives Owner::Reserve and green.
    m_owner = Owner::Self;
    if (m_card->RecNr > 0 && RefTeilnDB->locate(IdNrF, m_card->RecNr)) {
        const qint32 chosen = ChildDB->isEmpty() ? -1 : FieldAsInt(ChildDB->fieldByName(IdNrF));
        if (m_card->RecNr != chosen) {
            const bool reserve = FieldAsInt(RefTeilnDB->fieldByName(QStringLiteral("KatNr"))) == TOLWKDaten::ReserveKatNr;
            m_owner = reserve ? Owner::Reserve : Owner::Other;
            colour = reserve ? QColor(Qt::darkGreen) : QColor(Qt::red);
        }
        const int startNr = FieldAsInt(RefTeilnDB->fieldByName(QStringLiteral("StartNr")));
        fld_aktStartNr->setText(startNr > 0 ? QString::number(startNr) : QString());
        fld_aktName->setText(GetPersonName(*RefTeilnDB, fld_NameLayout->NameLayout(), QString()));
    } else {
        fld_aktStartNr->clear();
        fld_aktName->clear();
    }
    palette.setColor(QPalette::Text, colour);
    fld_aktName->setPalette(palette);
    fld_aktStartNr->setPalette(palette);
}

QStringList TPXZielZeitenAuswertenSIForm::StempelLines() const { return m_stempelModel->stringList(); }

void TPXZielZeitenAuswertenSIForm::stepCards(bool forward)
{
    // An empty cursor has no card to step to, and nothing changes.
    if (RefSITeilnDB->isEmpty())
        return;
    forward ? RefSITeilnDB->next() : RefSITeilnDB->prior();
    RefSITeilnDBAfterScroll();
}

void TPXZielZeitenAuswertenSIForm::RefSITeilnDBAfterScroll()
{
    // The cursor's card is ignored while the participant's card is loading, before initialisation
    // ends, or when there are no cards.
    if (m_loading || m_initialising || RefSITeilnDB->isEmpty())
        return;
    m_stempelModel->setStringList({});
    const TCardEntrySettings s = MoveSettings();
    m_card->Init(s.timeFormat, s.zeroTime, s.zeroDate, s.clockTime);
    // Loads the card at the cursor, which may belong to another participant than the one chosen;
    // ShowCard then marks its owner by colour.
    m_card->RecNr = FieldAsInt(RefSITeilnDB->fieldByName(IdNrF));
    m_card->LoadFromTable(*RefSITeilnDB);
    fld_SIKartenNr->setText(QString::number(m_card->CardNumber));
    ShowCard();
}

void TPXZielZeitenAuswertenSIForm::tbRefSIKarteSuchenClick()
{
    // Only a positive card number that is found moves the cursor and reloads; otherwise the panel
    // stays as it is.
    const int n = AskSICardNo(0);
    if (n > 0 && RefSITeilnDB->locate(QStringLiteral("SIKartenNr"), n))
        RefSITeilnDBAfterScroll();
}

void TPXZielZeitenAuswertenSIForm::btn_AssignSIKarteClick()
{
    // The move rewrites the participant's times: his unsaved edits are settled first.
    if (ChildDB->isEmpty() || !CheckSaveChanges())
        return;
    const qint32 target = FieldAsInt(ChildDB->fieldByName(IdNrF));
    try {
        TCardMove move(WKDaten().WKDatabase(), MoveSettings(), nullptr);
        // Moves the shown card from its owner RecNr to the chosen participant. On failure the
        // reason joins the message, and the refresh still shows the database as it now is.
        move.Assign(m_card->RecNr, target);
    } catch (const std::exception &e) {
        ShowError(MLTranslate(QStringLiteral("Der Chip wurde nicht verschoben.")) + QLatin1Char(' ')
                  + QString::fromUtf8(e.what()));
    }
    RefreshData();
}

void TPXZielZeitenAuswertenSIForm::btn_DeleteSIKarteClick()
{
    // The move rewrites the participant's times: his unsaved edits are settled first.
    if (ChildDB->isEmpty() || !CheckSaveChanges())
        return;
    const qint32 participant = FieldAsInt(ChildDB->fieldByName(IdNrF));
    try {
        TCardMove move(WKDaten().WKDatabase(), MoveSettings(), nullptr);
        // Deletes the chosen participant's chip. As with assign, a failure is only reported, and
        // the refresh follows either way.
        move.Delete(participant);
    } catch (const std::exception &e) {
        ShowError(MLTranslate(QStringLiteral("Der Chip wurde nicht gelöscht.")) + QLatin1Char(' ')
                  + QString::fromUtf8(e.what()));
    }
    RefreshData();
}

void TPXZielZeitenAuswertenSIForm::miSICfgClick()
{
    // Refresh runs RefreshData in its destructor, so the window reloads after the dialog closes,
    // even when exec throws. Its own std::exception is swallowed, since a throw from a destructor
    // would end the program.
    struct Refresh
    {
        TPXZielZeitenAuswertenSIForm *f;
        ~Refresh()
        {
            try {
                f->RefreshData();
            } catch (const std::exception &) {
            }
        }
    } refresh{this};
    TPXSICfgForm dialog(this, m_stage);
    dialog.exec();
}
