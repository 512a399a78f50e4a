// The input-system drainer: which lines of the incoming frame the input system keeps, from the top crop line to
// the last line of the output. Every word is set through its output hook.
#include "pal/ka_pal_class_kernel.h"

#include <array>
#include <cstring>

// The first five words are the ones the output class below has hooks for; their order must match
// its field_offsets. The size check ties the whole struct to the record size in the kernel table,
// less the header.
struct ka_pal_input_system_drainer_params
{
    uint32_t cfg_a;
    uint32_t cfg_b;
    uint32_t drain_enable;
    uint32_t first_line;
    uint32_t last_line;
    uint32_t reserved; // never written
};
static_assert(sizeof(ka_pal_input_system_drainer_params) ==
              ka_pal_kernel_rows[ka_pal_kernel_of("input_system_drainer")].record_size - ka_pal_record_header_size);

namespace pal
{
class ka_pal_input_system_drainer_output
    : public PalHookedOutput<ka_pal_input_system_drainer_output, ka_pal_input_system_drainer_params, 5>
{
  public:
    // Byte offset of each hooked word, indexed by the same number that set<I> takes, so entry 3 at
    // byte 12 is first_line.
    static constexpr std::array<uint32_t, 5> field_offsets = {0, 4, 8, 12, 16};
};
static_assert(ka_pal_input_system_drainer_output::hook_pairs == ka_pal_hook_pairs("input_system_drainer"));
} // namespace pal

class PalKernel_input_system_drainer
    : public pal::PalClassKernel<PalKernel_input_system_drainer, pal::ka_pal_input_system_drainer_output,
                                 ka_pal_kernel_of("input_system_drainer")>
{
  public:
    // The stream-constant step is listed ahead of the per-frame step. The latter is paired with
    // alwaysChanged, the former with no such function.
    static Table pacs()
    {
        return Table{
            PacEntry{&PalKernel_input_system_drainer::ka_pac_compute_input_system_drainer_stream_constant, nullptr},
            PacEntry{&PalKernel_input_system_drainer::ka_pac_compute_input_system_drainer_per_frame,
                     &PalKernel_input_system_drainer::alwaysChanged}};
    }

    // Does not look at the run kernel; it only brings the five words to zero, the same state as a
    // drainer that is off.
    int32_t ka_pac_compute_input_system_drainer_stream_constant(const ka_isp_vyr_run_kernels *,
                                                                pal::PalOutputObject *output)
    {
        auto *out = hooked(output);
        if (out == nullptr)
        {
            return -1;
        }
        clear(*out);
        return 0;
    }

    int32_t ka_pac_compute_input_system_drainer_per_frame(const ka_isp_vyr_run_kernels *run_kernel,
                                                          pal::PalOutputObject *output)
    {
        auto *out = hooked(output);
        if (out == nullptr)
        {
            return -1;
        }
        // Clearing before the checks lets the early return below leave a complete record, with no
        // line numbers surviving from an earlier frame.
        clear(*out);
        // Without a resolution record there are no lines to name: the record stays all zero, as when off.
        if (run_kernel == nullptr || run_kernel->enable == 0 || run_kernel->resolution_info == nullptr)
        {
            return 0;
        }
        const ka_isp_vyr_resolution_info &res = *run_kernel->resolution_info;
        // Taken as unsigned so that the sum for the last line wraps instead of overflowing a
        // signed integer.
        const uint32_t top = static_cast<uint32_t>(res.input_crop.top);
        set<2>(*out, 1);
        set<3>(*out, top);
        // The last line is inclusive: a top of 8 with an output height of 1080 gives 1087.
        set<4>(*out, top + static_cast<uint32_t>(res.output_height) - 1u); // wraps like the block's register
        return 0;
    }

  private:
    // Gives null when there is no payload, which both steps turn into -1. The downcast is
    // unchecked, so the object passed in must really be this kernel's output class.
    static pal::ka_pal_input_system_drainer_output *hooked(pal::PalOutputObject *output)
    {
        return payloadOf(output) != nullptr ? static_cast<pal::ka_pal_input_system_drainer_output *>(output) : nullptr;
    }

    // Calls the hook first and then stores the word itself, so a write that goes around this
    // function would change the payload without the hook being called.
    template <size_t I> static void set(pal::ka_pal_input_system_drainer_output &out, uint32_t value)
    {
        out.hook<I>(value);
        std::memcpy(static_cast<uint8_t *>(out.payload) + out.field_offsets[I], &value, sizeof(value));
    }

    // Goes through set rather than clearing memory in one go, so that each zero also reaches its
    // hook. The reserved word stays as it was.
    static void clear(pal::ka_pal_input_system_drainer_output &out)
    {
        set<0>(out, 0);
        set<1>(out, 0);
        set<2>(out, 0);
        set<3>(out, 0);
        set<4>(out, 0);
    }
};

KA_PAL_CLASS_KERNEL(input_system_drainer, PalKernel_input_system_drainer, pal::ka_pal_input_system_drainer_output)
