/*
 * Allocates connections, records them in the two terminals they join and clears those records
 * again when a connection goes. The create_init path stores both ends and then points each
 * terminal back at the connection; destroy undoes that link before freeing the memory. Neither
 * terminal is owned here, so both must still be alive when the connection is destroyed.
 */
#include "cipf/cipf_connection.h"

#include "cipf/cipf_log.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_memory.h"

namespace
{
const char kTag[] = "CIPF_CONNECTION[XOS]";

void forget(ka_cipf_terminal *terminal, const ka_cipf_connection *connection)
{
    // A terminal that has since been given another connection keeps that record.
    if (terminal != nullptr && terminal_base_get_connection(terminal) == connection)
        terminal_base_set_connection(terminal, nullptr);
}
} // namespace

ka_cipf_connection *ka_cipf_connection_create()
{
    cipf_log_entry(kTag, nullptr, __func__);
    return static_cast<ka_cipf_connection *>(
        ka_cipr_calloc(1, sizeof(ka_cipf_connection), __func__, __FILE__, __LINE__));
}

ka_cipf_connection *ka_cipf_connection_create_init(ka_cipf_terminal *source, ka_cipf_terminal *sink,
                                                   uint32_t branch_index, uint32_t host_flag)
{
    cipf_log_entry(kTag, nullptr, __func__);
    ka_cipf_connection *connection = ka_cipf_connection_create();
    if (connection == nullptr)
        return nullptr;
    connection->host_flag = host_flag;
    connection->source = source;
    connection->sink = sink;
    connection->branch_index = branch_index;
    // Back pointers are set last, so a failed allocation leaves both terminals as they were.
    terminal_base_set_connection(source, connection);
    terminal_base_set_connection(sink, connection);
    return connection;
}

void ka_cipf_connection_destroy(ka_cipf_connection *connection)
{
    cipf_log_entry(kTag, nullptr, __func__);
    if (connection == nullptr)
        return;
    forget(connection->source, connection);
    forget(connection->sink, connection);
    ka_cipr_free(connection, __func__);
}
