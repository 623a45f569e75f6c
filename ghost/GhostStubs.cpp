// Temporary until the ghost lands: remove this file then.
#include "ghost/GhostCar.h"

void GhostCar::FreeGhost() {}
