#include "pgc/program_control_init_ctrlbank.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_ctrl_device.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_dualbank.h"
#include "pgc/program_control_init_slot_channels.h"
#include "pgc/program_control_init_user_params.h"

namespace
{

using Args = ka_qmz_program_control_init_ctrlbank_args;
using Channel = ka_qmz_program_control_init_channel;
using Context = ka_qmz_program_control_init_channel_context;

constexpr uint32_t kTail0 = 0x119000;
constexpr uint32_t kMaxPlanes = 4;

// Fields of the copied fragment record by their source field.
enum : uint32_t
{
    kF8 = 0,
    kF9 = 1,
    kF11 = 3,
    kF5 = 5,
    kF3 = 7,
    kF0 = 8,
    kF1 = 9,
};

uint32_t channels_of(uint32_t device_number)
{
    return device_number == 44 ? 1 : 2;
}

int32_t region_of(uint32_t device_number)
{
    return device_number == 42 ? 15 : device_number == 43 ? 14 : 17;
}

// Each block holds the one or two channels its variant writes, and every plane has a terminal record.
bool fits(const Args &a)
{
    const uint32_t n = a.planes.count, channels = channels_of(a.device_number);
    for (const auto &block : a.channels)
        if (block.count < channels || block.count > 2)
            return false;
    return ka_qmz_program_control_init_ctrlbank_memory_base(a.device_number) != 0 && a.planes.planes != nullptr &&
           a.planes.divisor != 0 && n >= 1 && n <= kMaxPlanes && n <= a.entry_count && a.bank.count <= kMaxPlanes;
}

void emit_sections(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_section_sink &sink)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    ka_qmz_program_control_init_emit_ctrl_device(sink, static_cast<uint8_t>(a.control_device));
    ka_qmz_program_control_init_emit_bank_sections(sink, a.bank.device_index, a.bank.first_entry, a.bank.count);
    for (const auto &block : a.channels)
        ka_qmz_program_control_init_emit_channel_block(sink, block, KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
}

void emit_controls(const ka_qmz_program_control_init_control_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_control_sink &sink)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    for (uint32_t i = 0; i < 2; ++i)
        ka_qmz_program_control_init_emit_control(sink, {6, static_cast<uint8_t>(a.bank.device_index),
                                                        static_cast<uint8_t>(a.bank.first_entry + i), 1,
                                                        static_cast<uint16_t>(i), 7, a.terminal_id});
}

int32_t prepare(ka_qmz_program_control_init_walk &walk)
{
    return walk.args != nullptr && fits(*static_cast<const Args *>(walk.args)) ? 0 : 1;
}

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const Args &a = *static_cast<const Args *>(walk.args);
    uint32_t size = 0;
    const void *entry = ka_qmz_program_control_init_find_entry(walk.user_params, a.record_key, 0, walk.fragment, &size);
    uint16_t record[10] = {};
    if (ka_qmz_program_control_init_copy_fragment_record(entry, size, record, a.record_key) != 0)
        return 1;
    const int32_t status =
        ka_qmz_program_control_init_ctrlbank_encode(record, walk.group, sub, walk.fragment_block, a, walk.fragment);
    if (status == 0)
        ka_qmz_program_control_init_ctrlbank_set_info(walk.desc, a.channels[0]);
    return status;
}

const ka_qmz_program_control_init_section_row kSections[] = {{0, 0, 0, 0, 0, 0, 0, emit_sections}};
const ka_qmz_program_control_init_control_row kControls[] = {{{}, 0, emit_controls}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, encode_step}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_ctrlbank_module = {
    kSections, 1, kControls, 1, kSteps, 1, prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

uint32_t ka_qmz_program_control_init_ctrlbank_memory_base(uint32_t device_number)
{
    switch (device_number)
    {
    case 42:
        return 0x3040100;
    case 43:
        return 0x3043100;
    case 44:
        return 0x3048100;
    default:
        return 0;
    }
}

int32_t ka_qmz_program_control_init_ctrlbank_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                          const Args &args)
{
    if (desc == nullptr)
        return -1;
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_ctrlbank_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_ctrlbank_payload_size(const ka_qmz_program_control_init_bank_block &bank,
                                                           const ka_qmz_program_control_init_channel_block blocks[2])
{
    return KA_QMZ_PROGRAM_CONTROL_INIT_CTRL_DEVICE_SIZE +
           ka_qmz_program_control_init_bank_set_size(bank.device_index, bank.count) +
           ka_qmz_program_control_init_channel_block_size(blocks[0]) +
           ka_qmz_program_control_init_channel_block_size(blocks[1]);
}

int32_t ka_qmz_program_control_init_ctrlbank_control_entries(ka_qmz_program_control_init_process_desc *desc,
                                                             const ka_qmz_program_control_init_bank_block &bank,
                                                             uint8_t terminal_id)
{
    Args args{};
    args.terminal_id = terminal_id;
    args.bank = bank;
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_ctrlbank_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_ctrlbank_bank_section_add(ka_qmz_program_control_init_process_desc *desc,
                                                               uint32_t device_index, uint8_t first_entry,
                                                               uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_bank_section_add(desc, device_index, first_entry, count, part);
}

void ka_qmz_program_control_init_ctrlbank_set_info(ka_qmz_program_control_init_process_desc *desc,
                                                   const ka_qmz_program_control_init_channel_block &block)
{
    ka_qmz_program_control_init_channel_block_set_info(desc, block, static_cast<uint8_t>(block.count));
}

uint32_t ka_qmz_program_control_init_ctrlbank_request_count(const uint16_t r[10])
{
    // Two 16-bit fields multiply past the signed 32-bit range, so the count is worked in 64 bits.
    const int64_t divisor = int64_t{r[kF9]} * int64_t{r[kF5]};
    if (divisor == 0)
        return 0;
    const int64_t span = int64_t{r[kF1]} - int64_t{r[kF3]};
    // Ceiling of a signed quotient: a span at or below zero gives zero or fewer requests.
    const int64_t q = span > 0 ? (span + divisor - 1) / divisor : span / divisor;
    const int64_t requests = q < int64_t{r[kF11]} ? q : int64_t{r[kF11]};
    return requests < 0 ? 0 : static_cast<uint32_t>(requests);
}

int32_t ka_qmz_program_control_init_ctrlbank_encode(const uint16_t r[10], ka_qmz_process_group *group,
                                                    const ka_qmz_program_control_init_cursor &cursor,
                                                    uint8_t *fragment_block, const Args &a, uint16_t fragment)
{
    ka_qmz_program_control_init_terminal_desc td{};
    const int32_t filled =
        ka_qmz_program_control_init_fill_terminal_desc(&td, group, a.terminal_id, a.entry_count, fragment);
    if (filled != 0)
        return filled;
    if (r == nullptr || fragment_block == nullptr || !fits(a))
        return 1;
    const auto &block1 = a.channels[0], &block2 = a.channels[1];
    ka_qmz_program_control_init_cursor rest = cursor, sub{};

    if (ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block) == nullptr)
        return -1;
    const int32_t status = ka_qmz_program_control_init_ctrl_device_encode(
        a.control_device, group, sub, ka_qmz_program_control_init_channel_device_address(block2.kind, block2.first), 0,
        fragment_block, uint32_t{r[kF0]} | uint32_t{r[kF1]} << 16, a.control_device != 24 ? 1 : 0, 0);
    if (status != 0)
        return status;

    ka_qmz_program_control_init_dma_set sets[kMaxPlanes] = {};
    const uint32_t d = a.planes.divisor, base = ka_qmz_program_control_init_ctrlbank_memory_base(a.device_number);
    for (uint32_t i = 0; i < a.planes.count; ++i)
    {
        const ka_qmz_program_control_init_ctrlbank_plane &pl = a.planes.planes[i];
        const uint32_t scaled = r[kF8] / d * pl.s;
        const uint32_t u = pl.a < scaled ? pl.a : scaled;
        const uint32_t t0 = td.records[i][0], t2 = td.records[i][2];
        sets[i] = {{0, 0, 0, 0, 0, 1, ka_qmz_program_control_init_channel_device_address(block1.kind, block1.first + i),
                    0, 0, 1, 0, 1},
                   {0, 0, 0, 0, a.span_count - 1, 1, 1, 1},
                   {0, 0, 0, 0, uint32_t{r[kF11]} - 1, 1, 1, 1},
                   {base + pl.b, pl.c, u - 1, a.span_count - 1, 0x201, 1, 0, 0, 1},
                   {td.base + td.fragment[0] / d * pl.s + td.fragment[1] * t2 + t0, t2, u - 1,
                    uint32_t{td.fragment[3]} - 1, 0x201, 1, 0, 0, 1},
                   {u - 1, 0, 1, 1}};
    }
    if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_bank_block_encode(
            static_cast<int32_t>(a.bank.device_index), static_cast<uint16_t>(a.bank.first_entry),
            static_cast<uint16_t>(a.bank.count), sets, sub, fragment_block) < 0)
        return -1;

    const uint32_t requests = ka_qmz_program_control_init_ctrlbank_request_count(r);
    const uint32_t n = channels_of(a.device_number);
    Context context{1, 1, n, n, requests, {kTail0, ka_qmz_program_control_init_channel_block_register_id(block1)}};
    Channel outs[2] = {};
    if (!ka_qmz_program_control_init_take_channels(outs, block1.count, rest, fragment_block))
        return -1;
    uint32_t ports[2];
    uint8_t *outputs[2];
    for (uint32_t k = 0; k < n; ++k)
    {
        ports[k] = ka_qmz_program_control_init_channel_block_port(block1.kind, block1.first + k);
        outputs[k] = outs[k].output;
    }
    if (ka_qmz_program_control_init_piecewise_channels(context, region_of(a.device_number), 2, ports, 0, r, outputs) !=
        0)
        return -1;

    context.tail[1] = ka_qmz_program_control_init_channel_block_register_id(block2);
    Channel bank_outs[2] = {};
    if (!ka_qmz_program_control_init_take_channels(bank_outs, block2.count, rest, fragment_block))
        return -1;
    for (uint32_t j = 0; j < n; ++j)
    {
        const uint32_t b = a.bank.first_entry + j;
        Channel c{};
        c.port = ka_qmz_program_control_init_channel_block_port(block2.kind, block2.first + j);
        c.groups[0] = {8,
                       0x191100,
                       3,
                       {(b < 128 ? b : 0xFFu) << 24 | ((2 * b + 1) & 255) << 16 | ((2 * b) & 255) << 8 | (b & 255),
                        ((2 * b + 1) & 255) << 8 | ((2 * b) & 255), 18}};
        c.groups[1] = {8, 0, 0, {}};
        c.groups[2] = {8, 0, 0, {}};
        c.fields.group_a_length = static_cast<uint16_t>(requests);
        c.port_mode = c.port < 32 ? 1 : 0;
        c.value_byte = c.port < 32 ? 2 : 0;
        c.fields.selector0 = 1;
        c.fields.selector1 = 1;
        c.fields.flag = n == 1 || j == 0 ? 1 : 0;
        c.fields.word4_bytes[0] = 2;
        c.fields.word4_bytes[1] = 1;
        c.fields.word3 = 1u << (c.port % 32);
        c.output = bank_outs[j].output;
        if (ka_qmz_program_control_init_encode_channel(context, c) < 0)
            return -1;
    }
    return 0;
}
