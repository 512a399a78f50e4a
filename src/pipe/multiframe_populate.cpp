#include "cipr/ka_log.h"
#include "pipe/multiframe_stage.h"

namespace
{
const char kTag[] = "PLEXA_STAGE[XOS]";
}

ka_cipf_stage *plexa_stage_create()
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", __func__);
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: multi-frame library support is not part of this build", __func__);
    return nullptr;
}
