/*
 * Edits a report document's print settings in a modal dialog: printer, copies, four margins and
 * page separation. ShowPrinter applies the document's printer name and orientation to the shared
 * ReportPrinter object and shows the resulting paper size and orientation. ShowValues copies the
 * other settings into the fields. Choosing a printer, in the list or in the system print dialog,
 * writes to the document at once, so a cancel does not undo it. btn_OKClick writes the fields back
 * only after CheckValues passes, then accepts.
 */
#include "reports/DWPrintDlg.h"

#include "controls/DWEdit.h"
#include "controls/MLFormTranslator.h"
#include "controls/HelpContext.h"
#include "core/MsgBox.h"
#include "controls/WindowUtil.h"
#include "reports/Printers.h"
#include "reports/RptDocument.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <cmath>

namespace {

// digits is passed as the typing limit: 2 for copies, 3 for margins.
TDWIntegerEdit *numberEdit(QWidget *parent, const char *name, int digits)
{
    auto *e = new TDWIntegerEdit(parent);
    e->setObjectName(name);
    e->SetShowNull(true);
    e->setTypingLimit(digits);
    e->setMaximumWidth(60);
    return e;
}

} // namespace

TDWPrintDialog::TDWPrintDialog(QWidget *owner, TRptDocument &grid)
    : QDialog(owner), m_grid(grid)
{
    setObjectName("TDWPrintDialog");
    setWindowTitle(MLTranslate("Bericht drucken"));
    setProperty("HelpContext", HelpContext);

    auto *printerBox = new QGroupBox(MLTranslate("Drucker"), this);
    auto *pg = new QGridLayout(printerBox);
    fld_Druckername = new QComboBox(printerBox);
    fld_Druckername->setObjectName("fld_Druckername");
    // Items show the translated name but carry the untranslated one as data. ShowPrinter looks up
    // that data and fld_DruckernameChange reads it.
    for (const QString &name : ReportPrinterNames())
        fld_Druckername->addItem(MLTranslate(name), name);
    btn_Druckereinstellen = new QToolButton(printerBox);
    btn_Druckereinstellen->setObjectName("btn_Druckereinstellen");
    btn_Druckereinstellen->setText(QStringLiteral("..."));
    btn_Druckereinstellen->setToolTip(MLTranslate("Ändern"));
    fld_Size = new QLabel(printerBox);
    fld_Size->setObjectName("fld_Size");
    fld_Orientation = new QLabel(printerBox);
    fld_Orientation->setObjectName("fld_Orientation");
    pg->addWidget(fld_Druckername, 0, 0, 1, 2);
    pg->addWidget(btn_Druckereinstellen, 0, 2);
    pg->addWidget(new QLabel(MLTranslate("Blattgröße"), printerBox), 1, 0);
    pg->addWidget(fld_Size, 1, 1);
    pg->addWidget(new QLabel(MLTranslate("Format"), printerBox), 2, 0);
    pg->addWidget(fld_Orientation, 2, 1);

    auto *pageBox = new QGroupBox(MLTranslate("Seiteneinstellungen"), this);
    auto *sg = new QGridLayout(pageBox);
    fld_DrKopien = numberEdit(pageBox, "fld_DrKopien", 2);
    fld_DrORand = numberEdit(pageBox, "fld_DrORand", 3);
    fld_DrURand = numberEdit(pageBox, "fld_DrURand", 3);
    fld_DrLRand = numberEdit(pageBox, "fld_DrLRand", 3);
    fld_DrRRand = numberEdit(pageBox, "fld_DrRRand", 3);
    fld_DrSeitenTrennen = new QCheckBox(MLTranslate("Seiten trennen"), pageBox);
    fld_DrSeitenTrennen->setObjectName("fld_DrSeitenTrennen");
    sg->addWidget(new QLabel(MLTranslate("Kopien:"), pageBox), 0, 0);
    sg->addWidget(fld_DrKopien, 0, 1);
    sg->addWidget(new QLabel(MLTranslate("Ränder in mm"), pageBox), 1, 0, 1, 3);
    // Top and bottom above each other, left and right beside them.
    sg->addWidget(fld_DrORand, 2, 1);
    sg->addWidget(fld_DrLRand, 3, 0);
    sg->addWidget(fld_DrRRand, 3, 2);
    sg->addWidget(fld_DrURand, 4, 1);
    sg->addWidget(fld_DrSeitenTrennen, 5, 0, 1, 3);

    btn_OK = new QPushButton(MLTranslate("Drucken"), this);
    btn_OK->setObjectName("btn_OK");
    btn_OK->setDefault(true);
    btn_OK2 = new QPushButton(MLTranslate("OK"), this);
    btn_OK2->setObjectName("btn_OK2");
    btn_OK2->hide();
    btn_Abbruch = new QPushButton(MLTranslate("Abbrechen"), this);
    btn_Abbruch->setObjectName("btn_Abbruch");
    btn_Hilfe = new QPushButton(MLTranslate("Hilfe"), this);
    btn_Hilfe->setObjectName("btn_Hilfe");
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btn_OK, btn_OK2, btn_Abbruch, btn_Hilfe})
        buttons->addWidget(b);

    auto *main = new QVBoxLayout(this);
    main->addWidget(printerBox);
    main->addWidget(pageBox);
    main->addLayout(buttons);

    connect(btn_OK, &QPushButton::clicked, this, &TDWPrintDialog::btn_OKClick);
    connect(btn_OK2, &QPushButton::clicked, this, &TDWPrintDialog::btn_OKClick);
    connect(btn_Abbruch, &QPushButton::clicked, this, &QDialog::reject);
    connect(btn_Druckereinstellen, &QToolButton::clicked, this, &TDWPrintDialog::btn_DruckereinstellenClick);
    // activated fires only on a user's choice, so the setCurrentIndex in ShowPrinter does not call
    // back into fld_DruckernameChange.
    connect(fld_Druckername, &QComboBox::activated, this, &TDWPrintDialog::fld_DruckernameChange);
    ConnectHelpButton(btn_Hilfe, HelpContext);

    // Both fill the fields before MLTranslateForm and adjustSize run, so the dialog's size fits
    // the values shown.
    ShowPrinter();
    ShowValues();

    // Translated and centred over the active window (the main window when there is none).
    MLTranslateForm(this);
    adjustSize();
    CenterForm(this);
}

// Each call reapplies the document's printer and orientation to the shared printer. It then
// selects the list item whose data matches the printer's name; when findData finds none, index -1
// leaves no item selected.
void TDWPrintDialog::ShowPrinter()
{
    QPrinter &printer = ReportPrinter();
    SelectReportPrinter(printer, m_grid.PrinterName, m_grid.Orientation);
    fld_Druckername->setCurrentIndex(fld_Druckername->findData(ReportPrinterName(printer)));
    fld_Size->clear();
    // The size stays blank when no printer is available; the orientation is still shown.
    if (PrinterAvailable(printer)) {
        // The sheet, not what the printer can print on: A4 is 210 x 297.
        const QRectF mm = printer.paperRect(QPrinter::Millimeter);
        // Sides are rounded to whole millimetres, so a sheet of 215.9 by 279.4 shows as 216 x 279.
        fld_Size->setText(QStringLiteral("%1 x %2 ").arg(std::lround(mm.width())).arg(std::lround(mm.height()))
                          + MLTranslate("mm_Millimeter"));
    }
    fld_Orientation->setText(MLTranslate(printer.pageLayout().orientation() == QPageLayout::Landscape ? "Quer" : "Hoch"));
}

// The document keeps margins at ten times the millimetres shown. Integer division turns a stored
// 125 into 12, which btn_OKClick saves back as 120.
void TDWPrintDialog::ShowValues()
{
    fld_DrSeitenTrennen->setChecked(m_grid.SeparatePages);
    fld_DrKopien->SetValue(m_grid.Copies);
    fld_DrORand->SetValue(m_grid.MarginTop / 10);
    fld_DrLRand->SetValue(m_grid.MarginLeft / 10);
    fld_DrRRand->SetValue(m_grid.MarginRight / 10);
    fld_DrURand->SetValue(m_grid.MarginBottom / 10);
}

void TDWPrintDialog::fld_DruckernameChange()
{
    m_grid.PrinterName = fld_Druckername->currentData().toString();
    ShowPrinter();
}

// On accept the document takes the printer's name and orientation (1 landscape, 0 otherwise).
// ShowPrinter then runs after either outcome and reapplies the document's values.
void TDWPrintDialog::btn_DruckereinstellenClick()
{
    QPrinter &printer = ReportPrinter();
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted) {
        m_grid.PrinterName = ReportPrinterName(printer);
        m_grid.Orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    }
    ShowPrinter();
}

// Stops at the first refusal: each field's own Validate, then copies must not be 0, then each
// margin must stay below 256. The largest margin accepted is therefore 255 mm, stored as 2550.
bool TDWPrintDialog::CheckValues()
{
    for (TDWIntegerEdit *e : {fld_DrKopien, fld_DrORand, fld_DrLRand, fld_DrRRand, fld_DrURand})
        if (!e->Validate()) {
            e->setFocus();
            return false;
        }
    if (fld_DrKopien->Value() == 0) {
        fld_DrKopien->setFocus();
        ShowError("Wert nicht im erlaubten Bereich");
        return false;
    }
    for (TDWIntegerEdit *e : {fld_DrORand, fld_DrLRand, fld_DrRRand, fld_DrURand})
        if (e->Value() >= 256) {
            e->setFocus();
            ShowError("Es ist maximal ein Rand von 255 mm erlaubt.");
            return false;
        }
    return true;
}

// Focus goes to whichever OK button is visible before the fields are checked; on a refusal it ends
// on the refused field and the dialog stays open.
void TDWPrintDialog::btn_OKClick()
{
    (btn_OK2->isVisible() ? btn_OK2 : btn_OK)->setFocus();
    if (!CheckValues())
        return;
    QPrinter &printer = ReportPrinter();
    m_grid.SeparatePages = fld_DrSeitenTrennen->isChecked();
    m_grid.Copies = fld_DrKopien->Value();
    m_grid.MarginTop = fld_DrORand->Value() * 10;
    m_grid.MarginLeft = fld_DrLRand->Value() * 10;
    m_grid.MarginRight = fld_DrRRand->Value() * 10;
    m_grid.MarginBottom = fld_DrURand->Value() * 10;
    // Orientation and name come from the shared printer as ShowPrinter last selected it, not from
    // the list.
    m_grid.Orientation = printer.pageLayout().orientation() == QPageLayout::Landscape ? 1 : 0;
    m_grid.PrinterName = ReportPrinterName(printer);
    accept();
}
