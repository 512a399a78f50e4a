// The dehaze kernel class: the tuning copied as it stands, a fixed conversion matrix and control words, and the
// frame size; a missing or disabled kernel writes only its bypass words.
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cstring>

namespace
{

struct ka_pal_dehaze_1_0_params
{
    int32_t tuning[47];
    int32_t fixed_47;
    int32_t dehaze_matrix[9];
    int32_t fixed_57[9];
    int32_t frame_height;
    int32_t frame_width;
};
// The asserts pin the layout: 47 tuning words and one fixed word put the matrix at 48 x 4 = 192,
// the matrix and the nine words after it end at 264, and the two size words bring the record to
// 272 bytes.
static_assert(offsetof(ka_pal_dehaze_1_0_params, dehaze_matrix) == 192);
static_assert(offsetof(ka_pal_dehaze_1_0_params, frame_height) == 264);
static_assert(sizeof(ka_pal_dehaze_1_0_params) == 272);

constexpr int32_t dehaze_matrix[9] = {16384, 0, 32768, 16384, 0, -2478, 16384, 32768, 0};
constexpr int32_t fixed_57[9] = {4915, 0, 0, 0, 0, 0, 1, 100, 0};

// Without a descriptor or a resolution history both size words keep what the payload held before.
void frame_size(const ka_isp_vyr_run_kernels *run_kernel, ka_pal_dehaze_1_0_params *p)
{
    if (run_kernel != nullptr && run_kernel->resolution_history != nullptr)
    {
        p->frame_height = run_kernel->resolution_history->output_height;
        p->frame_width = run_kernel->resolution_history->output_width;
    }
}

} // namespace

namespace pal
{

class ka_pal_dehaze_1_0_output : public PalOutput<ka_pal_dehaze_1_0_params>
{
};

class PalKernel_dehaze_1_0
    : public PalClassKernel<PalKernel_dehaze_1_0, ka_pal_dehaze_1_0_output, ka_pal_kernel_of("dehaze_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{
            {&PalKernel_dehaze_1_0::ka_pac_compute_dehaze_1_0_stream_constant, nullptr},
            {&PalKernel_dehaze_1_0::ka_pac_compute_dehaze_1_0_per_frame, &PalKernel_dehaze_1_0::alwaysChanged},
        }};
    }

    // For an enabled kernel with its tuning this step writes nothing and leaves the record to the
    // per-frame step. The result of bypassed() is not needed, since p alone tells whether there
    // was a payload.
    int32_t ka_pac_compute_dehaze_1_0_stream_constant(const ka_isp_vyr_run_kernels *run_kernel,
                                                      const ka_pal_dehaze_input *tuning, PalOutputObject *output)
    {
        ka_pal_dehaze_1_0_params *p = nullptr;
        bypassed(run_kernel, tuning, output, &p);
        return p == nullptr ? -1 : 0;
    }

    int32_t ka_pac_compute_dehaze_1_0_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                                const ka_pal_dehaze_input *tuning, PalOutputObject *output)
    {
        ka_pal_dehaze_1_0_params *p = nullptr;
        if (bypassed(run_kernel, tuning, output, &p))
        {
            // A null p means there was no payload; otherwise the bypass words are already written
            // and the step has succeeded.
            return p == nullptr ? -1 : 0;
        }
        // The copy takes the first 188 bytes of the input, so the input must be at least that
        // long; anything after them is not copied.
        static_assert(sizeof(p->tuning) <= sizeof(*tuning));
        std::memcpy(p->tuning, tuning, sizeof(p->tuning));
        p->fixed_47 = 10922;
        std::copy(std::begin(dehaze_matrix), std::end(dehaze_matrix), p->dehaze_matrix);
        std::copy(std::begin(fixed_57), std::end(fixed_57), p->fixed_57);
        frame_size(run_kernel, p);
        return 0;
    }

  private:
    // True when the entry is done: no payload (p null), or the bypass words of a missing or disabled kernel.
    static bool bypassed(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_dehaze_input *tuning,
                         PalOutputObject *output, ka_pal_dehaze_1_0_params **p)
    {
        *p = payloadOf(output);
        if (*p == nullptr)
        {
            return true;
        }
        // The null test has to come before enable is read through the descriptor. Missing
        // arguments are logged, a disabled kernel is not, and both go on to the bypass words.
        if (run_kernel == nullptr || tuning == nullptr)
        {
            ka_log_write(0,
                         "REZIR: ERROR: Mandatory parameters missing. dehaze_1_0 uses defaults. Pal inputs: "
                         "run_kernels: %p, dehaze_1_0: %p",
                         static_cast<const void *>(run_kernel), static_cast<const void *>(tuning));
        }
        else if (run_kernel->enable != 0)
        {
            return false;
        }
        (*p)->tuning[0] = 0;
        // Apart from tuning[0], this matrix and the frame size, the bypass leaves the payload as
        // it was.
        std::copy(std::begin(dehaze_matrix), std::end(dehaze_matrix), (*p)->dehaze_matrix);
        frame_size(run_kernel, *p);
        return true;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(dehaze_1_0, pal::PalKernel_dehaze_1_0, pal::ka_pal_dehaze_1_0_output)
