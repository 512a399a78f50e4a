// The tone-map engine's frame pipeline and temporal stage over a fuzzed parameter record and a small fuzzed image:
// whatever the words say, no trap, no read or write outside the buffers, a gain map inside 0..32767.
#include "ltm/tme.h"
#include "tests/ltm/tme_fixture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // Layout: height, width (one byte each, 1..32), frame parameters, temporal parameters, then image words.
    if (size < 2 + sizeof(tme_frame_params) + sizeof(tme_temporal_params))
        return 0;
    const uint16_t h = static_cast<uint16_t>(data[0] % 32 + 1);
    const uint16_t w = static_cast<uint16_t>(data[1] % 32 + 1);
    size_t at = 2;
    tme_frame_params p;
    std::memcpy(&p, data + at, sizeof(p));
    at += sizeof(p);
    tme_temporal_params t;
    std::memcpy(&t, data + at, sizeof(t));
    at += sizeof(t);
    std::vector<uint16_t> img(static_cast<size_t>(h) * w);
    for (size_t i = 0; i < img.size() && at + 1 < size; ++i, at += 2)
        img[i] = static_cast<uint16_t>(data[at] | (data[at + 1] << 8));

    TmeFrameState s(h, w);
    for (uint32_t frame = 0; frame < 3; ++frame)
    {
        p.warmup = frame;
        auto b = s.Frame(img.data());
        tme_run_frame(&p, &b);
        for (uint16_t v : s.tone)
            if (v > 32767)
                abort();
        t.frame_index = frame;
        auto tb = s.Temporal(s.tone.data());
        tme_run_temporal(&t, &tb);
    }
    return 0;
}
