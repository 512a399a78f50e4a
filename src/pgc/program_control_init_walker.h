// The declaration form of the device modules and program groups, and the one walker that lays out, sizes and
// encodes every fixed-function group from them.
//
// A device module declares its section rows, its control-entry rows and its encode steps. Laying out appends the
// rows' sections, sizing sums them and encoding takes them from a cursor step by step, all from the same rows, so
// the payload size, the set-up total and the sections each step receives agree by construction. A program group
// is a table of rows {program index, optional format test, module, constant arguments}; its three handlers are
// the walker over that table.
#pragma once

#include "pgc/program_control_init_lookups.h"
#include "pgc/program_control_init_sections.h"
#include "psys/psys_program_control_init.h"

#include <cstdint>

enum ka_qmz_program_control_init_phase : uint8_t
{
    KA_QMZ_PROGRAM_CONTROL_INIT_LAYOUT,
    KA_QMZ_PROGRAM_CONTROL_INIT_SIZE,
    KA_QMZ_PROGRAM_CONTROL_INIT_ENCODE,
};

// An encode step returns this to end the fragment with status 0: the later processes are not written.
inline constexpr int32_t KA_QMZ_PROGRAM_CONTROL_INIT_END_FRAGMENT = INT32_MIN;
// The same end, answered with the fragment's status so far: 1 when an earlier process had a program index the
// group has no module for (a group that reports such indexes), else 0.
inline constexpr int32_t KA_QMZ_PROGRAM_CONTROL_INIT_END_FRAGMENT_SO_FAR = INT32_MIN + 1;

// What a module sees of one process during one walk. The terminal and descriptor are null while sizing; the
// user parameters and fragment block are set only while encoding. flags and values belong to the module: its
// prepare operation derives them (a format flag, a plane count) before its rows are read.
struct ka_qmz_program_control_init_walk
{
    ka_qmz_process_group *group;
    ka_qmz_terminal *terminal;
    ka_qmz_program_control_init_process_desc *desc;
    const void *args;
    const void *user_params;
    uint8_t *fragment_block;
    uint32_t block_size; // bytes of the fragment block the layout covers
    uint16_t fragment;
    uint8_t program_index;
    ka_qmz_program_control_init_phase phase;
    uint32_t flags;
    uint32_t values[4];
    // The output mode one encode call carries from process to process, 0 at its start; null outside encoding.
    uint8_t *mode;
};

// The carried output mode after a device whose packing flag is `packed`: 3 once a packed device has set it, else
// what an earlier process left (0 when none did).
uint8_t ka_qmz_program_control_init_carry_mode(const ka_qmz_program_control_init_walk &walk, bool packed);

// Where a section row's sections go: appended to the descriptor while laying out, only counted otherwise.
struct ka_qmz_program_control_init_section_sink
{
    ka_qmz_program_control_init_process_desc *desc;
    uint32_t count;
    uint32_t total;
    int32_t status;
};
void ka_qmz_program_control_init_emit_section(ka_qmz_program_control_init_section_sink &sink, uint8_t kind,
                                              uint8_t device, uint8_t index, uint8_t part, uint32_t size,
                                              uint16_t mask_word);

struct ka_qmz_program_control_init_section_row;
typedef void (*ka_qmz_program_control_init_section_rule)(const ka_qmz_program_control_init_section_row &row,
                                                         const ka_qmz_program_control_init_walk &walk,
                                                         ka_qmz_program_control_init_section_sink &sink);

// One literal section, or with a rule any number of sections the rule emits (a channel block, the banks of a
// register-bank device, a size taken from the arguments). A row with a nonzero `when` is present only when the
// walk's flags hold all of its bits. Mask 0 stands for the usual 7.
struct ka_qmz_program_control_init_section_row
{
    uint8_t kind;
    uint8_t device;
    uint8_t index;
    uint8_t part;
    uint16_t size;
    uint8_t mask = 0;
    uint32_t when = 0;
    ka_qmz_program_control_init_section_rule rule = nullptr;
};

// Where a control-entry row's entries go: the descriptor's control-entry list, bounded by its count.
struct ka_qmz_program_control_init_control_sink
{
    ka_qmz_program_control_init_process_desc *desc;
    uint32_t count;
    int32_t status;
};
void ka_qmz_program_control_init_emit_control(ka_qmz_program_control_init_control_sink &sink,
                                              const ka_qmz_program_control_init_control_entry &entry);

struct ka_qmz_program_control_init_control_row;
typedef void (*ka_qmz_program_control_init_control_rule)(const ka_qmz_program_control_init_control_row &row,
                                                         const ka_qmz_program_control_init_walk &walk,
                                                         ka_qmz_program_control_init_control_sink &sink);

struct ka_qmz_program_control_init_control_row
{
    ka_qmz_program_control_init_control_entry entry;
    uint32_t when = 0;
    ka_qmz_program_control_init_control_rule rule = nullptr;
};

// Writes the sections of rows [first_row, first_row + row_count) from the sub-cursor that holds exactly them.
typedef int32_t (*ka_qmz_program_control_init_encode_fn)(ka_qmz_program_control_init_walk &walk,
                                                         const ka_qmz_program_control_init_cursor &sub);
struct ka_qmz_program_control_init_encode_step
{
    uint16_t first_row;
    uint16_t row_count;
    ka_qmz_program_control_init_encode_fn encode;
};

enum ka_qmz_program_control_init_info_phase : uint8_t
{
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE,
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_LAYOUT,
    KA_QMZ_PROGRAM_CONTROL_INIT_INFO_ENCODE,
};

// Derives the walk's flags and values. While sizing its status is ignored (flags stay as far as it got).
typedef int32_t (*ka_qmz_program_control_init_prepare_fn)(ka_qmz_program_control_init_walk &walk);

struct ka_qmz_program_control_init_module
{
    const ka_qmz_program_control_init_section_row *sections;
    uint16_t section_count;
    const ka_qmz_program_control_init_control_row *controls = nullptr;
    uint16_t control_count = 0;
    // In row order, not overlapping; sections of rows no step covers are taken and left as cleared.
    const ka_qmz_program_control_init_encode_step *steps = nullptr;
    uint16_t step_count = 0;
    ka_qmz_program_control_init_prepare_fn prepare = nullptr;
    // A fixed device id and attribute, set while laying out or after encoding; steps set computed ones.
    ka_qmz_program_control_init_info_phase info_phase = KA_QMZ_PROGRAM_CONTROL_INIT_INFO_NONE;
    uint8_t attribute = 0;
    uint16_t device_id = 0;
};

// Format ids are tested as bit (format - base) of mask, so a set may reach past id 63.
struct ka_qmz_program_control_init_format_test
{
    uint64_t mask = 0; // 0: no test
    uint8_t terminal_id = 0;
    uint8_t base = 0;
};

struct ka_qmz_program_control_init_group_row
{
    uint8_t program_index;
    ka_qmz_program_control_init_format_test test = {};
    // Null: the program has no module (no sections, nothing encoded).
    const ka_qmz_program_control_init_module *module = nullptr;
    const void *args = nullptr;
    // Laying out needs the descriptor's control-entry list before the format test: without it the program fails
    // with 1 whatever the format.
    bool controls_first = false;
};

// Runs once per fragment before the processes are encoded (marker records, terminals every process needs).
typedef int32_t (*ka_qmz_program_control_init_fragment_fn)(ka_qmz_process_group *group, const void *user_params,
                                                           uint16_t fragment);

struct ka_qmz_program_control_init_group
{
    const ka_qmz_program_control_init_group_row *rows;
    uint16_t row_count;
    // get_size answers 1 (the size still written) for a process whose program index has no row.
    bool unlisted_program_fails_size = false;
    ka_qmz_program_control_init_fragment_fn before_fragment = nullptr;
};

bool ka_qmz_program_control_init_format_matches(const ka_qmz_program_control_init_format_test &test, uint32_t format);

// The module operations, thin over the declaration.
int32_t ka_qmz_program_control_init_module_add_sections(const ka_qmz_program_control_init_module &module,
                                                        const ka_qmz_program_control_init_walk &walk, uint32_t *total);
uint32_t ka_qmz_program_control_init_module_payload_size(const ka_qmz_program_control_init_module &module,
                                                         const ka_qmz_program_control_init_walk &walk);
uint32_t ka_qmz_program_control_init_module_section_count(const ka_qmz_program_control_init_module &module,
                                                          const ka_qmz_program_control_init_walk &walk);
int32_t ka_qmz_program_control_init_module_control_entries(const ka_qmz_program_control_init_module &module,
                                                           const ka_qmz_program_control_init_walk &walk);
// Takes the module's sections from the cursor, step by step, and runs the steps; 1 when a step's sections would
// not lie inside the fragment block.
int32_t ka_qmz_program_control_init_module_encode(const ka_qmz_program_control_init_module &module,
                                                  ka_qmz_program_control_init_walk &walk,
                                                  ka_qmz_program_control_init_cursor *cursor);

// The three handler roles over a group declaration. Each fixed-function group NNN of the handler table (182, 183,
// 185, 187, 188, 189, 196 and 10005) declares its group once and names the roles
// ka_qmz_program_control_init_pgNNN_init_sections, ka_qmz_program_control_init_pgNNN_get_size and
// ka_qmz_program_control_init_pgNNN_encode_fragment in program_control_init_pgNNN.h, each the role below over
// that declaration.
int32_t ka_qmz_program_control_init_group_init_sections(const ka_qmz_program_control_init_group &group,
                                                        ka_qmz_process_group *process_group, ka_qmz_terminal *terminal,
                                                        uint32_t *total);
int32_t ka_qmz_program_control_init_group_get_size(const ka_qmz_program_control_init_group &group,
                                                   ka_qmz_process_group *process_group, uint32_t *size);
// Clears the fragment block (the layout's size, at most the terminal's stride) before writing it.
int32_t ka_qmz_program_control_init_group_encode_fragment(const ka_qmz_program_control_init_group &group,
                                                          ka_qmz_process_group *process_group, const void *user_params,
                                                          void *fragment_block, uint16_t fragment);

// The handler-table functions of one group declaration.
template <const ka_qmz_program_control_init_group &Group> struct ka_qmz_program_control_init_group_handlers
{
    static uint32_t init_sections(ka_qmz_process_group *group, ka_qmz_terminal *terminal, uint32_t *total)
    {
        return static_cast<uint32_t>(ka_qmz_program_control_init_group_init_sections(Group, group, terminal, total));
    }
    static uint32_t encode_fragment(ka_qmz_process_group *group, const void *user_params, void *payload,
                                    uint16_t fragment)
    {
        return static_cast<uint32_t>(
            ka_qmz_program_control_init_group_encode_fragment(Group, group, user_params, payload, fragment));
    }
    static uint32_t get_size(ka_qmz_process_group *group, uint32_t *size)
    {
        return static_cast<uint32_t>(ka_qmz_program_control_init_group_get_size(Group, group, size));
    }
};
