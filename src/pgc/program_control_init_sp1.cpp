#include "pgc/program_control_init_sp1.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_ctrl_device.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_slot_channels.h"
#include "pgc/program_control_init_spt.h"
#include "pgc/program_control_init_user_params.h"

namespace
{

using Args = ka_qmz_program_control_init_sp1_args;

constexpr ka_qmz_program_control_init_channel_block kBlockB{4, 4, 1, 6};
constexpr ka_qmz_program_control_init_channel_block kBlockA{4, 5, 1, 10};
constexpr uint32_t kBankEntry = 8;
constexpr uint32_t kKey = 8;

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const auto *args = static_cast<const Args *>(walk.args);
    uint32_t size = 0;
    const void *record = ka_qmz_program_control_init_find_entry(walk.user_params, kKey, 0, 0, &size);
    if (record == nullptr || size < KA_QMZ_PROGRAM_CONTROL_INIT_SPT_RECORD_SIZE)
        return 1;
    const int32_t status = ka_qmz_program_control_init_sp1_encode(record, size, walk.group, args->terminal_id, sub,
                                                                  walk.fragment_block, walk.fragment);
    if (status == 0)
        ka_qmz_program_control_init_sp1_set_info(walk.desc);
    return status;
}

const ka_qmz_program_control_init_section_row kSections[] = {
    {1, 6, 0, 0, 0, 0, 0, ka_qmz_program_control_init_ctrl_device_rule},
    {6, 0, kBankEntry, 1, 0, 0, 0, ka_qmz_program_control_init_bank_block_rule},
    {7, 4, 6, 1, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 5, 10, 1, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
};
const ka_qmz_program_control_init_control_row kControls[] = {
    {{6, 0, kBankEntry, 1, 0, KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK, 0},
     0,
     ka_qmz_program_control_init_terminal_control_rule},
};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 4, encode_step}};

ka_qmz_program_control_init_channel_context context_of(uint32_t lines, uint32_t tail1)
{
    ka_qmz_program_control_init_channel_context context{};
    context.dma_kind = 2;
    context.unused = 1;
    context.count1 = 1;
    context.count2 = 1;
    context.value_word = lines - 1;
    context.tail[0] = 0x119000;
    context.tail[1] = tail1;
    return context;
}

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_sp1_module = {
    kSections,
    4,
    kControls,
    1,
    kSteps,
    1,
    ka_qmz_program_control_init_require_args,
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

int32_t ka_qmz_program_control_init_sp1_add_sections(ka_qmz_program_control_init_process_desc *desc)
{
    const Args args{5};
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_sp1_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_sp1_payload_size()
{
    return ka_qmz_program_control_init_device_payload_size(ka_qmz_program_control_init_sp1_module);
}

int32_t ka_qmz_program_control_init_sp1_control_entries(ka_qmz_program_control_init_process_desc *desc, uint32_t,
                                                        uint8_t terminal_id)
{
    const ka_qmz_program_control_init_device_args args{terminal_id};
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_sp1_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_sp1_section_size(int32_t device_index, uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_spt_section_size(device_index, count, part);
}

void ka_qmz_program_control_init_sp1_set_info(ka_qmz_program_control_init_process_desc *desc)
{
    if (desc != nullptr)
        ka_qmz_program_control_init_process_set_info(desc, KA_QMZ_PROGRAM_CONTROL_INIT_SP1_DEVICE_ID, 1);
}

int32_t ka_qmz_program_control_init_sp1_encode(const void *record, uint32_t record_size, ka_qmz_process_group *group,
                                               uint32_t terminal_id, const ka_qmz_program_control_init_cursor &cursor,
                                               uint8_t *fragment_block, uint16_t fragment)
{
    uint32_t words[12] = {};
    uint16_t copied[10] = {};
    if (fragment_block == nullptr || !ka_qmz_program_control_init_spt_record_words(record, record_size, words) ||
        ka_qmz_program_control_init_copy_fragment_record(record, record_size, copied, kKey) != 0)
        return -1;
    const uint32_t r11 = words[11] & 0xFFFF;
    // The piecewise channel needs two pieces and channel A's second group r11 - 2 lines.
    if (r11 < 3)
        return -1;
    ka_qmz_program_control_init_terminal_desc terminal{};
    const int32_t filled = ka_qmz_program_control_init_fill_terminal_desc(&terminal, group, terminal_id, 1, fragment);
    if (filled != 0)
        return filled;
    const uint32_t b_port = ka_qmz_program_control_init_channel_block_port(kBlockB.kind, kBlockB.first);
    const ka_qmz_program_control_init_spt_geometry geometry{
        6380, 0x3235000 + 256,
        6400, 44,
        2,    ka_qmz_program_control_init_channel_device_address(kBlockB.kind, kBlockB.first)};
    ka_qmz_program_control_init_dma_set set{};
    if (ka_qmz_program_control_init_spt_bank_set(geometry, words, terminal, &set) != 0)
        return -1;

    ka_qmz_program_control_init_cursor rest = cursor, sub{};
    if (ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block) == nullptr)
        return -1;
    const uint32_t packed = (words[0] & 0xFFFF) | (words[1] & 0xFFFF) << 16;
    const int32_t status = ka_qmz_program_control_init_ctrl_device_encode(
        6, group, sub, ka_qmz_program_control_init_channel_device_address(kBlockA.kind, kBlockA.first), 0,
        fragment_block, packed, 1, 1);
    if (status != 0)
        return status;

    if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_bank_block_encode(0, kBankEntry, 1, &set, sub, fragment_block) < 0)
        return -1;

    uint8_t *b_out = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
    const uint32_t ports[1] = {b_port};
    if (b_out == nullptr || ka_qmz_program_control_init_piecewise_channels(
                                context_of(r11, ka_qmz_program_control_init_make_device_id(0, b_port, 30, 0)), 13, 3,
                                ports, 0, copied, &b_out) != 0)
        return -1;

    ka_qmz_program_control_init_channel a{};
    a.output = ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block);
    if (a.output == nullptr)
        return -1;
    const uint32_t a_port = ka_qmz_program_control_init_channel_block_port(kBlockA.kind, kBlockA.first);
    const ka_qmz_program_control_init_bank_indexes e = ka_qmz_program_control_init_bank_entry_indexes(0, kBankEntry);
    const ka_qmz_program_control_init_request request{0,        e.transfer, e.unit, e.region_a, e.region_b,
                                                      e.span_a, e.span_b,   5,      2,          0};
    a.port = a_port;
    for (uint32_t g = 0; g < 2; ++g)
    {
        a.groups[g].region_id = ka_qmz_program_control_init_request_region(0);
        a.groups[g].offset = ka_qmz_program_control_init_request_block(0) + 64 * request.request_index;
        a.groups[g].word_count = 3;
        ka_qmz_program_control_init_request r = request;
        r.request_count = g == 0 ? 2 : 1;
        ka_qmz_program_control_init_request_words(r, 15, a.groups[g].words);
    }
    a.groups[2].region_id = ka_qmz_program_control_init_request_region(0);
    a.fields.group_a_length = 1;
    a.fields.group_b_length = static_cast<uint16_t>(r11 - 2);
    a.port_mode = 1;
    a.value_byte = 2;
    a.fields.selector0 = 1;
    a.fields.selector1 = 1;
    a.fields.flag = 1;
    a.fields.word4_bytes[0] = 3;
    a.fields.word4_bytes[1] = 1;
    a.fields.word3 = 1u << (a_port % 32);
    return ka_qmz_program_control_init_encode_channel(
               context_of(r11, ka_qmz_program_control_init_make_device_id(0, a_port, 30, 0)), a) < 0
               ? -1
               : 0;
}
