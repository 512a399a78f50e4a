// The xnr_5_1 kernel: the static configuration, then per frame either the XNR5 computation with 12-bit
// normalisation factors or the register-level configuration of its pass-through input.
#include "graph/gqmz_rundesc.h"
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"
#include "pal/kernels/ka_pal_xnr_5.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace pal
{
class ka_pal_xnr_5_1_output : public PalOutput<ka_pal_xnr_5_1_params>
{
};
} // namespace pal

namespace
{

// The pass-through input has no size words and no top_aux_bypass; its runs of words land in the record here.
struct passthrough_run
{
    // Index of the run's first 32-bit word in ka_pal_xnr5_record; input_first counts words of the
    // band input in the same way.
    int32_t record_first;
    int32_t input_first;
    int32_t count;
};
// The runs leave sixteen record words below 1325 unwritten, as many as write_passthrough sets by
// name: twelve sizes, two bypass words and the two VLF alphas. Input words 994 and 77 are out of
// sequence: 994 lands at 90, ahead of the block that starts at input word 78, and 77 lands at
// 1007, right after that block.
constexpr passthrough_run passthrough_runs[] = {
    {5, 1, 2},    {9, 3, 5},     {16, 8, 5},    {23, 13, 5},      {30, 18, 5},      {36, 23, 54},
    {90, 994, 1}, {91, 78, 916}, {1007, 77, 1}, {1008, 995, 278}, {1288, 1275, 37},
};
// One past word 1312, the pass-through flag, which ends the part of the input that is read.
constexpr int32_t passthrough_words = 1313;
// The table addresses the input by word number, so these checks stop the build when a pinned field
// moves. The size check also keeps the memcpy in write_passthrough inside the band input.
static_assert(sizeof(ka_pal_xnr_5_1_band_input) >= passthrough_words * 4);
static_assert(offsetof(ka_pal_xnr_5_1_band_input, pass_through_PAL_flag) == 1312 * 4);
static_assert(offsetof(ka_pal_xnr_5_1_band_input, vlf_blf_iir_alpha_y) == 1273 * 4);
static_assert(offsetof(ka_pal_xnr_5_1_band_input, hf_blf_colorspace) == 994 * 4);

void write_passthrough(const ka_isp_vyr_run_kernels &run_kernel, const ka_pal_xnr_5_1_band_input &band,
                       ka_pal_xnr_5_1_params *p)
{
    int32_t in[passthrough_words];
    // Copying into a local int32_t array lets the runs index words across member boundaries
    // without reading the struct through another type.
    std::memcpy(in, &band, sizeof(in));
    int32_t *out = reinterpret_cast<int32_t *>(&p->xnr);
    for (const passthrough_run &run : passthrough_runs)
    {
        std::copy(in + run.input_first, in + run.input_first + run.count, out + run.record_first);
    }
    ka_pal_xnr5_record &r = p->xnr;
    const ka_isp_vyr_resolution_info *h = run_kernel.resolution_history;
    const int32_t width = h != nullptr ? h->output_width : 0;
    const int32_t height = h != nullptr ? h->output_height : 0;
    r.top_width = r.vhf_width = r.hf_width = r.mf_width = r.lf_width = r.vlf_width = width;
    r.top_height = r.vhf_height = r.hf_height = r.mf_height = r.lf_height = r.vlf_height = height;
    r.top_xnr_bypass = band.top_xnr_bypass != 0 || run_kernel.enable == 0 ? 1 : 0;
    r.top_aux_bypass = 0;
    // The alphas are set here and not by a run because they are limited to 12 bits on the way:
    // 5000 becomes 4095.
    r.vlf.blf_iir_alpha_y = std::clamp(band.vlf_blf_iir_alpha_y, 0, 4095);
    r.vlf.blf_iir_alpha_uv = std::clamp(band.vlf_blf_iir_alpha_uv, 0, 4095);
}

} // namespace

// Both steps open with start and write into one payload. The computation in mainStep leaves the
// filter levels and fixed tables to staticStep, so a computed record needs both steps, the static
// one first.
class PalKernel_xnr_5_1
    : public pal::PalClassKernel<PalKernel_xnr_5_1, pal::ka_pal_xnr_5_1_output, ka_pal_kernel_of("xnr_5_1")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_xnr_5_1::staticStep, nullptr},
            {&PalKernel_xnr_5_1::mainStep, &PalKernel_xnr_5_1::alwaysChanged},
        }};
    }

    int32_t staticStep(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_shading_table_input *,
                       const ka_pal_xnr_5_1_input *tuning, const ka_pal_xnr_5_1_band_input *band, void *color_filter,
                       const ka_pal_exposure_input *, const ka_pal_wb_gains_input *, const ka_pal_dol_input *dol,
                       void *exposure_mode, pal::PalOutputObject *output)
    {
        ka_pal_xnr_5_1_params *p = nullptr;
        // A null p, not the status, says that the step is over: start also returns 0 when it has
        // already written a record or kept the old one.
        if (const int32_t status = start(run_kernel, tuning, band, color_filter, dol, exposure_mode, output, &p);
            p == nullptr)
        {
            return status;
        }
        ka_pal_xnr5_set_static_config(run_kernel, tuning, &p->xnr);
        return 0;
    }

    int32_t mainStep(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_shading_table_input *shading,
                     const ka_pal_xnr_5_1_input *tuning, const ka_pal_xnr_5_1_band_input *band, void *color_filter,
                     const ka_pal_exposure_input *exposure, const ka_pal_wb_gains_input *wb_gains,
                     const ka_pal_dol_input *dol, void *exposure_mode, pal::PalOutputObject *output)
    {
        ka_pal_xnr_5_1_params *p = nullptr;
        if (const int32_t status = start(run_kernel, tuning, band, color_filter, dol, exposure_mode, output, &p);
            p == nullptr)
        {
            return status;
        }
        // start has ruled out a null band. It has also dealt with a disabled kernel or missing
        // tuning, so those give the disabled record even when this flag is 1.
        if (band->pass_through_PAL_flag == 1)
        {
            write_passthrough(*run_kernel, *band, p);
            return 0;
        }
        ka_pal_xnr5_sources sources;
        sources.shading = shading;
        sources.color_filter = color_filter;
        sources.exposure = exposure;
        sources.wb_gains = wb_gains;
        sources.dol = dol;
        sources.exposure_mode = exposure_mode;
        return ka_pal_xnr5_compute(run_kernel, tuning, sources, &p->xnr, true);
    }

  private:
    // The tests both steps make first. The payload comes back only when the step has to compute; otherwise the
    // record is written (defaults or the all-zero record) or left alone, and the status is the step's result.
    static int32_t start(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_xnr_5_1_input *tuning,
                         const ka_pal_xnr_5_1_band_input *band, const void *color_filter, const ka_pal_dol_input *dol,
                         const void *exposure_mode, pal::PalOutputObject *output, ka_pal_xnr_5_1_params **p)
    {
        // Without a payload there is nowhere to write even a default record, so this is the one
        // case that returns -1.
        ka_pal_xnr_5_1_params *payload = payloadOf(output);
        if (payload == nullptr)
        {
            return -1;
        }
        // This test has to precede the read of run_kernel->enable below. A null pointer gives the
        // default record, not the disabled one.
        if (run_kernel == nullptr || band == nullptr)
        {
            ka_pal_set_output_defaults_xnr_5_1(payload);
            return 0;
        }
        // The multi-exposure path cannot run without the sensor and exposure-mode records: keep the last record.
        if (ka_pal_xnr5_multi_exposure_on(dol) && (color_filter == nullptr || exposure_mode == nullptr))
        {
            return 0;
        }
        // Placed after the multi-exposure test, so a disabled kernel that lacks those records
        // keeps its last record and is not set to the disabled one.
        if (run_kernel->enable == 0 || tuning == nullptr)
        {
            ka_pal_set_output_disabled_xnr_5_1(payload);
            return 0;
        }
        *p = payload;
        return 0;
    }
};

KA_PAL_CLASS_KERNEL(xnr_5_1, PalKernel_xnr_5_1, pal::ka_pal_xnr_5_1_output)
