#include "Dialogs.h"

#include "LeftToRight.h"
#include "TestHook.h"
#include "Version.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QRegularExpression>
#include <QInputDialog>
#include <QPushButton>
#include <QTimer>

#include <cstdio>

namespace {
struct Seam
{
    bool recording = false;
    QList<QMessageBox::StandardButton> answers;
    QStringList inputs;
    QStringList fileNames;
    QList<Dialogs::Shown> shown;
};

Seam& seam()
{
    static Seam s;
    return s;
}

// Test hook for process tests (TestHook.h): a separate process under test (the second running copy, a
// start-up that stops on a bad file) cannot be clicked. In a build with the test seams and KELVRA_AUTOANSWER
// set, every box is written to standard error and answered at once with its first button.
bool autoAnswer()
{
    return TestHook::enabled();
}

bool answeredAtOnce(const QString& kind, const QString& title, const QString& text)
{
    if (autoAnswer())
        std::fprintf(stderr, "%s [%s] %s\n", qPrintable(kind), qPrintable(title), qPrintable(text));
    if (!seam().recording && !autoAnswer())
        return false;
    seam().shown.push_back({kind, title, text});
    return true;
}

QMessageBox::StandardButton firstButton(QMessageBox::StandardButtons buttons)
{
    for (unsigned b = QMessageBox::FirstButton; b <= QMessageBox::LastButton; b <<= 1) {
        if (buttons.testFlag(static_cast<QMessageBox::StandardButton>(b)))
            return static_cast<QMessageBox::StandardButton>(b);
    }
    return QMessageBox::Ok;
}
} // namespace

QMessageBox::StandardButton Dialogs::message(QWidget* parent, const QString& text, const QString& title,
                                             QMessageBox::Icon icon, QMessageBox::StandardButtons buttons)
{
    if (answeredAtOnce(QStringLiteral("message"), title, text))
        return seam().answers.isEmpty() ? firstButton(buttons) : seam().answers.takeFirst();
    // Paths, numbers and addresses in the text keep their own order inside the right-to-left lines.
    QMessageBox box(icon, title, IsolateLeftToRight(text), buttons, parent);
    box.setTextFormat(Qt::PlainText);
    box.setLayoutDirection(Qt::RightToLeft);
    return static_cast<QMessageBox::StandardButton>(box.exec());
}

QString Dialogs::input(QWidget* parent, const QString& prompt, const QString& title,
                       const QString& defaultText)
{
    if (answeredAtOnce(QStringLiteral("input"), title, prompt))
        return seam().inputs.isEmpty() ? QString() : seam().inputs.takeFirst();
    QInputDialog box(parent);
    box.setWindowTitle(title);
    box.setLabelText(IsolateLeftToRight(prompt));
    box.setTextValue(defaultText);
    box.setLayoutDirection(Qt::RightToLeft);
    return box.exec() == QDialog::Accepted ? box.textValue() : QString();
}

void Dialogs::notice(QWidget* parent, const QString& text, int intervalMs)
{
    const QString title = QStringLiteral("پيام");
    if (answeredAtOnce(QStringLiteral("notice"), title, text))
        return;
    QMessageBox box(QMessageBox::NoIcon, title, IsolateLeftToRight(text), QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.setObjectName(QStringLiteral("notice"));
    box.setLayoutDirection(Qt::RightToLeft);
    // Pressed as a user would, so the box ends by its OK button whoever gets there first.
    QTimer::singleShot(intervalMs, Qt::PreciseTimer, &box, [&box]() {
        if (QAbstractButton* ok = box.button(QMessageBox::Ok))
            ok->click();
    });
    box.exec();
}

namespace {
QString fileDialog(QWidget* parent, const FileDialogSetup& setup, bool save)
{
    const QString kind = save ? QStringLiteral("save") : QStringLiteral("open");
    if (answeredAtOnce(kind, setup.title,
                       setup.folder + QLatin1Char('|') + setup.fileName + QLatin1Char('|') + setup.filter))
        return seam().fileNames.isEmpty() ? QString() : seam().fileNames.takeFirst();
    QFileDialog dialog(parent, setup.title, setup.folder, setup.filter);
    // File names, sizes, dates and paths read left to right, as in every other program on the desktop;
    // in the program's right-to-left direction a name like "در تاريخ1402.5.5 ساعت)14.05).mdbB" comes out
    // in pieces and "23 bytes" as "bytes 23".
    dialog.setLayoutDirection(Qt::LeftToRight);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The filter shows as the window names it ("Database Backup "), without Qt's pattern list.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    if (!setup.fileName.isEmpty()) {
        // The name box takes its direction from the name's first letter; a suggested name beginning with
        // Persian words would put its extension at the far left. Isolated, it reads left to right.
        dialog.selectFile(save && !setup.fileName.contains(QLatin1Char('/'))
                              ? LeftToRightPiece(setup.fileName)
                              : setup.fileName);
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString chosen = WithoutIsolates(dialog.selectedFiles().constFirst());
    // A name typed without a suffix takes the one of the file type chosen, as in other programs.
    if (save && QFileInfo(chosen).suffix().isEmpty()) {
        // The dialog gives the type's name without its patterns (they are hidden): found again in the setup.
        const QString selected = dialog.selectedNameFilter();
        for (const QString& filter : setup.filter.split(QStringLiteral(";;"))) {
            if (filter != selected && !filter.startsWith(selected + QLatin1String(" (")))
                continue;
            const int star = filter.indexOf(QLatin1String("*."));
            const int end = filter.indexOf(QRegularExpression(QStringLiteral("[ );]")), star);
            if (star >= 0 && end > star + 2)
                chosen += filter.mid(star + 1, end - star - 1);
            break;
        }
    }
    return chosen;
}
} // namespace

QString Dialogs::openFileName(QWidget* parent, const FileDialogSetup& setup)
{
    return fileDialog(parent, setup, false);
}

QString Dialogs::saveFileName(QWidget* parent, const FileDialogSetup& setup)
{
    return fileDialog(parent, setup, true);
}

void Dialogs::setNextFileName(const QString& path)
{
    seam().fileNames.push_back(path);
}

bool StoreOk(QWidget* parent, const Result& result)
{
    if (result)
        return true;
    Dialogs::message(parent, result.message(), AppTitle, QMessageBox::Critical);
    return false;
}

void Dialogs::setRecording(bool on)
{
    seam().recording = on;
    if (!on) {
        seam().answers.clear();
        seam().inputs.clear();
        seam().fileNames.clear();
    }
}

void Dialogs::setNextAnswer(QMessageBox::StandardButton answer)
{
    seam().answers.push_back(answer);
}

void Dialogs::setNextInput(const QString& text)
{
    seam().inputs.push_back(text);
}

QList<Dialogs::Shown> Dialogs::shown()
{
    return seam().shown;
}

void Dialogs::clearShown()
{
    seam().shown.clear();
}
