#include "ctrl3a/AdvCI3ATnr.h"

#include <cstring>

// The controller has no TNR tuning of its own yet: both configurations are the fixed defaults of the kernels.
bool UpdateGPUTnr7Config(CAdvCI3A *controller, Tnr7Config *config, UINT32 streamId, UINT32 frameCounter,
                         GraphConfigManager *manager)
{
    (void)manager;
    if (controller == nullptr || config == nullptr)
        return false;
    std::memset(config, 0, sizeof(*config));
    for (UINT32 i = 0; i < kTnr7ImageStatisticsWords; ++i)
        config->imageStatistics[i] = static_cast<INT32>(i * 3 + 1);
    for (UINT32 i = 0; i < kTnr7BlendingControlWords; ++i)
        config->blendingControl[i] = static_cast<INT32>(1000 + i);
    config->blendingControl[1] = frameCounter <= 1 ? 1 : 0;
    for (UINT32 i = 0; i < kTnr7BlendWords; ++i)
        config->blend[i] = static_cast<INT32>(2000 + i + streamId);
    return true;
}

bool UpdatePELOXTnrConfig(CAdvCI3A *controller, PeloxTnrConfig *config, UINT32 frameNumber, GraphConfigManager *manager)
{
    (void)frameNumber;
    (void)manager;
    if (controller == nullptr || config == nullptr)
        return false;
    for (UINT32 i = 0; i < 176; ++i)
        config->words[i] = (i * 37u + 11u) & 0xFFFFu;
    return true;
}

UINT32 GetExtendedZoomMode(CAdvCI3A *controller)
{
    (void)controller;
    return 0;
}
