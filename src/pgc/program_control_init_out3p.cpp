#include "pgc/program_control_init_out3p.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_in1p.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_slot_channels.h"
#include "pgc/program_control_init_substream.h"
#include "psys/psys_bytes.h"

namespace
{

using Args = ka_qmz_program_control_init_out3p_args;

constexpr ka_qmz_program_control_init_channel_block kBlockA{4, 5, 3, 13};
constexpr ka_qmz_program_control_init_channel_block kBlockB{4, 4, 3, 10};
constexpr ka_qmz_program_control_init_bank_block kBank{0, 2, 34, 3};
constexpr uint8_t kMask = KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK;

// Three 4-byte sections per plane port value; a count other than 3 is refused once they are appended.
void plane_word_sections(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &walk,
                         ka_qmz_program_control_init_section_sink &sink)
{
    const auto *args = static_cast<const Args *>(walk.args);
    const uint32_t n = args->n < 3 ? args->n : 3;
    for (uint32_t j = 0; j < n; ++j)
        for (uint8_t part = 0; part < 3; ++part)
            ka_qmz_program_control_init_emit_section(sink, 16, 1, static_cast<uint8_t>(args->port_values[j]), part, 4,
                                                     kMask);
    if (args->n != 3 && sink.status == 0)
        sink.status = 1;
}

// Plane p's bank entry, then four plane-word parts per port value.
void controls(const ka_qmz_program_control_init_control_row &, const ka_qmz_program_control_init_walk &walk,
              ka_qmz_program_control_init_control_sink &sink)
{
    const auto *args = static_cast<const Args *>(walk.args);
    for (uint8_t p = 0; p < 3; ++p)
        ka_qmz_program_control_init_emit_control(sink,
                                                 {6, 2, static_cast<uint8_t>(34 + p), 1, p, kMask, args->terminal_id});
    for (uint32_t j = 0; j < args->n && j < 3; ++j)
        for (uint8_t q = 3; q <= 6; ++q)
            ka_qmz_program_control_init_emit_control(sink, {16, 1, static_cast<uint8_t>(args->port_values[j]), q,
                                                            static_cast<uint16_t>(j), kMask, args->terminal_id});
}

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const auto *args = static_cast<const Args *>(walk.args);
    if (args->layout == nullptr)
        return -1;
    const int32_t status =
        ka_qmz_program_control_init_out3p_encode(walk.group, sub, walk.fragment_block, args->terminal_id, *args->layout,
                                                 walk.fragment, args->port_values, args->n);
    if (status != 0)
        return status;
    ka_qmz_program_control_init_frame_desc frame{};
    (void)ka_qmz_program_control_init_walk_frame(&frame, walk, args->terminal_id);
    ka_qmz_program_control_init_out3p_set_info(walk.desc,
                                               ka_qmz_program_control_init_carry_mode(walk, frame.format_bytes[2] != 0));
    return 0;
}

const ka_qmz_program_control_init_section_row kSections[] = {
    {8, 5, 0, 0, 0, 0, 0, ka_qmz_program_control_init_substream_rule},
    {16, 1, 0, 0, 0, 0, 0, plane_word_sections},
    {7, 5, 13, 3, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {6, 2, 34, 3, 0, 0, 0, ka_qmz_program_control_init_bank_block_rule},
    {7, 4, 10, 3, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
};
const ka_qmz_program_control_init_control_row kControls[] = {{{}, 0, controls}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 5, encode_step}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_out3p_module = {
    kSections,
    5,
    kControls,
    1,
    kSteps,
    1,
    ka_qmz_program_control_init_require_args,
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

int32_t ka_qmz_program_control_init_out3p_add_sections(ka_qmz_program_control_init_process_desc *desc,
                                                       const uint32_t *port_values, uint32_t n)
{
    Args args{0, nullptr, {}, n};
    for (uint32_t j = 0; j < n && j < 3 && port_values != nullptr; ++j)
        args.port_values[j] = port_values[j];
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_out3p_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_out3p_payload_size(uint32_t n)
{
    // Sizing goes on past a refused count: the plane words of the values given, the rest for three planes.
    const Args args{0, nullptr, {}, n < 3 ? n : 3};
    return ka_qmz_program_control_init_device_payload_size(ka_qmz_program_control_init_out3p_module, &args);
}

int32_t ka_qmz_program_control_init_out3p_control_entries(ka_qmz_program_control_init_process_desc *desc, uint32_t,
                                                          uint8_t terminal_id, const uint32_t *port_values, uint32_t n)
{
    Args args{terminal_id, nullptr, {}, n};
    for (uint32_t j = 0; j < n && j < 3 && port_values != nullptr; ++j)
        args.port_values[j] = port_values[j];
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_out3p_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_out3p_section_size(int32_t device_index, uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_in1p_section_size(device_index, count, part);
}

void ka_qmz_program_control_init_out3p_set_info(ka_qmz_program_control_init_process_desc *desc, uint32_t mode)
{
    if (desc != nullptr)
        ka_qmz_program_control_init_process_set_info(desc, KA_QMZ_PROGRAM_CONTROL_INIT_OUTPUT_DEVICE_ID,
                                                     static_cast<uint8_t>(mode + 3));
}

uint32_t ka_qmz_program_control_init_out3p_plane_words(const ka_qmz_program_control_init_frame_desc &frame,
                                                       uint8_t *out, const uint32_t *, uint32_t n)
{
    const uint32_t b0 = frame.format_bytes[0], b2 = frame.format_bytes[2];
    const uint32_t c = b2 != 0 && b0 == 10 ? 1 : b2 != 0 && b0 == 12 ? 2 : 0;
    const bool wide = b0 == 10 || b0 == 12;
    const uint32_t x = wide ? 20 : 13, y = wide ? 15 : 10;
    const uint32_t words[3][3] = {{x << 25 | 0x30029, (c | 0xE0) << 16, frame.stride},
                                  {y << 25 | 0x30029, (c | 0xF0) << 16, frame.stride >> 1},
                                  {y << 25 | 0x30029, (c | 0x100) << 16, frame.stride >> 1}};
    const uint32_t planes = n < 3 ? n : 3;
    for (uint32_t p = 0; p < planes; ++p)
        for (uint32_t i = 0; i < 3; ++i)
            ka_qmz_bytes::store<uint32_t>(out, 12 * p + 4 * i, words[p][i]);
    return 12 * planes;
}

int32_t ka_qmz_program_control_init_out3p_encode(ka_qmz_process_group *group,
                                                 const ka_qmz_program_control_init_cursor &cursor,
                                                 uint8_t *fragment_block, uint32_t terminal_id,
                                                 const ka_qmz_program_control_init_plane_layout &layout,
                                                 uint16_t fragment, const uint32_t *port_values, uint32_t n)
{
    ka_qmz_program_control_init_frame_desc frame{};
    const int32_t filled = ka_qmz_program_control_init_fill_frame_desc(&frame, group, terminal_id, fragment);
    if (filled != 0)
        return filled;
    if (fragment_block == nullptr || port_values == nullptr || n != 3)
        return -1;
    ka_qmz_program_control_init_cursor rest = cursor, sub{};

    if (ka_qmz_program_control_init_take_sections(sub, rest, 2, fragment_block) == nullptr)
        return -1;
    const int32_t status = ka_qmz_program_control_init_substream_encode(
        5, ka_qmz_program_control_init_channel_device_address(kBlockB.kind, kBlockB.first), frame, layout,
        fragment_block, sub);
    if (status != 0)
        return status;

    uint8_t *at = ka_qmz_program_control_init_take_sections(sub, rest, 3 * n, fragment_block);
    if (at == nullptr)
        return -1;
    ka_qmz_program_control_init_out3p_plane_words(frame, at, port_values, n);

    ka_qmz_program_control_init_channel channels[3] = {};
    // One bit per channel of A, from port 13; the other records carry none.
    const uint32_t word3[3] = {1u << 13 | 1u << 14 | 1u << 15, 0, 0};
    if (!ka_qmz_program_control_init_take_channels(channels, 3, rest, fragment_block) ||
        ka_qmz_program_control_init_scaled_slot_size_channels(frame, layout, 6, 4, 0x119000,
                                                              ka_qmz_program_control_init_make_device_id(0, 13, 30, 0),
                                                              channels, kBlockA, word3, 24, 3, 0) != 0)
        return -1;

    if (ka_qmz_program_control_init_three_plane_banks(frame, layout, kBank, kBlockA, port_values, rest,
                                                      fragment_block) != 0)
        return -1;

    ka_qmz_program_control_init_channel b_channels[3] = {};
    if (!ka_qmz_program_control_init_take_channels(b_channels, 3, rest, fragment_block) ||
        ka_qmz_program_control_init_dma_three_request_channels(frame, layout, kBank, 0, 0, 1, 1, kBlockB, b_channels, 0,
                                                               1, 1, 7) != 0)
        return -1;
    return 0;
}
