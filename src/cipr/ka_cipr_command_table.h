// The host's own record of the PSYS commands it has queued, keyed by the command word the device echoes in the
// low half of a completion token. Whoever takes completions reaches the waiting stage through this table only:
// the device's completion records carry a token and its own reference, never anything the host calls or releases.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_cipr_event_map;

struct ka_cipr_queued_command
{
    uint64_t semaphore;    // the waiting stage's wait object (the command's issue id)
    uint64_t host_command; // the host object the completion moves on (the command's tail word)
    // Null for the host's own commands. A command an outside caller queued through the pass-through names the
    // caller's own map: its completion is filed there and nothing of the host is released for it.
    ka_cipr_event_map *owner = nullptr;
};

// Adds one queued command; false when it cannot be stored. A caller's command (owner set) whose word and wait
// object are already queued is refused, so a completion never has two owners to choose from.
bool ka_cipr_command_table_add(uint32_t command_word, const ka_cipr_queued_command *entry);
// Takes the command a completion token belongs to: among the commands of the token's command word, the host's own
// command whose wait object equals `hint` (the device's own note), else a caller's command with that wait object,
// else the host's oldest command of that word. A caller's command is matched only by its wait object. False for a
// token nobody queued.
bool ka_cipr_command_table_take(uint64_t token, uint64_t hint, ka_cipr_queued_command *entry);
// Drops a command the device will not complete (destroyed while queued, or refused at queue time).
void ka_cipr_command_table_remove(uint32_t command_word, uint64_t semaphore);
// Drops every command a caller queued with `owner`, before its map goes.
void ka_cipr_command_table_remove_owner(const ka_cipr_event_map *owner);
size_t ka_cipr_command_table_size();
void ka_cipr_command_table_clear();
