#pragma once

#include <QLabel>
#include <QString>

class QLineEdit;

// Numbers, codes, addresses and file names inside Persian text keep their own left-to-right order where
// they are drawn: each is wrapped in LRI ... PDI (U+2066, U+2069), so a telephone number keeps its digit
// groups in order and a path its folders. Only what is drawn is wrapped; stored and compared texts stay
// as they are.

// Every run of Latin letters and digits in text, with the punctuation and blanks that join them
// ("000-0000000", "info@kelvra.example", "Database Backup", "/tmp/Back/"), isolated as a left-to-right
// run. Pieces already isolated (LeftToRightPiece) are kept as they are.
QString IsolateLeftToRight(const QString& text);

// The whole of piece (a file name, a full path) isolated as one left-to-right run, whatever letters it
// holds: its parts follow one another from the left, a Persian name among them included, and the numbers
// after a Persian word stay where they were typed instead of joining the word's right-to-left run.
QString LeftToRightPiece(const QString& piece);

// text without the marks these functions add.
QString WithoutIsolates(QString text);

// A path box: its path reads from the left as LeftToRightPiece lays it out, while it is set and while it
// is typed. The marks that keep it so are in the box's text; PathOf gives the path without them.
void KeepPathLeftToRight(QLineEdit* box);
QString PathOf(const QLineEdit* box);

// A plain-text label that draws its text through IsolateLeftToRight; text() stays as it was set.
class LeftToRightLabel : public QLabel
{
    Q_OBJECT
public:
    using QLabel::QLabel;

protected:
    void paintEvent(QPaintEvent* event) override;
};
