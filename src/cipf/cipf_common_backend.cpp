#include "cipf/cipf_common_backend.h"

#include "cipf/cipf_log.h"
#include "cipf/cipf_stage.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_err.h"

namespace
{
const char kCommonTag[] = "CIPF_COMMON_BACKEND[XOS]";
const char kQmzTag[] = "CIPF_QMZ_BACKEND[XOS]";
const char kPlexaTag[] = "CIPF_PLEXA_BACKEND[XOS]";

ka_cipf_backend_entries g_entries{};

bool is_family(uint32_t uid, uint32_t family)
{
    return (uid & ~0x00FF00FFu) == family;
}

bool is_parameter(uint32_t uid)
{
    return ((uid >> 16) & 0xFF) == 'P';
}

ka_cipf_stage *create_external(uint32_t uid, uint32_t type)
{
    ka_cipf_stage *stage = ka_cipf_stage_create();
    if (stage == nullptr)
        return nullptr;
    if (terminal_base_create(stage, uid, type) == nullptr)
    {
        ka_cipf_stage_destroy(stage);
        return nullptr;
    }
    return stage;
}
} // namespace

void ka_cipf_set_backend_entries(const ka_cipf_backend_entries *entries)
{
    g_entries = entries != nullptr ? *entries : ka_cipf_backend_entries{};
}

ka_cipf_backend_entries ka_cipf_get_backend_entries()
{
    return g_entries;
}

ka_cipf_stage *_create_external_source(uint32_t uid)
{
    cipf_log_entry(kCommonTag, nullptr, __func__);
    return create_external(uid, is_parameter(uid) ? KA_CIPF_TERMINAL_TYPE_PARAM_OUT : KA_CIPF_TERMINAL_TYPE_FRAME_OUT);
}

ka_cipf_stage *_create_external_sink(uint32_t uid)
{
    cipf_log_entry(kCommonTag, nullptr, __func__);
    return create_external(uid, is_parameter(uid) ? KA_CIPF_TERMINAL_TYPE_PARAM_IN : KA_CIPF_TERMINAL_TYPE_FRAME_IN);
}

ka_cipf_stage *_cipf_common_stage_create(ka_cipf_pipe *, uint32_t uid, ka_cipf_property *)
{
    cipf_log_entry(kCommonTag, nullptr, __func__);
    if (is_family(uid, KA_CIPF_EXTERNAL_SOURCE_FAMILY))
        return _create_external_source(uid);
    if (is_family(uid, KA_CIPF_EXTERNAL_SINK_FAMILY))
        return _create_external_sink(uid);
    if (uid == KA_CIPF_STAGE_UID_FILESINK)
    {
        if (g_entries.filesink_stage_create == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kCommonTag, "%s: file-sink backend not installed!", __func__);
            return nullptr;
        }
        return g_entries.filesink_stage_create();
    }
    ka_qmz_log(ka_qmz_log_error, kCommonTag, "%s: unknown stage uid!", __func__);
    return nullptr;
}

ka_cipf_stage *_cipf_plexa_stage_create(ka_cipf_pipe *, uint32_t uid, ka_cipf_property *)
{
    cipf_log_entry(kPlexaTag, nullptr, __func__);
    if (uid != KA_CIPF_STAGE_UID_PLEXA)
        return nullptr;
    if (g_entries.plexa_stage_create == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kPlexaTag, "%s: multi-frame backend not installed!", __func__);
        return nullptr;
    }
    return g_entries.plexa_stage_create();
}

int32_t ka_cipf_common_populate(ka_cipf_registry *registry)
{
    cipf_log_entry(kCommonTag, nullptr, __func__);
    return ka_cipf_registry_publish_stage(registry, KA_CIPF_FACTORY_UID_COMMON, _cipf_common_stage_create, nullptr);
}

int32_t ka_cipf_qmz_populate(ka_cipf_registry *registry)
{
    cipf_log_entry(kQmzTag, nullptr, __func__);
    if (registry == nullptr)
        return -ka_err_argument;
    if (g_entries.program_group_populate == nullptr)
    {
        ka_qmz_log(ka_qmz_log_warning, kQmzTag, "%s: program-group backend not installed, no PSYS stages", __func__);
        return 0;
    }
    return g_entries.program_group_populate(registry);
}

int32_t ka_cipf_plexa_populate(ka_cipf_registry *registry)
{
    cipf_log_entry(kPlexaTag, nullptr, __func__);
    return ka_cipf_registry_publish_stage(registry, KA_CIPF_STAGE_UID_PLEXA, _cipf_plexa_stage_create, nullptr);
}
