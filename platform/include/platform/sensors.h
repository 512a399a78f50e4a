// Windows Runtime sensors of the platform stand-in: reference strings, activation factories and the simple
// orientation sensor. A Linux host has no orientation sensor: by default the class activates and its GetDefault
// answers no sensor. A test installs one and drives its orientation changes from a thread of its own, as the
// sensor's own thread would.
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

// The activation factory of a runtime class: the stand-in knows the simple orientation sensor only
// (REGDB_E_CLASSNOTREG for any other class, E_NOINTERFACE for another interface).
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
