// The vcsc_2_0 kernel class: a colour-space conversion block whose values are fixed sets chosen by the run
// kernel's state. An enabled block converts RGB to BT.709 luma and two half colour differences in Q15; a
// disabled one carries the identity; the compute-all pass (no run kernel) gets the two-tap set. Every value goes
// through its field's hook before it is stored. The three instances share this class and compute alike.
#include "pal/kernels/ka_pal_vcsc_2_0.h"

namespace
{

struct value_set
{
    int32_t matrix[9];
    int32_t filter_coeffs[8];
    int32_t filter_mode;
    int32_t aux_flag;
};

constexpr value_set computed_set = {
    {6963, 23436, 2369, -3482, -11718, 15200, 12902, -11718, -1184}, {1, 3, 3, 1, 1, 3, 3, 1}, 4, 0};
constexpr value_set disabled_set = {{16383, 0, 0, 0, 16383, 0, 0, 0, 16383}, {1, 3, 3, 1, 1, 3, 3, 1}, 4, 0};
constexpr value_set compute_all_set = {
    {2304, 30464, 0, -1152, -15232, 16384, 15232, -15232, 0}, {0, 1, 1, 0, 0, 1, 1, 0}, 2, 1};

} // namespace

namespace pal
{

class PalKernel_vcsc_2_0
    : public PalClassKernel<PalKernel_vcsc_2_0, ka_pal_vcsc_2_0_output, ka_pal_kernel_of("vcsc_2_0")>
{
  public:
    static Table pacs()
    {
        return Table{{{&PalKernel_vcsc_2_0::compute, nullptr}}};
    }

    int32_t compute(const ka_isp_vyr_run_kernels *run_kernel, PalOutputObject *output)
    {
        if (payloadOf(output) == nullptr)
        {
            return -1;
        }
        auto &out = static_cast<ka_pal_vcsc_2_0_output &>(*output);
        if (run_kernel == nullptr || run_kernel->enable == 0)
        {
            const value_set &set = run_kernel == nullptr ? compute_all_set : disabled_set;
            out.setMatrix(set.matrix);
            out.setOffsets();
            out.setFilterCoeffs(set.filter_coeffs);
            out.setFilterMode(set.filter_mode);
            out.setEnable(1);
            out.setAuxFlag(set.aux_flag);
            return 0;
        }
        out.setEnable(1);
        out.setMatrix(computed_set.matrix);
        out.setOffsets();
        out.setFilterCoeffs(computed_set.filter_coeffs);
        out.setFilterMode(computed_set.filter_mode);
        out.setAuxFlag(computed_set.aux_flag);
        return 0;
    }
};

} // namespace pal

KA_PAL_CLASS_KERNEL(vcsc_2_0, pal::PalKernel_vcsc_2_0, pal::ka_pal_vcsc_2_0_output)
