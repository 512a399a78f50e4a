#include "pgc/program_control_init_blocks.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_channels.h"

namespace
{

struct bank_layout
{
    uint32_t first_paired;
    uint32_t bank2_base;
    uint32_t bank3_base;
};
constexpr bank_layout kLayouts[KA_QMZ_PROGRAM_CONTROL_INIT_BANK_KINDS] = {
    {16, 32, 16}, {16, 32, 16}, {24, 48, 24}, {8, 16, 8}, {2, 4, 2}};

// An item's entries fit when bank 0 takes its index and banks 1 to 3 their pairs.
bool entries_fit(uint32_t kind, uint32_t entry)
{
    const ka_qmz_program_control_init_bank_indexes n = ka_qmz_program_control_init_bank_entry_indexes(kind, entry);
    return n.transfer < ka_qmz_program_control_init_bank_limit(kind, 0) &&
           n.region_b < ka_qmz_program_control_init_bank_limit(kind, 1) &&
           n.span_b < ka_qmz_program_control_init_bank_limit(kind, 2) &&
           n.unit < ka_qmz_program_control_init_bank_limit(kind, 3);
}

} // namespace

ka_qmz_program_control_init_bank_indexes ka_qmz_program_control_init_bank_entry_indexes(uint32_t kind, uint32_t i)
{
    const bank_layout &l = kLayouts[kind < KA_QMZ_PROGRAM_CONTROL_INIT_BANK_KINDS ? kind : 0];
    const uint32_t span = l.bank2_base + 2 * (i - l.first_paired);
    return {i < ka_qmz_program_control_init_bank_limit(kind, 0) ? i : 0xFFFFFFFFu,
            l.bank3_base - l.first_paired + i,
            2 * i,
            2 * i + 1,
            span,
            span + 1};
}

uint32_t ka_qmz_program_control_init_channel_block_dma_kind(int32_t kind)
{
    return kind >= 0 && kind <= 5 ? static_cast<uint32_t>(kind) / 2 : KA_QMZ_PROGRAM_CONTROL_INIT_DMA_KINDS + 8;
}

uint32_t ka_qmz_program_control_init_channel_block_port(int32_t kind, uint32_t channel)
{
    return (kind % 2 == 0 ? 32u : 0u) + channel;
}

void ka_qmz_program_control_init_emit_channel_block(ka_qmz_program_control_init_section_sink &sink,
                                                    const ka_qmz_program_control_init_channel_block &block,
                                                    uint16_t mask_word)
{
    const uint32_t dma_kind = ka_qmz_program_control_init_channel_block_dma_kind(block.kind);
    const auto device = static_cast<uint8_t>(block.kind);
    for (uint32_t j = block.first; j < block.first + block.count && sink.status == 0; ++j)
    {
        const uint32_t port = ka_qmz_program_control_init_channel_block_port(block.kind, j);
        const auto index = static_cast<uint8_t>(j);
        ka_qmz_program_control_init_emit_section(
            sink, 7, device, index, 0, ka_qmz_program_control_init_channel_preamble_size(dma_kind, port), mask_word);
        ka_qmz_program_control_init_emit_section(sink, 7, device, index, 1,
                                                 KA_QMZ_PROGRAM_CONTROL_INIT_CHANNEL_DESCRIPTOR_SIZE, mask_word);
    }
}

uint32_t ka_qmz_program_control_init_channel_block_size(const ka_qmz_program_control_init_channel_block &block)
{
    ka_qmz_program_control_init_section_sink sink{};
    ka_qmz_program_control_init_emit_channel_block(sink, block, KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
    return sink.total;
}

int32_t ka_qmz_program_control_init_channel_block_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                               const ka_qmz_program_control_init_channel_block &block,
                                                               uint16_t mask_word)
{
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, desc == nullptr ? 1 : 0};
    ka_qmz_program_control_init_emit_channel_block(sink, block, mask_word);
    return sink.status != 0 ? -1 : static_cast<int32_t>(sink.total);
}

uint32_t ka_qmz_program_control_init_bank_part(uint32_t device_index, uint32_t bank)
{
    return ka_qmz_program_control_init_bank_is_compact(ka_qmz_program_control_init_bank_kind(device_index)) ? bank
                                                                                                            : bank + 4;
}

uint32_t ka_qmz_program_control_init_bank_section_size(uint32_t, uint32_t count, uint32_t part)
{
    // Parts 0 to 3 hold banks 0 to 3 in compact form, parts 4 to 7 the same banks in full form; banks 1 and 2 take
    // two entries per item. Part 8 is the 12-byte record.
    constexpr uint32_t kPerItem[8] = {16, 32, 32, 4, 64, 128, 128, 64};
    if (part < 8)
        return kPerItem[part] * count;
    return part == 8 ? KA_QMZ_PROGRAM_CONTROL_INIT_BANK_TAIL_SIZE : 0;
}

uint32_t ka_qmz_program_control_init_bank_section_add(ka_qmz_program_control_init_process_desc *desc,
                                                      uint32_t device_index, uint8_t first_entry, uint16_t count,
                                                      uint32_t part)
{
    const uint32_t size = ka_qmz_program_control_init_bank_section_size(device_index, count, part);
    ka_qmz_program_control_init_add_section(desc, static_cast<uint16_t>(size), 6, static_cast<uint8_t>(device_index),
                                            first_entry, static_cast<uint8_t>(part));
    return size;
}

void ka_qmz_program_control_init_emit_bank_sections(ka_qmz_program_control_init_section_sink &sink,
                                                    uint32_t device_index, uint32_t first_entry, uint32_t count)
{
    for (uint32_t b = 0; b < 4; ++b)
    {
        const uint32_t part = ka_qmz_program_control_init_bank_part(device_index, b);
        ka_qmz_program_control_init_emit_section(
            sink, 6, static_cast<uint8_t>(device_index), static_cast<uint8_t>(first_entry), static_cast<uint8_t>(part),
            ka_qmz_program_control_init_bank_section_size(device_index, count, part),
            KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
    }
}

int32_t ka_qmz_program_control_init_bank_block_encode(int32_t device_index, uint16_t first_entry, uint16_t count,
                                                      ka_qmz_program_control_init_dma_set *sets,
                                                      const ka_qmz_program_control_init_cursor &sub,
                                                      uint8_t *fragment_block)
{
    if (count == 0)
        return 0;
    if (device_index < 0 || static_cast<uint32_t>(device_index) >= KA_QMZ_PROGRAM_CONTROL_INIT_BANK_KINDS ||
        sets == nullptr || fragment_block == nullptr || sub.sections_left < 4)
        return -1;
    const uint32_t kind = ka_qmz_program_control_init_bank_kind(static_cast<uint32_t>(device_index));
    const int32_t compact = ka_qmz_program_control_init_bank_is_compact(kind) ? 1 : 0;
    for (uint32_t i = 0; i < count; ++i)
        if (!entries_fit(kind, (first_entry + i) & 0xFFFF))
            return -1;
    for (uint32_t b = 0; b < 4; ++b)
        if (ka_qmz_program_control_init_bank_section_size(
                static_cast<uint32_t>(device_index), count,
                ka_qmz_program_control_init_bank_part(static_cast<uint32_t>(device_index), b)) >
            ka_qmz_program_control_init_get_section_size(&sub, b))
            return -1;

    const uint32_t size0 = ka_qmz_program_control_init_bank0_entry_size(kind, compact);
    const uint32_t size1 = ka_qmz_program_control_init_bank1_entry_size(kind, compact);
    const uint32_t size2 = ka_qmz_program_control_init_bank2_entry_size(kind, compact);
    const uint32_t size3 = ka_qmz_program_control_init_bank3_entry_size(kind, compact);
    uint8_t *bank[4];
    for (uint32_t b = 0; b < 4; ++b)
        bank[b] = fragment_block + ka_qmz_program_control_init_sections_size(&sub, b);
    int32_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
    {
        ka_qmz_program_control_init_dma_set &s = sets[i];
        const auto mode = static_cast<uint32_t>(compact);
        s.transfer[11] = s.span_a[6] = s.span_b[6] = s.region_a[8] = s.region_b[8] = s.unit[3] = mode;
        const ka_qmz_program_control_init_bank_indexes n =
            ka_qmz_program_control_init_bank_entry_indexes(kind, (first_entry + i) & 0xFFFF);
        uint8_t *const at[6] = {bank[0] + i * size0,     bank[1] + 2 * i * size1,       bank[1] + (2 * i + 1) * size1,
                                bank[2] + 2 * i * size2, bank[2] + (2 * i + 1) * size2, bank[3] + i * size3};
        total += ka_qmz_program_control_init_write_bank0_entry(kind, n.transfer, compact, s.transfer, at[0]);
        total += ka_qmz_program_control_init_write_bank1_entry(kind, n.region_a, compact, s.region_a, at[1]);
        total += ka_qmz_program_control_init_write_bank1_entry(kind, n.region_b, compact, s.region_b, at[2]);
        total += ka_qmz_program_control_init_write_bank2_entry(kind, n.span_a, compact, s.span_a, at[3]);
        total += ka_qmz_program_control_init_write_bank2_entry(kind, n.span_b, compact, s.span_b, at[4]);
        total += ka_qmz_program_control_init_write_bank3_entry(kind, n.unit, compact, s.unit, at[5]);
    }
    return total;
}
