/*
 * Provides the participant import work window in two variants chosen by TImportRules. Entry reads
 * CSV, SSD or IOF XML entry lists, can take clubs from the archive and never creates categories.
 * Exchange reads CSV or SSD with a time format, may recreate clubs and categories, and asks before
 * overwriting the competition. The constructor builds the option groups and InitForm fills them
 * from AppCfg and the window's report layout. When a report is asked for, SelectReport runs
 * CheckOptions, which validates and stores the choices; BuildReport then runs RunImport, which
 * imports into m_result under a cancellable progress box and writes the log and, through
 * ResultRows, the count tables into the report grid.
 */
#include "shell/TeilnImportForm.h"

#include "controls/WindowUtil.h"
#include "controls/DWCombo.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/TextUtil.h"
#include "core/WKCfg.h"
#include "core/XMLIOFEntry.h"
#include "platform/DbError.h"
#include "platform/SilentAbort.h"
#include "platform/Win1252.h"
#include "platform/widgets/Application.h"
#include "reports/RptGrids.h"
#include "reports/TeilnExport.h"

#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressDialog>
#include <QRadioButton>
#include <QTime>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Runs the action and swallows any exception of any type; used where a layout load or a settings
// save may fail without stopping the window.
template <typename F>
void ignoringErrors(F &&action)
{
    try {
        action();
    } catch (...) {
    }
}

// Creates a named radio button under parent and appends it to layout; the object name lets the
// window find it by name.
QRadioButton *radio(QWidget *parent, QBoxLayout *layout, const char *name, const QString &text)
{
    auto *r = new QRadioButton(text, parent);
    r->setObjectName(QLatin1String(name));
    layout->addWidget(r);
    return r;
}

// Returns the group box and, through the reference, the new vertical layout the caller fills next;
// each call overwrites the caller's layout pointer.
QGroupBox *group(QWidget *parent, const char *name, const QString &title, QVBoxLayout *&layout)
{
    auto *g = new QGroupBox(title, parent);
    g->setObjectName(QLatin1String(name));
    layout = new QVBoxLayout(g);
    return g;
}

// Shows milliseconds as a time of day from midnight, capped at 86399999 so a run of a day or more
// still yields a valid time; e.g. 83456 ms gives 00:01:23,456.
QString elapsedText(qint64 ms)
{
    return QTime(0, 0).addMSecs(int(std::min<qint64>(ms, 86399999))).toString(QStringLiteral("hh:mm:ss,zzz"));
}

} // namespace

// Builds all controls in the work panel; the entry variant adds the two archive check boxes and
// the XML button, the exchange variant adds the time format group. Later code tests rb_XML,
// fld_MldMitArchiv and fld_ZFormat before use, since each exists in one variant only.
TTeilnImportForm::TTeilnImportForm(QWidget *owner, IMainFormUtil *mainFormUtil, TImportRules rules)
    : TChildFormAllg(owner, mainFormUtil), m_rules(rules)
{
    const bool entry = rules == TImportRules::Entry;
    WorkPanel->resize(660, entry ? 560 : 500);
    auto *grid = new QGridLayout(WorkPanel);

    // l is rebound by every group() call, so each radio() lands in the group made just before it.
    QVBoxLayout *l = nullptr;
    QGroupBox *teiln = group(WorkPanel, "gb_Teiln", QStringLiteral("Teilnehmer"), l);
    rb_TeilnNeu = radio(teiln, l, "rb_TeilnNeu", QStringLiteral("Löschen und neu erzeugen"));
    rb_TeilnUpdate = radio(teiln, l, "rb_TeilnUpdate", QStringLiteral("Nur vorhandene ändern"));
    rb_TeilnAdd = radio(teiln, l, "rb_TeilnAdd",
                        entry ? QStringLiteral("Nur neue hinzufügen") : QStringLiteral("Alle neu hinzufügen"));
    rb_TeilnAddUpdate = radio(teiln, l, "rb_TeilnAddUpdate", QStringLiteral("Hinzufügen und ändern"));
    grid->addWidget(teiln, 0, 0);

    QGroupBox *ident = group(WorkPanel, "gb_Ident", QStringLiteral("Teilnehmer identifizieren mit"), l);
    rb_identStartNr = radio(ident, l, "rb_identStartNr", QStringLiteral("Startnummer"));
    rb_identDBIdNr = radio(ident, l, "rb_identDBIdNr", QStringLiteral("Datenbank Id"));
    rb_IdentName = radio(ident, l, "rb_IdentName", QStringLiteral("Name"));
    rb_identSIKartenNr = radio(ident, l, "rb_identSIKartenNr", QStringLiteral("Chip-Nr"));
    grid->addWidget(ident, 0, 1);

    QGroupBox *clubs = group(WorkPanel, "gb_Vereine", QStringLiteral("Vereine"), l);
    rb_WKImportClubNeu = radio(clubs, l, "rb_WKImportClubNeu", QStringLiteral("Löschen und neu erzeugen"));
    rb_WKImportClubUse = radio(clubs, l, "rb_WKImportClubUse", QStringLiteral("Vorhandene benutzen"));
    if (entry) {
        fld_MldMitArchiv = new QCheckBox(QStringLiteral("Aus dem Archiv einfügen"), clubs);
        fld_MldMitArchiv->setObjectName(QStringLiteral("fld_MldMitArchiv"));
        l->addWidget(fld_MldMitArchiv);
        fld_UseArchivClubNr = new QCheckBox(QStringLiteral("Club-Nr. übernehmen"), clubs);
        fld_UseArchivClubNr->setObjectName(QStringLiteral("fld_UseArchivClubNr"));
        l->addWidget(fld_UseArchivClubNr);
    }
    grid->addWidget(clubs, 1, 0);

    gb_Kategorien = group(WorkPanel, "gb_Kategorien", QStringLiteral("Kategorien"), l);
    rb_WKImportKatNeu = radio(gb_Kategorien, l, "rb_WKImportKatNeu", QStringLiteral("Löschen und neu erzeugen"));
    rb_WKImportKatUse = radio(gb_Kategorien, l, "rb_WKImportKatUse", QStringLiteral("Vorhandene benutzen"));
    if (entry) {
        // The entry import never creates categories.
        rb_WKImportKatNeu->hide();
        // Use stays checked in a disabled box, so creation cannot be chosen; Settings also forces
        // katsNew off outside Exchange.
        rb_WKImportKatUse->setChecked(true);
        gb_Kategorien->setEnabled(false);
    }
    grid->addWidget(gb_Kategorien, 1, 1);

    auto *format = new QGroupBox(QStringLiteral("Datei-Format"), WorkPanel);
    format->setObjectName(QStringLiteral("gb_Format"));
    auto *fl = new QGridLayout(format);
    rb_CSV = new QRadioButton(QStringLiteral("Spalten mit Trennzeichen (CSV)"), format);
    rb_CSV->setObjectName(QStringLiteral("rb_CSV"));
    rb_SSD = new QRadioButton(QStringLiteral("Spalten mit festen Breiten (SSD)"), format);
    rb_SSD->setObjectName(QStringLiteral("rb_SSD"));
    fl->addWidget(rb_CSV, 0, 0, 1, 2);
    fl->addWidget(rb_SSD, 1, 0, 1, 2);
    // Rows 0 and 1 hold CSV and SSD; counting on from 2 lets the optional XML button push the
    // delimiter rows down by one.
    int row = 2;
    if (entry) {
        rb_XML = new QRadioButton(QStringLiteral("XML IOF-Entrylist"), format);
        rb_XML->setObjectName(QStringLiteral("rb_XML"));
        fl->addWidget(rb_XML, row++, 0, 1, 2);
    }
    auto *delimLabel = new QLabel(QStringLiteral("Trennzeichen"), format);
    delimLabel->setObjectName(QStringLiteral("lbl_CSVDelimiter"));
    fld_CSVDelimiter = new QComboBox(format);
    fld_CSVDelimiter->setObjectName(QStringLiteral("fld_CSVDelimiter"));
    fld_CSVDelimiterChar = new QLineEdit(format);
    fld_CSVDelimiterChar->setObjectName(QStringLiteral("fld_CSVDelimiterChar"));
    // The custom delimiter typed here applies only when the delimiter combo stands at index 4.
    fld_CSVDelimiterChar->setMaxLength(1);
    fld_CSVDelimiterChar->setFixedWidth(30);
    delimLabel->setBuddy(fld_CSVDelimiter);
    auto *stringLabel = new QLabel(QStringLiteral("Text-Begrenzungszeichen"), format);
    stringLabel->setObjectName(QStringLiteral("lbl_CSVStringDelimiter"));
    fld_CSVStringDelimiter = new QComboBox(format);
    fld_CSVStringDelimiter->setObjectName(QStringLiteral("fld_CSVStringDelimiter"));
    stringLabel->setBuddy(fld_CSVStringDelimiter);
    auto *delimRow = new QHBoxLayout;
    delimRow->addWidget(fld_CSVDelimiter, 1);
    delimRow->addWidget(fld_CSVDelimiterChar);
    fl->addWidget(delimLabel, row, 0);
    fl->addLayout(delimRow, row++, 1);
    fl->addWidget(stringLabel, row, 0);
    fl->addWidget(fld_CSVStringDelimiter, row++, 1);
    grid->addWidget(format, 2, 0);

    if (!entry) {
        auto *time = new QGroupBox(QStringLiteral("Zeitformat"), WorkPanel);
        time->setObjectName(QStringLiteral("gb_Zeitformat"));
        auto *tl = new QVBoxLayout(time);
        fld_ZFormat = new TDWWKZeitTypCombo(time);
        fld_ZFormat->setObjectName(QStringLiteral("fld_ZFormat"));
        tl->addWidget(fld_ZFormat);
        tl->addStretch();
        grid->addWidget(time, 2, 1);
    }

    // Kept as a member because its title switches between ASCII and XML with the format.
    auto *file = gb_ImportFile = new QGroupBox(QStringLiteral("ASCII-Import-Datei"), WorkPanel);
    file->setObjectName(QStringLiteral("gb_ImportFile"));
    auto *filel = new QHBoxLayout(file);
    fld_ImportFilename = new QLineEdit(file);
    fld_ImportFilename->setObjectName(QStringLiteral("fld_ImportFilename"));
    btn_ImportFilename = new QToolButton(file);
    btn_ImportFilename->setObjectName(QStringLiteral("btn_ImportFilename"));
    btn_ImportFilename->setText(QStringLiteral("..."));
    btn_ImportFilename->setToolTip(QStringLiteral("Klicken Sie hier, um die Datei auszuwählen"));
    filel->addWidget(fld_ImportFilename, 1);
    filel->addWidget(btn_ImportFilename);
    grid->addWidget(file, 3, 0, 1, 2);

    // rb_XML is skipped where it was not built. Only the button turning on reacts, so one format
    // switch updates once, not again for the button turned off.
    for (QRadioButton *r : {rb_CSV, rb_SSD, rb_XML})
        if (r)
            connect(r, &QRadioButton::toggled, this, [this](bool on) {
                if (on)
                    UpdateFormatControls();
            });
    // Another delimiter keeps the file the user typed; only another format
    // brings the file last used with that format.
    connect(fld_CSVDelimiter, &QComboBox::currentIndexChanged, this, [this] { UpdateFormatControls(false); });
    // Button events only; the file name field can also be typed in directly.
    connect(btn_ImportFilename, &QToolButton::clicked, this, [this] { btn_ImportFilenameClick(); });

    // Only "Import" and the help lead anywhere in work mode; the report keeps
    // print, publish, layout and back. Refreshing the report would import again.
    miReport->setText(QStringLiteral("Import"));
    tbReport->setToolTip(QStringLiteral("Import starten"));
    // Any action may be missing in this form and is then skipped.
    for (QAction *a : {miRefresh, miSuchen, miFirst, miPrior, miNext, miLAst, miInsert, miDelete, miPost, miCancel,
                       tbSuchen, tbInsert, tbDelete, tbPost, tbCancel, tbReset, miReportRefresh, tbReportRefresh,
                       miLabelReport, tbLabelReport, miInterfaceReport, tbInterfaceReport})
        if (a)
            a->setVisible(false);
    for (QMenu *m : {miBearbeiten, miView, miOptions})
        if (m)
            m->menuAction()->setVisible(false);
}

// The base sequence runs first, then InitForm, which reads ChildDBReport's stored format and file
// names into the controls.
void TTeilnImportForm::CreateSequence()
{
    TChildFormAllg::CreateSequence();
    InitForm();
}

void TTeilnImportForm::InitWindowBounds()
{
    Sizeable = false; // work mode keeps the designed size
    TChildFormAllg::InitWindowBounds();
}

// After the base sets the action states, report and publish are forced on again, so the import can
// always be started and its log published.
void TTeilnImportForm::UpdateActions()
{
    TChildFormAllg::UpdateActions();
    for (QAction *a : {miReport, tbReport, miPublishReport, tbPublishReport})
        a->setEnabled(true);
}

// Fills the controls from AppCfg and the report layout; it may run more than once, so the combos
// are cleared before they are filled.
void TTeilnImportForm::InitForm()
{
    m_report.HeaderText = WKCfg().Name;
    // Format and file names come from the window's report layout.
    ignoringErrors([this] { LoadReportLayout(); });
    fld_CSVDelimiter->clear();
    for (const QString &n : DelimiterNames())
        fld_CSVDelimiter->addItem(MLTranslate(n));
    fld_CSVStringDelimiter->clear();
    for (const QString &n : StringDelimiterNames())
        fld_CSVStringDelimiter->addItem(MLTranslate(n));
    TPXAppCfg &cfg = AppCfg();
    // Stored indexes are clamped to the combos' ranges: a delimiter 7 shows index 4, a negative
    // one shows index 0.
    fld_CSVDelimiter->setCurrentIndex(std::clamp<int>(cfg.CSVDelim, 0, 4));
    fld_CSVStringDelimiter->setCurrentIndex(std::clamp<int>(cfg.CSVStringDelim, 0, 2));
    fld_CSVDelimiterChar->setText(QString(cfg.CSVDelimChar));

    const QString &ident = cfg.EvImportTeilnIdentField;
    // Entry ignores the stored mode and club choice on every opening; an unknown ident field falls
    // back to Datenbank Id here, but to Startnummer in the exchange branch.
    if (m_rules == TImportRules::Entry) {
        // Every opening starts from the gentle choices.
        rb_TeilnAddUpdate->setChecked(true);
        rb_WKImportClubUse->setChecked(true);
        (ident == QLatin1String("StartNr")       ? rb_identStartNr
         : ident == QLatin1String("Name")        ? rb_IdentName
         : ident == QLatin1String("SIKartenNr")  ? rb_identSIKartenNr
                                                 : rb_identDBIdNr)
            ->setChecked(true);
        fld_MldMitArchiv->setChecked(cfg.Archive);
        fld_UseArchivClubNr->setChecked(cfg.ArchiveCopyClubno);
    } else {
        QRadioButton *modes[] = {rb_TeilnNeu, rb_TeilnUpdate, rb_TeilnAdd, rb_TeilnAddUpdate};
        // A stored action outside 0 to 3 selects rb_TeilnNeu. The array order has to agree with
        // the mode values StoreOptions writes back, or the choice would come back shifted.
        modes[cfg.EvImportTeilnAction >= 0 && cfg.EvImportTeilnAction <= 3 ? cfg.EvImportTeilnAction : 0]->setChecked(
            true);
        (ident == QLatin1String("DBIdNr")        ? rb_identDBIdNr
         : ident == QLatin1String("Name")        ? rb_IdentName
         : ident == QLatin1String("SIKartenNr")  ? rb_identSIKartenNr
                                                 : rb_identStartNr)
            ->setChecked(true);
        (cfg.EvImportClubNew ? rb_WKImportClubNeu : rb_WKImportClubUse)->setChecked(true);
        (cfg.EvImportKatNew ? rb_WKImportKatNeu : rb_WKImportKatUse)->setChecked(true);
        fld_ZFormat->SetWKZeitTyp(cfg.RptZFormat);
    }
    // InterfaceType 2 selects XML only where that button exists; 1 selects SSD, anything else CSV.
    // A stored 2 in the exchange variant therefore opens as CSV.
    const int type = ChildDBReport->InterfaceType;
    (type == 2 && rb_XML ? rb_XML : type == 1 ? rb_SSD : rb_CSV)->setChecked(true);
    // Called directly too, because setChecked on an already checked button emits no toggled signal
    // and the controls would keep their old state.
    UpdateFormatControls();
    m_formInitialised = true;
}

// Returns 2 for XML, 1 for SSD and 0 for CSV, the same codes written to InterfaceType and
// InterfaceFormat; XML counts only where the button exists.
int TTeilnImportForm::format() const
{
    if (rb_XML && rb_XML->isChecked())
        return 2;
    return rb_SSD->isChecked() ? 1 : 0;
}

// Enables the delimiter controls only for CSV, and the one-character field only for CSV with
// delimiter index 4. The labels have no members, so they are looked up by object name.
void TTeilnImportForm::UpdateFormatControls(bool formatChanged)
{
    const bool csv = format() == 0;
    for (QWidget *w : WorkPanel->findChildren<QWidget *>(QStringLiteral("lbl_CSVDelimiter")))
        w->setEnabled(csv);
    for (QWidget *w : WorkPanel->findChildren<QWidget *>(QStringLiteral("lbl_CSVStringDelimiter")))
        w->setEnabled(csv);
    fld_CSVDelimiter->setEnabled(csv);
    fld_CSVStringDelimiter->setEnabled(csv);
    fld_CSVDelimiterChar->setEnabled(csv && fld_CSVDelimiter->currentIndex() == 4);
    const int f = format();
    // An entry list is no ASCII file.
    gb_ImportFile->setTitle(MLTranslate(f == 2 ? QStringLiteral("XML-Import-Datei") : QStringLiteral("ASCII-Import-Datei")));
    // A delimiter change passes false and keeps the typed name; a format change loads the file
    // last stored for that format in the report layout.
    if (!formatChanged)
        return;
    fld_ImportFilename->setText(f == 2 ? ChildDBReport->XMLFile : f == 1 ? ChildDBReport->SSDFile
                                                                         : ChildDBReport->CSVFile);
}

// Opens the picker in the folder of the current name, with a filter for the chosen format and the
// group's title as caption; cancelling keeps the old name.
void TTeilnImportForm::btn_ImportFilenameClick()
{
    const int f = format();
    const QString filter = f == 2   ? MLTranslate(QStringLiteral("IOF-XML-Meldelisten (*.xml)"))
                           : f == 1 ? MLTranslate(QStringLiteral("ASCII-Schnittstellen-Dateien, festes Format (*.ssd)"))
                                    : MLTranslate(QStringLiteral("ASCII-Schnittstellen-Dateien, Trennzeichen (*.csv)"));
    const QString folder = QFileInfo(fld_ImportFilename->text()).absolutePath();
    const QString chosen = QFileDialog::getOpenFileName(this, gb_ImportFile->title(), folder, filter);
    if (!chosen.isEmpty())
        fld_ImportFilename->setText(chosen);
}

// Builds the import settings from the controls; with no listed button checked, mode falls to
// imReplace and identification to StartNr.
TTeilnImportSettings TTeilnImportForm::Settings() const
{
    TTeilnImportSettings s;
    s.rules = m_rules;
    s.mode = rb_TeilnUpdate->isChecked() ? imUpdateOnly
             : rb_TeilnAdd->isChecked()  ? imAddOnly
             : rb_TeilnAddUpdate->isChecked() ? imAddAndUpdate
                                              : imReplace;
    s.identField = rb_identDBIdNr->isChecked()       ? QStringLiteral("DBIdNr")
                   : rb_IdentName->isChecked()       ? QStringLiteral("Name")
                   : rb_identSIKartenNr->isChecked() ? QStringLiteral("SIKartenNr")
                                                     : QStringLiteral("StartNr");
    s.clubsNew = rb_WKImportClubNeu->isChecked();
    // Categories are only ever recreated in Exchange, whatever the hidden button says.
    s.katsNew = m_rules == TImportRules::Exchange && rb_WKImportKatNeu->isChecked();
    // The archive fields exist only in the entry variant; elsewhere the settings keep their
    // defaults.
    if (fld_MldMitArchiv) {
        s.archive = fld_MldMitArchiv->isChecked();
        s.archiveCopyClubNo = fld_UseArchivClubNr->isChecked();
        s.archiveFolder = WKDaten().ArchiveDatabase();
    }
    s.format = format();
    s.delimiter = CSVDelimiterChar();
    const QString quote = CSVStringDelimiter();
    // An empty string delimiter from CSVStringDelimiter becomes a double quote; only the first
    // character of a longer one is used.
    s.quote = quote.isEmpty() ? QLatin1Char('"') : quote.at(0);
    // Without a time combo (entry variant), the stored RptZFormat is passed on.
    s.timeFormat = fld_ZFormat ? fld_ZFormat->WKZeitTyp() : AppCfg().RptZFormat;
    return s;
}

// Writes the choices into AppCfg and saves it, then writes format and file name into the window's
// report layout.
void TTeilnImportForm::StoreOptions()
{
    TPXAppCfg &cfg = AppCfg();
    const TTeilnImportSettings s = Settings();
    cfg.EvImportTeilnAction = s.mode;
    cfg.EvImportTeilnIdentField = s.identField;
    cfg.EvImportClubNew = s.clubsNew;
    if (m_rules == TImportRules::Exchange) {
        cfg.EvImportKatNew = rb_WKImportKatNeu->isChecked();
        cfg.RptZFormat = std::uint8_t(fld_ZFormat->WKZeitTyp());
    } else {
        cfg.Archive = fld_MldMitArchiv->isChecked();
        cfg.ArchiveCopyClubno = fld_UseArchivClubNr->isChecked();
    }
    // Delimiters are stored only for CSV, so choosing SSD or XML keeps the last CSV settings
    // intact.
    cfg.InterfaceFormat = std::uint8_t(format());
    if (format() == 0) {
        // An empty combo reports index -1; max makes it 0 before the byte cast.
        cfg.CSVDelim = std::uint8_t(std::max(0, fld_CSVDelimiter->currentIndex()));
        // The custom character is kept unless index 4 is chosen with text in the field.
        if (cfg.CSVDelim == 4 && !fld_CSVDelimiterChar->text().isEmpty())
            cfg.CSVDelimChar = fld_CSVDelimiterChar->text().at(0);
        cfg.CSVStringDelim = std::uint8_t(std::max(0, fld_CSVStringDelimiter->currentIndex()));
    }
    // A failed save leaves the new values in memory only.
    ignoringErrors([&] { cfg.Save(); });

    // Format and file name go with the window's report layout. Leaving a
    // report gives the grid's columns back: the layout is read again first,
    // else the next report would be built on a layout stored without columns
    // and show nothing.
    const QString layout = ReportFileName(HelpContext, m_report.ReportVariant);
    if (!InReportMode())
        ignoringErrors([&] {
            if (!ChildDBReport->LoadLayout(layout))
                ChildDBReport->LoadStandardLayout(layout);
        });
    // Only the field for the current format takes the name; the files stored for the other formats
    // stay as they were.
    ChildDBReport->InterfaceType = quint8(format());
    const QString name = fld_ImportFilename->text().trimmed();
    (format() == 2 ? ChildDBReport->XMLFile : format() == 1 ? ChildDBReport->SSDFile : ChildDBReport->CSVFile) = name;
    ignoringErrors([&] { ChildDBReport->SaveLayout(layout); });
}

// False when the file cannot be read or has no lines; otherwise tells whether its first line
// matches the participant header with the chosen delimiter.
bool TTeilnImportForm::CheckFormatLine(const QString &fileName) const
{
    // Read as the import reads it: any line ends, UTF-8 or Windows-1252.
    QStringList lines;
    if (!ReadImportLines(fileName, lines) || lines.isEmpty())
        return false;
    return FormatLineFits(lines.first(), TeilnHeader(), CSVDelimiterChar());
}

// Checks run in this order: file name given, custom delimiter typed, file present. Only then are
// the options stored, so a later refusal still leaves them saved. Then come the format line (not
// for XML), the XML identification, missing categories, a probe for exclusive access, and for
// Exchange a last overwrite question. The first refusal returns false.
bool TTeilnImportForm::CheckOptions()
{
    const QString name = fld_ImportFilename->text().trimmed();
    if (name.isEmpty()) {
        fld_ImportFilename->setFocus();
        ShowIncomplete(ControlCaption(fld_ImportFilename));
        return false;
    }
    // The field is enabled only for CSV with delimiter index 4, so this applies just there.
    if (fld_CSVDelimiterChar->isEnabled() && fld_CSVDelimiterChar->text().trimmed().isEmpty()) {
        fld_CSVDelimiterChar->setFocus();
        ShowIncomplete(ControlCaption(fld_CSVDelimiter));
        return false;
    }
    if (!QFileInfo(name).isFile()) {
        fld_ImportFilename->setFocus();
        ShowError(QStringLiteral("Datei nicht gefunden"));
        return false;
    }
    StoreOptions();
    // A wrong format line only warns: answering yes goes on with the import.
    if (format() != 2 && !CheckFormatLine(name)
        && !AskYesNo(QStringLiteral("Die Import-Datei hat nicht das korrekte Format."),
                     QStringLiteral("Es kann sein, dass nur die Formatzeile in einer anderen Sprache ist.")
                         + QStringLiteral("\\\\n") + QStringLiteral("Weiter mit dem Import?"))) {
        fld_ImportFilename->setFocus();
        return false;
    }
    if (format() == 2 && !CheckXmlIdent(name))
        return false;
    if (!CheckMissingKats(name))
        return false;
    // Every table the import writes must be ours alone for the run.
    try {
        // Opening a TTeilnImport with the real settings is the test; any std::exception from it is
        // shown as missing exclusive access, and the probe closes again when the block ends.
        TTeilnImport probe(WKDaten().WKDatabase(), Settings());
        probe.Open();
    } catch (const std::exception &) {
        ShowError(QStringLiteral("Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.")
                  + QStringLiteral("\\\\n")
                  + QStringLiteral("Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen."));
        return false;
    }
    if (m_rules == TImportRules::Exchange
        && !AskYesNo(windowTitle(), QStringLiteral("Der aktuelle Wettkampf wird überschrieben.")))
        return false;
    return true;
}

// Only Entry checks; Exchange clears the list and passes. The list stays in m_missingKats so
// RunImport can log it, and the question defaults to No.
bool TTeilnImportForm::CheckMissingKats(const QString &fileName)
{
    m_missingKats.clear();
    if (m_rules != TImportRules::Entry)
        return true;
    try {
        m_missingKats = format() == 2 ? MissingIOFEntryKats(WKDaten().WKDatabase(), fileName)
                                      : MissingImportKats(WKDaten().WKDatabase(), fileName, Settings());
    } catch (const std::exception &) {
        return true; // the import itself says what is wrong with the file
    }
    if (m_missingKats.isEmpty())
        return true;
    const QString text = MLTranslate(QStringLiteral("Diese Kategorien der Datei fehlen im Wettkampf:")) + QStringLiteral("\r\n")
                         + m_missingKats.join(QStringLiteral(", ")) + QStringLiteral("\r\n\r\n")
                         + MLTranslate(QStringLiteral("Der Import legt keine Kategorien an: ihre Teilnehmer werden "
                                                      "nicht importiert. Legen Sie die Kategorien zuerst unter "
                                                      "„Einstellungen / Kategorien“ an."))
                         + QStringLiteral("\r\n\r\n") + MLTranslate(QStringLiteral("Trotzdem importieren?"));
    if (!AskYesNoDefaultNo(windowTitle(), text)) {
        fld_ImportFilename->setFocus();
        return false;
    }
    return true;
}

// Acts only when IOFIdentRefusesAll says the current settings would refuse every entry.
bool TTeilnImportForm::CheckXmlIdent(const QString &fileName)
{
    if (!IOFIdentRefusesAll(Settings()))
        return true;
    // IOF entry lists carry no start numbers: looked up by start number,
    // every entry would be refused. Offer what the file does carry.
    TXMLImportIOFEntry reader;
    bool entryList = false;
    try {
        reader.Start();
        // Any exception while parsing counts as a file that is not an entry list.
        entryList = reader.ParseFile(fileName) && reader.RootName() == QLatin1String("EntryList");
    } catch (const std::exception &) {
    }
    if (!entryList)
        return true; // the import reports the faulty file itself
    // The identification the file supports decides the offer: DBIdNr or SIKartenNr as reported,
    // Name for anything else.
    const QString field = IOFEntryIdentField(reader);
    QRadioButton *fits = field == QLatin1String("DBIdNr")       ? rb_identDBIdNr
                         : field == QLatin1String("SIKartenNr") ? rb_identSIKartenNr
                                                                : rb_IdentName;
    // Mnemonic ampersands are removed so the button text reads plainly inside the question.
    const QString choice = fits->text().remove(QLatin1Char('&'));
    const QString question = MLTranslate(QStringLiteral("IOF-Meldelisten enthalten keine Startnummern.")) + QStringLiteral("\r\n")
                             + MLTranslate(QStringLiteral("Mit „Startnummer“ würde jede Meldung abgewiesen."))
                             + QStringLiteral("\r\n")
                             + MLTranslate(QStringLiteral("Teilnehmer mit „%1“ identifizieren?")).arg(choice);
    if (!AskYesNo(WorkCaption, question)) {
        rb_identStartNr->setFocus();
        return false;
    }
    // On yes the fitting button is checked and the options stored again, so the import and the
    // next opening both use it; on no the focus goes to Startnummer and the import stops.
    fits->setChecked(true);
    StoreOptions();
    return true;
}

// The report can start only when every check in CheckOptions passes.
bool TTeilnImportForm::SelectReport() { return CheckOptions(); }

void TTeilnImportForm::SetupReportGrid()
{
    ChildDBReport->ColumnsEditable = false;
    ChildDBReport->LogMode = false; // no row is ever dropped
    ChildDBReport->UseLine(1);
}

// The base builds the report frame first; the import then runs and writes its log rows into that
// grid.
void TTeilnImportForm::BuildReport()
{
    TChildFormAllg::BuildReport();
    RunImport();
}

// Adds one header row with the translated text in its first cell.
void TTeilnImportForm::HeaderRow(const QString &text)
{
    QString row;
    ChildDBReport->NewHeaderRow(row);
    ChildDBReport->SetHeaderCell(row, MLTranslate(text), 0, 1);
    ChildDBReport->AddHeaderRow(row);
}

// A negative count leaves its cell empty, so -1 marks a column that does not apply: (label, 5, -1,
// 0) shows 5, a blank and 0.
void TTeilnImportForm::LogCounts(const QString &label, int a, int b, int c)
{
    const auto cell = [](int n) { return n < 0 ? QString() : QString::number(n); };
    QString row;
    ChildDBReport->NewLineRow(2, row);
    ChildDBReport->SetLineCell(2, row, 0, 1, MLTranslate(label));
    ChildDBReport->SetLineCell(2, row, 0, 2, cell(a));
    ChildDBReport->SetLineCell(2, row, 0, 3, cell(b));
    ChildDBReport->SetLineCell(2, row, 0, 4, cell(c));
    ChildDBReport->AddLineRow(2, row);
}

void TTeilnImportForm::RunImport()
{
    const TTeilnImportSettings settings = Settings();
    const QString fileName = fld_ImportFilename->text().trimmed();
    const bool xml = settings.format == 2;
    ChildDBReport->UseLine(2);

    // A big file takes a while: the bar moves, and "Abbrechen" stops the run
    // with nothing stored.
    QProgressDialog box(MLTranslate(QStringLiteral("Importiere neue Daten ...")), MLTranslate(QStringLiteral("Abbrechen")),
                        0, 100, this);
    box.setWindowTitle(windowTitle());
    box.setWindowModality(Qt::WindowModal);
    // Qt shows the box only if the run looks likely to last beyond 500 ms, so short imports flash
    // nothing.
    box.setMinimumDuration(500);
    int last = -1;
    const QString importing = MLTranslate(QStringLiteral("Importiere neue Daten ..."));
    const QString deleting = MLTranslate(QStringLiteral("Import: Lösche alte Daten ..."));
    // Updates only at the start, at the end, or after 50 more positions: with last at 100,
    // position 130 is skipped and 150 shown. last starts at -1, so position 0 always shows.
    // Cancelling is noticed only on updates that pass this test, by throwing TImportCancelled out
    // of the callback.
    const TImportProgress progress = [&](int position, int maximum, const QString &status) {
        if (position != 0 && position != maximum && position - last < 50)
            return;
        last = position;
        // Position 0 with a table name: the delete phase of mode 0.
        bool number = false;
        status.toInt(&number);
        // A numeric status is a count, not a table name, and keeps the import label.
        box.setLabelText(position == 0 && !number && !status.isEmpty() ? deleting + QLatin1Char(' ') + status
                                                                        : importing);
        // A maximum of at least 1 keeps a zero maximum from turning the bar into a busy indicator,
        // and the value is clamped to it.
        box.setMaximum(std::max(1, maximum));
        box.setValue(std::min(position, std::max(1, maximum)));
        if (box.wasCanceled())
            throw TImportCancelled();
    };
    SetHourglass();
    m_result = xml ? ImportIOFEntryFile(WKDaten().WKDatabase(), fileName, settings, progress)
                   : ImportTeilnFile(WKDaten().WKDatabase(), fileName, settings, progress);
    RestoreCursor();
    box.reset();

    // The XML path first reports the scan; a faulty file ends the report there, with no log lines,
    // counts or result section.
    if (xml) {
        HeaderRow(QStringLiteral("Scannen der XML-Datei"));
        ChildDBReport->AddEmptyRow();
        ChildDBReport->AddTextRow(m_result.outcome == TImportResult::FaultyXml
                                      ? QStringLiteral("*** ") + MLTranslate(QStringLiteral("Fehlerhafte oder falsche XML-Datei"))
                                      : QStringLiteral("+++ ") + MLTranslate(QStringLiteral("Keine Fehler")),
                                  false);
        ChildDBReport->AddEmptyRow();
        if (!m_result.ignoredTags.isEmpty()) {
            ChildDBReport->AddTextRow(QStringLiteral("--- ") + MLTranslate(QStringLiteral("Diese XML-Tags wurden ignoriert:")),
                                      false);
            ChildDBReport->AddTextRow(QString(), false);
            // Ignored tags go eight to a row: 19 tags give rows of 8, 8 and 3, each with a
            // trailing space.
            for (int i = 0; i < m_result.ignoredTags.size(); i += 8)
                ChildDBReport->AddTextRow(m_result.ignoredTags.mid(i, 8).join(QLatin1Char(' ')) + QLatin1Char(' '), false);
            ChildDBReport->AddEmptyRow();
        }
        if (m_result.outcome == TImportResult::FaultyXml) {
            ChildDBReport->AddTextRow(QStringLiteral("*** ") + MLTranslate(QStringLiteral("XML-Import wurde abgebrochen")),
                                      true);
            return;
        }
        HeaderRow(QStringLiteral("Import der XML-Datei"));
        ChildDBReport->AddEmptyRow();
    } else {
        ChildDBReport->AddEmptyRow();
        HeaderRow(m_rules == TImportRules::Entry ? QStringLiteral("Fehler und weitere Informationen")
                                                  : QStringLiteral("Fehlerhafte Zeilen (nicht importiert)"));
        ChildDBReport->AddEmptyRow();
    }
    // Missing categories are logged before the per-line messages, since their participants were
    // skipped.
    if (!m_missingKats.isEmpty()) {
        ChildDBReport->AddTextRow(QStringLiteral("*** ") + MLTranslate(QStringLiteral("Kategorien fehlen im Wettkampf"))
                                      + QStringLiteral(": ") + m_missingKats.join(QStringLiteral(", ")),
                                  false);
        ChildDBReport->AddTextRow(QStringLiteral("*** ")
                                      + MLTranslate(QStringLiteral("Ihre Teilnehmer wurden nicht importiert; "
                                                                   "Kategorien anlegen unter „Einstellungen / Kategorien“.")),
                                  false);
        ChildDBReport->AddEmptyRow();
    }
    // One row per log entry: the line reference in the first column, the message in the second.
    for (const TImportLogRow &r : m_result.log) {
        QString row;
        ChildDBReport->NewLineRow(1, row);
        ChildDBReport->SetLineCell(1, row, 0, 1, r.line);
        ChildDBReport->SetLineCell(1, row, 0, 2, r.message);
        ChildDBReport->AddLineRow(1, row);
    }
    // Cancelled and failed runs get a closing note that nothing changed; the count tables still
    // follow.
    if (m_result.outcome == TImportResult::Cancelled || m_result.outcome == TImportResult::Failed) {
        ChildDBReport->AddEmptyRow();
        ChildDBReport->AddTextRow(QStringLiteral("*** ")
                                      + (m_result.outcome == TImportResult::Cancelled
                                             ? MLTranslate(QStringLiteral("Import abgebrochen"))
                                             : MLTranslate(QStringLiteral("Import fehlgeschlagen")) + QStringLiteral(": ")
                                                   + m_result.error)
                                      + QStringLiteral(" - ") + MLTranslate(QStringLiteral("Es wurde nichts geändert.")),
                                  false);
    }
    ResultRows(m_result.counts.lines);
}

// Writes the result section: file, number of import lines, elapsed time, then count tables whose
// rows and columns differ by variant.
void TTeilnImportForm::ResultRows(int lines)
{
    const TTeilnImportCounts &n = m_result.counts;
    const bool entry = m_rules == TImportRules::Entry;
    ChildDBReport->AddEmptyRow();
    ChildDBReport->AddEmptyRow();
    HeaderRow(QStringLiteral("Ergebnis"));
    ChildDBReport->AddEmptyRow();
    ChildDBReport->AddTextRow(MLTranslate(QStringLiteral("Datei")) + QLatin1Char(' ') + fld_ImportFilename->text().trimmed(),
                              false);
    ChildDBReport->AddTextRow(MLTranslate(QStringLiteral("Anzahl Import-Zeilen")) + QStringLiteral(": ")
                                  + QString::number(lines),
                              false);
    ChildDBReport->AddTextRow(MLTranslate(QStringLiteral("Zeit")) + QStringLiteral(": ") + elapsedText(m_result.elapsedMs),
                              false);
    ChildDBReport->AddEmptyRow();

    const auto titles = [&](const QString &a, const QString &b, const QString &c) {
        QString row;
        ChildDBReport->NewLineRow(2, row);
        ChildDBReport->SetLineCell(2, row, 0, 2, MLTranslate(a));
        ChildDBReport->SetLineCell(2, row, 0, 3, MLTranslate(b));
        ChildDBReport->SetLineCell(2, row, 0, 4, MLTranslate(c));
        ChildDBReport->AddLineRow(2, row);
    };
    // In the entry variant with add-only, the middle column counts participants found, not
    // changed.
    const QString changed = entry && Settings().mode == imAddOnly ? QStringLiteral("Gefunden") : QStringLiteral("Geändert");
    titles(QStringLiteral("Eingefügt"), changed, QStringLiteral("Fehlers"));
    LogCounts(QStringLiteral("Teilnehmers"), n.teilnInserted, n.teilnChanged, n.teilnErrors);
    if (!entry)
        LogCounts(QStringLiteral("Zeitformat fehlerhaft"), -1, -1, n.badTime);
    LogCounts(QStringLiteral("Teilnehmer-Adressen"), n.adressInserted, n.adressChanged, n.adressErrors);
    ChildDBReport->AddEmptyRow();
    if (entry) {
        // Under "Gefunden" every club met, under "Geändert" only those written anew.
        LogCounts(QStringLiteral("Vereine"), n.clubsInserted, Settings().mode == imAddOnly ? n.clubsFound : n.clubsChanged,
                  n.clubsErrors);
        LogCounts(QStringLiteral("Vereins-Adressen"), n.clubAdressInserted, n.clubAdressChanged, n.clubAdressErrors);
        // Archive clubs are only ever inserted, so the other two columns stay blank.
        LogCounts(QStringLiteral("Vereine aus dem Archiv"), n.clubsFromArchive, -1, -1);
        ChildDBReport->AddEmptyRow();
        titles(QString(), QStringLiteral("Gefunden"), QStringLiteral("Fehlers"));
        // The entry import creates no categories, so its first column stays blank.
        LogCounts(QStringLiteral("Kategorien"), -1, n.katsFound, n.katsErrors);
    } else {
        titles(QStringLiteral("Eingefügt"), QStringLiteral("Gefunden"), QStringLiteral("Fehlers"));
        LogCounts(QStringLiteral("Vereine"), n.clubsInserted, n.clubsFound, n.clubsErrors);
        LogCounts(QStringLiteral("Kategorien"), n.katsInserted, n.katsFound, n.katsErrors);
    }
    ChildDBReport->AddEmptyRow();
    HeaderRow(QStringLiteral("Warnungen"));
    ChildDBReport->AddEmptyRow();
    // Warnings fill only the first column; the rest stay blank.
    LogCounts(QStringLiteral("Teilnehmer: doppelte Startnummern"), n.dupStartNr, -1, -1);
    if (entry) {
        LogCounts(QStringLiteral("Teilnehmer: doppelte Chip-Nummern"), n.dupSIKartenNr, -1, -1);
        LogCounts(QStringLiteral("Teilnehmer: doppelte Datenbank-Id"), n.dupDBIdNr, -1, -1);
        LogCounts(QStringLiteral("Teilnehmer: doppelte Namen"), n.dupNames, -1, -1);
        LogCounts(QStringLiteral("Club-Nr. geändert"), n.clubNrChanged, -1, -1);
    } else {
        LogCounts(QStringLiteral("Teilnehmer: doppelte Datenbank-Id"), n.dupDBIdNr, -1, -1);
        LogCounts(QStringLiteral("Teilnehmer: doppelte Namen"), n.dupNames, -1, -1);
        LogCounts(QStringLiteral("Teilnehmer: doppelte Chip-Nummern"), n.dupSIKartenNr, -1, -1);
        LogCounts(QStringLiteral("Vereine: Bezeichnung geändert"), n.clubAbkChanged, -1, -1);
        LogCounts(QStringLiteral("Kategorien: Kurzbezeichnung geändert"), n.katKurzChanged, -1, -1);
    }
    ChildDBReport->AddTextRow(QString(), true);
}
