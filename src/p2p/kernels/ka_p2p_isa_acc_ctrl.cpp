// Fragment geometry through the input-system scaler: interior fragments give a multiple of 64 output columns (4
// for the second scaler version), the one at the right border takes the rest of the output width.
#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"

#include <cstring>

namespace
{

// Computes where a fragment lies and how large it is after the input scaler, and writes the size
// words built from that. This view holds the arithmetic; output_size, offsets and overlap_of call
// it with a column alignment of 64 or 4, and the paired public functions differ in that number
// alone. The program encoders send the result, cut further by a crop record for the V2 kernel,
// through one table of two 16-bit fields. The module entries take this path or write sizes already
// worked out, depending on handle->fragments_by_p2p.
struct scaler_view
{
    ka_p2p_record_view record;

    // Signed 32-bit and truncating; a zero denominator leaves the columns unscaled rather than dividing by it.
    int32_t scale(int64_t x) const
    {
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(x));
        const int32_t den = static_cast<int32_t>(record.u32(24));
        // A non-zero word at byte 8 turns scaling off, whatever the ratio words hold.
        if (record.u32(8) != 0 || den == 0)
            return v;
        // Columns times the word at byte 16, divided by the word at byte 24: 1000 columns at 1
        // over 3 give 333. The product is cut to 32 bits but held in 64, so dividing the lowest
        // value by -1 cannot overflow.
        const int64_t product = static_cast<int32_t>(static_cast<uint32_t>(int64_t{v} * record.u32(16)));
        return static_cast<int32_t>(static_cast<uint32_t>(product / den));
    }

    // The last fragment is known by its right edge meeting the input width at byte 104, and it
    // gets what is left of the output width at byte 116. With 2000 columns in, 1000 out and a
    // ratio of 1 over 2, a fragment at 0 of 1040 gives 520, rounded down to 512 for an alignment
    // of 64. The one at 960 of 1040 gives 1000 - 480 = 520, not rounded.
    int32_t width(const ka_p2p_fragment_desc &f, int32_t alignment) const
    {
        if (uint32_t{f.x} + f.width == record.u32(104))
            return static_cast<int32_t>(record.u32(116) - static_cast<uint32_t>(scale(f.x)));
        const int32_t w = scale(f.width);
        return w / alignment * alignment;
    }
};

// A null scaler or fragment leaves the results untouched, so callers set them beforehand. Either
// result pointer may be null. The height is the scaler's whole output height, as the geometry
// splits columns and not rows.
void output_size(const uint8_t *scaler, uint32_t size, const ka_p2p_fragment_desc *fragment, uint32_t *width,
                 uint32_t *height, int32_t alignment)
{
    if (!scaler || !fragment)
        return;
    const scaler_view s{{scaler, size}};
    if (width)
        *width = static_cast<uint32_t>(s.width(*fragment, alignment));
    if (height)
        *height = s.record.u32(112);
}

void offsets(const uint8_t *scaler, uint32_t size, const ka_p2p_fragment_desc *in, uint16_t *x, uint16_t *width,
             uint16_t *height, int32_t alignment)
{
    if (!scaler || !in)
        return;
    const scaler_view s{{scaler, size}};
    if (x)
        *x = static_cast<uint16_t>(s.scale(in->x));
    uint32_t w = 0, h = 0;
    output_size(scaler, size, in, &w, &h, alignment);
    if (width)
        *width = static_cast<uint16_t>(w);
    if (height)
        *height = static_cast<uint16_t>(h);
}

} // namespace

void ka_p2p_isa_acc_ctrl_calc_fragment_output_size(const uint8_t *scaler, uint32_t size,
                                                   const ka_p2p_fragment_desc *fragment, uint32_t *width,
                                                   uint32_t *height)
{
    output_size(scaler, size, fragment, width, height, 64);
}

void ka_p2p_isa_acc_ctrl_v2_calc_fragment_output_size(const uint8_t *scaler, uint32_t size,
                                                      const ka_p2p_fragment_desc *fragment, uint32_t *width,
                                                      uint32_t *height)
{
    output_size(scaler, size, fragment, width, height, 4);
}

namespace
{

void overlap_of(const uint8_t *scaler, uint32_t size, const ka_p2p_fragment_desc *previous,
                const ka_p2p_fragment_desc *current, uint32_t *start, uint32_t *overlap, int32_t alignment)
{
    if (!scaler || !previous || !current)
        return;
    const scaler_view s{{scaler, size}};
    const int32_t begin = s.scale(current->x);
    if (start)
        *start = static_cast<uint32_t>(begin);
    // The end of the previous fragment's output less the start of this one. With fragments at 0
    // and 960 of 1040 columns and a ratio of 1 over 2, that is 0 - 480 + 512 = 32, or 40 for an
    // alignment of 4. A gap would be negative and wraps to a large unsigned value.
    if (overlap)
        *overlap = static_cast<uint32_t>(int64_t{s.scale(previous->x)} - begin + s.width(*previous, alignment));
}

} // namespace

void ka_p2p_isa_acc_ctrl_calc_fragment_overlap(const uint8_t *scaler, uint32_t size,
                                               const ka_p2p_fragment_desc *previous,
                                               const ka_p2p_fragment_desc *current, uint32_t *start, uint32_t *overlap)
{
    overlap_of(scaler, size, previous, current, start, overlap, 64);
}

void ka_p2p_output_crop_yuv_v2_calc_overlap(const uint8_t *scaler, uint32_t size, const ka_p2p_fragment_desc *previous,
                                            const ka_p2p_fragment_desc *current, uint32_t *start, uint32_t *overlap)
{
    overlap_of(scaler, size, previous, current, start, overlap, 4);
}

// True when scaling is off or the denominator at byte 24 is not zero. The scaling itself lets a
// zero pass as unscaled, so a caller that must refuse such a scaler has to ask here first.
bool ka_p2p_isa_acc_ctrl_scaler_ok(const uint8_t *scaler, uint32_t size)
{
    const ka_p2p_record_view r{scaler, size};
    return r && (r.u32(8) != 0 || r.u32(24) != 0);
}

void ka_p2p_isa_acc_ctrl_calc_fragment_offsets(const uint8_t *scaler, uint32_t size, const ka_p2p_fragment_desc *in,
                                               uint16_t *x, uint16_t *width, uint16_t *height)
{
    offsets(scaler, size, in, x, width, height, 64);
}

void ka_p2p_isa_acc_ctrl_v2_calc_fragment_offsets(const uint8_t *scaler, uint32_t size, const ka_p2p_fragment_desc *in,
                                                  uint16_t *x, uint16_t *width, uint16_t *height)
{
    offsets(scaler, size, in, x, width, height, 4);
}

// ---- Accelerator control (kernel 53): the fragment's size after the input scaler, per fragment ---------------

namespace
{

// u16 width, u16 height.
constexpr ka_p2p_field kAccCtrl[] = {ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 16),
                                     ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_HEIGHT, 0, 16, 16)};

} // namespace

// Passes no payload, since both fields come from the fragment descriptor. Other sections succeed
// with nothing written.
ka_err ka_p2p_isa_acc_ctrl_program_encode_precomputed(uint32_t section, const ka_p2p_fragment_desc *fragment,
                                                      void *destination, uint32_t size)
{
    if (section != 0)
        return ka_err_none;
    return ka_p2p_fields_encode(ka_p2p_fields_of(kAccCtrl), {nullptr, 0, fragment}, destination, size);
}

ka_err ka_p2p_isa_acc_ctrl_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                          const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    if (section != 0)
        return ka_err_none;
    if (!fragment)
        return ka_err_argument;
    const uint8_t *scaler = params ? params->slots[14] : nullptr;
    // Set to 0 because the size function returns without writing when slot 14 is empty.
    uint32_t width = 0, height = 0;
    ka_p2p_isa_acc_ctrl_calc_fragment_output_size(scaler, ka_p2p_slot_payload_size(14), fragment, &width, &height);
    // Wraps the scaled size in a descriptor so that the precomputed writer can be used; x and y
    // are still in input coordinates and are not written.
    const ka_p2p_fragment_desc scaled = {static_cast<uint16_t>(width), static_cast<uint16_t>(height), fragment->x,
                                         fragment->y};
    return ka_p2p_isa_acc_ctrl_program_encode_precomputed(section, &scaled, destination, size);
}

ka_err ka_p2p_isa_acc_ctrl_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t section,
                                                 const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                                 uint32_t, void *destination, uint32_t size)
{
    const ka_p2p_fragment_desc *f = &fragments[fragment_index];
    // With fragments_by_p2p set, the descriptor's size is written as it stands; scaling it again
    // would shrink or stretch it twice.
    return handle->fragments_by_p2p
               ? ka_p2p_isa_acc_ctrl_program_encode_precomputed(section, f, destination, size)
               : ka_p2p_isa_acc_ctrl_program_encode(&handle->params, section, f, destination, size);
}

// ---- Accelerator control V2 (99) and the unscaled PIF window (161): what part of a fragment's output is kept -------

namespace
{

constexpr uint32_t kYuvCropUuid = 9082, kBayerCropUuid = 34076;

uint16_t frame_width_of(const ka_p2p_record_entry *entry)
{
    uint16_t W;
    std::memcpy(&W, entry->header + KA_P2P_RECORD_WIDTH_OFFSET, 2);
    return W;
}

// frame_width_of reads the header unchecked, so this test has to come before crop_window.
bool has_record(const ka_p2p_record_entry *entry)
{
    return entry && entry->header && entry->payload;
}

// The crop window of fragment i of n whose output is `width` columns wide: interior ends fall on whole 64-column
// blocks, the last fragment ends at the crop's last column.
void crop_window(const ka_p2p_record_entry *entry, uint32_t i, uint32_t n, int32_t width, uint16_t out[2])
{
    const ka_p2p_record_view c = ka_p2p_record_view_of(entry);
    const int32_t W = frame_width_of(entry);
    const int32_t last_column = static_cast<int32_t>(c.u32(12));
    // Later fragments start at width % 64 less the right margin. Take a frame of 1000 with crop
    // columns 8 to 991. Fragment 0 of 520 starts at 8 and ends at 7 + 512 / 64 * 64 = 519, which
    // keeps 512. The last fragment, also 520 wide, starts at 8 + 1 - 1000 + 991 = 0 and ends at
    // 991 - 1000 + 520 = 511, again 512.
    const int32_t start = i == 0 ? static_cast<int32_t>(c.u32(4)) : (width - 64 * (width / 64)) + 1 - W + last_column;
    const int32_t end = i + 1 == n ? last_column - W + width : start - 1 + (width - start) / 64 * 64;
    // Both ends are inclusive, hence the + 1. The height comes from the crop rows alone and does
    // not depend on the fragment.
    out[0] = static_cast<uint16_t>(end - start + 1);
    out[1] = static_cast<uint16_t>(c.u32(16) - c.u32(8) + 1);
}

// Borrows the descriptor's width and height to reach the two 16-bit fields; the zeros for x and y
// are not written.
ka_err write_pair(uint16_t first, uint16_t second, void *destination, uint32_t size)
{
    const ka_p2p_fragment_desc pair{first, second, 0, 0};
    return ka_p2p_isa_acc_ctrl_program_encode_precomputed(0, &pair, destination, size);
}

} // namespace

ka_err ka_p2p_isa_acc_ctrl_v2_program_encode_simple(uint32_t section, const ka_p2p_fragment_desc *fragment,
                                                    void *destination, uint32_t size)
{
    return ka_p2p_isa_acc_ctrl_program_encode_precomputed(section, fragment, destination, size);
}

ka_err ka_p2p_isa_acc_ctrl_v2_program_encode(const ka_p2p_param_table *params, const ka_p2p_record_entry *crop,
                                             uint32_t fragment_index, uint32_t fragment_count, uint32_t section,
                                             const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size)
{
    if (section != 0)
        return ka_err_none;
    if (!fragments || fragment_index >= fragment_count)
        return ka_err_argument;
    const uint8_t *scaler = params ? params->slots[41] : nullptr;
    const uint32_t scaler_size = ka_p2p_slot_payload_size(41);
    // A scaler that would divide by a zero denominator gives no geometry to write.
    if (!ka_p2p_isa_acc_ctrl_scaler_ok(scaler, scaler_size))
        return ka_err_not_found;
    uint32_t width = 0, height = 0;
    ka_p2p_isa_acc_ctrl_v2_calc_fragment_output_size(scaler, scaler_size, &fragments[fragment_index], &width, &height);
    uint16_t out[2] = {static_cast<uint16_t>(width), static_cast<uint16_t>(height)};
    // The crop is optional, and without its record the scaled size goes out whole. It cuts the
    // scaled width, so it has to follow the size calculation.
    if (has_record(crop))
        crop_window(crop, fragment_index, fragment_count, static_cast<int32_t>(width), out);
    return write_pair(out[0], out[1], destination, size);
}

ka_err ka_p2p_pifconv_nonscaled_op_res_program_encode_simple(uint32_t fragment_index, uint32_t section,
                                                             const ka_p2p_fragment_desc *fragments, void *destination,
                                                             uint32_t size)
{
    // Another section, or a size other than exactly 4, is an error here, while kernel 99 lets
    // other sections succeed.
    if (section != 0 || size != 4)
        return ka_err_not_found;
    return ka_p2p_isa_acc_ctrl_program_encode_precomputed(section, &fragments[fragment_index], destination, size);
}

ka_err ka_p2p_pifconv_nonscaled_op_res_program_encode(const ka_p2p_record_entry *crop, uint32_t fragment_index,
                                                      uint32_t fragment_count, uint32_t section,
                                                      const ka_p2p_fragment_desc *fragments, void *destination,
                                                      uint32_t size)
{
    if (section != 0 || size != 4)
        return ka_err_not_found;
    // Succeeds with nothing written, where kernel 99 reports bad fragments as ka_err_argument.
    if (!has_record(crop) || !fragments || fragment_index >= fragment_count)
        return ka_err_none;
    uint16_t out[2];
    crop_window(crop, fragment_index, fragment_count, fragments[fragment_index].width, out);
    return write_pair(out[0], out[1], destination, size);
}

ka_err ka_p2p_isa_acc_ctrl_v2_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                                    const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                                    uint32_t fragment_count, void *destination, uint32_t size)
{
    if (id == KA_P2P_PSYS_KERNEL_ID_PIFCONV_NONSCALED_OP_RES)
    {
        // Needed on both routes: without this record the call succeeds with nothing written, even
        // when the sizes are already worked out.
        const ka_p2p_record_entry *bayer = ka_p2p_find_param_record(&handle->records, kBayerCropUuid);
        if (!bayer)
            return ka_err_none;
        return handle->fragments_by_p2p
                   ? ka_p2p_pifconv_nonscaled_op_res_program_encode_simple(fragment_index, section, fragments,
                                                                           destination, size)
                   : ka_p2p_pifconv_nonscaled_op_res_program_encode(bayer, fragment_index, fragment_count, section,
                                                                    fragments, destination, size);
    }
    // The crop record may be null here, since has_record tests it before use.
    return handle->fragments_by_p2p
               ? ka_p2p_isa_acc_ctrl_v2_program_encode_simple(section, &fragments[fragment_index], destination, size)
               : ka_p2p_isa_acc_ctrl_v2_program_encode(
                     &handle->params, ka_p2p_find_param_record(&handle->records, kYuvCropUuid), fragment_index,
                     fragment_count, section, fragments, destination, size);
}
