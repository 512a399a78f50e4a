/*
 * Keeps one process-wide table of queued commands, grouped by command word into queues that hold
 * their arrival order. An entry is appended when its command is queued, then copied out and erased
 * when its completion token arrives, or dropped by wait object or owner. Each operation holds the
 * table's mutex from lookup to change, so the queues and the running total stay in step. A word
 * whose last entry goes loses its queue as well.
 */
#include "cipr/ka_cipr_command_table.h"

#include <deque>
#include <iterator>
#include <mutex>
#include <new>
#include <unordered_map>

namespace
{
struct CommandTable
{
    std::mutex lock;
    std::unordered_map<uint32_t, std::deque<ka_cipr_queued_command>> commands;
    // Total entries over all queues, adjusted with each insert and erase so that asking for the
    // size needs no walk.
    size_t size = 0;
};

CommandTable &Table()
{
    static CommandTable table;
    return table;
}
} // namespace

bool ka_cipr_command_table_add(uint32_t command_word, const ka_cipr_queued_command *entry)
{
    if (entry == nullptr)
        return false;
    CommandTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    // A caller's command is compared with every entry of its word, the host's included. Host
    // commands skip this check, so two of them may share a wait object.
    if (entry->owner != nullptr)
    {
        const auto it = table.commands.find(command_word);
        if (it != table.commands.end())
            for (const ka_cipr_queued_command &queued : it->second)
                if (queued.semaphore == entry->semaphore)
                    return false;
    }
    try
    {
        table.commands[command_word].push_back(*entry);
    }
    catch (const std::bad_alloc &)
    {
        return false;
    }
    ++table.size;
    return true;
}

bool ka_cipr_command_table_take(uint64_t token, uint64_t hint, ka_cipr_queued_command *entry)
{
    if (entry == nullptr)
        return false;
    CommandTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.commands.find(static_cast<uint32_t>(token));
    // A failed push in the add can leave a word with an empty queue, hence the second test.
    if (it == table.commands.end() || it->second.empty())
        return false;
    std::deque<ka_cipr_queued_command> &queue = it->second;
    // With host 10, caller 20, host 30 queued, hint 30 takes the third, hint 20 the second, and
    // hint 99 the first. A caller match does not end the scan, since a host match further back
    // outranks it.
    auto chosen = queue.end(), callers = queue.end(), oldest = queue.end();
    for (auto candidate = queue.begin(); candidate != queue.end(); ++candidate)
    {
        const bool own = candidate->owner == nullptr;
        if (own && candidate->semaphore == hint)
        {
            chosen = candidate;
            break;
        }
        if (!own && candidate->semaphore == hint && callers == queue.end())
            callers = candidate;
        if (own && oldest == queue.end())
            oldest = candidate;
    }
    if (chosen == queue.end())
        chosen = callers != queue.end() ? callers : oldest;
    if (chosen == queue.end())
        return false;
    *entry = *chosen;
    queue.erase(chosen);
    if (queue.empty())
        table.commands.erase(it);
    --table.size;
    return true;
}

void ka_cipr_command_table_remove(uint32_t command_word, uint64_t semaphore)
{
    CommandTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.commands.find(command_word);
    if (it == table.commands.end())
        return;
    for (auto entry = it->second.begin(); entry != it->second.end(); ++entry)
        if (entry->semaphore == semaphore)
        {
            it->second.erase(entry);
            --table.size;
            break;
        }
    if (it->second.empty())
        table.commands.erase(it);
}

void ka_cipr_command_table_remove_owner(const ka_cipr_event_map *owner)
{
    // Null marks the host's own commands, so letting it through would drop all of them.
    if (owner == nullptr)
        return;
    CommandTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    for (auto it = table.commands.begin(); it != table.commands.end();)
    {
        std::deque<ka_cipr_queued_command> &queue = it->second;
        for (auto entry = queue.begin(); entry != queue.end();)
            if (entry->owner == owner)
            {
                entry = queue.erase(entry);
                --table.size;
            }
            else
                ++entry;
        it = queue.empty() ? table.commands.erase(it) : std::next(it);
    }
}

size_t ka_cipr_command_table_size()
{
    CommandTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    return table.size;
}

void ka_cipr_command_table_clear()
{
    CommandTable &table = Table();
    std::lock_guard<std::mutex> guard(table.lock);
    table.commands.clear();
    table.size = 0;
}
