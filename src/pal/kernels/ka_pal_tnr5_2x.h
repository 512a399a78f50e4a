// The TNR5.2 temporal noise reduction computation behind tnr5_21, tnr5_22 and tnr5_25: noise tables with the
// strength ramp, radial gain from the lens-shading grid, similarity curve, blend weights and the noise-suppression
// curves. The computation fills one neutral result; each kernel places it in its own record layout.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct ka_isp_vyr_run_kernels;
struct ka_pal_shading_table_input;

// The tuning the computation reads, from whichever input the kernel has.
struct ka_pal_tnr5_2x_tuning
{
    int32_t bypass;
    const int32_t *noise_tables[4]; // yy, yc, cy, cc; 64 entries each
    int32_t log_est[4];             // y min, y max, c min, c max
    int32_t y_alpha;
    int32_t c_alpha;
    int32_t strength_0;
    int32_t strength_1;
    int32_t radial_gain;
    int32_t sad_gain;
    int32_t pre_sim_gain;
    int32_t weight_in;
    int32_t g_mv_x;
    int32_t g_mv_y;
    int32_t tbd_sim_gain;
    int32_t bypass_g_mv;
    // The spatial and noise-suppression controls; a kernel without them leaves has_noise_suppression false.
    bool has_noise_suppression;
    int32_t spnr_static;
    int32_t spnr_dynamic;
    int32_t ns_gain;
    int32_t nsw_gain;
    int32_t nsw_sigma;
    int32_t nsw_bias;
    int32_t ns_clw_bias0;
    int32_t ns_clw_bias1;
    int32_t ns_clw_sigma;
    int32_t ns_clw_center;
    int32_t bypass_ns;
    int32_t ns_norm_bias;
    int32_t ns_norm_coef;
};

// Where the kernels differ.
struct ka_pal_tnr5_2x_variant
{
    bool alpha_tables = false;       // gain tables instead of the two alpha words, log-estimate maxima capped
    bool truncated_centre = false;   // centre words from the half sizes divided by 16 before rounding
    bool first_frame_zeroes = false; // a first frame blends nothing and young frames skip the pre-similarity
    bool single_precision_radius = false;
    float strength_scale = 1.0f; // applied to both strengths before the ramp
};

struct ka_pal_tnr5_2x_result
{
    uint32_t radial_r2_shift;
    uint32_t radial_y_center;
    uint32_t radial_x_center;
    uint32_t radial_lut[128];
    int32_t noise_tables[4][64];
    int32_t log_est[4];
    int32_t y_alpha;
    int32_t c_alpha;
    int32_t c_alpha_unclamped; // the alpha the gain tables scale by
    int32_t sad_gain;
    int32_t pre_sim_gain;
    int32_t tbd_sim_lut[64];
    int32_t weight_in;
    int32_t weight_prev;
    uint32_t frame_count;
    // A first frame of the tnr5_22 form: its blend, spatial words and pre-similarity are 0.
    bool first_frame;
    bool young_frame;
    int32_t spnr_static;
    int32_t spnr_dynamic;
    int32_t ns_weight_lut[64];
    int32_t ns_clw_lut[64];
    uint32_t bypass;
    int32_t g_mv_x;
    int32_t g_mv_y;
    uint32_t bypass_ns;
    int32_t ns_norm_bias;
    int32_t ns_norm_coef;
};

// The radial part: shift, centre and the 128-entry gain table for a frame of width x height.
void ka_pal_tnr5_2x_radial(const ka_pal_shading_table_input *grid, int32_t width, int32_t height, int32_t radial_gain,
                           const ka_pal_tnr5_2x_variant &variant, ka_pal_tnr5_2x_result *r);
// Everything the tuning gives, for a run kernel of this enable and metadata count.
void ka_pal_tnr5_2x_tuned(const ka_pal_tnr5_2x_tuning &t, uint32_t enable, uint32_t count,
                          const ka_pal_tnr5_2x_variant &variant, ka_pal_tnr5_2x_result *r);

// The radial block all three records begin with.
struct ka_pal_tnr5_2x_radial_words
{
    uint32_t radial_r2_shift;
    uint32_t radial_y_center;
    uint32_t radial_x_center;
    uint32_t radial_lut[128];
};

struct ka_pal_tnr5_21_params
{
    ka_pal_tnr5_2x_radial_words radial;
    int32_t nm_xcu[4][64]; // yy, yc, cy, cc
    int32_t nm_log_est[4]; // y min, y max, c min, c max
    int32_t nm_log_bits;
    int32_t nm_log_bits_sub;
    int32_t nm_y_alpha_lut[64];
    int32_t nm_alpha_shift;
    int32_t nm_log_est_shift;
    int32_t nm_y_alpha;
    int32_t nm_c_alpha;
    int32_t reserved_0;
    int32_t sim_cfg_a;
    int32_t sad_gain;
    int32_t sim_cfg_b;
    int32_t sim_cfg_c;
    int32_t sim_cfg_d;
    int32_t tbd_sim_lut[64];
    int32_t pre_sim_cfg;
    int32_t reserved_1;
    int32_t pre_sim_gain;
    int32_t weight_in;
    int32_t weight_prev;
    int32_t blend_cfg_a;
    int32_t blend_cfg_b;
    int32_t spnr_static;
    int32_t spnr_dynamic;
    int32_t ns_weight_lut[64];
    int32_t ns_clw_lut[64];
    int32_t ns_cfg;
    int32_t ns_norm_bias;
    int32_t ns_norm_coef;
    uint32_t bypass;
    uint32_t frame_count;
    int32_t g_mv_x;
    int32_t g_mv_y;
    uint32_t bypass_ns;
};
static_assert(sizeof(ka_pal_tnr5_21_params) == 2704);
static_assert(offsetof(ka_pal_tnr5_21_params, nm_xcu) == 524);
static_assert(offsetof(ka_pal_tnr5_21_params, nm_log_est) == 1548);
static_assert(offsetof(ka_pal_tnr5_21_params, nm_y_alpha_lut) == 1572);
static_assert(offsetof(ka_pal_tnr5_21_params, nm_y_alpha) == 1836);
static_assert(offsetof(ka_pal_tnr5_21_params, sad_gain) == 1852);
static_assert(offsetof(ka_pal_tnr5_21_params, tbd_sim_lut) == 1868);
static_assert(offsetof(ka_pal_tnr5_21_params, pre_sim_gain) == 2132);
static_assert(offsetof(ka_pal_tnr5_21_params, spnr_static) == 2152);
static_assert(offsetof(ka_pal_tnr5_21_params, ns_weight_lut) == 2160);
static_assert(offsetof(ka_pal_tnr5_21_params, ns_clw_lut) == 2416);
static_assert(offsetof(ka_pal_tnr5_21_params, ns_cfg) == 2672);
static_assert(offsetof(ka_pal_tnr5_21_params, bypass) == 2684);
static_assert(offsetof(ka_pal_tnr5_21_params, bypass_ns) == 2700);

struct ka_pal_tnr5_22_params
{
    ka_pal_tnr5_2x_radial_words radial;
    int32_t nm_xcu[4][64];
    int32_t nm_log_est[4];
    int32_t nm_log_bits;
    int32_t nm_log_bits_sub;
    int32_t nm_y_alpha_lut[64];
    int32_t nm_c_alpha_lut[64];
    int32_t nm_alpha_shift;
    int32_t nm_log_est_shift;
    int32_t reserved_0;
    int32_t sim_cfg_a;
    int32_t sad_gain;
    int32_t sim_cfg_b;
    int32_t sim_cfg_c;
    int32_t sim_cfg_d;
    int32_t tbd_sim_lut[64];
    int32_t pre_sim_cfg;
    int32_t reserved_1;
    int32_t pre_sim_gain;
    int32_t weight_in;
    int32_t weight_prev;
    int32_t blend_cfg_a;
    int32_t blend_cfg_b;
    int32_t spnr_static;
    int32_t spnr_dynamic;
    int32_t ns_weight_lut[64];
    int32_t ns_clw_lut[64];
    int32_t ns_cfg;
    int32_t ns_norm_bias;
    int32_t ns_norm_coef;
    uint32_t bypass;
    uint32_t frame_count;
    int32_t g_mv_x;
    int32_t g_mv_y;
    int32_t reserved_2;
};
static_assert(sizeof(ka_pal_tnr5_22_params) == 2952);
static_assert(offsetof(ka_pal_tnr5_22_params, nm_c_alpha_lut) == 1828);
static_assert(offsetof(ka_pal_tnr5_22_params, nm_alpha_shift) == 2084);
static_assert(offsetof(ka_pal_tnr5_22_params, sad_gain) == 2100);
static_assert(offsetof(ka_pal_tnr5_22_params, tbd_sim_lut) == 2116);
static_assert(offsetof(ka_pal_tnr5_22_params, reserved_1) == 2376);
static_assert(offsetof(ka_pal_tnr5_22_params, blend_cfg_b) == 2396);
static_assert(offsetof(ka_pal_tnr5_22_params, ns_weight_lut) == 2408);
static_assert(offsetof(ka_pal_tnr5_22_params, ns_clw_lut) == 2664);
static_assert(offsetof(ka_pal_tnr5_22_params, bypass) == 2932);
static_assert(offsetof(ka_pal_tnr5_22_params, reserved_2) == 2948);

struct ka_pal_tnr5_25_params
{
    ka_pal_tnr5_2x_radial_words radial;
    int32_t nm_xcu[4][64];
    int32_t nm_log_est[4];
    int32_t nm_log_bits;
    int32_t nm_log_bits_sub;
    int32_t nm_y_alpha_lut[64];
    int32_t nm_alpha_shift;
    int32_t nm_log_est_shift;
    int32_t nm_y_alpha;
    int32_t nm_c_alpha;
    int32_t sad_gain;
    int32_t sim_cfg_b;
    int32_t tbd_sim_lut[64];
    int32_t pre_sim_cfg;
    int32_t reserved_0;
    int32_t pre_sim_gain;
    int32_t reserved_1;
    int32_t weight_prev;
    uint32_t bypass;
    uint32_t frame_count;
    int32_t g_mv_x;
    int32_t g_mv_y;
};
static_assert(sizeof(ka_pal_tnr5_25_params) == 2144);
static_assert(offsetof(ka_pal_tnr5_25_params, nm_y_alpha) == 1836);
static_assert(offsetof(ka_pal_tnr5_25_params, sad_gain) == 1844);
static_assert(offsetof(ka_pal_tnr5_25_params, tbd_sim_lut) == 1852);
static_assert(offsetof(ka_pal_tnr5_25_params, pre_sim_gain) == 2116);
static_assert(offsetof(ka_pal_tnr5_25_params, weight_prev) == 2124);
static_assert(offsetof(ka_pal_tnr5_25_params, g_mv_y) == 2140);

// One run of words a layout takes from the result: record byte offset, result byte offset, word count.
struct ka_pal_tnr5_2x_field
{
    size_t record;
    size_t result;
    size_t words;
};

template <size_t RecordBytes, size_t ResultBytes>
constexpr ka_pal_tnr5_2x_field ka_pal_tnr5_2x_field_of(size_t record, size_t result)
{
    static_assert(RecordBytes == ResultBytes, "a record field takes a result field of its own size");
    return {record, result, RecordBytes / 4};
}
#define KA_PAL_TNR5_2X_FIELD(Params, field, result_field)                                                              \
    ka_pal_tnr5_2x_field_of<sizeof(Params::field), sizeof(ka_pal_tnr5_2x_result::result_field)>(                       \
        offsetof(Params, field), offsetof(ka_pal_tnr5_2x_result, result_field))

// The words every layout takes under the same names, and those of the two layouts with noise suppression.
#define KA_PAL_TNR5_2X_SHARED_FIELDS(P)                                                                                \
    KA_PAL_TNR5_2X_FIELD(P, nm_xcu, noise_tables), KA_PAL_TNR5_2X_FIELD(P, nm_log_est, log_est),                       \
        KA_PAL_TNR5_2X_FIELD(P, sad_gain, sad_gain), KA_PAL_TNR5_2X_FIELD(P, tbd_sim_lut, tbd_sim_lut),                \
        KA_PAL_TNR5_2X_FIELD(P, pre_sim_gain, pre_sim_gain), KA_PAL_TNR5_2X_FIELD(P, weight_prev, weight_prev),        \
        KA_PAL_TNR5_2X_FIELD(P, bypass, bypass), KA_PAL_TNR5_2X_FIELD(P, frame_count, frame_count),                    \
        KA_PAL_TNR5_2X_FIELD(P, g_mv_x, g_mv_x), KA_PAL_TNR5_2X_FIELD(P, g_mv_y, g_mv_y)
#define KA_PAL_TNR5_2X_SUPPRESSION_FIELDS(P)                                                                           \
    KA_PAL_TNR5_2X_FIELD(P, weight_in, weight_in), KA_PAL_TNR5_2X_FIELD(P, spnr_static, spnr_static),                  \
        KA_PAL_TNR5_2X_FIELD(P, spnr_dynamic, spnr_dynamic), KA_PAL_TNR5_2X_FIELD(P, ns_weight_lut, ns_weight_lut),    \
        KA_PAL_TNR5_2X_FIELD(P, ns_clw_lut, ns_clw_lut), KA_PAL_TNR5_2X_FIELD(P, ns_norm_bias, ns_norm_bias),          \
        KA_PAL_TNR5_2X_FIELD(P, ns_norm_coef, ns_norm_coef)

// The radial block, the same in all three layouts.
inline constexpr ka_pal_tnr5_2x_field ka_pal_tnr5_2x_radial_fields[] = {
    KA_PAL_TNR5_2X_FIELD(ka_pal_tnr5_2x_radial_words, radial_r2_shift, radial_r2_shift),
    KA_PAL_TNR5_2X_FIELD(ka_pal_tnr5_2x_radial_words, radial_y_center, radial_y_center),
    KA_PAL_TNR5_2X_FIELD(ka_pal_tnr5_2x_radial_words, radial_x_center, radial_x_center),
    KA_PAL_TNR5_2X_FIELD(ka_pal_tnr5_2x_radial_words, radial_lut, radial_lut),
};

template <size_t N>
void ka_pal_tnr5_2x_place(const ka_pal_tnr5_2x_field (&fields)[N], const ka_pal_tnr5_2x_result &r, void *payload)
{
    for (const ka_pal_tnr5_2x_field &f : fields)
    {
        std::memcpy(static_cast<uint8_t *>(payload) + f.record, reinterpret_cast<const uint8_t *>(&r) + f.result,
                    4 * f.words);
    }
}

// The tuning fields every TNR5.2 input has; the noise-suppression ones where the input has them.
template <typename Input> ka_pal_tnr5_2x_tuning ka_pal_tnr5_2x_tuning_of(const Input &in)
{
    ka_pal_tnr5_2x_tuning t{};
    t.bypass = in.bypass;
    t.noise_tables[0] = in.nm_yy_xcu_b;
    t.noise_tables[1] = in.nm_yc_xcu_b;
    t.noise_tables[2] = in.nm_cy_xcu_b;
    t.noise_tables[3] = in.nm_cc_xcu_b;
    t.log_est[0] = in.nm_y_log_est_min_b;
    t.log_est[1] = in.nm_y_log_est_max_b;
    t.log_est[2] = in.nm_c_log_est_min_b;
    t.log_est[3] = in.nm_c_log_est_max_b;
    t.y_alpha = in.nm_Y_alpha_b;
    t.c_alpha = in.nm_C_alpha_b;
    t.strength_0 = in.Tnr_Strength_0;
    t.strength_1 = in.Tnr_Strength_1;
    t.radial_gain = in.Radial_Gain;
    t.sad_gain = in.SAD_Gain;
    t.pre_sim_gain = in.Pre_Sim_Gain;
    t.weight_in = in.Weight_In;
    t.g_mv_x = in.g_mv_x;
    t.g_mv_y = in.g_mv_y;
    t.tbd_sim_gain = in.tbd_sim_gain;
    t.bypass_g_mv = in.bypass_g_mv;
    if constexpr (requires { in.bypass_NS; })
    {
        t.has_noise_suppression = true;
        t.spnr_static = in.SpNR_Static;
        t.spnr_dynamic = in.SpNR_Dynamic;
        t.ns_gain = in.NS_Gain;
        t.nsw_gain = in.nsw_gain;
        t.nsw_sigma = in.nsw_sigma;
        t.nsw_bias = in.nsw_bias;
        t.ns_clw_bias0 = in.ns_clw_bias0;
        t.ns_clw_bias1 = in.ns_clw_bias1;
        t.ns_clw_sigma = in.ns_clw_sigma;
        t.ns_clw_center = in.ns_clw_center;
        t.bypass_ns = in.bypass_NS;
        t.ns_norm_bias = in.ns_norm_bias;
        t.ns_norm_coef = in.ns_norm_coef;
    }
    return t;
}
