#pragma once

#include <QString>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class TableView;

// Binds a control to a field of a view's current row in both directions: the control shows the field of
// each new row, and the user's edits go into the row (pending until the view commits). The binding lives
// as long as both the control and the view. Binding a field the table does not have is a programming
// error (asserted) and binds nothing.
bool Bind(TableView* view, QLineEdit* box, const QString& field);
bool Bind(TableView* view, QCheckBox* box, const QString& field);
// A text of several lines (the item editor's text box).
bool Bind(TableView* view, QPlainTextEdit* box, const QString& field);
// Shows the picture stored in a byte field (BMP, ICO, JPEG, GIF or any format Qt reads); empty or
// unreadable bytes show nothing. Read only.
bool BindPicture(TableView* view, QLabel* picture, const QString& field);
