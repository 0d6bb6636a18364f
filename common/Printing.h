#pragma once

#include "Result.h"

#include <QImage>
#include <QList>
#include <QString>

class QPrinter;
class QWidget;

// Printing on the default printer with no dialog. A test sends every job to a PDF file instead.
namespace Printing {

// Points the printer at the default printer, or at the test's PDF file; fails with a message a window can
// show as it stands when the machine has no printer.
[[nodiscard]] Result usePrinter(QPrinter& printer);
// Prints the image as large as the printable area allows, its proportions kept, in its middle, the sheet
// turned the way the image comes out larger.
[[nodiscard]] Result printImage(const QImage& image, const QString& jobName);
// The resolution a window is pictured at for the printer, when the printer has as much.
constexpr int PictureDpi = 300;
// Prints a picture of window's area made at the printer's resolution (up to PictureDpi) on white, with no
// focus or selection showing; jobName names the job in the printer's queue.
[[nodiscard]] Result printWindow(QWidget* window, const QString& jobName);

// Whether a job would find a printer (always under the test's PDF file).
bool printerAvailable();
// What a window says when there is no printer.
QString noPrinterMessage();

// Test seam: every job goes to this PDF file (empty: the default printer again).
void setTestOutputFile(const QString& path);
// Test seam: behave as a machine without a printer.
void setTestNoPrinter(bool on);

struct Job
{
    QString name;
    QString file; // the PDF file under the test seam, empty on a printer
    QImage image; // what was printed
};
// Every job printed since the last clearJobs().
QList<Job> jobs();
void clearJobs();

} // namespace Printing
