#pragma once

#include "QuestionnaireLayout.h"
#include "ScoringEngine.h"

#include <QDialog>
#include <QRectF>
#include <QStringList>

#include <array>

class ChartShape;
class QFrame;
class QLineEdit;
class QPushButton;

// Chart 1: the 16 raw scores as vertical bars on a scale from 0 to 110, each before the two bands of its
// cut-off, with the examinee's particulars above. The scoring window writes the fields, then shows the
// chart modally (exec). It draws when it becomes active, on "رسم نمودار" and whenever a score is written.
class Frm2 final : public QDialog
{
    Q_OBJECT
public:
    // Text2(0) to Text2(15) are the raw scores of scale indexes 0 to 15; then Code, FName, LName, Jens,
    // Sen, Taahol, Tahsil, Date and Time in Text2(16) to Text2(24).
    static constexpr int FieldCount = 25;
    static constexpr int ScoreCount = Questionnaire::ScaleCount;

    explicit Frm2(QWidget* parent = nullptr);
    ~Frm2() override;

    // Writes Text2(index); writing a score redraws its bar at once.
    void setField(int index, const QString& text);
    // Writes Text2(0), Text2(1) ... from the list, then draws once.
    void setFields(const QStringList& texts);
    // Writes the scores and particulars of a handed sheet one to one, then draws once.
    void setSheet(const Scoring::HandedSheet& sheet);
    QString field(int index) const;
    QLineEdit* fieldBox(int index) const;

    // Recomputes the 16 bars from the score boxes.
    void draw();
    // Prints the window without its buttons on the default printer and closes it.
    void print();

    // Bar k as drawn, in twips.
    QRectF barTwips(int k) const;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader();
    void buildPlot();
    void buildFooter();
    void readTheme();
    void setButtonsVisible(bool on);

    QFrame* m_Frame1 = nullptr;
    std::array<QLineEdit*, FieldCount> m_Text2{};
    std::array<ChartShape*, ScoreCount> m_Shape1{};
    QLineEdit* m_Text11 = nullptr;     // TH, carried but not applied
    QPushButton* m_Command1 = nullptr; // draw
    QPushButton* m_Command2 = nullptr; // print
    QPushButton* m_Command6 = nullptr; // exit
};
