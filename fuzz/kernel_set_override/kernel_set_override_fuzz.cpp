// The kernel override files of the 3A side's kernel sets over any bytes: lines are read or skipped, never a
// crash, and every entry read holds a value a line could give.
#include "ctrl3a/KernelSet.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::map<uint32_t, uint32_t> video, still;
    CKernelSet::ReadOverrideText(text, video, still);
    // Each line fills both maps.
    if (video.size() != still.size())
        std::abort();
    // The first line of a uuid wins, so reading the text again changes nothing.
    std::map<uint32_t, uint32_t> video2 = video, still2 = still;
    CKernelSet::ReadOverrideText(text, video2, still2);
    if (video2 != video || still2 != still)
        std::abort();
    return 0;
}
