// Windows Runtime sensors of the platform stand-in: strings, activation factories, the simple orientation sensor,
// custom sensors found through device enumeration and the standard gyrometer. A Linux host has none of these
// sensors: by default the classes activate and find no device. A test (or the simulated camera) installs devices
// and drives their readings from a thread of its own, as the sensor's own thread would.
#pragma once

#include <platform/com.h>

// Reference strings: the header keeps the caller's text, which must outlive the string.
typedef struct HSTRING__ *HSTRING;
typedef struct HSTRING_HEADER
{
    void *reserved[3];
} HSTRING_HEADER;

extern "C" ORVEX_PLATFORM_API HRESULT WindowsCreateStringReference(PCWSTR sourceString, UINT32 length,
                                                                   HSTRING_HEADER *header, HSTRING *string);
// The text and its length of a string (an empty text for a null string).
extern "C" ORVEX_PLATFORM_API PCWSTR WindowsGetStringRawBuffer(HSTRING string, UINT32 *length);

enum TrustLevel
{
    BaseTrust = 0,
    PartialTrust = 1,
    FullTrust = 2,
};

struct IInspectable : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetIids(ULONG *iidCount, IID **iids) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING *className) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel *trustLevel) = 0;
};
ORVEX_DECLARE_IID(IInspectable, 0xAF86E2E0, 0xB12D, 0x4C6A, 0x9C, 0x5A, 0xD7, 0xAA, 0x65, 0x10, 0x1E, 0x90);

struct EventRegistrationToken
{
    INT64 value;
};

struct DateTime
{
    INT64 UniversalTime;
};

enum SimpleOrientation : INT32
{
    SimpleOrientation_NotRotated = 0,
    SimpleOrientation_Rotated90DegreesCounterclockwise = 1,
    SimpleOrientation_Rotated180DegreesCounterclockwise = 2,
    SimpleOrientation_Rotated270DegreesCounterclockwise = 3,
    SimpleOrientation_Faceup = 4,
    SimpleOrientation_Facedown = 5,
};

struct ISimpleOrientationSensorOrientationChangedEventArgs : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_Timestamp(DateTime *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Orientation(SimpleOrientation *value) = 0;
};
ORVEX_DECLARE_IID(ISimpleOrientationSensorOrientationChangedEventArgs, 0xBCD5C660, 0x23D4, 0x4B4C, 0xA2, 0x2E, 0xBA,
                  0x81, 0xAD, 0xE0, 0xC6, 0x01);

struct ISimpleOrientationSensor;

// The typed event handler of OrientationChanged (sender, arguments).
struct ISimpleOrientationSensorOrientationChangedHandler : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke(ISimpleOrientationSensor *sender,
                                             ISimpleOrientationSensorOrientationChangedEventArgs *args) = 0;
};

struct ISimpleOrientationSensor : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE GetCurrentOrientation(SimpleOrientation *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_OrientationChanged(ISimpleOrientationSensorOrientationChangedHandler *handler,
                                                             EventRegistrationToken *token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_OrientationChanged(EventRegistrationToken token) = 0;
};
ORVEX_DECLARE_IID(ISimpleOrientationSensor, 0x5FF53856, 0x214A, 0x4DEE, 0xA3, 0xF9, 0x61, 0x6F, 0x1A, 0xB0, 0x6F, 0xFD);

struct ISimpleOrientationSensorStatics : public IInspectable
{
    // The device's sensor, or null (S_OK) when it has none.
    virtual HRESULT STDMETHODCALLTYPE GetDefault(ISimpleOrientationSensor **result) = 0;
};
ORVEX_DECLARE_IID(ISimpleOrientationSensorStatics, 0x72ED066F, 0x70AA, 0x40C6, 0x9B, 0x1B, 0x34, 0x33, 0xF7, 0x45, 0x9B,
                  0x4E);

#define RuntimeClass_Windows_Devices_Sensors_SimpleOrientationSensor L"Windows.Devices.Sensors.SimpleOrientationSensor"

// Allocated strings: the text is copied; deleting a null string or a reference string does nothing.
extern "C" ORVEX_PLATFORM_API HRESULT WindowsCreateString(PCWSTR sourceString, UINT32 length, HSTRING *string);
extern "C" ORVEX_PLATFORM_API HRESULT WindowsDeleteString(HSTRING string);

// ---- Asynchronous operations ----
enum AsyncStatus : INT32
{
    AsyncStatus_Started = 0,
    AsyncStatus_Completed = 1,
    AsyncStatus_Canceled = 2,
    AsyncStatus_Error = 3,
};

// ---- Boxed values and the string-keyed map of a custom-sensor reading ----
enum PropertyType : INT32
{
    PropertyType_Empty = 0,
    PropertyType_UInt8 = 1,
    PropertyType_Int16 = 2,
    PropertyType_UInt16 = 3,
    PropertyType_Int32 = 4,
    PropertyType_UInt32 = 5,
    PropertyType_Int64 = 6,
    PropertyType_UInt64 = 7,
    PropertyType_Single = 8,
    PropertyType_Double = 9,
};

// The numeric getters convert between numeric types; a value outside the wanted type's range gives E_BOUNDS, a
// value that is not a number TYPE_E_TYPEMISMATCH.
struct IPropertyValue : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_Type(PropertyType *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsNumericScalar(BOOLEAN *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt8(BYTE *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt16(INT16 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt16(UINT16 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt32(INT32 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt32(UINT32 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInt64(INT64 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetUInt64(UINT64 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetSingle(FLOAT *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDouble(DOUBLE *value) = 0;
};
ORVEX_DECLARE_IID(IPropertyValue, 0x4BD682DD, 0x7554, 0x40E9, 0x9A, 0x9B, 0x82, 0x65, 0x4E, 0xDE, 0x7E, 0x62);
#ifndef TYPE_E_TYPEMISMATCH
#define TYPE_E_TYPEMISMATCH _HRESULT_TYPEDEF_(0x80028CA0)
#endif

// IMapView<String, Object>: Lookup of a missing key gives E_BOUNDS.
struct IMapView_HSTRING_IInspectable : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE Lookup(HSTRING key, IInspectable **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32 *size) = 0;
    virtual HRESULT STDMETHODCALLTYPE HasKey(HSTRING key, BOOLEAN *found) = 0;
};
ORVEX_DECLARE_IID(IMapView_HSTRING_IInspectable, 0xBB78502A, 0xF79D, 0x54FA, 0x92, 0xC9, 0x90, 0xC5, 0x03, 0x9F, 0xDF,
                  0x7E);

// ---- Custom sensors ----
struct ICustomSensorReading : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_Timestamp(DateTime *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Properties(IMapView_HSTRING_IInspectable **value) = 0;
};
ORVEX_DECLARE_IID(ICustomSensorReading, 0x64004F4D, 0x446A, 0x4366, 0xA8, 0x7A, 0x5F, 0x96, 0x32, 0x68, 0xEC, 0x53);

struct ICustomSensorReadingChangedEventArgs : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_Reading(ICustomSensorReading **value) = 0;
};
ORVEX_DECLARE_IID(ICustomSensorReadingChangedEventArgs, 0x6B202023, 0xCFFD, 0x4CC1, 0x8F, 0xF0, 0xE2, 0x18, 0x23, 0xD7,
                  0x6F, 0xCC);

struct ICustomSensor;
struct ICustomSensorReadingChangedHandler : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke(ICustomSensor *sender, ICustomSensorReadingChangedEventArgs *args) = 0;
};

struct ICustomSensor : public IInspectable
{
    // Null (S_OK) before the device has reported anything.
    virtual HRESULT STDMETHODCALLTYPE GetCurrentReading(ICustomSensorReading **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MinimumReportInterval(UINT32 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ReportInterval(UINT32 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ReportInterval(UINT32 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_DeviceId(HSTRING *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ReadingChanged(ICustomSensorReadingChangedHandler *handler,
                                                         EventRegistrationToken *token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ReadingChanged(EventRegistrationToken token) = 0;
};
ORVEX_DECLARE_IID(ICustomSensor, 0xA136F9AD, 0x4034, 0x4B4D, 0x99, 0xDD, 0x53, 0x1A, 0xAC, 0x64, 0x9C, 0x09);

// IAsyncOperation<CustomSensor> and its completion handler.
struct IAsyncOperation_CustomSensor;
struct IAsyncOperationCompletedHandler_CustomSensor : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation_CustomSensor *operation, AsyncStatus status) = 0;
};
struct IAsyncOperation_CustomSensor : public IInspectable
{
    // A handler given to a finished operation is called at once, on the caller's thread.
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOperationCompletedHandler_CustomSensor *handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOperationCompletedHandler_CustomSensor **handler) = 0;
    // The sensor (null when the id names none); E_ILLEGAL_METHOD_CALL before completion.
    virtual HRESULT STDMETHODCALLTYPE GetResults(ICustomSensor **results) = 0;
};

struct ICustomSensorStatics : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE GetDeviceSelector(GUID interfaceId, HSTRING *result) = 0;
    virtual HRESULT STDMETHODCALLTYPE FromIdAsync(HSTRING sensorId, IAsyncOperation_CustomSensor **result) = 0;
};
ORVEX_DECLARE_IID(ICustomSensorStatics, 0x992052CF, 0xF422, 0x4C7D, 0x83, 0x6B, 0xE7, 0xDC, 0x74, 0xA7, 0x12, 0x4B);

// ---- Device enumeration ----
struct IDeviceInformation : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_Id(HSTRING *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Name(HSTRING *value) = 0;
};
ORVEX_DECLARE_IID(IDeviceInformation, 0xABA0FB95, 0x4398, 0x489D, 0x8E, 0x44, 0xE6, 0x13, 0x09, 0x27, 0x01, 0x1F);

enum DeviceWatcherStatus : INT32
{
    DeviceWatcherStatus_Created = 0,
    DeviceWatcherStatus_Started = 1,
    DeviceWatcherStatus_EnumerationCompleted = 2,
    DeviceWatcherStatus_Stopping = 3,
    DeviceWatcherStatus_Stopped = 4,
    DeviceWatcherStatus_Aborted = 5,
};

struct IDeviceWatcher;
struct IDeviceWatcherAddedHandler : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke(IDeviceWatcher *sender, IDeviceInformation *args) = 0;
};

// Start reports the devices present that match the filter, then every matching device that arrives, on the thread
// that starts the watcher or adds the device.
struct IDeviceWatcher : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE add_Added(IDeviceWatcherAddedHandler *handler, EventRegistrationToken *token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Added(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Status(DeviceWatcherStatus *status) = 0;
    virtual HRESULT STDMETHODCALLTYPE Start() = 0;
    virtual HRESULT STDMETHODCALLTYPE Stop() = 0;
};
ORVEX_DECLARE_IID(IDeviceWatcher, 0xC9EAB97D, 0x8F6B, 0x4F96, 0xA9, 0xF4, 0xAB, 0xC8, 0x14, 0xE2, 0x22, 0x71);

struct IDeviceInformationStatics : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE CreateWatcherAqsFilter(HSTRING aqsFilter, IDeviceWatcher **watcher) = 0;
};
ORVEX_DECLARE_IID(IDeviceInformationStatics, 0xC17F100E, 0x3A46, 0x4A78, 0x80, 0x13, 0x76, 0x9D, 0xC9, 0xB9, 0x73,
                  0x90);

// ---- The standard gyrometer ----
struct IGyrometerReading : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_Timestamp(DateTime *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AngularVelocityX(DOUBLE *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AngularVelocityY(DOUBLE *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AngularVelocityZ(DOUBLE *value) = 0;
};
ORVEX_DECLARE_IID(IGyrometerReading, 0xB3D6DE5C, 0x1EE4, 0x456F, 0x9D, 0xE7, 0xE2, 0x49, 0x3B, 0x5C, 0x8E, 0x03);

struct IGyrometerReadingChangedEventArgs : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_Reading(IGyrometerReading **value) = 0;
};
ORVEX_DECLARE_IID(IGyrometerReadingChangedEventArgs, 0x0FDF1895, 0x6F9E, 0x42CE, 0x8D, 0x58, 0x38, 0x8C, 0x0A, 0xB8,
                  0x35, 0x6D);

struct IGyrometer;
struct IGyrometerReadingChangedHandler : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke(IGyrometer *sender, IGyrometerReadingChangedEventArgs *args) = 0;
};

struct IGyrometer : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE GetCurrentReading(IGyrometerReading **value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_MinimumReportInterval(UINT32 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ReportInterval(UINT32 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ReportInterval(UINT32 *value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_ReadingChanged(IGyrometerReadingChangedHandler *handler,
                                                         EventRegistrationToken *token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_ReadingChanged(EventRegistrationToken token) = 0;
};
ORVEX_DECLARE_IID(IGyrometer, 0xFDB9A9C4, 0x84B1, 0x4CA2, 0x97, 0x63, 0x9B, 0x58, 0x95, 0x06, 0xC7, 0x0C);

struct IGyrometerStatics : public IInspectable
{
    // The device's gyrometer, or null (S_OK) when it has none.
    virtual HRESULT STDMETHODCALLTYPE GetDefault(IGyrometer **result) = 0;
};
ORVEX_DECLARE_IID(IGyrometerStatics, 0x83B6E7C9, 0xE49D, 0x4B39, 0x86, 0xE6, 0xCD, 0x55, 0x4B, 0xE4, 0xC5, 0xC1);

#define RuntimeClass_Windows_Devices_Sensors_Custom_CustomSensor L"Windows.Devices.Sensors.Custom.CustomSensor"
#define RuntimeClass_Windows_Devices_Enumeration_DeviceInformation L"Windows.Devices.Enumeration.DeviceInformation"
#define RuntimeClass_Windows_Devices_Sensors_Gyrometer L"Windows.Devices.Sensors.Gyrometer"

// The activation factory of a runtime class: the stand-in knows the simple orientation sensor, the custom sensor,
// the device information and the gyrometer (REGDB_E_CLASSNOTREG for any other class, E_NOINTERFACE for another
// interface).
extern "C" ORVEX_PLATFORM_API HRESULT RoGetActivationFactory(HSTRING activatableClassId, REFIID iid, void **factory);

// Test hooks (no Windows counterpart).
// Installs the device's orientation sensor (GetDefault answers it, reading the given orientation) or takes it away.
extern "C" ORVEX_PLATFORM_API void OrvexSetOrientationSensor(BOOL present, SimpleOrientation orientation);
// The orientation sensor's next change: every subscribed handler is called on the calling thread. Returns the
// number of handlers called.
extern "C" ORVEX_PLATFORM_API UINT32 OrvexRaiseOrientationChanged(SimpleOrientation orientation);
// Subscriptions the sensor holds.
extern "C" ORVEX_PLATFORM_API UINT32 OrvexOrientationSubscriptionCount();
// Activation of the orientation class answers this status (S_OK: the factory); while gate is set, activation
// first waits for it to be signalled (a slow activation).
extern "C" ORVEX_PLATFORM_API void OrvexSetOrientationActivation(HRESULT status, HANDLE gate);

// Custom-sensor devices and the gyrometer (test hooks). A reading's property is a key text and a number of the
// given type (the key text is copied).
struct OrvexSensorProperty
{
    PCWSTR key;
    PropertyType type;
    double value;
};
// A custom-sensor device of the given type: running watchers whose filter matches report it at once. The device's
// interval is its minimum report interval. Adding an id present already replaces nothing and answers FALSE.
extern "C" ORVEX_PLATFORM_API BOOL OrvexAddCustomSensorDevice(REFGUID typeId, PCWSTR deviceId,
                                                              UINT32 minimumReportIntervalMs);
// Takes every custom-sensor device away (sensors held keep working but are never reported again).
extern "C" ORVEX_PLATFORM_API void OrvexRemoveCustomSensorDevices();
// While set, lookups by id never complete (a device that does not answer).
extern "C" ORVEX_PLATFORM_API void OrvexSetCustomSensorLookupStalled(BOOL stalled);
// The device's next reading: it becomes the current reading and every subscribed handler is called on the
// calling thread. Returns the number of handlers called (0 for an unknown device).
extern "C" ORVEX_PLATFORM_API UINT32 OrvexRaiseCustomSensorReading(PCWSTR deviceId,
                                                                   const OrvexSensorProperty *properties, UINT32 count,
                                                                   INT64 timestamp);
// The report interval the device was last given and its subscriptions.
extern "C" ORVEX_PLATFORM_API UINT32 OrvexCustomSensorReportInterval(PCWSTR deviceId);
extern "C" ORVEX_PLATFORM_API UINT32 OrvexCustomSensorSubscriptionCount(PCWSTR deviceId);
// Installs the device's gyrometer or takes it away.
extern "C" ORVEX_PLATFORM_API void OrvexSetGyrometer(BOOL present, UINT32 minimumReportIntervalMs);
// The gyrometer's next reading, handed to every subscribed handler on the calling thread; returns their number.
extern "C" ORVEX_PLATFORM_API UINT32 OrvexRaiseGyrometerReading(double x, double y, double z, INT64 timestamp);
extern "C" ORVEX_PLATFORM_API UINT32 OrvexGyrometerReportInterval();
