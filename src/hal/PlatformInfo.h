// The process-wide platform words the transform copies from the camera driver at initialisation, and the device
// settings the graph-configuration manager reads at each selection. All words are 0 until they are stored.
#pragma once

#include <cstdint>

struct PlatformInfo
{
    uint32_t type;
    // Byte 32 of the driver's reply; selection distinguishes 11 to 14.
    uint32_t revision;
    uint32_t executionKind;
};

// Filled by the transform's initialisation, and by tests and the host directly.
PlatformInfo &GetPlatformInfo();
// Device settings of the selection, by their table ids, with the table's defaults when nothing was loaded.
enum : uint32_t
{
    DEVICE_SETTING_ENABLE_GC = 28,
    DEVICE_SETTING_ENABLE_SDV_PIPELINE = 35,
    DEVICE_SETTING_ENABLE_HP_PIPE = 44,
    DEVICE_SETTING_ENABLE_SVE_PIPE = 45,
    DEVICE_SETTING_VERIFY_RGBIR_WITH_DRAVO = 49,
};
uint32_t ReadDeviceSetting(uint32_t id);
