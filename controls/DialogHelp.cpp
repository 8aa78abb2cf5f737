#include "controls/DialogHelp.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "platform/widgets/HelpViewer.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPushButton>

void ShowHelpContext(int context)
{
    if (!HelpViewer::ShowContext(AppHelpName(), context))
        ShowError(MLTranslate(QStringLiteral("Hilfe-Datei wurde nicht gefunden")) + QStringLiteral(": ") + AppHelpName());
}

void ConnectHelpButton(QAbstractButton *button, int context)
{
    button->setEnabled(true);
    QObject::connect(button, &QAbstractButton::clicked, button, [context] { ShowHelpContext(context); });
}

QHBoxLayout *MakeOkCancelHelpRow(QWidget *dialog, QPushButton *&ok, QPushButton *&cancel, QPushButton *&help)
{
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
    help = new QPushButton(QStringLiteral("Hilfe"), dialog);
    ConnectHelpButton(help, dialog->property("HelpContext").toInt());
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    return row;
}
