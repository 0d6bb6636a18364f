#include "Dialogs.h"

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
    QList<Dialogs::Shown> shown;
};

Seam& seam()
{
    static Seam s;
    return s;
}

// A separate process under test (the second running copy) cannot be clicked: with this variable set it
// writes each box to standard error and answers it at once.
bool autoAnswer()
{
    static const bool on = qEnvironmentVariableIsSet("KELVRA_AUTOANSWER");
    return on;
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
    QMessageBox box(icon, title, text, buttons, parent);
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
    box.setLabelText(prompt);
    box.setTextValue(defaultText);
    box.setLayoutDirection(Qt::RightToLeft);
    return box.exec() == QDialog::Accepted ? box.textValue() : QString();
}

void Dialogs::notice(QWidget* parent, const QString& text, int intervalMs)
{
    const QString title = QStringLiteral("پيام");
    if (answeredAtOnce(QStringLiteral("notice"), title, text))
        return;
    QMessageBox box(QMessageBox::NoIcon, title, text, QMessageBox::Ok, parent);
    box.setObjectName(QStringLiteral("notice"));
    box.setLayoutDirection(Qt::RightToLeft);
    // Pressed as a user would, so the box ends by its OK button whoever gets there first.
    QTimer::singleShot(intervalMs, Qt::PreciseTimer, &box, [&box]() {
        if (QAbstractButton* ok = box.button(QMessageBox::Ok))
            ok->click();
    });
    box.exec();
}

void Dialogs::setRecording(bool on)
{
    seam().recording = on;
    if (!on) {
        seam().answers.clear();
        seam().inputs.clear();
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
