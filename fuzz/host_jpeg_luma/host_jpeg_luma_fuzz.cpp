// The host's decode of a photo for its measurement (its luma, or the picture as NV12), on any bytes: never a crash or
// a read past them; a picture taken has the size it is said to have, each side 1 to 16384 (even for NV12).
#include "jpeg_luma.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly the input's size, so a read past it is caught.
    const std::vector<uint8_t> bytes(data, data + size);
    std::vector<uint8_t> luma;
    uint32_t width = 0, height = 0;
    if (JpegLuma(bytes, &luma, &width, &height) && (width == 0 || height == 0 || width > 16384 || height > 16384 ||
                                                    luma.size() != static_cast<size_t>(width) * height))
        abort();
    // The same bytes as NV12: even sides, the size of their planes.
    std::vector<uint8_t> nv12;
    if (JpegNv12(bytes, &nv12, &width, &height) &&
        (width == 0 || height == 0 || width > 16384 || height > 16384 || width % 2 != 0 || height % 2 != 0 ||
         nv12.size() != static_cast<size_t>(width) * height * 3 / 2))
        abort();
    return 0;
}
