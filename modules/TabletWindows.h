#pragma once

#include <QString>
#include <QtPlugin>

class QWidget;

// The questionnaire on tablets and phones, its server and its session window, in the module kelvra_tablets
// (libkelvra_tablets.so in the program folder), loaded through Modules::tablets when first asked for. Its
// sessions live in the module and go on while the program runs.
class TabletWindows
{
public:
    virtual ~TabletWindows() = default;
    // The session window over parent, with the examinee's session opened or shown.
    virtual void openFor(QWidget* parent, const QString& code) = 0;
    // How many sessions are open (waiting for their address or answering): they end with the program.
    virtual int openSessions() const = 0;
};

#define KelvraTabletWindows_iid "org.kelvra.TabletWindows/2"
Q_DECLARE_INTERFACE(TabletWindows, KelvraTabletWindows_iid)
