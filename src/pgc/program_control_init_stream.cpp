#include "pgc/program_control_init_stream.h"

#include "pgc/program_control_init_banks.h"
#include "pgc/program_control_init_devices.h"
#include "pgc/program_control_init_stream_format.h"
#include "pgc/program_control_init_user_params.h"

#include <algorithm>

namespace
{

constexpr ka_qmz_program_control_init_channel_block kBlockA[3] = {{4, 0, 1, 0}, {4, 0, 1, 1}, {4, 0, 1, 2}};
constexpr ka_qmz_program_control_init_channel_block kBlockB[3] = {{4, 0, 1, 4}, {4, 0, 1, 5}, {4, 0, 1, 6}};
constexpr uint32_t kIds[3][3] = {{18, 19, 20}, {21, 22, 23}, {24, 25, 26}};
constexpr uint32_t kPart8Target[3] = {3, 4, 5};
constexpr uint8_t kMask = KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK;
constexpr uint32_t kFormatFlag = 1;

uint32_t clamp_instance(uint32_t instance)
{
    return std::min<uint32_t>(instance, KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_INSTANCES - 1);
}

struct stream_layout
{
    uint32_t instance;
    uint8_t flag;
    uint32_t bank_device;
    uint16_t first_entry;
    uint16_t count;
    const ka_qmz_program_control_init_channel_block *block_a;
    const ka_qmz_program_control_init_channel_block *block_b;
    const uint32_t *ids;
};

// The one walk behind add-sections, the payload size and the module's rows.
void emit_stream(ka_qmz_program_control_init_section_sink &sink, const stream_layout &l)
{
    const uint8_t device = static_cast<uint8_t>(l.instance);
    ka_qmz_program_control_init_emit_section(sink, 2, device, 0, 0, 8, kMask);
    ka_qmz_program_control_init_emit_section(sink, 2, device, 0, 1, 232, kMask);
    if (l.instance != 0)
    {
        ka_qmz_program_control_init_emit_section(sink, 2, device, 0, 2, 140, kMask);
        ka_qmz_program_control_init_emit_section(sink, 2, device, 0, 3, 8, kMask);
    }
    ka_qmz_program_control_init_emit_channel_block(sink, *l.block_a, kMask);
    ka_qmz_program_control_init_emit_channel_block(sink, *l.block_b, kMask);
    const bool compact =
        ka_qmz_program_control_init_bank_is_compact(ka_qmz_program_control_init_bank_kind(l.bank_device));
    for (uint32_t b = 0; b < 4; ++b)
    {
        const uint32_t part = compact ? b : b + 4;
        ka_qmz_program_control_init_emit_section(
            sink, 6, static_cast<uint8_t>(l.bank_device), static_cast<uint8_t>(l.first_entry),
            static_cast<uint8_t>(part),
            ka_qmz_program_control_init_stream_bank_section_size(l.bank_device, l.count, part), kMask);
    }
    ka_qmz_program_control_init_emit_section(
        sink, 6, static_cast<uint8_t>(l.bank_device),
        static_cast<uint8_t>(ka_qmz_program_control_init_stream_part8_target(l.instance)), 8,
        ka_qmz_program_control_init_get_fixed_size_12(), kMask);
    if (ka_qmz_program_control_init_stream_is_last(l.instance) != 0 || l.flag == 0)
        return;
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t k = 0; k < 3; ++k)
            ka_qmz_program_control_init_emit_section(sink, 16, 1, static_cast<uint8_t>(l.ids[j]),
                                                     static_cast<uint8_t>(k), 4, kMask);
}

const ka_qmz_program_control_init_stream_args *args_of(const ka_qmz_program_control_init_walk &walk)
{
    return static_cast<const ka_qmz_program_control_init_stream_args *>(walk.args);
}

stream_layout walk_layout(const ka_qmz_program_control_init_walk &walk)
{
    const auto *a = args_of(walk);
    const uint32_t i = clamp_instance(a->instance);
    return {i,
            static_cast<uint8_t>((walk.flags & kFormatFlag) != 0 ? 1 : 0),
            KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_BANK_DEVICE,
            a->first_entry,
            KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_SETS,
            &kBlockA[i],
            &kBlockB[i],
            kIds[i]};
}

void sections_rule(const ka_qmz_program_control_init_section_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_section_sink &sink)
{
    emit_stream(sink, walk_layout(walk));
}

// Entries of one instance, handed to emit one at a time.
template <typename Emit>
void for_each_control(uint32_t instance, uint8_t terminal_id, uint32_t frame_format,
                      const ka_qmz_program_control_init_channel_block &block_b, uint32_t plane_count, uint8_t flag,
                      const uint32_t ids[3], Emit emit)
{
    // P - 1 unsigned: P = 0 leaves k itself.
    const auto planes_min = [plane_count](uint32_t k) { return static_cast<uint16_t>(std::min(k, plane_count - 1)); };
    const uint8_t index = static_cast<uint8_t>(instance);
    emit({2, 0, index, 0, 0, kMask, terminal_id});
    emit({2, 0, index, 0, planes_min(1), kMask, terminal_id});
    emit({2, 0, index, 0, planes_min(2), kMask, terminal_id});
    emit({2, 0, index, 1, static_cast<uint16_t>(block_b.first), kMask, terminal_id});
    if (instance == 0)
        emit({2, 0, 0, 2, planes_min(3), kMask, terminal_id});
    if (ka_qmz_program_control_init_stream_is_last(instance) != 0)
        return;
    ka_qmz_program_control_init_control_entry trailing[8];
    ka_qmz_program_control_init_stream_frame_entries(trailing, terminal_id, plane_count, ids, frame_format, flag);
    for (const auto &entry : trailing)
        emit(entry);
}

void controls_rule(const ka_qmz_program_control_init_control_row &, const ka_qmz_program_control_init_walk &walk,
                   ka_qmz_program_control_init_control_sink &sink)
{
    const stream_layout l = walk_layout(walk);
    for_each_control(l.instance, args_of(walk)->terminal_id, walk.values[1], *l.block_b, walk.values[0], l.flag, l.ids,
                     [&sink](const ka_qmz_program_control_init_control_entry &entry) {
                         ka_qmz_program_control_init_emit_control(sink, entry);
                     });
}

// The format flag and plane count of the instance's terminal, fragment 0 (sizing ignores a missing terminal).
int32_t prepare(ka_qmz_program_control_init_walk &walk)
{
    if (walk.args == nullptr)
        return 1;
    ka_qmz_program_control_init_frame_desc frame{};
    if (ka_qmz_program_control_init_fill_frame_desc(&frame, walk.group, args_of(walk)->terminal_id, 0) != 0)
        return -1;
    walk.flags = frame.format_bytes[2] != 0 ? kFormatFlag : 0;
    walk.values[0] = frame.plane_count;
    walk.values[1] = frame.frame_format;
    return 0;
}

// The instance's user-parameter record (kernel key instance + 1, section 0): missing or empty ends the fragment.
int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const auto *a = args_of(walk);
    ka_qmz_program_control_init_frame_desc frame{};
    if (ka_qmz_program_control_init_walk_frame(&frame, walk, a->terminal_id) != 0)
        return -1;
    uint32_t size = 0;
    const void *record =
        ka_qmz_program_control_init_find_entry(walk.user_params, a->instance + 1, 0, walk.fragment, &size);
    if (record == nullptr || size == 0)
        return KA_QMZ_PROGRAM_CONTROL_INIT_END_FRAGMENT;
    uint8_t attribute = 0;
    const int32_t status = ka_qmz_program_control_init_stream_encode(a->instance, frame, record, size, sub,
                                                                     walk.fragment_block, a->first_entry, &attribute);
    if (status != 0)
        return status;
    ka_qmz_program_control_init_process_set_info(
        walk.desc, ka_qmz_program_control_init_make_port_id(static_cast<uint8_t>(a->instance)),
        a->encoder_attribute ? attribute : 1);
    return 0;
}

const ka_qmz_program_control_init_section_row kSections[] = {{2, 0, 0, 0, 0, 0, 0, sections_rule}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, encode_step}};
const ka_qmz_program_control_init_control_row kControls[] = {{{}, 0, controls_rule}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_stream_module = {kSections, 1, kControls, 1,
                                                                                      kSteps,    1, prepare};

const ka_qmz_program_control_init_channel_block &ka_qmz_program_control_init_stream_block_a(uint32_t instance)
{
    return kBlockA[clamp_instance(instance)];
}

const ka_qmz_program_control_init_channel_block &ka_qmz_program_control_init_stream_block_b(uint32_t instance)
{
    return kBlockB[clamp_instance(instance)];
}

const uint32_t *ka_qmz_program_control_init_stream_ids(uint32_t instance)
{
    return kIds[clamp_instance(instance)];
}

uint32_t ka_qmz_program_control_init_stream_part8_target(uint32_t instance)
{
    return kPart8Target[clamp_instance(instance)];
}

uint32_t ka_qmz_program_control_init_stream_add_sections(ka_qmz_program_control_init_process_desc *desc, uint8_t flag,
                                                         uint32_t instance, uint32_t bank_device, uint16_t first_entry,
                                                         uint16_t count,
                                                         const ka_qmz_program_control_init_channel_block &block_a,
                                                         const ka_qmz_program_control_init_channel_block &block_b,
                                                         const uint32_t ids[3])
{
    ka_qmz_program_control_init_section_sink sink{desc, 0, 0, desc == nullptr ? 1 : 0};
    emit_stream(sink, {clamp_instance(instance), flag, bank_device, first_entry, count, &block_a, &block_b, ids});
    return sink.total;
}

uint32_t ka_qmz_program_control_init_stream_payload_size(uint32_t instance, uint8_t flag, uint32_t bank_device,
                                                         uint16_t count,
                                                         const ka_qmz_program_control_init_channel_block &block_a,
                                                         const ka_qmz_program_control_init_channel_block &block_b)
{
    ka_qmz_program_control_init_section_sink sink{};
    emit_stream(sink, {clamp_instance(instance), flag, bank_device, 0, count, &block_a, &block_b,
                       kIds[clamp_instance(instance)]});
    return sink.total;
}

int32_t ka_qmz_program_control_init_stream_control_entries(uint32_t instance,
                                                           ka_qmz_program_control_init_process_desc *desc,
                                                           uint8_t terminal_id, uint32_t frame_format,
                                                           const ka_qmz_program_control_init_channel_block &block_b,
                                                           uint16_t, uint32_t plane_count, uint8_t flag,
                                                           const uint32_t ids[3])
{
    ka_qmz_program_control_init_control_sink sink{desc, 0, desc == nullptr ? 1 : 0};
    for_each_control(clamp_instance(instance), terminal_id, frame_format, block_b, plane_count, flag, ids,
                     [&sink](const ka_qmz_program_control_init_control_entry &entry) {
                         ka_qmz_program_control_init_emit_control(sink, entry);
                     });
    return sink.status;
}

uint32_t ka_qmz_program_control_init_stream_bank_section_size(uint32_t bank_device, uint16_t count, uint32_t part)
{
    return ka_qmz_program_control_init_bank_section_size(bank_device, count, part);
}

uint32_t ka_qmz_program_control_init_stream_add_bank_section(ka_qmz_program_control_init_process_desc *desc,
                                                             uint32_t bank_device, uint8_t first_entry, uint16_t count,
                                                             uint32_t part)
{
    return ka_qmz_program_control_init_bank_section_add(desc, bank_device, first_entry, count, part);
}

uint32_t ka_qmz_program_control_init_stream_add_frame_sections(ka_qmz_program_control_init_process_desc *desc,
                                                               uint8_t flag, const uint32_t ids[3])
{
    if (flag == 0)
        return 0;
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t k = 0; k < 3; ++k)
            ka_qmz_program_control_init_add_section(desc, 4, 16, 1, static_cast<uint8_t>(ids[j]),
                                                    static_cast<uint8_t>(k));
    return ka_qmz_program_control_init_stream_frame_size(flag);
}

uint32_t ka_qmz_program_control_init_stream_frame_entries(ka_qmz_program_control_init_control_entry entries[8],
                                                          uint8_t terminal_id, uint32_t plane_count,
                                                          const uint32_t ids[3], uint32_t frame_format, uint8_t flag)
{
    const uint32_t l = (frame_format == 14 || frame_format == 24) ? 1 : plane_count;
    for (uint32_t j = 0; j < 2; ++j)
        for (uint32_t p = 0; p < 4; ++p)
            entries[j * 4 + p] = flag != 0
                                     ? ka_qmz_program_control_init_control_entry{16,
                                                                                 1,
                                                                                 static_cast<uint8_t>(ids[j]),
                                                                                 static_cast<uint8_t>(3 + p),
                                                                                 static_cast<uint16_t>(j < l ? j : 0),
                                                                                 kMask,
                                                                                 terminal_id}
                                     : ka_qmz_program_control_init_control_entry{
                                           KA_QMZ_PROGRAM_CONTROL_INIT_EMPTY_KIND, 0, 0, 0, 0, 0, 0};
    return 8;
}

uint32_t ka_qmz_program_control_init_stream_frame_size(uint8_t flag)
{
    return flag != 0 ? 24 : 0;
}

uint32_t ka_qmz_program_control_init_stream_frame_count(uint8_t flag)
{
    return flag != 0 ? 6 : 0;
}

uint32_t ka_qmz_program_control_init_stream_is_last(uint32_t instance)
{
    return instance == 2 ? 1 : 0;
}

uint32_t ka_qmz_program_control_init_stream_trailing_count()
{
    return 8;
}
