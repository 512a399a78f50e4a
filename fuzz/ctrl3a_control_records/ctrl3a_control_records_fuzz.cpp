// The driver's control queue: the input is a run of 816-byte control records (a shorter tail is the short read
// that ends the drain), drained and dispatched by set and id; the driver's settings block, when a record asks
// for it, is the input's first 40 bytes, and its sensor information the first 52. The same bytes then go to the
// region-of-interest control, whose block size and controls must be checked against the bytes handed over before
// they are walked.
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "tests/ctrl3a/ks_control_stub.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr size_t kSensorInformationBytes = 52;

class Driver final : public KsControlStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG, LPVOID data, ULONG dataLength,
                                         ULONG *returned) override
    {
        *returned = 0;
        // The control word of the sensor information is taken.
        if ((property->Flags & KSPROPERTY_TYPE_SET) != 0)
            return S_OK;
        // The sensor information's 52 bytes, or the settings block's 40.
        const size_t size = dataLength == kSensorInformationBytes ? kSensorInformationBytes : kDriverSettingsSize;
        if (data == nullptr || dataLength < size || input.size() < size)
            return E_NOTIMPL;
        memcpy(data, input.data(), size);
        *returned = static_cast<ULONG>(size);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG, LPVOID data, ULONG dataLength, ULONG *returned) override
    {
        *returned = 0;
        if (method->Id == 2)
            return dataLength == kControlRecordBytes ? S_OK : E_INVALIDARG;
        if (method->Id != 1 || data == nullptr || next >= input.size())
            return S_OK;
        const size_t count = std::min<size_t>({dataLength, kControlRecordBytes, input.size() - next});
        memcpy(data, input.data() + next, count);
        next += count;
        *returned = static_cast<ULONG>(count);
        return S_OK;
    }

    std::vector<BYTE> input;
    size_t next = 0;
};

// The extension object's setters read what they are handed: the face-control block's first word, the tracking
// block (68 bytes) and the whole sensor information.
BYTE g_sink = 0;
void Touch(const BYTE *p, size_t n)
{
    for (size_t i = 0; i < n; ++i)
        g_sink ^= p[i];
}
HRESULT UpdateFaceControl(IUnknown *, const BYTE *block, UINT32)
{
    Touch(block, 4);
    return E_FAIL;
}
HRESULT SetFaceControlValue(IUnknown *, UINT32)
{
    return E_FAIL;
}
HRESULT SetObjectTrackingRequest(IUnknown *, const BYTE *block)
{
    Touch(block, 68);
    return E_FAIL;
}
HRESULT SetYoqaControls(IUnknown *, UINT32, const BYTE *info)
{
    Touch(info, kSensorInformationBytes);
    return E_INVALIDARG;
}
HRESULT SetModeFromDriver(IUnknown *, UINT32)
{
    return S_OK;
}
void AddFaceFeatures(IUnknown *, UINT32)
{
}
void SetPrivacyState(IUnknown *, UINT32)
{
}
const AdvCIExtControlOps kExtControlOps = {UpdateFaceControl, SetFaceControlValue, SetObjectTrackingRequest,
                                           SetYoqaControls,   SetModeFromDriver,   AddFaceFeatures,
                                           SetPrivacyState};

class Owner final : public IUnknown
{
  public:
    STDMETHODIMP QueryInterface(REFIID, void **ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return 1;
    }
};

class Controller : public CAdvCI3A
{
  public:
    explicit Controller(IKsControl *control)
    {
        m_ksControl = control;
        m_flashCapability = 3;
        m_focusAvailable = 1;
    }
    ~Controller() override
    {
        m_ksControl = nullptr;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Driver driver;
    driver.input.assign(data, data + size);
    Owner owner;
    Controller controller(&driver);
    controller.SetStreamSize(1920, 1080);
    // With the first input byte odd the controller has its extension object; else a sensor information ends
    // the drain.
    SetAdvCIExtControlOps(&kExtControlOps);
    if (size != 0 && (data[0] & 1) != 0)
        controller.SetOwnerUnknown(&owner);
    controller.OnControlEvent();
    UINT32 handled = 0;
    controller.HandleExtendedControl(data, static_cast<UINT32>(size), 2, &handled);
    return 0;
}
