// The reader of the simulated module's 3A tuning source, on texts of any bytes, and the writer of its tuning
// records on what it read. The text is read from a private folder that also holds the module's own source, so a
// "base = SIMMOD01_3a.txt" line reads it as the module's variants do. Never a crash or an undefined conversion;
// what is read keeps every level within its record field: mean targets up to the full range (32768).
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "fuzz_seeds.h"
#include "sim/cmc/sim_cmc.h"
#include "sim/cmc/sim_cmc_tuning3a.h"
#include "sim/ulob/sim_ulob_writer.h"

namespace
{
std::string g_folder;
sim::CmcSource g_cmc;

std::string ModuleText()
{
    std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/sim/data/cmc/SIMMOD01_3a.txt");
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The module's text with the value of one "name=" given another.
std::string WithValue(const std::string &module, const std::string &name, const std::string &value)
{
    const size_t at = module.find(" " + name + "=");
    if (at == std::string::npos)
        return module;
    const size_t end = module.find_first_of(" \n", at + 1);
    return module.substr(0, at) + " " + name + "=" + value + module.substr(end);
}

std::vector<uint8_t> Bytes(const std::string &s)
{
    return std::vector<uint8_t>(s.begin(), s.end());
}

std::vector<std::vector<uint8_t>> Seeds()
{
    const std::string module = ModuleText();
    std::ifstream in(std::string(ORVEX_SOURCE_DIR) + "/sim/data/cmc/SIMMOD01_twoexp_3a.txt");
    std::stringstream variant;
    variant << in.rdbuf();
    return {Bytes(module),
            Bytes(variant.str()),
            Bytes(module.substr(0, module.size() / 2)),
            Bytes(WithValue(module, "targets", "100,10,24576,5242,65535")),
            Bytes(WithValue(module, "targets", "100,10,24576,5242,65536")),
            Bytes(WithValue(module, "targets", "1e300,10,24576,5242,16384")),
            Bytes(WithValue(module, "mean_targets", "6553,13107,4129,32768")),
            Bytes(WithValue(module, "mean_targets", "6553,13107,4129,32769")),
            Bytes(WithValue(module, "knees", "10000,25000,66666,33333,1e12")),
            Bytes(WithValue(module, "gains", "2,1e300,1,16,1,4")),
            Bytes(WithValue(module, "ev_bias", "1e300")),
            Bytes(WithValue(module, "mean_targets", "nan,13107,4129,21299")),
            Bytes(WithValue(module, "values", "1,2,3,4,1e12")),
            Bytes(WithValue(module, "pairs", "70000,1")),
            Bytes(WithValue(module, "points", "1e9,1e9")),
            Bytes(WithValue(module, "kelvin", "1e9")),
            Bytes(WithValue(module, "inner", "nan")),
            Bytes("base = SIMMOD01_3a.txt\nae_program = head=0.15,0.8,1.0,16.0,1.0,-1.0\n"),
            Bytes("base = fuzz_3a.txt\n")};
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_seeds::WriteSeedsIfAsked(Seeds(), "tuning3a_");
    char folder[] = "/tmp/sim_tuning3a_fuzz_XXXXXX";
    if (mkdtemp(folder) == nullptr)
        std::abort();
    g_folder = folder;
    std::ofstream(g_folder + "/SIMMOD01_3a.txt") << ModuleText();
    std::string error;
    if (!sim::LoadCmcSource(std::string(ORVEX_SOURCE_DIR) + "/sim/data/cmc/SIMMOD01_cmc.txt", &g_cmc, &error))
        std::abort();
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(g_folder, ec);
    });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = g_folder + "/fuzz_3a.txt";
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data),
                                                                  static_cast<std::streamsize>(size));
    sim::Tuning3aSource source;
    std::string error;
    if (!sim::LoadTuning3aSource(path, &source, &error))
    {
        if (error.empty())
            __builtin_trap();
        return 0;
    }
    for (uint16_t level : source.ae_mean_targets)
        if (level > 32768)
            __builtin_trap();
    sim::UlobWriter writer;
    sim::AddTuning3aRecords(source, g_cmc, &writer);
    if (writer.Finish().empty())
        __builtin_trap();
    return 0;
}
