/*
 * Dialog for the interface-file export, in which the user picks CSV, fixed width (SSD) or XML, the
 * CSV delimiters, the Excel time option and an output file. The constructor fills the controls
 * from AppCfg and from the grid's InterfaceType, file names and InterfaceToWeb. FormatClick and
 * ShowFormat keep the delimiter controls and the shown file name in step with the chosen format
 * through FileChoice. Only btn_OKClick writes back: it validates the input, stores the choices in
 * AppCfg (which it saves) and in the grid, and accepts, while cancelling leaves both untouched.
 */
#include "reports/InterfaceReport.h"

#include "controls/DWEdit.h"
#include "controls/DialogHelp.h"
#include "controls/MLFormTranslator.h"
#include "controls/WindowUtil.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "reports/RptDocument.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Index of the delimiter combo entry whose character comes from fld_CSVDelimiterChar; it refers to
// the position in DelimiterNames(), from which the combo is filled.
constexpr int OtherDelimiter = 4; // "Anderes": the own character

} // namespace

TInterfaceReportForm::TInterfaceReportForm(QWidget *owner, bool xmlAllowed, TRptDocument &grid)
    : QDialog(owner), m_grid(grid)
{
    setObjectName("TInterfaceReportForm");
    setWindowTitle(MLTranslate("Bericht in ASCII-Schnittstellen-Datei schreiben"));
    setProperty("HelpContext", HelpContext);

    grp_Format = new QGroupBox(MLTranslate("Datei-Format"), this);
    rb_CSV = new QRadioButton(MLTranslate("Spalten mit Trennzeichen (CSV)"), grp_Format);
    rb_CSV->setObjectName("rb_CSV");
    rb_SSD = new QRadioButton(MLTranslate("Spalten mit festen Breiten (SSD)"), grp_Format);
    rb_SSD->setObjectName("rb_SSD");
    rb_XML = new QRadioButton(MLTranslate("XML IOF-Standard"), grp_Format);
    rb_XML->setObjectName("rb_XML");
    lbl_CSVDelimiter = new QLabel(MLTranslate("Trennzeichen"), grp_Format);
    fld_CSVDelimiter = new QComboBox(grp_Format);
    fld_CSVDelimiter->setObjectName("fld_CSVDelimiter");
    lbl_CSVDelimiter->setBuddy(fld_CSVDelimiter);
    fld_CSVDelimiterChar = new QLineEdit(grp_Format);
    fld_CSVDelimiterChar->setObjectName("fld_CSVDelimiterChar");
    fld_CSVDelimiterChar->setMaxLength(1);
    fld_CSVDelimiterChar->setMaximumWidth(30);
    lbl_CSVStringDelimiter = new QLabel(MLTranslate("Text-Begrenzungszeichen"), grp_Format);
    fld_CSVStringDelimiter = new QComboBox(grp_Format);
    fld_CSVStringDelimiter->setObjectName("fld_CSVStringDelimiter");
    lbl_CSVStringDelimiter->setBuddy(fld_CSVStringDelimiter);
    fld_ExcelFormat = new QCheckBox(MLTranslate("Zeiten fuer Excel formatieren"), grp_Format);
    fld_ExcelFormat->setObjectName("fld_ExcelFormat");
    auto *fg = new QGridLayout(grp_Format);
    fg->addWidget(rb_CSV, 0, 0, 1, 3);
    fg->addWidget(lbl_CSVDelimiter, 1, 0);
    fg->addWidget(fld_CSVDelimiter, 1, 1);
    fg->addWidget(fld_CSVDelimiterChar, 1, 2);
    fg->addWidget(lbl_CSVStringDelimiter, 2, 0);
    fg->addWidget(fld_CSVStringDelimiter, 2, 1);
    fg->addWidget(rb_SSD, 3, 0, 1, 3);
    fg->addWidget(rb_XML, 4, 0, 1, 3);
    fg->addWidget(fld_ExcelFormat, 5, 0, 1, 3);

    LayOutOutputFileDialog(this, grp_Format, "fld_InterfaceToWeb", grp_Datei, fld_Dateiname, btn_Dateiname, fld_InterfaceToWeb, btn_OK,
                           btn_Abbrechen, btn_Hilfe);

    // XML can be chosen only when the caller allows it.
    rb_XML->setEnabled(xmlAllowed);
    for (const QString &name : DelimiterNames())
        fld_CSVDelimiter->addItem(MLTranslate(name));
    for (const QString &name : StringDelimiterNames())
        fld_CSVStringDelimiter->addItem(MLTranslate(name));
    const TPXAppCfg &cfg = AppCfg();
    // Stored indexes are clamped to the combo's range, so an out-of-range config value still
    // selects an existing entry, e.g. 7 with five entries selects the last one.
    fld_CSVDelimiter->setCurrentIndex(qBound(0, int(cfg.CSVDelim), fld_CSVDelimiter->count() - 1));
    fld_CSVStringDelimiter->setCurrentIndex(qBound(0, int(cfg.CSVStringDelim), fld_CSVStringDelimiter->count() - 1));
    fld_CSVDelimiterChar->setText(cfg.CSVDelimChar.isNull() ? QString() : QString(cfg.CSVDelimChar));
    fld_ExcelFormat->setChecked(cfg.ExcelFormat);
    fld_InterfaceToWeb->setChecked(m_grid.InterfaceToWeb);
    // Same numbering as checkedType: 1 is SSD, 2 is XML, anything else is CSV; a stored XML type
    // falls back to CSV when XML is not allowed.
    switch (m_grid.InterfaceType) {
    case 1: rb_SSD->setChecked(true); break;
    case 2: (xmlAllowed ? rb_XML : rb_CSV)->setChecked(true); break;
    default: rb_CSV->setChecked(true); break;
    }
    // Caches whether CSV is chosen; ShowFormat and btn_OKClick read this flag rather than the
    // radio button.
    m_delimited = rb_CSV->isChecked();

    for (QRadioButton *b : {rb_CSV, rb_SSD, rb_XML})
        connect(b, &QRadioButton::clicked, this, &TInterfaceReportForm::FormatClick);
    // activated fires only on a choice by the user, so the enabled state that matches the initial
    // index is set by ShowFormat at the end of the constructor.
    connect(fld_CSVDelimiter, &QComboBox::activated, this, &TInterfaceReportForm::EnableDelimiterChar);
    connect(btn_Dateiname, &QToolButton::clicked, this, &TInterfaceReportForm::btn_DateinameClick);
    connect(btn_OK, &QPushButton::clicked, this, &TInterfaceReportForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    ShowFormat();
    MLTranslateForm(this);
    adjustSize();
    CenterForm(this);
}

// Maps the radio buttons to 2 for XML, 1 for SSD and 0 for CSV.
int TInterfaceReportForm::checkedType() const { return rb_XML->isChecked() ? 2 : rb_SSD->isChecked() ? 1 : 0; }

void TInterfaceReportForm::FormatClick()
{
    m_delimited = rb_CSV->isChecked();
    ShowFormat();
}

// Also replaces the file name field with the grid's stored file for the chosen format, so a name
// typed before switching format is discarded.
void TInterfaceReportForm::ShowFormat()
{
    for (QWidget *w : std::initializer_list<QWidget *>{lbl_CSVDelimiter, fld_CSVDelimiter, lbl_CSVStringDelimiter,
                                                       fld_CSVStringDelimiter})
        w->setEnabled(m_delimited);
    EnableDelimiterChar();
    fld_Dateiname->setText(FileChoice().file);
}

void TInterfaceReportForm::EnableDelimiterChar()
{
    // The own character can be typed only for CSV with "Anderes" selected.
    fld_CSVDelimiterChar->setEnabled(m_delimited && fld_CSVDelimiter->currentIndex() == OtherDelimiter);
}

// The grid's stored file for the checked format, together with its default extension and file
// filter; used both for the shown name and for the file picker.
OutputFileChoice TInterfaceReportForm::FileChoice() const
{
    switch (checkedType()) {
    case 2:
        return {m_grid.XMLFile, QStringLiteral("xml"),
                QStringLiteral("ASCII-Schnittstellen-Dateien, XML (*.xml)|*.xml")};
    case 1:
        return {m_grid.SSDFile, QStringLiteral("ssd"),
                QStringLiteral("ASCII-Schnittstellen-Dateien, festes Format (*.ssd)|*.ssd")};
    default:
        return {m_grid.CSVFile, QStringLiteral("csv"),
                QStringLiteral("ASCII-Schnittstellen-Dateien, Trennzeichen (*.csv)|*.csv")};
    }
}

void TInterfaceReportForm::btn_DateinameClick() { ChooseOutputFile(this, fld_Dateiname, FileChoice()); }

void TInterfaceReportForm::btn_OKClick()
{
    // Checked in order: a file name is present, the own delimiter character is present when its
    // field is enabled, then CheckOutputFileName. The first failure focuses the field and returns
    // with the dialog still open.
    if (fld_Dateiname->text().trimmed().isEmpty()) {
        fld_Dateiname->setFocus();
        ShowIncomplete(ControlCaption(fld_Dateiname));
        return;
    }
    if (fld_CSVDelimiterChar->isEnabled() && fld_CSVDelimiterChar->text().trimmed().isEmpty()) {
        fld_CSVDelimiterChar->setFocus();
        ShowIncomplete(ControlCaption(fld_CSVDelimiter));
        return;
    }
    const QString error = CheckOutputFileName(fld_Dateiname->text());
    if (!error.isEmpty()) {
        fld_Dateiname->setFocus();
        ShowError(error);
        return;
    }
    TPXAppCfg &cfg = AppCfg();
    // Delimiter settings are stored only for CSV, and CSVDelimChar only when "Anderes" is
    // selected, so an earlier own character is otherwise kept. at(0) has a character because empty
    // trimmed text was refused above.
    if (m_delimited) {
        cfg.CSVDelim = std::uint8_t(fld_CSVDelimiter->currentIndex());
        if (fld_CSVDelimiter->currentIndex() == OtherDelimiter)
            cfg.CSVDelimChar = fld_CSVDelimiterChar->text().trimmed().at(0);
        cfg.CSVStringDelim = std::uint8_t(fld_CSVStringDelimiter->currentIndex());
    }
    // The type goes into both the config and the grid; the trimmed name replaces only the grid's
    // file for that type, leaving the other two.
    const int type = checkedType();
    cfg.InterfaceFormat = std::uint8_t(type);
    m_grid.InterfaceType = quint8(type);
    cfg.ExcelFormat = fld_ExcelFormat->isChecked();
    const QString name = fld_Dateiname->text().trimmed();
    (type == 2 ? m_grid.XMLFile : type == 1 ? m_grid.SSDFile : m_grid.CSVFile) = name;
    m_grid.InterfaceToWeb = fld_InterfaceToWeb->isChecked();
    // The config is saved before the dialog is accepted.
    cfg.Save();
    accept();
}
