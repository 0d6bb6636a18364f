#include "Printing.h"

#include <QImage>
#include <QLineEdit>
#include <QWidget>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>

#include <algorithm>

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
        return Result::failure(FailureKind::NotFound, noPrinterMessage());
    if (!seam().outputFile.isEmpty()) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(seam().outputFile);
        return Result::success();
    }
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    if (info.isNull())
        return Result::failure(FailureKind::NotFound, noPrinterMessage());
    printer.setOutputFormat(QPrinter::NativeFormat);
    printer.setPrinterName(info.printerName());
    return Result::success();
}

namespace {
// The page's printable area in points, turned as given.
QRectF printable(QPageLayout layout, QPageLayout::Orientation orientation)
{
    layout.setOrientation(orientation);
    return layout.paintRect(QPageLayout::Point);
}

qreal fitScale(const QRectF& area, const QSizeF& picture)
{
    return std::min(area.width() / picture.width(), area.height() / picture.height());
}
} // namespace

namespace {
// Turns the sheet the way a picture of size comes out larger on it, and gives the picture's place: as
// large as the printable area allows, its proportions kept, in its middle, in the printer's dots.
QRect placeOnSheet(QPrinter& printer, const QSizeF& size)
{
    const QPageLayout layout = printer.pageLayout();
    printer.setPageOrientation(fitScale(printable(layout, QPageLayout::Landscape), size) >
                                       fitScale(printable(layout, QPageLayout::Portrait), size)
                                   ? QPageLayout::Landscape
                                   : QPageLayout::Portrait);
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    QSize fitted = size.toSize();
    fitted.scale(page.size(), Qt::KeepAspectRatio);
    QRect target(QPoint(), fitted);
    // The painter's origin is the printable area's corner.
    target.moveCenter(QRect(QPoint(), page.size()).center());
    return target;
}

Result printOn(QPrinter& printer, const QRect& target, const QImage& image, const QString& jobName)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return Result::failure(FailureKind::Other, QStringLiteral("چاپ آغاز نشد: چاپگر در دسترس نيست يا کار چاپ را نپذيرفت."));
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    if (!painter.end())
        return Result::failure(FailureKind::Other, QStringLiteral("چاپ کامل نشد."));
    seam().jobs.push_back({jobName, seam().outputFile, image});
    return Result::success();
}
} // namespace

Result Printing::printImage(const QImage& image, const QString& jobName)
{
    if (image.isNull())
        return Result::failure(FailureKind::Invalid, QStringLiteral("تصويري براي چاپ نيست."));
    QPrinter printer(QPrinter::HighResolution);
    const Result ready = usePrinter(printer);
    if (!ready)
        return ready;
    printer.setDocName(jobName);
    const QRect target = placeOnSheet(printer, image.deviceIndependentSize());
    return printOn(printer, target, image, jobName);
}

Result Printing::printWindow(QWidget* window, const QString& jobName)
{
    QPrinter printer(QPrinter::HighResolution);
    const Result ready = usePrinter(printer);
    if (!ready)
        return ready;
    printer.setDocName(jobName);
    const QRect target = placeOnSheet(printer, QSizeF(window->size()));

    // A picture of the window as large as it comes out on paper, at the printer's resolution up to
    // PictureDpi, on white paper in place of the window's own ground, with no box showing the focus or a
    // selection.
    QWidget* focus = window->focusWidget();
    if (focus)
        focus->clearFocus();
    const QList<QLineEdit*> boxes = window->findChildren<QLineEdit*>();
    for (QLineEdit* box : boxes)
        box->deselect();
    const qreal dpi = std::min<qreal>(printer.resolution(), PictureDpi);
    const QSize pixels = (QSizeF(target.size()) * dpi / printer.resolution()).toSize();
    const qreal scale = qreal(pixels.width()) / window->width();
    QImage image(pixels, QImage::Format_RGB32);
    image.setDevicePixelRatio(scale);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        window->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
    }
    if (focus)
        focus->setFocus();
    return printOn(printer, target, image, jobName);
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
