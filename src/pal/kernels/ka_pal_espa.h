// The espa precision stages: nineteen instances of one payload layout, each with one profile. The fixed profiles
// are constant words; the bit-depth and YUV profiles are computed from the descriptor.
#pragma once

#include <cstdint>
#include <string_view>

struct ka_isp_vyr_run_kernels;
struct ka_pal_media_format_input;

enum class ka_pal_espa_profile : uint8_t
{
    bit_depth,    // shifts and clip maxima from a bit depth (espa_1_0)
    bit_depth_12, // the same with the depth limited to 12 and stored as the format (espa_psa_h)
    zero,         // everything 0 but the format word 12
    shift_2,      // the first three shifts 2
    enable_6,     // the first six channels enabled
    shift_2_enable_6,
    yuv,   // computed from the descriptor's depths; default the zero profile
    yuv_2, // the same with the shift-2 default
};

struct ka_pal_espa_row
{
    std::string_view kernel;
    ka_pal_espa_profile profile;
};

inline constexpr ka_pal_espa_row ka_pal_espa_rows[] = {
    {"espa_1_0", ka_pal_espa_profile::bit_depth},      {"espa_1_1", ka_pal_espa_profile::enable_6},
    {"espa_isa_bayer_a", ka_pal_espa_profile::zero},   {"espa_isa_ir_md", ka_pal_espa_profile::zero},
    {"espa_isa_sis_a", ka_pal_espa_profile::zero},     {"espa_isa_sis_b", ka_pal_espa_profile::zero},
    {"espa_isa_wb", ka_pal_espa_profile::zero},        {"espa_isa_yuv_a", ka_pal_espa_profile::yuv},
    {"espa_isa_yuv_b", ka_pal_espa_profile::yuv},      {"espa_isa_yuv_c", ka_pal_espa_profile::yuv_2},
    {"espa_psa_1", ka_pal_espa_profile::zero},         {"espa_psa_4", ka_pal_espa_profile::shift_2},
    {"espa_psa_5", ka_pal_espa_profile::shift_2},      {"espa_psa_c", ka_pal_espa_profile::shift_2},
    {"espa_psa_d", ka_pal_espa_profile::shift_2},      {"espa_psa_e", ka_pal_espa_profile::shift_2_enable_6},
    {"espa_psa_f", ka_pal_espa_profile::shift_2},      {"espa_psa_g", ka_pal_espa_profile::shift_2},
    {"espa_psa_h", ka_pal_espa_profile::bit_depth_12},
};

consteval ka_pal_espa_profile ka_pal_espa_profile_of(std::string_view kernel)
{
    for (const ka_pal_espa_row &row : ka_pal_espa_rows)
    {
        if (row.kernel == kernel)
        {
            return row.profile;
        }
    }
    throw "not an espa kernel";
}

inline constexpr uint32_t ka_pal_espa_words = 45; // word 45 of the longer records is never written

// The fixed words of a profile (the YUV profiles: their default): words 0..44. 0, or -1 without a payload.
int32_t ka_pal_espa_write_fixed(ka_pal_espa_profile profile, void *payload);
// The bit depth a descriptor gives: its output depth when above 0, else metadata[0] within 8..12, else 8.
int32_t ka_pal_espa_descriptor_depth(const ka_isp_vyr_run_kernels &run_kernel);
// A YUV stage from the descriptor's depths, its metadata[2] enable and the output's quantization range.
void ka_pal_espa_write_yuv(const ka_isp_vyr_run_kernels &run_kernel, const ka_pal_media_format_input &format,
                           void *payload);
