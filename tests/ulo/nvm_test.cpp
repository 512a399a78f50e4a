/*
 * Drives the NVM parser and serializer with binaries that are read from generated files or built
 * in memory by the simulator's writer. Most tests go through Parse(), which wraps a byte vector in
 * a view, returns the status and hands the parsed structure to an owning pointer. A test that
 * edits finished bytes calls RewriteCrc() last, so that the parser reports the edit itself and not
 * a stale checksum. Serializing is checked by comparing bytes and by parsing the output again.
 */
#include "ulo/nvm/ka_nvm.h"
#include "ulo_test_files.h"

#include "sim/nvm/sim_nvm.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// Releases through the library's own free function, so a failed ASSERT that leaves a test early
// still frees the structure.
struct NvmDeleter
{
    void operator()(ka_nvm *nvm) const
    {
        ka_nvm_free(nvm);
    }
};
using NvmPtr = std::unique_ptr<ka_nvm, NvmDeleter>;

struct BinaryDeleter
{
    void operator()(ka_binary_data *b) const
    {
        ka_nvm_free_binary(b);
    }
};
using BinaryPtr = std::unique_ptr<ka_binary_data, BinaryDeleter>;

// With out null the structure is freed here; otherwise *out drops what it held and takes the new
// one, so one NvmPtr can serve several parses in a row. bytes ends with the call, so later reads
// through *out rely on the structure not pointing into the input.
int32_t Parse(std::vector<uint8_t> bytes, NvmPtr *out = nullptr)
{
    ka_binary_data view = View(bytes);
    // The non-null start value gives the check below its meaning: on failure the parser itself has
    // to set the pointer to null.
    ka_nvm *nvm = reinterpret_cast<ka_nvm *>(1);
    const int32_t r = ka_nvm_parse(&view, &nvm);
    if (r != 0)
    {
        EXPECT_EQ(nvm, nullptr);
    }
    if (out != nullptr)
        out->reset(nvm);
    else
        ka_nvm_free(nvm);
    return r;
}

std::vector<uint8_t> Bytes(const ka_binary_data *b)
{
    const uint8_t *p = static_cast<const uint8_t *>(b->data);
    return std::vector<uint8_t>(p, p + b->size);
}

// Loads the source afresh, so a test may change the returned data without touching another case. A
// failed load is reported but does not stop the test.
sim::NvmData Module(int version)
{
    sim::NvmSource source;
    std::string error;
    EXPECT_TRUE(sim::LoadNvmSource(std::string(ORVEX_SOURCE_DIR) + "/sim/data/nvm/SIMMOD01_nvm.txt", &source, &error))
        << error;
    return sim::BuildNvmData(source, version);
}

// The checksum covers everything but the last two bytes and is stored low byte first, so 0xBB3D
// becomes 3D BB. The vector must hold at least two bytes, as size() - 2 is unsigned.
void RewriteCrc(std::vector<uint8_t> &bytes)
{
    const uint16_t crc = sim::NvmCrc16(bytes.data(), bytes.size() - 2);
    bytes[bytes.size() - 2] = static_cast<uint8_t>(crc);
    bytes[bytes.size() - 1] = static_cast<uint8_t>(crc >> 8);
}
} // namespace

TEST(NvmParse, GeneratedImagesRoundTripByteForByte)
{
    for (const char *name : {"SIMMOD01_nvm_v1.bin", "SIMMOD01_nvm_v2.bin"})
    {
        std::vector<uint8_t> bytes = ReadGenerated(name);
        ASSERT_FALSE(bytes.empty()) << name;
        NvmPtr nvm;
        ASSERT_EQ(Parse(bytes, &nvm), 0) << name;
        BinaryPtr again(ka_nvm_serialize(nvm.get()));
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(Bytes(again.get()), bytes) << name;
    }
}

TEST(NvmParse, ParsedFieldsAreTheSourceValues)
{
    NvmPtr nvm;
    ASSERT_EQ(Parse(ReadGenerated("SIMMOD01_nvm_v2.bin"), &nvm), 0);
    EXPECT_EQ(nvm->major_version, 2);
    EXPECT_EQ(nvm->n_pos, 1);
    EXPECT_EQ(nvm->vcm_bits, 10);
    EXPECT_EQ(nvm->vcm_af_near[0], 620);
    EXPECT_EQ(nvm->vcm_af_far[0], 180);
    EXPECT_EQ(nvm->vcm_af_start[0], 120);
    EXPECT_EQ(nvm->vcm_af_end[0], 700);
    ASSERT_EQ(nvm->num_lights, 4);
    // D65 at x 0.3127, y 0.3290 on the 0.27..0.49 code scale.
    EXPECT_EQ(nvm->cie_x[0], 49);
    // Over 255 steps, y gives (0.3290 - 0.27) / 0.22 x 255 = 68.4, stored as 68; x gives 49.5 in
    // the same way, stored as 49.
    EXPECT_EQ(nvm->cie_y[0], 68);
    EXPECT_EQ(nvm->lsc_width, 9);
    EXPECT_EQ(nvm->lsc_height, 9);
    ASSERT_NE(nvm->lsc, nullptr);
    EXPECT_EQ(nvm->lsc[0].lsc_frac_bits, 7);
    // With 7 fractional bits a cell is one byte holding the gain above 1, so a stored 0 means a
    // gain of 1. Rows follow one another, which puts the centre of the 9 x 9 grid at index 40.
    const uint8_t *red = static_cast<const uint8_t *>(nvm->lsc[0].grids[1]);
    EXPECT_EQ(red[4 * 9 + 4], 0); // the centre has no falloff
    // The corner of the calibration field (the whole array): the red gain 1.77 of the array's corner, 0.77 x 128.
    EXPECT_EQ(red[0], 99);
    EXPECT_EQ(nvm->awb_sensitivities[1][0], 518);
    EXPECT_EQ(nvm->awb_sensitivities[2][1], 233);
    ASSERT_NE(nvm->pdaf, nullptr);
    EXPECT_EQ(nvm->pdaf->pdaf_ps_sensor_modes, 3);
    ASSERT_NE(nvm->pdaf->dlom, nullptr);
    // 4096 x 0.82 x 1.15 is 3862.53; adding 0.5 before the cast rounds it to 3863.
    EXPECT_EQ(nvm->pdaf->dlom[0], static_cast<uint32_t>(4096 * 0.82 * 1.15 + 0.5));
    ASSERT_NE(nvm->closed_loop, nullptr);
    EXPECT_EQ(nvm->closed_loop->closed_loop_hall_max, 215);
}

TEST(NvmParse, EveryStatusHasItsFixture)
{
    struct Case
    {
        const char *what;
        std::vector<uint8_t> bytes;
        int32_t status;
    };
    std::vector<Case> cases;
    const std::vector<uint8_t> v1 = sim::WriteStandardNvm(Module(1));
    const std::vector<uint8_t> v2 = sim::WriteStandardNvm(Module(2));
    // Starts from a fresh, valid module, so that a case carries only its own change.
    auto with = [](int version, auto change) {
        sim::NvmData d = Module(version);
        change(d);
        return sim::WriteStandardNvm(d);
    };
    cases.push_back({"under 10 bytes", std::vector<uint8_t>(v1.begin(), v1.begin() + 9), 2});
    cases.push_back({"cut in the shading", std::vector<uint8_t>(v1.begin(), v1.begin() + 200), 2});
    cases.push_back({"cut before the CRC", std::vector<uint8_t>(v1.begin(), v1.end() - 1), 2});
    cases.push_back({"four orientations",
                     with(1,
                          [](sim::NvmData &d) {
                              d.n_pos = 4;
                              for (auto *a : {&d.af_near, &d.af_far, &d.af_start, &d.af_end})
                                  a->resize(4, a->front());
                          }),
                     3});
    cases.push_back({"even width", with(1, [](sim::NvmData &d) { d.lsc_width = 8; }), 4});
    cases.push_back({"width 5", with(1, [](sim::NvmData &d) { d.lsc_width = 5; }), 4});
    cases.push_back({"height 3", with(1, [](sim::NvmData &d) { d.lsc_height = 3; }), 4});
    cases.push_back({"centre equals a corner",
                     with(1,
                          [](sim::NvmData &d) {
                              std::vector<uint8_t> &g = d.lsc_grids[6];
                              // Copies the centre cell, index 40, over the last cell, index 80,
                              // which is a corner of the 9 x 9 grid.
                              g[g.size() - 1] = g[4 * 9 + 4];
                          }),
                     4});
    // 51 and 972 lie one step outside the accepted range of 52 to 971, one at each end.
    cases.push_back({"sensitivity 51", with(1, [](sim::NvmData &d) { d.wb[3][2] = 51; }), 5});
    cases.push_back({"sensitivity 972", with(1, [](sim::NvmData &d) { d.wb[0][0] = 972; }), 5});
    std::vector<uint8_t> changed = v1;
    // The flipped bit must leave the value in range, or status 5 could come back in place of 6.
    changed[v1.size() - 10] ^= 0x01; // a white-balance value still in range
    cases.push_back({"CRC left as it was", changed, 6});
    cases.push_back({"major version 0", with(1, [](sim::NvmData &d) { d.major_version = 0; }), 9});
    cases.push_back({"minor version 0", with(1, [](sim::NvmData &d) { d.minor_version = 0; }), 9});
    cases.push_back({"PDAF width 0", with(2, [](sim::NvmData &d) { d.pdaf_width = 0; }), 10});
    cases.push_back({"DLOM height 0", with(2, [](sim::NvmData &d) { d.dlom_height = 0; }), 10});
    // Version 2 cut right after the PDAF presence byte: its header is checked before it is read.
    {
        sim::NvmData d = Module(1);
        d.major_version = 2;
        std::vector<uint8_t> b = sim::WriteStandardNvm(d); // ... presence bytes 0, 0, CRC
        // The last four bytes are the PDAF presence, the closed-loop presence and the two checksum
        // bytes, so size() - 4 announces a PDAF block whose header does not follow.
        b[b.size() - 4] = 1;
        RewriteCrc(b);
        cases.push_back({"PDAF header missing", b, 2});
    }
    for (const Case &c : cases)
        EXPECT_EQ(Parse(c.bytes), c.status) << c.what;

    EXPECT_EQ(ka_nvm_parse(nullptr, nullptr), 2);
    // A plausible size does not make up for a null data pointer.
    ka_binary_data no_data{nullptr, 100};
    ka_nvm *out = nullptr;
    EXPECT_EQ(ka_nvm_parse(&no_data, &out), 2);
    EXPECT_EQ(out, nullptr);
}

TEST(NvmParse, SmallAndPartialBinaries)
{
    // Ten bytes: no orientations, no lights, no grid.
    std::vector<uint8_t> tiny = {1, 1, 0, 0, 10, 0, 0, 0, 0, 0};
    RewriteCrc(tiny);
    NvmPtr nvm;
    ASSERT_EQ(Parse(tiny, &nvm), 0);
    EXPECT_EQ(nvm->vcm_af_near, nullptr);
    EXPECT_EQ(nvm->cie_x, nullptr);
    EXPECT_EQ(nvm->lsc, nullptr);
    EXPECT_EQ(nvm->awb_sensitivities[0], nullptr);

    // Major version 3 reads as version 1: no presence bytes.
    std::vector<uint8_t> three = tiny;
    three[0] = 3;
    RewriteCrc(three);
    ASSERT_EQ(Parse(three, &nvm), 0);
    EXPECT_EQ(nvm->pdaf_data_present, 0);

    // Lights without a grid: no frac-bits bytes, the white balance is still read.
    sim::NvmData d = Module(1);
    // Only the width is cleared; a zero in one dimension is enough to mean no grid.
    d.lsc_width = 0;
    ASSERT_EQ(Parse(sim::WriteStandardNvm(d), &nvm), 0);
    EXPECT_EQ(nvm->lsc, nullptr);
    EXPECT_EQ(nvm->awb_sensitivities[3][3], 844);

    // The white-balance bounds are 52 and 971 inclusive.
    d = Module(1);
    d.wb[0][0] = 52;
    d.wb[1][1] = 971;
    EXPECT_EQ(Parse(sim::WriteStandardNvm(d)), 0);

    // Two-byte grids for frac bits above 8.
    d = Module(1);
    d.lsc_frac_bits.assign(d.lsc_frac_bits.size(), 10);
    std::vector<uint8_t> wide = sim::WriteStandardNvm(d); // one-byte grids...
    EXPECT_NE(Parse(wide), 0);                            // ...read as two-byte grids do not fit
}

TEST(NvmParse, ShortDlomFormIsSkipped)
{
    sim::NvmData d = Module(2);
    std::vector<uint8_t> full = sim::WriteStandardNvm(d);
    // Rewrite the DLOM values as 16-bit ones: the 32-bit grid no longer fits, the short form does.
    const size_t knots = static_cast<size_t>(d.dlom_width) * d.dlom_height;
    // The 9 bytes are 1 presence byte, 6 of closed-loop block and 2 of checksum; 4 * knots then
    // steps back over the 32-bit values.
    const size_t dlom_at = full.size() - 9 - 4 * knots; // then the closed-loop byte and block, the CRC
    std::vector<uint8_t> b(full.begin(), full.begin() + dlom_at);
    // Keeps the low 16 bits, low byte first: 3863, or 0x0F17, becomes 17 0F.
    for (uint32_t v : d.dlom)
    {
        b.push_back(static_cast<uint8_t>(v));
        b.push_back(static_cast<uint8_t>(v >> 8));
    }
    // The copied tail ends in the old checksum, so the checksum has to be computed again after
    // this insert.
    b.insert(b.end(), full.end() - 9, full.end());
    RewriteCrc(b);
    NvmPtr nvm;
    testing::internal::CaptureStderr();
    ASSERT_EQ(Parse(b, &nvm), 0);
    const std::string messages = testing::internal::GetCapturedStderr();
    EXPECT_NE(messages.find("KA NVM: ERROR: NVM: PDAF DLOM data is missing or in not supported format"),
              std::string::npos);
    EXPECT_EQ(nvm->pdaf->dlom, nullptr);
    // Reading 40 shows that the parser moved on by two bytes a value and found the closed-loop
    // block in its place.
    EXPECT_EQ(nvm->closed_loop->closed_loop_hall_min, 40);
}

TEST(NvmSerialize, VersionFollowsTheBlocks)
{
    NvmPtr nvm;
    ASSERT_EQ(Parse(ReadGenerated("SIMMOD01_nvm_v2.bin"), &nvm), 0);
    // Only the closed-loop block: version 2 with a zero PDAF presence byte.
    ka_nvm copy = *nvm;
    // The copy is shallow and shares its blocks with nvm, which must outlive it and alone frees
    // them. Clearing the flag leaves the block out even though the pointer stays set.
    copy.pdaf_data_present = 0;
    BinaryPtr only_loop(ka_nvm_serialize(&copy));
    ASSERT_NE(only_loop, nullptr);
    std::vector<uint8_t> b = Bytes(only_loop.get());
    EXPECT_EQ(b[0], 2);
    // Counted from the end: 2 checksum bytes, the 6-byte closed-loop block, then the two presence
    // bytes, PDAF before closed loop.
    EXPECT_EQ(b[b.size() - 2 - 6 - 2], 0);
    EXPECT_EQ(b[b.size() - 2 - 6 - 1], 1);
    NvmPtr back;
    ASSERT_EQ(Parse(b, &back), 0);
    EXPECT_EQ(back->pdaf, nullptr);
    ASSERT_NE(back->closed_loop, nullptr);

    copy.closed_loop_vcm_present = 0;
    BinaryPtr plain(ka_nvm_serialize(&copy));
    EXPECT_EQ(static_cast<uint8_t *>(plain->data)[0], 1);
    EXPECT_EQ(Bytes(plain.get()), ReadGenerated("SIMMOD01_nvm_v1.bin"));

    // A block announced but missing is refused.
    copy.closed_loop_vcm_present = 1;
    // Only the copy loses its pointer, so nvm still frees the block.
    copy.closed_loop = nullptr;
    testing::internal::CaptureStderr();
    EXPECT_EQ(ka_nvm_serialize(&copy), nullptr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("KA NVM: ERROR: NVM: Not enough memory!"), std::string::npos);
    EXPECT_EQ(ka_nvm_serialize(nullptr), nullptr);
    ka_nvm_free_binary(nullptr);
    ka_nvm_free(nullptr);
}

TEST(NvmParse, CrcIsArc)
{
    // This is the usual check string for CRC-16/ARC. MODBUS, with the same polynomial but a start
    // value of 0xFFFF, would give 0x4B37.
    EXPECT_EQ(ka_nvm_crc16("123456789", 9), 0xBB3D);
    EXPECT_EQ(ka_nvm_crc16("", 0), 0);
}
