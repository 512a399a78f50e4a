// The tuning file's camera record and driver table as the start-up configuration reads them: the input's words
// are the camera record (flags, then the words the flags name, a row count among them) that configures the driver
// and the controller; its first two words are also the counts of a driver table over the input's remaining words,
// whose lists are built for the driver. Every word is the file's: none may index past what the record holds.
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/CpfStore.h"
#include "tests/ctrl3a/ks_control_stub.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
class Driver final : public KsControlStub
{
  public:
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *returned) override
    {
        *returned = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD, ULONG, LPVOID, ULONG dataLength, ULONG *returned) override
    {
        *returned = 0;
        return dataLength == kControlRecordBytes ? S_OK : E_INVALIDARG;
    }
};

class Controller : public CAdvCI3A
{
  public:
    explicit Controller(IKsControl *control)
    {
        m_ksControl = control;
        // Only a marker: the configuration reads no part of the tuning file but the record it is given.
        m_tuningFile = reinterpret_cast<CpfStore *>(&m_marker);
    }
    ~Controller() override
    {
        m_tuningFile = nullptr;
        m_ksControl = nullptr;
    }

  private:
    UINT32 m_marker = 0;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<UINT32> words(size / 4);
    if (!words.empty())
        memcpy(words.data(), data, words.size() * 4);
    Driver driver;
    Controller controller(&driver);
    controller.SetCameraRecord(words.data(), static_cast<UINT32>(words.size()));
    controller.ApplyCmcCameraRecord();
    controller.SendSensorDriverConfig();

    if (words.size() >= 2)
    {
        std::vector<TuningDriverEntry> table((words.size() - 2) / 2);
        if (!table.empty())
            memcpy(table.data(), words.data() + 2, table.size() * sizeof(TuningDriverEntry));
        TuningDriverTable t = {};
        t.entries = static_cast<uint32_t>(table.size());
        t.firstCount = words[0];
        t.secondCount = words[1];
        t.first = table.empty() ? nullptr : table.data();
        // The second group starts after the first and its separator when the counts say so.
        const size_t second = static_cast<size_t>(t.firstCount) + 1;
        t.second = second < table.size() ? table.data() + second : nullptr;
        std::vector<BYTE> list;
        CAdvCI3A::BuildTuningTableList(&t, true, &list);
        CAdvCI3A::BuildTuningTableList(&t, false, &list);
    }
    return 0;
}
