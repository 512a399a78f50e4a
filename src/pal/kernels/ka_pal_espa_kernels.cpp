// The plain espa precision stages: fixed profiles for most rows, the shared bit-depth profile for espa_1_0 and
// espa_psa_h. A fixed profile is data: the shift of the first three channels and whether its first six channels
// are enabled.
#include "graph/gqmz_rundesc.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"
#include "pal/ka_pal_legacy_bodies.h"

#include <algorithm>
#include <cstring>

namespace
{

constexpr uint32_t profile_words = 45;
constexpr uint32_t format_word = 43;
constexpr uint32_t format_flag_word = 44;

struct fixed_profile
{
    uint32_t shift;
    uint32_t enable;
};

int32_t write_profile(void *output, fixed_profile profile)
{
    if (output == nullptr)
    {
        return -1;
    }
    uint32_t words[profile_words] = {};
    std::fill(words + 6, words + 9, profile.shift);
    std::fill(words + 12, words + 18, profile.enable);
    words[format_word] = 12;
    std::memcpy(output, words, sizeof(words));
    return 0;
}

// The descriptor's output depth when given, else its first metadata word within 8 ... 12, else 8.
int32_t descriptor_depth(const ka_isp_vyr_run_kernels &run_kernel)
{
    if (run_kernel.bpp_info.out > 0)
    {
        return run_kernel.bpp_info.out;
    }
    const int32_t m0 = run_kernel.metadata[0];
    return m0 >= 8 && m0 <= 12 ? m0 : 8;
}

} // namespace

#define KA_PAL_ESPA_FIXED_KERNELS(X)                                                                                   \
    X(espa_1_1, 0, 1)                                                                                                  \
    X(espa_isa_bayer_a, 0, 0)                                                                                          \
    X(espa_isa_ir_md, 0, 0)                                                                                            \
    X(espa_isa_sis_a, 0, 0)                                                                                            \
    X(espa_isa_sis_b, 0, 0)                                                                                            \
    X(espa_isa_wb, 0, 0)                                                                                               \
    X(espa_psa_1, 0, 0)                                                                                                \
    X(espa_psa_4, 2, 0)                                                                                                \
    X(espa_psa_5, 2, 0)                                                                                                \
    X(espa_psa_c, 2, 0)                                                                                                \
    X(espa_psa_d, 2, 0)                                                                                                \
    X(espa_psa_e, 2, 1)                                                                                                \
    X(espa_psa_f, 2, 0)                                                                                                \
    X(espa_psa_g, 2, 0)

#define KA_PAL_ESPA_FIXED_ENTRY(name, shift, enable)                                                                   \
    int32_t ka_pal_compute_##name(const ka_isp_vyr_run_kernels *, void *output)                                        \
    {                                                                                                                  \
        return write_profile(output, {shift, enable});                                                                 \
    }
KA_PAL_ESPA_FIXED_KERNELS(KA_PAL_ESPA_FIXED_ENTRY)
#undef KA_PAL_ESPA_FIXED_ENTRY

int32_t ka_pal_compute_espa_1_0(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gdc_bpp_input *bpp, void *output)
{
    const int32_t depth = run_kernel != nullptr ? descriptor_depth(*run_kernel) : (bpp != nullptr ? bpp->in_bpp : 8);
    return ka_pal_compute_espa(run_kernel, depth, output);
}

int32_t ka_pal_compute_espa_psa_h(const ka_isp_vyr_run_kernels *run_kernel, void *output)
{
    const int32_t depth = std::clamp(run_kernel != nullptr ? descriptor_depth(*run_kernel) : 8, 0, 12);
    const int32_t result = ka_pal_compute_espa(run_kernel, depth, output);
    if (result == 0)
    {
        uint32_t *words = static_cast<uint32_t *>(output);
        words[42] = 0;
        words[format_word] = static_cast<uint32_t>(depth);
        words[format_flag_word] = 1;
    }
    return result;
}
