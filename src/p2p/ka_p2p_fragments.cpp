// Fragment descriptor rules and the program-group fragment calculators.
#include "p2p/ka_p2p_fragments.h"

#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/ka_p2p_rules.h"
#include "p2p/kernels/ka_p2p_kernels.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>

namespace
{

// Descriptor fields are u16: results are kept modulo 2^16, as the firmware reads them.
uint16_t u16(int64_t v)
{
    // A negative start wraps as well: -8 is stored as 65528.
    return static_cast<uint16_t>(v);
}

bool on_last_column(const ka_p2p_fragment_desc &d, uint32_t W)
{
    // The last fragment is recognised by its geometry, not by its index, so W must be the width of
    // the frame the descriptor is measured in. The sum is widened first so that it cannot wrap at
    // 16 bits.
    return static_cast<uint32_t>(d.x) + d.width == W;
}

bool on_last_row(const ka_p2p_fragment_desc &d, uint32_t H)
{
    return static_cast<uint32_t>(d.y) + d.height == H;
}

uint32_t round_up(uint32_t v, uint32_t a)
{
    // An alignment of 0 leaves the value as it is. With 64, 900 becomes 960 and 960 stays.
    return a == 0 ? v : (v + a - 1) / a * a;
}

bool in_list(ka_p2p_kernel_id id, std::initializer_list<ka_p2p_kernel_id> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

uint32_t frame_width(const ka_p2p_record_entry *r)
{
    // A missing record gives width 0, which the split functions refuse.
    uint16_t w = 0;
    if (r)
        std::memcpy(&w, r->header + KA_P2P_RECORD_WIDTH_OFFSET, 2);
    return w;
}

uint32_t frame_height(const ka_p2p_record_entry *r)
{
    uint16_t h = 0;
    if (r)
        std::memcpy(&h, r->header + KA_P2P_RECORD_HEIGHT_OFFSET, 2);
    return h;
}

// Reduction factor of the SIS record: 1 unless its first word is 1, else a power of two from the
// second word. A second word of 0 gives 2, and 1 gives 4.
uint32_t sis_factor(ka_p2p_record_view sis)
{
    if (!sis || sis.u32(0) != 1)
        return 1;
    const uint32_t n = sis.u32(4);
    // From 30 on the factor is held at 2^31, since a larger shift would leave 32 bits.
    return n >= 30 ? 1u << 31 : 1u << (n + 1);
}

// Block-size exponent of a statistics kernel's parameters: {kernel, slot, offset}.
struct stats_exponent
{
    ka_p2p_kernel_id kernel;
    uint32_t slot;
    uint32_t offset;
};

// Takes the largest of the base and the block sizes of the enabled kernels. With a base of 64,
// exponents 5 and 7 give 128; exponents of 15 or more are passed over, so the base is the least
// that can come back.
uint32_t block_size(const ka_p2p_handle *h, uint32_t base, std::initializer_list<stats_exponent> kernels)
{
    uint32_t size = base;
    for (const stats_exponent &k : kernels)
        if (ka_p2p_kernel_is_enabled(h, k.kernel))
        {
            // The exponent comes from a record; a stripe overlap stays well inside 16 bits.
            const uint32_t e = ka_p2p_slot_u32(&h->params, k.slot, k.offset);
            if (e < 15)
                size = std::max(size, 1u << e);
        }
    return size;
}

void fill_row(ka_p2p_fragment_desc_table *result, uint32_t row, uint32_t f, const ka_p2p_fragment_desc &d)
{
    // Rows or fragments outside the table are dropped silently, so the fixed row lists of the
    // calculators cannot write past it.
    if (row < KA_P2P_MAX_KERNEL_ROWS && f < KA_P2P_MAX_FRAGMENTS)
        result->rows[row][f] = d;
}

void fill_rows(ka_p2p_fragment_desc_table *result, std::initializer_list<std::pair<uint32_t, uint32_t>> ranges,
               uint32_t f, const ka_p2p_fragment_desc &d)
{
    // Both ends of a range belong to it, so {17, 17} is one row.
    for (const auto &r : ranges)
        for (uint32_t row = r.first; row <= r.second; ++row)
            fill_row(result, row, f, d);
}

} // namespace

// Reads past the end, or from an empty view, give 0, so a short record behaves as if its tail were
// zero. Rules that are active on 0 therefore test the view itself first, or a missing record would
// switch them on.
uint32_t ka_p2p_record_view::u32(uint32_t offset) const
{
    // The sum is made in 64 bits so that an offset near 2^32 cannot wrap and pass the test.
    if (!data || static_cast<uint64_t>(offset) + 4 > size)
        return 0;
    uint32_t v;
    std::memcpy(&v, data + offset, 4);
    return v;
}

ka_p2p_record_view ka_p2p_record_view_of(const ka_p2p_record_entry *record)
{
    if (!record || !record->header)
        return {nullptr, 0};
    uint32_t size;
    // The word at offset 4 of the header counts the header too, hence the subtraction below to get
    // the payload length.
    std::memcpy(&size, record->header + 4, 4);
    // The parse admits no record shorter than its header; an entry made elsewhere gets no view rather than a
    // wrapped size.
    if (size < KA_P2P_RECORD_HEADER_SIZE)
        return {nullptr, 0};
    return {record->payload, size - KA_P2P_RECORD_HEADER_SIZE};
}

ka_p2p_record_view ka_p2p_slot_view(const ka_p2p_handle *handle, uint32_t slot)
{
    // A null handle, a slot number out of range and an unfilled slot all give the same empty view,
    // so callers have one condition to test.
    if (!handle || slot >= KA_P2P_N_PARAM_SLOTS || !handle->params.slots[slot])
        return {nullptr, 0};
    // A slot only ever holds a payload of its exact size.
    return {handle->params.slots[slot], ka_p2p_slot_size(slot)};
}

ka_p2p_record_view ka_p2p_uuid_view(const ka_p2p_handle *handle, uint32_t uuid)
{
    return handle ? ka_p2p_record_view_of(ka_p2p_find_param_record(&handle->records, uuid)) : ka_p2p_record_view{};
}

// ---- Rules ---------------------------------------------------------------------------------------------------

ka_p2p_fragment_desc ka_p2p_crop_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view crop, uint32_t alignment,
                                               uint32_t W, uint32_t H)
{
    // Anything but 1 in the first word means the crop is off and the fragment passes through
    // unchanged.
    if (!crop || crop.u32(0) != 1)
        return in;
    // Right and bottom are the indexes of the last column and row kept, not counts. All four are
    // held in 64 bits so that the differences below may go negative.
    const int64_t left = crop.u32(4), top = crop.u32(8), right = crop.u32(12), bottom = crop.u32(16);
    // First and last are settled on the input geometry before anything moves. A single fragment is
    // both, and takes the cuts of both edges.
    const bool first_col = in.x == 0, last_col = on_last_column(in, W);
    const bool first_row = in.y == 0, last_row = on_last_row(in, H);
    int64_t width = in.width, x = in.x, height = in.height, y = in.y;
    // The first fragment loses the left margin from its width and stays at 0. Later ones keep
    // their width and move left, since positions now count from the crop's left edge.
    if (first_col)
        width -= left;
    else
        x -= left;
    // With W at 1920 and right at 1903, the last fragment loses 16 columns.
    if (last_col)
        width += right - W + 1;
    if (alignment != 0)
    {
        // The remainder comes off the right end, except in the last fragment, whose start moves
        // right so that its end stays on the crop's edge. A width of 1000 at alignment 64 has a
        // cut of 40: the width becomes 960, and the last fragment starts 40 columns later.
        const int64_t cut = static_cast<int64_t>(static_cast<uint16_t>(width) % alignment);
        width = static_cast<uint16_t>(width) - cut;
        if (last_col)
            x += cut;
    }
    // Rows follow the same rule as columns, but without an alignment step.
    if (first_row)
        height -= top;
    else
        y -= top;
    if (last_row)
        height += bottom - H + 1;
    return {u16(width), u16(height), u16(x), u16(y)};
}

ka_p2p_fragment_desc ka_p2p_crop_fragment_desc_64(ka_p2p_fragment_desc in, ka_p2p_record_view crop, uint32_t W,
                                                  uint32_t H)
{
    return ka_p2p_crop_fragment_desc(in, crop, 64, W, H);
}

ka_p2p_fragment_desc ka_p2p_crop_fragment_desc_2(ka_p2p_fragment_desc in, ka_p2p_record_view crop, uint32_t W,
                                                 uint32_t H)
{
    return ka_p2p_crop_fragment_desc(in, crop, 2, W, H);
}

ka_p2p_fragment_desc ka_p2p_crop_fragment_desc_block(ka_p2p_fragment_desc in, const ka_p2p_fragment_desc *previous,
                                                     ka_p2p_record_view crop, uint32_t block, uint32_t W, uint32_t H)
{
    // Alignment 1 cuts nothing here, because the start is placed on a block boundary further down
    // instead.
    const ka_p2p_fragment_desc t = ka_p2p_crop_fragment_desc(in, crop, 1, W, H);
    // Half the overlap between the previous fragment's end and this start, so that the seam falls
    // near its middle. The previous descriptor is the input of this crop, not its result. A first
    // fragment has no predecessor and stays where it is.
    const int64_t m = previous ? (static_cast<int64_t>(previous->width) + previous->x - t.x) / 2 : 0;
    const int64_t b = block ? block : 1;
    // Rounds the new start down to a block boundary; the width then changes by the same distance,
    // so the end stays put. With a previous end of 640, t starting at 512 with width 640 and
    // blocks of 64, m is 64, the start becomes 576 and the width 576.
    const int64_t x = (t.x + m) / b * b;
    return {u16(t.x + t.width - x), t.height, u16(x), t.y};
}

namespace
{

// One axis of the pixel formatter's crop: what a fragment [start, start + size) of a frame of `frame` keeps of the
// crop that starts `lead` in and is `extent` long. An interior fragment's end loses `narrow`; the last fragment's
// end is the crop's end, counted from the fragment's own start when `lead_on_last` (the window), else from the cut
// start (the fragment descriptor, whose first fragment already lost the lead).
struct crop_span
{
    // Columns or rows to skip at the fragment's own start; nonzero just for the first fragment.
    int64_t lead;
    int64_t kept;
};

// For a frame of 1920, a lead of 8 and an extent of 1904, a last fragment at 900 of size 1020
// keeps 1020 + 1904 - 1920 + 8 = 1012. Placed at 892 after the shift, it ends at 1904. A lone
// fragment keeps 1896, or 1904 with lead_on_last.
crop_span pixelformatter_span(int64_t start, int64_t size, uint32_t frame, int64_t lead, int64_t extent, int64_t narrow,
                              bool lead_on_last)
{
    const bool first = start == 0, last = start + size == frame;
    int64_t kept = size - (first ? lead : 0);
    if (last)
        kept += extent - frame + (lead_on_last || !first ? lead : 0);
    else
        kept -= narrow;
    return {first ? lead : 0, kept};
}

struct formatter_crop
{
    int64_t odd_left, left, top, width, height;
    // Reads from offset 4 on; the word at offset 0 is left to the callers, which treat it
    // differently.
    explicit formatter_crop(ka_p2p_record_view r)
        : odd_left(r.u32(4)), left(r.u32(8)), top(r.u32(12)), width(r.u32(16)), height(r.u32(20))
    {
    }
};

} // namespace

ka_p2p_fragment_desc ka_p2p_pixelformatter_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view formatter,
                                                         uint32_t W, uint32_t H)
{
    // Here 0 in the first word means the crop applies, the reverse of the stream crops. An empty
    // view would also read 0, so it is tested first.
    if (!formatter || formatter.u32(0) != 0)
        return in;
    const formatter_crop c(formatter);
    const crop_span cols = pixelformatter_span(in.x, in.width, W, c.left, c.width, c.odd_left == 1 ? 4 : 0, false);
    const crop_span rows = pixelformatter_span(in.y, in.height, H, c.top, c.height, 0, false);
    // The first fragment keeps position 0, its lead having come off the size instead.
    const int64_t x = in.x == 0 ? 0 : in.x - c.left, y = in.y == 0 ? 0 : in.y - c.top;
    return {u16(cols.kept), u16(rows.kept), u16(x), u16(y)};
}

// Describes what to cut out of the fragment itself: x and y are offsets within it, not places in
// the frame. The record's first word is not consulted, and any nonzero odd_left narrows interior
// fragments, where the descriptor rule asks for exactly 1.
ka_p2p_fragment_desc ka_p2p_pixelformatter_window_desc(ka_p2p_fragment_desc in, ka_p2p_record_view formatter,
                                                       uint32_t W, uint32_t H)
{
    if (!formatter)
        return in;
    const formatter_crop c(formatter);
    const crop_span cols = pixelformatter_span(in.x, in.width, W, c.left, c.width, c.odd_left != 0 ? 4 : 0, true);
    const crop_span rows = pixelformatter_span(in.y, in.height, H, c.top, c.height, 0, true);
    return {u16(cols.kept), u16(rows.kept), u16(cols.lead), u16(rows.lead)};
}

ka_p2p_fragment_desc ka_p2p_pad_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view padder, uint32_t W)
{
    if (!padder || padder.u32(0) != 1)
        return in;
    // Both margins count double in the descriptor: a left value of 4 makes the first fragment 8
    // columns wider and starts each later one 8 columns further right. Rows are untouched.
    const int64_t left = padder.u32(4), right = padder.u32(8);
    const bool last_col = on_last_column(in, W);
    int64_t width = in.width, x = in.x;
    if (in.x == 0)
        width += 2 * left;
    else
        x += 2 * left;
    if (last_col)
        width += 2 * right;
    return {u16(width), in.height, u16(x), in.y};
}

namespace
{

// Shared by both scaler versions: the given function fills start, width and height from the
// record's bytes, while y becomes 0. Without a record or a function the input passes through, its
// y included.
ka_p2p_fragment_desc scale(ka_p2p_fragment_desc in, ka_p2p_record_view scaler,
                           void (*offsets)(const uint8_t *, uint32_t, const ka_p2p_fragment_desc *, uint16_t *,
                                           uint16_t *, uint16_t *))
{
    if (!scaler || !offsets)
        return in;
    ka_p2p_fragment_desc out = in;
    out.y = 0;
    offsets(scaler.data, scaler.size, &in, &out.x, &out.width, &out.height);
    return out;
}

} // namespace

ka_p2p_fragment_desc ka_p2p_isa_scale_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view scaler)
{
    return scale(in, scaler, ka_p2p_scaler_geometry_ops.isa_acc_ctrl_calc_fragment_offsets);
}

ka_p2p_fragment_desc ka_p2p_isa_scale_fragment_desc_v2(ka_p2p_fragment_desc in, ka_p2p_record_view scaler)
{
    return scale(in, scaler, ka_p2p_scaler_geometry_ops.isa_acc_ctrl_v2_calc_fragment_offsets);
}

// Downscaler record: u32 enable, scale factor (input pixels per output pixel, 16.16), start offset of the first
// fragment, a second offset, output height, output width of the whole frame. The firmware's model shifts widths
// and offsets left by 16 in signed 32 bits; here the arithmetic is 64-bit and refuses what that model cannot hold.
ka_err ka_p2p_downscale_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view scaler, uint32_t W,
                                      ka_p2p_fragment_desc *out)
{
    // Unlike the other rules, a missing record is an error here and not a pass-through.
    if (!out || !scaler)
        return ka_err_argument;
    const int64_t S = scaler.u32(4);
    // The factor is the divisor below. It is tested before the enable word, so a disabled scaler
    // with factor 0 is refused too.
    if (S == 0)
        return ka_err_argument;
    if (scaler.u32(0) == 0)
    {
        *out = in;
        return ka_err_none;
    }
    // Values of 32768 and more would overflow signed 32 bits once shifted left by 16. The offset
    // is held to the same limit, though it is taken from the first fragment alone.
    constexpr int64_t kRange = 32768;
    const int64_t offset = in.x == 0 ? scaler.u32(8) : 0;
    if (in.width >= kRange || in.x >= kRange || offset >= kRange || in.y != 0)
        return ka_err_argument;
    // A factor of 131072 is two input pixels per output pixel, so a start of 960 becomes 480.
    const int64_t x = int64_t{in.x} * 65536 / S;
    int64_t width = (int64_t{in.width} - offset) * 65536 / S;
    // The last fragment takes what remains of the whole output width, so rounding in the others
    // cannot change the total. Other widths fall to a multiple of 4: 503 becomes 500.
    if (on_last_column(in, W))
        width = int64_t{scaler.u32(20)} - x;
    else
        width = width / 4 * 4;
    const int64_t height = scaler.u32(16);
    // Catches a last fragment that starts beyond the output width, which would come out negative,
    // and results too large for the 16-bit fields.
    if (width < 0 || width > 0xFFFF || x > 0xFFFF || height > 0xFFFF)
        return ka_err_argument;
    *out = {u16(width), u16(height), u16(x), 0};
    return ka_err_none;
}

ka_p2p_fragment_desc ka_p2p_align64_fragment_start(ka_p2p_fragment_desc previous, ka_p2p_fragment_desc current)
{
    // Moves the start right by the whole 64-column blocks of overlap and keeps the end. With a
    // previous end of 1088 and a start of 960, 127 rounds down to 64, so the fragment starts at
    // 1024. Counting from the previous fragment's last column leaves at least one column of an
    // overlap.
    const int64_t d = (static_cast<int64_t>(previous.x) + previous.width - 1 - current.x) / 64 * 64;
    return {u16(current.width - d), current.height, u16(current.x + d), 0};
}

void ka_p2p_dma_cropper_fragment_adjust(ka_p2p_record_view cropper, ka_p2p_fragment_desc *desc)
{
    // Active on 0, like the pixel formatter; otherwise the descriptor is left as it was.
    if (!desc || !cropper || cropper.u32(0) != 0)
        return;
    const int64_t start = cropper.u32(4), input_width = cropper.u32(12), end = cropper.u32(20);
    int64_t width = desc->width, x = desc->x;
    // The last fragment is found by the record's own input width, and must be tested before x
    // moves. With start 16, input 1920 and end 1888, a fragment at 960 of width 960 becomes 944
    // wide at 944, ending at 1888. The height is then replaced by the record's.
    if (x + width == input_width)
        width += end + start - input_width;
    if (x == 0)
        width -= start;
    else
        x -= start;
    *desc = {u16(width), static_cast<uint16_t>(cropper.u32(24) & 0xFFFF), u16(x), desc->y};
}

ka_p2p_fragment_desc ka_p2p_quarter_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view record)
{
    // A word of 0 or 1 divides by 4 and a larger one by 2. A missing record reads 0 and so divides
    // by 4. The row start y is not divided.
    const uint16_t d = record.u32(108) <= 1 ? 4 : 2;
    return {static_cast<uint16_t>(in.width / d), static_cast<uint16_t>(in.height / d), static_cast<uint16_t>(in.x / d),
            in.y};
}

ka_p2p_fragment_desc ka_p2p_quarter_fragment_desc_cond(ka_p2p_fragment_desc in, ka_p2p_record_view record)
{
    // A missing record or a zero word here passes the fragment on at full size, where the
    // unconditional variant would still divide it.
    if (!record || record.u32(3664) == 0)
        return in;
    // The comparison is signed, so a word with its top bit set selects 4.
    const uint16_t d = static_cast<int32_t>(record.u32(108)) < 2 ? 4 : 2;
    return {static_cast<uint16_t>(in.width / d), static_cast<uint16_t>(in.height / d), static_cast<uint16_t>(in.x / d),
            in.y};
}

ka_p2p_fragment_desc ka_p2p_sis_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view sis)
{
    // With the factor at 4, a fragment of 1024 columns at 512 becomes 256 at 128. Divisions round
    // down, and y is set to 0.
    const uint32_t f = sis_factor(sis);
    return {static_cast<uint16_t>(in.width / f), static_cast<uint16_t>(in.height / f), static_cast<uint16_t>(in.x / f),
            0};
}

ka_p2p_fragment_desc ka_p2p_vertical_pad_fragment_desc(ka_p2p_fragment_desc in, ka_p2p_record_view padder)
{
    // There is no enable word: an empty view reads 0 for both margins and adds no rows. The row
    // start is kept although rows are added above.
    const uint32_t top = padder.u32(0) & 0xFFFF, bottom = padder.u32(4) & 0xFFFF;
    in.height = u16(static_cast<int64_t>(in.height) + top + bottom);
    return in;
}

uint32_t ka_p2p_sis_scale(ka_p2p_record_view sis, uint32_t value)
{
    // Goes the other way from the descriptor rule, turning a count of output columns into input
    // columns: 64 at factor 4 gives 256.
    return value * sis_factor(sis);
}

// Input columns needed for a number of output columns, rounded up so that a part column counts
// whole. A nonzero word at offset 8 or a zero numerator means no scaling, and the value comes back
// unchanged.
uint32_t ka_p2p_scaler_ceil(ka_p2p_record_view scaler, uint32_t value)
{
    if (!scaler || scaler.u32(8) != 0)
        return value;
    const uint64_t num = scaler.u32(16), den = scaler.u32(24);
    if (num == 0)
        return value;
    // With num at 2 and den at 3, 64 becomes 193 / 2, which is 96. The product is 64-bit, and
    // adding num - 1 does the rounding up.
    return static_cast<uint32_t>((value * den + num - 1) / num);
}

// The result serves as the overlap between stripes in the input-system calculators: at least 64
// columns, more when an enabled statistics kernel works on larger blocks.
uint32_t ka_p2p_stats_block_size(const ka_p2p_handle *handle)
{
    if (!handle)
        return 64;
    return block_size(handle, 64,
                      {{KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, 9, 8},
                       {KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF, 7, 8},
                       {KA_P2P_ISYS_KERNEL_ID_3A_STAT_AE, 10, 3080},
                       {KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB, 11, 20}});
}

// As the input-system version, but with a floor of 128 and the ISA kernels' slots. The path walks
// and the platform 4 calculator use it as their overlap.
uint32_t ka_p2p_isa_stats_block_size(const ka_p2p_handle *handle)
{
    if (!handle)
        return 128;
    // The current statistics records keep their exponent where the legacy ones do.
    return block_size(handle, 128,
                      {{KA_P2P_ISA_KERNEL_ID_AWB_STATISTICS, 118, 8},
                       {KA_P2P_ISA_KERNEL_ID_AF_STATISTICS, 126, 8},
                       {KA_P2P_ISA_KERNEL_ID_AE_STATISTICS, 125, 3080},
                       {KA_P2P_ISYS_KERNEL_ID_3A_STAT_PAF_WUB, 11, 20}});
}

// ---- Splits --------------------------------------------------------------------------------------------------

namespace
{

// Cuts a frame into F stripes on a common stride, each reaching before columns to the left and
// after columns to the right of its own share. For 1920 columns, two stripes, block 64 and 64 each
// way, the stripes are 1024 wide at 0 and 1024 wide at 896.
ka_err split(uint32_t W, uint32_t H, uint32_t F, uint32_t i, uint32_t block, uint32_t before, uint32_t after,
             ka_p2p_fragment_desc *out)
{
    // A width of 0 also stands for a missing record, so it is refused here for every caller. A
    // height of 0 is let through.
    if (!out || F < 1 || F > KA_P2P_MAX_FRAGMENTS || i >= F || W == 0 || W > 0xFFFF || H > 0xFFFF)
        return ka_err_argument;
    // The stride is rounded up, so the last stripe is the one that absorbs the difference.
    const int64_t s = round_up(W / F, block);
    // Rounded-up stripes can leave nothing for the last fragment; an overlap wider than the stripe would start
    // a fragment before its predecessor.
    if (static_cast<int64_t>(F - 1) * s >= W || (F > 1 && before > s))
        return ka_err_argument;
    const int64_t x = static_cast<int64_t>(i) * s - (i > 0 ? before : 0);
    // The last stripe runs to the frame's end whatever its start. The first has no left overlap,
    // so it gets the stride and the right overlap alone.
    const int64_t width = i + 1 == F ? W - x : s + after + (i > 0 ? before : 0);
    if (x < 0 || width <= 0 || x + width > 0xFFFF)
        return ka_err_argument;
    *out = {static_cast<uint16_t>(width), static_cast<uint16_t>(H), static_cast<uint16_t>(x), 0};
    return ka_err_none;
}

} // namespace

ka_err ka_p2p_split_fragments(uint32_t W, uint32_t H, uint32_t F, uint32_t i, uint32_t overlap,
                              ka_p2p_fragment_desc *out)
{
    // Overlap is added on the right only, so every start stays on a multiple of 64.
    return split(W, H, F, i, 64, 0, overlap, out);
}

ka_err ka_p2p_split_fragments_block(uint32_t W, uint32_t H, uint32_t F, uint32_t i, uint32_t block, uint32_t overlap,
                                    ka_p2p_fragment_desc *out)
{
    // The overlap goes on both sides, so starts after the first are on a block boundary only if
    // the overlap is itself a multiple of the block.
    return split(W, H, F, i, block, overlap, overlap, out);
}

// ---- Geometry by predecessor ---------------------------------------------------------------------------------

ka_err ka_p2p_derive_kernel_fragment(const ka_p2p_handle *handle, ka_p2p_kernel_id predecessor, ka_p2p_kernel_id kernel,
                                     ka_p2p_fragment_desc in, const ka_p2p_fragment_desc *previous,
                                     ka_p2p_fragment_desc *out)
{
    if (!handle || !out)
        return ka_err_argument;
    // The predecessor's record supplies both the rule's parameters and the frame size by which the
    // last column and row are recognised. The kernel itself matters only where one predecessor
    // feeds several kernels differently.
    const ka_p2p_record_entry *entry = ka_p2p_get_kernel_param_record(handle, predecessor);
    const ka_p2p_record_view rec = ka_p2p_record_view_of(entry);
    const uint32_t W = frame_width(entry), H = frame_height(entry);
    *out = in;
    // The output already holds the input, so a predecessor named in none of these lists passes its
    // geometry on. The down-scale returns directly because it alone among these rules can refuse.
    if (in_list(predecessor, {KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A, KA_P2P_ISL_PS_KERNEL_PADDER_YUV_A,
                              KA_P2P_ISL_PS_KERNEL_PADDER_YUV_B, KA_P2P_ISL_PS_KERNEL_PADDER_YUV_C,
                              KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A_V2}))
        *out = ka_p2p_pad_fragment_desc(in, rec, W);
    else if (in_list(predecessor, {KA_P2P_ISYS_KERNEL_ID_DS_1_0_0, KA_P2P_ISYS_KERNEL_ID_DS_1_0_1}))
        return ka_p2p_downscale_fragment_desc(in, rec, W, out);
    else if (in_list(predecessor, {KA_P2P_ISA_KERNEL_ID_SIS_1_0_A, KA_P2P_ISA_KERNEL_ID_SIS_1_0_B}))
        *out = ka_p2p_sis_fragment_desc(in, rec);
    else if (in_list(predecessor, {KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_A, KA_P2P_ISA_KERNEL_ID_STRM_PIF_SIS_B,
                                   KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_H, KA_P2P_ISA_KERNEL_ID_STRM_PIF_BAYER_A_OCROP,
                                   KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_A_OCROP, KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_B_OCROP,
                                   KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_C_OCROP}))
        *out = ka_p2p_crop_fragment_desc_block(in, previous, rec, 128, W, H);
    else if (in_list(predecessor, {KA_P2P_ISA_KERNEL_ID_STRM_PIF_BAYER_A, KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_A,
                                   KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_B, KA_P2P_ISA_KERNEL_ID_STRM_PIF_YUV_C,
                                   KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA, KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_C,
                                   KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_D, KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_E,
                                   KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_F, KA_P2P_PSA_KERNEL_ID_STRM_CROP_PSA_G}))
        *out = ka_p2p_crop_fragment_desc_64(in, rec, W, H);
    else if (in_list(predecessor, {KA_P2P_ISA_KERNEL_ID_STRM_CROP_SIS_A, KA_P2P_ISA_KERNEL_ID_STRM_CROP_SIS_B,
                                   KA_P2P_ISA_KERNEL_ID_STRM_PIF_IR_MD}))
        *out = ka_p2p_crop_fragment_desc_2(in, rec, W, H);
    else if (in_list(predecessor, {KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_A, KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_B,
                                   KA_P2P_ISA_KERNEL_ID_PIXELFORMATTER_C}))
        *out = ka_p2p_pixelformatter_fragment_desc(in, rec, W, H);
    else if (predecessor == KA_P2P_PSYS_KERNEL_ID_VERTICAL_PADDER)
        *out = ka_p2p_vertical_pad_fragment_desc(in, rec);
    else if (predecessor == KA_P2P_ISA_KERNEL_ID_RGBIR)
    {
        // Other kernels fed by this predecessor get the full-size fragment.
        if (kernel == KA_P2P_ISA_KERNEL_ID_ESPA_1_1_IR_MD)
        {
            const uint16_t d = rec.u32(108) >= 2 ? 2 : 4;
            *out = {static_cast<uint16_t>(in.width / d), static_cast<uint16_t>(in.height / d),
                    static_cast<uint16_t>(in.x / d), in.y};
        }
    }
    else if (predecessor == KA_P2P_ISA_KERNEL_ID_MD_1_0)
    {
        // Zero means active here. A nonzero word leaves the input as the result for every kernel.
        if (rec.u32(0) == 0)
        {
            // When set, rows are halved one time fewer in each case below.
            const bool second = rec.u32(4) != 0;
            if (kernel == KA_P2P_ISL_PS_KERNEL_PDAF_V2 || kernel == KA_P2P_ISA_KERNEL_ID_ESPA_1_1_IR_MD)
            {
                // From 1920 by 1080 the PDAF kernel gets 960 by 540 with second set and 960 by 270
                // without. The other kernel gets 480 columns and the same rows. In the general
                // case below, the halved width falls to a multiple of 4, so 1924 gives 960.
                const uint16_t d = kernel == KA_P2P_ISL_PS_KERNEL_PDAF_V2 ? 2 : 4;
                *out = {static_cast<uint16_t>(in.width / d), static_cast<uint16_t>(in.height >> (second ? 1 : 2)),
                        static_cast<uint16_t>(in.x / d), in.y};
            }
            else
                *out = {static_cast<uint16_t>(in.width / 8 * 4),
                        static_cast<uint16_t>(second ? in.height : in.height / 2), static_cast<uint16_t>(in.x / 2),
                        in.y};
        }
    }
    else if (in_list(predecessor, {KA_P2P_ISYS_KERNEL_ID_DPC_2_SAM, KA_P2P_ISYS_KERNEL_ID_B2I_SIE_1_1_GTM}))
    {
        if (kernel == KA_P2P_ISL_PS_KERNEL_PDAF_STATS_V2 || kernel == KA_P2P_ISL_PS_KERNEL_PDAF_V2)
        {
            // These kernels take width, height and both starts from their own record. The input
            // fragment plays no part, so each stripe gets the same descriptor.
            const ka_p2p_record_view own = ka_p2p_record_view_of(ka_p2p_get_kernel_param_record(handle, kernel));
            *out = {u16(own.u32(8)), u16(own.u32(16)), u16(own.u32(24)), u16(own.u32(32))};
        }
    }
    return ka_err_none;
}

// ---- Route walks ---------------------------------------------------------------------------------------------

namespace
{

// Kernels that copy the descriptor reaching them and do not become the predecessor of the next
// one. The list includes the marker ids that stand for no real kernel.
bool has_no_geometry(ka_p2p_kernel_id id)
{
    return in_list(id,
                   {KA_P2P_PSYS_KERNEL_ID_GLIM, KA_P2P_ISA_KERNEL_ID_SVE_1_0, KA_P2P_ISA_KERNEL_ID_COMBINED_BLC_GRIDOB,
                    KA_P2P_PSYS_KERNEL_ID_YUV1_SPLITTER, static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS),
                    KA_P2P_KERNEL_ID_UNKNOWN, KA_P2P_KERNEL_ID_UNKNOWN_PUT});
}

// A path is skipped when one of its kernels' parameter records marks the kernel disabled.
bool path_disabled(const ka_p2p_handle *h, uint32_t pg_id, const ka_p2p_kernel_chain &path)
{
    for (uint32_t i = 0; i < path.kernel_count; ++i)
    {
        const ka_p2p_kernel_id id = h->pg_ops.get_kernel_id(pg_id, path.kernel_indices[i]);
        // One kernel marked 2 is enough to drop the whole path, wherever in the path it stands.
        if (ka_p2p_record_enable(ka_p2p_get_kernel_param_record(h, id)) == 2)
            return true;
    }
    return false;
}

// Walks one path for fragment f. With strict set (the routed calculation) a kernel without its parameter record
// fails the path; otherwise such a kernel has no geometry of its own and passes its input on.
ka_err ka_p2p_calc_path_fragments(const ka_p2p_handle *h, uint32_t pg_id, const ka_p2p_kernel_chain &path, uint32_t F,
                                  uint32_t f, uint32_t block, bool strict, ka_p2p_fragment_desc_table *result)
{
    // The walk carries the last descriptor and the last kernel that had a record. A row of width 0
    // counts as not yet computed, so a kernel shared by several paths keeps what the first path
    // gave it. The table must therefore come in with zero widths, or old values would be kept.
    ka_p2p_fragment_desc current = {};
    int64_t predecessor_index = -1;
    ka_p2p_kernel_id predecessor = KA_P2P_KERNEL_ID_UNKNOWN;
    for (uint32_t i = 0; i < path.kernel_count; ++i)
    {
        const uint32_t k = path.kernel_indices[i];
        const ka_p2p_kernel_id id = h->pg_ops.get_kernel_id(pg_id, k);
        ka_p2p_fragment_desc &row = result->rows[k][f];
        if (has_no_geometry(id))
        {
            if (row.width == 0)
                row = current;
            continue;
        }
        if (id == KA_P2P_KERNEL_ID_UNKNOWN_GET)
        {
            // This marker needs a descriptor from an earlier kernel. It fails at the head of a
            // path, and also after a refused down-scale left the width at 0.
            if (current.width == 0)
                return ka_err_not_found;
            row = current;
            continue;
        }
        const ka_p2p_record_entry *record = ka_p2p_get_kernel_param_record(h, id);
        if (!record)
        {
            // The head of a path cannot do without a record even when strict is off, since the
            // frame size to split comes from it.
            if (strict || predecessor_index < 0)
                return ka_err_not_found;
            // The predecessor is left unchanged, so the next kernel is derived by the rule of the
            // last kernel that did have a record.
            if (row.width == 0)
                row = current;
            continue;
        }
        if (row.width == 0)
        {
            ka_err status;
            // The head of the path splits its own frame; each later kernel is derived from the one
            // before.
            if (predecessor_index < 0)
                status = ka_p2p_split_fragments_block(frame_width(record), frame_height(record), F, f, block,
                                                      ka_p2p_isa_stats_block_size(h), &row);
            else
            {
                // Block crops need the previous fragment of the same predecessor, so fragments
                // must be walked in rising order, with f - 1 finished before f.
                const ka_p2p_fragment_desc *previous = f > 0 ? &result->rows[predecessor_index][f - 1]
                                                             : static_cast<const ka_p2p_fragment_desc *>(nullptr);
                // Derived into a local first: the callee may have written its output before
                // refusing, and the row must then keep width 0.
                ka_p2p_fragment_desc derived;
                status = ka_p2p_derive_kernel_fragment(h, predecessor, id, result->rows[predecessor_index][f], previous,
                                                       &derived);
                if (status == ka_err_none)
                    row = derived;
                else if (status == ka_err_argument)
                    status = ka_err_none; // a refused down-scale leaves this kernel's descriptor unset
            }
            if (status != ka_err_none)
                return status;
        }
        // Taken from the row, not from the derivation, so that a row filled by an earlier path
        // also feeds the kernels after it.
        current = row;
        predecessor_index = k;
        predecessor = id;
    }
    return ka_err_none;
}

// Checks the route against the group before anything is written.
ka_err check_route(const ka_p2p_handle *h, uint32_t pg_id, const ka_p2p_kernel_chain_set *route)
{
    if (!route || route->chain_count == 0 || !route->chains)
        return ka_err_not_found;
    // The walk indexes rows and asks for ids without checks of its own, so each index is held here
    // to both the group's kernel count and the table's row count.
    const uint32_t kernel_count = h->pg_ops.get_kernel_count(pg_id);
    for (uint32_t c = 0; c < route->chain_count; ++c)
    {
        const ka_p2p_kernel_chain &path = route->chains[c];
        if (path.kernel_count && !path.kernel_indices)
            return ka_err_not_found;
        for (uint32_t i = 0; i < path.kernel_count; ++i)
        {
            const uint32_t k = path.kernel_indices[i];
            if (k >= kernel_count || k >= KA_P2P_MAX_KERNEL_ROWS)
                return ka_err_not_found;
            const ka_p2p_kernel_id id = h->pg_ops.get_kernel_id(pg_id, k);
            // The upper bound is inclusive because the kernel count itself serves as a marker id.
            if (id < KA_P2P_KERNEL_ID_UNKNOWN_PUT || id > static_cast<ka_p2p_kernel_id>(KA_P2P_N_KERNELS))
                return ka_err_not_found;
        }
    }
    return ka_err_none;
}

// Walks every enabled path. A path that fails ends at that fragment, but later paths still run, so
// the table can hold their rows although the call reports not found.
ka_err walk_route(const ka_p2p_handle *h, uint32_t pg_id, const ka_p2p_kernel_chain_set *route, uint32_t F,
                  uint32_t block, bool strict, ka_p2p_fragment_desc_table *result)
{
    if (const ka_err status = check_route(h, pg_id, route); status != ka_err_none)
        return status;
    ka_err status = ka_err_none;
    for (uint32_t c = 0; c < route->chain_count; ++c)
    {
        const ka_p2p_kernel_chain &path = route->chains[c];
        if (path_disabled(h, pg_id, path))
            continue;
        for (uint32_t f = 0; f < F; ++f)
            if (const ka_err s = ka_p2p_calc_path_fragments(h, pg_id, path, F, f, block, strict, result);
                s != ka_err_none)
            {
                // A refused split is the frame's fault, not the route's: report it as such.
                if (s == ka_err_argument)
                    return s;
                status = ka_err_not_found;
                // Leaves the fragment loop alone; the next path is still walked.
                break;
            }
    }
    return status;
}

bool has_pg_ops(const ka_p2p_handle *h)
{
    // The path functions call through these pointers unchecked, so each entry that uses them tests
    // here first.
    return h && h->pg_ops.get_kernel_id && h->pg_ops.get_kernel_count && h->pg_ops.get_kernel_chains;
}

// The fixed-chain groups follow their first route, aligning stripes to 64 columns. Kernels on no path of it take
// the split of the route's input; a path whose input kernel has no record is left out.
ka_err calc_fixed_chain(ka_p2p_handle *h, uint32_t pg_id, uint32_t F, ka_p2p_fragment_desc_table *result)
{
    // Sets up the group's base split, walks the paths of its first route, then fills the rows left
    // over. A group without a description, a usable route or an input record succeeds with no row
    // written.
    if (!has_pg_ops(h) || !result || F < 1 || F > KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg_id);
    if (!d || d->kernel_chain_set_count == 0)
        return ka_err_none;
    const ka_p2p_kernel_chain_set *route = &d->kernel_chains[0];
    if (check_route(h, pg_id, route) != ka_err_none)
        return ka_err_none;
    // The route check has ensured at least one path. The first kernel of the first path supplies
    // the frame size for the base split.
    const ka_p2p_kernel_chain &main = route->chains[0];
    const ka_p2p_record_entry *input =
        main.kernel_count ? ka_p2p_get_kernel_param_record(h, h->pg_ops.get_kernel_id(pg_id, main.kernel_indices[0]))
                          : nullptr;
    if (!input)
        return ka_err_none;
    // Computed in full before any path is walked, so a frame that cannot be split is reported with
    // the rows still untouched.
    ka_p2p_fragment_desc base[KA_P2P_MAX_FRAGMENTS];
    for (uint32_t f = 0; f < F; ++f)
        if (const ka_err s = ka_p2p_split_fragments_block(frame_width(input), frame_height(input), F, f, 64,
                                                          ka_p2p_isa_stats_block_size(h), &base[f]);
            s != ka_err_none)
            return s;
    // Strict is off, and a path that reports not found is ignored here; an argument error is what
    // stops the calculation.
    for (uint32_t c = 0; c < route->chain_count; ++c)
        if (!path_disabled(h, pg_id, route->chains[c]))
            for (uint32_t f = 0; f < F; ++f)
                if (ka_p2p_calc_path_fragments(h, pg_id, route->chains[c], F, f, 64, false, result) == ka_err_argument)
                    return ka_err_argument;
    // This must follow the walks: filled earlier, the rows would no longer have width 0 and the
    // walks would keep the plain split. Negative ids are skipped.
    for (uint32_t k = 0; k < d->kernel_count && k < KA_P2P_MAX_KERNEL_ROWS; ++k)
        if (d->kernel_ids[k] >= 0)
            for (uint32_t f = 0; f < F; ++f)
                if (result->rows[k][f].width == 0)
                    result->rows[k][f] = base[f];
    return ka_err_none;
}

// Program groups 189 and 196: GDC, TNR and the output scalers on 128-column stripes.
// The parameter record of the program group's kernel at a manifest index; null past the group's kernels or
// without a record.
const ka_p2p_record_entry *ka_p2p_get_kernel_section_record(const ka_p2p_handle *h, const ka_p2p_pg_desc *d,
                                                            uint32_t kernel_index)
{
    return kernel_index < d->kernel_count ? ka_p2p_get_kernel_param_record(h, d->kernel_ids[kernel_index]) : nullptr;
}

ka_err calc_post_gdc_v5(ka_p2p_handle *h, uint32_t pg_id, uint32_t F, ka_p2p_fragment_desc_table *result)
{
    if (!has_pg_ops(h) || !result || F < 1 || F > KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    const ka_p2p_pg_desc *d = ka_p2p_get_pg_desc(pg_id);
    if (!d)
        return ka_err_none;
    const ka_p2p_record_entry *input = nullptr;
    // The frame size comes from the first of the leading five kernels that has a record.
    for (uint32_t k = 0; k < 5 && !input; ++k)
        input = ka_p2p_get_kernel_section_record(h, d, k);
    if (!input)
        return ka_err_none;
    const uint32_t W = frame_width(input), H = frame_height(input);
    // An output scaler counts as on when its slot is filled and the slot's first word is 0, so
    // presence has to be tested apart from the value.
    const bool display = ka_p2p_slot_u32(&h->params, 25, 0) == 0 && h->params.slots[25];
    const bool third = ka_p2p_slot_u32(&h->params, 26, 0) == 0 && h->params.slots[26];
    const auto ofs_sc = ka_p2p_scaler_geometry_ops.ofs_sc_calc_config;
    for (uint32_t f = 0; f < F; ++f)
    {
        ka_p2p_fragment_desc in = {}, display_out = {}, third_out = {};
        if ((display || third) && ofs_sc)
        {
            // The function fills one configuration block of this many bytes per scaler: the
            // display scaler's first, the third output's second.
            static constexpr uint32_t CONFIG = 928;
            uint8_t config[2 * CONFIG] = {};
            ofs_sc(&h->params, f, F, config);
            // Reads one 32-bit word of a scaler's block and keeps its low 16 bits.
            auto field = [&config](uint32_t c, uint32_t offset) {
                uint32_t v;
                std::memcpy(&v, config + c * CONFIG + offset, 4);
                return static_cast<uint16_t>(v);
            };
            // The common input comes from the display scaler's block when that one is on,
            // otherwise from the other's.
            const uint32_t c = display ? 0 : 1;
            in = {field(c, 28), field(c, 32), field(c, 920), 0};
            display_out = {field(0, 44), field(0, 48), field(0, 912), 0};
            third_out = {field(1, 44), field(1, 48), field(1, 912), 0};
        }
        else
        {
            // Every stripe takes 128 columns more, those after the first starting 128 earlier.
            if (const ka_err s = split(W, H, F, f, 128, 128, f == 0 ? 128 : 0, &in); s != ka_err_none)
                return s;
            // With no scaler configuration the outputs equal the input stripe. For 3840 columns in
            // two stripes these are 2048 wide at 0 and 2048 wide at 1792.
            display_out = third_out = in;
        }
        // The two scaler kernels get their output fragments, every other kernel with a valid id
        // the input fragment, and negative ids are left as they were.
        for (uint32_t k = 0; k < d->kernel_count && k < KA_P2P_MAX_KERNEL_ROWS; ++k)
        {
            const ka_p2p_kernel_id id = d->kernel_ids[k];
            if (id == KA_P2P_PSYS_KERNEL_ID_OFS_SC0_DP_COMBINED)
                fill_row(result, k, f, display_out);
            else if (id == KA_P2P_PSYS_KERNEL_ID_OFS_SC1_PPP_COMBINED)
                fill_row(result, k, f, third_out);
            else if (id >= 0)
                fill_row(result, k, f, in);
        }
    }
    return ka_err_none;
}

} // namespace

// ---- Input-system calculators of the earlier platforms --------------------------------------------------------

ka_err ka_p2p_calc_fragments_isl_v1(ka_p2p_handle *h, uint32_t F, ka_p2p_fragment_desc_table *result)
{
    if (!h || !result)
        return ka_err_argument;
    // Missing records are not an error: the call succeeds and leaves the rows alone.
    const ka_p2p_record_view dpc = ka_p2p_slot_view(h, 39), scaler = ka_p2p_slot_view(h, 14);
    if (!dpc || !scaler)
        return ka_err_none;
    // The frame size is read from the payload of the record in slot 39, not from a record header.
    const uint32_t W = dpc.u32(11532), H = dpc.u32(11536);
    const uint32_t o = ka_p2p_stats_block_size(h);
    ka_p2p_fragment_desc prev_b = {}, prev_a = {};
    for (uint32_t f = 0; f < F; ++f)
    {
        ka_p2p_fragment_desc b;
        if (const ka_err s = ka_p2p_split_fragments(W, H, F, f, o, &b); s != ka_err_none)
            return s;
        // The scaled fragment comes from the overlapping stripe, so the overlap is carried through
        // the scaler.
        const ka_p2p_fragment_desc a = ka_p2p_isa_scale_fragment_desc(b, scaler);
        // Later fragments drop whole 64-column blocks of overlap. For 1920 columns in two stripes
        // with an overlap of 128, the second starts at 1024 in place of 960.
        const ka_p2p_fragment_desc b2 = f ? ka_p2p_align64_fragment_start(prev_b, b) : b;
        const ka_p2p_fragment_desc a2 = f ? ka_p2p_align64_fragment_start(prev_a, a) : a;
        // Row numbers are the kernel positions in this group: b for those ahead of the scaler, a
        // for those behind it, and the aligned pair for rows 18 and 19.
        fill_rows(result, {{0, 14}, {17, 17}, {20, 20}, {24, 31}}, f, b);
        fill_row(result, 18, f, b2);
        fill_row(result, 19, f, a2);
        fill_rows(result, {{21, 21}, {32, 32}}, f, a);
        // Keeps the stripe as split, not the aligned one: the alignment measures overlap between
        // unaligned neighbours.
        prev_b = b;
        prev_a = a;
    }
    return ka_err_none;
}

namespace
{

// Both groups share this calculation. The downscaled one reduces the fragment before the scaler
// and has one row more, 37.
ka_err calc_isl_v3(ka_p2p_handle *h, uint32_t F, ka_p2p_fragment_desc_table *result, bool downscaled)
{
    if (!h || !result)
        return ka_err_argument;
    const ka_p2p_record_view dpc = ka_p2p_slot_view(h, 51), scaler = ka_p2p_slot_view(h, 41);
    const ka_p2p_record_view bayer_crop = ka_p2p_uuid_view(h, 34076), yuv_crop = ka_p2p_uuid_view(h, 9082);
    // Unlike the earlier version, both crop records are required too; lacking one of the four, the
    // call succeeds without writing rows.
    if (!dpc || !scaler || !bayer_crop || !yuv_crop)
        return ka_err_none;
    const uint32_t W = dpc.u32(11916), H = dpc.u32(11920);
    const uint32_t o = ka_p2p_stats_block_size(h);
    const ka_p2p_record_view rgbir = ka_p2p_slot_view(h, 173);
    ka_p2p_fragment_desc prev_c1 = {}, prev_c2 = {};
    for (uint32_t f = 0; f < F; ++f)
    {
        ka_p2p_fragment_desc b;
        if (const ka_err s = ka_p2p_split_fragments(W, H, F, f, o, &b); s != ka_err_none)
            return s;
        // The reduction applies to the branch into the scaler. The bayer crop below still works on
        // the full-size stripe.
        const ka_p2p_fragment_desc d = downscaled ? ka_p2p_quarter_fragment_desc_cond(b, rgbir) : b;
        const ka_p2p_fragment_desc a = ka_p2p_isa_scale_fragment_desc_v2(d, scaler);
        const ka_p2p_fragment_desc c1 = ka_p2p_crop_fragment_desc_64(a, yuv_crop, W, H);
        const ka_p2p_fragment_desc c2 = ka_p2p_crop_fragment_desc_64(b, bayer_crop, W, H);
        // Each crop branch is aligned against its own predecessor, since the two have different
        // positions and widths.
        const ka_p2p_fragment_desc c1a = f ? ka_p2p_align64_fragment_start(prev_c1, c1) : c1;
        const ka_p2p_fragment_desc c2a = f ? ka_p2p_align64_fragment_start(prev_c2, c2) : c2;
        if (downscaled)
        {
            fill_rows(result, {{0, 9}, {11, 15}, {20, 20}, {27, 34}, {36, 37}}, f, b);
            // Row 10 holds the reduced fragment in this group; without the reduction it falls in
            // the range that gets the full stripe.
            fill_row(result, 10, f, d);
        }
        else
            fill_rows(result, {{0, 15}, {20, 20}, {27, 34}, {36, 36}}, f, b);
        fill_rows(result, {{16, 16}, {23, 23}}, f, c2);
        fill_row(result, 17, f, a);
        fill_row(result, 21, f, c2a);
        fill_row(result, 22, f, c1a);
        fill_rows(result, {{24, 24}, {35, 35}}, f, c1);
        // The unaligned crops are carried over, so the next overlap is measured before any
        // trimming.
        prev_c1 = c1;
        prev_c2 = c2;
    }
    return ka_err_none;
}

} // namespace

ka_err ka_p2p_calc_fragments_isl_v3(ka_p2p_handle *h, uint32_t F, ka_p2p_fragment_desc_table *result)
{
    return calc_isl_v3(h, F, result, false);
}

ka_err ka_p2p_calc_fragments_isl_v3_ds(ka_p2p_handle *h, uint32_t F, ka_p2p_fragment_desc_table *result)
{
    return calc_isl_v3(h, F, result, true);
}

// ---- Platform 4 ------------------------------------------------------------------------------------------------

namespace
{

// The ISA group's stripes: the stride on whole blocks of g columns, every stripe but the last reaching o columns
// past its stride and on to the next block boundary.
ka_err split_on_blocks(uint32_t W, uint32_t H, uint32_t F, uint32_t i, uint32_t g, uint32_t o,
                       ka_p2p_fragment_desc *out)
{
    if (F < 1 || F > KA_P2P_MAX_FRAGMENTS || i >= F || W == 0 || W > 0xFFFF || H > 0xFFFF || g == 0)
        return ka_err_argument;
    // For 3840 columns, two stripes, blocks of 256 and a reach of 128, the stride is 2048. The
    // first stripe ends at 2176 rounded up to 2304 and the second covers 2048 to 3840.
    const uint64_t s = round_up(W / F, g);
    if (static_cast<uint64_t>(F - 1) * s >= W)
        return ka_err_argument;
    const uint64_t x = i * s;
    // Starts stay on block boundaries because the overlap lies wholly on the right. The minimum
    // keeps a rounded-up end inside the frame.
    const uint64_t end = i + 1 == F ? W : std::min<uint64_t>(W, (x + s + o + g - 1) / g * g);
    *out = {static_cast<uint16_t>(end - x), static_cast<uint16_t>(H), static_cast<uint16_t>(x), 0};
    return ka_err_none;
}

// A record found by uuid with the input size of its kernel.
struct sized_record
{
    ka_p2p_record_view view;
    uint32_t W, H;
};

// An unknown uuid gives an empty view with sizes of 0.
sized_record sized(const ka_p2p_handle *h, uint32_t uuid)
{
    const ka_p2p_record_entry *entry = ka_p2p_find_param_record(&h->records, uuid);
    return {ka_p2p_record_view_of(entry), frame_width(entry), frame_height(entry)};
}

uint16_t u16_at(ka_p2p_record_view r, uint32_t offset)
{
    return static_cast<uint16_t>(r.u32(offset) & 0xFFFF);
}

} // namespace

// Splits the formatter's input, then follows three branches from the formatted fragment: padded
// bayer, scaled and padded YUV, and SIS. Each ends in a crop on 64-column blocks.
ka_err ka_p2p_calc_fragments_isa_v4(ka_p2p_handle *h, uint32_t F, ka_p2p_fragment_desc_table *result)
{
    if (!h || !result)
        return ka_err_argument;
    const ka_p2p_record_view scaler = ka_p2p_slot_view(h, 41), sis = ka_p2p_slot_view(h, 62);
    const sized_record formatter = sized(h, 41023), bayer_crop = sized(h, 34076), yuv_crop = sized(h, 9082),
                       sis_crop = sized(h, 38128), paf = sized(h, 47216);
    sized_record sis_input = sized(h, 9544);
    // The SIS input crop may be recorded under either of two uuids; the second is tried when the
    // first is absent.
    if (!sis_input.view)
        sis_input = sized(h, 12166);
    if (!scaler || !sis || !formatter.view || !bayer_crop.view || !yuv_crop.view || !sis_crop.view || !paf.view ||
        !sis_input.view)
        return ka_err_none;
    // Fetched after the check because the padders are optional: without a record the pad rule
    // passes its input on.
    const sized_record bayer_pad = sized(h, 19728), yuv_pad = sized(h, 40136);
    const uint32_t W = formatter.W, H = formatter.H;
    // The stride must give whole 64-column blocks after both the scaler and the SIS, so the
    // greater need wins. If the scaler needs 96 input columns and the SIS 64, rounding up gives
    // 128.
    const uint32_t g = round_up(std::max(ka_p2p_scaler_ceil(scaler, 64), ka_p2p_sis_scale(sis, 64)), 64);
    const uint32_t o = ka_p2p_isa_stats_block_size(h);
    // Read once outside the loop, since every fragment gets the same descriptor for these rows.
    const ka_p2p_fragment_desc paf_desc = {u16_at(paf.view, 4), u16_at(paf.view, 8), u16_at(paf.view, 12),
                                           u16_at(paf.view, 16)};
    // The block crops align against the previous fragment's input to them.
    ka_p2p_fragment_desc prev_pb = {}, prev_py = {}, prev_s = {};
    for (uint32_t f = 0; f < F; ++f)
    {
        ka_p2p_fragment_desc b;
        if (const ka_err status = split_on_blocks(W, H, F, f, g, o, &b); status != ka_err_none)
            return status;
        // The size is that of the formatter's input, the frame which was split. The pads and crops
        // further on use the input sizes of their own kernels for their last-column tests.
        const ka_p2p_fragment_desc p = ka_p2p_pixelformatter_fragment_desc(b, formatter.view, W, H);
        const ka_p2p_fragment_desc a = ka_p2p_isa_scale_fragment_desc_v2(p, scaler);
        const ka_p2p_fragment_desc pb = ka_p2p_pad_fragment_desc(p, bayer_pad.view, bayer_pad.W);
        const ka_p2p_fragment_desc pb_crop = ka_p2p_crop_fragment_desc_block(
            pb, f ? &prev_pb : nullptr, bayer_crop.view, 64, bayer_crop.W, bayer_crop.H);
        const ka_p2p_fragment_desc py = ka_p2p_pad_fragment_desc(a, yuv_pad.view, yuv_pad.W);
        const ka_p2p_fragment_desc py_crop =
            ka_p2p_crop_fragment_desc_block(py, f ? &prev_py : nullptr, yuv_crop.view, 64, yuv_crop.W, yuv_crop.H);
        // Keeps the SIS input even in width, so that halving it loses no column.
        const ka_p2p_fragment_desc c = ka_p2p_crop_fragment_desc_2(p, sis_input.view, sis_input.W, sis_input.H);
        const ka_p2p_fragment_desc sc = ka_p2p_sis_fragment_desc(c, sis);
        const ka_p2p_fragment_desc s_crop =
            ka_p2p_crop_fragment_desc_block(sc, f ? &prev_s : nullptr, sis_crop.view, 64, sis_crop.W, sis_crop.H);
        fill_rows(result, {{0, 15}, {21, 21}, {25, 26}, {28, 29}, {40, 47}}, f, p);
        fill_rows(result, {{16, 17}}, f, c);
        fill_row(result, 18, f, pb);
        fill_row(result, 19, f, py);
        fill_rows(result, {{20, 20}, {23, 23}}, f, sc);
        fill_rows(result, {{22, 22}, {30, 30}}, f, a);
        fill_rows(result, {{24, 24}, {34, 34}}, f, b);
        fill_rows(result, {{27, 27}, {35, 35}, {48, 48}}, f, paf_desc);
        fill_row(result, 36, f, pb_crop);
        fill_row(result, 37, f, s_crop);
        fill_row(result, 38, f, py_crop);
        // The inputs of the three crops are kept, not their results, because half the overlap is
        // measured from the previous input's end.
        prev_pb = pb;
        prev_py = py;
        prev_s = sc;
    }
    return ka_err_none;
}

// ---- Platform 5 ------------------------------------------------------------------------------------------------

ka_err ka_p2p_calc_fragments_pg183_v5(ka_p2p_handle *h, uint32_t F, ka_p2p_fragment_desc_table *result)
{
    // Used when no routing key is given; the group's first described route then stands in for the
    // selected one.
    return calc_fixed_chain(h, 183, F, result);
}

ka_err ka_p2p_calc_fragments_pg185_v5(ka_p2p_handle *h, uint32_t F, ka_p2p_fragment_desc_table *result)
{
    return calc_fixed_chain(h, 185, F, result);
}

ka_err ka_p2p_calc_fragments_pg187_v5(ka_p2p_handle *h, uint32_t F, ka_p2p_fragment_desc_table *result)
{
    return calc_fixed_chain(h, 187, F, result);
}

ka_err ka_p2p_calc_fragments_pg198_v5(ka_p2p_handle *h, uint32_t F, ka_p2p_fragment_desc_table *result)
{
    return calc_fixed_chain(h, 198, F, result);
}

ka_err ka_p2p_calc_fragments_pg189_v5(ka_p2p_handle *h, uint32_t F, ka_p2p_fragment_desc_table *result)
{
    // Groups 189 and 196 follow no route; one set of stripes serves the whole group.
    return calc_post_gdc_v5(h, 189, F, result);
}

ka_err ka_p2p_calc_fragments_pg196_v5(ka_p2p_handle *h, uint32_t F, ka_p2p_fragment_desc_table *result)
{
    return calc_post_gdc_v5(h, 196, F, result);
}

ka_err ka_p2p_calc_fragments_by_route(ka_p2p_handle *h, uint32_t pg_id, uint32_t F,
                                      const ka_qmz_routing_bitmap *routing_key, ka_p2p_fragment_desc_table *result)
{
    if (!has_pg_ops(h) || !routing_key || !result || F < 1 || F > KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    // Stripes are aligned to 128 columns here, against 64 for the fixed chains, and a kernel
    // without a record fails its path. A key that selects no route comes back as not found from
    // the route check.
    return walk_route(h, pg_id, h->pg_ops.get_kernel_chains(pg_id, *routing_key), F, 128, true, result);
}

ka_err ka_p2p_get_fragment_descriptors_kernel(ka_p2p_handle *handle, uint32_t pg_id, uint32_t fragment_count,
                                              const ka_qmz_routing_bitmap *routing_key, const void *,
                                              ka_p2p_fragment_desc_table *result)
{
    // The fragment count is checked once here for every calculator, including those that loop to F
    // without a test of their own.
    if (!handle || !result || fragment_count < 1 || fragment_count > KA_P2P_MAX_FRAGMENTS)
        return ka_err_argument;
    // The count and the flag are set before the dispatch, so they stay set even when the group
    // turns out to be unsupported or its calculation fails.
    result->fragment_count = fragment_count;
    handle->fragments_by_p2p = 1;
    const uint32_t F = fragment_count;
    switch (handle->platform)
    {
    case 1:
        if (pg_id == 127)
            return ka_p2p_calc_fragments_isl_v1(handle, F, result);
        break;
    case 3:
        if (pg_id == 127)
            return ka_p2p_calc_fragments_isl_v3(handle, F, result);
        if (pg_id == 130)
            return ka_p2p_calc_fragments_isl_v3_ds(handle, F, result);
        break;
    case 4:
        if (pg_id == 166)
            return ka_p2p_calc_fragments_isa_v4(handle, F, result);
        break;
    case KA_P2P_PLATFORM_ZEB6:
        switch (pg_id)
        {
        case 183:
        case 185:
        case 187:
        case 198:
            // A key selects the strict routed walk; without one the group's first route is
            // followed leniently.
            if (routing_key)
                return ka_p2p_calc_fragments_by_route(handle, pg_id, F, routing_key, result);
            return pg_id == 183   ? ka_p2p_calc_fragments_pg183_v5(handle, F, result)
                   : pg_id == 185 ? ka_p2p_calc_fragments_pg185_v5(handle, F, result)
                   : pg_id == 187 ? ka_p2p_calc_fragments_pg187_v5(handle, F, result)
                                  : ka_p2p_calc_fragments_pg198_v5(handle, F, result);
        // A routing key has no effect on this group or on 196.
        case 189:
            return ka_p2p_calc_fragments_pg189_v5(handle, F, result);
        case 196:
            return ka_p2p_calc_fragments_pg196_v5(handle, F, result);
        default:
            break;
        }
        break;
    default:
        break;
    }
    // Reached by each pairing of platform and program group that has no calculator.
    return ka_err_argument;
}
