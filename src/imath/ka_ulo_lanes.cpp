/*
 * Chooses how wide the vector loops run: the processor is probed once, and each query takes the
 * narrower of its lanes and an adjustable limit.
 */
#include "imath/ka_ulo_lanes.h"

#include <algorithm>
#include <atomic>

namespace
{
using ka_ulo_lanes::LaneForm;

LaneForm ProcessorLanes()
{
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vl") &&
        __builtin_cpu_supports("avx512dq"))
        return LaneForm::widest;
    if (__builtin_cpu_supports("avx2"))
        return LaneForm::wide;
#endif
    return LaneForm::plain;
}

std::atomic<LaneForm> g_most_lanes{LaneForm::widest};
} // namespace

LaneForm ka_ulo_lanes::Lanes()
{
    static const LaneForm has = ProcessorLanes();
    // The enum runs from narrow to wide, so the minimum is the narrower form, and a limit above
    // the processor's has no effect.
    return std::min(has, g_most_lanes.load(std::memory_order_relaxed));
}

void ka_ulo_lanes::SetLanes(LaneForm most)
{
    g_most_lanes.store(most, std::memory_order_relaxed);
}

bool ka_ulo_lanes::WideLanes()
{
    return Lanes() != LaneForm::plain;
}

void ka_ulo_lanes::SetWideLanes(bool wide)
{
    SetLanes(wide ? LaneForm::widest : LaneForm::plain);
}
