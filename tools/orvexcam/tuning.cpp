// orvexcam tuning FILE: lists the records of a tuning binary (id, version, size) and what the characterisation
// parser reads of it: the module name, the sensor size and the gain stages.
#include "ulo/core/ka_ulo_core.h"
#include "ulo/tuning/ka_cmc.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
// The context is the caller's int counter. Every call reports success, so an error that comes out
// of the walk was raised by the walk itself.
ka_err PrintRecord(void *context, const ka_ulob_record *record)
{
    ++*static_cast<int *>(context);
    printf("record id=%u version=%u size=%u\n", record->id, record->version, record->size);
    return ka_err_none;
}

const char *TableKind(uint32_t kind)
{
    switch (kind)
    {
    case ka_cmc_gain_table_segments:
        return "segments";
    case ka_cmc_gain_table_pairs:
        return "pairs";
    case ka_cmc_gain_table_fixed_point:
        return "fixed-point";
    default:
        return "unknown";
    }
}
} // namespace

int RunTuningCommand(int argc, char **argv)
{
    if (argc != 1)
    {
        return 2;
    }
    // Binary mode keeps Windows from translating line ends, which would change the bytes and the
    // size.
    std::ifstream in(argv[0], std::ios::binary);
    if (!in)
    {
        fprintf(stderr, "orvexcam: cannot read %s\n", argv[0]);
        return 1;
    }
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The view only points into bytes, so the vector must stay alive and unchanged while binary is
    // in use.
    ka_binary_data binary{bytes.data(), static_cast<uint32_t>(bytes.size())};
    if (!ka_mkn_check_binary(&binary, ka_ulob_magic))
    {
        fprintf(stderr, "orvexcam: %s is not a valid tuning binary\n", argv[0]);
        return 1;
    }
    int records = 0;
    // PrintRecord prints during the walk, so records visited before an error are already listed
    // when the command returns 1.
    const ka_err walk = ka_ulob_walk(&binary, PrintRecord, &records);
    if (walk != ka_err_none)
    {
        fprintf(stderr, "orvexcam: the records of %s end in a damaged record (%d)\n", argv[0], walk);
        return 1;
    }
    ka_cmc *cmc = ka_cmc_parser_init(&binary, nullptr);
    if (cmc == nullptr)
    {
        fprintf(stderr, "orvexcam: the characterisation of %s does not parse\n", argv[0]);
        return 1;
    }
    printf("module %s\n", cmc->name != nullptr ? cmc->name : "(none)");
    if (cmc->color_filter != nullptr)
        printf("sensor %ux%u colour order %u\n", cmc->color_filter->sensor_width, cmc->color_filter->sensor_height,
               cmc->color_filter->color_order);
    // Without gain stages the count is 0: the loop is skipped and the summary still prints.
    const uint32_t stages = cmc->gain_stages != nullptr ? cmc->gain_stages->num_stages : 0;
    for (uint32_t i = 0; i < stages; ++i)
    {
        const ka_cmc_gain_stage &s = cmc->gain_stages->stages[i];
        printf("gain stage %u kind=%u table=%s\n", i, s.stage_kind, TableKind(s.table_kind));
    }
    printf("tuning binary: %d records, module %s, %u gain stages\n", records,
           cmc->name != nullptr ? cmc->name : "(none)", stages);
    // The parser's object is released only here because the summary above still reads its name;
    // the earlier returns happen before it exists.
    ka_cmc_parser_deinit(cmc);
    return 0;
}
