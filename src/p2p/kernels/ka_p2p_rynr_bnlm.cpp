// RYNR BNLM 1.0 (kernel 44) and 1.1 (kernel 45), both from slot 27: hundreds of small fields of the 3,560-byte
// record. 1.0 sends them in one section; 1.1 splits it round the radial centre (bytes 32-43 of 1.0), which it
// recomputes per fragment from the fragment's start so that a frame made of several fragments keeps one centre.
// RYNR BNLM 3.0 (129, slot 80) and 3.2 (285, slot 81) share one layout of their 1,440-byte records: fields in
// bytes, u16 and u32 units, and a program section of the fragment's position on the block grid.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"

#include <cstring>

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

// Bytes 0-31.
constexpr auto kHead = ka_p2p_rows_of({
    ka_p2p_field{3388, 0, 0, 4},
    ka_p2p_field{3392, 0, 4, 4},
    ka_p2p_field{3396, 0, 8, 1},
    ka_p2p_field{3468, 1, 0, 5},
    ka_p2p_field{3472, 1, 5, 5},
    ka_p2p_field{3476, 1, 10, 5},
    ka_p2p_field{3480, 1, 15, 5},
    ka_p2p_field_run(3404, 2, 0, 4, 16, 4, 0, 4),
    ka_p2p_field{2232, 4, 0, 14},
    ka_p2p_field{2236, 4, 14, 14},
    ka_p2p_field{2240, 5, 0, 14},
    ka_p2p_field{3372, 6, 0, 16},
    ka_p2p_field{3376, 6, 16, 16},
    ka_p2p_field{3364, 7, 0, 16},
    ka_p2p_field{3380, 7, 17, 4},
    ka_p2p_field{3384, 7, 21, 4},
    ka_p2p_field{3368, 7, 26, 1},
});

// Bytes 32-43 of 1.0: the frame's first column and row relative to the centre, and their squares.
constexpr auto kCentre = ka_p2p_rows_of({
    ka_p2p_field{2532, 8, 0, 13, S},
    ka_p2p_field{2540, 8, 14, 13, S},
    ka_p2p_field{3556, 8, 28, 1},
    ka_p2p_field{2536, 9, 0, 26},
    ka_p2p_field{2544, 10, 0, 26},
});

// Bytes 68-163, which 1.0 sends twice.
constexpr auto kWeights = ka_p2p_rows_of({
    ka_p2p_field_u16_run(60, 34, 16),
    ka_p2p_field_run(0, 25, 0, 12, 8, 8, S),
    ka_p2p_field_run(4, 25, 12, 12, 7, 8, S),
    ka_p2p_field_run(124, 33, 0, 12, 8, 8),
    ka_p2p_field_run(128, 33, 12, 12, 7, 8),
});

// Twelve (or ten) words of one layout, word k from the arrays at the given bytes.
struct lut_word
{
    uint32_t payload;
    uint8_t low;
    uint8_t width;
};

template <size_t N>
constexpr std::array<ka_p2p_field, N> lut_words(uint32_t word, uint16_t count, const lut_word (&fields)[N])
{
    std::array<ka_p2p_field, N> rows{};
    for (size_t i = 0; i < N; ++i)
        rows[i] = ka_p2p_field_run(fields[i].payload, word, fields[i].low, fields[i].width, count, 4);
    return rows;
}

// Bytes 44-67 and 260-827.
constexpr auto kTablesA = ka_p2p_rows_of({
    ka_p2p_field_run(188, 11, 0, 4, 8, 4, 0, 4),
    ka_p2p_field_run(236, 12, 0, 4, 8, 4, 0, 4),
    ka_p2p_field_run(292, 13, 0, 4, 8, 4, 0, 4),
    ka_p2p_field_run(220, 14, 0, 1, 4, 4, 0, 1),
    ka_p2p_field_run(268, 14, 4, 1, 4, 4, 0, 1),
    ka_p2p_field_run(324, 14, 8, 1, 4, 4, 0, 1),
    ka_p2p_field{3552, 15, 0, 14},
    ka_p2p_field{3548, 15, 14, 10},
    ka_p2p_field_run(968, 16, 0, 2, 4, 4, 0, 2),
});

constexpr auto kTablesB = ka_p2p_rows_join(
    lut_words(65, 12, {{1224, 0, 14}, {1080, 14, 4}, {1128, 18, 4}, {1176, 22, 4}, {984, 26, 1}, {1032, 27, 1}}),
    lut_words(77, 12, {{2788, 0, 14}, {2644, 14, 4}, {2692, 18, 4}, {2740, 22, 4}, {2548, 26, 1}, {2596, 27, 1}}),
    lut_words(89, 10, {{3036, 0, 14}, {2916, 14, 4}, {2956, 18, 4}, {2836, 22, 1}}),
    lut_words(99, 12, {{3316, 0, 16}, {3172, 16, 4}, {3220, 20, 4}, {3268, 24, 4}, {3076, 28, 1}, {3124, 29, 1}}),
    lut_words(111, 12, {{2484, 0, 16}, {2340, 16, 4}, {2388, 20, 4}, {2436, 24, 4}, {2244, 28, 1}, {2292, 29, 1}}),
    lut_words(123, 12, {{580, 0, 16}, {436, 16, 4}, {484, 20, 4}, {532, 24, 4}, {340, 28, 1}, {388, 29, 1}}),
    lut_words(135, 12, {{916, 0, 14}, {772, 14, 4}, {820, 18, 4}, {868, 22, 4}}),
    lut_words(147, 12, {{724, 0, 10}, {628, 10, 1}, {676, 11, 1}}),
    lut_words(159, 10, {{1472, 0, 10}, {1352, 11, 4}, {1392, 15, 4}, {1272, 19, 1}}),
    lut_words(169, 10, {{1712, 0, 10}, {1592, 11, 4}, {1632, 15, 4}, {1512, 19, 1}}),
    lut_words(179, 10, {{1952, 0, 10}, {1832, 11, 4}, {1872, 15, 4}, {1752, 19, 1}}),
    lut_words(189, 10, {{2192, 0, 10}, {2072, 11, 4}, {2112, 15, 4}, {1992, 19, 1}}),
    ka_p2p_rows_of({
        ka_p2p_field_run(3484, 199, 0, 14, 8, 8),
        ka_p2p_field_run(3488, 199, 14, 14, 7, 8),
    }));

// Bytes 44-827 of 1.0: the second copy of the weights is not read back.
constexpr auto kBody = ka_p2p_rows_join(
    kTablesA, kWeights, ka_p2p_rows_flagged(ka_p2p_rows_moved(kWeights, 24 * 32), KA_P2P_FIELD_NO_DECODE), kTablesB);

constexpr auto kV10Section0 = ka_p2p_rows_join(kHead, kCentre, kBody);
constexpr auto kV11Section1 = ka_p2p_rows_moved(kBody, -11 * 32);

// The decoder puts the fragment's width back into the record's width word, which the encoders do not read.
constexpr ka_p2p_field kProgram[] = {
    {184, 0, 0, 1, KA_P2P_FIELD_NEGATED},
    {3544, 0, 1, 1},
    {284, 0, 2, 1},
    {288, 0, 3, 1},
    {3400, 0, 4, 4},
    ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 8, 12, 964, 0),
};

constexpr ka_p2p_field kV11Centre[] = {
    ka_p2p_field_centre(KA_P2P_FROM_PAYLOAD_PLUS_X, 2532, 0, 0, 13),
    ka_p2p_field_centre(KA_P2P_FROM_PAYLOAD_PLUS_Y, 2540, 0, 14, 13),
    {3556, 0, 28, 1},
    ka_p2p_field_centre_square(KA_P2P_FROM_SQUARE_PLUS_X, 2532, 1, 26, 2536),
    ka_p2p_field_centre_square(KA_P2P_FROM_SQUARE_PLUS_Y, 2540, 2, 26, 2544),
};

} // namespace

const ka_p2p_section_layout ka_p2p_rynr_bnlm_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 828, ka_p2p_fields_of(kV10Section0)},
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kProgram)},
};

const ka_p2p_section_layout ka_p2p_rynr_bnlm_v1_1_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 32, ka_p2p_fields_of(kHead)},
    {KA_P2P_SECTION_PARAM_IN, 1, 784, ka_p2p_fields_of(kV11Section1)},
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kProgram)},
    {KA_P2P_SECTION_PROGRAM, 1, 12, ka_p2p_fields_of(kV11Centre)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_rynr_bnlm_param_in_encode, ka_p2p_rynr_bnlm_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM)
KA_P2P_DEFINE_PROGRAM_OPS(ka_p2p_rynr_bnlm_program_encode, ka_p2p_rynr_bnlm_program_decode,
                          KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM)
KA_P2P_DEFINE_CHECK(ka_p2p_rynr_bnlm_check_params, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_rynr_bnlm_v1_1_param_in_encode, ka_p2p_rynr_bnlm_v1_1_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V1_1)
KA_P2P_DEFINE_PROGRAM_OPS(ka_p2p_rynr_bnlm_v1_1_program_encode, ka_p2p_rynr_bnlm_v1_1_program_decode,
                          KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V1_1)

// ---- RYNR BNLM 3.x -----------------------------------------------------------------------------------------------

namespace
{

constexpr ka_p2p_unit_run kBnlm3Rows[] = {
    {0, 1, 1, 1, 0, 4},        {1, 1, 1, 2, 0, 0},        {2, 1, 1, 1, 0, 8},        {3, 1, 1, 4, 0, 1436},
    {4, 1, 2, 12, 0, 12},      {6, 1, 2, 10, 0, 16},      {8, 1, 2, 12, 0, 20},      {10, 1, 2, 10, 0, 24},
    {12, 4, 2, 16, 0, 28},     {20, 4, 2, 10, 0, 44},     {28, 4, 1, 6, 0, 60},      {32, 3, 1, 8, 0, 76},
    {36, 1, 1, 6, 0, 100},     {37, 1, 1, 1, 0, 104},     {40, 7, 1, 7, 0, 108},     {48, 3, 2, 13, S, 136},
    {56, 7, 1, 7, 0, 148},     {64, 3, 2, 13, S, 176},    {72, 4, 4, 18, 0, 188},    {88, 3, 1, 7, 0, 204},
    {92, 3, 2, 13, S, 216},    {100, 4, 4, 18, 0, 228},   {116, 3, 1, 7, 0, 244},    {120, 3, 2, 13, S, 256},
    {128, 4, 4, 17, 0, 268},   {144, 3, 1, 7, 0, 284},    {148, 3, 2, 13, S, 296},   {156, 4, 4, 17, 0, 308},
    {172, 3, 1, 7, 0, 324},    {176, 3, 2, 13, S, 336},   {184, 4, 2, 15, 0, 348},   {192, 3, 1, 6, 0, 364},
    {196, 3, 2, 12, S, 376},   {204, 6, 1, 8, 0, 388},    {212, 5, 2, 10, 0, 412},   {224, 5, 2, 13, S, 432},
    {236, 6, 1, 8, 0, 452},    {244, 5, 2, 10, 0, 476},   {256, 5, 2, 13, S, 496},   {268, 6, 1, 8, 0, 516},
    {276, 5, 2, 10, 0, 540},   {288, 5, 2, 13, S, 560},   {300, 6, 1, 8, 0, 580},    {308, 5, 2, 10, 0, 604},
    {320, 5, 2, 13, S, 624},   {332, 10, 2, 16, 0, 660},  {352, 9, 2, 10, 0, 700},   {372, 9, 4, 17, S, 736},
    {408, 10, 4, 19, 0, 772},  {448, 9, 2, 10, 0, 812},   {468, 9, 4, 17, S, 848},   {504, 16, 2, 15, 0, 884},
    {536, 15, 2, 12, 0, 948},  {568, 15, 2, 16, 0, 1008}, {600, 16, 2, 15, 0, 1068}, {632, 15, 4, 23, 0, 1132},
    {692, 15, 2, 16, 0, 1192}, {724, 16, 4, 23, 0, 1252}, {788, 15, 2, 15, 0, 1316}, {820, 15, 2, 16, 0, 1376},
};

constexpr auto kBnlm3Section = ka_p2p_rows_of(kBnlm3Rows);

enum bnlm3_value : uint32_t
{
    kSquareX,
    kSquareY,
    kStartX,
    kStartY,
    kRemainderX,
    kRemainderY,
};

constexpr uint32_t kShift = 96, kOffsetX = 644, kOffsetY = 648;

// The decoder keeps the squares and the remainders in words that no encoder reads, and the starts with the
// fragment's offset in them.
constexpr ka_p2p_field kBnlm3Program[] = {
    ka_p2p_field_computed(kSquareX, 0, 0, 16, 88, 0),
    ka_p2p_field_computed(kSquareY, 0, 16, 16, 92, 0),
    ka_p2p_field_computed(kStartX, 1, 0, 16, kOffsetX, S),
    ka_p2p_field_computed(kStartY, 1, 16, 16, kOffsetY, S),
    ka_p2p_field_computed(kRemainderX, 2, 0, 7, 656, 0),
    ka_p2p_field_computed(kRemainderY, 2, 8, 7, 652, 0),
    {kShift, 2, 16, 3},
};

int32_t i32_at(const uint8_t *p, uint32_t at)
{
    int32_t v;
    std::memcpy(&v, p + at, sizeof v);
    return v;
}

// One axis: the position on the grid of 2^s blocks, a start of block -256 moved into block -255.
void grid_axis(uint32_t position, uint32_t s, uint32_t *start, uint32_t *square, uint32_t *remainder)
{
    const auto block_of = [s](uint32_t p) { return static_cast<int32_t>(p) >> s; };
    int32_t block = block_of(position);
    if (block == -256)
    {
        position += 1u << s;
        block = block_of(position);
    }
    *start = position;
    *square = static_cast<uint32_t>(block) * static_cast<uint32_t>(block);
    *remainder = position - (static_cast<uint32_t>(block) << s);
}

// The shift is a count of bits of a 32-bit position: outside 0..31 the section is refused.
ka_err bnlm3_program_values(const uint8_t *const *records, const ka_p2p_fragment_desc &fragment, uint32_t,
                            uint32_t *values)
{
    const uint8_t *p = records[0];
    const uint32_t s = static_cast<uint32_t>(i32_at(p, kShift));
    if (s > 31)
        return ka_err_argument;
    grid_axis(fragment.x + static_cast<uint32_t>(i32_at(p, kOffsetX)), s, &values[kStartX], &values[kSquareX],
              &values[kRemainderX]);
    grid_axis(fragment.y + static_cast<uint32_t>(i32_at(p, kOffsetY)), s, &values[kStartY], &values[kSquareY],
              &values[kRemainderY]);
    return ka_err_none;
}

constexpr ka_p2p_record_part kBnlm3ParamInParts[] = {{0, ka_p2p_fields_of(kBnlm3Section)}};
constexpr ka_p2p_record_part kBnlm3ProgramParts[] = {{0, ka_p2p_fields_of(kBnlm3Program)}};
constexpr ka_p2p_record_section kBnlm3ParamIn[] = {ka_p2p_record_section_of(852, kBnlm3ParamInParts)};
constexpr ka_p2p_record_section kBnlm3ProgramSections[] = {
    ka_p2p_record_section_of(12, kBnlm3ProgramParts, bnlm3_program_values)};

// 3.0 and 3.2 differ in their slot alone; active while the bypass word at byte 4 is 0.
constexpr ka_p2p_record_kernel bnlm3(uint16_t slot)
{
    return {.record_count = 1,
            .slots = {slot},
            .active = KA_P2P_ACTIVE_WHEN_EQUAL,
            .active_slot = slot,
            .active_offset = 4,
            .active_value = 0,
            .param_in = kBnlm3ParamIn,
            .param_in_count = 1,
            .program = kBnlm3ProgramSections,
            .program_count = 1};
}

} // namespace

constexpr ka_p2p_record_kernel ka_p2p_rynr_bnlm_v3_0_kernel = bnlm3(80);
constexpr ka_p2p_record_kernel ka_p2p_rynr_bnlm_v3_2_kernel = bnlm3(81);

KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_rynr_bnlm_v3_0_ops, ka_p2p_rynr_bnlm_v3_0_kernel,
                                ka_p2p_rynr_bnlm_v3_0_has_params, ka_p2p_rynr_bnlm_v3_0_is_enabled,
                                ka_p2p_rynr_bnlm_v3_0_param_in_encode, ka_p2p_rynr_bnlm_v3_0_param_in_decode,
                                ka_p2p_rynr_bnlm_v3_0_program_encode, ka_p2p_rynr_bnlm_v3_0_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_rynr_bnlm_v3_2_ops, ka_p2p_rynr_bnlm_v3_2_kernel,
                                ka_p2p_rynr_bnlm_v3_2_has_params, ka_p2p_rynr_bnlm_v3_2_is_enabled,
                                ka_p2p_rynr_bnlm_v3_2_param_in_encode, ka_p2p_rynr_bnlm_v3_2_param_in_decode,
                                ka_p2p_rynr_bnlm_v3_2_program_encode, ka_p2p_rynr_bnlm_v3_2_program_decode)
