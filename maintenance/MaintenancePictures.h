#pragma once

// Makes the pictures of this library's windows available (":/maintenance/pictures/..."). A static
// library's resources are registered only when something calls for them; every window calls this.
void UseMaintenancePictures();
