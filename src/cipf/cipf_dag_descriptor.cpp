/*
 * Builds and frees a three-level tree: a descriptor lists items, and an item lists attributes.
 * Nodes are created zeroed and empty, then appended to their parent, which from then on frees them
 * with itself. Destroying the descriptor therefore takes down the whole tree, and a node must not
 * be added to two parents or destroyed on its own once added.
 */
#include "cipf/cipf_dag_descriptor.h"

#include "cipf/cipf_log.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"

namespace
{
const char kTag[] = "CIPF_DAG_DESCRIPTOR[XOS]";

void entry(const char *function)
{
    cipf_log_entry(kTag, nullptr, function);
}
} // namespace

ka_cipf_dag_descriptor *ka_cipf_dag_descriptor_create()
{
    entry(__func__);
    return static_cast<ka_cipf_dag_descriptor *>(
        ka_cipr_calloc(1, sizeof(ka_cipf_dag_descriptor), __func__, __FILE__, __LINE__));
}

void ka_cipf_dag_descriptor_destroy(ka_cipf_dag_descriptor *descriptor)
{
    entry(__func__);
    if (descriptor == nullptr)
        return;
    // The list elements do not own their data, so the items go first and the list itself after
    // them.
    for (ka_list *element = descriptor->items; element != nullptr; element = element->next)
        ka_cipf_dag_item_destroy(static_cast<ka_cipf_dag_item *>(element->data));
    ka_list_free(&descriptor->items);
    ka_cipr_free(descriptor, __func__);
}

int32_t ka_cipf_dag_descriptor_add_item(ka_cipf_dag_descriptor *descriptor, ka_cipf_dag_item *item)
{
    entry(__func__);
    if (descriptor == nullptr || item == nullptr)
        return -ka_err_argument;
    // Ownership passes to the descriptor when this returns 0; after an error the caller still has
    // to destroy the item.
    return ka_list_append(&descriptor->items, item);
}

ka_cipf_dag_item *ka_cipf_dag_item_create()
{
    entry(__func__);
    return static_cast<ka_cipf_dag_item *>(ka_cipr_calloc(1, sizeof(ka_cipf_dag_item), __func__, __FILE__, __LINE__));
}

void ka_cipf_dag_item_destroy(ka_cipf_dag_item *item)
{
    entry(__func__);
    if (item == nullptr)
        return;
    // Same order as for the descriptor: the attributes are reached through the list, so it is
    // freed after them.
    for (ka_list *element = item->attributes; element != nullptr; element = element->next)
        ka_cipf_dag_attribute_destroy(static_cast<ka_cipf_dag_attribute *>(element->data));
    ka_list_free(&item->attributes);
    ka_cipr_free(item, __func__);
}

int32_t ka_cipf_dag_item_add_attribute(ka_cipf_dag_item *item, ka_cipf_dag_attribute *attribute)
{
    entry(__func__);
    if (item == nullptr || attribute == nullptr)
        return -ka_err_argument;
    return ka_list_append(&item->attributes, attribute);
}

ka_cipf_dag_attribute *ka_cipf_dag_attribute_create()
{
    entry(__func__);
    return static_cast<ka_cipf_dag_attribute *>(
        ka_cipr_calloc(1, sizeof(ka_cipf_dag_attribute), __func__, __FILE__, __LINE__));
}

void ka_cipf_dag_attribute_destroy(ka_cipf_dag_attribute *attribute)
{
    entry(__func__);
    if (attribute != nullptr)
        ka_cipr_free(attribute, __func__);
}
