#pragma once

#include <QString>

class QPrinter;

// The program's printer: the one the print dialogs select and reports print on.
QPrinter &ReportPrinter();
// Puts another printer in its place (not owned; nullptr returns to the
// program's own). Tests hand in a printer that writes a PDF file.
void SetReportPrinter(QPrinter *printer);

// Whether a printer can be printed on: an installed printer, or a file printer
// a test handed in.
bool PrinterAvailable(const QPrinter &printer);
// Tells the user that no printer is set up; false when one is there.
bool CheckPrinterAvailable(const QPrinter &printer);

// SelectPrinter for a report; a file printer (a test's PDF) keeps its file and
// only takes the orientation.
void SelectReportPrinter(QPrinter &printer, const QString &name, int orientation);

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
