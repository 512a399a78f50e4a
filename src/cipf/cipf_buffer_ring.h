// Buffer rings: fixed-depth FIFOs of buffer pointers behind a table of operations; terminals in delay mode
// and stage backends that keep frames in flight hold them.
#pragma once

#include <cstdint>

struct ka_cipf_buffer;

// Rings hold frames in flight; a deeper one is a caller's mistake, not a request for gigabytes of slots.
enum : uint32_t
{
    KA_CIPF_BUFFER_RING_MAX_DEPTH = 4096,
};

struct ka_cipf_buffer_ring_operations
{
    void (*destroy)(void *state);
    int32_t (*push)(void *state, ka_cipf_buffer *buffer);
    int32_t (*pop)(void *state, ka_cipf_buffer **buffer);
    bool (*full)(const void *state);
    bool (*empty)(const void *state);
    uint32_t (*depth)(const void *state);
    uint32_t (*count)(const void *state);
};

struct ka_cipf_buffer_ring
{
    void *state;
    ka_cipf_buffer_ring_operations operations;
};

// State of the mode-0 ring.
struct ka_cipf_default_ring
{
    ka_cipf_buffer **slots;
    uint8_t overwrite;
    uint32_t count;
    uint32_t depth;
    uint32_t write_index;
    uint32_t read_index;
};

ka_cipf_buffer_ring *ka_cipf_buffer_ring_create(uint32_t depth, uint32_t mode, uint8_t overwrite);
void ka_cipf_buffer_ring_destroy(ka_cipf_buffer_ring *ring);
int32_t ka_cipf_buffer_ring_push(ka_cipf_buffer_ring *ring, ka_cipf_buffer *buffer);
int32_t ka_cipf_buffer_ring_pop(ka_cipf_buffer_ring *ring, ka_cipf_buffer **buffer);
bool ka_cipf_buffer_ring_full(const ka_cipf_buffer_ring *ring);
bool ka_cipf_buffer_ring_empty(const ka_cipf_buffer_ring *ring);
uint32_t ka_cipf_buffer_ring_depth(const ka_cipf_buffer_ring *ring);
uint32_t ka_cipf_buffer_ring_count(const ka_cipf_buffer_ring *ring);

ka_cipf_default_ring *default_ring_create(uint32_t depth, uint8_t overwrite);
void default_ring_destroy(void *state);
int32_t default_ring_push(void *state, ka_cipf_buffer *buffer);
int32_t default_ring_pop(void *state, ka_cipf_buffer **buffer);
bool default_ring_full(const void *state);
bool default_ring_empty(const void *state);
uint32_t default_ring_depth(const void *state);
uint32_t default_ring_count(const void *state);
