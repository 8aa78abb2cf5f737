/*
 * Builds the dialog shown when the network connection is lost: texts explaining the two ways out,
 * and a button for each. Leaving ends the process on the spot with exit status 4. Staying accepts
 * the dialog and returns control to the caller of ShowNetworkErrorDialog, which shows it modally.
 */
#include "shell/NetzwerkFehlerForm.h"

#include "controls/MLFormTranslator.h"
#include "controls/WindowUtil.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

TNetzwerkFehlerForm::TNetzwerkFehlerForm(QWidget *owner, QWidget *window) : QDialog(owner), m_window(window)
{
    setObjectName(QStringLiteral("NetzwerkFehlerForm"));
    setWindowTitle(QStringLiteral("Netzwerk-Verbindung unterbrochen"));
    // The title bar gets no close button, leaving the two buttons as the visible choices.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowStaysOnTopHint);

    GroupBox1 = new QGroupBox(this);
    auto *box = new QVBoxLayout(GroupBox1);
    // Makes one Latin-1 label in the group box, bold for headings.
    auto line = [&](const char *text, bool bold = false) {
        auto *label = new QLabel(QString::fromLatin1(text), GroupBox1);
        if (bold) {
            QFont f = label->font();
            f.setBold(true);
            label->setFont(f);
        }
        return label;
    };
    box->addWidget(line("Die Netzwerk-Verbindung ist unterbrochen.", true));
    box->addWidget(line("Zur Fehlerbehebung haben Sie zwei Moeglichkeiten:"));
    box->addSpacing(8);
    auto *heading = new QHBoxLayout;
    heading->addWidget(line("Programm abbrechen", true));
    heading->addWidget(line("(empfohlen)"));
    heading->addStretch();
    box->addLayout(heading);
    for (const char *text : {"Das Programm wird abgebrochen.", "Beheben Sie den Fehler im Netzwerk.",
                             "Starten Sie dann das Programm wieder.",
                             "Falls noetig, koennen Sie im lokalen Modus weiter arbeiten."})
        box->addWidget(line(text));
    box->addSpacing(8);
    box->addWidget(line("Im Programm bleiben", true));
    for (const char *text : {"Es wird weiterhin versucht, ueber das Netzwerk auf die Daten zuzugreifen.",
                             "Es ist jedoch sehr wahrscheinlich, dass dann das Programm haengen bleibt."})
        box->addWidget(line(text));

    btn_Retry = new QPushButton(QStringLiteral("Im Programm bleiben"), this);
    btn_Retry->setObjectName(QStringLiteral("btn_Retry"));
    btn_Close = new QPushButton(QStringLiteral("Programm abbrechen"), this);
    btn_Close->setObjectName(QStringLiteral("btn_Close"));
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_Retry);
    buttons->addWidget(btn_Close);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(GroupBox1);
    layout->addLayout(buttons);

    connect(btn_Retry, &QPushButton::clicked, this, &TNetzwerkFehlerForm::btn_RetryClick);
    connect(btn_Close, &QPushButton::clicked, this, &TNetzwerkFehlerForm::btn_CloseClick);
    MLTranslateForm(this);
}

void TNetzwerkFehlerForm::btn_CloseClick()
{
    // Nothing may be written any more: every settings file and table lies in
    // the folder that went away, or would be written half.
    std::_Exit(4);
}

void TNetzwerkFehlerForm::btn_RetryClick()
{
    // Accepting only closes the dialog, so the modal exec in ShowNetworkErrorDialog returns.
    accept();
}

void ShowNetworkErrorDialog(QWidget *window)
{
    // Runs modally and ignores the result: returning at all means the program stays.
    TNetzwerkFehlerForm form(DialogOwner(), window);
    CenterForm(&form);
    form.exec();
}
