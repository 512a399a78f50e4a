// The driver's answers the controller base reads: the pipeline-depth word, the embedded-data layout answer
// (its count word) and the method-10 exchange (the size it asks for on "more data" and the size word it leaves
// in the buffer). Input: u8 flags (1 depth fails, 2 layout fails, 4 more data on the first call, 8 more data
// on every call), u32 depth value, u32 layout count, u32 asked size, u32 size word, then payload bytes.
#include "ctrl3a/AdvCI3ABase.h"
#include "tests/ctrl3a/ks_control_stub.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
struct Answers
{
    uint8_t flags = 0;
    uint32_t depth = 0;
    uint32_t layoutCount = 0;
    uint32_t askedSize = 0;
    uint32_t sizeWord = 0;
    std::vector<uint8_t> payload;
};

class Driver final : public KsControlStub
{
  public:
    explicit Driver(const Answers &answers) : m_answers(answers)
    {
    }
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG, LPVOID data, ULONG length,
                                         ULONG *returned) override
    {
        *returned = 0;
        if (!IsEqualGUID(property->Set, KSPROPSETID_OrvexSensor) || data == nullptr)
            return E_NOTIMPL;
        if (property->Id == kSensorPropertyPipelineDepth && length >= 4)
        {
            if ((m_answers.flags & 1) != 0)
                return E_FAIL;
            memcpy(data, &m_answers.depth, 4);
            *returned = 4;
            return S_OK;
        }
        if (property->Id == kSensorPropertyEmbeddedLayout && length >= 8)
        {
            if ((m_answers.flags & 2) != 0)
                return E_FAIL;
            memcpy(static_cast<BYTE *>(data) + 4, &m_answers.layoutCount, 4);
            *returned = length;
            return S_OK;
        }
        return E_NOTIMPL;
    }
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG, LPVOID data, ULONG length, ULONG *returned) override
    {
        *returned = 0;
        if (!IsEqualGUID(method->Set, KSMETHODSETID_OrvexDriver) || method->Id != kDriverMethod10 || data == nullptr ||
            length < kMethod10HeaderSize)
            return E_NOTIMPL;
        const bool moreData = (m_answers.flags & 8) != 0 || ((m_answers.flags & 4) != 0 && m_calls == 0);
        ++m_calls;
        if (moreData)
        {
            *returned = m_answers.askedSize;
            return kHresultMoreData;
        }
        // The driver writes what fits into the buffer it was given, and a size word of its own choosing.
        const size_t room = length - kMethod10HeaderSize;
        if (!m_answers.payload.empty())
            memcpy(static_cast<BYTE *>(data) + kMethod10HeaderSize, m_answers.payload.data(),
                   room < m_answers.payload.size() ? room : m_answers.payload.size());
        memcpy(static_cast<BYTE *>(data) + 12, &m_answers.sizeWord, 4);
        *returned = length;
        return S_OK;
    }

  private:
    const Answers &m_answers;
    int m_calls = 0;
};

class Controller : public CAdvCI3ABase
{
  public:
    Controller(IKsControl *control) : CAdvCI3ABase(nullptr, nullptr, nullptr)
    {
        m_ksControl = control;
        m_sensorPipelineDepth = 0;
        m_currentConfig[kCameraConfigEmbeddedWord] = 1;
    }
    HANDLE GetEvent(UINT32) override
    {
        return nullptr;
    }
};

template <typename V> bool Take(const uint8_t *&data, size_t &size, V &value)
{
    if (size < sizeof(V))
        return false;
    memcpy(&value, data, sizeof(V));
    data += sizeof(V);
    size -= sizeof(V);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Answers answers;
    if (!Take(data, size, answers.flags) || !Take(data, size, answers.depth) ||
        !Take(data, size, answers.layoutCount) || !Take(data, size, answers.askedSize) ||
        !Take(data, size, answers.sizeWord))
        return 0;
    answers.payload.assign(data, data + size);
    Driver driver(answers);
    Controller controller(&driver);
    const UINT32 depth = controller.GetSensorPipelineDepth();
    if (depth != 3 && depth != 4)
        __builtin_trap();
    controller.SelectEmbeddedDataLayout();
    const INT32 count = controller.GetEmbeddedLayoutCount();
    volatile UINT32 sink = 0;
    for (INT32 i = 0; i < count; ++i)
        sink = sink + controller.GetEmbeddedLayout()[i];
    for (int call = 0; call < 2; ++call)
    {
        const BYTE *buffer = controller.ReadKsMethod10();
        if (buffer == nullptr)
            continue;
        // A reader trusts the size word: every byte it names must lie in the buffer.
        UINT32 payload = 0;
        memcpy(&payload, buffer + 12, 4);
        for (UINT32 i = 0; i < payload; ++i)
            sink = sink + buffer[kMethod10HeaderSize + i];
    }
    return 0;
}
