#pragma once

#include <QObject>
#include <QString>

class QLineEdit;

// Key filter of the numeric boxes. Typed characters pass when they are among the accepted ones; any other
// typed character beeps, is discarded and, for the ordinary filter, brings the notice "شما بايد عدد وارد
// كنيد". Backspace, Enter and the editing keys that type nothing (Delete, arrows, Home, End, Tab,
// shortcuts) pass untouched; pasted text is not filtered.
class DigitKeyFilter : public QObject
{
    Q_OBJECT
public:
    // The ordinary filter: ASCII digits 0 to 9, with the notice.
    static DigitKeyFilter* install(QLineEdit* box);
    // A filter of one's own: accepted characters, and whether a refused key shows the notice (the answer
    // sheet's boxes take "0123456" silently).
    static DigitKeyFilter* install(QLineEdit* box, const QString& accepted, bool notice);

Q_SIGNALS:
    // Every key pressed in the box, accepted or not (the answer sheet switches to typing on it).
    void keyPressed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    DigitKeyFilter(QObject* parent, const QString& accepted, bool notice)
        : QObject(parent), m_accepted(accepted), m_notice(notice)
    {
    }
    QString m_accepted;
    bool m_notice;
};
