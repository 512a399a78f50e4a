// Raw frames as the driver hands them to a raw pin: the first buffer's descriptor and the per-frame metadata, both
// the driver's. Every frame reaches its observers or is dropped, and every buffer goes back exactly once.
#include "common/mfhelpers.h"
#include "pins/isyspin.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <vector>

namespace
{

class Buffers final : public IIsysBufferOwner
{
  public:
    void ReturnIsysBuffer(UINT32, UINT64 key, UINT64) override
    {
        ++returned[key];
    }
    INT32 AddIsysBufferRef(UINT64 key) override
    {
        return ++holders[key];
    }
    INT32 ReleaseIsysBufferRef(UINT64 key) override
    {
        auto it = holders.find(key);
        if (it == holders.end())
            return 0;
        const INT32 left = --it->second;
        if (left == 0)
            holders.erase(it);
        return left;
    }
    void RunSofAlignedItems() override
    {
    }
    UINT32 GetStillCaptureMode() override
    {
        return 3;
    }
    std::map<UINT64, INT32> holders;
    std::map<UINT64, int> returned;
};

// A use case: keeps each record and gives the frame back after the notification, accepted or not.
class Observer final : public IMFTObserver
{
  public:
    explicit Observer(bool accept) : m_accept(accept)
    {
    }
    bool OnNewInput(IsysFrameRecord *pRecord) override
    {
        records.push_back(*pRecord);
        if (m_accept)
            pRecord->accepted = 1;
        return m_accept;
    }
    bool TriggerPipeline() override
    {
        return true;
    }
    void GiveBack(Buffers &buffers)
    {
        for (IsysFrameRecord &r : records)
        {
            ComPtr<IMFMediaBuffer> buffer;
            if (SUCCEEDED(r.sample->GetBufferByIndex(0, buffer.GetAddressOf())))
                buffer->Unlock();
            r.sample->Release();
            if (buffers.ReleaseIsysBufferRef(r.bufferKey) == 0)
                buffers.ReturnIsysBuffer(0, r.bufferKey, r.bufferValue);
        }
        records.clear();
    }
    std::vector<IsysFrameRecord> records;

  private:
    bool m_accept;
};

ComPtr<IMFMediaBuffer> BufferOf(const uint8_t *data, size_t size)
{
    ComPtr<IMFMediaBuffer> buffer;
    if (FAILED(MFCreateMemoryBuffer(static_cast<DWORD>(size > 0 ? size : 1), buffer.GetAddressOf())))
        return nullptr;
    BYTE *at = nullptr;
    buffer->Lock(&at, nullptr, nullptr);
    if (size > 0)
        std::memcpy(at, data, size);
    buffer->Unlock();
    buffer->SetCurrentLength(static_cast<DWORD>(size));
    return buffer;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Byte 0 splits the rest: that many bytes (up to 96) are the first buffer, what follows the frame's metadata.
    if (size == 0)
        return 0;
    const size_t first = data[0] % 97 < size - 1 ? data[0] % 97 : size - 1;
    const uint8_t *frame = data + 1;
    const uint8_t *items = frame + first;
    const size_t itemBytes = size - 1 - first;

    ComPtr<IMFSample> sample;
    ComPtr<IMFMediaBuffer> buffer = BufferOf(frame, first);
    if (buffer == nullptr || FAILED(MFCreateSample(sample.GetAddressOf())) || FAILED(sample->AddBuffer(buffer.Get())))
        return 0;
    if (itemBytes > 0)
    {
        ComPtr<IMFAttributes> metadata;
        ComPtr<IMFMediaBuffer> itemBuffer = BufferOf(items, itemBytes);
        if (itemBuffer != nullptr && SUCCEEDED(MFCreateAttributes(metadata.GetAddressOf(), 1)))
        {
            metadata->SetUnknown(MF_CAPTURE_METADATA_FRAME_RAWSTREAM, itemBuffer.Get());
            sample->SetUnknown(MFSampleExtension_CaptureMetadata, metadata.Get());
        }
    }

    ComPtr<IMFAttributes> attributes;
    if (FAILED(MFCreateAttributes(attributes.GetAddressOf(), 1)))
        return 0;
    Buffers buffers;
    Observer accepting(true), declining(false);
    auto *pin = new zeb6_ISysPin(GUID_NULL, attributes.Get(), 5, nullptr, nullptr, &buffers);
    pin->AddRef();
    pin->Attach(&accepting);
    pin->Attach(&declining);
    pin->Notify(sample.Get());
    const bool delivered = !accepting.records.empty();
    accepting.GiveBack(buffers);
    declining.GiveBack(buffers);
    pin->Release();
    // A delivered frame's buffer is back exactly once with no holder left; a dropped one was never held.
    if (!buffers.holders.empty())
        std::abort();
    size_t returns = 0;
    for (const auto &[key, count] : buffers.returned)
        returns += static_cast<size_t>(count);
    if (returns != (delivered ? 1u : 0u))
        std::abort();
    return 0;
}
