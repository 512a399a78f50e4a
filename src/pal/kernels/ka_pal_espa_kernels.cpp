// The espa profile engine and the entries of the plain espa kernels.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_legacy_bodies.h"
#include "pal/kernels/ka_pal_espa.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace
{

// Writes the 45-word espa payload, either as a constant profile copied whole or word by word from
// the descriptor's depths. Words 6 to 11 hold shifts, 12 to 23 enables, 24 to 29 the matrix, 30 to
// 41 pairs of lower and upper limits, and 42 to 44 a range flag, the format and its flag. The
// fixed entries look their profile up by kernel name, while espa_1_0 and espa_psa_h settle on a
// depth and leave the rest to ka_pal_compute_espa.
constexpr uint32_t shift_word = 6, enable_word = 12, format_word = 43, format_flag_word = 44;

using profile_words = std::array<uint32_t, ka_pal_espa_words>;

// Sets three of the six shift words and six of the twelve enable words; whatever is not assigned
// here stays 0 through the value initialisation.
constexpr profile_words fixed_words(uint32_t shift, uint32_t enable)
{
    profile_words w{};
    for (uint32_t i = 0; i < 3; ++i)
    {
        w[shift_word + i] = shift;
    }
    for (uint32_t i = 0; i < 6; ++i)
    {
        w[enable_word + i] = enable;
    }
    w[format_word] = 12;
    return w;
}

constexpr profile_words kZero = fixed_words(0, 0);
constexpr profile_words kShift2 = fixed_words(2, 0);
constexpr profile_words kEnable6 = fixed_words(0, 1);
constexpr profile_words kShift2Enable6 = fixed_words(2, 1);

// The plain YUV profile reaches the default branch and so shares the zero words, while yuv_2
// shares those of shift_2. The two bit-depth profiles have no constant words of their own and
// would also get the zero ones.
const profile_words &fixed_of(ka_pal_espa_profile profile)
{
    switch (profile)
    {
    case ka_pal_espa_profile::shift_2:
    case ka_pal_espa_profile::yuv_2:
        return kShift2;
    case ka_pal_espa_profile::enable_6:
        return kEnable6;
    case ka_pal_espa_profile::shift_2_enable_6:
        return kShift2Enable6;
    default:
        return kZero;
    }
}

// Takes a word index, not a byte offset. Copying the bytes avoids assuming that the untyped
// payload is aligned for or typed as uint32_t.
void put(void *payload, uint32_t word, uint32_t value)
{
    std::memcpy(static_cast<uint8_t *>(payload) + 4 * word, &value, 4);
}

} // namespace

int32_t ka_pal_espa_write_fixed(ka_pal_espa_profile profile, void *payload)
{
    if (payload == nullptr)
    {
        return -1;
    }
    const profile_words &w = fixed_of(profile);
    std::memcpy(payload, w.data(), sizeof(w));
    return 0;
}

// An output depth above 0 wins without an upper limit. Otherwise a metadata[0] of 10 is used as it
// is, while 14 falls outside 8 to 12 and gives 8.
int32_t ka_pal_espa_descriptor_depth(const ka_isp_vyr_run_kernels &run_kernel)
{
    if (run_kernel.bpp_info.out > 0)
    {
        return run_kernel.bpp_info.out;
    }
    const int32_t m0 = run_kernel.metadata[0];
    return m0 >= 8 && m0 <= 12 ? m0 : 8;
}

void ka_pal_espa_write_yuv(const ka_isp_vyr_run_kernels &run_kernel, const ka_pal_media_format_input &format,
                           void *payload)
{
    // A depth that is not positive counts as 15, unlike in ka_pal_espa_descriptor_depth, which
    // falls back to the metadata and then to 8.
    const int32_t out = run_kernel.bpp_info.out < 1 ? 15 : run_kernel.bpp_info.out;
    const int32_t in = run_kernel.bpp_info.in > 0 ? run_kernel.bpp_info.in : 15;
    // This 0 or 1 gates the enables, the matrix, the upper limits, the range flag and the format.
    // The shifts and the format flag are written regardless of it.
    const uint32_t e = run_kernel.metadata[2] != 0 ? 1u : 0u;
    // Depths come from the graph: a maximum wider than the word keeps all its bits.
    const uint32_t m = e == 0 ? 0u : out >= 32 ? UINT32_MAX : static_cast<uint32_t>((uint64_t{1} << out) - 1);
    // Input 12 and output 10 give a shift of 2 and, when enabled, a maximum of 1023. An output
    // deeper than the input gives 0, and the subtraction is done in 64 bits so that extreme depths
    // cannot overflow.
    const uint32_t shift = static_cast<uint32_t>(std::clamp<int64_t>(int64_t{in} - out, 0, 7));
    for (uint32_t w = 0; w < 6; ++w)
    {
        put(payload, w, 0);
        put(payload, shift_word + w, shift);
    }
    for (uint32_t w = enable_word; w < 24; ++w)
    {
        put(payload, w, e);
    }
    const uint32_t matrix[6] = {0, 0, 16384 * e, 0, 0, 16384 * e};
    for (uint32_t w = 0; w < 6; ++w)
    {
        put(payload, 24 + w, matrix[w]);
        put(payload, 30 + 2 * w, 0);
        // The limits interleave: even words 30 to 40 hold the lower limit 0, odd words 31 to 41
        // the maximum.
        put(payload, 31 + 2 * w, m);
    }
    const uint32_t range = format.quantization_range;
    put(payload, 42, e != 0 && (range == 32 || range == 48) ? 1u : 0u);
    put(payload, format_word, e != 0 ? static_cast<uint32_t>(out) : 0u);
    put(payload, format_flag_word, 1);
}

#define KA_PAL_ESPA_FIXED_KERNELS(X)                                                                                   \
    X(espa_1_1)                                                                                                        \
    X(espa_isa_bayer_a)                                                                                                \
    X(espa_isa_ir_md)                                                                                                  \
    X(espa_isa_sis_a)                                                                                                  \
    X(espa_isa_sis_b)                                                                                                  \
    X(espa_isa_wb)                                                                                                     \
    X(espa_psa_1)                                                                                                      \
    X(espa_psa_4)                                                                                                      \
    X(espa_psa_5)                                                                                                      \
    X(espa_psa_c)                                                                                                      \
    X(espa_psa_d)                                                                                                      \
    X(espa_psa_e)                                                                                                      \
    X(espa_psa_f)                                                                                                      \
    X(espa_psa_g)

// The kernel name is turned into a string and looked up at compile time, so a name without a row
// in ka_pal_espa_rows reaches the throw and fails to compile.
#define KA_PAL_ESPA_FIXED_ENTRY(name)                                                                                  \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *, void *output)                                        \
    {                                                                                                                  \
        return ka_pal_espa_write_fixed(ka_pal_espa_profile_of(#name), output);                                         \
    }
KA_PAL_ESPA_FIXED_KERNELS(KA_PAL_ESPA_FIXED_ENTRY)
#undef KA_PAL_ESPA_FIXED_ENTRY

int32_t ka_pal_compute_espa_1_0(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc_bpp_input *bpp, void *output)
{
    // The descriptor takes precedence: the separate input depth counts when there is no
    // descriptor, and 8 when both are missing.
    const int32_t depth =
        run_kernel != nullptr ? ka_pal_espa_descriptor_depth(*run_kernel) : (bpp != nullptr ? bpp->in_bpp : 8);
    return ka_pal_compute_espa(run_kernel, depth, output);
}

int32_t ka_pal_compute_espa_psa_h(const ka_isp_vyr_run_kernels *run_kernel, void *output)
{
    // An output depth of 14 is cut to 12 here, before the computation, so the shared words and the
    // format word stored below agree on the depth.
    const int32_t depth = std::clamp(run_kernel != nullptr ? ka_pal_espa_descriptor_depth(*run_kernel) : 8, 0, 12);
    const int32_t result = ka_pal_compute_espa(run_kernel, depth, output);
    if (result == 0)
    {
        // These three words have to follow the shared computation, so that its values for them do
        // not replace this stage's own. A failed computation leaves them alone.
        put(output, 42, 0);
        put(output, format_word, static_cast<uint32_t>(depth));
        put(output, format_flag_word, 1);
    }
    return result;
}
