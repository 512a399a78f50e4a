#include "pgc/program_control_init_in44.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_fmt_sub.h"
#include "pgc/program_control_init_in1p.h"
#include "pgc/program_control_init_in43.h"
#include "pgc/program_control_init_requests.h"
#include "pgc/program_control_init_slot_channels.h"

namespace
{

using Args = ka_qmz_program_control_init_in44_args;

constexpr uint32_t kPhases = 4;
constexpr ka_qmz_program_control_init_channel_block kBlockA{4, 5, kPhases, 3};
constexpr ka_qmz_program_control_init_channel_block kBlockB{4, 4, kPhases, 2};
constexpr ka_qmz_program_control_init_bank_block kBank{0, 1, 17, kPhases};

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const auto *args = static_cast<const Args *>(walk.args);
    return ka_qmz_program_control_init_in44_encode(walk.group, sub, walk.fragment_block, args->terminal_id,
                                                   walk.fragment, args->phases[0], args->phases[1], args->phases[2],
                                                   args->phases[3]);
}

// Phase p ties bank entry 17 + p to the terminal with value p.
void control_rule(const ka_qmz_program_control_init_control_row &row, const ka_qmz_program_control_init_walk &walk,
                  ka_qmz_program_control_init_control_sink &sink)
{
    for (uint32_t p = 0; p < kPhases; ++p)
    {
        ka_qmz_program_control_init_control_entry entry = row.entry;
        entry.index = static_cast<uint8_t>(kBank.first_entry + p);
        entry.value = static_cast<uint16_t>(p);
        entry.terminal_id = static_cast<const ka_qmz_program_control_init_device_args *>(walk.args)->terminal_id;
        ka_qmz_program_control_init_emit_control(sink, entry);
    }
}

const ka_qmz_program_control_init_section_row kSections[] = {
    {9, 0, 0, 0, 0, 0, 0, ka_qmz_program_control_init_fmt_sub_rule},
    {6, 1, 17, kPhases, 0, 0, 0, ka_qmz_program_control_init_bank_block_rule},
    {7, 5, 3, kPhases, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
    {7, 4, 2, kPhases, 0, 0, 0, ka_qmz_program_control_init_channel_block_rule},
};
const ka_qmz_program_control_init_control_row kControls[] = {
    {{6, 1, 17, 1, 0, KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK, 0}, 0, control_rule},
};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 4, encode_step}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_in44_module = {
    kSections,
    4,
    kControls,
    1,
    kSteps,
    1,
    ka_qmz_program_control_init_require_args,
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_LAYOUT,
    1,
    KA_QMZ_PROGRAM_CONTROL_INIT_INPUT_DEVICE_ID};

int32_t ka_qmz_program_control_init_in44_add_sections(ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_device_add_sections(ka_qmz_program_control_init_in44_module, desc);
}

uint32_t ka_qmz_program_control_init_in44_payload_size()
{
    return ka_qmz_program_control_init_device_payload_size(ka_qmz_program_control_init_in44_module);
}

int32_t ka_qmz_program_control_init_in44_control_entries(ka_qmz_program_control_init_process_desc *desc, uint32_t,
                                                         uint8_t terminal_id)
{
    const ka_qmz_program_control_init_device_args args{terminal_id};
    return ka_qmz_program_control_init_device_control_entries(ka_qmz_program_control_init_in44_module, desc, &args);
}

uint32_t ka_qmz_program_control_init_in44_section_size(int32_t device_index, uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_in1p_section_size(device_index, count, part);
}

void ka_qmz_program_control_init_in44_set_info(ka_qmz_program_control_init_process_desc *desc)
{
    ka_qmz_program_control_init_in1p_set_info(desc);
}

int32_t ka_qmz_program_control_init_in44_encode(ka_qmz_process_group *group,
                                                const ka_qmz_program_control_init_cursor &cursor,
                                                uint8_t *fragment_block, uint32_t terminal_id, uint16_t fragment,
                                                uint32_t phase0, uint32_t phase1, uint32_t phase2, uint32_t phase3)
{
    ka_qmz_program_control_init_frame_desc frame{};
    if (ka_qmz_program_control_init_fill_frame_desc(&frame, group, terminal_id, fragment) != 0 || frame.frame_base == 0)
        return 1;
    const ka_qmz_program_control_init_plane_layout layout = ka_qmz_program_control_init_raw_input_layout();
    // The four-channel set divides by these units; refuse before any section is written.
    if (ka_qmz_program_control_init_fragment_units(frame, layout) == 0 || fragment_block == nullptr)
        return -1;
    ka_qmz_program_control_init_cursor rest = cursor, sub{};

    if (ka_qmz_program_control_init_take_sections(sub, rest, 3, fragment_block) == nullptr)
        return -1;
    const int32_t status = ka_qmz_program_control_init_fmt_sub_encode(
        0, ka_qmz_program_control_init_channel_device_address(kBlockA.kind, kBlockA.first), frame, layout,
        fragment_block, sub);
    if (status != 0)
        return status;

    ka_qmz_program_control_init_dma_set sets[kPhases] = {};
    ka_qmz_program_control_init_dma_set *outs[kPhases];
    ka_qmz_program_control_init_transfer_mode modes[kPhases];
    uint32_t addresses[kPhases];
    const uint32_t factors[kPhases] = {phase0, phase1, phase2, phase3};
    for (uint32_t p = 0; p < kPhases; ++p)
    {
        outs[p] = &sets[p];
        modes[p] = {kBank.device_index, kBank.first_entry + p, 0, 1};
        addresses[p] = ka_qmz_program_control_init_channel_device_address(kBlockB.kind, kBlockB.first + p);
    }
    if (ka_qmz_program_control_init_take_sections(sub, rest, 4, fragment_block) == nullptr ||
        ka_qmz_program_control_init_dma_four_phase_sets(frame, outs, modes, 9, layout, addresses, 0, factors) != 0 ||
        ka_qmz_program_control_init_bank_block_encode(1, 17, kPhases, sets, sub, fragment_block) < 0)
        return -1;

    ka_qmz_program_control_init_channel requests[kPhases] = {};
    if (!ka_qmz_program_control_init_take_channels(requests, kPhases, rest, fragment_block) ||
        ka_qmz_program_control_init_dma_four_request_channels(frame, layout, kBank, 0x119000,
                                                              ka_qmz_program_control_init_make_device_id(0, 3, 30, 0),
                                                              1, 0, kBlockA, requests, 1, 1, 1, 5) != 0)
        return -1;

    ka_qmz_program_control_init_channel sizes[kPhases] = {};
    if (ka_qmz_program_control_init_take_sections(sub, rest, 2 * kPhases, fragment_block) == nullptr ||
        ka_qmz_program_control_init_channel_set_select(
            2, ka_qmz_program_control_init_packed_fragment(frame), layout, 0, 0, kBlockB,
            ka_qmz_program_control_init_channel_block_port(kBlockB.kind, kBlockB.first), sizes, sub, fragment_block,
            0) != 0)
        return -1;
    return 0;
}
