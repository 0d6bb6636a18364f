/*
 * Converts each coordinate and size on its own between twips and the pixels of Qt's widget
 * geometry, in both directions.
 */
#include "Placement.h"

#include <QWidget>

void PlaceTwips(QWidget* w, int left, int top, int width, int height)
{
    w->setGeometry(Px(left), Px(top), Px(width), Px(height));
}

void MoveTwips(QWidget* w, int left, int top)
{
    w->move(Px(left), Px(top));
}

QRect RectTwips(const QWidget* w)
{
    const QRect g = w->geometry();
    return QRect(Twips(g.x()), Twips(g.y()), Twips(g.width()), Twips(g.height()));
}
