// orvexcam pal [width=<n>] [height=<n>]: lays out and computes a program-group buffer for a kernel list of every
// kernel instance at one frame size, and prints each record with the CRC-32 of its payload.
// orvexcam pal images: the fixed output images (pal_images.cpp).
// orvexcam pal inputs: the input structures (pal_inputs.cpp).
// orvexcam pal stats [width=<n>] [height=<n>]: the same run, then what the statistics set-up computed from the
// simulated module's phase-detection layout and optics.
#include "crc32.h"
#include "pal_images.h"
#include "pal_inputs.h"
#include "pal_list.h"

#include "pal/fixed/ka_pal_output_setters.h"
#include "pal/ka_pal_record.h"
#include "pal/kernels/ka_pal_pafstatistics_1.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

// key=value or --key value; false for anything else.
bool ReadSize(int argc, char **argv, int32_t *width, int32_t *height)
{
    for (int i = 0; i < argc; ++i)
    {
        std::string key = argv[i], value;
        if (key.rfind("--", 0) == 0 && i + 1 < argc)
        {
            key = key.substr(2);
            value = argv[++i];
        }
        else if (const size_t eq = key.find('='); eq != std::string::npos)
        {
            value = key.substr(eq + 1);
            key.resize(eq);
        }
        char *end = nullptr;
        const long n = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || n < 1 || n > 65535 || (key != "width" && key != "height"))
        {
            fprintf(stderr, "orvexcam pal: bad argument '%s'\n", argv[i]);
            return false;
        }
        (key == "width" ? *width : *height) = static_cast<int32_t>(n);
    }
    return true;
}

// The payload of the run's record of a uuid; null when the list has none.
const uint8_t *PayloadOf(const PalListRun &run, uint32_t uuid)
{
    const uint8_t *record = run.buffer.data() + ka_pal_get_record_size(28030);
    for (const ka_isp_vyr_run_kernels &entry : run.list)
    {
        const ka_pal_record_row &row = ka_pal_record_rows[ka_pal_record_slot(entry.kernel_uuid)];
        if (entry.kernel_uuid == uuid)
        {
            return record + ka_pal_record_header_size;
        }
        record += row.size;
    }
    return nullptr;
}

int32_t Word(const uint8_t *payload, uint32_t index)
{
    int32_t v = 0;
    std::memcpy(&v, payload + 4 * index, sizeof(v));
    return v;
}

// The statistics set-up of the run: the phase-detection statistics grid, the extraction's layout words and the
// depth block's grid and lens-distance table, each marked "computed" when it left its fall-back set.
int PrintStatisticsSetUp(const PalListRun &run)
{
    const uint8_t *paf = PayloadOf(run, 38817), *pext = PayloadOf(run, 43213), *md = PayloadOf(run, 59520);
    if (paf == nullptr || pext == nullptr || md == nullptr)
    {
        return 1;
    }
    ka_pal_pafstatistics_1_params p;
    std::memcpy(&p, paf, sizeof(p));
    std::printf("pafstatistics_1_1 frame %ux%u grid %ux%u line %u shifter %u x_start %d mode %u\n", p.frame_width,
                p.frame_height, p.grid_width, p.grid_height, p.pixels_per_line, p.paf_shifter, p.x_start, p.input_mode);
    uint8_t pext_defaults[160];
    ka_pal_set_output_defaults_pext_1_0(pext_defaults);
    std::printf("pext_1_0 pattern_class %d layout %d %d %d %d %d %d positions %d %s\n", Word(pext, 0), Word(pext, 1),
                Word(pext, 2), Word(pext, 3), Word(pext, 4), Word(pext, 5), Word(pext, 6), Word(pext, 39),
                std::memcmp(pext, pext_defaults, sizeof(pext_defaults)) != 0 ? "computed" : "defaults");
    std::vector<uint8_t> md_defaults(1976);
    ka_pal_set_output_defaults_x2i_md_1_0(md_defaults.data());
    constexpr uint32_t kLut = 307;
    const bool lut_computed = std::memcmp(md + 4 * kLut, md_defaults.data() + 4 * kLut, 4 * 187) != 0;
    std::printf("x2i_md_1_0 grid %dx%d cell-log2 %d %d range %d..%d depth_lut %d %d %d .. %d %s\n", Word(md, 40),
                Word(md, 41), Word(md, 38), Word(md, 39), Word(md, 301), Word(md, 302), Word(md, kLut),
                Word(md, kLut + 1), Word(md, kLut + 2), Word(md, kLut + 186), lut_computed ? "computed" : "defaults");
    return 0;
}

} // namespace

int RunPalCommand(int argc, char **argv)
{
    if (argc >= 1 && std::strcmp(argv[0], "images") == 0)
    {
        return RunPalImagesCommand(argc - 1, argv + 1);
    }
    if (argc >= 1 && std::strcmp(argv[0], "inputs") == 0)
    {
        return RunPalInputsCommand(argc - 1, argv + 1);
    }
    const bool stats = argc >= 1 && std::strcmp(argv[0], "stats") == 0;
    if (stats)
    {
        --argc;
        ++argv;
    }
    int32_t width = 1920, height = 1080;
    if (!ReadSize(argc, argv, &width, &height))
    {
        return 2;
    }
    PalListRun run;
    PalListPrepare(run, width, height);
    if (!PalListLoadModule(run, ORVEXCAM_SIM_TUNING))
    {
        fprintf(stderr, "orvexcam pal: cannot read the module's tuning binary %s\n", ORVEXCAM_SIM_TUNING);
        return 1;
    }
    if (!PalListRunOnce(run))
    {
        fprintf(stderr, "orvexcam pal: the records do not fit the program-group buffer\n");
        return 1;
    }
    if (stats)
    {
        return PrintStatisticsSetUp(run);
    }
    const uint8_t *record = run.buffer.data() + ka_pal_get_record_size(28030);
    for (size_t i = 0; i < run.list.size(); ++i)
    {
        const uint32_t slot = static_cast<uint32_t>(ka_pal_record_slot(run.list[i].kernel_uuid));
        const ka_pal_record_row &row = ka_pal_record_rows[slot];
        printf("slot %u kernel %s uuid %u size %u status %d crc32 %08x\n", slot, ka_pal_kernel_rows[row.kernel].name,
               row.uuid, row.size, run.status[i],
               Crc32(record + ka_pal_record_header_size, row.size - ka_pal_record_header_size));
        record += row.size;
    }
    printf("records %u complete %u list %zu\n", run.laid_out, ka_pal_get_full_buffer_size(), run.buffer.size());
    return run.laid_out == ka_pal_record_count ? 0 : 1;
}
