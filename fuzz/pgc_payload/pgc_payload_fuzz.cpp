// The program-control walkers and lookups over any user-parameter block and any program-control-init terminal:
// a clear status, never a read or write outside the records, the payload or the data area.
//
// Input: u8 fragment count, u8 format flags, u16 block length, the block's bytes, u16 terminal length, bytes laid
// over the terminals from their byte 16 on (the program-control-init terminal's from byte 32), and the data area.
#include "pgc/program_control_init_handlers.h"
#include "pgc/program_control_init_lookups.h"
#include "pgc/program_control_init_user_params.h"
#include "pgc/program_control_init_walker.h"
#include "psys/psys_bytes.h"
#include "psys/psys_manifest_builder.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

// Carried both by the manifest make_group builds and by the first row of kTable; the two must
// agree for the group to be served by the handlers of kGroup.
constexpr uint32_t kGroupId = 250;

// The furthest a block's header can point: its kernel table, then a section table per kernel.
constexpr size_t kBlockReach = 24 + 2 * (0xFFFF + 8 * 0xFFFF) + 64;

// Consumes the input front to back. Running out is not an error: the numeric reads give zero and
// take gives a shorter run, so any input length yields a complete set of parameters.
struct reader
{
    const uint8_t *at;
    size_t left;
    uint8_t u8()
    {
        if (left == 0)
            return 0;
        --left;
        return *at++;
    }
    uint16_t u16()
    {
        return static_cast<uint16_t>(u8() | u8() << 8);
    }
    // Returns a pointer into the input itself, not a copy, and puts the length really available in
    // got. With n = 100 and 30 bytes left, got is 30 and nothing remains; callers must use got,
    // never n.
    const uint8_t *take(size_t n, size_t *got)
    {
        *got = std::min(n, left);
        const uint8_t *p = at;
        at += *got;
        left -= *got;
        return p;
    }
};

// A module whose rows depend on the terminal it reads and whose steps read the block.
int32_t prepare(ka_qmz_program_control_init_walk &walk)
{
    ka_qmz_program_control_init_frame_desc frame{};
    // The walk's fragment is used in the encode phase alone; the other phases describe fragment 0.
    const uint32_t fragment = walk.phase == KA_QMZ_PROGRAM_CONTROL_INIT_ENCODE ? walk.fragment : 0;
    if (ka_qmz_program_control_init_fill_frame_desc(&frame, walk.group, walk.program_index, fragment) != 0)
        return -1;
    // Flags and values[0] come from the frame description, so bytes laid over a terminal can
    // change which rows apply and how many sections planes emits.
    walk.flags = frame.format_bytes[2] & 1;
    // Keeps the count in 0 to 4 whatever the terminal says: a plane count of 7 becomes 2, and 5
    // becomes 0, which makes planes emit nothing.
    walk.values[0] = frame.plane_count % 5;
    return 0;
}

// Expands one table row into values[0] sections that differ only in their index j. A count of 3
// gives indices 0, 1 and 2.
void planes(const ka_qmz_program_control_init_section_row &row, const ka_qmz_program_control_init_walk &walk,
            ka_qmz_program_control_init_section_sink &sink)
{
    for (uint32_t j = 0; j < walk.values[0]; ++j)
        ka_qmz_program_control_init_emit_section(sink, row.kind, row.device, static_cast<uint8_t>(j), row.part,
                                                 row.size, row.mask);
}

// Puts the same count that planes loops over into the control entry. The row is constant and
// shared by every walk, so the value is changed in a local copy.
void plane_entry(const ka_qmz_program_control_init_control_row &row, const ka_qmz_program_control_init_walk &walk,
                 ka_qmz_program_control_init_control_sink &sink)
{
    ka_qmz_program_control_init_control_entry e = row.entry;
    e.value = static_cast<uint16_t>(walk.values[0]);
    ka_qmz_program_control_init_emit_control(sink, e);
}

// Fills the sections of one step from the user records, using the program index as the record key
// and the section's position n within the step as the section number. Offsets are taken from the
// start of sub, which is not advanced.
int32_t write_records(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    for (uint32_t n = 0; n < sub.sections_left; ++n)
    {
        uint8_t *out = walk.fragment_block + ka_qmz_program_control_init_sections_size(&sub, n);
        const uint32_t room = ka_qmz_program_control_init_get_section_size(&sub, n);
        uint32_t size = 0;
        const void *record =
            ka_qmz_program_control_init_find_entry(walk.user_params, walk.program_index, n, walk.fragment, &size);
        // With no record for the first section the fragment ends here; with a later one missing
        // the step returns 1, and the sections before it have already been written.
        if (record == nullptr)
            return n == 0 ? KA_QMZ_PROGRAM_CONTROL_INIT_END_FRAGMENT : 1;
        // Record length comes from the input and room from the descriptor, so the smaller one
        // bounds the copy: a 24-byte record in an 8-byte section writes 8 bytes.
        std::memcpy(out, record, std::min(size, room));
        uint16_t fields[10];
        // When the record also converts as a fragment record, the converted fields, at most 20
        // bytes, replace the start of the raw copy, again cut to the room.
        if (ka_qmz_program_control_init_copy_fragment_record(record, size, fields, 0) == 0)
            std::memcpy(out, fields, std::min<uint32_t>(sizeof(fields), room));
    }
    return 0;
}

// The third row hands its emission to planes, so the number of sections is not fixed by this table
// but follows the frame's plane count.
const ka_qmz_program_control_init_section_row kSections[] = {
    {2, 0, 0, 0, 8}, {2, 0, 0, 1, 24, 7, 1}, {7, 1, 0, 0, 56, 7, 0, planes}, {6, 2, 3, 8, 12}};
const ka_qmz_program_control_init_control_row kControls[] = {{{2, 0, 0, 0, 0, 7, 1}, 0, plane_entry},
                                                             {{18, 0, 0, 0, 0, 0, 0}, 1}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 2, write_records}, {2, 2, write_records}};
// The numbers after the three tables are their row counts and have to change with them.
const ka_qmz_program_control_init_module kModule = {
    kSections, 4, kControls, 2, kSteps, 2, prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_ENCODE, 2, 0x700};
// All three rows lead to the same module and differ in their selection values.
const ka_qmz_program_control_init_group_row kRows[] = {
    {0, {}, &kModule}, {1, {0x800A00000000001ull, 1, 5}, &kModule}, {1, {1ull << 3, 1, 0}, &kModule}};
constexpr ka_qmz_program_control_init_group kGroup = {kRows, 3, false, nullptr};
using handlers = ka_qmz_program_control_init_group_handlers<kGroup>;
// The closing row of zeros and nulls is included in the count of 2 given when the table is
// installed.
const ka_qmz_program_control_init_handler kTable[] = {
    {kGroupId, 0, handlers::init_sections, handlers::encode_fragment, handlers::get_size},
    {0, 0, nullptr, nullptr, nullptr}};

// Two programs over data terminals 0 and 1, a spatial terminal and the program-control-init terminal.
struct group_image
{
    // The process group lives inside memory, so pointers to it or its terminals last only as long
    // as this image and must not outlive a reassignment of the vector.
    std::vector<uint8_t> manifest, block, memory;
};

// Builds a valid group in dependency order: manifest, parameter block, then process group. Returns
// false if the manifest or the group memory comes out empty or creation fails, and the caller then
// skips the walk.
bool make_group(uint16_t fragments, uint8_t format_flags, group_image *image)
{
    ka_qmz_manifest_description d;
    d.program_group_id = kGroupId;
    for (uint32_t p = 0; p < 2; ++p)
    {
        ka_qmz_manifest_builder_program program;
        program.kernels = {p};
        // Index 3 is the program-control-init terminal, which is pushed last, after data terminals
        // 0 and 1 and the spatial terminal 2. Reordering the pushes below breaks this index and
        // the formats array.
        program.terminal_dependencies = {3};
        program.control_init_entries = 8;
        program.control_init_sections = 2;
        d.programs.push_back(program);
    }
    for (uint32_t t = 0; t < 2; ++t)
    {
        ka_qmz_manifest_builder_terminal data;
        data.type = t == 0 ? KA_QMZ_TERMINAL_TYPE_DATA_IN : KA_QMZ_TERMINAL_TYPE_DATA_OUT;
        data.kernels = {t};
        data.format_bitmap = ~0ull;
        data.min_fragment_size = {1, 1};
        data.max_fragment_size = {8192, 8192};
        d.terminals.push_back(data);
    }
    ka_qmz_manifest_builder_terminal spatial;
    spatial.type = KA_QMZ_TERMINAL_TYPE_PARAM_SPATIAL_IN;
    spatial.kernel_id = 1;
    spatial.wide_sections = {64, 32};
    d.terminals.push_back(spatial);
    ka_qmz_manifest_builder_terminal control;
    control.type = KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT;
    d.terminals.push_back(control);
    image->manifest = ka_qmz_manifest_build(d);
    if (image->manifest.empty())
        return false;
    const auto *manifest = reinterpret_cast<const ka_qmz_program_group_manifest *>(image->manifest.data());
    // Bit 4 of the flags wins over bit 2 for the output format: 0x14 gives 47, 0x04 gives 3 and
    // 0x00 gives 64.
    const uint32_t formats[4] = {5, format_flags & 16 ? 47u : (format_flags & 4 ? 3u : 64u), 0, 0};
    image->block.assign(ka_qmz_program_group_param_get_size(2, 4, fragments), 0);
    auto *block = reinterpret_cast<ka_qmz_program_group_param *>(image->block.data());
    ka_qmz_program_group_param_init(block, 2, 4, fragments, formats);
    ka_qmz_kernel_bitmap enabled{};
    enabled = ka_qmz_kernel_bitmap_set(ka_qmz_kernel_bitmap_set(enabled, 0), 1);
    ka_qmz_program_group_param_set_kernel_bitmap(block, enabled);
    for (uint32_t t = 0; t < 2; ++t)
        ka_qmz_terminal_param_set_frame_size(ka_qmz_program_group_param_get_terminal_param(block, t), 640, 480);
    image->memory.assign(ka_qmz_process_group_compute_size(manifest, block), 0);
    if (image->memory.empty())
        return false;
    ka_qmz_process_group *group = ka_qmz_process_group_create(image->memory.data(), manifest, block);
    if (group == nullptr)
        return false;
    // Flag bit 0 goes to the input terminal and bit 1 to the output terminal.
    for (uint32_t t = 0; t < 2; ++t)
        KA_QMZ_STORE(uint8_t, ka_qmz_process_group_get_terminal_by_manifest_index(group, t), ka_qmz_data_terminal,
                     frame_descriptor.backend_attribute, (format_flags >> t) & 1);
    return true;
}

// One zeroed area, over a megabyte long, is kept for all runs instead of being allocated for each
// input. Whoever writes to it must zero it again.
uint8_t *block_area()
{
    static std::vector<uint8_t> area(kBlockReach, 0);
    return area.data();
}

void lookups(const void *block, ka_qmz_process_group *group)
{
    // The kernel count at byte 14 is input and may be as high as 65535; four kernels are enough
    // and keep a run short.
    const uint32_t kernels = std::min<uint32_t>(ka_qmz_bytes::load<uint16_t>(block, 14), 4);
    for (uint32_t k = 0; k < kernels; ++k)
    {
        // Taking the key from the block itself lets the search below match a kernel that is
        // present, rather than miss on nearly every input.
        const uint32_t key = ka_qmz_bytes::load<uint32_t>(ka_qmz_program_control_init_user_params_kernel(block, k), 0);
        for (uint32_t s = 0; s < 3; ++s)
            for (uint32_t f = 0; f < 3; ++f)
            {
                uint32_t size = 0;
                const uint8_t *r =
                    static_cast<const uint8_t *>(ka_qmz_program_control_init_find_entry(block, key, s, f, &size));
                // Volatile keeps the compiler from dropping the reads, which are the point: they
                // touch the returned record at steps of 61 bytes, so a 130-byte record is read at
                // 0, 61 and 122.
                volatile uint8_t sink = 0;
                for (uint32_t i = 0; r != nullptr && i < size; i += 61)
                    sink = sink + r[i];
                uint16_t w = 0, h = 0;
                ka_qmz_program_control_init_get_fragment_dims(&w, &h, block, key, s, f);
            }
    }
    (void)ka_qmz_program_control_init_user_params_size(
        static_cast<const ka_qmz_program_control_init_user_params *>(block));
    // The group has two programs and four terminals, so the ids run past both on purpose. Statuses
    // are ignored because a refusal is as good an answer as success.
    for (uint32_t id = 0; id < 5; ++id)
    {
        ka_qmz_program_control_init_frame_desc frame{};
        ka_qmz_program_control_init_terminal_desc desc{};
        ka_qmz_program_control_init_dims dims{};
        (void)ka_qmz_program_control_init_fill_frame_desc(&frame, group, id, id % 3);
        (void)ka_qmz_program_control_init_fill_terminal_desc(&desc, group, id, 1 + id % 4,
                                                             static_cast<uint16_t>(id % 3));
        (void)ka_qmz_program_control_init_get_terminal_dims(&dims, group, id);
        (void)ka_qmz_program_control_init_get_terminal_format(group, id);
    }
}

// Walks every descriptor with a cursor as an encoder would.
void cursors(ka_qmz_terminal *terminal)
{
    // Byte 38 lies in the part of the terminal the input may overwrite, hence the separate limit
    // of four descriptors.
    const uint16_t count = ka_qmz_bytes::load<uint16_t>(terminal, 38);
    for (uint32_t p = 0; p < count && p < 4; ++p)
    {
        ka_qmz_program_control_init_process_desc *desc = ka_qmz_program_control_init_get_process_desc(terminal, p);
        if (desc == nullptr)
            continue;
        // Only lists inside the terminal are walked, as the walker requires.
        const uint8_t *end = reinterpret_cast<const uint8_t *>(terminal) + ka_qmz_terminal_get_size(terminal);
        const uint16_t capacity = ka_qmz_program_control_init_process_get_capacity(desc);
        const auto *last = reinterpret_cast<const uint8_t *>(ka_qmz_program_control_init_get_entry(desc, capacity - 1));
        if (capacity == 0 || last == nullptr || last + 8 > end || last < reinterpret_cast<const uint8_t *>(desc))
            continue;
        ka_qmz_program_control_init_cursor cursor{}, sub{};
        ka_qmz_program_control_init_cursor_init(&cursor, desc);
        // Sections are taken two at a time. An empty take also ends the loop, since a successful
        // take that yields nothing would otherwise repeat. Asking for the size of three sections
        // deliberately exceeds the two requested.
        while (ka_qmz_program_control_init_cursor_take(&sub, &cursor, 2) == 0 && sub.sections_left != 0)
            (void)ka_qmz_program_control_init_sections_size(&sub, 3);
        (void)ka_qmz_program_control_init_process_sections_total(desc);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    reader in{data, size};
    const auto fragments = static_cast<uint16_t>(1 + in.u8() % 3);
    const uint8_t flags = in.u8();
    size_t block_len = 0, terminal_len = 0;
    // The length argument is evaluated before take runs, so its two bytes are already consumed
    // when the run of bytes starts.
    const uint8_t *block_bytes = in.take(in.u16(), &block_len);
    const uint8_t *terminal_bytes = in.take(in.u16(), &terminal_len);
    std::vector<uint8_t> area(in.left);
    if (in.left != 0)
        std::memcpy(area.data(), in.at, in.left); // exactly the data area, so a read past it is caught

    uint8_t *block = block_area();
    if (block_len != 0)
        std::memcpy(block, block_bytes, block_len);
    if (block_len >= 12)
    {
        // The header's pointer and size are input bytes, so the pointer is replaced by the real
        // data area and the size is cut to it: a claimed 500 with 40 bytes left becomes 40, while
        // a smaller claim stands.
        auto header = ka_qmz_bytes::load<ka_qmz_program_control_init_user_params>(block, 0);
        header.data = area.empty() ? 0 : reinterpret_cast<uintptr_t>(area.data());
        header.data_size = std::min<uint32_t>(header.data_size, static_cast<uint32_t>(area.size()));
        ka_qmz_bytes::store(block, 0, header);
    }

    group_image image;
    if (make_group(fragments, flags, &image))
    {
        // Has to precede setup, which would otherwise not find the handlers for this group id.
        ka_qmz_program_control_init_set_handler_table(kTable, 2);
        auto *group = reinterpret_cast<ka_qmz_process_group *>(image.memory.data());
        ka_qmz_terminal *control = ka_qmz_process_group_find_terminal(group, KA_QMZ_TERMINAL_TYPE_PROGRAM_CONTROL_INIT);
        // Either the terminal as the layer made it, or with the input laid over it.
        if ((flags & 8) != 0 && terminal_len != 0)
        {
            // Every terminal receives the same bytes from their beginning; they are not shared out
            // in sequence. For the control terminal, bytes 6 and 7 of the run land at 38, the
            // count that cursors reads.
            for (uint32_t t = 0; t < ka_qmz_process_group_get_terminal_count(group); ++t)
            {
                ka_qmz_terminal *terminal = ka_qmz_process_group_get_terminal(group, t);
                const size_t from = terminal == control ? 32 : 16;
                // The comparison comes first because the sizes are unsigned: a terminal shorter
                // than its kept part would otherwise give a huge room.
                const size_t room =
                    ka_qmz_terminal_get_size(terminal) > from ? ka_qmz_terminal_get_size(terminal) - from : 0;
                std::memcpy(reinterpret_cast<uint8_t *>(terminal) + from, terminal_bytes, std::min(room, terminal_len));
            }
        }
        // Runs before setup and does not depend on it, so the lookups are exercised even for
        // terminals that setup refuses.
        lookups(block, group);
        if (ka_qmz_program_control_init_setup(group, control) == 0)
        {
            uint32_t payload_size = 0;
            // An overlaid terminal can ask for a very large payload; from 1 MiB up the encode is
            // skipped rather than allocated.
            if (ka_qmz_program_control_init_payload_size(group, &payload_size) == 0 && payload_size < (1u << 20))
            {
                // Sized exactly to the reported payload, so a write beyond it leaves the heap
                // block and is caught.
                std::vector<uint8_t> payload(payload_size);
                (void)ka_qmz_program_control_init_encode_fragments(group, block, payload.data());
            }
        }
        // Also runs when setup has failed, and then walks the descriptors in whatever state they
        // were left.
        cursors(control);
        ka_qmz_program_control_init_register_handlers();
    }
    // Restores the zeros that block_area promises. Without it a shorter block in the next run
    // would be followed by leftovers of this one, and a result would depend on earlier inputs. A
    // return added above must not bypass this.
    std::memset(block, 0, block_len);
    return 0;
}
