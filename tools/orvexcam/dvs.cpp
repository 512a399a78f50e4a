// orvexcam dvs mesh [in=WxH] [out=WxH] [zoom=R] [cell=WxH] [fine=WxH] [warp_mode=N] [tuning=FILE] [key=N]: configures
// the stabilisation library for one stream (the envelope is what the input has beyond the output), runs one frame
// and prints the morph table: grid sizes, whether the warp is the identity, the validation against the warp
// engine and the corner vertices; it ends with whether every vertex the warp reads lies inside the input.
#include "dvs/ka_dvs.h"
#include "tools/orvexcam/dvs_shake.h"
#include "tools/orvexcam/forms.h"
#include "ulo/tuning/ka_cmc.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

// Turns command-line text into one library configuration and takes a single state through its
// whole life: init, config, table allocation, execute, table read-back, release. The state and the
// morph table belong to the command function, which frees both at its end whichever library step
// stopped the run after init. The first library error ends the chain and stays in one error
// variable, while a separate result value becomes the exit status. Vertex coordinates are fixed
// point with 8 fractional bits, so printing divides by 256 and the bounds check multiplies the
// input size by 256.
int RunDvsCommand(int argc, char **argv);

namespace
{

// Both outputs are written only once the whole text has been accepted, so a refused pair leaves
// the caller's defaults alone. "1152x648" gives 1152 and 648; "1152", "1152x" and "1152x648p" are
// refused.
bool ReadPair(const std::string &text, int32_t *a, int32_t *b)
{
    char *end = nullptr;
    const long x = strtol(text.c_str(), &end, 10);
    if (end == text.c_str() || *end != 'x')
        return false;
    const char *second = end + 1;
    const long y = strtol(second, &end, 10);
    // The upper bound keeps the casts to int32_t lossless and also catches the saturated value
    // strtol returns on overflow. Zero passes.
    if (end == second || *end != '\0' || x < 0 || y < 0 || x > 1000000 || y > 1000000)
        return false;
    *a = static_cast<int32_t>(x);
    *b = static_cast<int32_t>(y);
    return true;
}

struct Options
{
    // The defaults leave an envelope of 1152 - 960 = 192 columns and 648 - 540 = 108 rows.
    int32_t in_w = 1152, in_h = 648, out_w = 960, out_h = 540;
    // By default a fine cell is half a coarse cell each way: 32 / 2 = 16 and 30 / 2 = 15.
    int32_t cell_w = 32, cell_h = 30, fine_w = 16, fine_h = 15;
    float zoom = 1.0f;
    uint32_t warp_mode = 0;
    uint16_t key = 0;
    std::string tuning;
};

bool ParseOptions(int argc, char **argv, Options *o)
{
    std::vector<orvexcam::Argument> arguments;
    if (!orvexcam::ReadArguments("dvs", argc, argv, &arguments))
        return false;
    for (const orvexcam::Argument &a : arguments)
    {
        const std::string &key = a.key, &value = a.value;
        char *end = nullptr;
        bool ok = true;
        if (key == "in")
            ok = ReadPair(value, &o->in_w, &o->in_h);
        else if (key == "out")
            ok = ReadPair(value, &o->out_w, &o->out_h);
        else if (key == "cell")
            ok = ReadPair(value, &o->cell_w, &o->cell_h);
        else if (key == "fine")
            ok = ReadPair(value, &o->fine_w, &o->fine_h);
        else if (key == "zoom")
            o->zoom = strtof(value.c_str(), &end), ok = end != value.c_str() && *end == '\0';
        else if (key == "warp_mode")
            o->warp_mode = static_cast<uint32_t>(strtoul(value.c_str(), &end, 10)), ok = *end == '\0';
        else if (key == "key")
            o->key = static_cast<uint16_t>(strtoul(value.c_str(), &end, 10)), ok = *end == '\0';
        else if (key == "tuning")
            o->tuning = value;
        else
            ok = false; // a word, or a form of `dvs shake`
        // The numeric branches for warp_mode and key accept an empty string, because strtoul then
        // leaves end on the terminator. The emptiness test is what refuses "key=".
        if (!ok || value.empty())
            return false;
    }
    return true;
}

// col and row index the coarse grid, stored row by row. The fine grid has its own size, so any
// nonzero col or row is taken as its last column or row; the function therefore suits corners
// only. A raw value of 24576 prints as 96.000.
void PrintCorner(const char *name, const ka_dvs_morph_table &t, uint32_t col, uint32_t row)
{
    const uint32_t c = row * t.coarse_width + col;
    const uint32_t f = (row == 0 ? 0 : t.fine_height - 1) * t.fine_width + (col == 0 ? 0 : t.fine_width - 1);
    printf("dvs corner %s coarse=%.3f,%.3f fine=%.3f,%.3f\n", name, t.coarse_x[c] / 256.0, t.coarse_y[c] / 256.0,
           t.fine_x[f] / 256.0, t.fine_y[f] / 256.0);
}
} // namespace

// Exit status is 2 for bad usage, 1 when a library step fails or a vertex leaves the input, and 0
// when every tested vertex is inside.
int RunDvsCommand(int argc, char **argv)
{
    if (argc >= 1 && std::string(argv[0]) == "shake")
        return RunDvsShakeCommand(argc - 1, argv + 1);
    Options o;
    if (argc < 1 || std::string(argv[0]) != "mesh" || !ParseOptions(argc - 1, argv + 1, &o))
    {
        return 2;
    }
    std::vector<uint8_t> bytes;
    if (!o.tuning.empty())
    {
        std::ifstream in(o.tuning, std::ios::binary);
        if (!in)
        {
            fprintf(stderr, "orvexcam: cannot read %s\n", o.tuning.c_str());
            return 1;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // Only a view of bytes, which must stay alive and unresized while the parser and the library's
    // init read it. An empty file ends up like no tuning at all: both pointers handed to init are
    // null.
    ka_binary_data tuning{bytes.data(), static_cast<uint32_t>(bytes.size())};
    ka_cmc *cmc = bytes.empty() ? nullptr : ka_cmc_parser_init(&tuning, nullptr);
    ka_dvs_state *state = nullptr;
    ka_err err = ka_dvs_init(&state, bytes.empty() ? nullptr : &tuning, cmc);
    // The parser is released as soon as init returns, before the error check, so both outcomes
    // free it. From here on cmc may be compared with null but not dereferenced.
    ka_cmc_parser_deinit(cmc);
    if (err != ka_err_none)
    {
        fprintf(stderr, "orvexcam: the stabilisation library cannot start (%d)\n", err);
        return 1;
    }
    printf("dvs version %s\n", ka_dvs_get_version());

    ka_dvs_config_params c{};
    // Use case 0 needs equal sizes and a zoom of at most 1; anything else runs as 4. The defaults
    // differ in size, so they give 4.
    c.use_case = o.in_w == o.out_w && o.in_h == o.out_h && o.zoom <= 1.0f ? 0 : 4;
    c.rs_readout_ratio = 0.5f;
    c.in_width = o.in_w;
    c.in_height = static_cast<uint32_t>(o.in_h);
    c.out_width = static_cast<uint32_t>(o.out_w);
    c.out_height = static_cast<uint32_t>(o.out_h);
    // Clamped at zero, so an output larger than the input gives no negative envelope.
    c.envelope_x = o.in_w > o.out_w ? o.in_w - o.out_w : 0;
    c.envelope_y = o.in_h > o.out_h ? o.in_h - o.out_h : 0;
    c.margin_x = c.margin_y = 16;
    c.fine_cell_width = o.fine_w;
    c.fine_cell_height = o.fine_h;
    c.cell_width = o.cell_w;
    c.cell_height = o.cell_h;
    c.warp_mode = o.warp_mode;
    c.warp_interpolation = 1;
    c.warp_footprint_mode = 1;
    c.distortion_enable = cmc != nullptr ? 1 : 0;
    c.frame_rate = 30;
    c.input_window = {0, 0, o.in_w, o.in_h};
    c.sensor_window = {0, 384, 4096, 2304}; // the 16:9 band of the simulated module's pixel array
    c.cell_check = 1;
    c.limit_angle = 3.5f;
    // Swaps the x and y axes and negates all three: a rate of (1, 2, 3) becomes (-2, -1, -3). The
    // matrix is symmetric, so it reads the same by rows or by columns.
    const float axes[9] = {0, -1, 0, -1, 0, 0, 0, 0, -1};
    for (int i = 0; i < 9; ++i)
        c.gyro_to_camera[i] = axes[i];
    // Starts as failure; only a completed vertex check can turn it into 0.
    int result = 1;
    ka_dvs_morph_table *table = nullptr;
    err = ka_dvs_config(state, &c, o.zoom);
    printf("dvs config in=%dx%d out=%dx%d zoom=%.4g envelope=%dx%d distortion=%u result=%d\n", o.in_w, o.in_h, o.out_w,
           o.out_h, o.zoom, c.envelope_x, c.envelope_y, c.distortion_enable, err);
    // Each call runs only if the one before succeeded, and err keeps the code of the first that
    // failed.
    if (err == ka_err_none && (err = ka_dvs_allocate_morph_table(state, &table)) == ka_err_none &&
        (err = ka_dvs_execute(state, o.key)) == ka_err_none)
    {
        printf("dvs mesh coarse=%ux%u fine=%ux%u cells=%dx%d fine_cells=%dx%d\n", table->coarse_width,
               table->coarse_height, table->fine_width, table->fine_height, o.cell_w, o.cell_h, o.fine_w, o.fine_h);
        // This error is the validation verdict, so it is printed as valid or refused before it
        // decides whether the table is read.
        err = ka_dvs_get_morph_table(state, table);
        // On the first frame a grid the warp engine cannot take is refused rather than replaced.
        printf("dvs mesh validation %s (warp_mode %u)\n", err == ka_err_none ? "valid" : "refused", o.warp_mode);
        if (err == ka_err_none)
        {
            printf("dvs mesh identity %u updated %u\n", table->identity, table->updated);
            PrintCorner("top-left", *table, 0, 0);
            PrintCorner("top-right", *table, table->coarse_width - 1, 0);
            PrintCorner("bottom-left", *table, 0, table->coarse_height - 1);
            PrintCorner("bottom-right", *table, table->coarse_width - 1, table->coarse_height - 1);
            // With the default sizes, columns 0 to 30 and rows 0 to 18 are tested, since 30 * 32 =
            // 960 and 18 * 30 = 540 lie exactly on the output edge.
            bool inside = true;
            for (uint32_t r = 0; r < table->coarse_height; ++r)
                for (uint32_t col = 0; col < table->coarse_width; ++col)
                {
                    // Vertices past the output edge are never read.
                    if (static_cast<int64_t>(col) * o.cell_w > o.out_w || static_cast<int64_t>(r) * o.cell_h > o.out_h)
                        continue;
                    const int64_t x = table->coarse_x[r * table->coarse_width + col];
                    const int64_t y = table->coarse_y[r * table->coarse_width + col];
                    // Both edges are inclusive: for a width of 1152 the largest accepted x is 1152
                    // * 256 = 294912.
                    inside = inside && x >= 0 && y >= 0 && x <= int64_t{o.in_w} * 256 && y <= int64_t{o.in_h} * 256;
                }
            printf("dvs mesh: inside input %s\n", inside ? "yes" : "no");
            result = inside ? 0 : 1;
        }
    }
    // A vertex outside the input also gives status 1 but leaves err clear, so it is reported by
    // the "inside input no" line and not as a failure code.
    if (result != 0 && err != ka_err_none)
        printf("dvs mesh: failed (%d)\n", err);
    ka_dvs_free_morph_table(table);
    ka_dvs_deinit(state);
    return result;
}
