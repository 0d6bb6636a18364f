/*
 * Prints images through one process-wide Seam object that tests can alter and that also records
 * finished jobs. printImage asks usePrinter for the destination, starts the painter and fits the
 * image to the page. A Job is added only after the painter has ended without error.
 */
#include "Printing.h"

#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

namespace {
struct Seam
{
    QString outputFile;
    bool noPrinter = false;
    QList<Printing::Job> jobs;
};

Seam& seam()
{
    static Seam s;
    return s;
}
} // namespace

QString Printing::noPrinterMessage()
{
    return QStringLiteral("هيچ چاپگري در دسترس نيست. يک چاپگر نصب کنيد و آن را چاپگر پيش فرض قرار دهيد.");
}

bool Printing::printerAvailable()
{
    // The no-printer switch wins over a PDF file that is set, here and in usePrinter.
    if (seam().noPrinter)
        return false;
    return !seam().outputFile.isEmpty() || !QPrinterInfo::defaultPrinter().isNull();
}

Result Printing::usePrinter(QPrinter& printer)
{
    if (seam().noPrinter)
        return Result::failure(noPrinterMessage());
    if (!seam().outputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(seam().outputFile);
        return Result::success();
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return Result::failure(noPrinterMessage());
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(info.printerName());
    return Result::success();
}

Result Printing::printImage(const QImage& image, const QString& jobName)
{
    if (image.isNull())
        return Result::failure(QStringLiteral("تصويري براي چاپ نيست."));
    QPrinter printer(QPrinter::HighResolution);
    const Result ready = usePrinter(printer);
    if (!ready)
        return ready;
    printer.setDocName(jobName);
    // Set before the painter begins, because the viewport read below depends on it; a square image
    // stays portrait.
    printer.setPageOrientation(image.width() > image.height() ? QPageLayout::Landscape
                                                              : QPageLayout::Portrait);

    QPainter painter;
    if (!painter.begin(&printer))
        return Result::failure(QStringLiteral("چاپ آغاز نشد: چاپگر در دسترس نيست يا کار چاپ را نپذيرفت."));
    const QRect page = painter.viewport();
    QSize size = image.size();
    // A 1000 by 500 image on a 6000 by 4000 page gets a viewport of 6000 by 3000. The window then
    // maps image pixels onto that viewport, so drawing at 0, 0 fills it.
    size.scale(page.size(), Qt::KeepAspectRatio);
    painter.setViewport(page.x(), page.y(), size.width(), size.height());
    painter.setWindow(image.rect());
    painter.drawImage(0, 0, image);
    // Ending the painter finishes the document, so a failure here leaves no Job behind.
    if (!painter.end())
        return Result::failure(QStringLiteral("چاپ کامل نشد."));
    seam().jobs.push_back({jobName, seam().outputFile, image});
    return Result::success();
}

void Printing::setTestOutputFile(const QString& path)
{
    seam().outputFile = path;
}

void Printing::setTestNoPrinter(bool on)
{
    seam().noPrinter = on;
}

QList<Printing::Job> Printing::jobs()
{
    return seam().jobs;
}

void Printing::clearJobs()
{
    seam().jobs.clear();
}
