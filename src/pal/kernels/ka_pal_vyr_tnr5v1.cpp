// The legacy temporal noise reduction kernel class: the record has its tuning's layout; the tuning is copied,
// the radial centre follows the frame in blocks and the two local motion arguments follow their neighbours.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cstring>

namespace
{

// The tuning's layout, then four bytes of padding.
struct ka_pal_vyr_tnr5v1_params
{
    ka_pal_vyr_tnr5v1_input words;
    uint32_t padding;
};
static_assert(sizeof(ka_pal_vyr_tnr5v1_params) == 2896);

void write_defaults(ka_pal_vyr_tnr5v1_params *p)
{
    ka_pal_set_input_defaults_vyr_tnr5v1(&p->words);
}

int32_t radial_centre(int32_t size, uint32_t block)
{
    const int64_t blocks = (int64_t{size} + block - 1) / block;
    return static_cast<int32_t>(std::clamp<int64_t>(blocks / 2, 5, 300));
}

} // namespace

namespace pal
{

class ka_pal_vyr_tnr5v1_output : public PalOutput<ka_pal_vyr_tnr5v1_params>
{
};

} // namespace pal

class PalKernel_vyr_tnr5v1
    : public pal::PalClassKernel<PalKernel_vyr_tnr5v1, pal::ka_pal_vyr_tnr5v1_output, ka_pal_kernel_of("vyr_tnr5v1")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_vyr_tnr5v1::ka_pac_compute_vyr_tnr5v1_stream_constant, nullptr},
            {&PalKernel_vyr_tnr5v1::perFrame, &PalKernel_vyr_tnr5v1::alwaysChanged},
        }};
    }

    int32_t ka_pac_compute_vyr_tnr5v1_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                      const ka_pal_vyr_tnr5v1_input *tuning,
                                                      const ka_pal_shading_table_input *grid,
                                                      pal::PalOutputObject *output)
    {
        ka_pal_vyr_tnr5v1_params *p = payload(output);
        if (p == nullptr)
        {
            return -1;
        }
        if (complete(run_kernel, tuning, grid) && run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_vyr_tnr5v1(p);
        }
        else
        {
            write_defaults(p);
        }
        return 0;
    }

    int32_t perFrame(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_tnr5v1_input *tuning,
                     const ka_pal_shading_table_input *grid, pal::PalOutputObject *output)
    {
        ka_pal_vyr_tnr5v1_params *p = payload(output);
        if (p == nullptr)
        {
            return -1;
        }
        int32_t status = 0;
        if (!complete(run_kernel, tuning, grid))
        {
            write_defaults(p);
            status = 1;
        }
        else if (run_kernel->enable == 0)
        {
            ka_pal_set_output_disabled_vyr_tnr5v1(p);
            status = 2;
        }
        if (run_kernel != nullptr && tuning != nullptr && (run_kernel->enable == 0 || tuning->bypass != 0))
        {
            p->words.bypass = 1;
        }
        if (status != 0)
        {
            return 0;
        }
        std::memcpy(&p->words, tuning, sizeof(p->words));
        const ka_isp_vyr_resolution_info &h = *run_kernel->resolution_history;
        p->words.nm_radial_x_center = radial_centre(h.output_width, block_size);
        p->words.nm_radial_y_center = radial_centre(h.output_height, block_size);
        p->words.mvd_arg_g_static_local =
            ka_pal_round_to<int32_t>(static_cast<float>(tuning->mvd_arg_g_static) * 1.2f, INT32_MIN, 32767);
        p->words.mvd_arg_g_move_local =
            ka_pal_round_to<int32_t>(static_cast<float>(tuning->mvd_arg_g_move) * 2.5f, INT32_MIN, 32767);
        return 0;
    }

    uint32_t block_size = 16;

  private:
    static bool complete(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_vyr_tnr5v1_input *tuning,
                         const ka_pal_shading_table_input *grid)
    {
        return run_kernel != nullptr && tuning != nullptr && grid != nullptr &&
               run_kernel->resolution_history != nullptr;
    }

    static ka_pal_vyr_tnr5v1_params *payload(pal::PalOutputObject *output)
    {
        if (output == nullptr)
        {
            logNoOutput();
            return nullptr;
        }
        if (output->payload == nullptr)
        {
            ka_log_write(0, "REZIR: ERROR: vyr_tnr5v1: no valid output buffer.");
            return nullptr;
        }
        return static_cast<ka_pal_vyr_tnr5v1_params *>(output->payload);
    }
};

KA_PAL_CLASS_KERNEL(vyr_tnr5v1, PalKernel_vyr_tnr5v1, pal::ka_pal_vyr_tnr5v1_output)
