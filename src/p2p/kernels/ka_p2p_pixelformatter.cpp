// The pixel formatter: kernel 142 (reached by kernel id) and its registered instances 247 to 249. One control word
// (the odd-left flag) and, per fragment, the crop window that the fragment keeps of the formatter's crop.
#include "p2p/kernels/ka_p2p_pixelformatter.h"

#include "p2p/kernels/ka_p2p_kernel_table.h"

#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_kernels.h"

#include <cstring>
#include <iterator>

namespace
{

// Packs the formatter's control word and per-fragment window, and reads both back into a 24-byte
// record. The control word comes from the parameter table through the instance table's slot, while
// the window comes from a record entry found by uuid and is cut to the fragment by a shared
// helper. The two program encoders share encode_window but treat a missing record differently: one
// succeeds without writing, the other reports not found. Templates bind each registered instance's
// id into the callbacks that receive no id.
constexpr uint32_t kRecordSize = 24;

// Bits 0-6 and 9-10 cleared, bit 7 set, bit 8 the odd-left flag; the other bits keep the destination's.
constexpr ka_p2p_field kControl[] = {
    ka_p2p_field_constant(0, 0, 7, 0),
    ka_p2p_field_constant(0, 7, 1, 1),
    {4, 0, 8, 1},
    ka_p2p_field_constant(0, 9, 2, 0),
};

// One row per kernel id. The slot leads to the payload in the parameter table, which the control
// word, the enable test and the decoders use.
struct formatter_instance
{
    ka_p2p_kernel_id id;
    uint32_t slot;
    uint32_t uuid;
};

// Kernel 142 and instance A name the same slot and uuid, so decoding through either id changes the
// record of both. B and C have records of their own.
constexpr formatter_instance kInstances[] = {
    {KA_P2P_PSYS_KERNEL_ID_PIXEL_FORMATTER, 93, 41023},
    {KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A, 93, 41023},
    {KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_B, 158, 54735},
    {KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_C, 159, 3081},
};

const formatter_instance *instance_of(ka_p2p_kernel_id id)
{
    for (const formatter_instance &i : kInstances)
        if (i.id == id)
            return &i;
    return nullptr;
}

// Null covers three cases alike: no table, an id that is not a formatter, and a slot with no
// payload. Callers need one test for all of them.
const uint8_t *record_of(const ka_p2p_param_table *params, ka_p2p_kernel_id id)
{
    const formatter_instance *i = instance_of(id);
    return params && i ? params->slots[i->slot] : nullptr;
}

uint16_t header_u16(const uint8_t *header, uint32_t offset)
{
    uint16_t v;
    std::memcpy(&v, header + offset, 2);
    return v;
}

// Writes exactly 8 bytes, so the section size has to be checked before this is called.
void put_window(void *destination, const uint16_t window[4])
{
    std::memcpy(destination, window, 4 * sizeof(uint16_t));
}

// The window of one fragment from its record entry (null payload: nothing written).
ka_err encode_window(const ka_p2p_record_entry *record, uint32_t section, const ka_p2p_fragment_desc *fragment,
                     void *destination, uint32_t size)
{
    // The order of the tests decides the result: a wrong section or size is reported even when the
    // payload is missing, and a missing payload succeeds before the fragment and destination are
    // looked at. The record itself must not be null, which both callers check.
    if (section != 0 || size != KA_P2P_PIXELFORMATTER_WINDOW_SIZE)
        return ka_err_not_found;
    if (!record->payload || !record->header)
        return ka_err_none;
    if (!fragment || !destination)
        return ka_err_argument;
    uint16_t window[4];
    ka_p2p_pixelformatter_calc_window(ka_p2p_record_view_of(record),
                                      header_u16(record->header, KA_P2P_RECORD_WIDTH_OFFSET),
                                      header_u16(record->header, KA_P2P_RECORD_HEIGHT_OFFSET), *fragment, window);
    put_window(destination, window);
    return ka_err_none;
}

} // namespace

// The order x, y, width, height is the section's layout, and the program decoder reads the four
// values back in the same order.
void ka_p2p_pixelformatter_calc_window(ka_p2p_record_view formatter, uint32_t W, uint32_t H,
                                       const ka_p2p_fragment_desc &fragment, uint16_t window[4])
{
    const ka_p2p_fragment_desc cut = ka_p2p_pixelformatter_window_desc(fragment, formatter, W, H);
    window[0] = cut.x;
    window[1] = cut.y;
    window[2] = cut.width;
    window[3] = cut.height;
}

ka_err ka_p2p_pixelformatter_kernel_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                    uint32_t section, void *destination, uint32_t size)
{
    if (section != 0 || size != 4)
        return ka_err_not_found;
    const uint8_t *record = record_of(params, id);
    if (!record || !destination)
        return ka_err_argument;
    // Bits outside the control fields survive, so the destination must hold defined contents
    // beforehand. From a zeroed word the result is 0x80 with the flag clear and 0x180 with it set.
    return ka_p2p_fields_encode(ka_p2p_fields_of(kControl), {record, kRecordSize}, destination, size);
}

ka_err ka_p2p_pixelformatter_kernel_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                                    const void *source, uint32_t size)
{
    if (section != 0 || size != 4)
        return ka_err_not_found;
    // record_of serves both directions and returns a const pointer; the cast is needed because
    // this decoder writes into the payload. The table is passed as non-const here.
    uint8_t *record = const_cast<uint8_t *>(record_of(params, id));
    if (!record || !source)
        return ka_err_argument;
    return ka_p2p_fields_decode(ka_p2p_fields_of(kControl), source, size, record, kRecordSize);
}

// The null test comes before the section test in encode_window, so without a record any section
// and size return success.
ka_err ka_p2p_pixel_formatter_program_encode(const ka_p2p_record_entry *record, uint32_t section,
                                             const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size)
{
    // Without the record the section keeps what it was handed.
    if (!record)
        return ka_err_none;
    return encode_window(record, section, fragment, destination, size);
}

ka_err ka_p2p_pixelformatter_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                            const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                            uint32_t, void *, uint32_t fragment_index, uint32_t fragment_count)
{
    // The id indexes handle->kernels below, so its range has to be checked first; negative ids are
    // possible because the type is signed.
    if (!handle || id < 0 || id >= static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS) || !fragments)
        return ka_err_argument;
    // A count of 0 switches the range test off; the index must then already be valid for the
    // fragments array.
    if (fragment_count != 0 && fragment_index >= fragment_count)
        return ka_err_argument;
    const ka_p2p_kernel_desc &k = handle->kernels[id];
    // The uuid comes from the kernel's descriptor, not from kInstances. The first dependency is
    // read only when the descriptor has at least one.
    const ka_p2p_record_entry *record =
        k.dependency_count ? ka_p2p_find_param_record(&handle->records, k.dependency_uuids[0]) : nullptr;
    if (!record)
        return ka_err_not_found;
    return encode_window(record, section, &fragments[fragment_index], destination, size);
}

// Restores the crop, not the whole record: the bypass word at 0 and the odd-left flag at 4 keep
// their values.
ka_err ka_p2p_pixelformatter_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                            ka_p2p_param_table *params)
{
    if (section != 0 || size != KA_P2P_PIXELFORMATTER_WINDOW_SIZE)
        return ka_err_not_found;
    uint8_t *record = const_cast<uint8_t *>(record_of(params, id));
    if (!record || !source)
        return ka_err_argument;
    // A window of the whole frame is the record's crop: left, top, width, height.
    uint16_t window[4];
    std::memcpy(window, source, sizeof window);
    // Each 16-bit value is widened to a 32-bit word, at offsets 8, 12, 16 and 20. A window of 16,
    // 8, 1904, 1064 puts 1904 at offset 16, and the last write ends at byte 24, the record's size.
    for (uint32_t i = 0; i < 4; ++i)
    {
        const uint32_t v = window[i];
        std::memcpy(record + 8 + 4 * i, &v, 4);
    }
    return ka_err_none;
}

// Uses the fixed uuid of kernel 142 and ignores the id and fragment count it is given. The index
// is used as passed, so the caller must keep it within the array.
ka_err ka_p2p_pixel_formatter_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t section,
                                                    const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                                    uint32_t, void *destination, uint32_t size)
{
    return ka_p2p_pixel_formatter_program_encode(ka_p2p_find_param_record(&handle->records, 41023), section,
                                                 &fragments[fragment_index], destination, size);
}

// Tells whether a payload is present, not whether the formatter runs; a bypassed record still
// counts.
bool ka_p2p_pixelformatter_kernel_has_params(const ka_p2p_param_table *params, ka_p2p_kernel_id id)
{
    return record_of(params, id) != nullptr;
}

namespace
{

// The callback receives just the table, so the id is a template argument. Bypass starts at 1,
// which makes an absent record count as disabled; only a stored 0 enables the formatter.
template <ka_p2p_kernel_id K> bool formatter_enabled(const ka_p2p_param_table *params)
{
    const uint8_t *record = record_of(params, K);
    uint32_t bypass = 1;
    if (record)
        std::memcpy(&bypass, record, 4);
    return bypass == 0;
}

template <ka_p2p_kernel_id K>
ka_err formatter_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)
{
    return ka_p2p_pixelformatter_kernel_param_in_encode(params, K, section, destination, size);
}

template <ka_p2p_kernel_id K>
ka_err formatter_decode(ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size)
{
    return ka_p2p_pixelformatter_kernel_param_in_decode(params, K, section, source, size);
}

// Value initialisation leaves the callbacks not assigned here null. The program callbacks take the
// id at run time, so all three instances share them.
template <ka_p2p_kernel_id K> constexpr ka_p2p_kernel_ops formatter_ops()
{
    ka_p2p_kernel_ops ops{};
    ops.has_params = ka_p2p_pixelformatter_kernel_has_params;
    ops.is_enabled = formatter_enabled<K>;
    ops.param_in_encode = formatter_encode<K>;
    ops.param_in_decode = formatter_decode<K>;
    ops.program_encode_all = ka_p2p_pixelformatter_program_encode;
    ops.program_decode = ka_p2p_pixelformatter_program_decode;
    return ops;
}

} // namespace

// Gives the instance A encoder a name with external linkage, since the template it forwards to
// sits in an unnamed namespace.
ka_err ka_p2p_pixelformatter_a_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                               uint32_t size)
{
    return formatter_encode<KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A>(params, section, destination, size);
}

// Starts from the common set and swaps in the named encoder, which forwards to the same template,
// so A encodes just as B and C do with their own ids.
const ka_p2p_kernel_ops ka_p2p_pixelformatter_a_ops = [] {
    ka_p2p_kernel_ops o = formatter_ops<KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A>();
    o.param_in_encode = ka_p2p_pixelformatter_a_param_in_encode;
    return o;
}();
const ka_p2p_kernel_ops ka_p2p_pixelformatter_b_ops = formatter_ops<KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_B>();
const ka_p2p_kernel_ops ka_p2p_pixelformatter_c_ops = formatter_ops<KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_C>();

// The three init functions differ only in the id they pass on; kernel 142 has none here.
void ka_p2p_pixelformatter_a_init_descriptor(ka_p2p_kernel_desc *record)
{
    ka_p2p_desc_init_row(KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A, record);
}

void ka_p2p_pixelformatter_b_init_descriptor(ka_p2p_kernel_desc *record)
{
    ka_p2p_desc_init_row(KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_B, record);
}

void ka_p2p_pixelformatter_c_init_descriptor(ka_p2p_kernel_desc *record)
{
    ka_p2p_desc_init_row(KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_C, record);
}
