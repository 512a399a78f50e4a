// The kernel-statistics intake: a frame number, a driver-state byte and a buffer of statistics records, then
// every committed slot taken, each hand-over checked to lie inside its slot buffer.
#include "ctrl3a/AdvCI3A.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static CAdvCI3A *controller = [] {
        auto *c = new CAdvCI3A();
        c->ResetStatisticsInput();
        return c;
    }();
    if (size < 5)
        return 0;
    uint32_t frame = 0;
    memcpy(&frame, data, 4);
    controller->SetDriverStateWord(data[4] & 1);
    const std::vector<BYTE> buffer(data + 5, data + size);
    controller->ReceiveKernelStatistics(buffer.data(), static_cast<UINT32>(buffer.size()), frame, frame, 0, 1);
    for (int i = 0; i < 8 && controller->TakeKernelStatistics() == 0; ++i)
    {
        const KernelStatisticsInput *input = controller->GetStatisticsInput();
        for (UINT32 k = 0; k < 4; ++k)
            if (input->sizes[k] > kStatisticsBufferSize)
                __builtin_trap();
    }
    return 0;
}
