// The simulated device's HID motion sensors: a gyroscope, an accelerometer and a device-motion sensor installed
// in the platform's device enumeration as custom sensors, and a player that reports the shaking camera's
// gyroscope path through the gyroscope device, time-stamped on the simulated driver's clock.
#pragma once

#include "sim/motion/sim_motion.h"

#include <platform/sensors.h>

#include <cstdint>

namespace sim_motion
{
enum HidKind : uint32_t
{
    kHidGyro = 0,
    kHidAccelerometer = 1,
    kHidDeviceMotion = 2,
    kHidKinds = 3,
};
// Ticks per second of the time stamps the devices report (the simulated driver's clock).
constexpr double kHidClockFrequency = 1e7;

// The device's type id and instance id.
const GUID &HidTypeId(uint32_t kind);
const wchar_t *HidDeviceId(uint32_t kind);
// Installs the kind's device (false when it is present already or the kind is unknown).
bool InstallHidDevice(uint32_t kind, uint32_t minimum_interval_ms = 0);
// Takes every device away.
void RemoveHidDevices();

// What a reading carries: the axes given by the mask (bit i for axis i) and the time stamp halves given.
struct HidReading
{
    double axes[3] = {0, 0, 0};
    uint32_t axis_mask = 7;
    uint64_t timestamp = 0;
    bool low_half = true;
    bool high_half = true;
};
// Reports one reading of the gyroscope or accelerometer; answers the handlers reached.
uint32_t RaiseHidReading(uint32_t kind, const HidReading &reading);
// Reports the device-motion byte.
uint32_t RaiseHidDeviceMotion(uint8_t value);

// Plays the shaking camera's gyroscope samples through the gyroscope device.
class HidShakePlayer
{
  public:
    explicit HidShakePlayer(const ShakeCamera &camera) : camera_(camera)
    {
    }
    // Reports every sample after the last one played up to `until_us`; answers the samples reported.
    uint32_t PlayUntil(uint64_t until_us);
    // Microseconds of a device time stamp.
    static uint64_t Microseconds(uint64_t ticks);

  private:
    const ShakeCamera &camera_;
    uint64_t played_until_ = 0;
};
} // namespace sim_motion
