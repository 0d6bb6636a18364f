#pragma once

#include "ScoringEngine.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>
#include <memory>

class ExamineeStore;
class Frm3;
class Frm4;
class ProfileSheet;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class TableView;

// The scoring window: the clinician picks an examinee by code, sees the particulars and the 16 raw scores,
// is warned about unanswered items and opens the three charts and the two reports. The window holds the
// score sheet of the examinee on display in its own fields; the charts and reports copy their figures from
// there. A code that is not found brings back the first rows, as at opening, while the scores, lists
// and buttons stay as the last selection left them.
class FrmkLID final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FrmkLID)
public:
    // Text3(0) to Text3(15) raw scores; (16) to (24) Code, FName, LName, Jens, Sen, Taahol, Tahsil, Date,
    // Time; (25) Adress and (26) Name of the clinic; (27) Group.
    static constexpr int Text3Count = 28;

    explicit FrmkLID(QWidget* parent = nullptr);
    ~FrmkLID() override;

    // The skin file applied at load, empty for the default look.
    QString appliedSkin() const { return m_skin; }
    // The code the particulars on display were selected by; empty while the first rows show (before any
    // selection, and after a code that was not found).
    QString selectedCode() const { return m_code; }
    // The charts 2 and 3 this window opened, while they are open.
    Frm3* chart2() const;
    Frm4* chart3() const;

    // "انتخاب آزمودني": asks for a code, shows that examinee's rows and scores them.
    void selectExaminee();
    // "ذخيره تغييرات": stores the edited particulars of the examinee on display, without a message.
    void saveChanges();
    // "نمودار 1": copies the scores and particulars into chart 1 and shows it modally.
    void showChart1();
    // "نمودار 2", "نمودار 3": brings the chart up beside the window, then writes into it.
    void showChart2();
    void showChart3();
    // "پرينت": the score report, once per selection.
    void openScoreReport();
    // "نمرات طرحواره ها": the item-lists report.
    void openItemListsReport();
    // "مقايسه ...": the examinee's current administration beside an earlier one.
    void openComparison();

private:
    void buildParticulars();
    void buildScores();
    void buildButtons();
    void buildHiddenFields();
    void openViews();
    void bindViews();

    // Shows the particulars of code; on a failure the previous examinee (or the first row, before any
    // selection) comes back and every failure is shown.
    bool showExaminee(const QString& code);
    // A code with no answer record: said, and the first rows shown again.
    void notFound();
    // Reads the row on display again: the selected examinee's, or the first before any selection.
    void showAgain();
    // Step 9 of a selection: the raw scores, the scored flag and chart 1's button.
    void computeScores();
    // The line of response-quality indices of the examinee just scored, with what asks for review by the
    // clinic's thresholds.
    void showQuality(const QString& code, const ExamineeAnswers& answers);
    // The figures the charts and the reports get, taken when their button is pressed.
    Scoring::HandedSheet handedSheet() const;
    void handOver(ProfileSheet* chart);
    void bringToFront();

    QString m_skin;
    QString m_code;       // the examinee on display after a successful selection
    QString m_scoredCode; // the examinee the scores on display were computed for
    QString m_shownCode; // the stored Code of the IDE row on display

    // The score sheet of the last scoring, which the score boxes show and the charts and reports get.
    Scoring::ScoreSheet m_sheet;
    // Scored and the score report not yet opened for it. Text5 shows it; nothing reads that box.
    bool m_scored = false;
    // The response-quality indices of the same answers, and the thresholds they were flagged by.
    Scoring::QualityIndices m_quality;
    Scoring::ReviewThresholds m_thresholds = Scoring::DefaultReviewThresholds;

    // Views, as the window names them.
    TableView* m_Adodc1 = nullptr; // Theme
    TableView* m_Adodc3 = nullptr; // IDE, the particulars
    TableView* m_Adodc5 = nullptr; // Test, the logo
    // The examinee's answers, his particulars' save and a changed code.
    std::unique_ptr<ExamineeStore> m_store;

    QFrame* m_Frame1 = nullptr; // particulars
    QFrame* m_Frame2 = nullptr; // scores and buttons
    std::array<QLineEdit*, Text3Count> m_Text3{};
    std::array<QLineEdit*, Scoring::ItemCount + 1> m_Txt{};     // Txt(1) to Txt(205)
    std::array<QLineEdit*, Scoring::ScaleCount + 1> m_Tb56t{};  // rated-5 lists, Tb56t(1) to Tb56t(16)
    std::array<QLineEdit*, Scoring::ScaleCount + 1> m_Tb56t2{}; // rated-6 lists
    QLabel* m_Lblbedon = nullptr;                               // unanswered count
    QLabel* m_qualityLine = nullptr;                            // response-quality indices
    QLineEdit* m_Text5 = nullptr;                               // scored flag, as shown
    QLineEdit* m_Text1 = nullptr;                               // TH
    QCheckBox* m_Check1 = nullptr;
    QLabel* m_Image2 = nullptr;

    QPushButton* m_Command1 = nullptr;  // select
    QPushButton* m_Command3 = nullptr;  // save changes
    QPushButton* m_Command4 = nullptr;  // exit
    QPushButton* m_cmdprint2 = nullptr; // item-lists report
    QPushButton* m_Command2 = nullptr;  // chart 1
    QPushButton* m_Cmdprof2 = nullptr;  // chart 2
    QPushButton* m_Command5 = nullptr;  // chart 3
    QPushButton* m_Command6 = nullptr;  // score report
    QPushButton* m_Command7 = nullptr;  // the scoring step, never shown
    QPushButton* m_cmdCompare = nullptr; // the comparison, for an examinee with an earlier administration

    QPointer<Frm3> m_chart2;
    QPointer<Frm4> m_chart3;
};
