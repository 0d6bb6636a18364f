// The logo tool's window, empty as it opens and with a picture chosen.
#include "Shots.h"

#include "Dialogs.h"
#include "Fonts.h"
#include "Frmpicture.h"

#include <QDir>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>

namespace {
// A clinic logo of our own drawing: a blue disc with a white leaf and the clinic's name beneath.
QImage sampleLogo()
{
    QImage logo(600, 470, QImage::Format_RGB32);
    logo.fill(Qt::white);
    QPainter p(&logo);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x1F, 0x5A, 0x96));
    p.drawEllipse(QRectF(170, 30, 260, 260));
    QPainterPath leaf;
    leaf.moveTo(300, 70);
    leaf.cubicTo(390, 120, 390, 220, 300, 260);
    leaf.cubicTo(210, 220, 210, 120, 300, 70);
    p.setBrush(Qt::white);
    p.drawPath(leaf);
    p.setPen(QPen(QColor(0x1F, 0x5A, 0x96), 6));
    p.drawLine(QPointF(300, 100), QPointF(300, 250));
    p.setPen(QColor(0x1F, 0x5A, 0x96));
    p.setFont(Fonts::font(Fonts::Nazanin, 40, true));
    p.drawText(QRectF(0, 310, 600, 140), Qt::AlignCenter, QStringLiteral("درمانگاه روان نمونه"));
    return logo;
}
} // namespace

KELVRA_SHOTS(logotool)
{
    {
        Frmpicture w(QDir::currentPath());
        Shots::save(&w, QStringLiteral("Frmpicture"));
    }
    {
        const QString file = QDir::current().filePath(QStringLiteral("آرم کلينيک.jpg"));
        sampleLogo().save(file, "JPG", 90);
        Frmpicture w(QDir::currentPath());
        Dialogs::setRecording(true);
        Dialogs::setNextFileName(file);
        w.findChild<QPushButton*>(QStringLiteral("cmdselectlogo"))->click();
        Dialogs::setRecording(false);
        Shots::save(&w, QStringLiteral("Frmpicture_logo"));
    }
}
