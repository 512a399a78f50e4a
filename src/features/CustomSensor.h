// The motion sensors of the HID sensor service: custom sensors found through the device enumeration (gyroscope,
// accelerometer, device motion) and the standard gyrometer. Each keeps a short history of readings under its own
// lock; readings arrive on the runtime's threads.
#pragma once

#include "features/SensorEventHandler.h"

#include <platform/sensors.h>
#include <platform/sync.h>

#include <string>

// One reading of the gyro and accelerometer histories (the layout the 3A side copies).
struct SensorReadingEntry
{
    double x;
    double y;
    double z;
    UINT64 timestamp;
};
static_assert(sizeof(SensorReadingEntry) == 32);

// A ring of readings: the entry at the index is the next written and, once the ring is full, the oldest.
template <UINT32 N> struct CSensorHistory
{
    static constexpr UINT32 kEntries = N;
    SensorReadingEntry entries[N] = {};
    UINT32 index = 0;
    void Append(const SensorReadingEntry &entry)
    {
        entries[index] = entry;
        index = (index + 1) % N;
    }
    // Copies the ring as stored into at most `bytes` of the caller's buffer; answers the bytes copied.
    UINT32 CopyOut(void *buffer, UINT32 bytes) const;
};

class CSensor
{
  public:
    virtual ~CSensor() = default;
    // Finds the device and creates the runtime sensor object.
    virtual HRESULT Initialize() = 0;
    // Subscribes to reading changes and sets the report interval.
    virtual HRESULT StartReporting() = 0;
    // Unsubscribes and sets the report interval to 0.
    virtual HRESULT StopReporting() = 0;
    // Takes the current reading once and stores it.
    virtual HRESULT ReadCurrent() = 0;
    // Copies the history into the caller's buffer, at most `bytes` of it; answers the bytes copied.
    virtual UINT32 GetReadings(void *buffer, UINT32 bytes) = 0;
    // The runtime sensor object exists.
    virtual bool IsReady() = 0;
    // The wanted report interval in milliseconds; 0 is ignored.
    virtual void SetReportInterval(UINT32 milliseconds) = 0;
};

class CCustomSensor : public CSensor
{
  public:
    ~CCustomSensor() override;
    CCustomSensor(const CCustomSensor &) = delete;
    CCustomSensor &operator=(const CCustomSensor &) = delete;

    HRESULT Initialize() override;
    HRESULT StartReporting() override;
    HRESULT StopReporting() override;
    HRESULT ReadCurrent() override;
    // Waits up to 500 ms for a sensor; once one is held the watcher is stopped.
    bool IsReady() override;
    void SetReportInterval(UINT32 milliseconds) override;
    // Stores one reading; this version only lets it go.
    virtual HRESULT OnReading(ICustomSensorReading *reading);

    HRESULT OnDeviceAdded(IDeviceWatcher *sender, IDeviceInformation *information);
    HRESULT OnReadingChanged(ICustomSensor *sender, ICustomSensorReadingChangedEventArgs *args);
    HRESULT OnLookupCompleted(IAsyncOperation_CustomSensor *operation, AsyncStatus status);

    UINT32 GetWantedReportInterval() const
    {
        return m_reportInterval;
    }
    bool IsSubscribed() const
    {
        return m_readingToken.value != 0;
    }

    // The property key of a number: the custom sensors' property-set text, a blank and the number.
    static std::wstring PropertyKey(UINT32 number);

  protected:
    explicit CCustomSensor(REFGUID typeId);

    CRITICAL_SECTION m_lock;

  private:
    using DeviceAddedHandler =
        CSensorEventHandler<IDeviceWatcherAddedHandler, CCustomSensor, IDeviceWatcher *, IDeviceInformation *>;
    using ReadingHandler = CSensorEventHandler<ICustomSensorReadingChangedHandler, CCustomSensor, ICustomSensor *,
                                               ICustomSensorReadingChangedEventArgs *>;
    using LookupHandler = CSensorEventHandler<IAsyncOperationCompletedHandler_CustomSensor, CCustomSensor,
                                              IAsyncOperation_CustomSensor *, AsyncStatus>;

    GUID m_typeId;
    ComPtr<ICustomSensorStatics> m_statics;
    ComPtr<ICustomSensor> m_sensor;
    ComPtr<IDeviceWatcher> m_watcher;
    ComPtr<IDeviceInformationStatics> m_deviceStatics;
    UINT32 m_minimumInterval = 0;
    UINT32 m_reportInterval = 3;
    EventRegistrationToken m_addedToken = {};
    EventRegistrationToken m_readingToken = {};
    HANDLE m_ready = nullptr;
    HANDLE m_lookupDone = nullptr;
    std::wstring m_deviceId;
    DeviceAddedHandler *m_addedHandler = nullptr;
    ReadingHandler *m_readingHandler = nullptr;
    LookupHandler *m_lookupHandler = nullptr;
};

// The gyroscope and the accelerometer: three numbers and a two-half time stamp per reading, kept in a ring.
template <UINT32 N> class CCustomMotionSensor : public CCustomSensor
{
  public:
    HRESULT OnReading(ICustomSensorReading *reading) override;
    UINT32 GetReadings(void *buffer, UINT32 bytes) override;
    const SensorReadingEntry &GetLatest() const
    {
        return m_latest;
    }

  protected:
    CCustomMotionSensor(REFGUID typeId, const UINT32 axisKeys[3]);

  private:
    UINT32 m_axisKeys[3];
    SensorReadingEntry m_latest = {};
    CSensorHistory<N> m_history;
};

class CCustomGyroSensor final : public CCustomMotionSensor<100>
{
  public:
    CCustomGyroSensor();
};

class CCustomAccelerometer final : public CCustomMotionSensor<3>
{
  public:
    CCustomAccelerometer();
};

class CCustomDeviceMotionSensor final : public CCustomSensor
{
  public:
    CCustomDeviceMotionSensor();
    HRESULT OnReading(ICustomSensorReading *reading) override;
    UINT32 GetReadings(void *buffer, UINT32 bytes) override;

  private:
    BYTE m_value = 0;
};

// The standard gyrometer: angular velocities and the reading's own time.
class CGyroMeterSensor final : public CSensor
{
  public:
    CGyroMeterSensor();
    ~CGyroMeterSensor() override;
    CGyroMeterSensor(const CGyroMeterSensor &) = delete;
    CGyroMeterSensor &operator=(const CGyroMeterSensor &) = delete;

    HRESULT Initialize() override;
    HRESULT StartReporting() override;
    HRESULT StopReporting() override;
    HRESULT ReadCurrent() override;
    UINT32 GetReadings(void *buffer, UINT32 bytes) override;
    bool IsReady() override;
    void SetReportInterval(UINT32 milliseconds) override;
    HRESULT OnReadingChanged(IGyrometer *sender, IGyrometerReadingChangedEventArgs *args);

    const SensorReadingEntry &GetLatest() const
    {
        return m_latest;
    }

  private:
    using ReadingHandler = CSensorEventHandler<IGyrometerReadingChangedHandler, CGyroMeterSensor, IGyrometer *,
                                               IGyrometerReadingChangedEventArgs *>;
    // The reading's angular velocities and time as the latest entry.
    HRESULT StoreLatest(IGyrometerReading *reading);

    ComPtr<IGyrometerStatics> m_statics;
    ComPtr<IGyrometer> m_gyrometer;
    UINT32 m_minimumInterval = 0;
    SensorReadingEntry m_latest = {};
    CSensorHistory<100> m_history;
    UINT32 m_reportInterval = 3;
    EventRegistrationToken m_readingToken = {};
    CRITICAL_SECTION m_lock;
    ReadingHandler *m_readingHandler = nullptr;
};
