#pragma once

#include <QDialog>
#include <QStringList>

#include <array>

class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

// Who made the program and how to reach them, as credits scrolling in a loop over a picture, and a
// credit sentence that contracts from spaced-out letters into words.
class About final : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(About)
public:
    explicit About(QWidget* parent = nullptr);

    // The nine entries of the credit loop, 1 to 9 (the last two empty).
    static QStringList entries();
    // The credit sentence as it reads once contracted, and as the box starts with.
    static QString creditSentence();
    static QString spacedCreditSentence();

    // One tick of each timer: Timer10 scrolls, Timer1 colours, Timer3 contracts the credit box.
    void scrollStep();
    void colourStep();
    void creditStep();

    int lineCounter() const { return m_lineCounter; }
    // A line label's top in twips.
    int labelTop(int index) const { return m_top.at(std::size_t(index)); }

private:
    std::array<QLabel*, 4> m_Label{};
    std::array<int, 4> m_top{};
    int m_lineCounter = 0;
    int m_colourIndex = 0;
    QString m_search;
    QString m_replacement;
    QLineEdit* m_Text1;
    QPushButton* m_Command1;
    QTimer* m_Timer10;
    QTimer* m_Timer1;
    QTimer* m_Timer3;
};
