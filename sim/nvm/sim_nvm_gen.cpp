// sim_nvm_gen SOURCE OUTDIR [CMC_SOURCE]: writes the simulated module's NVM images, the vendor-layout test vectors with
// the standard binaries their conversion gives, a sample persistent-data container and, given the characterisation
// source, the deviated module the source describes.
#include "sim/cmc/sim_cmc.h"
#include "sim/nvm/sim_nvm.h"
#include "sim/ulob/sim_ulob_writer.h"

#include <cstdio>
#include <string>

// Returns 2 for a wrong argument count and 1 at the first load or write that fails; files written
// before a failure stay in the output directory.
int main(int argc, char **argv)
{
    if (argc != 3 && argc != 4)
    {
        fprintf(stderr, "usage: sim_nvm_gen SOURCE OUTDIR [CMC_SOURCE]\n");
        return 2;
    }
    sim::NvmSource source;
    std::string error;
    if (!sim::LoadNvmSource(argv[1], &source, &error))
    {
        fprintf(stderr, "sim_nvm_gen: %s\n", error.c_str());
        return 1;
    }
    const std::string dir = argv[2];
    int files = 0;
    // Reports a failed write itself, so a caller only has to return. It shares the error text with
    // the loaders and counts only the files that were written, which gives the total printed at
    // the end.
    auto write = [&](const std::string &name, const std::vector<uint8_t> &bytes) {
        if (!sim::WriteBinaryFile(dir + "/" + name, bytes, &error))
        {
            fprintf(stderr, "sim_nvm_gen: %s\n", error.c_str());
            return false;
        }
        ++files;
        return true;
    };
    const sim::NvmData v1 = sim::BuildNvmData(source, 1);
    const sim::NvmData v2 = sim::BuildNvmData(source, 2);
    if (!write("SIMMOD01_nvm_v1.bin", sim::WriteStandardNvm(v1)) ||
        !write("SIMMOD01_nvm_v2.bin", sim::WriteStandardNvm(v2)))
        return 1;
    // Each layout is filled from the version 2 data, as only that carries the PDAF and closed-loop
    // blocks. Layout 3 gives layout03.bin and, beside it, layout03_standard.bin to compare a
    // conversion of the first with.
    for (int layout : sim::NvmVendorLayouts())
    {
        std::vector<uint8_t> standard;
        const std::vector<uint8_t> vendor = sim::WriteVendorNvm(v2, layout, &standard);
        char name[32];
        snprintf(name, sizeof(name), "layout%02d", layout);
        if (!write(std::string(name) + ".bin", vendor) || !write(std::string(name) + "_standard.bin", standard))
            return 1;
    }
    if (!write("SIMMOD01_ulod.bin", sim::WriteSamplePersistentData()))
        return 1;
    // Without a "deviated" line in the source the third argument is accepted but its file is not
    // opened, and the run still succeeds.
    if (argc == 4 && source.deviated)
    {
        sim::CmcSource cmc;
        if (!sim::LoadCmcSource(argv[3], &cmc, &error))
        {
            fprintf(stderr, "sim_nvm_gen: %s\n", error.c_str());
            return 1;
        }
        if (!write("SIMMOD01_nvm_deviated.bin", sim::WriteStandardNvm(sim::BuildDeviatedNvmData(source, cmc))))
            return 1;
    }
    printf("sim_nvm_gen: %d files written to %s\n", files, dir.c_str());
    return 0;
}
