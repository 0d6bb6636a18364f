#pragma once

class QWidget;

// The test hook KELVRA_AUTOANSWER, for tests and benchmarks that start the real program as a separate
// process and cannot click it: in a program built with the test seams (TestSeams.h) and the variable set,
// every box is written to standard error and answered at once (see Dialogs), and the main window says when
// it is on screen. Nothing in the program sets it; a program built without the seams never reads it.
namespace TestHook {
bool enabled();
// With the hook on, writes "shown <objectName>" on standard error once the window has been painted for
// the first time; does nothing otherwise.
void announceShown(QWidget* window);
} // namespace TestHook
