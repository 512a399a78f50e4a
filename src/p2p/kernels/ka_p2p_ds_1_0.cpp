// The input system's two downscalers (157 and 175, slots 105 and 111): the enable bit and scale factor, the two
// 128-entry filter tables, and per fragment the start offset and the fragment's size after downscaling, which is
// the arithmetic the core's fragment calculation uses for the fragment that leaves the downscaler.
#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"

#include <cstring>

namespace
{

constexpr ka_p2p_field kControl[] = {
    {0, 0, 0, 1},
    {4, 1, 0, 21},
};

// The second table first, each followed by the value after it; the last u16 of each half is not written.
constexpr ka_p2p_field kTables[] = {
    ka_p2p_field_u16_run(540, 0, 128),
    ka_p2p_field_u16(1052, 128),
    ka_p2p_field_u16_run(24, 130, 128),
    ka_p2p_field_u16(536, 258),
};

enum : int32_t
{
    OUT_HEIGHT = 0,
    OUT_WIDTH,
};

// The start offset only on the first column; the decoder stores the fragment's own output size.
constexpr ka_p2p_field kProgram[] = {
    {8, 0, 0, 30, KA_P2P_FIELD_FIRST_COLUMN},
    {12, 1, 0, 30},
    ka_p2p_field_computed(OUT_HEIGHT, 2, 0, 14, 16, 0),
    ka_p2p_field_computed(OUT_WIDTH, 2, 16, 14, 20, 0),
    {1056, 3, 0, 14},
};

constexpr ka_p2p_section_layout kSections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 8, ka_p2p_fields_of(kControl)},
    {KA_P2P_SECTION_PARAM_IN, 1, 520, ka_p2p_fields_of(kTables)},
    {KA_P2P_SECTION_PROGRAM, 0, 16, ka_p2p_fields_of(kProgram)},
};
KA_P2P_BODY_PROGRAM(kBody, kSections)

uint16_t frame_width(const ka_p2p_record_entry *record)
{
    uint16_t W;
    std::memcpy(&W, record->header + KA_P2P_RECORD_WIDTH_OFFSET, 2);
    return W;
}

} // namespace

const ka_p2p_kernel_body ka_p2p_ds_1_0_body = {kSections, 3, 0, 1, nullptr, nullptr, &kBody_program_kernel};

ka_err ka_p2p_ds_calc_output_fragment(const ka_p2p_record_entry *record, const ka_p2p_fragment_desc *in,
                                      uint32_t *width, uint32_t *x, uint32_t *height)
{
    if (!record || !record->header || !record->payload || !in || !width || !x || !height)
        return ka_err_argument;
    ka_p2p_fragment_desc out;
    if (const ka_err status =
            ka_p2p_downscale_fragment_desc(*in, ka_p2p_record_view_of(record), frame_width(record), &out);
        status != ka_err_none)
        return status;
    *width = out.width;
    *x = out.x;
    *height = out.height;
    return ka_err_none;
}

ka_err ka_p2p_ds_program_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                         const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                         uint32_t, void *, uint32_t fragment_index, uint32_t)
{
    const ka_p2p_kernel_desc *k =
        handle && id >= 0 && id < static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS) ? &handle->kernels[id] : nullptr;
    const ka_p2p_record_entry *record =
        k && k->dependency_count ? ka_p2p_find_param_record(&handle->records, k->dependency_uuids[0]) : nullptr;
    if (!record || !record->header || !record->payload || section != 0 || size != 16)
        return ka_err_not_found;
    if (!fragments || !destination || fragment_index >= KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    const ka_p2p_fragment_desc &f = fragments[fragment_index];
    uint32_t values[2], x;
    if (const ka_err status = ka_p2p_ds_calc_output_fragment(record, &f, &values[OUT_WIDTH], &x, &values[OUT_HEIGHT]);
        status != ka_err_none)
        return status;
    const ka_p2p_record_view view = ka_p2p_record_view_of(record);
    const ka_p2p_field_input input{view.data, view.size, &f, 0, values, 2};
    return ka_p2p_fields_encode(ka_p2p_fields_of(kProgram), input, destination, size);
}

ka_err ka_p2p_ds_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                ka_p2p_param_table *params)
{
    return ka_p2p_registered_program_decode_op(id, section, source, size, params);
}

namespace
{

// One instance per downscaler, over its row.
template <ka_p2p_kernel_id Id>
ka_err ka_p2p_ds_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)
{
    return ka_p2p_registered_param_in_encode(params, *ka_p2p_find_registered_kernel(Id), section, destination, size);
}

template <ka_p2p_kernel_id Id>
ka_err ka_p2p_ds_param_in_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)
{
    return ka_p2p_registered_param_in_decode(params, *ka_p2p_find_registered_kernel(Id), section, source, size);
}

template <ka_p2p_kernel_id Id> constexpr ka_p2p_kernel_ops ds_ops()
{
    ka_p2p_kernel_ops o = ka_p2p_program_ops(ka_p2p_ds_program_encode_fragment, nullptr, ka_p2p_ds_program_decode);
    o.param_in_encode = ka_p2p_ds_param_in_encode<Id>;
    o.param_in_decode = ka_p2p_ds_param_in_decode<Id>;
    return o;
}

} // namespace

const ka_p2p_kernel_ops ka_p2p_ds_1_0_0_ops = ds_ops<KA_P2P_ISYS_KERNEL_ID_DS_1_0_0>();
const ka_p2p_kernel_ops ka_p2p_ds_1_0_1_ops = ds_ops<KA_P2P_ISYS_KERNEL_ID_DS_1_0_1>();
