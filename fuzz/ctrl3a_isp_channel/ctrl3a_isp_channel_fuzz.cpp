// The driver's answers the ISP-acceleration channel reads: the 640-byte version block, the 64-bit value and the
// allocate and release answers. Input: u8 flags (1 the version property fails, 2 the value query fails, 4 allocation
// fails, 8 release fails), u32 byte count the driver reports for the version block, u32 byte count it reports for
// the value, u64 handle and u32 word an allocation answers, then the reply bytes the driver writes (as far as the
// buffer reaches).
#include "ctrl3a/AdvCIISP.h"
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
    // The two reported counts are independent of how many bytes Write copies, so the driver can
    // claim more or less than it delivered.
    uint32_t blockReported = 0;
    uint32_t valueReported = 0;
    uint64_t handle = 0;
    uint32_t word = 0;
    std::vector<uint8_t> reply;
};

class Driver final : public KsControlStub
{
  public:
    explicit Driver(const Answers &answers) : m_answers(answers)
    {
    }
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY, ULONG, LPVOID data, ULONG length, ULONG *returned) override
    {
        // The reply is written and a length reported even when the call then fails, so a channel
        // that ignored the result would pick up plausible data.
        Write(data, length);
        *returned = m_answers.blockReported;
        return (m_answers.flags & 1) != 0 ? E_FAIL : S_OK;
    }
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG, LPVOID data, ULONG length, ULONG *returned) override
    {
        switch (method->Id)
        {
        case kIspAccelerationQuery:
            Write(data, length);
            *returned = m_answers.valueReported;
            return (m_answers.flags & 2) != 0 ? E_FAIL : S_OK;
        case kIspAccelerationAllocate: {
            // The length must match exactly, because the buffer is used as a whole request just
            // below.
            if (length != sizeof(CAdvCIISPRequest))
                __builtin_trap();
            auto *request = static_cast<CAdvCIISPRequest *>(data);
            // Successive allocations answer consecutive handles. The sum wraps, so a handle of
            // 2^64-1 gives 0 on the second one. The fields are filled in on failure too.
            request->handle = m_answers.handle + m_allocations++;
            request->word = m_answers.word;
            *returned = length;
            return (m_answers.flags & 4) != 0 ? E_FAIL : S_OK;
        }
        case kIspAccelerationRelease:
            if (length != sizeof(CAdvCIISPRequest))
                __builtin_trap();
            return (m_answers.flags & 8) != 0 ? E_HANDLE : S_OK;
        default:
            return E_NOTIMPL;
        }
    }

  private:
    void Write(LPVOID data, ULONG length)
    {
        const size_t n = m_answers.reply.size() < length ? m_answers.reply.size() : length;
        if (n != 0)
            memcpy(data, m_answers.reply.data(), n);
    }
    const Answers &m_answers;
    uint64_t m_allocations = 0;
};

// Copies with memcpy because the input has no alignment. On a short input neither data nor size
// moves.
template <typename V> bool Take(const uint8_t *&data, size_t &size, V &value)
{
    if (size < sizeof(V))
        return false;
    memcpy(&value, data, sizeof(V));
    data += sizeof(V);
    size -= sizeof(V);
    return true;
}

// Reads a little-endian word of the reply, counting bytes past its end as 0: for the five bytes 01
// 00 00 00 02, word 0 is 1, word 1 is 2 and word 2 is 0. The version check thus also catches stale
// buffer contents returned where the reply was short.
uint32_t ReplyWord(const std::vector<uint8_t> &reply, size_t index)
{
    uint32_t w = 0;
    for (size_t b = 0; b < 4; ++b)
        if (index * 4 + b < reply.size())
            w |= static_cast<uint32_t>(reply[index * 4 + b]) << (8 * b);
    return w;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    Answers answers;
    // The fixed fields take 1 + 4 + 4 + 8 + 4 = 21 bytes; a shorter input is dropped.
    if (!Take(data, size, answers.flags) || !Take(data, size, answers.blockReported) ||
        !Take(data, size, answers.valueReported) || !Take(data, size, answers.handle) ||
        !Take(data, size, answers.word))
        return 0;
    answers.reply.assign(data, data + size);
    Driver driver(answers);
    // Declared after the driver and the answers, so it is destroyed while both still exist.
    CAdvCIISP channel(&driver);

    UINT32 a[2] = {1, 1}, b[2] = {1, 1};
    const HRESULT versions = channel.QueryVersions(a, b);
    // The reported count decides, not the bytes copied: a successful call reporting one byte too
    // few still counts as a failure.
    const bool whole = (answers.flags & 1) == 0 && answers.blockReported >= kIspVersionReplySize;
    if (SUCCEEDED(versions) != whole)
        __builtin_trap();
    const UINT32 expected[4] = {whole ? ReplyWord(answers.reply, 0) : 24u, whole ? ReplyWord(answers.reply, 1) : 0u,
                                whole ? ReplyWord(answers.reply, 2) : 2u, whole ? ReplyWord(answers.reply, 3) : 1u};
    if (a[0] != expected[0] || a[1] != expected[1] || b[0] != expected[2] || b[1] != expected[3])
        __builtin_trap();

    UINT64 value = 0x5A5A;
    const HRESULT query = channel.QueryValue(&value);
    const bool valueWhole = (answers.flags & 2) == 0 && answers.valueReported >= 8;
    // A failed query must leave the caller's value alone, and 7 reported bytes are a failure.
    if (SUCCEEDED(query) != valueWhole || (!valueWhole && value != 0x5A5A))
        __builtin_trap();

    // Requests come back only with a handle; releases refused by the driver leave them outstanding.
    CAdvCIISPRequest *requests[3] = {};
    for (CAdvCIISPRequest *&request : requests)
    {
        // The upper four flag bits are an argument separate from the failure switches: 0x95 fails
        // the version property and the allocation, and passes 9.
        request = channel.CreatePropertyRequest(answers.word, answers.flags >> 4);
        if (request != nullptr && CAdvCIISP::GetRequestHandle(request) == 0)
            __builtin_trap();
    }
    // Carries the handle the first allocation answers, but the channel never issued it: a matching
    // handle and word must not be enough.
    CAdvCIISPRequest forged = {answers.handle, answers.word, 0, 0, 0};
    if (channel.SendAndFreeRequest(&forged) != E_INVALIDARG)
        __builtin_trap();
    size_t kept = 0;
    // Null entries were never handed out, so they are skipped; three created requests with flag 8
    // set give a kept count of 3.
    for (CAdvCIISPRequest *request : requests)
        if (request != nullptr && FAILED(channel.SendAndFreeRequest(request)))
            ++kept;
    if (channel.OutstandingRequests() != kept)
        __builtin_trap();
    return 0;
}
