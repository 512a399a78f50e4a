// The camera-feature objects the 3A controller makes at start-up: the HID motion-sensor service, the
// computational-photography, HDR and ultra-low-light objects, and the stabilisation object's statistics ring.
// They start idle: no sensor created, HDR not enabled and not capturing, low light not active.
#pragma once

#include "ctrl3a/AdvCI3ABase.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "features/AdvCIDvs.h"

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

class CAdvCICP
{
  public:
    explicit CAdvCICP(IKsControl *control) : m_control(control)
    {
    }
    IKsControl *GetControl() const
    {
        return m_control;
    }

  private:
    IKsControl *m_control;
};

class CAdvCIHDR
{
  public:
    CAdvCIHDR(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller);
    ~CAdvCIHDR();
    CAdvCIHDR(const CAdvCIHDR &) = delete;
    CAdvCIHDR &operator=(const CAdvCIHDR &) = delete;

    // E_POINTER for null; the first word becomes the current mode.
    HRESULT SetConfig(const UINT32 config[4]);
    bool IsEnabled() const;
    bool IsCapturing() const;
    bool IsCaptureStarted() const;
    void SetHdrApplies(UINT32 word);
    // E_FAIL while HDR is not enabled.
    HRESULT StartCapture();
    void EndCapture();
    UINT32 GetBusy() const;
    UINT32 GetMode() const;

  private:
    IKsControl *m_control;
    CAdvCICP *m_cp;
    CAdvCI3A *m_controller;
    mutable CRITICAL_SECTION m_lock;
    UINT32 m_config[4] = {};
    UINT32 m_state = 0;
    UINT32 m_mode = 0;
    UINT32 m_capturing = 0;
    UINT32 m_captureStarted = 0;
    UINT32 m_applies = 0;
    UINT32 m_busy = 0;
};

class CAdvCIULL
{
  public:
    CAdvCIULL(IKsControl *control, CAdvCICP *cp, CAdvCI3A *controller);
    // Low-light capture is configured by its tuning, which this object does not have yet.
    bool IsActive() const
    {
        return m_configured != 0 && m_disabled == 0;
    }
    bool CanStart() const
    {
        return m_blocked == 0 && m_mode == 1;
    }
    void EndCapture()
    {
        m_captureWord = 0;
    }
    UINT32 GetCaptureWord() const
    {
        return m_captureWord;
    }
    // The mode flags (bit 0: a capture may be armed) and the tuning record the capture runs with.
    HRESULT SetModeFlags(UINT32 flags, const void *tuning)
    {
        m_mode = flags;
        m_tuning = tuning;
        return S_OK;
    }
    // Arms a capture without opening a merge session: its frames are counted from 0.
    HRESULT ArmCapture()
    {
        if ((m_mode & 1) == 0)
            return E_FAIL;
        m_captureWord = 1;
        m_collected = 0;
        return S_OK;
    }

  private:
    IKsControl *m_control;
    CAdvCICP *m_cp;
    CAdvCI3A *m_controller;
    UINT32 m_configured = 0;
    UINT32 m_disabled = 0;
    UINT32 m_blocked = 0;
    UINT32 m_mode = 0;
    UINT32 m_captureWord = 0;
    UINT32 m_collected = 0;
    const void *m_tuning = nullptr;
};
