/*
 * Backs up the open competition into a folder, or restores it from one; the constructor's flag
 * chooses the mode and the look. OK runs CheckFolder, which validates the folder and keeps it in
 * m_folder, then runs backup or restore. Both copy under a progress box, store the folder as the
 * next default in the program settings, and report anything not fully done. In restore mode the
 * user can first create a new empty competition, which hides that button and removes the overwrite
 * confirmation.
 */
#include "shell/OLWKSichernForm.h"

#include "core/AppCfg.h"
#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/ProgramVersion.h"
#include "core/WKCfg.h"
#include "core/WKFiles.h"
#include "core/WarteBox.h"
#include "platform/IniFile.h"
#include "controls/WindowUtil.h"
#include "platform/SilentAbort.h"
#include "controls/DialogHelp.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace {

// The same failure text is shown for an incomplete copy in both back-up and restore.
const char *const kCopyIncomplete = "Es konnten nicht alle Dateien kopiert werden.\\\\nZuwenig Platz auf dem Ziel-Medium.";

// Sets the text colour for labels, button captions and input text at once, and sets the boldness.
void setLook(QWidget *w, const QColor &color, bool bold)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::ButtonText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
    QFont f = w->font();
    f.setBold(bold);
    w->setFont(f);
}

// Stores the program settings (by default all of them): empty when stored,
// else what the user is told of it.
QString storeProgramSettings(const std::function<void()> &store = [] { AppCfg().Save(); })
{
    // Only IniWriteError is caught, and any other exception passes on. inPlace picks
    // NotYetSafeText; otherwise the text names the file and NotWrittenReason.
    try {
        store();
    } catch (const IniWriteError &e) {
        const QString file = QDir::toNativeSeparators(e.fileName);
        if (e.inPlace)
            return NotYetSafeText(file);
        return MLTranslate(QStringLiteral("Die Programmeinstellungen wurden nicht gespeichert:")) + QStringLiteral("\r\n")
               + file + QStringLiteral("\r\n") + NotWrittenReason(e.fileName);
    }
    return {};
}

} // namespace

TOLWKSichernForm::TOLWKSichernForm(QWidget *owner, bool backup) : QDialog(owner), m_backup(backup)
{
    setObjectName(QStringLiteral("OLWKSichernForm"));
    setWindowTitle(backup ? QStringLiteral("Wettkampf sichern") : QStringLiteral("Wettkampf wiederherstellen"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    setProperty("HelpContext", backup ? HelpContextBackup : HelpContextRestore);

    pn_RestoreWarnung = new QLabel(QStringLiteral("Wiederherstellen ueberschreibt diesen Wettkampf!"), this);
    pn_RestoreWarnung->setObjectName(QStringLiteral("pn_RestoreWarnung"));
    pn_RestoreWarnung->setAlignment(Qt::AlignCenter);
    setLook(pn_RestoreWarnung, Qt::red, true);

    GroupBox1 = new QGroupBox(backup ? QStringLiteral("Laufwerk/Ordner fuer die Sicherung")
                                     : QStringLiteral("Laufwerk/Ordner mit der Sicherung"),
                              this);
    // In restore mode the frame title is red and bold as a second warning.
    if (!backup)
        setLook(GroupBox1, Qt::red, true);
    fld_SaveVerz2 = new QComboBox(GroupBox1);
    fld_SaveVerz2->setObjectName(QStringLiteral("fld_SaveVerz2"));
    fld_SaveVerz2->setEditable(true);
    fld_SaveVerz2->setMinimumWidth(380);
    btn_Verz = new QToolButton(GroupBox1);
    btn_Verz->setText(QStringLiteral("..."));
    btn_Verz->setToolTip(QStringLiteral("Klicken Sie hier, um den Ordner auszuwaehlen"));
    // Only the frame's own text is marked.
    for (QWidget *w : std::initializer_list<QWidget *>{fld_SaveVerz2, btn_Verz})
        setLook(w, palette().color(QPalette::WindowText), false);
    auto *row = new QHBoxLayout(GroupBox1);
    row->addWidget(fld_SaveVerz2, 1);
    row->addWidget(btn_Verz);

    btn_CreateFolder = new QPushButton(QStringLiteral("Neuen Ordner automatisch erzeugen"), this);
    setLook(btn_CreateFolder, QColor(128, 0, 128), true);
    btn_CreateEvent = new QPushButton(QStringLiteral("Neuen Wettkampf anlegen"), this);
    setLook(btn_CreateEvent, QColor(0, 128, 0), true);

    auto *buttons = MakeOkCancelHelpRow(this, btn_OK, btn_Abbruch, btn_Hilfe);
    // The two extra buttons go in front of the OK/Cancel/Help row; the visibility settings below
    // show one of them per mode.
    buttons->insertWidget(0, btn_CreateFolder);
    buttons->insertWidget(1, btn_CreateEvent);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(pn_RestoreWarnung);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    pn_RestoreWarnung->setVisible(!backup);
    btn_CreateFolder->setVisible(backup);
    btn_CreateEvent->setVisible(!backup);

    connect(btn_OK, &QPushButton::clicked, this, EndOnAbort([this] { btn_OKClick(); }));
    connect(btn_CreateFolder, &QPushButton::clicked, this, EndOnAbort([this] { btn_CreateFolderClick(); }));
    connect(btn_CreateEvent, &QPushButton::clicked, this, EndOnAbort([this] { btn_CreateEventClick(); }));
    connect(btn_Verz, &QToolButton::clicked, this, &TOLWKSichernForm::btn_VerzClick);
    connect(btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);

    MLTranslateForm(this);
    InitFolder();
}

QString TOLWKSichernForm::folder() const
{
    return fld_SaveVerz2->currentText().trimmed();
}

void TOLWKSichernForm::InitFolder()
{
    const QString last = AppCfg().SaveFolder;
    if (!m_backup) {
        // Restore offers the last folder as it is, or the default backup folder when there is
        // none.
        fld_SaveVerz2->setEditText(last.isEmpty() ? WKDaten().BackupFolder : last);
        return;
    }
    // Each back-up gets a new dated folder, so "Sichern" then Enter never
    // overwrites the one before. It goes where the last one went: beside a
    // dated folder, inside a folder the user chose.
    static const QRegularExpression dated(QStringLiteral("^WK\\d{4}_\\d{8}_\\d{6}$"));
    QString base = last.isEmpty() ? WKDaten().BackupFolder : QDir::cleanPath(last);
    // A last folder whose name fits the pattern (WK, four digits, eight digits and six digits
    // joined by underscores) is replaced by its parent, so the new folder goes beside it. A folder
    // with any other name becomes the parent itself.
    if (dated.match(QFileInfo(base).fileName()).hasMatch())
        base = QFileInfo(base).path();
    // Only the default backup folder is created in advance, with any missing parents; a parent the
    // user chose elsewhere is not created.
    if (base == QDir::cleanPath(WKDaten().BackupFolder))
        QDir().mkpath(base);
    // Only the last name component of GetBackupFolderName is used, joined to base.
    fld_SaveVerz2->setEditText(QDir(base).filePath(QFileInfo(WKDaten().GetBackupFolderName(Clock())).fileName()));
}

bool TOLWKSichernForm::CheckFolder()
{
    TPXWKDaten &data = WKDaten();
    if (folder().isEmpty()) {
        fld_SaveVerz2->setFocus();
        ShowIncomplete(ControlCaption(fld_SaveVerz2));
        return false;
    }
    m_folder = folder();
    // A case-insensitive substring test: any path containing the competition folder prefix
    // anywhere, including in a parent folder, is refused.
    if (m_folder.toUpper().contains(TUrWKDaten::WKPrefix.toUpper())) {
        ShowError(m_backup ? QStringLiteral("Sicherung in einen Wettkampfordner ist nicht moeglich.")
                           : QStringLiteral("Wiederherstellung aus einem anderen Wettkampf ist nicht moeglich."));
        return false;
    }
    if (m_backup) {
        // mkdir creates only one level, so a folder whose parent is missing fails here.
        if (!QFileInfo(m_folder).isDir() && !QDir().mkdir(m_folder)) {
            ShowError(QStringLiteral("Ordner kann nicht erstellt werden"));
            return false;
        }
    } else {
        if (data.CheckTemplates() != 0) {
            ShowError(QStringLiteral("Im Moment ist die Wiederherstellung des aktuellen Wettkampfes nicht moeglich."));
            return false;
        }
        // The restore source must exist and pass CheckWKFiles with 0.
        if (!QFileInfo(m_folder).isDir() || data.CheckWKFiles(m_folder) != 0) {
            ShowError(QStringLiteral("Im gewaehlten Ordner sind die Wettkampfdateien nicht vollstaendig."));
            return false;
        }
    }
    // Tables in use do not block either mode; the user decides whether to go on.
    if (data.CheckWKTables() != 0
        && !AskYesNo(QStringLiteral("Benutzer im Netzwerk aktiv"),
                     QStringLiteral("Bitte informieren Sie die Benutzer, ihre Arbeit fuer das Backup kurz zu "
                                    "unterbrechen.\\\\nSicherung jetzt starten?")))
        return false;
    // Once a new competition has been created, the create button is hidden and no overwrite
    // question is asked, since nothing would be lost.
    if (m_backup || btn_CreateEvent->isHidden())
        return true;
    return AskYesNoDefaultNo(QStringLiteral("Wettkampf wiederherstellen"),
                             QStringLiteral("Der aktuelle Wettkampf wird mit der Sicherung ueberschrieben."));
}

void TOLWKSichernForm::btn_OKClick()
{
    if (!CheckFolder())
        return;
    if (m_backup)
        backup();
    else
        restore();
}

void TOLWKSichernForm::backup()
{
    TPXWKDaten &data = WKDaten();
    const QString wkFolder = data.WKFolder;
    const int files = CountFolderFiles(wkFolder);
    FileCopyResult result;
    QString settingsNotStored;
    {
        TWarteBox box(QStringLiteral("Sicherung laeuft ..."), windowTitle());
        // The range is one more than the file count; the last Step follows the storing of the
        // settings.
        box.SetRange(1, files + 1);
        box.Show();
        try {
            result = BackupWKFolder(wkFolder, data.GetSILogFileName(0, 0), m_folder, [&] { box.Step(); },
                                    data.IsClientServer() ? data.WKDatabaseName : QString());
        } catch (const std::exception &) {
            // An exception counts as incomplete with no failed file, which selects the generic
            // message below.
            result.complete = false;
            result.failedFile.clear();
        }
        // The folder is stored as the next default only for a complete back-up.
        if (result.complete) {
            AppCfg().SaveFolder = m_folder;
            settingsNotStored = storeProgramSettings();
            box.Step();
        }
    }
    if (!result.complete) {
        // An incomplete back-up must not look like one that can be restored.
        if (result.failedFile.isEmpty())
            ShowMessageBox(windowTitle(), QStringLiteral("Abgebrochen mit Fehler"));
        else
            ShowError(QString::fromLatin1(kCopyIncomplete));
        return;
    }
    const QString done = MLTranslate(QStringLiteral("Der Wettkampf wurde gesichert in")) + QStringLiteral("\r\n")
                         + QDir::toNativeSeparators(m_folder);
    // Returns without accept, so the dialog stays open.
    if (!result.synced) {
        // The back-up is there, but a power cut now may take it: the dialog
        // stays for the next try.
        ShowError(done + QStringLiteral("\r\n")
                  + MLTranslate(QStringLiteral("Die Sicherung ist aber noch nicht sicher auf dem Datenträger: ein "
                                               "Stromausfall jetzt kann sie verlieren. Datenträger prüfen und "
                                               "nochmals sichern.")));
        return;
    }
    // The back-up is whole whatever became of the settings.
    if (settingsNotStored.isEmpty())
        ShowMessageBox(windowTitle(), done);
    else
        ShowError(done + QStringLiteral("\r\n") + settingsNotStored);
    accept();
}

void TOLWKSichernForm::restore()
{
    TPXWKDaten &data = WKDaten();
    TPXWKCfg &cfg = WKCfg();
    const int files = CountFolderFiles(m_folder) + 1;
    RestoreResult result;
    QString settingsNotStored;
    {
        TWarteBox box(QStringLiteral("Wiederherstellung laeuft ..."), windowTitle());
        // The range is two more than the folder's file count; the last Step follows the storing of
        // the settings.
        box.SetRange(1, files + 1);
        box.Show();
        try {
            result = RestoreWKFolder(m_folder, data.WKFolder, data.GetSILogFileName(0, 0), [&] { box.Step(); },
                                     data.IsClientServer() ? data.WKDatabaseName : QString());
        } catch (const std::exception &e) {
            // Any exception is mapped to SwapFailed, with its text as the second member.
            result = {RestoreStatus::SwapFailed, QString::fromLocal8Bit(e.what())};
        }
        // Only Done stores the folder; NotSynced goes on to the messages below without storing it.
        if (result.status == RestoreStatus::Done) {
            AppCfg().SaveFolder = m_folder;
            settingsNotStored = storeProgramSettings();
            box.Step();
        }
    }
    switch (result.status) {
    case RestoreStatus::Done:
        break;
    case RestoreStatus::NoDatabase:
        ShowError(QStringLiteral("Im gewaehlten Ordner sind die Wettkampfdateien nicht vollstaendig."));
        return;
    case RestoreStatus::CopyFailed:
        ShowError(QString::fromLatin1(kCopyIncomplete));
        return;
    case RestoreStatus::SwapFailed:
        ShowMessageBox(windowTitle(), QStringLiteral("Abgebrochen mit Fehler"));
        return;
    case RestoreStatus::NotSynced:
        // The back-up took the competition's place and is the competition
        // from now on (the old one is gone); a power cut may still undo it,
        // or the card log stayed the workstation's own. It goes on as
        // restored and is said as it is at the end.
        break;
    }
    // Collects the remarks; any entry turns the final message into an error box.
    QStringList buts;
    if (result.cardLogKept)
        buts << MLTranslate(QStringLiteral("Die SI-Karten Log-Datei der Sicherung wurde aber nicht übernommen: es gilt "
                                           "weiter die bisherige dieses Arbeitsplatzes"))
                    + QStringLiteral("\r\n") + QDir::toNativeSeparators(data.GetSILogFileName(0, 0));
    if (!result.synced)
        buts << MLTranslate(QStringLiteral("Die Wiederherstellung ist aber noch nicht sicher auf dem Datenträger: "
                                           "ein Stromausfall jetzt kann sie rückgängig machen. Datenträger prüfen "
                                           "und nochmals wiederherstellen."));
    if (!settingsNotStored.isEmpty())
        buts << settingsNotStored;

    try {
        // A failed Load is ignored, and the version check uses whatever cfg holds afterwards.
        cfg.Load();
    } catch (...) {
    }
    if (cfg.DBVersion != CurrentDBVersion()) {
        const QString text = MLTranslate(QStringLiteral("Die Daten dieses Wettkampfes stammen aus einer aelteren Version."))
                             + "\r\n" + MLTranslate(QStringLiteral("Sie werden jetzt in das aktuelle Format konvertiert."));
        // Cancel leaves the restored data unconverted and the dialog open.
        if (!AskOkCancel(QStringLiteral("Wettkampf aus frueherer Version"), text))
            return;
        // The success message and accept follow only a successful upgrade; otherwise the dialog
        // stays open.
        if (data.UpgradeWK())
            restored(buts);
        return;
    }
    restored(buts);
}

void TOLWKSichernForm::restored(const QStringList &buts)
{
    const QString text = MLTranslate(QStringLiteral("Der Wettkampf wurde wiederhergestellt aus")) + QStringLiteral("\r\n")
                         + QDir::toNativeSeparators(m_folder);
    if (buts.isEmpty())
        ShowMessageBox(windowTitle(), text);
    else
        ShowError(text + QStringLiteral("\r\n") + buts.join(QStringLiteral("\r\n")));
    accept();
}

void TOLWKSichernForm::btn_CreateFolderClick()
{
    // Unlike InitFolder, the full path from GetBackupFolderName is used here.
    const QString name = WKDaten().GetBackupFolderName(Clock());
    // An existing folder of that name is accepted as it is.
    if (QFileInfo(name).isDir() || QDir().mkdir(name)) {
        fld_SaveVerz2->setEditText(name);
        return;
    }
    ShowError(QStringLiteral("Ordner kann nicht erstellt werden"));
}

void TOLWKSichernForm::btn_CreateEventClick()
{
    TPXWKCfg &cfg = WKCfg();
    TPXWKDaten &data = WKDaten();
    cfg.SetDefaults();
    // The new competition takes the number one above the highest in use.
    cfg.WKNr = std::int16_t(data.GetMaxWKNumber() + 1);
    bool created = false;
    try {
        // OpenWK runs only after CreateWK returned 0; any exception, SilentAbort included, leaves
        // created false.
        created = data.CreateWK(cfg) == 0 && data.OpenWK() == 0;
    } catch (const SilentAbort &) {
    } catch (const std::exception &) {
    }
    // On success the form switches to restoring into the new competition: a normal frame, a green
    // notice and the create button hidden, which also skips the overwrite question in CheckFolder.
    if (created) {
        btn_CreateEvent->hide();
        setLook(GroupBox1, palette().color(QPalette::WindowText), false);
        pn_RestoreWarnung->setText(MLTranslate(QStringLiteral("Wiederherstellung in einen neuen Wettkampf")));
        setLook(pn_RestoreWarnung, QColor(0, 128, 0), true);
    } else {
        // On failure the number and folder are cleared, so no half-created competition counts as
        // open.
        cfg.WKNr = 0;
        data.WKFolder.clear();
        ShowError(QStringLiteral("Der Wettkampf konnte nicht erzeugt werden."));
    }
    // The last competition is stored either way: the new number, or 0 after a failure.
    const QString notStored = storeProgramSettings([&] { AppCfg().SetLastWK(cfg.WKNr); });
    if (!notStored.isEmpty())
        ShowError(notStored);
    // A failure closes the dialog; after a success it stays open for the restore.
    if (!created)
        accept();
}

void TOLWKSichernForm::btn_VerzClick()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, MLTranslate(QStringLiteral("Ordner suchen")), folder());
    if (!chosen.isEmpty())
        fld_SaveVerz2->setEditText(chosen);
}
