// The global look-up curves GLIM (kernel 104, slot 72) and GLTM (kernel 103, slot 73): a control word, eight
// segment descriptors with the curve's last entry (GLTM adds its 3 x 3 matrix) and the curve's first 384 entries
// in 15 bits, two per word. GLTM's record is GLIM's with the matrix after the enable word.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

namespace
{

constexpr uint8_t PI = KA_P2P_SECTION_PARAM_IN;

// The curve fields of a record whose segment arrays start at `segments`; the matrix, if any, sits before them.
struct curve_record
{
    uint32_t segments;
    uint32_t gain_prec;
};

constexpr uint32_t base_levels(curve_record r)
{
    return r.segments;
}
constexpr uint32_t lut_size(curve_record r)
{
    return r.segments + 96;
}
constexpr uint32_t lut(curve_record r)
{
    return r.segments + 100;
}

constexpr std::array<ka_p2p_field, 3> control(curve_record r)
{
    return {{ka_p2p_field{0, 0, 0, 1}, ka_p2p_field{r.gain_prec, 0, 1, 4}, ka_p2p_field{lut_size(r), 0, 5, 9}}};
}

constexpr auto segments(curve_record r)
{
    return ka_p2p_rows_join(ka_p2p_segment_rows(base_levels(r), base_levels(r) + 32, base_levels(r) + 64, 8, 0, 9),
                            ka_p2p_rows_of({ka_p2p_field_u16(lut(r) + 4 * 384, 16)}));
}

constexpr std::array<ka_p2p_field, 1> curve(curve_record r)
{
    return {{ka_p2p_field_run(lut(r), 0, 0, 15, 384, 4, 0, 16)}};
}

constexpr curve_record kGlim{4, 1644};
constexpr curve_record kGltm{40, 1680};

constexpr auto kGlimControl = control(kGlim);
constexpr auto kGlimSegments = segments(kGlim);
constexpr auto kGlimCurve = curve(kGlim);
constexpr auto kGltmControl = control(kGltm);
constexpr auto kGltmSegments =
    ka_p2p_rows_join(segments(kGltm), ka_p2p_rows_of({ka_p2p_field_u16_run(4, 18, 9, KA_P2P_FIELD_SIGNED)}));
constexpr auto kGltmCurve = curve(kGltm);

// The curve's valid values. Entries 0-383 may be any u16 yet travel in 15 bits, so that no check can hold them
// to what their field carries; the last entry travels whole.
constexpr std::array<ka_p2p_field, 6> checks(curve_record r, int64_t last_start_bin, int64_t least_size)
{
    const uint32_t b = base_levels(r);
    return {{ka_p2p_field_check_run(b, b + 28, 0, 32767), ka_p2p_field_check_run(b + 32, b + 60, 0, 8),
             ka_p2p_field_check_run(b + 64, b + 92, 0, last_start_bin),
             ka_p2p_field_check_run(lut_size(r), lut_size(r), least_size, 385),
             ka_p2p_field_check_run(lut(r) + 4 * 384, lut(r) + 4 * 384, 0, 65535),
             ka_p2p_field_check_run(r.gain_prec, r.gain_prec, 0, 15)}};
}

} // namespace

const std::array<ka_p2p_field, 6> ka_p2p_glim_checks = checks(kGlim, 383, 0);
const std::array<ka_p2p_field, 6> ka_p2p_gltm_checks = checks(kGltm, 385, 129);

const ka_p2p_section_layout ka_p2p_glim_sections[3] = {
    {PI, 0, 4, ka_p2p_fields_of(kGlimControl)},
    {PI, 1, 36, ka_p2p_fields_of(kGlimSegments)},
    {PI, 2, 768, ka_p2p_fields_of(kGlimCurve)},
};

const ka_p2p_section_layout ka_p2p_gltm_sections[3] = {
    {PI, 0, 4, ka_p2p_fields_of(kGltmControl)},
    {PI, 1, 56, ka_p2p_fields_of(kGltmSegments)},
    {PI, 2, 768, ka_p2p_fields_of(kGltmCurve)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_glim_param_in_encode, ka_p2p_glim_param_in_decode, KA_P2P_PSYS_KERNEL_ID_GLIM)
KA_P2P_DEFINE_CHECK(ka_p2p_glim_check_params, KA_P2P_PSYS_KERNEL_ID_GLIM)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_gltm_param_in_encode, ka_p2p_gltm_param_in_decode, KA_P2P_PSYS_KERNEL_ID_GLTM)
KA_P2P_DEFINE_CHECK(ka_p2p_gltm_check_params, KA_P2P_PSYS_KERNEL_ID_GLTM)
