#include "pal/ka_pal_class_kernel.h"

#include "pal/ka_pal_class_catalogue.h"
#include "pal/ka_pal_dispatch.h"

namespace pal
{

alignas(16) const float ka_pal_vec_half[4] = {0.5f, 0.5f, 0.5f, 0.5f};
alignas(16) const float ka_pal_vec_exp2_minus_23[4] = {0x1p-23f, 0x1p-23f, 0x1p-23f, 0x1p-23f};
alignas(16) const uint32_t ka_pal_vec_mantissa_mask[4] = {0x007FFFFFu, 0x007FFFFFu, 0x007FFFFFu, 0x007FFFFFu};
alignas(16) const float ka_pal_vec_minus_126[4] = {-126.0f, -126.0f, -126.0f, -126.0f};
alignas(16) const float ka_pal_vec_one[4] = {1.0f, 1.0f, 1.0f, 1.0f};
alignas(16) const float ka_pal_vec_exp2_23[4] = {8388608.0f, 8388608.0f, 8388608.0f, 8388608.0f};
alignas(16) const float ka_pal_vec_zero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
const float ka_pal_sixteenth = 0.0625f;

void *ka_pal_checked_system_api(const ka_pal_kernel_row &row, const ka_isp_vyr_run_kernels &run_kernel)
{
    const ka_isp_vyr_system_api &blob = run_kernel.system_api;
    if (blob.size != row.system_api_size)
    {
        ka_log_write(0, "%s (uuid:%ld): run_kernels->system_api.size(%ld) != sizeof(ka_pal_system_api_%s_t) (%ld)\n",
                     row.name, static_cast<long>(run_kernel.kernel_uuid), static_cast<long>(blob.size), row.name,
                     static_cast<long>(row.system_api_size - 4));
        return nullptr;
    }
    // A blob of the right size without data has nothing to read.
    if (blob.data == nullptr)
    {
        return nullptr;
    }
    return ka_pal_system_api_payload(row, run_kernel);
}

} // namespace pal

namespace
{

constexpr ka_pal_class_row class_rows[] = {
#define KA_PAL_CLASS_ROW(name, kind, pac, record_size, sa_size, sa_uuid, uuid_list, arg_list)                          \
    KA_PAL_WHEN_##kind(ka_pal_class_row{static_cast<uint16_t>(ka_pal_kernel_of(#name)), &ka_pal_class_visit_##name}, )
    KA_PAL_KERNEL_TABLE(KA_PAL_CLASS_ROW)
#undef KA_PAL_CLASS_ROW
};
static_assert(std::size(class_rows) == ka_pal_class_count);

} // namespace

const ka_pal_class_row *ka_pal_get_class_rows(uint32_t *count)
{
    if (count != nullptr)
    {
        *count = ka_pal_class_count;
    }
    return class_rows;
}

bool ka_pal_visit_class_kernel(uint32_t kernel, pal::PalClassVisitor visitor, void *user)
{
    for (const ka_pal_class_row &row : class_rows)
    {
        if (row.kernel == kernel)
        {
            row.visit(visitor, user);
            return true;
        }
    }
    return false;
}
