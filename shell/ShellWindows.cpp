/*
 * Fills the window registry with one factory per shell dialog, keyed by the dialog's class name,
 * so code that knows only that name can build the window. Every factory gets the owner and an int
 * mode and returns a new window parented to that owner. Most factories ignore the mode. A few turn
 * it into a flag that is true only for mode 0, and one turns it into a stage. The import window
 * goes in as a child form through the template instead of a dialog factory.
 */
#include "shell/ShellWindows.h"

#include "deviceviews/PXSICfgDlg.h"
#include "shell/DWMLOverrideDialog.h"
#include "shell/ExchangeExportForms.h"
#include "core/PXWKDaten.h"
#include "shell/FormRegistry.h"
#include "shell/MailGenForm.h"
#include "shell/NetzwerkForm.h"
#include "shell/OLSaveRPFForm.h"
#include "shell/OLWKAuswaehlenForm.h"
#include "shell/OLWKReparierenForm.h"
#include "shell/OLWKSichernForm.h"
#include "shell/PXArchivImportierenForm.h"
#include "shell/PXWKBearbeitenForm.h"
#include "shell/PXWKImportForm.h"
#include "shell/PXWKKopierenForm.h"

void RegisterShellWindows()
{
    // Entries with an unnamed int ignore the mode, so any value the opener passes builds the same
    // window.
    RegisterDialog(QStringLiteral("TDWMLOverrideDialog"),
                   [](QWidget *owner, int) -> QDialog * { return new TDWMLOverrideDialog(owner); });
    RegisterDialog(QStringLiteral("TOLSaveRPFForm"),
                   [](QWidget *owner, int) -> QDialog * { return new TOLSaveRPFForm(owner); });
    RegisterDialog(QStringLiteral("TNetzwerkForm"),
                   [](QWidget *owner, int) -> QDialog * { return new TNetzwerkForm(owner); });
    // Mode 0 chooses, 1 deletes.
    RegisterDialog(QStringLiteral("TOLWKAuswaehlenForm"),
                   [](QWidget *owner, int mode) -> QDialog * { return new TOLWKAuswaehlenForm(owner, mode == 0); });
    // Mode 0 makes a new competition, 1 edits the open one.
    RegisterDialog(QStringLiteral("TPXWKBearbeitenForm"),
                   [](QWidget *owner, int mode) -> QDialog * { return new TPXWKBearbeitenForm(owner, mode == 0); });
    // Mode 0 backs up, 1 restores.
    RegisterDialog(QStringLiteral("TOLWKSichernForm"),
                   [](QWidget *owner, int mode) -> QDialog * { return new TOLWKSichernForm(owner, mode == 0); });
    RegisterDialog(QStringLiteral("TOLWKReparierenForm"),
                   [](QWidget *owner, int) -> QDialog * { return new TOLWKReparierenForm(owner); });
    // The mode is the stage.
    RegisterDialog(QStringLiteral("TPXSICfgForm"),
                   [](QWidget *owner, int stage) -> QDialog * { return new TPXSICfgForm(owner, stage < 1 ? 1 : stage); });
    // Addresses of the open competition's clubs and participants.
    RegisterDialog(QStringLiteral("TMailGenForm"),
                   [](QWidget *owner, int) -> QDialog * { return new TMailGenForm(owner, WKDaten().WKDatabase()); });
    // Unlike its neighbours, this is a child form registered by type; it has no name string and
    // takes no mode here.
    RegisterChildForm<TPXWKImportForm>();
    RegisterDialog(QStringLiteral("TPXWKExportForm"),
                   [](QWidget *owner, int) -> QDialog * { return new TPXWKExportForm(owner); });
    RegisterDialog(QStringLiteral("TPXWKKopierenForm"),
                   [](QWidget *owner, int) -> QDialog * { return new TPXWKKopierenForm(owner); });
    RegisterDialog(QStringLiteral("TPXArchivExportierenForm"),
                   [](QWidget *owner, int) -> QDialog * { return new TPXArchivExportierenForm(owner); });
    RegisterDialog(QStringLiteral("TPXArchivImportierenForm"),
                   [](QWidget *owner, int) -> QDialog * { return new TPXArchivImportierenForm(owner); });
}
