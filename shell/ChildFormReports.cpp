#include "shell/ChildFormReports.h"

#include "reports/EMailForms.h"
#include "reports/WebUploadForms.h"

#include "core/AppCfg.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "core/TableHelpers.h"
#include "core/WKFiles.h"
#include "core/WarteBox.h"
#include "core/XMLList.h"
#include "controls/WindowUtil.h"
#include "platform/DbError.h"
#include "platform/FolderSync.h"
#include "platform/SilentAbort.h"
#include "platform/Table.h"
#include "platform/Win1252.h"
#include "reports/ClubMailList.h"
#include "reports/DWLabelPrintDlg.h"
#include "reports/DWLabels.h"
#include "reports/DWPrintDlg.h"
#include "reports/HTMLWrtr.h"
#include "reports/InterfaceReport.h"
#include "reports/PublishReport.h"
#include "reports/RptFileOut.h"
#include "reports/RptGrids.h"
#include "reports/RptPrintOut.h"
#include "shell/ChildFormAllg.h"
#include "shell/FormRegistry.h"

#include <QCheckBox>
#include <QDialog>
#include <QRadioButton>
#include <QIODevice>

namespace {

ReportMailSender &mailSender()
{
    static ReportMailSender sender = SendReportMailList;
    return sender;
}

} // namespace

void SetReportMailSender(ReportMailSender sender) { mailSender() = std::move(sender); }

TChildFormReports::TChildFormReports(TChildFormAllg &window, TReportGrid &reportGrid)
    : CurrentGrid(&reportGrid), m_window(window), m_reportGrid(reportGrid), m_htmlWriter(std::make_unique<THTMLWriter>())
{
    m_htmlWriter->Filename = QStringLiteral("htmlwrtr.htm");
}

TChildFormReports::~TChildFormReports() { delete m_labelPrintOut; }

TReportSettings TChildFormReports::Settings() const
{
    TReportSettings s = m_window.ReportSettings();
    const QString caption = m_window.WorkCaption;
    if (s.ReportCaption.isEmpty())
        s.ReportCaption = caption;
    if (s.LabelTitle.isEmpty())
        s.LabelTitle = caption;
    if (s.ProgressCaption.isEmpty())
        s.ProgressCaption = caption;
    if (s.ProgressText.isEmpty())
        s.ProgressText = MLTranslate(QStringLiteral("Anzahl uebertragene Saetze:"));
    return s;
}

TPrintOutcome TChildFormReports::Print()
{
    if (listNotWhole())
        return TPrintOutcome::Failed;
    const TReportSettings s = Settings();
    TDWPrintDialog dialog(&m_window, *CurrentGrid);
    if (s.ShowPrintDialog && dialog.exec() != QDialog::Accepted)
        return TPrintOutcome::Cancelled;
    // The printer settings chosen in the dialog stay with the layout.
    CurrentGrid->SaveLayout(CurrentGrid->LayoutFileName);
    TRptPrintOut printOut(s.ReportCaption, s.HeaderText, *CurrentGrid);
    printOut.PrintHeader = s.PrintHeader;
    return printOut.Print() ? TPrintOutcome::Printed : TPrintOutcome::Failed;
}

TPrintOutcome TChildFormReports::PrintLabels()
{
    if (listNotWhole())
        return TPrintOutcome::Failed;
    if (!m_window.CheckSaveChanges())
        return TPrintOutcome::Cancelled;
    const TReportSettings s = Settings();
    TDWLabelPrintDialog dialog(&m_window, LabelLayoutFile);
    if (s.ShowLabelDialog && dialog.exec() != QDialog::Accepted)
        return TPrintOutcome::Cancelled;
    SetHourglass();
    struct Done
    {
        TLabelPrintOut *&printOut;
        ~Done()
        {
            delete printOut;
            printOut = nullptr;
            RestoreCursor();
        }
    } done{m_labelPrintOut};
    LabelLayoutFile = dialog.LayoutFile;
    TLabelLayout layout(LabelLayoutFile);
    m_labelPrintOut = new TLabelPrintOut(s.LabelTitle, layout);
    if (layout.FileName.isEmpty()) {
        RestoreCursor();
        ShowError(QStringLiteral("Das Layout konnte nicht geladen werden."));
        return TPrintOutcome::Failed;
    }
    m_labelPrintOut->ShowPrintBox = s.ShowLabelDialog;
    m_window.FillLabels();
    if (m_labelPrintOut->Queue().isEmpty()) {
        // Nothing to print is no failure; nothing is asked and nothing
        // written. Who asked for the labels by hand is told so.
        if (s.ShowLabelDialog) {
            RestoreCursor();
            ShowMessageBox(s.LabelTitle, QStringLiteral("Es sind keine Etiketten zu drucken."));
        }
        return TPrintOutcome::Printed;
    }
    return m_labelPrintOut->Print() ? TPrintOutcome::Printed : TPrintOutcome::Failed;
}

void TChildFormReports::Publish()
{
    if (listNotWhole())
        return;
    const TReportSettings s = Settings();
    if (s.ShowPublishDialog) {
        TPublishReportForm dialog(&m_window, *CurrentGrid);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    if (CurrentGrid->PublishAsHTML) {
        TRptHTMLFileout out(s.ReportCaption, *m_htmlWriter, s.HeaderText, *CurrentGrid);
        out.Execute();
    } else {
        TRptTXTFileout out(s.ReportCaption, CurrentGrid->TextFile, s.HeaderText, *CurrentGrid);
        out.Execute();
    }
    if (!CurrentGrid->PublishToWeb)
        return;
    if (!s.ShowPublishDialog) {
        uploadWithoutDialog(m_publishUpload, CurrentGrid->OutputFiles, CurrentGrid->PublishWebServer);
        return;
    }
    UploadWithDialog(&m_window, CurrentGrid->OutputFiles, CurrentGrid->PublishWebServer, [this] {
        CurrentGrid->SaveLayout(CurrentGrid->LayoutFileName);
        return CurrentGrid->PasswordsKept;
    });
}

void TChildFormReports::WriteInterface()
{
    if (listNotWhole())
        return;
    AppCfg().InterfaceFormat = CurrentGrid->InterfaceType;
    const bool ask = Settings().ShowInterfaceDialog;
    if (ask) {
        TInterfaceReportForm dialog(&m_window, m_window.AllowXMLInterface(), *CurrentGrid);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    // Only the file written now may be uploaded: files of an earlier
    // publish or interface action must not go out again.
    CurrentGrid->OutputFiles.clear();
    try {
        m_window.WriteInterfaceFile();
    } catch (const std::exception &e) {
        // The data went away while the window made ready to write: said
        // once, in German, as when the writing itself finds them away.
        if (!IsDataAway(e))
            throw;
        ShowError(interfaceNotWritten(e));
        return;
    }
    CurrentGrid->OutputFiles.append(CurrentGrid->GetInterfaceFileName());
    if (!CurrentGrid->InterfaceToWeb)
        return;
    if (!ask) {
        uploadWithoutDialog(m_interfaceUpload, {CurrentGrid->GetInterfaceFileName()}, CurrentGrid->InterfaceWebServer);
        return;
    }
    UploadWithDialog(&m_window, {CurrentGrid->GetInterfaceFileName()}, CurrentGrid->InterfaceWebServer, [this] {
        CurrentGrid->SaveLayout(CurrentGrid->LayoutFileName);
        return CurrentGrid->PasswordsKept;
    });
}

bool TChildFormReports::listNotWhole()
{
    if (m_window.ReportWhole())
        return false;
    // Its making was said in a box; the commands are off. A print of the
    // automatic cycle comes all the same and must not ask anybody.
    m_window.SetStatusText(QStringLiteral("Bericht nicht vollständig erzeugt – nichts ausgegeben; Bericht aktualisieren"));
    return true;
}

bool TChildFormReports::UploadRunning() const
{
    return (m_publishUpload && m_publishUpload->Running()) || (m_interfaceUpload && m_interfaceUpload->Running());
}

void TChildFormReports::uploadWithoutDialog(std::unique_ptr<TBackgroundUpload> &upload, const QStringList &files,
                                            const TWebServer &server)
{
    if (!upload) {
        upload = std::make_unique<TBackgroundUpload>();
        QObject::connect(upload.get(), &TBackgroundUpload::Done, &m_window, [this](const QString &failure) {
            if (!failure.isEmpty())
                showUploadFailure(failure);
        });
    }
    upload->ConnectTimeoutMs = UploadConnectTimeoutMs;
    upload->ResponseTimeoutMs = UploadResponseTimeoutMs;
    QString reason;
    if (!upload->Start(files, server, &reason))
        // Told once the action that wanted the upload has set its own status text.
        QMetaObject::invokeMethod(
            &m_window, [this, reason] { showUploadFailure(reason); }, Qt::QueuedConnection);
}

void TChildFormReports::showUploadFailure(const QString &failure)
{
    // What the status bar says stays (the time of the next print), the
    // failure is added; the next time the list is written it goes out again.
    const QString shown = m_window.StatusText(1);
    const QString text = MLTranslate(QStringLiteral("Hochladen fehlgeschlagen")) + QStringLiteral(": ") + failure;
    m_window.SetStatusText(shown.isEmpty() ? text : shown + QStringLiteral("  –  ") + text);
}

void TChildFormReports::EditLayout()
{
    m_window.hide();
    CurrentGrid->Title = Settings().ReportCaption;
    CurrentGrid->LayoutName = m_window.SectionName();
    CurrentGrid->SaveLayout(CurrentGrid->LayoutFileName);
    std::unique_ptr<QDialog> editor(CreateReportDialog(QStringLiteral("TReportEditorForm"), &m_window, *CurrentGrid));
    if (editor)
        editor->exec();
    m_window.WMLayoutEdited();
}

void TChildFormReports::WriteInterfaceRows(Table &rows)
{
    const TReportSettings s = Settings();
    auto box = std::make_unique<TWarteBox>(s.ProgressText, s.ProgressCaption);
    box->Show();
    const QString fileName = m_reportGrid.GetInterfaceFileName();
    // Either form is written beside the file and put in its place only when
    // every row went out: a list that stops halfway (the data away, a full
    // drive) leaves the file written before as it was.
    PlaceResult written;
    // The data away, not the drive: what to say instead.
    QString away;
    try {
        if (m_reportGrid.InterfaceType == 2 && m_window.AllowXMLInterface()) {
            // The window gives the records; the frame, the encoding and the
            // file are the list writer's, the same for every window.
            QList<int> keys;
            if (rows.active())
                for (rows.first(); !rows.eof(); rows.next())
                    keys << rows.fieldByName(QStringLiteral("IdNr")).asInteger();
            const std::unique_ptr<TXMLListRecords> records = m_window.XMLListRecords();
            if (records)
                written = WriteXMLList(fileName, *records, keys, box.get());
        } else {
            written = WriteIntoPlace(fileName, [&](QIODevice &file) {
                const auto writeLine = [&file](const QString &line) {
                    const QByteArray bytes = Win1252::encode(line) + "\r\n";
                    return file.write(bytes) == bytes.size();
                };
                QString header;
                m_window.GetInterfaceHeader(header);
                if (!writeLine(header))
                    return false;
                box->SetRange(1, rows.active() ? rows.recordCount() : 0);
                if (!rows.active())
                    return true;
                int n = 0;
                for (rows.first(); !rows.eof(); rows.next()) {
                    box->SetStatus(QString::number(++n));
                    box->Step();
                    QString line;
                    m_window.GetInterfaceLine(line);
                    if (!writeLine(line))
                        return false;
                }
                return true;
            });
        }
    } catch (const std::exception &e) {
        written = {};
        if (IsDataAway(e))
            away = interfaceNotWritten(e);
    } catch (...) {
        written = {};
    }
    box.reset();
    if (written.notYetSafe())
        ShowError(NotYetSafeText(fileName));
    else if (!written)
        ShowError(away.isEmpty() ? QStringLiteral("Laufwerk nicht bereit") : away);
}

QString TChildFormReports::interfaceNotWritten(const std::exception &error)
{
    return MLTranslate(QStringLiteral("Die Schnittstellen-Datei wurde nicht geschrieben")) + QStringLiteral(": ")
           + WriteFailureReason(error);
}

void TChildFormReports::SendReportEmails(TReportRowKind rowKind, Table &reportRows, Table &club, Table &mailList,
                                         Table &adress, Table &teiln)
{
    if (listNotWhole())
        return;
    const TReportSettings s = Settings();
    try {
        CurrentGrid->PublishAsHTML = true;
        CurrentGrid->HTMLSeparatePages = true;
        if (s.ShowPublishDialog) {
            TPublishReportForm dialog(&m_window, *CurrentGrid);
            // Per-club mail: HTML pages only, no upload, one page per club.
            dialog.fld_PublishToWeb->hide();
            dialog.rb_TXT->hide();
            dialog.fld_SeitenTrennen->setEnabled(false);
            if (dialog.exec() != QDialog::Accepted)
                return;
        }
        {
            TRptHTMLFileout out(s.ReportCaption, *m_htmlWriter, s.HeaderText, *CurrentGrid);
            out.Execute();
        }
        if (rowKind == TReportRowKind::Clubs)
            FillMailListFromClubs(reportRows, club, adress, mailList, CurrentGrid->OutputFiles);
        else
            FillMailListFromParticipants(reportRows, teiln, club, adress, mailList, CurrentGrid->OutputFiles);
        if (mailSender())
            mailSender()(&m_window, mailList, *CurrentGrid);
    } catch (...) {
        // The silent abort too: the user learns the mails did not go.
        ShowError(QStringLiteral("EMails senden wurde abgebrochen"));
    }
}
