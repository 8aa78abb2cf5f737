#include "reports/Printers.h"

#include "controls/DrawUtil.h"
#include "core/MsgBox.h"

#include <QPageLayout>
#include <QPrinter>
#include <QPrinterInfo>

#include <memory>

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
