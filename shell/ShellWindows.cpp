#include "shell/ShellWindows.h"

#include "shell/DWMLOverrideDialog.h"
#include "shell/FormRegistry.h"
#include "shell/OLSaveRPFForm.h"

void RegisterShellWindows()
{
    RegisterDialog(QStringLiteral("TDWMLOverrideDialog"),
                   [](QWidget *owner, int) -> QDialog * { return new TDWMLOverrideDialog(owner); });
    RegisterDialog(QStringLiteral("TOLSaveRPFForm"),
                   [](QWidget *owner, int) -> QDialog * { return new TOLSaveRPFForm(owner); });
}
