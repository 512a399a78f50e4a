// The PSYS device's answers as the program-group factory reads them while the stage builder is made: the
// capabilities (how many manifests) and each manifest reply (its stated size and its bytes) come from the input,
// served by a stand-in driver behind IKsControl. Input: u32 manifest count, then per manifest u32 stated size,
// u16 byte count and the bytes.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include <platform/com.h>
#include <platform/ks.h>

#include "cipf/cipb.h"
#include "cipr/ka_cipr_device.h"
#include "psys_fuzz.h"

namespace
{
struct Reply
{
    uint32_t stated_size = 0;
    std::vector<uint8_t> bytes;
};

class AnsweringDevice final : public IKsControl
{
  public:
    AnsweringDevice(uint32_t count, std::vector<Reply> replies) : m_count(count), m_replies(std::move(replies))
    {
    }

    STDMETHOD(QueryInterface)(REFIID riid, void **object) override
    {
        if (object == nullptr)
            return E_POINTER;
        if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IKsControl))
        {
            *object = static_cast<IKsControl *>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override
    {
        return ++m_references;
    }
    STDMETHOD_(ULONG, Release)() override
    {
        return --m_references;
    }
    STDMETHOD(KsProperty)(PKSPROPERTY, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(KsEvent)(PKSEVENT, ULONG, LPVOID, ULONG, ULONG *) override
    {
        return E_NOTIMPL;
    }
    STDMETHOD(KsMethod)(PKSMETHOD method, ULONG, LPVOID data, ULONG size, ULONG *returned) override
    {
        if (method == nullptr || data == nullptr || size != KA_CIPR_REQUEST_BLOCK_SIZE ||
            !IsEqualGUID(method->Set, KA_CIPR_PSYS_METHOD_SET))
            return E_INVALIDARG;
        uint8_t *argument = static_cast<uint8_t *>(data) + KA_CIPR_REQUEST_ARGUMENT_OFFSET;
        if (returned != nullptr)
            *returned = size;
        switch (method->Id)
        {
        case 12: { // open
            uint64_t fd = 0x7A000;
            std::memcpy(argument, &fd, sizeof(fd));
            return S_OK;
        }
        case 13: // close
            return S_OK;
        case 1: // capabilities
            std::memset(argument, 0, 60);
            std::memcpy(argument + 56, &m_count, sizeof(m_count));
            return S_OK;
        case 10: { // manifest
            uint32_t index = 0;
            uint64_t address = 0;
            std::memcpy(&index, argument + 28, sizeof(index));
            std::memcpy(&address, argument + 32, sizeof(address));
            if (index >= m_replies.size() || m_replies[index].stated_size == 0)
                return E_INVALIDARG;
            const Reply &reply = m_replies[index];
            std::memcpy(argument + 24, &reply.stated_size, sizeof(reply.stated_size));
            // A driver writes what it states, into the buffer the factory sized from the same statement.
            if (address != 0)
                std::memcpy(reinterpret_cast<void *>(static_cast<uintptr_t>(address)), reply.bytes.data(),
                            std::min<size_t>(reply.bytes.size(), reply.stated_size));
            return S_OK;
        }
        default:
            return E_NOTIMPL;
        }
    }

  private:
    ULONG m_references = 1;
    uint32_t m_count;
    std::vector<Reply> m_replies;
};

template <typename V> bool Take(const uint8_t *&data, size_t &size, V &value)
{
    if (size < sizeof(V))
        return false;
    std::memcpy(&value, data, sizeof(V));
    data += sizeof(V);
    size -= sizeof(V);
    return true;
}

std::vector<uint8_t> Encode(uint32_t count, const std::vector<std::vector<uint8_t>> &manifests)
{
    std::vector<uint8_t> out(reinterpret_cast<uint8_t *>(&count), reinterpret_cast<uint8_t *>(&count) + 4);
    for (const auto &m : manifests)
    {
        uint32_t stated = static_cast<uint32_t>(m.size());
        uint16_t length = static_cast<uint16_t>(m.size());
        out.insert(out.end(), reinterpret_cast<uint8_t *>(&stated), reinterpret_cast<uint8_t *>(&stated) + 4);
        out.insert(out.end(), reinterpret_cast<uint8_t *>(&length), reinterpret_cast<uint8_t *>(&length) + 2);
        out.insert(out.end(), m.begin(), m.end());
    }
    return out;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const auto manifests = psys_fuzz::SampleManifests();
    psys_fuzz::WriteSeedsIfAsked({Encode(2, manifests), Encode(3, {manifests[1], {}, manifests[0]}), Encode(1, {})},
                                 "answers_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    uint32_t count = 0;
    if (!Take(data, size, count))
        return 0;
    std::vector<Reply> replies;
    uint32_t stated = 0;
    uint16_t length = 0;
    while (Take(data, size, stated) && Take(data, size, length))
    {
        Reply reply;
        reply.stated_size = stated;
        const size_t n = std::min<size_t>(length, size);
        reply.bytes.assign(data, data + n);
        // The buffer is as large as the statement (rounded up): bytes beyond it are no driver's answer.
        reply.bytes.resize(std::min<size_t>(reply.bytes.size(), stated));
        data += n;
        size -= n;
        replies.push_back(std::move(reply));
    }
    AnsweringDevice device(count, std::move(replies));
    const uint64_t fd = ka_cipr_open(&device);
    if (fd == 0)
        return 0;
    if (ka_cipb *builder = ka_cipb_create())
        ka_cipb_destroy(builder);
    ka_cipr_close(fd);
    return 0;
}
