// orvexcam pal [width=<n>] [height=<n>]: lays out and computes a program-group buffer for a kernel list of every
// kernel instance at one frame size, and prints each record with the CRC-32 of its payload.
// orvexcam pal images: the fixed output images (pal_images.cpp).
// orvexcam pal inputs: the input structures (pal_inputs.cpp).
#include "crc32.h"
#include "pal_images.h"
#include "pal_inputs.h"
#include "pal_list.h"

#include "pal/ka_pal_record.h"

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
