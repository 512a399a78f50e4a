// The display's rotation as the camera sees it, from the current display settings, the way the camera's panel
// turns and the sensor's mount.
#pragma once

#include <platform/types.h>

// True when the display-settings API set is present on this system.
bool DisplaySettingsPresent();

// Degrees (0, 90, 180 or 270): 0 without display settings or when they cannot be read. The display's orientation and
// shape give a quarter class; `quarterCounterclockwise` turns classes 2 and 4 the other way (90 and 270 rather than
// 270 and 90); a mount code of 2, 4 or 6 adds 90, 180 or 270 degrees.
UINT32 DisplayRotationDegrees(bool displaySettings, bool quarterCounterclockwise, INT8 mount);
