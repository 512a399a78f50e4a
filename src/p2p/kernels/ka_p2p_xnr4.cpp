// XNR4 still (kernel 57, slot 36) and video (kernel 58, slot 37): one body, the video record being the first 1,528
// bytes of the still one. Param-in sections are u16 entries, each the low half of one parameter word; a common
// block goes out in section 0 and again in still section 2, a shared tables part in section 1 and again in still
// section 3. The program word gives a frame position in the fragment's coordinates.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;
constexpr int64_t kEntry = 16;

// Entries 4-140 of section 0 and 0-136 of still section 2.
constexpr auto kBlock = ka_p2p_rows_of({
    ka_p2p_u16_run{552, 0, 129},
    ka_p2p_u16_run{524, 129, 5, S},
    ka_p2p_u16_run{1324, 134, 2},
    ka_p2p_u16_run{1524, 136},
});

// Entries 128-358 of section 1 and 0-230 of still section 3, here from entry 0.
constexpr auto kTablesVideo = ka_p2p_rows_of({
    ka_p2p_u16_run{8, 0, 5},
    ka_p2p_u16_run{48, 5, 4},
    ka_p2p_u16_run{508, 9, 2},
    ka_p2p_u16_run{28, 32, 5},
    ka_p2p_u16_run{64, 37, 4},
    ka_p2p_u16_run{516, 41, 2, S},
    ka_p2p_u16_run{1068, 64, 64},
    ka_p2p_u16_run{1332, 128, 16},
    ka_p2p_u16_run{1396, 160, 16, S},
    ka_p2p_u16_run{1460, 192, 16},
    ka_p2p_u16_run{480, 224, 7},
});

constexpr auto kTablesStill = ka_p2p_rows_join(kTablesVideo, ka_p2p_rows_of({
                                                                 ka_p2p_u16_run{1780, 11},
                                                                 ka_p2p_u16_run{1784, 12, 1, S},
                                                                 ka_p2p_u16_run{1532, 13, 3},
                                                                 ka_p2p_u16_run{1556, 16, 3},
                                                                 ka_p2p_u16_run{2460, 19},
                                                                 ka_p2p_u16_run{1788, 43, 2, S},
                                                                 ka_p2p_u16_run{1544, 45, 3},
                                                                 ka_p2p_u16_run{1568, 48, 3},
                                                                 ka_p2p_u16_run{2464, 51},
                                                             }));

constexpr auto kSection0 = ka_p2p_rows_join(ka_p2p_rows_of({
                                                ka_p2p_u16_run{0, 0, 2},
                                                ka_p2p_u16_run{80, 2, 2},
                                            }),
                                            ka_p2p_rows_moved(kBlock, 4 * kEntry));

constexpr auto kSection1Head = ka_p2p_rows_of({
    ka_p2p_u16_run{88, 0, 49},
    ka_p2p_u16_run{284, 64, 49},
});

constexpr auto kSection1Video = ka_p2p_rows_join(kSection1Head, ka_p2p_rows_moved(kTablesVideo, 128 * kEntry));
constexpr auto kSection1Still = ka_p2p_rows_join(kSection1Head, ka_p2p_rows_moved(kTablesStill, 128 * kEntry));

// Entry 137 is a gap of the firmware's layout.
constexpr auto kSection2 = ka_p2p_rows_join(kBlock, ka_p2p_rows_of({
                                                        ka_p2p_u16_run{1528, 138},
                                                        ka_p2p_u16_run{1776, 139},
                                                        ka_p2p_u16_run{1796, 140, 2},
                                                        ka_p2p_u16_run{2188, 142, 2},
                                                        ka_p2p_u16_run{2452, 144, 2},
                                                        ka_p2p_u16_run{2468, 146, 1, S},
                                                    }));

constexpr auto kSection3 = ka_p2p_rows_join(kTablesStill, ka_p2p_rows_of({
                                                              ka_p2p_u16_run{1580, 256, 49},
                                                              ka_p2p_u16_run{1804, 320, 32},
                                                              ka_p2p_u16_run{1932, 352, 32, S},
                                                              ka_p2p_u16_run{2060, 384, 32},
                                                              ka_p2p_u16_run{2196, 416, 64},
                                                          }));

constexpr ka_p2p_field kProgram[] = {
    ka_p2p_field_relative(KA_P2P_FROM_PAYLOAD_MINUS_X, 544, 0, 0),
    ka_p2p_field_relative(KA_P2P_FROM_PAYLOAD_MINUS_Y, 548, 0, 16),
};

} // namespace

// The video check is the first 13 rows, the words of the video record.
const ka_p2p_field ka_p2p_xnr4_checks[] = {
    ka_p2p_field_check_run(0, 4, 0, 1),
    ka_p2p_field_check_run(8, 512, 0, 32767),
    ka_p2p_field_check_run(516, 520, -32767, 32767),
    ka_p2p_field_check_run(524, 540, -2047, 2048),
    ka_p2p_field_check_run(544, 548, -16384, 16384),
    ka_p2p_field_check_run(552, 552, 0, 23),
    ka_p2p_field_check_run(556, 1064, 0, 32767),
    ka_p2p_field_check_run(1068, 1320, 0, 256),
    ka_p2p_field_check_run(1324, 1324, 0, 15),
    ka_p2p_field_check_run(1328, 1328, 0, 31),
    ka_p2p_field_check_run(1332, 1392, 0, 32767),
    ka_p2p_field_check_run(1396, 1456, -32767, 32767),
    ka_p2p_field_check_run(1460, 1524, 0, 32767),
    ka_p2p_field_check_run(1528, 1528, 0, 1),
    ka_p2p_field_check_run(1532, 1780, 0, 32767),
    ka_p2p_field_check_run(1784, 1792, -32767, 32767),
    ka_p2p_field_check_run(1796, 1796, 0, 15),
    ka_p2p_field_check_run(1800, 1800, 0, 31),
    ka_p2p_field_check_run(1804, 1928, 0, 32767),
    ka_p2p_field_check_run(1932, 2056, -32767, 32767),
    ka_p2p_field_check_run(2060, 2188, 0, 32767),
    ka_p2p_field_check_run(2192, 2192, 0, 15),
    ka_p2p_field_check_run(2196, 2468, 0, 32767),
};

const ka_p2p_section_layout ka_p2p_xnr4_still_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 282, ka_p2p_fields_of(kSection0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 718, ka_p2p_fields_of(kSection1Still)},
    {KA_P2P_SECTION_PARAM_IN, 2, 294, ka_p2p_fields_of(kSection2)},
    {KA_P2P_SECTION_PARAM_IN, 3, 960, ka_p2p_fields_of(kSection3)},
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kProgram)},
};

const ka_p2p_section_layout ka_p2p_xnr4_video_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 282, ka_p2p_fields_of(kSection0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 718, ka_p2p_fields_of(kSection1Video)},
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kProgram)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_xnr4_still_param_in_encode, ka_p2p_xnr4_still_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_XNR4_STILL)
KA_P2P_DEFINE_PROGRAM_OPS(ka_p2p_xnr4_still_program_encode, ka_p2p_xnr4_still_program_decode,
                          KA_P2P_PSYS_KERNEL_ID_XNR4_STILL)
KA_P2P_DEFINE_CHECK(ka_p2p_xnr4_still_check_params, KA_P2P_PSYS_KERNEL_ID_XNR4_STILL)
KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_xnr4_video_param_in_encode, ka_p2p_xnr4_video_param_in_decode,
                           KA_P2P_PSYS_KERNEL_ID_XNR4_VIDEO)
KA_P2P_DEFINE_PROGRAM_OPS(ka_p2p_xnr4_video_program_encode, ka_p2p_xnr4_video_program_decode,
                          KA_P2P_PSYS_KERNEL_ID_XNR4_VIDEO)
KA_P2P_DEFINE_CHECK(ka_p2p_xnr4_video_check_params, KA_P2P_PSYS_KERNEL_ID_XNR4_VIDEO)

// ---- The routines that write the shared entry runs at a start entry ----------------------------------------

ka_err ka_p2p_xnr4_still_encode_block(const uint8_t *payload, void *destination, uint32_t start_entry)
{
    return ka_p2p_fields_encode_at({kBlock.data(), static_cast<uint32_t>(kBlock.size())}, payload,
                                   ka_p2p_slot_payload_size(36), destination, start_entry);
}

ka_err ka_p2p_xnr4_still_decode_block(const void *source, uint32_t start_entry, uint8_t *payload)
{
    return ka_p2p_fields_decode_at({kBlock.data(), static_cast<uint32_t>(kBlock.size())}, source, start_entry, payload,
                                   ka_p2p_slot_payload_size(36));
}

ka_err ka_p2p_xnr4_still_encode_tables(const uint8_t *payload, void *destination, uint32_t start_entry)
{
    return ka_p2p_fields_encode_at({kTablesStill.data(), static_cast<uint32_t>(kTablesStill.size())}, payload,
                                   ka_p2p_slot_payload_size(36), destination, start_entry);
}

ka_err ka_p2p_xnr4_still_decode_tables(const void *source, uint32_t start_entry, uint8_t *payload)
{
    return ka_p2p_fields_decode_at({kTablesStill.data(), static_cast<uint32_t>(kTablesStill.size())}, source,
                                   start_entry, payload, ka_p2p_slot_payload_size(36));
}

ka_err ka_p2p_xnr4_video_encode_block(const uint8_t *payload, void *destination, uint32_t start_entry)
{
    return ka_p2p_fields_encode_at({kBlock.data(), static_cast<uint32_t>(kBlock.size())}, payload,
                                   ka_p2p_slot_payload_size(37), destination, start_entry);
}

ka_err ka_p2p_xnr4_video_decode_block(const void *source, uint32_t start_entry, uint8_t *payload)
{
    return ka_p2p_fields_decode_at({kBlock.data(), static_cast<uint32_t>(kBlock.size())}, source, start_entry, payload,
                                   ka_p2p_slot_payload_size(37));
}

ka_err ka_p2p_xnr4_video_encode_tables(const uint8_t *payload, void *destination, uint32_t start_entry)
{
    return ka_p2p_fields_encode_at({kTablesVideo.data(), static_cast<uint32_t>(kTablesVideo.size())}, payload,
                                   ka_p2p_slot_payload_size(37), destination, start_entry);
}

ka_err ka_p2p_xnr4_video_decode_tables(const void *source, uint32_t start_entry, uint8_t *payload)
{
    return ka_p2p_fields_decode_at({kTablesVideo.data(), static_cast<uint32_t>(kTablesVideo.size())}, source,
                                   start_entry, payload, ka_p2p_slot_payload_size(37));
}
