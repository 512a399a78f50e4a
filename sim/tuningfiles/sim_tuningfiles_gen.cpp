// sim_tuningfiles_gen CMC_SOURCE OUTPUT_FOLDER: writes the simulated module's tuning files.
#include "sim/cmc/sim_cmc_dvs.h"
#include "sim/cmc/sim_cmc_isp.h"
#include "sim/cmc/sim_cmc_tuning3a.h"
#include "sim/tuningfiles/sim_tuningfiles.h"

#include <cstdio>
#include <filesystem>

int main(int argc, char **argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: sim_tuningfiles_gen CMC_SOURCE OUTPUT_FOLDER\n");
        return 2;
    }
    sim::CmcSource source;
    std::string error;
    if (!sim::LoadCmcSource(argv[1], &source, &error))
    {
        fprintf(stderr, "sim_tuningfiles_gen: %s\n", error.c_str());
        return 1;
    }
    sim::UlobWriter writer;
    sim::AddCmcRecords(source, &writer);
    // The stabilisation records (the geometric-distortion grid among them) belong to the characterisation too.
    sim::DvsSource dvs;
    if (!sim::LoadDvsSource(sim::DvsSourceBeside(argv[1], source.name), &dvs, &error))
    {
        fprintf(stderr, "sim_tuningfiles_gen: %s\n", error.c_str());
        return 1;
    }
    sim::AddDvsRecords(dvs, &writer);
    // The 3A library's tuning of the module, from the source beside the characterisation's.
    sim::Tuning3aSource tuning3a;
    if (!sim::LoadTuning3aSource(sim::Tuning3aSourcePath(argv[1]), &tuning3a, &error))
    {
        fprintf(stderr, "sim_tuningfiles_gen: %s\n", error.c_str());
        return 1;
    }
    sim::UlobWriter records3a;
    sim::AddTuning3aRecords(tuning3a, source, &records3a);
    const std::vector<uint8_t> blob3a = records3a.Finish();
    // The pipes' ISP tuning, from the source beside the characterisation's.
    sim::UlobWriter recordsIsp;
    if (!sim::AddIspTuningRecordsBeside(argv[1], &recordsIsp, &error))
    {
        fprintf(stderr, "sim_tuningfiles_gen: %s\n", error.c_str());
        return 1;
    }
    const std::vector<uint8_t> blobIsp = recordsIsp.Finish();
    constexpr size_t kUlobHeader = 24;
    const std::filesystem::path folder(argv[2]);
    std::error_code ec;
    std::filesystem::create_directories(folder / "corrupt", ec);
    size_t count = 0;
    for (const sim::TuningFileOutput &file :
         sim::BuildSimTuningFiles(writer.Finish(), std::span<const uint8_t>(blob3a).subspan(kUlobHeader),
                                  std::span<const uint8_t>(blobIsp).subspan(kUlobHeader)))
    {
        const std::string path = (folder / file.name).string();
        // An empty file is made without a write: the writer hands its bytes to fwrite, which wants a buffer.
        FILE *empty = file.bytes.empty() ? fopen(path.c_str(), "wb") : nullptr;
        if (empty != nullptr)
            fclose(empty);
        else if (!sim::WriteBinaryFile(path, file.bytes, &error))
        {
            fprintf(stderr, "sim_tuningfiles_gen: %s\n", error.c_str());
            return 1;
        }
        ++count;
    }
    printf("sim_tuningfiles_gen: %zu files written to %s\n", count, argv[2]);
    return 0;
}
