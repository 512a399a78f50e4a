/*
 * Keeps the properties attached to one owner in an ordered list, with an optional private memory
 * block carried by the first property. Adding a property hands it over: the container stamps it
 * with a uid, an index and the owner, and destroys it on removal or together with itself. The
 * private block is recognised by its payload uid in first place, which is why it is prepended
 * while ordinary properties are appended.
 */
#include "cipf/cipf_container.h"

#include "cipf/cipf_log.h"
#include "cipf/cipf_property.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"

namespace
{
const char kTag[] = "CIPF_CONTAINER[XOS]";

void entry(const ka_cipf_container *container, const char *function)
{
    cipf_log_entry(kTag, container != nullptr ? container->log_context : nullptr, function);
}

// Looks at the first element and no further, which relies on ka_cipf_container_add_private putting
// the block in front.
ka_cipf_property *private_property(const ka_cipf_container *container)
{
    if (container == nullptr || container->properties == nullptr)
        return nullptr;
    auto *first = static_cast<ka_cipf_property *>(container->properties->data);
    if (first == nullptr || first->payload_uid != KA_CIPF_PAYLOAD_PRIVATE)
        return nullptr;
    return first;
}
} // namespace

ka_cipf_container *ka_cipf_container_create(void *owner)
{
    cipf_log_entry(kTag, nullptr, __func__);
    auto *container =
        static_cast<ka_cipf_container *>(ka_cipr_calloc(1, sizeof(ka_cipf_container), __func__, __FILE__, __LINE__));
    if (container != nullptr)
        container->owner = owner;
    return container;
}

void ka_cipf_container_destroy(ka_cipf_container *container)
{
    entry(container, __func__);
    if (container == nullptr)
        return;
    ka_cipf_property *private_one = private_property(container);
    // A pointer to the link lets one loop cut elements out either behind the private block or from
    // the head when there is none.
    ka_list **link = &container->properties;
    if (private_one != nullptr)
        link = &container->properties->next;
    // Properties go before the hook, the private block after it: the hook may still need the block.
    while (*link != nullptr)
    {
        ka_list *element = *link;
        *link = element->next;
        ka_cipf_property_destroy(static_cast<ka_cipf_property *>(element->data));
        ka_list_destroy(element);
    }
    if (container->destroy_hook != nullptr)
        container->destroy_hook(container);
    if (private_one != nullptr)
    {
        ka_cipf_property_destroy(private_one);
        ka_list_free(&container->properties);
    }
    ka_cipr_free(container, __func__);
}

// On success the container owns the property; on an error the caller still does, with its fields
// unchanged because they are written after the append.
int32_t ka_cipf_container_add_property(ka_cipf_container *container, uint32_t uid, ka_cipf_property *property,
                                       uint32_t association_type)
{
    entry(container, __func__);
    if (container == nullptr || property == nullptr)
        return -ka_err_argument;
    if (property->association_type != KA_CIPF_ASSOCIATION_NONE)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: property already associated with container", __func__);
        return -ka_err_argument;
    }
    if (association_type != KA_CIPF_ASSOCIATION_TERMINAL && association_type != KA_CIPF_ASSOCIATION_BUFFER_DESCRIPTOR)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: illegal association type!", __func__);
        return -ka_err_argument;
    }
    int32_t status = ka_list_append(&container->properties, property);
    if (status != 0)
        return status;
    // Counted after the append, so this is the property's position: with a private block in front,
    // the first one added gets 2 - 1 = 1.
    property->index = ka_list_count(container->properties) - 1;
    property->uid = uid;
    property->association_type = association_type;
    property->association.object = container->owner;
    return 0;
}

// Returns the stored property itself, not a copy; if two share a uid, the earlier in the list
// wins.
ka_cipf_property *ka_cipf_container_get_property_ref(const ka_cipf_container *container, uint32_t uid)
{
    entry(container, __func__);
    if (container == nullptr)
        return nullptr;
    for (const ka_list *element = container->properties; element != nullptr; element = element->next)
    {
        auto *property = static_cast<ka_cipf_property *>(element->data);
        if (property != nullptr && property->uid == uid)
            return property;
    }
    return nullptr;
}

// Positions include the private block, so with one present index 0 yields the block.
ka_cipf_property *ka_cipf_container_get_property_ref_by_index(const ka_cipf_container *container, uint32_t index)
{
    entry(container, __func__);
    if (container == nullptr)
        return nullptr;
    return static_cast<ka_cipf_property *>(ka_list_get(container->properties, index));
}

uint32_t ka_cipf_container_get_num_properties(const ka_cipf_container *container)
{
    return container != nullptr ? ka_list_count(container->properties) : 0;
}

int32_t ka_cipf_container_remove_property(ka_cipf_container *container, ka_cipf_property *property)
{
    entry(container, __func__);
    if (container == nullptr || property == nullptr)
        return -ka_err_argument;
    // A property this container does not hold is left untouched and reported; one that is held is
    // destroyed below, so the caller's pointer is dead after success.
    if (!ka_list_remove(&container->properties, property))
        return -ka_err_data;
    ka_cipf_property_destroy(property);
    return 0;
}

void *ka_cipf_container_add_private(ka_cipf_container *container, uint32_t size)
{
    entry(container, __func__);
    // One private block per container: a second request gets null, not the existing block.
    if (container == nullptr || private_property(container) != nullptr)
        return nullptr;
    ka_cipf_property *property = ka_cipf_property_create();
    if (property == nullptr)
        return nullptr;
    // The prepend comes last, so a property whose uid or payload could not be set is not yet in
    // the list and can be destroyed here.
    if (ka_cipf_property_set_payload_uid(property, KA_CIPF_PAYLOAD_PRIVATE) != 0 ||
        ka_cipf_property_allocate_payload(property, size) != 0 ||
        ka_list_prepend(&container->properties, property) != 0)
    {
        ka_cipf_property_destroy(property);
        return nullptr;
    }
    return property->payload.pointer;
}

void *ka_cipf_container_get_private(const ka_cipf_container *container)
{
    entry(container, __func__);
    ka_cipf_property *property = private_property(container);
    return property != nullptr ? property->payload.pointer : nullptr;
}
