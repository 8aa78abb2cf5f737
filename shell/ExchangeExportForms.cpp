/*
 * TExchangeExportForm is the common dialog for exporting competition data to an exchange file. Its
 * constructor loads a report layout chosen by the help context number, and its destructor saves
 * that layout back, so the file names picked in the interface dialog are kept. Subclasses add
 * their body widgets through finishLayout and supply progressLabel and writeFile. On OK it probes
 * five tables for exclusive access, lets the user choose format and file, then writes with a
 * progress box. TPXWKExportForm writes the whole competition; TPXArchivExportierenForm writes one
 * archive file of the kind picked in its combo box.
 */
#include "shell/ExchangeExportForms.h"

#include "controls/DialogHelp.h"
#include "controls/MLFormTranslator.h"
#include "controls/WindowUtil.h"
#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/PXWKDaten.h"
#include "platform/Table.h"
#include "platform/SilentAbort.h"
#include "reports/ArchivExport.h"
#include "reports/InterfaceReport.h"
#include "reports/RptDocument.h"
#include "reports/WKExport.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kExclusive = QStringLiteral("Für diese Aufgabe wird exklusiver Zugriff auf die Daten benötigt.\\\\n"
                                          "Beenden Sie alle anderen Programme, die auf diesen Wettkampf zugreifen.");

} // namespace

TExchangeExportForm::TExchangeExportForm(QWidget *owner, int helpContext, const QString &caption)
    : QDialog(owner), m_helpContext(helpContext), m_report(std::make_unique<TRptDocument>())
{
    setWindowTitle(caption);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowStaysOnTopHint);
    setProperty("HelpContext", helpContext);
    // If the layout cannot be loaded, the report keeps its default settings and the dialog still
    // opens.
    try {
        m_report->LoadLayout(ReportFileName(helpContext, 1));
    } catch (const std::exception &) {
    }
    btn_OK = new QPushButton(QStringLiteral("Export"), this);
    btn_OK->setObjectName(QStringLiteral("btn_OK"));
    btn_OK->setDefault(true);
    btn_Abbrechen = new QPushButton(QStringLiteral("Schliessen"), this);
    btn_Hilfe = new QPushButton(QStringLiteral("Hilfe"), this);
    ConnectHelpButton(btn_Hilfe, helpContext);
    connect(btn_OK, &QPushButton::clicked, this, EndOnAbort([this] { btn_OKClick(); }));
    connect(btn_Abbrechen, &QPushButton::clicked, this, &QDialog::reject);
}

TExchangeExportForm::~TExchangeExportForm()
{
    // Saving is also allowed to fail quietly, since nothing can be reported from the destructor.
    try {
        m_report->SaveLayout(ReportFileName(m_helpContext, 1));
    } catch (const std::exception &) {
    }
}

void TExchangeExportForm::finishLayout(const QList<QWidget *> &body)
{
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(btn_OK);
    buttons->addWidget(btn_Abbrechen);
    buttons->addWidget(btn_Hilfe);
    auto *layout = new QVBoxLayout(this);
    for (QWidget *w : body)
        layout->addWidget(w);
    layout->addSpacing(8);
    layout->addLayout(buttons);
    // The dialog takes the size its layout asks for and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Translation runs after all body widgets and buttons exist, so they are all covered.
    MLTranslateForm(this);
    CenterForm(this);
}

bool TExchangeExportForm::TryOpenExportTables()
{
    const QString folder = WKDaten().WKDatabase();
    // A probe without the engine's own message: one box says what is wrong.
    try {
        // Each table is opened exclusively and closed again at once; the first one that fails ends
        // the loop and leads to a single message.
        for (const char *name : {"Teiln", "Kat", "Bahnen", "Club", "Adress"}) {
            Table t(folder, QString::fromLatin1(name));
            t.setExclusive(true);
            t.open();
            t.close();
        }
        return true;
    } catch (const std::exception &) {
        ShowError(kExclusive);
        return false;
    }
}

bool TExchangeExportForm::ChooseFile()
{
    // Only types 0 and 1 are offered here; any higher type, for example 2, is reset to 0 before
    // the dialog opens.
    if (m_report->InterfaceType > 1)
        m_report->InterfaceType = 0;
    AppCfg().InterfaceFormat = m_report->InterfaceType;
    // false goes where the report windows pass AllowXMLInterface().
    TInterfaceReportForm dialog(this, false, *m_report);
    dialog.setWindowTitle(windowTitle());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // The chosen type is stored again with the same limit: anything above 1 counts as 0.
    AppCfg().InterfaceFormat = m_report->InterfaceType > 1 ? 0 : m_report->InterfaceType;
    return true;
}

bool TExchangeExportForm::WriteExportFile()
{
    // Format 1 writes to SSDFile; any other format writes to CSVFile.
    const QString fileName = AppCfg().InterfaceFormat == 1 ? m_report->SSDFile : m_report->CSVFile;
    // The range 0 to 0 shows a busy bar until the first progress call sets the maximum; with no
    // cancel text there is no cancel button, and the box appears only if writing takes longer than
    // 300 ms.
    QProgressDialog box(MLTranslate(progressLabel()), QString(), 0, 0, this);
    box.setWindowTitle(windowTitle());
    box.setWindowModality(Qt::WindowModal);
    box.setMinimumDuration(300);
    QString error;
    const int written = writeFile(fileName, &error, [&box](int done, int total) {
        box.setMaximum(total);
        box.setValue(done);
    });
    box.reset();
    // A negative count means the file was not written; a count of zero or more with error text
    // still counts as success, and the text is shown as a notice.
    if (written < 0) {
        ShowError(MLTranslate(QStringLiteral("Die Datei konnte nicht geschrieben werden.")) + QStringLiteral("\n")
                  + fileName + QStringLiteral("\n") + error);
        return false;
    }
    if (!error.isEmpty())
        ShowError(error);
    return true;
}

void TExchangeExportForm::btn_OKClick()
{
    // No format dialog opens unless every table could be opened exclusively.
    if (!TryOpenExportTables())
        return;
    if (ChooseFile())
        WriteExportFile();
}

// ---- participant exchange file ----

TPXWKExportForm::TPXWKExportForm(QWidget *owner)
    : TExchangeExportForm(owner, HelpContext, QStringLiteral("Wettkampf exportieren"))
{
    setObjectName(QStringLiteral("PXWKExportForm"));
    QList<QWidget *> body;
    for (const char *t : {"Beachten Sie:", "Mit dieser Funktion wird der komplette Wettkampf exportiert.",
                          "Falls Sie Teilnehmer auswaehlen und speziell sortieren wollen, dann exportieren Sie "
                          "einen Bericht ueber die Meldungen."}) {
        auto *label = new QLabel(QString::fromLatin1(t), this);
        label->setWordWrap(true);
        label->setMinimumWidth(380);
        body << label;
    }
    finishLayout(body);
}

// Untranslated; WriteExportFile passes it through MLTranslate.
QString TPXWKExportForm::progressLabel() const { return QStringLiteral("Teilnehmers"); }

int TPXWKExportForm::writeFile(const QString &fileName, QString *error, const std::function<void(int, int)> &progress)
{
    TWKExportSettings settings;
    // The export uses stage 1 and the time format stored in the application settings.
    settings.stage = 1;
    settings.timeFormat = AppCfg().StZFormat;
    return WriteWKExportFile(WKDaten().WKDatabase(), fileName, settings, error, progress);
}

// ---- archive exchange files ----

TPXArchivExportierenForm::TPXArchivExportierenForm(QWidget *owner)
    : TExchangeExportForm(owner, HelpContext, QStringLiteral("Wettkampf-Daten ins Archiv exportieren"))
{
    setObjectName(QStringLiteral("PXArchivExportierenForm"));
    auto *label = new QLabel(QStringLiteral("&Wählen Sie die Daten"), this);
    fld_Auswahl = new QComboBox(this);
    fld_Auswahl->addItems({QStringLiteral("Kategorien"), QStringLiteral("Vereine"), QStringLiteral("Teilnehmers")});
    fld_Auswahl->setCurrentIndex(0);
    label->setBuddy(fld_Auswahl);
    auto *note = new QLabel(QStringLiteral("Die Dateien werden mit dem Archiv-Programm ins Archiv importiert."), this);
    note->setWordWrap(true);
    note->setMinimumWidth(380);
    finishLayout({label, fld_Auswahl, note});
    // The item order at this point fixes the mapping in writeFile: index 0, 1 and 2.
    for (int i = 0; i < fld_Auswahl->count(); ++i)
        fld_Auswahl->setItemText(i, MLTranslate(fld_Auswahl->itemText(i)));
}

QString TPXArchivExportierenForm::progressLabel() const { return fld_Auswahl->currentText(); }

int TPXArchivExportierenForm::writeFile(const QString &fileName, QString *error,
                                        const std::function<void(int, int)> &progress)
{
    // Index 0 selects categories, 1 selects clubs, and any other index selects participants.
    const TArchivFile kind = fld_Auswahl->currentIndex() == 0   ? TArchivFile::Kat
                             : fld_Auswahl->currentIndex() == 1 ? TArchivFile::Club
                                                                : TArchivFile::Teiln;
    return WriteArchiveFile(kind, WKDaten().WKDatabase(), fileName, error, progress);
}
