#include "pgc/program_control_init_spt.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_ctrl_device.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_user_params.h"
#include "psys/psys_bytes.h"

#include <cstring>

using namespace ka_qmz_bytes;

namespace
{

using Args = ka_qmz_program_control_init_spt_args;
using Block = ka_qmz_program_control_init_channel_block;

constexpr uint32_t kSharedPart = 3;
constexpr uint32_t kLocalMemory = 0x3225000;
constexpr uint32_t kFullFlag = 1;

struct instance_records
{
    Block a; // kind 5: the stream channel
    Block b; // kind 4: the request channel
    uint32_t bank_entry;
    ka_qmz_program_control_init_spt_geometry geometry; // device address filled from b
};

const instance_records kInstances[KA_QMZ_PROGRAM_CONTROL_INIT_SPT_INSTANCES] = {
    {{4, 5, 1, 7}, {4, 4, 1, 7}, 9, {352, kLocalMemory + 0x4200, 384, 16, 1, 0}},
    {{4, 5, 1, 8}, {4, 4, 1, 8}, 10, {320, kLocalMemory + 0x4500, 320, 16, 1, 0}},
    {{4, 5, 1, 9}, {4, 4, 1, 9}, 11, {272, kLocalMemory + 0x4780, 320, 16, 1, 0}},
};

const Args *args_of(const ka_qmz_program_control_init_walk &walk)
{
    return static_cast<const Args *>(walk.args);
}

void emit_kind14(ka_qmz_program_control_init_section_sink &sink, uint32_t instance)
{
    ka_qmz_program_control_init_emit_section(sink, 14, 0, 0, static_cast<uint8_t>(instance), 8, 0);
    ka_qmz_program_control_init_emit_section(sink, 14, 0, 0, kSharedPart, 8, 0);
}

// The sections in order; the bank device and channel B only in the full form.
void emit_all(ka_qmz_program_control_init_section_sink &sink, uint32_t instance, bool full)
{
    const instance_records &r = kInstances[instance];
    emit_kind14(sink, instance);
    ka_qmz_program_control_init_emit_ctrl_device(sink, 9);
    if (full)
    {
        ka_qmz_program_control_init_emit_bank_sections(sink, 0, r.bank_entry, 1);
        ka_qmz_program_control_init_emit_channel_block(sink, r.b, KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
    }
    ka_qmz_program_control_init_emit_channel_block(sink, r.a, KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
}

void sections_rule(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_section_sink &sink)
{
    emit_all(sink, args_of(walk)->instance, args_of(walk)->full != 0);
}

void control_rule(const ka_qmz_program_control_init_control_row &row, const ka_qmz_program_control_init_walk &walk,
                  ka_qmz_program_control_init_control_sink &sink)
{
    ka_qmz_program_control_init_control_entry entry = row.entry;
    entry.index = static_cast<uint8_t>(kInstances[args_of(walk)->instance].bank_entry);
    entry.terminal_id = args_of(walk)->terminal_id;
    ka_qmz_program_control_init_emit_control(sink, entry);
}

int32_t prepare(ka_qmz_program_control_init_walk &walk)
{
    const Args *a = args_of(walk);
    if (a == nullptr || a->instance >= KA_QMZ_PROGRAM_CONTROL_INIT_SPT_INSTANCES)
        return 1;
    walk.flags = a->full != 0 ? kFullFlag : 0;
    return 0;
}

// The records of keys 16 and 34 + instance for the walk's fragment; 1 when either is missing or short.
int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const Args *a = args_of(walk);
    uint32_t flag_size = 0, size = 0;
    const void *flag_record =
        ka_qmz_program_control_init_find_entry(walk.user_params, 16, 0, walk.fragment, &flag_size);
    const void *record =
        ka_qmz_program_control_init_find_entry(walk.user_params, 34u + a->instance, 0, walk.fragment, &size);
    if (flag_record == nullptr || flag_size < 1 || record == nullptr ||
        size < KA_QMZ_PROGRAM_CONTROL_INIT_SPT_RECORD_SIZE)
        return 1;
    const int32_t status = ka_qmz_program_control_init_spt_encode(a->instance, a->terminal_id, a->full, record, size,
                                                                  *static_cast<const uint8_t *>(flag_record),
                                                                  walk.group, sub, walk.fragment_block, walk.fragment);
    if (status == 0)
        ka_qmz_program_control_init_spt_set_info(a->instance, walk.desc);
    return status;
}

const ka_qmz_program_control_init_section_row kSections[] = {{14, 0, 0, 0, 0, 0, 0, sections_rule}};
const ka_qmz_program_control_init_control_row kControls[] = {
    {{6, 0, 0, 1, 0, KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK, 0}, kFullFlag, control_rule}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, encode_step}};

uint32_t low16(uint32_t v)
{
    return v & 0xFFFF;
}

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_spt_full_module = {
    kSections, 1, kControls, 1, kSteps, 1, prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};
const ka_qmz_program_control_init_module ka_qmz_program_control_init_spt_short_module = {
    kSections, 1, nullptr, 0, kSteps, 1, prepare, KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

uint32_t ka_qmz_program_control_init_pack_port_id(const uint32_t abc[3])
{
    return ((((abc[1] & 15) | abc[2] << 4) << 4 | (abc[0] & 7)) << 8) | 1;
}

int32_t ka_qmz_program_control_init_spt_add_sections(ka_qmz_program_control_init_process_desc *desc, uint32_t instance,
                                                     uint8_t full)
{
    if (desc == nullptr || instance >= KA_QMZ_PROGRAM_CONTROL_INIT_SPT_INSTANCES)
        return 1;
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, 0};
    emit_all(sink, instance, full != 0);
    return sink.status;
}

uint32_t ka_qmz_program_control_init_spt_payload_size(uint32_t instance, uint8_t full)
{
    if (instance >= KA_QMZ_PROGRAM_CONTROL_INIT_SPT_INSTANCES)
        return 0;
    ka_qmz_program_control_init_section_sink sink{};
    emit_all(sink, instance, full != 0);
    return sink.total;
}

int32_t ka_qmz_program_control_init_spt_control_entries(uint32_t instance, uint8_t terminal_id, uint8_t,
                                                        ka_qmz_program_control_init_process_desc *desc, uint32_t)
{
    if (instance >= KA_QMZ_PROGRAM_CONTROL_INIT_SPT_INSTANCES)
        return 1;
    const ka_qmz_program_control_init_control_entry entry{
        6,          0, static_cast<uint8_t>(kInstances[instance].bank_entry),
        1,          0, KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK,
        terminal_id};
    return ka_qmz_program_control_init_write_control_entry(desc, 0, entry);
}

uint32_t ka_qmz_program_control_init_spt_section_size(int32_t device_index, uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_bank_section_size(static_cast<uint32_t>(device_index), count, part);
}

uint32_t ka_qmz_program_control_init_spt_kind14_section_size(uint32_t part)
{
    return part <= kSharedPart ? 8 : 0;
}

void ka_qmz_program_control_init_spt_set_info(uint32_t instance, ka_qmz_program_control_init_process_desc *desc)
{
    if (desc != nullptr && instance < KA_QMZ_PROGRAM_CONTROL_INIT_SPT_INSTANCES)
        ka_qmz_program_control_init_process_set_info(desc, static_cast<uint16_t>(0x787 + instance), 1);
}

bool ka_qmz_program_control_init_spt_record_words(const void *record, uint32_t size, uint32_t words[12])
{
    if (record == nullptr || size < KA_QMZ_PROGRAM_CONTROL_INIT_SPT_RECORD_SIZE)
        return false;
    std::memcpy(words, record, KA_QMZ_PROGRAM_CONTROL_INIT_SPT_RECORD_SIZE);
    return true;
}

int32_t ka_qmz_program_control_init_spt_bank_set(const ka_qmz_program_control_init_spt_geometry &g,
                                                 const uint32_t *record_words,
                                                 const ka_qmz_program_control_init_terminal_desc &terminal,
                                                 ka_qmz_program_control_init_dma_set *set)
{
    const uint32_t r8 = low16(record_words[8]), r11 = low16(record_words[11]);
    const uint32_t f0 = terminal.fragment[0], f1 = terminal.fragment[1], f3 = terminal.fragment[3];
    const uint32_t t0 = terminal.records[0][0], t2 = terminal.records[0][2];
    // Each of these ends up as a count-minus-one field.
    if (r8 == 0 || r11 == 0 || f3 == 0 || set == nullptr)
        return -1;
    const uint32_t w = g.element_factor * r8 < g.max_width ? g.element_factor * r8 : g.max_width;
    *set = {};
    const uint32_t transfer[12] = {0, 0, 0, 0, 0, 1, g.device_address, 0, 0, 1, 0, 1};
    const uint32_t span_a[8] = {0, 0, 0, 0, g.rows, 1, 1, 1};
    const uint32_t span_b[8] = {0, 0, 0, 0, r11 - 1, 1, 1, 1};
    const uint32_t region_a[9] = {g.local_base, g.line_stride, w - 1, g.rows, 0x201, 1, 0, 0, 1};
    const uint32_t region_b[9] = {KA_QMZ_PROGRAM_CONTROL_INIT_FRAME_BASE + g.element_factor * f0 + f1 * t2 + t0,
                                  t2,
                                  w - 1,
                                  f3 - 1,
                                  0x201,
                                  1,
                                  0,
                                  0,
                                  1};
    const uint32_t unit[4] = {w - 1, 0, 1, 1};
    std::memcpy(set->transfer, transfer, sizeof transfer);
    std::memcpy(set->span_a, span_a, sizeof span_a);
    std::memcpy(set->span_b, span_b, sizeof span_b);
    std::memcpy(set->region_a, region_a, sizeof region_a);
    std::memcpy(set->region_b, region_b, sizeof region_b);
    std::memcpy(set->unit, unit, sizeof unit);
    return 0;
}

int32_t ka_qmz_program_control_init_spt_stream_words(uint32_t j, uint32_t n, uint32_t r5, uint8_t key16_flag,
                                                     uint32_t r3, uint32_t last_line, uint32_t port,
                                                     uint32_t packed_size, uint32_t tail0, uint32_t tail1,
                                                     uint8_t *output, int8_t)
{
    const uint32_t m = j == 0 ? 2 : j == 1 ? 4 : 8;
    const uint32_t k = key16_flag != 0 ? 2 : 1;
    const uint32_t g = m == 8 ? 3 : 2;
    const uint32_t h = packed_size >> 16;
    const uint32_t b = k * m * r5;
    const uint32_t a = k * m * (r3 + g) + b;
    const uint32_t d = (((h >> k) >> j) - g - last_line - 1) * k * m;
    uint32_t s[3] = {0, 0, 0};
    uint32_t lengths[2] = {0, 0}; // groups B and C
    if (n >= 3)
    {
        s[0] = a;
        s[1] = b;
        s[2] = b + d;
        lengths[0] = b != 0 ? n - 2 : 0;
        lengths[1] = b + d != 0 ? 1 : 0;
    }
    else if (n == 2)
    {
        s[0] = a;
        s[1] = b + d;
        lengths[0] = b + d != 0 ? 1 : 0;
    }
    else if (n == 1)
        s[0] = a + d;
    ka_qmz_program_control_init_channel channel{};
    channel.port = port;
    for (uint32_t q = 0; q < 3; ++q)
    {
        const uint32_t abc[3] = {0, 0, s[q]};
        channel.groups[q] = {12, 12 * j, 1, {ka_qmz_program_control_init_pack_port_id(abc)}};
    }
    channel.fields.group_a_length = 1;
    channel.fields.group_b_length = static_cast<uint16_t>(lengths[0]);
    channel.fields.group_c_length = static_cast<uint8_t>(lengths[1]);
    channel.port_mode = 1;
    channel.value_byte = 1;
    channel.fields.selector0 = 1;
    channel.fields.selector1 = 1;
    channel.fields.word4_bytes[0] = 2;
    channel.fields.word4_bytes[1] = 1;
    channel.fields.word3 = 1u << (port % 32);
    channel.output = output;
    ka_qmz_program_control_init_channel_context context{};
    context.dma_kind = 2;
    context.unused = 1;
    context.count1 = 1;
    context.count2 = 1;
    context.value_word = n;
    context.tail[0] = tail0;
    context.tail[1] = tail1;
    return ka_qmz_program_control_init_encode_channel(context, channel) < 0 ? -1 : 0;
}

int32_t ka_qmz_program_control_init_spt_encode(uint32_t instance, uint32_t terminal_id, uint8_t full,
                                               const void *record, uint32_t record_size, uint8_t key16_first_byte,
                                               ka_qmz_process_group *group,
                                               const ka_qmz_program_control_init_cursor &cursor,
                                               uint8_t *fragment_block, uint16_t fragment)
{
    uint32_t words[12] = {};
    if (instance >= KA_QMZ_PROGRAM_CONTROL_INIT_SPT_INSTANCES || fragment_block == nullptr ||
        !ka_qmz_program_control_init_spt_record_words(record, record_size, words))
        return -1;
    const instance_records &r = kInstances[instance];
    const uint8_t flag = key16_first_byte != 0 ? 1 : 0;
    ka_qmz_program_control_init_terminal_desc terminal{};
    ka_qmz_program_control_init_dma_set set{};
    if (full != 0)
    {
        const int32_t status =
            ka_qmz_program_control_init_fill_terminal_desc(&terminal, group, terminal_id, 1, fragment);
        if (status != 0)
            return status;
        ka_qmz_program_control_init_spt_geometry g = r.geometry;
        g.device_address = ka_qmz_program_control_init_channel_device_address(r.b.kind, r.b.first);
        if (ka_qmz_program_control_init_spt_bank_set(g, words, terminal, &set) != 0)
            return -1;
    }
    ka_qmz_program_control_init_cursor rest = cursor, sub{};

    const Block &addressed = full != 0 ? r.b : r.a;
    if (ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block) == nullptr)
        return -1;
    const uint32_t record14[4] = {ka_qmz_program_control_init_channel_device_address(addressed.kind, addressed.first),
                                  0, flag, kLocalMemory};
    for (uint32_t half = 0; half < 2; ++half)
    {
        uint8_t *at = ka_qmz_program_control_init_section_at(fragment_block, sub, half);
        store<uint32_t>(at, 0, record14[2 * half]);
        store<uint32_t>(at, 4, record14[2 * half + 1]);
    }

    const uint32_t packed = low16(words[0]) | low16(words[1]) << 16;
    if (ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block) == nullptr)
        return -1;
    int32_t status = ka_qmz_program_control_init_ctrl_device_encode(
        9, group, sub, KA_QMZ_PROGRAM_CONTROL_INIT_SPT_CTRL_ADDRESS, 0, fragment_block, packed, 1, 0);
    if (status != 0)
        return status;

    if (full != 0)
    {
        if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr ||
            ka_qmz_program_control_init_bank_block_encode(0, static_cast<uint16_t>(r.bank_entry), 1, &set, sub,
                                                          fragment_block) < 0)
            return -1;
        ka_qmz_program_control_init_channel request{};
        request.output = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
        if (request.output == nullptr)
            return -1;
        const uint32_t port = ka_qmz_program_control_init_channel_block_port(r.b.kind, r.b.first);
        const ka_qmz_program_control_init_bank_indexes e =
            ka_qmz_program_control_init_bank_entry_indexes(0, r.bank_entry);
        ka_qmz_program_control_init_request_source source{};
        source.requests[0] = {0, e.transfer, e.unit, e.region_a, e.region_b, e.span_a, e.span_b, 5, 1, low16(words[7])};
        ka_qmz_program_control_init_channel_context context{};
        context.dma_kind = 2;
        context.unused = 1;
        context.count1 = 1;
        context.count2 = 1;
        context.value_word = words[7];
        context.tail[0] = 0x119000;
        context.tail[1] = ka_qmz_program_control_init_make_device_id(0, port, 30, 0);
        if (ka_qmz_program_control_init_dma_request_channel(context, request, port, 1u << (port % 32), 0, 1, 0, source,
                                                            {}, 9, 1) < 0)
            return -1;
    }

    uint8_t *at = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
    if (at == nullptr)
        return -1;
    const uint32_t port = ka_qmz_program_control_init_channel_block_port(r.a.kind, r.a.first);
    status = ka_qmz_program_control_init_spt_stream_words(
        instance, words[7], words[5], flag, words[3], words[3] - 1 + words[5] * words[7], port, packed, 0x119000,
        ka_qmz_program_control_init_make_device_id(0, port, 30, 0), at, 1);
    return status;
}
