// Linearisation to HDR (kernel 269, slot 169) and DRC 2 (272, slot 172): table-heavy records sent as rows of 32
// u16 slots. Linearisation splits each 30-bit curve entry into a row of low halves and, four rows on, a row of
// high halves; DRC 2 sends fifteen scalars and six tables of 16-bit values.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

// Curves 0-3 follow the control word; curves 4-7 follow the three segment tables A-C.
constexpr uint32_t curve_at(uint32_t c)
{
    return c < 4 ? 4 + 512 * c : 2244 + 512 * (c - 4);
}

constexpr auto kLinearisationRuns = [] {
    std::array<ka_p2p_row_run, 20> runs{{
        {2052, 0, 0, 7},
        {2116, 1, 0, 7},
        {2180, 2, 0, 7},
        {4292, 3, 0, 7},
    }};
    for (uint32_t c = 0; c < 8; ++c)
    {
        const uint16_t row = static_cast<uint16_t>(4 + 8 * c);
        runs[4 + 2 * c] = {curve_at(c), row, 0, 128};
        runs[5 + 2 * c] = {curve_at(c), static_cast<uint16_t>(row + 4), 0, 128, 16, 0, 4, 16};
    }
    return runs;
}();

constexpr ka_p2p_field kLinearisationControl[] = {ka_p2p_field_u16(0, 0)};
constexpr auto kLinearisationTables = ka_p2p_row_table<kLinearisationRuns>();

// Bytes 30-31 of the scalar section are always 0.
constexpr ka_p2p_field kDrc2Scalars[] = {
    ka_p2p_field_u16_run(0, 0, 2), ka_p2p_field_u16_run(392, 2, 3),   ka_p2p_field_u16_run(1172, 5, 2),
    ka_p2p_field_u16(1188, 7),     ka_p2p_field_u16(1192, 8, S),      ka_p2p_field_u16_run(1196, 9, 2),
    ka_p2p_field_u16(1204, 11, S), ka_p2p_field_u16_run(1208, 12, 3), ka_p2p_field_constant(7, 16, 16, 0),
};

constexpr ka_p2p_row_run kDrc2Runs[] = {
    {8, 0, 0, 32, 16, S},   {136, 1, 0, 32},        {264, 2, 0, 32},
    {404, 3, 0, 64, 16, S}, {660, 5, 0, 64, 16, S}, {916, 7, 0, 64, 16, S},
};
constexpr auto kDrc2Tables = ka_p2p_row_table<kDrc2Runs>();

// The ranges a valid record keeps its words in.
constexpr auto kLinearisationChecks = ka_p2p_rows_of({
    ka_p2p_field_check_run(4, 2048, 0, (1 << 30) - 1),
    ka_p2p_field_check_run(2052, 2076, 0, 32767),
    ka_p2p_field_check_run(2116, 2140, 0, 128),
    ka_p2p_field_check_run(2180, 2204, 0, 15),
    ka_p2p_field_check_run(2244, 4288, 0, (1 << 30) - 1),
    ka_p2p_field_check_run(4292, 4316, 0, 30),
});

constexpr auto kDrc2Checks = ka_p2p_rows_of({
    ka_p2p_field_check_run(0, 0, 0, 1),
    ka_p2p_field_check_run(4, 4, 0, 15),
    ka_p2p_field_check_run(8, 132, -32768, 32767),
    ka_p2p_field_check_run(136, 388, 0, 32767),
    ka_p2p_field_check_run(392, 392, 0, 32767),
    ka_p2p_field_check_run(396, 400, 0, 15),
    ka_p2p_field_check_run(404, 1168, -32768, 32767),
    ka_p2p_field_check_run(1172, 1172, 0, 32767),
    ka_p2p_field_check_run(1176, 1176, 0, 15),
    ka_p2p_field_check_run(1188, 1188, 0, 32767),
    ka_p2p_field_check_run(1192, 1192, -32768, 0),
    ka_p2p_field_check_run(1196, 1200, 0, 32767),
    ka_p2p_field_check_run(1204, 1204, -32768, 0),
    ka_p2p_field_check_run(1208, 1208, 0, 32767),
    ka_p2p_field_check_run(1212, 1212, 0, 1),
    ka_p2p_field_check_run(1216, 1216, 512, 2048),
});

} // namespace

ka_err ka_p2p_linearization2hdr_check_params(const uint8_t *payload)
{
    return ka_p2p_fields_check(ka_p2p_fields_of(kLinearisationChecks), payload, ka_p2p_slot_payload_size(169));
}

ka_err ka_p2p_drc_2_check_params(const uint8_t *payload)
{
    return ka_p2p_fields_check(ka_p2p_fields_of(kDrc2Checks), payload, ka_p2p_slot_payload_size(172));
}

const ka_p2p_section_layout ka_p2p_linearization2hdr_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 2, ka_p2p_fields_of(kLinearisationControl)},
    {KA_P2P_SECTION_PARAM_IN, 1, 4352, ka_p2p_fields_of(kLinearisationTables)},
};

const ka_p2p_section_layout ka_p2p_drc_2_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 32, ka_p2p_fields_of(kDrc2Scalars)},
    {KA_P2P_SECTION_PARAM_IN, 1, 576, ka_p2p_fields_of(kDrc2Tables)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_linearization2hdr_param_in_encode, ka_p2p_linearization2hdr_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_LINEARIZATION2HDR)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_drc_2_param_in_encode, ka_p2p_drc_2_param_in_decode, KA_P2P_PSYS_KERNEL_ID_DRC_2)
