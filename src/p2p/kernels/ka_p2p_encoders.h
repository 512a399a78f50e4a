// The table kernels' layouts and their named operations. Each operation is a thin function over the engine's
// entry of its kind (ka_p2p_kernels.h): the dispatchers reach the same layouts by kernel id.
#pragma once

#include "p2p/kernels/ka_p2p_kernels.h"

#include <array>
#include <cstddef>

// ---- Layouts, one array per kernel or family (the bounds keep the module rows and the definitions in step) ---

extern const ka_p2p_section_layout ka_p2p_wba_sections[2];
// Constants at namespace scope have internal linkage by default in C++, so the extern is what lets
// these tables have one shared definition. The defining source needs this declaration in view, or
// its table stays local and other sources fail to link. A definition with a different bound, such
// as [2] against this [3], is rejected by the compiler. One that keeps [3] but lists two rows
// still compiles, and the third row is silently filled with its type's defaults.
extern const ka_p2p_section_layout ka_p2p_demosaic_sections[3];
extern const ka_p2p_section_layout ka_p2p_gtc_csc_cds_sections[2];
// Section indexes count from zero, so [3] means sections 0 to 2. Index 2 is the one that
// ka_p2p_gtc_gtm_encode_luts and ka_p2p_gtc_gtm_decode_luts are listed for near the end of this
// header. Reordering the rows in the definition would therefore point those two named routines at
// another section.
extern const ka_p2p_section_layout ka_p2p_gtc_gtm_sections[3];
// A kernel with one section still gets an array of one, not a plain object. A pointer with a count
// then describes it like its larger neighbours, and std::size gives 1.
extern const ka_p2p_section_layout ka_p2p_yuv1_splitter_sections[1];
extern const ka_p2p_section_layout ka_p2p_yuv1_yds_sections[1];
extern const ka_p2p_section_layout ka_p2p_yuv1_tcc_sections[1];
extern const ka_p2p_section_layout ka_p2p_rynr_splitter_sections[1];
extern const ka_p2p_section_layout ka_p2p_rynr_collector_sections[1];
// This table and ka_p2p_acm_sections have the same type and the same bound of two, and their names
// differ by one part. Putting one in the place of the other compiles without a warning, so the
// name has to be compared by eye whenever a row refers to either.
extern const ka_p2p_section_layout ka_p2p_acm_ccm_sections[2];
extern const ka_p2p_section_layout ka_p2p_acm_sections[2];
extern const ka_p2p_section_layout ka_p2p_exy_sections[1];
// Check tables hold fields, not section layouts, so their length is independent of the section
// count. The padder has two sections and one checked field, while the DOL parser has one section
// and two checked fields. Adding a section doesn't by itself call for a new check row, and the
// reverse also holds.
extern const ka_p2p_field ka_p2p_exy_checks[1];
extern const ka_p2p_section_layout ka_p2p_hdr_pwldecomp_1_sections[2];
extern const ka_p2p_section_layout ka_p2p_hdr_blc_1_sections[1];
extern const ka_p2p_section_layout ka_p2p_hdr_wb_1_sections[1];
extern const ka_p2p_section_layout ka_p2p_hdr_sqrtcomp_2_sections[1];
// Section 1 of this table is the one ka_p2p_hdr_sqrtcomp_3_encode_tables is listed for, and
// section 1 of the pwldecomp_1 table belongs to ka_p2p_hdr_pwldecomp_1_encode_tables. The earlier
// sqrtcomp_2 has a single section, so an index of 1 is valid for generation 3 but not for
// generation 2.
extern const ka_p2p_section_layout ka_p2p_hdr_sqrtcomp_3_sections[2];
extern const ka_p2p_section_layout ka_p2p_csc_yuv2rgb_sections[1];
extern const ka_p2p_section_layout ka_p2p_padder_sections[2];
extern const ka_p2p_field ka_p2p_padder_checks[1];
extern const ka_p2p_section_layout ka_p2p_dol_parser_sections[1];
extern const ka_p2p_field ka_p2p_dol_parser_checks[2];
extern const ka_p2p_section_layout ka_p2p_stitch_sections[1];

// The three operations of a kernel with param-in sections only, and their thin definitions over the engine.
#define KA_P2P_PARAM_IN_KERNEL(param_in_encode, param_in_decode, check_params)                                         \
    ka_err param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size);      \
    ka_err param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);          \
    ka_err check_params(const uint8_t *payload);

// The expansion defines ordinary functions that aren't inline, so it belongs in exactly one source
// file per kernel; expanded in a header, it would give duplicate symbols at link time. The kernel
// id is bound here, which is why callers of the named functions don't pass one. The decoder also
// reorders its arguments: the named form takes the table last, but the engine's decoder takes it
// first, before the id.
#define KA_P2P_DEFINE_PARAM_IN_OPS(param_in_encode, param_in_decode, id)                                               \
    ka_err param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size)       \
    {                                                                                                                  \
        return ka_p2p_module_param_in_encode(params, id, section, destination, size);                                  \
    }                                                                                                                  \
    ka_err param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)           \
    {                                                                                                                  \
        return ka_p2p_module_param_in_decode(params, id, section, payload, size);                                      \
    }

// The check is defined apart from the two coders, so a kernel can take its coders from the engine
// and still write its own check function. KA_P2P_PARAM_IN_KERNEL declares the three names
// together, so a kernel declared that way needs this macro or a handwritten body for the third one
// as soon as something calls it. The payload comes without a size, so the caller must hand over a
// complete record of the kernel in question.
#define KA_P2P_DEFINE_CHECK(check_params, id)                                                                          \
    ka_err check_params(const uint8_t *payload)                                                                        \
    {                                                                                                                  \
        return ka_p2p_module_check_params(id, payload);                                                                \
    }

// ---- Colour matrix, white balance, tone curves ------------------------------------------------------------

KA_P2P_PARAM_IN_KERNEL(ka_p2p_gtc_csc_cds_param_in_encode, ka_p2p_gtc_csc_cds_param_in_decode,
                       ka_p2p_gtc_csc_cds_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_acm_ccm_param_in_encode, ka_p2p_acm_ccm_param_in_decode, ka_p2p_acm_ccm_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_wba_param_in_encode, ka_p2p_wba_param_in_decode, ka_p2p_wba_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_gtc_gtm_param_in_encode, ka_p2p_gtc_gtm_param_in_decode, ka_p2p_gtc_gtm_check_params)

// ---- YUV1 splitter and fixed words, RYNR splitter and collector --------------------------------------------

ka_err ka_p2p_yuv1_splitter_program_encode(uint32_t section, const ka_p2p_fragment_desc *fragment, void *destination,
                                           uint32_t size);
// The encoder above takes no kernel id and no parameter table, so its output can vary only with
// the section, the fragment and the size it is given. The decoder takes the id first and the table
// last.
ka_err ka_p2p_yuv1_splitter_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *payload, uint32_t size,
                                           ka_p2p_param_table *params);
// With no parameter table and no fragment among the arguments, neither this function nor
// ka_p2p_yuv1_tcc_param_in_encode can be given frame settings. Their words are the fixed ones that
// the heading mentions, so a change in the frame's parameters isn't expected to change these
// sections.
ka_err ka_p2p_yuv1_yds_param_in_encode(uint32_t section, void *destination, uint32_t size);
ka_err ka_p2p_yuv1_tcc_param_in_encode(uint32_t section, void *destination, uint32_t size);
// In contrast to the YUV1 splitter, this encoder is given the parameter table as well as the
// fragment, so its section may depend on the frame's record. That is also why a range check of a
// payload is declared with this pair and none with the YUV1 one.
ka_err ka_p2p_rynr_splitter_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                           const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size);
ka_err ka_p2p_rynr_splitter_program_decode(uint32_t section, const void *payload, uint32_t size,
                                           ka_p2p_param_table *params);
ka_err ka_p2p_rynr_splitter_check_params(const uint8_t *payload);
// The macro takes complete function names and pastes no tokens together, so a text search for a
// name finds this line. Its last declaration already ends in a semicolon, and so the invocation is
// written without one.
KA_P2P_PARAM_IN_KERNEL(ka_p2p_rynr_collector_param_in_encode, ka_p2p_rynr_collector_param_in_decode,
                       ka_p2p_rynr_collector_check_params)

// ---- Demosaic and ACM --------------------------------------------------------------------------------------

ka_err ka_p2p_demosaic_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                       uint32_t size);
// One call handles one section of one fragment. A frame cut into three fragments needs three calls
// for each program section, each with its own fragment descriptor and its own destination, while
// param-in sections take no fragment at all.
ka_err ka_p2p_demosaic_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size);
// The index and the descriptor of the fragment are passed separately, and nothing in the signature
// ties them together. The caller has to make sure that the descriptor is the one at that index.
// The size comes before the entry pointer here, the reverse of the encoders, where the destination
// comes first.
ka_err ka_p2p_demosaic_fill_fragment_param(const ka_p2p_param_table *params, uint32_t fragment_index,
                                           const ka_p2p_fragment_desc *fragment, uint32_t size, void *entry);
ka_err ka_p2p_demosaic_param_in_decode(uint32_t section, const void *payload, uint32_t size,
                                       ka_p2p_param_table *params);
// Param-in and program decoders have identical signatures, so the compiler can't tell them apart
// when one is used for the other. Section numbers are counted within each kind, so section 0
// passed to the wrong one of the two would refer to a different block.
ka_err ka_p2p_demosaic_program_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);
ka_err ka_p2p_demosaic_check_params(const uint8_t *payload);
KA_P2P_PARAM_IN_KERNEL(ka_p2p_acm_param_in_encode, ka_p2p_acm_param_in_decode, ka_p2p_acm_check_params)

// ---- Padders and fragment windows --------------------------------------------------------------------------

void ka_p2p_padder_init_desc(ka_p2p_kernel_id id, ka_p2p_kernel_desc *record);
// The kernel id is an argument because several padder kernels share this body. It stands second,
// after the table, but comes first in the decoders below. The table and id types differ, so a
// mix-up is caught by the compiler, whereas the section and size are both u32 and are not
// protected that way.
ka_err ka_p2p_padder_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     void *destination, uint32_t size);
// From the padder's parameter record (a null record writes nothing and returns 0).
ka_err ka_p2p_padder_program_encode(const ka_p2p_record_entry *record, uint32_t section,
                                    const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size);
// The second padder generation's program section from its record (the same rule).
ka_err ka_p2p_padder_bayer_a_v2_program_encode(const ka_p2p_record_entry *record, uint32_t section,
                                               const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size);
ka_err ka_p2p_padder_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *payload, uint32_t size,
                                     ka_p2p_param_table *params);
// The program encoders above read a padder's record entry, but the decoder writes through the
// parameter table. Decoding therefore needs the kernel id to choose the padder, which the encoders
// don't need because their caller has already picked the record.
ka_err ka_p2p_padder_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *payload, uint32_t size,
                                    ka_p2p_param_table *params);
ka_err ka_p2p_padder_check_params(const uint8_t *payload);

// Columns are inclusive and in the fragment's coordinates, rows are frame rows.
struct ka_p2p_crop_window
{
    // Both ends are part of the window, so its width is end_column - start_column + 1. A start of
    // 16 and an end of 271 give 256 columns. Code that treats the end as exclusive loses the last
    // column.
    uint32_t start_column;
    // Rows count from the top of the frame and columns from the left edge of the fragment, so the
    // two can't be shifted by the same origin. The row values need no correction for the
    // fragment's position.
    uint32_t first_row;
    // The fields are unsigned, so an empty window can't be written as an end one below the start
    // when the start is 0: the end would wrap to 4294967295. An empty crop has to be signalled
    // some other way than through these values.
    uint32_t end_column;
    // The height is last_row - first_row + 1. Rows 8 to 1087 make 1080 rows, not 1079.
    uint32_t last_row;
};

// The crop window of fragment i of n from a crop record (enable, first column, first row, last column, last
// row) and its header's input width; with `halfway` a fragment after the first starts in the middle of its
// overlap with the previous one. An index past the count or a missing record leaves the window as it was.
void ka_p2p_strm_crop_calc_fragment_window(const ka_p2p_record_entry *record, uint32_t i, uint32_t n,
                                           const ka_p2p_fragment_desc *fragments, ka_p2p_crop_window *window,
                                           bool halfway);

// A fragment's output size after the input scaler of `scaler` (`size` bytes); a null output is skipped.
void ka_p2p_isa_acc_ctrl_calc_fragment_output_size(const uint8_t *scaler, uint32_t size,
                                                   const ka_p2p_fragment_desc *fragment, uint32_t *width,
                                                   uint32_t *height);
// The signature matches that of the first version exactly, so choosing the wrong version still
// compiles and shows up only in the numbers. The scaler record passed in must belong to the same
// version as the function.
void ka_p2p_isa_acc_ctrl_v2_calc_fragment_output_size(const uint8_t *scaler, uint32_t size,
                                                      const ka_p2p_fragment_desc *fragment, uint32_t *width,
                                                      uint32_t *height);
// The scaled start column of the current fragment and the output columns the previous one makes past it.
void ka_p2p_isa_acc_ctrl_calc_fragment_overlap(const uint8_t *scaler, uint32_t size,
                                               const ka_p2p_fragment_desc *previous,
                                               const ka_p2p_fragment_desc *current, uint32_t *start, uint32_t *overlap);
// The scaler geometry of the fragment calculators.
void ka_p2p_isa_acc_ctrl_calc_fragment_offsets(const uint8_t *scaler, uint32_t size, const ka_p2p_fragment_desc *in,
                                               uint16_t *x, uint16_t *width, uint16_t *height);
// The outputs are u16 here but u32 in the output-size functions, so variables can't be shared
// between the two calls, and a value above 65535 has no representation in these. The calculators
// return void and can't report a zero denominator. ka_p2p_isa_acc_ctrl_scaler_ok is the test that
// gives an answer, so a caller that needs to know asks it before calling them.
void ka_p2p_isa_acc_ctrl_v2_calc_fragment_offsets(const uint8_t *scaler, uint32_t size, const ka_p2p_fragment_desc *in,
                                                  uint16_t *x, uint16_t *width, uint16_t *height);
// The second scaler version's overlap (4-column interior widths).
void ka_p2p_output_crop_yuv_v2_calc_overlap(const uint8_t *scaler, uint32_t size, const ka_p2p_fragment_desc *previous,
                                            const ka_p2p_fragment_desc *current, uint32_t *start, uint32_t *overlap);
// IDS WUB (66) and V3.1 (67): the layouts of VYR B0 and v2.1 over the second scaler record (slot 41); V3.1's
// program section returns 16, writing nothing, for a scaler that would divide by zero.
ka_err ka_p2p_ids_wub_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                      uint32_t size);
// This is the param-in half, which takes no fragment. The 16 for a scaler that would divide by
// zero is tied to the program section, so success here doesn't show that the program section can
// be encoded as well.
ka_err ka_p2p_ids_v3_1_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                       uint32_t size);
// The writers from here to the control tail take no section number: each one stands for one piece
// of output, and its caller decides where that piece belongs. The size still comes along, so the
// writer can be told how much room there is at the destination.
ka_err ka_p2p_ids_write_coeff_section(const ka_p2p_param_table *params, void *destination, uint32_t size);
ka_err ka_p2p_ids_write_control_section(const ka_p2p_param_table *params, void *destination, uint32_t size);
ka_err ka_p2p_ids_write_setup_section(const ka_p2p_param_table *params, void *destination, uint32_t size);
ka_err ka_p2p_ids_v3_1_write_control_tail(const ka_p2p_param_table *params, void *destination, uint32_t size);
// The kernel's fragment-dependent part is encoded here. When it answers 16 the destination keeps
// whatever it held before, so a caller that reuses buffers must look at the result and not send
// the old contents on.
ka_err ka_p2p_ids_v3_1_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size);
// IDS VYR B0 (11) and v2.1 (12): their section routines over the parameter table, (parameter table, destination) and
// (source, parameter table), at the sections' sizes.
#define KA_P2P_IDS_SECTION_ENCODERS(X)                                                                                 \
    X(ka_p2p_ids_vyr_b0_encode_section_0, ka_p2p_ids_vyr_b0_param_in_encode, 0, 36)                                    \
    X(ka_p2p_ids_vyr_b0_encode_section_1, ka_p2p_ids_vyr_b0_param_in_encode, 1, 24)                                    \
    X(ka_p2p_ids_vyr_b0_encode_section_2, ka_p2p_ids_vyr_b0_param_in_encode, 2, 524)                                   \
    X(ka_p2p_ids_v2_1_encode_section_2, ka_p2p_ids_v2_1_param_in_encode, 2, 24)                                        \
    X(ka_p2p_ids_v2_1_encode_section_3, ka_p2p_ids_v2_1_param_in_encode, 3, 524)
// Each row holds the routine's name, the operation it goes through, the section index and the
// section's size in bytes. V2.1 holds the 24, 524 and 34 byte sections at indexes 2, 3 and 4,
// while VYR B0 has the same sizes at 1, 2 and 3. An index can't be carried over from one kernel to
// the other; the 524-byte section, for example, is 2 in one and 3 in the other.
#define KA_P2P_IDS_SECTION_DECODERS(X)                                                                                 \
    X(ka_p2p_ids_vyr_b0_decode_section_0, ka_p2p_ids_vyr_b0_param_in_decode, 0, 36)                                    \
    X(ka_p2p_ids_vyr_b0_decode_section_1, ka_p2p_ids_vyr_b0_param_in_decode, 1, 24)                                    \
    X(ka_p2p_ids_vyr_b0_decode_section_2, ka_p2p_ids_vyr_b0_param_in_decode, 2, 524)                                   \
    X(ka_p2p_ids_vyr_b0_decode_section_3, ka_p2p_ids_vyr_b0_param_in_decode, 3, 34)                                    \
    X(ka_p2p_ids_v2_1_decode_section_2, ka_p2p_ids_v2_1_param_in_decode, 2, 24)                                        \
    X(ka_p2p_ids_v2_1_decode_section_3, ka_p2p_ids_v2_1_param_in_decode, 3, 524)                                       \
    X(ka_p2p_ids_v2_1_decode_section_4, ka_p2p_ids_v2_1_param_in_decode, 4, 34)
// Only the name is used when declaring; the operation, section and size are accepted and dropped.
// The list macros stay defined after this header, so a source file can expand the same rows with a
// macro that builds the bodies from those three values. The declarations and bodies then come from
// one list.
#define KA_P2P_DECLARE_IDS_SECTION_ENCODER(name, encode, section, size)                                                \
    void name(const ka_p2p_param_table *params, void *destination);
// The argument order is the reverse of the encoder's: the source comes first and the table last.
// In both cases data flows from the first argument to the second.
#define KA_P2P_DECLARE_IDS_SECTION_DECODER(name, decode, section, size)                                                \
    void name(const void *source, ka_p2p_param_table *params);
// This expands to five encoder and seven decoder declarations. The first row becomes void
// ka_p2p_ids_vyr_b0_encode_section_0(const ka_p2p_param_table *params, void *destination). The
// routines take no size and return nothing, so the caller must provide the full size from the row,
// 36 bytes in this example, and can't learn of a failure from the call.
KA_P2P_IDS_SECTION_ENCODERS(KA_P2P_DECLARE_IDS_SECTION_ENCODER)
KA_P2P_IDS_SECTION_DECODERS(KA_P2P_DECLARE_IDS_SECTION_DECODER)
#undef KA_P2P_DECLARE_IDS_SECTION_ENCODER
#undef KA_P2P_DECLARE_IDS_SECTION_DECODER
// Whether a scaler record's geometry can be computed: present, and unscaled or with a non-zero denominator.
bool ka_p2p_isa_acc_ctrl_scaler_ok(const uint8_t *scaler, uint32_t size);

// ---- HDR pre-processing ------------------------------------------------------------------------------------

KA_P2P_PARAM_IN_KERNEL(ka_p2p_hdr_pwldecomp_1_param_in_encode, ka_p2p_hdr_pwldecomp_1_param_in_decode,
                       ka_p2p_hdr_pwldecomp_1_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_hdr_blc_1_param_in_encode, ka_p2p_hdr_blc_1_param_in_decode,
                       ka_p2p_hdr_blc_1_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_hdr_wb_1_param_in_encode, ka_p2p_hdr_wb_1_param_in_decode, ka_p2p_hdr_wb_1_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_hdr_sqrtcomp_2_param_in_encode, ka_p2p_hdr_sqrtcomp_2_param_in_decode,
                       ka_p2p_hdr_sqrtcomp_2_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_hdr_sqrtcomp_3_param_in_encode, ka_p2p_hdr_sqrtcomp_3_param_in_decode,
                       ka_p2p_hdr_sqrtcomp_3_check_params)

// ---- EXY, CSC YUV2RGB, DOL parser, stitch -------------------------------------------------------------------

KA_P2P_PARAM_IN_KERNEL(ka_p2p_exy_param_in_encode, ka_p2p_exy_param_in_decode, ka_p2p_exy_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_csc_yuv2rgb_param_in_encode, ka_p2p_csc_yuv2rgb_param_in_decode,
                       ka_p2p_csc_yuv2rgb_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_stitch_param_in_encode, ka_p2p_stitch_param_in_decode, ka_p2p_stitch_check_params)

// From the DOL parser's record (a null record writes nothing and returns 0).
ka_err ka_p2p_dol_parser_program_encode(const ka_p2p_record_entry *record, uint32_t section,
                                        const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                        void *destination, uint32_t size);
// The encoder receives the whole fragment row and an index, so it can look at neighbouring
// fragments. The decoder receives just one section's bytes and no fragment, so it can give back
// only what that section itself contains.
ka_err ka_p2p_dol_parser_program_decode(uint32_t section, const void *payload, uint32_t size,
                                        ka_p2p_param_table *params);
// The check takes the bare payload, not the record entry that the program encoder takes. Passing
// the entry pointer by mistake is a type error, because a ka_p2p_record_entry pointer doesn't
// convert to a byte pointer implicitly.
ka_err ka_p2p_dol_parser_check_params(const uint8_t *payload);

// ---- Long table layouts: linearisation, TNR5, XNR4, CSC2, RYNR VCUD and BNLM, DPC, YUV1 IEFD -----------------

// The two operations of a kernel's program sections, and their thin definitions over the engine.
#define KA_P2P_PROGRAM_KERNEL(program_encode, program_decode)                                                          \
    ka_err program_encode(const ka_p2p_param_table *params, uint32_t section, const ka_p2p_fragment_desc *fragment,    \
                          void *destination, uint32_t size);                                                           \
    ka_err program_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);

// The two engine calls order their arguments differently. The encoder passes the table and then
// the id; the decoder passes the id first and the table last. The param-in engine decoder, in
// contrast, wants the table first. Copying a body from one macro to another therefore needs the
// order adjusted. Like the other defining macros, this one goes into a single source file per
// kernel.
#define KA_P2P_DEFINE_PROGRAM_OPS(program_encode, program_decode, id)                                                  \
    ka_err program_encode(const ka_p2p_param_table *params, uint32_t section, const ka_p2p_fragment_desc *fragment,    \
                          void *destination, uint32_t size)                                                            \
    {                                                                                                                  \
        return ka_p2p_module_program_encode_params(params, id, section, fragment, destination, size);                  \
    }                                                                                                                  \
    ka_err program_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params)            \
    {                                                                                                                  \
        return ka_p2p_module_program_decode(id, section, payload, size, params);                                       \
    }

// Encoding and decoding of a kernel without range check of its own.
#define KA_P2P_PARAM_IN_CODERS(param_in_encode, param_in_decode)                                                       \
    ka_err param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size);      \
    ka_err param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);

// This kernel's section 1 is the look-up table that ka_p2p_inl_pack_lut writes and
// ka_p2p_inl_unpack_lut reads back. The pcln table below follows the same pattern with its own
// pair, so in both kernels index 1 has to stay the table section.
extern const ka_p2p_section_layout ka_p2p_inl_sections[2];
extern const ka_p2p_field ka_p2p_inl_checks[4];
extern const ka_p2p_section_layout ka_p2p_pcln_sections[2];
extern const ka_p2p_field ka_p2p_pcln_checks[2];
// Of the four sections, 0, 1 and 3 have named routines in the lists further down, for encoding and
// for decoding. Section 2 has none in either list and is reached by its index through the kernel's
// param-in operations.
extern const ka_p2p_section_layout ka_p2p_tnr5_sections[4];
extern const ka_p2p_field ka_p2p_tnr5_checks[19];
extern const ka_p2p_section_layout ka_p2p_xnr4_still_sections[5];
// The still and video kernels have separate layouts but share the check table that follows.
// Because the video record uses a prefix of that table, its row order matters: a row for the still
// record inserted among the first 13 would be applied to video payloads, and would push a video
// row out of the prefix. Ten rows are left for the still record alone.
extern const ka_p2p_section_layout ka_p2p_xnr4_video_sections[3];
// The video record's words are the first 13 rows.
extern const ka_p2p_field ka_p2p_xnr4_checks[23];
extern const ka_p2p_section_layout ka_p2p_csc2_sections[1];
extern const ka_p2p_field ka_p2p_csc2_checks[2];
extern const ka_p2p_section_layout ka_p2p_rynr_vcud_sections[3];
// V1.1 has six sections where the first version has three. An index from 3 to 5 is therefore
// meaningful for V1.1 and past the end for the first version, and a loop needs the bound of the
// table it really walks.
extern const ka_p2p_section_layout ka_p2p_rynr_vcud_v1_1_sections[6];
// The VCUD operations declare one check function, for the first version. The V1.1 kernel uses the
// coders-only macro below and gets no check name of its own.
extern const ka_p2p_field ka_p2p_rynr_vcud_checks[27];
extern const ka_p2p_section_layout ka_p2p_rynr_bnlm_sections[2];
// The BNLM kernels have layouts in two versions, of two and four sections. Sections 0 and 1 of
// V1.1 have named routines of their own in the lists below, while the first version has one for
// section 0.
extern const ka_p2p_section_layout ka_p2p_rynr_bnlm_v1_1_sections[4];
extern const ka_p2p_section_layout ka_p2p_tnr5_25_sections[2];
extern const ka_p2p_field ka_p2p_tnr5_25_checks[12];
extern const ka_p2p_section_layout ka_p2p_xnr4_2_video_dss_sections[5];
extern const ka_p2p_field ka_p2p_xnr4_2_video_dss_checks[18];
extern const ka_p2p_section_layout ka_p2p_yuv1_iefd_vyr_b0_sections[3];
extern const ka_p2p_section_layout ka_p2p_yuv1_iefd_v2_1_sections[5];
extern const ka_p2p_field ka_p2p_yuv1_iefd_v2_1_checks[3];
// The two TNR5 2.x kernels have separate check tables, of 13 and 16 rows, because each has its own
// record. The record they share is checked apart from both by ka_p2p_tnr5_common_check_params, so
// passing one of these tables says nothing about the shared record.
extern const ka_p2p_field ka_p2p_tnr5_2_1_checks[13];
extern const ka_p2p_field ka_p2p_tnr5_2_2_checks[16];
// The length is part of a std::array type, so a definition with 30 or 32 rows conflicts with this
// declaration when both are in view. As with a plain array, listing fewer rows than the type asks
// for still compiles and leaves the remainder at defaults, so a count of the real rows is needed
// when the table is edited.
extern const std::array<ka_p2p_field, 31> ka_p2p_dpc_1_0_checks;

// Which macros a kernel uses shows what it offers. KA_P2P_PARAM_IN_KERNEL gives an encoder, a
// decoder and a check; KA_P2P_PARAM_IN_CODERS gives the first two; KA_P2P_PROGRAM_KERNEL adds the
// per-fragment pair. XNR4 still uses the first and the last and so has five functions, while RYNR
// VCUD V1.1 uses the second and the last and has four.
KA_P2P_PARAM_IN_KERNEL(ka_p2p_inl_param_in_encode, ka_p2p_inl_param_in_decode, ka_p2p_inl_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_pcln_param_in_encode, ka_p2p_pcln_param_in_decode, ka_p2p_pcln_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_tnr5_param_in_encode, ka_p2p_tnr5_param_in_decode, ka_p2p_tnr5_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_xnr4_still_param_in_encode, ka_p2p_xnr4_still_param_in_decode,
                       ka_p2p_xnr4_still_check_params)
KA_P2P_PROGRAM_KERNEL(ka_p2p_xnr4_still_program_encode, ka_p2p_xnr4_still_program_decode)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_xnr4_video_param_in_encode, ka_p2p_xnr4_video_param_in_decode,
                       ka_p2p_xnr4_video_check_params)
KA_P2P_PROGRAM_KERNEL(ka_p2p_xnr4_video_program_encode, ka_p2p_xnr4_video_program_decode)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_csc2_param_in_encode, ka_p2p_csc2_param_in_decode, ka_p2p_csc2_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_rynr_vcud_param_in_encode, ka_p2p_rynr_vcud_param_in_decode,
                       ka_p2p_rynr_vcud_check_params)
KA_P2P_PROGRAM_KERNEL(ka_p2p_rynr_vcud_program_encode, ka_p2p_rynr_vcud_program_decode)
KA_P2P_PARAM_IN_CODERS(ka_p2p_rynr_vcud_v1_1_param_in_encode, ka_p2p_rynr_vcud_v1_1_param_in_decode)
KA_P2P_PROGRAM_KERNEL(ka_p2p_rynr_vcud_v1_1_program_encode, ka_p2p_rynr_vcud_v1_1_program_decode)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_rynr_bnlm_param_in_encode, ka_p2p_rynr_bnlm_param_in_decode,
                       ka_p2p_rynr_bnlm_check_params)
KA_P2P_PROGRAM_KERNEL(ka_p2p_rynr_bnlm_program_encode, ka_p2p_rynr_bnlm_program_decode)
KA_P2P_PARAM_IN_CODERS(ka_p2p_rynr_bnlm_v1_1_param_in_encode, ka_p2p_rynr_bnlm_v1_1_param_in_decode)
KA_P2P_PROGRAM_KERNEL(ka_p2p_rynr_bnlm_v1_1_program_encode, ka_p2p_rynr_bnlm_v1_1_program_decode)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_tnr5_25_param_in_encode, ka_p2p_tnr5_25_param_in_decode, ka_p2p_tnr5_25_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_xnr4_2_video_dss_param_in_encode, ka_p2p_xnr4_2_video_dss_param_in_decode,
                       ka_p2p_xnr4_2_video_dss_check_params)
KA_P2P_PROGRAM_KERNEL(ka_p2p_xnr4_2_video_dss_program_encode, ka_p2p_xnr4_2_video_dss_program_decode)
KA_P2P_PARAM_IN_CODERS(ka_p2p_yuv1_iefd_vyr_b0_param_in_encode, ka_p2p_yuv1_iefd_vyr_b0_param_in_decode)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_yuv1_iefd_v2_1_param_in_encode, ka_p2p_yuv1_iefd_v2_1_param_in_decode,
                       ka_p2p_yuv1_iefd_v2_1_check_params)
KA_P2P_PROGRAM_KERNEL(ka_p2p_yuv1_iefd_v2_1_program_encode, ka_p2p_yuv1_iefd_v2_1_program_decode)

// TNR5 2.1 and 2.2: one body over their own record and the shared one (slot 50).
ka_err ka_p2p_tnr5_2_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     void *destination, uint32_t size);
// The table comes first in this decoder, in contrast to the named decoders, where it comes last.
// The id that follows selects which of the two kernels is meant, and so which record of its own is
// read beside the shared one.
ka_err ka_p2p_tnr5_2_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     const void *source, uint32_t size);
// These are the forms with the id already fixed, one macro for each of the two kernels. Their
// signatures are the common ones, so code that handles a param-in kernel by name can treat 2.1 and
// 2.2 like kernels that use a single record.
KA_P2P_PARAM_IN_KERNEL(ka_p2p_tnr5_2_1_param_in_encode, ka_p2p_tnr5_2_1_param_in_decode, ka_p2p_tnr5_2_1_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_tnr5_2_2_param_in_encode, ka_p2p_tnr5_2_2_param_in_decode, ka_p2p_tnr5_2_2_check_params)
ka_err ka_p2p_tnr5_common_check_params(const uint8_t *payload);

// DPC 1.0 and 1.0.1: the module's operations over the three records (slots 39, 3 and 40), and the named ones.
ka_err ka_p2p_dpc_1_0_module_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                             void *destination, uint32_t size);
// Encoder and decoder have the same shape, but the constness moves: here the table is written and
// the source is const. Both take the id straight after the table.
ka_err ka_p2p_dpc_1_0_module_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                             const void *source, uint32_t size);
// This form takes a handle where the named one takes the parameter table, and has a scratch
// pointer and the fragment index at its end. The index is separated from the section by several
// arguments, yet both are u32, so swapping them isn't detected by the compiler.
ka_err ka_p2p_dpc_1_0_module_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                            const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                            void *scratch, uint32_t fragment_index);
// The id comes first and the table last, the opposite of the param-in decoder of the same module
// above. The order follows the kind of section, param-in or program, and has to be checked when a
// call is copied between the two.
ka_err ka_p2p_dpc_1_0_module_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                            ka_p2p_param_table *params);
// The result is a byte count and not an error code, so it must not be compared with the 8 or 16
// that the encoders answer. A destination is sized from it before the encoder is called with the
// same id and section.
uint32_t ka_p2p_dpc_1_0_module_param_in_section_size(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                     uint32_t section);
// The program size is asked for with the fragment row, an index and scratch memory, so this form
// allows a size that differs between fragments. The named form below takes only the table and the
// section, so a caller of that one gets a single size for the section.
uint32_t ka_p2p_dpc_1_0_module_program_section_size(const ka_p2p_param_table *params,
                                                    const ka_p2p_fragment_desc *fragments, ka_p2p_kernel_id id,
                                                    uint32_t section, void *scratch, uint32_t fragment_index);
// The six names are positional and plain text, so exchanging two of them isn't an error here. It
// would declare the names with each other's signatures, and C++ would treat the real definitions
// as overloads. The mistake would then show up as an undefined symbol at link time, or as a failed
// call, far from this line. The order is both encoders, both sizes, then both decoders.
#define KA_P2P_DPC_KERNEL(param_in_encode, program_encode, param_in_section_size, program_section_size,                \
                          param_in_decode, program_decode)                                                             \
    ka_err param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size);      \
    ka_err program_encode(const ka_p2p_param_table *params, uint32_t section, const ka_p2p_fragment_desc *fragment,    \
                          void *destination, uint32_t size);                                                           \
    uint32_t param_in_section_size(const ka_p2p_param_table *params, uint32_t section);                                \
    uint32_t program_section_size(const ka_p2p_param_table *params, uint32_t section);                                 \
    ka_err param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);          \
    ka_err program_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);
// Five invocations of six declarations each give 30 functions. No check function is among them:
// the checks follow the records and not the kernels, and are declared one by one. The macro is
// undefined straight after its last use and isn't available to files that include this header.
KA_P2P_DPC_KERNEL(ka_p2p_dpc_1_0_param_in_encode, ka_p2p_dpc_1_0_program_encode, ka_p2p_dpc_1_0_param_in_section_size,
                  ka_p2p_dpc_1_0_program_section_size, ka_p2p_dpc_1_0_param_in_decode, ka_p2p_dpc_1_0_program_decode)
KA_P2P_DPC_KERNEL(ka_p2p_dpc_1_0_1_param_in_encode, ka_p2p_dpc_1_0_1_program_encode,
                  ka_p2p_dpc_1_0_1_param_in_section_size, ka_p2p_dpc_1_0_1_program_section_size,
                  ka_p2p_dpc_1_0_1_param_in_decode, ka_p2p_dpc_1_0_1_program_decode)
KA_P2P_DPC_KERNEL(ka_p2p_dpc_1_1_param_in_encode, ka_p2p_dpc_1_1_program_encode, ka_p2p_dpc_1_1_param_in_section_size,
                  ka_p2p_dpc_1_1_program_section_size, ka_p2p_dpc_1_1_param_in_decode,
                  ka_p2p_dpc_1_1_program_decode) // 70
KA_P2P_DPC_KERNEL(ka_p2p_dpc_1_1_to_1_0_1_param_in_encode, ka_p2p_dpc_1_1_to_1_0_1_program_encode,
                  ka_p2p_dpc_1_1_to_1_0_1_param_in_section_size, ka_p2p_dpc_1_1_to_1_0_1_program_section_size,
                  ka_p2p_dpc_1_1_to_1_0_1_param_in_decode, ka_p2p_dpc_1_1_to_1_0_1_program_decode) // 271
KA_P2P_DPC_KERNEL(ka_p2p_dpc_1_1_1_param_in_encode, ka_p2p_dpc_1_1_1_program_encode,
                  ka_p2p_dpc_1_1_1_param_in_section_size, ka_p2p_dpc_1_1_1_program_section_size,
                  ka_p2p_dpc_1_1_1_param_in_decode, ka_p2p_dpc_1_1_1_program_decode) // 97
#undef KA_P2P_DPC_KERNEL

// The family's section writers (parameter table, destination), each one section of the member named: the pattern
// table, gain tables and flag word of the param-in sections and the curves and lookup tables of the program ones.
void ka_p2p_dpc_write_section(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind, uint32_t index,
                              void *destination);
// A row gives the routine's name and the kernel, kind and index of the section it writes, in the
// order in which ka_p2p_dpc_write_section takes the last three. The kind can't be left out: index
// 1 is the pattern table among the param-in sections and the look-up table among the program
// sections. Five rows refer to DPC 1.1, and the short table refers to the 1.1-to-1.0.1 kernel.
#define KA_P2P_DPC_SECTION_WRITERS(X)                                                                                  \
    X(ka_p2p_dpc_write_pattern_table, KA_P2P_ISYS_KERNEL_ID_DPC_1_1, KA_P2P_SECTION_PARAM_IN, 1)                       \
    X(ka_p2p_dpc_write_gain_tables, KA_P2P_ISYS_KERNEL_ID_DPC_1_1, KA_P2P_SECTION_PARAM_IN, 2)                         \
    X(ka_p2p_dpc_write_flag_word, KA_P2P_ISYS_KERNEL_ID_DPC_1_1, KA_P2P_SECTION_PARAM_IN, 3)                           \
    X(ka_p2p_dpc_write_curves, KA_P2P_ISYS_KERNEL_ID_DPC_1_1, KA_P2P_SECTION_PROGRAM, 0)                               \
    X(ka_p2p_dpc_write_lut, KA_P2P_ISYS_KERNEL_ID_DPC_1_1, KA_P2P_SECTION_PROGRAM, 1)                                  \
    X(ka_p2p_dpc_write_short_lut, KA_P2P_ISYS_KERNEL_ID_DPC_1_1_TO_1_0_1, KA_P2P_SECTION_PROGRAM, 2)
// Declaring needs the name alone. The id, kind and index are kept in the rows for a macro that
// defines the routines, where they can be passed on to ka_p2p_dpc_write_section. A row for the
// look-up table would carry kernel DPC 1.1, kind program and index 1.
#define KA_P2P_DECLARE_DPC_SECTION_WRITER(name, id, kind, index)                                                       \
    void name(const ka_p2p_param_table *params, void *destination);
// This yields six declarations. The writers return nothing and take no size, so the destination
// must already have room for the full section, and a missing record can't be reported through
// them.
KA_P2P_DPC_SECTION_WRITERS(KA_P2P_DECLARE_DPC_SECTION_WRITER)
#undef KA_P2P_DECLARE_DPC_SECTION_WRITER

// The 1.0 and 1.0.1 decoders' section readers (source, parameter table): pattern rows, the param-in pair table, the
// curve blocks and the program pair table.
void ka_p2p_dpc_read_section(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint8_t kind, uint32_t index,
                             const void *source);
// The two kernels number their param-in sections alike, 1 for the pattern rows and 2 for the
// pairs, but not their program sections. The curves are program section 0 in 1.0 and 1 in 1.0.1,
// and the pairs are 1 and 2. Program section 1 therefore means pairs in one kernel and curves in
// the other, and code that carries an index across would decode the wrong block.
#define KA_P2P_DPC_SECTION_READERS(X)                                                                                  \
    X(ka_p2p_dpc_1_0_decode_pattern_rows, KA_P2P_ISYS_KERNEL_ID_DPC_1_0, KA_P2P_SECTION_PARAM_IN, 1)                   \
    X(ka_p2p_dpc_1_0_decode_param_in_pairs, KA_P2P_ISYS_KERNEL_ID_DPC_1_0, KA_P2P_SECTION_PARAM_IN, 2)                 \
    X(ka_p2p_dpc_1_0_decode_curves, KA_P2P_ISYS_KERNEL_ID_DPC_1_0, KA_P2P_SECTION_PROGRAM, 0)                          \
    X(ka_p2p_dpc_1_0_decode_program_pairs, KA_P2P_ISYS_KERNEL_ID_DPC_1_0, KA_P2P_SECTION_PROGRAM, 1)                   \
    X(ka_p2p_dpc_1_0_1_decode_pattern_rows, KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1, KA_P2P_SECTION_PARAM_IN, 1)               \
    X(ka_p2p_dpc_1_0_1_decode_param_in_pairs, KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1, KA_P2P_SECTION_PARAM_IN, 2)             \
    X(ka_p2p_dpc_1_0_1_decode_curves, KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1, KA_P2P_SECTION_PROGRAM, 1)                      \
    X(ka_p2p_dpc_1_0_1_decode_program_pairs, KA_P2P_ISYS_KERNEL_ID_DPC_1_0_1, KA_P2P_SECTION_PROGRAM, 2)
// The generated routines take the source first and the table second, but ka_p2p_dpc_read_section
// takes the table first and the source last. A body that forwards to it has to swap the two, with
// the id, kind and index placed between them.
#define KA_P2P_DECLARE_DPC_SECTION_READER(name, id, kind, index)                                                       \
    void name(const void *source, ka_p2p_param_table *params);
// This yields eight declarations, four for each kernel. The section's length isn't passed, so the
// source must hold the complete section before a reader is called.
KA_P2P_DPC_SECTION_READERS(KA_P2P_DECLARE_DPC_SECTION_READER)
#undef KA_P2P_DECLARE_DPC_SECTION_READER
// One check per record, serving both kernels.
ka_err ka_p2p_dpc_1_0_1_check_params(const uint8_t *payload);
// A DPC frame is made of three records, each with its own check: this one for the disparity
// record, the one before and the one after it for the other two. Each function sees a single
// payload, so checking a complete frame takes three calls, and one success says nothing about the
// other records.
ka_err ka_p2p_dpc_1_0_1_check_disparity_params(const uint8_t *payload);
ka_err ka_p2p_dpc_1_0_1_check_applycorrection_params(const uint8_t *payload);
// ---- Fragment geometry: output scalers, OFS formatter and ISP output, crops, IDS input scaler ----------------

inline constexpr uint32_t KA_P2P_OFS_SC_SLOT = 25; // SC0; SC1 in the next slot
// This is the length of a scaler's payload and also the offset of the first appended field in a
// block. Changing it moves those fields, and with them the block size below.
inline constexpr uint32_t KA_P2P_OFS_SC_PAYLOAD_SIZE = 904;
// A configuration block: the payload with its fragment fields replaced, then the luma and chroma start columns,
// output start columns and aligned base columns (i32 at 904 to 924). A pair is SC0's block then SC1's.
inline constexpr uint32_t KA_P2P_OFS_SC_BLOCK_SIZE = 928;
// Two blocks of 928 bytes make 1856. The 928 comes from the 904-byte payload plus six i32 values
// of 4 bytes, at 904, 908, 912, 916, 920 and 924. In the pair, SC1's block starts at 928, so its
// first appended value lies at 928 + 904 = 1832.
inline constexpr uint32_t KA_P2P_OFS_SC_CONFIG_SIZE = 2 * KA_P2P_OFS_SC_BLOCK_SIZE;

// The configuration pair of one fragment, as ka_p2p_ofs_sc_calc_config writes it.
struct ka_p2p_ofs_sc_config
{
    // Index 0 is SC0 and index 1 is SC1. The storage is bytes, so the struct has an alignment of
    // 1, and nothing guarantees that the i32 values from offset 904 on lie on a 4-byte address.
    // Copying them with memcpy works in any case, while reading through a cast pointer relies on
    // where the struct was placed. A block of zeros stands for a scaler that is absent or in
    // pass-through, so a reader has to expect one.
    uint8_t blocks[2][KA_P2P_OFS_SC_BLOCK_SIZE];
};
// The configuration is handed to ka_p2p_ofs_sc_calc_config as a plain byte pointer, so the struct
// and the flat 1856-byte buffer must agree. A member added to the struct would make it larger and
// stop the build here.
static_assert(sizeof(ka_p2p_ofs_sc_config) == KA_P2P_OFS_SC_CONFIG_SIZE);
// This pins the start of the second block at byte 928. The size check alone wouldn't tell where
// the block begins, and code that adds the block size to a byte pointer depends on that position.
static_assert(offsetof(ka_p2p_ofs_sc_config, blocks[1]) == KA_P2P_OFS_SC_BLOCK_SIZE);

extern const ka_p2p_section_layout ka_p2p_ofs_sc_sections[2];
// One table of three fields is declared for both scalers, and ka_p2p_ofs_sc_check_params takes
// just one payload. With both scalers present, it has to be called once for the payload of slot 25
// and once for that of slot 26.
extern const ka_p2p_field ka_p2p_ofs_sc_checks[3];

// One scaler's block for fragment i of n (n = 1: an unchanged copy); an index the count cannot place writes
// nothing.
void ka_p2p_ofs_sc_calc_scaler_config(const uint8_t *payload, uint32_t i, uint32_t n, uint8_t *block);
// Both blocks (zero for a scaler absent or in pass-through): 0 when both run and read one input window, else 16.
ka_err ka_p2p_ofs_sc_calc_config(const ka_p2p_param_table *params, uint32_t fragment_index, uint32_t fragment_count,
                                 uint8_t *configuration);
// The scaler argument is 0 for SC0 or 1 for SC1, and the record is found in slot
// KA_P2P_OFS_SC_SLOT plus that number, so 25 or 26. It comes right before the section and both are
// u32, so exchanging the two compiles and addresses the other scaler or another section.
ka_err ka_p2p_ofs_sc_param_in_encode(const ka_p2p_param_table *params, uint32_t scaler, uint32_t section,
                                     void *destination, uint32_t size);
// Index and count are both required, because a fragment's fields depend on its place in the row:
// with a count of 1 the payload is taken over unchanged, and with more the fragment fields are
// replaced. The count must be the real number of fragments, since an index that doesn't fit it
// leaves the block unwritten.
ka_err ka_p2p_ofs_sc_program_encode(const ka_p2p_param_table *params, uint32_t scaler, uint32_t section,
                                    const ka_p2p_fragment_desc *fragment, uint32_t fragment_index,
                                    uint32_t fragment_count, void *destination, uint32_t size);
// The parameter list is the same as that of the regular program encoder, so the two can be
// exchanged at a call site or through a function pointer. Which one applies has to be decided by
// the caller.
ka_err ka_p2p_ofs_sc_program_encode_passthrough(const ka_p2p_param_table *params, uint32_t scaler, uint32_t section,
                                                const ka_p2p_fragment_desc *fragment, uint32_t fragment_index,
                                                uint32_t fragment_count, void *destination, uint32_t size);
// The sizes are asked for by kernel id, while the encoders take a scaler number. A caller that
// uses both has to keep the two in agreement: the id of the first scaler's kernel goes with 0 and
// that of the second with 1.
uint32_t ka_p2p_ofs_sc_param_in_section_size(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section);
uint32_t ka_p2p_ofs_sc_program_section_size(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                            ka_p2p_kernel_id id, uint32_t section, void *scratch,
                                            uint32_t fragment_index);
// The scaler number takes the first place here, where other decoders start with the section. The
// arguments after it follow the usual order, so a call copied from another kernel has one value
// too few and is refused by the compiler.
ka_err ka_p2p_ofs_sc_param_in_decode(uint32_t scaler, uint32_t section, const void *payload, uint32_t size,
                                     ka_p2p_param_table *params);
ka_err ka_p2p_ofs_sc_program_decode(uint32_t scaler, uint32_t section, const void *payload, uint32_t size,
                                    ka_p2p_param_table *params);
ka_err ka_p2p_ofs_sc_check_params(const uint8_t *payload);
// The module form receives the first element of the fragment row together with an index and a
// count. The named encoder takes one fragment pointer with the same two numbers. Passing the row's
// start to the named form with an index above 0 would describe the wrong fragment without any type
// error.
ka_err ka_p2p_ofs_sc_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                           const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                           uint32_t fragment_count, void *destination, uint32_t size);

uint32_t ka_p2p_ofs_of_param_in_section_size(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section);
uint32_t ka_p2p_ofs_isp_param_in_section_size(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section);
// This size query has the same signature as the scaler's program size and as the DPC module's, so
// one function pointer type serves the three. The formatter has just a param-in size beside it,
// and a param-in size query takes no fragments.
uint32_t ka_p2p_ofs_isp_program_section_size(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                             ka_p2p_kernel_id id, uint32_t section, void *scratch,
                                             uint32_t fragment_index);
ka_err ka_p2p_ofs_of_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                     uint32_t size);
ka_err ka_p2p_ofs_isp_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                      uint32_t size);
// The fragment, its index and the count are all passed because ISP output is encoded per fragment.
// The param-in half above takes none of them and is the same for the whole frame.
ka_err ka_p2p_ofs_isp_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                     const ka_p2p_fragment_desc *fragment, uint32_t fragment_index,
                                     uint32_t fragment_count, void *destination, uint32_t size);
ka_err ka_p2p_ofs_of_param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);
ka_err ka_p2p_ofs_isp_param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);
ka_err ka_p2p_ofs_isp_program_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);
// The formatter payload and a DMA cropper payload.
ka_err ka_p2p_ofs_of_check_params(const uint8_t *payload);
// The formatter and the ISP output are checked through separate functions that take different
// payloads with the same pointer type. The compiler can't notice a cropper payload given to the
// formatter's check.
ka_err ka_p2p_ofs_isp_check_params(const uint8_t *payload);
// The names of this encoder and the decoder below carry neither the formatter nor the ISP output,
// as they take the kernel id to tell the two apart. The program forms further down are named for
// the ISP output alone.
ka_err ka_p2p_ofs_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                         void *destination, uint32_t size);
ka_err ka_p2p_ofs_param_in_decode_module(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                         const void *source, uint32_t size);
// There are two shapes of module program encoder in this header. This one passes the fragment row,
// the index and the count before the destination; the DPC and 3A ones pass a single fragment, then
// destination and size, then a work pointer and the index. They are different function types and
// can't be stored in the same pointer.
ka_err ka_p2p_ofs_isp_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                            const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                            uint32_t fragment_count, void *destination, uint32_t size);
ka_err ka_p2p_ofs_isp_program_decode_module(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                            ka_p2p_param_table *params);

// Output crops 50-52: u32 left crop, u32 0, for fragment i of a row.
ka_err ka_p2p_output_crop_program_encode(uint32_t section, const ka_p2p_fragment_desc *fragments,
                                         uint32_t fragment_index, void *destination, uint32_t size);
// The left crop is given directly as an offset, with no fragment to derive it from. The section
// written is the same pair of u32 values, 8 bytes in all, so an offset of 12 gives 12 followed by
// 0.
ka_err ka_p2p_output_crop_program_encode_pregdc(uint32_t section, uint32_t offset, void *destination, uint32_t size);
ka_err ka_p2p_output_crop_program_decode(uint32_t section, const void *payload, uint32_t size,
                                         ka_p2p_param_table *params);
// The Bayer form reads a crop record and the fragment row, while the general form above has only
// the fragments. The row and the index stay together, so the fragment before the current one can
// be looked up as well, which an overlap between neighbours requires.
ka_err ka_p2p_output_crop_bayer_program_encode(const ka_p2p_record_entry *entry, uint32_t section,
                                               const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                               void *destination, uint32_t size);
// The precomputed forms take no record: the fragments they receive must already include the crop.
// Giving them fragments as they were before cropping would leave the crop out, and no argument
// reveals that.
ka_err ka_p2p_output_crop_bayer_program_encode_precomputed(uint32_t section, const ka_p2p_fragment_desc *fragments,
                                                           uint32_t fragment_index, void *destination, uint32_t size);
// This one needs the handle, the crop record and the count on top of what the Bayer form takes. It
// also places the section after the record, so the arguments don't line up with those of the
// general form, where the section comes first.
ka_err ka_p2p_output_crop_yuv_program_encode(const ka_p2p_handle *handle, const ka_p2p_record_entry *entry,
                                             uint32_t section, const ka_p2p_fragment_desc *fragments,
                                             uint32_t fragment_index, uint32_t fragment_count, void *destination,
                                             uint32_t size);
ka_err ka_p2p_output_crop_yuv_program_encode_precomputed(uint32_t section, const ka_p2p_fragment_desc *fragments,
                                                         uint32_t fragment_index, void *destination, uint32_t size);
// The id chooses among the crops 50 to 52, whose own encoders take different inputs. The handle
// given here is where frame data can be reached from, so a caller of this form doesn't pass a crop
// record separately.
ka_err ka_p2p_output_crop_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                                const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                                uint32_t fragment_count, void *destination, uint32_t size);

// Accelerator control 53: u16 width, u16 height of the fragment (caller fragments: after the input scaler).
ka_err ka_p2p_isa_acc_ctrl_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                          const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size);
// The precomputed form leaves the parameter table out, because its fragment is taken as already
// scaled. The section is two u16 values, 4 bytes in total, so a width or height above 65535 can't
// be expressed in it.
ka_err ka_p2p_isa_acc_ctrl_program_encode_precomputed(uint32_t section, const ka_p2p_fragment_desc *fragment,
                                                      void *destination, uint32_t size);
// The whole row, index and count are passed, although the forms above need one fragment. This
// matches the signature of the crop and scaler module encoders, so the same type of function
// pointer fits them all.
ka_err ka_p2p_isa_acc_ctrl_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                                 const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                                 uint32_t fragment_count, void *destination, uint32_t size);

// YUV crop V2 (98): u32 overlap word, u32 0. The simple form takes the library's fragments as they stand; the full
// one scales them through the slot-41 scaler and crops them with the YUV crop record (16 for a scaler that would
// divide by zero).
ka_err ka_p2p_output_crop_yuv_v2_program_encode_simple(uint32_t section, const ka_p2p_fragment_desc *fragments,
                                                       uint32_t fragment_index, void *destination, uint32_t size);
// The full form starts from unscaled fragments and the simple form from final ones. Using the full
// form on fragments that were already scaled would apply the scaling twice. Its 16 leaves no
// usable overlap, so the result must be checked before the section is used.
ka_err ka_p2p_output_crop_yuv_v2_program_encode(const ka_p2p_handle *handle, const ka_p2p_record_entry *entry,
                                                uint32_t section, const ka_p2p_fragment_desc *fragments,
                                                uint32_t fragment_index, uint32_t fragment_count, void *destination,
                                                uint32_t size);
// Accelerator control V2 (99) and the unscaled PIF window (161): u16 width, u16 height of what the fragment keeps.
ka_err ka_p2p_isa_acc_ctrl_v2_program_encode_simple(uint32_t section, const ka_p2p_fragment_desc *fragment,
                                                    void *destination, uint32_t size);
// Both the parameter table, for the scaler in slot 41, and the crop record are needed, because the
// width and height written are those left after scaling and cropping. The index and count come
// before the section here, and the four arguments in question are three u32 values and a pointer,
// so the order of the numbers deserves a second look.
ka_err ka_p2p_isa_acc_ctrl_v2_program_encode(const ka_p2p_param_table *params, const ka_p2p_record_entry *crop,
                                             uint32_t fragment_index, uint32_t fragment_count, uint32_t section,
                                             const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size);
// The index comes before the section, the reverse of the crop encoders, where the section comes
// first. Both are u32, so a swapped call compiles. It would give the right result only by chance,
// for example when both are 0.
ka_err ka_p2p_pifconv_nonscaled_op_res_program_encode_simple(uint32_t fragment_index, uint32_t section,
                                                             const ka_p2p_fragment_desc *fragments, void *destination,
                                                             uint32_t size);
// Unlike the accelerator control form, this one takes no parameter table, because no scaler is
// involved: a crop record and the fragment row are enough. Index, count and section are three u32
// values in a row, in that order.
ka_err ka_p2p_pifconv_nonscaled_op_res_program_encode(const ka_p2p_record_entry *crop, uint32_t fragment_index,
                                                      uint32_t fragment_count, uint32_t section,
                                                      const ka_p2p_fragment_desc *fragments, void *destination,
                                                      uint32_t size);
ka_err ka_p2p_isa_acc_ctrl_v2_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                                    const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                                    uint32_t fragment_count, void *destination, uint32_t size);

// Input crop 54: u32 crop left, crop top, kept width, kept height.
ka_err ka_p2p_input_crop_program_encode(const ka_p2p_record_entry *entry, uint32_t section,
                                        const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                        void *destination, uint32_t size);
// The variant for a frame without a crop record takes the same arguments except for the record.
// The section is still four u32 values at offsets 0, 4, 8 and 12, so 16 bytes in both cases, and a
// reader can't tell from the length which of the two was used.
ka_err ka_p2p_input_crop_program_encode_no_record(uint32_t section, const ka_p2p_fragment_desc *fragments,
                                                  uint32_t fragment_index, void *destination, uint32_t size);
// The decoder takes no fragments, so what it receives are the values of one fragment's section.
// For a frame with several fragments, those describe that part and not necessarily the whole crop.
ka_err ka_p2p_input_crop_program_decode(uint32_t section, const void *payload, uint32_t size,
                                        ka_p2p_param_table *params);
ka_err ka_p2p_input_crop_check_params(const uint8_t *payload);
ka_err ka_p2p_input_crop_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                               const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                               uint32_t fragment_count, void *destination, uint32_t size);
// This has the standard module argument order, with the id first and the table last. The named
// decoder above is the same without the id, since input crop is a single kernel.
ka_err ka_p2p_input_crop_program_decode_module(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                               ka_p2p_param_table *params);

// Pixel crops 125, 126, 143, 146, 274, 275.
extern const ka_p2p_section_layout ka_p2p_pixcrop_sections[3];
// Both the Bayer and the YUV crop have a check function, and each takes one payload with no size.
// The table has two fields, so its length matches neither the three sections nor the six kernel
// numbers listed above.
extern const ka_p2p_field ka_p2p_pixcrop_checks[2];
ka_err ka_p2p_pixcrop_bayer_a_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                              uint32_t size);
// The param-in half takes no fragment, index or count. What depends on the position in the row
// belongs to the program encoders below, and these need the crop record directly instead of the
// table.
ka_err ka_p2p_pixcrop_yuv_a_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                            uint32_t size);
// Kernel 146's enable bit, from its own slot (empty on the platforms that file its record elsewhere).
ka_err ka_p2p_pixcrop_psa_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                 uint32_t section, void *destination, uint32_t size);
// The encoder and decoder of this kernel exist in the module form, with an id, where the Bayer and
// YUV crops have named forms without one. On a platform where its slot is empty there is no record
// to take the enable bit from, so the caller can't assume that the kernel's record is present.
ka_err ka_p2p_pixcrop_psa_param_in_decode_module(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                                 const void *source, uint32_t size);
// From the crop record (a null record writes nothing and returns 0).
ka_err ka_p2p_pixcrop_bayer_a_program_encode(const ka_p2p_record_entry *entry, uint32_t fragment_index,
                                             uint32_t fragment_count, uint32_t section,
                                             const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                             bool halfway);
// The record, index, count, section and row are in the same order as in the Bayer form, and so is
// the halfway flag, which works as described for ka_p2p_strm_crop_calc_fragment_window. For an
// overlap of 32 columns, it would move the start of a later fragment 16 columns into the overlap;
// the first fragment isn't affected. The flag comes last and is a bool, so an integer passed by
// mistake is converted silently.
ka_err ka_p2p_pixcrop_yuv_a_program_encode(const ka_p2p_record_entry *entry, uint32_t fragment_index,
                                           uint32_t fragment_count, uint32_t section,
                                           const ka_p2p_fragment_desc *fragments, void *destination, uint32_t size,
                                           bool halfway);
// The YUV crop behind the version-2 input scaler (`scaler`: the slot 41 payload or null).
ka_err ka_p2p_pixcrop_yuv_a_program_encode_scaled(const ka_p2p_record_entry *entry, uint32_t fragment_index,
                                                  uint32_t fragment_count, const uint8_t *scaler, uint32_t section,
                                                  const ka_p2p_fragment_desc *fragments, void *destination,
                                                  uint32_t size);
ka_err ka_p2p_pixcrop_bayer_a_param_in_decode(uint32_t section, const void *payload, uint32_t size,
                                              ka_p2p_param_table *params);
ka_err ka_p2p_pixcrop_yuv_a_param_in_decode(uint32_t section, const void *payload, uint32_t size,
                                            ka_p2p_param_table *params);
// Decoding a program section yields the window of one fragment. The record holds the crop of the
// frame, so after splitting into several fragments, the section's bytes alone don't say which
// fragment they came from, and no index is passed to tell.
ka_err ka_p2p_pixcrop_bayer_a_program_decode(uint32_t section, const void *payload, uint32_t size,
                                             ka_p2p_param_table *params);
ka_err ka_p2p_pixcrop_yuv_a_program_decode(uint32_t section, const void *payload, uint32_t size,
                                           ka_p2p_param_table *params);
ka_err ka_p2p_pixcrop_bayer_a_check_params(const uint8_t *payload);
ka_err ka_p2p_pixcrop_yuv_a_check_params(const uint8_t *payload);
// Here the id takes the place of the choice between the named Bayer and YUV functions and between
// the plain and the scaled form. The signature is again the one with row, index and count, as with
// the output crops.
ka_err ka_p2p_pixcrop_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                            const ka_p2p_fragment_desc *fragments, uint32_t fragment_index,
                                            uint32_t fragment_count, void *destination, uint32_t size);

// IDS input scalers 11 and 12 (slots 14 and 19).
ka_err ka_p2p_ids_vyr_b0_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                         uint32_t size);
// This kernel differs from VYR B0 in its section numbering and in having program sections, for
// which an encoder follows. Code written for 11 can't be moved to 12 by changing the name alone,
// since the table section of 524 bytes is at index 3 here and at index 2 there.
ka_err ka_p2p_ids_v2_1_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                       uint32_t size);
ka_err ka_p2p_ids_v2_1_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size);
ka_err ka_p2p_ids_vyr_b0_param_in_decode(uint32_t section, const void *payload, uint32_t size,
                                         ka_p2p_param_table *params);
// The named section decoders listed earlier go through this function with the indexes 2, 3 and 4
// and the sizes 24, 524 and 34. A change to the layout therefore has to be made in those rows too,
// or they would pass an outdated size.
ka_err ka_p2p_ids_v2_1_param_in_decode(uint32_t section, const void *payload, uint32_t size,
                                       ka_p2p_param_table *params);
ka_err ka_p2p_ids_v2_1_program_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);
ka_err ka_p2p_ids_v2_1_check_params(const uint8_t *payload);
// The two colour checks are separate from the scaler's check and take a payload of their own. The
// scaler check alone doesn't cover these words, so both calls are needed when both payloads are
// present.
ka_err ka_p2p_ids_vyr_b0_check_csc_params(const uint8_t *payload);
ka_err ka_p2p_ids_v2_1_check_csc_params(const uint8_t *payload);
// The module forms from here on take an id and serve the IDS kernels as a group. The encoder and
// the decoder both have the table first and the id second.
ka_err ka_p2p_ids_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                         void *destination, uint32_t size);
ka_err ka_p2p_ids_param_in_decode_module(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                         const void *source, uint32_t size);
// One fragment is passed, followed by the destination, its size, the scratch pointer and the
// index. This is the same shape as in the DPC module encoder and not the one used by the crops,
// which pass the whole row and a count.
ka_err ka_p2p_ids_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                        const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                        void *scratch, uint32_t fragment_index);
ka_err ka_p2p_ids_program_decode_module(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                        ka_p2p_param_table *params);
// ---- Statistics and spatial grids: DVS, 3A statistics, HDR statistics, DRC --------------------------------

extern const ka_p2p_section_layout ka_p2p_dvs_sections[1];
// A spatial encoder writes rows of cells, so it needs the stride between rows as well as the total
// size. The table, the id and a frame context come first; the stride comes last, right after the
// size, and both are u32.
ka_err ka_p2p_dvs_level_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                void *frame_context, uint32_t section, void *destination, uint32_t size,
                                                uint32_t row_stride);
// The frame's table is const, and the results go to the cache and the level buffer. Stride, width
// and height follow the size in that order. Param-in spatial decoders use another order, width,
// height and then stride, and since all of these are u32 a call copied between the two kinds
// compiles with the wrong meaning.
ka_err ka_p2p_dvs_2_level_out_spatial_param_out_decode(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                       uint32_t section, const void *source, uint32_t size,
                                                       uint32_t row_stride, uint32_t grid_width, uint32_t grid_height,
                                                       ka_p2p_decode_cache *cache, void *level_buffer);
// Motion records of a level into block 104, each fragment's block with its start added (31-33: section 0 is
// the level image, section 1 the motion cells).
ka_err ka_p2p_dvs_spatial_param_out_decode_ex(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                              uint32_t row_stride, uint32_t grid_width, uint32_t grid_height,
                                              uint32_t fragment_count, const ka_p2p_fragment_desc *fragments,
                                              const void *frame_grid, ka_p2p_decode_cache *cache, void *level_buffer);

extern const ka_p2p_section_layout ka_p2p_dvs_program_sections[1];
// The grid geometry of the three levels for one fragment (52 bytes).
ka_err ka_p2p_dvs_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                 const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                 void *work_area, uint32_t fragment_index);
// This works on the frame as a whole, with every fragment and their count, and fills one frame
// grid. The program encoder above handles a single fragment.
// ka_p2p_dvs_spatial_param_out_decode_ex takes such a frame grid as const input, so the grid has
// to be filled before that decoder runs.
ka_err ka_p2p_dvs_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                             const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid);
// Two entry fillers have the same signature, this one for the level kernels and the next one for
// the DVS kernel itself. The id is passed to both, but the compiler can't point out that the wrong
// filler was chosen.
ka_err ka_p2p_dvs_2_level_fill_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                              uint32_t fragment_index, const ka_p2p_fragment_desc *fragment,
                                              uint32_t size, void *entry, void *work_area);
ka_err ka_p2p_dvs_2_dvs_fill_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                            uint32_t fragment_index, const ka_p2p_fragment_desc *fragment,
                                            uint32_t size, void *entry, void *work_area);
// Program and param-out sections of 262-264: the fragment's level cells, 40 bytes each.
uint32_t ka_p2p_dvs_2_stats_section_size(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                         ka_p2p_kernel_id id, uint32_t section, void *work_area,
                                         uint32_t fragment_index);
// The same by the names of the DVS kernels' Part: the binning flag over a DVS payload (payload, section,
// destination, size) and back, the grid geometry's inverse, the level and motion decoders and the statistics
// levels' two section sizes.
ka_err ka_p2p_dvs_param_in_encode(const uint8_t *payload, uint32_t section, void *destination, uint32_t size);
// The pair works on a DVS payload directly and not on the parameter table, so the caller has
// already found the record. The payload moves from first place in the encoder to last place in the
// decoder, and the const moves with it.
ka_err ka_p2p_dvs_param_in_decode(uint32_t section, const void *source, uint32_t size, uint8_t *payload);
ka_err ka_p2p_dvs_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                 ka_p2p_param_table *params);
ka_err ka_p2p_dvs_level_out_spatial_param_out_decode(ka_p2p_kernel_id id, uint32_t section, const void *source,
                                                     uint32_t size, uint32_t row_stride, uint32_t grid_width,
                                                     uint32_t grid_height, uint32_t fragment_count,
                                                     const ka_p2p_fragment_desc *fragments, const void *frame_grid,
                                                     ka_p2p_decode_cache *cache, void *level_buffer);
// The level decoder above and this motion decoder take identical arguments in identical order.
// They stand for the two kinds of kernel that ka_p2p_dvs_spatial_param_out_decode_ex serves
// through the id, so a name that doesn't fit the id isn't caught at compile time.
ka_err ka_p2p_dvs_2_mv_spatial_param_out_decode(ka_p2p_kernel_id id, uint32_t section, const void *source,
                                                uint32_t size, uint32_t row_stride, uint32_t grid_width,
                                                uint32_t grid_height, uint32_t fragment_count,
                                                const ka_p2p_fragment_desc *fragments, const void *frame_grid,
                                                ka_p2p_decode_cache *cache, void *level_buffer);
// The size follows from the fragment's own number of cells, at 40 bytes each. A fragment with 16 x
// 12 cells has 192 of them and needs 7680 bytes. Fragments can differ in their cell counts, so the
// query has to be repeated for each index and one result can't be reused for the row.
uint32_t ka_p2p_dvs_2_stats_param_out_section_size(const ka_p2p_param_table *params,
                                                   const ka_p2p_fragment_desc *fragments, ka_p2p_kernel_id id,
                                                   uint32_t section, void *work_area, uint32_t fragment_index);
uint32_t ka_p2p_dvs_2_stats_program_section_size(const ka_p2p_param_table *params,
                                                 const ka_p2p_fragment_desc *fragments, ka_p2p_kernel_id id,
                                                 uint32_t section, void *work_area, uint32_t fragment_index);

// The 3A statistics: white balance (13), focus (14), AE (16) and its colour matrix (15).
extern const ka_p2p_section_layout ka_p2p_3a_stat_awb_sections[2];
extern const ka_p2p_section_layout ka_p2p_3a_stat_af_sections[2];
extern const ka_p2p_section_layout ka_p2p_3a_stat_ae_sections[2];
// The AE weights have a check table of a single field. It is named for the weights and not for the
// statistics as a whole, so it doesn't cover the words of the AE sections declared above it.
extern const ka_p2p_field ka_p2p_3a_stat_ae_weight_checks[1];
extern const ka_p2p_section_layout ka_p2p_3a_stat_ae_ccm_sections[1];
// The four kernels that follow use the standard trio of encoder, decoder and check for their
// param-in sections. Their program sections are handled separately by the function further down
// that takes the id, since those depend on the fragment's part of the grid.
KA_P2P_PARAM_IN_KERNEL(ka_p2p_3a_stat_awb_param_in_encode, ka_p2p_3a_stat_awb_param_in_decode,
                       ka_p2p_3a_stat_awb_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_3a_stat_af_param_in_encode, ka_p2p_3a_stat_af_param_in_decode,
                       ka_p2p_3a_stat_af_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_3a_stat_ae_param_in_encode, ka_p2p_3a_stat_ae_param_in_decode,
                       ka_p2p_3a_stat_ae_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_3a_stat_ae_ccm_param_in_encode, ka_p2p_3a_stat_ae_ccm_param_in_decode,
                       ka_p2p_3a_stat_ae_ccm_check_params)
// Program words of the fragment's part of the grid (AE: section 1 holds the part's weights).
ka_err ka_p2p_3a_stat_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                     const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                     void *work_area, uint32_t fragment_index);
// AE has a decoder of its own because its program section 1 carries weights, which belong in the
// record. With several fragments each section 1 holds only that fragment's part, so one call
// restores part of the weights at most.
ka_err ka_p2p_3a_stat_ae_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                        ka_p2p_param_table *params);
// The grid is computed for all fragments in one call and takes a void pointer for its result.
// Nothing checks the size of that memory, so the caller has to provide the structure that the id's
// kernel expects.
ka_err ka_p2p_3a_stat_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                 const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid);
// The work area comes last, after the entry, while the program encoder has it before the index.
// Both are untyped pointers, and so are the destination and the entry, which means that exchanging
// them isn't detected.
ka_err ka_p2p_3a_stat_fill_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                          uint32_t fragment_index, const ka_p2p_fragment_desc *fragment, uint32_t size,
                                          void *entry, void *work_area);
// White balance (13) and focus (14) cells into blocks 102 and 101.
ka_err ka_p2p_3a_stat_spatial_param_out_decode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                               const void *source, uint32_t size, uint32_t row_stride,
                                               uint32_t grid_width, uint32_t grid_height, ka_p2p_decode_cache *cache,
                                               void *stats_context);

extern const ka_p2p_section_layout ka_p2p_hdr_stats_sections[1];
// The eight checked fields belong to the first HDR statistics kernel, whose operations come from
// the macro that includes a check. The hdr_stat_1 functions below are declared singly, with
// param-in coders and a per-fragment encoder.
extern const ka_p2p_field ka_p2p_hdr_stats_checks[8];
KA_P2P_PARAM_IN_KERNEL(ka_p2p_hdr_stats_param_in_encode, ka_p2p_hdr_stats_param_in_decode,
                       ka_p2p_hdr_stats_check_params)
ka_err ka_p2p_hdr_stat_1_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                         uint32_t size);
ka_err ka_p2p_hdr_stat_1_param_in_decode(uint32_t section, const void *payload, uint32_t size,
                                         ka_p2p_param_table *params);
ka_err ka_p2p_hdr_stat_1_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                        const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                        void *scratch, uint32_t fragment_index);
ka_err ka_p2p_hdr_stat_1_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                    const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid);
// Each generation has its own frame grid function, and the names differ just in stat_1 against
// stats. The signatures are the same, so a mix-up would compile and compute the other generation's
// grid.
ka_err ka_p2p_hdr_stats_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                   const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid);
// RGBY, RGBS and YDRC grids of both generations; a grid beyond its planes or a cell format outside its table
// is refused (16) with nothing written. The YDRC plane also goes to the frame context (281,528 bytes).
ka_err ka_p2p_hdr_stats_spatial_param_out_decode(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                 uint32_t section, const void *source, uint32_t size,
                                                 uint32_t row_stride, uint32_t grid_width, uint32_t grid_height,
                                                 ka_p2p_decode_cache *cache, void *frame_context);

extern const ka_p2p_section_layout ka_p2p_drc_sections[4];
// The first generation has four sections and DRC 1 has two. The encoders of both take a bare
// section index, so indexes 2 and 3 are valid with one table and lie past the end of the other.
extern const ka_p2p_section_layout ka_p2p_drc_1_sections[2];
ka_err ka_p2p_drc_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination, uint32_t size);
ka_err ka_p2p_drc_param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);
ka_err ka_p2p_drc_1_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                    uint32_t size);
ka_err ka_p2p_drc_1_param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);
// Rows of W u16 a stride apart: the plane packed back to back (a section that cannot hold a row is cleared
// from there on), or the low halves of a record grid (refused when the section cannot hold H strides).
ka_err ka_p2p_drc_copy_plane(const uint16_t *plane, uint32_t width, uint32_t height, uint32_t line_stride,
                             uint32_t size, void *destination);
// A record grid is taken as bytes because its cells are wider than the u16 values written out, of
// which the low half is kept. Values above 65535 are cut: a cell of 65537 would come out as 1. The
// packed plane of the function above already holds u16 and needs no such step.
ka_err ka_p2p_drc_copy_grid(const uint8_t *grid, uint32_t width, uint32_t height, uint32_t line_stride, uint32_t size,
                            void *destination);
// This is the inverse of ka_p2p_drc_copy_grid, going from the section to the record's grid. Width,
// height, stride and size keep their order, with the two pointers exchanged, so the section now
// comes first and the grid last.
ka_err ka_p2p_drc_unpack_grid(const void *section, uint32_t width, uint32_t height, uint32_t line_stride, uint32_t size,
                              uint8_t *grid);
ka_err ka_p2p_drc_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, void *frame_context,
                                          uint32_t section, void *destination, uint32_t size, uint32_t row_stride);
// The decoder is told the width and height of the grid by its caller, while the encoder above has
// the parameter table to take them from. The values have to be those used for encoding, because
// the section is a plain run of rows and doesn't describe its own shape.
ka_err ka_p2p_drc_spatial_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                          uint32_t grid_width, uint32_t grid_height, uint32_t row_stride,
                                          ka_p2p_param_table *params);
// DRC 1 has a program encoder of its own, in the shape that passes a single fragment and ends with
// the scratch pointer and the index. It takes the handle and not the table, as do the other module
// encoders of this shape.
ka_err ka_p2p_drc_1_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                   const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                   void *scratch, uint32_t fragment_index);
ka_err ka_p2p_drc_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                             const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid);
// Both DRC generations supply a frame grid through the same signature, with the id passed in
// addition. The function still has to be the right one for the generation, since the id is only an
// argument to it.
ka_err ka_p2p_drc_1_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                               const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid);

// Black-level and lens-shading 1.0 grids.
extern const ka_p2p_section_layout ka_p2p_blc_global_sections[1];
extern const ka_p2p_section_layout ka_p2p_blc_sections[1];
extern const ka_p2p_section_layout ka_p2p_blc_combined_sections[2];
// The grid record's six fields are checked by ka_p2p_blc_grid_check_params, and the global
// black-level record by ka_p2p_blc_check_params. The combined kernel has a layout of two sections,
// so a frame that uses it may need both checks.
extern const ka_p2p_field ka_p2p_blc_grid_checks[6];
extern const ka_p2p_section_layout ka_p2p_lsc_v1_0_sections[2];
extern const ka_p2p_field ka_p2p_lsc_v1_0_checks[7];
ka_err ka_p2p_blc_check_params(const uint8_t *payload);
ka_err ka_p2p_blc_grid_check_params(const uint8_t *payload);
ka_err ka_p2p_lsc_v1_0_check_params(const uint8_t *payload);
ka_err ka_p2p_blc_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                  void *destination, uint32_t size);
// The table comes first and the id second, as in the encoder, and the source comes after the
// section. The names with lsc_v1_0 further down put the id first and the table last for the same
// task, so the two families aren't interchangeable call for call.
ka_err ka_p2p_blc_param_in_decode(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section, const void *source,
                                  uint32_t size);
// One body serves both black level and lens shading 1.0, and the id tells them apart. The work
// area is in the next to last place, followed by the fragment index.
ka_err ka_p2p_blc_lsc_program_encode(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                     const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                     void *work_area, uint32_t fragment_index);
ka_err ka_p2p_blc_lsc_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                 const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid);
// The combined kernel's 52-byte entry.
ka_err ka_p2p_blc_fill_fragment_param(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t fragment_index,
                                      const ka_p2p_fragment_desc *fragment, uint32_t size, void *entry,
                                      void *work_area);
// The channel sections of the grid tables and their inverse; black level refuses (16) a section that does not
// fit its mode and grid, lens shading writes what fits.
ka_err ka_p2p_blc_lsc_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                              void *frame_context, uint32_t section, void *destination, uint32_t size,
                                              uint32_t row_stride);
// The rows are read back at the given stride into the parameter table. The two kinds treat a
// section that is too small differently on the way out: black level refuses it, lens shading
// writes what fits. A short lens-shading section is therefore possible, and a decoder's caller
// can't take it for granted that every row is present.
ka_err ka_p2p_blc_lsc_spatial_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                              uint32_t grid_width, uint32_t grid_height, uint32_t row_stride,
                                              ka_p2p_param_table *params);

// GDC3 configuration and coordinate records.
extern const ka_p2p_section_layout ka_p2p_gdc3_config_sections[1];
KA_P2P_PARAM_IN_KERNEL(ka_p2p_gdc3_config_param_in_encode, ka_p2p_gdc3_config_param_in_decode,
                       ka_p2p_gdc3_config_check_params)
ka_err ka_p2p_gdc3_check_params(const uint8_t *payload);
// Three record generations have three checks with the same signature. The coordinate kernel uses
// the newest record present, so the payload being checked has to be matched with its generation
// first; the pointer type gives no help.
ka_err ka_p2p_gdc3_1_check_params(const uint8_t *payload);
ka_err ka_p2p_gdc3_1_1_check_params(const uint8_t *payload);
// Coordinate records of the chroma grid's cells, up to the section's end; 41 takes the newest record present.
ka_err ka_p2p_gdc3_coords_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                  void *frame_context, uint32_t section, void *destination,
                                                  uint32_t size, uint32_t row_stride);
// Kernel 41's two record generations by their own names: the coordinates of the record of slot 31 and of slot 96
// (nothing written while the frame lacks that record).
ka_err ka_p2p_gdc3_1_coords_spatial_param_in_encode(const ka_p2p_param_table *params, void *work_buffer,
                                                    uint32_t section, void *destination, uint32_t size,
                                                    uint32_t row_stride);
// The names differ by one _1 from the function before it, which reads slot 31 while this one reads
// slot 96. When the frame lacks the record, nothing is written and the destination keeps its old
// contents, so a reused buffer may still hold the coordinates of an earlier frame.
ka_err ka_p2p_gdc3_1_1_coords_spatial_param_in_encode(const ka_p2p_param_table *params, void *work_buffer,
                                                      uint32_t section, void *destination, uint32_t size,
                                                      uint32_t row_stride);
// Width, height and stride follow the size, in that order, as in the other param-in spatial
// decoders. The encoder takes only the stride, since it has the record at hand.
ka_err ka_p2p_gdc3_coords_spatial_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source,
                                                  uint32_t size, uint32_t grid_width, uint32_t grid_height,
                                                  uint32_t row_stride, ka_p2p_param_table *params);
ka_err ka_p2p_gdc3_coords_frame_grid(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                     const ka_p2p_fragment_desc *fragments, uint32_t fragment_count, void *frame_grid);

// The crop window of fragment i of n as the stream kernels write it: 16 without a record or fragment, for a crop
// whose right column is not left of the header's width, or for a window value outside 0..65535 (nothing written).
ka_err ka_p2p_strm_crop_fragment_window(const ka_p2p_record_entry *record, uint32_t i, uint32_t n,
                                        const ka_p2p_fragment_desc *fragments, ka_p2p_crop_window *window,
                                        bool halfway);

// ---- XNR5 bands (kernels 87-96, slot 60), reached by kernel id; their records declare no sections ------------

extern const ka_p2p_section_layout ka_p2p_xnr5_lfe_sections[3];
// The ten tables match the ten kernels 87 to 96. The VHF, HF, MF, LF and VLF tables have five
// sections, LFE has three and the four SE tables have one. An index that suits a band is thus past
// the end for its SE companion as soon as it is above 0.
extern const ka_p2p_section_layout ka_p2p_xnr5_vhf_sections[5];
extern const ka_p2p_section_layout ka_p2p_xnr5_hf_sections[5];
extern const ka_p2p_section_layout ka_p2p_xnr5_hf_se_sections[1];
extern const ka_p2p_section_layout ka_p2p_xnr5_mf_sections[5];
extern const ka_p2p_section_layout ka_p2p_xnr5_mf_se_sections[1];
extern const ka_p2p_section_layout ka_p2p_xnr5_lf_sections[5];
extern const ka_p2p_section_layout ka_p2p_xnr5_lf_se_sections[1];
extern const ka_p2p_section_layout ka_p2p_xnr5_vlf_sections[5];
// An SE kernel has one section, its table, at index 0. That is why the named SE routines in the
// encoder list near the end of this header use index 0, while those of the five larger bands use
// index 2.
extern const ka_p2p_section_layout ka_p2p_xnr5_vlf_se_sections[1];

// ---- XNR5 bands -------------------------------------------------------------------------------------------------

// Each band's named operations over its layouts (the program sections of the six bands that have them).
#define KA_P2P_XNR5_BANDS(X)                                                                                           \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_LFE, ka_p2p_xnr5_lfe_param_in_encode, ka_p2p_xnr5_lfe_param_in_decode)                \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_VHF, ka_p2p_xnr5_vhf_param_in_encode, ka_p2p_xnr5_vhf_param_in_decode)                \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_HF, ka_p2p_xnr5_hf_param_in_encode, ka_p2p_xnr5_hf_param_in_decode)                   \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_HF_SE, ka_p2p_xnr5_hf_se_param_in_encode, ka_p2p_xnr5_hf_se_param_in_decode)          \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_MF, ka_p2p_xnr5_mf_param_in_encode, ka_p2p_xnr5_mf_param_in_decode)                   \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_MF_SE, ka_p2p_xnr5_mf_se_param_in_encode, ka_p2p_xnr5_mf_se_param_in_decode)          \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_LF, ka_p2p_xnr5_lf_param_in_encode, ka_p2p_xnr5_lf_param_in_decode)                   \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_LF_SE, ka_p2p_xnr5_lf_se_param_in_encode, ka_p2p_xnr5_lf_se_param_in_decode)          \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_VLF, ka_p2p_xnr5_vlf_param_in_encode, ka_p2p_xnr5_vlf_param_in_decode)                \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_VLF_SE, ka_p2p_xnr5_vlf_se_param_in_encode, ka_p2p_xnr5_vlf_se_param_in_decode)
// Six of the ten bands appear here, and the four SE ones don't, as they have no program sections.
// A new band goes into the first list in any case and into this one only if it has program
// sections.
#define KA_P2P_XNR5_BAND_PROGRAMS(X)                                                                                   \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_LFE, ka_p2p_xnr5_lfe_program_encode, ka_p2p_xnr5_lfe_program_decode)                  \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_VHF, ka_p2p_xnr5_vhf_program_encode, ka_p2p_xnr5_vhf_program_decode)                  \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_HF, ka_p2p_xnr5_hf_program_encode, ka_p2p_xnr5_hf_program_decode)                     \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_MF, ka_p2p_xnr5_mf_program_encode, ka_p2p_xnr5_mf_program_decode)                     \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_LF, ka_p2p_xnr5_lf_program_encode, ka_p2p_xnr5_lf_program_decode)                     \
    X(KA_P2P_PSYS_KERNEL_ID_XNR5_VLF, ka_p2p_xnr5_vlf_program_encode, ka_p2p_xnr5_vlf_program_decode)
// A row starts with the kernel id, which a declaration doesn't need, so this adapter drops it and
// passes the two names on to the general macro. The id stays in the list for a macro that defines
// the functions and has to bind each name to its kernel.
#define KA_P2P_DECLARE_XNR5_BAND(id, encode, decode) KA_P2P_PARAM_IN_CODERS(encode, decode)
#define KA_P2P_DECLARE_XNR5_BAND_PROGRAM(id, encode, decode) KA_P2P_PROGRAM_KERNEL(encode, decode)
// The expansion goes through three levels: the list, the adapter and the general declaring macro.
// Ten rows of two functions and six rows of two functions give 32 declarations. The adapters are
// undefined afterwards, but the two lists remain, so the definitions can be built from the same
// rows.
KA_P2P_XNR5_BANDS(KA_P2P_DECLARE_XNR5_BAND)
KA_P2P_XNR5_BAND_PROGRAMS(KA_P2P_DECLARE_XNR5_BAND_PROGRAM)
#undef KA_P2P_DECLARE_XNR5_BAND
#undef KA_P2P_DECLARE_XNR5_BAND_PROGRAM

// ---- Global look-up curves: GLIM (104, slot 72) and GLTM (103, slot 73), reached by kernel id ----------------

extern const ka_p2p_section_layout ka_p2p_glim_sections[3];
extern const ka_p2p_section_layout ka_p2p_gltm_sections[3];
extern const std::array<ka_p2p_field, 6> ka_p2p_glim_checks;
// The GLIM and GLTM tables have the same type and the same length of six, just as their section
// tables both have three entries. Nothing but the name keeps them apart, so a row for one kernel
// that refers to the other's table compiles.
extern const std::array<ka_p2p_field, 6> ka_p2p_gltm_checks;
KA_P2P_PARAM_IN_KERNEL(ka_p2p_glim_param_in_encode, ka_p2p_glim_param_in_decode, ka_p2p_glim_check_params)
KA_P2P_PARAM_IN_KERNEL(ka_p2p_gltm_param_in_encode, ka_p2p_gltm_param_in_decode, ka_p2p_gltm_check_params)

// ---- Gamma and tone map V3 (155, slot 64), reached by kernel id; V3.1 (160) is a record kernel ---------------

extern const ka_p2p_section_layout ka_p2p_gtc_gtm_v3_sections[3];
// The third generation has the same three section indexes as the first, and index 2 is again the
// table section, written by ka_p2p_gtc_gtm_v3_write_table_section. The operations are separate
// nevertheless, because the two kernels read records from different slots.
KA_P2P_PARAM_IN_KERNEL(ka_p2p_gtc_gtm_v3_param_in_encode, ka_p2p_gtc_gtm_v3_param_in_decode,
                       ka_p2p_gtc_gtm_v3_check_params)

// ---- Geometric distortion correction GDC5 (159, slot 107), a registered kernel with a fragment entry --------

ka_err ka_p2p_gdc5_param_in_encode(const ka_p2p_param_table *params, uint32_t section, void *destination,
                                   uint32_t size);
// The order differs from that of the other entry fillers: a handle and not a table comes first,
// and the fragment count stands before the index. With three fragments, the last call passes 3 and
// then 2. Exchanging them gives an index past the end, and both are u32, so the compiler doesn't
// object.
ka_err ka_p2p_gdc5_fill_fragment_param(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t fragment_count,
                                       uint32_t fragment_index, const ka_p2p_fragment_desc *fragment, uint32_t size,
                                       void *destination);

// ---- Gamma-star global tables (85, slot 75), reached by kernel id -------------------------------------------

extern const ka_p2p_section_layout ka_p2p_gammastar_sections[1];
// These three cover kernel 85's param-in section, which is the same for the whole frame. The grid
// placement of each fragment is written by the program encoder below, and the grid's cells belong
// to kernel 112, so a frame that uses the grid needs operations of both.
KA_P2P_PARAM_IN_KERNEL(ka_p2p_gammastar_param_in_encode, ka_p2p_gammastar_param_in_decode,
                       ka_p2p_gammastar_check_params)

// The gamma-star grid: 85's per-fragment program words and user entry, 112's spatial grid and frame grid. The
// grid calculation's 16 refuses a fragment whose points run past the grid (nothing written); a grid of more
// points than the record holds is refused by the spatial encoder and its size.
ka_err ka_p2p_gammastar_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                       const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                       void *work_area, uint32_t fragment_index);
// The named form takes neither a size nor an id. The caller must provide memory for a full entry,
// because the function has no way to learn how much there is.
ka_err ka_p2p_gammastar_fill_fragment_param(const ka_p2p_param_table *params, uint32_t fragment_index,
                                            const ka_p2p_fragment_desc *fragment, void *entry);
// Rows x columns of the record's grid, UINT32_MAX past the record's grid area.
uint32_t ka_p2p_gammastar_grid_points(const ka_p2p_param_table *params);
// The number of points comes from ka_p2p_gammastar_grid_points, for example 24 rows x 32 columns =
// 768. That function answers UINT32_MAX for a grid that doesn't fit the record, and multiplying
// this value by a cell size would wrap around in 32 bits. It has to be compared before it is used
// in a calculation.
ka_err ka_p2p_gammastar_grid_spatial_param_in_encode(const ka_p2p_param_table *params, uint32_t section,
                                                     void *destination, uint32_t size, uint32_t row_stride);
// The row of fragments and their count go in and one frame grid comes out. A fragment whose points
// run past the grid is answered with 16, so the grid mustn't be used before the result has been
// looked at.
ka_err ka_p2p_gammastar_grid_frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                        uint32_t fragment_count, void *frame_grid);
// The module rows' forms of the same operations.
ka_err ka_p2p_gammastar_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                              const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                              void *work_area, uint32_t fragment_index);
// The module forms add arguments that the named forms don't take: an id, and here also a size and
// a scratch pointer. They exist so that the module rows can hold functions of one common type,
// while code that knows its kernel can use the shorter names.
ka_err ka_p2p_gammastar_fill_fragment_param_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                   uint32_t fragment_index, const ka_p2p_fragment_desc *fragment,
                                                   uint32_t size, void *destination, void *scratch);
// The id and the work buffer are inserted after the table, and the rest keeps the order of the
// named form. Section, size and stride are all u32 with the destination between the first two,
// which leaves size and stride as the pair that can be exchanged unnoticed.
ka_err ka_p2p_gammastar_grid_spatial_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                            void *work_buffer, uint32_t section, void *destination,
                                                            uint32_t size, uint32_t row_stride);
ka_err ka_p2p_gammastar_grid_frame_grid_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                               const ka_p2p_fragment_desc *fragments, uint32_t fragment_count,
                                               void *frame_grid);

// ---- GDC 4.2 configuration (144) and coordinate grid (145), slot 32, reached by kernel id --------------------

extern const ka_p2p_section_layout ka_p2p_gdc4_2_config_sections[1];
// Section 0 from the record's payload; another section writes nothing and answers 0.
ka_err ka_p2p_gdc4_2_config_param_in_encode(const uint8_t *payload, uint32_t section, void *destination, uint32_t size);
// The encoder above takes the record's payload directly, but the decoder writes through the
// parameter table. The two are therefore not mirror images: a caller that encodes finds the
// payload itself, while one that decodes leaves that to the table.
ka_err ka_p2p_gdc4_2_config_param_in_decode(uint32_t section, const void *payload, uint32_t size,
                                            ka_p2p_param_table *params);
ka_err ka_p2p_gdc4_2_check_params(const uint8_t *payload);
// One 64-byte cell per grid cell; 16 with nothing written for more cells than the record holds or a section
// under 64 bytes a cell.
ka_err ka_p2p_gdc4_2_coords_spatial_param_in_encode(const ka_p2p_param_table *params, uint32_t section,
                                                    void *destination, uint32_t size);
// A section has 64 bytes for each cell, so a grid of 33 x 25 cells has 825 of them and takes 52800
// bytes. The encoder takes no stride, but the decoder has the common signature of the spatial
// decoders with width, height and stride.
ka_err ka_p2p_gdc4_2_coords_spatial_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source,
                                                    uint32_t size, uint32_t grid_width, uint32_t grid_height,
                                                    uint32_t row_stride, ka_p2p_param_table *params);
// Every fragment's cells, up to the first that runs past the grid (its 16 is answered).
ka_err ka_p2p_gdc4_2_coords_frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                       uint32_t fragment_count, void *frame_grid);
ka_err ka_p2p_gdc4_2_coords_spatial_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                           void *work_buffer, uint32_t section, void *destination,
                                                           uint32_t size, uint32_t row_stride);
// The named function stops at the first fragment that runs past the grid and answers 16, so the
// cells of earlier fragments may already be in the frame grid at that point. After a failure the
// grid is partly filled and can't be used as a result.
ka_err ka_p2p_gdc4_2_coords_frame_grid_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                              const ka_p2p_fragment_desc *fragments, uint32_t fragment_count,
                                              void *frame_grid);

// ---- LSC 1.1 (113-115, sensor types 0-2), slot 1, reached by kernel id; the layout of the ISA's lens shading --

ka_err ka_p2p_lsc_v1_1_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                       void *destination, uint32_t size);
// The three kernels 113 to 115 share these functions and the same slot, and the id says which
// sensor type is meant. A frame has one record there, so the type in the record decides which of
// the three it suits.
ka_err ka_p2p_lsc_v1_1_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                       ka_p2p_param_table *params);
// The fragment's grid placement (zeros while bypassed); the grid calculation's 16 is answered, nothing written.
ka_err ka_p2p_lsc_v1_1_program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                      void *summary, void *frame_grid, uint32_t fragment_index);
// The grid rows at the stride; 16 with nothing written for another sensor type, a grid past the record's 64 x 64
// cells, a row longer than the stride or rows past the section.
ka_err ka_p2p_lsc_v1_1_spatial_param_in_encode(const ka_p2p_param_table *params, void *destination, uint32_t size,
                                               uint32_t row_stride);
// The inverses: width, height and phases of the program section; the grid rows back into the record's tables
// (refused as the encoder refuses).
ka_err ka_p2p_lsc_v1_1_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                      ka_p2p_param_table *params);
// Neither this function nor its encoder takes an id, a section or a grid size: the dimensions come
// from the record. The width and height must therefore be in the table before the rows are read
// back, which is what decoding the program section provides.
ka_err ka_p2p_lsc_v1_1_spatial_param_in_decode(const void *source, uint32_t size, uint32_t row_stride,
                                               ka_p2p_param_table *params);
// The module form has the grid's width and height among its arguments because all spatial decoders
// share that signature. The named form has no such parameters, and what it works with is the
// parameter table, the size and the stride.
ka_err ka_p2p_lsc_v1_1_spatial_param_in_decode_module(ka_p2p_kernel_id id, uint32_t section, const void *source,
                                                      uint32_t size, uint32_t grid_width, uint32_t grid_height,
                                                      uint32_t row_stride, ka_p2p_param_table *params);
ka_err ka_p2p_lsc_v1_1_frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                  uint32_t fragment_count, void *frame_grid);
// As with gamma-star, the named filler has no size argument, so the entry must be large enough
// beforehand. The module form further down takes a size as well as a scratch pointer.
ka_err ka_p2p_lsc_v1_1_fill_fragment_param(const ka_p2p_param_table *params, uint32_t fragment_index,
                                           const ka_p2p_fragment_desc *fragment, void *entry);
// The named program encoder has separate pointers for a summary and for the frame grid, while this
// one has a single work area in their place. The signature is the one common to the module
// encoders that handle one fragment at a time.
ka_err ka_p2p_lsc_v1_1_program_encode_module(ka_p2p_handle *handle, ka_p2p_kernel_id id, uint32_t section,
                                             const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                             void *work_area, uint32_t fragment_index);
ka_err ka_p2p_lsc_v1_1_spatial_param_in_encode_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                      void *work_buffer, uint32_t section, void *destination,
                                                      uint32_t size, uint32_t row_stride);
ka_err ka_p2p_lsc_v1_1_frame_grid_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                         const ka_p2p_fragment_desc *fragments, uint32_t fragment_count,
                                         void *frame_grid);
ka_err ka_p2p_lsc_v1_1_fill_fragment_param_module(const ka_p2p_param_table *params, ka_p2p_kernel_id id,
                                                  uint32_t fragment_index, const ka_p2p_fragment_desc *fragment,
                                                  uint32_t size, void *destination, void *scratch);

// ---- The defect-pixel family over the 1.1 and 1.3 records, reached by kernel id -------------------------------
// DPC 1.1 (70), 1.1-to-1.0.1 (271) and 1.1.1 (97) over slots 51, 3 and 40 are declared with DPC 1.0 above; its
// PEXT companion (71) reads slot 51; DPC 1.3 (179) slots 52, 3 and 40, program sections only. A missing record
// answers 8.

KA_P2P_PROGRAM_KERNEL(ka_p2p_dpc_1_3_program_encode, ka_p2p_dpc_1_3_program_decode)
KA_P2P_PARAM_IN_CODERS(ka_p2p_dpc_pext_1_1_param_in_encode, ka_p2p_dpc_pext_1_1_param_in_decode)
// Range checks of the 1.1 record (its PEXT words too) and of the words of the 1.3 record that 179 reads; the
// disparity and apply-correction records are checked as for DPC 1.0.
ka_err ka_p2p_dpc_1_1_check_params(const uint8_t *payload);
// A DPC 1.3 frame needs this check for the 1.3 record and the two DPC 1.0 checks for the records
// in slots 3 and 40. The function covers the words that kernel 179 reads, so a good result is no
// statement about the other words in the record.
ka_err ka_p2p_dpc_1_3_check_params(const uint8_t *payload);

// ---- Periphery tables reached by kernel id: linearisation to HDR (269), DRC 2 (272), TNR5.3 (191) and 5.3.1
// (192), RGB-IR 2.1 (280), YUV1 IEFD WUB (64) and V3.1 (65). A missing record answers 8. ------------------------

extern const ka_p2p_section_layout ka_p2p_linearization2hdr_sections[2];
extern const ka_p2p_section_layout ka_p2p_drc_2_sections[2];
extern const ka_p2p_section_layout ka_p2p_tnr5_3_sections[2];
// TNR5.3 has two sections and 5.3.1 has four. For both, the encoder list below names routines for
// sections 0 and 1, so the indexes 2 and 3 of 5.3.1 are reached through its param-in operations.
extern const ka_p2p_section_layout ka_p2p_tnr5_3_1_sections[4];
extern const ka_p2p_section_layout ka_p2p_rgbir_2_1_sections[2];
extern const ka_p2p_section_layout ka_p2p_yuv1_iefd_wub_sections[3];
// V3.1 has five sections where the WUB variant has three, and it is the one kernel of this group
// with program operations declared as well. Sections 1 to 3 have named writers in the list below,
// compared with 1 and 2 for WUB.
extern const ka_p2p_section_layout ka_p2p_yuv1_iefd_v3_1_sections[5];
KA_P2P_PARAM_IN_CODERS(ka_p2p_linearization2hdr_param_in_encode, ka_p2p_linearization2hdr_param_in_decode)
KA_P2P_PARAM_IN_CODERS(ka_p2p_drc_2_param_in_encode, ka_p2p_drc_2_param_in_decode)
KA_P2P_PARAM_IN_CODERS(ka_p2p_tnr5_3_param_in_encode, ka_p2p_tnr5_3_param_in_decode)
KA_P2P_PARAM_IN_CODERS(ka_p2p_tnr5_3_1_param_in_encode, ka_p2p_tnr5_3_1_param_in_decode)
KA_P2P_PARAM_IN_CODERS(ka_p2p_rgbir_2_1_param_in_encode, ka_p2p_rgbir_2_1_param_in_decode)
KA_P2P_PARAM_IN_CODERS(ka_p2p_yuv1_iefd_wub_param_in_encode, ka_p2p_yuv1_iefd_wub_param_in_decode)
KA_P2P_PARAM_IN_CODERS(ka_p2p_yuv1_iefd_v3_1_param_in_encode, ka_p2p_yuv1_iefd_v3_1_param_in_decode)
KA_P2P_PROGRAM_KERNEL(ka_p2p_yuv1_iefd_v3_1_program_encode, ka_p2p_yuv1_iefd_v3_1_program_decode)
// Range checks of the records: 32 for a null record or a word outside its range.
ka_err ka_p2p_linearization2hdr_check_params(const uint8_t *payload);
// The codes tell where a problem lies. These checks answer 32 for a null payload or a word out of
// range, the coders of the same kernels answer 8 when the record is missing, and 16 stands for a
// request that is refused. Code that looks for a missing record by comparing with 8 won't find it
// when it asks a check function.
ka_err ka_p2p_drc_2_check_params(const uint8_t *payload);
ka_err ka_p2p_tnr5_3_check_params(const uint8_t *payload);
ka_err ka_p2p_tnr5_3_1_check_params(const uint8_t *payload);
ka_err ka_p2p_rgbir_2_1_check_params(const uint8_t *payload);

// ---- Section routines of the table kernels ------------------------------------------------------------------

// One param-in section of a kernel's layouts, through the kernel's own encoder or decoder at the layout's size:
// from or into a payload of the kernel's slot (a layout the kernel lacks does nothing).
void ka_p2p_module_encode_section(ka_p2p_kernel_id id, uint32_t section, const uint8_t *payload, void *destination);
// No size is passed and nothing is returned. The length comes from the kernel's layout, so the
// source must hold that many bytes and the payload must be a complete record of the kernel's slot.
// As an unknown section does nothing, a wrong index leaves the payload unchanged with no sign of
// it.
void ka_p2p_module_decode_section(ka_p2p_kernel_id id, uint32_t section, const void *source, uint8_t *payload);

// The routines the kernels' param-in operations name: encoders (payload, destination), decoders (source, payload).
#define KA_P2P_MODULE_SECTION_ENCODERS(X)                                                                              \
    X(ka_p2p_gtc_gtm_encode_luts, KA_P2P_PSYS_KERNEL_ID_GTC_GTM, 2)                                                    \
    X(ka_p2p_inl_pack_lut, KA_P2P_ISYS_KERNEL_ID_INL, 1)                                                               \
    X(ka_p2p_pcln_pack_luts, KA_P2P_ISYS_KERNEL_ID_PCLN, 1)                                                            \
    X(ka_p2p_tnr5_encode_section_0, KA_P2P_PSYS_KERNEL_ID_TNR5, 0)                                                     \
    X(ka_p2p_tnr5_encode_section_1, KA_P2P_PSYS_KERNEL_ID_TNR5, 1)                                                     \
    X(ka_p2p_tnr5_encode_section_3, KA_P2P_PSYS_KERNEL_ID_TNR5, 3)                                                     \
    X(ka_p2p_xnr4_still_encode_section_3, KA_P2P_PSYS_KERNEL_ID_XNR4_STILL, 3)                                         \
    X(ka_p2p_rynr_vcud_encode_section_1, KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD, 1)                                           \
    X(ka_p2p_rynr_vcud_v1_1_encode_section_2, KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD_V1_1, 2)                                 \
    X(ka_p2p_rynr_bnlm_encode_params, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM, 0)                                              \
    X(ka_p2p_rynr_bnlm_v1_1_encode_section_0, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V1_1, 0)                                 \
    X(ka_p2p_rynr_bnlm_v1_1_encode_section_1, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V1_1, 1)                                 \
    X(ka_p2p_tnr5_25_encode_section_1, KA_P2P_PSYS_KERNEL_ID_TNR5_25, 1)                                               \
    X(ka_p2p_xnr4_2_video_dss_encode_section_3, KA_P2P_PSYS_KERNEL_ID_XNR4_2_VIDEO_DSS, 3)                             \
    X(ka_p2p_hdr_pwldecomp_1_encode_tables, KA_P2P_PSYS_KERNEL_ID_HDR_PWLDECOMP_1, 1)                                  \
    X(ka_p2p_hdr_sqrtcomp_3_encode_tables, KA_P2P_PSYS_KERNEL_ID_HDR_SQRTCOMP_3, 1)                                    \
    X(ka_p2p_yuv1_iefd_vyr_b0_encode_section_1, KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_VYR_B0, 1)                             \
    X(ka_p2p_yuv1_iefd_vyr_b0_encode_section_2, KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_VYR_B0, 2)                             \
    X(ka_p2p_yuv1_iefd_v2_1_encode_section_1, KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V2_1, 1)                                 \
    X(ka_p2p_yuv1_iefd_v2_1_encode_section_2, KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V2_1, 2)                                 \
    X(ka_p2p_linearization2hdr_write_lut_section, KA_P2P_PSYS_KERNEL_ID_LINEARIZATION2HDR, 1)                          \
    X(ka_p2p_drc_2_write_table_section, KA_P2P_PSYS_KERNEL_ID_DRC_2, 1)                                                \
    X(ka_p2p_yuv1_iefd_wub_write_section_1, KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_WUB, 1)                                    \
    X(ka_p2p_yuv1_iefd_wub_write_section_2, KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_WUB, 2)                                    \
    X(ka_p2p_yuv1_iefd_v3_1_write_section_1, KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V3_1, 1)                                  \
    X(ka_p2p_yuv1_iefd_v3_1_write_section_2, KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V3_1, 2)                                  \
    X(ka_p2p_yuv1_iefd_v3_1_write_section_3, KA_P2P_PSYS_KERNEL_ID_YUV1_IEFD_V3_1, 3)                                  \
    X(ka_p2p_tnr5_3_write_section_0, KA_P2P_PSYS_KERNEL_ID_TNR5_3, 0)                                                  \
    X(ka_p2p_tnr5_3_write_section_1, KA_P2P_PSYS_KERNEL_ID_TNR5_3, 1)                                                  \
    X(ka_p2p_tnr5_3_1_write_section_0, KA_P2P_PSYS_KERNEL_ID_TNR5_3_1, 0)                                              \
    X(ka_p2p_tnr5_3_1_write_section_1, KA_P2P_PSYS_KERNEL_ID_TNR5_3_1, 1)                                              \
    X(ka_p2p_glim_write_segment_section, KA_P2P_PSYS_KERNEL_ID_GLIM, 1)                                                \
    X(ka_p2p_gltm_write_segment_section, KA_P2P_PSYS_KERNEL_ID_GLTM, 1)                                                \
    X(ka_p2p_gammastar_write_param_section, KA_P2P_PSYS_KERNEL_ID_GAMMASTAR, 0)                                        \
    X(ka_p2p_gtc_gtm_v3_write_table_section, KA_P2P_PSYS_KERNEL_ID_GTC_GTM_V3, 2)                                      \
    X(ka_p2p_rgbir_2_1_write_tables, KA_P2P_ISYS_KERNEL_ID_RGBIR_2_1, 1)                                               \
    X(ka_p2p_espa_write_section, KA_P2P_PSYS_KERNEL_ID_ESPA, 0)                                                        \
    X(ka_p2p_xnr5_vhf_encode_section_2, KA_P2P_PSYS_KERNEL_ID_XNR5_VHF, 2)                                             \
    X(ka_p2p_xnr5_hf_encode_section_2, KA_P2P_PSYS_KERNEL_ID_XNR5_HF, 2)                                               \
    X(ka_p2p_xnr5_mf_encode_section_2, KA_P2P_PSYS_KERNEL_ID_XNR5_MF, 2)                                               \
    X(ka_p2p_xnr5_lf_encode_section_2, KA_P2P_PSYS_KERNEL_ID_XNR5_LF, 2)                                               \
    X(ka_p2p_xnr5_vlf_encode_section_2, KA_P2P_PSYS_KERNEL_ID_XNR5_VLF, 2)                                             \
    X(ka_p2p_xnr5_hf_se_encode_table, KA_P2P_PSYS_KERNEL_ID_XNR5_HF_SE, 0)                                             \
    X(ka_p2p_xnr5_mf_se_encode_table, KA_P2P_PSYS_KERNEL_ID_XNR5_MF_SE, 0)                                             \
    X(ka_p2p_xnr5_lf_se_encode_table, KA_P2P_PSYS_KERNEL_ID_XNR5_LF_SE, 0)                                             \
    X(ka_p2p_xnr5_vlf_se_encode_table, KA_P2P_PSYS_KERNEL_ID_XNR5_VLF_SE, 0)                                           \
    X(ka_p2p_ofs_sc_pack_coeffs, KA_P2P_PSYS_KERNEL_ID_OFS_SC0, 0)
// The two lists don't mirror each other. The encoder list has 47 rows and this one 22: GLIM has an
// encoder here but no decoder, while VCSC 1 has a decoder but no encoder. A routine's counterpart
// can't be assumed to exist, and adding a row to one list doesn't add one to the other.
#define KA_P2P_MODULE_SECTION_DECODERS(X)                                                                              \
    X(ka_p2p_gtc_gtm_decode_luts, KA_P2P_PSYS_KERNEL_ID_GTC_GTM, 2)                                                    \
    X(ka_p2p_inl_unpack_lut, KA_P2P_ISYS_KERNEL_ID_INL, 1)                                                             \
    X(ka_p2p_pcln_unpack_luts, KA_P2P_ISYS_KERNEL_ID_PCLN, 1)                                                          \
    X(ka_p2p_tnr5_decode_section_0, KA_P2P_PSYS_KERNEL_ID_TNR5, 0)                                                     \
    X(ka_p2p_tnr5_decode_section_1, KA_P2P_PSYS_KERNEL_ID_TNR5, 1)                                                     \
    X(ka_p2p_tnr5_decode_section_3, KA_P2P_PSYS_KERNEL_ID_TNR5, 3)                                                     \
    X(ka_p2p_xnr4_still_decode_section_1, KA_P2P_PSYS_KERNEL_ID_XNR4_STILL, 1)                                         \
    X(ka_p2p_xnr4_still_decode_section_3, KA_P2P_PSYS_KERNEL_ID_XNR4_STILL, 3)                                         \
    X(ka_p2p_xnr4_video_decode_section_1, KA_P2P_PSYS_KERNEL_ID_XNR4_VIDEO, 1)                                         \
    X(ka_p2p_rynr_vcud_decode_section_1, KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD, 1)                                           \
    X(ka_p2p_rynr_vcud_v1_1_decode_section_1, KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD_V1_1, 1)                                 \
    X(ka_p2p_rynr_vcud_v1_1_decode_section_2, KA_P2P_PSYS_KERNEL_ID_RYNR_VCUD_V1_1, 2)                                 \
    X(ka_p2p_rynr_bnlm_decode_params, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM, 0)                                              \
    X(ka_p2p_rynr_bnlm_v1_1_decode_section_0, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V1_1, 0)                                 \
    X(ka_p2p_rynr_bnlm_v1_1_decode_section_1, KA_P2P_PSYS_KERNEL_ID_RYNR_BNLM_V1_1, 1)                                 \
    X(ka_p2p_tnr5_25_decode_section_1, KA_P2P_PSYS_KERNEL_ID_TNR5_25, 1)                                               \
    X(ka_p2p_xnr4_2_video_dss_decode_section_1, KA_P2P_PSYS_KERNEL_ID_XNR4_2_VIDEO_DSS, 1)                             \
    X(ka_p2p_xnr4_2_video_dss_decode_section_3, KA_P2P_PSYS_KERNEL_ID_XNR4_2_VIDEO_DSS, 3)                             \
    X(ka_p2p_rgbir_2_1_read_tables, KA_P2P_ISYS_KERNEL_ID_RGBIR_2_1, 1)                                                \
    X(ka_p2p_espa_read_section, KA_P2P_PSYS_KERNEL_ID_ESPA, 0)                                                         \
    X(ka_p2p_ofs_sc_unpack_coeffs, KA_P2P_PSYS_KERNEL_ID_OFS_SC0, 0)                                                   \
    X(ka_p2p_vcsc_1_read_coeff_section, KA_P2P_PSYS_KERNEL_ID_VCSC_1, 1)
// The id and section aren't used for declaring. For a definition, they are what
// ka_p2p_module_encode_section needs before the payload and destination, so the row of
// ka_p2p_inl_pack_lut stands for a call with the INL kernel's id and section 1.
#define KA_P2P_DECLARE_MODULE_SECTION_ENCODER(name, id, section) void name(const uint8_t *payload, void *destination);
// Source and payload are given in the direction of the data, as in the encoder, so the const is on
// the first argument in both. An encoder and a decoder still have different function types,
// because one takes bytes first and the other an untyped pointer.
#define KA_P2P_DECLARE_MODULE_SECTION_DECODER(name, id, section) void name(const void *source, uint8_t *payload);
// The lists expand to 69 declarations, 47 encoders and 22 decoders. A name that appears twice with
// the same types would be accepted as a repeated declaration here, but would give a duplicate
// definition where the bodies are generated from the same list.
KA_P2P_MODULE_SECTION_ENCODERS(KA_P2P_DECLARE_MODULE_SECTION_ENCODER)
KA_P2P_MODULE_SECTION_DECODERS(KA_P2P_DECLARE_MODULE_SECTION_DECODER)
#undef KA_P2P_DECLARE_MODULE_SECTION_ENCODER
#undef KA_P2P_DECLARE_MODULE_SECTION_DECODER

// TNR5 2.1 and 2.2 read their own record and the shared one: their routines take the parameter table,
// (parameter table, destination) and (source, parameter table).
void ka_p2p_module_encode_table_section(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                        void *destination);
// The table comes first and the source last, but the routines generated from the list below take
// the source first. A body that forwards to this function therefore changes the order and puts the
// id and section in between.
void ka_p2p_module_decode_table_section(ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                        const void *source);
// In contrast to the lists above, a row names an encoder and a decoder together, so every section
// listed has both. TNR5 2.1 has rows for sections 0, 1 and 3, and TNR5 2.2 for 1 and 3. A section
// 0 routine for 2.2 can't be had by replacing the version in the name.
#define KA_P2P_TABLE_SECTION_ROUTINES(X)                                                                               \
    X(ka_p2p_tnr5_2_1_encode_section_0, ka_p2p_tnr5_2_1_decode_section_0, KA_P2P_PSYS_KERNEL_ID_TNR5_2_1, 0)           \
    X(ka_p2p_tnr5_2_1_encode_section_1, ka_p2p_tnr5_2_1_decode_section_1, KA_P2P_PSYS_KERNEL_ID_TNR5_2_1, 1)           \
    X(ka_p2p_tnr5_2_1_encode_section_3, ka_p2p_tnr5_2_1_decode_section_3, KA_P2P_PSYS_KERNEL_ID_TNR5_2_1, 3)           \
    X(ka_p2p_tnr5_2_2_encode_section_1, ka_p2p_tnr5_2_2_decode_section_1, KA_P2P_PSYS_KERNEL_ID_TNR5_2_2, 1)           \
    X(ka_p2p_tnr5_2_2_encode_section_3, ka_p2p_tnr5_2_2_decode_section_3, KA_P2P_PSYS_KERNEL_ID_TNR5_2_2, 3)
// One row gives two declarations, so the order of the first two names matters. If they were
// exchanged, each name would be declared with the other's parameters, and its real definition
// would count as an overload, which shows up at link time and not here.
#define KA_P2P_DECLARE_TABLE_SECTION_ROUTINES(encode, decode, id, section)                                             \
    void encode(const ka_p2p_param_table *params, void *destination);                                                  \
    void decode(const void *source, ka_p2p_param_table *params);
// Five rows give ten declarations. Only the declaring macro is undefined next; the list stays
// available for building the definitions.
KA_P2P_TABLE_SECTION_ROUTINES(KA_P2P_DECLARE_TABLE_SECTION_ROUTINES)
#undef KA_P2P_DECLARE_TABLE_SECTION_ROUTINES

// ---- Named operations of further table kernels ----------------------------------------------------------------

// Param-in operations, and program operations over layouts, beside the module rows that serve them.
#define KA_P2P_MODULE_PARAM_IN_OPS(X)                                                                                  \
    X(KA_P2P_PSYS_KERNEL_ID_VCA_VCR2, ka_p2p_vca_vcr2_param_in_encode, ka_p2p_vca_vcr2_param_in_decode)                \
    X(KA_P2P_ISYS_KERNEL_ID_SIS_WB, ka_p2p_sis_wb_param_in_encode, ka_p2p_sis_wb_param_in_decode)                      \
    X(KA_P2P_ISYS_KERNEL_ID_SIS_1, ka_p2p_sis_1_param_in_encode, ka_p2p_sis_1_param_in_decode)                         \
    X(KA_P2P_PSYS_KERNEL_ID_VCSC_1, ka_p2p_vcsc_1_param_in_encode, ka_p2p_vcsc_1_param_in_decode)                      \
    X(KA_P2P_PSYS_KERNEL_ID_OFS_OFA_1_EXPANDED, ka_p2p_ofs_ofa_1_expanded_param_in_encode,                             \
      ka_p2p_ofs_ofa_1_expanded_param_in_decode)                                                                       \
    X(KA_P2P_PSYS_KERNEL_ID_OFS_ISP_OFA_1_EXPANDED, ka_p2p_ofs_isp_ofa_1_expanded_param_in_encode,                     \
      ka_p2p_ofs_isp_ofa_1_expanded_param_in_decode)                                                                   \
    X(KA_P2P_ISL_PS_KERNEL_PADDER_BAYER_A_V2, ka_p2p_padder_bayer_a_v2_param_in_encode,                                \
      ka_p2p_padder_bayer_a_v2_param_in_decode)                                                                        \
    X(KA_P2P_PSYS_KERNEL_ID_PIXEL_FORMATTER, ka_p2p_pixel_formatter_param_in_encode,                                   \
      ka_p2p_pixel_formatter_param_in_decode)
#define KA_P2P_MODULE_PROGRAM_OPS(X)                                                                                   \
    X(KA_P2P_PSYS_KERNEL_ID_VCA_VCR2, ka_p2p_vca_vcr2_program_encode, ka_p2p_vca_vcr2_program_decode)                  \
    X(KA_P2P_PSYS_KERNEL_ID_VCSC_1, ka_p2p_vcsc_1_program_encode, ka_p2p_vcsc_1_program_decode)
#define KA_P2P_DECLARE_MODULE_PARAM_IN_OPS(id, encode, decode) KA_P2P_PARAM_IN_CODERS(encode, decode)
#define KA_P2P_DECLARE_MODULE_PROGRAM_OPS(id, encode, decode) KA_P2P_PROGRAM_KERNEL(encode, decode)
KA_P2P_MODULE_PARAM_IN_OPS(KA_P2P_DECLARE_MODULE_PARAM_IN_OPS)
KA_P2P_MODULE_PROGRAM_OPS(KA_P2P_DECLARE_MODULE_PROGRAM_OPS)
#undef KA_P2P_DECLARE_MODULE_PARAM_IN_OPS
#undef KA_P2P_DECLARE_MODULE_PROGRAM_OPS

// The output formatter 1 kernels' section sizes, the ESPA decoder and the PAF statistics unit's grid and decoder,
// over their module rows.
uint32_t ka_p2p_ofs_ofa_1_expanded_param_in_section_size(const ka_p2p_param_table *params, uint32_t section);
// The id isn't an argument because the name already stands for one kernel. The result is a size in
// bytes and not an error code, so a value of 8 or 16 here is a length.
uint32_t ka_p2p_ofs_isp_ofa_1_expanded_param_in_section_size(const ka_p2p_param_table *params, uint32_t section);
ka_err ka_p2p_espa_param_in_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);
// The PAF unit's functions leave out the id that the general 3A functions take, and the remaining
// arguments keep their order. A call adapted from those has one argument too many until the id is
// removed.
ka_err ka_p2p_3a_stat_paf_wub_frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                         uint32_t fragment_count, void *frame_grid);
// Stride, width and height come in the order used by the param-out decoders, with the stride
// first. The cache and the statistics context are the outputs, and the table is only read.
ka_err ka_p2p_3a_stat_paf_wub_spatial_param_out_decode(const ka_p2p_param_table *params, uint32_t section,
                                                       const void *source, uint32_t size, uint32_t row_stride,
                                                       uint32_t grid_width, uint32_t grid_height,
                                                       ka_p2p_decode_cache *cache, void *stats_context);

// Two kernels have the full set of five grid operations, so they share one list. AE isn't among
// them: its program encoder is declared singly below and its decoder with the 3A statistics above.
// The row's five names are positional, in the same order as the parameters of the declaring macro.
#define KA_P2P_3A_STAT_GRID_KERNELS(X)                                                                                 \
    X(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AWB, ka_p2p_3a_stat_awb_program_encode, ka_p2p_3a_stat_awb_program_decode,         \
      ka_p2p_3a_stat_awb_frame_grid, ka_p2p_3a_stat_awb_fill_fragment_param,                                           \
      ka_p2p_3a_stat_awb_spatial_param_out_decode)                                                                     \
    X(KA_P2P_ISYS_KERNEL_ID_3A_STAT_AF, ka_p2p_3a_stat_af_program_encode, ka_p2p_3a_stat_af_program_decode,            \
      ka_p2p_3a_stat_af_frame_grid, ka_p2p_3a_stat_af_fill_fragment_param, ka_p2p_3a_stat_af_spatial_param_out_decode)

// The input-system statistics kernels' named operations (ka_p2p_3a_stat.cpp). The decoders take the parameter
// table last: the AWB section 0 cells follow the layout its flag selects, and without the table the plain one.
ka_err ka_p2p_3a_stat_ae_program_encode(const ka_p2p_param_table *params, uint32_t section,
                                        const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                        uint32_t flag, void *work_area, uint32_t fragment_index);
// The frame grid function calls its output grid because frame_grid is a parameter of this macro:
// used inside the body, that word would be replaced by the kernel's function name. The default
// nullptr of the last decoder argument makes AWB fall back to the plain cell layout. A default
// belongs to the declaration only, so a definition that repeats it is rejected by the compiler. A
// caller that wants the flagged layout has to pass the table explicitly.
#define KA_P2P_DECLARE_3A_STAT_GRID_KERNEL(id, program_encode, program_decode, frame_grid, fill_fragment_param,        \
                                           spatial_param_out_decode)                                                   \
    ka_err program_encode(const ka_p2p_param_table *params, uint32_t section, const ka_p2p_fragment_desc *fragment,    \
                          void *destination, uint32_t size, uint32_t flag, void *work_area, uint32_t fragment_index);  \
    ka_err program_decode(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);           \
    ka_err frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,                         \
                      uint32_t fragment_count, void *grid);                                                            \
    ka_err fill_fragment_param(const ka_p2p_param_table *params, uint32_t fragment_index,                              \
                               const ka_p2p_fragment_desc *fragment, void *entry);                                     \
    ka_err spatial_param_out_decode(uint32_t section, const void *payload, uint32_t size, uint32_t row_stride,         \
                                    uint32_t grid_width, uint32_t grid_height, ka_p2p_decode_cache *cache,             \
                                    const ka_p2p_param_table *params = nullptr);
// Two rows of five functions give ten declarations. A third kernel added to the list gets the
// whole set at once, so it needs a definition for each of the five that is called.
KA_P2P_3A_STAT_GRID_KERNELS(KA_P2P_DECLARE_3A_STAT_GRID_KERNEL)
#undef KA_P2P_DECLARE_3A_STAT_GRID_KERNEL

// The black-level and lens-shading 1.0 grids (ka_p2p_blc.cpp): one family, its operations by the names of its two
// kinds; the frame grids read the first sensor type's row.
ka_err ka_p2p_blc_program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                 const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size, uint32_t flag,
                                 void *work_area, uint32_t fragment_index);
// The two encoders share one signature, including the id and the flag, and differ in name by the
// kind of grid. The flag sits between the size and the work area; size and flag are both u32, so
// their order isn't checked by the compiler.
ka_err ka_p2p_lsc_v1_0_program_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                      const ka_p2p_fragment_desc *fragment, void *destination, uint32_t size,
                                      uint32_t flag, void *work_area, uint32_t fragment_index);
ka_err ka_p2p_blc_frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                             uint32_t fragment_count, void *frame_grid);
// There is no id and no sensor type to pass, so the grid of the first sensor type's row is what
// comes back. Where the rows of several types differ, the result describes the first one alone.
ka_err ka_p2p_lsc_v1_0_frame_grid(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments,
                                  uint32_t fragment_count, void *frame_grid);
// Compared with ka_p2p_blc_lsc_spatial_param_in_encode, the frame context and the row stride are
// gone. A caller that has to control the distance between rows needs the combined form, since this
// one offers no argument for it.
ka_err ka_p2p_blc_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                          void *destination, uint32_t size);
ka_err ka_p2p_lsc_v1_0_spatial_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                               void *destination, uint32_t size);
ka_err ka_p2p_blc_spatial_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                          uint32_t grid_width, uint32_t grid_height, ka_p2p_param_table *params);
// The grid's width and height are given, but no stride, which matches the named encoders. The id
// comes first and the table last, as in the program decoders below.
ka_err ka_p2p_lsc_v1_0_spatial_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                               uint32_t grid_width, uint32_t grid_height, ka_p2p_param_table *params);
// This family has a lens-shading name for the param-in pair, while black level uses
// ka_p2p_blc_param_in_encode, declared earlier. The encoders have the same argument order, but the
// decoders don't: the lens-shading one starts with the id, the black-level one with the table.
ka_err ka_p2p_lsc_v1_0_param_in_encode(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                       void *destination, uint32_t size);
ka_err ka_p2p_lsc_v1_0_param_in_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                       ka_p2p_param_table *params);
ka_err ka_p2p_blc_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                 ka_p2p_param_table *params);
// The program sections are written for each fragment, and this decoder takes neither an index nor
// a count. What it puts into the table comes from the one section it is given.
ka_err ka_p2p_lsc_v1_0_program_decode(ka_p2p_kernel_id id, uint32_t section, const void *source, uint32_t size,
                                      ka_p2p_param_table *params);

// Statistics, grid and spatial operations of module rows by the names their kernels give them, each over the
// function its row holds (16 for a kernel whose row has none).
#define KA_P2P_MODULE_SPATIAL_OUT_DECODERS(X)                                                                          \
    X(KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBY_OUT, ka_p2p_hdr_stats_rgby_out_spatial_param_out_decode)                    \
    X(KA_P2P_PSYS_KERNEL_ID_HDR_STATS_RGBS_OUT, ka_p2p_hdr_stats_rgbs_out_spatial_param_out_decode)                    \
    X(KA_P2P_PSYS_KERNEL_ID_HDR_STATS_YDRC_OUT, ka_p2p_hdr_stats_ydrc_out_spatial_param_out_decode)                    \
    X(KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBY_OUT, ka_p2p_hdr_stat_1_rgby_out_spatial_param_out_decode)                  \
    X(KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_RGBS_OUT, ka_p2p_hdr_stat_1_rgbs_out_spatial_param_out_decode)                  \
    X(KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT, ka_p2p_hdr_stat_1_ydrc_out_spatial_param_out_decode)
// The list has one row but keeps the form of the others, so another kernel can be added as a
// further row without touching the code that expands it.
#define KA_P2P_MODULE_FRAME_GRIDS(X) X(KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1_YDRC_OUT, ka_p2p_hdr_stat_1_ydrc_out_frame_grid)
#define KA_P2P_MODULE_PROGRAM_DECODERS(X)                                                                              \
    X(KA_P2P_PSYS_KERNEL_ID_HDR_STAT_1, ka_p2p_hdr_stat_1_program_decode)                                              \
    X(KA_P2P_PSYS_KERNEL_ID_DRC_1, ka_p2p_drc_1_program_decode)
// A row names an encoder and a decoder together, in that order. For DRC 1 these stand beside
// ka_p2p_drc_spatial_param_in_encode and its decoder, which take the kernel id as an argument.
#define KA_P2P_MODULE_SPATIAL_IN_OPS(X)                                                                                \
    X(KA_P2P_PSYS_KERNEL_ID_DRC_1, ka_p2p_drc_1_spatial_param_in_encode, ka_p2p_drc_1_spatial_param_in_decode)

// The id is taken from the row and left out of the function's parameters, since the name already
// fixes the kernel. A definition has to use it to find the module row, and answers 16 if that row
// has no such function. The other arguments keep the order of
// ka_p2p_hdr_stats_spatial_param_out_decode.
#define KA_P2P_DECLARE_MODULE_SPATIAL_OUT_DECODER(id, name)                                                            \
    ka_err name(const ka_p2p_param_table *params, uint32_t section, const void *source, uint32_t size,                 \
                uint32_t row_stride, uint32_t grid_width, uint32_t grid_height, ka_p2p_decode_cache *cache,            \
                void *stats_context);
// The output can be called frame_grid here because the macro's own parameter is called name. In
// the 3A macro above the same word is a macro parameter and would be replaced.
#define KA_P2P_DECLARE_MODULE_FRAME_GRID(id, name)                                                                     \
    ka_err name(const ka_p2p_param_table *params, const ka_p2p_fragment_desc *fragments, uint32_t fragment_count,      \
                void *frame_grid);
#define KA_P2P_DECLARE_MODULE_PROGRAM_DECODER(id, name)                                                                \
    ka_err name(uint32_t section, const void *payload, uint32_t size, ka_p2p_param_table *params);
// The two functions take the stride in the last place among the numbers, and the decoder has the
// grid's width and height before it. The param-out decoder two macros above has the stride first,
// so the argument order depends on the direction of the data.
#define KA_P2P_DECLARE_MODULE_SPATIAL_IN_OPS(id, encode, decode)                                                       \
    ka_err encode(const ka_p2p_param_table *params, void *work_buffer, uint32_t section, void *destination,            \
                  uint32_t size, uint32_t row_stride);                                                                 \
    ka_err decode(uint32_t section, const void *source, uint32_t size, uint32_t grid_width, uint32_t grid_height,      \
                  uint32_t row_stride, ka_p2p_param_table *params);
// The four lists give 6, 1, 2 and 2 functions, 11 in all. The lists remain defined and only the
// declaring macros are removed, which lets the definitions be generated from the same rows.
KA_P2P_MODULE_SPATIAL_OUT_DECODERS(KA_P2P_DECLARE_MODULE_SPATIAL_OUT_DECODER)
KA_P2P_MODULE_FRAME_GRIDS(KA_P2P_DECLARE_MODULE_FRAME_GRID)
KA_P2P_MODULE_PROGRAM_DECODERS(KA_P2P_DECLARE_MODULE_PROGRAM_DECODER)
KA_P2P_MODULE_SPATIAL_IN_OPS(KA_P2P_DECLARE_MODULE_SPATIAL_IN_OPS)
#undef KA_P2P_DECLARE_MODULE_SPATIAL_OUT_DECODER
#undef KA_P2P_DECLARE_MODULE_FRAME_GRID
#undef KA_P2P_DECLARE_MODULE_PROGRAM_DECODER
#undef KA_P2P_DECLARE_MODULE_SPATIAL_IN_OPS

// The range check of the first DRC generation's record.
ka_err ka_p2p_drc_check_params(const uint8_t *payload);

// XNR4 (still 57, video 58) and XNR4_2 video DSS (73): the entry runs two sections share, written from a start entry
// on (payload, destination, start entry) and read back (source, start entry, payload): the common block and the
// shared tables part.
ka_err ka_p2p_xnr4_still_encode_block(const uint8_t *payload, void *destination, uint32_t start_entry);
// The start entry is the second argument here but the third in the encoder, because the output
// comes last in a decoder. One is a pointer and the other a number, so a wrong order is rejected
// by the compiler. The value has to equal the one used for encoding, or the run is read from
// another place in the section.
ka_err ka_p2p_xnr4_still_decode_block(const void *source, uint32_t start_entry, uint8_t *payload);
ka_err ka_p2p_xnr4_still_encode_tables(const uint8_t *payload, void *destination, uint32_t start_entry);
// The tables are a run of their own, apart from the common block, and each run gets its own start
// entry. When a section holds both runs, they are handled by two calls whose ranges mustn't
// overlap, since each call knows just its own start.
ka_err ka_p2p_xnr4_still_decode_tables(const void *source, uint32_t start_entry, uint8_t *payload);
ka_err ka_p2p_xnr4_video_encode_block(const uint8_t *payload, void *destination, uint32_t start_entry);
// The start is counted in entries and not in bytes, so it can't be replaced by a byte offset. The
// function isn't told the section's size either, so the caller has to know that the whole run fits
// after the start.
ka_err ka_p2p_xnr4_video_decode_block(const void *source, uint32_t start_entry, uint8_t *payload);
ka_err ka_p2p_xnr4_video_encode_tables(const uint8_t *payload, void *destination, uint32_t start_entry);
ka_err ka_p2p_xnr4_video_decode_tables(const void *source, uint32_t start_entry, uint8_t *payload);
// These functions return a ka_err, while the named section routines above return nothing. A caller
// that combines runs into a section can therefore stop at the first one that fails.
ka_err ka_p2p_xnr4_2_video_dss_encode_table(const uint8_t *payload, void *destination, uint32_t start_entry);
ka_err ka_p2p_xnr4_2_video_dss_decode_table(const void *source, uint32_t start_entry, uint8_t *payload);
ka_err ka_p2p_xnr4_2_video_dss_encode_block(const uint8_t *payload, void *destination, uint32_t start_entry);
// The DSS pair mirrors the still and video ones, with the shared part called table in the
// singular. Still, video and DSS functions have the same types, so a payload of one record passed
// to another's function isn't noticed by the compiler.
ka_err ka_p2p_xnr4_2_video_dss_decode_block(const void *source, uint32_t start_entry, uint8_t *payload);
