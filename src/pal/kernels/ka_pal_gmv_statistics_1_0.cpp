// The global-motion statistics kernel class: a grid of 24 x 16 feature cells in the middle of the frame with a
// block factor of 2 (4 for frames too wide for 128 cells), and the matching thresholds every frame.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cmath>

namespace
{

struct ka_pal_gmv_statistics_1_0_params
{
    uint32_t enable;
    uint32_t reset;
    uint32_t block_factor_sel;
    uint32_t kappa;
    uint32_t counter_shifter;
    uint32_t good_corner_threshold;
    uint32_t good_match_threshold;
    uint32_t cells_x;
    uint32_t cells_y;
    uint32_t x_start;
    uint32_t y_start;
    uint32_t x_end;
    uint32_t y_end;
    uint32_t unused;
};
static_assert(sizeof(ka_pal_gmv_statistics_1_0_params) == 56);

constexpr int32_t cell_width = 24;
constexpr int32_t cell_height = 16;
constexpr int32_t max_cells = 128;

// bf x floor(floor((size - 6 bf) / (cell + 2)) / bf), in single precision.
int32_t cells_of(int32_t size, int32_t cell, int32_t bf)
{
    const float fitting = std::floor(static_cast<float>(size - 6 * bf) / static_cast<float>(cell + 2));
    return bf * static_cast<int32_t>(std::floor(fitting / static_cast<float>(bf)));
}

// The first pixel of the grid: centred, at least m + cells in, on the block factor.
int32_t start_of(int32_t size, int32_t cell, int32_t cells, int32_t m, int32_t bf)
{
    const float centred = std::ceil(static_cast<float>(size - cell * cells) / 2.0f);
    const float first = std::max(centred, static_cast<float>(m + cells));
    return static_cast<int32_t>(std::ceil(std::trunc(first) / static_cast<float>(bf))) * bf;
}

} // namespace

namespace pal
{

class ka_pal_gmv_statistics_1_0_output : public PalOutput<ka_pal_gmv_statistics_1_0_params>
{
};

class PalKernel_gmv_statistics_1_0
    : public PalClassKernel<PalKernel_gmv_statistics_1_0, ka_pal_gmv_statistics_1_0_output,
                            ka_pal_kernel_of("gmv_statistics_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_gmv_statistics_1_0::geometry, nullptr},
            {&PalKernel_gmv_statistics_1_0::thresholds, &PalKernel_gmv_statistics_1_0::alwaysChanged},
        }};
    }

    int32_t geometry(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gmv_statistics_1_0_input *tuning,
                     PalOutputObject *output)
    {
        ka_pal_gmv_statistics_1_0_params *p = nullptr;
        if (!ready(run_kernel, tuning, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        program = 1;
        const ka_isp_vyr_resolution_info *h = run_kernel->resolution_history;
        const int32_t w = h != nullptr ? h->output_width : 0;
        const int32_t ht = h != nullptr ? h->output_height : 0;
        int32_t bf = 2;
        int32_t cx = cells_of(w, cell_width, bf), cy = cells_of(ht, cell_height, bf);
        if (cx < 129 && cy < 129)
        {
            if (cx < 8 || cy < 8)
            {
                p->enable = 0;
                ka_log_write(2, "REZIR: WARNING: Frame %dx%d is too small. Setting Ineffective", cx, cy);
                return 0;
            }
        }
        else
        {
            bf = 4;
            cx = cells_of(w, cell_width, bf);
            cy = cells_of(ht, cell_height, bf);
            if (cx < 8 || cy < 8)
            {
                ka_log_write(0, "REZIR: ERROR: Should not happen. Too large for bf=2, but too small for bf=4");
                return -1;
            }
            cx = std::min(cx, max_cells);
            cy = std::min(cy, max_cells);
        }
        const int32_t m = 3 * bf;
        const int32_t xs = start_of(w, cell_width, cx, m, bf);
        const int32_t ys = start_of(ht, cell_height, cy, m, bf);
        const int32_t xe = xs - 1 + cell_width * cx;
        const int32_t ye = ys - 1 + cell_height * cy;
        if (xs < m + cx || xs > w - 25 * cx - m || ys < m + cy || ys > ht - 17 * cy - m || xe >= 8192 || ye >= 8192)
        {
            ka_log_write(0, "REZIR: ERROR: Should not happen.Failed the limits for xs = %d, ys = %d", xs, ys);
            return -1;
        }
        p->enable = 1;
        p->reset = 1;
        p->cells_x = static_cast<uint32_t>(cx);
        p->cells_y = static_cast<uint32_t>(cy);
        p->x_start = static_cast<uint32_t>(xs);
        p->y_start = static_cast<uint32_t>(ys);
        p->x_end = static_cast<uint32_t>(xe);
        p->y_end = static_cast<uint32_t>(ye);
        p->block_factor_sel = bf == 4 ? 1 : 0;
        return 0;
    }

    int32_t thresholds(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gmv_statistics_1_0_input *tuning,
                       PalOutputObject *output)
    {
        ka_pal_gmv_statistics_1_0_params *p = nullptr;
        if (!ready(run_kernel, tuning, output, &p))
        {
            return p == nullptr ? -1 : 0;
        }
        p->reset = program;
        program = 0;
        p->kappa = static_cast<uint32_t>(std::clamp(tuning->kappa, 0, 15));
        p->counter_shifter = static_cast<uint32_t>(std::clamp(tuning->counter_shifter, 0, 6));
        p->good_corner_threshold = static_cast<uint32_t>(std::clamp(tuning->good_corner_threshold, 0, 65535));
        p->good_match_threshold = static_cast<uint32_t>(std::clamp(tuning->good_match_threshold, 0, 65535));
        return 0;
    }

    // Whether the statistics are to be programmed afresh: set by the geometry, cleared once written.
    uint8_t program = 1;

  private:
    static bool ready(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_gmv_statistics_1_0_input *tuning,
                      PalOutputObject *output, ka_pal_gmv_statistics_1_0_params **p)
    {
        *p = payloadOf(output);
        if (*p == nullptr)
        {
            return false;
        }
        if (run_kernel == nullptr || tuning == nullptr)
        {
            ka_pal_set_output_defaults_gmv_statistics_1_0(*p);
            return false;
        }
        if (run_kernel->enable == 0)
        {
            (*p)->enable = 0;
            return false;
        }
        return true;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(gmv_statistics_1_0, pal::PalKernel_gmv_statistics_1_0, pal::ka_pal_gmv_statistics_1_0_output)
