#pragma once

#include <QHeaderView>
#include <QString>

// The column header of a grid with a caption bar across its top, the grid's own title above the column
// captions.
class CaptionHeader final : public QHeaderView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CaptionHeader)
public:
    explicit CaptionHeader(const QString& caption, QWidget* parent = nullptr);

    const QString& caption() const { return m_caption; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;

private:
    int band() const;
    QString m_caption;
};
