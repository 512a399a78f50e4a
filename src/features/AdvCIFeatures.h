// The camera-feature objects the 3A controller makes at start-up: the HID motion-sensor service, the
// computational-photography, HDR and ultra-low-light objects, and the stabilisation object's statistics ring.
// They start idle: no sensor created, HDR not enabled and not capturing, low light not active.
#pragma once

#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "features/AdvCICP.h"
#include "features/AdvCIDvs.h"
#include "features/AdvCIHDR.h"
#include "features/AdvCIULL.h"
#include "features/HIDSensorService.h"

#include <platform/ks.h>
#include <platform/types.h>

class CAdvCI3A;

// Hands the 3A side the creators of these objects; the extension object calls it before it makes a controller.
void RegisterAdvCIFeatures();
