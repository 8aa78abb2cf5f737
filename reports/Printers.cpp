#include "reports/Printers.h"

#include "controls/DrawUtil.h"
#include "core/MsgBox.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {
QPrinter *&installed()
{
    static QPrinter *printer = nullptr;
    return printer;
}
} // namespace

QPrinter &ReportPrinter()
{
    if (installed())
        return *installed();
    static std::unique_ptr<QPrinter> own;
    if (!own)
        own = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *own;
}

void SetReportPrinter(QPrinter *printer) { installed() = printer; }

namespace {
int &printHeapDepth()
{
    static int depth = 0;
    return depth;
}
} // namespace

TPrintHeap::TPrintHeap()
{
#ifdef __GLIBC__
    if (printHeapDepth()++ == 0) {
        // Blocks up to the C library's largest threshold come from the heap,
        // and freed memory is kept however much of it lies at the top.
        mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
        mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
    }
#endif
}

TPrintHeap::~TPrintHeap()
{
#ifdef __GLIBC__
    if (--printHeapDepth() == 0) {
        // The library's own starting values: the next free at the top gives
        // back what the job left free.
        mallopt(M_MMAP_THRESHOLD, 128 * 1024);
        mallopt(M_TRIM_THRESHOLD, 128 * 1024);
    }
#endif
}

bool PrinterAvailable(const QPrinter &printer)
{
    if (printer.outputFormat() == QPrinter::PdfFormat)
        return !printer.outputFileName().isEmpty();
    return printer.isValid() && !QPrinterInfo::availablePrinterNames().isEmpty();
}

bool CheckPrinterAvailable(const QPrinter &printer)
{
    if (PrinterAvailable(printer))
        return true;
    ShowError("Es ist kein Drucker eingerichtet.\\\\nRichten Sie einen Drucker im System ein und versuchen Sie es erneut.");
    return false;
}

void SelectReportPrinter(QPrinter &printer, const QString &name, int orientation)
{
    if (printer.outputFormat() == QPrinter::NativeFormat)
        SelectPrinter(printer, name, orientation);
    else
        printer.setPageOrientation(orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait);
}
