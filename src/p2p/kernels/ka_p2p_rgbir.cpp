// The RGB-IR stage of the input system (kernel 256, slot 165): the colour pattern of a 4 x 4 tile, the banks of
// small signed weights, three per-channel gain and curve sets and the normalisation factors, and per fragment its
// size and the size after the stage's fixed down-scaling.
#include "p2p/kernels/ka_p2p_field_rows.h"
#include "p2p/kernels/ka_p2p_kernel_table.h"

#include <array>
#include <cstring>

namespace
{

constexpr uint8_t S = KA_P2P_FIELD_SIGNED;
constexpr uint32_t kModeOffset = 108;

constexpr ka_p2p_field kPattern[] = {
    {0, 0, 0, 1},
    ka_p2p_field_run(4, 1, 0, 2, 20, 4, 0, 8), // one code in the low bits of each byte 4..23
    {84, 6, 0, 15},
    {88, 6, 16, 15},
};

// 16 blocks of 25 signed weights, each block in seven words.
constexpr std::array<ka_p2p_field, 16> weight_blocks()
{
    std::array<ka_p2p_field, 16> rows{};
    for (uint32_t b = 0; b < 16; ++b)
        rows[b] = ka_p2p_field_run(116 + 100 * b, 1 + 7 * b, 0, 4, 25, 4, S, 8);
    return rows;
}
constexpr ka_p2p_field kControl[] = {
    {112, 0, 0, 5, S}, {kModeOffset, 0, 8, 3, S}, ka_p2p_field_run(1716, 113, 0, 4, 16, 4, 0, 8),
    {2292, 117, 0, 1}, {2296, 117, 8, 1},         {2316, 117, 16, 1},
    {2308, 118, 0, 9}, {2312, 118, 16, 9},
};
constexpr auto kWeights = ka_p2p_rows_join(ka_p2p_rows_of(kControl), weight_blocks());

// Per channel c: 12 knot positions and 11 signed slopes one per word, then 11 knot values two per word.
constexpr std::array<ka_p2p_field, 9> curves()
{
    std::array<ka_p2p_field, 9> rows{};
    for (uint32_t c = 0; c < 3; ++c)
    {
        rows[3 * c] = ka_p2p_field_run(2380 + 136 * c, 11 + 29 * c, 0, 13, 12, 4);
        rows[3 * c + 1] = ka_p2p_field_run(2428 + 136 * c, 23 + 29 * c, 0, 13, 11, 4, S);
        rows[3 * c + 2] = ka_p2p_field_run(2472 + 136 * c, 34 + 29 * c, 0, 9, 11, 4, 0, 16);
    }
    return rows;
}
constexpr ka_p2p_field kGains[] = {
    ka_p2p_field_run(2320, 0, 0, 15, 3, 4),          ka_p2p_field_run(2344, 3, 0, 8, 3, 4, 0, 8),
    ka_p2p_field_run(2356, 4, 0, 8, 3, 4, 0, 8),     ka_p2p_field_run(2368, 5, 0, 9, 3, 4),
    ka_p2p_field_run(2332, 8, 0, 9, 3, 4),           ka_p2p_field_run(1780, 98, 0, 3, 128, 4, S, 8),
    ka_p2p_field_run(2788, 130, 0, 4, 192, 4, S, 8),
};
constexpr auto kChannels = ka_p2p_rows_join(ka_p2p_rows_of(kGains), curves());

constexpr ka_p2p_field kNormalisation[] = {
    {3556, 0, 0, 17}, {3564, 1, 0, 17}, {3568, 2, 0, 17}, {3572, 3, 0, 17}, {3560, 4, 0, 17},
};

enum : int32_t
{
    HEIGHT = 0,
    WIDTH,
    SCALED_HEIGHT,
    SCALED_WIDTH,
};

// The decoder stores the fragment's size as the output size and the scaled size as it stands.
constexpr ka_p2p_field kFragmentSize[] = {
    ka_p2p_field_computed(HEIGHT, 0, 0, 15, 92, 0),
    ka_p2p_field_computed(WIDTH, 0, 16, 15, 96, 0),
    ka_p2p_field_computed(SCALED_HEIGHT, 1, 0, 15, 100, 0),
    ka_p2p_field_computed(SCALED_WIDTH, 1, 16, 15, 104, 0),
};
constexpr ka_p2p_field kCropOffsets[] = {
    {2300, 0, 0, 14, S},
    {2304, 0, 16, 14, S},
};

constexpr ka_p2p_section_layout kSections[] = {
    {KA_P2P_SECTION_PARAM_IN, 0, 28, ka_p2p_fields_of(kPattern)},
    {KA_P2P_SECTION_PARAM_IN, 1, 476, ka_p2p_fields_of(kWeights)},
    {KA_P2P_SECTION_PARAM_IN, 2, 712, ka_p2p_fields_of(kChannels)},
    {KA_P2P_SECTION_PARAM_IN, 3, 20, ka_p2p_fields_of(kNormalisation)},
    {KA_P2P_SECTION_PROGRAM, 0, 8, ka_p2p_fields_of(kFragmentSize)},
    {KA_P2P_SECTION_PROGRAM, 1, 4, ka_p2p_fields_of(kCropOffsets)},
};

// The fragment's size and its size after the stage's down-scaling: by 2 from mode 2 on, else by 4.
ka_err fragment_size(const uint8_t *const *records, const ka_p2p_fragment_desc &fragment, uint32_t, uint32_t *values)
{
    int32_t mode;
    std::memcpy(&mode, records[0] + kModeOffset, 4);
    const uint32_t d = mode < 2 ? 4 : 2;
    values[HEIGHT] = fragment.height;
    values[WIDTH] = fragment.width;
    values[SCALED_HEIGHT] = fragment.height / d;
    values[SCALED_WIDTH] = fragment.width / d;
    return ka_err_none;
}

KA_P2P_ONE_RECORD_PROGRAM(kBody, kSections)
constexpr auto kProgram = [] {
    auto sections = kBody_program;
    sections[0].compute = fragment_size;
    return sections;
}();
constexpr ka_p2p_record_kernel kProgramKernel =
    ka_p2p_one_record_kernel(0, std::array<ka_p2p_record_section, 0>{}, kProgram);

} // namespace

// Active while the bypass flag is 0.
const ka_p2p_kernel_body ka_p2p_rgbir_body = {kSections, 6, 0, 0, nullptr, nullptr, &kProgramKernel};
