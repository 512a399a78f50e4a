#include "pgc/program_control_init_sections.h"

#include "psys/psys_bytes.h"

using namespace ka_qmz_bytes;

namespace
{

using D = ka_qmz_program_control_init_process_desc;
using S = ka_qmz_program_control_init_section_entry;

// The descriptor's sections-filled byte (byte 13 is cleared with it and stays 0).
constexpr size_t kFilled = offsetof(D, filled_count);

} // namespace

ka_qmz_program_control_init_section_entry ka_qmz_program_control_init_read_section(
    const ka_qmz_program_control_init_entry *entry)
{
    return entry == nullptr ? S{} : load<S>(entry, 0);
}

uint8_t ka_qmz_program_control_init_process_get_filled(const ka_qmz_program_control_init_process_desc *desc)
{
    return desc == nullptr ? 0 : load<uint8_t>(desc, kFilled);
}

void ka_qmz_program_control_init_reset_sections(ka_qmz_program_control_init_process_desc *desc, uint16_t base_offset)
{
    const uint16_t capacity = ka_qmz_program_control_init_process_get_capacity(desc);
    if (capacity == 0)
        return;
    for (uint32_t i = 0; i < capacity; ++i)
    {
        ka_qmz_program_control_init_entry *entry = ka_qmz_program_control_init_get_entry(desc, i);
        store<uint16_t>(entry, offsetof(S, size), 0);
        store<uint8_t>(entry, offsetof(S, mask), KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
        store<uint8_t>(entry, offsetof(S, terminal_id), 0);
    }
    store<uint16_t>(desc, kFilled, 0);
    KA_QMZ_STORE(uint16_t, desc, D, payload_offset, base_offset);
}

namespace
{

// Writes the target and size of the next entry and counts it; the mask and terminal-id bytes are the caller's.
// None when the list is full.
ka_qmz_program_control_init_entry *append(ka_qmz_program_control_init_process_desc *desc, uint16_t size, uint8_t kind,
                                          uint8_t device, uint8_t index, uint8_t part)
{
    const uint32_t filled = ka_qmz_program_control_init_process_get_filled(desc);
    if (filled >= ka_qmz_program_control_init_process_get_capacity(desc) ||
        filled >= KA_QMZ_PROGRAM_CONTROL_INIT_MAX_SECTIONS)
        return nullptr;
    ka_qmz_program_control_init_entry *entry = ka_qmz_program_control_init_get_entry(desc, filled);
    store<uint8_t>(entry, offsetof(S, kind), kind);
    store<uint8_t>(entry, offsetof(S, device), device);
    store<uint8_t>(entry, offsetof(S, index), index);
    store<uint8_t>(entry, offsetof(S, part), part);
    store<uint16_t>(entry, offsetof(S, size), size);
    store<uint8_t>(desc, kFilled, static_cast<uint8_t>(filled + 1));
    return entry;
}

} // namespace

int32_t ka_qmz_program_control_init_add_section_ex(ka_qmz_program_control_init_process_desc *desc, uint16_t size,
                                                   uint8_t kind, uint8_t device, uint8_t index, uint8_t part,
                                                   uint16_t mask_word)
{
    ka_qmz_program_control_init_entry *entry = append(desc, size, kind, device, index, part);
    if (entry == nullptr)
        return 1;
    store<uint16_t>(entry, offsetof(S, mask), static_cast<uint16_t>(mask_word & 0xFF));
    return 0;
}

// The mask and terminal id stay as the reset left them.
int32_t ka_qmz_program_control_init_add_section(ka_qmz_program_control_init_process_desc *desc, uint16_t size,
                                                uint8_t kind, uint8_t device, uint8_t index, uint8_t part)
{
    return append(desc, size, kind, device, index, part) == nullptr ? 1 : 0;
}

uint32_t ka_qmz_program_control_init_process_sections_total(ka_qmz_program_control_init_process_desc *desc)
{
    uint32_t total = 0;
    for (uint32_t i = 0; i < ka_qmz_program_control_init_process_get_capacity(desc); ++i)
        total += ka_qmz_program_control_init_read_section(ka_qmz_program_control_init_get_entry(desc, i)).size;
    return total;
}

void ka_qmz_program_control_init_cursor_init(ka_qmz_program_control_init_cursor *out,
                                             ka_qmz_program_control_init_process_desc *desc)
{
    if (out == nullptr)
        return;
    *out = {};
    if (desc == nullptr)
        return;
    out->entry = ka_qmz_program_control_init_get_entry(desc, 0);
    out->payload_offset = ka_qmz_program_control_init_process_get_base_offset(desc);
    out->sections_left = ka_qmz_program_control_init_process_get_capacity(desc);
}

uint32_t ka_qmz_program_control_init_get_section_size(const ka_qmz_program_control_init_cursor *cursor, uint32_t n)
{
    if (cursor == nullptr || cursor->entry == nullptr || n >= cursor->sections_left)
        return 0;
    return ka_qmz_program_control_init_read_section(cursor->entry + n).size;
}

uint32_t ka_qmz_program_control_init_sections_size(const ka_qmz_program_control_init_cursor *cursor, uint32_t n)
{
    if (cursor == nullptr)
        return 0;
    uint32_t offset = cursor->payload_offset;
    for (uint32_t i = 0; i < n && i < cursor->sections_left; ++i)
        offset += ka_qmz_program_control_init_get_section_size(cursor, i);
    return offset;
}

int32_t ka_qmz_program_control_init_cursor_take(ka_qmz_program_control_init_cursor *sub,
                                                ka_qmz_program_control_init_cursor *cursor, uint32_t n)
{
    if (sub != nullptr)
        *sub = {};
    if (sub == nullptr || cursor == nullptr || n > cursor->sections_left)
        return 1;
    const uint32_t end = ka_qmz_program_control_init_sections_size(cursor, n);
    if (end > KA_QMZ_PROGRAM_CONTROL_INIT_MAX_OFFSET)
        return 1;
    *sub = {cursor->entry, cursor->payload_offset, static_cast<uint16_t>(n)};
    if (cursor->entry != nullptr)
        cursor->entry += n;
    cursor->payload_offset = static_cast<uint16_t>(end);
    cursor->sections_left = static_cast<uint16_t>(cursor->sections_left - n);
    return 0;
}

int32_t ka_qmz_program_control_init_write_control_entry(ka_qmz_program_control_init_process_desc *desc, uint32_t i,
                                                        const ka_qmz_program_control_init_control_entry &entry)
{
    ka_qmz_program_control_init_section *slot = ka_qmz_program_control_init_process_get_control_entry(desc, i);
    if (slot == nullptr)
        return 1;
    store(slot, 0, entry);
    return 0;
}

ka_qmz_program_control_init_control_entry ka_qmz_program_control_init_read_control_entry(
    const ka_qmz_program_control_init_section *entry)
{
    return entry == nullptr ? ka_qmz_program_control_init_control_entry{}
                            : load<ka_qmz_program_control_init_control_entry>(entry, 0);
}
