/*
 * Lets the user repair the open competition's tables, the archive tables, or both, and then
 * upgrades whatever was chosen. CheckRepair runs the checks and repairs under an hourglass and
 * stops with a message at the first failure. btn_OKClick goes on to UpgradeWK and UpgradeArchive
 * only when every check passed. OK does not close the dialog.
 */
#include "shell/OLWKReparierenForm.h"

#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "controls/WindowUtil.h"
#include "platform/Database.h"
#include "platform/SilentAbort.h"
#include "controls/DialogHelp.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Maps a 1-based table number from CheckWKTables to its name and asks the database whether that
// table exists. Example: 3 looks up WKTableNames.at(2). A number out of range or any exception
// counts as existing, so those cases are treated as a table in use rather than a missing one.
bool WKTableExists(TPXWKDaten &data, int tableNumber)
{
    if (tableNumber < 1 || tableNumber > data.WKTableNames.size())
        return true;
    try {
        return Database::open(data.WKDatabase()).hasTable(data.WKTableNames.at(tableNumber - 1));
    } catch (const std::exception &) {
        return true;
    }
}

} // namespace

TOLWKReparierenForm::TOLWKReparierenForm(QWidget *owner) : QDialog(owner)
{
    setObjectName(QStringLiteral("OLWKReparierenForm"));
    setWindowTitle(QStringLiteral("Daten reparieren"));
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
    setProperty("HelpContext", HelpContext);

    auto *text1 = new QLabel(QStringLiteral("Sie koennen versuchen, Ihre Daten selbst zu reparieren."), this);
    auto *text2 = new QLabel(QStringLiteral("Waehlen Sie die gewuenschten Aktionen aus."), this);
    fld_RepairWK = new QCheckBox(QStringLiteral("Aktuellen Wettkampf reparieren"), this);
    fld_RepairArchiv = new QCheckBox(QStringLiteral("Archiv-Dateien reparieren"), this);
    btn_OK = new QPushButton(QStringLiteral("Starten1"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Close = new QPushButton(QStringLiteral("Schliessen"), this);
    btn_Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    ConnectHelpButton(btn_Hilfe, property("HelpContext").toInt());
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Close);
    buttons->addWidget(btn_Hilfe);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(text1);
    layout->addWidget(text2);
    layout->addSpacing(8);
    layout->addWidget(fld_RepairWK);
    layout->addWidget(fld_RepairArchiv);
    layout->addLayout(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(btn_OK, &QPushButton::clicked, this, EndOnAbort([this] { btn_OKClick(); }));
    connect(btn_Close, &QPushButton::clicked, this, &QDialog::reject);

    MLTranslateForm(this);
    CenterForm(this);
}

bool TOLWKReparierenForm::CheckRepair()
{
    const QString impossible = QStringLiteral("Eine Reparatur ist zur Zeit nicht moeglich.");
    // A scope guard: the cursor is restored on every return path of CheckRepair.
    struct Hourglass
    {
        Hourglass() { SetHourglass(); }
        ~Hourglass() { RestoreCursor(); }
    } hourglass;
    if (!fld_RepairWK->isChecked() && !fld_RepairArchiv->isChecked()) {
        ShowError(QStringLiteral("Bitte waehlen Sie eine Aktion aus!"));
        return false;
    }
    TPXWKDaten &data = WKDaten();
    if (fld_RepairWK->isChecked()) {
        // Because of the short-circuit, RepairWKTables runs only when CheckTemplates returned 0.
        if (data.CheckTemplates() != 0 || data.RepairWKTables() != 0) {
            ShowError(impossible);
            return false;
        }
        // A table that is missing altogether cannot be opened either; that is
        // damage the rebuild below mends, not another user at work.
        const int busy = data.CheckWKTables();
        // Only a table that could not be opened yet still exists blocks the repair as one held by
        // others.
        if (busy != 0 && WKTableExists(data, busy)) {
            ShowError(QStringLiteral("Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.\\\\n"
                                     "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen."));
            return false;
        }
    }
    if (fld_RepairArchiv->isChecked()) {
        // The archive gets the same pair of steps: check the templates, then repair the tables.
        if (data.CheckArchiveTemplates() != 0 || data.RepairArchiveTables() != 0) {
            ShowError(impossible);
            return false;
        }
    }
    return true;
}

void TOLWKReparierenForm::btn_OKClick()
{
    if (!CheckRepair())
        return;
    TPXWKDaten &data = WKDaten();
    // A failed competition upgrade stops here, so the archive upgrade runs only when the
    // competition part succeeded or was not chosen.
    if (fld_RepairWK->isChecked() && !data.UpgradeWK())
        return;
    if (fld_RepairArchiv->isChecked())
        data.UpgradeArchive(false);
}
