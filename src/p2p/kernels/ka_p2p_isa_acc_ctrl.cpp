// Fragment geometry through the input-system scaler: interior fragments give a multiple of 64 output columns (4
// for the second scaler version), the one at the right border takes the rest of the output width.
#include "p2p/ka_p2p_fragments.h"
#include "p2p/kernels/ka_p2p_encoders.h"

namespace
{

struct scaler_view
{
    ka_p2p_record_view record;

    // Signed 32-bit and truncating; a zero denominator leaves the columns unscaled rather than dividing by it.
    int32_t scale(int64_t x) const
    {
        const int32_t v = static_cast<int32_t>(static_cast<uint32_t>(x));
        const int32_t den = static_cast<int32_t>(record.u32(24));
        if (record.u32(8) != 0 || den == 0)
            return v;
        const int64_t product = static_cast<int32_t>(static_cast<uint32_t>(int64_t{v} * record.u32(16)));
        return static_cast<int32_t>(static_cast<uint32_t>(product / den));
    }

    int32_t width(const ka_p2p_fragment_desc &f, int32_t alignment) const
    {
        if (uint32_t{f.x} + f.width == record.u32(104))
            return static_cast<int32_t>(record.u32(116) - static_cast<uint32_t>(scale(f.x)));
        const int32_t w = scale(f.width);
        return w / alignment * alignment;
    }
};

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

void ka_p2p_isa_acc_ctrl_calc_fragment_overlap(const uint8_t *scaler, uint32_t size,
                                               const ka_p2p_fragment_desc *previous,
                                               const ka_p2p_fragment_desc *current, uint32_t *start, uint32_t *overlap)
{
    if (!scaler || !previous || !current)
        return;
    const scaler_view s{{scaler, size}};
    const int32_t begin = s.scale(current->x);
    if (start)
        *start = static_cast<uint32_t>(begin);
    if (overlap)
        *overlap = static_cast<uint32_t>(int64_t{s.scale(previous->x)} - begin + s.width(*previous, 64));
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
    uint32_t width = 0, height = 0;
    ka_p2p_isa_acc_ctrl_calc_fragment_output_size(scaler, ka_p2p_slot_payload_size(14), fragment, &width, &height);
    const ka_p2p_fragment_desc scaled = {static_cast<uint16_t>(width), static_cast<uint16_t>(height), fragment->x,
                                         fragment->y};
    return ka_p2p_isa_acc_ctrl_program_encode_precomputed(section, &scaled, destination, size);
}

ka_err ka_p2p_isa_acc_ctrl_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id, uint32_t section,
                                                 const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                                 uint32_t, void *destination, uint32_t size)
{
    const ka_p2p_fragment_desc *f = &fragments[fragment_index];
    return handle->fragments_by_p2p
               ? ka_p2p_isa_acc_ctrl_program_encode_precomputed(section, f, destination, size)
               : ka_p2p_isa_acc_ctrl_program_encode(&handle->params, section, f, destination, size);
}
