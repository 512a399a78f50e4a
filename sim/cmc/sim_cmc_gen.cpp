// sim_cmc_gen SOURCE OUTPUT: writes the simulated module's characterisation as a tuning binary.
#include "sim/cmc/sim_cmc.h"
#include "sim/cmc/sim_cmc_dvs.h"
#include "sim/cmc/sim_cmc_isp.h"
#include "sim/cmc/sim_cmc_ltm.h"
#include "sim/cmc/sim_cmc_tuning3a.h"

#include <cstdio>

// Loading and record building finish before anything is written, so a source that fails to load
// leaves OUTPUT untouched. Wrong usage exits with 2, a failed load or write with 1.
int main(int argc, char **argv)
{
    if (argc != 3)
    {
        fprintf(stderr, "usage: sim_cmc_gen SOURCE OUTPUT\n");
        return 2;
    }
    sim::CmcSource source;
    std::string error;
    if (!sim::LoadCmcSource(argv[1], &source, &error))
    {
        fprintf(stderr, "sim_cmc_gen: %s\n", error.c_str());
        return 1;
    }
    sim::UlobWriter writer;
    sim::AddCmcRecords(source, &writer);
    sim::AddLtmRecords(&writer);
    // The ISP source is optional: with no such file the call adds nothing and returns true. It
    // stops the run when the file exists but does not load.
    if (!sim::AddIspTuningRecordsBeside(argv[1], &writer, &error))
    {
        fprintf(stderr, "sim_cmc_gen: %s\n", error.c_str());
        return 1;
    }
    sim::Tuning3aSource tuning3a;
    if (!sim::LoadTuning3aSource(sim::Tuning3aSourcePath(argv[1]), &tuning3a, &error))
        return fprintf(stderr, "sim_cmc_gen: %s\n", error.c_str()), 1;
    sim::AddTuning3aRecords(tuning3a, source, &writer);
    sim::DvsSource dvs;
    // The path needs the module name, so LoadCmcSource must already have filled source.
    if (!sim::LoadDvsSource(sim::DvsSourceBeside(argv[1], source.name), &dvs, &error))
    {
        fprintf(stderr, "sim_cmc_gen: %s\n", error.c_str());
        return 1;
    }
    sim::AddDvsRecords(dvs, &writer);
    // Finish comes after the last Add call, since its bytes are what gets written.
    const std::vector<uint8_t> bytes = writer.Finish();
    if (!sim::WriteBinaryFile(argv[2], bytes, &error))
    {
        fprintf(stderr, "sim_cmc_gen: %s\n", error.c_str());
        return 1;
    }
    printf("sim_cmc_gen: %zu bytes written to %s\n", bytes.size(), argv[2]);
    return 0;
}
