/*
 * Forwards the size query and its list unchanged to ka_pal_get_output_size.
 */
#include "ispctl/ka_isp_vyr_output.h"

#include "ispctl/ka_pal.h"

uint32_t ka_isp_vyr_get_output_size(const ka_isp_vyr_kernel_list *list)
{
    return ka_pal_get_output_size(list);
}
