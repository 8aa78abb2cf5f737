/*
 * Copies the report layout files between the program's report folder and a folder the user picks,
 * in either direction. Both buttons go through btn_SaveClick, which sets m_save before calling
 * CheckFolder and CopyLayoutFiles, and both of those read the direction from it. The folder first
 * offered comes from the stored RPFSave setting. A run that passes the checks and copies without
 * an exception stores the chosen folder back and closes the dialog.
 */
#include "shell/OLSaveRPFForm.h"

#include "core/AppCfg.h"
#include "core/FileUtil.h"
#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"
#include "core/WKFiles.h"
#include "core/WarteBox.h"
#include "controls/WindowUtil.h"
#include "controls/DialogHelp.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Normalises a folder for equality tests. Trailing separators are cut, the path is made absolute
// and cleaned, and it is upper-cased so case does not count. Example: "/data/Reports/" and
// "/DATA/reports" both become "/DATA/REPORTS".
QString comparable(const QString &folder)
{
    QString f = folder.trimmed();
    // The size check keeps a lone root "/" from being chopped to an empty string.
    while (f.size() > 1 && (f.endsWith('/') || f.endsWith('\\')))
        f.chop(1);
    return QDir::cleanPath(QFileInfo(f).absoluteFilePath()).toUpper();
}

} // namespace

TOLSaveRPFForm::TOLSaveRPFForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("OLSaveRPFForm"));
    setWindowTitle(QStringLiteral("Berichts-Layouts verwalten"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    setProperty("HelpContext", HelpContext);

    GroupBox1 = new QGroupBox(QStringLiteral("Ordner mit den Berichts-Layouts"), this);
    fld_SaveVerz2 = new QComboBox(GroupBox1);
    fld_SaveVerz2->setObjectName(QStringLiteral("fld_SaveVerz2"));
    fld_SaveVerz2->setEditable(true);
    fld_SaveVerz2->setMinimumWidth(360);
    btn_Verz = new QToolButton(GroupBox1);
    btn_Verz->setText(QStringLiteral("..."));
    btn_Verz->setToolTip(QStringLiteral("Klicken Sie hier, um den Ordner auszuwaehlen"));
    auto *row = new QHBoxLayout(GroupBox1);
    row->addWidget(fld_SaveVerz2, 1);
    row->addWidget(btn_Verz);

    auto *note1 = new QLabel(QStringLiteral("Beachten Sie:"), this);
    auto *note2 = new QLabel(QStringLiteral("Sie koennen Ihre angepassten Berichts-Layouts in den ausgewaehlten Ordner "
                                            "speichern. Von dort koennen Sie sie jederzeit wieder ins Programm einlesen."),
                             this);
    auto *note3 = new QLabel(QStringLiteral("Benutzen Sie diese Funktion, um mehrere Saetze von verschiedenen "
                                            "Berichts-Layouts fuer verschiedene Wettkampf-Typen zu verwalten."),
                             this);
    note2->setWordWrap(true);
    note3->setWordWrap(true);

    btn_Save = new QPushButton(QStringLiteral("Speichern"), this);
    btn_Read = new QPushButton(QStringLiteral("Lesen"), this);
    btn_Close = new QPushButton(QStringLiteral("Schliessen"), this);
    btn_Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    // Reads the HelpContext property set above, so the property must be set before this call.
    ConnectHelpButton(btn_Hilfe, property("HelpContext").toInt());
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btn_Save, btn_Read, btn_Close, btn_Hilfe})
        buttons->addWidget(b);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addWidget(note1);
    layout->addWidget(note2);
    layout->addWidget(note3);
    layout->addLayout(buttons);

    // Save and Read share one handler; the flag passed in picks the direction.
    connect(btn_Save, &QPushButton::clicked, this, [this] { btn_SaveClick(true); });
    connect(btn_Read, &QPushButton::clicked, this, [this] { btn_SaveClick(false); });
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Verz, &QToolButton::clicked, this, &TOLSaveRPFForm::btn_VerzClick);

    MLTranslateForm(this);
    InitFolder();
}

QString TOLSaveRPFForm::folder() const
{
    return fld_SaveVerz2->currentText().trimmed();
}

void TOLSaveRPFForm::InitFolder()
{
    // With no stored folder, the MyRPF subfolder of the report folder is offered.
    const QString folder = AppCfg().RPFSave.isEmpty() ? AppCfg().ReportDir + "/MyRPF" : AppCfg().RPFSave;
    fld_SaveVerz2->setEditText(folder);
}

bool TOLSaveRPFForm::HasLayoutFiles() const
{
    // Hidden and system files are listed too, so a layout file flagged that way still counts. The
    // suffix test ignores case, so ".RPF" also counts.
    for (const QString &name : QDir(folder()).entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (name.endsWith(QStringLiteral(".rpf"), Qt::CaseInsensitive))
            return true;
    return false;
}

bool TOLSaveRPFForm::CheckFolder()
{
    const QString chosen = folder();
    // Text that is empty after trimming means no folder was chosen.
    if (chosen.isEmpty()) {
        fld_SaveVerz2->setFocus();
        ShowIncomplete(ControlCaption(fld_SaveVerz2));
        return false;
    }
    const QString reportDir = AppCfg().ReportDir;
    // The report folder itself and its Default subfolder are refused in both directions.
    // comparable keeps differences in case, trailing slashes or a relative path from slipping past
    // this test.
    if (comparable(chosen) == comparable(reportDir) || comparable(chosen) == comparable(reportDir + "/Default")) {
        ShowError(QStringLiteral("Das ist ein interner Ordner des Programms.\\\\nBitte waehlen Sie einen anderen Ordner!"));
        return false;
    }
    if (m_save) {
        // In save mode a missing folder is created. mkdir makes one level only, so a path whose
        // parent does not exist fails here.
        if (!QFileInfo(chosen).isDir() && !QDir().mkdir(chosen)) {
            ShowError(QStringLiteral("Ordner kann nicht erstellt werden"));
            return false;
        }
        return true;
    }
    // Read mode needs at least one .rpf file, and then a confirmation that defaults to No because
    // the current layouts get overwritten.
    if (!HasLayoutFiles()) {
        ShowError(QStringLiteral("Keine Berichts-Layouts in diesem Ordner gefunden"));
        return false;
    }
    return AskYesNoDefaultNo(QStringLiteral("Lesen von Berichts-Layouts"),
                             QStringLiteral("Die aktuellen Berichts-Layouts werden ueberschrieben."));
}

bool TOLSaveRPFForm::CopyLayoutFiles(const QString &source, const QString &target)
{
    TWarteBox box(m_save ? QStringLiteral("Speichere Berichts-Layouts") : QStringLiteral("Lese Berichts-Layouts"),
                  windowTitle());
    // The range is the number of files in the source; the copy callback advances the box one step
    // per file.
    box.SetRange(1, CountFiles(source));
    box.Show();
    const FileCopyResult result = CopyFolderFiles(source, target, [&] { box.Step(); });
    // An incomplete copy is reported as a lack of space on the target.
    if (!result.complete) {
        ShowError(QStringLiteral("Es konnten nicht alle Dateien kopiert werden.\\\\nZuwenig Platz auf dem Ziel-Medium."));
        return false;
    }
    return true;
}

void TOLSaveRPFForm::btn_SaveClick(bool save)
{
    // Set before CheckFolder, because both CheckFolder and CopyLayoutFiles read the mode from
    // m_save.
    m_save = save;
    if (!CheckFolder())
        return;
    const QString chosen = folder();
    const QString reportDir = AppCfg().ReportDir;
    // An exception during the copy ends the click here with a message, leaving the dialog open and
    // the folder not stored.
    try {
        if (save)
            CopyLayoutFiles(reportDir, chosen);
        else
            CopyLayoutFiles(chosen, reportDir);
    } catch (const std::exception &) {
        ShowMessageBox(windowTitle(), QStringLiteral("Abgebrochen mit Fehler"));
        return;
    }
    // A failed copy has been reported; the folder is still the one to offer next time.
    AppCfg().RPFSave = chosen;
    AppCfg().Save();
    accept();
}

void TOLSaveRPFForm::btn_VerzClick()
{
    const QString chosen = QFileDialog::getExistingDirectory(this, MLTranslate(QStringLiteral("Ordner suchen")), folder());
    if (!chosen.isEmpty())
        fld_SaveVerz2->setEditText(chosen);
}
