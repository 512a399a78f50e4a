// Readings into a HID sensor service the way a device delivers them: the simulated device's motion sensors are
// installed, the service gets its work queues, a kind's sensor is created and subscribed on its first reading,
// and each reading is reported by the device.
#pragma once

#include "ctrl3a/AdvCIFeatureTable.h"
#include "features/HIDSensorService.h"
#include "sim/motion/sim_hid_sensors.h"

#include <platform/mf.h>

class HidSensorFeed
{
  public:
    explicit HidSensorFeed(CHIDSensorService *service) : m_service(service)
    {
        MFStartup(MF_VERSION);
        sim_motion::RemoveHidDevices();
        for (UINT32 kind = 0; kind < sim_motion::kHidKinds; ++kind)
            sim_motion::InstallHidDevice(kind);
        m_queued = SUCCEEDED(m_service->SetWorkQueue(MFASYNC_CALLBACK_QUEUE_MULTITHREADED));
    }
    ~HidSensorFeed()
    {
        // The work platform stays started: the service may still unlock its queues after this.
        sim_motion::RemoveHidDevices();
    }
    HidSensorFeed(const HidSensorFeed &) = delete;
    HidSensorFeed &operator=(const HidSensorFeed &) = delete;

    // Creates the kind's sensor unless it has one and subscribes it.
    HRESULT Open(UINT32 kind)
    {
        if (!m_queued || kind >= CHIDSensorService::kSensorKinds)
            return E_INVALIDARG;
        if (!m_service->HasSensor(kind))
        {
            m_service->CreateHIDSensor(kind);
            if (FAILED(m_service->WaitForSensor(kind, 5000)) || !m_service->HasSensor(kind))
                return E_FAIL;
        }
        return m_service->GetSensor(kind)->StartReporting();
    }
    // Gyro or accelerometer readings, in order.
    HRESULT FeedReadings(UINT32 kind, const MotionSensorReading *readings, UINT32 count)
    {
        if (kind > kHidAccelerometerSensor || (readings == nullptr && count != 0))
            return E_INVALIDARG;
        const HRESULT hr = Open(kind);
        for (UINT32 i = 0; i < count && SUCCEEDED(hr); ++i)
        {
            sim_motion::HidReading r;
            r.axes[0] = readings[i].x;
            r.axes[1] = readings[i].y;
            r.axes[2] = readings[i].z;
            r.timestamp = readings[i].timestamp;
            if (sim_motion::RaiseHidReading(kind, r) == 0)
                return E_FAIL;
        }
        return hr;
    }
    HRESULT FeedDeviceMotion(BYTE value)
    {
        HRESULT hr = Open(kHidDeviceMotionSensor);
        if (SUCCEEDED(hr) && sim_motion::RaiseHidDeviceMotion(value) == 0)
            hr = E_FAIL;
        return hr;
    }

  private:
    CHIDSensorService *m_service;
    bool m_queued = false;
};
