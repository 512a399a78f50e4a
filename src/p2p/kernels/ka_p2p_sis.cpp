// The input system's SIS path (white balance 100, scaler 101, crop 102) and the colour-space converter VCSC 1
// (106): small checked layouts of their records, and the crop window each fragment keeps.
#include "p2p/kernels/ka_p2p_sis.h"
#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_kernel_ids.h"

#include <cstring>

namespace
{

// The record's word 0 reaches the section inverted, whereas the scaler and crop enables go out as
// they stand.
constexpr ka_p2p_field kWbEnable[] = {{0, 0, 0, 1, KA_P2P_FIELD_NEGATED}};
// The section's 28 bytes are seven words: eight u16 values fill words 0 to 3, a 2-bit value takes
// word 4, and words 5 and 6 each pack eight 3-bit values four bits apart.
constexpr ka_p2p_field kWbGains[] = {
    ka_p2p_field_u16_run(4, 0, 8),
    {36, 4, 0, 2},
    ka_p2p_field_run(40, 5, 0, 3, 8, 4, 0, 4),
    ka_p2p_field_run(72, 6, 0, 3, 8, 4, 0, 4),
};
constexpr ka_p2p_field kScaler[] = {{0, 0, 0, 1}, {4, 0, 1, 3}};
constexpr ka_p2p_field kCropEnable[] = {{0, 0, 0, 1}};
// The bypass bit as it stands (the IDS colour section stores it inverted).
constexpr ka_p2p_field kVcscControl[] = {
    {0, 0, 0, 1}, {4, 0, 2, 3}, {68, 0, 6, 11, KA_P2P_FIELD_SIGNED}, {72, 0, 17, 11, KA_P2P_FIELD_SIGNED}};
// Words 0 to 5 each pair two signed 11-bit values at bits 0 and 16, so word 1 takes record offsets
// 16 and 20. The three u16 values start at halfword 12, which is word 6. The record values at 68
// and 72 travel in kVcscControl instead.
constexpr ka_p2p_field kVcscCoefficients[] = {
    ka_p2p_field_run(8, 0, 0, 11, 6, 8, KA_P2P_FIELD_SIGNED),
    ka_p2p_field_run(12, 0, 16, 11, 6, 8, KA_P2P_FIELD_SIGNED),
    ka_p2p_field_u16_run(56, 12, 3, KA_P2P_FIELD_SIGNED),
};
// Both values come from the fragment descriptor, not from a record, and share one word as two
// 13-bit fields. kFragmentSize has the same shape with 16-bit fields.
constexpr ka_p2p_field kFrameSize[] = {ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 13),
                                       ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_HEIGHT, 0, 16, 13)};
constexpr ka_p2p_field kFragmentSize[] = {ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 16),
                                          ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_HEIGHT, 0, 16, 16)};

// The crop record is reached in two ways: the param-in encoder and both decoders use the slot,
// while the program encoder looks the record up by uuid because it also needs the frame size in
// the header.
constexpr uint32_t kCropSlot = 63, kStreamCropUuid = 9544, kCropRecordSize = 24;

uint16_t header_u16(const uint8_t *header, uint32_t offset)
{
    // The copy keeps the read valid at an offset that is not aligned for a u16.
    uint16_t v;
    std::memcpy(&v, header + offset, 2);
    return v;
}

// One axis of the window: first and last kept position of the fragment [start, start + size) of a frame of
// `frame`, for the crop from `first` to `last` (inclusive).
void window_axis(uint32_t start, uint32_t size, uint32_t frame, uint32_t first, uint32_t last, uint16_t *out)
{
    // Only a fragment at the frame's start loses the leading cut, and only one that reaches the
    // frame's end loses the trailing cut. With a frame of 1000 cropped to 10..989, fragment [0,
    // 600) gives 10..599 and fragment [600, 1000) gives 0..389.
    const uint32_t lead = start == 0 ? first : 0;
    uint32_t kept = size - lead;
    // The added term is zero or negative for a crop inside the frame and relies on unsigned
    // wrap-around: last 989 in a frame of 1000 adds -10, so a final fragment of 400 keeps 390.
    if (start + size == frame)
        kept += last - frame + 1;
    out[0] = static_cast<uint16_t>(lead);
    out[1] = static_cast<uint16_t>(lead - 1 + kept);
}

} // namespace

const ka_p2p_section_layout ka_p2p_sis_wb_sections[2] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kWbEnable)},
    {KA_P2P_SECTION_PARAM_IN, 1, 28, ka_p2p_fields_of(kWbGains)},
};
const ka_p2p_section_layout ka_p2p_sis_1_sections[1] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kScaler)},
};
const ka_p2p_section_layout ka_p2p_vcsc_1_sections[3] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kVcscControl)},
    {KA_P2P_SECTION_PARAM_IN, 1, 32, ka_p2p_fields_of(kVcscCoefficients)},
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kFrameSize)},
};

// Runs the same axis calculation for columns and then rows. The record's payload holds left, top,
// last column and last row at offsets 4, 8, 12 and 16, so each axis takes words that are 8 bytes
// apart. The record, its header and its payload are dereferenced unchecked; the program encoder
// tests them first.
void ka_p2p_sis_crop_calc_window(const ka_p2p_record_entry *record, const ka_p2p_fragment_desc &fragment,
                                 uint16_t window[4])
{
    const ka_p2p_record_view c = ka_p2p_record_view_of(record);
    window_axis(fragment.x, fragment.width, header_u16(record->header, KA_P2P_RECORD_WIDTH_OFFSET), c.u32(4), c.u32(12),
                window);
    window_axis(fragment.y, fragment.height, header_u16(record->header, KA_P2P_RECORD_HEIGHT_OFFSET), c.u32(8),
                c.u32(16), window + 2);
}

ka_err ka_p2p_sis_crop_param_in_encode(const uint8_t *record, uint32_t section, void *destination, uint32_t size)
{
    // The section and size are judged before the pointers, so an unknown section answers not found
    // even when the record is null.
    if (section != 0 || size != 4)
        return ka_err_not_found;
    if (!record || !destination)
        return ka_err_argument;
    return ka_p2p_fields_encode(ka_p2p_fields_of(kCropEnable), {record, 24}, destination, size);
}

ka_err ka_p2p_sis_crop_program_encode(const ka_p2p_record_entry *record, uint32_t section,
                                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    if (!((section == 0 && size == 8) || (section == 1 && size == 4)))
        return ka_err_not_found;
    // A stream without a crop record is not an error. This test comes before the destination check
    // and also covers section 1, although that section takes nothing from the record.
    if (!record || !record->header || !record->payload)
        return ka_err_none;
    if (!fragment || !destination)
        return ka_err_argument;
    // The size fields read only the fragment, so the field encoder gets no record bytes.
    if (section == 1)
        return ka_p2p_fields_encode(ka_p2p_fields_of(kFragmentSize), {nullptr, 0, fragment}, destination, size);
    uint16_t window[4];
    ka_p2p_sis_crop_calc_window(record, *fragment, window);
    // The four u16 values are exactly the 8 bytes that the size check demanded.
    std::memcpy(destination, window, sizeof window);
    return ka_err_none;
}

ka_err ka_p2p_sis_crop_param_in_decode(uint32_t section, const void *source, uint32_t size, ka_p2p_param_table *params)
{
    if (section != 0 || size != 4)
        return ka_err_not_found;
    if (!source || !params || !params->slots[kCropSlot])
        return ka_err_argument;
    // The inverse decoders restore the slot payload they were given.
    return ka_p2p_fields_decode(ka_p2p_fields_of(kCropEnable), source, size,
                                const_cast<uint8_t *>(params->slots[kCropSlot]), kCropRecordSize);
}

ka_err ka_p2p_sis_crop_program_decode(uint32_t section, const void *source, uint32_t size, ka_p2p_param_table *params)
{
    if (!((section == 0 && size == 8) || (section == 1 && size == 4)))
        return ka_err_not_found;
    if (!source || !params || !params->slots[kCropSlot])
        return ka_err_argument;
    // Section 1 holds the fragment's size, which no record word carries.
    if (section == 1)
        return ka_err_none;
    uint16_t window[4];
    // The section pairs values by axis and the record pairs them by corner, so the middle two
    // swap: a window of 10, 989, 20, 729 becomes the words 10, 20, 989, 729.
    std::memcpy(window, source, sizeof window);
    // The window of a fragment that spans the frame is the record's own: left, last column, top, last row.
    const uint32_t words[4] = {window[0], window[2], window[1], window[3]};
    // Writing starts at offset 4 and covers 16 bytes, which leaves the enable word at offset 0 to
    // the param-in decoder.
    std::memcpy(const_cast<uint8_t *>(params->slots[kCropSlot]) + 4, words, sizeof words);
    return ka_err_none;
}

ka_err ka_p2p_sis_crop_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section,
                                              void *destination, uint32_t size)
{
    // A null table becomes a null record, which the encoder reports as an argument error once the
    // section and size have matched.
    return ka_p2p_sis_crop_param_in_encode(params ? params->slots[kCropSlot] : nullptr, section, destination, size);
}

ka_err ka_p2p_sis_crop_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t section,
                                             const ka_p2p_fragment_desc *fragments, uint32_t fragment_index, uint32_t,
                                             void *destination, uint32_t size)
{
    // The handle must be valid and the index must lie inside the fragment array, as both are used
    // here before the encoder's own checks run.
    return ka_p2p_sis_crop_program_encode(ka_p2p_find_param_record(&handle->records, kStreamCropUuid), section,
                                          &fragments[fragment_index], destination, size);
}

ka_err ka_p2p_sis_crop_param_in_decode_module(ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section,
                                              const void *source, uint32_t size)
{
    return ka_p2p_sis_crop_param_in_decode(section, source, size, params);
}

ka_err ka_p2p_sis_crop_program_decode_module(ka_p2p_kernel_id, uint32_t section, const void *source, uint32_t size,
                                             ka_p2p_param_table *params)
{
    return ka_p2p_sis_crop_program_decode(section, source, size, params);
}
