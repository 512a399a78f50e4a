// The rgb_ir_2_1 kernel and the computation it shares with rgb_ir_2_1_bbb: the default record, then the geometry, the
// configuration of the pattern class and the per-channel IR model copied as the tuning gives it. The enable word is not
// read.
#include "cipr/ka_log.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_rgb_ir.h"

namespace
{

// The two generations differ in their tap tables, their pattern classes, their extension block and their words.
template <typename Params> struct generation;
// compute_2_1 reaches all that depends on the record type through this trait, so every
// specialisation has to supply the same names: has_2x2, the three messages, defaults and taps.
template <> struct generation<ka_pal_rgb_ir::params_5x5>
{
    // Passed to both class_of and write_ir_model, so the pattern class and the IR model follow the
    // same set of patterns.
    static constexpr bool has_2x2 = false;
    static constexpr const char *no_output = "REZIR: ERROR: RGB_IR_2_1 ERROR: output ptr is not valid!";
    static constexpr const char *no_input = "REZIR: ERROR: RGB_IR_2_1 ERROR: input parameters missing!";
    static constexpr const char *invalid =
        "REZIR: WARNING: RGBIR_2_1: Input parameters missing or invalid, setting default values (=bypass).";
    static void defaults(void *payload)
    {
        ka_pal_set_output_defaults_rgb_ir_2_1(payload);
    }
    static void taps(ka_pal_rgb_ir::pattern_class cls, ka_pal_rgb_ir::params_5x5 *p)
    {
        ka_pal_rgb_ir::write_taps_5x5(cls, p);
    }
};
template <> struct generation<ka_pal_rgb_ir::params_3x3>
{
    static constexpr bool has_2x2 = true;
    static constexpr const char *no_output = "REZIR: ERROR: RGB_IR_2_1_BBB ERROR: output ptr is not valid!";
    static constexpr const char *no_input = "REZIR: ERROR: RGB_IR_2_1_BBB ERROR: input parameters missing!";
    static constexpr const char *invalid =
        "REZIR: WARNING: RGBIR_2_1_BBB: Input parameters missing or invalid, setting default values (=bypass).";
    static void defaults(void *payload)
    {
        ka_pal_set_output_defaults_rgb_ir_2_1_bbb(payload);
    }
    static void taps(ka_pal_rgb_ir::pattern_class cls, ka_pal_rgb_ir::params_3x3 *p)
    {
        ka_pal_rgb_ir::write_taps_3x3(cls, p);
    }
};

} // namespace

// The order matters: the output is checked, the defaults are written, and only then are the inputs
// looked at. A failure after the first check therefore still leaves a default record behind. All
// failures return -1, also a missing input, for which rgb_ir_2_0 returns 0.
template <typename Params>
int32_t ka_pal_rgb_ir::compute_2_1(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_rgb_ir_2_1_input *input,
                                   void *color_filter, void *output)
{
    using G = generation<Params>;
    if (output == nullptr)
    {
        ka_log_write(0, "%s", G::no_output);
        return -1;
    }
    // The steps below write over parts of this record, so the defaults have to come before them;
    // later they would wipe out the computed words.
    G::defaults(output);
    auto *p = static_cast<Params *>(output);
    if (input == nullptr)
    {
        ka_log_write(0, "%s", G::no_input);
        return -1;
    }
    // A missing run kernel and a missing resolution record fold into one null, which the next test
    // handles together with sizes below 1. The sizes come from resolution_info here, whereas
    // rgb_ir_2_0 takes them from resolution_history.
    const ka_isp_vyr_resolution_info *res = run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
    if (res == nullptr || res->input_width < 1 || res->input_height < 1 || res->output_width < 1 ||
        res->output_height < 1)
    {
        ka_log_write(2, "%s", G::invalid);
        // Set on top of the defaults. The missing-input exit above leaves the default bypass word
        // as it is.
        p->bypass = 1;
        return -1;
    }
    const auto *cfa = static_cast<const ka_cmc_color_filter_record *>(color_filter);
    const ka_pal_rgb_ir::pattern_class cls = ka_pal_rgb_ir::class_of(cfa, G::has_2x2);
    ka_pal_rgb_ir::write_geometry(*res, p);
    ka_pal_rgb_ir::write_configuration(cls, p);
    G::taps(cls, p);
    // The same cfa and has_2x2 go in here as went into class_of. With both options false the model
    // is written without the clamping and the base curve rows that rgb_ir_2_0 asks for.
    ka_pal_rgb_ir::write_ir_model(ka_pal_rgb_ir::model_of(*input), cfa, G::has_2x2,
                                  {.clamp = false, .base_curve_rows = false}, p);
    return 0;
}

// The template's body is in this source file, so other sources can link only against the
// instantiations named here. The rgb_ir_2_1_bbb entry relies on the 3x3 one; a further record type
// needs its own line as well as a generation specialisation.
template int32_t ka_pal_rgb_ir::compute_2_1<ka_pal_rgb_ir::params_5x5>(const ka_isp_vyr_run_kernels *,
                                                                       const ka_pal_rgb_ir_2_1_input *, void *, void *);
template int32_t ka_pal_rgb_ir::compute_2_1<ka_pal_rgb_ir::params_3x3>(const ka_isp_vyr_run_kernels *,
                                                                       const ka_pal_rgb_ir_2_1_input *, void *, void *);

int32_t ka_pal_compute_rgb_ir_2_1(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_rgb_ir_2_1_input *input,
                                  void *color_filter, const ka_pal_black_level_input * /*black_level*/, void *output)
{
    return ka_pal_rgb_ir::compute_2_1<ka_pal_rgb_ir::params_5x5>(run_kernel, input, color_filter, output);
}
