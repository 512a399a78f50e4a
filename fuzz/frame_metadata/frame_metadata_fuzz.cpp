// Capture-metadata items as the driver hands them: the walk must stay inside the buffer whatever the sizes say.
#include "pins/basepin.h"

#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // A copy of exactly the input's size, so a read past its end is caught.
    std::vector<BYTE> bytes(data, data + size);
    FrameMetadataRecord record{};
    (void)ParseFrameMetadata(bytes.empty() ? nullptr : bytes.data(), static_cast<DWORD>(bytes.size()), &record);
    return 0;
}
