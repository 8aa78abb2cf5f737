/*
 * Edits whether the program takes its data from a network installation, and in which folder. The
 * constructor builds the controls and loads the stored choice through ShowSettings, which also
 * sets the folder controls' enabled state through fld_DatenaufServerClick. OK runs CheckInput
 * first, so only valid input is written into the shared application settings. A real change of
 * data root also drops the open competition's number and folder and sets the folders up anew, all
 * before the settings are saved.
 */
#include "shell/NetzwerkForm.h"

#include "core/AppCfg.h"
#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "core/WKCfg.h"
#include "controls/DialogHelp.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

TNetzwerkForm::TNetzwerkForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("NetzwerkForm"));
    setWindowTitle(QStringLiteral("Netzwerk-Betrieb"));
    setProperty("HelpContext", HelpContext);

    fld_DatenaufServer = new QCheckBox(QStringLiteral("Daten aus dem Netzwerk"), this);
    lbl_ServerVerz = new QLabel(QStringLiteral("Verzeichnis der Netzwerk-Installation"), this);
    fld_ServerVerz = new QLineEdit(this);
    fld_ServerVerz->setObjectName(QStringLiteral("fld_ServerVerz"));
    fld_ServerVerz->setToolTip(QStringLiteral("Klicken Sie rechts, um den Ordner zu suchen"));
    fld_ServerVerz->setMinimumWidth(360);
    lbl_ServerVerz->setBuddy(fld_ServerVerz);
    btn_ServerVerz = new QToolButton(this);
    btn_ServerVerz->setText(QStringLiteral("..."));
    btn_ServerVerz->setToolTip(QStringLiteral("Ordner suchen"));
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(fld_ServerVerz, 1);
    folderRow->addWidget(btn_ServerVerz);

    auto *note = new QGroupBox(this);
    auto *noteLayout = new QVBoxLayout(note);
    for (const char *text : {"Beachten Sie:",
                             "Fuer den korrekten Betrieb im Netzwerk muessen Sie einige Windows-Einstellungen setzen.",
                             "Klicken Sie auf Hilfe und lesen Sie bitte sorgfaeltig die Hinweise dort!"}) {
        auto *label = new QLabel(QString::fromLatin1(text), note);
        label->setWordWrap(true);
        noteLayout->addWidget(label);
    }

    auto *buttons = MakeOkCancelHelpRow(this, btn_OK, btn_Abbruch, btn_Hilfe);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(fld_DatenaufServer);
    layout->addWidget(lbl_ServerVerz);
    layout->addLayout(folderRow);
    layout->addWidget(note);
    layout->addLayout(buttons);

    // Connected to clicked, not toggled: clicked fires only on user clicks and not on setChecked,
    // so ShowSettings has to call the handler itself.
    connect(fld_DatenaufServer, &QCheckBox::clicked, this, &TNetzwerkForm::fld_DatenaufServerClick);
    connect(btn_ServerVerz, &QToolButton::clicked, this, &TNetzwerkForm::browse);
    connect(btn_OK, &QPushButton::clicked, this, &TNetzwerkForm::btn_OKClick);
    connect(btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);

    MLTranslateForm(this);
    ShowSettings();
}

void TNetzwerkForm::ShowSettings()
{
    fld_DatenaufServer->setChecked(AppCfg().IsRemote);
    fld_ServerVerz->setText(AppCfg().Dir);
    // setChecked above does not emit clicked, so without this direct call the folder controls
    // would stay enabled even when the stored setting is local.
    fld_DatenaufServerClick();
}

void TNetzwerkForm::fld_DatenaufServerClick()
{
    const bool remote = fld_DatenaufServer->isChecked();
    // With local data the folder controls are greyed out but keep their text, and btn_OKClick
    // still saves that text as Dir.
    lbl_ServerVerz->setEnabled(remote);
    fld_ServerVerz->setEnabled(remote);
    btn_ServerVerz->setEnabled(remote);
}

bool TNetzwerkForm::CheckInput()
{
    // Only the remote case is validated; an unchecked box lets any folder text pass. Focus moves
    // to the field before the error box, so the user lands where the correction is made.
    if (fld_DatenaufServer->isChecked() && !WKDaten().IsDataRoot(fld_ServerVerz->text())) {
        fld_ServerVerz->setFocus();
        ShowError(QStringLiteral("Die Installation in diesem Netzwerk-Ordner ist nicht vollstaendig."));
        return false;
    }
    return true;
}

void TNetzwerkForm::btn_OKClick()
{
    if (!CheckInput())
        return;
    TPXAppCfg &app = AppCfg();
    // The old values are kept to tell a real change from a mere re-confirmation.
    const bool oldRemote = app.IsRemote;
    const QString oldDir = app.Dir;
    app.IsRemote = fld_DatenaufServer->isChecked();
    app.Dir = fld_ServerVerz->text();
    // Examples: remote stays on with the same folder, so nothing is reset; local stays local with
    // a different folder text, so nothing is reset because Dir only matters when remote; remote
    // turned on or off always resets.
    if (app.IsRemote != oldRemote || (app.IsRemote && app.Dir != oldDir)) {
        // The user's own choice: it is what the next start finds, also
        // after a run that worked locally only because the data were away.
        app.EndLocalThisRun();
        // The open competition lies in the data root that is left.
        WKCfg().WKNr = 0;
        WKDaten().WKFolder.clear();
        app.WKI = 0;
        // Runs after the number and folder were cleared, so the setup for the new root starts with
        // no competition open.
        WKDaten().SetupFolders();
    }
    // Saved even when nothing changed; the dialog is accepted only after the save.
    app.Save();
    accept();
}

void TNetzwerkForm::browse()
{
    const QString chosen = QFileDialog::getExistingDirectory(
        this, MLTranslate(QStringLiteral("Waehlen Sie das Verzeichnis der Netzwerk-Installation:")), fld_ServerVerz->text());
    // An empty result means the user cancelled, and the typed folder stays.
    if (!chosen.isEmpty())
        fld_ServerVerz->setText(chosen);
}
