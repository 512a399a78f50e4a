// The gdc3 kernel: the mesh-based GDC engine over its own row.
#include "pal/ka_pal_gdc_mesh_kernel.h"
#include "pal/ka_pal_kernels.h"

KA_PAL_GDC_MESH_ENTRY(gdc3, 14376)
