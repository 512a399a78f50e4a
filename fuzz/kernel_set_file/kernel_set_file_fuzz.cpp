// Kernel-set text files as integrators write them: any bytes give a reading or a clear failure, never a crash.
#include "pins/dumps.h"

#include <platform/files.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    static const std::string root = (std::filesystem::temp_directory_path() / "orvex_fuzz_kernel_set").string();
    std::filesystem::create_directories(std::filesystem::path(root) / "c");
    OrvexSetSysRoot(root.c_str());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string path = OrvexMapPathA("C:\\kernelset.txt");
    FILE *file = fopen(path.c_str(), "wb");
    if (file == nullptr)
        return 0;
    fwrite(data, 1, size, file);
    fclose(file);
    std::map<UINT32, UINT32> first, second;
    (void)ReadKernelSetFile("C:\\kernelset.txt", first, second);
    return 0;
}
