#pragma once

#include <QColor>
#include <QRectF>
#include <QWidget>

// A filled rectangle of a chart (a bar, a band, a swatch), placed in twips. The exact twips rectangle is
// kept beside the pixel geometry, which can only approximate it.
class ChartShape final : public QWidget
{
    Q_OBJECT
public:
    ChartShape(QWidget* parent, const QString& name, const QColor& fill, bool border);

    // Hidden while it has no area: a zero bar draws nothing, not even its border.
    void setTwipsRect(const QRectF& twips);
    QRectF twipsRect() const { return m_twips; }
    QColor fill() const { return m_fill; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor m_fill;
    bool m_border;
    QRectF m_twips;
};
