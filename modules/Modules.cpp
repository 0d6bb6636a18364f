/*
 * Loads the plugin modules on first request and keeps their interface pointers for later calls.
 * Both loading functions go through load(), which stores the pointer in the variable its caller
 * hands it.
 */
#include "Modules.h"

#include "Dialogs.h"
#include "RecordFiles.h"
#include "TabletWindows.h"
#include "Version.h"

#include <QPluginLoader>

namespace {

// Looked for in Qt's library paths, the program folder first.
template <class Entry>
Entry* load(Entry*& loaded, QWidget* parent, const QString& name, const QString& part)
{
    if (loaded)
        return loaded;
    QPluginLoader module(name);
    // The cast gives null when the library does not open or its object lacks the interface, so
    // both end in the same message. The loader going out of scope does not unload the library.
    loaded = qobject_cast<Entry*>(module.instance());
    if (!loaded)
        Dialogs::message(parent,
                         QStringLiteral("بخش %1 برنامه (%2) پيدا نشد يا باز نشد؛ برنامه را دوباره نصب کنيد.\n%3")
                             .arg(part, name, module.errorString()),
                         AppTitle, QMessageBox::Critical);
    return loaded;
}

// Outside tablets() because tabletsIfLoaded() reads it too.
TabletWindows* loadedTablets = nullptr;

} // namespace

RecordFiles* Modules::records(QWidget* parent)
{
    static RecordFiles* loaded = nullptr;
    return load(loaded, parent, QStringLiteral("kelvra_records"), QStringLiteral("خروجي و ورود آزمودني ها"));
}

TabletWindows* Modules::tablets(QWidget* parent)
{
    return load(loadedTablets, parent, QStringLiteral("kelvra_tablets"), QStringLiteral("آزمون روي تبلت و گوشي"));
}

TabletWindows* Modules::tabletsIfLoaded()
{
    return loadedTablets;
}
