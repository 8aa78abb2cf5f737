/*
 * Lets the user pick another competition from a sorted list, choose which of its data to take, and
 * copy them over the open competition or into one created here first. The check boxes steer each
 * other: "Alles" disables every detail box, and each data box enables its "Komplett" and clearing
 * options through AllesClick, TeilnClick, TeilnAllesClick and PairClick. A start runs CheckCopy,
 * which fills the source and target folders and databases, before btn_OKClick copies everything or
 * the chosen tables plus WK.CFG. The copied settings are then read back under the open
 * competition's number, and DoneText reports the result.
 */
#include "shell/PXWKKopierenForm.h"

#include "controls/DialogHelp.h"
#include "controls/MLFormTranslator.h"
#include "controls/WindowUtil.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "core/WKFiles.h"
#include "core/WKKopieren.h"
#include "platform/Database.h"
#include "platform/SilentAbort.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Makes a check box owned by the dialog, with Latin-1 text and the given checked and enabled
// state.
QCheckBox *box(QWidget *owner, const char *text, bool checked, bool enabled)
{
    auto *b = new QCheckBox(QString::fromLatin1(text), owner);
    b->setChecked(checked);
    b->setEnabled(enabled);
    return b;
}

} // namespace

TPXWKKopierenForm::TPXWKKopierenForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("PXWKKopierenForm"));
    setWindowTitle(QStringLiteral("Wettkampf kopieren"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    setProperty("HelpContext", HelpContext);

    pnl_Top = new QLabel(QStringLiteral("Kopieren ueberschreibt diesen Wettkampf!"), this);
    pnl_Top->setAlignment(Qt::AlignCenter);
    pnl_Top->setStyleSheet(QStringLiteral("font-weight: bold; color: #b00000;"));
    auto *lbl = new QLabel(QStringLiteral("&Von welchem Wettkampf?"), this);
    fld_WKQuelle = new QComboBox(this);
    lbl->setBuddy(fld_WKQuelle);
    btn_CreateEvent = new QPushButton(QStringLiteral("Neuen Wettkampf anlegen"), this);
    // Start state: only "Alles" is usable and checked; each "Komplett" box is checked but disabled
    // until its data box is chosen.
    cb_Alles = box(this, "Alles", true, true);
    cb_WKCfg = box(this, "Wettkampf-Einstellungen", false, false);
    cb_Kat = box(this, "Kategorien", false, false);
    cb_Club = box(this, "Vereine", false, false);
    cb_Bahnen = box(this, "Strecken", false, false);
    cb_Teiln = box(this, "Teilnehmers", false, false);
    cb_KatAlles = box(this, "Komplett", true, false);
    cb_KatClearStl = box(this, "Startlisten-Organisation loeschen", false, false);
    cb_BahnenAlles = box(this, "Komplett", true, false);
    cb_BahnenClearStl = box(this, "Startlisten-Organisation loeschen", false, false);
    cb_TeilnAlles = box(this, "Komplett", true, false);
    cb_TeilnClearZiel = box(this, "Ziel- und Zwischenzeiten loeschen", false, false);
    cb_TeilnClearStartZ = box(this, "Startzeiten loeschen", false, false);
    cb_TeilnClearStartNr = box(this, "Startnummern loeschen", false, false);
    btn_OK = new QPushButton(QStringLiteral("Starten1"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Abbruch = new QPushButton(QStringLiteral("Schliessen"), this);
    btn_Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    ConnectHelpButton(btn_Hilfe, HelpContext);

    // Column 0 holds the data kinds, column 1 their "Komplett" box and column 2 the clearing
    // options. Traced row by row: 0 Alles, 1 settings, 2 categories, 3 clubs, 4 courses, 5
    // participants with finish times, 6 start times, 7 start numbers.
    auto *grid = new QGridLayout;
    int row = 0;
    grid->addWidget(cb_Alles, row++, 0);
    grid->addWidget(cb_WKCfg, row++, 0);
    grid->addWidget(cb_Kat, row, 0);
    grid->addWidget(cb_KatAlles, row, 1);
    grid->addWidget(cb_KatClearStl, row++, 2);
    grid->addWidget(cb_Club, row++, 0);
    grid->addWidget(cb_Bahnen, row, 0);
    grid->addWidget(cb_BahnenAlles, row, 1);
    grid->addWidget(cb_BahnenClearStl, row++, 2);
    grid->addWidget(cb_Teiln, row, 0);
    grid->addWidget(cb_TeilnAlles, row, 1);
    grid->addWidget(cb_TeilnClearZiel, row++, 2);
    grid->addWidget(cb_TeilnClearStartZ, row++, 2);
    grid->addWidget(cb_TeilnClearStartNr, row++, 2);
    auto *source = new QHBoxLayout;
    source->addWidget(lbl);
    source->addWidget(fld_WKQuelle, 1);
    source->addWidget(btn_CreateEvent);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Abbruch);
    buttons->addWidget(btn_Hilfe);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pnl_Top);
    layout->addLayout(source);
    layout->addLayout(grid);
    layout->addLayout(buttons);
    // The dialog takes the layout's size and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(cb_Alles, &QCheckBox::toggled, this, [this] { AllesClick(); });
    connect(cb_Teiln, &QCheckBox::toggled, this, [this] { TeilnClick(); });
    connect(cb_TeilnAlles, &QCheckBox::toggled, this, [this] { TeilnAllesClick(); });
    // Clearing start times also clears finish and split times; turning it off again leaves the
    // finish box as it is.
    connect(cb_TeilnClearStartZ, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            cb_TeilnClearZiel->setChecked(true);
    });
    // The data box and its "Komplett" box both re-run PairClick, so either change re-derives the
    // clearing box.
    connect(cb_Kat, &QCheckBox::toggled, this, [this] { PairClick(cb_Kat, cb_KatAlles, cb_KatClearStl); });
    connect(cb_KatAlles, &QCheckBox::toggled, this, [this] { PairClick(cb_Kat, cb_KatAlles, cb_KatClearStl); });
    connect(cb_Bahnen, &QCheckBox::toggled, this,
            [this] { PairClick(cb_Bahnen, cb_BahnenAlles, cb_BahnenClearStl); });
    connect(cb_BahnenAlles, &QCheckBox::toggled, this,
            [this] { PairClick(cb_Bahnen, cb_BahnenAlles, cb_BahnenClearStl); });
    connect(btn_OK, &QPushButton::clicked, this, EndOnAbort([this] { btn_OKClick(); }));
    connect(btn_CreateEvent, &QPushButton::clicked, this, EndOnAbort([this] { btn_CreateEventClick(); }));
    connect(btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);

    FillSources();
    // The start button's ampersand is added only after translation, so its translated text carries
    // the marker.
    MLTranslateForm(this);
    // Sixteen buttons share the alphabet: the start button claims its letter first.
    btn_OK->setText(QLatin1Char('&') + btn_OK->text());
    CenterForm(this);
}

// Rebuilds the source list and selects nothing, so the user must pick; CheckCopy rejects the empty
// selection.
void TPXWKKopierenForm::FillSources()
{
    QStringList list;
    WKDaten().ListWKs(list, false);
    list.sort();
    fld_WKQuelle->clear();
    fld_WKQuelle->addItems(list);
    fld_WKQuelle->setCurrentIndex(-1);
}

// With "Alles" on, the five data boxes and all options are disabled but keep their checked states.
// With it off, the data boxes come back and the options are re-derived: TeilnClick first, since it
// may check categories and clubs, whose toggles run PairClick; the explicit PairClick calls cover
// boxes whose state did not change.
void TPXWKKopierenForm::AllesClick()
{
    const bool each = !cb_Alles->isChecked();
    for (QCheckBox *b : {cb_WKCfg, cb_Kat, cb_Club, cb_Bahnen, cb_Teiln})
        b->setEnabled(each);
    if (!each) {
        for (QCheckBox *b : {cb_KatAlles, cb_KatClearStl, cb_BahnenAlles, cb_BahnenClearStl, cb_TeilnAlles,
                             cb_TeilnClearZiel, cb_TeilnClearStartZ, cb_TeilnClearStartNr})
            b->setEnabled(false);
        return;
    }
    TeilnClick();
    PairClick(cb_Kat, cb_KatAlles, cb_KatClearStl);
    PairClick(cb_Bahnen, cb_BahnenAlles, cb_BahnenClearStl);
}

// Unchecking participants disables its options without unchecking them, and leaves categories and
// clubs checked.
void TPXWKKopierenForm::TeilnClick()
{
    if (cb_Teiln->isChecked()) {
        cb_TeilnAlles->setEnabled(true);
        TeilnAllesClick();
        // Participants never come without their categories and clubs.
        cb_Kat->setChecked(true);
        cb_Club->setChecked(true);
    } else {
        cb_TeilnAlles->setEnabled(false);
        for (QCheckBox *b : {cb_TeilnClearZiel, cb_TeilnClearStartZ, cb_TeilnClearStartNr})
            b->setEnabled(false);
    }
}

// Example: "Komplett" on disables and unchecks all three clearing boxes; off enables them only
// while participants are checked.
void TPXWKKopierenForm::TeilnAllesClick()
{
    const bool complete = cb_TeilnAlles->isChecked();
    for (QCheckBox *b : {cb_TeilnClearZiel, cb_TeilnClearStartZ, cb_TeilnClearStartNr}) {
        b->setEnabled(!complete && cb_Teiln->isChecked());
        if (complete)
            b->setChecked(false);
    }
}

// A pair counts as on only if its data box is both checked and enabled. The clearing box is usable
// only without "Komplett", and it is checked whenever "Komplett" is off, so a pair starts with one
// option chosen; the change emits no toggled signal.
void TPXWKKopierenForm::PairClick(QCheckBox *data, QCheckBox *complete, QCheckBox *clear)
{
    const bool on = data->isChecked() && data->isEnabled();
    complete->setEnabled(on);
    clear->setEnabled(on && !complete->isChecked());
    const QSignalBlocker block(clear);
    clear->setChecked(!complete->isChecked());
}

// Collects the box states as they stand, enabled or not; "Alles" and the settings box are not part
// of it, btn_OKClick handles them itself.
TWKCopyOptions TPXWKKopierenForm::Options() const
{
    TWKCopyOptions o;
    o.clubs = cb_Club->isChecked();
    o.kat = cb_Kat->isChecked();
    o.katComplete = cb_KatAlles->isChecked();
    o.courses = cb_Bahnen->isChecked();
    o.coursesComplete = cb_BahnenAlles->isChecked();
    o.teiln = cb_Teiln->isChecked();
    o.teilnComplete = cb_TeilnAlles->isChecked();
    o.clearZiel = cb_TeilnClearZiel->isChecked();
    o.clearStartZ = cb_TeilnClearStartZ->isChecked();
    o.clearStartNr = cb_TeilnClearStartNr->isChecked();
    return o;
}

// The checks run in order and the first failure shows its message and returns false; on the way
// the folders and databases that btn_OKClick uses are set.
bool TPXWKKopierenForm::CheckCopy()
{
    if (fld_WKQuelle->currentIndex() < 0) {
        ShowError(QStringLiteral("Kein Wettkampf ausgewaehlt"));
        return false;
    }
    bool ok = false;
    // The competition number is read from the first five characters of the entry, e.g. "   42
    // Stadtlauf" gives "   42", trimmed to 42; anything that is not a number counts as incomplete
    // data.
    const int number = fld_WKQuelle->currentText().left(5).trimmed().toInt(&ok);
    if (!ok) {
        ShowError(QStringLiteral("Wettkampfdaten sind nicht vollstaendig"));
        return false;
    }
    const bool alles = cb_Alles->isChecked();
    if (!alles && !cb_WKCfg->isChecked() && !cb_Kat->isChecked() && !cb_Club->isChecked()
        && !cb_Bahnen->isChecked() && !cb_Teiln->isChecked()) {
        ShowError(QStringLiteral("Keine Daten zum Kopieren ausgewaehlt"));
        return false;
    }
    // A chosen data kind needs "Komplett" or at least one clearing option; the user may have
    // unchecked the clearing box PairClick set.
    if (!alles) {
        if (cb_Bahnen->isChecked() && !cb_BahnenAlles->isChecked() && !cb_BahnenClearStl->isChecked()) {
            ShowError(QStringLiteral("Keine Optionen fuer Strecken ausgewaehlt"));
            return false;
        }
        if (cb_Kat->isChecked() && !cb_KatAlles->isChecked() && !cb_KatClearStl->isChecked()) {
            ShowError(QStringLiteral("Keine Optionen fuer Kategorien ausgewaehlt"));
            return false;
        }
        if (cb_Teiln->isChecked() && !cb_TeilnAlles->isChecked() && !cb_TeilnClearZiel->isChecked()
            && !cb_TeilnClearStartZ->isChecked() && !cb_TeilnClearStartNr->isChecked()) {
            ShowError(QStringLiteral("Keine Optionen fuer Teilnehmer ausgewaehlt"));
            return false;
        }
    }
    TPXWKDaten &data = WKDaten();
    // The settings files lie in the folders; the tables in the databases,
    // which are the same folders unless the data are on a server.
    TargetFolder = data.WKFolder;
    SourceFolder = data.GetWKFolder(number);
    // Trailing slashes are stripped so that appending "/WK.CFG" gives one separator: "C:/WK/0042/"
    // becomes "C:/WK/0042".
    while (SourceFolder.endsWith(QLatin1Char('/')))
        SourceFolder.chop(1);
    TargetDatabase = data.WKDatabase();
    SourceDatabase = data.WKDatabaseOf(number);
    // On a server the source's settings are read from there into its folder.
    try {
        data.FetchWKSettings(number);
    } catch (const std::exception &) {
        // The check of its files below says what is missing.
    }
    // The check functions return 0 when all is well; any other value stops the copy here.
    if (data.CheckTemplates() != 0) {
        ShowError(QStringLiteral("Im Moment ist kein Kopieren auf den aktuellen Wettkampf moeglich."));
        return false;
    }
    if (data.CheckWKFiles(SourceFolder, SourceDatabase) != 0) {
        ShowError(QStringLiteral("Wettkampfdaten sind nicht vollstaendig"));
        return false;
    }
    // Both the source's and the target's tables must pass before the copy begins.
    if (data.CheckWKTables(SourceDatabase) != 0 || data.CheckWKTables(TargetDatabase) != 0) {
        ShowError(QStringLiteral("Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.\\\\n"
                                 "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen."));
        return false;
    }
    // The dependencies are enforced again here, since the user can uncheck categories or clubs
    // after choosing participants.
    if (!alles) {
        if (cb_Teiln->isChecked()) {
            cb_Kat->setChecked(true);
            cb_Club->setChecked(true);
        }
        if (cb_TeilnClearStartZ->isChecked())
            cb_TeilnClearZiel->setChecked(true);
    }
    // A competition just made in this dialog is overwritten without asking; otherwise the question
    // defaults to No.
    if (!NewEvent
        && !AskYesNoDefaultNo(windowTitle(),
                              QStringLiteral("Der aktuelle Wettkampf wird mit den gewählten Daten überschrieben.")))
        return false;
    return true;
}

void TPXWKKopierenForm::btn_OKClick()
{
    if (!CheckCopy())
        return;
    TPXWKDaten &data = WKDaten();
    TPXWKCfg &cfg = WKCfg();
    // Number and data version are kept before copying, because reading the copied WK.CFG replaces
    // both.
    const int number = cfg.WKNr;
    const QString version = cfg.DBVersion;
    QProgressDialog progress(QString(), QString(), 0, 0, this);
    progress.setWindowTitle(windowTitle());
    progress.setWindowModality(Qt::WindowModal);
    progress.setMinimumDuration(0);
    int step = 0;
    // Each copy step shows its translated label and moves the progress value on.
    const auto advance = [&](const QString &label) {
        progress.setLabelText(MLTranslate(label));
        progress.setValue(++step % 100);
    };
    QString error;
    bool ok = false;
    // "Alles" copies files and tables in one call; otherwise the tables go by Options() and WK.CFG
    // is copied afterwards only if the tables succeeded.
    if (cb_Alles->isChecked()) {
        ok = CopyWKAll(SourceFolder, TargetFolder, &error, advance, SourceDatabase, TargetDatabase);
    } else {
        ok = CopyWKTables(SourceDatabase, TargetDatabase, Options(), &error, advance);
        if (ok && cb_WKCfg->isChecked()) {
            advance(QStringLiteral("Kopiere Wettkampf-Einstellungen"));
            ok = static_cast<bool>(CopyFileReplacing(SourceFolder + QStringLiteral("/WK.CFG"), TargetFolder + QStringLiteral("/WK.CFG")));
            // A failed settings copy reports the file name as the error.
            if (!ok)
                error = QStringLiteral("WK.CFG");
        }
    }
    // The progress dialog is closed before any message box appears.
    progress.reset();
    if (!ok) {
        ShowMessageBox(windowTitle(), MLTranslate(QStringLiteral("Abgebrochen mit Fehler")) + QStringLiteral("\n") + error);
        return;
    }
    // The settings of the source with the open competition's number (and, for
    // the settings alone, the target's data version).
    if (cb_Alles->isChecked() || cb_WKCfg->isChecked()) {
        // The copied file, not the server's settings of the target it replaces.
        cfg.SetFileFolder(TargetFolder);
        cfg.ReadFile();
        cfg.WKNr = std::int16_t(number);
        if (!cb_Alles->isChecked())
            cfg.DBVersion = version;
        // A settings file that cannot be stored is reported, but the upgrade step and the done
        // message still follow.
        try {
            cfg.Save();
        } catch (const WKCfgNotStored &e) {
            ShowError(e.text());
        }
    }
    // Runs after every successful copy, whatever was copied.
    data.AfterDataUpgrade();
    // Said, so that nobody starts the same copy again to be sure.
    ShowMessageBox(windowTitle(), DoneText());
    // Only a full copy can bring another data version, since a partial one restores the target's;
    // the upgrade is offered after the done message, and Cancel leaves the data unconverted.
    if (cfg.DBVersion != version && cb_Alles->isChecked()
        && AskOkCancel(QStringLiteral("Wettkampf aus frueherer Version"),
                       QStringLiteral("Die Daten dieses Wettkampfes stammen aus einer aelteren Version.\r\n"
                                      "Sie werden jetzt in das aktuelle Format konvertiert.")))
        data.UpgradeWK();
}

// Example: source "42 Stadtlauf" with clubs, categories without "Komplett" and participants with
// finish times cleared gives "...: Vereine, Kategorien (Startlisten-Organisation gelöscht),
// Teilnehmer (Ziel- und Zwischenzeiten gelöscht)."
QString TPXWKKopierenForm::DoneText() const
{
    // Collapses the list entry's padding, so "   42  Stadtlauf" reads "42 Stadtlauf".
    const QString source = fld_WKQuelle->currentText().simplified();
    const QString into = NewEvent ? QStringLiteral("in den neuen Wettkampf") : QStringLiteral("in diesen Wettkampf");
    if (cb_Alles->isChecked())
        return QStringLiteral("Kopieren beendet.\n\nAlle Daten des Wettkampfs %1 wurden %2 kopiert.").arg(source, into);
    const QString cleared = QStringLiteral("Startlisten-Organisation gelöscht");
    // Appends the notes in brackets only when there are any.
    const auto with = [](const QString &what, const QStringList &notes) {
        return notes.isEmpty() ? what : what + QStringLiteral(" (") + notes.join(QStringLiteral(", ")) + QLatin1Char(')');
    };
    QStringList parts;
    // The parts follow a fixed order: settings, clubs, categories, courses, participants.
    if (cb_WKCfg->isChecked())
        parts << QStringLiteral("Wettkampf-Einstellungen");
    if (cb_Club->isChecked())
        parts << QStringLiteral("Vereine");
    if (cb_Kat->isChecked())
        parts << with(QStringLiteral("Kategorien"), cb_KatAlles->isChecked() ? QStringList() : QStringList{cleared});
    if (cb_Bahnen->isChecked())
        parts << with(QStringLiteral("Strecken"), cb_BahnenAlles->isChecked() ? QStringList() : QStringList{cleared});
    if (cb_Teiln->isChecked()) {
        QStringList notes;
        if (!cb_TeilnAlles->isChecked()) {
            if (cb_TeilnClearZiel->isChecked())
                notes << QStringLiteral("Ziel- und Zwischenzeiten gelöscht");
            if (cb_TeilnClearStartZ->isChecked())
                notes << QStringLiteral("Startzeiten gelöscht");
            if (cb_TeilnClearStartNr->isChecked())
                notes << QStringLiteral("Startnummern gelöscht");
        }
        parts << with(QStringLiteral("Teilnehmer"), notes);
    }
    return QStringLiteral("Kopieren beendet.\n\nAus dem Wettkampf %1 wurden %2 kopiert: %3.")
        .arg(source, into, parts.join(QStringLiteral(", ")));
}

void TPXWKKopierenForm::btn_CreateEventClick()
{
    // The selection is remembered because FillSources rebuilds the list, which then also holds the
    // new competition.
    const int index = fld_WKQuelle->currentIndex();
    const QString text = fld_WKQuelle->currentText();
    TPXWKDaten &data = WKDaten();
    TPXWKCfg &cfg = WKCfg();
    // The open settings are reset to defaults and given the highest existing number plus one.
    cfg.SetDefaults();
    cfg.WKNr = std::int16_t(data.GetMaxWKNumber() + 1);
    // CreateWK and OpenWK each return 0 on success; both must succeed.
    if (data.CreateWK(cfg) == 0 && data.OpenWK() == 0) {
        NewEvent = true;
        // Only one new competition can be made per dialog; the banner turns green to show the new
        // target.
        btn_CreateEvent->hide();
        pnl_Top->setText(MLTranslate(QStringLiteral("Kopieren in einen neuen Wettkampf")));
        pnl_Top->setStyleSheet(QStringLiteral("font-weight: bold; color: #008000;"));
        FillSources();
        fld_WKQuelle->setCurrentIndex(index);
        // The new entry can sort before the chosen one and push it down by one: index 3 "  17 X"
        // then sits at index 4.
        if (fld_WKQuelle->currentText() != text && index + 1 < fld_WKQuelle->count())
            fld_WKQuelle->setCurrentIndex(index + 1);
        AppCfg().SetLastWK(cfg.WKNr);
    } else {
        // On failure no competition is open: the number is 0, the folder is empty, the last
        // competition is forgotten and the dialog closes.
        cfg.WKNr = 0;
        data.WKFolder.clear();
        AppCfg().SetLastWK(0);
        ShowError(QStringLiteral("Der Wettkampf konnte nicht erzeugt werden."));
        accept();
    }
}
