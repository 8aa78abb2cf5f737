/*
 * Two progress boxes for long outputs. TFilePrintBox only names the title and the file. TPrintBox
 * names the title and the printer and offers an abort. ShowAndPaint shows and paints either box at
 * once, and ShowCopy repaints its title directly instead of waiting for events.
 */
#include "reports/PrintBoxes.h"

#include "controls/MLFormTranslator.h"
#include "core/MsgBox.h"

#include <QApplication>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>

TFilePrintBox::TFilePrintBox(QWidget *owner, const QString &title, const QString &fileName)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName("TFilePrintBox");
    setWindowTitle(MLTranslate("Ausgabe läuft ..."));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(MLTranslate("Schreibe"), this), 0, 0);
    fld_Titel = new QLabel(title, this);
    fld_Titel->setObjectName("fld_Titel");
    grid->addWidget(fld_Titel, 0, 1);
    grid->addWidget(new QLabel(MLTranslate("in Datei"), this), 1, 0);
    fld_ListDatei = new QLabel(fileName, this);
    fld_ListDatei->setObjectName("fld_ListDatei");
    grid->addWidget(fld_ListDatei, 1, 1);
    MLTranslateForm(this);
}

TPrintBox::TPrintBox(QWidget *owner, const QString &jobTitle, const QString &printerName)
    : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_jobTitle(jobTitle)
{
    setObjectName("TPrintBox");
    setWindowTitle(MLTranslate("Ausdruck läuft ..."));
    auto *grid = new QGridLayout(this);
    grid->addWidget(new QLabel(MLTranslate("Drucke"), this), 0, 0);
    fld_Titel = new QLabel(jobTitle, this);
    fld_Titel->setObjectName("fld_Titel");
    grid->addWidget(fld_Titel, 0, 1);
    fld_DruckerName = new QLabel(MLTranslate("auf") + ' ' + MLTranslate(printerName), this);
    fld_DruckerName->setObjectName("fld_DruckerName");
    grid->addWidget(fld_DruckerName, 1, 1);
    OKButton = new QPushButton(MLTranslate("Abbruch"), this);
    OKButton->setObjectName("OKButton");
    grid->addWidget(OKButton, 2, 1, Qt::AlignHCenter);
    connect(OKButton, &QPushButton::clicked, this, &TPrintBox::OKButtonClick);
    MLTranslateForm(this);
}

void TPrintBox::ShowCopy(int copy, int copies)
{
    // For example, copy 2 of 3 of "Startliste" shows "Startliste (2/3)".
    fld_Titel->setText(QStringLiteral("%1 (%2/%3)").arg(m_jobTitle).arg(copy).arg(copies));
    fld_Titel->repaint();
}

void TPrintBox::OKButtonClick()
{
    // The box closes in any case; only while printing is the abort recorded for Aborted() and
    // confirmed to the user.
    close();
    if (m_printing) {
        m_aborted = true;
        MsgDialog(m_jobTitle, "Ausdruck abgebrochen", MsgDlgType::Information, true, {ModalResult::OK});
    }
}

void ShowAndPaint(QDialog *box)
{
    box->adjustSize();
    // Centres the box on the available area of its own screen, after adjustSize has given it its
    // final size.
    if (QScreen *screen = box->screen())
        box->move(screen->availableGeometry().center() - box->rect().center());
    box->show();
    box->repaint();
}
