// The geometric distortion correction unit GDC5 (kernel 159, slot 107): seven param-in sections packed from the
// gdc5 record (the region transforms and boundaries, the filter, its 256-phase coefficients, the lens-distortion
// table and the scaling block) and a 14-word entry per fragment with the bit depths, the modes and the
// fragment's share of the output window. The boundaries' reciprocal widths, the radius reciprocal and the
// coefficient layout, which hangs on the filter size, are worked out here; every other field is a row.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"

#include <cstring>

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED, PI = KA_P2P_SECTION_PARAM_IN;
constexpr uint16_t kSlot = 107;
constexpr uint32_t kUuid = 41165;

// Byte of record word n.
constexpr uint32_t W(uint32_t n)
{
    return 4 * n;
}

constexpr uint32_t kFilterSize = 0, kCoefficients = 3, kInBpp = 255564, kOutBpp = 255565, kOperatingMode = 255566,
                   kGdcMode = 255567, kWindow = 255568, kBoundaries = 255716, kRadius = 255989;
constexpr uint32_t kRegions = 16, kRegionBits = 9 * 32, kBoundaryCount = 15;

// `count` fields of region transforms, one per region, 9 words apart.
constexpr ka_p2p_field regions(uint32_t first, uint16_t source_step, uint32_t word, uint8_t width)
{
    return ka_p2p_field_run(W(first), word, 0, width, kRegions, source_step, S, kRegionBits);
}

constexpr ka_p2p_field zero(uint32_t word, uint8_t low, uint8_t width)
{
    return ka_p2p_field_constant(word, low, width, 0);
}

constexpr ka_p2p_field computed(uint32_t word, uint8_t low, uint8_t width, int32_t index)
{
    ka_p2p_field f{0, word, low, width, KA_P2P_FIELD_NO_DECODE, KA_P2P_FROM_COMPUTED};
    f.value = index;
    return f;
}

constexpr ka_p2p_field kRegionsSection[] = {
    {W(1), 0, 0, 3},
    regions(255572, 16, 1, 23),
    regions(255573, 16, 2, 23),
    regions(255668, 12, 3, 32),
    regions(255574, 16, 4, 23),
    regions(255575, 16, 5, 23),
    regions(255669, 12, 6, 32),
    regions(255636, 8, 7, 26),
    regions(255637, 8, 8, 26),
    regions(255670, 12, 9, 32),
    ka_p2p_field_run(W(kBoundaries), 145, 0, 14, kBoundaryCount, 4),
    {W(255732), 160, 0, 5},
    zero(161, 0, 20),
    zero(162, 0, 17),
    zero(163, 0, 14),
    zero(164, 0, 14),
    zero(165, 0, 16),
    zero(166, 0, 15),
    zero(166, 16, 15),
    zero(167, 0, 13),
    {W(255990), 168, 0, 15, S},
    {W(255991), 168, 16, 15, S},
    {W(255992), 169, 0, 20},
};

// The reciprocal widths (values 0-14) and the radius reciprocal (value 15).
constexpr auto kReciprocals = [] {
    std::array<ka_p2p_field, kBoundaryCount + 1> rows{};
    for (uint32_t i = 0; i < kBoundaryCount; ++i)
        rows[i] = computed(145 + i, 16, 16, static_cast<int32_t>(i));
    rows[kBoundaryCount] = computed(170, 0, 20, kBoundaryCount);
    return rows;
}();

constexpr ka_p2p_field kFilter[] = {{W(1539), 0, 0, 2}, {W(kFilterSize), 1, 0, 3}, {W(2), 2, 0, 2}};
constexpr ka_p2p_field kDistortion[] = {ka_p2p_field_run(W(255733), 0, 0, 32, 256, 4)};

constexpr ka_p2p_field kScaling[] = {
    {W(255993), 0, 0, 3},
    ka_p2p_field_run(W(255994), 1, 0, 22, 9, 4, S),
    ka_p2p_field_run(W(256003), 10, 0, 25, 2, 4, S),
    ka_p2p_field_run(W(256005), 12, 0, 23, 2, 4, S),
    {W(256007), 14, 0, 2},
    {W(256008), 15, 0, 31},
    {W(256009), 16, 0, 2},
    {W(256029), 17, 0, 20},
    {W(256010), 18, 0, 19},
    {W(256011), 19, 0, 26},
    {W(256012), 20, 0, 3},
    ka_p2p_field_run(W(256013), 21, 0, 20, 4, 4, S),
    ka_p2p_field_run(W(256017), 25, 0, 27, 2, 4, S),
    ka_p2p_field_run(W(256019), 27, 0, 20, 4, 4, S),
    ka_p2p_field_run(W(256023), 31, 0, 27, 2, 4, S),
    ka_p2p_field_run(W(256025), 33, 0, 12, 4, 4),
};

// The coefficient table of a filter of `taps` taps: per phase four words, the taps from the last to the first
// in 12 bits, two per word, low half first, and the words no tap fills cleared whole.
template <uint32_t taps> constexpr auto coefficient_rows()
{
    std::array<ka_p2p_field, taps + 4 - taps / 2> rows{};
    constexpr auto step = static_cast<uint16_t>(4 * taps);
    for (uint32_t t = 0; t < taps; ++t)
    {
        const uint32_t slot = taps - 1 - t; // position from the low half of word 0
        rows[t] = ka_p2p_field_run(W(kCoefficients) + 4 * t, slot / 2, static_cast<uint8_t>(16 * (slot % 2)), 12, 256,
                                   step, 0, 128);
    }
    for (uint32_t w = taps / 2; w < 4; ++w)
    {
        ka_p2p_field f = zero(w, 0, 32);
        f.repeat = 256;
        f.bit_step = 128;
        rows[taps + w - taps / 2] = f;
    }
    return rows;
}
constexpr auto kCoefficients4 = coefficient_rows<4>();
constexpr auto kCoefficients6 = coefficient_rows<6>();

// Section 4's rows come with the filter size, so that its layout has none of its own.
constexpr ka_p2p_section_layout kSections[] = {
    {PI, 0, 684, ka_p2p_fields_of(kRegionsSection)},
    {PI, 1, 12, ka_p2p_fields_of(kFilter)},
    {PI, 2, 12, ka_p2p_fields_of(kFilter)},
    {PI, 3, 12, ka_p2p_fields_of(kFilter)},
    {PI, 4, 4096, {}},
    {PI, 5, 1024, ka_p2p_fields_of(kDistortion)},
    {PI, 6, 148, ka_p2p_fields_of(kScaling)},
};
KA_P2P_ONE_RECORD_SECTIONS(kGdc5, kSections)

uint32_t word_of(const uint8_t *record, uint32_t n)
{
    uint32_t v;
    std::memcpy(&v, record + W(n), sizeof v);
    return v;
}

// 65,536 over the distance to the next boundary, in unsigned 32-bit arithmetic: equal boundaries and boundaries
// one apart (65,536, which has no 16-bit form) both come out 0, and so does a boundary below the one before it.
void reciprocals(const uint8_t *record, uint32_t *values)
{
    for (uint32_t i = 0; i < kBoundaryCount; ++i)
    {
        const uint32_t width = word_of(record, kBoundaries + i + 1) - word_of(record, kBoundaries + i);
        values[i] = width == 0 ? 0 : (65536u / width) & 0xFFFF;
    }
    const auto radius = static_cast<int32_t>(word_of(record, kRadius));
    values[kBoundaryCount] = radius == 0 ? 0 : static_cast<uint32_t>((int64_t{1} << 34) / radius);
}

ka_err fields_encode(ka_p2p_field_table rows, const uint8_t *record, const uint32_t *computed_values, void *destination,
                     uint32_t size)
{
    const ka_p2p_field_input input{record,          ka_p2p_slot_payload_size(kSlot),         nullptr, 0,
                                   computed_values, computed_values ? kBoundaryCount + 1 : 0};
    return ka_p2p_fields_encode(rows, input, destination, size);
}

} // namespace

// Active whenever its record is there.
const ka_p2p_record_kernel ka_p2p_gdc5_kernel = ka_p2p_one_record_kernel(kSlot, kGdc5_param_in, kGdc5_program);

bool ka_p2p_gdc5_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id)
{
    return ka_p2p_record_kernel_has_params(ka_p2p_gdc5_kernel, params);
}

bool ka_p2p_gdc5_is_enabled(const ka_p2p_param_table *params)
{
    return ka_p2p_record_kernel_is_enabled(ka_p2p_gdc5_kernel, params);
}

ka_err ka_p2p_gdc5_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)
{
    // The rows first: they refuse a wrong section or size, or a missing record, with nothing written.
    if (const ka_err status =
            ka_p2p_record_kernel_param_in_encode(ka_p2p_gdc5_kernel, params, section, destination, size);
        status != ka_err_none)
        return status;
    const uint8_t *record = params->slots[kSlot];
    if (section == 0)
    {
        uint32_t values[kBoundaryCount + 1];
        reciprocals(record, values);
        return fields_encode({kReciprocals.data(), kReciprocals.size()}, record, values, destination, size);
    }
    if (section == 4)
    {
        // A filter of another size leaves the section as it was.
        switch (word_of(record, kFilterSize))
        {
        case 4:
            return fields_encode({kCoefficients4.data(), kCoefficients4.size()}, record, nullptr, destination, size);
        case 6:
            return fields_encode({kCoefficients6.data(), kCoefficients6.size()}, record, nullptr, destination, size);
        default:
            return ka_err_none;
        }
    }
    return ka_err_none;
}

ka_err ka_p2p_gdc5_param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)
{
    if (const ka_err status = ka_p2p_record_kernel_param_in_decode(ka_p2p_gdc5_kernel, params, section, source, size);
        status != ka_err_none || section != 4)
        return status;
    // The decoders restore the parameter layer's payload in place.
    auto *record = const_cast<uint8_t *>(params->slots[kSlot]);
    const uint32_t taps = word_of(record, kFilterSize);
    if (taps == 4)
        return ka_p2p_fields_decode({kCoefficients4.data(), kCoefficients4.size()}, source, size, record,
                                    ka_p2p_slot_payload_size(kSlot));
    if (taps == 6)
        return ka_p2p_fields_decode({kCoefficients6.data(), kCoefficients6.size()}, source, size, record,
                                    ka_p2p_slot_payload_size(kSlot));
    return ka_err_none;
}

ka_err ka_p2p_gdc5_fill_fragment_param(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t fragment_count,
                                       uint32_t fragment_index, const ka_p2p_fragment_desc *fragment, uint32_t size,
                                       void *destination)
{
    const ka_p2p_record_entry *entry = handle ? ka_p2p_find_param_record(&handle->records, kUuid) : nullptr;
    if (!entry || !entry->header || !entry->payload || !handle->params.slots[kSlot] || !fragment || !destination)
        return ka_err_argument;
    if (size != 56)
        return ka_err_not_found;
    const uint8_t *record = handle->params.slots[kSlot];
    const uint32_t top = word_of(record, kWindow), left = word_of(record, kWindow + 1),
                   bottom = word_of(record, kWindow + 2), right = word_of(record, kWindow + 3);
    uint16_t frame_width;
    std::memcpy(&frame_width, entry->header + 16, sizeof frame_width);

    uint32_t width = fragment->width, column = fragment->x / 128u;
    if (fragment_index == 0)
    {
        width -= left;
        column = left / 128;
    }
    if (fragment_index + 1 == fragment_count)
        width = width + right - frame_width;

    const uint32_t operating = word_of(record, kOperatingMode), taps = word_of(record, kFilterSize),
                   mode = word_of(record, kGdcMode);
    const ka_p2p_gdc5_fragment_entry words = {
        word_of(record, kInBpp),
        word_of(record, kOutBpp),
        mode & 3,
        (mode >> 2) & 3,
        0,
        operating == 1   ? 1u
        : operating == 2 ? 3u
                         : 2u,
        taps == 4   ? 1u
        : taps == 6 ? 2u
                    : 0u,
        0,
        7, // blocks of 2^7 columns ...
        5, // ... and 2^5 rows, as words 12 and 13 count them
        width,
        bottom - top,
        column,
        top / 32,
    };
    std::memcpy(destination, &words, sizeof words);
    return ka_err_none;
}

const ka_p2p_kernel_ops ka_p2p_gdc5_ops = [] {
    ka_p2p_kernel_ops ops =
        ka_p2p_record_kernel_ops_of(ka_p2p_gdc5_has_params, ka_p2p_gdc5_is_enabled, ka_p2p_gdc5_param_in_encode,
                                    ka_p2p_gdc5_param_in_decode, nullptr, nullptr);
    ops.fragment_param = ka_p2p_gdc5_fill_fragment_param;
    return ops;
}();
