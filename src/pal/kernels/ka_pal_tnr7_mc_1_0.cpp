// The tnr7_mc_1_0 kernel class: each of the two MC instances carries the output sizes of both, height first,
// from the run's table of their history sizes, or passes through when the table is not complete.
#include "pal/kernels/ka_pal_tnr7.h"

#include "pal/ka_pal_class_kernel.h"
#include "pal/ka_pal_inputs.h"

#include <algorithm>
#include <cstddef>

namespace pal
{

class ka_pal_tnr7_mc_1_0_output : public PalHookedOutput<ka_pal_tnr7_mc_1_0_output, ka_pal_tnr7_mc_1_0_params, 5>
{
  public:
    static constexpr uint32_t field_offsets[5] = {
        offsetof(ka_pal_tnr7_mc_1_0_params, passthrough),  offsetof(ka_pal_tnr7_mc_1_0_params, first_height),
        offsetof(ka_pal_tnr7_mc_1_0_params, first_width),  offsetof(ka_pal_tnr7_mc_1_0_params, second_height),
        offsetof(ka_pal_tnr7_mc_1_0_params, second_width),
    };
};

class PalKernel_tnr7_mc_1_0
    : public PalClassKernel<PalKernel_tnr7_mc_1_0, ka_pal_tnr7_mc_1_0_output, ka_pal_kernel_of("tnr7_mc_1_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_tnr7_mc_1_0::compute, nullptr}}};
    }

    int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, const ka_pal_tnr7_mc_1_0_input *in, void *sizes,
                    PalOutputObject *output)
    {
        ka_pal_tnr7_mc_1_0_params *p = payloadOf(output);
        if (p == nullptr)
        {
            return -1;
        }
        auto &out = static_cast<ka_pal_tnr7_mc_1_0_output &>(*output);
        const auto *table = static_cast<const int32_t *>(sizes);
        const bool complete = table != nullptr && std::all_of(table, table + 4, [](int32_t v) { return v != 0; });
        if (run_kernel == nullptr || in == nullptr || !complete || run_kernel->enable == 0)
        {
            store(out, p, 1, 0, 0, 0, 0);
            return 0;
        }
        store(out, p, in->passthrough, size(table[1]), size(table[0]), size(table[3]), size(table[2]));
        return 0;
    }

  private:
    static int32_t size(int32_t v)
    {
        return v < 1 ? 0 : std::min(v, 16383);
    }
    static void store(ka_pal_tnr7_mc_1_0_output &out, ka_pal_tnr7_mc_1_0_params *p, int32_t passthrough, int32_t h1,
                      int32_t w1, int32_t h2, int32_t w2)
    {
        out.hook<0>(static_cast<uint32_t>(passthrough));
        p->passthrough = passthrough;
        out.hook<1>(static_cast<uint32_t>(h1));
        p->first_height = h1;
        out.hook<2>(static_cast<uint32_t>(w1));
        p->first_width = w1;
        out.hook<3>(static_cast<uint32_t>(h2));
        p->second_height = h2;
        out.hook<4>(static_cast<uint32_t>(w2));
        p->second_width = w2;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(tnr7_mc_1_0, pal::PalKernel_tnr7_mc_1_0, pal::ka_pal_tnr7_mc_1_0_output)
