// XNR5 (kernels 87-96, slot 60) and XNR V5.2 (kernels 162-171, slot 108): one record layout cut into bands.
// Each band block is built of the same three curve shapes (a five-knot group, a four-knot R block, a six-knot S
// block), so a band's configuration section is written once as rows at XNR5's word positions: XNR5 puts the
// radial block's 5-bit value in front of it, V5.2 moves it one word down and adds its own words after it. The
// header sections are shared the same way; the SE kernels copy one 96-entry table of 10-bit values.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

// `count` fields of `width` bits side by side from bit `low`, `step` bits apart, from consecutive record words.
constexpr ka_p2p_field side(uint32_t payload, uint32_t word, uint8_t low, uint8_t width, uint16_t count, uint16_t step,
                            uint8_t flags = 0)
{
    // The 4 is the step in the record in bytes, one 32-bit word for each field, while `step`
    // counts bits in the section. A run may go past its first section word: four fields 16 bits
    // apart from word 2 take both halves of words 2 and 3.
    return ka_p2p_field_run(payload, word, low, width, count, 4, flags, step);
}

// A five-knot group of 13 words at record G into six section words from W.
constexpr std::array<ka_p2p_field, 5> group(uint32_t g, uint32_t w)
{
    // The section order is not the record order. Record words 0 to 4 fill the first two section
    // words, the signed words 9 to 12 the next two, and words 5 to 8 the last two. For g = 364 and
    // w = 15, the signed values at bytes 400 to 412 land in words 17 and 18.
    return {{side(g, w, 0, 10, 3, 10), side(g + 12, w + 1, 0, 10, 2, 10), side(g + 36, w + 2, 0, 16, 4, 16, S),
             side(g + 20, w + 4, 0, 10, 2, 10), side(g + 28, w + 5, 0, 10, 2, 10)}};
}

// Nine groups from word W0: group g at record T + 52 g + 4 floor(g / 3) (a set value after every third group).
constexpr std::array<ka_p2p_field, 45> group_table(uint32_t t, uint32_t w0)
{
    std::array<ka_p2p_field, 45> rows{};
    for (uint32_t g = 0; g < 9; ++g)
    {
        // The section packs the nine groups without a gap into 54 words, but the record has an
        // extra word after groups 2, 5 and 8. With T = 364, group 3 starts at 364 + 156 + 4 = 524;
        // the word stepped over, at 520, is placed by band_values instead.
        const auto one = group(t + 52 * g + 4 * (g / 3), w0 + 6 * g);
        // Group g owns rows 5 g to 5 g + 4, so the nine groups fill all 45. The 5 here and the 45
        // in the return type both depend on the row count of group().
        for (uint32_t i = 0; i < one.size(); ++i)
            rows[5 * g + i] = one[i];
    }
    return rows;
}

// A four-knot R block of ten words at record R into six section words from V.
constexpr std::array<ka_p2p_field, 6> r_block(uint32_t r, uint32_t v)
{
    // The first four record words go out in pairs, then the three signed 12-bit values from record
    // words 7 to 9, then words 4 to 6. Both lists of three end with a value alone in its word, at
    // v + 3 and v + 5.
    return {{side(r, v, 0, 10, 2, 10), side(r + 8, v + 1, 0, 10, 2, 10), side(r + 28, v + 2, 0, 12, 2, 16, S),
             ka_p2p_field{r + 36, v + 3, 0, 12, S}, side(r + 16, v + 4, 0, 10, 2, 10),
             ka_p2p_field{r + 24, v + 5, 0, 10}}};
}

// A six-knot S block of sixteen words at record S into nine section words from U.
constexpr std::array<ka_p2p_field, 8> s_block(uint32_t s, uint32_t u)
{
    // Six 10-bit values, five signed 14-bit values from the end of the record block, then the
    // remaining five 10-bit values. Each list of five leaves its last value alone in a word, u + 5
    // and u + 8. For s = 1316 and u = 75, the signed values at bytes 1360 to 1376 take words 78 to
    // 80.
    return {{side(s, u, 0, 10, 2, 10), side(s + 8, u + 1, 0, 10, 2, 10), side(s + 16, u + 2, 0, 10, 2, 10),
             side(s + 44, u + 3, 0, 14, 4, 16, S), ka_p2p_field{s + 60, u + 5, 0, 14, S},
             side(s + 24, u + 6, 0, 10, 2, 10), side(s + 32, u + 7, 0, 10, 2, 10), ka_p2p_field{s + 40, u + 8, 0, 10}}};
}

// ---- Band configuration bodies, at XNR5's positions (word 0 holds the radial block's 5-bit value) ----------

constexpr auto kHfBody = ka_p2p_rows_join(ka_p2p_rows_of({
                                              ka_p2p_field{1312, 1, 0, 10},
                                              ka_p2p_field{1380, 2, 0, 10},
                                              ka_p2p_field{1384, 2, 16, 6},
                                              ka_p2p_field{1456, 3, 0, 16},
                                              ka_p2p_field{1460, 3, 16, 16},
                                              ka_p2p_field{1452, 4, 0, 16},
                                              ka_p2p_field{324, 5, 0, 3},
                                              ka_p2p_field_run(332, 6, 0, 32, 3, 4),
                                              ka_p2p_field_run(348, 9, 0, 32, 3, 4),
                                              ka_p2p_field{1468, 12, 0, 12},
                                              ka_p2p_field{1472, 12, 16, 10},
                                              ka_p2p_field{1476, 13, 0, 10},
                                              ka_p2p_field{1480, 13, 16, 10},
                                              ka_p2p_field{1488, 14, 0, 10},
                                              ka_p2p_field{1492, 14, 16, 10},
                                          }),
                                          group_table(364, 15), r_block(888, 69), s_block(1316, 75), s_block(1388, 84),
                                          ka_p2p_rows_of({ka_p2p_field{1496, 93, 0, 10}}));

// Words 3 to 6 hold two triples whose first record value comes last: 2692 and 2696 share word 3
// and 2688 follows in word 4, then 2704 and 2708 share word 5 and 2700 follows in word 6. The ten
// 9-bit values from 1504 stand 10 bits apart, so bits 9, 19 and 29 have no row. The blocks must
// follow each other by their own sizes: 24 + 54 = 78, 78 + 6 = 84, 84 + 9 = 93, 93 + 9 = 102.
constexpr auto kMfBody = ka_p2p_rows_join(ka_p2p_rows_of({
                                              ka_p2p_field{2548, 1, 0, 10},
                                              ka_p2p_field{2616, 2, 0, 10},
                                              ka_p2p_field{2620, 2, 16, 6},
                                              ka_p2p_field{2692, 3, 0, 16},
                                              ka_p2p_field{2696, 3, 16, 16},
                                              ka_p2p_field{2688, 4, 0, 16},
                                              ka_p2p_field{2704, 5, 0, 16},
                                              ka_p2p_field{2708, 5, 16, 16},
                                              ka_p2p_field{2700, 6, 0, 16},
                                              ka_p2p_field{1500, 7, 0, 3},
                                              side(1504, 8, 0, 9, 3, 10),
                                              side(1516, 9, 0, 9, 3, 10),
                                              side(1528, 10, 0, 9, 3, 10),
                                              ka_p2p_field{1540, 11, 0, 9},
                                              ka_p2p_field{1544, 12, 0, 4},
                                              ka_p2p_field_run(1552, 13, 0, 32, 3, 4),
                                              ka_p2p_field_run(1568, 16, 0, 32, 3, 4),
                                              ka_p2p_field{2720, 19, 0, 12},
                                              ka_p2p_field{2724, 19, 16, 10},
                                              ka_p2p_field{2728, 20, 0, 10},
                                              ka_p2p_field{2732, 20, 16, 10},
                                              ka_p2p_field{2736, 21, 0, 12},
                                              ka_p2p_field{2740, 21, 16, 10},
                                              ka_p2p_field{2744, 22, 0, 10},
                                              ka_p2p_field{2748, 22, 16, 10},
                                              ka_p2p_field{2756, 23, 0, 10},
                                              ka_p2p_field{2760, 23, 16, 10},
                                          }),
                                          group_table(1588, 24), r_block(2124, 78), s_block(2552, 84),
                                          s_block(2624, 93), ka_p2p_rows_of({ka_p2p_field{2764, 102, 0, 10}}));

// The block starts form the same chain as in MF: 17 + 54 = 71, then 77, 86 and 95. Record words
// 2800 and 2804, between the 4-bit value and the group table, are absent here because they are
// flags: the first goes to the header word and the second to bit 0 of section 1.
constexpr auto kLfBody =
    ka_p2p_rows_join(ka_p2p_rows_of({
                         ka_p2p_field{3768, 1, 0, 10},   ka_p2p_field{3836, 2, 0, 10},   ka_p2p_field{3840, 2, 16, 6},
                         ka_p2p_field{3912, 3, 0, 16},   ka_p2p_field{3916, 3, 16, 16},  ka_p2p_field{3908, 4, 0, 16},
                         ka_p2p_field{3924, 5, 0, 16},   ka_p2p_field{3928, 5, 16, 16},  ka_p2p_field{3920, 6, 0, 16},
                         ka_p2p_field{3972, 7, 0, 12},   ka_p2p_field{3976, 7, 16, 12},  ka_p2p_field{2768, 8, 0, 3},
                         side(2772, 9, 0, 8, 3, 10),     side(2784, 10, 0, 8, 3, 10),    ka_p2p_field{2796, 11, 0, 4},
                         ka_p2p_field{3940, 12, 0, 12},  ka_p2p_field{3944, 12, 16, 10}, ka_p2p_field{3948, 13, 0, 10},
                         ka_p2p_field{3952, 13, 16, 10}, ka_p2p_field{3956, 14, 0, 12},  ka_p2p_field{3960, 14, 16, 10},
                         ka_p2p_field{3964, 15, 0, 10},  ka_p2p_field{3968, 15, 16, 10}, ka_p2p_field{3984, 16, 0, 6},
                     }),
                     group_table(2808, 17), r_block(3344, 71), s_block(3772, 77), s_block(3844, 86),
                     ka_p2p_rows_of({ka_p2p_field{3988, 95, 0, 10}}));

// Word 2 already holds the first triple, one word earlier than in the three larger bands, because
// the 10-bit and 6-bit pair they keep there has no counterpart. One S block follows the R block,
// in words 72 to 80.
constexpr auto kVlfBody = ka_p2p_rows_join(ka_p2p_rows_of({
                                               ka_p2p_field{4988, 1, 0, 10},
                                               ka_p2p_field{5124, 2, 0, 16},
                                               ka_p2p_field{5128, 2, 16, 16},
                                               ka_p2p_field{5120, 3, 0, 16},
                                               ka_p2p_field{5136, 4, 0, 16},
                                               ka_p2p_field{5140, 4, 16, 16},
                                               ka_p2p_field{5132, 5, 0, 16},
                                               ka_p2p_field{5144, 6, 0, 12},
                                               ka_p2p_field{5148, 6, 16, 12},
                                               ka_p2p_field{3992, 7, 0, 3},
                                               side(3996, 8, 0, 8, 3, 10),
                                               side(4008, 9, 0, 8, 3, 10),
                                               ka_p2p_field{4020, 10, 0, 4},
                                               ka_p2p_field{5156, 11, 0, 6},
                                           }),
                                           group_table(4032, 12), r_block(4564, 66), s_block(4992, 72),
                                           ka_p2p_rows_of({ka_p2p_field{5160, 81, 0, 10}}));

// A single group stands in place of the nine-group table, and there is no S block: the group takes
// words 2 to 7 and the R block words 8 to 13. With word 0 that makes 15 words, or 60 bytes.
constexpr auto kVhfBody = ka_p2p_rows_join(ka_p2p_rows_of({ka_p2p_field{5288, 1, 0, 16}}), group(5164, 2),
                                           r_block(5248, 8), ka_p2p_rows_of({ka_p2p_field{5296, 14, 0, 10}}));

// The radial blocks: x square, x offset, y square, y offset, 5-bit value.
constexpr uint32_t kHfRadial = 868, kMfRadial = 2104, kLfRadial = 3324, kVlfRadial = 4544, kVhfRadial = 5228;

// XNR5's configuration section: the radial block's value, then the body.
template <size_t N> constexpr auto xnr5_config(uint32_t radial, const std::array<ka_p2p_field, N> &body)
{
    // The bodies start at word 1, which leaves word 0 free for this value. It is the fifth word of
    // the radial block, byte 884 for HF; the other four belong to program section 1.
    return ka_p2p_rows_join(ka_p2p_rows_of({ka_p2p_field{radial + 16, 0, 0, 5}}), body);
}

// V5.2's: the body one word down, then the band's V5.2 words.
template <size_t N, size_t M>
constexpr auto v5_2_config(const std::array<ka_p2p_field, N> &body, const std::array<ka_p2p_field, M> &extra)
{
    // The move is in bits, so -32 is one word down; it works because no body has a row in word 0.
    // The extra rows are not moved and must be given at their final places, after the shifted
    // body: HF's body ends at word 93, moves to 92, and its extra rows begin at 93.
    return ka_p2p_rows_join(ka_p2p_rows_moved(body, -32), extra);
}

// ---- Header sections -----------------------------------------------------------------------------------------

// Section 0 of HF, MF, LF and VLF: four flags from `header` and the u16 after them; LF and VLF add a fifth flag.
constexpr std::array<ka_p2p_field, 2> header_word(uint32_t header)
{
    // The flags at header, + 4, + 8 and + 12 become bits 0 to 3 of the one section word, and the
    // value at header + 16 its upper half. Bits 4 to 15 have no row here, which is what lets the
    // overload below add bit 4.
    return {{side(header, 0, 0, 1, 4, 1), ka_p2p_field{header + 16, 0, 16, 16}}};
}
// The fifth flag has its own offset because it does not lie beside the other four: LF's header
// starts at 92, but this flag is at 2800.
constexpr auto header_word(uint32_t header, uint32_t fifth)
{
    return ka_p2p_rows_join(header_word(header), ka_p2p_rows_of({ka_p2p_field{fifth, 0, 4, 1}}));
}

// Section 1: a row of flags, the group table's three set values (at T + 156, T + 316, T + 476) and the L
// eleven-bit values after the table (HF 3, the others 6).
struct list_place
{
    // Section word that receives the value.
    uint32_t word;
    // Lowest bit of the value within that word, 0 or 16.
    uint8_t low;
};
// Place i belongs to the record value at T + 480 + 4 i. Words 3 and 5 take one value each, words 4
// and 6 two. HF's three values therefore end in word 4 and give a section of 20 bytes; six values
// end in word 6 and give 28.
constexpr list_place kList[] = {{3, 0}, {4, 0}, {4, 16}, {5, 0}, {6, 0}, {6, 16}};

// L is stated by the caller, while F follows from the length of the flag array. L must not exceed
// the six places of kList; since the results are constexpr, an index past its end stops the build.
template <size_t L, size_t F> constexpr auto band_values(const uint32_t (&flags)[F], uint32_t table)
{
    std::array<ka_p2p_field, F + 3 + L> rows{};
    // The position in the array is the bit number, so the order of a flag array is the section's
    // layout. kHfFlags[4] is 328, which puts the word at byte 328 into bit 4; swapping two offsets
    // would swap two flags.
    for (size_t i = 0; i < F; ++i)
        rows[i] = ka_p2p_field{flags[i], 0, static_cast<uint8_t>(i), 1};
    // The second and third set values share word 1, and the first goes alone into word 2. For HF,
    // with its table at 364, word 1 comes from bytes 680 and 840 and word 2 from byte 520.
    rows[F + 0] = {table + 316, 1, 0, 12};
    rows[F + 1] = {table + 476, 1, 16, 12};
    rows[F + 2] = {table + 156, 2, 0, 12};
    // Nine groups of 52 bytes and three set values of 4 make 480, so the list begins directly
    // after the table.
    for (size_t i = 0; i < L; ++i)
        rows[F + 3 + i] = {table + 480 + 4 * static_cast<uint32_t>(i), kList[i].word, kList[i].low, 11};
    return rows;
}

// Bit 0 is the word just before the group table (360 = 364 - 4) and bits 1 to 3 are the three
// words just after the list. MF and LF open in the same way; the bits from 4 up differ by band.
constexpr uint32_t kHfFlags[] = {360, 856, 860, 864, 328, 344, 1464, 1484};
// Ten flags, bits 0 to 9. The word at 1580 comes just before 1584 in the record, yet it takes the
// last bit.
constexpr uint32_t kMfFlags[] = {1584, 2092, 2096, 2100, 1548, 1564, 2712, 2716, 2752, 1580};
constexpr uint32_t kLfFlags[] = {2804, 3312, 3316, 3320, 3932, 3936, 3980};
// Only two flags stand between this band's list and its radial block at 4544, so bit 3 is the flag
// at 5152 and not a third one from that place.
constexpr uint32_t kVlfFlags[] = {4028, 4536, 4540, 5152};

constexpr auto kHfHeader = header_word(36);
constexpr auto kMfHeader = header_word(64);
// The fifth flag lies eight bytes before the group table in both bands that have it: 2800 and 2808
// here, 4024 and 4032 for VLF.
constexpr auto kLfHeader = header_word(92, 2800);
constexpr auto kVlfHeader = header_word(120, 4024);
// The table offset must be the one the band's body passes to group_table (364, 1588, 2808, 4032).
// Nothing ties the two numbers together, and a mismatch would still compile.
constexpr auto kHfValues = band_values<3>(kHfFlags, 364);
constexpr auto kMfValues = band_values<6>(kMfFlags, 1588);
constexpr auto kLfValues = band_values<6>(kLfFlags, 2808);
constexpr auto kVlfValues = band_values<6>(kVlfFlags, 4032);

// Bit 2 has no row, and neither has the upper half, which holds a u16 in the larger bands.
constexpr auto kVhfHeader = ka_p2p_rows_of({
    ka_p2p_field{20, 0, 0, 1},
    ka_p2p_field{24, 0, 1, 1},
    ka_p2p_field{5292, 0, 3, 1},
    ka_p2p_field{5224, 0, 4, 1},
});
// With one group in place of nine there is one set value, directly after the group (5164 + 52 =
// 5216), and one 11-bit value after that.
constexpr auto kVhfValues = ka_p2p_rows_of({ka_p2p_field{5216, 0, 0, 12}, ka_p2p_field{5220, 1, 0, 11}});

constexpr auto kLfeHeader = ka_p2p_rows_of({ka_p2p_field{8, 0, 0, 1}});
// The words at 156 and 160 go ahead of those at 144 to 152, so the section order must not be read
// as the record order. The signed values have a word each; the last word is shared, with the 8-bit
// value starting at bit 8.
constexpr auto kLfeValues = ka_p2p_rows_of({
    ka_p2p_field{156, 0, 0, 14, S},
    ka_p2p_field{160, 1, 0, 14, S},
    ka_p2p_field{144, 2, 0, 14, S},
    ka_p2p_field{148, 3, 0, 14, S},
    ka_p2p_field{152, 4, 0, 14, S},
    ka_p2p_field{164, 5, 0, 2},
    ka_p2p_field{168, 5, 8, 8},
});

// V5.2 joins a band's two header sections into one where XNR5 has two.
template <size_t N, size_t M>
constexpr auto joined(const std::array<ka_p2p_field, N> &first, const std::array<ka_p2p_field, M> &second)
{
    // The move by 32 bits leaves room for exactly one word, so `first` must not reach beyond word
    // 0. For HF, one header word and five value words give the 24 bytes of its joined section.
    return ka_p2p_rows_join(first, ka_p2p_rows_moved(second, 32));
}

// The SE kernels: 96 u10 of the band's SE table.
constexpr ka_p2p_field se_table(uint32_t base)
{
    // The values are not packed: each has a 32-bit word of its own in the section as in the
    // record, so the section is 96 * 4 = 384 bytes.
    return ka_p2p_field_run(base, 0, 0, 10, 96, 4);
}
// The table sits between the R block and the first word of the body's rows: 888 + 40 = 928, and
// 928 + 384 = 1312. MF, LF and VLF are arranged alike.
constexpr ka_p2p_field kHfSe[] = {se_table(928)};
constexpr ka_p2p_field kMfSe[] = {se_table(2164)};
constexpr ka_p2p_field kLfSe[] = {se_table(3384)};
constexpr ka_p2p_field kVlfSe[] = {se_table(4604)};

// ---- Program sections ----------------------------------------------------------------------------------------

// Section 0: the fragment's width and height in 14 bits each; the decoders put them into the band's own width
// and height words, which no encoder reads.
constexpr std::array<ka_p2p_field, 2> fragment_size(uint32_t width_word)
{
    // Width and height are neighbouring record words, and they come directly before the band's
    // header flags: for HF, bytes 28 and 32, with the flags from 36. The largest size that fits in
    // 14 bits is 16383.
    return {{ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 0, 14, width_word, 0),
             ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_HEIGHT, 0, 16, 14, width_word + 4, 0)}};
}

// Section 1: the fragment's start moved by the radial block's offsets, and the squares of both (the low 26 bits
// of the unsigned product, whatever the sum's size). The decoders store the sums and squares as they stand.
constexpr std::array<ka_p2p_field, 4> fragment_origin(uint32_t radial)
{
    // A fragment starting at x = 1000 with an offset of -200 gives 800 in word 0 and 640000 in
    // word 1. The squares come from the sum; the record's own square words serve only as the place
    // for decoded ones. A sum of 8192 has the square 2^26, whose low 26 bits are 0. After
    // decoding, the offset word holds 800 and no longer -200, so encoding that record again for
    // the same fragment would give 1800.
    return {{ka_p2p_field_centre(KA_P2P_FROM_PAYLOAD_PLUS_X, radial + 4, 0, 0, 14),
             ka_p2p_field_centre(KA_P2P_FROM_PAYLOAD_PLUS_Y, radial + 12, 0, 16, 14),
             ka_p2p_field_centre_square(KA_P2P_FROM_SQUARE_PLUS_X, radial + 4, 1, 26, radial),
             ka_p2p_field_centre_square(KA_P2P_FROM_SQUARE_PLUS_Y, radial + 12, 2, 26, radial + 8)}};
}

// V5.2 adds the radial block's 5-bit value as word 3.
constexpr auto v5_2_origin(uint32_t radial)
{
    // XNR5 carries this value as word 0 of its configuration section. The extra word makes the
    // program section 16 bytes long where XNR5's has 12.
    return ka_p2p_rows_join(fragment_origin(radial), ka_p2p_rows_of({ka_p2p_field{radial + 16, 3, 0, 5}}));
}

// V5.2's VHF copies its radial block whatever the fragment.
constexpr ka_p2p_field kV52VhfOrigin[] = {
    {kVhfRadial + 4, 0, 0, 14, S}, {kVhfRadial + 12, 0, 16, 14, S}, {kVhfRadial, 1, 0, 26},
    {kVhfRadial + 8, 2, 0, 26},    {kVhfRadial + 16, 3, 0, 5},
};

// These size rows serve both kernel families, so a change to one of them alters the XNR5 section
// and the V5.2 section together.
constexpr auto kLfeSize = fragment_size(0);
constexpr auto kVhfSize = fragment_size(12);
constexpr auto kHfSize = fragment_size(28);
constexpr auto kMfSize = fragment_size(56);
constexpr auto kLfSize = fragment_size(84);
constexpr auto kVlfSize = fragment_size(112);

constexpr auto kHfOrigin = fragment_origin(kHfRadial);
constexpr auto kMfOrigin = fragment_origin(kMfRadial);
constexpr auto kLfOrigin = fragment_origin(kLfRadial);
constexpr auto kVlfOrigin = fragment_origin(kVlfRadial);
// Used by XNR5 alone, since V5.2 has its own rows for this band.
constexpr auto kVhfOrigin = fragment_origin(kVhfRadial);

// ---- XNR5 sections -------------------------------------------------------------------------------------------

constexpr auto kXnr5HfConfig = xnr5_config(kHfRadial, kHfBody);
// The radial offset is a plain number, so the compiler cannot tell whether it belongs to the same
// band as the body beside it.
constexpr auto kXnr5MfConfig = xnr5_config(kMfRadial, kMfBody);
constexpr auto kXnr5LfConfig = xnr5_config(kLfRadial, kLfBody);
constexpr auto kXnr5VlfConfig = xnr5_config(kVlfRadial, kVlfBody);
constexpr auto kXnr5VhfConfig = xnr5_config(kVhfRadial, kVhfBody);

// Sections are numbered separately for each kind: {PI, 0} and {PR, 0} in one list are two
// different sections.
constexpr uint8_t PI = KA_P2P_SECTION_PARAM_IN, PR = KA_P2P_SECTION_PROGRAM;

} // namespace

// The array length is fixed, so a dropped row would still compile and leave a zeroed layout at the
// end. LFE has no radial block and therefore no second program section.
const ka_p2p_section_layout ka_p2p_xnr5_lfe_sections[3] = {
    {PI, 0, 4, ka_p2p_fields_of(kLfeHeader)},
    {PI, 1, 24, ka_p2p_fields_of(kLfeValues)},
    {PR, 0, 4, ka_p2p_fields_of(kLfeSize)},
};
// The third number is the section's size in bytes and must cover its highest word: the
// configuration ends in word 14, so 15 * 4 = 60.
const ka_p2p_section_layout ka_p2p_xnr5_vhf_sections[5] = {
    {PI, 0, 4, ka_p2p_fields_of(kVhfHeader)},      {PI, 1, 8, ka_p2p_fields_of(kVhfValues)},
    {PI, 2, 60, ka_p2p_fields_of(kXnr5VhfConfig)}, {PR, 0, 4, ka_p2p_fields_of(kVhfSize)},
    {PR, 1, 12, ka_p2p_fields_of(kVhfOrigin)},
};
// The body's last row is in word 93, which gives 94 words, or 376 bytes. The value section has 20
// bytes here and 28 in the next three bands because HF's list has three values instead of six.
const ka_p2p_section_layout ka_p2p_xnr5_hf_sections[5] = {
    {PI, 0, 4, ka_p2p_fields_of(kHfHeader)},       {PI, 1, 20, ka_p2p_fields_of(kHfValues)},
    {PI, 2, 376, ka_p2p_fields_of(kXnr5HfConfig)}, {PR, 0, 4, ka_p2p_fields_of(kHfSize)},
    {PR, 1, 12, ka_p2p_fields_of(kHfOrigin)},
};
// The last configuration word is 102, so 103 * 4 = 412.
const ka_p2p_section_layout ka_p2p_xnr5_mf_sections[5] = {
    {PI, 0, 4, ka_p2p_fields_of(kMfHeader)},       {PI, 1, 28, ka_p2p_fields_of(kMfValues)},
    {PI, 2, 412, ka_p2p_fields_of(kXnr5MfConfig)}, {PR, 0, 4, ka_p2p_fields_of(kMfSize)},
    {PR, 1, 12, ka_p2p_fields_of(kMfOrigin)},
};
const ka_p2p_section_layout ka_p2p_xnr5_lf_sections[5] = {
    {PI, 0, 4, ka_p2p_fields_of(kLfHeader)},       {PI, 1, 28, ka_p2p_fields_of(kLfValues)},
    {PI, 2, 384, ka_p2p_fields_of(kXnr5LfConfig)}, {PR, 0, 4, ka_p2p_fields_of(kLfSize)},
    {PR, 1, 12, ka_p2p_fields_of(kLfOrigin)},
};
// The last configuration word is 81, so 82 * 4 = 328.
const ka_p2p_section_layout ka_p2p_xnr5_vlf_sections[5] = {
    {PI, 0, 4, ka_p2p_fields_of(kVlfHeader)},       {PI, 1, 28, ka_p2p_fields_of(kVlfValues)},
    {PI, 2, 328, ka_p2p_fields_of(kXnr5VlfConfig)}, {PR, 0, 4, ka_p2p_fields_of(kVlfSize)},
    {PR, 1, 12, ka_p2p_fields_of(kVlfOrigin)},
};
// The SE kernels have a parameter section and no program section, as nothing in their table
// depends on the fragment.
const ka_p2p_section_layout ka_p2p_xnr5_hf_se_sections[1] = {{PI, 0, 384, ka_p2p_fields_of(kHfSe)}};
const ka_p2p_section_layout ka_p2p_xnr5_mf_se_sections[1] = {{PI, 0, 384, ka_p2p_fields_of(kMfSe)}};
const ka_p2p_section_layout ka_p2p_xnr5_lf_se_sections[1] = {{PI, 0, 384, ka_p2p_fields_of(kLfSe)}};
const ka_p2p_section_layout ka_p2p_xnr5_vlf_se_sections[1] = {{PI, 0, 384, ka_p2p_fields_of(kVlfSe)}};

// ---- XNR V5.2 ------------------------------------------------------------------------------------------------

namespace
{

// The first five values end in the low half of word 2, and the next seven start afresh in word 3
// although they follow directly in the record (5420 + 5 * 4 = 5440). They end in the low half of
// word 6, which gives 28 bytes; the upper halves of words 2 and 6 have no row.
constexpr auto kV52LfeValues = ka_p2p_rows_of({
    side(5420, 0, 0, 14, 5, 16, S),
    side(5440, 3, 0, 14, 7, 16, S),
});

// Two values to a word, the five signed ones take words 93 to 95 and the eleven 8-bit ones words
// 96 to 101. The last value goes to bits 16 to 23 of word 105, so the section has 106 words, or
// 424 bytes. Record offsets from 5300 up are read by V5.2 rows only.
constexpr auto kV52HfConfig = v5_2_config(kHfBody, ka_p2p_rows_of({
                                                       side(5300, 93, 0, 12, 5, 16, S),
                                                       side(5320, 96, 0, 8, 11, 16),
                                                       ka_p2p_field{5364, 102, 0, 1},
                                                       ka_p2p_field{5380, 102, 8, 1},
                                                       ka_p2p_field{5384, 102, 16, 1},
                                                       ka_p2p_field{5368, 103, 0, 10},
                                                       ka_p2p_field{5372, 103, 16, 10},
                                                       ka_p2p_field{5376, 104, 0, 3},
                                                       ka_p2p_field{5412, 105, 16, 8},
                                                   }));
// The body gives up one word in front and gains this one at the end, so the section stays at
// XNR5's 412 bytes. The later record word, 5408, takes the low half and 5404 the upper; LF and VLF
// have the same reversed order.
constexpr auto kV52MfConfig =
    v5_2_config(kMfBody, ka_p2p_rows_of({ka_p2p_field{5408, 102, 0, 8}, ka_p2p_field{5404, 102, 16, 8}}));
constexpr auto kV52LfConfig =
    v5_2_config(kLfBody, ka_p2p_rows_of({ka_p2p_field{5400, 95, 0, 8}, ka_p2p_field{5396, 95, 16, 8}}));
constexpr auto kV52VlfConfig =
    v5_2_config(kVlfBody, ka_p2p_rows_of({ka_p2p_field{5392, 81, 0, 8}, ka_p2p_field{5388, 81, 16, 8}}));
// One value instead of two; it fills word 14, freed by the shift of the body, and the size stays
// at 60 bytes.
constexpr auto kV52VhfConfig = v5_2_config(kVhfBody, ka_p2p_rows_of({ka_p2p_field{5416, 14, 0, 8}}));

// The one-word header and the six value words make seven words, the 28 bytes listed for section 0.
constexpr auto kV52LfeHeader = joined(kLfeHeader, kLfeValues);
constexpr auto kV52VhfHeader = joined(kVhfHeader, kVhfValues);
constexpr auto kV52HfHeader = joined(kHfHeader, kHfValues);

// These four keep the sums and squares of fragment_origin, so their first three words match what
// XNR5 sends for the same band.
constexpr auto kV52HfOrigin = v5_2_origin(kHfRadial);
constexpr auto kV52MfOrigin = v5_2_origin(kMfRadial);
constexpr auto kV52LfOrigin = v5_2_origin(kLfRadial);
constexpr auto kV52VlfOrigin = v5_2_origin(kVlfRadial);

// Both parameter sections are 28 bytes long but unrelated: the first is XNR5's two LFE sections
// joined, the second holds values that XNR5 does not have.
constexpr ka_p2p_section_layout kV52Lfe[] = {
    {PI, 0, 28, ka_p2p_fields_of(kV52LfeHeader)},
    {PI, 1, 28, ka_p2p_fields_of(kV52LfeValues)},
    {PR, 0, 4, ka_p2p_fields_of(kLfeSize)},
};
// Program section 1 copies the squares from the record instead of computing them, so the record
// must already hold squares that agree with its offsets. Section 0 still takes the fragment's
// size.
constexpr ka_p2p_section_layout kV52Vhf[] = {
    {PI, 0, 12, ka_p2p_fields_of(kV52VhfHeader)},
    {PI, 1, 60, ka_p2p_fields_of(kV52VhfConfig)},
    {PR, 0, 4, ka_p2p_fields_of(kVhfSize)},
    {PR, 1, 16, ka_p2p_fields_of(kV52VhfOrigin)},
};
// With the headers joined, the configuration is parameter section 1; in XNR5 it is section 2.
constexpr ka_p2p_section_layout kV52Hf[] = {
    {PI, 0, 24, ka_p2p_fields_of(kV52HfHeader)},
    {PI, 1, 424, ka_p2p_fields_of(kV52HfConfig)},
    {PR, 0, 4, ka_p2p_fields_of(kHfSize)},
    {PR, 1, 16, ka_p2p_fields_of(kV52HfOrigin)},
};
// MF, LF and VLF keep the header word and the values apart, so their first two sections are the
// very rows of XNR5 and the configuration stays at index 2.
constexpr ka_p2p_section_layout kV52Mf[] = {
    {PI, 0, 4, ka_p2p_fields_of(kMfHeader)},      {PI, 1, 28, ka_p2p_fields_of(kMfValues)},
    {PI, 2, 412, ka_p2p_fields_of(kV52MfConfig)}, {PR, 0, 4, ka_p2p_fields_of(kMfSize)},
    {PR, 1, 16, ka_p2p_fields_of(kV52MfOrigin)},
};
constexpr ka_p2p_section_layout kV52Lf[] = {
    {PI, 0, 4, ka_p2p_fields_of(kLfHeader)},      {PI, 1, 28, ka_p2p_fields_of(kLfValues)},
    {PI, 2, 384, ka_p2p_fields_of(kV52LfConfig)}, {PR, 0, 4, ka_p2p_fields_of(kLfSize)},
    {PR, 1, 16, ka_p2p_fields_of(kV52LfOrigin)},
};
constexpr ka_p2p_section_layout kV52Vlf[] = {
    {PI, 0, 4, ka_p2p_fields_of(kVlfHeader)},      {PI, 1, 28, ka_p2p_fields_of(kVlfValues)},
    {PI, 2, 328, ka_p2p_fields_of(kV52VlfConfig)}, {PR, 0, 4, ka_p2p_fields_of(kVlfSize)},
    {PR, 1, 16, ka_p2p_fields_of(kV52VlfOrigin)},
};
// The SE layouts point at the same rows as XNR5's, so the tables of both families stay identical.
constexpr ka_p2p_section_layout kV52HfSe[] = {{PI, 0, 384, ka_p2p_fields_of(kHfSe)}};
constexpr ka_p2p_section_layout kV52MfSe[] = {{PI, 0, 384, ka_p2p_fields_of(kMfSe)}};
constexpr ka_p2p_section_layout kV52LfSe[] = {{PI, 0, 384, ka_p2p_fields_of(kLfSe)}};
constexpr ka_p2p_section_layout kV52VlfSe[] = {{PI, 0, 384, ka_p2p_fields_of(kVlfSe)}};

// Each line takes a layout list and yields the pair of arrays used below under the given prefix,
// such as kLfe_param_in and kLfe_program. The plain kSe is HF's table; the other bands carry their
// name as a suffix.
KA_P2P_ONE_RECORD_SECTIONS(kLfe, kV52Lfe)
KA_P2P_ONE_RECORD_SECTIONS(kVhf, kV52Vhf)
KA_P2P_ONE_RECORD_SECTIONS(kHf, kV52Hf)
KA_P2P_ONE_RECORD_SECTIONS(kSe, kV52HfSe)
KA_P2P_ONE_RECORD_SECTIONS(kMf, kV52Mf)
KA_P2P_ONE_RECORD_SECTIONS(kSeMf, kV52MfSe)
KA_P2P_ONE_RECORD_SECTIONS(kLf, kV52Lf)
KA_P2P_ONE_RECORD_SECTIONS(kSeLf, kV52LfSe)
KA_P2P_ONE_RECORD_SECTIONS(kVlf, kV52Vlf)
KA_P2P_ONE_RECORD_SECTIONS(kSeVlf, kV52VlfSe)

// The ten V5.2 kernels are disabled together, and only by a 1 in the word at byte 8 (XNR5 is enabled only by a 0
// there; the two tests differ on purpose).
template <size_t I, size_t P>
constexpr ka_p2p_record_kernel v5_2(const std::array<ka_p2p_record_section, I> &in,
                                    const std::array<ka_p2p_record_section, P> &program)
{
    // All ten kernels read the record in slot 108 and test the same word, so they switch together.
    // The test is "not equal to 1": 0 leaves them active, and so does 2.
    return ka_p2p_one_record_kernel(108, in, program, KA_P2P_ACTIVE_WHEN_NOT_EQUAL, 8, 1);
}

} // namespace

// The parameter and program arrays of one kernel must carry the same prefix. Their types show only
// the element count, so a pair mixed from two bands of equal count would compile.
const ka_p2p_record_kernel ka_p2p_xnr_v5_2_lfe_kernel = v5_2(kLfe_param_in, kLfe_program);
const ka_p2p_record_kernel ka_p2p_xnr_v5_2_vhf_kernel = v5_2(kVhf_param_in, kVhf_program);
const ka_p2p_record_kernel ka_p2p_xnr_v5_2_hf_kernel = v5_2(kHf_param_in, kHf_program);
// HF's SE table under a name without a band, unlike the three SE kernels below. Its layout lists
// no program section, but the program array is still passed so that v5_2() can serve all ten.
const ka_p2p_record_kernel ka_p2p_xnr_v5_2_se_kernel = v5_2(kSe_param_in, kSe_program);
const ka_p2p_record_kernel ka_p2p_xnr_v5_2_mf_kernel = v5_2(kMf_param_in, kMf_program);
const ka_p2p_record_kernel ka_p2p_xnr_v5_2_se_mf_kernel = v5_2(kSeMf_param_in, kSeMf_program);
const ka_p2p_record_kernel ka_p2p_xnr_v5_2_lf_kernel = v5_2(kLf_param_in, kLf_program);
const ka_p2p_record_kernel ka_p2p_xnr_v5_2_se_lf_kernel = v5_2(kSeLf_param_in, kSeLf_program);
const ka_p2p_record_kernel ka_p2p_xnr_v5_2_vlf_kernel = v5_2(kVlf_param_in, kVlf_program);
const ka_p2p_record_kernel ka_p2p_xnr_v5_2_se_vlf_kernel = v5_2(kSeVlf_param_in, kSeVlf_program);

// Each use ties one kernel constant to an operations name and to its own six function names: two
// for presence and enabling, then encode and decode for the parameter sections and for the program
// sections. The order of these arguments matters, since exchanging an encode name with a decode
// name would still compile if both have the same signature.
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_xnr_v5_2_lfe_ops, ka_p2p_xnr_v5_2_lfe_kernel, ka_p2p_xnr_v5_2_lfe_has_params,
                                ka_p2p_xnr_v5_2_lfe_is_enabled, ka_p2p_xnr_v5_2_lfe_param_in_encode,
                                ka_p2p_xnr_v5_2_lfe_param_in_decode, ka_p2p_xnr_v5_2_lfe_program_encode,
                                ka_p2p_xnr_v5_2_lfe_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_xnr_v5_2_vhf_ops, ka_p2p_xnr_v5_2_vhf_kernel, ka_p2p_xnr_v5_2_vhf_has_params,
                                ka_p2p_xnr_v5_2_vhf_is_enabled, ka_p2p_xnr_v5_2_vhf_param_in_encode,
                                ka_p2p_xnr_v5_2_vhf_param_in_decode, ka_p2p_xnr_v5_2_vhf_program_encode,
                                ka_p2p_xnr_v5_2_vhf_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_xnr_v5_2_hf_ops, ka_p2p_xnr_v5_2_hf_kernel, ka_p2p_xnr_v5_2_hf_has_params,
                                ka_p2p_xnr_v5_2_hf_is_enabled, ka_p2p_xnr_v5_2_hf_param_in_encode,
                                ka_p2p_xnr_v5_2_hf_param_in_decode, ka_p2p_xnr_v5_2_hf_program_encode,
                                ka_p2p_xnr_v5_2_hf_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_xnr_v5_2_se_ops, ka_p2p_xnr_v5_2_se_kernel, ka_p2p_xnr_v5_2_se_has_params,
                                ka_p2p_xnr_v5_2_se_is_enabled, ka_p2p_xnr_v5_2_se_param_in_encode,
                                ka_p2p_xnr_v5_2_se_param_in_decode, ka_p2p_xnr_v5_2_se_program_encode,
                                ka_p2p_xnr_v5_2_se_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_xnr_v5_2_mf_ops, ka_p2p_xnr_v5_2_mf_kernel, ka_p2p_xnr_v5_2_mf_has_params,
                                ka_p2p_xnr_v5_2_mf_is_enabled, ka_p2p_xnr_v5_2_mf_param_in_encode,
                                ka_p2p_xnr_v5_2_mf_param_in_decode, ka_p2p_xnr_v5_2_mf_program_encode,
                                ka_p2p_xnr_v5_2_mf_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_xnr_v5_2_se_mf_ops, ka_p2p_xnr_v5_2_se_mf_kernel,
                                ka_p2p_xnr_v5_2_se_mf_has_params, ka_p2p_xnr_v5_2_se_mf_is_enabled,
                                ka_p2p_xnr_v5_2_se_mf_param_in_encode, ka_p2p_xnr_v5_2_se_mf_param_in_decode,
                                ka_p2p_xnr_v5_2_se_mf_program_encode, ka_p2p_xnr_v5_2_se_mf_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_xnr_v5_2_lf_ops, ka_p2p_xnr_v5_2_lf_kernel, ka_p2p_xnr_v5_2_lf_has_params,
                                ka_p2p_xnr_v5_2_lf_is_enabled, ka_p2p_xnr_v5_2_lf_param_in_encode,
                                ka_p2p_xnr_v5_2_lf_param_in_decode, ka_p2p_xnr_v5_2_lf_program_encode,
                                ka_p2p_xnr_v5_2_lf_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_xnr_v5_2_se_lf_ops, ka_p2p_xnr_v5_2_se_lf_kernel,
                                ka_p2p_xnr_v5_2_se_lf_has_params, ka_p2p_xnr_v5_2_se_lf_is_enabled,
                                ka_p2p_xnr_v5_2_se_lf_param_in_encode, ka_p2p_xnr_v5_2_se_lf_param_in_decode,
                                ka_p2p_xnr_v5_2_se_lf_program_encode, ka_p2p_xnr_v5_2_se_lf_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_xnr_v5_2_vlf_ops, ka_p2p_xnr_v5_2_vlf_kernel, ka_p2p_xnr_v5_2_vlf_has_params,
                                ka_p2p_xnr_v5_2_vlf_is_enabled, ka_p2p_xnr_v5_2_vlf_param_in_encode,
                                ka_p2p_xnr_v5_2_vlf_param_in_decode, ka_p2p_xnr_v5_2_vlf_program_encode,
                                ka_p2p_xnr_v5_2_vlf_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_xnr_v5_2_se_vlf_ops, ka_p2p_xnr_v5_2_se_vlf_kernel,
                                ka_p2p_xnr_v5_2_se_vlf_has_params, ka_p2p_xnr_v5_2_se_vlf_is_enabled,
                                ka_p2p_xnr_v5_2_se_vlf_param_in_encode, ka_p2p_xnr_v5_2_se_vlf_param_in_decode,
                                ka_p2p_xnr_v5_2_se_vlf_program_encode, ka_p2p_xnr_v5_2_se_vlf_program_decode)

#define KA_P2P_DEFINE_XNR5_BAND(id, encode, decode) KA_P2P_DEFINE_PARAM_IN_OPS(encode, decode, id)
#define KA_P2P_DEFINE_XNR5_BAND_PROGRAM(id, encode, decode) KA_P2P_DEFINE_PROGRAM_OPS(encode, decode, id)
KA_P2P_XNR5_BANDS(KA_P2P_DEFINE_XNR5_BAND)
KA_P2P_XNR5_BAND_PROGRAMS(KA_P2P_DEFINE_XNR5_BAND_PROGRAM)
#undef KA_P2P_DEFINE_XNR5_BAND
#undef KA_P2P_DEFINE_XNR5_BAND_PROGRAM
