/*
 * Puts the tablet window and its sessions behind the TabletWindows interface as a Qt plugin.
 */
#include "TabletWindows.h"

#include "FrmTablet.h"
#include "TabletSessions.h"

#include <algorithm>

#include <QObject>

class TabletsModule final : public QObject, public TabletWindows
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KelvraTabletWindows_iid)
    Q_INTERFACES(TabletWindows)

public:
    void openFor(QWidget* parent, const QString& code) override { FrmTablet::openFor(parent, code); }
    int openSessions() const override
    {
        // The list is the shared one of TabletSessions; sessions in it whose open() is false are
        // left out of the count.
        const QVector<TabletSession>& all = TabletSessions::instance().sessions();
        return int(std::count_if(all.cbegin(), all.cend(), [](const TabletSession& s) { return s.open(); }));
    }
};

#include "TabletsModule.moc"
