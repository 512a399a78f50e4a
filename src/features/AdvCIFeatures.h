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

#include <platform/ks.h>
#include <platform/sync.h>
#include <platform/types.h>

class CAdvCI3A;

// Hands the 3A side the creators of these objects; the extension object calls it before it makes a controller.
void RegisterAdvCIFeatures();

class CHIDSensorService
{
  public:
    enum : UINT32
    {
        kGyro = 0,
        kAccelerometer = 1,
        kDeviceMotion = 2,
        kSensorCount = 3,
    };
    CHIDSensorService();
    ~CHIDSensorService();
    CHIDSensorService(const CHIDSensorService &) = delete;
    CHIDSensorService &operator=(const CHIDSensorService &) = delete;
    // E_INVALIDARG for an index of 3 or more. This platform has no HID motion sensors of its own: a sensor exists
    // once readings were fed to it, and creating one that has none fails.
    HRESULT CreateHIDSensor(UINT32 index);
    void Stop();
    UINT32 GetPresence(UINT32 index) const
    {
        return index < kSensorCount ? m_presence[index] : 0;
    }
    UINT32 GetSensorCount() const;
    // The feed of the stand-in: readings with their time stamps go into the sensor's ring (100 gyro readings, 3
    // accelerometer readings, the oldest overwritten), the device-motion sensor takes one byte. E_INVALIDARG for
    // another sensor or a null feed.
    HRESULT FeedReadings(UINT32 index, const MotionSensorReading *readings, UINT32 count);
    HRESULT FeedDeviceMotion(BYTE value);
    // Copies at most `capacity` readings of the ring in ring order; answers the ring's size (0 without readings).
    UINT32 GetReadings(UINT32 index, MotionSensorReading *out, UINT32 capacity) const;
    HRESULT GetDeviceMotion(BYTE *value) const;
    // Waits until the sensor exists (readings were fed), at most timeoutMs; HRESULT_FROM_WIN32(ERROR_TIMEOUT) after.
    HRESULT WaitForSensor(UINT32 index, UINT32 timeoutMs) const;
    void SetRunning(UINT32 index, bool run);
    bool IsRunning(UINT32 index) const;
    UINT32 sampleInterval = 0;

  private:
    static UINT32 RingSize(UINT32 index)
    {
        return index == kGyro ? kGyroRingReadings : (index == kAccelerometer ? kAccelerometerRingReadings : 0);
    }
    mutable CRITICAL_SECTION m_lock;
    UINT32 m_presence[kSensorCount] = {};
    UINT32 m_running[kSensorCount] = {};
    MotionSensorReading m_gyro[kGyroRingReadings] = {};
    MotionSensorReading m_accelerometer[kAccelerometerRingReadings] = {};
    UINT32 m_next[2] = {};
    BYTE m_deviceMotion = 0;
};
