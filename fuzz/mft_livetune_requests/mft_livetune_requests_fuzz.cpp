// A host tuning tool's live-tuning property requests as the live-tuning transform answers them: whatever id,
// flags and buffer length the tool sends, the answer never writes past the buffer and never reports more bytes
// than it holds, unless it refuses a short buffer with the size the id needs. Input: u32 id, u32 flags, u32 claimed
// length, then the buffer's bytes (the buffer is as long as the claim, at most 4096 bytes, and is followed by a guard
// the transform must not touch).
#include "features/AdvCI3ALiveTune.h"
#include "fuzz/fuzz_reader.h"
#include "mft/mftforlivetune.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
DEFINE_GUID(kLiveTuneSet, 0x8d696b3e, 0xbd2a, 0x4604, 0xaa, 0x4e, 0x20, 0x71, 0x27, 0xaa, 0x55, 0x1a);

class FuzzMft : public CMftforLivetune
{
  public:
    using CMultipinMft::m_pCi3AObj;
};
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CAdvCISensorInfo info = {};
    static CAdvCI3ALiveTune *controller = new CAdvCI3ALiveTune(nullptr, &info, nullptr, nullptr);
    static FuzzMft *mft = [] {
        auto *m = new FuzzMft;
        m->AddRef();
        m->m_pCi3AObj = controller;
        return m;
    }();
    fuzz_reader::Reader in{data, size};
    KSPROPERTY p = {};
    p.Set = kLiveTuneSet;
    p.Id = in.Take<uint32_t>() % 20;
    p.Flags = in.Take<uint32_t>() & 3;
    // Reloads would read the file system; the requests stay on what answers from memory.
    const uint32_t length = in.Take<uint32_t>() % 4097;
    std::vector<uint8_t> buffer(length + 64, 0xA5);
    for (uint32_t i = 0; i < length && in.at < size; ++i)
        buffer[i] = in.Take<uint8_t>();
    if (p.Id == 10 && length >= 4)
        std::memset(buffer.data(), 0, 4);
    ULONG returned = 0;
    const HRESULT hr =
        mft->HandleLiveTuneProperty(&p, sizeof(p), length != 0 ? buffer.data() : nullptr, length, &returned);
    for (uint32_t i = length; i < length + 64; ++i)
        if (buffer[i] != 0xA5)
            std::abort();
    // A short buffer learns the larger size its id needs; every other answer reports at most what the buffer holds.
    if (hr == HRESULT_FROM_WIN32(ERROR_MORE_DATA) ? returned <= length : returned > length)
        std::abort();
    return 0;
}
