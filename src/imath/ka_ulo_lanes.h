// Lane forms of the hot loops: a loop comes in up to three forms from one source, a 512-bit and a 256-bit one where
// the processor has those lanes, and a plain one. All give the same results to the bit; tests cap the form to run
// each narrower one and hold it to that.
#pragma once

#include <cstdint>

namespace ka_ulo_lanes
{
enum class LaneForm : uint8_t
{
    plain,
    wide,   // 256-bit lanes
    widest, // 512-bit lanes
};
LaneForm Lanes();             // the widest form the processor has, within the limit set last
void SetLanes(LaneForm most); // the widest form from now on (where the processor has it)
bool WideLanes();             // Lanes() is wide or widest
void SetWideLanes(bool wide); // false: the plain form from now on; true: the widest one again the processor has

// The form of a function for the lanes in use, each form given as a function of the same type.
template <class F, class... Args> decltype(auto) InLanes(F *plain, F *wide, F *widest, Args &&...args)
{
    switch (Lanes())
    {
    case LaneForm::widest:
        return widest(static_cast<Args &&>(args)...);
    case LaneForm::wide:
        return wide(static_cast<Args &&>(args)...);
    default:
        return plain(static_cast<Args &&>(args)...);
    }
}

// N lanes of 32-bit words and of floats, N a power of two (4 for 128 bits, 8 for 256, 16 for 512).
template <int N> struct LanesOf
{
    typedef int32_t I __attribute__((vector_size(4 * N)));
    typedef uint32_t W __attribute__((vector_size(4 * N)));
    typedef float F __attribute__((vector_size(4 * N)));
};
} // namespace ka_ulo_lanes

// What the wider forms are compiled for, and the attributes that compile a function in each (everything it calls
// inlined into it). Clang takes no vector-width preference in the attribute, and drops the whole attribute when it
// meets one. The wider forms hold no fused operations where the language mode keeps products and sums apart.
#if defined(__clang__)
#define KA_ULO_WIDEST_TARGET "avx2,avx512f,avx512bw,avx512vl,avx512dq"
#else
#define KA_ULO_WIDEST_TARGET "avx2,avx512f,avx512bw,avx512vl,avx512dq,prefer-vector-width=512"
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ORVEX_NO_CLONES)
#define KA_ULO_WIDE_FORM __attribute__((target("avx2"), flatten))
#define KA_ULO_WIDEST_FORM __attribute__((target(KA_ULO_WIDEST_TARGET), flatten))
#else
#define KA_ULO_WIDE_FORM
#define KA_ULO_WIDEST_FORM
#endif
