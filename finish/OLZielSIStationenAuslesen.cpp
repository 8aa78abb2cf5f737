/*
 * Reads a SPORTident station's memory over the serial port, shows the station's data and its
 * stored punches or cards, and hands the read to the owner for saving. "Lesen" starts the
 * TStationMemoryRead, whose signals fill the station fields (showStation) and counts; on Finished,
 * readFinished takes the cards from the driver and turns them into list lines with
 * StationCardLines. m_saved tracks whether a read that listed something has been entered by the
 * owner, and both a new read and closing ask before such a read is dropped. Busy (reader running
 * or save in progress) disables the commands and blocks closing. setBusy and restoreCursor use
 * m_cursor so the wait cursor is set once and restored once.
 */
#include "finish/OLZielSIStationenAuslesen.h"

#include "finish/StationCardLines.h"

#include "devices/StationMemoryRead.h"

#include "controls/SettingsCombos.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/OLWKDaten.h"
#include "core/SIKarten.h"
#include "core/WKCfg.h"
#include "deviceviews/SIDriverView.h"
#include "platform/SilentAbort.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QStatusBar>
#include <QStyledItemDelegate>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Asked by mayDiscardRead (OK/Cancel) before a listed but unentered read would be dropped by a new
// read or by closing.
const char *const kNotSaved = "Diese SI-Station wurde nicht gespeichert.";

// The list's lines drawn in their four columns.
class TStationLineDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Fills the row with the highlight or base brush by selection, then splits the line's text
    // into columns for this row width with StationLineColumns and draws each one right-aligned in
    // its own rectangle; save/restore keeps the pen and font from leaking into other items.
    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override
    {
        const bool selected = option.state.testFlag(QStyle::State_Selected);
        painter->save();
        painter->fillRect(option.rect, option.palette.brush(selected ? QPalette::Highlight : QPalette::Base));
        painter->setPen(option.palette.color(selected ? QPalette::HighlightedText : QPalette::WindowText));
        painter->setFont(option.font);
        const QRect r = option.rect;
        for (const TStationLineColumn &c : StationLineColumns(r.width(), index.data().toString()))
            painter->drawText(QRect(r.left() + c.left, r.top(), c.right - c.left, r.height()),
                              Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, c.text);
        painter->restore();
    }
};

// A display-only field: read-only and never focused, so Tab skips it; a minWidth of 0 keeps the
// layout's default width.
QLineEdit *shownField(QWidget *parent, const char *name, int minWidth = 0)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    if (minWidth > 0)
        e->setMinimumWidth(minWidth);
    return e;
}

QCheckBox *shownCheck(QWidget *parent, const char *name, const QString &text)
{
    auto *c = new QCheckBox(text, parent);
    c->setObjectName(QLatin1String(name));
    // It shows what the station has; the user does not change it.
    c->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Tab skips it as well, so only the read fields show what the station reports.
    c->setFocusPolicy(Qt::NoFocus);
    return c;
}

// Runs f and swallows only SilentAbort, which ends a handler without a message; any other
// exception still propagates out of the slot.
template <typename F> void guarded(F &&f)
{
    try {
        f();
    } catch (const SilentAbort &) {
    }
}

} // namespace

// The layout is built in code. m_allowedModes {5, 11} is given to the reader and is checked again
// in showStation, where only a station in one of these modes clears the list for a new read.
TOLZielSIStationenAuslesenForm::TOLZielSIStationenAuslesenForm(QWidget *owner, TStationCardsOwner *cardsOwner,
                                                               quint8 windowMode, IMainFormUtil *mainFormUtil)
    : TChildFormAllg(owner, mainFormUtil)
    , m_windowMode(windowMode)
    , m_allowedModes{5, 11}
    , m_cardsOwner(cardsOwner)
{
    setWindowTitle(QStringLiteral("SI-Stationen auslesen - ") + MLTranslate(QStringLiteral("SI-Karten")));
    // 5100 belongs to the speaker window; this dialog has its own section.
    HelpContext = 6120;
    WorkPanel->resize(560, 470);
    auto *layout = new QVBoxLayout(WorkPanel);

    auto *top = new QHBoxLayout;
    btn_PostenLesen = new QPushButton(QStringLiteral("Lesen"), WorkPanel);
    btn_PostenLesen->setObjectName(QStringLiteral("btn_PostenLesen"));
    btn_PostenLesen->setToolTip(QStringLiteral("Gespeicherte SI-Karten der Station lesen"));
    btn_OCTurnOff = new QPushButton(QStringLiteral("Ausschalten"), WorkPanel);
    btn_OCTurnOff->setObjectName(QStringLiteral("btn_OCTurnOff"));
    btn_OCTurnOff->setToolTip(QStringLiteral("Die Station ausschalten"));
    fld_MSMode = new QComboBox(WorkPanel);
    fld_MSMode->setObjectName(QStringLiteral("fld_MSMode"));
    LEDPanel = new QWidget(WorkPanel);
    LEDPanel->setObjectName(QStringLiteral("LEDPanel"));
    LEDPanel->setToolTip(QStringLiteral("Status der SI-Station"));
    auto *led = new QHBoxLayout(LEDPanel);
    led->setContentsMargins(0, 0, 0, 0);
    btn_SaveToDB = new QPushButton(QStringLiteral("Speichern"), WorkPanel);
    btn_SaveToDB->setObjectName(QStringLiteral("btn_SaveToDB"));
    btn_SaveToDB->setToolTip(QStringLiteral("Gelesene Stempel/SI-Karten im Wettkampf speichern"));
    top->addWidget(btn_PostenLesen);
    top->addWidget(btn_OCTurnOff);
    top->addWidget(fld_MSMode);
    top->addWidget(LEDPanel);
    top->addStretch(1);
    top->addWidget(btn_SaveToDB);
    layout->addLayout(top);

    GroupBox1 = new QGroupBox(QStringLiteral("SI-Station"), WorkPanel);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    auto *grid = new QGridLayout(GroupBox1);
    fld_IstFunction = shownField(GroupBox1, "fld_IstFunction", 130);
    fld_IstCodeNr = shownField(GroupBox1, "fld_IstCodeNr");
    fld_IstMode = shownField(GroupBox1, "fld_IstMode", 130);
    fld_IstSCTraining = shownField(GroupBox1, "fld_IstSCTraining");
    fld_IstBoardNumber = shownField(GroupBox1, "fld_IstBoardNumber");
    fld_IstSoftVersion = shownField(GroupBox1, "fld_IstSoftVersion");
    fld_IstProdDate = shownField(GroupBox1, "fld_IstProdDate");
    fld_IstMCNumber = shownField(GroupBox1, "fld_IstMCNumber");
    fld_IstBMS = shownField(GroupBox1, "fld_IstBMS");
    fld_IstBoardVersion = shownField(GroupBox1, "fld_IstBoardVersion");
    fld_IstRTClock = shownCheck(GroupBox1, "fld_IstRTClock", QStringLiteral("Echtzeit-Uhr"));
    fld_IstRFModule = shownCheck(GroupBox1, "fld_IstRFModule", QStringLiteral("Funkmodul"));
    fld_IstExtTimer = shownCheck(GroupBox1, "fld_IstExtTimer", QStringLiteral("Externer Zeitgeber"));
    // Puts the label in the given column and the field in the next one; the buddy makes the
    // label's mnemonic focus the field. The left pairs use columns 0-1 and the right pairs use
    // 2-3.
    const auto labelled = [&](const QString &text, QLineEdit *field, int row, int column) {
        auto *label = new QLabel(text, GroupBox1);
        label->setBuddy(field);
        grid->addWidget(label, row, column);
        grid->addWidget(field, row, column + 1);
    };
    labelled(QStringLiteral("Funktion"), fld_IstFunction, 0, 0);
    labelled(QStringLiteral("Code-Nr."), fld_IstCodeNr, 1, 0);
    labelled(QStringLiteral("Modus"), fld_IstMode, 2, 0);
    // The training text has no label of its own and sits in the field column under the mode.
    grid->addWidget(fld_IstSCTraining, 3, 1);
    labelled(QStringLiteral("Ser.-Nr."), fld_IstBoardNumber, 0, 2);
    labelled(QStringLiteral("Software"), fld_IstSoftVersion, 1, 2);
    labelled(QStringLiteral("Datum"), fld_IstProdDate, 2, 2);
    labelled(QStringLiteral("CPU Nr."), fld_IstMCNumber, 3, 2);
    labelled(QStringLiteral("Speicher"), fld_IstBMS, 4, 2);
    labelled(QStringLiteral("Hardware"), fld_IstBoardVersion, 5, 2);
    // The three flags each span both left columns, in the rows below the left pairs.
    grid->addWidget(fld_IstRTClock, 4, 0, 1, 2);
    grid->addWidget(fld_IstRFModule, 5, 0, 1, 2);
    grid->addWidget(fld_IstExtTimer, 6, 0, 1, 2);
    layout->addWidget(GroupBox1);

    GroupBox2 = new QGroupBox(QStringLiteral("Stempel/SI-Karten"), WorkPanel);
    GroupBox2->setObjectName(QStringLiteral("GroupBox2"));
    auto *cards = new QGridLayout(GroupBox2);
    fld_StempelAnz = shownField(GroupBox2, "fld_StempelAnz");
    fld_StempelMax = shownField(GroupBox2, "fld_StempelMax");
    fld_Inhalt = shownField(GroupBox2, "fld_Inhalt", 100);
    auto *anz = new QLabel(QStringLiteral("Anzahl"), GroupBox2);
    anz->setBuddy(fld_StempelAnz);
    auto *max = new QLabel(QStringLiteral("Max."), GroupBox2);
    max->setBuddy(fld_StempelMax);
    cards->addWidget(anz, 0, 0);
    cards->addWidget(fld_StempelAnz, 0, 1);
    cards->addWidget(max, 0, 2);
    cards->addWidget(fld_StempelMax, 0, 3);
    cards->addWidget(fld_Inhalt, 0, 4);
    fld_Stempel = new QListWidget(GroupBox2);
    fld_Stempel->setObjectName(QStringLiteral("fld_Stempel"));
    // Parented to the list, so it is deleted with it.
    fld_Stempel->setItemDelegate(new TStationLineDelegate(fld_Stempel));
    fld_Stempel->setMinimumHeight(150);
    cards->addWidget(fld_Stempel, 1, 0, 1, 5);
    // Stretch 1 gives any extra height to the cards box, not the station box.
    layout->addWidget(GroupBox2, 1);

    // The port settings: the same port as the card readout's.
    QMenu *station = mn_Bearbeiten->addMenu(QStringLiteral("SPORTident"));
    miCommCfg = station->addAction(QStringLiteral("Einstellungen"));
    miCommCfg->setObjectName(QStringLiteral("miCommCfg"));
    miCommCfg->setToolTip(QStringLiteral("Einstellungen für die serielle Schnittstelle"));
    tbCommCfg = new QAction(QStringLiteral("Einstellungen"), this);
    tbCommCfg->setObjectName(QStringLiteral("tbCommCfg"));
    tbCommCfg->setToolTip(QStringLiteral("Einstellungen für die serielle Schnittstelle"));
    // Placed before the help button on the edit toolbar.
    mntb_bearbeiten->insertAction(tbHilfeKontext, tbCommCfg);

    HideRecordAndReportCommands();

    // The combo is filled first, then set to the current m_commMode, which all later reads and
    // switch-offs send as a Latin-1 character.
    FillSIStationCommCombo(fld_MSMode);
    SetSIStationCommCombo(fld_MSMode, m_commMode);

    // The reader drives the same driver the view displays; the view also takes over the LED panel.
    m_treiber = new TSIV3Treiber(this);
    m_reader = new TStationMemoryRead(*m_treiber, m_allowedModes, this);
    m_view = new TSIDriverView(m_treiber, this);
    m_view->AttachLED(LEDPanel);
    StatusBarDrawPanel();

    // Button and menu slots run inside guarded so a SilentAbort ends the handler quietly; the
    // combo slot is not wrapped.
    connect(btn_PostenLesen, &QPushButton::clicked, this, [this] { guarded([&] { btn_PostenLesenClick(); }); });
    connect(btn_OCTurnOff, &QPushButton::clicked, this, [this] { guarded([&] { btn_OCTurnOffClick(); }); });
    connect(btn_SaveToDB, &QPushButton::clicked, this, [this] { guarded([&] { btn_SaveToDBClick(); }); });
    connect(fld_MSMode, &QComboBox::activated, this, [this] { fld_MSModeClick(); });
    connect(miCommCfg, &QAction::triggered, this, [this] { guarded([&] { miCommCfgClick(); }); });
    connect(tbCommCfg, &QAction::triggered, miCommCfg, &QAction::trigger);
    // Reader signals drive the form: StationRead fills the station fields, MaxRecordsRead and
    // RecordRead update the counts, Finished passes the outcome as an int to readFinished,
    // SwitchedOff restores the idle state.
    connect(m_reader, &TStationMemoryRead::StationRead, this, [this](const TPostenDaten &s) { showStation(s); });
    connect(m_reader, &TStationMemoryRead::MaxRecordsRead, this, [this](int max) {
        fld_StempelMax->setText(QString::number(max));
        // m_faultyCards was just reset to 0 in showStation, so during a read this shows 0 until
        // readFinished sets the real count.
        SetStatusText(MLTranslate(QStringLiteral("Fehlerhafte SI-Karten:")) + QLatin1Char(' ')
                      + QString::number(m_faultyCards));
    });
    connect(m_reader, &TStationMemoryRead::RecordRead, this,
            [this](int count) { fld_StempelAnz->setText(QString::number(count)); });
    connect(m_reader, &TStationMemoryRead::Finished, this,
            [this](TStationMemoryRead::Outcome outcome) { guarded([&] { readFinished(int(outcome)); }); });
    connect(m_reader, &TStationMemoryRead::SwitchedOff, this, [this] { switchedOff(); });
}

TOLZielSIStationenAuslesenForm::~TOLZielSIStationenAuslesenForm()
{
    // If the form goes away while still busy, the wait cursor would otherwise stay on the whole
    // application.
    restoreCursor();
    delete m_view;
}

// Shown application-modal; initialize runs before show.
TOLZielSIStationenAuslesenForm *TOLZielSIStationenAuslesenForm::Open(QWidget *owner, TStationCardsOwner *cardsOwner,
                                                                     quint8 windowMode, IMainFormUtil *mainFormUtil)
{
    auto *form = new TOLZielSIStationenAuslesenForm(owner, cardsOwner, windowMode, mainFormUtil);
    form->setWindowModality(Qt::ApplicationModal);
    form->initialize();
    // Without the main window's interface the creation leaves it hidden.
    form->show();
    return form;
}

// True while the reader works on the station or while the owner is entering the cards.
bool TOLZielSIStationenAuslesenForm::Busy() const { return m_reader->Busy() || m_saving; }

void TOLZielSIStationenAuslesenForm::CreateSequence()
{
    // The base sets up its shortcuts first; only then can miPost's be cleared.
    TChildFormAllg::CreateSequence();
    // Enter in a field of this dialog saves nothing.
    miPost->setShortcuts({});
}

void TOLZielSIStationenAuslesenForm::InitWindowBounds()
{
    // Set before the base call so that it takes effect there.
    Sizeable = false;
    TChildFormAllg::InitWindowBounds();
}

void TOLZielSIStationenAuslesenForm::UpdateActions()
{
    TChildFormAllg::UpdateActions();
    UpdateCaption();
    const bool busy = Busy();
    btn_PostenLesen->setEnabled(!busy);
    btn_OCTurnOff->setEnabled(!busy);
    fld_MSMode->setEnabled(!busy);
    // Saving needs at least one listed line in addition to an idle form.
    btn_SaveToDB->setEnabled(fld_Stempel->count() > 0 && !busy);
    tbCommCfg->setEnabled(!busy);
    miCommCfg->setEnabled(!busy);
}

void TOLZielSIStationenAuslesenForm::CloseTables()
{
    // The port is closed before the base closes its tables.
    m_treiber->ClosePort();
    TChildFormAllg::CloseTables();
}

void TOLZielSIStationenAuslesenForm::closeEvent(QCloseEvent *event)
{
    // A read or a save runs to its end first: the station and the owner are
    // in the middle of an exchange.
    if (Busy() || !mayDiscardRead()) {
        // Ignoring the event keeps the window open; nothing is interrupted.
        event->ignore();
        return;
    }
    TChildFormAllg::closeEvent(event);
}

bool TOLZielSIStationenAuslesenForm::mayDiscardRead()
{
    // Asks only when a listed read is still unentered; a saved or empty read closes without a
    // question.
    return m_saved || AskOkCancel(windowTitle(), QString::fromUtf8(kNotSaved));
}

void TOLZielSIStationenAuslesenForm::miCommCfgClick()
{
    if (m_view)
        m_view->ConfigurePort();
}

void TOLZielSIStationenAuslesenForm::fld_MSModeClick()
{
    // Reads the character from the chosen entry and sets the combo back to it, so the display and
    // m_commMode agree.
    m_commMode = SIStationCommChar(fld_MSMode);
    SetSIStationCommCombo(fld_MSMode, m_commMode);
}

// ---------------------------------------------------------------------------
// Reading

void TOLZielSIStationenAuslesenForm::btn_PostenLesenClick()
{
    // A new read also asks before dropping an unentered list.
    if (Busy() || !mayDiscardRead())
        return;
    m_saving = false;
    // Counts as saved until readFinished lists something, so a read that fails or lists nothing
    // never triggers the discard question.
    m_saved = true;
    ClearStatusPanels();
    SetStateText(QStringLiteral("Lese ..."));
    setBusy(true);
    // Turned off for the read and back on in readFinished, readFailed and switchedOff, whichever
    // ends it.
    m_treiber->NotifyStationData = false;
    m_treiber->SetLED(2);
    m_reader->Start(m_commMode.toLatin1());
    UpdateActions();
}

void TOLZielSIStationenAuslesenForm::showStation(const TPostenDaten &s)
{
    // Kept whole; the fields below show only parts of it.
    m_stationData = s;
    fld_IstBoardNumber->setText(QString::number(s.SerialNumber));
    fld_IstMCNumber->setText(QString::number(s.CPUNumber));
    fld_IstSoftVersion->setText(s.SoftwareText);
    const QDate made = SIDateTimeToDate(s.ProductionDate);
    // An invalid production date leaves the field empty rather than showing a bad date.
    fld_IstProdDate->setText(made.isValid() ? made.toString(QStringLiteral("dd.MM.yyyy")) : QString());
    if (s.HardwareInfo) {
        fld_IstBoardVersion->setText(QStringLiteral("BSF") + QString::number(s.BoardVersion));
        fld_IstBMS->setText(QString::number(s.MemoryKB) + QLatin1Char(' ') + MLTranslate(QStringLiteral("SI_KB_Short")));
        fld_IstRTClock->setChecked(s.HasRTClock);
        fld_IstExtTimer->setChecked(s.HasExtTimer);
        fld_IstRFModule->setChecked(s.HasRFModule);
    } else {
        fld_IstBoardVersion->clear();
        fld_IstBMS->clear();
        for (QCheckBox *c : {fld_IstRTClock, fld_IstExtTimer, fld_IstRFModule})
            c->setChecked(false);
    }
    fld_IstFunction->setText(TSIV3Treiber::StationFunctionText(s.StationFunction, m_commMode.toLatin1()));

    // Code, mode and training are all taken from entry 1 of Entries.
    const TPostenDaten::Entry &current = s.Entries[1];
    fld_IstCodeNr->setText(QString::number(current.CodeNumber));
    fld_IstMode->setText(SIStationModeText(current.Mode));
    fld_IstSCTraining->setText(SIModeText(current.Training));
    // Modes 5 and 11 choose whether the box is labelled as cards or punches.
    m_cardStation = current.Mode == 5 || current.Mode == 11;
    if (m_cardStation) {
        fld_Inhalt->setText(MLTranslate(QStringLiteral("SI-Karten")));
        fld_Inhalt->setToolTip(MLTranslate(QStringLiteral("Es werden gespeicherte SI-Karten gelesen.")));
    } else {
        fld_Inhalt->setText(MLTranslate(QStringLiteral("Stempels")));
        fld_Inhalt->setToolTip(MLTranslate(QStringLiteral("Es werden gespeicherte Stempel gelesen.")));
    }
    // For any other mode the list from an earlier read stays as it is; the reader then reports
    // ModeNotAllowed.
    if (!m_allowedModes.contains(current.Mode))
        return;
    // The memory is read now: the list of the read before goes.
    fld_Stempel->clear();
    m_cards.clear();
    // With the list now empty, this disables "Speichern" until the read has finished.
    UpdateActions();
    SetStatusText(QString());
    m_faultyCards = 0;
    fld_StempelAnz->setText(QStringLiteral("0"));
}

void TOLZielSIStationenAuslesenForm::readFinished(int outcome)
{
    switch (TStationMemoryRead::Outcome(outcome)) {
    // Shows the error, then ends the read like any failure.
    case TStationMemoryRead::Outcome::ModeNotAllowed:
        ShowError(QStringLiteral("Diese Station kann hier nicht ausgewertet werden."));
        readFailed();
        return;
    case TStationMemoryRead::Outcome::Failed:
        readFailed();
        return;
    case TStationMemoryRead::Outcome::Read:
        break;
    }
    // Column formats come from the competition's zero time and date (index 1) and the
    // application's time format and clock-time setting; an invalid zero date becomes a null QDate.
    TStationCardSettings settings;
    settings.zeroTime = WKCfg().StZT[1];
    const QDateTime zeroDate = ValueToQDateTime(WKCfg().StZTDate[1]);
    settings.zeroDate = zeroDate.isValid() ? zeroDate.date() : QDate();
    settings.timeFormat = AppCfg().RptZFormat;
    settings.clockTime = AppCfg().StZAbs;
    settings.card = SICardSettingsOf(WKCfg());
    // m_cards keeps the read for StationCards; StationCardLines builds the lines, the faulty count
    // and any trace lines from it.
    m_cards = m_treiber->TakeCards();
    const TStationCardLines cards = StationCardLines(m_cards, settings);
    fld_Stempel->addItems(cards.lines);
    m_faultyCards = cards.faulty;
    if (m_treiber->TraceEnabled)
        for (const QString &line : cards.trace)
            m_treiber->TraceText(line);
    SetStatusText(MLTranslate(QStringLiteral("Fehlerhafte SI-Karten:")) + QLatin1Char(' ')
                  + QString::number(m_faultyCards));
    // The count shown is the number of listed lines, which replaces the RecordRead count from
    // during the read.
    fld_StempelAnz->setText(QString::number(fld_Stempel->count()));
    if (fld_Stempel->count() > 0)
        fld_Stempel->setCurrentRow(fld_Stempel->count() - 1);
    // The cards stay in the driver's list for "Speichern"; closing the port
    // keeps them. A read that listed nothing has nothing to save.
    m_saved = fld_Stempel->count() == 0;
    m_treiber->ClosePort();
    m_treiber->NotifyStationData = true;
    setBusy(false);
    UpdateActions();
    SetStateText(QStringLiteral("Fertig!"));
    btn_PostenLesen->setFocus();
}

void TOLZielSIStationenAuslesenForm::readFailed()
{
    // m_saved is not changed here: it stays true from btn_PostenLesenClick.
    m_treiber->ClosePort();
    m_treiber->NotifyStationData = true;
    setBusy(false);
    UpdateActions();
    // Cleared before "Fehler" so that only the error remains in the status bar.
    ClearStatusPanels();
    SetStatusText(QStringLiteral("Fehler"));
}

// ---------------------------------------------------------------------------
// Switching off

void TOLZielSIStationenAuslesenForm::btn_OCTurnOffClick()
{
    // No discard question here: switching off leaves the listed read and m_cards untouched.
    if (Busy())
        return;
    ClearStatusPanels();
    setBusy(true);
    m_treiber->NotifyStationData = false;
    m_reader->SwitchOff(m_commMode.toLatin1());
    UpdateActions();
}

void TOLZielSIStationenAuslesenForm::switchedOff()
{
    m_treiber->ClosePort();
    m_treiber->NotifyStationData = true;
    setBusy(false);
    UpdateActions();
    btn_PostenLesen->setFocus();
}

// ---------------------------------------------------------------------------
// Saving

TStationCards TOLZielSIStationenAuslesenForm::StationCards() const
{
    // Board number, mode and code are the texts showStation last displayed, and Cards is the
    // m_cards of the last finished read.
    TStationCards station;
    station.BoardNumber = fld_IstBoardNumber->text();
    station.ModeText = fld_IstMode->text();
    station.CodeNumber = fld_IstCodeNr->text();
    station.Cards = m_cards;
    return station;
}

void TOLZielSIStationenAuslesenForm::btn_SaveToDBClick()
{
    // Ignored while busy or when nothing is listed, even if the button is reached some other way.
    if (Busy() || fld_Stempel->count() == 0)
        return;
    ClearStatusPanels();
    // m_saving makes Busy true for the whole call, so closing and other commands wait.
    m_saving = true;
    setBusy(true);
    UpdateActions();
    SetStateText(QStringLiteral("Speichern ..."));
    // Without an owner nothing is entered and m_saved stays as it was.
    bool entered = false;
    try {
        if (m_cardsOwner) {
            m_cardsOwner->EnterStationCards(StationCards());
            entered = true;
        }
    } catch (...) {
        // Whatever the owner could not enter it has reported; the read stays
        // unsaved so that closing still asks.
    }
    // Only a call that returned normally marks the read as entered.
    if (entered)
        m_saved = true;
    m_saving = false;
    setBusy(false);
    UpdateActions();
    SetStateText(QStringLiteral("Fertig!"));
    btn_PostenLesen->setFocus();
}

// ---------------------------------------------------------------------------
// Details

void TOLZielSIStationenAuslesenForm::setBusy(bool busy)
{
    // Qt override cursors stack, so m_cursor makes repeated setBusy(true) push only one cursor,
    // and the single restoreCursor then pops it.
    if (busy && !m_cursor) {
        QApplication::setOverrideCursor(Qt::WaitCursor);
        m_cursor = true;
    } else if (!busy) {
        restoreCursor();
    }
}

void TOLZielSIStationenAuslesenForm::restoreCursor()
{
    // Safe to call when no cursor was set, as the destructor does.
    if (!m_cursor)
        return;
    QApplication::restoreOverrideCursor();
    m_cursor = false;
}

void TOLZielSIStationenAuslesenForm::StatusBarDrawPanel()
{
    // The state (panel 0) in green, the counts and errors in red.
    const QList<QLabel *> panels = StatusBar->findChildren<QLabel *>(Qt::FindDirectChildrenOnly);
    // Only the status bar's direct QLabel children are coloured; the first one found is treated as
    // the state panel. Each also gets an indent of 3 pixels.
    for (int i = 0; i < panels.size(); ++i) {
        QPalette p = panels[i]->palette();
        p.setColor(QPalette::WindowText, i == 0 ? QColor(Qt::darkGreen) : QColor(Qt::red));
        panels[i]->setPalette(p);
        panels[i]->setIndent(3);
    }
}
