// The frame-buffer compression and decompression terminals: the program-group layer hands the settings over in
// the system-API structure, and each kernel moves its words into the record by a table {payload word, structure
// word}. The compression record also carries the fixed compression tables of its default record.
#include "pal/ka_pal_fixed_class_kernel.h"

#include <cstring>
#include <iterator>
#include <span>

// The system-API structures the program-group layer hands over (past the blob's 4-byte header): u32 words, of
// which word 12 (compression_enable) and word 4 (decompression_enable) switch the blocks on.
struct ka_pal_system_api_compression_t
{
    uint32_t words[39];
};
struct ka_pal_system_api_decompression_t
{
    uint32_t words[13];
};
static_assert(sizeof(ka_pal_system_api_compression_t) == ka_pal_system_api_structure_size_of("compression"));
static_assert(sizeof(ka_pal_system_api_decompression_t) == ka_pal_system_api_structure_size_of("decompression"));

namespace
{

struct word_move
{
    uint8_t payload_word;
    uint8_t structure_word;
};

constexpr word_move compression_moves[] = {
    {0, 12},   {1, 10},   {2, 11},   {147, 23}, {148, 24}, {149, 15}, {150, 16}, {151, 0},  {152, 1},  {153, 13},
    {154, 14}, {155, 37}, {156, 38}, {157, 4},  {158, 5},  {159, 2},  {160, 3},  {161, 8},  {162, 9},  {163, 6},
    {164, 7},  {165, 19}, {166, 20}, {167, 21}, {168, 22}, {169, 33}, {170, 34}, {171, 27}, {172, 28}, {173, 25},
    {174, 26}, {175, 31}, {176, 32}, {177, 29}, {178, 30}, {179, 35}, {180, 36}, {181, 17}, {182, 18},
};

constexpr word_move decompression_moves[] = {
    {0, 4}, {1, 2}, {2, 3}, {3, 9}, {4, 10}, {5, 7}, {6, 8}, {7, 0}, {8, 1}, {9, 5}, {10, 6}, {11, 11}, {12, 12},
};

struct buffer_compression
{
    std::span<const word_move> moves;
    uint8_t enable_word; // the structure word that switches the block on
    uint8_t structure_words;
    void (*defaults)(void *);
    void (*disabled)(void *);
};

constexpr buffer_compression compression_layout = {
    compression_moves, 12, std::size(ka_pal_system_api_compression_t{}.words), ka_pal_set_output_defaults_compression,
    ka_pal_set_output_disabled_compression};
constexpr buffer_compression decompression_layout = {
    decompression_moves, 4, std::size(ka_pal_system_api_decompression_t{}.words),
    ka_pal_set_output_defaults_decompression, ka_pal_set_output_disabled_decompression};

// Every structure word a table names lies inside its structure.
consteval bool moves_inside(const buffer_compression &layout)
{
    for (const word_move &m : layout.moves)
    {
        if (m.structure_word >= layout.structure_words)
        {
            return false;
        }
    }
    return layout.enable_word < layout.structure_words;
}
static_assert(moves_inside(compression_layout) && moves_inside(decompression_layout));

// Without descriptor or structure: the default record. Switched off (by the descriptor or the structure's enable
// word): words 0-2 cleared, the rest as it was. Otherwise the default record with the structure's words moved in.
int32_t buffer_compression_step(const buffer_compression &layout, const ka_isp_vyr_run_kernels *run_kernel,
                                const void *system_api, void *payload)
{
    if (run_kernel == nullptr || system_api == nullptr)
    {
        layout.defaults(payload);
        return 0;
    }
    const auto word = [&](uint32_t index) {
        uint32_t v;
        std::memcpy(&v, static_cast<const uint8_t *>(system_api) + 4 * index, sizeof(v));
        return v;
    };
    if (run_kernel->enable == 0 || word(layout.enable_word) == 0)
    {
        layout.disabled(payload);
        return 0;
    }
    layout.defaults(payload);
    for (const word_move &m : layout.moves)
    {
        const uint32_t v = word(m.structure_word);
        std::memcpy(static_cast<uint8_t *>(payload) + 4 * m.payload_word, &v, sizeof(v));
    }
    return 0;
}

} // namespace

struct ka_pal_compression_params
{
    uint32_t words[184]; // 183 never written
};
struct ka_pal_decompression_params
{
    uint32_t words[14]; // 13 never written
};

#define KA_PAL_BUFFER_COMPRESSION_KERNEL(name, Kernel, Output, Payload, stream_constant)                               \
    KA_PAL_PAYLOAD_OUTPUT(name, Output, Payload)                                                                       \
    KA_PAL_GLOBAL_CLASS_KERNEL_HEAD(name, Kernel, Output){                                                             \
        public : static Table pacs(){return Table{PacEntry{&Kernel::stream_constant, nullptr}};                        \
    }                                                                                                                  \
    int32_t stream_constant(const ka_isp_vyr_run_kernels *run_kernel, void *system_api, pal::PalOutputObject *output)  \
    {                                                                                                                  \
        void *payload = payloadOf(output);                                                                             \
        return payload == nullptr ? -1 : buffer_compression_step(name##_layout, run_kernel, system_api, payload);      \
    }                                                                                                                  \
    }                                                                                                                  \
    ;                                                                                                                  \
    KA_PAL_CLASS_KERNEL(name, Kernel, pal::Output)

KA_PAL_BUFFER_COMPRESSION_KERNEL(compression, PalKernel_compression, ka_pal_compression_output,
                                 ka_pal_compression_params, ka_pac_compute_compression_stream_constant)
KA_PAL_BUFFER_COMPRESSION_KERNEL(decompression, PalKernel_decompression, ka_pal_decompression_output,
                                 ka_pal_decompression_params, ka_pac_compute_decompression_stream_constant)
#undef KA_PAL_BUFFER_COMPRESSION_KERNEL
