/*
 * Gives the small device modules their common ground: row rules that expand one table row into
 * sections or control entries, register addresses, and short wrappers that run a module through
 * the walker. The wrappers build a zeroed walk, fill in what the phase needs and hand it to the
 * module, so a rule sees an empty group and fragment 0 while laying out or sizing. The encoding
 * helpers share a pair of cursors: sections are taken from the caller's cursor into a sub-cursor,
 * and addresses are then worked out from that sub-cursor. Sections must therefore be taken in the
 * order in which they were appended.
 */
#include "pgc/program_control_init_devices.h"

#include "pgc/program_control_init_channels.h"

#include <array>

int32_t ka_qmz_program_control_init_emit_into(ka_qmz_program_control_init_process_desc *desc,
                                              ka_qmz_program_control_init_device_emitter emit, uint8_t device)
{
    // The status starts at 1 without a descriptor, yet the emitter still runs, so an emitter has
    // to cope with a sink whose descriptor is null.
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, desc == nullptr ? 1 : 0};
    emit(sink, device);
    return sink.status;
}

uint32_t ka_qmz_program_control_init_emitted_size(ka_qmz_program_control_init_device_emitter emit)
{
    // A zeroed sink has no descriptor, so the emitter only adds to the total. It runs for device
    // 0, which makes the result valid for another device only if the sizes do not depend on the
    // device number.
    ka_qmz_program_control_init_section_sink sink{};
    emit(sink, 0);
    return sink.total;
}

int32_t ka_qmz_program_control_init_require_args(ka_qmz_program_control_init_walk &walk)
{
    return walk.args == nullptr ? 1 : 0;
}

void ka_qmz_program_control_init_channel_block_rule(const ka_qmz_program_control_init_section_row &row,
                                                    const ka_qmz_program_control_init_walk &,
                                                    ka_qmz_program_control_init_section_sink &sink)
{
    // The row's fields are reused here: device carries the channel-block kind, while part and
    // index carry the block's extent instead of one section's position.
    const ka_qmz_program_control_init_channel_block block{4, row.device, row.part, row.index};
    // A mask of 0 in the row means "not given" and selects the default mask, so a row cannot ask
    // for an empty mask.
    ka_qmz_program_control_init_emit_channel_block(sink, block,
                                                   row.mask != 0 ? row.mask : KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
}

void ka_qmz_program_control_init_bank_block_rule(const ka_qmz_program_control_init_section_row &row,
                                                 const ka_qmz_program_control_init_walk &,
                                                 ka_qmz_program_control_init_section_sink &sink)
{
    // The index field is the first bank entry and part is the entry count, passed on in that
    // order.
    ka_qmz_program_control_init_emit_bank_sections(sink, row.device, row.index, row.part);
}

void ka_qmz_program_control_init_terminal_control_rule(const ka_qmz_program_control_init_control_row &row,
                                                       const ka_qmz_program_control_init_walk &walk,
                                                       ka_qmz_program_control_init_control_sink &sink)
{
    // The row is a shared constant, so the terminal id is patched into a copy. The cast reads the
    // start of the argument record, which is why a module using this rule must begin its record
    // with the terminal id. Without arguments the id written in the row stands.
    ka_qmz_program_control_init_control_entry entry = row.entry;
    if (walk.args != nullptr)
        entry.terminal_id = static_cast<const ka_qmz_program_control_init_device_args *>(walk.args)->terminal_id;
    ka_qmz_program_control_init_emit_control(sink, entry);
}

uint32_t ka_qmz_program_control_init_channel_device_address(int32_t block_kind, uint32_t channel)
{
    return ka_qmz_program_control_init_port_register(
        ka_qmz_program_control_init_channel_block_dma_kind(block_kind),
        ka_qmz_program_control_init_channel_block_port(block_kind, channel), 0);
}

namespace
{

// The control block's registers 0 to 8; its table goes on past the registers the encoders name.
constexpr uint32_t kControlOffsets[] = {0, 4, 8, 0xc, 0x10, 0x14, 0x24, 0x28, 0x2c};
// The count is taken from the table, so a new offset widens the valid range by itself. The offsets
// are not evenly spaced: register 5 is at 0x3300014, but register 6 is at 0x3300024.
constexpr ka_qmz_program_control_init_register_block kControlBlock{0, 0x3300000, 0, kControlOffsets,
                                                                   sizeof kControlOffsets / sizeof kControlOffsets[0]};

constexpr uint32_t kPlaneControlRegisters = 24;
// Built at compile time and kept as a named constant, because the block below stores a pointer
// into it. The last entry is 4 * 23 = 0x5c, which puts register 23 at 0x328005c.
constexpr auto kPlaneControlOffsets = [] {
    std::array<uint32_t, kPlaneControlRegisters> offsets{};
    for (uint32_t k = 0; k < kPlaneControlRegisters; ++k)
        offsets[k] = 4 * k;
    return offsets;
}();
constexpr ka_qmz_program_control_init_register_block kPlaneControlBlock{0, 0x3280000, 0, kPlaneControlOffsets.data(),
                                                                        kPlaneControlRegisters};

} // namespace

uint32_t ka_qmz_program_control_init_block_register(const ka_qmz_program_control_init_register_block &block, uint32_t k)
{
    // 0 doubles as the "no such register" answer, for a block without a table as well as for an
    // index past its end. Register 9 of the control block, for example, gives 0 and not a
    // neighbouring address.
    return block.offsets != nullptr && k < block.offset_count ? block.base + block.offsets[k] : 0;
}

uint32_t ka_qmz_program_control_init_get_device_address(uint32_t k)
{
    return ka_qmz_program_control_init_block_register(kControlBlock, k);
}

uint32_t ka_qmz_program_control_init_get_device_address_a()
{
    return ka_qmz_program_control_init_get_device_address(1);
}

uint32_t ka_qmz_program_control_init_get_device_address_b()
{
    return ka_qmz_program_control_init_get_device_address(2);
}

uint32_t ka_qmz_program_control_init_get_device_address_c()
{
    return ka_qmz_program_control_init_get_device_address(3);
}

uint32_t ka_qmz_program_control_init_get_device_address_d()
{
    return ka_qmz_program_control_init_get_device_address(4);
}

uint32_t ka_qmz_program_control_init_get_device_address_e()
{
    return ka_qmz_program_control_init_get_device_address(5);
}

uint32_t ka_qmz_program_control_init_plane_control_register(uint32_t k)
{
    return ka_qmz_program_control_init_block_register(kPlaneControlBlock, k);
}

uint8_t *ka_qmz_program_control_init_section_at(uint8_t *fragment_block, const ka_qmz_program_control_init_cursor &sub,
                                                uint32_t n)
{
    // The size is measured from the start of the fragment block, so n = 0 gives the place where
    // the sub-cursor begins, not offset 0. The block pointer is not checked here; take_sections
    // tests it before calling.
    return fragment_block + ka_qmz_program_control_init_sections_size(&sub, n);
}

uint32_t ka_qmz_program_control_init_packed_fragment(const ka_qmz_program_control_init_frame_desc &frame)
{
    // Both values are widened first so that the shift is unsigned. A fragment of 1920 x 1080 gives
    // 0x04380780.
    return uint32_t{frame.fragment_width} | uint32_t{frame.fragment_height} << 16;
}

int32_t ka_qmz_program_control_init_walk_frame(ka_qmz_program_control_init_frame_desc *out,
                                               const ka_qmz_program_control_init_walk &walk, uint32_t terminal_id)
{
    *out = {};
    const uint32_t fragment = walk.phase == KA_QMZ_PROGRAM_CONTROL_INIT_ENCODE ? walk.fragment : 0;
    // The descriptor has been zeroed by now, so fields that the fill leaves alone read as 0. The
    // fill's status goes back to the caller unchanged.
    return ka_qmz_program_control_init_fill_frame_desc(out, walk.group, terminal_id, fragment);
}

int32_t ka_qmz_program_control_init_device_control_entries(const ka_qmz_program_control_init_module &module,
                                                           ka_qmz_program_control_init_process_desc *desc,
                                                           const void *args)
{
    if (desc == nullptr)
        return 1;
    // Only the descriptor, the arguments and the phase are set, so the control rules must not
    // depend on a process group or a fragment.
    ka_qmz_program_control_init_walk walk{};
    walk.desc = desc;
    walk.args = args;
    walk.phase = KA_QMZ_PROGRAM_CONTROL_INIT_LAYOUT;
    return ka_qmz_program_control_init_module_control_entries(module, walk);
}

uint32_t ka_qmz_program_control_init_device_payload_size(const ka_qmz_program_control_init_module &module,
                                                         const void *args)
{
    ka_qmz_program_control_init_walk walk{};
    // Sizing has no descriptor to look at: whatever a row's size depends on must come from the
    // arguments.
    walk.args = args;
    walk.phase = KA_QMZ_PROGRAM_CONTROL_INIT_SIZE;
    return ka_qmz_program_control_init_module_payload_size(module, walk);
}

int32_t ka_qmz_program_control_init_device_add_sections(const ka_qmz_program_control_init_module &module,
                                                        ka_qmz_program_control_init_process_desc *desc,
                                                        const void *args)
{
    ka_qmz_program_control_init_walk walk{};
    walk.desc = desc;
    walk.args = args;
    walk.phase = KA_QMZ_PROGRAM_CONTROL_INIT_LAYOUT;
    // The module call needs somewhere to put its running total; the wrapper reports the status
    // alone.
    uint32_t total = 0;
    return ka_qmz_program_control_init_module_add_sections(module, walk, &total);
}

uint32_t ka_qmz_program_control_init_fragment_units(const ka_qmz_program_control_init_frame_desc &frame,
                                                    const ka_qmz_program_control_init_plane_layout &layout)
{
    // The shift rounds down, so a fragment narrower than 32 gives 0. A width of 1920 gives 60
    // units, cut to 48 if plane 0 is only 48 words wide.
    const uint32_t units = frame.fragment_width >> 5u;
    return units < layout.planes[0].width_words ? units : layout.planes[0].width_words;
}

uint8_t *ka_qmz_program_control_init_take_sections(ka_qmz_program_control_init_cursor &sub,
                                                   ka_qmz_program_control_init_cursor &cursor, uint32_t n,
                                                   uint8_t *fragment_block)
{
    // The take comes first in the condition, so the cursor is asked for its sections even when the
    // block is null. Both failures look the same to the caller: a null address.
    if (ka_qmz_program_control_init_cursor_take(&sub, &cursor, n) != 0 || fragment_block == nullptr)
        return nullptr;
    return ka_qmz_program_control_init_section_at(fragment_block, sub, 0);
}

bool ka_qmz_program_control_init_take_channels(ka_qmz_program_control_init_channel *channels, uint32_t n,
                                               ka_qmz_program_control_init_cursor &cursor, uint8_t *fragment_block)
{
    ka_qmz_program_control_init_cursor sub{};
    // The whole run is taken in one go, so a failure leaves every channel's output as it was. On
    // success only the output pointers are set: channel 0 gets section 0, channel 1 section 2,
    // channel 2 section 4.
    if (ka_qmz_program_control_init_take_sections(sub, cursor, 2 * n, fragment_block) == nullptr)
        return false;
    for (uint32_t p = 0; p < n; ++p)
        channels[p].output = ka_qmz_program_control_init_section_at(fragment_block, sub, 2 * p);
    return true;
}

int32_t ka_qmz_program_control_init_three_plane_banks(
    ka_qmz_program_control_init_frame_desc &frame, const ka_qmz_program_control_init_plane_layout &layout,
    const ka_qmz_program_control_init_bank_block &bank, const ka_qmz_program_control_init_channel_block &addressed,
    const uint32_t factors[3], ka_qmz_program_control_init_cursor &cursor, uint8_t *fragment_block, uint8_t eight_bit)
{
    ka_qmz_program_control_init_dma_set sets[3] = {};
    ka_qmz_program_control_init_dma_set *const outs[3] = {&sets[0], &sets[1], &sets[2]};
    ka_qmz_program_control_init_transfer_mode modes[3];
    uint32_t addresses[3];
    for (uint32_t p = 0; p < 3; ++p)
    {
        // The entry count of 1 asks for a single set per plane, which is the room that sets
        // provides. Entry and channel advance together: with first entry 4 and first channel 2,
        // plane 1 uses entry 5 and channel 3.
        modes[p] = {bank.device_index, bank.first_entry + p, 0, 1};
        addresses[p] = ka_qmz_program_control_init_channel_device_address(addressed.kind, addressed.first + p);
    }
    ka_qmz_program_control_init_cursor sub{};
    // The order of the conditions matters. The sets are computed before sections are taken, so a
    // refused geometry leaves the cursor where it was, and the bank encoder runs only once sub
    // holds the four bank sections. The encoder signals failure with a negative value; other
    // results count as success.
    if (ka_qmz_program_control_init_dma_three_plane_sets(frame, layout, 9, outs, modes, addresses, factors, 1, 1,
                                                         eight_bit) != 0 ||
        ka_qmz_program_control_init_take_sections(sub, cursor, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_bank_block_encode(static_cast<int32_t>(bank.device_index),
                                                      static_cast<uint16_t>(bank.first_entry), 3, sets, sub,
                                                      fragment_block) < 0)
        return -1;
    return 0;
}
