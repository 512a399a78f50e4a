/*
 * Feeds simulated motion readings to the system's custom sensor devices. Devices are installed by
 * kind, and a reading is then raised under the same device id, as a list of numbered properties
 * that RaiseHidReading assembles from the parts the caller selected. HidShakePlayer drives this
 * from a camera's gyro samples, remembering how far it has played and converting between
 * microseconds and sensor clock ticks.
 */
#include "sim/motion/sim_hid_sensors.h"

#include <cmath>
#include <string>

namespace sim_motion
{
namespace
{
const GUID kTypeIds[kHidKinds] = {
    {0x00000243, 0x766D, 0x4333, {0x82, 0x62, 0x27, 0xE8, 0x2D, 0xD1, 0x58, 0xB1}},
    {0x00000244, 0x766D, 0x4333, {0x82, 0x62, 0x27, 0xE8, 0x2D, 0xD1, 0x58, 0xB1}},
    {0x00000204, 0x766D, 0x4333, {0x82, 0x62, 0x27, 0xE8, 0x2D, 0xD1, 0x58, 0xB1}},
};
const wchar_t *const kDeviceIds[kHidKinds] = {L"HID\\SIMMOTION&COL01\\0", L"HID\\SIMMOTION&COL02\\0",
                                              L"HID\\SIMMOTION&COL03\\0"};
// The axes' property numbers per kind, the time stamp halves', the device-motion byte's.
const uint32_t kAxisKeys[2][3] = {{40, 41, 42}, {10, 11, 12}};
constexpr uint32_t kLowKey = 186, kHighKey = 185, kMotionKey = 161;

std::wstring Key(uint32_t number)
{
    return L"{c458f8a7-4ae8-4777-9607-2e9bdd65110a} " + std::to_wstring(number);
}
} // namespace

const GUID &HidTypeId(uint32_t kind)
{
    // An unknown kind gets the first entry rather than reading past the table; InstallHidDevice
    // refuses it instead.
    return kTypeIds[kind < kHidKinds ? kind : 0];
}

const wchar_t *HidDeviceId(uint32_t kind)
{
    return kDeviceIds[kind < kHidKinds ? kind : 0];
}

bool InstallHidDevice(uint32_t kind, uint32_t minimum_interval_ms)
{
    if (kind >= kHidKinds)
        return false;
    return OrvexAddCustomSensorDevice(kTypeIds[kind], kDeviceIds[kind], minimum_interval_ms) != FALSE;
}

void RemoveHidDevices()
{
    OrvexRemoveCustomSensorDevices();
}

uint32_t RaiseHidReading(uint32_t kind, const HidReading &reading)
{
    // The axis table has rows for two kinds only; device motion has its own function below.
    if (kind > kHidAccelerometer)
        return 0;
    // The properties hold bare pointers into these strings, so the strings must stay in place
    // until the raise call returns. Five slots cover three axes and two time stamp halves.
    std::wstring keys[5];
    OrvexSensorProperty properties[5];
    uint32_t count = 0;
    for (uint32_t i = 0; i < 3; ++i)
        if ((reading.axis_mask >> i) & 1)
        {
            keys[count] = Key(kAxisKeys[kind][i]);
            properties[count] = {keys[count].c_str(), PropertyType_Single, reading.axes[i]};
            ++count;
        }
    // Property values travel as doubles, which hold 32 bits exactly but not 64, hence the halves:
    // 0x100000005 goes out as low 5 and high 1. Leaving one out simulates a reading without that
    // property.
    if (reading.low_half)
    {
        keys[count] = Key(kLowKey);
        properties[count] = {keys[count].c_str(), PropertyType_UInt32,
                             static_cast<double>(reading.timestamp & 0xFFFFFFFFu)};
        ++count;
    }
    if (reading.high_half)
    {
        keys[count] = Key(kHighKey);
        properties[count] = {keys[count].c_str(), PropertyType_UInt32, static_cast<double>(reading.timestamp >> 32)};
        ++count;
    }
    // The full time stamp is passed here even when a half was left out above.
    return OrvexRaiseCustomSensorReading(kDeviceIds[kind], properties, count, static_cast<INT64>(reading.timestamp));
}

uint32_t RaiseHidDeviceMotion(uint8_t value)
{
    const std::wstring key = Key(kMotionKey);
    const OrvexSensorProperty property = {key.c_str(), PropertyType_UInt8, static_cast<double>(value)};
    return OrvexRaiseCustomSensorReading(kDeviceIds[kHidDeviceMotion], &property, 1, 0);
}

uint64_t HidShakePlayer::Microseconds(uint64_t ticks)
{
    // Rounds to the nearest microsecond; PlayUntil does the opposite conversion for each sample.
    return static_cast<uint64_t>(std::llround(static_cast<double>(ticks) * 1e6 / kHidClockFrequency));
}

uint32_t HidShakePlayer::PlayUntil(uint64_t until_us)
{
    // A time already reached plays nothing, so repeated or backward calls raise no reading twice.
    if (until_us <= played_until_)
        return 0;
    const std::vector<ka_dvs_gyro_sample> samples = camera_.Gyro(played_until_, until_us);
    // Moved forward even if the span held no samples, so the next call starts where this one
    // ended.
    played_until_ = until_us;
    for (const ka_dvs_gyro_sample &s : samples)
    {
        HidReading r;
        for (int i = 0; i < 3; ++i)
            r.axes[i] = s.rate[i];
        r.timestamp = static_cast<uint64_t>(std::llround(static_cast<double>(s.timestamp) * kHidClockFrequency / 1e6));
        RaiseHidReading(kHidGyro, r);
    }
    // Counts the samples played, whatever the raise calls returned.
    return static_cast<uint32_t>(samples.size());
}
} // namespace sim_motion
