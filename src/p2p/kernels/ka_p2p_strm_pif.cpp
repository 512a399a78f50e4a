// The stream PIF kernels (201-206 and their OCROP twins 276-279), the stream crops (209-216, 246) and the stream
// PIF of the IR motion detector (259): each cuts one input stream to its crop record's window, fragment by fragment.
// One encoder serves them all; they differ in their record and in whether a later fragment starts halfway into its
// overlap with the previous one.
#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"

#include <cstring>

namespace
{

// The window's four values as the encoder computes them, in payload order: left, right, top, bottom; then the
// size of the group's first fragment (IR MD).
enum : int32_t
{
    LEFT = 0,
    RIGHT,
    TOP,
    BOTTOM,
    FIRST_WIDTH,
    FIRST_HEIGHT,
    COMPUTED_COUNT,
};

// Section 0: the enable bit and the window; the decoder writes the window back into the record (left 4, top 8,
// right 12, bottom 16). Section 1: the fragment's size.
constexpr ka_p2p_field kWindow[] = {
    {0, 0, 0, 1},
    ka_p2p_field_computed(LEFT, 1, 0, 16, 4, 0),
    ka_p2p_field_computed(RIGHT, 1, 16, 16, 12, 0),
    ka_p2p_field_computed(TOP, 2, 0, 16, 8, 0),
    ka_p2p_field_computed(BOTTOM, 2, 16, 16, 16, 0),
};
constexpr ka_p2p_field kSize[] = {
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 16),
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_HEIGHT, 0, 16, 16),
};
constexpr ka_p2p_section_layout kPifSections[] = {
    {KA_P2P_SECTION_PROGRAM, 0, 12, ka_p2p_fields_of(kWindow)},
    {KA_P2P_SECTION_PROGRAM, 1, 4, ka_p2p_fields_of(kSize)},
};
KA_P2P_BODY_PROGRAM(kPif, kPifSections)

// IR MD: the enable bit sits at bit 4, and the first fragment's size comes before the window.
constexpr ka_p2p_field kIrMdWindow[] = {
    {0, 0, 4, 1},
    ka_p2p_field_computed(FIRST_WIDTH, 1, 0, 16),
    ka_p2p_field_computed(FIRST_HEIGHT, 1, 16, 16),
    ka_p2p_field_computed(LEFT, 2, 0, 16, 4, 0),
    ka_p2p_field_computed(RIGHT, 2, 16, 16, 12, 0),
    ka_p2p_field_computed(TOP, 3, 0, 16, 8, 0),
    ka_p2p_field_computed(BOTTOM, 3, 16, 16, 16, 0),
};
constexpr ka_p2p_section_layout kIrMdSections[] = {
    {KA_P2P_SECTION_PROGRAM, 0, 16, ka_p2p_fields_of(kIrMdWindow)},
};
KA_P2P_BODY_PROGRAM(kIrMd, kIrMdSections)

// The OCROP twins of the Bayer and first YUV stream and the two SIS streams split the overlap.
bool splits_overlap(ka_p2p_kernel_id id)
{
    switch (id)
    {
    case KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_A:
    case KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_B:
    case KA_P2P_ISA_KERNEL_ID_STRM_PIF_BAYER_A_OCROP:
    case KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_A_OCROP:
        return true;
    default:
        return false;
    }
}

// The kernel's crop record, found by the first uuid of its record.
const ka_p2p_record_entry *crop_record(const ka_p2p_handle *handle, ka_p2p_kernel_id id)
{
    if (!handle || id < 0 || id >= static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS))
        return nullptr;
    const ka_p2p_kernel_desc &k = handle->kernels[id];
    return k.dependency_count == 0 ? nullptr : ka_p2p_find_param_record(&handle->records, k.dependency_uuids[0]);
}

const ka_p2p_section_layout *layout(const ka_p2p_section_layout *sections, uint32_t count, uint32_t section,
                                    uint32_t size)
{
    for (uint32_t i = 0; i < count; ++i)
        if (sections[i].section == section && sections[i].size == size)
            return &sections[i];
    return nullptr;
}

ka_err encode_window(const ka_p2p_record_entry *record, const ka_p2p_section_layout &l,
                     const ka_p2p_fragment_desc *fragments, uint32_t i, uint32_t n, bool halfway, void *destination)
{
    uint32_t computed[COMPUTED_COUNT] = {};
    if (l.section == 0)
    {
        ka_p2p_crop_window window{};
        if (const ka_err status = ka_p2p_strm_crop_fragment_window(record, i, n, fragments, &window, halfway);
            status != ka_err_none)
            return status;
        computed[LEFT] = window.start_column;
        computed[RIGHT] = window.end_column;
        computed[TOP] = window.first_row;
        computed[BOTTOM] = window.last_row;
        computed[FIRST_WIDTH] = fragments[0].width;
        computed[FIRST_HEIGHT] = fragments[0].height;
    }
    const ka_p2p_record_view view = ka_p2p_record_view_of(record);
    const ka_p2p_field_input input{view.data, view.size, &fragments[i], 0, computed, COMPUTED_COUNT};
    return ka_p2p_fields_encode(l.fields, input, destination, l.size);
}

} // namespace

ka_err ka_p2p_strm_crop_fragment_window(const ka_p2p_record_entry *record, uint32_t i, uint32_t n,
                                        const ka_p2p_fragment_desc *fragments, ka_p2p_crop_window *window, bool halfway)
{
    const ka_p2p_record_view crop = ka_p2p_record_view_of(record);
    if (!crop || !record->header || !fragments || !window || i >= n || n > KA_P2P_MAX_FRAGMENTS)
        return ka_err_not_found;
    uint16_t W;
    std::memcpy(&W, record->header + KA_P2P_RECORD_WIDTH_OFFSET, 2);
    // A crop that ends at or past the frame's right border has no columns cropped away there to count from.
    if (static_cast<int32_t>(crop.u32(12)) >= static_cast<int32_t>(W))
        return ka_err_not_found;
    ka_p2p_crop_window w{};
    ka_p2p_strm_crop_calc_fragment_window(record, i, n, fragments, &w, halfway);
    // The payload holds 16-bit values: a window that comes out negative or wider would be written wrapped.
    for (const uint32_t v : {w.start_column, w.first_row, w.end_column, w.last_row})
        if (static_cast<int32_t>(v) < 0 || v > 0xFFFF)
            return ka_err_not_found;
    *window = w;
    return ka_err_none;
}

ka_err ka_p2p_strm_pif_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                       const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                       uint32_t fragment_index, uint32_t fragment_count, bool halfway)
{
    const ka_p2p_record_entry *record = crop_record(handle, id);
    if (!record)
        return ka_err_not_found;
    const ka_p2p_section_layout *l = layout(kPifSections, 2, section, size);
    if (!l)
        return ka_err_not_found;
    if (!fragments || !destination || fragment_index >= fragment_count || fragment_count > KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    return encode_window(record, *l, fragments, fragment_index, fragment_count, halfway, destination);
}

ka_err ka_p2p_strm_pif_program_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                               const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                               uint32_t, void *, uint32_t fragment_index, uint32_t fragment_count)
{
    return ka_p2p_strm_pif_encode_fragment(handle, id, section, fragments, destination, size, fragment_index,
                                           fragment_count, splits_overlap(id));
}

ka_err ka_p2p_strm_pif_ir_md_program_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                                     const ka_p2p_fragment_desc *fragments, void *destination,
                                                     uint32_t size, uint32_t, void *, uint32_t fragment_index,
                                                     uint32_t fragment_count)
{
    const ka_p2p_record_entry *record = crop_record(handle, id);
    if (!record)
        return ka_err_not_found;
    const ka_p2p_section_layout *l = layout(kIrMdSections, 1, section, size);
    if (!l)
        return ka_err_not_found;
    // An index entry without payload has nothing to crop to.
    if (!record->payload)
        return ka_err_none;
    if (!fragments || !destination || fragment_index >= fragment_count || fragment_count > KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    return encode_window(record, *l, fragments, fragment_index, fragment_count, false, destination);
}

// Active while the crop record's enable word is 1; the decoder writes the fragment's window back into the record.
const ka_p2p_kernel_body ka_p2p_strm_pif_body = {kPifSections, 2, 0, 1, nullptr, nullptr, &kPif_program_kernel};
const ka_p2p_kernel_body ka_p2p_strm_pif_ir_md_body = {kIrMdSections, 1, 0, 1, nullptr, nullptr, &kIrMd_program_kernel};

ka_err ka_p2p_strm_pif_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                      ka_p2p_param_table *params)
{
    return ka_p2p_registered_program_decode_op(id, section, source, size, params);
}

bool ka_p2p_strm_pif_ir_md_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id)
{
    return ka_p2p_registered_has_params(params, KA_P2P_ISA_KERNEL_ID_STRM_PIF_IR_MD);
}

bool ka_p2p_strm_pif_ir_md_is_enabled(const ka_p2p_param_table *params)
{
    const ka_p2p_registered_kernel *k = ka_p2p_find_registered_kernel(KA_P2P_ISA_KERNEL_ID_STRM_PIF_IR_MD);
    return k && ka_p2p_registered_is_enabled(params, *k);
}

ka_err ka_p2p_strm_pif_ir_md_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                            ka_p2p_param_table *params)
{
    return ka_p2p_registered_program_decode_op(id, section, source, size, params);
}

const ka_p2p_kernel_ops ka_p2p_strm_pif_ops =
    ka_p2p_program_ops(ka_p2p_strm_pif_program_encode_fragment, nullptr, ka_p2p_strm_pif_program_decode);
const ka_p2p_kernel_ops ka_p2p_strm_pif_ir_md_ops = [] {
    ka_p2p_kernel_ops o = ka_p2p_program_ops(ka_p2p_strm_pif_ir_md_program_encode_fragment, nullptr,
                                             ka_p2p_strm_pif_ir_md_program_decode);
    o.has_params = ka_p2p_strm_pif_ir_md_has_params;
    o.is_enabled = ka_p2p_strm_pif_ir_md_is_enabled;
    return o;
}();
