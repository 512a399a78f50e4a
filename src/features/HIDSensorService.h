// The HID motion-sensor service of the 3A controller: creates the gyroscope, accelerometer or device-motion sensor
// on request, each kind on a serial work queue of its own, and destroys them at shut-down.
#pragma once

#include "common/asynccallback.h"
#include "features/CustomSensor.h"

#include <platform/mf.h>
#include <platform/sync.h>

class CHIDSensorService
{
  public:
    enum : UINT32
    {
        kGyro = 0,
        kAccelerometer = 1,
        kDeviceMotion = 2,
        kSensorKinds = 3,
    };
    static constexpr DWORD kCreationWaitMs = 30000;

    CHIDSensorService();
    ~CHIDSensorService();
    CHIDSensorService(const CHIDSensorService &) = delete;
    CHIDSensorService &operator=(const CHIDSensorService &) = delete;

    // A serial work queue per kind over the given queue; returns the result of the last step. Until it succeeded
    // no sensor can be created.
    HRESULT SetWorkQueue(DWORD workQueue);
    // Posts the kind's creation; without a work queue, for a kind of 3 or more, or while a creation of the kind is
    // still pending, it only traces.
    void CreateHIDSensor(UINT32 kind);
    // Stops and deletes the kind's sensor.
    void DestroyHIDSensor(UINT32 kind);
    // Waits for a requested kind's creation: E_FAIL when it did not end in time.
    HRESULT WaitForSensor(UINT32 kind, DWORD timeoutMs = kCreationWaitMs);
    // Waits for each requested kind's creation, then destroys its sensor.
    void DestroyAll();
    // The interval handed to every sensor created; 0 keeps the sensors' own default.
    void SetReportInterval(UINT32 milliseconds)
    {
        m_reportInterval = milliseconds;
    }
    UINT32 GetReportInterval() const
    {
        return m_reportInterval;
    }

    // What the 3A controller reads: the kind was created (enabled or disabled after a failure), its sensor.
    bool IsCreated(UINT32 kind) const;
    bool IsEnabled(UINT32 kind) const;
    bool IsRequested(UINT32 kind) const;
    CSensor *GetSensor(UINT32 kind) const;
    // Created, enabled and holding a sensor.
    bool HasSensor(UINT32 kind) const;

    // The kind's creation step, on its queue.
    HRESULT OnCreateSensor(UINT32 kind, IMFAsyncResult *result);

  private:
    struct Kind
    {
        CHIDSensorService *service = nullptr;
        UINT32 index = 0;
        HRESULT OnInvoke(IMFAsyncResult *result)
        {
            return service->OnCreateSensor(index, result);
        }
        UINT32 created = 0;
        MediaFoundationSamples::DetachableAsyncCallback<Kind> *callback = nullptr;
        DWORD queue = 0xFFFFFFFF;
        IMFAsyncResult *result = nullptr;
        CSensor *sensor = nullptr;
        HANDLE done = nullptr;
        UINT32 enabled = 1;
        UINT32 requested = 0;
    };
    static CSensor *NewSensor(UINT32 kind);

    Kind m_kinds[kSensorKinds];
    UINT32 m_reportInterval = 0;
    mutable CRITICAL_SECTION m_lock;
};
