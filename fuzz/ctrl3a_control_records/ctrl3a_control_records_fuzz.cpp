// The driver's control queue: the input is a run of 816-byte control records (a shorter tail is the short read
// that ends the drain), drained and dispatched by set and id; the driver's settings block, when a record asks
// for it, is the input's first 40 bytes. The same bytes then go to the region-of-interest control, whose block
// size and controls must be checked against the bytes handed over before they are walked.
#include "ctrl3a/AdvCI3A.h"
#include "tests/ctrl3a/ks_control_stub.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
class Driver final : public KsControlStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY, ULONG, LPVOID data, ULONG dataLength, ULONG *returned) override
    {
        *returned = 0;
        if (data == nullptr || dataLength < kDriverSettingsSize || input.size() < kDriverSettingsSize)
            return E_NOTIMPL;
        memcpy(data, input.data(), kDriverSettingsSize);
        *returned = kDriverSettingsSize;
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
    Controller controller(&driver);
    controller.SetStreamSize(1920, 1080);
    controller.OnControlEvent();
    UINT32 handled = 0;
    controller.HandleExtendedControl(data, static_cast<UINT32>(size), 2, &handled);
    return 0;
}
