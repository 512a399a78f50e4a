#include "cipf/cipb.h"

#include <cstring>

#include "cipf/cipf_common_backend.h"
#include "cipf/cipf_dag_descriptor.h"
#include "cipf/cipf_log.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_property.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"

namespace
{
const char kTag[] = "CIPB[XOS]";

struct connection_attributes
{
    uint32_t seen;
    uint64_t host_flag;
    uint64_t source_stage;
    const ka_cipf_dag_attribute *source_terminal;
    uint64_t sink_stage;
    const ka_cipf_dag_attribute *sink_terminal;
};

ka_cipf_stage *find_stage(const ka_list *created, const ka_cipf_pipe *pipe, uint64_t uid)
{
    for (const ka_list *element = created; element != nullptr; element = element->next)
    {
        auto *stage = static_cast<ka_cipf_stage *>(element->data);
        if (stage->uid == uid)
            return stage;
    }
    return uid <= UINT32_MAX ? ka_cipf_pipe_get_stage_by_uid(pipe, static_cast<uint32_t>(uid)) : nullptr;
}

ka_cipf_terminal *find_terminal(const ka_cipf_stage *stage, const ka_cipf_dag_attribute *attribute, bool source)
{
    if (attribute->uid == KA_CIPB_TERMINAL_BY_INDEX)
    {
        if (attribute->value > UINT32_MAX)
            return nullptr;
        auto index = static_cast<uint32_t>(attribute->value);
        return source ? ka_cipf_stage_get_output_terminal(stage, index)
                      : ka_cipf_stage_get_input_terminal(stage, index);
    }
    if (attribute->uid > UINT32_MAX)
        return nullptr;
    return ka_cipf_stage_get_terminal_by_uid(stage, static_cast<uint32_t>(attribute->uid));
}

int32_t add_stage_attribute(ka_cipf_stage *stage, const ka_cipf_dag_attribute *attribute)
{
    if (attribute->type != KA_CIPB_STAGE_ATTRIBUTE_PROPERTY)
    {
        ka_qmz_log(ka_qmz_log_progress, kTag, "%s: unknown dag stage attribute, skipping!", __func__);
        return 0;
    }
    if (attribute->uid > UINT32_MAX)
        return -ka_err_argument;
    ka_cipf_property *property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT64);
    if (property == nullptr)
        return -ka_err_nomemory;
    int32_t status = ka_cipf_stage_add_property(stage, static_cast<uint32_t>(attribute->uid), property);
    if (status != 0)
    {
        ka_cipf_property_destroy(property);
        return status;
    }
    status = ka_cipf_property_set_uint64_value(property, attribute->value);
    if (status != 0)
        return status;
    return ka_cipf_stage_set_property(stage, property);
}

int32_t add_stage_item(ka_cipb *builder, ka_cipf_pipe *pipe, const ka_cipf_dag_item *item, ka_list **created)
{
    ka_cipf_stage *stage = ka_cipf_registry_create_stage(builder->registry, pipe, item->uid);
    if (stage == nullptr)
        return -ka_err_not_found;
    if (ka_list_append(created, stage) != 0)
    {
        ka_cipf_stage_destroy(stage);
        return -ka_err_nomemory;
    }
    for (const ka_list *element = item->attributes; element != nullptr; element = element->next)
    {
        int32_t status = add_stage_attribute(stage, static_cast<const ka_cipf_dag_attribute *>(element->data));
        if (status != 0)
            return status;
    }
    // A backend that chose its stage's iteration itself keeps it.
    if (stage->iteration_index < 0)
        return ka_cipf_stage_set_iteration_index(stage, 0);
    return 0;
}

int32_t add_connection_item(ka_cipf_pipe *pipe, const ka_cipf_dag_item *item, const ka_list *created)
{
    if (item->attributes == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: connection item attributes missing!", __func__);
        return -ka_err_argument;
    }
    connection_attributes found{};
    for (const ka_list *element = item->attributes; element != nullptr; element = element->next)
    {
        auto *attribute = static_cast<const ka_cipf_dag_attribute *>(element->data);
        switch (attribute->type)
        {
        case KA_CIPB_CONNECTION_HOST_FLAG:
        case KA_CIPB_CONNECTION_SOURCE_STAGE:
        case KA_CIPB_CONNECTION_SOURCE_TERMINAL:
        case KA_CIPB_CONNECTION_SINK_STAGE:
        case KA_CIPB_CONNECTION_SINK_TERMINAL:
            break;
        default:
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: unhandled connection attribute %d!", __func__,
                       static_cast<int>(attribute->type));
            continue;
        }
        auto bit = static_cast<uint32_t>(attribute->type);
        if ((found.seen & bit) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: more than one attribute of same type %d!", __func__,
                       static_cast<int>(bit));
            return -ka_err_argument;
        }
        found.seen |= bit;
        if (bit == KA_CIPB_CONNECTION_HOST_FLAG)
            found.host_flag = attribute->value;
        else if (bit == KA_CIPB_CONNECTION_SOURCE_STAGE)
            found.source_stage = attribute->value;
        else if (bit == KA_CIPB_CONNECTION_SOURCE_TERMINAL)
            found.source_terminal = attribute;
        else if (bit == KA_CIPB_CONNECTION_SINK_STAGE)
            found.sink_stage = attribute->value;
        else
            found.sink_terminal = attribute;
    }
    if (found.seen != KA_CIPB_CONNECTION_REQUIRED)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: required connection attributes missing!", __func__);
        return -ka_err_argument;
    }
    ka_cipf_stage *source = find_stage(created, pipe, found.source_stage);
    if (source == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: connection source stage not found!", __func__);
        return -ka_err_not_found;
    }
    ka_cipf_stage *sink = find_stage(created, pipe, found.sink_stage);
    if (sink == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: connection sink stage not found!", __func__);
        return -ka_err_not_found;
    }
    ka_cipf_terminal *source_terminal = find_terminal(source, found.source_terminal, true);
    if (source_terminal == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: could not get source terminal!", __func__);
        return -ka_err_not_found;
    }
    ka_cipf_terminal *sink_terminal = find_terminal(sink, found.sink_terminal, false);
    if (sink_terminal == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: could not get sink terminal!", __func__);
        return -ka_err_not_found;
    }
    if (found.host_flag > UINT32_MAX)
        return -ka_err_argument;
    return ka_cipf_pipe_connect(pipe, source, source_terminal, sink, sink_terminal,
                                static_cast<uint32_t>(found.host_flag));
}

int32_t build(ka_cipb *builder, ka_cipf_pipe *pipe, const ka_cipf_dag_descriptor *descriptor, ka_list **created)
{
    for (const ka_list *element = descriptor->items; element != nullptr; element = element->next)
    {
        auto *item = static_cast<const ka_cipf_dag_item *>(element->data);
        int32_t status = 0;
        if (item->type == KA_CIPF_DAG_ITEM_STAGE)
            status = add_stage_item(builder, pipe, item, created);
        else if (item->type == KA_CIPF_DAG_ITEM_CONNECTION)
            status = add_connection_item(pipe, item, *created);
        if (status != 0)
            return status;
    }
    uint32_t n = 0;
    for (const ka_list *element = *created; element != nullptr; element = element->next, ++n)
        if (!ka_cipf_pipe_contains_stage(pipe, static_cast<ka_cipf_stage *>(element->data)))
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: stage %d in descriptor was not added topipeline", __func__,
                       static_cast<int>(n));
            return -ka_err_not_found;
        }
    return 0;
}
} // namespace

ka_cipb *ka_cipb_create()
{
    cipf_log_entry(kTag, nullptr, __func__);
    auto *builder = static_cast<ka_cipb *>(ka_cipr_calloc(1, sizeof(ka_cipb), __func__, __FILE__, __LINE__));
    if (builder == nullptr)
        return nullptr;
    builder->registry = ka_cipf_registry_create();
    if (builder->registry == nullptr || ka_cipf_common_populate(builder->registry) != 0 ||
        ka_cipf_qmz_populate(builder->registry) != 0 || ka_cipf_plexa_populate(builder->registry) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to populate the stage registry", __func__);
        ka_cipb_destroy(builder);
        return nullptr;
    }
    return builder;
}

int32_t ka_cipb_destroy(ka_cipb *builder)
{
    cipf_log_entry(kTag, nullptr, __func__);
    if (builder == nullptr)
        return -ka_err_argument;
    for (ka_list *element = builder->native_graphs; element != nullptr; element = element->next)
        ka_cipf_dag_descriptor_destroy(static_cast<ka_cipf_dag_descriptor *>(element->data));
    ka_list_free(&builder->native_graphs);
    ka_cipf_registry_destroy(builder->registry);
    ka_cipr_free(builder, __func__);
    return 0;
}

ka_cipf_stage *ka_cipb_create_stage(ka_cipb *builder, ka_cipf_pipe *pipe, uint32_t uid)
{
    cipf_log_entry(kTag, nullptr, __func__);
    if (builder == nullptr || uid == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "incorrect params: ipb: %p uid: 0x%x", static_cast<void *>(builder), uid);
        return nullptr;
    }
    return ka_cipf_registry_create_stage(builder->registry, pipe, uid);
}

int32_t ka_cipb_register_cipf_library(ka_cipb *builder, ka_cipf_populate_function register_function)
{
    cipf_log_entry(kTag, nullptr, __func__);
    if (builder == nullptr || register_function == nullptr)
        return -ka_err_argument;
    return register_function(builder->registry);
}

ka_cipf_dag_descriptor *ka_cipb_enumerate_native_graphs(const ka_cipb *builder, uint32_t n)
{
    cipf_log_entry(kTag, nullptr, __func__);
    return builder != nullptr ? static_cast<ka_cipf_dag_descriptor *>(ka_list_get(builder->native_graphs, n)) : nullptr;
}

ka_cipf_dag_descriptor *ka_cipb_get_native_graph(const ka_cipb *builder, const char *name)
{
    cipf_log_entry(kTag, nullptr, __func__);
    if (builder == nullptr || name == nullptr)
        return nullptr;
    for (ka_list *element = builder->native_graphs; element != nullptr; element = element->next)
    {
        auto *descriptor = static_cast<ka_cipf_dag_descriptor *>(element->data);
        if (std::strncmp(descriptor->name, name, KA_CIPF_DAG_NAME_SIZE) == 0)
            return descriptor;
    }
    ka_qmz_log(ka_qmz_log_error, kTag, "%s: \"%s\" not found!", __func__, name);
    return nullptr;
}

ka_cipf_pipe *ka_cipb_create_pipeline_with_context(ka_cipb *builder, const ka_cipf_dag_descriptor *descriptor,
                                                   void *context)
{
    cipf_log_entry(kTag, nullptr, __func__);
    if (builder == nullptr || descriptor == nullptr || !ka_list_contains(builder->native_graphs, descriptor))
        return nullptr;
    ka_cipf_pipe *pipe = ka_cipf_pipe_create();
    if (pipe == nullptr)
        return nullptr;
    ka_cipf_property *context_property = nullptr;
    ka_list *created = nullptr;
    int32_t status = 0;
    if (context != nullptr)
    {
        context_property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_REFERENCE);
        status = context_property != nullptr ? ka_cipf_property_set_value_reference(context_property, context)
                                             : -ka_err_nomemory;
        if (status == 0)
            status = ka_cipf_pipe_add_property(pipe, KA_CIPF_PIPE_PROPERTY_CLIENT_CONTEXT, context_property);
        if (status == 0)
            context_property = nullptr;
    }
    if (status == 0)
        status = build(builder, pipe, descriptor, &created);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "@%s, bailing out!", __func__);
        for (ka_list *element = created; element != nullptr; element = element->next)
        {
            auto *stage = static_cast<ka_cipf_stage *>(element->data);
            if (!ka_cipf_pipe_contains_stage(pipe, stage))
                ka_cipf_stage_destroy(stage);
        }
        ka_list_free(&created);
        ka_cipf_property_destroy(context_property);
        ka_cipf_pipe_destroy(pipe);
        return nullptr;
    }
    ka_list_free(&created);
    return pipe;
}

ka_cipf_pipe *ka_cipb_create_pipeline(ka_cipb *builder, const ka_cipf_dag_descriptor *descriptor)
{
    return ka_cipb_create_pipeline_with_context(builder, descriptor, nullptr);
}
