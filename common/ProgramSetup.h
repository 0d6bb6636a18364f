#pragma once

// Sets up the running application as Kelvra runs: right to left, the font stand-ins installed, and no end
// when the last window closes (the main window comes and goes; the flow ends the program). Called once
// after the application object is made, by the program and by the tests that drive its windows.
void PrepareApplication();
