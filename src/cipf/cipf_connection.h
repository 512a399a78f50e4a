// Connections: a producer terminal of one stage joined to a consumer terminal of another, with the side that
// hosts the connection (holds its format and receives the buffers handed across).
#pragma once

#include <cstdint>

struct ka_cipf_terminal;

enum : uint32_t
{
    KA_CIPF_CONNECTION_SINK_HOSTS = 0,
    KA_CIPF_CONNECTION_SOURCE_HOSTS = 1,
};

struct ka_cipf_connection
{
    uint32_t host_flag;
    ka_cipf_terminal *source;
    ka_cipf_terminal *sink;
    uint32_t branch_index;
};

ka_cipf_connection *ka_cipf_connection_create();
ka_cipf_connection *ka_cipf_connection_create_init(ka_cipf_terminal *source, ka_cipf_terminal *sink,
                                                   uint32_t branch_index, uint32_t host_flag);
// Terminals that still record the connection forget it, so that none is left pointing at freed memory.
void ka_cipf_connection_destroy(ka_cipf_connection *connection);
