#pragma once

#include <QString>

// The switches that only a build for tests has (the CMake option KELVRA_TEST_SEAMS, and every test and
// tool of the tree): tests that start a real program as a separate process cannot click it, and the
// updater's tests need a site and a key of their own. A program built without the seams reads none of
// these variables, whatever the environment holds; each function then gives "off".
namespace TestSeams {
// Whether this program was built with the seams.
bool built();
// KELVRA_AUTOANSWER is set: every box is written to standard error and answered at once, and windows say
// when they are on screen.
bool autoAnswer();
// KELVRA_SITE: scheme and host that replace the vendor's site (and any configured one); empty when unset.
QString site();
// KELVRA_UPDATE_KEY: a PEM file whose public key replaces the vendor's; empty when unset.
QString vendorKeyFile();
} // namespace TestSeams
