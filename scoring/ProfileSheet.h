#pragma once

#include "QuestionnaireLayout.h"
#include "ScoringEngine.h"

#include <QImage>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class ChartShape;
class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;

// What charts 2 and 3 share: a profile sheet with the clinic's header, the examinee's particulars and a
// table of one row per scale with a horizontal bar in each. The scoring window shows the sheet (modeless)
// and then writes it; every write of a score redraws at once, so the bars always belong to the examinee
// whose figures were handed over last. The sheet also draws when it becomes active and on "رسم نمودار".
class ProfileSheet : public QWidget
{
    Q_OBJECT
public:
    static constexpr int ScoreCount = Questionnaire::ScaleCount;
    // lblSID(0) to lblSID(6) and lblSID(9): Code; first name, a blank, last name; Sen; Taahol; Jens;
    // Tahsil; Group; Date.
    static constexpr std::array<int, 8> ParticularIndexes{0, 1, 2, 3, 4, 5, 6, 9};

    ~ProfileSheet() override;

    // Writes Label3(k), the raw score of scale index k, and redraws.
    void setScore(int k, const QString& text);
    // Writes Label3(0), Label3(1) ... from the list, then draws once.
    void setScores(const QStringList& texts);
    QString score(int k) const;
    QLabel* scoreLabel(int k) const;
    // Writes the scores of a handed sheet (drawing once), then the particulars the sheet shows: Code; first
    // name, a blank, last name; Sen; Taahol; Jens; Tahsil; Group; Date.
    void setSheet(const Scoring::HandedSheet& sheet);
    // Writes lblSID(index); other indexes are ignored.
    void setParticular(int index, const QString& text);
    QString particular(int index) const;
    QLabel* particularLabel(int index) const;

    // Lays out the 16 bars from the score labels (chart 3 first works out its percentages).
    void draw();
    // Prints the sheet on white without its buttons, then puts both back; the window stays open.
    void print();

    // Bar k as drawn, in twips.
    QRectF barTwips(int k) const;
    // The logo is on show: the flag ch1 is set and the stored bytes are a picture.
    bool logoShown() const;

Q_SIGNALS:
    // The window is closing; whoever opened it decides what comes to the front.
    void closed();

protected:
    struct Layout
    {
        const char* name;
        int width, height;
        int nameLeft, nameTop, nameWidth;
        int logoLeft, logoTop;
        int bandTop;
        bool programmerAtLeft;
        int particularsTop, dateTop;
        int tableLeft, tableTop;
        int captionLeft, captionRight;
        int scoreLeft;
        double scorePoints;
        const QString* scoreHeading;
        double headingPoints;
        int zeroX, barLeft;
        int rowTop;
        std::array<int, ScoreCount> barTops;
        QList<int> axisValues;
        QList<int> dottedValues;
        QList<int> solidValues;
        int stripTop, addressTop;
    };
    static constexpr int TableWidth = 10485;
    static constexpr int TableHeight = 7695;
    static constexpr int RowHeight = 375;

    ProfileSheet(const Layout& layout, QWidget* parent);

    // Score label tops: 450 apart, 45 lower from the ninth row on.
    int rowTop(int k) const;
    const Layout& layout() const { return m_layout; }
    // Chart 3 fills its percentage column before the bars are laid out.
    virtual void computeColumns() {}
    virtual double barWidth(int k) const;

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void buildHeader();
    void buildTable();
    void buildFooter();
    void readViews();
    void setBackground(const QColor& colour);
    void setButtonsVisible(bool on);

    Layout m_layout;
    QImage m_logo;
    bool m_logoUnread = false; // a logo is stored but cannot be read

    QLineEdit* m_Text1 = nullptr;  // TH, carried but not applied
    QCheckBox* m_Check1 = nullptr; // ch1
    QLabel* m_Image2 = nullptr;    // Establishment_Logo
    QLabel* m_Label1_5 = nullptr;  // clinic Name
    QLabel* m_Label1_6 = nullptr;  // clinic Adress
    std::array<QLabel*, 10> m_lblSID{};
    std::array<QLabel*, ScoreCount> m_Label3{};
    std::array<ChartShape*, ScoreCount> m_shpr{};
    QFrame* m_picButtons = nullptr;
    QPushButton* m_Command1 = nullptr; // draw
    QPushButton* m_Command2 = nullptr; // print
    QPushButton* m_Command6 = nullptr; // exit
};
