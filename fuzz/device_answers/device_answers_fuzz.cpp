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
#include "tests/pipe/manifest_device.h"

namespace
{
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
    std::vector<ManifestDevice::Manifest> replies;
    uint32_t stated = 0;
    uint16_t length = 0;
    while (Take(data, size, stated) && Take(data, size, length))
    {
        ManifestDevice::Manifest reply;
        reply.reported_size = stated;
        const size_t n = std::min<size_t>(length, size);
        reply.bytes.assign(data, data + n);
        // The buffer is as large as the statement (rounded up): bytes beyond it are no driver's answer.
        reply.bytes.resize(std::min<size_t>(reply.bytes.size(), stated));
        data += n;
        size -= n;
        replies.push_back(std::move(reply));
    }
    ComPtr<ManifestDevice> device = ManifestDevice::Create(std::move(replies), count);
    const uint64_t fd = ka_cipr_open(device.Get());
    if (fd == 0)
        return 0;
    if (ka_cipb *builder = ka_cipb_create())
        ka_cipb_destroy(builder);
    ka_cipr_close(fd);
    return 0;
}
