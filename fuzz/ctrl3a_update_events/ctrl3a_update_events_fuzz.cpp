// The driver's answers the per-frame 3A side reads: the 16-byte persistent-data reply of the map request
// (size and address), then 240-byte update events drained and dispatched by their GUIDs; a stream start reads
// the sensor-mode record, the input's first 52 bytes. Persistent data the
// controller accepts must lie in memory the answer itself provides.
#include "ctrl3a/AdvCI3A.h"
#include "tests/ctrl3a/ks_control_stub.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
constexpr ULONG kUpdateEvent = 240;
constexpr ULONG kReply = 16;
constexpr ULONG kModeRecord = 52;

class Driver final : public KsControlStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength,
                                         ULONG *returned) override
    {
        *returned = 0;
        // The running sensor mode a stream start reads: the input's first 52 bytes.
        if (IsEqualGUID(property->Set, KSPROPSETID_OrvexSensor) && property->Id == 7 &&
            (property->Flags & KSPROPERTY_TYPE_GET) != 0)
        {
            if (data == nullptr || dataLength < kModeRecord || storage.size() < kModeRecord)
                return E_NOTIMPL;
            memcpy(data, storage.data(), kModeRecord);
            *returned = kModeRecord;
            return S_OK;
        }
        if (!IsEqualGUID(property->Set, KSPROPSETID_OrvexSensor) || property->Id != 16 || length < 48 ||
            dataLength < kReply)
            return E_NOTIMPL;
        BYTE reply[kReply] = {};
        memcpy(reply, reply16, kReply);
        // An address the driver answers points at the answer's own storage when it claims one.
        UINT64 address = 0;
        memcpy(&address, reply + 8, sizeof(address));
        if (address != 0)
        {
            address = reinterpret_cast<uintptr_t>(storage.data());
            memcpy(reply + 8, &address, sizeof(address));
            UINT32 size = 0;
            memcpy(&size, reply, sizeof(size));
            if (size > storage.size())
            {
                size = static_cast<UINT32>(storage.size());
                memcpy(reply, &size, sizeof(size));
            }
        }
        memcpy(data, reply, kReply);
        *returned = kReply;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG, LPVOID data, ULONG dataLength, ULONG *returned) override
    {
        *returned = 0;
        if (method->Id != 0 || dataLength < kUpdateEvent || next + kUpdateEvent > events.size())
            return S_OK;
        memcpy(data, events.data() + next, kUpdateEvent);
        next += kUpdateEvent;
        *returned = kUpdateEvent;
        return S_OK;
    }

    BYTE reply16[kReply] = {};
    std::vector<BYTE> storage;
    std::vector<BYTE> events;
    size_t next = 0;
};

class Controller : public CAdvCI3A
{
  public:
    explicit Controller(IKsControl *control)
    {
        m_ksControl = control;
    }
    ~Controller() override
    {
        m_ksControl = nullptr;
    }
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kReply)
        return 0;
    Driver driver;
    memcpy(driver.reply16, data, kReply);
    driver.storage.assign(data, data + size);
    driver.events.assign(data + kReply, data + size);
    Controller controller(&driver);
    ka_binary_data holder = {};
    if (SUCCEEDED(controller.MapULOD(&holder)) && holder.size != 0)
    {
        const BYTE *begin = driver.storage.data();
        const BYTE *at = static_cast<const BYTE *>(holder.data);
        if (at < begin || at + holder.size > begin + driver.storage.size())
            __builtin_trap();
        (void)CAdvCI3A::IsUlodContainer(&holder);
    }
    controller.OnISPUpdate();
    controller.OnISPUpdate();
    return 0;
}
