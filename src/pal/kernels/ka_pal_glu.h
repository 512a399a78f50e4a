// The global gain look-up tables of the glim and gltm kernels: a segmented table of up to 385 gains, chosen
// between the tuning's table, an identity table and the curves of multi-exposure (HDR) capture.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_pal_exposure_input;
struct ka_pal_dol_input;
struct ka_pal_luma_coefs_input;
struct ka_pal_ccm_gains_input;
struct ka_pal_wb_gains_input;

inline constexpr uint32_t ka_pal_glu_entries = 385;
// Levels of the HDR gain curves: one per 15-bit input.
inline constexpr uint32_t ka_pal_glu_levels = 32768;

struct ka_pal_glu_table
{
    uint32_t glu_base_level[8];
    uint32_t glu_step[8];
    uint32_t glu_start_bin[8];
    uint32_t glu_gen_lut_size;
    uint32_t glu_gen_lut[ka_pal_glu_entries];
    uint32_t gain_prec;
};

struct ka_pal_glim_params
{
    uint32_t glim_enable;
    ka_pal_glu_table table;
};
static_assert(offsetof(ka_pal_glim_params, table.glu_gen_lut) == 104);
static_assert(sizeof(ka_pal_glim_params) == 1648);

struct ka_pal_gltm_params
{
    uint32_t glim_enable;
    int32_t yuv2rgb[9];
    ka_pal_glu_table table;
    uint32_t unused;
};
static_assert(offsetof(ka_pal_gltm_params, table.glu_gen_lut) == 35 * 4);
static_assert(sizeof(ka_pal_gltm_params) == 1688);

// The sensor's companding curve as the characterisation gives it.
struct ka_isp_vyr_sensor_pwl_record
{
    uint32_t pwl_x[16];
    uint32_t pwl_y[16];
    uint32_t reserved;
    uint32_t hdr_mode;
    float gain_ratio;
};

// What the HDR tables of one frame depend on; null members are missing inputs.
struct ka_pal_glu_hdr_inputs
{
    const ka_pal_exposure_input *exposure;
    const void *color_filter; // u16 sensor bit depth at byte 16
    const ka_isp_vyr_sensor_pwl_record *pwl;
    const ka_pal_dol_input *stitch;
};

// How the HDR gain curve maps a level b and its companded value y to a gain: b^power x 32767 / y, and below
// 2^-10 32 x b^(power + 0.5) x 32767 / y.
enum class ka_pal_glu_curve
{
    glim, // b^1.5, inverted
    gltm, // b^0.5
};

// The multi-exposure choice of a frame: which of the tables below applies.
enum class ka_pal_glu_choice
{
    missing,  // the stitch is enabled but an input it needs is missing: nothing more is written
    tuning,   // the tuning's table
    curve,    // the gain curve from the companding record
    power,    // the power curve of the exposure ratio
    identity, // the identity table
};
ka_pal_glu_choice ka_pal_glu_choose(const ka_pal_glu_hdr_inputs &in);

// Each writes the whole table; false (nothing written) for a companding curve whose knots do not ascend from
// below 32, which cannot fill every level.
bool ka_pal_glu_gain_curve(const ka_isp_vyr_sensor_pwl_record &pwl, ka_pal_glu_curve form, ka_pal_glu_table *table);
void ka_pal_glu_power_curve(const ka_pal_exposure_input *exposure, ka_pal_glu_table *table);
// The identity table: eight segments of 32 entries of 128 levels, 257 entries of 2^gain_prec.
void ka_pal_glu_identity(uint32_t gain_prec, ka_pal_glu_table *table);
// The tuning's table: the glim and gltm inputs' words after their enable word.
template <typename Tuning> void ka_pal_glu_copy(const Tuning &tuning, ka_pal_glu_table *table)
{
    for (int s = 0; s < 8; ++s)
    {
        table->glu_base_level[s] = static_cast<uint32_t>(tuning.glu_base_level[s]);
        table->glu_step[s] = static_cast<uint32_t>(tuning.glu_step[s]);
        table->glu_start_bin[s] = static_cast<uint32_t>(tuning.glu_start_bin[s]);
    }
    table->glu_gen_lut_size = static_cast<uint32_t>(tuning.glu_gen_lut_size);
    for (uint32_t i = 0; i < ka_pal_glu_entries; ++i)
    {
        table->glu_gen_lut[i] = static_cast<uint32_t>(tuning.glu_gen_lut[i]);
    }
    table->gain_prec = static_cast<uint32_t>(tuning.gain_prec);
}
// 0 for a single exposure, else the tuning's own enable word.
uint32_t ka_pal_glu_enable(int32_t tuning_enable, const ka_pal_exposure_input *exposure);

// The gltm matrix: the inverse of the RGB-to-YCbCr matrix of the frame's luma weights, Q13.
void ka_pal_gltm_yuv2rgb(const ka_pal_luma_coefs_input &luma, const ka_pal_ccm_gains_input &ccm,
                         const ka_pal_wb_gains_input &wb, int32_t yuv2rgb[9]);
// The fixed matrix of stitched multi-exposure frames.
inline constexpr int32_t ka_pal_gltm_stitch_yuv2rgb[9] = {8192, 3, 12306, 8192, -2794, -6267, 8192, 14345, 8};
