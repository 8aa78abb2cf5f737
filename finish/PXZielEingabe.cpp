/*
 * Runs a keypad-driven window for entering times by hand. Enter in the code field moves to the
 * start number; Enter there looks up the runner and moves to the time, or stores at once when
 * automatic times are on; Enter in the time field stores the entry. The event filter routes the
 * Return and Enter keys of the three edits to these steps. The stage is fixed in AssignTables, and
 * the TManualTimeEntry that checks and stores entries is made in OpenTables. The log layout,
 * output choices and last code are loaded in InitForm and saved in CloseTables, and WriteLogLine
 * writes each outcome as rows into the report grid.
 */
#include "finish/PXZielEingabe.h"

#include "controls/DWCombo.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "controls/OutputChoices.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/PXWKZeiten.h"
#include "core/TableHelpers.h"
#include "core/WKCfg.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"
#include "platform/SilentAbort.h"
#include "platform/Sound.h"
#include "platform/Table.h"
#include "reports/RptGrids.h"

#include <QAction>
#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QSpinBox>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Serves both as the window's help context and as the key of its log layout file through
// ReportFileName(EntryHelp, 0).
constexpr int EntryHelp = 5020;
// The beep of an entry that needs a look, and of every refusal.
constexpr unsigned EntryBeep = 1000;

// Runs f and swallows only SilentAbort, so an abort that was already reported does not leave a Qt
// event handler; any other exception passes through.
template <typename F> void guarded(F &&f)
{
    try {
        f();
    } catch (const SilentAbort &) {
    }
}

} // namespace

TPXZielEingabeForm::TPXZielEingabeForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Zeiten eingeben"));
    HelpContext = EntryHelp;
    WorkPanel->resize(820, 460);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(2);

    m_formatPanel = new QWidget(WorkPanel);
    m_formatPanel->setObjectName(QStringLiteral("FormatPanel"));
    auto *top = new QHBoxLayout(m_formatPanel);
    top->setContentsMargins(4, 2, 4, 2);
    // The choices give the format, clock and name-layout combos; AddTo and FitWidths below place
    // them and size them once they are in the panel.
    const TOutputChoices choices =
        MakeOutputChoices(m_formatPanel, QStringLiteral("Zeitformat"), QStringLiteral("Namen"));
    fld_RptzeitFormat = choices.Format;
    fld_StartZeitAbs = choices.Clock;
    fld_NameLayout = choices.Names;
    fld_AutoZeit = new QCheckBox(QStringLiteral("Zeiten automatisch"), m_formatPanel);
    fld_AutoZeit->setObjectName(QStringLiteral("fld_AutoZeit"));
    fld_AutoZeit->setToolTip(QStringLiteral("Erzeuge Zeiten mit der aktuellen PC-Uhrzeit"));
    choices.AddTo(top, 12);
    top->addSpacing(12);
    top->addWidget(fld_AutoZeit);
    top->addStretch();
    choices.FitWidths();
    m_formatPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_formatPanel);

    // The three fields of an entry, large for the keypad.
    m_entryPanel = new QWidget(WorkPanel);
    m_entryPanel->setObjectName(QStringLiteral("EntryPanel"));
    auto *entry = new QGridLayout(m_entryPanel);
    entry->setContentsMargins(4, 4, 4, 4);
    QFont big = m_entryPanel->font();
    // The entry fields use the panel font enlarged 1.6 times and bold; for example, 10 pt becomes
    // 16 pt.
    big.setPointSizeF(big.pointSizeF() * 1.6);
    big.setBold(true);
    auto *codeLabel = new QLabel(QStringLiteral("Codenr."), m_entryPanel);
    fld_CodeNr = new TDWIntegerEdit(m_entryPanel);
    fld_CodeNr->setObjectName(QStringLiteral("fld_CodeNr"));
    fld_CodeNr->setTypingLimit(4);
    fld_CodeNr->SetShowNull(false);
    codeLabel->setBuddy(fld_CodeNr);
    auto *startLabel = new QLabel(QStringLiteral("Startnummer"), m_entryPanel);
    fld_StartNr = new TDWIntegerEdit(m_entryPanel);
    fld_StartNr->setObjectName(QStringLiteral("fld_StartNr"));
    fld_StartNr->setTypingLimit(5);
    fld_StartNr->SetShowNull(false);
    startLabel->setBuddy(fld_StartNr);
    lbl_Ziel = new QLabel(QStringLiteral("Zeit"), m_entryPanel);
    lbl_Ziel->setObjectName(QStringLiteral("lbl_Ziel"));
    fld_Ziel = new TDWWKZeitEdit(m_entryPanel);
    fld_Ziel->setObjectName(QStringLiteral("fld_Ziel"));
    lbl_Ziel->setBuddy(fld_Ziel);
    int column = 0;
    // Each tuple puts a label in row 0 and its edit in row 1 of the next column, with a minimum
    // width. After the loop, column is 3, where the runner's name takes the stretching column.
    for (auto [label, edit, width] : {std::tuple<QLabel *, QLineEdit *, int>{codeLabel, fld_CodeNr, 90},
                                      {startLabel, fld_StartNr, 110}, {lbl_Ziel, fld_Ziel, 180}}) {
        edit->setFont(big);
        edit->setMinimumWidth(width);
        entry->addWidget(label, 0, column);
        entry->addWidget(edit, 1, column);
        ++column;
    }
    lbl_TeilnName = new QLabel(m_entryPanel);
    lbl_TeilnName->setObjectName(QStringLiteral("lbl_TeilnName"));
    lbl_TeilnName->setFont(big);
    entry->addWidget(lbl_TeilnName, 1, column);
    entry->setColumnStretch(column, 1);
    m_entryPanel->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    layout->addWidget(m_entryPanel);

    ReportGrid = new TReportGrid(WorkPanel);
    ReportGrid->setObjectName(QStringLiteral("ReportGrid"));
    layout->addWidget(ReportGrid, 1);

    // The log's print, publish and layout; the window has no records of its own.
    const LogCommands log = AddLogCommands();
    miLogReport = log.print;
    miPublishLog = log.publish;
    miLogLayout = log.layout;
    tbLogReport = log.tbPrint;
    tbPublishLog = log.tbPublish;
    tbLogLayout = log.tbLayout;
    fld_LogZoomFaktor = new QSpinBox(this);
    fld_LogZoomFaktor->setObjectName(QStringLiteral("fld_LogZoomFaktor"));
    fld_LogZoomFaktor->setToolTip(QStringLiteral("Zoom in %"));
    fld_LogZoomFaktor->setRange(0, 150);
    fld_LogZoomFaktor->setValue(100);
    // The zoom spin box goes into the edit toolbar just before the help-context button.
    mntb_bearbeiten->insertWidget(tbHilfeKontext, fld_LogZoomFaktor);

    // The record commands inherited from the child form are hidden: entries here are stored
    // through TManualTimeEntry, not edited as records.
    for (QAction *a : {miReport, tbReport, miSuchen, tbSuchen, miInsert, tbInsert, miDelete, tbDelete, miPost, tbPost,
                       miCancel, tbCancel, miRefresh, tbReset, miFirst, miPrior, miNext, miLAst})
        a->setVisible(false);
    for (QMenu *m : {miBearbeiten, miView, miOptions})
        m->menuAction()->setVisible(false);
    // A widget in a toolbar sits inside an action; hiding the action that holds fld_indexname
    // removes the index combo from the toolbar.
    for (QAction *a : mntb_bearbeiten->actions())
        if (mntb_bearbeiten->widgetForAction(a) == fld_indexname)
            a->setVisible(false);

    // The filter sees each edit's key presses before the edit does, which lets eventFilter take
    // Enter from all three fields.
    for (QWidget *w : std::initializer_list<QWidget *>{fld_CodeNr, fld_StartNr, fld_Ziel})
        w->installEventFilter(this);
    // Only user edits (textEdited) mark the window modified, and only while m_loading is false.
    const auto changed = [this] {
        if (!m_loading)
            SetModified(true);
    };
    connect(fld_CodeNr, &QLineEdit::textEdited, this, changed);
    connect(fld_StartNr, &QLineEdit::textEdited, this, changed);
    // Typing in the start number clears the shown name, so a name never stands beside a number it
    // was not looked up for.
    connect(fld_StartNr, &QLineEdit::textEdited, lbl_TeilnName, &QLabel::clear);
    connect(fld_Ziel, &QLineEdit::textEdited, this, changed);
    connect(fld_AutoZeit, &QCheckBox::clicked, this, [this] { fld_AutoZeitClick(); });
    connect(fld_RptzeitFormat, &TDWWKZeitTypCombo::WKZeitTypChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_StartZeitAbs, &TDWWKZeitAbsCombo::ZeitAbsolutChanged, this, [this] { fld_RptzeitFormatChange(); });
    connect(fld_NameLayout, &TDWNameLayoutCombo::NameLayoutChanged, this, [this] { ReportGrid->viewport()->update(); });
    connect(fld_LogZoomFaktor, &QSpinBox::valueChanged, this, [this] { fld_LogZoomFaktorChange(); });
}

TPXZielEingabeForm::~TPXZielEingabeForm() = default;

// The ini section of this window is its SectionName with "Settings" appended; the control code is
// stored under it.
QString TPXZielEingabeForm::settingsSection() const { return SectionName() + QStringLiteral("Settings"); }

void TPXZielEingabeForm::AssignTables()
{
    // Stage 0 or below becomes stage 1; zeroTime later indexes StZT with this value.
    m_stage = WKCfg().CurStage < 1 ? 1 : WKCfg().CurStage;
    BeforeAttachTables();
    for (Table *t : {ChildDB, RptDB}) {
        t->setTableName(QStringLiteral("Teiln"));
        WKDaten().SetWKDatabase(*t);
    }
}

void TPXZielEingabeForm::OpenTables()
{
    for (Table *t : {ChildDB, RptDB})
        OpenTable(*t);
    // The entry store is made only after the tables are open, bound to the database name and the
    // stage fixed above; its span follows the 12-hour and weekday settings.
    m_entry = std::make_unique<TManualTimeEntry>(WKDaten().WKDatabase(), m_stage);
    m_entry->Span = CompetitionSpan(WKCfg().SC5Use12H, WKCfg().SC6UseWeekday);
}

void TPXZielEingabeForm::InitForm()
{
    TChildForm::InitForm();
    // m_loading stays set while the layout, choices and control code are loaded; it is cleared
    // before the modified flag is reset.
    m_loading = true;
    HelpContext = EntryHelp;
    m_report.HeaderText = WKCfg().Name;
    m_report.LogGrid = ReportGrid;
    Reports().CurrentGrid = ReportGrid;
    miPost->setShortcut(QKeySequence());
    LoadLogLayout();
    const TPXAppCfg &app = AppCfg();
    LoadOutputChoices(app, fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout);
    // Applied once with the loaded choices, so fld_Ziel reads and shows times in that format
    // before the first entry.
    fld_RptzeitFormatChange();
    LoadControlCode();
    m_loading = false;
    SetModified(false);
    SetStatusText(MLTranslate(QStringLiteral("Benutzen Sie den num. Tastenblock und <Enter>")));
    UpdateCaption();
    // The code kept from last time is selected, as the start number is: the
    // keypad's digits replace it rather than go after it.
    fld_CodeNr->setFocus();
    fld_CodeNr->selectAll();
}

void TPXZielEingabeForm::LoadLogLayout()
{
    // The window's own layout is tried first, then the standard one; if both fail, the error is
    // shown and Abort is called.
    const QString layout = ReportFileName(EntryHelp, 0);
    if (!ReportGrid->LoadLayout(layout) && !ReportGrid->LoadStandardLayout(layout)) {
        ShowError(QStringLiteral("Das Berichts-Layout ist beschaedigt oder nicht vorhanden.") + QStringLiteral("\\\\n")
                  + MLTranslate(QStringLiteral("Bitte reparieren Sie Ihre Installation mit dem Setup-Programm.")));
        Abort();
    }
    ReportGrid->UseLine(1);
    // Taking the zoom from the layout happens while m_loading is set, so fld_LogZoomFaktorChange
    // ignores it and the grid is not prepared twice.
    fld_LogZoomFaktor->setValue(ReportGrid->Zoom);
    ReportGrid->PrepareLayout();
    ReportGrid->LogMode = true;
    ReportGrid->ShowRows();
    ReportGrid->show();
}

void TPXZielEingabeForm::LoadControlCode()
{
    const IniFile ini(AppCfg().IniName);
    // A stored value below 1, for example the default -1 or 0, falls back to the last code the
    // store knows. If that lookup throws, the error is ignored and the field ends empty.
    int code = ini.ReadInteger(settingsSection(), QStringLiteral("Control"), -1);
    if (code < 1) {
        try {
            code = m_entry->LastControlCode();
        } catch (const std::exception &) {
        }
    }
    if (code > 0)
        fld_CodeNr->SetValue(code);
    else
        fld_CodeNr->clear();
}

void TPXZielEingabeForm::SaveControlCode()
{
    bool ok = false;
    // Text that is not a number, such as an empty field, is written as -1, which LoadControlCode
    // reads as no stored code.
    const int code = fld_CodeNr->text().trimmed().toInt(&ok);
    IniFile ini(AppCfg().IniName);
    ini.WriteInteger(settingsSection(), QStringLiteral("Control"), ok ? code : -1);
    ini.UpdateFile();
}

void TPXZielEingabeForm::CloseTables()
{
    // A window that did not open never loaded its layout and choices: it saves none.
    if (Opened) {
        ReportGrid->SaveLayout(ReportFileName(EntryHelp, 0));
        StoreOutputChoices(AppCfg(), fld_RptzeitFormat, fld_StartZeitAbs, fld_NameLayout);
        SaveControlCode();
    }
    SetModified(false);
    // The entry store is released before the tables it reads are closed.
    m_entry.reset();
    for (Table *t : {ChildDB, RptDB})
        if (t->active())
            CloseTable(*t);
    TChildForm::CloseTables();
}

void TPXZielEingabeForm::CancelRecord() { SetModified(false); }

void TPXZielEingabeForm::UpdateActions() { UpdateCaption(); }

// Prepares the next runner: the start number and name are cleared while the code field keeps its
// value for the next entry.
void TPXZielEingabeForm::FocusFirstField()
{
    fld_StartNr->clear();
    lbl_TeilnName->clear();
    fld_StartNr->setFocus();
    fld_StartNr->selectAll();
}

bool TPXZielEingabeForm::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            guarded([&] {
                if (watched == fld_CodeNr)
                    fld_CodeNrKeyDown();
                else if (watched == fld_StartNr)
                    fld_StartNrKeyDown();
                else if (watched == fld_Ziel)
                    fld_ZielKeyDown();
            });
            // Every Enter on the three edits is consumed here, whether or not its step finished,
            // so the edit or the dialog never handles it as well; other keys go to the base
            // filter.
            return true;
        }
    }
    return TChildForm::eventFilter(watched, event);
}

void TPXZielEingabeForm::fld_CodeNrKeyDown()
{
    // The code is not checked here; SaveEntry checks it together with the other fields.
    fld_StartNr->setFocus();
    fld_StartNr->selectAll();
}

void TPXZielEingabeForm::fld_StartNrKeyDown()
{
    // An unknown number is said here, before a time is typed for nobody.
    const std::optional<QString> runner = m_entry->RunnerOf(fld_StartNr->text(), fld_NameLayout->NameLayout());
    // The label shows the runner found, or is cleared when the number is unknown.
    lbl_TeilnName->setText(runner.value_or(QString()));
    if (!runner) {
        // Said and refused: nothing waits to be stored when the window closes.
        m_result = TManualEntryResult{ManualResult::Refused, QStringLiteral("fld_StartNr")};
        SetModified(false);
        fld_StartNr->setFocus();
        fld_StartNr->selectAll();
        return;
    }
    // A disabled time field means automatic times, so Enter on a known start number stores the
    // entry at once.
    if (fld_Ziel->isEnabled()) {
        fld_Ziel->setFocus();
        fld_Ziel->selectAll();
    } else {
        SaveEntry();
    }
}

void TPXZielEingabeForm::fld_ZielKeyDown() { SaveEntry(); }

void TPXZielEingabeForm::fld_AutoZeitClick()
{
    const bool typed = !fld_AutoZeit->isChecked();
    fld_Ziel->setEnabled(typed);
    lbl_Ziel->setEnabled(typed);
    // The disabled time field is painted with the button background so it clearly looks out of
    // use.
    fld_Ziel->setBackgroundRole(typed ? QPalette::Base : QPalette::Button);
    fld_Ziel->setAutoFillBackground(!typed);
}

void TPXZielEingabeForm::fld_RptzeitFormatChange()
{
    // A clock-time display forces the format to one with hours before it is passed to the time
    // edit.
    if (fld_StartZeitAbs->ZeitAbsolut())
        fld_RptzeitFormat->EnsureHourFormat();
    fld_Ziel->SetWKZeitTyp(fld_RptzeitFormat->WKZeitTyp());
    // The zero time is given as a function, so the edit asks for the stage's current zero time
    // each time it needs one instead of keeping a copy.
    fld_Ziel->SetZeroTimeNow([this] { return zeroTime(); });
    fld_Ziel->SetAbsolute(fld_StartZeitAbs->ZeitAbsolut());
}

void TPXZielEingabeForm::fld_LogZoomFaktorChange()
{
    // Ignored while the window is created, loading or switching; the value then only follows the
    // layout.
    if (Creating || m_loading || Switching)
        return;
    ReportGrid->Zoom = fld_LogZoomFaktor->value();
    ReportGrid->PrepareLayout();
    ReportGrid->ShowRows();
}

TWKZeit TPXZielEingabeForm::GetStartTime()
{
    return m_result.start;
}

// Indexes the stage's zero time by m_stage, which AssignTables keeps at 1 or above.
TWKZeit TPXZielEingabeForm::zeroTime() const { return WKCfg().StZT[size_t(m_stage)]; }

QString TPXZielEingabeForm::ZeitText(TWKZeit t) const
{
    return WKZeitToClockOrStr(t, fld_RptzeitFormat->WKZeitTyp(), fld_StartZeitAbs->ZeitAbsolut(), zeroTime());
}

void TPXZielEingabeForm::SaveEntry()
{
    // The time edit reads its own text first; a text it cannot read has
    // been reported there.
    if (fld_Ziel->isEnabled() && !fld_Ziel->Validate()) {
        SetModified(false);
        // Selected, as after any refusal: the digits typed again replace the wrong ones.
        fld_Ziel->setFocus();
        fld_Ziel->selectAll();
        return;
    }
    // A typed time is read from the field; with automatic times, the PC clock is converted to the
    // chosen format relative to the stage's zero time.
    TWKZeit time = fld_Ziel->Time();
    if (fld_AutoZeit->isChecked())
        time = DateTimeToWKZeit(zeroTime(), fld_RptzeitFormat->WKZeitTyp(), ClockNow());
    // The store gets the current format choices before each entry, so its messages and log rows
    // follow what the combos show now.
    m_entry->Format.timeFormat = fld_RptzeitFormat->WKZeitTyp();
    m_entry->Format.clockTime = fld_StartZeitAbs->ZeitAbsolut();
    m_entry->Format.zeroTime = zeroTime();
    try {
        m_result = m_entry->SaveEntry(fld_StartNr->text(), fld_CodeNr->text(), time);
    } catch (const std::exception &) {
        // The store has shown why; nothing was written.
        m_result = TManualEntryResult{};
        return;
    }
    if (m_result.resultCode == ManualResult::Refused) {
        // The refusal was said; closing the window has nothing to store.
        SetModified(false);
        // The field to return to comes from the refusal: "fld_CodeNr" goes to the code, "fld_Ziel"
        // goes to the time only while it is enabled, and anything else goes to the start number.
        // For example, a time refusal with automatic times on returns to the start number.
        QLineEdit *field = m_result.focus == QLatin1String("fld_CodeNr") ? static_cast<QLineEdit *>(fld_CodeNr)
                           : m_result.focus == QLatin1String("fld_Ziel") && fld_Ziel->isEnabled()
                               ? static_cast<QLineEdit *>(fld_Ziel)
                               : static_cast<QLineEdit *>(fld_StartNr);
        field->setFocus();
        field->selectAll();
        return;
    }
    // An accepted entry is logged, then the start number is cleared for the next runner while the
    // code stays.
    SetModified(false);
    UpdateActions();
    WriteLogLine();
    FocusFirstField();
    SetModified(false);
}

void TPXZielEingabeForm::WriteLogLine()
{
    TManualLogFormat format;
    format.timeFormat = fld_RptzeitFormat->WKZeitTyp();
    format.clockTime = fld_StartZeitAbs->ZeitAbsolut();
    format.zeroTime = zeroTime();
    format.nameLayout = fld_NameLayout->NameLayout();
    // A row with no cells becomes a plain text line; otherwise each cell is set on a new line row
    // by its column key before the row is appended.
    const QList<TManualLogRow> rows = m_entry->LogRows(m_result, format);
    for (const TManualLogRow &r : rows) {
        if (r.cells.isEmpty()) {
            ReportGrid->AddTextRow(r.text, true);
            continue;
        }
        QString row;
        ReportGrid->NewLineRow(1, row);
        for (auto it = r.cells.begin(); it != r.cells.end(); ++it)
            ReportGrid->SetLineCell(1, row, 0, it.key(), it.value());
        ReportGrid->AppendLine1Row(row, true);
    }
    // Results ordered above Placed beep once their rows are in the grid.
    if (m_result.resultCode > ManualResult::Placed)
        MessageBeep(EntryBeep);
    ReportGrid->viewport()->update();
}
