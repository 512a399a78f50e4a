// A 64-bit FNV-1a digest of result bytes, for tests that pin a stage's outputs to the bit over many frames.
#pragma once

#include <cstddef>
#include <cstdint>

struct ResultDigest
{
    uint64_t h = 1469598103934665603ull;
    void Add(const void *p, size_t n)
    {
        const auto *b = static_cast<const uint8_t *>(p);
        for (size_t i = 0; i < n; ++i)
            h = (h ^ b[i]) * 1099511628211ull;
    }
};
