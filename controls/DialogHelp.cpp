/*
 * Builds the button row; only "Hilfe" is wired here, to the context number the dialog holds when
 * the row is made.
 */
#include "controls/DialogHelp.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "platform/widgets/HelpViewer.h"

#include <QAbstractButton>
#include <QHBoxLayout>
#include <QPushButton>

QHBoxLayout *MakeOkCancelHelpRow(QWidget *dialog, QPushButton *&ok, QPushButton *&cancel, QPushButton *&help)
{
    ok = new QPushButton(QStringLiteral("OK"), dialog);
    ok->setDefault(true);
    cancel = new QPushButton(QStringLiteral("Abbrechen"), dialog);
    help = new QPushButton(QStringLiteral("Hilfe"), dialog);
    // A property set after this call does not reach the button; a missing property reads as 0,
    // which opens the contents.
    ConnectHelpButton(help, dialog->property("HelpContext").toInt());
    auto *row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(ok);
    row->addWidget(cancel);
    row->addWidget(help);
    return row;
}
