#include "TestSeams.h"

// Compiled twice, with and without KELVRA_TEST_SEAMS; each program links the one its build asks for.
#ifdef KELVRA_TEST_SEAMS
#include <QtGlobal>

bool TestSeams::built()
{
    return true;
}

bool TestSeams::autoAnswer()
{
    static const bool on = qEnvironmentVariableIsSet("KELVRA_AUTOANSWER");
    return on;
}

QString TestSeams::site()
{
    return qEnvironmentVariable("KELVRA_SITE").trimmed();
}

QString TestSeams::vendorKeyFile()
{
    return qEnvironmentVariable("KELVRA_UPDATE_KEY");
}
#else
bool TestSeams::built()
{
    return false;
}

bool TestSeams::autoAnswer()
{
    return false;
}

QString TestSeams::site()
{
    return QString();
}

QString TestSeams::vendorKeyFile()
{
    return QString();
}
#endif
