// What the simulated PSYS device reads of the parameter sections the host wrote for the stages its ISP model has:
// the white-balance gains (the input system's white-balance kernel), the black levels (the ISA's first black-level
// kernel), the lens-shading gain grid (the ISA's shading kernel and its grid kernel), the colour matrix (the colour
// unit's hue-sector kernel), the output gamma curve (the PSYS gamma and tone-map kernel), on the still road the
// image-enhancement unit's colour correction, gamma and tone map and colour conversion in their place, and the output
// scalers' programs (the output formatter's display and post-processing pipes). The device reads the sections as the
// hardware would, from the bytes alone: a layout the host gets wrong shows as a wrong picture. A section that is
// absent, short or switched off leaves the stage with the model's defaults; the device keeps what it used. A scaler
// program the device cannot use fails its command instead: what it asks lies outside the frames.
#pragma once

#include "sim/psys/sim_isp_model.h"
#include "sim/psys/sim_psys_statistics.h"

#include <array>
#include <cstdint>
#include <vector>

namespace orvex::sim
{
// Section sizes of the three kernels.
constexpr uint32_t kPsysWhiteBalanceBytes = 32;
constexpr uint32_t kPsysBlackControlBytes = 4, kPsysBlackTableBytes = 32;
constexpr uint32_t kPsysGammaCurveBytes = 3076, kPsysGammaControlBytes = 52;
constexpr uint32_t kPsysColourControlBytes = 4, kPsysColourTableBytes = 856;
// Entries the gamma curve holds at most.
constexpr uint32_t kPsysGammaEntries = 1537;

// The white-balance section: eight 16-bit gains in 4.12 (gr, gb, -, b, r, -, -, -) and the enable bit (word 7 bit
// 0). The model has one green gain: the two greens' mean. False, with the record untouched, for a section shorter
// than its 32 bytes or one whose enable bit is clear.
bool PsysReadWhiteBalance(const uint8_t *section, uint32_t size, ::sim::IspWhiteBalance *record);

// The black-level sections: the control word (bit 9 set when the correction is active, bits 16-17 the pattern: 1
// for 2 x 2 levels, 2 for 4 x 4) and sixteen 16-bit levels of 15-bit data, 4 x 4 row-major. The levels are brought
// to the model's 10-bit samples and to its channels by the frame's Bayer order (the red site's place in the quad);
// a 4 x 4 pattern gives each quad site the mean of its four levels. False, untouched, for a short section, an
// inactive correction, a pattern the model has no reading of or levels at or above the record's white.
bool PsysReadBlackLevel(const uint8_t *control, uint32_t control_size, const uint8_t *table, uint32_t table_size,
                        uint32_t red_site, ::sim::IspBlackLevel *record);

// The gamma sections: the curve (16-bit entries in 1/32768, the last one in the low 15 bits of the word at 3072)
// and the control section (eight segments of a base input level, a step exponent and a first entry; the enable bit
// at word 11 bit 0; the curve size at word 12). The curve is sampled at `points` evenly spaced inputs for the
// model. False, untouched, for a short section, a disabled stage, a curve size below 2 or above 1537, or segments
// that do not start at input 0 or whose levels or entries run backwards.
bool PsysReadGammaCurve(const uint8_t *curve, uint32_t curve_size, const uint8_t *control, uint32_t control_size,
                        uint32_t points, ::sim::IspToneCurve *record);

// The colour-matrix sections: the control word (bit 0 set when the stage is on, bits 10-14 the number of hue
// sectors, bit 15 set for matrices in 1/1024 instead of 1/2048) and the table, whose words 38 to 145 hold the 24
// sectors' row-major 3 x 3 matrices as signed 14-bit coefficients, two to a word (bits 0-13, then 16-29). The model
// has one matrix: one sector's, or 24 sectors' that are all the same. False, untouched, for a short section, a
// stage that is off, a sector count other than 1 and 24, or sectors that differ.
bool PsysReadColourMatrix(const uint8_t *control, uint32_t control_size, const uint8_t *table, uint32_t table_size,
                          ::sim::IspColourMatrix *record);

// The still road's image-enhancement unit has its colour stages in kernels of their own: the colour-correction
// matrix, the gamma and tone-map kernel and the colour conversion to YUV.
//
// The colour-correction section (24 bytes): word 0 bit 0 set when the stage is on, nine row-major signed 11-bit
// coefficients two to a word from word 1 (bits 0-10, then 16-26), and word 5 bits 16-19 their fraction bits (1 to
// 10). False, untouched, for a short section, a stage that is off or fraction bits outside 1 to 10.
constexpr uint32_t kPsysEnhancementMatrixBytes = 24;
bool PsysReadEnhancementMatrix(const uint8_t *section, uint32_t size, ::sim::IspColourMatrix *record);

// The gamma and tone-map sections: 0 the enables (bit 0 the gamma table, bit 8 the tone map), 1 the gamma table's
// five segments (starts on the 15-bit input scale in bits 0-14 and 16-30 of words 0 to 2, log2 steps in 4-bit fields
// 8 bits apart in words 3 and 4, first table indices in bits 0-8 and 16-24 of words 5 to 7), 2 the gamma table (385
// 16-bit entries in 1/32768), 3 the tone map's sampling (word 0 its start, word 1 its log2 step, word 2 its first
// index) and 4 the tone map (word 0 bits 0-3 the gains' fraction bits, 13 to 15, then 513 16-bit gains from byte 4).
// Each table's last entry sits at the top of the input scale. The tone map's gain, read at the linear input, scales
// it before the gamma table; a stage with its gamma table off keeps the record's curve behind the tone map. The
// result is sampled at the record's points. False, untouched, for a short section, both parts off, a record of fewer
// than 2 points, segments that do not start at input and index 0, do not climb in both or leave their table, a step
// above 2^14 or gain fraction bits below 13.
constexpr uint32_t kPsysEnhancementCurveBytes[5] = {4, 32, 772, 12, 1032};
constexpr uint32_t kPsysEnhancementGammaEntries = 385, kPsysEnhancementToneEntries = 513;
struct PsysEnhancementCurveSections
{
    const uint8_t *bytes[5] = {};
    uint32_t sizes[5] = {};
};
bool PsysReadEnhancementCurve(const PsysEnhancementCurveSections &sections, ::sim::IspToneCurve *record);

// The colour-conversion sections: 0 (28 bytes) word 0 bit 0 set when the stage is on, nine row-major signed 11-bit
// coefficients (Y, U and V rows on the curved R, G and B) two to a word from word 1 and word 6 bits 0-3 their
// fraction bits (1 to 10); 1 the chroma filter, which the model's own siting stands for; 2 (12 bytes) the Y, U and V
// offsets, signed 17 bits in 1/65536 of the full scale, one to a word. The model codes its output in the two codings
// it has: `known` says the matrix and offsets are one of them within the coefficients' rounding, and `coding` which.
// False, untouched, for a short section, a stage that is off or fraction bits outside 1 to 10.
constexpr uint32_t kPsysEnhancementConversionBytes[3] = {28, 20, 12};
constexpr float kPsysConversionTolerance = 2.0f / 1024;
struct PsysConversion
{
    std::array<float, 9> m{};
    std::array<float, 3> offset{};
    bool known = true;
    ::sim::IspCoding coding = ::sim::IspCoding::Still601Full;
};
bool PsysReadEnhancementConversion(const uint8_t *matrix, uint32_t matrix_size, const uint8_t *offsets,
                                   uint32_t offsets_size, PsysConversion *record);

// The lens-shading sections: the correction's control section (word 0: bit 8 set while the correction runs, bits
// 16-17 the table layout: 0 one gain table, 1 four for the 2 x 2 quad, 2 sixteen for a 4 x 4 pattern), its placement
// program section (word 0 bits 16-19 and 20-23: log2 of the cell width and height in pixels, 3 to 8; word 1: the
// first cell's x and y from the frame's origin, signed 15 bits at bits 0 and 16) and the grid of the grid kernel's
// spatial terminal: `width` x `height` cells (2 to 64 each, 32 across with sixteen tables), row r at r x `stride`,
// each gain a 16-bit 1 + v / 2048. A cell holds its one gain (2 bytes), the quad's four (8 bytes: top left, top right,
// bottom left, bottom right) or, in 16-byte cells, the pattern's first two rows' eight in the line's first half and
// the last two rows' eight in its second half.
struct PsysShadingGrid
{
    const uint8_t *bytes = nullptr;
    uint32_t size = 0, stride = 0, width = 0, height = 0;
};
constexpr uint32_t kPsysShadingControlBytes = 184, kPsysShadingProgramBytes = 8;
constexpr uint32_t kPsysShadingMaxCells = 64;
// The model's knots the grid is brought to.
constexpr uint32_t kPsysShadingKnotsX = 33, kPsysShadingKnotsY = 25;
enum class PsysShadingRead : uint8_t
{
    Refused,  // the record untouched: the stage keeps what it had
    Bypassed, // the correction is off: the record holds no grid, and the stage passes the frame through
    Applied,  // the record holds the host's gains on the model's knots
};
// The grid is sampled bilinearly at the model's knots over a frame of `frame_width` x `frame_height` pixels (the
// knots past the grid's last cell take its edge) and brought to the model's channels by the frame's Bayer order; with
// sixteen tables a quad site takes the mean of its four. Refused for a short section, an unknown layout, a cell size
// outside 3 to 8, a grid outside its limits or one whose rows leave their stride or its section, a frame of 0 pixels.
PsysShadingRead PsysReadShading(const uint8_t *control, uint32_t control_size, const uint8_t *program,
                                uint32_t program_size, const PsysShadingGrid &grid, uint32_t red_site,
                                uint32_t frame_width, uint32_t frame_height, ::sim::IspShading *record);

// The output scaler of the output formatter's display and post-processing pipes: its program section (23 words per
// fragment) gives the input window it reads (word 0 its width, word 1 its height, words 2 and 3 the luma and chroma
// column it starts at), the direction (word 12: 0 passes the window through, 1 scales it up, 2 down) and one phase
// step for both axes (word 13, 2048 = 1:1: output over input when scaling down, input over output when scaling up).
// The device takes the window and the step; its bilinear filter centres the samples, so the polyphase filter's
// phases, border extensions and alignment words are not used for a command of one fragment.
// A command of several fragments has a program per fragment (each fragment's copy of the section). A fragment's
// window is its input fragment: it starts at the fragment's base column (the first column of its input fragment, the
// chroma pairs at half of it) and its start columns count from there. Its output starts where its start column, left
// border extension (word 4, in input columns) and start phase (word 14, in 1/2048 of an output column) put it against
// the first fragment's: (first phase - its phase) / 2048 + (its start - first start + first border - its border) at
// the step, a whole even column for a program the device can use. The device samples every fragment's columns where
// the whole frame's would lie, from its own window only, so that a frame cut into fragments comes out as it does in
// one and a fragment whose window misses its columns shows at the window's edge.
constexpr uint32_t kPsysScalerProgramBytes = 92;
// The step's range and the window's, in pixels: the widest and tallest input the scaler takes.
constexpr uint32_t kPsysScalerStepMin = 171, kPsysScalerStepOne = 2048;
constexpr uint32_t kPsysScalerMinWidth = 128, kPsysScalerMaxWidth = 8190;
constexpr uint32_t kPsysScalerMinHeight = 32, kPsysScalerMaxHeight = 4094;
// The window may reach past the frame the device holds by the padding the distortion unit adds before the scaler
// (whole blocks of 128 columns and 32 rows): those columns and rows repeat the frame's edge.
constexpr uint32_t kPsysScalerPadColumns = 128, kPsysScalerPadRows = 32;
struct PsysScalerProgram
{
    uint32_t width = 0, height = 0;              // the input window
    uint32_t luma_offset = 0, chroma_offset = 0; // its first column in the luma plane and in the chroma pairs
    uint32_t direction = 0, step = kPsysScalerStepOne;
    uint32_t luma_left = 0, chroma_left = 0;   // the border extensions on the left
    uint32_t luma_phase = 0, chroma_phase = 0; // the start phases
    // The window's input pixels per output pixel as a ratio (the same across and down).
    void InputPerOutput(uint64_t *input, uint64_t *output) const;
    // The output the window gives at that step, across (width) or down (height).
    uint32_t Scaled(uint32_t window) const;
};
// Reads the program for an input frame of `in_width` x `in_height` and an output of `out_width` x `out_height`. False,
// untouched, for a short section, a direction above 2, a step outside 171 to 2048, a window outside its limits, of an
// odd width or reaching past the padded frame (a chroma window past the padded chroma plane), or an output larger than
// what the window gives at the step.
bool PsysReadScalerProgram(const uint8_t *program, uint32_t size, uint32_t in_width, uint32_t in_height,
                           uint32_t out_width, uint32_t out_height, PsysScalerProgram *record);
// One fragment of a command of several: its program, its base column in the input and the output columns it
// writes, [out_first, out_end).
struct PsysScalerFragment
{
    PsysScalerProgram program;
    uint32_t base = 0, out_first = 0, out_end = 0;
};
// What the command gives of a fragment: its program section and its input fragment's first column.
struct PsysScalerFragmentIn
{
    const uint8_t *program = nullptr;
    uint32_t size = 0, base = 0;
};
// The most fragments a command's scaler takes.
constexpr uint32_t kPsysScalerMaxFragments = 16;
// Reads the programs of a command of 2 to 16 fragments. Each fragment writes the output columns from its output's
// start to the next fragment's (the last to the output's width). False, untouched, for a count outside 2 to 16, a
// program whose words PsysReadScalerProgram would refuse, a window past the padded frame from its base or start
// columns outside it (a base outside the frame has its window past it), an odd base, fragments of different directions
// or steps, an output start that is not a whole even column, fragments whose outputs do not start at column 0 and climb
// inside the output (so that each output column is written once), or a fragment whose window, from its luma start
// column, does not give its columns or the output's rows at its step.
bool PsysReadScalerFragments(const std::vector<PsysScalerFragmentIn> &fragments, uint32_t in_width, uint32_t in_height,
                             uint32_t out_width, uint32_t out_height, std::vector<PsysScalerFragment> *record);
// The scaler kernel whose program drives the group's output terminal at this manifest index: -1 for an output that
// no scaler drives (the main pipe of group 189) or a group without the formatter.
int32_t PsysScalerKernelOf(uint32_t group_id, uint32_t output_index);

// The input line-buffer stage's Bayer stream crop (the stream input feeder's crop program, section 0): the enable bit
// (word 0 bit 0) and the window's first and last column and first and last row, inclusive, as 16-bit words at bytes
// 4 (left), 6 (right), 8 (top) and 10 (bottom). The road's ISP reads only the window. A section that is absent or
// short, or whose enable bit is clear, leaves the whole frame. False, untouched, for a window that runs backwards or
// past the frame, or one that does not start on a whole Bayer quad or cover whole quads (it would change the Bayer
// order or split a quad).
constexpr uint32_t kPsysBayerCropBytes = 12;
struct PsysBayerWindow
{
    uint32_t left = 0, top = 0, width = 0, height = 0;
};
bool PsysReadBayerCrop(const uint8_t *program, uint32_t size, uint32_t in_width, uint32_t in_height,
                       PsysBayerWindow *window);
// The crop of a group that runs the ISP model on a Bayer frame (187 and 198), read from the command's program
// payload as PsysReadBayerCrop reads it; a group without the kernel leaves the whole frame. A command of several
// fragments (`fragments` above 1) has each fragment's columns in its own coordinates: the device takes the window's
// rows, which every fragment's program holds as the frame's, and the frame's columns.
bool PsysReadIspCrop(uint32_t group_id, const std::vector<PsysTerminalBuffer> &terminals, uint32_t in_width,
                     uint32_t in_height, PsysBayerWindow *window, uint32_t fragments = 1);

// The white-balance section of a group's parameter payload as the hardware reads it, whether or not the device
// applies the stage: false, untouched, for a group without the kernel or a section PsysReadWhiteBalance refuses.
bool PsysDecodeWhiteBalance(uint32_t group_id, const std::vector<PsysTerminalBuffer> &terminals,
                            ::sim::IspWhiteBalance *record);

// Which stages of the last frame took the host's values.
struct PsysIspSources
{
    bool black = false, white_balance = false, matrix = false, curve = false;
    // The output's coding is the one the host's colour conversion asks for (a group that has the stage).
    bool conversion = false;
    // The shading stage took the host's grid, or passes the frame through because the host switched it off.
    bool shading = false;
};

// The stages whose sections the device reads.
enum PsysIspStage : uint32_t
{
    kPsysStageBlack = 1,
    kPsysStageWhiteBalance = 2,
    kPsysStageMatrix = 4,
    kPsysStageCurve = 8,
    kPsysStageShading = 16,
    kPsysStageConversion = 32,
    kPsysStagesAll = 63,
};

// The group's parameter sections for the ISP model: each stage of `stages` with a readable section takes its
// values, the others keep what `params` held (the model's defaults).
// `width` x `height` is the input frame's size (the shading grid's frame).
PsysIspSources PsysReadIspParams(uint32_t group_id, const std::vector<PsysTerminalBuffer> &terminals,
                                 uint32_t red_site, uint32_t width, uint32_t height, uint32_t stages,
                                 ::sim::IspParams *params);
} // namespace orvex::sim
