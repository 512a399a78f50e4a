// The IDS input scalers (kernels 11 VYR B0 and 12 v2.1, and 66 WUB and 67 V3.1 over the second scaler record): control
// words, the 24-byte section, three filter banks of 16 phases of 6 taps and the colour conversion, from the
// input-scaler payload (slot 14) and the colour- conversion payload (slot 19). v2.1 splits the control words in two and
// carries the frame dimensions per fragment instead.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

#include <array>
#include <cstring>

namespace
{

// Packs the input-scaler and colour-conversion payloads into sections of bit fields, unpacks them
// again and checks their ranges, all from the same tables of field rows. A kernel id and a section
// number select a part_list, which names the payload slot, the section size and up to three tables
// for encode and decode to walk. The frame words of the split kernels take another path through
// encode_fragment, which needs the fragment geometry besides the scaler payload. Public functions
// and module entries are thin calls into these helpers, and nothing is kept between calls.
constexpr ka_p2p_kernel_id kB0 = KA_P2P_ISYS_KERNEL_ID_IDS_VYR_B0;
constexpr uint32_t kScalerSlot = 14, kCscSlot = 19;
// The WUB and V3.1 scalers read the second scaler record: the same words, and one more flag at its end.
constexpr uint32_t kScalerV2Slot = 41;

constexpr ka_p2p_field kControl[] = {
    ka_p2p_field_ranged({0, 0, 0, 1, KA_P2P_FIELD_NEGATED}, 0, 1),
    ka_p2p_field_ranged({4, 0, 1, 1, KA_P2P_FIELD_NEGATED}, 0, 1),
    ka_p2p_field_ranged({8, 0, 2, 1, KA_P2P_FIELD_NEGATED}, 0, 1),
    ka_p2p_field_ranged({108, 0, 3, 1}, 0, 1),
    ka_p2p_field_ranged({16, 1, 0, 6}, 1, 15),
    ka_p2p_field_ranged({24, 1, 8, 6}, 1, 15),
    ka_p2p_field_ranged({12, 1, 16, 6}, 1, 15),
    ka_p2p_field_ranged({20, 1, 24, 6}, 1, 15),
    ka_p2p_field_ranged({28, 2, 0, 8}, 0, 63),
    ka_p2p_field_ranged({32, 2, 8, 8}, 1, 11),
    ka_p2p_field_ranged({120, 2, 16, 4}, 0, 8),
};

// The frame dimensions that only B0 keeps in its cached parameters.
constexpr ka_p2p_field kDimensions[] = {
    ka_p2p_field_ranged({116, 3, 0, 13}, 0, 8191),
    ka_p2p_field_ranged({112, 3, 16, 13}, 0, 8191),
    {104, 4, 0, 13},
};

// The flag word, the 2-bit word and the two words of 3-bit fields, from word `w` on.
constexpr std::array<ka_p2p_field, 5> control_tail(uint32_t w)
{
    // Five rows cover four words, as word w + 1 takes two of them. In the runs, value i comes from
    // byte 40 + 4i (or 72 + 4i) and lands at bit 4i, so eight 3-bit values share a word with a
    // spare bit after each.
    return {{
        ka_p2p_field_ranged({128, w, 0, 1}, 0, 1),
        ka_p2p_field_ranged({124, w + 1, 0, 2}, 0, 2),
        ka_p2p_field_ranged({36, w + 1, 4, 2}, 0, 2),
        ka_p2p_field_ranged(ka_p2p_field_run(40, w + 2, 0, 3, 8, 4, 0, 4), 0, 3),
        ka_p2p_field_ranged(ka_p2p_field_run(72, w + 3, 0, 3, 8, 4, 0, 4), 0, 3),
    }};
}
// Words 0 to 4 of the 36-byte section belong to kControl and kDimensions, so the tail takes words
// 5 to 8.
constexpr auto kControlTailB0 = control_tail(5);
constexpr auto kControlTailV21 = control_tail(0);

// The second scaler record's flag word 750 beside word 32's.
constexpr std::array<ka_p2p_field, 6> control_tail_v2(uint32_t w)
{
    // The extra flag goes to bit 1 of word w, next to tail[0] in bit 0; byte 3000 is word 750. The
    // other rows keep their places, so the two scaler records differ in that bit alone.
    const std::array<ka_p2p_field, 5> tail = control_tail(w);
    return {{tail[0], {3000, w, 1, 1}, tail[1], tail[2], tail[3], tail[4]}};
}
constexpr auto kControlTailWub = control_tail_v2(5);
constexpr auto kControlTailV31 = control_tail_v2(0);

// Word 2 packs sixteen 2-bit values, value i at bit 2i. Words 3 and 4 each pack three signed
// 10-bit values at bits 0, 10 and 20, hence the limit of 511 either way.
constexpr ka_p2p_field kSection24[] = {
    ka_p2p_field_ranged({2988, 0, 0, 16}, 0, 65535),
    ka_p2p_field_ranged({2992, 1, 0, 16}, 0, 65535),
    ka_p2p_field_ranged({2996, 1, 16, 16}, 0, 65535),
    ka_p2p_field_ranged(ka_p2p_field_run(2924, 2, 0, 2, 16, 4, 0, 2), 0, 3),
    ka_p2p_field_ranged(ka_p2p_field_run(456, 3, 0, 10, 3, 4, KA_P2P_FIELD_SIGNED, 10), -511, 511),
    ka_p2p_field_ranged(ka_p2p_field_run(468, 4, 0, 10, 3, 4, KA_P2P_FIELD_SIGNED, 10), -511, 511),
    ka_p2p_field_ranged({480, 5, 0, 4}, 0, 15),
};

// Bank b's tap t of phase p: taps 0-3 in the word at 128b + 4p, taps 4 and 5 in the bank's second half; each tap
// one byte of its 5-bit part and its 3-bit part above it.
constexpr std::array<ka_p2p_field, 36> filter_taps()
{
    std::array<ka_p2p_field, 36> rows{};
    uint32_t n = 0;
    for (uint32_t b = 0; b < 3; ++b)
        for (uint32_t t = 0; t < 6; ++t)
        {
            // A bank takes 32 words, 16 for taps 0 to 3 and 16 for taps 4 and 5, one word per
            // phase. For b = 1 and t = 5 the run starts at word 32 + 16 = 48, and low is 8 * (5 %
            // 4) = 8.
            const uint32_t word = 32 * b + (t < 4 ? 0 : 16);
            const uint8_t low = static_cast<uint8_t>(8 * (t % 4));
            rows[n++] = ka_p2p_field_ranged(ka_p2p_field_run(620 + 768 * b + 4 * t, word, low, 5, 16, 24), 0, 31);
            // The 3-bit parts start 384 bytes after the 5-bit ones, the room that 16 phases of 6
            // taps of 4 bytes fill. For b = 1 and t = 5 the parts come from bytes 1408 and 1792
            // and go to bits 8 to 12 and 13 to 15.
            rows[n++] = ka_p2p_field_ranged(
                ka_p2p_field_run(1004 + 768 * b + 4 * t, word, static_cast<uint8_t>(low + 5), 3, 16, 24), 0, 7);
        }
    return rows;
}
constexpr auto kTaps = filter_taps();

// The taps end at word 95 and these rows run to word 130, so the section is 131 words or 524
// bytes. Words 96 to 111 each join one entry from four arrays in 16 + 4 + 4 + 8 bits. Word 112
// collects sixteen flags, entry i at bit i, and words 113 to 118 hold twelve 16-bit values two to
// a word.
constexpr ka_p2p_field kFilterTables[] = {
    ka_p2p_field_ranged(ka_p2p_field_run(136, 96, 0, 16, 16, 4), 0, 32767),
    ka_p2p_field_ranged(ka_p2p_field_run(200, 96, 16, 4, 16, 4), 0, 15),
    ka_p2p_field_ranged(ka_p2p_field_run(264, 96, 20, 4, 16, 4), 0, 15),
    ka_p2p_field_ranged(ka_p2p_field_run(392, 96, 24, 8, 16, 4), 0, 255),
    ka_p2p_field_ranged(ka_p2p_field_run(328, 112, 0, 1, 16, 4, 0, 1), 0, 1),
    ka_p2p_field_ranged(ka_p2p_field_run(484, 113, 0, 16, 12, 4, 0, 16), 0, 65535),
    // Eleven 12-bit values two to a word, the last alone: the even ones low, the odd ones above them.
    ka_p2p_field_ranged(ka_p2p_field_run(576, 119, 0, 12, 6, 8, KA_P2P_FIELD_SIGNED), -32767, 32767),
    ka_p2p_field_ranged(ka_p2p_field_run(580, 119, 12, 12, 5, 8, KA_P2P_FIELD_SIGNED), -32767, 32767),
    ka_p2p_field_ranged(ka_p2p_field_run(532, 125, 0, 12, 6, 8), 0, 1023),
    ka_p2p_field_ranged(ka_p2p_field_run(536, 125, 12, 12, 5, 8), 0, 1023),
};

// Twelve signed 11-bit values fill words 1 to 6 in pairs: the runs step 8 payload bytes, so bytes
// 8, 16, 24 go to the low halves and 12, 20, 28 to the high ones. The last value sits alone in the
// low half of word 8, which makes the section 8 * 4 + 2 = 34 bytes.
constexpr ka_p2p_field kCsc[] = {
    ka_p2p_field_ranged({0, 0, 0, 1, KA_P2P_FIELD_NEGATED}, 0, 1),
    ka_p2p_field_ranged({4, 0, 2, 3}, 0, 4),
    ka_p2p_field_ranged({68, 0, 6, 11, KA_P2P_FIELD_SIGNED}, -1023, 1023),
    ka_p2p_field_ranged({72, 0, 17, 11, KA_P2P_FIELD_SIGNED}, -1023, 1023),
    ka_p2p_field_ranged(ka_p2p_field_run(8, 1, 0, 11, 6, 8, KA_P2P_FIELD_SIGNED), -1023, 1023),
    ka_p2p_field_ranged(ka_p2p_field_run(12, 1, 16, 11, 6, 8, KA_P2P_FIELD_SIGNED), -1023, 1023),
    ka_p2p_field_ranged({56, 7, 0, 16, KA_P2P_FIELD_SIGNED}, -32767, 32767),
    ka_p2p_field_ranged({60, 7, 16, 16, KA_P2P_FIELD_SIGNED}, -32767, 32767),
    ka_p2p_field_ranged({64, 8, 0, 16, KA_P2P_FIELD_SIGNED}, -32767, 32767),
};

// v2.1 program section 0: the fragment's output width and height and its input width, from a copy of the scaler
// words that they stand in for.
constexpr ka_p2p_field kFragment[] = {{116, 0, 0, 13}, {112, 0, 16, 13}, {104, 1, 0, 13}};
// Ends just past the word at byte 116, the highest that kFragment reads; a row with a higher
// offset needs a larger copy.
constexpr uint32_t kFragmentCopy = 120;

// Words of the input-scaler payload no section carries that the range check covers.
constexpr ka_p2p_field kScalerChecks[] = {ka_p2p_field_ranged({132, 0, 0, 32}, 0, 3)};

// One section: its smallest buffer in bytes, the payload it maps to and the tables that fill it.
// The tables of a section go into the same buffer one after another, so they must claim different
// bits.
struct part_list
{
    uint32_t size;
    uint32_t slot;
    // Entries left out are zero-initialised, and encode and decode skip a table whose count is 0.
    ka_p2p_field_table parts[3];
};

constexpr ka_p2p_field_table table(const ka_p2p_field *rows, uint32_t count)
{
    return {rows, count};
}

// The array index is the section number that callers pass, so entries cannot be reordered. Section
// 0 is 9 words: 3 of control, 2 of dimensions and 4 of tail.
const part_list kB0Sections[] = {
    {36, kScalerSlot, {ka_p2p_fields_of(kControl), ka_p2p_fields_of(kDimensions), table(kControlTailB0.data(), 5)}},
    {24, kScalerSlot, {ka_p2p_fields_of(kSection24)}},
    {524, kScalerSlot, {table(kTaps.data(), 36), ka_p2p_fields_of(kFilterTables)}},
    {34, kCscSlot, {ka_p2p_fields_of(kCsc)}},
};

// B0's section 0 is split into sections 0 and 1 here and its dimensions are left out, which moves
// the later sections up by one: the filter tables are section 3 here and section 2 there.
const part_list kV21Sections[] = {
    {12, kScalerSlot, {ka_p2p_fields_of(kControl)}},
    {16, kScalerSlot, {table(kControlTailV21.data(), 5)}},
    {24, kScalerSlot, {ka_p2p_fields_of(kSection24)}},
    {524, kScalerSlot, {table(kTaps.data(), 36), ka_p2p_fields_of(kFilterTables)}},
    {34, kCscSlot, {ka_p2p_fields_of(kCsc)}},
};

const part_list kWubSections[] = {
    {36, kScalerV2Slot, {ka_p2p_fields_of(kControl), ka_p2p_fields_of(kDimensions), table(kControlTailWub.data(), 6)}},
    {24, kScalerV2Slot, {ka_p2p_fields_of(kSection24)}},
    {524, kScalerV2Slot, {table(kTaps.data(), 36), ka_p2p_fields_of(kFilterTables)}},
    {34, kCscSlot, {ka_p2p_fields_of(kCsc)}},
};

const part_list kV31Sections[] = {
    {12, kScalerV2Slot, {ka_p2p_fields_of(kControl)}},
    {16, kScalerV2Slot, {table(kControlTailV31.data(), 6)}},
    {24, kScalerV2Slot, {ka_p2p_fields_of(kSection24)}},
    {524, kScalerV2Slot, {table(kTaps.data(), 36), ka_p2p_fields_of(kFilterTables)}},
    {34, kCscSlot, {ka_p2p_fields_of(kCsc)}},
};

// N is deduced from the array, so the bound follows by itself when a section is added.
template <size_t N> const part_list *pick(const part_list (&sections)[N], uint32_t section)
{
    return section < N ? &sections[section] : nullptr;
}

const part_list *section_of(ka_p2p_kernel_id id, uint32_t section)
{
    switch (id)
    {
    case kB0:
        return pick(kB0Sections, section);
    case KA_P2P_ISYS_KERNEL_ID_IDS_WUB:
        return pick(kWubSections, section);
    case KA_P2P_ISYS_KERNEL_ID_IDS_V3_1:
        return pick(kV31Sections, section);
    // v2.1 has no case of its own, and an id not named above gets its layout too.
    default:
        return pick(kV21Sections, section);
    }
}

// The per-fragment frame words of the split kernels from the scaler of `slot` and its fragment geometry.
ka_err encode_fragment(const ka_p2p_param_table *params, uint32_t slot,
                       void (*output_size)(const uint8_t *, uint32_t, const ka_p2p_fragment_desc *, uint32_t *,
                                           uint32_t *),
                       uint32_t section, const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    // Comes before the argument checks, so other sections succeed with nothing written even when
    // params or fragment is null.
    if (section != 0)
        return ka_err_none;
    const uint8_t *scaler = params ? params->slots[slot] : nullptr;
    if (!scaler || !fragment)
        return ka_err_argument;
    if (!destination || size < 8)
        return ka_err_not_found;
    uint32_t width = 0;
    // The height is not asked for, because the copy already carries it at byte 112, where the
    // geometry code reads it as well.
    output_size(scaler, ka_p2p_slot_payload_size(slot), fragment, &width, nullptr);
    uint8_t copy[kFragmentCopy];
    // The fragment's widths go into a copy because the payload describes the whole frame. Patching
    // bytes 104 and 116 in place would spoil the geometry of the next fragment, which is computed
    // from them.
    std::memcpy(copy, scaler, kFragmentCopy);
    const uint32_t input_width = fragment->width;
    std::memcpy(copy + 116, &width, 4);
    std::memcpy(copy + 104, &input_width, 4);
    return ka_p2p_fields_encode(ka_p2p_fields_of(kFragment), {copy, kFragmentCopy}, destination, size);
}

// A section past the end succeeds with nothing written, a missing payload gives ka_err_argument
// and a missing or short buffer ka_err_not_found, tested in that order. The first table that fails
// ends the walk, so a failed call can leave earlier tables written.
ka_err encode(ka_p2p_kernel_id id, const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)
{
    const part_list *s = section_of(id, section);
    if (!s)
        return ka_err_none;
    const uint8_t *payload = params ? params->slots[s->slot] : nullptr;
    if (!payload)
        return ka_err_argument;
    if (!destination || size < s->size)
        return ka_err_not_found;
    for (const ka_p2p_field_table &t : s->parts)
        if (t.count != 0)
            if (const ka_err status =
                    ka_p2p_fields_encode(t, {payload, ka_p2p_slot_payload_size(s->slot)}, destination, size);
                status != ka_err_none)
                return status;
    return ka_err_none;
}

// The reverse of encode over the same tables, except that a section past the end is
// ka_err_not_found. A failure part way can leave the payload partly updated.
ka_err decode(ka_p2p_kernel_id id, ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)
{
    const part_list *s = section_of(id, section);
    if (!s)
        return ka_err_not_found;
    const uint8_t *payload = params ? params->slots[s->slot] : nullptr;
    if (!payload)
        return ka_err_argument;
    if (!source || size < s->size)
        return ka_err_not_found;
    // The slots are read as const pointers while decoding has to write through them, hence the
    // cast; the payload must be writable memory.
    for (const ka_p2p_field_table &t : s->parts)
        if (t.count != 0)
            if (const ka_err status = ka_p2p_fields_decode(t, source, size, const_cast<uint8_t *>(payload),
                                                           ka_p2p_slot_payload_size(s->slot));
                status != ka_err_none)
                return status;
    return ka_err_none;
}

// The limits of one payload are spread over several sections, sections 0 to 3 for the v2.1 scaler,
// so this walks those that share the slot and skips the rest. A failing table gives
// ka_err_argument whatever its own status was.
ka_err check(const part_list *sections, uint32_t count, uint32_t slot, const uint8_t *payload)
{
    if (!payload)
        return ka_err_argument;
    for (uint32_t i = 0; i < count; ++i)
        if (sections[i].slot == slot)
            for (const ka_p2p_field_table &t : sections[i].parts)
                if (ka_p2p_fields_check(t, payload, ka_p2p_slot_payload_size(slot)) != ka_err_none)
                    return ka_err_argument;
    return ka_err_none;
}

} // namespace

ka_err ka_p2p_ids_vyr_b0_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                         uint32_t size)
{
    return encode(kB0, params, section, destination, size);
}

ka_err ka_p2p_ids_v2_1_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                       uint32_t size)
{
    return encode(KA_P2P_ISYS_KERNEL_ID_IDS_V2_1, params, section, destination, size);
}

ka_err ka_p2p_ids_v2_1_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    return encode_fragment(params, kScalerSlot, ka_p2p_isa_acc_ctrl_calc_fragment_output_size, section, fragment,
                           destination, size);
}

ka_err ka_p2p_ids_wub_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                      uint32_t size)
{
    return encode(KA_P2P_ISYS_KERNEL_ID_IDS_WUB, params, section, destination, size);
}

ka_err ka_p2p_ids_v3_1_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                       uint32_t size)
{
    return encode(KA_P2P_ISYS_KERNEL_ID_IDS_V3_1, params, section, destination, size);
}

// The section writers both kernels share (WUB's sections 0 to 2) and V3.1's control tail (its section 1).
ka_err ka_p2p_ids_write_control_section(const ka_p2p_param_table *params, void *destination, uint32_t size)
{
    return encode(KA_P2P_ISYS_KERNEL_ID_IDS_WUB, params, 0, destination, size);
}

ka_err ka_p2p_ids_write_setup_section(const ka_p2p_param_table *params, void *destination, uint32_t size)
{
    return encode(KA_P2P_ISYS_KERNEL_ID_IDS_WUB, params, 1, destination, size);
}

ka_err ka_p2p_ids_write_coeff_section(const ka_p2p_param_table *params, void *destination, uint32_t size)
{
    return encode(KA_P2P_ISYS_KERNEL_ID_IDS_WUB, params, 2, destination, size);
}

// Needs 16 bytes. In WUB the same rows are words 5 to 8 of section 0, so the shared writers above
// cannot produce this section.
ka_err ka_p2p_ids_v3_1_write_control_tail(const ka_p2p_param_table *params, void *destination, uint32_t size)
{
    return encode(KA_P2P_ISYS_KERNEL_ID_IDS_V3_1, params, 1, destination, size);
}

ka_err ka_p2p_ids_v3_1_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    // The output width divides by the horizontal denominator: a scaler that would divide by zero writes nothing.
    const uint8_t *scaler = params ? params->slots[kScalerV2Slot] : nullptr;
    // A null scaler is let through on purpose, so that encode_fragment reports it as
    // ka_err_argument and not as a missing section.
    if (section == 0 && scaler && !ka_p2p_isa_acc_ctrl_scaler_ok(scaler, ka_p2p_slot_payload_size(kScalerV2Slot)))
        return ka_err_not_found;
    return encode_fragment(params, kScalerV2Slot, ka_p2p_isa_acc_ctrl_v2_calc_fragment_output_size, section, fragment,
                           destination, size);
}

ka_err ka_p2p_ids_vyr_b0_param_in_decode(uint32_t section, const void *payload, uint32_t size,
                                         ka_p2p_param_table *params)
{
    return decode(kB0, params, section, payload, size);
}

ka_err ka_p2p_ids_v2_1_param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)
{
    return decode(KA_P2P_ISYS_KERNEL_ID_IDS_V2_1, params, section, payload, size);
}

// Puts the fragment's words back over bytes 104, 112 and 116 of the scaler payload, whose widths
// then describe that fragment and not the frame.
ka_err ka_p2p_ids_v2_1_program_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)
{
    if (section != 0)
        return ka_err_not_found;
    const uint8_t *scaler = params ? params->slots[kScalerSlot] : nullptr;
    if (!scaler)
        return ka_err_argument;
    return ka_p2p_fields_decode(ka_p2p_fields_of(kFragment), payload, size, const_cast<uint8_t *>(scaler),
                                ka_p2p_slot_payload_size(kScalerSlot));
}

ka_err ka_p2p_ids_v2_1_check_params(const uint8_t *payload)
{
    // The v2.1 lists have no rows for the frame dimensions, which go out per fragment. B0's
    // section 0 has them, so a count of 1 borrows just that section; its control rows are checked
    // twice, which does no harm.
    if (check(kV21Sections, std::size(kV21Sections), kScalerSlot, payload) != ka_err_none ||
        check(kB0Sections, 1, kScalerSlot, payload) != ka_err_none)
        return ka_err_argument;
    return ka_p2p_fields_check(ka_p2p_fields_of(kScalerChecks), payload, ka_p2p_slot_payload_size(kScalerSlot));
}

ka_err ka_p2p_ids_vyr_b0_check_csc_params(const uint8_t *payload)
{
    return check(kB0Sections, std::size(kB0Sections), kCscSlot, payload);
}

ka_err ka_p2p_ids_v2_1_check_csc_params(const uint8_t *payload)
{
    return check(kV21Sections, std::size(kV21Sections), kCscSlot, payload);
}

// ---- The module entries ---------------------------------------------------------------------------------------

ka_err ka_p2p_ids_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                         void *destination, uint32_t size)
{
    return encode(id, params, section, destination, size);
}

ka_err ka_p2p_ids_param_in_decode_module(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                         const void *source, uint32_t size)
{
    return decode(id, params, section, source, size);
}

ka_err ka_p2p_ids_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                        const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, void *,
                                        uint32_t)
{
    // Both routes write the same two words; they differ in the scaler slot (41 or 14) and in the
    // column rounding of inner fragments (4 or 64).
    if (id == KA_P2P_ISYS_KERNEL_ID_IDS_V3_1)
        return ka_p2p_ids_v3_1_program_encode(&handle->params, section, fragment, destination, size);
    return ka_p2p_ids_v2_1_program_encode(&handle->params, section, fragment, destination, size);
}

ka_err ka_p2p_ids_program_decode_module(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,
                                        ka_p2p_param_table *params)
{
    return ka_p2p_ids_v2_1_program_decode(section, source, size, params);
}

// ---- Section routines of the two generations, each one section at its size through the generation's encoder ----

#define KA_P2P_DEFINE_IDS_SECTION_ENCODER(name, encode, section, size)                                                 \
    void name(const ka_p2p_param_table *params, void *destination)                                                     \
    {                                                                                                                  \
        encode(params, section, destination, size);                                                                    \
    }
// The status is dropped, so a caller that must know whether the payload was filled has to use the
// decode function itself.
#define KA_P2P_DEFINE_IDS_SECTION_DECODER(name, decode, section, size)                                                 \
    void name(const void *source, ka_p2p_param_table *params)                                                          \
    {                                                                                                                  \
        decode(section, source, size, params);                                                                         \
    }
KA_P2P_IDS_SECTION_ENCODERS(KA_P2P_DEFINE_IDS_SECTION_ENCODER)
KA_P2P_IDS_SECTION_DECODERS(KA_P2P_DEFINE_IDS_SECTION_DECODER)
#undef KA_P2P_DEFINE_IDS_SECTION_ENCODER
#undef KA_P2P_DEFINE_IDS_SECTION_DECODER
