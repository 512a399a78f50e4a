// The 3A controller's per-frame TNR configurations for the GPU denoisers: the three TNR7 kernel parameter records
// of a stream, and the 704-byte configuration of the video-enhancement engine's denoise state.
#pragma once

#include "pal/ka_pal_tnr7_gpu.h"

#include <platform/types.h>

class CAdvCI3A;
namespace GQMZ
{
class IGcQueryProvider;
}

// Copies of the three records; a record the run did not produce stays zero.
struct Tnr7Config
{
    ka_pal_tnr7_ims_1_1_params ims;
    ka_pal_tnr7_bc_1_1_params bc;
    ka_pal_tnr7_blend_1_0_params blend;
};

struct PeloxTnrConfig
{
    UINT32 words[176];
};
static_assert(sizeof(PeloxTnrConfig) == 704, "the TNR configuration is 704 bytes");

// The stream's TNR7 parameter records for the frame (stream 2 is the still), copied from the controller's run;
// false without a controller or when the run produced nothing.
bool UpdateGPUTnr7Config(CAdvCI3A *controller, Tnr7Config *config, UINT32 streamId, UINT32 frameCounter,
                         GQMZ::IGcQueryProvider *graph);
// The engine's TNR configuration for the frame, the video Pelox kernel's record: true when there is one to apply,
// false when there is nothing to do (no controller, no Pelox group, no results written).
bool UpdatePELOXTnrConfig(CAdvCI3A *controller, PeloxTnrConfig *config, UINT32 frameNumber,
                          GQMZ::IGcQueryProvider *graph);
// The controller's extended-zoom mode (2 smooth zoom); 0 without a controller.
UINT32 GetExtendedZoomMode(CAdvCI3A *controller);
