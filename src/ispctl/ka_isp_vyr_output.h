// The ISP-control layer's answer to how large a parameter buffer a run-kernel list needs.
#pragma once

#include "graph/gqmz_rundesc.h"

#include <cstdint>

// Bytes of the parameter buffer a run with this list fills (null accepted: the complete buffer).
uint32_t ka_isp_vyr_get_output_size(const ka_isp_vyr_kernel_list *list);
