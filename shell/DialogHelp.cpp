/*
 * Opens the help viewer at a context number and reports a missing help file with its name;
 * ConnectHelpButton makes a button do that.
 */
#include "shell/DialogHelp.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "platform/HelpViewer.h"

#include <QAbstractButton>

void ShowHelpContext(int context)
{
    if (!HelpViewer::ShowContext(AppHelpName(), context))
        ShowError(MLTranslate(QStringLiteral("Hilfe-Datei wurde nicht gefunden")) + QStringLiteral(": ") + AppHelpName());
}

void ConnectHelpButton(QAbstractButton *button, int context)
{
    button->setEnabled(true);
    // The context is captured by value; the button is the receiver, so the connection lasts only
    // as long as the button.
    QObject::connect(button, &QAbstractButton::clicked, button, [context] { ShowHelpContext(context); });
}
