// The tvs_1_0 kernel class: the network block's tuning copied within the widths of its hardware fields, with the
// downscale geometry of the run kernel, the system-API byte and the output depth mode.
#include "pal/kernels/ka_pal_tvs_1_0.h"

#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_convert.h"
#include "pal/ka_pal_input_fields.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cstring>

namespace
{

// Every tuning field between the three bypass words and the metadata averager, in order, with its field range.
struct NetworkField
{
    size_t offset;
    int32_t count, low, high;
};
#define KA_PAL_TVS_FIELD(type, name, count, low, high, def) {offsetof(ka_pal_tvs_1_0_input, name), count, low, high},
constexpr NetworkField kFields[] = {KA_PAL_FIELDS_57113(KA_PAL_TVS_FIELD)};
#undef KA_PAL_TVS_FIELD
constexpr size_t kFirstNetwork = 3, kEndNetwork = std::size(kFields) - 2;
constexpr int32_t network_words()
{
    int32_t n = 0;
    for (size_t f = kFirstNetwork; f < kEndNetwork; ++f)
    {
        n += kFields[f].count;
    }
    return n;
}
static_assert(network_words() == std::size(ka_pal_tvs_1_0_params{}.network), "the tuning fills the network words");

// Integer factor 1..6 and the fraction of the unclamped ratio in 1/1024.
void scale(int32_t in, int32_t out, int32_t *integer, int32_t *fraction)
{
    const int32_t q = in / out;
    *integer = std::clamp(q, 1, 6);
    *fraction = ka_pal_round_to<int32_t>((static_cast<double>(in) / out - q) * 1024.0, 0, 1023);
}

} // namespace

namespace pal
{

class ka_pal_tvs_1_0_output : public PalOutput<ka_pal_tvs_1_0_params>
{
};

class PalKernel_tvs_1_0 : public PalClassKernel<PalKernel_tvs_1_0, ka_pal_tvs_1_0_output, ka_pal_kernel_of("tvs_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_tvs_1_0::compute, nullptr}}};
    }

    int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tvs_1_0_input *input, void *system_api,
                    PalOutputObject *output)
    {
        ka_pal_tvs_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        const ka_isp_vyr_resolution_info *res = run_kernel != nullptr ? run_kernel->resolution_info : nullptr;
        // An upscale, an empty output or a missing piece leaves the block in its default bypass.
        if (input == nullptr || system_api == nullptr || res == nullptr || run_kernel->enable == 0 ||
            res->output_width <= 0 || res->output_height <= 0 || res->input_width < res->output_width ||
            res->input_height < res->output_height)
        {
            ka_pal_set_output_disabled_tvs_1_0(p);
            return 0;
        }
        p->bypass = 0;
        p->bypass_network = input->bypass_network;
        p->metadata_bypass = input->metadata_bypass;
        scale(res->input_width, res->output_width, &p->scale_int_x, &p->scale_frac_x);
        scale(res->input_height, res->output_height, &p->scale_int_y, &p->scale_frac_y);
        p->input_width = res->input_width;
        p->input_height = res->input_height;

        const auto *in = reinterpret_cast<const uint8_t *>(input);
        int32_t *to = p->network;
        for (size_t f = kFirstNetwork; f < kEndNetwork; ++f)
        {
            const NetworkField &field = kFields[f];
            const auto *from = reinterpret_cast<const int32_t *>(in + field.offset);
            for (int32_t i = 0; i < field.count; ++i)
            {
                *to++ = std::min(std::max(from[i], field.low), field.high);
            }
        }
        p->system_api_value = static_cast<const ka_pal_system_api_tvs_1_0_t *>(system_api)->value;
        const int32_t bpp = run_kernel->bpp_info.out;
        p->output_bpp_mode = bpp == 2 ? 1 : bpp == 4 ? 2 : 3;
        p->metadata_avg_factor = std::clamp(input->metadata_avg_factor, 1, 255);
        p->metadata_avg_shift = std::clamp(input->metadata_avg_shift, 7, 31);
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(tvs_1_0, pal::PalKernel_tvs_1_0, pal::ka_pal_tvs_1_0_output)
