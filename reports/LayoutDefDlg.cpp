/*
 * Edits a label layout's sheet settings in place. The constructor builds the form, fills it from
 * the layout and only then connects the handlers, so loading the values fires none of them.
 * Leaving a number field, switching orientation or picking a printer writes straight into the
 * layout, and ShowSizes then redraws the sheet and label sizes. The font and printer buttons
 * change the layout only when their dialogs give a result. OK re-reads every number field, checks
 * the entries, and stores the name and file version; cancel ends with result 2.
 */
#include "reports/LayoutDefDlg.h"

#include "controls/WindowUtil.h"
#include "controls/SettingsCombos.h"
#include "core/AppCfg.h"
#include "controls/DWEdit.h"
#include "controls/MLFormTranslator.h"
#include "controls/HelpContext.h"
#include "core/MsgBox.h"
#include "reports/DWLabelPrintDlg.h"
#include "reports/DWLabels.h"
#include "reports/Printers.h"

#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// Rows and columns get a typing limit of two digits and margins four; each field is at most 60
// pixels wide.
TDWIntegerEdit *numberEdit(QWidget *parent, const char *name, int digits, bool showNull)
{
    auto *e = new TDWIntegerEdit(parent);
    e->setObjectName(name);
    e->SetShowNull(showNull);
    e->setTypingLimit(digits);
    e->setMaximumWidth(60);
    return e;
}
} // namespace

TLayoutDefDialog::TLayoutDefDialog(QWidget *owner, TLabelLayout &layout)
    : QDialog(owner), m_layout(layout)
{
    setObjectName("TLayoutDefDialog");
    setWindowTitle(MLTranslate("Etiketten-Einstellungen"));
    setProperty("HelpContext", HelpContext);

    fld_Name = new QLineEdit(this);
    fld_Name->setObjectName("fld_Name");
    fld_Drucker = new QLineEdit(this);
    fld_Drucker->setObjectName("fld_Drucker");
    fld_Drucker->setReadOnly(true);
    btn_Drucker = new QPushButton(MLTranslate("Drucker auswählen"), this);
    fld_Schrift = new QLineEdit(this);
    fld_Schrift->setObjectName("fld_Schrift");
    fld_Schrift->setReadOnly(true);
    btn_Schrift = new QPushButton(MLTranslate("Schriftart auswählen"), this);
    cmb_Format = new QComboBox(this);
    cmb_Format->setObjectName("cmb_Format");
    cmb_Format->addItems({MLTranslate("Hoch"), MLTranslate("Quer")});
    fld_Reihen = numberEdit(this, "fld_Reihen", 2, false);
    fld_Spalten = numberEdit(this, "fld_Spalten", 2, false);
    fld_ORand = numberEdit(this, "fld_ORand", 4, true);
    fld_LRand = numberEdit(this, "fld_LRand", 4, true);
    fld_RRand = numberEdit(this, "fld_RRand", 4, true);
    fld_URand = numberEdit(this, "fld_URand", 4, true);
    cmb_Version = new QComboBox(this);
    cmb_Version->setObjectName("cmb_Version");
    cmb_Version->addItems({MLTranslate("Dornwick V.9.7 und früher"), MLTranslate("Dornwick V.9.8 und später")});

    auto *g = new QGridLayout;
    int r = 0;
    // Gives a translated label whose buddy is the field, so its mnemonic moves focus there; only
    // name, rows and columns use it.
    const auto label = [this](const char *text, QWidget *buddy) {
        auto *l = new QLabel(MLTranslate(text), this);
        l->setBuddy(buddy);
        return l;
    };
    g->addWidget(label("Name", fld_Name), r, 0);
    g->addWidget(fld_Name, r++, 1, 1, 2);
    g->addWidget(new QLabel(MLTranslate("Drucker"), this), r, 0);
    g->addWidget(fld_Drucker, r, 1);
    g->addWidget(btn_Drucker, r++, 2);
    g->addWidget(new QLabel(MLTranslate("Vorgabe-Schriftart"), this), r, 0);
    g->addWidget(fld_Schrift, r, 1);
    g->addWidget(btn_Schrift, r++, 2);
    g->addWidget(new QLabel(MLTranslate("Papier-Format"), this), r, 0);
    g->addWidget(cmb_Format, r++, 1);
    g->addWidget(label("Reihen", fld_Reihen), r, 0);
    g->addWidget(fld_Reihen, r++, 1);
    g->addWidget(label("Spalten", fld_Spalten), r, 0);
    g->addWidget(fld_Spalten, r++, 1);

    auto *margins = new QGroupBox(MLTranslate("Ränder in mm (Seite)"), this);
    auto *mg = new QGridLayout(margins);
    // The four margins sit where they lie on the sheet, without labels.
    fld_ORand->setAccessibleName(MLTranslate("Rand oben"));
    fld_LRand->setAccessibleName(MLTranslate("Rand links"));
    fld_RRand->setAccessibleName(MLTranslate("Rand rechts"));
    fld_URand->setAccessibleName(MLTranslate("Rand unten"));
    // Top in row 0, left and right in row 1 at columns 0 and 2, bottom in row 2; the middle cell
    // stays empty.
    mg->addWidget(fld_ORand, 0, 1);
    mg->addWidget(fld_LRand, 1, 0);
    mg->addWidget(fld_RRand, 1, 2);
    mg->addWidget(fld_URand, 2, 1);

    auto *sizes = new QGroupBox(MLTranslate("Abmessungen"), this);
    auto *sg = new QGridLayout(sizes);
    fld_Blatt = new QLabel(sizes);
    fld_Etikett = new QLabel(sizes);
    sg->addWidget(new QLabel(MLTranslate("Ganzes Blatt"), sizes), 0, 0);
    sg->addWidget(fld_Blatt, 0, 1);
    sg->addWidget(new QLabel(MLTranslate("Ein Etikett"), sizes), 1, 0);
    sg->addWidget(fld_Etikett, 1, 1);

    auto *version = new QHBoxLayout;
    version->addWidget(new QLabel(MLTranslate("LMF-Version"), this));
    version->addWidget(cmb_Version);

    btn_OK = new QPushButton(MLTranslate("OK"), this);
    btn_OK->setObjectName("btn_OK");
    btn_OK->setDefault(true);
    btn_Abbrechen = new QPushButton(MLTranslate("Abbrechen"), this);
    btn_Hilfe = new QPushButton(MLTranslate("Hilfe"), this);
    ConnectHelpButton(btn_Hilfe, HelpContext);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    for (QPushButton *b : {btn_OK, btn_Abbrechen, btn_Hilfe})
        buttons->addWidget(b);

    auto *main = new QVBoxLayout(this);
    main->addLayout(g);
    main->addWidget(margins);
    main->addLayout(version);
    main->addWidget(sizes);
    main->addLayout(buttons);

    fld_Name->setText(m_layout.Name);
    // Orientation 1 shows the second entry and any other stored value shows the first;
    // OrientationChange writes back only 0 or 1.
    cmb_Format->setCurrentIndex(m_layout.Orientation == 1 ? 1 : 0);
    fld_Reihen->SetValue(m_layout.Rows);
    fld_Spalten->SetValue(m_layout.Cols);
    fld_ORand->SetValue(m_layout.OR);
    fld_LRand->SetValue(m_layout.LR);
    fld_RRand->SetValue(m_layout.RR);
    fld_URand->SetValue(m_layout.UR);
    // IsV98 picks the second entry; btn_OKClick writes "V98" or "V97" from the same index, so a
    // layout that is not V98 is stored as "V97" on OK.
    cmb_Version->setCurrentIndex(m_layout.IsV98() ? 1 : 0);
    ShowPrinter();
    ShowFont();
    ShowSizes();

    // Each lambda passes its own field, so one handler serves all six.
    for (TDWIntegerEdit *e : {fld_Reihen, fld_Spalten, fld_ORand, fld_LRand, fld_RRand, fld_URand})
        connect(e, &QLineEdit::editingFinished, this, [this, e] { NumberFieldExit(e); });
    connect(cmb_Format, &QComboBox::currentIndexChanged, this, &TLayoutDefDialog::OrientationChange);
    connect(btn_Drucker, &QPushButton::clicked, this, &TLayoutDefDialog::btn_DruckerClick);
    connect(btn_Schrift, &QPushButton::clicked, this, &TLayoutDefDialog::btn_SchriftClick);
    connect(btn_OK, &QPushButton::clicked, this, &TLayoutDefDialog::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &TLayoutDefDialog::reject);

    MLTranslateForm(this);
}

void TLayoutDefDialog::ShowPrinter() { fld_Drucker->setText(LabelPrinterName()); }

void TLayoutDefDialog::ShowFont()
{
    // Shows, for example, "Arial, 10 Pt": only the name and size, not bold or italic.
    fld_Schrift->setText(m_layout.DefaultFont.name + QStringLiteral(", ") + QString::number(m_layout.DefaultFont.size)
                         + QLatin1Char(' ') + MLTranslate("Pt"));
}

void TLayoutDefDialog::ShowSizes()
{
    // Reads the printable area and one label's size from the layout, so callers update the layout
    // first (CalcMetrics, SelectPrinter) and call this afterwards.
    fld_Blatt->setText(LabelSizeText(m_layout, m_layout.PrintWidth, m_layout.PrintHeight));
    fld_Etikett->setText(LabelSizeText(m_layout, m_layout.LabelWidth, m_layout.LabelHeight));
}

void TLayoutDefDialog::NumberFieldExit(TDWIntegerEdit *field)
{
    bool ok = false;
    // Text that is not a number, such as an empty field, leaves the layout as it was and skips the
    // recalculation.
    const int n = field->text().trimmed().toInt(&ok);
    if (!ok)
        return;
    // Rows and columns outside 1..255 are ignored, which also keeps the quint8 cast from wrapping:
    // typing 0 keeps the old count. Margins take any integer that was read.
    if (field == fld_Reihen || field == fld_Spalten) {
        // A sheet needs at least one row and one column; OK says so.
        if (n < 1 || n > 255)
            return;
        (field == fld_Reihen ? m_layout.Rows : m_layout.Cols) = quint8(n);
    } else if (field == fld_ORand) {
        m_layout.OR = n;
    } else if (field == fld_LRand) {
        m_layout.LR = n;
    } else if (field == fld_RRand) {
        m_layout.RR = n;
    } else if (field == fld_URand) {
        m_layout.UR = n;
    }
    // Recomputes the layout after each accepted value, so ShowSizes reads current sizes.
    m_layout.CalcMetrics();
    ShowSizes();
}

void TLayoutDefDialog::OrientationChange()
{
    // Index 1 stores orientation 1 and anything else stores 0; SelectPrinter runs before
    // ShowSizes, so the sizes shown reflect the new orientation.
    m_layout.Orientation = quint8(cmb_Format->currentIndex() == 1 ? 1 : 0);
    m_layout.SelectPrinter();
    ShowSizes();
}

void TLayoutDefDialog::btn_DruckerClick()
{
    // The dialog edits the program's shared printer, the same object reports print on. The
    // printer's state is read afterwards whether the dialog was accepted or not.
    QPrinter &printer = ReportPrinter();
    QPrintDialog dialog(&printer, this);
    dialog.exec();
    // Only a native printer's name is taken; with PDF output the layout keeps its stored printer
    // name.
    if (printer.outputFormat() == QPrinter::NativeFormat)
        m_layout.PrinterName = printer.printerName();
    ShowPrinter();
    m_layout.SelectPrinter();
    ShowSizes();
}

void TLayoutDefDialog::btn_SchriftClick()
{
    // Builds a QFont from the stored font so that the font dialog opens on it; when EditFont
    // returns false, nothing changes.
    QFont font(m_layout.DefaultFont.name);
    font.setPointSize(m_layout.DefaultFont.size);
    font.setBold(m_layout.DefaultFont.bold);
    font.setItalic(m_layout.DefaultFont.italic);
    font.setUnderline(m_layout.DefaultFont.underline);
    font.setStrikeOut(m_layout.DefaultFont.strikeOut);
    if (!EditFont(font))
        return;
    // Starts from a copy of the stored font so that any other RptFont fields survive. A font set
    // in pixels reports pointSize -1, and then the old size is kept.
    RptFont chosen = m_layout.DefaultFont;
    chosen.name = font.family();
    chosen.size = font.pointSize() > 0 ? font.pointSize() : chosen.size;
    chosen.bold = font.bold();
    chosen.italic = font.italic();
    chosen.underline = font.underline();
    chosen.strikeOut = font.strikeOut();
    m_layout.DefaultFont = chosen;
    ShowFont();
}

void TLayoutDefDialog::btn_OKClick()
{
    // Moving focus to OK ends editing in the current field. The loop below takes all six numbers
    // into the layout anyway, so a value that was typed but not yet left is not lost.
    btn_OK->setFocus();
    for (TDWIntegerEdit *e : {fld_Reihen, fld_Spalten, fld_ORand, fld_LRand, fld_RRand, fld_URand})
        NumberFieldExit(e);
    // The name and all six numbers must be filled in; the first empty one is named in the message
    // and gets focus.
    const QList<QLineEdit *> required = {fld_Name, fld_Reihen, fld_Spalten, fld_ORand, fld_LRand, fld_RRand, fld_URand};
    for (QLineEdit *e : required)
        if (e->text().trimmed().isEmpty()) {
            ShowIncomplete(ControlCaption(e));
            e->setFocus();
            return;
        }
    // A value that NumberFieldExit ignored stays in its field. For example, Spalten "0" passes the
    // empty check but fails here, so OK never closes with a count below 1.
    for (TDWIntegerEdit *e : {fld_Reihen, fld_Spalten}) {
        bool ok = false;
        const int n = e->text().trimmed().toInt(&ok);
        if (!ok || n < 1) {
            ShowError("Wert nicht im erlaubten Bereich");
            e->setFocus();
            return;
        }
    }
    // Only the name and version are stored here; everything else went into the layout while
    // editing.
    m_layout.Name = fld_Name->text();
    m_layout.Ver = cmb_Version->currentIndex() == 1 ? QStringLiteral("V98") : QStringLiteral("V97");
    accept();
}

// Ends with 2 instead of QDialog::Rejected (0); Escape and the title-bar close also end up here,
// since both call reject().
void TLayoutDefDialog::reject() { done(2); }
