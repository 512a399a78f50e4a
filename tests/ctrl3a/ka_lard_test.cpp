/*
 * Checks the LARD tuning-container parser by building containers in memory, parsing them and
 * asking for records by tag, key or position. Most tests start from the same four-section
 * container, whose ULOBs carry distinct set numbers, so the number read back from a returned blob
 * tells which record was chosen. Refusal tests edit the built bytes at fixed offsets and, where
 * needed, seal them again before parsing. The last test routes the library's info log into a
 * global string to check the version message.
 */
#include "ctrl3a/ka_lard.h"

#include "cipr/ka_log.h"

#include "sim/tuningfiles/sim_tuningfiles.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{
using sim::TuningKey;

std::vector<uint8_t> Ulob(uint32_t set)
{
    return sim::BuildSimTuningUlob(set, 0);
}

// Set numbers 0 to 7 are each used once, so a set number identifies one record. The container also
// holds the awkward cases: two LULO records with the same key, and a LISP key made of four spaces.
std::vector<sim::TuningContainerSection> TwoSets()
{
    return {
        {{'L', 'C', 'M', 'C'}, {{TuningKey("DFLT"), Ulob(0)}, {TuningKey("VID2"), Ulob(1)}}},
        {{'L', 'U', 'L', 'O'}, {{TuningKey("DFLT"), Ulob(2)}, {TuningKey("DFLT"), Ulob(3)}}},
        {{'L', 'I', 'S', 'P'}, {{TuningKey("ISPA"), Ulob(4)}, {TuningKey("ISPB"), Ulob(5)}, {0x20202020, Ulob(6)}}},
        {{'L', 'T', 'H', 'R'}, {{TuningKey("DFLT"), Ulob(7)}}},
    };
}

// Copies the word in host byte order, so the offset need not be aligned. The caller must leave
// four bytes from the offset on, since nothing checks the range.
void Put(std::vector<uint8_t> &b, size_t at, uint32_t v)
{
    memcpy(b.data() + at, &v, 4);
}

uint32_t Get(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

// The set number a handed-out ULOB was built with (header word 3).
uint32_t SetOf(const ka_lard_blob &blob)
{
    uint32_t v;
    memcpy(&v, static_cast<const uint8_t *>(blob.data) + 12, 4);
    return v;
}

// Owns the container bytes together with the parse result, so the bytes outlive every blob read
// through it. Don't copy one: both copies would free the same parse result.
struct Parsed
{
    std::vector<uint8_t> bytes;
    ka_binary_data binary{};
    ka_lard *lard = nullptr;
    explicit Parsed(std::vector<uint8_t> b) : bytes(std::move(b))
    {
        binary = {bytes.data(), static_cast<uint32_t>(bytes.size())};
        lard = ka_lard_parse(&binary);
    }
    ~Parsed()
    {
        // Refused containers reach this too, with a null pointer.
        ka_lard_free(lard);
    }
};

TEST(KaLard, ParsesSectionsAndListsKeys)
{
    Parsed p(sim::BuildTuningContainer(TwoSets()));
    ASSERT_NE(p.lard, nullptr);
    uint32_t count = 0;
    const uint32_t *keys = nullptr;
    ASSERT_EQ(ka_lard_get_record(p.lard, ka_lard_tag_lcmc, &count, &keys), 0);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(keys[1], TuningKey("VID2"));
    ASSERT_EQ(ka_lard_get_record(p.lard, ka_lard_tag_lisp, &count, &keys), 0);
    ASSERT_EQ(count, 3u);
    // LISP records are listed by position, 0 to 2, not by their own keys such as ISPA. The LCMC
    // list above gives real keys.
    EXPECT_EQ(keys[0], 0u);
    EXPECT_EQ(keys[2], 2u);
    EXPECT_EQ(ka_lard_get_record(p.lard, TuningKey("LXXX"), &count, &keys), 32);
    EXPECT_EQ(ka_lard_get_record(p.lard, ka_lard_tag_lulo, nullptr, &keys), 32);
    EXPECT_EQ(ka_lard_get_record(nullptr, ka_lard_tag_lulo, &count, &keys), 32);
}

TEST(KaLard, QueriesPickOneBlobPerSection)
{
    Parsed p(sim::BuildTuningContainer(TwoSets()));
    ASSERT_NE(p.lard, nullptr);
    struct Case
    {
        const char *what;
        // Selectors in the order CMC, ULO, ISP, THR. The ISP one may be a position or a key: 2
        // picks the third record (set 6), while ISPB picks set 5.
        uint32_t query[4];
        ka_err result;
        uint32_t sets[4];
    } cases[] = {
        {"position 2 is the third LISP record",
         {TuningKey("VID2"), TuningKey("DFLT"), 2, TuningKey("DFLT")},
         0,
         {1, 2, 6, 7}},
        {"LISP by key", {TuningKey("DFLT"), TuningKey("DFLT"), TuningKey("ISPB"), TuningKey("DFLT")}, 0, {0, 2, 5, 7}},
        {"0x20202020 is a key", {TuningKey("DFLT"), TuningKey("DFLT"), 0x20202020, TuningKey("DFLT")}, 0, {0, 2, 6, 7}},
        {"position past the count", {TuningKey("DFLT"), TuningKey("DFLT"), 3, TuningKey("DFLT")}, 32, {}},
        {"unknown CMC key", {TuningKey("NONE"), TuningKey("DFLT"), 0, TuningKey("DFLT")}, 32, {}},
        {"unknown THR key", {TuningKey("DFLT"), TuningKey("DFLT"), 0, TuningKey("VID2")}, 32, {}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        ka_lard_record_info *info = nullptr;
        ASSERT_EQ(ka_lard_get_record_info(p.lard, c.query, &info), c.result);
        if (c.result != 0)
        {
            // A failed query leaves no partial result. With the unknown THR key the other three
            // selectors are valid, yet the CMC blob is null, and nothing remains from the earlier
            // successful queries.
            EXPECT_EQ(p.lard->info.cmc.data, nullptr);
            EXPECT_EQ(p.lard->info.thr.size, 0u);
            continue;
        }
        // The result lives inside the parsed object, so the next query on it overwrites what this
        // pointer shows.
        ASSERT_EQ(info, &p.lard->info);
        EXPECT_EQ(SetOf(info->cmc), c.sets[0]);
        // Two LULO records carry "DFLT": the first in container order wins.
        EXPECT_EQ(SetOf(info->ulo), c.sets[1]);
        EXPECT_EQ(SetOf(info->isp), c.sets[2]);
        EXPECT_EQ(SetOf(info->thr), c.sets[3]);
        EXPECT_EQ(info->isp.size, Ulob(0).size());
    }
    ka_lard_record_info *info = nullptr;
    EXPECT_EQ(ka_lard_get_record_info(p.lard, nullptr, &info), 32);
    // Valid in every selector, so the refusals below can come only from the null arguments.
    const uint32_t good[4] = {TuningKey("DFLT"), TuningKey("DFLT"), 0, TuningKey("DFLT")};
    EXPECT_EQ(ka_lard_get_record_info(p.lard, good, nullptr), 32);
    EXPECT_EQ(ka_lard_get_record_info(nullptr, good, &info), 32);
}

TEST(KaLard, HeaderOnlyContainerHasEmptyTables)
{
    Parsed p(sim::BuildTuningContainer({}));
    ASSERT_NE(p.lard, nullptr);
    const uint32_t query[4] = {TuningKey("DFLT"), TuningKey("DFLT"), 0, TuningKey("DFLT")};
    ka_lard_record_info *info = nullptr;
    EXPECT_EQ(ka_lard_get_record_info(p.lard, query, &info), 32);
}

TEST(KaLard, TrailingBytesTakeNoPartInTheChecksum)
{
    auto sections = TwoSets();
    std::vector<uint8_t> bytes = sim::BuildTuningContainer(sections);
    // Two more bytes inside the last section's last record: the total is no multiple of 4.
    bytes.push_back(0xAB);
    bytes.push_back(0xCD);
    // Steps back over the two added bytes, then over the only record of the last section: a
    // 16-byte section header, a 16-byte record header and the ULOB.
    const size_t lastSection = bytes.size() - 2 - (16 + 16 + Ulob(7).size());
    // The section, record and total sizes must all grow by 2 to stay consistent; the seal comes
    // after these edits so that it matches them.
    Put(bytes, lastSection + 4, Get(bytes, lastSection + 4) + 2);
    Put(bytes, lastSection + 16 + 4, Get(bytes, lastSection + 16 + 4) + 2);
    Put(bytes, 4, static_cast<uint32_t>(bytes.size()));
    sim::SealTuningBlob(&bytes);
    Parsed p(bytes);
    EXPECT_NE(p.lard, nullptr);
}

TEST(KaLard, MalformedContainersAreRefused)
{
    const std::vector<uint8_t> good = sim::BuildTuningContainer(TwoSets());
    // The container header takes 24 bytes and the section header 16, so the first record starts at
    // 40 and its ULOB at 56.
    const uint32_t firstSection = 24;
    const uint32_t firstRecord = firstSection + 16;
    struct Case
    {
        const char *what;
        std::function<void(std::vector<uint8_t> &)> damage;
        // True where the checksum is renewed after the damage, so that the refusal comes from the
        // damaged field and not from a stale checksum.
        bool reseal;
    } cases[] = {
        {"checksum off by one", [](auto &b) { Put(b, 20, Get(b, 20) + 1); }, false},
        {"size field one less", [](auto &b) { Put(b, 4, Get(b, 4) - 1); }, true},
        {"bad magic", [](auto &b) { b[0] = 'X'; }, true},
        {"unknown section tag", [&](auto &b) { memcpy(b.data() + firstSection, "LABC", 4); }, true},
        {"record without the ULOB magic", [&](auto &b) { b[firstRecord + 16] = 'X'; }, true},
        {"record number out of range", [&](auto &b) { Put(b, firstRecord + 8, 2); }, true},
        {"section shorter than its header", [&](auto &b) { Put(b, firstSection + 4, 8); }, true},
        {"section past the end", [&](auto &b) { Put(b, firstSection + 4, 0x7FFFFFFF); }, true},
        {"record past its section", [&](auto &b) { Put(b, firstRecord + 4, 0x00100000); }, true},
        {"record of size 0", [&](auto &b) { Put(b, firstRecord + 4, 0); }, true},
        {"truncated buffer", [](auto &b) { b.erase(b.end() - 8, b.end()); }, false},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        if (c.reseal)
            sim::SealTuningBlob(&bytes);
        Parsed p(bytes);
        EXPECT_EQ(p.lard, nullptr);
    }
    // A repeated tag restarts positions while counts add up: refused instead of indexing past the table.
    auto repeated = TwoSets();
    repeated.push_back({{'L', 'I', 'S', 'P'}, {{TuningKey("ISPC"), Ulob(8)}}});
    Parsed p(sim::BuildTuningContainer(repeated));
    EXPECT_EQ(p.lard, nullptr);
    EXPECT_EQ(ka_lard_parse(nullptr), nullptr);
}

std::string g_infoLog;

// The log callback receives no context pointer, hence the global string. Each message is cut at
// 255 characters.
void CaptureInfo(const char *format, va_list args)
{
    char line[256];
    vsnprintf(line, sizeof(line), format, args);
    g_infoLog += line;
}

TEST(KaLard, VersionGoesToTheLibraryLog)
{
    const ka_log_env env{nullptr, nullptr, CaptureInfo, nullptr};
    ASSERT_EQ(ka_log_set_env(&env), 0);
    g_infoLog.clear();
    const std::string version = ka_lard_get_version();
    ka_log_clear_env();
    const std::string log = g_infoLog;
    EXPECT_FALSE(version.empty());
    EXPECT_NE(log.find("'ka_lard_get_version': KA LARD VERSION " + version), std::string::npos) << log;
}
} // namespace
