#include "pgc/program_control_init_substream.h"

#include "pgc/program_control_init_devices.h"
#include "psys/psys_bytes.h"

#include <algorithm>

using namespace ka_qmz_bytes;

namespace
{

using Layout = ka_qmz_program_control_init_plane_layout;
using Entry = ka_qmz_program_control_init_plane_entry;
using Args = ka_qmz_program_control_init_substream_args;

constexpr uint16_t kSectionSizes[2] = {228, 8};
constexpr uint32_t kNoBase = 0xffffff;
constexpr uint32_t kBase[14] = {kNoBase, kNoBase, kNoBase, kNoBase, kNoBase,   0x1c0000,  0x1e0000,
                                kNoBase, kNoBase, kNoBase, kNoBase, 0x3200000, 0x3000000, kNoBase};
constexpr uint32_t kBadKind = UINT32_MAX;

struct slot
{
    uint32_t first, end, step_a, step_b, stride;
};

struct stream
{
    uint32_t size_word = 0, length_word = 0;
    slot slots[6];
    uint32_t slot_count = 0;
    uint32_t quarter = 0, quarter_width = 0, phase = 0, two_plane = 0;
    bool bad_kind = false;
};

bool accepts(uint32_t instance, uint32_t format)
{
    if (instance == 2)
        return format == 43 || format == 44;
    switch (format)
    {
    case 3:
    case 5:
    case 43:
    case 44:
    case 47:
    case 50:
    case 52:
    case 64:
        return true;
    default:
        return false;
    }
}

uint32_t address_of(const Entry &plane, stream &s)
{
    const uint32_t a = ka_qmz_program_control_init_substream_word_address(plane);
    if (a == kBadKind)
        s.bad_kind = true;
    return a;
}

stream geometry(uint32_t format, uint32_t W, uint32_t H, const Layout &layout)
{
    stream s;
    const Entry &p0 = layout.planes[0];
    const uint32_t n = layout.slot_count, sw = p0.words_per_slot, w = p0.width_words, h = p0.height_lines;
    const uint32_t a0 = address_of(p0, s);
    const uint32_t m = std::min(w, W >> 5), r = std::min(h, H);
    switch (format)
    {
    case 3: {
        Entry v1{}, v2{};
        ka_qmz_program_control_init_plane_layout_get_plane1(&v1, layout, 1, 1);
        ka_qmz_program_control_init_plane_layout_get_plane2(&v2, layout, 1, 1);
        const uint32_t a1 = address_of(v1, s), a2 = address_of(v2, s), c = w >> 1;
        s.size_word = (((m + 1) >> 1) * r * 12) >> 2;
        s.length_word = (W * 6) >> 2;
        s.slots[0] = {a0, a0 + n * sw, 1, 1, sw};
        s.slots[1] = {a0 + w, a0 + n * sw, 1, 1, sw};
        s.slots[2] = {a1, a1 + n * c, 1, 1, c};
        s.slots[3] = {a2, a2 + n * c, 1, 1, c};
        s.slot_count = 4;
        break;
    }
    case 5:
    case 50:
    case 52:
    case 64: {
        Entry v1{};
        ka_qmz_program_control_init_plane_layout_get_plane1(&v1, layout, 0, 1);
        const uint32_t a1 = address_of(v1, s);
        const uint32_t q = format == 5 ? 1 : 0, t = sw >> q, u = sw >> (q + 1);
        s.size_word = ((((m + 1) >> 1) * r * 12) >> 2) >> q;
        s.length_word = ((W * 6) >> 2) >> q;
        s.slots[0] = {a0, a0 + n * t, 1, 1, t};
        s.slots[1] = {a0 + (w >> q), a0 + n * t, 1, 1, t};
        s.slots[2] = {a1, a1 + n * u, 1, 1, u};
        s.slot_count = 3;
        s.two_plane = 1;
        break;
    }
    case 43:
        s.size_word = m * r;
        s.length_word = W;
        for (uint32_t k = 0; k < 4; ++k)
            s.slots[k] = {a0 + k, a0 + n * sw, 4, 4, sw};
        s.slot_count = 4;
        s.phase = 1;
        break;
    case 44: {
        const uint32_t v = sw >> 2;
        s.size_word = r * m;
        s.length_word = W;
        for (uint32_t k = 0; k < 4; ++k)
            s.slots[k] = {a0 + k * n * v, a0 + (k + 1) * n * v, 1, 1, v};
        s.slot_count = 4;
        s.quarter = 1;
        s.quarter_width = W;
        break;
    }
    default: // 47
        s.size_word = ((m * 6) >> 2) * r;
        s.length_word = (W * 6) >> 2;
        for (uint32_t k = 0; k < 4; ++k)
            s.slots[k] = {a0 + k, a0 + n * sw, k < 2 ? 4u : 6u, k < 2 ? 2u : 6u, sw};
        s.slot_count = 4;
        break;
    }
    return s;
}

int32_t encode_step(ka_qmz_program_control_init_walk &walk, const ka_qmz_program_control_init_cursor &sub)
{
    const auto *args = static_cast<const Args *>(walk.args);
    ka_qmz_program_control_init_frame_desc frame{};
    if (args->layout == nullptr || ka_qmz_program_control_init_walk_frame(&frame, walk, args->terminal_id) != 0)
        return -1;
    return ka_qmz_program_control_init_substream_encode(args->device, args->device_address, frame, *args->layout,
                                                        walk.fragment_block, sub);
}

const ka_qmz_program_control_init_section_row kSections[] = {
    {8, 0, 0, 0, 0, 0, 0,
     ka_qmz_program_control_init_device_args_rule<ka_qmz_program_control_init_emit_substream, Args>}};
const ka_qmz_program_control_init_encode_step kSteps[] = {{0, 1, encode_step}};

} // namespace

const ka_qmz_program_control_init_module ka_qmz_program_control_init_substream_module = {
    kSections,
    1,
    nullptr,
    0,
    kSteps,
    1,
    ka_qmz_program_control_init_require_args,
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE};

void ka_qmz_program_control_init_emit_substream(ka_qmz_program_control_init_section_sink &sink, uint8_t device)
{
    for (uint8_t part = 0; part < 2; ++part)
        ka_qmz_program_control_init_emit_section(sink, 8, device, 0, part, kSectionSizes[part],
                                                 KA_QMZ_PROGRAM_CONTROL_INIT_DEFAULT_MASK);
}

int32_t ka_qmz_program_control_init_substream_add_sections(uint8_t device,
                                                           ka_qmz_program_control_init_process_desc *desc)
{
    return ka_qmz_program_control_init_emit_into(desc, ka_qmz_program_control_init_emit_substream,
                                                 static_cast<uint8_t>(device));
}

uint32_t ka_qmz_program_control_init_substream_section_count()
{
    return 2;
}

uint32_t ka_qmz_program_control_init_substream_payload_size()
{
    return ka_qmz_program_control_init_emitted_size(ka_qmz_program_control_init_emit_substream);
}

uint32_t ka_qmz_program_control_init_substream_section_size(uint32_t n)
{
    return n < 2 ? kSectionSizes[n] : UINT32_MAX;
}

uint32_t ka_qmz_program_control_init_substream_word_address(const Entry &plane)
{
    if (plane.memory_kind == 4)
        return 0;
    if (plane.memory_kind >= 14)
        return kBadKind;
    return (plane.offset + kBase[plane.memory_kind]) >> 6;
}

int32_t ka_qmz_program_control_init_substream_encode(uint32_t device, uint32_t device_address,
                                                     const ka_qmz_program_control_init_frame_desc &frame, Layout layout,
                                                     uint8_t *fragment_block, ka_qmz_program_control_init_cursor sub)
{
    if (device < 5 || device > 8 || !accepts(device - 4, frame.frame_format))
        return 0;
    if (fragment_block == nullptr)
        return 1;
    const stream s = geometry(frame.frame_format, frame.fragment_width, frame.fragment_height, layout);
    if (s.bad_kind)
        return -1;
    if (frame.frame_format == 47 && s.size_word == 0)
        return 1;
    uint32_t words[KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_RECORD_WORDS] = {};
    words[0] = s.size_word;
    words[1] = s.length_word;
    words[2] = frame.fragment_height;
    for (uint32_t k = 0; k < 6; ++k)
    {
        const slot v = k < s.slot_count
                           ? s.slots[k]
                           : slot{KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_FILLER, KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_FILLER,
                                  KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_FILLER, KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_FILLER,
                                  KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_FILLER};
        const uint32_t w[5] = {v.first, v.end, v.step_a, v.step_b, v.stride};
        std::copy(w, w + 5, words + 7 + 5 * k);
    }
    words[50] = 1;
    words[52] = s.quarter;
    words[53] = s.quarter_width;
    words[54] = 1;
    words[55] = s.phase;
    words[56] = s.two_plane;
    uint8_t *out = ka_qmz_program_control_init_section_at(fragment_block, sub, 0);
    for (uint32_t i = 0; i < KA_QMZ_PROGRAM_CONTROL_INIT_STREAM_RECORD_WORDS; ++i)
        store<uint32_t>(out, 4 * i, words[i]);
    store<uint32_t>(out, 228, 0);
    store<uint32_t>(out, 232, device_address);
    return 0;
}
