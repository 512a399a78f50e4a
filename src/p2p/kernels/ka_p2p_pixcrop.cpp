// The pixel crops (kernels 125, 126, 143, 146, 274, 275): an enable bit, and per fragment the crop window in the
// fragment's coordinates with the fragment's size. The window follows the stream crops' rule, so that neighbouring
// fragments hand over whole 64-column groups; the YUV crop behind the input scaler works on its output columns
// until the library has computed the fragments itself.
#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

#include <cstring>

namespace
{

// Moves a crop between its record and the section words: the field tables describe the bits and
// the shared module functions apply them. Program encoding enters through the module function at
// the end, which maps the kernel id to a record and then takes either the stream crop's window
// calculation or the scaled YUV path. Both paths meet in encode_window, which lays the fragment's
// columns over a copy of the payload, so encoding one fragment leaves the record intact for the
// next. Without a record section 0 stays unwritten and the result is still success.
constexpr ka_p2p_kernel_id kBayer = KA_P2P_PSYS_KERNEL_ID_PIXCROP_BAYER_A;
constexpr ka_p2p_kernel_id kYuv = KA_P2P_PSYS_KERNEL_ID_PIXCROP_YUV_A;
// Payload bytes as six words: enable at 0, first column at 4, first row at 8, last column at 12,
// last row at 16. The tables here do not use the word at 20.
constexpr uint32_t kCropSize = 24;
constexpr uint32_t kBayerSlot = 77;
constexpr uint32_t kPsaSlot = 95;

constexpr ka_p2p_field kParamIn[] = {{0, 0, 0, 1}};

// Start and end column (inclusive, fragment coordinates), first and last row; the encoders put the fragment's
// window into a copy of the payload's column words.
constexpr ka_p2p_field kWindow[] = {
    ka_p2p_field_u16(4, 0),
    ka_p2p_field_u16(12, 1),
    ka_p2p_field_u16(8, 2),
    ka_p2p_field_u16(16, 3),
};

// Width goes in the low half and height in the high half of one word: a 1920x1080 fragment gives
// 0x04380780. The values come from the descriptor passed to the encoder, so a caller changes the
// size by passing another descriptor, as the scaled path does.
constexpr ka_p2p_field kSize[] = {ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 16),
                                  ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_HEIGHT, 0, 16, 16)};

// Ties a kernel id to the uuid of its parameter record and to the window variant. Two ids may
// share a record: both Bayer rows use 34076 and differ just in halfway.
struct member
{
    ka_p2p_kernel_id id;
    uint32_t uuid;
    // Handed unchanged to the stream crop's window calculation; the scaled YUV path does not take
    // it.
    bool halfway;
};

constexpr member kMembers[] = {
    {KA_P2P_PSYS_KERNEL_ID_PIXCROP_BAYER_A, 34076, false}, {KA_P2P_PSYS_KERNEL_ID_PIXCROP_SIS_A, 38128, false},
    {KA_P2P_PSYS_KERNEL_ID_PIXCROP_PSA, 45913, true},      {KA_P2P_PSYS_KERNEL_ID_PIXCROP_BAYER_A_OCROP, 34076, true},
    {KA_P2P_PSYS_KERNEL_ID_PIXCROP_YUV_A, 9082, false},    {KA_P2P_PSYS_KERNEL_ID_PIXCROP_YUV_A_OCROP, 9082, true},
};

// Null for an id outside the table, which the module encoder reports as not found.
const member *member_of(ka_p2p_kernel_id id)
{
    for (const member &m : kMembers)
        if (m.id == id)
            return &m;
    return nullptr;
}

// Whole 64-column groups in x, as a column count: 1000 gives 960, 63 gives 0. Division truncates
// toward zero, so -10 gives 0 and not -64.
int32_t t64(int32_t x)
{
    return x / 64 * 64;
}

// Reduces a 64-bit intermediate to its low 32 bits. The window sums are formed in int64_t first
// because record words can be any 32-bit value, and signed overflow in 32 bits would be undefined.
int32_t wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

// Copied with memcpy because the header is a byte pointer with no alignment promise. The caller
// checks entry->header first.
uint16_t width_of(const ka_p2p_record_entry *entry)
{
    uint16_t W;
    std::memcpy(&W, entry->header + KA_P2P_RECORD_WIDTH_OFFSET, 2);
    return W;
}

// Section 0 from a copy of the crop payload whose column words hold the window.
ka_err encode_window(const ka_p2p_record_view &crop, int32_t start, int32_t end, void *destination, uint32_t size)
{
    // Zeroed first, so a record shorter than 24 bytes reads as zero in the words it lacks. The
    // rows at 8 and 16 come from the record unchanged.
    uint8_t payload[kCropSize] = {};
    std::memcpy(payload, crop.data, crop.size < kCropSize ? crop.size : kCropSize);
    std::memcpy(payload + 4, &start, 4);
    std::memcpy(payload + 12, &end, 4);
    // The Bayer id is used for the YUV crops too. No descriptor is passed because section 0 takes
    // its four values from the payload alone.
    return ka_p2p_module_program_encode_from(kBayer, 0, payload, kCropSize, 0, nullptr, destination, size);
}

} // namespace

// The program sections have separate inputs: section 0 needs payload words, section 1 only a
// fragment size. That is why section 1 can be encoded with a null payload.
const ka_p2p_section_layout ka_p2p_pixcrop_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kParamIn)},
    {KA_P2P_SECTION_PROGRAM, 0, 8, ka_p2p_fields_of(kWindow)},
    {KA_P2P_SECTION_PROGRAM, 1, 4, ka_p2p_fields_of(kSize)},
};

// The enable must be exactly 0 or 1, and each of the four window words at 4 to 16 must fit the
// 16-bit field it is packed into.
const ka_p2p_field ka_p2p_pixcrop_checks[] = {
    ka_p2p_field_ranged({0, 0, 0, 32}, 0, 1),
    ka_p2p_field_ranged(ka_p2p_field_run(4, 0, 0, 32, 4, 4), 0, 65535),
};

// The id is fixed, so the payload is taken from the Bayer crop's slot of whatever table is passed.
// The kernel 146 functions rely on this when they pass a substitute table.
ka_err ka_p2p_pixcrop_bayer_a_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                              uint32_t size)
{
    return ka_p2p_module_param_in_encode(params, kBayer, section, destination, size);
}

ka_err ka_p2p_pixcrop_yuv_a_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                            uint32_t size)
{
    return ka_p2p_module_param_in_encode(params, kYuv, section, destination, size);
}

// Kernel 146 carries the Bayer crop's enable bit; its payload has its own slot, which the parser fills only on the
// platforms that keep the stream crop's record there. The Bayer crop's encoder and decoder work on a view that puts
// that payload in the Bayer crop's slot.
ka_err ka_p2p_pixcrop_psa_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section,
                                                 void *destination, uint32_t size)
{
    if (!params || !params->slots[kPsaSlot])
        return ka_err_argument;
    ka_p2p_param_table view = {};
    // Just this one slot is filled; the other slots of the view stay null.
    view.slots[kBayerSlot] = params->slots[kPsaSlot];
    return ka_p2p_pixcrop_bayer_a_param_in_encode(&view, section, destination, size);
}

ka_err ka_p2p_pixcrop_psa_param_in_decode_module(ka_p2p_param_table *params, ka_p2p_kernel_id, uint32_t section,
                                                 const void *source, uint32_t size)
{
    if (!params || !params->slots[kPsaSlot])
        return ka_err_argument;
    ka_p2p_param_table view = {};
    // The view takes over the pointer, not the bytes, so the decoded enable bit lands in the
    // payload that the caller's table holds in slot 95.
    view.slots[kBayerSlot] = params->slots[kPsaSlot];
    return ka_p2p_pixcrop_bayer_a_param_in_decode(section, source, size, &view);
}

// Section 0 gets the stream crop's window for this fragment, other sections go to the shared
// encoder with the fragment's own size. The missing-record test comes before the fragment test, so
// without a record even a bad fragment index returns success.
ka_err ka_p2p_pixcrop_bayer_a_program_encode(const ka_p2p_record_entry *entry, uint32_t fragment_index,
                                             uint32_t fragment_count, uint32_t section,
                                             const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                             bool halfway)
{
    const ka_p2p_record_view crop = ka_p2p_record_view_of(entry);
    // The view is tested first; when it is empty, entry->header is not read, which matters because
    // the record lookup may have found nothing.
    if (!crop || !entry->header)
        return ka_err_none;
    if (!fragments || fragment_index >= fragment_count)
        return ka_err_argument;
    if (section != 0)
        return ka_p2p_module_program_encode_from(kBayer, section, crop.data, crop.size, 0, &fragments[fragment_index],
                                                 destination, size);
    ka_p2p_crop_window window = {};
    ka_p2p_strm_crop_calc_fragment_window(entry, fragment_index, fragment_count, fragments, &window, halfway);
    return encode_window(crop, static_cast<int32_t>(window.start_column), static_cast<int32_t>(window.end_column),
                         destination, size);
}

ka_err ka_p2p_pixcrop_yuv_a_program_encode(const ka_p2p_record_entry *entry, uint32_t fragment_index,
                                           uint32_t fragment_count, uint32_t section,
                                           const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                           bool halfway)
{
    return ka_p2p_pixcrop_bayer_a_program_encode(entry, fragment_index, fragment_count, section, fragments, destination,
                                                 size, halfway);
}

// Computes the window in the scaler's output columns. Unlike the Bayer encoder it rejects bad
// fragments before it looks at the record, and it writes section 1 even without one.
ka_err ka_p2p_pixcrop_yuv_a_program_encode_scaled(const ka_p2p_record_entry *entry, uint32_t fragment_index,
                                                  uint32_t fragment_count, const uint8_t *scaler, uint32_t section,
                                                  const ka_p2p_fragment_desc *fragments, void *destination,
                                                  uint32_t size)
{
    if (!fragments || fragment_index >= fragment_count)
        return ka_err_argument;
    const ka_p2p_fragment_desc &f = fragments[fragment_index];
    uint32_t w = f.width, h = f.height;
    // Without a scaler payload the fragment's own size stands. Both w and h are replaced here,
    // before section 1 reports them and section 0 derives its columns from w.
    if (scaler)
        ka_p2p_isa_acc_ctrl_v2_calc_fragment_output_size(scaler, ka_p2p_slot_payload_size(41), &f, &w, &h);
    if (section == 1)
    {
        const ka_p2p_fragment_desc scaled = {static_cast<uint16_t>(w), static_cast<uint16_t>(h), f.x, f.y};
        return ka_p2p_module_program_encode_from(kYuv, 1, nullptr, 0, 0, &scaled, destination, size);
    }
    const ka_p2p_record_view crop = ka_p2p_record_view_of(entry);
    if (section != 0)
        return ka_p2p_module_program_encode_from(kYuv, section, nullptr, 0, 0, &f, destination, size);
    if (!crop || !entry->header)
        return ka_err_none;
    // W is the frame width from the record header; first and last are the crop's inclusive columns
    // in that frame, while sw is the width of this fragment alone.
    const int32_t W = width_of(entry), first = wrap(crop.u32(4)), last = wrap(crop.u32(12));
    const int32_t sw = wrap(w);
    int32_t start = first;
    if (fragment_index > 0)
    {
        // Columns cropped at the right of the frame: W 1920 and last 1903 give 16. With sw 1000
        // the partial group is 1000 - 960 = 40 columns, so the start below is 40 - 16 = 24; with
        // 100 columns cropped it would be -60 and becomes 0.
        const int32_t r = wrap(int64_t{W} - last - 1);
        // More columns cropped at the right than this fragment's partial group holds would start before the
        // fragment: it starts at its first column.
        start = wrap(int64_t{sw} - t64(sw) - r);
        if (start < 0)
            start = 0;
    }
    // The last fragment ends at the crop's right edge, counted back from its own end: 1903 - 1920
    // + 1000 = 983. Earlier fragments keep whole groups from start: with first 16 and sw 1000, 984
    // columns hold 960, so the end is 16 + 960 - 1 = 975. The -1 is there because the end column
    // is inclusive.
    const int32_t end = fragment_index + 1 == fragment_count
                            ? wrap(int64_t{last} - W + sw)
                            : wrap(int64_t{start} + t64(wrap(int64_t{sw} - start)) - 1);
    return encode_window(crop, start, end, destination, size);
}

ka_err ka_p2p_pixcrop_bayer_a_param_in_decode(uint32_t section, const void *payload, uint32_t size,
                                              ka_p2p_param_table *params)
{
    return ka_p2p_module_param_in_decode(params, kBayer, section, payload, size);
}

ka_err ka_p2p_pixcrop_yuv_a_param_in_decode(uint32_t section, const void *payload, uint32_t size,
                                            ka_p2p_param_table *params)
{
    return ka_p2p_module_param_in_decode(params, kYuv, section, payload, size);
}

ka_err ka_p2p_pixcrop_bayer_a_program_decode(uint32_t section, const void *payload, uint32_t size,
                                             ka_p2p_param_table *params)
{
    return ka_p2p_module_program_decode(kBayer, section, payload, size, params);
}

ka_err ka_p2p_pixcrop_yuv_a_program_decode(uint32_t section, const void *payload, uint32_t size,
                                           ka_p2p_param_table *params)
{
    return ka_p2p_module_program_decode(kYuv, section, payload, size, params);
}

ka_err ka_p2p_pixcrop_bayer_a_check_params(const uint8_t *payload)
{
    return ka_p2p_module_check_params(kBayer, payload);
}

ka_err ka_p2p_pixcrop_yuv_a_check_params(const uint8_t *payload)
{
    return ka_p2p_module_check_params(kYuv, payload);
}

// Looks the record up by uuid, not by parameter slot, and passes a failed lookup on as a null
// entry for the encoders to handle.
ka_err ka_p2p_pixcrop_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                            const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                            uint32_t fragment_count, void *destination, uint32_t size)
{
    const member *m = member_of(id);
    if (!m)
        return ka_err_not_found;
    const ka_p2p_record_entry *entry = ka_p2p_find_param_record(&handle->records, m->uuid);
    // Only the plain YUV id takes the scaled path, and only while the fragments were not computed
    // by the library. Its OCROP sibling goes through the stream crop's calculation in either case.
    if (id == kYuv && !handle->fragments_by_p2p)
        return ka_p2p_pixcrop_yuv_a_program_encode_scaled(
            entry, fragment_index, fragment_count, handle->params.slots[41], section, fragments, destination, size);
    return ka_p2p_pixcrop_bayer_a_program_encode(entry, fragment_index, fragment_count, section, fragments, destination,
                                                 size, m->halfway);
}
