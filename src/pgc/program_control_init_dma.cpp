/*
 * Turns a frame fragment, a plane's place in local memory and a scaling into the numbers of one or
 * two DMA descriptor sets. The small lookups supply element sizes, packing and base addresses. The
 * geometry function checks its inputs, derives the unit size and unit counts from them, and writes
 * to the caller only when nothing can wrap.
 */
#include "pgc/program_control_init_dma.h"

namespace
{

// Indexed by memory kind. Kinds 7 and 13 share a base and differ in element size, 16 against 8
// bits. The geometry below adds no base for kind 4.
constexpr uint32_t kMemoryBase[KA_QMZ_PROGRAM_CONTROL_INIT_MEMORY_KINDS] = {
    0xffffff,  0xffffff,  0xffffff,  0xffffff,  0xffffff,  0x1c0000,  0x1e0000,
    0x328c000, 0x32d4000, 0x3320000, 0x3310000, 0x3200000, 0x3000000, 0x328c000};

} // namespace

uint32_t ka_qmz_program_control_init_elements_per_word(uint32_t bits)
{
    // Elements do not straddle a 64-byte word, so the count is 512 / bits rounded down: 512 / 10
    // gives 51. Unlisted depths count as 16-bit elements.
    switch (bits)
    {
    case 12:
        return 42;
    case 10:
        return 51;
    case 8:
        return 64;
    default:
        return 32;
    }
}

namespace
{

uint32_t region_b_format(uint32_t bits)
{
    switch (bits < 8 ? 8 : bits)
    {
    case 8:
        return 0;
    case 10:
        return 1;
    case 12:
        return 2;
    default:
        return 3;
    }
}

} // namespace

uint32_t ka_qmz_program_control_init_memory_element_bits(uint32_t kind)
{
    if (kind >= 5 && kind <= 12)
        return 16;
    if (kind == 4)
        return 32;
    if (kind == 13)
        return 8;
    return 0;
}

uint32_t ka_qmz_program_control_init_memory_base(uint32_t kind)
{
    return kind < KA_QMZ_PROGRAM_CONTROL_INIT_MEMORY_KINDS ? kMemoryBase[kind] : 0;
}

int32_t ka_qmz_program_control_init_dma_set_geometry(const ka_qmz_program_control_init_frame_desc &frame,
                                                     const ka_qmz_program_control_init_plane_entry &plane,
                                                     const ka_qmz_program_control_init_transfer_mode &mode,
                                                     ka_qmz_program_control_init_dma_set *sets, uint32_t slots,
                                                     uint32_t access_factor, uint32_t device_address,
                                                     uint32_t device_value, uint32_t,
                                                     const ka_qmz_program_control_init_scaling &scaling)
{
    const uint32_t k = plane.memory_kind;
    const uint32_t a = scaling.element_factor, b = scaling.lines_per_row;
    const uint32_t c = scaling.h_divisor, d = scaling.v_divisor;
    // Must come before the table lookup and the divisions below.
    if (sets == nullptr || k < 4 || k >= KA_QMZ_PROGRAM_CONTROL_INIT_MEMORY_KINDS || c == 0 || d == 0)
        return -1;
    const uint32_t bits = frame.format_bytes[1];
    const uint32_t flag = frame.format_bytes[2];
    const uint32_t e = scaling.eight_bit != 0 ? 8 : ka_qmz_program_control_init_memory_element_bits(k);
    const uint32_t wl = (k == 4 || k == 13) ? plane.width_words : plane.width_words * 32;
    uint32_t u0 = a * wl;
    uint32_t sa = wl * a * (e / 8);
    const uint32_t l = b == 0 ? 0 : (plane.height_lines - 1 + b) / b;
    // Width rounds down; height rounds up by b, then down by d. With b = d = 2, 1081 lines become
    // 541, then 270.
    const uint32_t w = (frame.fragment_width * a) / c;
    const uint32_t h = b == 0 ? 0 : ((frame.fragment_height + b - 1) / b) / d;
    const uint32_t sb = frame.stride / c;
    // The column is rounded down to a whole 64-byte word: column 128 at 10 bits lies in word 2,
    // byte offset 128.
    const uint32_t ob = frame.frame_base +
                        ((frame.fragment_column / c) / ka_qmz_program_control_init_elements_per_word(bits)) * 64 +
                        (frame.fragment_line / d) * sb;
    uint32_t p = 0;
    if (flag != 0 && mode.device_index == 2)
        p = bits == 8 ? 1 : bits == 16 ? 2 : 0;
    if (frame.frame_format == 44)
    {
        u0 /= c;
        sa /= c;
    }
    const uint32_t u = w < u0 ? w : u0;
    // Every count below is written minus one: a zero would program a 4-G-unit transfer.
    if (w == 0 || h == 0 || u == 0 || l == 0 || slots == 0)
        return -1;
    const uint32_t oa = k == 4 ? 0 : plane.offset + kMemoryBase[k];
    const bool streaming = mode.device_index == 1 || mode.device_index == 2;
    const uint32_t ma = streaming ? access_factor * 16 : 0x200;
    const uint32_t mb = streaming && flag != 0 ? (ma | 4) : ma;
    const uint32_t format_a = e <= 8 ? 0 : 3;
    const bool two = mode.entry_count != 1;
    // One set rounds up and covers the tail; two sets round down and leave it to the second. For w
    // = 1920 and u = 768 that is 3 units, or 2 with 384 left over. Since u is at most w, n is
    // never 0.
    const uint32_t n = two ? w / u : (w + u - 1) / u;
    const uint32_t r = (l - 1 + h) / l;

    ka_qmz_program_control_init_dma_set set = {
        {0, 0, 0, 0, p, 1, device_address, device_value, 0, 1, 0, 1},
        {0, 0, 0, 0, slots - 1, 1, 1, 1},
        {0, 0, 0, n - 1, r - 1, 1, 1, 1},
        {oa, sa, u - 1, l * slots - 1, ma, 1, format_a, 0, 1},
        {ob, sb, w - 1, h - 1, mb, 1, region_b_format(bits), 0, 1},
        {u - 1, l - 1, 1, 1},
    };
    sets[0] = set;
    if (!two)
        return 0;
    const uint32_t remainder = w % u;
    if (remainder != 0)
    {
        // The second set moves one unit, starting after the full ones: here at 1536, with a unit
        // width field of 383.
        set.span_b[0] = (w - remainder) << 16;
        set.span_b[3] = 0;
        set.unit[0] = remainder - 1;
    }
    else
    {
        // Without a remainder the second set is still written, with its width and count fields at
        // 0, which reads as one under the minus-one coding.
        set.region_b[2] = 0;
        set.unit[0] = 0;
        set.span_b[3] = 0;
    }
    sets[1] = set;
    return 0;
}
