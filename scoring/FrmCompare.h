#pragma once

#include "ComparisonSheet.h"
#include "Examinee.h"
#include "Result.h"
#include "ReliableChange.h"

#include <QPointer>
#include <QVector>
#include <QWidget>

#include <memory>

class ExamineeStore;
class FrmCompareChart;
class QComboBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QTableWidget;
struct Administration;

// The comparison window: an examinee's current administration beside an earlier one (the latest unless
// another is chosen), scale by scale, with the reliable change index where both are complete and the
// clinic's figures or the clinician's values allow one, and what is missing where they do not. Opens the
// chart of both profiles and the comparison report.
class FrmCompare final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrmCompare)
public:
    // Reads the examinee's administrations; clinicName heads the report.
    FrmCompare(const QString& code, const QString& clinicName, QWidget* parent = nullptr);
    ~FrmCompare() override;

    // Whether the examinee's administrations could be read and he has an earlier one; the user was told
    // what went wrong otherwise.
    bool ready() const { return m_ready; }
    const Scoring::ComparisonSheet& sheet() const { return m_sheet; }
    FrmCompareChart* chart() const;

    // The earlier administration by its number (1 the first archived).
    void chooseEarlier(int number);
    // "نمودار مقايسه" and "پرينت مقايسه".
    void showChart();
    void openReport();

private:
    void build();
    void compare();
    void clinicArrived(const ResultOf<Scoring::ClinicStatistics>& clinic);
    void showSheet(Scoring::ComparisonSheet sheet);

    QString m_code;
    QString m_clinicName;
    bool m_ready = false;
    Particulars m_examinee;
    std::unique_ptr<ExamineeStore> m_store;
    ExamineeAnswers m_current;
    QVector<int> m_numbers; // the archived administrations in the list's order, latest first
    QString m_currentName;
    Scoring::EnteredNorms m_entered;
    Scoring::Norms m_norms;
    // Whether the clinic's figures have arrived (m_norms chosen with them), or could not be read.
    bool m_clinicKnown = false;
    bool m_clinicFailed = false;
    Scoring::ComparisonSheet m_sheet;

    QLabel* m_examineeLine = nullptr;
    QComboBox* m_earlier = nullptr;
    QLabel* m_currentLine = nullptr;
    QTableWidget* m_table = nullptr;
    QLabel* m_sources = nullptr;
    QPlainTextEdit* m_notes = nullptr;
    QPushButton* m_chartButton = nullptr;
    QPushButton* m_printButton = nullptr;
    QPushButton* m_exitButton = nullptr;
    QPointer<FrmCompareChart> m_chart;
};
