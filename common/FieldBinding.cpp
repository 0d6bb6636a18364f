/*
 * Keeps a control and one field of a table view's current row in step. attach() carries values
 * from the view to the control: once at binding time, then on each row change and each change of
 * that field. writeBack() carries edits the other way. Each Bind() joins the two with small
 * functions that show and read its kind of control, while BindPicture() uses attach() alone.
 */
#include "FieldBinding.h"

#include "TableView.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>

namespace {
// Owned by the control, so it goes with it; connected to the view with itself as context, so it hears
// nothing once either is gone.
template <typename Control, typename Show>
bool attach(TableView* view, Control* control, const QString& field, Show show)
{
    const int column = view->column(field);
    Q_ASSERT_X(column >= 0, "Bind", qPrintable(field));
    // Release builds drop the assertion, so a missing field is turned away here as well.
    if (column < 0)
        return false;
    auto* binding = new QObject(control);
    QPointer<TableView> guard(view);
    auto refresh = [guard, control, column, show]() {
        if (guard)
            show(control, guard->valueAt(column));
    };
    QObject::connect(view, &TableView::rowChanged, binding, refresh);
    QObject::connect(view, &TableView::fieldChanged, binding, [refresh, column](int changed) {
        if (changed == column)
            refresh();
    });
    refresh();
    return true;
}

template <typename Control, typename Signal, typename Read>
void writeBack(TableView* view, Control* control, const QString& field, Signal signal, Read read)
{
    const int column = view->column(field);
    QPointer<TableView> guard(view);
    // The view is the context, so the connection ends with whichever of the two goes first.
    QObject::connect(control, signal, view, [guard, control, column, read]() {
        // A change made while the view shows a row is the row's value arriving, not an edit.
        if (guard && !guard->isShowing() && !guard->noCurrentRow())
            guard->setFieldAt(column, read(control));
    });
}
} // namespace

bool Bind(TableView* view, QLineEdit* box, const QString& field)
{
    const bool bound = attach(view, box, field, [](QLineEdit* b, const QVariant& v) {
        const QString t = v.isNull() ? QString() : v.toString();
        // setText() moves the cursor to the end, so a value equal to what was just typed is not
        // set again.
        if (b->text() != t)
            b->setText(t);
    });
    // attach() has already filled the box by now, so that first value is not taken for an edit.
    if (bound)
        writeBack(view, box, field, &QLineEdit::textChanged,
                  [](QLineEdit* b) { return QVariant(b->text()); });
    return bound;
}

bool Bind(TableView* view, QCheckBox* box, const QString& field)
{
    const bool bound = attach(view, box, field, [](QCheckBox* b, const QVariant& v) {
        // A null field shows as unchecked, the same as false.
        if (b->isChecked() != v.toBool())
            b->setChecked(v.toBool());
    });
    if (bound)
        writeBack(view, box, field, &QCheckBox::toggled,
                  [](QCheckBox* b) { return QVariant(b->isChecked()); });
    return bound;
}

bool Bind(TableView* view, QPlainTextEdit* box, const QString& field)
{
    const bool bound = attach(view, box, field, [](QPlainTextEdit* b, const QVariant& v) {
        const QString t = v.isNull() ? QString() : v.toString();
        if (b->toPlainText() != t)
            b->setPlainText(t);
    });
    if (bound)
        writeBack(view, box, field, &QPlainTextEdit::textChanged,
                  [](QPlainTextEdit* b) { return QVariant(b->toPlainText()); });
    return bound;
}

bool BindPicture(TableView* view, QLabel* picture, const QString& field)
{
    return attach(view, picture, field, [](QLabel* p, const QVariant& v) {
        QPixmap pm;
        // clear() takes away the previous row's picture when this row has none that can be read.
        if (!v.isNull() && pm.loadFromData(v.toByteArray()))
            p->setPixmap(pm);
        else
            p->clear();
    });
}
