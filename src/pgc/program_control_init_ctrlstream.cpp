#include "pgc/program_control_init_ctrlstream.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_ctrl_device.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_dualbank.h"
#include "pgc/program_control_init_slot_channels.h"
#include "pgc/program_control_init_user_params.h"
#include "psys/psys_bytes.h"

namespace
{

using Args = ka_qmz_program_control_init_ctrlstream_args;
using Channel = ka_qmz_program_control_init_channel;
using Context = ka_qmz_program_control_init_channel_context;

constexpr uint32_t kTail0 = 0x119000;
constexpr uint32_t kModeOffset = 48;

struct mode_entry
{
    uint16_t divisor, sets;
    uint32_t width, offset, stride, scale; // B0 to B3
};
constexpr mode_entry kModes[KA_QMZ_PROGRAM_CONTROL_INIT_CTRLSTREAM_MODES] = {
    {2, 1, 1024, 0, 1024, 4}, {1, 1, 1024, 0, 1024, 8}, {1, 1, 1024, 0, 1024, 32}};

void emit_sections(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_section_sink &sink)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    ka_qmz_program_control_init_emit_ctrl_device(sink, KA_QMZ_PROGRAM_CONTROL_INIT_CTRLSTREAM_CONTROL_DEVICE);
    ka_qmz_program_control_init_emit_bank_sections(sink, a.device_index, a.bank.first_entry, a.bank.count);
    for (const auto &block : a.channels)
        ka_qmz_program_control_init_emit_channel_block(sink, block, KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
}

void emit_controls(const ka_qmz_program_control_init_control_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_control_sink &sink)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    ka_qmz_program_control_init_emit_control(sink, {6, static_cast<uint8_t>(a.device_index),
                                                    static_cast<uint8_t>(a.bank.first_entry), 1, 0, 7, a.terminal_id});
}

// One descriptor set and one channel per block are what the mode table and the channel writers give.
int32_t prepare(ka_qmz_program_control_init_walk &walk)
{
    if (walk.args == nullptr)
        return 1;
    const Args &a = *static_cast<const Args *>(walk.args);
    return a.bank.count <= 1 && a.channels[0].count >= 1 && a.channels[1].count >= 1 && a.info_block < 2 ? 0 : 1;
}

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    uint32_t size = 0;
    const void *entry = ka_qmz_program_control_init_find_entry(walk.user_params, a.record_key, 0, walk.fragment, &size);
    uint16_t record[10] = {};
    if (ka_qmz_program_control_init_copy_fragment_record(entry, size, record, a.record_key) != 0 ||
        size < kModeOffset + 4)
        return 1;
    const uint32_t value = ka_qmz_bytes::load<uint32_t>(entry, kModeOffset);
    if (value >= KA_QMZ_PROGRAM_CONTROL_INIT_CTRLSTREAM_MODES)
        return a.mode_status;
    const auto mode = static_cast<int32_t>(value);
    const int32_t status = ka_qmz_program_control_init_ctrlstream_encode(record, walk.group, sub, walk.fragment_block,
                                                                         a, mode, walk.fragment);
    if (status == 0)
        ka_qmz_program_control_init_ctrlstream_set_info(walk.desc, a.channels[a.info_block]);
    return status;
}

const ka_qmz_program_control_init_section_row kSections[] = {{0, 0, 0, 0, 0, 0, 0, emit_sections}};
const ka_qmz_program_control_init_control_row kControls[] = {{{}, 0, emit_controls}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, encode_step}};

Context context_of(const uint16_t record[10], uint32_t register_id)
{
    return {1, 0, 1, 1, uint32_t{record[3]} - 1, {kTail0, register_id}};
}

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_ctrlstream_module = {
    kSections, 1, kControls, 1, kSteps, 1, prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

int32_t ka_qmz_program_control_init_ctrlstream_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                            const Args &args)
{
    if (desc == nullptr)
        return -1;
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_ctrlstream_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_ctrlstream_payload_size(uint32_t device_index,
                                                             const ka_qmz_program_control_init_channel_block blocks[2],
                                                             const ka_qmz_program_control_init_bank_block &bank)
{
    return KA_QMZ_PROGRAM_CONTROL_INIT_CTRL_DEVICE_SIZE +
           ka_qmz_program_control_init_bank_set_size(device_index, bank.count) +
           ka_qmz_program_control_init_channel_block_size(blocks[0]) +
           ka_qmz_program_control_init_channel_block_size(blocks[1]);
}

int32_t ka_qmz_program_control_init_ctrlstream_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                               const Args &args)
{
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_ctrlstream_module, desc,
                                                              &args);
}

void ka_qmz_program_control_init_ctrlstream_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                     const ka_qmz_program_control_init_channel_block &block)
{
    ka_qmz_program_control_init_channel_block_set_info(desc, block, static_cast<uint8_t>(block.count));
}

int32_t ka_qmz_program_control_init_ctrlstream_request_channel(const uint16_t record[10],
                                                               const ka_qmz_program_control_init_channel_block &block,
                                                               uint32_t tail0, uint32_t register_id,
                                                               uint8_t *const *outputs)
{
    Context context = context_of(record, register_id);
    context.tail[0] = tail0;
    const uint32_t ports[1] = {ka_qmz_program_control_init_channel_block_port(block.kind, block.first)};
    return ka_qmz_program_control_init_piecewise_channels(context, 16, 3, ports, 0, record, outputs);
}

int32_t ka_qmz_program_control_init_ctrlstream_stream_channel(const uint16_t record[10],
                                                              const ka_qmz_program_control_init_channel_block &block,
                                                              uint32_t tail0, uint32_t register_id,
                                                              const ka_qmz_program_control_init_bank_block &bank,
                                                              uint8_t *output)
{
    const uint32_t e = bank.first_entry;
    const uint32_t t = e < 128 ? e : 0xFF;
    const uint32_t first = t << 24 | ((2 * e + 1) & 255) << 16 | ((2 * e) & 255) << 8 | (e & 255);
    const uint32_t second = ((2 * e + 1) & 255) << 8 | ((2 * e) & 255);
    Channel c{};
    c.port = ka_qmz_program_control_init_channel_block_port(block.kind, block.first);
    c.groups[0] = {8, 0x191100, 3, {first, second, 0x100001A}};
    c.groups[1] = {8, 0x191100, 3, {first, second, 0x1A}};
    c.groups[2] = {8, 0, 0, {}};
    c.fields.group_a_length = 1;
    c.fields.group_b_length = static_cast<uint16_t>(record[3] - 2);
    c.port_mode = c.port < 32 ? 1 : 0;
    c.value_byte = c.port < 32 ? 2 : 0;
    c.fields.selector0 = 1;
    c.fields.selector1 = 1;
    c.fields.flag = 1;
    c.fields.word3 = 1u << (c.port % 32);
    c.fields.word4_bytes[0] = 3;
    c.fields.word4_bytes[1] = 1;
    c.output = output;
    Context context = context_of(record, register_id);
    context.tail[0] = tail0;
    return ka_qmz_program_control_init_encode_channel(context, c);
}

int32_t ka_qmz_program_control_init_ctrlstream_encode(uint16_t r[10], ka_qmz_process_group *group,
                                                      const ka_qmz_program_control_init_cursor &cursor,
                                                      uint8_t *fragment_block, const Args &a, int32_t mode,
                                                      uint16_t fragment)
{
    if (mode < 0 || mode >= static_cast<int32_t>(KA_QMZ_PROGRAM_CONTROL_INIT_CTRLSTREAM_MODES) || r == nullptr)
        return 1;
    const mode_entry &m = kModes[mode];
    ka_qmz_program_control_init_terminal_desc td{};
    const int32_t filled = ka_qmz_program_control_init_fill_terminal_desc(&td, group, a.terminal_id, m.sets, fragment);
    if (filled != 0)
        return filled;
    if (fragment_block == nullptr || a.bank.count > m.sets)
        return 1;
    const auto &block1 = a.channels[0], &block2 = a.channels[1];
    ka_qmz_program_control_init_cursor rest = cursor, sub{};

    if (ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block) == nullptr)
        return -1;
    const int32_t status = ka_qmz_program_control_init_ctrl_device_encode(
        KA_QMZ_PROGRAM_CONTROL_INIT_CTRLSTREAM_CONTROL_DEVICE, group, sub,
        ka_qmz_program_control_init_channel_device_address(block2.kind, block2.first), 0, fragment_block,
        uint32_t{r[8]} | uint32_t{r[9]} << 16, 1, 1);
    if (status != 0)
        return status;

    if (mode == 2)
    {
        const uint32_t units = m.width / m.scale;
        r[0] = static_cast<uint16_t>(units);
        r[1] = static_cast<uint16_t>(units >> 16);
    }
    const uint32_t wide = (uint32_t{r[0]} | uint32_t{r[1]} << 16) / m.divisor * m.scale;
    const uint32_t l = wide < m.width ? wide : m.width;
    const uint32_t f0 = td.fragment[0], f1 = td.fragment[1], f3 = td.fragment[3];
    const uint32_t ta = td.records[0][0], tc = td.records[0][2];
    ka_qmz_program_control_init_dma_set set{
        {0, 0, 0, 0, 0, 1, ka_qmz_program_control_init_channel_device_address(block1.kind, block1.first), 0, 0, 1, 0,
         1},
        {0, 0, 0, 0, 2, 1, 1, 1},
        {0, 0, 0, 0, uint32_t{r[3]} - 1, 1, 1, 1},
        {0x3034000 + m.offset, m.stride, l - 1, 2, 513, 1, 0, 0, 1},
        {td.base + f1 * tc + f0 / m.divisor * m.scale + ta, tc, l - 1, f3 - 1, 513, 1, 0, 0, 1},
        {l - 1, 0, 1, 1}};
    if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_bank_block_encode(
            static_cast<int32_t>(a.device_index), static_cast<uint16_t>(a.bank.first_entry),
            static_cast<uint16_t>(a.bank.count), &set, sub, fragment_block) < 0)
        return -1;

    uint8_t *at = ka_qmz_program_control_init_take_sections(sub, rest, 2 * block1.count, fragment_block);
    uint8_t *const outputs[1] = {at};
    if (at == nullptr ||
        ka_qmz_program_control_init_ctrlstream_request_channel(
            r, block1, kTail0, ka_qmz_program_control_init_channel_block_register_id(block1), outputs) != 0)
        return -1;
    at = ka_qmz_program_control_init_take_sections(sub, rest, 2 * block2.count, fragment_block);
    if (at == nullptr ||
        ka_qmz_program_control_init_ctrlstream_stream_channel(
            r, block2, kTail0, ka_qmz_program_control_init_channel_block_register_id(block2), a.bank, at) < 0)
        return -1;
    return 0;
}
