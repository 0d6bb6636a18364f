#pragma once

class QWidget;
class RecordFiles;
class TabletWindows;

// The modules of the program folder, each loaded when first asked for and kept loaded. When a module is
// missing or cannot be loaded, the user is told over parent, in a box, which part of the program is
// missing and to install it again, and null is returned; it is looked for again at the next call.
namespace Modules {
RecordFiles* records(QWidget* parent);
TabletWindows* tablets(QWidget* parent);
// The tablets' module if something has loaded it already, else null; never loads it (a program that never
// opened a session has none to ask about).
TabletWindows* tabletsIfLoaded();
} // namespace Modules
