#pragma once

#include <QFrame>

class QLineEdit;
class QPushButton;
class TableView;

// The clinic name panel Frame9 of the main window: name and address of the clinic settings row, edited
// through the main window's own view on Theme, which the panel is given.
class ClinicNamePanel final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClinicNamePanel)
public:
    ClinicNamePanel(TableView* theme, QWidget* parent);

    void openPanel();
    void closePanel();
    // The name as the box shows it, typed or loaded.
    QString clinicName() const;

Q_SIGNALS:
    // The name box changed, by typing or by loading the row; the title label follows it.
    void clinicNameChanged(const QString& name);

private:
    void save();

    TableView* m_theme;  // the main window's Adodc1
    QLineEdit* m_Text2;  // Name
    QLineEdit* m_Text14; // Adress
    QPushButton* m_Command64;
    QPushButton* m_Command7;
};
