// The orientation sensor service: obtains the simple orientation sensor through the Windows Runtime on a serial work
// queue of its own, subscribes to its changes and keeps the rotation the face detector reads.
#pragma once

#include "common/asynccallback.h"
#include "features/SensorEventHandler.h"

#include <platform/mf.h>
#include <platform/sensors.h>
#include <platform/sync.h>

class CSensorOrientation;
// The OrientationChanged handler: it holds its wrapper until the wrapper detaches it, so a change in flight never
// reaches a deleted wrapper.
using COrientationChangedHandler =
    CSensorEventHandler<ISimpleOrientationSensorOrientationChangedHandler, CSensorOrientation,
                        ISimpleOrientationSensor *, ISimpleOrientationSensorOrientationChangedEventArgs *>;

// The wrapper around the sensor.
class CSensorOrientation
{
  public:
    CSensorOrientation();
    virtual ~CSensorOrientation();
    CSensorOrientation(const CSensorOrientation &) = delete;
    CSensorOrientation &operator=(const CSensorOrientation &) = delete;

    // The factory and the device's sensor; a device without one succeeds with no sensor (not subscribed).
    HRESULT Initialize();
    // Subscribes to the sensor's changes; E_POINTER without a sensor.
    HRESULT Start();
    HRESULT Stop();
    HRESULT OnOrientationChanged(ISimpleOrientationSensor *sender,
                                 ISimpleOrientationSensorOrientationChangedEventArgs *args);

    // 0, 90, 180 or 270; read without the lock.
    UINT32 GetRotation() const
    {
        return __atomic_load_n(&m_rotation, __ATOMIC_ACQUIRE);
    }
    bool HasSensor() const
    {
        return m_sensor != nullptr;
    }
    bool IsSubscribed() const
    {
        return m_subscribed != 0;
    }

  private:
    ComPtr<ISimpleOrientationSensorStatics> m_factory;
    ComPtr<ISimpleOrientationSensor> m_sensor;
    UINT32 m_rotation = 0;
    EventRegistrationToken m_token = {};
    CRITICAL_SECTION m_lock;
    UINT8 m_subscribed = 0;
    COrientationChangedHandler *m_handler = nullptr;
};

class CSensorOrientationService
{
  public:
    CSensorOrientationService();
    virtual ~CSensorOrientationService();
    CSensorOrientationService(const CSensorOrientationService &) = delete;
    CSensorOrientationService &operator=(const CSensorOrientationService &) = delete;

    // A serial queue over the given one for the creation; a second call gives up the earlier queue and result
    // (creations still queued there are dropped).
    HRESULT SetWorkQueue(DWORD workQueue);
    // Queues a creation; dropped before SetWorkQueue succeeded.
    void CreateOrientationSensor();
    // The creation work item, on the service's queue.
    HRESULT OnCreateOrientationSensor(IMFAsyncResult *result);
    // Waits for a pending creation (at most 10 s, then goes on), then unsubscribes and deletes the wrapper. A
    // creation that finishes later deletes its own wrapper.
    void Stop();
    // The pending wait alone: E_FAIL after 10 s.
    HRESULT WaitForCreation();
    // The creation on the caller's thread.
    HRESULT CreateSensorSynchronously();

    // Read by the face detector without a lock: the wrapper, once it is published.
    CSensorOrientation *GetOrientationSensor() const
    {
        return __atomic_load_n(&m_wrapper, __ATOMIC_ACQUIRE);
    }
    bool IsCreationPending() const
    {
        return m_pending != 0;
    }
    DWORD GetWorkQueue() const
    {
        return m_queue;
    }
    // The pending wait of Stop and WaitForCreation (10 s; tests shorten it).
    void SetCreationWait(DWORD milliseconds)
    {
        m_creationWaitMs = milliseconds;
    }

  private:
    // Steps 2 to 4 of the creation: a wrapper initialised and, unless stopped, published.
    HRESULT CreateAndPublish();
    void DeleteWrapper(CSensorOrientation *wrapper);

    CSensorOrientation *m_wrapper = nullptr;
    UINT8 m_pending = 0;
    // Held by the posted results: a creation still queued when the service goes reaches nobody, one running is
    // waited for.
    MediaFoundationSamples::DetachableAsyncCallback<CSensorOrientationService> *m_callback = nullptr;
    DWORD m_queue = 0xFFFFFFFF;
    IMFAsyncResult *m_result = nullptr;
    HANDLE m_event = nullptr;
    CRITICAL_SECTION m_lock;
    UINT32 m_pendingCount = 0;
    bool m_stopped = false;
    DWORD m_creationWaitMs = 10000;
};
