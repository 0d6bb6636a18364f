#pragma once

#include <QWidget>

#include <memory>

class DistinctValuesModel;
class ExamineeStore;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QTableView;
class RowsModel;
class TableView;

// The examinee list: every registered examinee in a grid, narrowed by first name, last name or group, and
// the deletion of one examinee with all of the examinee's rows. Opened modally over the main window.
class FrmCode final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrmCode)
public:
    explicit FrmCode(QWidget* parent = nullptr);
    ~FrmCode() override;

    // The skin file applied at load, empty for the default look.
    QString appliedSkin() const { return m_skin; }

private:
    void openViews();
    void filterByFirstName(const QString& name);
    void filterByLastName(const QString& name);
    void filterByGroup(const QString& group);
    void showFiltered(const QString& field, const QString& text);
    // Empties a list without that counting as a change that filters.
    void blank(QComboBox* list);
    // Reads the grid and both name lists afresh, unfiltered; the lists keep their texts.
    void refreshList();
    void deleteExaminee();
    void showCurrentId();
    // Writes the examinees the grid shows (after its name or group filter) to a file of the user's choice.
    void exportShown();
    // Registers the examinees of a CSV file or workbook in the export's columns, all of them or, once the
    // user has seen the rows refused, the others.
    void importFromFile();
    // The examinee's audit trail in a window of its own.
    void showHistory(const QString& code);
    // Archives the examinee's answers as an earlier administration, once the user confirms.
    void testAgain(const QString& code);

    QString m_skin;
    bool m_blanking = false;

    // Views, as the window names them.
    TableView* m_Adodc1;                    // Theme
    RowsModel* m_Adodc2;                    // IDE, the list view behind the grid
    DistinctValuesModel* m_firstNames;      // FName values of the list view's rows
    DistinctValuesModel* m_lastNames;       // LName values
    std::unique_ptr<ExamineeStore> m_store; // the deletion

    QLineEdit* m_Text1; // TH
    QLineEdit* m_Text2; // ID of the grid's current row
    QTableView* m_DataGrid1;
    QComboBox* m_DataCombo6; // first names
    QComboBox* m_DataCombo1; // last names
    QComboBox* m_Combo3;     // group
    QGroupBox* m_Frame1;
    QLineEdit* m_Text5; // code to delete
    QPushButton* m_Command2;
    QPushButton* m_Command6;
};
