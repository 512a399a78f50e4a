// The output crops at the seams of a fragmented pipe (kernels 50-52): per fragment, how many leading columns repeat
// what the previous fragment already produced. Fragments the library computed are taken as they stand; caller
// fragments are first rebuilt from the crop record (and, for the YUV crop, the input scaler's output columns).
#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

#include <cstring>

namespace
{

constexpr uint32_t kBayerUuid = 34076, kYuvUuid = 9082;

// u32 left crop, u32 always 0.
constexpr ka_p2p_field kWords[] = {{0, 0, 0, 32}, ka_p2p_field_constant(1, 0, 32, 0)};

ka_err write_crop(int64_t left, void *destination, uint32_t size)
{
    const uint32_t word = static_cast<uint32_t>(left);
    uint8_t payload[4];
    std::memcpy(payload, &word, 4);
    return ka_p2p_fields_encode(ka_p2p_fields_of(kWords), {payload, 4}, destination, size);
}

bool leading(const ka_p2p_fragment_desc *fragments, uint32_t i)
{
    return fragments && i > 0 && fragments[i].x != 0;
}

// Columns of the previous fragment at or beyond the start of this one.
int32_t overlap(const ka_p2p_fragment_desc *fragments, uint32_t i)
{
    return int32_t{fragments[i - 1].x} + fragments[i - 1].width - fragments[i].x;
}

int32_t crop_overlap(const ka_p2p_fragment_desc &previous, const ka_p2p_fragment_desc &current,
                     const ka_p2p_record_entry *entry)
{
    const ka_p2p_record_view crop = ka_p2p_record_view_of(entry);
    uint16_t W, H;
    std::memcpy(&W, entry->header + KA_P2P_RECORD_WIDTH_OFFSET, 2);
    std::memcpy(&H, entry->header + KA_P2P_RECORD_HEIGHT_OFFSET, 2);
    const ka_p2p_fragment_desc a = ka_p2p_crop_fragment_desc_64(previous, crop, W, H);
    const ka_p2p_fragment_desc b = ka_p2p_crop_fragment_desc_64(current, crop, W, H);
    return int32_t{a.x} + a.width - 1 - b.x;
}

bool has_record(const ka_p2p_record_entry *entry)
{
    return entry && entry->header && entry->payload;
}

} // namespace

ka_err ka_p2p_output_crop_program_encode(uint32_t section, const ka_p2p_fragment_desc *fragments,
                                         uint32_t fragment_index, void *destination, uint32_t size)
{
    if (section != 0)
        return ka_err_none;
    // Half of the overlap, rounded down to a multiple of 64.
    return write_crop(leading(fragments, fragment_index) ? overlap(fragments, fragment_index) / 128 * 64 : 0,
                      destination, size);
}

ka_err ka_p2p_output_crop_program_encode_pregdc(uint32_t section, uint32_t offset, void *destination, uint32_t size)
{
    (void)section; // the stored offset stands for every section
    return write_crop(offset, destination, size);
}

ka_err ka_p2p_output_crop_program_decode(uint32_t, const void *, uint32_t, ka_p2p_param_table *)
{
    return ka_err_none;
}

// The library's fragments: 128 per whole 64-column block of the overlap past its first column.
ka_err ka_p2p_output_crop_bayer_program_encode_precomputed(uint32_t section, const ka_p2p_fragment_desc *fragments,
                                                           uint32_t fragment_index, void *destination, uint32_t size)
{
    if (section != 0)
        return ka_err_none;
    return write_crop(leading(fragments, fragment_index) ? (overlap(fragments, fragment_index) - 1) / 64 * 128 : 0,
                      destination, size);
}

ka_err ka_p2p_output_crop_yuv_program_encode_precomputed(uint32_t section, const ka_p2p_fragment_desc *fragments,
                                                         uint32_t fragment_index, void *destination, uint32_t size)
{
    return ka_p2p_output_crop_bayer_program_encode_precomputed(section, fragments, fragment_index, destination, size);
}

ka_err ka_p2p_output_crop_bayer_program_encode(const ka_p2p_record_entry *entry, uint32_t section,
                                               const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                               void *destination, uint32_t size)
{
    if (!has_record(entry))
        return ka_p2p_output_crop_bayer_program_encode_precomputed(section, fragments, fragment_index, destination,
                                                                   size);
    if (section != 0)
        return ka_err_none;
    const uint32_t i = fragment_index;
    return write_crop(leading(fragments, i) ? crop_overlap(fragments[i - 1], fragments[i], entry) / 64 * 128 : 0,
                      destination, size);
}

ka_err ka_p2p_output_crop_yuv_program_encode(const ka_p2p_handle *handle, const ka_p2p_record_entry *entry,
                                             uint32_t section, const ka_p2p_fragment_desc *fragments,
                                             uint32_t fragment_index, uint32_t fragment_count, void *destination,
                                             uint32_t size)
{
    if (section != 0)
        return ka_err_none;
    const uint32_t i = fragment_index;
    if (!handle || !leading(fragments, i) || i >= fragment_count)
        return write_crop(0, destination, size);
    const ka_p2p_record_view scaler = ka_p2p_slot_view(handle, 14);
    int64_t columns;
    if (has_record(entry))
        // Both fragments as the input scaler's output, then cropped.
        columns = crop_overlap(ka_p2p_isa_scale_fragment_desc(fragments[i - 1], scaler),
                               ka_p2p_isa_scale_fragment_desc(fragments[i], scaler), entry);
    else
    {
        uint32_t start = 0, v = 0;
        ka_p2p_isa_acc_ctrl_calc_fragment_overlap(scaler.data, scaler.size, &fragments[i - 1], &fragments[i], &start,
                                                  &v);
        columns = int64_t{static_cast<int32_t>(v)} - 1;
    }
    return write_crop(columns / 64 * 192, destination, size);
}

// The YUV crop behind the second input scaler (kernel 98): the overlap in 64-column blocks times 192.
ka_err ka_p2p_output_crop_yuv_v2_program_encode_simple(uint32_t section, const ka_p2p_fragment_desc *fragments,
                                                       uint32_t fragment_index, void *destination, uint32_t size)
{
    if (section != 0)
        return ka_err_none;
    return write_crop(leading(fragments, fragment_index) ? (overlap(fragments, fragment_index) - 1) / 64 * 192 : 0,
                      destination, size);
}

ka_err ka_p2p_output_crop_yuv_v2_program_encode(const ka_p2p_handle *handle, const ka_p2p_record_entry *entry,
                                                uint32_t section, const ka_p2p_fragment_desc *fragments,
                                                uint32_t fragment_index, uint32_t fragment_count, void *destination,
                                                uint32_t size)
{
    if (section != 0)
        return ka_err_none;
    const uint32_t i = fragment_index;
    if (!handle || !leading(fragments, i) || i >= fragment_count)
        return write_crop(0, destination, size);
    const ka_p2p_record_view scaler = ka_p2p_slot_view(handle, 41);
    // A zero denominator leaves no scaled geometry to compare.
    if (!ka_p2p_isa_acc_ctrl_scaler_ok(scaler.data, scaler.size))
        return ka_err_not_found;
    int64_t columns;
    if (has_record(entry))
        columns = crop_overlap(ka_p2p_isa_scale_fragment_desc_v2(fragments[i - 1], scaler),
                               ka_p2p_isa_scale_fragment_desc_v2(fragments[i], scaler), entry);
    else
    {
        uint32_t start = 0, v = 0;
        ka_p2p_output_crop_yuv_v2_calc_overlap(scaler.data, scaler.size, &fragments[i - 1], &fragments[i], &start, &v);
        columns = int64_t{static_cast<int32_t>(v)} - 1;
    }
    return write_crop(columns / 64 * 192, destination, size);
}

// The program dispatch of 50-52: the handle's flags choose between library and caller fragments.
ka_err ka_p2p_output_crop_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                                const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                                uint32_t fragment_count, void *destination, uint32_t size)
{
    switch (id)
    {
    case KA_P2P_PSYS_KERNEL_ID_OUTPUT_CROP:
        if (handle->pregdc_valid)
            return ka_p2p_output_crop_program_encode_pregdc(
                section, fragment_index < KA_P2P_MAX_FRAGMENTS ? handle->pregdc_offsets[fragment_index] : 0,
                destination, size);
        return ka_p2p_output_crop_program_encode(section, fragments, fragment_index, destination, size);
    case KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_BAYER:
        if (handle->fragments_by_p2p)
            return ka_p2p_output_crop_bayer_program_encode_precomputed(section, fragments, fragment_index, destination,
                                                                       size);
        return ka_p2p_output_crop_bayer_program_encode(ka_p2p_find_param_record(&handle->records, kBayerUuid), section,
                                                       fragments, fragment_index, destination, size);
    case KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV:
        if (handle->fragments_by_p2p)
            return ka_p2p_output_crop_yuv_program_encode_precomputed(section, fragments, fragment_index, destination,
                                                                     size);
        return ka_p2p_output_crop_yuv_program_encode(handle, ka_p2p_find_param_record(&handle->records, kYuvUuid),
                                                     section, fragments, fragment_index, fragment_count, destination,
                                                     size);
    case KA_P2P_ISL_PS_KERNEL_ID_OUTPUT_CROP_YUV_V2:
        if (handle->fragments_by_p2p)
            return ka_p2p_output_crop_yuv_v2_program_encode_simple(section, fragments, fragment_index, destination,
                                                                   size);
        return ka_p2p_output_crop_yuv_v2_program_encode(handle, ka_p2p_find_param_record(&handle->records, kYuvUuid),
                                                        section, fragments, fragment_index, fragment_count, destination,
                                                        size);
    default:
        return ka_err_not_found;
    }
}
