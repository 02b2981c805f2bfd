#pragma once

// The alert a restore shows when a write found no space left on the device. The backup itself
// may be sound, so it must not read as an invalid one (a user might delete it).
void ShowDeviceFullAlert();
