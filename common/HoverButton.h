#pragma once

#include <QObject>

class QLabel;
class QWidget;

// A button made of two pictures of the same size at the same place: the pointer on the normal picture
// swaps in the highlighted one, the pointer back on the window background swaps them back, and a click on
// the highlighted picture is the button's click.
class HoverButton : public QObject
{
    Q_OBJECT
public:
    HoverButton(QLabel* normal, QLabel* highlighted, QWidget* background);
    // Normal picture shown, highlighted one hidden.
    void reset();

Q_SIGNALS:
    void clicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* m_normal;
    QLabel* m_highlighted;
    QWidget* m_background;
};
