/*
 * A fixed-size dialog for choosing whether the archive's categories or its clubs go into the open
 * competition, and for starting that copy. The choice, the archive database and the competition's
 * location (its database name on a server, else its folder) go to CopyArchivToWK, which reports
 * progress through a callback. The progress box is made only on that callback's first call. What
 * happens next depends on the result: a finished copy closes the dialog, a failed one is reported
 * and then closes it, and a refusal is reported while the dialog stays open.
 */
#include "shell/PXArchivImportierenForm.h"

#include "controls/DialogHelp.h"
#include "controls/MLFormTranslator.h"
#include "controls/WindowUtil.h"
#include "core/ArchivKopieren.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "platform/SilentAbort.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

TPXArchivImportierenForm::TPXArchivImportierenForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("PXArchivImportierenForm"));
    setWindowTitle(QStringLiteral("Daten vom Archiv in den aktuellen Wettkampf kopieren"));
    // Fixed size with no resize grip, and kept above other windows so it is not hidden behind the
    // main window.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    setProperty("HelpContext", HelpContext);

    auto *lbl = new QLabel(QStringLiteral("&Wählen Sie die Daten"), this);
    fld_Auswahl = new QComboBox(this);
    fld_Auswahl->addItem(QStringLiteral("Kategorien"));
    fld_Auswahl->addItem(QStringLiteral("Vereine"));
    fld_Auswahl->setCurrentIndex(0);
    // The '&' in the label's text makes Alt+W move the focus to the combo box.
    lbl->setBuddy(fld_Auswahl);
    auto *note = new QLabel(QStringLiteral("Beachten Sie:"), this);
    note->setStyleSheet(QStringLiteral("font-weight: bold;"));
    QList<QLabel *> notes{note};
    for (const char *t : {"Sie können die Kategorien bzw. Vereine nur in einen leeren Wettkampf kopieren.",
                          "Vereine werden normalerweise NUR automatisch mit den Meldungen kopiert. Benutzen Sie "
                          "diese Funktion deshalb nur dann, falls Sie genau wissen, was Sie tun!"}) {
        auto *label = new QLabel(QString::fromUtf8(t), this);
        label->setWordWrap(true);
        label->setMinimumWidth(400);
        notes << label;
    }
    btn_OK = new QPushButton(QStringLiteral("Kopieren"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Abbrechen = new QPushButton(QStringLiteral("Abbrechen"), this);
    btn_Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    ConnectHelpButton(btn_Hilfe, HelpContext);

    auto *choice = new QHBoxLayout;
    choice->addWidget(lbl);
    choice->addWidget(fld_Auswahl, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Abbrechen);
    buttons->addWidget(btn_Hilfe);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(choice);
    layout->addSpacing(8);
    for (QLabel *l : notes)
        layout->addWidget(l);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn_OK, &QPushButton::clicked, this, EndOnAbort([this] { btn_OKClick(); }));
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
    MLTranslateForm(this);
    CenterForm(this);
}

void TPXArchivImportierenForm::btn_OKClick()
{
    // The mapping depends on the order of the addItem calls above: index 1 is "Vereine", and every
    // other index, which can only be 0, means categories.
    const TArchivCopyKind kind = fld_Auswahl->currentIndex() == 1 ? TArchivCopyKind::Clubs : TArchivCopyKind::Kat;
    TPXWKDaten &data = WKDaten();
    // The box appears once the checks have passed and the copy begins.
    std::unique_ptr<QProgressDialog> box;
    // CopyArchivToWK calls this with (done, total). The first call builds the box with the range
    // 0..total and the current choice as its label, and each later call only moves the value.
    // Example: calls (0, 120) and then (60, 120) give a box ranging from 0 to 120 that shows 60. A
    // null cancel text leaves the box without a cancel button. With a minimum duration of 300 ms,
    // a short copy never shows the box at all.
    const auto advance = [&](int done, int total) {
        if (!box) {
            box = std::make_unique<QProgressDialog>(fld_Auswahl->currentText(), QString(), 0, total, this);
            box->setWindowTitle(windowTitle());
            box->setWindowModality(Qt::WindowModal);
            box->setMinimumDuration(300);
        }
        box->setValue(done);
    };
    QString error;
    const TArchivCopyResult result =
        CopyArchivToWK(data, data.ArchiveDatabase(), data.IsClientServer() ? data.WKDatabaseName : data.WKFolder,
                       kind, &error, advance);
    // Closes the progress box before any message box opens, so the two never stand over each
    // other.
    box.reset();
    switch (result) {
    case TArchivCopyResult::Copied:
        break;
    case TArchivCopyResult::Failed:
        // A failed copy shows the translated result text, then the copy's own error text on a new
        // line. The break then lets the dialog close with accept.
        ShowMessageBox(windowTitle(), MLTranslate(ArchivCopyMessage(result)) + QStringLiteral("\n") + error);
        break;
    default:
        ShowError(ArchivCopyMessage(result));
        return; // a refusal: the dialog stays for another choice
    }
    accept();
}
