#pragma once

#include <QString>

#include <exception>
#include <functional>
#include <memory>

class QFile;
class QWidget;
class Table;
class TChildFormAllg;
class THTMLWriter;
class TBackgroundUpload;
class TLabelPrintOut;
class TReportGrid;
class TWebServer;
class TRptDocument;

// What a window's reports are called and how they run. A window returns
// them from its ReportSettings() hook; an empty text takes the default
// Settings() names.
struct TReportSettings
{
    // Caption in report mode; title of printed and published reports and of
    // the layout. Empty: the window's caption.
    QString ReportCaption;
    QString LabelTitle;      // title of the label print-out; empty: the window's caption
    QString HeaderText;      // left text of the report header (the competition name)
    QString ProgressCaption; // the progress box while an interface file is written; empty: the window's caption
    QString ProgressText;    // empty: "Anzahl übertragene Sätze:"
    int ReportVariant = 1;   // part of the report layout's file name
    bool PrintHeader = true; // printed reports carry the page header block
    // false: the action runs at once with the settings stored in the layout;
    // publishing and the interface file then also go to the web without the
    // target dialog and the progress window, and a failed upload is told on
    // the status bar instead of in a box (nobody may be there to answer it).
    bool ShowPrintDialog = true, ShowLabelDialog = true, ShowPublishDialog = true, ShowInterfaceDialog = true;
    // A report grid on the work panel (the log of an import or readout
    // window) that the report actions use in work mode.
    TReportGrid *LogGrid = nullptr;
};

// How a print or label run ended: a caller that prints on its own schedule
// (the results window's cycle) goes on, stops or tries again by it.
enum class TPrintOutcome
{
    Printed,
    Cancelled, // the user said no: to the save question or the print dialog
    Failed,    // no layout, no printer, the printer refused, the print aborted
};

// Whose mail a per-club mailing of the report rows goes to.
enum class TReportRowKind
{
    Participants, // the rows carry participant ids: their clubs get the pages
    Clubs,        // the rows carry club numbers
};

// The report actions of a work window: print, labels, publish, interface
// file, layout editor and the mail per club, with the settings they run on.
// In report mode they put out only a list whose making ran to its end
// (TChildFormAllg::ReportWhole).
// The window owns one (TChildFormAllg::Reports()) and calls it from its
// report-mode handlers; it calls back the window's hooks (FillLabels,
// WriteInterfaceFile, GetInterfaceLine, ...) where the window's own rows are
// needed.
class TChildFormReports
{
public:
    // reportGrid: the window's report grid, the one report mode shows.
    TChildFormReports(TChildFormAllg &window, TReportGrid &reportGrid);
    ~TChildFormReports();
    TChildFormReports(const TChildFormReports &) = delete;
    TChildFormReports &operator=(const TChildFormReports &) = delete;

    // The window's report settings (its ReportSettings()), with the defaults
    // filled in where the window left a field empty. Asked anew by every
    // action, so the list a window chose in SelectReport is the one printed.
    TReportSettings Settings() const;

    // --- state of the actions ---
    QString LabelLayoutFile; // label layout last used; kept in the window's INI section
    // The grid the report actions, the zoom and the layout editor work on:
    // the report grid in report mode, the window's log grid in work mode.
    TReportGrid *CurrentGrid = nullptr;

    // The print-out while labels are printed (FillLabels/FillLabel queue into it); else nullptr.
    TLabelPrintOut *LabelPrintOut() const { return m_labelPrintOut; }
    THTMLWriter &HTMLWriter() { return *m_htmlWriter; }

    // --- actions ---
    TPrintOutcome Print();
    TPrintOutcome PrintLabels();
    void Publish();
    void WriteInterface();
    void EditLayout();
    // Writes the interface file of the report grid with a progress box; a
    // failing drive is reported, and so is, in one box, data that went
    // away (the server not answering). Text forms: the window's header, then one
    // line per row of rows (the window's GetInterfaceLine reads the current
    // row). IOF XML, when the window allows it: the window's XMLListRecords
    // of the participants whose IdNr the rows hold, inside the list's frame
    // (core/XMLList.h).
    void WriteInterfaceRows(Table &rows);
    // Publishes the report as HTML, one page per club, and fills the mail
    // list with the addresses of the clubs the report rows name.
    void SendReportEmails(TReportRowKind rowKind, Table &reportRows, Table &club, Table &mailList, Table &adress,
                          Table &teiln);

    // An upload that runs without a dialog is under way.
    bool UploadRunning() const;
    // Limits of the uploads without a dialog (tests shorten them).
    int UploadConnectTimeoutMs = 15000;
    int UploadResponseTimeoutMs = 30000;

private:
    // The report shown was not made whole: said on the status bar, and the
    // action puts nothing out.
    bool listNotWhole();
    void uploadWithoutDialog(std::unique_ptr<TBackgroundUpload> &upload, const QStringList &files,
                             const TWebServer &server);
    void showUploadFailure(const QString &failure);
    // That the interface file was not written because the data are away, and why.
    static QString interfaceNotWritten(const std::exception &error);

    TChildFormAllg &m_window;
    TReportGrid &m_reportGrid;
    std::unique_ptr<THTMLWriter> m_htmlWriter;
    TLabelPrintOut *m_labelPrintOut = nullptr;
    // One for the published pages, one for the interface file: either may
    // still be on its way when the other starts.
    std::unique_ptr<TBackgroundUpload> m_publishUpload, m_interfaceUpload;
};

// Sends the mails of a filled mail list (the mail windows); without one the
// mails are not sent.
using ReportMailSender = std::function<void(QWidget *window, Table &mailList, TRptDocument &grid)>;
void SetReportMailSender(ReportMailSender sender);
