/*
 * Shows the dialog that chooses a label layout. FillList lists the .lmf files of the layout folder
 * by their stored names, with each item's path kept under Qt::UserRole. The chosen file is loaded
 * into the one TLabelLayout held in m_layout, and ShowInfo displays its printer, orientation, grid
 * and sheet and label sizes. "Aendern" edits that same object through the settings dialog. Drucken
 * or OK saves it and puts its file name in LayoutFile.
 */
#include "reports/DWLabelPrintDlg.h"

#include "core/AppCfg.h"
#include "controls/MLFormTranslator.h"
#include "controls/HelpContext.h"
#include "core/MsgBox.h"
#include "reports/DWLabels.h"
#include "reports/LayoutDefDlg.h"
#include "reports/Printers.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPageLayout>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

QString LabelSizeText(const TLabelLayout &layout, int widthPx, int heightPx)
{
    // Pixels are divided by the printer's pixels per millimetre and rounded. For example, 2400 px
    // at 11.81 px/mm gives 203 mm.
    const long w = std::lround(widthPx / layout.PixelsPerMMX);
    const long h = std::lround(heightPx / layout.PixelsPerMMY);
    return QStringLiteral("%1 x %2 ").arg(w).arg(h) + MLTranslate("mm_Millimeter");
}

QString LabelPrinterName()
{
    const QPrinter &printer = ReportPrinter();
    return MLTranslate(ReportPrinterName(printer));
}

TDWLabelPrintDialog::TDWLabelPrintDialog(QWidget *owner, const QString &layoutFile)
    : QDialog(owner), LayoutFile(layoutFile)
{
    setObjectName("TDWLabelPrintDialog");
    setWindowTitle(MLTranslate("Etiketten drucken"));
    setProperty("HelpContext", HelpContext);
    // By default the settings dialog runs modally; tests replace this function to answer it.
    ExecDefDialog = [](TLayoutDefDialog &d) { return d.exec(); };

    lst_Layouts = new QListWidget(this);
    lst_Layouts->setObjectName("lst_Layouts");

    grp_Einstellungen = new QGroupBox(MLTranslate("Einstellungen"), this);
    grp_Einstellungen->setObjectName("grp_Einstellungen");
    auto *g = new QGridLayout(grp_Einstellungen);
    fld_Datei = new QLabel(grp_Einstellungen);
    fld_Drucker = new QLabel(grp_Einstellungen);
    fld_Format = new QLabel(grp_Einstellungen);
    fld_Blatt = new QLabel(grp_Einstellungen);
    fld_Etikett = new QLabel(grp_Einstellungen);
    btn_Aendern = new QToolButton(grp_Einstellungen);
    btn_Aendern->setObjectName("btn_Aendern");
    btn_Aendern->setText(MLTranslate("Ändern"));
    g->addWidget(new QLabel(MLTranslate("Datei"), grp_Einstellungen), 0, 0);
    g->addWidget(fld_Datei, 0, 1);
    g->addWidget(btn_Aendern, 0, 2);
    g->addWidget(new QLabel(MLTranslate("Drucker"), grp_Einstellungen), 1, 0);
    g->addWidget(fld_Drucker, 1, 1, 1, 2);
    g->addWidget(new QLabel(MLTranslate("Format"), grp_Einstellungen), 2, 0);
    g->addWidget(fld_Format, 2, 1, 1, 2);
    g->addWidget(new QLabel(MLTranslate("Ganzes Blatt"), grp_Einstellungen), 3, 0);
    g->addWidget(fld_Blatt, 3, 1, 1, 2);
    g->addWidget(new QLabel(MLTranslate("Ein Etikett"), grp_Einstellungen), 4, 0);
    g->addWidget(fld_Etikett, 4, 1, 1, 2);

    btn_Drucken = new QPushButton(MLTranslate("Drucken"), this);
    btn_Drucken->setObjectName("btn_Drucken");
    btn_Drucken->setDefault(true);
    btn_OK = new QPushButton(MLTranslate("OK"), this);
    btn_OK->setObjectName("btn_OK");
    btn_OK->hide();
    btn_Abbrechen = new QPushButton(MLTranslate("Abbrechen"), this);
    btn_Abbrechen->setObjectName("btn_Abbrechen");
    btn_Hilfe = new QPushButton(MLTranslate("Hilfe"), this);
    btn_Hilfe->setObjectName("btn_Hilfe");
    ConnectHelpButton(btn_Hilfe, HelpContext);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btn_Drucken, btn_OK, btn_Abbrechen, btn_Hilfe})
        buttons->addWidget(b);

    auto *main = new QVBoxLayout(this);
    main->addWidget(lst_Layouts);
    main->addWidget(grp_Einstellungen);
    main->addLayout(buttons);

    connect(btn_Drucken, &QPushButton::clicked, this, &TDWLabelPrintDialog::btn_OKClick);
    connect(btn_OK, &QPushButton::clicked, this, &TDWLabelPrintDialog::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &TDWLabelPrintDialog::reject);
    connect(btn_Aendern, &QToolButton::clicked, this, &TDWLabelPrintDialog::btn_AendernClick);

    // The wait cursor covers reading the name of every layout file and loading the given one.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    FillList();
    // If loading fails, TLabelLayout::Load clears FileName, so no row matches and the settings
    // group stays hidden.
    m_layout = std::make_unique<TLabelLayout>(layoutFile);
    int selected = -1;
    // The comparison ignores case, and the last matching row wins.
    if (!m_layout->FileName.isEmpty())
        for (int i = 0; i < lst_Layouts->count(); ++i)
            if (lst_Layouts->item(i)->data(Qt::UserRole).toString().compare(m_layout->FileName, Qt::CaseInsensitive) == 0)
                selected = i;
    // The row is set before currentRowChanged is connected below, so this first choice does not
    // run ListClick and load the file a second time.
    lst_Layouts->setCurrentRow(selected);
    grp_Einstellungen->setVisible(selected >= 0);
    if (selected >= 0)
        ShowInfo();
    QApplication::restoreOverrideCursor();
    // Choosing by mouse or by keyboard alike.
    connect(lst_Layouts, &QListWidget::currentRowChanged, this, &TDWLabelPrintDialog::ListClick);

    MLTranslateForm(this);
    adjustSize();
    // The dialog is centred over the active window, else over its owner, else on its screen.
    QWidget *over = QApplication::activeWindow() ? QApplication::activeWindow() : owner;
    if (over)
        move(over->geometry().center() - rect().center());
    else if (screen())
        move(screen()->availableGeometry().center() - rect().center());
}

TDWLabelPrintDialog::~TDWLabelPrintDialog() = default;

void TDWLabelPrintDialog::SetupMode()
{
    btn_Drucken->hide();
    btn_OK->show();
    btn_OK->setDefault(true);
}

void TDWLabelPrintDialog::FillList()
{
    struct Entry
    {
        QString name, path;
    };
    std::vector<Entry> entries;
    const QDir dir(AppCfg().LayoutDir);
    // Hidden and system files are listed as well; only readable ones are taken.
    const QFileInfoList files =
        dir.entryInfoList({QStringLiteral("*.lmf")}, QDir::Files | QDir::Hidden | QDir::System | QDir::Readable);
    for (const QFileInfo &f : files)
        entries.push_back({ReadLabelLayoutName(f.absoluteFilePath()), f.absoluteFilePath()});
    // The stable sort ignores case and keeps directory order for layouts with equal names.
    std::stable_sort(entries.begin(), entries.end(), [](const Entry &a, const Entry &b) {
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    lst_Layouts->clear();
    for (const Entry &e : entries) {
        auto *item = new QListWidgetItem(e.name, lst_Layouts);
        item->setData(Qt::UserRole, e.path);
    }
}

void TDWLabelPrintDialog::SelectRow(int row)
{
    lst_Layouts->setCurrentRow(row);
    // With no row, the selection and the current item are also cleared, so no layout stays marked.
    if (row < 0) {
        lst_Layouts->clearSelection();
        lst_Layouts->setCurrentItem(nullptr);
    }
    grp_Einstellungen->setVisible(row >= 0);
    if (row >= 0)
        ShowInfo();
}

void TDWLabelPrintDialog::ListClick()
{
    const int row = lst_Layouts->currentRow();
    // The row is -1 when SelectRow(-1) clears the list's current row. That change calls back in
    // here and ends at this check.
    if (row < 0)
        return;
    const QString path = lst_Layouts->item(row)->data(Qt::UserRole).toString();
    // If the file has vanished since the list was filled, FileName is cleared so that btn_OKClick
    // refuses it.
    if (!QFileInfo::exists(path)) {
        m_layout->FileName.clear();
        SelectRow(-1);
        return;
    }
    if (!m_layout->Load(path)) {
        // A file with an unreadable field line or a sheet without a row or a
        // column has no labels to print on.
        ShowError("Das Layout konnte nicht geladen werden.");
        SelectRow(-1);
        return;
    }
    SelectRow(row);
}

void TDWLabelPrintDialog::ShowInfo()
{
    const TLabelLayout &l = *m_layout;
    fld_Datei->setText(QFileInfo(l.FileName).fileName());
    fld_Drucker->setText(LabelPrinterName());
    const bool landscape = ReportPrinter().pageLayout().orientation() == QPageLayout::Landscape;
    fld_Format->setText(MLTranslate(landscape ? QStringLiteral("Quer") : QStringLiteral("Hoch"))
                        + QStringLiteral("  %1 x %2").arg(l.Rows).arg(l.Cols));
    fld_Blatt->setText(LabelSizeText(l, l.PrintWidth, l.PrintHeight));
    fld_Etikett->setText(LabelSizeText(l, l.LabelWidth, l.LabelHeight));
}

void TDWLabelPrintDialog::btn_AendernClick()
{
    if (lst_Layouts->currentRow() < 0)
        return;
    // If the settings dialog is cancelled, the layout is loaded again from this file. This undoes
    // any changes the dialog made to the shared layout object.
    const QString file = m_layout->FileName;
    {
        // The block destroys the settings dialog before ShowInfo shows the possibly changed sizes.
        TLayoutDefDialog dialog(this, *m_layout);
        if (ExecDefDialog(dialog) != QDialog::Accepted)
            m_layout->Load(file);
    }
    ShowInfo();
}

void TDWLabelPrintDialog::btn_OKClick()
{
    (btn_OK->isVisible() ? btn_OK : btn_Drucken)->setFocus();
    // FileName is empty after a failed load, even when a row is still current.
    if (lst_Layouts->currentRow() < 0 || m_layout->FileName.isEmpty()) {
        ShowError("Bitte wählen Sie ein existierendes Layout aus der Liste.");
        lst_Layouts->setFocus();
        return;
    }
    // Saving before accepting keeps the edits made through "Aendern". Save can change the file's
    // extension to .lmf, so LayoutFile is read afterwards.
    m_layout->Save();
    LayoutFile = m_layout->FileName;
    accept();
}

// Cancelling ends with result 2 instead of QDialog::Rejected.
void TDWLabelPrintDialog::reject() { done(2); }
