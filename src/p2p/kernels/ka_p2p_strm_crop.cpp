// The crop window of one fragment: every fragment but the last contributes a multiple of 64 columns, the last one
// ends at the frame's right border, and with the halfway rule a fragment starts in the middle of its overlap.
#include "p2p/ka_p2p_fragments.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"

#include <cstring>

namespace
{

// The window arithmetic is 32-bit two's complement whatever the record holds.
int32_t wrap(int64_t v)
{
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v)));
}

int32_t t64(int32_t x)
{
    return x / 64 * 64;
}

} // namespace

void ka_p2p_strm_crop_calc_fragment_window(const ka_p2p_record_entry *record, uint32_t i, uint32_t n,
                                           const ka_p2p_fragment_desc *fragments, ka_p2p_crop_window *window,
                                           bool halfway)
{
    const ka_p2p_record_view crop = ka_p2p_record_view_of(record);
    if (!crop || !fragments || !window || i >= n || n > KA_P2P_MAX_FRAGMENTS)
        return;
    uint16_t W;
    std::memcpy(&W, record->header + KA_P2P_RECORD_WIDTH_OFFSET, 2);
    const int32_t first_column = wrap(crop.u32(4)), last_column = wrap(crop.u32(12));
    const ka_p2p_fragment_desc &f = fragments[i];
    int32_t start;
    if (i == 0)
        start = first_column;
    else if (halfway)
        start = wrap(int64_t{fragments[i - 1].x} + fragments[i - 1].width - f.x) / 2;
    else
    {
        const int32_t r = wrap(int64_t{W} - last_column - 1); // columns cropped away at the right
        const int32_t rest = wrap(int64_t{f.width} - r);
        start = wrap(int64_t{rest} - t64(rest));
    }
    const int32_t end = i + 1 == n ? wrap(int64_t{last_column} - W + f.width)
                                   : wrap(int64_t{start} + t64(wrap(int64_t{f.width} - start)) - 1);
    window->start_column = static_cast<uint32_t>(start);
    window->first_row = crop.u32(8);
    window->end_column = static_cast<uint32_t>(end);
    window->last_row = crop.u32(16);
}

// The stream crop kernels run the stream PIF encoder with the overlap split fixed by the encoder, whatever the id.
ka_err ka_p2p_strm_crop_program_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                                const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                                uint32_t, void *, uint32_t fragment_index, uint32_t fragment_count)
{
    return ka_p2p_strm_pif_encode_fragment(handle, id, section, fragments, destination, size, fragment_index,
                                           fragment_count, false);
}

ka_err ka_p2p_strm_crop_split_program_encode_fragment(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                                      const ka_p2p_fragment_desc *fragments, void *destination,
                                                      uint32_t size, uint32_t, void *, uint32_t fragment_index,
                                                      uint32_t fragment_count)
{
    return ka_p2p_strm_pif_encode_fragment(handle, id, section, fragments, destination, size, fragment_index,
                                           fragment_count, true);
}

// The fragment's window back into the crop record.
ka_err ka_p2p_strm_crop_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                       ka_p2p_param_table *params)
{
    return ka_p2p_registered_program_decode_op(id, section, source, size, params);
}

const ka_p2p_kernel_ops ka_p2p_strm_crop_ops =
    ka_p2p_program_ops(ka_p2p_strm_crop_program_encode_fragment, nullptr, ka_p2p_strm_crop_program_decode);
const ka_p2p_kernel_ops ka_p2p_strm_crop_split_ops =
    ka_p2p_program_ops(ka_p2p_strm_crop_split_program_encode_fragment, nullptr, ka_p2p_strm_crop_program_decode);
