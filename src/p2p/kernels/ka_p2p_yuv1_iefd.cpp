// YUV1 IEFD B0 (kernel 22) and v2.1 (kernel 23), both from slot 18: gapless packed fields of the 512-byte record.
// v2.1 splits B0's last section round its coordinate pair and squares, which it computes per fragment instead.
// V4 (kernel 261, slot 38) keeps v2.1's sections over the longer 584-byte record, adds the record's new fields to
// the last one and sends the coordinate pair and squares as the record holds them, the same for every fragment.
// WUB (kernel 64) and V3.1 (kernel 65) read V4's record and send its sections, regrouped.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

constexpr ka_p2p_field r(ka_p2p_field f, int64_t min, int64_t max)
{
    return ka_p2p_field_ranged(f, min, max);
}

// Three 9-bit fields of one word.
struct nine
{
    uint32_t payload;
    uint8_t flags = 0;
};

constexpr std::array<ka_p2p_field, 3> nines(uint32_t word, nine a, nine b, nine c)
{
    return {{{a.payload, word, 0, 9, a.flags}, {b.payload, word, 9, 9, b.flags}, {c.payload, word, 18, 9, c.flags}}};
}

constexpr ka_p2p_field kSection0[] = {
    {0, 0, 0, 1, KA_P2P_FIELD_NEGATED}, {44, 0, 1, 1}, {68, 0, 2, 1}, {72, 0, 3, 1}, {128, 0, 4, 1},
};

constexpr auto kSection1 = ka_p2p_rows_join(nines(0, {240}, {244}, {248, S}), nines(1, {332}, {336}, {340}),
                                            nines(2, {344}, {348}, {352}), nines(3, {376, S}, {380, S}, {384, S}),
                                            ka_p2p_rows_of({
                                                ka_p2p_field{388, 4, 0, 9, S},
                                                ka_p2p_field{392, 4, 9, 9, S},
                                                ka_p2p_field{356, 5, 0, 10},
                                                ka_p2p_field{360, 5, 10, 10},
                                                ka_p2p_field{364, 5, 20, 10},
                                                ka_p2p_field{368, 6, 0, 10},
                                                ka_p2p_field{372, 6, 10, 10},
                                            }),
                                            nines(7, {252}, {256}, {260, S}), nines(8, {264}, {268}, {276, S}),
                                            ka_p2p_rows_of({
                                                // Not range-checked: the firmware takes any 8 bits here.
                                                r({272, 9, 0, 8}, 0, UINT32_MAX),
                                            }),
                                            nines(10, {280}, {284}, {288}), nines(11, {292}, {308, S}, {312, S}),
                                            ka_p2p_rows_of({
                                                ka_p2p_field{316, 12, 0, 9, S},
                                                r({296, 12, 9, 8}, 0, 64),
                                                r({300, 12, 17, 8}, 0, 64),
                                                r({304, 13, 0, 8}, 0, 64),
                                            }),
                                            nines(14, {320}, {324}, {328, S}), nines(15, {396}, {400}, {404}),
                                            nines(16, {408}, {424, S}, {428, S}),
                                            ka_p2p_rows_of({
                                                ka_p2p_field{432, 17, 0, 9, S},
                                                r({412, 17, 9, 8}, 0, 64),
                                                r({416, 17, 17, 8}, 0, 64),
                                                r({420, 18, 0, 8}, 0, 64),
                                                ka_p2p_field_run(436, 19, 0, 8, 4, 4, 0, 8),
                                                ka_p2p_field_run(452, 20, 0, 8, 2, 4, 0, 8),
                                                ka_p2p_field_run(480, 21, 0, 16, 5, 4, S, 16),
                                                r({460, 24, 0, 10}, 0, 511),
                                                r({464, 24, 10, 10}, 0, 511),
                                                r({468, 24, 20, 10}, 0, 511),
                                                r({472, 25, 0, 10}, 0, 511),
                                                r({476, 25, 10, 10}, 0, 511),
                                            }),
                                            nines(26, {500}, {504}, {508, S}),
                                            ka_p2p_rows_of({
                                                r({4, 27, 0, 7}, 0, 64),
                                                ka_p2p_field{40, 27, 8, 6},
                                                ka_p2p_field{64, 27, 16, 5},
                                                r({8, 27, 24, 7}, 0, 64),
                                            }));

// B0 section 2, words 0-12.
constexpr auto kSection2Head = ka_p2p_rows_of({
    ka_p2p_field{36, 0, 0, 13},
    ka_p2p_field{32, 1, 0, 13},
    ka_p2p_field{28, 2, 0, 13},
    ka_p2p_field{24, 3, 0, 13},
    r({12, 4, 0, 7}, 0, 64),
    r({16, 4, 8, 7}, 0, 64),
    r({20, 4, 16, 7}, 0, 64),
    r({56, 5, 0, 7}, 0, 64),
    ka_p2p_field{60, 5, 8, 9},
    r(ka_p2p_field_run(156, 6, 0, 9, 7, 12, S), -255, 255),
    r(ka_p2p_field_run(160, 6, 9, 9, 7, 12, S), -255, 255),
    r(ka_p2p_field_run(164, 6, 18, 9, 7, 12, S), -255, 255),
});

// B0 section 2, words 13-15: the coordinate pair and its squares.
constexpr auto kCoordinates = ka_p2p_rows_of({
    ka_p2p_field{76, 13, 0, 13, S},
    ka_p2p_field{80, 13, 16, 13, S},
    ka_p2p_field{84, 14, 0, 24},
    ka_p2p_field{88, 15, 0, 24},
});

// B0 section 2, words 16-21.
constexpr auto kSection2Tail = ka_p2p_rows_of({
    r({92, 16, 0, 4}, 0, 8),
    ka_p2p_field{96, 16, 8, 7},
    r({100, 17, 0, 7}, 0, 64),
    r({120, 17, 8, 7}, 0, 64),
    r({124, 17, 16, 7}, 0, 64),
    ka_p2p_field{48, 18, 0, 7},
    ka_p2p_field{52, 18, 8, 6},
    ka_p2p_field{104, 18, 16, 7},
    ka_p2p_field{108, 18, 24, 6},
    ka_p2p_field{112, 19, 0, 9},
    ka_p2p_field{116, 19, 10, 9},
    ka_p2p_field_run(132, 20, 0, 8, 3, 4, 0, 8),
    r(ka_p2p_field_run(144, 21, 0, 4, 3, 4, 0, 8), 0, 8),
});

constexpr auto kB0Section2 = ka_p2p_rows_join(kSection2Head, kCoordinates, kSection2Tail);
constexpr auto kV21Section3 = ka_p2p_rows_moved(kSection2Tail, -16 * 32);

constexpr ka_p2p_field kV21Program[] = {
    ka_p2p_field_centre(KA_P2P_FROM_PAYLOAD_PLUS_X, 76, 0, 0, 13),
    ka_p2p_field_centre(KA_P2P_FROM_PAYLOAD_PLUS_Y, 80, 0, 16, 13),
    ka_p2p_field_centre_square(KA_P2P_FROM_SQUARE_PLUS_X, 76, 1, 24, 84),
    ka_p2p_field_centre_square(KA_P2P_FROM_SQUARE_PLUS_Y, 80, 2, 24, 88),
};

// V4: section 0 takes the flags as they stand (v2.1 inverts the first).
constexpr ka_p2p_field kV4Section0[] = {{0, 0, 0, 1}, {44, 0, 1, 1}, {68, 0, 2, 1}, {72, 0, 3, 1}, {128, 0, 4, 1}};

constexpr auto kV4Section3 = ka_p2p_rows_join(kV21Section3, ka_p2p_rows_of({
                                                                ka_p2p_field{580, 6, 0, 10},
                                                                ka_p2p_field{576, 6, 15, 1},
                                                                ka_p2p_field{512, 7, 0, 9},
                                                                ka_p2p_field{516, 7, 11, 9},
                                                                ka_p2p_field{520, 7, 23, 9},
                                                                ka_p2p_field{524, 8, 0, 9},
                                                                ka_p2p_field{528, 8, 11, 9},
                                                                ka_p2p_field{532, 8, 23, 9},
                                                                ka_p2p_field{556, 9, 0, 9, S},
                                                                ka_p2p_field{560, 9, 11, 9, S},
                                                                ka_p2p_field{564, 9, 23, 9, S},
                                                                ka_p2p_field{568, 10, 0, 9, S},
                                                                ka_p2p_field{572, 10, 11, 9, S},
                                                                ka_p2p_field{536, 11, 0, 8},
                                                                ka_p2p_field{540, 11, 11, 8},
                                                                ka_p2p_field{544, 11, 23, 8},
                                                                ka_p2p_field{548, 12, 0, 8},
                                                                ka_p2p_field{552, 12, 11, 8},
                                                            }));

constexpr ka_p2p_field kV4Program[] = {
    {76, 0, 0, 14, S},
    {80, 0, 16, 14, S},
    {84, 1, 0, 26},
    {88, 2, 0, 26},
};

constexpr ka_p2p_record_part kV4Section0Parts[] = {{0, ka_p2p_fields_of(kV4Section0)}};
constexpr ka_p2p_record_part kV4Section1Parts[] = {{0, ka_p2p_fields_of(kSection1)}};
constexpr ka_p2p_record_part kV4Section2Parts[] = {{0, ka_p2p_fields_of(kSection2Head)}};
constexpr ka_p2p_record_part kV4Section3Parts[] = {{0, ka_p2p_fields_of(kV4Section3)}};
constexpr ka_p2p_record_part kV4ProgramParts[] = {{0, ka_p2p_fields_of(kV4Program)}};

constexpr ka_p2p_record_section kV4ParamIn[] = {
    ka_p2p_record_section_of(4, kV4Section0Parts),
    ka_p2p_record_section_of(112, kV4Section1Parts),
    ka_p2p_record_section_of(52, kV4Section2Parts),
    ka_p2p_record_section_of(52, kV4Section3Parts),
};
constexpr ka_p2p_record_section kV4ProgramSections[] = {ka_p2p_record_section_of(12, kV4ProgramParts)};

constexpr uint16_t kV4Slot = 38;

// WUB (kernel 64) sends V4's two last sections as one, the coordinate pair and its squares between them; V3.1
// (kernel 65) sends them as V4 does and the pair per fragment, as v2.1 does.
constexpr auto kWubSection2 = ka_p2p_rows_join(kSection2Head, kCoordinates, ka_p2p_rows_moved(kV4Section3, 16 * 32));

} // namespace

// What v2.1's check covers that its sections do not carry as plain fields.
const ka_p2p_field ka_p2p_yuv1_iefd_v2_1_checks[] = {
    ka_p2p_field_check_run(0, 0, 0, 1),
    ka_p2p_field_check_run(76, 80, -4096, 4095),
    ka_p2p_field_check_run(84, 88, 0, 16777215),
};

const ka_p2p_section_layout ka_p2p_yuv1_iefd_vyr_b0_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kSection0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 112, ka_p2p_fields_of(kSection1)},
    {KA_P2P_SECTION_PARAM_IN, 2, 88, ka_p2p_fields_of(kB0Section2)},
};

const ka_p2p_section_layout ka_p2p_yuv1_iefd_v2_1_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kSection0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 112, ka_p2p_fields_of(kSection1)},
    {KA_P2P_SECTION_PARAM_IN, 2, 52, ka_p2p_fields_of(kSection2Head)},
    {KA_P2P_SECTION_PARAM_IN, 3, 24, ka_p2p_fields_of(kV21Section3)},
    {KA_P2P_SECTION_PROGRAM, 0, 12, ka_p2p_fields_of(kV21Program)},
};

const ka_p2p_section_layout ka_p2p_yuv1_iefd_wub_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kV4Section0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 112, ka_p2p_fields_of(kSection1)},
    {KA_P2P_SECTION_PARAM_IN, 2, 116, ka_p2p_fields_of(kWubSection2)},
};

const ka_p2p_section_layout ka_p2p_yuv1_iefd_v3_1_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 4, ka_p2p_fields_of(kV4Section0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 112, ka_p2p_fields_of(kSection1)},
    {KA_P2P_SECTION_PARAM_IN, 2, 52, ka_p2p_fields_of(kSection2Head)},
    {KA_P2P_SECTION_PARAM_IN, 3, 52, ka_p2p_fields_of(kV4Section3)},
    {KA_P2P_SECTION_PROGRAM, 0, 12, ka_p2p_fields_of(kV21Program)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_yuv1_iefd_wub_param_in_encode, ka_p2p_yuv1_iefd_wub_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_WUB)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_yuv1_iefd_v3_1_param_in_encode, ka_p2p_yuv1_iefd_v3_1_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V3_1)
KA_P2P_DEFINE_PROGRAM_OPS(ka_p2p_yuv1_iefd_v3_1_program_encode, ka_p2p_yuv1_iefd_v3_1_program_decode,
                          KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V3_1)

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_yuv1_iefd_vyr_b0_param_in_encode, ka_p2p_yuv1_iefd_vyr_b0_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_VYR_B0)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_yuv1_iefd_v2_1_param_in_encode, ka_p2p_yuv1_iefd_v2_1_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V2_1)
KA_P2P_DEFINE_PROGRAM_OPS(ka_p2p_yuv1_iefd_v2_1_program_encode, ka_p2p_yuv1_iefd_v2_1_program_decode,
                          KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V2_1)
KA_P2P_DEFINE_CHECK(ka_p2p_yuv1_iefd_v2_1_check_params, KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V2_1)

// Active while the enable word at byte 0 is 1.
constexpr ka_p2p_record_kernel ka_p2p_iefd_v4_kernel = {
    .record_count = 1,
    .slots = {kV4Slot},
    .active = KA_P2P_ACTIVE_WHEN_EQUAL,
    .active_slot = kV4Slot,
    .active_offset = 0,
    .active_value = 1,
    .param_in = kV4ParamIn,
    .param_in_count = 4,
    .program = kV4ProgramSections,
    .program_count = 1,
};

KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_iefd_v4_ops, ka_p2p_iefd_v4_kernel, ka_p2p_iefd_v4_has_params,
                                ka_p2p_iefd_v4_is_enabled, ka_p2p_iefd_v4_param_in_encode,
                                ka_p2p_iefd_v4_param_in_decode, ka_p2p_iefd_v4_program_encode,
                                ka_p2p_iefd_v4_program_decode)
