// TNR5.3 (kernel 191, slot 119) and TNR5.3.1 (192, slot 120), over records of one layout: a section of radial,
// content and blending controls and a section of lookup tables, bytes and 16-bit values. 5.3.1 sends each of the
// two layouts twice (sections 0 and 2, 1 and 3).
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;

constexpr ka_p2p_unit_run kControlRuns[] = {
    {0, 2, 2, 16, S, 2564},  // radial centre offsets
    {4, 128, 1, 8, 0, 2048}, // radial table
    {132, 1, 1, 8, 0, 2560}, // radial shift
    {133, 4, 1, 8, 0, 2572}, // content limit and shifts
    {137, 1, 1, 8, S, 5148}, //
    {138, 4, 1, 8, 0, 5152}, //
    {142, 2, 1, 8, S, 5168}, //
    {144, 1, 1, 8, 0, 5312}, // blending weight
    {145, 1, 1, 8, 0, 5316}, // spatial-noise blending weight
    {146, 1, 1, 8, S, 5308}, // spatial-noise shift
    {147, 1, 1, 8, 0, 5304}, //
    {148, 2, 1, 8, S, 5320}, // global motion vector
};

// The distance-weight table goes out before the similarity table, unlike in the record.
constexpr ka_p2p_unit_run kTableRuns[] = {
    {0, 256, 1, 8, 0, 0},       // luma noise
    {256, 256, 1, 8, 0, 1024},  // chroma noise
    {512, 128, 1, 8, 0, 3612},  // distance weights
    {640, 256, 1, 8, 0, 2588},  // similarity
    {896, 256, 1, 8, 0, 4124},  // motion similarity
    {1152, 7, 2, 16, 0, 5176},  // spatial-noise range
    {1216, 25, 2, 16, 0, 5204}, // spatial-noise spatial weights
};

constexpr auto kControls = ka_p2p_rows_of(kControlRuns);
constexpr auto kTables = ka_p2p_rows_of(kTableRuns);

constexpr ka_p2p_section_layout section(uint8_t index, const ka_p2p_field_table &fields, uint32_t size)
{
    return {KA_P2P_SECTION_PARAM_IN, index, size, fields};
}

constexpr uint32_t kControlBytes = 150, kTableBytes = 1266;

// The ranges a valid record keeps its words in; 5.3.1 limits the radial shift (row 1) further.
constexpr auto kChecks = ka_p2p_rows_of({
    ka_p2p_field_check_run(0, 2556, 0, 255), // noise and radial tables
    ka_p2p_field_check_run(2560, 2560, 0, 12),
    ka_p2p_field_check_run(2564, 2568, -511, 511),
    ka_p2p_field_check_run(2572, 2572, 0, 255),
    ka_p2p_field_check_run(2576, 2576, 10, 20),
    ka_p2p_field_check_run(2580, 2584, 0, 8),
    ka_p2p_field_check_run(2588, 4120, 0, 255), // similarity and distance weights
    ka_p2p_field_check_run(4124, 5144, 0, 128),
    ka_p2p_field_check_run(5148, 5148, -8, 8),
    ka_p2p_field_check_run(5152, 5164, 0, 255),
    ka_p2p_field_check_run(5168, 5172, -8, 8),
    ka_p2p_field_check_run(5176, 5200, 0, 65535),
    ka_p2p_field_check_run(5204, 5300, 0, 127),
    ka_p2p_field_check_run(5304, 5304, 0, 8),
    ka_p2p_field_check_run(5308, 5308, -8, 8),
    ka_p2p_field_check_run(5312, 5312, -1, 255),
    ka_p2p_field_check_run(5316, 5316, 0, 128),
    ka_p2p_field_check_run(5320, 5324, -128, 127),
});
constexpr auto kChecks531 = [] {
    auto rows = kChecks;
    rows[1].max = 8;
    return rows;
}();

} // namespace

const ka_p2p_section_layout ka_p2p_tnr5_3_sections[] = {
    section(0, ka_p2p_fields_of(kControls), kControlBytes),
    section(1, ka_p2p_fields_of(kTables), kTableBytes),
};

const ka_p2p_section_layout ka_p2p_tnr5_3_1_sections[] = {
    ka_p2p_tnr5_3_sections[0],
    ka_p2p_tnr5_3_sections[1],
    section(2, ka_p2p_fields_of(kControls), kControlBytes),
    section(3, ka_p2p_fields_of(kTables), kTableBytes),
};

ka_err ka_p2p_tnr5_3_check_params(const uint8_t *payload)
{
    return ka_p2p_fields_check(ka_p2p_fields_of(kChecks), payload, ka_p2p_slot_payload_size(119));
}

ka_err ka_p2p_tnr5_3_1_check_params(const uint8_t *payload)
{
    return ka_p2p_fields_check(ka_p2p_fields_of(kChecks531), payload, ka_p2p_slot_payload_size(120));
}

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_tnr5_3_param_in_encode, ka_p2p_tnr5_3_param_in_decode, KA_P2P_PSYS_KERNEL_ID_TNR5_3)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_tnr5_3_1_param_in_encode, ka_p2p_tnr5_3_1_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_TNR5_3_1)
