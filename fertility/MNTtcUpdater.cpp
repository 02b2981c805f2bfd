#include "fertility/MNTtcUpdater.h"

// The recomputation asks the TTC script module; until the module bridge is in place there is
// no module to ask, and the stored ovulation results stay as they are.

void MNTtcUpdater::updateOvulationsForPeriod(const Period&) {}

void MNTtcUpdater::updateOvulationsForNote(const MNNote2&) {}

void MNTtcUpdater::updateOvulationsForAllPeriods() {}
