// Defect-pixel and disparity correction with its pixel-extraction and SAM companions, in the processing-system
// generation (GD-DPC 2.1 286, DPC 2.1 SAM 287, PEXT 1 288) and the input-system one (GD-DPC PEXT 196, DPC 2 PEXT
// 197, DPC 2 SAM 198). Each pair writes one firmware layout: the layouts are written once at the offsets of the
// processing-system records, and the input-system members read them through source maps from their records
// (`dpc_2_0` for the defect-pixel part, `vyr_disparity` for the disparity curves, `vyr_applycorrection` for the
// enables). What differs are the control words, the third section's length and program word 0, which the
// input-system kernel takes from the fragment and lays out by entry pairs.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_field_rows.h"
#include "p2p/kernels/ka_p2p_record_kernels.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

constexpr uint16_t kGdDpc21Slot = 123, kPext10Slot = 124, kDpc20Slot = 122, kDisparitySlot = 3,
                   kApplyCorrectionSlot = 40;

// ---- Param-in section 0: the pixel pattern table, nine curve blocks and two control words ------------------------

// Block k of the pattern table: two selectors, 24 six-bit entries and three more, in words 8k to 8k + 7.
constexpr auto kPattern = [] {
    std::array<ka_p2p_field, 2 + 2 * 16> rows{};
    rows[0] = ka_p2p_field_run(1300, 0, 4, 4, 16, 4, 0, 256);
    rows[1] = ka_p2p_field_run(1364, 0, 8, 2, 16, 4, 0, 256);
    for (uint32_t k = 0; k < 16; ++k)
    {
        rows[2 + 2 * k] = ka_p2p_field_run(1428 + 96 * k, 8 * k + 1, 0, 6, 24, 4, 0, 8);
        rows[3 + 2 * k] = ka_p2p_field_run(2964 + 12 * k, 8 * k + 7, 0, 6, 3, 4, 0, 8);
    }
    return rows;
}();

constexpr ka_p2p_curve_block kCurves[9] = {
    {4, 4, 32, 20},       {4, 44, 72, 60},       {8, 84, 144, 116},  {8, 172, 232, 204},    {8, 1240, 1212, 1272},
    {8, 1024, 996, 1056}, {8, 1152, 1124, 1184}, {8, 936, 908, 968}, {4, 1096, 1084, 1112},
};

constexpr size_t curve_rows()
{
    size_t n = 0;
    for (const ka_p2p_curve_block &c : kCurves)
        n += ka_p2p_curve_block_rows(c.knots);
    return n;
}

// Nine blocks from byte 512; a four-knot curve keeps slope and value slot 3 as handed over.
constexpr auto kCurveBlocks = [] {
    std::array<ka_p2p_field, curve_rows()> rows{};
    size_t n = 0;
    for (uint32_t b = 0; b < std::size(kCurves); ++b)
        n = ka_p2p_put_curve_block(rows, n, kCurves[b], 128 + KA_P2P_DPC_CURVE_WORDS * b, 4);
    return rows;
}();

// The control bits both generations place alike; bits 0-3 of word 218 and bit 0 of word 219 are each one's own.
constexpr auto kControls = ka_p2p_rows_of({
    ka_p2p_field{264, 218, 4, 4},
    ka_p2p_field{260, 218, 8, 9},
    ka_p2p_field{3164, 219, 1, 1},
    ka_p2p_field{3160, 219, 3, 1},
    ka_p2p_field{3156, 219, 4, 4},
});

constexpr auto kSection0 = ka_p2p_rows_join(kPattern, kCurveBlocks, kControls);

// ---- Param-in section 1: the channel gains and the PAF valid flags ----------------------------------------------

constexpr auto kSection1 = ka_p2p_rows_of({
    ka_p2p_field_run(780, 0, 0, 14, 32, 4, 0, 16),
    ka_p2p_field_run(3172, 16, 0, 1, 32, 4, 0, 1),
});

// ---- Param-in section 2: the defect-pixel controls, words 0-32 --------------------------------------------------

constexpr auto kSection2 = ka_p2p_rows_of({
    ka_p2p_field{3528, 0, 8, 1},
    ka_p2p_field{3400, 1, 0, 8},
    ka_p2p_field{3404, 1, 16, 8},
    ka_p2p_field{3408, 2, 0, 8},
    ka_p2p_field{3412, 3, 0, 8},
    ka_p2p_field{3416, 3, 16, 8},
    ka_p2p_field{3420, 4, 0, 4},
    ka_p2p_field_run(3424, 5, 0, 1, 16, 4, 0, 8),
    // Three small four-knot curves: 7-bit knots, signed 11-bit slopes, 9-bit values.
    ka_p2p_field_run(3500, 9, 0, 7, 4, 4, 0, 8),
    ka_p2p_field{3488, 10, 0, 11, S},
    ka_p2p_field{3492, 10, 16, 11, S},
    ka_p2p_field{3496, 11, 0, 11, S},
    ka_p2p_field{3516, 12, 0, 9},
    ka_p2p_field{3520, 12, 16, 9},
    ka_p2p_field{3524, 13, 0, 9},
    ka_p2p_field_run(3336, 14, 0, 1, 16, 4, 0, 8),
    ka_p2p_field{3532, 18, 0, 3},
    ka_p2p_field{3536, 18, 8, 2, S},
    ka_p2p_field{3540, 18, 16, 1},
    ka_p2p_field_run(3544, 19, 0, 1, 16, 4, 0, 8),
    ka_p2p_field{3608, 23, 0, 11, S},
    ka_p2p_field{3612, 23, 16, 11, S},
    ka_p2p_field{3616, 24, 0, 11, S},
    ka_p2p_field_run(3620, 25, 0, 7, 4, 4, 0, 8),
    ka_p2p_field{3636, 26, 0, 9},
    ka_p2p_field{3640, 26, 16, 9},
    ka_p2p_field{3644, 27, 0, 9},
    ka_p2p_field{3648, 28, 0, 11, S},
    ka_p2p_field{3652, 28, 16, 11, S},
    ka_p2p_field{3656, 29, 0, 11, S},
    ka_p2p_field_run(3660, 30, 0, 7, 4, 4, 0, 8),
    ka_p2p_field{3676, 31, 0, 9},
    ka_p2p_field{3680, 31, 16, 9},
    ka_p2p_field{3684, 32, 0, 9},
});

// ---- Program sections: the four PAF tables and the PAF area -----------------------------------------------------

constexpr uint32_t kColumnPhase = 268, kColumnPeriod = 396, kRowPhase = 524, kRowPeriod = 652;

// Table by table: column phase, row phase, column period, row period, 16 words each from word 1.
constexpr auto kPafGrouped = ka_p2p_rows_of({
    ka_p2p_field_run(kColumnPhase, 1, 0, 14, 32, 4, 0, 16),
    ka_p2p_field_run(kRowPhase, 17, 0, 14, 32, 4, 0, 16),
    ka_p2p_field_run(kColumnPeriod, 33, 0, 14, 32, 4, 0, 16),
    ka_p2p_field_run(kRowPeriod, 49, 0, 14, 32, 4, 0, 16),
});

// By entry pairs: word 1 + 4m + t holds entries 2m and 2m + 1 of table t.
constexpr auto kPafInterleaved = [] {
    constexpr uint32_t tables[4] = {kColumnPhase, kRowPhase, kColumnPeriod, kRowPeriod};
    std::array<ka_p2p_field, 8> rows{};
    for (uint32_t t = 0; t < 4; ++t)
    {
        rows[2 * t] = ka_p2p_field_run(tables[t], 1 + t, 0, 14, 16, 8, 0, 128);
        rows[2 * t + 1] = ka_p2p_field_run(tables[t] + 4, 1 + t, 16, 14, 16, 8, 0, 128);
    }
    return rows;
}();

constexpr auto kProgram1 = ka_p2p_rows_of({
    ka_p2p_field{3308, 0, 0, 15},
    ka_p2p_field{3324, 0, 15, 1},
    ka_p2p_field{3304, 0, 16, 15},
    ka_p2p_field{3320, 0, 31, 1},
    ka_p2p_field{3316, 1, 0, 15},
    ka_p2p_field{3332, 1, 15, 1},
    ka_p2p_field{3312, 1, 16, 15},
    ka_p2p_field{3328, 1, 31, 1},
});

// ---- GD-DPC 2.1: everything from `gd_dpc_2_1` -------------------------------------------------------------------

constexpr ka_p2p_field k21Control[] = {{0, 218, 0, 2}};
constexpr ka_p2p_field k21Enables[] = {{3688, 33, 0, 1}, {3692, 33, 1, 1}, {3696, 34, 0, 1}};
// The frame width, the same for every fragment.
constexpr auto k21Program0 = ka_p2p_rows_join(ka_p2p_rows_of({ka_p2p_field{3168, 0, 16, 13}}), kPafGrouped);

constexpr ka_p2p_record_part k21Section0[] = {{0, ka_p2p_fields_of(kSection0)}, {0, ka_p2p_fields_of(k21Control)}};
constexpr ka_p2p_record_part k21Section1[] = {{0, ka_p2p_fields_of(kSection1)}};
constexpr ka_p2p_record_part k21Section2[] = {{0, ka_p2p_fields_of(kSection2)}, {0, ka_p2p_fields_of(k21Enables)}};
constexpr ka_p2p_record_part k21Program0Parts[] = {{0, ka_p2p_fields_of(k21Program0)}};
constexpr ka_p2p_record_part k21Program1Parts[] = {{0, ka_p2p_fields_of(kProgram1)}};

constexpr ka_p2p_record_section kGdDpc21ParamIn[] = {
    ka_p2p_record_section_of(880, k21Section0),
    ka_p2p_record_section_of(68, k21Section1),
    ka_p2p_record_section_of(140, k21Section2),
};
constexpr ka_p2p_record_section kGdDpc21Program[] = {
    ka_p2p_record_section_of(260, k21Program0Parts),
    ka_p2p_record_section_of(8, k21Program1Parts),
};

// ---- GD-DPC PEXT: the same layouts from three records -----------------------------------------------------------

enum : uint8_t
{
    A, // vyr_applycorrection
    P, // vyr_disparity
    D, // dpc_2_0
};

constexpr ka_p2p_source_range kPextMap[] = {
    {4, 264, P, 0}, {268, 3164, D, -268}, {3172, 3296, D, -268}, {3300, 3332, D, -108}, {3336, 3684, D, -104},
};
static_assert(ka_p2p_rows_all_mapped(kSection0, kPextMap) && ka_p2p_rows_all_mapped(kSection1, kPextMap) &&
              ka_p2p_rows_all_mapped(kSection2, kPextMap) && ka_p2p_rows_all_mapped(kPafInterleaved, kPextMap) &&
              ka_p2p_rows_all_mapped(kProgram1, kPextMap));

constexpr auto kPextSection0D = ka_p2p_rows_mapped<kSection0, kPextMap, D, D>();
constexpr auto kPextSection0P = ka_p2p_rows_mapped<kSection0, kPextMap, P, D>();
constexpr auto kPextSection1 = ka_p2p_rows_mapped<kSection1, kPextMap, D, D>();
constexpr auto kPextSection2 = ka_p2p_rows_mapped<kSection2, kPextMap, D, D>();
constexpr auto kPextPaf = ka_p2p_rows_mapped<kPafInterleaved, kPextMap, D, D>();
constexpr auto kPextProgram1 = ka_p2p_rows_mapped<kProgram1, kPextMap, D, D>();

// Two enables and the disparity control in the low bits of word 218, the third enable in bit 0 of word 219.
constexpr ka_p2p_field kPextEnables[] = {{0, 218, 0, 1}, {4, 218, 1, 1}, {8, 219, 0, 1}};
constexpr ka_p2p_field kPextControl[] = {{0, 218, 2, 2}};
// Each fragment's own width; the decoder keeps it in a word that no encoder reads.
constexpr auto kPextProgram0 =
    ka_p2p_rows_join(ka_p2p_rows_of({ka_p2p_field_fragment(KA_P2P_FROM_FRAGMENT_WIDTH, 0, 16, 14, 2900, 0)}), kPextPaf);

constexpr ka_p2p_record_part kPextSection0Parts[] = {
    {D, ka_p2p_fields_of(kPextSection0D)},
    {P, ka_p2p_fields_of(kPextSection0P)},
    {A, ka_p2p_fields_of(kPextEnables)},
    {P, ka_p2p_fields_of(kPextControl)},
};
constexpr ka_p2p_record_part kPextSection1Parts[] = {{D, ka_p2p_fields_of(kPextSection1)}};
constexpr ka_p2p_record_part kPextSection2Parts[] = {{D, ka_p2p_fields_of(kPextSection2)}};
constexpr ka_p2p_record_part kPextProgram0Parts[] = {{D, ka_p2p_fields_of(kPextProgram0)}};
constexpr ka_p2p_record_part kPextProgram1Parts[] = {{D, ka_p2p_fields_of(kPextProgram1)}};

constexpr ka_p2p_record_section kGdDpcPextParamIn[] = {
    ka_p2p_record_section_of(880, kPextSection0Parts),
    ka_p2p_record_section_of(68, kPextSection1Parts),
    ka_p2p_record_section_of(132, kPextSection2Parts),
};
constexpr ka_p2p_record_section kGdDpcPextProgram[] = {
    ka_p2p_record_section_of(260, kPextProgram0Parts),
    ka_p2p_record_section_of(8, kPextProgram1Parts),
};

// ---- SAM: one enable bit --------------------------------------------------------------------------------------

constexpr auto kSam = ka_p2p_rows_of({ka_p2p_field{3300, 0, 0, 1}});
constexpr ka_p2p_source_range kSamMap[] = {{3300, 3300, 0, -108}};
constexpr auto kDpc2Sam = ka_p2p_rows_mapped<kSam, kSamMap, 0, 0>();

constexpr ka_p2p_record_part kSam21Parts[] = {{0, ka_p2p_fields_of(kSam)}};
constexpr ka_p2p_record_part kSam2Parts[] = {{0, ka_p2p_fields_of(kDpc2Sam)}};
constexpr ka_p2p_record_section kSam21ParamIn[] = {ka_p2p_record_section_of(4, kSam21Parts)};
constexpr ka_p2p_record_section kSam2ParamIn[] = {ka_p2p_record_section_of(4, kSam2Parts)};

// ---- PEXT: the mode and controls, 32 flags and a 6-bit value, two 16-bit program values -----------------------

constexpr auto kPextControls = ka_p2p_rows_of({
    ka_p2p_field{0, 0, 0, 2},
    ka_p2p_field{4, 0, 2, 1},
    ka_p2p_field{8, 0, 3, 1},
    ka_p2p_field{12, 0, 4, 1},
    ka_p2p_field{16, 0, 5, 1},
});
constexpr auto kPextFlags = ka_p2p_rows_of({
    ka_p2p_field_run(28, 0, 0, 1, 32, 4, 0, 1),
    ka_p2p_field{156, 1, 0, 6},
});
constexpr auto kPextValues = ka_p2p_rows_of({ka_p2p_field{20, 0, 0, 16}, ka_p2p_field{24, 0, 16, 16}});

// The input-system twin finds the same fields 3032 bytes into `dpc_2_0`.
constexpr ka_p2p_source_range kDpc2PextMap[] = {{0, 156, 0, 3032}};
constexpr auto kDpc2PextControls = ka_p2p_rows_mapped<kPextControls, kDpc2PextMap, 0, 0>();
constexpr auto kDpc2PextFlags = ka_p2p_rows_mapped<kPextFlags, kDpc2PextMap, 0, 0>();
constexpr auto kDpc2PextValues = ka_p2p_rows_mapped<kPextValues, kDpc2PextMap, 0, 0>();

constexpr ka_p2p_record_part kPext1Section0[] = {{0, ka_p2p_fields_of(kPextControls)}};
constexpr ka_p2p_record_part kPext1Section1[] = {{0, ka_p2p_fields_of(kPextFlags)}};
constexpr ka_p2p_record_part kPext1Program[] = {{0, ka_p2p_fields_of(kPextValues)}};
constexpr ka_p2p_record_part kDpc2PextSection0[] = {{0, ka_p2p_fields_of(kDpc2PextControls)}};
constexpr ka_p2p_record_part kDpc2PextSection1[] = {{0, ka_p2p_fields_of(kDpc2PextFlags)}};
constexpr ka_p2p_record_part kDpc2PextProgram[] = {{0, ka_p2p_fields_of(kDpc2PextValues)}};

constexpr ka_p2p_record_section kPext1ParamIn[] = {ka_p2p_record_section_of(4, kPext1Section0),
                                                   ka_p2p_record_section_of(8, kPext1Section1)};
constexpr ka_p2p_record_section kPext1ProgramSections[] = {ka_p2p_record_section_of(4, kPext1Program)};
constexpr ka_p2p_record_section kDpc2PextParamIn[] = {ka_p2p_record_section_of(4, kDpc2PextSection0),
                                                      ka_p2p_record_section_of(8, kDpc2PextSection1)};
constexpr ka_p2p_record_section kDpc2PextProgramSections[] = {ka_p2p_record_section_of(4, kDpc2PextProgram)};

} // namespace

constexpr ka_p2p_record_kernel ka_p2p_gd_dpc_2_1_kernel = {
    .record_count = 1,
    .slots = {kGdDpc21Slot},
    .active = KA_P2P_ACTIVE_WHEN_EQUAL,
    .active_slot = kGdDpc21Slot,
    .active_offset = 3688,
    .active_value = 1,
    .param_in = kGdDpc21ParamIn,
    .param_in_count = 3,
    .program = kGdDpc21Program,
    .program_count = 2,
};

constexpr ka_p2p_record_kernel ka_p2p_gddpc_pext_kernel = {
    .record_count = 3,
    .slots = {kApplyCorrectionSlot, kDisparitySlot, kDpc20Slot},
    .active = KA_P2P_ACTIVE_WHEN_EQUAL,
    .active_slot = kApplyCorrectionSlot,
    .active_offset = 0,
    .active_value = 1,
    .param_in = kGdDpcPextParamIn,
    .param_in_count = 3,
    .program = kGdDpcPextProgram,
    .program_count = 2,
};

constexpr ka_p2p_record_kernel ka_p2p_dpc_2_1_sam_kernel = {
    .record_count = 1,
    .slots = {kGdDpc21Slot},
    .active = KA_P2P_ACTIVE_WHEN_EQUAL,
    .active_slot = kGdDpc21Slot,
    .active_offset = 3300,
    .active_value = 1,
    .param_in = kSam21ParamIn,
    .param_in_count = 1,
};

// Its activity lives in `vyr_applycorrection`, which it does not need for its payload: without that record the
// kernel is not active.
constexpr ka_p2p_record_kernel ka_p2p_dpc_2_sam_kernel = {
    .record_count = 1,
    .slots = {kDpc20Slot},
    .active = KA_P2P_ACTIVE_WHEN_EQUAL,
    .active_slot = kApplyCorrectionSlot,
    .active_offset = 0,
    .active_value = 1,
    .param_in = kSam2ParamIn,
    .param_in_count = 1,
};

constexpr ka_p2p_record_kernel ka_p2p_pext_1_kernel = {
    .record_count = 1,
    .slots = {kPext10Slot},
    .active = KA_P2P_ACTIVE_WHEN_NOT_EQUAL,
    .active_slot = kPext10Slot,
    .active_offset = 0,
    .active_value = 0,
    .param_in = kPext1ParamIn,
    .param_in_count = 2,
    .program = kPext1ProgramSections,
    .program_count = 1,
};

constexpr ka_p2p_record_kernel ka_p2p_dpc_2_pext_kernel = {
    .record_count = 1,
    .slots = {kDpc20Slot},
    .param_in = kDpc2PextParamIn,
    .param_in_count = 2,
    .program = kDpc2PextProgramSections,
    .program_count = 1,
};

KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_gd_dpc_2_1_ops, ka_p2p_gd_dpc_2_1_kernel, ka_p2p_gd_dpc_2_1_has_params,
                                ka_p2p_gd_dpc_2_1_is_enabled, ka_p2p_gd_dpc_2_1_param_in_encode,
                                ka_p2p_gd_dpc_2_1_param_in_decode, ka_p2p_gd_dpc_2_1_program_encode,
                                ka_p2p_gd_dpc_2_1_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_gddpc_pext_ops, ka_p2p_gddpc_pext_kernel, ka_p2p_gddpc_pext_has_params,
                                ka_p2p_gddpc_pext_is_enabled, ka_p2p_gddpc_pext_param_in_encode,
                                ka_p2p_gddpc_pext_param_in_decode, ka_p2p_gddpc_pext_program_encode,
                                ka_p2p_gddpc_pext_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_dpc_2_1_sam_ops, ka_p2p_dpc_2_1_sam_kernel, ka_p2p_dpc_2_1_sam_has_params,
                                ka_p2p_dpc_2_1_sam_is_enabled, ka_p2p_dpc_2_1_sam_param_in_encode,
                                ka_p2p_dpc_2_1_sam_param_in_decode, ka_p2p_dpc_2_1_sam_program_encode,
                                ka_p2p_dpc_2_1_sam_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_dpc_2_sam_ops, ka_p2p_dpc_2_sam_kernel, ka_p2p_dpc_2_sam_has_params,
                                ka_p2p_dpc_2_sam_is_enabled, ka_p2p_dpc_2_sam_param_in_encode,
                                ka_p2p_dpc_2_sam_param_in_decode, ka_p2p_dpc_2_sam_program_encode,
                                ka_p2p_dpc_2_sam_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_pext_1_ops, ka_p2p_pext_1_kernel, ka_p2p_pext_1_has_params,
                                ka_p2p_pext_1_is_enabled, ka_p2p_pext_1_param_in_encode, ka_p2p_pext_1_param_in_decode,
                                ka_p2p_pext_1_program_encode, ka_p2p_pext_1_program_decode)
KA_P2P_DEFINE_RECORD_KERNEL_OPS(ka_p2p_dpc_2_pext_ops, ka_p2p_dpc_2_pext_kernel, ka_p2p_dpc_2_pext_has_params,
                                ka_p2p_dpc_2_pext_is_enabled, ka_p2p_dpc_2_pext_param_in_encode,
                                ka_p2p_dpc_2_pext_param_in_decode, ka_p2p_dpc_2_pext_program_encode,
                                ka_p2p_dpc_2_pext_program_decode)
