#include "pgc/program_control_init_walker.h"

#include "psys/psys_bytes.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"

#include <cstring>

using namespace ka_qmz_bytes;

namespace
{

using D = ka_qmz_program_control_init_process_desc;
using Walk = ka_qmz_program_control_init_walk;
using Module = ka_qmz_program_control_init_module;

bool present(uint32_t when, const Walk &walk)
{
    return (walk.flags & when) == when;
}

// Rows [first, end) that the walk's flags let in, each through its rule or as its literal.
template <typename Row, typename Sink, typename Literal>
void run_rows(const Row *rows, uint32_t first, uint32_t end, const Walk &walk, Sink &sink, Literal literal)
{
    for (uint32_t r = first; r < end && sink.status == 0; ++r)
    {
        const Row &row = rows[r];
        if (!present(row.when, walk))
            continue;
        if (row.rule != nullptr)
            row.rule(row, walk, sink);
        else
            literal(row);
    }
}

void run_section_rows(const Module &module, const Walk &walk, uint32_t first, uint32_t count,
                      ka_qmz_program_control_init_section_sink &sink)
{
    const uint32_t end = first + count < module.section_count ? first + count : module.section_count;
    run_rows(module.sections, first, end, walk, sink, [&](const ka_qmz_program_control_init_section_row &row) {
        ka_qmz_program_control_init_emit_section(sink, row.kind, row.device, row.index, row.part, row.size, row.mask);
    });
}

// Sections rows [first, first + count) stand for under this walk's flags.
uint32_t count_sections(const Module &module, const Walk &walk, uint32_t first, uint32_t count)
{
    ka_qmz_program_control_init_section_sink sink{};
    run_section_rows(module, walk, first, count, sink);
    return sink.count;
}

// The descriptor's section and control-entry lists must lie after the descriptor array and inside the terminal's
// record: the walker writes through them, and must not rewrite a descriptor while it walks.
bool lists_fit(const ka_qmz_terminal *terminal, D *desc)
{
    using T = ka_qmz_program_control_init_terminal;
    const uint64_t size = ka_qmz_terminal_get_size(terminal);
    const uint64_t lists = KA_QMZ_LOAD(uint16_t, terminal, T, process_desc_offset) +
                           16ull * KA_QMZ_LOAD(uint16_t, terminal, T, process_desc_count);
    const uint64_t at = static_cast<uint64_t>(bytes(desc) - bytes(terminal));
    const auto fits = [&](size_t offset_field, uint32_t count) {
        const uint64_t start = at + load<uint16_t>(desc, offset_field);
        return count == 0 || (start >= lists && start + 8ull * count <= size);
    };
    return fits(offsetof(D, entry_offset), ka_qmz_program_control_init_process_get_capacity(desc)) &&
           fits(offsetof(D, section_offset), ka_qmz_program_control_init_process_get_control_count(desc));
}

D *process_desc(ka_qmz_terminal *terminal, uint8_t program_index)
{
    D *desc = ka_qmz_program_control_init_get_process_desc(terminal, program_index);
    return desc != nullptr && lists_fit(terminal, desc) ? desc : nullptr;
}

struct choice
{
    const ka_qmz_program_control_init_group_row *row;
    bool listed;
    int32_t status;
};

// The first row of the program index whose format test passes. A program listed only with tests that all fail
// has an unsupported format; one that needs its control-entry list first fails with 1 when laid out without it.
choice choose(const ka_qmz_program_control_init_group &group, ka_qmz_process_group *process_group, uint8_t index,
              bool desc_without_controls)
{
    bool listed = false;
    for (uint32_t r = 0; r < group.row_count; ++r)
    {
        const ka_qmz_program_control_init_group_row &row = group.rows[r];
        if (row.program_index != index)
            continue;
        if (row.controls_first && desc_without_controls)
            return {nullptr, true, 1};
        listed = true;
        if (row.test.mask == 0 ||
            ka_qmz_program_control_init_format_matches(
                row.test, ka_qmz_program_control_init_get_terminal_format(process_group, row.test.terminal_id)))
            return {&row, true, 0};
    }
    return {nullptr, listed, listed ? -1 : 0};
}

bool program_index_of(ka_qmz_process_group *group, uint32_t k, uint8_t *index)
{
    const int32_t value = ka_qmz_process_get_program_index(ka_qmz_process_group_get_process(group, k));
    if (value < 0)
        return false;
    *index = static_cast<uint8_t>(value & 0xFF);
    return true;
}

Walk walk_of(ka_qmz_process_group *group, ka_qmz_terminal *terminal, ka_qmz_program_control_init_phase phase)
{
    Walk w{};
    w.group = group;
    w.terminal = terminal;
    w.phase = phase;
    return w;
}

struct entered
{
    D *desc;
    const Module *module;
    Walk walk;
    bool listed;
};

// What laying out and encoding do first for process k: its descriptor by program index (1 without one), a reset of
// its sections when laying out, the row of its program index (-1 for an unsupported format) and the module's
// prepare, on a walk that starts as base. out->module stays null for a process without a module.
int32_t enter_process(const ka_qmz_program_control_init_group &group, const Walk &base, uint32_t k,
                      uint16_t base_offset, entered *out)
{
    *out = {};
    ka_qmz_process_group *process_group = base.group;
    const ka_qmz_program_control_init_phase phase = base.phase;
    uint8_t index = 0;
    if (!program_index_of(process_group, k, &index))
        return 1;
    out->desc = process_desc(base.terminal, index);
    if (out->desc == nullptr)
        return 1;
    if (phase == KA_QMZ_PROGRAM_CONTROL_INIT_LAYOUT)
        ka_qmz_program_control_init_reset_sections(out->desc, base_offset);
    const choice c = choose(group, process_group, index,
                            phase == KA_QMZ_PROGRAM_CONTROL_INIT_LAYOUT &&
                                ka_qmz_program_control_init_process_get_control_entry(out->desc, 0) == nullptr);
    if (c.status != 0)
        return c.status;
    out->listed = c.listed;
    if (c.row == nullptr || c.row->module == nullptr)
        return 0;
    out->walk = base;
    out->walk.desc = out->desc;
    out->walk.args = c.row->args;
    out->walk.program_index = index;
    if (c.row->module->prepare != nullptr)
    {
        const int32_t status = c.row->module->prepare(out->walk);
        if (status != 0)
            return status;
    }
    out->module = c.row->module;
    return 0;
}

} // namespace

void ka_qmz_program_control_init_emit_section(ka_qmz_program_control_init_section_sink &sink, uint8_t kind,
                                              uint8_t device, uint8_t index, uint8_t part, uint32_t size,
                                              uint16_t mask_word)
{
    if (sink.status != 0)
        return;
    if (size > 0xFFFF)
    {
        sink.status = 1;
        return;
    }
    if ((mask_word & 0xFF) == 0)
        mask_word = KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK;
    if (sink.desc != nullptr)
    {
        sink.status = ka_qmz_program_control_init_add_section_ex(sink.desc, static_cast<uint16_t>(size), kind, device,
                                                                 index, part, mask_word);
        if (sink.status != 0)
            return;
    }
    ++sink.count;
    sink.total += size;
}

void ka_qmz_program_control_init_emit_control(ka_qmz_program_control_init_control_sink &sink,
                                              const ka_qmz_program_control_init_control_entry &entry)
{
    if (sink.status != 0)
        return;
    sink.status = ka_qmz_program_control_init_write_control_entry(sink.desc, sink.count, entry);
    if (sink.status == 0)
        ++sink.count;
}

bool ka_qmz_program_control_init_format_matches(const ka_qmz_program_control_init_format_test &test, uint32_t format)
{
    const uint32_t bit = format - test.base;
    return format >= test.base && bit < 64 && ((test.mask >> bit) & 1) != 0;
}

int32_t ka_qmz_program_control_init_module_add_sections(const Module &module, const Walk &walk, uint32_t *total)
{
    if (walk.desc == nullptr || total == nullptr)
        return 1;
    ka_qmz_program_control_init_section_sink sink{walk.desc, 0, 0, 0};
    run_section_rows(module, walk, 0, module.section_count, sink);
    if (sink.status != 0)
        return sink.status;
    *total = sink.total;
    return 0;
}

uint32_t ka_qmz_program_control_init_module_payload_size(const Module &module, const Walk &walk)
{
    ka_qmz_program_control_init_section_sink sink{};
    run_section_rows(module, walk, 0, module.section_count, sink);
    return sink.total;
}

uint32_t ka_qmz_program_control_init_module_section_count(const Module &module, const Walk &walk)
{
    return count_sections(module, walk, 0, module.section_count);
}

int32_t ka_qmz_program_control_init_module_control_entries(const Module &module, const Walk &walk)
{
    ka_qmz_program_control_init_control_sink sink{walk.desc, 0, 0};
    run_rows(module.controls, 0, module.control_count, walk, sink,
             [&](const ka_qmz_program_control_init_control_row &row) {
                 ka_qmz_program_control_init_emit_control(sink, row.entry);
             });
    return sink.status;
}

int32_t ka_qmz_program_control_init_module_encode(const Module &module, Walk &walk,
                                                  ka_qmz_program_control_init_cursor *cursor)
{
    if (cursor == nullptr)
        return 1;
    uint32_t row = 0;
    for (uint32_t s = 0; s < module.step_count; ++s)
    {
        const ka_qmz_program_control_init_encode_step &step = module.steps[s];
        if (step.first_row < row || step.first_row + step.row_count > module.section_count || step.encode == nullptr)
            return 1;
        ka_qmz_program_control_init_cursor skipped{}, sub{};
        if (ka_qmz_program_control_init_cursor_take(&skipped, cursor,
                                                    count_sections(module, walk, row, step.first_row - row)) != 0 ||
            ka_qmz_program_control_init_cursor_take(&sub, cursor,
                                                    count_sections(module, walk, step.first_row, step.row_count)) != 0)
            return 1;
        if (walk.fragment_block != nullptr &&
            ka_qmz_program_control_init_sections_size(&sub, sub.sections_left) > walk.block_size)
            return 1;
        const int32_t status = step.encode(walk, sub);
        if (status != 0)
            return status;
        row = step.first_row + step.row_count;
    }
    return 0;
}

int32_t ka_qmz_program_control_init_group_init_sections(const ka_qmz_program_control_init_group &group,
                                                        ka_qmz_process_group *process_group, ka_qmz_terminal *terminal,
                                                        uint32_t *total)
{
    if (process_group == nullptr || terminal == nullptr || total == nullptr)
        return 1;
    const uint32_t processes = ka_qmz_process_group_get_process_count(process_group);
    const Walk base = walk_of(process_group, terminal, KA_QMZ_PROGRAM_CONTROL_INIT_LAYOUT);
    uint32_t running = 0;
    for (uint32_t k = 0; k < processes; ++k)
    {
        entered e{};
        const int32_t entry = enter_process(group, base, k, static_cast<uint16_t>(running), &e);
        if (entry != 0)
            return entry;
        if (e.module == nullptr)
            continue;
        const Module &module = *e.module;
        D *desc = e.desc;
        const Walk &w = e.walk;
        if (module.info_phase == KA_QMZ_PROGRAM_CONTROL_INIT_INFO_LAYOUT)
            ka_qmz_program_control_init_process_set_info(desc, module.device_id, module.attribute);
        uint32_t size = 0;
        const int32_t status = ka_qmz_program_control_init_module_add_sections(module, w, &size);
        if (status != 0)
            return status;
        // Base offsets and cursor offsets are 16 bits wide: a longer layout would wrap onto its own start.
        running += size;
        if (running > KA_QMZ_PROGRAM_CONTROL_INIT_MAX_OFFSET)
            return 1;
        if (module.control_count != 0)
        {
            if (ka_qmz_program_control_init_process_get_control_entry(desc, 0) == nullptr)
                return 1;
            const int32_t entries = ka_qmz_program_control_init_module_control_entries(module, w);
            if (entries != 0)
                return entries;
        }
    }
    *total = running;
    return 0;
}

int32_t ka_qmz_program_control_init_group_get_size(const ka_qmz_program_control_init_group &group,
                                                   ka_qmz_process_group *process_group, uint32_t *size)
{
    if (process_group == nullptr || size == nullptr)
        return 1;
    const uint32_t processes = ka_qmz_process_group_get_process_count(process_group);
    uint64_t sum = 0;
    int32_t status = 0;
    for (uint32_t k = 0; k < processes; ++k)
    {
        uint8_t index = 0;
        if (!program_index_of(process_group, k, &index))
            continue;
        const choice c = choose(group, process_group, index, false);
        if (!c.listed && group.unlisted_program_fails_size)
            status = 1;
        if (c.row == nullptr || c.row->module == nullptr)
            continue;
        Walk w = walk_of(process_group, nullptr, KA_QMZ_PROGRAM_CONTROL_INIT_SIZE);
        w.args = c.row->args;
        w.program_index = index;
        if (c.row->module->prepare != nullptr)
            (void)c.row->module->prepare(w);
        sum += ka_qmz_program_control_init_module_payload_size(*c.row->module, w);
    }
    *size = sum > UINT32_MAX ? UINT32_MAX : static_cast<uint32_t>(sum);
    return status;
}

uint8_t ka_qmz_program_control_init_carry_mode(const ka_qmz_program_control_init_walk &walk, bool packed)
{
    if (walk.mode == nullptr)
        return packed ? 3 : 0;
    if (packed)
        *walk.mode = 3;
    return *walk.mode;
}

int32_t ka_qmz_program_control_init_group_encode_fragment(const ka_qmz_program_control_init_group &group,
                                                          ka_qmz_process_group *process_group, const void *user_params,
                                                          void *fragment_block, uint16_t fragment)
{
    if (process_group == nullptr || fragment_block == nullptr)
        return 1;
    ka_qmz_terminal *terminal =
        ka_qmz_process_group_find_terminal(process_group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
    if (terminal == nullptr)
        return 1;
    if (group.before_fragment != nullptr)
    {
        const int32_t status = group.before_fragment(process_group, user_params, fragment);
        if (status != 0)
            return status;
    }
    // Sections a skipped process or an unwritten step leaves must not reach the firmware with old bytes.
    uint32_t layout = 0;
    (void)ka_qmz_program_control_init_group_get_size(group, process_group, &layout);
    const uint32_t stride =
        KA_QMZ_LOAD(uint32_t, terminal, ka_qmz_program_control_init_terminal, fragment_payload_size);
    const uint32_t block_size = layout < stride ? layout : stride;
    std::memset(fragment_block, 0, block_size);

    Walk base = walk_of(process_group, terminal, KA_QMZ_PROGRAM_CONTROL_INIT_ENCODE);
    base.user_params = user_params;
    base.fragment_block = static_cast<uint8_t *>(fragment_block);
    base.block_size = block_size;
    base.fragment = fragment;
    uint8_t mode = 0;
    base.mode = &mode;
    const uint32_t processes = ka_qmz_process_group_get_process_count(process_group);
    int32_t so_far = 0;
    for (uint32_t k = 0; k < processes; ++k)
    {
        entered e{};
        const int32_t entry = enter_process(group, base, k, 0, &e);
        if (entry != 0)
            return entry;
        if (!e.listed && group.unlisted_program_fails_size)
            so_far = 1;
        if (e.module == nullptr)
            continue;
        const Module &module = *e.module;
        D *desc = e.desc;
        Walk &w = e.walk;
        ka_qmz_program_control_init_cursor cursor{};
        ka_qmz_program_control_init_cursor_init(&cursor, desc);
        const int32_t status = ka_qmz_program_control_init_module_encode(module, w, &cursor);
        if (status == KA_QMZ_PROGRAM_CONTROL_INIT_END_FRAGMENT)
            return 0;
        if (status == KA_QMZ_PROGRAM_CONTROL_INIT_END_FRAGMENT_SO_FAR)
            return so_far;
        if (status != 0)
            return status;
        if (module.info_phase == KA_QMZ_PROGRAM_CONTROL_INIT_INFO_ENCODE)
            ka_qmz_program_control_init_process_set_info(desc, module.device_id, module.attribute);
    }
    return 0;
}
