#include "reports/Printers.h"

#include "controls/DrawUtil.h"
#include "core/MLTranslator.h"
#include "core/MsgBox.h"
#include "platform/widgets/Application.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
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

// The file the PDF printer wrote last, proposed the next time.
QString &lastPdfFile()
{
    static QString file;
    return file;
}

bool isPdf(const QPrinter &printer) { return printer.outputFormat() == QPrinter::PdfFormat; }

// Asks for the file "PDF-Datei" writes; empty when the user cancels.
QString askPdfFile()
{
    QFileDialog dialog(DialogOwner(), MLTranslate(QStringLiteral("Als PDF-Datei drucken")));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilter(MLTranslate(QStringLiteral("PDF-Dateien")) + QStringLiteral(" (*.pdf)"));
    dialog.setDefaultSuffix(QStringLiteral("pdf"));
    const QFileInfo last(lastPdfFile());
    dialog.setDirectory(lastPdfFile().isEmpty() ? QDir::homePath() : last.absolutePath());
    if (!lastPdfFile().isEmpty())
        dialog.selectFile(last.fileName());
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().constFirst();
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

QStringList ReportPrinterNames()
{
    return QPrinterInfo::availablePrinterNames() << QString::fromLatin1(PdfFilePrinter);
}

QString ReportPrinterName(const QPrinter &printer)
{
    return isPdf(printer) ? QString::fromLatin1(PdfFilePrinter) : printer.printerName();
}

bool PrinterAvailable(const QPrinter &printer)
{
    if (isPdf(printer))
        return true;
    return printer.isValid() && !QPrinterInfo::availablePrinterNames().isEmpty();
}

bool CheckPrinterAvailable(QPrinter &printer)
{
    if (isPdf(printer)) {
        // A test's file printer writes its own file.
        if (&printer == installed())
            return !printer.outputFileName().isEmpty();
        const QString file = askPdfFile();
        if (file.isEmpty())
            return false;
        lastPdfFile() = file;
        printer.setOutputFileName(file);
        return true;
    }
    if (PrinterAvailable(printer))
        return true;
    ShowError("Es ist kein Drucker eingerichtet.\\\\nRichten Sie einen Drucker im System ein und versuchen Sie es erneut.");
    return false;
}

bool BeginPrintJob(QPainter &painter, QPrinter &printer)
{
    if (!painter.begin(&printer))
        return false;
    // Told to the engine even though the painter holds no transform yet.
    painter.resetTransform();
    return true;
}

void SelectReportPrinter(QPrinter &printer, const QString &name, int orientation)
{
    const QPageLayout::Orientation pageOrientation = orientation == 1 ? QPageLayout::Landscape : QPageLayout::Portrait;
    if (&printer == installed() && isPdf(printer)) {
        printer.setPageOrientation(pageOrientation);
        return;
    }
    if (name == QLatin1String(PdfFilePrinter) || QPrinterInfo::availablePrinterNames().isEmpty()) {
        if (!isPdf(printer)) {
            printer.setOutputFormat(QPrinter::PdfFormat);
            printer.setPageSize(QPageSize(QPageSize::A4));
        }
        printer.setPageOrientation(pageOrientation);
        return;
    }
    // The PDF file is no target of an installed printer.
    printer.setOutputFileName(QString());
    printer.setOutputFormat(QPrinter::NativeFormat);
    SelectPrinter(printer, name, orientation);
}
