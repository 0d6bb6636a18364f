/*
 * Registers the library's picture resources once, on the first call.
 */
#include "MaintenancePictures.h"

#include <QtGlobal>

static void registerPictures()
{
    Q_INIT_RESOURCE(maintenance);
}

void UseMaintenancePictures()
{
    static const bool done = (registerPictures(), true);
    (void)done;
}
