#include "Dialogs.h"

#include "LeftToRight.h"
#include "TestHook.h"
#include "Version.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QPainter>
#include <QProxyStyle>
#include <QSettings>
#include <QTreeView>
#include <QRegularExpression>
#include <QInputDialog>
#include <QLineEdit>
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
// The user's own settings (not the clinic's): folders last used, by what they were used for.
QSettings userSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Kelvra"),
                     QStringLiteral("Kelvra-user"));
}

QString startFolder(const FileDialogSetup& setup)
{
    if (!setup.remember.isEmpty()) {
        const QString kept = userSettings().value(QStringLiteral("folders/") + setup.remember).toString();
        if (!kept.isEmpty() && QFileInfo(kept).isDir())
            return kept;
    }
    if (!setup.folder.isEmpty() && QFileInfo(setup.folder).isDir())
        return setup.folder;
    return setup.remember.isEmpty() ? setup.folder : QDir::homePath();
}

void keepFolder(const FileDialogSetup& setup, const QString& chosen)
{
    if (setup.remember.isEmpty() || chosen.isEmpty())
        return;
    QSettings settings = userSettings();
    settings.setValue(QStringLiteral("folders/") + setup.remember, QFileInfo(chosen).absolutePath());
}

// Qt's painters take the application's direction, right to left here, whatever the widget's own: the file
// dialog's folder box then drew "/tmp/Back" as "tmp/Back/". Its texts are drawn left to right, as the
// dialog reads.
class LeftToRightTexts final : public QProxyStyle
{
public:
    void drawItemText(QPainter* painter, const QRect& rect, int flags, const QPalette& palette, bool enabled,
                      const QString& text, QPalette::ColorRole role) const override
    {
        // A Persian label of its own ("پوشه:") keeps its direction; paths, sizes and dates read from the left.
        const int direction = text.isRightToLeft() ? Qt::TextForceRightToLeft : Qt::TextForceLeftToRight;
        QProxyStyle::drawItemText(painter, rect, flags | direction, palette, enabled, text, role);
    }
};

// The dialog's own labels in Persian, where Qt's dialog lets them be set.
void persianLabels(QFileDialog& dialog, bool save)
{
    dialog.setLabelText(QFileDialog::LookIn, QStringLiteral("پوشه:"));
    dialog.setLabelText(QFileDialog::FileName, QStringLiteral("نام فايل:"));
    dialog.setLabelText(QFileDialog::FileType, QStringLiteral("نوع فايل:"));
    dialog.setLabelText(QFileDialog::Accept, save ? QStringLiteral("ذخيره") : QStringLiteral("باز کردن"));
    dialog.setLabelText(QFileDialog::Reject, QStringLiteral("انصراف"));
}

// Size, type and date as wide as their texts, the name taking what is left; again as the folder's
// listing comes in.
void readableColumns(QFileDialog& dialog)
{
    auto* list = dialog.findChild<QTreeView*>(QStringLiteral("treeView"));
    if (!list)
        return;
    QHeaderView* header = list->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(0, QHeaderView::Stretch);
    for (int column = 1; column < header->count(); ++column)
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
}

QString fileDialog(QWidget* parent, const FileDialogSetup& setup, bool save)
{
    const QString kind = save ? QStringLiteral("save") : QStringLiteral("open");
    const QString folder = startFolder(setup);
    if (answeredAtOnce(kind, setup.title,
                       folder + QLatin1Char('|') + setup.fileName + QLatin1Char('|') + setup.filter)) {
        const QString chosen = seam().fileNames.isEmpty() ? QString() : seam().fileNames.takeFirst();
        keepFolder(setup, chosen);
        return chosen;
    }
    QFileDialog dialog(parent, setup.title, folder, setup.filter);
    // Qt's own dialog, whose labels and columns can be set, on every desktop alike.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.resize(760, 460);
    // File names, sizes, dates and paths read left to right, as in every other program on the desktop;
    // in the program's right-to-left direction a name like "در تاريخ1402.5.5 ساعت)14.05).mdbB" comes out
    // in pieces and "23 bytes" as "bytes 23".
    dialog.setLayoutDirection(Qt::LeftToRight);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    // The filter shows as the window names it ("Database Backup "), without Qt's pattern list.
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    persianLabels(dialog, save);
    readableColumns(dialog);
    auto* texts = new LeftToRightTexts;
    texts->setParent(&dialog);
    for (QWidget* w : dialog.findChildren<QWidget*>())
        w->setStyle(texts);
    if (!setup.fileName.isEmpty()) {
        // The name box takes its direction from the name's first letter; a suggested name beginning with
        // Persian words would put its extension at the far left. Isolated, it reads left to right, in the
        // Open dialog too, where the name the other row chose comes back.
        const bool path = setup.fileName.contains(QLatin1Char('/'));
        dialog.selectFile(save && !path ? LeftToRightPiece(setup.fileName) : setup.fileName);
        if (auto* name = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            name && !name->text().isEmpty() && name->text().isRightToLeft())
            name->setText(LeftToRightPiece(WithoutIsolates(name->text())));
    }
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    QString chosen = WithoutIsolates(dialog.selectedFiles().constFirst());
    keepFolder(setup, chosen);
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
