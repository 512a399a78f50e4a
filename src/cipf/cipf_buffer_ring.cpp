#include "cipf/cipf_buffer_ring.h"

#include "cipf/cipf_log.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"

namespace
{
const char kTag[] = "CIPF_BUFFER_RING[XOS]";

void entry(const char *function)
{
    cipf_log_entry(kTag, nullptr, function);
}

const ka_cipf_buffer_ring_operations kDefaultOperations = {
    default_ring_destroy, default_ring_push,  default_ring_pop,   default_ring_full,
    default_ring_empty,   default_ring_depth, default_ring_count,
};

ka_cipf_default_ring *state_of(void *state)
{
    return static_cast<ka_cipf_default_ring *>(state);
}

const ka_cipf_default_ring *state_of(const void *state)
{
    return static_cast<const ka_cipf_default_ring *>(state);
}
} // namespace

ka_cipf_default_ring *default_ring_create(uint32_t depth, uint8_t overwrite)
{
    entry(__func__);
    if (depth == 0)
        depth = 1;
    if (depth > KA_CIPF_BUFFER_RING_MAX_DEPTH)
        return nullptr;
    auto *ring = static_cast<ka_cipf_default_ring *>(
        ka_cipr_calloc(1, sizeof(ka_cipf_default_ring), __func__, __FILE__, __LINE__));
    if (ring == nullptr)
        return nullptr;
    ring->slots =
        static_cast<ka_cipf_buffer **>(ka_cipr_calloc(depth, sizeof(ka_cipf_buffer *), __func__, __FILE__, __LINE__));
    if (ring->slots == nullptr)
    {
        ka_cipr_free(ring, __func__);
        return nullptr;
    }
    ring->depth = depth;
    ring->overwrite = overwrite != 0 ? 1 : 0;
    return ring;
}

void default_ring_destroy(void *state)
{
    entry(__func__);
    ka_cipf_default_ring *ring = state_of(state);
    if (ring == nullptr)
        return;
    ka_cipr_free(ring->slots, __func__);
    ka_cipr_free(ring, __func__);
}

int32_t default_ring_push(void *state, ka_cipf_buffer *buffer)
{
    ka_cipf_default_ring *ring = state_of(state);
    if (ring == nullptr || buffer == nullptr)
        return -ka_err_argument;
    if (ring->count < ring->depth)
    {
        ++ring->count;
    }
    else if (ring->overwrite == 0)
    {
        return -ka_err_full;
    }
    else
    {
        ring->read_index = (ring->read_index + 1) % ring->depth;
    }
    ring->slots[ring->write_index] = buffer;
    ring->write_index = (ring->write_index + 1) % ring->depth;
    return 0;
}

int32_t default_ring_pop(void *state, ka_cipf_buffer **buffer)
{
    ka_cipf_default_ring *ring = state_of(state);
    if (ring == nullptr || buffer == nullptr)
        return -ka_err_argument;
    if (ring->count == 0)
        return -ka_err_end;
    *buffer = ring->slots[ring->read_index];
    ring->slots[ring->read_index] = nullptr;
    ring->read_index = (ring->read_index + 1) % ring->depth;
    --ring->count;
    return 0;
}

bool default_ring_full(const void *state)
{
    const ka_cipf_default_ring *ring = state_of(state);
    return ring != nullptr && ring->count == ring->depth;
}

bool default_ring_empty(const void *state)
{
    const ka_cipf_default_ring *ring = state_of(state);
    return ring != nullptr && ring->count == 0;
}

uint32_t default_ring_depth(const void *state)
{
    const ka_cipf_default_ring *ring = state_of(state);
    return ring != nullptr ? ring->depth : 0;
}

uint32_t default_ring_count(const void *state)
{
    const ka_cipf_default_ring *ring = state_of(state);
    return ring != nullptr ? ring->count : 0;
}

ka_cipf_buffer_ring *ka_cipf_buffer_ring_create(uint32_t depth, uint32_t mode, uint8_t overwrite)
{
    entry(__func__);
    if (mode != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: mode %d not implemented!", __func__, static_cast<int32_t>(mode));
        return nullptr;
    }
    if (depth > KA_CIPF_BUFFER_RING_MAX_DEPTH)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: depth %u exceeds %u", __func__, depth,
                   static_cast<uint32_t>(KA_CIPF_BUFFER_RING_MAX_DEPTH));
        return nullptr;
    }
    auto *ring = static_cast<ka_cipf_buffer_ring *>(
        ka_cipr_calloc(1, sizeof(ka_cipf_buffer_ring), __func__, __FILE__, __LINE__));
    if (ring == nullptr)
        return nullptr;
    ring->state = default_ring_create(depth, overwrite);
    if (ring->state == nullptr)
    {
        ka_cipr_free(ring, __func__);
        return nullptr;
    }
    ring->operations = kDefaultOperations;
    return ring;
}

void ka_cipf_buffer_ring_destroy(ka_cipf_buffer_ring *ring)
{
    entry(__func__);
    if (ring == nullptr)
        return;
    if (ring->operations.destroy != nullptr)
        ring->operations.destroy(ring->state);
    ka_cipr_free(ring, __func__);
}

int32_t ka_cipf_buffer_ring_push(ka_cipf_buffer_ring *ring, ka_cipf_buffer *buffer)
{
    entry(__func__);
    if (ring == nullptr || ring->operations.push == nullptr)
        return -ka_err_argument;
    return ring->operations.push(ring->state, buffer);
}

int32_t ka_cipf_buffer_ring_pop(ka_cipf_buffer_ring *ring, ka_cipf_buffer **buffer)
{
    entry(__func__);
    if (ring == nullptr || ring->operations.pop == nullptr)
        return -ka_err_argument;
    return ring->operations.pop(ring->state, buffer);
}

bool ka_cipf_buffer_ring_full(const ka_cipf_buffer_ring *ring)
{
    return ring != nullptr && ring->operations.full != nullptr && ring->operations.full(ring->state);
}

bool ka_cipf_buffer_ring_empty(const ka_cipf_buffer_ring *ring)
{
    return ring != nullptr && ring->operations.empty != nullptr && ring->operations.empty(ring->state);
}

uint32_t ka_cipf_buffer_ring_depth(const ka_cipf_buffer_ring *ring)
{
    return ring != nullptr && ring->operations.depth != nullptr ? ring->operations.depth(ring->state) : 0;
}

uint32_t ka_cipf_buffer_ring_count(const ka_cipf_buffer_ring *ring)
{
    return ring != nullptr && ring->operations.count != nullptr ? ring->operations.count(ring->state) : 0;
}
