// The host's own record of the PSYS commands it has queued, keyed by the command word the device echoes in the
// low half of a completion token. Whoever takes completions reaches the waiting stage through this table only:
// the device's completion records carry a token and its own reference, never anything the host calls or releases.
#pragma once

#include <cstddef>
#include <cstdint>

struct ka_cipr_queued_command
{
    uint64_t semaphore;    // the waiting stage's wait object (the command's issue id)
    uint64_t host_command; // the host object the completion moves on (the command's tail word)
};

// Adds one queued command; false when it cannot be stored.
bool ka_cipr_command_table_add(uint32_t command_word, const ka_cipr_queued_command *entry);
// Takes the oldest command queued under the token's command word, preferring one whose wait object equals `hint`
// (the device's own note, used only to choose among commands of one word). False for a token nobody queued.
bool ka_cipr_command_table_take(uint64_t token, uint64_t hint, ka_cipr_queued_command *entry);
// Drops a command the device will not complete (destroyed while queued, or refused at queue time).
void ka_cipr_command_table_remove(uint32_t command_word, uint64_t semaphore);
size_t ka_cipr_command_table_size();
void ka_cipr_command_table_clear();
