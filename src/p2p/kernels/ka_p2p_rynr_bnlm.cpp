// RYNR BNLM 1.0 (kernel 44) and 1.1 (kernel 45), both from slot 27: hundreds of small fields of the 3,560-byte
// record. 1.0 sends them in one section; 1.1 splits it round the radial centre (bytes 32-43 of 1.0), which it
// recomputes per fragment from the fragment's start so that a frame made of several fragments keeps one centre.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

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

KA_P2P_DEFINE_PARAM_IN_OPS(rynr_bnlm, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM)
KA_P2P_DEFINE_PROGRAM_OPS(rynr_bnlm, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM)
KA_P2P_DEFINE_CHECK(rynr_bnlm, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM)
KA_P2P_DEFINE_PARAM_IN_OPS(rynr_bnlm_v1_1, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V1_1)
KA_P2P_DEFINE_PROGRAM_OPS(rynr_bnlm_v1_1, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V1_1)
