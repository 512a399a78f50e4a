// XNR4_2 video DSS (kernel 73, slot 53): four sections of u16 entries, each the low half of one parameter word
// (word i at byte 4i), and a program word with a frame position in the fragment's coordinates. A 137-entry table
// goes out in sections 0 and 2, a 231-entry block in sections 1 and 3.
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p/kernels/ka_p2p_field_rows.h"

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;
// Width of one entry in bits. Row moves are counted in bits, so a move by n entries is n * kEntry:
// four entries are 64 bits, or two section words.
constexpr int64_t kEntry = 16;
constexpr ka_p2p_kernel_id kId = KA_P2P_PSYS_KERNEL_ID_XNR4_2_VIDEO_DSS;

// Rows take byte offsets into the parameter record, while the tables here think in 32-bit words,
// so w(138) is byte 552. The entry number that follows it in a run counts u16 places in the
// section and is not scaled.
constexpr uint32_t w(uint32_t word)
{
    return 4 * word;
}

// The runs fill entries 0 to 136 without a hole: entry 0, 128 entries up to 128, five signed ones
// up to 133, then one each. Their order is that of the section, so word 138 comes before word 131.
// Numbering starts at 0 because each user adds its own start: section 0 moves the rows by four
// entries, section 2 takes them as they stand.
constexpr auto kTable = ka_p2p_rows_of({
    ka_p2p_u16_run{w(138), 0},
    ka_p2p_u16_run{w(139), 1, 128},
    ka_p2p_u16_run{w(131), 129, 5, S},
    ka_p2p_u16_run{w(331), 134},
    ka_p2p_u16_run{w(332), 135},
    ka_p2p_u16_run{w(381), 136},
});

// Entries 0-31 and 32-63 are two groups of one shape; 13-18 and 45-51 are zero whatever the record holds.
constexpr auto kBlock = ka_p2p_rows_join(ka_p2p_rows_of({
                                             ka_p2p_u16_run{w(2), 0, 5},
                                             ka_p2p_u16_run{w(12), 5, 4},
                                             ka_p2p_u16_run{w(127), 9, 2},
                                             ka_p2p_u16_run{w(382), 11},
                                             ka_p2p_u16_run{w(383), 12, 1, S},
                                             ka_p2p_u16_run{w(485), 19},
                                             ka_p2p_u16_run{w(7), 32, 5},
                                             ka_p2p_u16_run{w(16), 37, 4},
                                             ka_p2p_u16_run{w(129), 41, 2},
                                             ka_p2p_u16_run{w(384), 43, 2, S},
                                             ka_p2p_u16_run{w(267), 64, 64},
                                             ka_p2p_u16_run{w(333), 128, 16},
                                             ka_p2p_u16_run{w(349), 160, 16, S},
                                             ka_p2p_u16_run{w(365), 192, 16},
                                             ka_p2p_u16_run{w(120), 224, 7},
                                         }),
                                         ka_p2p_rows_of({
                                             ka_p2p_field_constant(6, 16, 16, 0),
                                             ka_p2p_field_constant(7, 0, 32, 0),
                                             ka_p2p_field_constant(8, 0, 32, 0),
                                             ka_p2p_field_constant(9, 0, 16, 0),
                                             ka_p2p_field_constant(22, 16, 16, 0),
                                             ka_p2p_field_constant(23, 0, 32, 0),
                                             ka_p2p_field_constant(24, 0, 32, 0),
                                             ka_p2p_field_constant(25, 0, 32, 0),
                                         }));

// Words 0, 1, 20 and 21 lead, and the table then takes entries 4 to 140. That makes 141 entries,
// or 282 bytes.
constexpr auto kSection0 = ka_p2p_rows_join(ka_p2p_rows_of({
                                                ka_p2p_u16_run{w(0), 0, 2},
                                                ka_p2p_u16_run{w(20), 2, 2},
                                            }),
                                            ka_p2p_rows_moved(kTable, 4 * kEntry));

// The two runs of 49 start at 0 and 64, so entries 49 to 63 and 113 to 127 have no row. The block
// follows at entry 128, an even number, which keeps its 32-bit zero constants on whole words: the
// one at block word 7 lands on word 71. The last entry is 128 + 230 = 358.
constexpr auto kSection1 = ka_p2p_rows_join(ka_p2p_rows_of({
                                                ka_p2p_u16_run{w(22), 0, 49},
                                                ka_p2p_u16_run{w(71), 64, 49},
                                            }),
                                            ka_p2p_rows_moved(kBlock, 128 * kEntry));

// Entry 137 is a gap of the firmware's layout.
constexpr auto kSection2 = ka_p2p_rows_join(kTable, ka_p2p_rows_of({
                                                        ka_p2p_u16_run{w(386), 138},
                                                        ka_p2p_u16_run{w(387), 139},
                                                        ka_p2p_u16_run{w(484), 140},
                                                        ka_p2p_u16_run{w(486), 141, 2, S},
                                                    }));

// The block ends at entry 230 and the next run starts at 256, so entries 231 to 255 have no row.
// Words 388 to 483 follow in record order, with the middle 32 signed, up to entry 351.
constexpr auto kSection3 = ka_p2p_rows_join(kBlock, ka_p2p_rows_of({
                                                        ka_p2p_u16_run{w(388), 256, 32},
                                                        ka_p2p_u16_run{w(420), 288, 32, S},
                                                        ka_p2p_u16_run{w(452), 320, 32},
                                                    }));

// The x value takes the low half and the y value the high half. Both depend on the fragment as
// well as the record: a record x of 100 in a fragment that starts at 64 gives 36.
constexpr ka_p2p_field kProgram[] = {
    ka_p2p_field_relative(KA_P2P_FROM_PAYLOAD_MINUS_X, w(136), 0, 0),
    ka_p2p_field_relative(KA_P2P_FROM_PAYLOAD_MINUS_Y, w(137), 0, 16),
};

} // namespace

// Each run names its first and last word, both included, and the runs cover words 0 to 487 without
// a gap or an overlap. The ranges of the words that become entries all fit in 16 bits; a wider
// range would let a value pass here and lose its upper bits when only the low half is written.
const ka_p2p_field ka_p2p_xnr4_2_video_dss_checks[] = {
    ka_p2p_field_check_run(w(0), w(1), 0, 1),
    ka_p2p_field_check_run(w(2), w(130), 0, 32767),
    ka_p2p_field_check_run(w(131), w(135), -2047, 2048),
    ka_p2p_field_check_run(w(136), w(137), -16384, 16384),
    ka_p2p_field_check_run(w(138), w(138), 0, 23),
    ka_p2p_field_check_run(w(139), w(266), 0, 32767),
    ka_p2p_field_check_run(w(267), w(330), 0, 256),
    ka_p2p_field_check_run(w(331), w(331), 0, 15),
    ka_p2p_field_check_run(w(332), w(332), 0, 31),
    ka_p2p_field_check_run(w(333), w(348), 0, 32767),
    ka_p2p_field_check_run(w(349), w(364), -32767, 32767),
    ka_p2p_field_check_run(w(365), w(382), 0, 32767),
    ka_p2p_field_check_run(w(383), w(385), -32767, 32767),
    ka_p2p_field_check_run(w(386), w(386), 0, 15),
    ka_p2p_field_check_run(w(387), w(387), 0, 31),
    ka_p2p_field_check_run(w(388), w(419), 0, 32767),
    ka_p2p_field_check_run(w(420), w(451), -32767, 32767),
    ka_p2p_field_check_run(w(452), w(487), 0, 32767),
};

// Each size is written by hand as two bytes times the entry count, not derived from the rows.
// Section 2 ends at entry 142, so 143 * 2 = 286; a row added at the end needs the size raised with
// it.
const ka_p2p_section_layout ka_p2p_xnr4_2_video_dss_sections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 282, ka_p2p_fields_of(kSection0)},
    {KA_P2P_SECTION_PARAM_IN, 1, 718, ka_p2p_fields_of(kSection1)},
    {KA_P2P_SECTION_PARAM_IN, 2, 286, ka_p2p_fields_of(kSection2)},
    {KA_P2P_SECTION_PARAM_IN, 3, 704, ka_p2p_fields_of(kSection3)},
    {KA_P2P_SECTION_PROGRAM, 0, 4, ka_p2p_fields_of(kProgram)},
};

KA_P2P_DEFINE_PARAM_IN_OPS(ka_p2p_xnr4_2_video_dss_param_in_encode, ka_p2p_xnr4_2_video_dss_param_in_decode, kId)
KA_P2P_DEFINE_PROGRAM_OPS(ka_p2p_xnr4_2_video_dss_program_encode, ka_p2p_xnr4_2_video_dss_program_decode, kId)
KA_P2P_DEFINE_CHECK(ka_p2p_xnr4_2_video_dss_check_params, kId)

// ---- The routines that write the shared entry runs at a start entry ----------------------------------------

ka_err ka_p2p_xnr4_2_video_dss_encode_table(const uint8_t *payload, void *destination, uint32_t start_entry)
{
    // The unmoved rows go in and start_entry does the shift; a start of 4 gives the table's place
    // in section 0. Only the payload's size is passed on, so the caller must provide room for
    // start_entry + 137 entries of two bytes.
    return ka_p2p_fields_encode_at({kTable.data(), static_cast<uint32_t>(kTable.size())}, payload,
                                   ka_p2p_slot_payload_size(53), destination, start_entry);
}

// Reverse of encode_table. The rows name words 131 to 135, 138 to 266, 331, 332 and 381; the rest
// of the record has no row in this table.
ka_err ka_p2p_xnr4_2_video_dss_decode_table(const void *source, uint32_t start_entry, uint8_t *payload)
{
    return ka_p2p_fields_decode_at({kTable.data(), static_cast<uint32_t>(kTable.size())}, source, start_entry, payload,
                                   ka_p2p_slot_payload_size(53));
}

ka_err ka_p2p_xnr4_2_video_dss_encode_block(const uint8_t *payload, void *destination, uint32_t start_entry)
{
    // The zero constants belong to the rows, so entries 13 to 18 and 45 to 51 after the start are
    // written as well. An even start keeps those constants on word boundaries, and the room needed
    // is start_entry + 231 entries.
    return ka_p2p_fields_encode_at({kBlock.data(), static_cast<uint32_t>(kBlock.size())}, payload,
                                   ka_p2p_slot_payload_size(53), destination, start_entry);
}

ka_err ka_p2p_xnr4_2_video_dss_decode_block(const void *source, uint32_t start_entry, uint8_t *payload)
{
    // The zero constants name no payload word, so on the way back those entries have no place in
    // the record.
    return ka_p2p_fields_decode_at({kBlock.data(), static_cast<uint32_t>(kBlock.size())}, source, start_entry, payload,
                                   ka_p2p_slot_payload_size(53));
}
