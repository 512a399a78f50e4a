#include "pgc/program_control_init_fmt_sub.h"

#include "pgc/program_control_init_devices.h"
#include "psys/psys_bytes.h"

#include <algorithm>
#include <cstring>

using namespace ka_qmz_bytes;

namespace
{

using Record = ka_qmz_program_control_init_fmt_sub_record;
using Layout = ka_qmz_program_control_init_plane_layout;
using Args = ka_qmz_program_control_init_fmt_sub_args;

constexpr uint16_t kSectionSizes[3] = {24, 4, 192};
constexpr uint32_t kMode4Routing[6] = {0x1001, 0x1021, 0, 0x1011, 0x1031, 0};
constexpr uint32_t kMode2Routing[6] = {0x2001, 0x2011, 0x1021, 0x2101, 0x2111, 0x1031};

uint32_t kind_base(uint32_t kind)
{
    switch (kind)
    {
    case 5:
        return 0x1C0000;
    case 6:
        return 0x1E0000;
    case 11:
        return 0x3200000;
    case 12:
        return 0x3000000;
    default:
        return 0xFFFFFF;
    }
}

// What every format shares: the layout copy, the header fields and the unit count; regions 4 and 5 disabled.
Record common(const Layout &layout, uint32_t mode, uint32_t packed, uint32_t address, bool three_halves)
{
    Record r{};
    std::memcpy(&r, &layout, sizeof r);
    r.mode = mode;
    r.enable = 1;
    r.selector = 0;
    r.width = static_cast<uint16_t>(packed & 0xFFFF);
    r.height = static_cast<uint16_t>(packed >> 16);
    const ka_qmz_program_control_init_plane_entry &p0 = layout.planes[0];
    const uint32_t u = std::min<uint32_t>(p0.width_words, r.width >> 5u);
    const uint32_t v = std::min<uint32_t>(p0.height_lines, r.height);
    r.unit_count = static_cast<uint16_t>(three_halves ? (u * v * 3) >> 1 : u * v);
    r.unit_flag = 1;
    r.offset_field = 0;
    r.byte21 = 0;
    r.byte22 = 0;
    r.device_address = address;
    r.regions[4].enable = 0;
    r.regions[5].enable = 0;
    return r;
}

// Region r of plane 0's n slots, starting 64 r bytes in.
ka_qmz_program_control_init_fmt_sub_region interleaved(const Layout &layout, uint32_t r, uint32_t first,
                                                       uint32_t second)
{
    const ka_qmz_program_control_init_plane_entry &p0 = layout.planes[0];
    const uint32_t b = ka_qmz_program_control_init_fmt_sub_plane_base(p0);
    const uint32_t l = layout.slot_count * p0.words_per_slot * 64 - 64;
    return {1, b + 64 * r, b + 64 * r + l, first, second, p0.words_per_slot * 64};
}

// A plane's whole buffer as one region.
ka_qmz_program_control_init_fmt_sub_region whole(const Layout &layout, uint32_t start,
                                                 const ka_qmz_program_control_init_plane_entry &p)
{
    return {1, start, start + layout.slot_count * p.words_per_slot * 64 - 64, 64, 64, p.words_per_slot * 64};
}

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const auto *args = static_cast<const Args *>(walk.args);
    ka_qmz_program_control_init_frame_desc frame{};
    if (args->layout == nullptr || ka_qmz_program_control_init_walk_frame(&frame, walk, args->terminal_id) != 0)
        return -1;
    return ka_qmz_program_control_init_fmt_sub_encode(args->instance, args->device_address, frame, *args->layout,
                                                      walk.fragment_block, sub);
}

const ka_qmz_program_control_init_section_row kSections[] = {
    {9, 0, 0, 0, 0, 0, 0,
     ka_qmz_program_control_init_device_args_rule<ka_qmz_program_control_init_emit_fmt_sub, Args>}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, encode_step}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_fmt_sub_module = {
    kSections,
    1,
    nullptr,
    0,
    kSteps,
    1,
    ka_qmz_program_control_init_require_args,
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

void ka_qmz_program_control_init_emit_fmt_sub(ka_qmz_program_control_init_section_sink &sink, uint8_t device)
{
    for (uint8_t part = 0; part < 3; ++part)
        ka_qmz_program_control_init_emit_section(sink, 9, device, 0, part, kSectionSizes[part],
                                                 KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
}

int32_t ka_qmz_program_control_init_fmt_sub_add_sections(int16_t device, ka_qmz_program_control_init_process_desc *desc,
                                                         uint32_t)
{
    return ka_qmz_program_control_init_emit_into(desc, ka_qmz_program_control_init_emit_fmt_sub,
                                                 static_cast<uint8_t>(device));
}

uint32_t ka_qmz_program_control_init_fmt_sub_section_count()
{
    return 3;
}

uint32_t ka_qmz_program_control_init_fmt_sub_payload_size()
{
    return ka_qmz_program_control_init_emitted_size(ka_qmz_program_control_init_emit_fmt_sub);
}

uint32_t ka_qmz_program_control_init_fmt_sub_section_size(uint32_t part)
{
    return part < 3 ? kSectionSizes[part] : 0;
}

uint32_t ka_qmz_program_control_init_fmt_sub_plane_base(const ka_qmz_program_control_init_plane_entry &plane)
{
    return plane.memory_kind == 4 ? 0 : plane.offset + kind_base(plane.memory_kind);
}

int32_t ka_qmz_program_control_init_fmt_sub_encode(uint32_t instance, uint32_t device_address,
                                                   const ka_qmz_program_control_init_frame_desc &frame,
                                                   const Layout &layout, uint8_t *fragment_block,
                                                   const ka_qmz_program_control_init_cursor &cursor)
{
    if (instance != 0 || fragment_block == nullptr)
        return 1;
    uint8_t *out = ka_qmz_program_control_init_section_at(fragment_block, cursor, 0);
    const uint32_t packed = ka_qmz_program_control_init_packed_fragment(frame);
    switch (frame.frame_format)
    {
    case 3:
        ka_qmz_program_control_init_fmt_sub_fill_3(layout, packed, device_address, out);
        return 0;
    case 43:
        ka_qmz_program_control_init_fmt_sub_fill_43(layout, packed, device_address, out);
        return 0;
    case 44:
        ka_qmz_program_control_init_fmt_sub_fill_44(layout, packed, device_address, out);
        return 0;
    case 47:
        ka_qmz_program_control_init_fmt_sub_fill_47(layout, packed, device_address, out);
        return 0;
    default:
        return 1;
    }
}

void ka_qmz_program_control_init_fmt_sub_fill_3(const Layout &layout, uint32_t packed, uint32_t address, uint8_t *out)
{
    Record r = common(layout, 2, packed, address, true);
    const ka_qmz_program_control_init_plane_entry &p0 = layout.planes[0];
    const uint32_t b = ka_qmz_program_control_init_fmt_sub_plane_base(p0);
    r.regions[0] = whole(layout, b, p0);
    r.regions[1] = whole(layout, b + p0.width_words * 64, p0);
    for (uint32_t p = 1; p < 3; ++p)
        r.regions[p + 1] =
            whole(layout, ka_qmz_program_control_init_fmt_sub_plane_base(layout.planes[p]), layout.planes[p]);
    ka_qmz_program_control_init_fmt_sub_finish(0, r, out);
}

void ka_qmz_program_control_init_fmt_sub_fill_43(const Layout &layout, uint32_t packed, uint32_t address, uint8_t *out)
{
    Record r = common(layout, 4, packed, address, false);
    for (uint32_t k = 0; k < 4; ++k)
        r.regions[k] = interleaved(layout, k, 256, 256);
    ka_qmz_program_control_init_fmt_sub_finish(0, r, out);
}

void ka_qmz_program_control_init_fmt_sub_fill_44(const Layout &layout, uint32_t packed, uint32_t address, uint8_t *out)
{
    Record r = common(layout, 4, packed, address, false);
    const ka_qmz_program_control_init_plane_entry &p0 = layout.planes[0];
    const uint32_t b = ka_qmz_program_control_init_fmt_sub_plane_base(p0);
    const uint32_t stride = (p0.words_per_slot & ~3u) * 16;
    const uint32_t quarter = layout.slot_count * stride;
    for (uint32_t k = 0; k < 4; ++k)
        r.regions[k] = {1, b + k * quarter, b + (k + 1) * quarter - 64, 64, 64, stride};
    ka_qmz_program_control_init_fmt_sub_finish(0, r, out);
}

void ka_qmz_program_control_init_fmt_sub_fill_47(const Layout &layout, uint32_t packed, uint32_t address, uint8_t *out)
{
    Record r = common(layout, 2, packed, address, true);
    for (uint32_t k = 0; k < 4; ++k)
        r.regions[k] = k < 2 ? interleaved(layout, k, 256, 128) : interleaved(layout, k, 384, 384);
    ka_qmz_program_control_init_fmt_sub_finish(0, r, out);
}

void ka_qmz_program_control_init_fmt_sub_finish(uint32_t, const Record &record, uint8_t *out)
{
    const Record copy = record;
    ka_qmz_program_control_init_fmt_sub_pack(0, copy, out);
}

uint32_t ka_qmz_program_control_init_fmt_sub_pack(uint32_t, const Record &r, uint8_t *out)
{
    store<uint32_t>(out, 0, r.selector);
    store<uint32_t>(out, 4, uint32_t{r.unit_count} | uint32_t{r.unit_flag} << 16);
    store<uint32_t>(out, 8,
                    (r.offset_field & 0x3FFFF) | (r.byte20 & 3u) << 18 | (r.byte21 & 0x3Fu) << 20 |
                        uint32_t{r.byte22} << 26);
    store<uint32_t>(out, 12, r.device_address);
    store<uint32_t>(out, 16, uint32_t{r.width} | uint32_t{r.height} << 16);
    store<uint16_t>(out, 20, 514);
    store<uint32_t>(out, 24, r.enable);
    for (uint32_t k = 0; k < 6; ++k)
    {
        ka_qmz_program_control_init_fmt_sub_region region = r.regions[k];
        if (k < 4)
            region.enable = 1;
        store(out, 28 + 24 * k, region);
    }
    const uint32_t *routing = r.mode == 4 ? kMode4Routing : r.mode == 2 ? kMode2Routing : nullptr;
    if (routing != nullptr)
        for (uint32_t i = 0; i < 6; ++i)
            store<uint32_t>(out, 172 + 4 * i, routing[i]);
    return KA_QMZ_PROGRAM_CONTROL_INIT_FMT_SUB_SIZE;
}
