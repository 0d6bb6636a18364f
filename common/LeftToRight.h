#pragma once

#include <QLabel>
#include <QString>

// Numbers, codes, addresses and file names inside Persian text keep their own left-to-right order where
// they are drawn: each is wrapped in LRI ... PDI (U+2066, U+2069), so a telephone number keeps its digit
// groups in order and a path its folders. Only what is drawn is wrapped; stored and compared texts stay
// as they are.

// Every run of Latin letters and digits in text, with the punctuation and blanks that join them
// ("000-0000000", "info@kelvra.example", "Database Backup"), isolated as a left-to-right run.
QString IsolateLeftToRight(const QString& text);

// The whole of piece (a file name, a full path) isolated as one left-to-right run, whatever letters it
// holds.
QString LeftToRightPiece(const QString& piece);

// text without the isolating marks these functions add.
QString WithoutIsolates(QString text);

// A plain-text label that draws its text through IsolateLeftToRight; text() stays as it was set.
class LeftToRightLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};
