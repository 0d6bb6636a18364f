#pragma once

#include <QObject>

class QLineEdit;

// Key filter of the numeric boxes: Backspace, Enter and the ASCII digits pass; any other typed character
// beeps, is discarded and brings the notice "شما بايد عدد وارد كنيد". Keys that type nothing (arrows,
// Tab, shortcuts) pass untouched; pasted text is not filtered.
class DigitKeyFilter : public QObject
{
    Q_OBJECT
public:
    // Installs a filter on box, owned by it.
    static DigitKeyFilter* install(QLineEdit* box);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit DigitKeyFilter(QObject* parent) : QObject(parent) {}
};
