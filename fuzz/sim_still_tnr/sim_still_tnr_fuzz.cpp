// The simulated GPU imaging core's temporal denoise on frames from outside: a run of NV12 frames whose geometry,
// pitch, buffer size and pixels come from the input (sizes that change between frames, buffers that are short),
// each filtered into a frame of its own or in place, with any sensitivity and depth, and resets between them.
#include "fuzz/fuzz_reader.h"
#include "gputnr/tnr_filter.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    fuzz_reader::Reader in{data, size};
    gputnr::TemporalDenoiser denoiser;
    const uint32_t frames = 1 + in.Take<uint8_t>() % 6;
    for (uint32_t f = 0; f < frames; ++f)
    {
        const uint32_t width = 2 * (1 + in.Take<uint8_t>() % 64), height = 2 * (1 + in.Take<uint8_t>() % 48);
        const uint32_t pitch = width + in.Take<uint8_t>() % 5;
        const size_t bytes = static_cast<size_t>(pitch) * (height + height / 2);
        const size_t shortBy = in.Take<uint8_t>() % 3 == 0 ? in.Take<uint8_t>() % (bytes + 1) : 0;
        gputnr::FilterSettings settings;
        settings.sensitivity = static_cast<double>(in.Take<int16_t>()) / 16.0;
        settings.min_blend = static_cast<double>(in.Take<uint8_t>()) / 200.0;
        const bool inPlace = (in.Take<uint8_t>() & 1) != 0;
        if ((in.Take<uint8_t>() & 7) == 0)
            denoiser.Reset();
        std::vector<uint8_t> frame(bytes), out(bytes);
        for (size_t i = 0; i < bytes; ++i)
            frame[i] = in.Take<uint8_t>();
        const gputnr::Nv12View view{frame.data(), width, height, pitch, bytes - shortBy};
        const gputnr::Nv12View target{inPlace ? frame.data() : out.data(), width, height, pitch, bytes - shortBy};
        denoiser.Process(view, target, settings);
    }
    return 0;
}
