#pragma once

#include <QString>
#include <QStringList>

class QPainter;
class QPrinter;

// The program's printer: the one the print dialogs select and reports print on.
QPrinter &ReportPrinter();
// Puts another printer in its place (not owned; nullptr returns to the
// program's own). Tests hand in a printer that writes a PDF file.
void SetReportPrinter(QPrinter *printer);

// The printer that writes a PDF file and asks for its name when printing
// starts. It is offered beside the installed printers, and it is the
// program's printer when none is installed, so a list prints without one.
inline constexpr char PdfFilePrinter[] = "PDF-Datei";
// The printers to choose from: the installed ones, then "PDF-Datei".
QStringList ReportPrinterNames();
// The printer's name as the dialogs show it: "PDF-Datei" for a PDF file.
QString ReportPrinterName(const QPrinter &printer);

// Whether a printer can be printed on: an installed printer or a PDF file.
bool PrinterAvailable(const QPrinter &printer);
// Before printing: tells the user that no printer is set up, and for
// "PDF-Datei" asks for the file to write (the last one proposed). False
// when nothing is to be printed (no printer, or the file was not chosen).
bool CheckPrinterAvailable(QPrinter &printer);

// SelectPrinter for a report: the installed printer of that name (or the
// default one), "PDF-Datei" by its name or when none is installed. A file
// printer a test handed in keeps its file and only takes the orientation.
void SelectReportPrinter(QPrinter &printer, const QString &name, int orientation);

// Starts a print job on the printer with the painter in the printer's own
// pixels. The report and label print-outs share one printer, and its paint
// engine keeps the scale the last job drew in (the report's 0.1 mm) while a
// new painter says it has none: each job sets its own anew. False when the
// printer cannot be used.
bool BeginPrintJob(QPainter &painter, QPrinter &printer);

// Held while a print job runs: memory the job frees stays with the process
// until the job ends. The print and PDF engines build every page in buffers
// that grow and are freed again page after page; taking them from the system
// and handing them back each time (the page faults and the flushes that go
// with it) took half of printing a big label run.
class TPrintHeap
{
public:
    TPrintHeap();
    ~TPrintHeap();
    TPrintHeap(const TPrintHeap &) = delete;
    TPrintHeap &operator=(const TPrintHeap &) = delete;
};
