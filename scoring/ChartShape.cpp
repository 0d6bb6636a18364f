/*
 * Paints a chart rectangle placed in twips: setTwipsRect keeps the exact values, derives the pixel
 * geometry and hides an empty shape, and paintEvent fills the resulting area.
 */
#include "ChartShape.h"

#include "Twips.h"

#include <QPainter>

#include <cmath>

ChartShape::ChartShape(QWidget* parent, const QString& name, const QColor& fill, bool border)
    : QWidget(parent), m_fill(fill), m_border(border)
{
    setObjectName(name);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void ChartShape::setTwipsRect(const QRectF& twips)
{
    m_twips = twips;
    // Both edges rounded on their own, so neighbouring shapes meet where their twips meet.
    const auto px = [](double t) { return static_cast<int>(std::lround(t / TwipsPerPixel)); };
    const int left = px(twips.left());
    const int top = px(twips.top());
    const int width = px(twips.right()) - left;
    const int height = px(twips.bottom()) - top;
    setGeometry(left, top, width, height);
    setVisible(width > 0 && height > 0);
}

void ChartShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), m_fill);
    if (m_border) {
        p.setPen(QPen(Qt::black, 1));
        // One pixel less each way, because a one-pixel outline reaches one pixel past the
        // rectangle's width and height and would be clipped there.
        p.drawRect(rect().adjusted(0, 0, -1, -1));
    }
}
