/*
 * Turns a kernel list into a map of record offsets once, then resolves uuids against whichever
 * buffer is set. The build must come first and a successful ka_pal_buffer_set second, since
 * lookups are refused until then. Another buffer laid out from the same list can be set later
 * without building again.
 */
#include "pal/ka_pal_record_index.h"

#include "cipr/ka_err.h"
#include "pal/ka_pal_record.h"
#include "pal/ka_pal_registry.h"

#include <new>

ka_pal_record_index *ka_pal_record_index_build(void *storage, const ka_isp_vyr_kernel_list *list)
{
    ka_pal_record_index *index = new (storage) ka_pal_record_index{{nullptr, 0}, {}};
    if (list == nullptr || list->kernel_count == 0 || list->run_kernels == nullptr)
    {
        return index;
    }
    try
    {
        // Offsets beyond 32 bits cannot lie in any view; such entries are left out rather than wrapped (a wrapped
        // offset would point into another record). A repeated uuid keeps its first offset.
        uint64_t offset = 0;
        for (uint32_t i = 0; i < list->kernel_count; ++i)
        {
            const int32_t uuid = static_cast<int32_t>(list->run_kernels[i].kernel_uuid);
            if (offset <= UINT32_MAX)
            {
                index->offsets.emplace(uuid, static_cast<uint32_t>(offset));
            }
            // Record sizes of 64, 48 and 104 bytes give offsets 0, 64 and 112; a uuid outside the
            // catalogue adds 0.
            offset += ka_pal_get_record_size(uuid);
        }
    }
    catch (const std::bad_alloc &)
    {
        index->~ka_pal_record_index();
        return nullptr;
    }
    return index;
}

void ka_pal_record_index_destroy(ka_pal_record_index *index)
{
    if (index != nullptr)
    {
        index->~ka_pal_record_index();
    }
}

uint32_t ka_pal_buffer_set(ka_pal_record_index *index, const ka_binary_data *buffer)
{
    if (index == nullptr || buffer == nullptr || buffer->data == nullptr || buffer->size == 0)
    {
        return ka_err_argument;
    }
    // Only the descriptor is copied, so the bytes it points to must stay alive while lookups are
    // used.
    index->view = *buffer;
    return ka_err_none;
}

uint32_t ka_pal_record_find(const ka_pal_record_index *index, int32_t uuid, void **payload)
{
    if (index == nullptr || payload == nullptr || index->view.data == nullptr || index->view.size == 0)
    {
        return ka_err_argument;
    }
    const auto it = index->offsets.find(uuid);
    const uint32_t size = ka_pal_get_record_size(uuid);
    // A listed uuid outside the catalogue does have a map entry, but its size of 0 refuses it
    // here.
    if (it == index->offsets.end() || size == 0)
    {
        return ka_err_argument;
    }
    // Summed in 64 bits, because an offset near 2^32 plus a size would wrap in 32 bits and pass
    // the test.
    if (static_cast<uint64_t>(it->second) + size > index->view.size)
    {
        return ka_err_argument;
    }
    *payload = static_cast<uint8_t *>(index->view.data) + it->second + ka_pal_record_header_size;
    return ka_err_none;
}
