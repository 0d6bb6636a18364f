#include "CaptionHeader.h"

#include <QPainter>
#include <QStyleOptionHeader>

CaptionHeader::CaptionHeader(const QString& caption, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), m_caption(caption)
{
    setAccessibleName(caption);
}

int CaptionHeader::band() const
{
    return fontMetrics().height() + 8;
}

QSize CaptionHeader::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    s.rheight() += band();
    return s;
}

void CaptionHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // The column captions sit below the caption bar.
    QHeaderView::paintSection(painter, rect.adjusted(0, band(), 0, 0), logicalIndex);
}

void CaptionHeader::paintEvent(QPaintEvent* event)
{
    QHeaderView::paintEvent(event);
    // Drawn as one header section across the grid, so that every skin gives it the look of its headers.
    QPainter painter(viewport());
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.rect = QRect(0, 0, viewport()->width(), band());
    option.section = 0;
    option.position = QStyleOptionHeader::OnlyOneSection;
    option.text = m_caption;
    option.textAlignment = Qt::AlignCenter;
    QFont bold = font();
    bold.setBold(true);
    painter.setFont(bold);
    style()->drawControl(QStyle::CE_Header, &option, &painter, this);
}
