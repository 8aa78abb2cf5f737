/*
 * Keeps the list of lost SI cards: a grid edits the SILost table of the archive database, with a
 * date field that uses the short system format and a card field that takes up to 8 digits. The
 * form's report has two variants. Variant 1 prints the entries chosen in TBereichSILostForm.
 * Variant 2, started by the check command, lists each lost card that a participant uses in the
 * current stage, with that participant's club, category, name, start number and start time.
 * TSuchSILostForm moves the grid to an entry by card number or by date, depending on the table's
 * current index. TOLSILostImportForm imports a file into SILost and reports what it did; when that
 * window is destroyed the list form refreshes its SILost cursors.
 */
#include "entries/PXSILostForm.h"

#include "controls/WindowUtil.h"
#include "controls/DWDBGrid.h"
#include "controls/DWDBIndexCombobox.h"
#include "controls/DWEdit.h"
#include "controls/DWFieldEX.h"
#include "controls/DialogHelp.h"
#include "core/AppCfg.h"
#include "core/LookupTexts.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/PXWKZeiten.h"
#include "core/TableHelpers.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "core/WKZeit.h"
#include "core/WarteBox.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "reports/RptGrids.h"
#include "reports/TeilnExport.h"
#include "shell/BerAuswFrame.h"

#include <QAction>
#include <QApplication>
#include <QButtonGroup>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The field name in SILost. Participant rows hold the card in a field with the stage number
// appended, built in buildCheckReport.
const QString CardF = QStringLiteral("SIKartenNr");
const QString DatumF = QStringLiteral("Datum");
// DatumIndex is the index name that TSuchSILostForm compares with the table's current index to
// choose a date search.
const QString DatumIndex = QStringLiteral("Datum");

// A date shows and is typed in the system's short format.
class TDateFieldEX : public TDWFieldEX
{
public:
    // A length of 20 matches the 20-character limit of the date edit in TSuchSILostForm.
    explicit TDateFieldEX(QObject *parent) : TDWFieldEX(parent) { ValidLength = 20; }
    // Any character is accepted while typing; the date is checked only in SetText.
    bool IsValidChar(QChar &) const override { return true; }
    QString GetText(const QVariant &value, bool) const override
    {
        // A null or invalid value shows as blank; any other value is taken as a day count and
        // formatted.
        return value.isValid() && !value.isNull() ? DaysToShortStr(value.toDouble()) : QString();
    }
    void SetText(Field &field, const QString &text) override
    {
        // Blank input stores 0.0 rather than a null.
        if (text.trimmed().isEmpty()) {
            field.setValue(0.0);
            return;
        }
        const QDate d = ShortStrToDate(text.trimmed());
        // An unreadable date shows an error and calls Abort() instead of storing a value.
        if (!d.isValid()) {
            ShowError(QStringLiteral("Datum/Uhrzeit fehlerhaft"));
            Abort();
        }
        field.setValue(DateToDays(d));
    }
};

// Zero and negative numbers print as blank, for example 0 gives "" and 123456 gives "123456".
QString cardCell(const Field &f)
{
    const int n = FieldAsInt(f);
    return n > 0 ? QString::number(n) : QString();
}

} // namespace

// ---------------------------------------------------------------------------

TPXSILostForm::TPXSILostForm(QWidget *owner, IMainFormUtil *mainFormUtil) : TChildForm(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Verlorene SI-Karten"));
    // InitForm sets the same help context again.
    HelpContext = 6300;
    WorkPanel->resize(560, 360);
    auto *layout = new QVBoxLayout(WorkPanel);
    layout->setContentsMargins(0, 0, 0, 0);
    ChildDBGrid = new TDWDBGrid(WorkPanel);
    ChildDBGrid->setObjectName(QStringLiteral("ChildDBGrid"));
    layout->addWidget(ChildDBGrid);
    // The four competition tables belong to this form and are used only by the check report.
    TeilnDB = new Table(this);
    KatDB = new Table(this);
    BahnenDB = new Table(this);
    ClubDB = new Table(this);

    miRptCheck = mn_Bearbeiten->addAction(QStringLiteral("Prüfung"));
    miRptCheck->setObjectName(QStringLiteral("miRptCheck"));
    miRptCheck->setStatusTip(QStringLiteral("Prüfung, ob verlorene SI-Karten im Wettkampf verwendet werden"));
    miImport = mn_Bearbeiten->addAction(QStringLiteral("Import"));
    miImport->setObjectName(QStringLiteral("miImport"));
    miImport->setStatusTip(QStringLiteral("Importieren"));
    connect(miRptCheck, &QAction::triggered, this, [this] { EndOnAbort([this] { miRptCheckClick(); })(); });
    connect(miImport, &QAction::triggered, this, [this] { EndOnAbort([this] { miImportClick(); })(); });

    // The label report is hidden here and again in UpdateActions, after the base class has updated
    // its actions.
    miLabelReport->setVisible(false);
    tbLabelReport->setVisible(false);
    UseGridNavigation(QStringLiteral("Eintrag suchen"), QStringLiteral("Neuer Eintrag"),
                      QStringLiteral("Eintrag löschen"));
}

TPXSILostForm::~TPXSILostForm() { delete m_bereichSILostForm; }

void TPXSILostForm::AssignTables()
{
    WorkGrid = ChildDBGrid;
    // ChildDB drives the grid and RptDB is a second cursor on the same SILost table. Locating rows
    // for reports moves RptDB, not the grid's row.
    for (Table *t : {ChildDB, RptDB}) {
        t->setTableName(QStringLiteral("SILost"));
        WKDaten().SetArchiveDatabase(*t);
    }
    // These four tables come from the competition database, not from the archive.
    const std::pair<Table *, const char *> competition[] = {
        {TeilnDB, "Teiln"}, {KatDB, "Kat"}, {BahnenDB, "Bahnen"}, {ClubDB, "Club"}};
    for (const auto &[t, name] : competition) {
        t->setTableName(QLatin1String(name));
        WKDaten().SetWKDatabase(*t);
    }
    // Stage is at least 1; for example, a CurStage of 0 gives stage 1. It picks the participant
    // card field and the start time used in the check report.
    Stage = std::max(1, int(WKCfg().CurStage));
    ChildDBGrid->SetDataSet(ChildDB);
    ChildDBGrid->SetColumns({TDWColumn{DatumF, QStringLiteral("Datum"), 96},
                             TDWColumn{CardF, QStringLiteral("SI-Karte"), CardNoColumnWidth(*ChildDBGrid)},
                             TDWColumn{QStringLiteral("Text"), QStringLiteral("Text"), 360}});
}

void TPXSILostForm::OpenTables()
{
    // Every table is opened before the field extensions are bound, because binding looks up
    // ChildDB's fields.
    for (Table *t : {TeilnDB, KatDB, BahnenDB, ClubDB, ChildDB, RptDB})
        OpenTable(*t);
    bindFieldExtensions();
}

void TPXSILostForm::bindFieldExtensions()
{
    // Card numbers allow up to 8 digits and no minus sign, and a null is not shown.
    auto *card = new TDWFieldEXInteger(this);
    card->ValidLength = 8;
    card->SetNegativErlaubt(false);
    card->ShowNull = false;
    card->SetField(&ChildDB->fieldByName(CardF));
    (new TDateFieldEX(this))->SetField(&ChildDB->fieldByName(DatumF));
}

void TPXSILostForm::InitForm()
{
    TChildForm::InitForm();
    HelpContext = 6300;
    DeletePrompt = QStringLiteral("Eintrag wirklich löschen?");
    m_report.HeaderText = WKCfg().Name;
    // The captions pair with the index names in the same order, so "Datum" selects DatumIndex.
    fld_indexname->SetIndexList({QStringLiteral("SI-Karte"), QStringLiteral("Datum")}, {QString(), DatumIndex});
}

void TPXSILostForm::CloseTables()
{
    for (Table *t : {TeilnDB, KatDB, BahnenDB, ClubDB, ChildDB, RptDB})
        CloseTable(*t);
    TChildForm::CloseTables();
}

void TPXSILostForm::UpdateActions()
{
    TChildForm::UpdateActions();
    // The interface report is offered only for the list variant; variant 2 keeps it disabled.
    const bool list = m_report.ReportVariant == 1;
    miInterfaceReport->setEnabled(miInterfaceReport->isEnabled() && list);
    tbInterfaceReport->setEnabled(tbInterfaceReport->isEnabled() && list);
    miLabelReport->setVisible(false);
    tbLabelReport->setVisible(false);
    // Check and import are enabled exactly when the report command is enabled.
    miRptCheck->setEnabled(miReport->isEnabled());
    miImport->setEnabled(miReport->isEnabled());
}

void TPXSILostForm::CheckRecord()
{
    // A non-empty result names the field that fails. Its control takes the focus, and Abort()
    // stops the store.
    const QString field = CheckSILostRecord(*ChildDB);
    if (!field.isEmpty()) {
        ChildDB->fieldByName(field).focusControl();
        Abort();
    }
}

void TPXSILostForm::InsertRecord()
{
    // The date is worked out from the table before the base insert moves to the new record. It is
    // set after InitSILostRecord, so it is the value that remains.
    const double datum = NewSILostDate(*ChildDB);
    TChildForm::InsertRecord();
    WKDaten().InitSILostRecord(*ChildDB);
    ChildDB->setValue(DatumF, datum);
}

void TPXSILostForm::miSuchenClick()
{
    {
        // The dialog's scope ends before the grid takes the focus, so the dialog is gone by then.
        TSuchSILostForm dialog(this, *ChildDB);
        dialog.exec();
    }
    ChildDBGrid->setFocus();
}

void TPXSILostForm::miRptCheckClick()
{
    // The flag exists only for the duration of miReportClick, so that SelectReport chooses the
    // check variant instead of the selection dialog.
    CheckRequested = true;
    miReportClick();
    CheckRequested = false;
}

void TPXSILostForm::miImportClick()
{
    // Pending changes are dealt with first; if CheckSaveChanges returns false, no import window
    // opens.
    if (!CheckSaveChanges())
        return;
    auto *window = TChildFormAllg::Create<TOLSILostImportForm>(this, MainFormUtil);
    // Modal without a loop of its own: the list is read anew once it closes.
    window->setWindowModality(Qt::ApplicationModal);
    // Both SILost cursors are refreshed once the import window is destroyed, and only those that
    // are open.
    connect(window, &QObject::destroyed, this, [this] {
        for (Table *t : {ChildDB, RptDB})
            if (t->active())
                t->refresh();
    });
}

void TPXSILostForm::CreateReportDialogs()
{
    // Any earlier dialog is replaced; the destructor deletes the last one.
    delete m_bereichSILostForm;
    m_bereichSILostForm = new TBereichSILostForm(this);
}

bool TPXSILostForm::SelectReport()
{
    // The check variant needs no selection and always proceeds.
    if (CheckRequested) {
        m_report.ReportVariant = 2;
        m_report.ReportCaption = MLTranslate(QStringLiteral("Prüfung des Wettkampfes auf verlorene SI-Karten"));
        return true;
    }
    m_report.ReportVariant = 1;
    m_report.ReportCaption = WorkCaption;
    // The list variant proceeds only when the dialog exists and is accepted with OK.
    return m_bereichSILostForm && m_bereichSILostForm->exec() == QDialog::Accepted;
}

void TPXSILostForm::BuildReport()
{
    TChildForm::BuildReport();
    // RptDB is refreshed, so rows stored since it was last read are found.
    RptDB->refresh();
    if (m_report.ReportVariant == 2) {
        buildCheckReport();
        return;
    }
    // Rows are chosen in the dialog's own table and matched in RptDB by card number. A row whose
    // bookmark or card number is not found is left out.
    Table &chosen = m_bereichSILostForm->SILostDB();
    for (Bookmark b : m_bereichSILostForm->fr_SILost->fld_Ausw->SelectedRows()) {
        if (!chosen.gotoBookmark(b) || !RptDB->locate(CardF, chosen.fieldByName(CardF).asInteger()))
            continue;
        QString row;
        GetReportLine(row);
        AddReportRow();
        ChildDBReport->AddLineRow(1, row);
    }
}

void TPXSILostForm::GetReportLine(QString &row)
{
    ChildDBReport->NewLineRow(1, row);
    // The card number goes into both cell 25 and cell 140. The check report overwrites cell 140
    // with the participant's card from the stage field.
    ChildDBReport->SetLineCell(1, row, 0, 69, DaysToShortStr(RptDB->fieldByName(DatumF).asFloat()));
    ChildDBReport->SetLineCell(1, row, 0, 25, cardCell(RptDB->fieldByName(CardF)));
    ChildDBReport->SetLineCell(1, row, 0, 0, RptDB->fieldByName(QStringLiteral("Text")).asString());
    ChildDBReport->SetLineCell(1, row, 0, 140, cardCell(RptDB->fieldByName(CardF)));
}

void TPXSILostForm::buildCheckReport()
{
    // The competition tables are re-read so that the check uses current entries.
    for (Table *t : {TeilnDB, KatDB, BahnenDB, ClubDB})
        t->refresh();
    // Each use pairs a lost card with the IdNr of a participant using it in this stage. A use is
    // printed only when both the card and the participant are found.
    const QList<SILostUse> uses = FindLostCardsInUse(*RptDB, *TeilnDB, Stage);
    for (const SILostUse &use : uses) {
        if (!RptDB->locate(CardF, use.card) || !TeilnDB->locate(QStringLiteral("IdNr"), use.teilnIdNr))
            continue;
        QString row;
        GetReportLine(row);
        const int katNr = FieldAsInt(TeilnDB->fieldByName(QStringLiteral("KatNr")));
        bool mass = false;
        // The mass flag is filled by GetStartTime but not used here.
        const TWKZeit start = GetStartTime(*TeilnDB, *BahnenDB, mass, Stage, *KatDB);
        // The start time is formatted with the application's start-time settings and the stage's
        // own StZT entry.
        const QString startText =
            WKZeitToClockOrStr(start, AppCfg().StZFormat, AppCfg().StZAbs, WKCfg().StZT[size_t(Stage)]);
        // For example, stage 2 reads the participant's card from "SIKartenNr2".
        const QString teilnCard = QStringLiteral("SIKartenNr") + QString::number(Stage);
        ChildDBReport->SetLineCell(1, row, 0, 2,
                                   ClubNameByNr(FieldAsInt(TeilnDB->fieldByName(QStringLiteral("ClubNr"))), *ClubDB));
        ChildDBReport->SetLineCell(1, row, 0, 3, KatLangByNr(katNr, *KatDB));
        ChildDBReport->SetLineCell(1, row, 0, 1, GetPersonName(*TeilnDB, AppCfg().NameLayout, QString()));
        const int startNr = FieldAsInt(TeilnDB->fieldByName(QStringLiteral("StartNr")));
        ChildDBReport->SetLineCell(1, row, 0, 5, startNr > 0 ? QString::number(startNr) : QString());
        ChildDBReport->SetLineCell(1, row, 0, 4, startText);
        ChildDBReport->SetLineCell(1, row, 0, 140, cardCell(TeilnDB->fieldByName(teilnCard)));
        AddReportRow();
        ChildDBReport->AddLineRow(1, row);
    }
    // The message appears only when no use was found at all. If uses were found but none could be
    // located, the report stays empty without it.
    if (uses.isEmpty()) {
        ChildDBReport->AddEmptyRow();
        ChildDBReport->AddTextRow(MLTranslate(QStringLiteral("+++ Im Wettkampf werden keine verlorenen SI-Karten verwendet.")),
                                  false);
        ChildDBReport->AddEmptyRow();
    }
}

void TPXSILostForm::GetInterfaceHeader(QString &line) { line = SILostHeader(); }

void TPXSILostForm::GetInterfaceLine(QString &line)
{
    const int card = ReportMemDB->fieldByName(QStringLiteral("IdNr")).asInteger();
    line = RptDB->locate(CardF, card) ? SILostLine(*RptDB, SILostFileFormatFromSettings()) : QStringLiteral("???");
}

// ---------------------------------------------------------------------------

TSuchSILostForm::TSuchSILostForm(QWidget *owner, Table &table)
    : QDialog(owner), m_table(table), m_byDate(table.indexName().compare(DatumIndex, Qt::CaseInsensitive) == 0)
{
    setWindowTitle(QStringLiteral("Suche Eintrag"));
    setProperty("HelpContext", 6301);
    auto *layout = new QVBoxLayout(this);
    auto *group = new QGroupBox(m_byDate ? QStringLiteral("Datum") : QStringLiteral("SI-Karte"), this);
    auto *inner = new QVBoxLayout(group);
    fld_SIKartenNr = new TDWIntegerEdit(group);
    fld_SIKartenNr->setTypingLimit(8);
    fld_Datum = new QLineEdit(group);
    fld_Datum->setMaxLength(20);
    inner->addWidget(fld_SIKartenNr);
    inner->addWidget(fld_Datum);
    layout->addWidget(group);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TSuchSILostForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    connect(fld_SIKartenNr, &QLineEdit::returnPressed, this, &TSuchSILostForm::btn_OKClick);
    connect(fld_Datum, &QLineEdit::returnPressed, this, &TSuchSILostForm::btn_OKClick);
    // Only the edit for the current mode is shown.
    fld_SIKartenNr->setVisible(!m_byDate);
    fld_Datum->setVisible(m_byDate);
    // The edit is filled from the current record, unless the table is closed or empty.
    if (table.active() && !table.isEmpty()) {
        if (m_byDate)
            fld_Datum->setText(DaysToShortStr(table.fieldByName(DatumF).asFloat()));
        else
            fld_SIKartenNr->SetValue(FieldAsInt(table.fieldByName(CardF)));
    }
    resize(280, sizeHint().height());
}

void TSuchSILostForm::btn_OKClick()
{
    QLineEdit *entry = m_byDate ? fld_Datum : static_cast<QLineEdit *>(fld_SIKartenNr);
    // A blank entry reports the field as incomplete and keeps the dialog open.
    if (entry->text().trimmed().isEmpty()) {
        ShowIncomplete(ControlCaption(entry));
        entry->setFocus();
        return;
    }
    QVariant key;
    if (m_byDate) {
        const QDate d = ShortStrToDate(fld_Datum->text().trimmed());
        if (!d.isValid()) {
            ShowError(QStringLiteral("Datum/Uhrzeit fehlerhaft"));
            fld_Datum->setFocus();
            return;
        }
        key = DateToDays(d);
    } else {
        // When the card number fails Validate, the dialog stays open.
        if (!fld_SIKartenNr->Validate())
            return;
        key = fld_SIKartenNr->Value();
    }
    m_table.disableControls();
    // A date search always uses findNearest. A card search first tries an exact key and falls back
    // to the nearest one. Controls are disabled during the search and enabled again afterwards.
    const bool found = !m_byDate && m_table.findKey({key});
    if (!found)
        m_table.findNearest({key});
    m_table.enableControls();
    // Only a failed card search is reported. The cursor still stays on the nearest entry, and the
    // dialog closes with 1 either way.
    if (!m_byDate && !found)
        ShowError(QStringLiteral("Kein Läufer mit dieser SI-Karte gefunden"));
    done(1);
}

// ---------------------------------------------------------------------------

TBereichSILostForm::TBereichSILostForm(QWidget *owner) : QDialog(owner), m_silost(std::make_unique<Table>())
{
    setWindowTitle(QStringLiteral("Bericht auswählen"));
    setProperty("HelpContext", 10110);
    auto *layout = new QVBoxLayout(this);
    fr_SILost = new TBerAuswFrame(this);
    layout->addWidget(fr_SILost);
    layout->addLayout(MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe));
    connect(btn_OK, &QPushButton::clicked, this, &TBereichSILostForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    m_silost->setTableName(QStringLiteral("SILost"));
    WKDaten().SetArchiveDatabase(*m_silost);
    fr_SILost->fld_Ausw->SetDataSet(m_silost.get());
    fr_SILost->fld_Ausw->SetColumns({TDWColumn{CardF, QStringLiteral("SI-Karte"), CardNoColumnWidth(*fr_SILost->fld_Ausw)},
                                     TDWColumn{DatumF, QStringLiteral("Datum"), 96},
                                     TDWColumn{QStringLiteral("Text"), QStringLiteral("Text"), 220}});
    fr_SILost->fld_AuswIndex->SetDataSet(m_silost.get());
    fr_SILost->fld_AuswIndex->SetIndexList({QStringLiteral("SI-Karte"), QStringLiteral("Datum")}, {QString(), DatumIndex});
    // If opening fails, a database error is shown and the dialog is still built, with its table
    // closed.
    try {
        m_silost->open();
        (new TDateFieldEX(this))->SetField(&m_silost->fieldByName(DatumF));
        // The empty index name is the one paired with the "SI-Karte" caption in the index list.
        fr_SILost->fld_AuswIndex->SelectIndex(QString());
        fr_SILost->fld_Ausw->MarkIndexColumns();
        // Every row starts selected, so accepting without changes lists all entries.
        fr_SILost->fld_Ausw->SelectAll();
    } catch (const EngineError &e) {
        ShowDBISAMError(e, m_silost->tableName());
    }
    resize(420, 420);
}

TBereichSILostForm::~TBereichSILostForm() { m_silost->close(); }

void TBereichSILostForm::showEvent(QShowEvent *event)
{
    // The table is re-read each time the dialog is shown, and the count is updated, so entries
    // changed since the last report appear.
    if (m_silost->active())
        m_silost->refresh();
    fr_SILost->UpdateCount(true);
    QDialog::showEvent(event);
}

void TBereichSILostForm::btn_OKClick()
{
    // OK is refused while no row is selected.
    if (fr_SILost->fld_Ausw->SelectedRows().isEmpty()) {
        ShowError(QStringLiteral("Kein Satz ausgewählt"));
        return;
    }
    accept();
}

// ---------------------------------------------------------------------------

TOLSILostImportForm::TOLSILostImportForm(QWidget *owner, IMainFormUtil *mainFormUtil)
    : TChildFormAllg(owner, mainFormUtil)
{
    setWindowTitle(QStringLiteral("Verlorene SI-Karten importieren"));
    HelpContext = 6310;
    WorkPanel->resize(440, 300);
    auto *layout = new QVBoxLayout(WorkPanel);

    auto *fileGroup = new QGroupBox(QStringLiteral("ASCII-Import-Datei"), WorkPanel);
    auto *fileRow = new QHBoxLayout(fileGroup);
    fld_Datei = new QLineEdit(fileGroup);
    btn_Datei = new QToolButton(fileGroup);
    btn_Datei->setText(QStringLiteral("…"));
    btn_Datei->setToolTip(QStringLiteral("Klicken Sie hier, um die Datei auszuwählen"));
    fileRow->addWidget(fld_Datei, 1);
    fileRow->addWidget(btn_Datei);
    layout->addWidget(fileGroup);

    auto *formatGroup = new QGroupBox(QStringLiteral("Datei-Format"), WorkPanel);
    auto *formatGrid = new QGridLayout(formatGroup);
    rb_CSV = new QRadioButton(QStringLiteral("Spalten mit Trennzeichen (CSV)"), formatGroup);
    rb_SSD = new QRadioButton(QStringLiteral("Spalten mit festen Breiten (SSD)"), formatGroup);
    fld_Trennzeichen = new QComboBox(formatGroup);
    for (const QString &n : DelimiterNames())
        fld_Trennzeichen->addItem(MLTranslate(n));
    fld_Anderes = new QLineEdit(formatGroup);
    fld_Anderes->setMaxLength(1);
    fld_Anderes->setMaximumWidth(30);
    fld_Textbegrenzer = new QComboBox(formatGroup);
    for (const QString &n : StringDelimiterNames())
        fld_Textbegrenzer->addItem(MLTranslate(n));
    auto *trenn = new QLabel(QStringLiteral("Trennzeichen"), formatGroup);
    trenn->setBuddy(fld_Trennzeichen);
    auto *text = new QLabel(QStringLiteral("Text-Begrenzungszeichen"), formatGroup);
    text->setBuddy(fld_Textbegrenzer);
    formatGrid->addWidget(rb_CSV, 0, 0, 1, 3);
    formatGrid->addWidget(rb_SSD, 1, 0, 1, 3);
    formatGrid->addWidget(trenn, 2, 0);
    formatGrid->addWidget(fld_Trennzeichen, 2, 1);
    formatGrid->addWidget(fld_Anderes, 2, 2);
    formatGrid->addWidget(text, 3, 0);
    formatGrid->addWidget(fld_Textbegrenzer, 3, 1);
    layout->addWidget(formatGroup);

    auto *modeGroup = new QGroupBox(QStringLiteral("Einträge"), WorkPanel);
    auto *modeRow = new QHBoxLayout(modeGroup);
    rb_Loeschen = new QRadioButton(QStringLiteral("Löschen und neu erzeugen"), modeGroup);
    rb_Hinzufuegen = new QRadioButton(QStringLiteral("Hinzufügen und ändern"), modeGroup);
    modeRow->addWidget(rb_Loeschen);
    modeRow->addWidget(rb_Hinzufuegen);
    layout->addWidget(modeGroup);
    layout->addStretch(1);

    miImport = mn_Bearbeiten->addAction(QStringLiteral("Import"));
    miImport->setObjectName(QStringLiteral("miImport"));
    miImport->setToolTip(QStringLiteral("Import starten"));
    mntb_bearbeiten->insertAction(tbHilfeKontext, miImport);
    connect(miImport, &QAction::triggered, this, [this] { EndOnAbort([this] { miImportClick(); })(); });
    connect(btn_Datei, &QToolButton::clicked, this, &TOLSILostImportForm::btn_DateiClick);
    connect(rb_CSV, &QRadioButton::toggled, this, &TOLSILostImportForm::formatChanged);
    connect(fld_Trennzeichen, &QComboBox::currentIndexChanged, this, &TOLSILostImportForm::formatChanged);

    HideRecordAndReportCommands();

    // Stored indexes are clamped to the last entry of each list; for example, a stored 9 with five
    // entries selects index 4.
    fld_Trennzeichen->setCurrentIndex(std::min<int>(AppCfg().CSVDelim, fld_Trennzeichen->count() - 1));
    fld_Anderes->setText(AppCfg().CSVDelimChar);
    fld_Textbegrenzer->setCurrentIndex(std::min<int>(AppCfg().CSVStringDelim, fld_Textbegrenzer->count() - 1));
    // An InterfaceFormat of 1 selects fixed widths and any other value selects CSV, matching the
    // value miImportClick stores.
    const bool fixed = AppCfg().InterfaceFormat == 1;
    rb_SSD->setChecked(fixed);
    rb_CSV->setChecked(!fixed);
    // The import starts in replace mode each time the window opens.
    rb_Loeschen->setChecked(true);
    fld_Datei->setText(AppCfg().SILostImportFile);
    // This call sets the controls' enabled state for the settings just loaded.
    formatChanged();
}

void TOLSILostImportForm::InitWindowBounds()
{
    Sizeable = false;
    TChildFormAllg::InitWindowBounds();
}

void TOLSILostImportForm::InitWorkPanel() { TChildFormAllg::InitWorkPanel(); }

void TOLSILostImportForm::UpdateActions()
{
    TChildFormAllg::UpdateActions();
    miImport->setVisible(InWorkMode());
}

void TOLSILostImportForm::formatChanged()
{
    const bool csv = rb_CSV->isChecked();
    fld_Trennzeichen->setEnabled(csv);
    fld_Textbegrenzer->setEnabled(csv);
    // The separate delimiter character is used only in CSV mode with delimiter index 4.
    // miImportClick checks and stores it on the same condition.
    fld_Anderes->setEnabled(csv && fld_Trennzeichen->currentIndex() == 4);
}

void TOLSILostImportForm::btn_DateiClick()
{
    const bool csv = rb_CSV->isChecked();
    const QString filter = csv ? MLTranslate(QStringLiteral("ASCII-Schnittstellen-Dateien, Trennzeichen (*.csv)"))
                               : MLTranslate(QStringLiteral("ASCII-Schnittstellen-Dateien, festes Format (*.ssd)"));
    // The dialog opens in the folder of the current file name and lists only files of the chosen
    // format.
    QFileDialog dialog(this, WorkCaption, QFileInfo(fld_Datei->text()).absolutePath(), filter);
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(csv ? QStringLiteral("csv") : QStringLiteral("ssd"));
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        fld_Datei->setText(dialog.selectedFiles().first());
}

bool TOLSILostImportForm::miImportClick()
{
    const QString fileName = fld_Datei->text().trimmed();
    const bool csv = rb_CSV->isChecked();
    if (fileName.isEmpty()) {
        ShowIncomplete(ControlCaption(fld_Datei));
        fld_Datei->setFocus();
        return false;
    }
    // With delimiter index 4, the separate character must not be blank.
    if (csv && fld_Trennzeichen->currentIndex() == 4 && fld_Anderes->text().trimmed().isEmpty()) {
        ShowIncomplete(ControlCaption(fld_Trennzeichen));
        fld_Anderes->setFocus();
        return false;
    }
    if (!QFileInfo(fileName).isFile()) {
        ShowError(QStringLiteral("Datei nicht gefunden"));
        fld_Datei->setFocus();
        return false;
    }
    // The settings are saved before the import runs, so the choices remain even if the import
    // fails.
    AppCfg().InterfaceFormat = csv ? 0 : 1;
    if (csv) {
        AppCfg().CSVDelim = std::uint8_t(fld_Trennzeichen->currentIndex());
        if (fld_Trennzeichen->currentIndex() == 4)
            AppCfg().CSVDelimChar = fld_Anderes->text().at(0);
        AppCfg().CSVStringDelim = std::uint8_t(fld_Textbegrenzer->currentIndex());
    }
    AppCfg().SILostImportFile = fileName;
    AppCfg().Save();

    // This table is not opened; it only supplies the archive database name that is passed to
    // ImportSILostFile.
    Table silost;
    silost.setTableName(QStringLiteral("SILost"));
    WKDaten().SetArchiveDatabase(silost);
    const SILostImportMode mode = rb_Loeschen->isChecked() ? SILostImportMode::Replace : SILostImportMode::Update;
    SILostImportStatus status;
    {
        // The wait box lives only inside this scope, so it closes before any message or report
        // that follows.
        TWarteBox box(QStringLiteral("Importiere neue Daten ..."), WorkCaption);
        box.Show();
        try {
            status = ImportSILostFile(fileName, silost.databaseName(), mode, SILostFileFormatFromSettings(),
                                      SILostHeader(), m_log);
        } catch (const EngineError &e) {
            // An engine error names the table that the exception carries and ends the import
            // without a report.
            ShowDBISAMError(e, e.tableName());
            return false;
        }
    }
    switch (status) {
    case SILostImportStatus::FileMissing:
        ShowError(QStringLiteral("Datei nicht gefunden"));
        return false;
    case SILostImportStatus::WrongFormat:
        fld_Datei->setFocus();
        ShowError(QStringLiteral("Die Import-Datei hat nicht das korrekte Format.\\\\nÜberprüfen Sie die Formatzeile am "
                                 "Anfang der Datei!"));
        return false;
    case SILostImportStatus::NoExclusiveAccess:
        ShowError(QStringLiteral("Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.\\\\nBeenden Sie "
                                 "alle anderen Programme, die auf diesen Wettkampf zugreifen."));
        return false;
    case SILostImportStatus::Done:
        break;
    }
    // m_imported is set only when the import is done, and it lets BuildReport print the log.
    m_imported = true;
    ShowReportMode();
    return true;
}

// Nothing is printed beyond the base report until an import has succeeded.
void TOLSILostImportForm::BuildReport()
{
    TChildFormAllg::BuildReport();
    if (!m_imported)
        return;
    const auto header = [this](const QString &text) {
        QString row;
        ChildDBReport->NewHeaderRow(row);
        ChildDBReport->SetHeaderCell(row, MLTranslate(text), 0, 1);
        ChildDBReport->AddHeaderRow(row);
    };
    ChildDBReport->AddEmptyRow();
    header(QStringLiteral("Fehlerhafte Zeilen (nicht importiert)"));
    ChildDBReport->AddEmptyRow();
    // Each refused line is printed with its reason, translated only when a reason is given.
    for (const SILostImportLog::Refused &r : m_log.refused) {
        QString row;
        ChildDBReport->NewLineRow(1, row);
        ChildDBReport->SetLineCell(1, row, 1, 0, r.line);
        ChildDBReport->SetLineCell(1, row, 2, 0, r.reason.isEmpty() ? QString() : MLTranslate(r.reason));
        ChildDBReport->AddLineRow(1, row);
    }
    ChildDBReport->AddEmptyRow();
    ChildDBReport->AddEmptyRow();
    header(QStringLiteral("Ergebnis"));
    ChildDBReport->AddEmptyRow();
    ChildDBReport->AddTextRow(MLTranslate(QStringLiteral("Datei")) + QLatin1Char(' ') + fld_Datei->text(), false);
    ChildDBReport->AddTextRow(MLTranslate(QStringLiteral("Anzahl Import-Zeilen")) + QStringLiteral(": ")
                                  + QString::number(m_log.lines),
                              false);
    ChildDBReport->AddEmptyRow();
    QString captions, counts;
    // Two rows share layout 2. The captions row leaves cell 0 empty, and the counts row puts the
    // label "Einträge" there, with three counts beside it.
    ChildDBReport->NewLineRow(2, captions);
    ChildDBReport->NewLineRow(2, counts);
    ChildDBReport->SetLineCell(2, counts, 0, 0, MLTranslate(QStringLiteral("Einträge")));
    const std::pair<const char *, int> cells[] = {
        {"Eingefügt", m_log.inserted}, {"Geändert", m_log.changed}, {"Fehler", m_log.faulty}};
    for (int i = 0; i < 3; ++i) {
        ChildDBReport->SetLineCell(2, captions, i + 1, 60, MLTranslate(QString::fromUtf8(cells[i].first)));
        ChildDBReport->SetLineCell(2, counts, i + 1, 60, QString::number(cells[i].second));
    }
    ChildDBReport->AddLineRow(2, captions);
    ChildDBReport->AddLineRow(2, counts);
    ChildDBReport->AddEmptyRow();
}
