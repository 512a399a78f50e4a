#include "hal/HalParameters.h"

#include "ispctl/ka_isp_vyr_run.h"

#include <cstdint>

bool HalAnswerParameterRequest(CAdvCI3ABase *controller, GQMZ::IGcQueryProvider *graph, INT32 kind, CallbackParams *p,
                               LtmRequest *ltm)
{
    if (controller == nullptr || p == nullptr || p->buffer == 0)
        return false;
    auto *output = reinterpret_cast<BYTE *>(static_cast<uintptr_t>(p->buffer));
    UINT32 size = p->Parametersize != 0 ? p->Parametersize : MAX_PSYS_PAL_SIZE;
    // A stage's frame requests carry what its setup was answered with: the program group's run list (the counter)
    // and its tuning mode (the owner value).
    auto *list = reinterpret_cast<ka_isp_vyr_run_kernel_list *>(static_cast<uintptr_t>(p->counter));
    const UINT32 tuning = p->ownerValue;
    bool written = false;
    switch (p->type)
    {
    case HAL_REQUEST_FRONT_PARAMETERS:
        written = controller->UpdateISPConfigPregdc(output, &size, kind, p->sequence, tuning, list, graph, ltm);
        break;
    case HAL_REQUEST_BAYER_PARAMETERS:
        written = controller->UpdateISPConfigPostgdc(output, &size, kind, p->sequence, tuning, list, graph);
        break;
    case HAL_REQUEST_ISA_PARAMETERS:
    case HAL_REQUEST_ISA_LB_PARAMETERS:
        written = controller->UpdateISPConfigIsl(output, &size, kind, p->sequence, tuning, list, graph, ltm);
        break;
    case HAL_REQUEST_RUD_DATA: {
        UINT32 groupTuning = 0;
        ka_isp_vyr_run_kernel_list *groupList = nullptr;
        written =
            controller->UpdateISPConfigPipeline(output, &size, kind, p->stageUid, &groupTuning, &groupList, graph);
        if (written)
        {
            p->ownerValue = groupTuning;
            p->counter = reinterpret_cast<uintptr_t>(groupList);
        }
        break;
    }
    case HAL_REQUEST_PLEXA_PARAMETERS: {
        // The burst stage runs in the mode of the still kind (kinds 0 and 4 skip it).
        UINT32 stillKind = 0;
        written = controller->UpdatePlexaConfig(output, &size, &stillKind, kind, p->sequence, nullptr);
        if (written)
            p->mode = stillKind;
        break;
    }
    default:
        return false;
    }
    if (written)
        p->Parametersize = size;
    return written;
}
