#include "cipf/cipf_registry.h"

#include "cipf/cipf_common_backend.h"
#include "cipf/cipf_log.h"
#include "cipf/cipf_property.h"
#include "cipf/cipf_stage.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"

namespace
{
const char kTag[] = "CIPF_REGISTRY[XOS]";

ka_cipf_stage_item *find_stage_item(const ka_cipf_registry *registry, uint32_t factory_uid)
{
    for (ka_list *element = registry->stage_items; element != nullptr; element = element->next)
    {
        auto *item = static_cast<ka_cipf_stage_item *>(element->data);
        if (item != nullptr && item->factory_uid == factory_uid)
            return item;
    }
    return nullptr;
}

ka_cipf_terminal_item *find_terminal_item(const ka_cipf_registry *registry, uint32_t uid)
{
    for (ka_list *element = registry->terminal_items; element != nullptr; element = element->next)
    {
        auto *item = static_cast<ka_cipf_terminal_item *>(element->data);
        if (item != nullptr && item->uid == uid)
            return item;
    }
    return nullptr;
}
} // namespace

ka_cipf_registry *ka_cipf_registry_create()
{
    cipf_log_entry(kTag, nullptr, __func__);
    return static_cast<ka_cipf_registry *>(ka_cipr_calloc(1, sizeof(ka_cipf_registry), __func__, __FILE__, __LINE__));
}

void ka_cipf_registry_destroy(ka_cipf_registry *registry)
{
    cipf_log_entry(kTag, nullptr, __func__);
    if (registry == nullptr)
        return;
    for (ka_list *element = registry->stage_items; element != nullptr; element = element->next)
    {
        auto *item = static_cast<ka_cipf_stage_item *>(element->data);
        if (item == nullptr)
            continue;
        ka_cipf_property_destroy(item->configuration);
        ka_cipr_free(item, __func__);
    }
    ka_list_free(&registry->stage_items);
    for (ka_list *element = registry->terminal_items; element != nullptr; element = element->next)
        ka_cipr_free(element->data, __func__);
    ka_list_free(&registry->terminal_items);
    ka_cipr_free(registry, __func__);
}

int32_t ka_cipf_registry_publish_stage(ka_cipf_registry *registry, uint32_t uid, ka_cipf_stage_create_function create,
                                       ka_cipf_property *configuration)
{
    cipf_log_entry(kTag, nullptr, __func__);
    if (registry == nullptr || create == nullptr)
        return -ka_err_argument;
    if (find_stage_item(registry, uid) != nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: stage already in registry!", __func__);
        return -ka_err_argument;
    }
    auto *item =
        static_cast<ka_cipf_stage_item *>(ka_cipr_calloc(1, sizeof(ka_cipf_stage_item), __func__, __FILE__, __LINE__));
    if (item == nullptr)
        return -ka_err_nomemory;
    item->factory_uid = uid;
    item->create = create;
    item->configuration = configuration;
    if (ka_list_append(&registry->stage_items, item) != 0)
    {
        ka_cipr_free(item, __func__);
        return -ka_err_nomemory;
    }
    return 0;
}

int32_t ka_cipf_registry_publish_terminal(ka_cipf_registry *registry, uint32_t value, uint32_t uid)
{
    cipf_log_entry(kTag, nullptr, __func__);
    if (registry == nullptr)
        return -ka_err_argument;
    if (find_terminal_item(registry, uid) != nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: terminal already in registry!", __func__);
        return -ka_err_argument;
    }
    auto *item = static_cast<ka_cipf_terminal_item *>(
        ka_cipr_calloc(1, sizeof(ka_cipf_terminal_item), __func__, __FILE__, __LINE__));
    if (item == nullptr)
        return -ka_err_nomemory;
    item->uid = uid;
    item->value = value;
    if (ka_list_append(&registry->terminal_items, item) != 0)
    {
        ka_cipr_free(item, __func__);
        return -ka_err_nomemory;
    }
    return 0;
}

uint32_t ka_cipf_registry_factory_uid(uint32_t uid)
{
    uint32_t family = uid & ~0x00FF00FFu;
    if (family == KA_CIPF_EXTERNAL_SINK_FAMILY || family == KA_CIPF_EXTERNAL_SOURCE_FAMILY ||
        uid == KA_CIPF_STAGE_UID_FILESINK)
        return KA_CIPF_FACTORY_UID_COMMON;
    return uid;
}

ka_cipf_stage *ka_cipf_registry_create_stage(ka_cipf_registry *registry, ka_cipf_pipe *pipe, uint32_t uid)
{
    cipf_log_entry(kTag, nullptr, __func__);
    if (registry == nullptr)
        return nullptr;
    ka_cipf_stage_item *item = find_stage_item(registry, ka_cipf_registry_factory_uid(uid));
    if (item == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: stage: 0x%x not found", __func__, uid);
        return nullptr;
    }
    ka_cipf_stage *stage = item->create(pipe, uid, item->configuration);
    if (stage != nullptr)
        stage->uid = uid;
    return stage;
}
