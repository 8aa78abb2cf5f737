/*
 * Publishes a report as an HTML or text file and holds file helpers that other output dialogs
 * share. TPublishReportForm keeps the chosen kind in m_asHTML. ShowFormat fills the form from the
 * report's stored settings for that kind, and FileChoice gives the stored file, suffix and filter
 * to the file chooser. OK checks the name with CheckOutputFileName before writing the choices back
 * into the report's settings. A cancelled dialog leaves the report as it was.
 */
#include "reports/PublishReport.h"

#include "controls/DWEdit.h"
#include "controls/DialogHelp.h"
#include "controls/MLFormTranslator.h"
#include "controls/WindowUtil.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "reports/RptDocument.h"

#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

// Turns a stored filter such as "Description (*.a,*.b)|*.a;*.b" into Qt's form: the text before
// the bar loses its bracket, and the patterns after it are separated by spaces. "Internet WWW
// Seiten (*.html,*.htm)|*.html;*.htm" becomes "Internet WWW Seiten (*.html *.htm)"; a filter
// without a bar comes back unchanged.
QString QtFileFilter(const QString &storedFilter)
{
    const int bar = storedFilter.indexOf('|');
    if (bar < 0)
        return storedFilter;
    QString description = storedFilter.left(bar).trimmed();
    const int paren = description.indexOf('(');
    if (paren >= 0)
        description = description.left(paren).trimmed();
    QString patterns = storedFilter.mid(bar + 1);
    patterns.replace(';', ' ');
    return QStringLiteral("%1 (%2)").arg(description, patterns.trimmed());
}

QString CheckOutputFileName(const QString &fileName)
{
    // Returns an error text, or an empty string when the name can be used; only the folder is
    // checked, not whether the file exists.
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return MLTranslate(QStringLiteral("unvollstaendige Eingabe")) + QStringLiteral(": ") + MLTranslate("Datei");
    // A name without '/' has no folder and is refused. "/a.txt" checks the root folder, and
    // "/tmp/a.txt" checks "/tmp".
    const int slash = name.lastIndexOf('/');
    if (slash < 0)
        return QStringLiteral("Ordner nicht gefunden");
    const QString folder = slash == 0 ? QStringLiteral("/") : name.left(slash);
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Ordner nicht gefunden");
    return {};
}

// Adds the file group and the OK, Abbrechen and Hilfe row below the caller's format box, and hands
// the new widgets back through the references. toWebName names the upload box, so each dialog
// keeps its own object name.
void LayOutOutputFileDialog(QDialog *dialog, QGroupBox *format, const char *toWebName, QGroupBox *&fileGroup,
                            TDWEdit *&fileName, QToolButton *&chooseFile, QCheckBox *&toWeb, QPushButton *&ok,
                            QPushButton *&cancel, QPushButton *&help)
{
    fileGroup = new QGroupBox(MLTranslate("Datei"), dialog);
    fileName = new TDWEdit(fileGroup);
    fileName->setObjectName("fld_Dateiname");
    fileName->setMinimumWidth(320);
    chooseFile = new QToolButton(fileGroup);
    chooseFile->setObjectName("btn_Dateiname");
    chooseFile->setText(QStringLiteral("..."));
    chooseFile->setToolTip(MLTranslate("Klicken Sie hier, um die Datei auszuwaehlen"));
    toWeb = new QCheckBox(MLTranslate("Dateien ins Internet hochladen"), fileGroup);
    toWeb->setObjectName(QLatin1String(toWebName));
    auto *dg = new QGridLayout(fileGroup);
    dg->addWidget(fileName, 0, 0);
    dg->addWidget(chooseFile, 0, 1);
    dg->addWidget(toWeb, 1, 0, 1, 2);

    auto *buttons = MakeOkCancelHelpRow(dialog, ok, cancel, help);
    ok->setObjectName("btn_OK");
    cancel->setObjectName("btn_Abbrechen");
    help->setObjectName("btn_Hilfe");
    auto *main = new QVBoxLayout(dialog);
    main->addWidget(format);
    main->addWidget(fileGroup);
    main->addLayout(buttons);
}

void ChooseOutputFile(QWidget *owner, TDWEdit *field, const OutputFileChoice &choice)
{
    QFileDialog dialog(owner, MLTranslate("Ausgabedatei auswaehlen"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtFileFilter(MLTranslate(choice.filter)));
    dialog.setDefaultSuffix(choice.extension);
    // With a stored file, the chooser opens in that file's folder with its name preselected;
    // without one, no folder is set.
    const QFileInfo stored(choice.file);
    if (!choice.file.isEmpty()) {
        dialog.setDirectory(stored.absolutePath());
        dialog.selectFile(stored.fileName());
    }
    // The field changes only when a file was chosen.
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        field->setText(dialog.selectedFiles().constFirst());
}

TPublishReportForm::TPublishReportForm(QWidget *owner, TRptDocument &grid)
    : QDialog(owner), m_grid(grid)
{
    setObjectName("TPublishReportForm");
    setWindowTitle(MLTranslate("Bericht publizieren"));
    setProperty("HelpContext", HelpContext);
    setWindowFlag(Qt::WindowStaysOnTopHint);

    grp_Format = new QGroupBox(MLTranslate("Datei-Format"), this);
    rb_HTM = new QRadioButton(MLTranslate("HTML-Datei (WWW)"), grp_Format);
    rb_HTM->setObjectName("rb_HTM");
    rb_TXT = new QRadioButton(MLTranslate("TXT-Datei (universell)"), grp_Format);
    rb_TXT->setObjectName("rb_TXT");
    fld_SeitenTrennen = new QCheckBox(MLTranslate("Seiten trennen"), grp_Format);
    fld_SeitenTrennen->setObjectName("fld_SeitenTrennen");
    auto *fg = new QGridLayout(grp_Format);
    fg->addWidget(rb_HTM, 0, 0);
    fg->addWidget(fld_SeitenTrennen, 0, 1);
    fg->addWidget(rb_TXT, 1, 0);

    LayOutOutputFileDialog(this, grp_Format, "fld_PublishToWeb", grp_Datei, fld_Dateiname, btn_Dateiname, fld_PublishToWeb, btn_OK,
                           btn_Abbrechen, btn_Hilfe);

    connect(rb_HTM, &QRadioButton::clicked, this, &TPublishReportForm::rb_HTMClick);
    connect(rb_TXT, &QRadioButton::clicked, this, &TPublishReportForm::rb_TXTClick);
    connect(btn_Dateiname, &QToolButton::clicked, this, &TPublishReportForm::btn_DateinameClick);
    connect(btn_OK, &QPushButton::clicked, this, &TPublishReportForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

    // The form starts from the report's stored choices; ShowFormat then fills in the file name and
    // the separate-pages box for that kind.
    m_asHTML = m_grid.PublishAsHTML;
    fld_PublishToWeb->setChecked(m_grid.PublishToWeb);
    ShowFormat();

    MLTranslateForm(this);
    adjustSize();
    CenterForm(this);
}

void TPublishReportForm::ShowFormat()
{
    rb_HTM->setChecked(m_asHTML);
    rb_TXT->setChecked(!m_asHTML);
    // Separate pages apply only to HTML. Switching kind replaces the file field with the stored
    // file of the new kind, so a name typed before switching is not kept.
    fld_SeitenTrennen->setEnabled(m_asHTML);
    if (m_asHTML) {
        fld_Dateiname->setText(m_grid.HTMLFile);
        fld_SeitenTrennen->setChecked(m_grid.HTMLSeparatePages);
    } else {
        fld_Dateiname->setText(m_grid.TextFile);
    }
}

OutputFileChoice TPublishReportForm::FileChoice() const
{
    // Uses the stored file of the kind, not the field's text, as the chooser's starting point.
    if (m_asHTML)
        return {m_grid.HTMLFile, QStringLiteral("html"),
                QStringLiteral("Internet WWW Seiten (*.html,*.htm)|*.html;*.htm")};
    return {m_grid.TextFile, QStringLiteral("txt"), QStringLiteral("Textdateien fuer Reports (*.txt)|*.txt")};
}

void TPublishReportForm::rb_HTMClick()
{
    m_asHTML = true;
    ShowFormat();
}

void TPublishReportForm::rb_TXTClick()
{
    m_asHTML = false;
    ShowFormat();
}

void TPublishReportForm::btn_DateinameClick() { ChooseOutputFile(this, fld_Dateiname, FileChoice()); }

void TPublishReportForm::btn_OKClick()
{
    const QString error = CheckOutputFileName(fld_Dateiname->text());
    if (!error.isEmpty()) {
        fld_Dateiname->setFocus();
        ShowError(error);
        return;
    }
    // The trimmed name goes only into the setting of the chosen kind. The other kind's file stays
    // as stored, and so does the separate-pages choice when publishing as text.
    const QString name = fld_Dateiname->text().trimmed();
    m_grid.PublishAsHTML = m_asHTML;
    if (m_asHTML) {
        m_grid.HTMLFile = name;
        m_grid.HTMLSeparatePages = fld_SeitenTrennen->isChecked();
    } else {
        m_grid.TextFile = name;
    }
    m_grid.PublishToWeb = fld_PublishToWeb->isChecked();
    accept();
}
