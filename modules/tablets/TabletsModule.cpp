#include "TabletWindows.h"

#include "FrmTablet.h"

#include <QObject>

class TabletsModule final : public QObject, public TabletWindows
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID KelvraTabletWindows_iid)
    Q_INTERFACES(TabletWindows)

public:
    void openFor(QWidget* parent, const QString& code) override { FrmTablet::openFor(parent, code); }
};

#include "TabletsModule.moc"
