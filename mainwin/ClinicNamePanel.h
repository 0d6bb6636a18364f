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
    // The name as the box shows it, typed or loaded (the row's, before the panel is first opened).
    QString clinicName() const;

Q_SIGNALS:
    // The name box changed, by typing or by loading the row; the title label follows it.
    void clinicNameChanged(const QString& name);

private:
    // The controls, made when the panel is first opened.
    void build();
    void save();

    TableView* m_theme;            // the main window's Adodc1
    QObject* m_follower = nullptr; // tells the title of the row's name while the panel is not built
    QLineEdit* m_Text2 = nullptr;  // Name
    QLineEdit* m_Text14 = nullptr; // Adress
    QPushButton* m_Command64 = nullptr;
    QPushButton* m_Command7 = nullptr;
};
