// debug_info: the id of the debug output, copied from its input whatever the run kernel says.
#include "cipr/ka_log.h"
#include "pal/ka_pal_inputs.h"
#include "pal/ka_pal_kernels.h"

int32_t ka_pal_compute_debug_info(const ka_isp_vyr_run_kernels *, const ka_pal_debug_info_input *input, void *output)
{
    if (output == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: debug_info: no valid output pointer.");
        return -1;
    }
    if (input == nullptr)
    {
        ka_log_write(0, "REZIR: ERROR: debug_info: no valid input pointer.");
        return -1;
    }
    static_cast<uint32_t *>(output)[0] = static_cast<uint32_t>(input->output_data_id);
    return 0;
}
