// Stripes of the whole frame for the input system, before and after the geometric distortion correction, for the
// callers that cut the frame themselves.
#include "p2p/ka_p2p.h"

#include "p2p/ka_p2p_fragments.h"
#include "p2p/ka_p2p_rules.h"
#include "p2p/kernels/ka_p2p_kernels.h"

#include <algorithm>
#include <cstring>

namespace
{

// The quotient form works for an `a` that is not a power of two: round_up(64, 102) is 102. `a`
// must be nonzero, and v + a - 1 must fit in 32 bits.
uint32_t round_up(uint32_t v, uint32_t a)
{
    return (v + a - 1) / a * a;
}

// The largest statistics block of the enabled statistics kernels, 64 at least.
uint32_t isl_overlap(const ka_p2p_handle *h)
{
    return ka_p2p_stats_block_size(h);
}

// Reads the width at `width_at` and the height in the next u32. On an empty slot it returns false
// with *W and *H untouched, so calls can be chained with && until one slot answers.
bool frame_of_slot(const ka_p2p_handle *h, uint32_t slot, uint32_t width_at, uint32_t *W, uint32_t *H)
{
    const ka_p2p_record_view v = ka_p2p_slot_view(h, slot);
    if (!v)
        return false;
    *W = v.u32(width_at);
    *H = v.u32(width_at + 4);
    return true;
}

} // namespace

// Cuts the frame into input stripes, then derives from each one the stripe the bayer crop and the
// yuv crop put out. On an error from the split, the entries of earlier fragments are already
// written, so the arrays count only when ka_err_none comes back.
ka_err ka_p2p_calculate_isl_fragments(ka_p2p_handle *handle, uint32_t fragment_count, ka_p2p_fragment_desc *input,
                                      ka_p2p_fragment_desc *bayer_crop, ka_p2p_fragment_desc *yuv_crop)
{
    if (!handle || fragment_count == 0 || fragment_count > KA_P2P_MAX_FRAGMENTS || !input || !bayer_crop || !yuv_crop)
        return ka_err_argument;
    if (handle->platform > 3)
        return ka_err_unsupported;
    uint32_t W = 0, H = 0;
    // The first filled slot of 39, 51 and 93 wins and the later ones are not read. The offsets
    // differ because each slot holds its own record layout; in slot 93 the two fields are the last
    // 8 of its 24 bytes.
    if (!frame_of_slot(handle, 39, 11532, &W, &H) && !frame_of_slot(handle, 51, 11916, &W, &H) &&
        !frame_of_slot(handle, 93, 16, &W, &H))
        return ka_err_corrupted;
    const uint32_t overlap = isl_overlap(handle);
    const ka_p2p_record_view yuv = ka_p2p_uuid_view(handle, 9082), bayer = ka_p2p_uuid_view(handle, 34076);
    ka_p2p_fragment_desc previous_yuv = {}, previous_bayer = {};
    for (uint32_t f = 0; f < fragment_count; ++f)
    {
        // The split refuses stripes that leave the last fragment empty or negative.
        if (const ka_err s = ka_p2p_split_fragments(W, H, fragment_count, f, overlap, &input[f]); s != ka_err_none)
            return s;
        // Just the yuv path goes through the scaler, so the yuv crop below starts from `scaled`
        // while the bayer crop starts from the raw input stripe. Platform 1 takes its scaler
        // record from slot 14, the others from slot 41.
        const ka_p2p_fragment_desc scaled =
            handle->platform == 1 ? ka_p2p_isa_scale_fragment_desc(input[f], ka_p2p_slot_view(handle, 14))
                                  : ka_p2p_isa_scale_fragment_desc_v2(input[f], ka_p2p_slot_view(handle, 41));
        const ka_p2p_fragment_desc y = ka_p2p_crop_fragment_desc_64(scaled, yuv, W, H);
        const ka_p2p_fragment_desc b = ka_p2p_crop_fragment_desc_64(input[f], bayer, W, H);
        // The first stripe has no predecessor and is stored as cropped. Later ones are aligned
        // against the previous stripe.
        yuv_crop[f] = f ? ka_p2p_align64_fragment_start(previous_yuv, y) : y;
        bayer_crop[f] = f ? ka_p2p_align64_fragment_start(previous_bayer, b) : b;
        // Keeps the crop result from before the alignment, not the value stored in the output
        // array, so one stripe's start adjustment does not carry into the next.
        previous_yuv = y;
        previous_bayer = b;
    }
    return ka_err_none;
}

// Fills the stripes that leave the distortion correction and, for each output array that is not
// null, the stripes after that output's cropper. The stripes come from the scaler's fragment
// calculation when an output scaler is active, otherwise from an even split of the correction's
// output frame.
ka_err ka_p2p_calculate_postgdc_fragments(ka_p2p_handle *handle, uint32_t fragment_count, ka_p2p_fragment_desc *gdc,
                                          ka_p2p_fragment_desc *display, ka_p2p_fragment_desc *main,
                                          ka_p2p_fragment_desc *third)
{
    if (!handle || fragment_count == 0 || fragment_count > KA_P2P_MAX_FRAGMENTS || !gdc)
        return ka_err_argument;
    if (handle->platform > 3)
        return ka_err_unsupported;
    const ka_p2p_param_table &p = handle->params;
    // The slot test is needed because ka_p2p_slot_u32 also gives 0 for an empty slot, which would
    // otherwise read as active.
    const bool display_active = p.slots[25] && ka_p2p_slot_u32(&p, 25, 0) == 0;
    const bool third_active = p.slots[26] && ka_p2p_slot_u32(&p, 26, 0) == 0;
    const auto ofs_sc = ka_p2p_scaler_geometry_ops.ofs_sc_calc_config;
    // The operation may be null; the frame is then split directly even if a scaler record is
    // active.
    const bool scaled = (display_active || third_active) && ofs_sc;
    // Filled and read on the unscaled path only.
    uint32_t W = 0, H = 0;
    if (!scaled)
    {
        if (p.slots[32])
        {
            // The size is stored as a value and a left shift: 240 with a shift of 3 gives 1920.
            // Capping the shift at 16 keeps it below 32, where shifting a 32-bit value is
            // undefined.
            W = ka_p2p_slot_u32(&p, 32, 6232) << std::min(ka_p2p_slot_u32(&p, 32, 6248), 16u);
            H = ka_p2p_slot_u32(&p, 32, 6236) << std::min(ka_p2p_slot_u32(&p, 32, 6252), 16u);
        }
        else
        {
            const uint32_t slots[3] = {96, 31, 30};
            // Slot 32 comes first, then 96, 31 and 30 in that order. These three share one layout,
            // with the same four fields 72 bytes earlier than in slot 32.
            const uint32_t *found = std::find_if(slots, slots + 3, [&p](uint32_t s) { return p.slots[s]; });
            if (found == slots + 3)
                return ka_err_argument;
            W = ka_p2p_slot_u32(&p, *found, 6160) << std::min(ka_p2p_slot_u32(&p, *found, 6176), 16u);
            H = ka_p2p_slot_u32(&p, *found, 6164) << std::min(ka_p2p_slot_u32(&p, *found, 6180), 16u);
        }
    }
    for (uint32_t f = 0; f < fragment_count; ++f)
    {
        ka_p2p_fragment_desc display_out, third_out;
        if (scaled)
        {
            static constexpr uint32_t CONFIG = 928;
            // Room for two records, 0 for display and 1 for the third output. It is zeroed anew
            // for each fragment, so a field left unwritten reads as 0 and not as the previous
            // fragment's value.
            uint8_t config[2 * CONFIG] = {};
            ofs_sc(&p, f, fragment_count, config);
            // memcpy reads the u32 from the byte buffer without alignment or aliasing trouble. The
            // result is narrowed to the 16 bits of a fragment field.
            auto field = [&config](uint32_t c, uint32_t offset) {
                uint32_t v;
                std::memcpy(&v, config + c * CONFIG + offset, 4);
                return static_cast<uint16_t>(v);
            };
            // With both scalers active the display record supplies the correction's stripe; record
            // 1 does so only when display is inactive.
            const uint32_t c = display_active ? 0 : 1;
            gdc[f] = {field(c, 28), field(c, 32), field(c, 920), 0};
            // Offsets 28, 32 and 920 give the width, height and start of the stripe on the
            // scaler's input side, and 44, 48 and 912 those on its output side. An inactive output
            // falls back to the correction's own stripe.
            display_out = display_active ? ka_p2p_fragment_desc{field(0, 44), field(0, 48), field(0, 912), 0} : gdc[f];
            third_out = third_active ? ka_p2p_fragment_desc{field(1, 44), field(1, 48), field(1, 912), 0} : gdc[f];
        }
        else
        {
            if (const ka_err s = ka_p2p_split_fragments_block(W, H, fragment_count, f, 128, 0, &gdc[f]);
                s != ka_err_none)
                return s;
            // Without scaling all outputs start from the same stripe and can differ only through
            // their croppers.
            display_out = third_out = gdc[f];
        }
        if (display)
        {
            display[f] = display_out;
            // The cropper changes the descriptor in place, which is why each output gets a copy
            // first and gdc[f] stays as computed. Slots 45, 46 and 47 belong to display, main and
            // third.
            ka_p2p_dma_cropper_fragment_adjust(ka_p2p_slot_view(handle, 45), &display[f]);
        }
        if (main)
        {
            // The main output has no scaler here, so it starts from the correction's stripe even
            // when `scaled` is set.
            main[f] = gdc[f];
            ka_p2p_dma_cropper_fragment_adjust(ka_p2p_slot_view(handle, 46), &main[f]);
        }
        if (third)
        {
            third[f] = third_out;
            ka_p2p_dma_cropper_fragment_adjust(ka_p2p_slot_view(handle, 47), &third[f]);
        }
    }
    return ka_err_none;
}

// Cuts the correction's output into stripes and widens each into the input stripe it reads from.
// For W = 1920, two fragments and 8 bits per pixel on both sides, the outputs are 1024 wide at 0
// and 896 at 1024; the inputs are 1152 at 0 and 1024 at 896, and the stored offsets are 0 and 128.
// Argument errors return before the handle is changed.
ka_err ka_p2p_calculate_pregdc_fragments(ka_p2p_handle *handle, uint32_t fragment_count, uint32_t W, uint32_t H,
                                         uint32_t input_bpp, uint32_t output_bpp, ka_p2p_fragment_desc *gdc_input,
                                         ka_p2p_fragment_desc *gdc_output)
{
    if (!handle || fragment_count < 1 || fragment_count > KA_P2P_MAX_FRAGMENTS || !gdc_input || !gdc_output)
        return ka_err_argument;
    if (handle->platform > 3)
        return ka_err_unsupported;
    // Depths of 1 to 512 keep 512 / bpp at 1 or more, so the alignments below are never zero
    // divisors. W and H must fit the 16-bit descriptor fields.
    if (input_bpp == 0 || input_bpp > 512 || output_bpp == 0 || output_bpp > 512 || W == 0 || W > 0xFFFF || H > 0xFFFF)
        return ka_err_argument;
    const uint32_t n = fragment_count;
    // Alignments in pixels: twice the whole pixels that fit in 512 bits. 8 bits give 128, and 10
    // bits give 2 * 51 = 102, which is not a power of two.
    const uint32_t vi = 2 * (512 / input_bpp), vo = 2 * (512 / output_bpp);
    const uint32_t so = round_up(W / n, vo);
    // Rounded-up stripes can leave the last fragment nothing, or less than nothing.
    if (static_cast<uint64_t>(n - 1) * so >= W)
        return ka_err_argument;
    handle->pregdc_valid = 1;
    // Clears the whole array so that a call with fewer fragments leaves no offsets of an earlier
    // one behind.
    std::memset(handle->pregdc_offsets, 0, sizeof handle->pregdc_offsets);
    // Margin of extra input in pixels, 64 unless the enabled record 10794 asks for another. The
    // min keeps round_up from wrapping on a huge value; a field of 100 gives 128, 0 gives 64 and
    // 1000 is held at 256.
    uint32_t a = 64;
    if (const ka_p2p_record_entry *r = ka_p2p_find_param_record(&handle->records, 10794);
        r && ka_p2p_record_enable(r) == 1)
        a = std::clamp(round_up(std::min(ka_p2p_slot_u32(&handle->params, 33, 20), 0x10000u), 64), 64u, 256u);
    // Rounding the margin to the input alignment keeps every start aligned after the margin is
    // subtracted: 64 becomes 128 at 8 bits per pixel.
    const uint32_t A = round_up(a, vi);
    for (uint32_t i = 0; i < n; ++i)
    {
        const bool last = i + 1 == n;
        const uint32_t out_x = i * so;
        const uint32_t out_w = last ? W - out_x : so;
        gdc_output[i] = {static_cast<uint16_t>(out_w), static_cast<uint16_t>(H), static_cast<uint16_t>(out_x), 0};
        // The first stripe begins at the frame's left edge, so it has no margin on that side.
        const uint32_t m = i == 0 ? 0 : (A == 0 ? vi : A);
        // Rounded down to the input alignment and then moved left by the margin. Signed 64-bit
        // arithmetic lets a start left of the frame show up as negative in the test below.
        const int64_t in_x = static_cast<int64_t>(out_x / vi * vi) - m;
        // The last stripe reads exactly to the frame's right edge. The others take the rounded
        // output width plus the left margin and one more margin on the right.
        const int64_t in_w = last ? static_cast<int64_t>(W) - in_x : round_up(out_w, vi) + m + (A == 0 ? vi : A);
        if (in_x < 0 || in_w <= 0 || in_x + in_w > 0xFFFF)
            return ka_err_not_found;
        gdc_input[i] = {static_cast<uint16_t>(in_w), static_cast<uint16_t>(H), static_cast<uint16_t>(in_x), 0};
        if (i > 0)
        {
            const ka_p2p_fragment_desc &prev = gdc_input[i - 1];
            // An input stripe after the first must start aligned, begin left of its output, reach
            // at least to the output's end, and overlap the previous input stripe.
            if (in_x % vi != 0 || out_x <= in_x || out_x + out_w > in_x + in_w || in_x >= prev.x + prev.width)
                return ka_err_not_found;
        }
        // Where the output starts inside its input stripe, in pixels; 0 for the first fragment.
        handle->pregdc_offsets[i] = static_cast<uint32_t>(out_x - in_x);
    }
    return ka_err_none;
}
