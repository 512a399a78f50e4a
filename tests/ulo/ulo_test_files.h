// Files the simulated module's generator wrote into the build tree, and small helpers of the tests.
#pragma once

#include "ulo/core/ka_ulo_core.h"

#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// A missing file yields an empty vector and no error, so callers check for emptiness.
inline std::vector<uint8_t> ReadGenerated(const std::string &name)
{
    std::ifstream in(std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/" + name, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The view borrows the vector's memory: it must not outlive the vector or a resize.
inline ka_binary_data View(std::vector<uint8_t> &bytes)
{
    return {bytes.data(), static_cast<uint32_t>(bytes.size())};
}

// The caller guarantees at + 4 <= bytes.size().
inline void PutLe32(std::vector<uint8_t> &bytes, size_t at, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

inline uint32_t GetLe32(const uint8_t *p)
{
    // Without the cast, a top byte of 128 or more would overflow int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

struct MknDeleter
{
    void operator()(ka_mkn *mkn) const
    {
        ka_mkn_destroy(mkn);
    }
};
using MknPtr = std::unique_ptr<ka_mkn, MknDeleter>;
