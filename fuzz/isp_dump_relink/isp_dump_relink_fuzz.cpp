// Parameter dumps of any bytes: the relinker answers 0 or 8, reads nothing outside the dump, leaves a refused
// dump as it was, and a relinked dump's header points at itself with its blocks inside the dump.
#include "ispctl/ka_isp_vyr_dump.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > UINT32_MAX)
        return 0;
    // Exactly the dump's bytes on the heap (new[] aligns to 16), so a read past its end is caught.
    std::unique_ptr<uint8_t[]> dump(new uint8_t[size == 0 ? 1 : size]);
    if (size != 0)
        std::memcpy(dump.get(), data, size);
    ka_isp_vyr_input_params *params = nullptr;
    const ka_err result = ka_isp_vyr_relink_dump(&params, dump.get(), static_cast<uint32_t>(size));
    if (result == ka_err_corrupted)
    {
        if (params != nullptr || (size != 0 && std::memcmp(dump.get(), data, size) != 0))
            std::abort();
        return 0;
    }
    if (result != ka_err_none || params != reinterpret_cast<ka_isp_vyr_input_params *>(dump.get()))
        std::abort();
    const auto inside = [&](const void *p, size_t bytes) {
        const auto *b = static_cast<const uint8_t *>(p);
        return b >= dump.get() + ka_isp_vyr_dump_header_size && b + bytes <= dump.get() + size;
    };
    if ((params->awb != nullptr && !inside(params->awb, 24)) || (params->sa != nullptr && !inside(params->sa, 376)) ||
        (params->run_kernels != nullptr && !inside(params->run_kernels, 32)) ||
        (params->rgb_to_yuv != nullptr && !inside(params->rgb_to_yuv, 40)))
        std::abort();
    return 0;
}
