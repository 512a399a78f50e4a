// orvexcam isp [tuning=FILE] [width=N] [height=N]: builds an ISP-control context from the module's tuning binary
// and its characterisation, lists the banks of ISP tuning records with what each entry writes at neutral
// conditions (4500 K, gains 1.0), and ends with the counts and the imaging-unit version taken from the tuning.
// orvexcam isp --run N [tuning=FILE]: N ISP updates over the simulated graph's first program group with an
// exposure that steps every second update, one line per update, then how many computed and how many the
// call-rate check skipped.
#include "arguments.h"
#include "isp_run.h"

#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_tuning.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/tuning/ka_cmc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
// A grid side of 1 to 150 cells, as the 3A controller's statistics grids are.
bool GridSide(const std::map<std::string, std::string> &arguments, const char *key, uint32_t *out)
{
    auto it = arguments.find(key);
    if (it == arguments.end())
        return true;
    char *end = nullptr;
    const long n = std::strtol(it->second.c_str(), &end, 10);
    if (it->second.empty() || *end != '\0' || n < 1 || n > 150)
    {
        fprintf(stderr, "orvexcam isp: bad %s '%s'\n", key, it->second.c_str());
        return false;
    }
    *out = static_cast<uint32_t>(n);
    return true;
}
} // namespace

namespace
{
int RunUpdates(const std::string &path, long count)
{
    std::string error;
    IspRunSessionPtr session = IspRunOpen(path, ORVEXCAM_SIM_DATA "/graph", &error);
    if (session == nullptr)
    {
        fprintf(stderr, "orvexcam isp: %s\n", error.c_str());
        return 1;
    }
    printf("isp run over %u run kernels, call-rate mode 2\n", IspRunKernelCount(*session));
    uint32_t computed = 0, skipped = 0, kernel_errors = 0, failed = 0;
    for (long n = 0; n < count; ++n)
    {
        // The exposure moves on every second update; the update between repeats the frame's results.
        const IspRunStep step = IspRunUpdate(*session, static_cast<uint32_t>(n / 2), n % 2 == 1);
        const char *what = step.result == ka_err_none              ? "computed"
                           : step.result == ka_isp_vyr_not_changed ? "skipped"
                                                                   : "failed";
        if (step.result == ka_err_none)
            printf("run %ld: exposure %u us gain %.2f: computed, %u input records, %u bytes, kernel errors %u\n", n,
                   step.exposure_time_us, step.analog_gain, step.records, step.input_bytes, step.kernel_errors);
        else
            printf("run %ld: exposure %u us gain %.2f: %s (%d)\n", n, step.exposure_time_us, step.analog_gain, what,
                   step.result);
        if (step.result == ka_err_none)
        {
            ++computed;
            kernel_errors += step.kernel_errors;
        }
        else if (step.result == ka_isp_vyr_not_changed)
            ++skipped;
        else
            ++failed;
    }
    printf("isp runs %ld: computed %u, skipped %u, kernel errors %u\n", count, computed, skipped, kernel_errors);
    return failed == 0 && kernel_errors == 0 ? 0 : 1;
}
} // namespace

int RunIspStatsCommand(int argc, char **argv);

int RunIspCommand(int argc, char **argv)
{
    // --stats anywhere among the arguments.
    for (int i = 0; i < argc; ++i)
        if (std::strcmp(argv[i], "--stats") == 0)
        {
            std::vector<char *> others(argv, argv + argc);
            others.erase(others.begin() + i);
            return RunIspStatsCommand(argc - 1, others.data());
        }
    std::map<std::string, std::string> arguments;
    uint32_t width = 32, height = 24;
    bool ok = ReadCommandArguments("isp", argc, argv, &arguments) && GridSide(arguments, "width", &width) &&
              GridSide(arguments, "height", &height);
    for (const auto &[key, value] : arguments)
        if (key != "tuning" && key != "width" && key != "height" && key != "run")
        {
            fprintf(stderr, "orvexcam isp: unknown argument '%s'\n", key.c_str());
            ok = false;
        }
    const std::string path = arguments.count("tuning") != 0 ? arguments["tuning"] : ORVEXCAM_SIM_TUNING;
    if (!ok)
    {
        return 2;
    }
    if (arguments.count("run") != 0)
    {
        char *end = nullptr;
        const std::string &text = arguments["run"];
        const long count = std::strtol(text.c_str(), &end, 10);
        if (text.empty() || *end != '\0' || count < 1 || count > 10000)
        {
            fprintf(stderr, "orvexcam isp: bad run count '%s'\n", text.c_str());
            return 2;
        }
        return RunUpdates(path, count);
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        fprintf(stderr, "orvexcam isp: cannot read %s\n", path.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ka_binary_data tuning{bytes.data(), static_cast<uint32_t>(bytes.size())};
    if (bytes.empty() || !ka_mkn_check_binary(&tuning, ka_ulob_magic))
    {
        fprintf(stderr, "orvexcam isp: %s is not a valid tuning binary\n", path.c_str());
        return 1;
    }
    ka_cmc *cmc = ka_cmc_parser_init(&tuning, nullptr);
    if (cmc == nullptr)
    {
        fprintf(stderr, "orvexcam isp: the characterisation of %s does not parse\n", path.c_str());
        return 1;
    }
    printf("tuning binary %s: %zu bytes, module %s\n", path.c_str(), bytes.size(),
           cmc->name != nullptr ? cmc->name : "(none)");
    ka_isp_vyr_context *context = ka_isp_vyr_create(&tuning, cmc, width, height, 2, 0);
    if (context == nullptr)
    {
        ka_cmc_parser_deinit(cmc);
        fprintf(stderr, "orvexcam isp: the ISP-control context cannot be allocated\n");
        return 1;
    }
    const ka_isp_vyr_tuning_conditions neutral{4500, 1.0f, 1.0f, 1.0f, nullptr, 0, nullptr, 0};
    uint32_t entries = 0, items = 0;
    for (uint32_t b = 0; b < context->tuning_bank_count; ++b)
    {
        const ka_isp_vyr_tuning_bank &bank = context->tuning_banks[b];
        for (uint32_t e = 0; e < bank.entry_count; ++e)
        {
            const uint32_t id = bank.entries[e].record_id;
            ka_isp_vyr_collect_tuning_items(context, id, b);
            const uint32_t written =
                ka_isp_vyr_write_tuning_records(&context->tuning_items, &neutral, context->input_buffer,
                                                context->input_buffer_capacity, context->tuning_scratch);
            std::string inputs;
            for (uint32_t at = 0; at + 8 <= written;)
            {
                uint32_t record[2];
                std::memcpy(record, context->input_buffer + at, sizeof record);
                inputs += " " + std::to_string(record[0]) + "/" + std::to_string(record[1]);
                at += record[1];
            }
            printf("bank %u entry %u: %u items, %u bytes of input records:%s\n", b, id, bank.entries[e].item_count,
                   written, inputs.c_str());
            ++entries;
            items += bank.entries[e].item_count;
        }
    }
    ok = context->tuning_parse_result == 0 && context->tuning_bank_count > 0;
    if (context->tuning_parse_result != 0)
        fprintf(stderr, "orvexcam isp: the ISP tuning records end early (%d)\n", context->tuning_parse_result);
    printf("isp tuning: banks %u, entries %u, items %u, zeb_version %d\n", context->tuning_bank_count, entries, items,
           context->zeb_version);
    ka_isp_vyr_destroy(context);
    ka_cmc_parser_deinit(cmc);
    return ok ? 0 : 1;
}
