// The sve_1_1 kernel: a fixed record, the default words of the sve_1_0 record; its inputs are not read and the
// bytes after those words are left as they are.
#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_kernels.h"
#include "pal/kernels/ka_pal_sve.h"

int32_t ka_pal_compute_sve_1_1(const ka_isp_vyr_run_kernels * /*run_kernel*/, const ka_pal_wb_gains_input *,
                               void * /*color_filter*/, const ka_pal_shading_table_input *, const ka_pal_sve_input *,
                               const ka_pal_exposure_input *, void * /*run_data_12*/, void *output)
{
    if (output == nullptr)
    {
        return -1;
    }
    // The sve_1_0 default image covers exactly the words both records share.
    ka_pal_set_output_defaults_sve_1_0(&static_cast<ka_pal_sve_1_1_params *>(output)->sve_1_0);
    return 0;
}
