// With ORVEX_FUZZ_WRITE_SEEDS naming a folder, a target writes its seeds there and the process ends: the seed
// corpora are made by the code, never edited by hand.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace fuzz_seeds
{
inline void WriteSeedsIfAsked(const std::vector<std::vector<uint8_t>> &seeds, const char *prefix)
{
    const char *folder = std::getenv("ORVEX_FUZZ_WRITE_SEEDS");
    if (folder == nullptr)
        return;
    std::filesystem::create_directories(folder);
    for (size_t i = 0; i < seeds.size(); ++i)
    {
        std::ofstream out(std::filesystem::path(folder) / (std::string(prefix) + std::to_string(i) + ".bin"),
                          std::ios::binary);
        out.write(reinterpret_cast<const char *>(seeds[i].data()), static_cast<std::streamsize>(seeds[i].size()));
    }
    std::printf("wrote %zu seeds to %s\n", seeds.size(), folder);
    std::exit(0);
}
} // namespace fuzz_seeds
