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
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return QStringLiteral("unvollstaendige Eingabe");
    const int slash = name.lastIndexOf('/');
    if (slash < 0)
        return QStringLiteral("Ordner nicht gefunden");
    const QString folder = slash == 0 ? QStringLiteral("/") : name.left(slash);
    if (!QFileInfo(folder).isDir())
        return QStringLiteral("Ordner nicht gefunden");
    return {};
}

void ChooseOutputFile(QWidget *owner, TDWEdit *field, const OutputFileChoice &choice)
{
    QFileDialog dialog(owner, MLTranslate("Ausgabedatei auswaehlen"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(QtFileFilter(MLTranslate(choice.filter)));
    dialog.setDefaultSuffix(choice.extension);
    const QFileInfo stored(choice.file);
    if (!choice.file.isEmpty()) {
        dialog.setDirectory(stored.absolutePath());
        dialog.selectFile(stored.fileName());
    }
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

    grp_Datei = new QGroupBox(MLTranslate("Datei"), this);
    fld_Dateiname = new TDWEdit(grp_Datei);
    fld_Dateiname->setObjectName("fld_Dateiname");
    fld_Dateiname->setMinimumWidth(320);
    btn_Dateiname = new QToolButton(grp_Datei);
    btn_Dateiname->setObjectName("btn_Dateiname");
    btn_Dateiname->setText(QStringLiteral("..."));
    btn_Dateiname->setToolTip(MLTranslate("Klicken Sie hier, um die Datei auszuwaehlen"));
    fld_PublishToWeb = new QCheckBox(MLTranslate("Dateien ins Internet hochladen"), grp_Datei);
    fld_PublishToWeb->setObjectName("fld_PublishToWeb");
    auto *dg = new QGridLayout(grp_Datei);
    dg->addWidget(fld_Dateiname, 0, 0);
    dg->addWidget(btn_Dateiname, 0, 1);
    dg->addWidget(fld_PublishToWeb, 1, 0, 1, 2);

    auto *buttons = MakeOkCancelHelpRow(this, btn_OK, btn_Abbrechen, btn_Hilfe);
    btn_OK->setObjectName("btn_OK");
    btn_Abbrechen->setObjectName("btn_Abbrechen");
    btn_Hilfe->setObjectName("btn_Hilfe");
    auto *main = new QVBoxLayout(this);
    main->addWidget(grp_Format);
    main->addWidget(grp_Datei);
    main->addLayout(buttons);

    connect(rb_HTM, &QRadioButton::clicked, this, &TPublishReportForm::rb_HTMClick);
    connect(rb_TXT, &QRadioButton::clicked, this, &TPublishReportForm::rb_TXTClick);
    connect(btn_Dateiname, &QToolButton::clicked, this, &TPublishReportForm::btn_DateinameClick);
    connect(btn_OK, &QPushButton::clicked, this, &TPublishReportForm::btn_OKClick);
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);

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
