// The multi-frame library stand-in: each burst's frames are summed sample by sample as they are queued, and the
// run writes their average into the output at the configured size, then hands the inputs back through the
// caller's release function. Samples are 16-bit above 8 bits per pixel, else bytes.
#include <cstdint>
#include <cstring>
#include <new>
#include <vector>

namespace
{
// The caller's configuration, read by its fixed offsets.
struct alignas(8) Config
{
    uint8_t bytes[160];
};

uint32_t Word(const Config &config, uint32_t offset)
{
    uint32_t value = 0;
    std::memcpy(&value, config.bytes + offset, 4);
    return value;
}

struct Wrapper
{
    uint32_t frames_per_burst = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t bytes_per_line = 0;
    bool wide = false;
    uint32_t queued = 0;
    std::vector<uint32_t> sums;
};

uint32_t Samples(const Wrapper &wrapper)
{
    const uint64_t bytes = static_cast<uint64_t>(wrapper.bytes_per_line) * wrapper.height;
    return static_cast<uint32_t>(wrapper.wide ? bytes / 2 : bytes);
}

int g_handler;
} // namespace

extern "C" __attribute__((visibility("default"))) void *plexa_opencl_handler_init()
{
    return &g_handler;
}

extern "C" __attribute__((visibility("default"))) void plexa_opencl_handler_release(void *)
{
}

extern "C" __attribute__((visibility("default"))) void *plexa_wrapper_init(Config config)
{
    auto *wrapper = new (std::nothrow) Wrapper();
    if (wrapper != nullptr)
    {
        wrapper->frames_per_burst = Word(config, 20);
        wrapper->width = Word(config, 40);
        wrapper->height = Word(config, 44);
        wrapper->bytes_per_line = Word(config, 60);
        wrapper->wide = Word(config, 52) > 8;
    }
    // Frames of more than 256 MiB are no camera frames.
    if (wrapper == nullptr || wrapper->frames_per_burst == 0 ||
        static_cast<uint64_t>(wrapper->bytes_per_line) * wrapper->height > (256u << 20))
    {
        delete wrapper;
        return nullptr;
    }
    wrapper->sums.assign(Samples(*wrapper), 0);
    return wrapper;
}

extern "C" __attribute__((visibility("default"))) void plexa_wrapper_release(void *wrapper)
{
    delete static_cast<Wrapper *>(wrapper);
}

extern "C" __attribute__((visibility("default"))) int32_t plexa_enqueue_input_frame(void *handle, void *frame)
{
    auto *wrapper = static_cast<Wrapper *>(handle);
    if (wrapper == nullptr || frame == nullptr)
        return -1;
    const uint32_t samples = Samples(*wrapper);
    for (uint32_t i = 0; i < samples; ++i)
        wrapper->sums[i] +=
            wrapper->wide ? static_cast<const uint16_t *>(frame)[i] : static_cast<const uint8_t *>(frame)[i];
    ++wrapper->queued;
    return 0;
}

extern "C" __attribute__((visibility("default"))) int32_t plexa_zeb4_run(void *handle, void (*release)(void *),
                                                                         void *context, void *output)
{
    auto *wrapper = static_cast<Wrapper *>(handle);
    if (wrapper == nullptr || output == nullptr || wrapper->queued == 0)
        return -1;
    const uint32_t samples = Samples(*wrapper);
    for (uint32_t i = 0; i < samples; ++i)
    {
        const uint32_t average = wrapper->sums[i] / wrapper->queued;
        if (wrapper->wide)
            static_cast<uint16_t *>(output)[i] = static_cast<uint16_t>(average);
        else
            static_cast<uint8_t *>(output)[i] = static_cast<uint8_t>(average);
    }
    if (release != nullptr)
        release(context);
    return 0;
}
