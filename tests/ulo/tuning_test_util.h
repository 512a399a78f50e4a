// Records and binaries for the tuning-object tests, and the simulated module's generated files.
#pragma once

#include "sim/ulob/sim_ulob_writer.h"
#include "ulo/tuning/ka_ulo_tuning.h"
#include "ulo_test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

// One record {size, version, 0, id} with the payload padded to 8 bytes (or to exactly `size` when given).
inline std::vector<uint8_t> MakeRecord(uint16_t id, uint8_t version, const std::vector<uint8_t> &payload,
                                       uint32_t size = 0)
{
    std::vector<uint8_t> r(8);
    r.insert(r.end(), payload.begin(), payload.end());
    const uint32_t padded = size != 0 ? size : static_cast<uint32_t>((r.size() + 7) & ~size_t{7});
    r.resize(padded, 0);
    for (int i = 0; i < 4; ++i)
        r[i] = static_cast<uint8_t>(padded >> (8 * i));
    r[4] = version;
    r[6] = static_cast<uint8_t>(id);
    r[7] = static_cast<uint8_t>(id >> 8);
    return r;
}

// The characterisation's record 8 carrying a locus curve, cut to `size` bytes.
inline std::vector<uint8_t> LocusCurveRecord(const ka_cmc_locus_curve &curve, uint32_t size = 24)
{
    std::vector<uint8_t> payload(sizeof curve);
    std::memcpy(payload.data(), &curve, sizeof curve);
    return MakeRecord(8, 100, payload, size);
}

// A deleter that hands the pointer to the library's own free function.
template <auto Free> struct FreeWith
{
    template <class T> void operator()(T *p) const
    {
        Free(p);
    }
};
using RecordsPtr = std::unique_ptr<ka_ulo_tuning_records, FreeWith<ka_ulo_tuning_records_free>>;
using TuningPtr = std::unique_ptr<ka_ulo_tuning, FreeWith<ka_ulo_tuning_deinit>>;
using CmcOwner = std::unique_ptr<ka_cmc, FreeWith<ka_cmc_parser_deinit>>;
using NvmOwner = std::unique_ptr<ka_nvm, FreeWith<ka_nvm_free>>;

inline std::vector<uint8_t> ReadFileBytes(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline std::vector<uint8_t> GeneratedTuningBinary()
{
    return ReadFileBytes(std::string(ORVEX_BINARY_DIR) + "/sim/data/cmc/SIMMOD01_cmc.ulob");
}

inline std::string Tuning3aSourceFile()
{
    return std::string(ORVEX_SOURCE_DIR) + "/sim/data/cmc/SIMMOD01_3a.txt";
}

// Parses one record copy onto a fresh set.
inline RecordsPtr ParseOne(const std::vector<uint8_t> &record, ka_err *status = nullptr)
{
    RecordsPtr set(ka_ulo_tuning_records_create());
    const ka_err r = ka_ulo_tuning_record_parse(record.data(), set.get());
    if (status != nullptr)
        *status = r;
    return set;
}
