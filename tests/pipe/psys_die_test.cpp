/*
 * Checks the per-die PSYS functions from three sides: model name to platform number, program group
 * manifests read through a simulated device, and the fragment tables worked out from parsed P2P
 * parameters. The manifest tests get a new device from the fixture for each test, fetch a manifest
 * by group ID and run the checker on it, intact or with one field altered. The fragment test needs
 * no device: it parses a complete record list into a handle first, since the descriptors are
 * computed from that handle.
 */
#include "pipe/zeb_psys_die.h"

#include "pipe_test_support.h"
#include "psys/psys_bytes.h"
#include "psys/psys_manifest.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/psys/sim_psys_manifests.h"
#include "tests/p2p/p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

namespace
{

using orvex::sim::PsysDevice;

// Lets a fetched manifest go back through the die's own free function on every exit, a failed
// ASSERT included. unique_ptr doesn't call it for null, so a lookup that found nothing frees
// nothing.
struct manifest_deleter
{
    void operator()(ka_qmz_program_group_manifest *m) const
    {
        zeb_psys_die_free_manifest(m);
    }
};
using manifest_ptr = std::unique_ptr<ka_qmz_program_group_manifest, manifest_deleter>;

int32_t platform_of(const std::string &model, uint32_t *platform)
{
    char text[32] = {};
    // The copy stops at the field's 32 bytes. Shorter names stay zero-padded, but one of 32
    // characters or more would leave no terminator.
    std::memcpy(text, model.data(), std::min<size_t>(model.size(), 32));
    return zeb4_p2p_platform_of_model(text, platform);
}

TEST(PsysDie, PlatformByDeviceModel)
{
    // Some names must match whole and others only at the start: "zeb6x" is refused while
    // "zeb4p-rev2" still gives 3. For the "zeb4-" names the letter at index 13 decides: A gives 0,
    // B gives 1 and C is refused. The platform of a refused row is not compared.
    struct
    {
        const char *model;
        int32_t status;
        uint32_t platform;
    } cases[] = {
        {"zeb6", 0, 5},
        {"zeb5/A", 0, 4},
        {"zeb4p", 0, 3},
        {"zeb4p-rev2", 0, 3},
        {"zeb4-xxxxxxxxBz", 0, 1},
        {"zeb4-xxxxxxxxAz", 0, 0},
        {"zeb4-xxxxxxxxCz", -2, 0},
        {"zeb5/A2", -2, 0},
        {"zeb6x", -2, 0},
        {"", -2, 0},
        {"other", -2, 0},
    };
    for (const auto &c : cases)
    {
        // No row expects 99, so a call that reports success without writing the platform fails the
        // test.
        uint32_t platform = 99;
        EXPECT_EQ(platform_of(c.model, &platform), c.status) << c.model;
        if (c.status == 0)
        {
            EXPECT_EQ(platform, c.platform) << c.model;
        }
    }
    EXPECT_EQ(zeb4_p2p_platform_of_model("zeb6", nullptr), -32);
}

class PsysDieDevice : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_device = PsysDevice::Create();
        ASSERT_NE(m_device, nullptr);
    }
    ComPtr<PsysDevice> m_device;
};

TEST_F(PsysDieDevice, PlatformOfTheSimulatedDevice)
{
    uint32_t platform = 0;
    ASSERT_EQ(zeb4_get_p2p_platform(m_device.Get(), &platform), 0);
    EXPECT_EQ(platform, KA_P2P_PLATFORM_ZEB6);
    EXPECT_EQ(zeb4_get_p2p_platform(m_device.Get(), nullptr), -32);
}

TEST_F(PsysDieDevice, ManifestOfEveryServedGroupAndNoneForOthers)
{
    for (uint32_t id : orvex::sim::PsysDescribedGroups())
    {
        uint32_t size = 0;
        manifest_ptr m(zeb_psys_die_get_manifest_via_cipr(m_device.Get(), id, &size));
        ASSERT_NE(m, nullptr) << id;
        EXPECT_EQ(static_cast<uint32_t>(ka_qmz_manifest_get_id(m.get())), id);
        EXPECT_EQ(ka_qmz_manifest_get_size(m.get()), size);
        EXPECT_EQ(zeb_psys_die_check_manifest(m.get(), size), 0) << id;
    }
    LogCapture log;
    EXPECT_EQ(zeb_psys_die_get_manifest_via_cipr(m_device.Get(), 131), nullptr);
    EXPECT_TRUE(log.Contains("no program group with ID 131!"));
}

TEST_F(PsysDieDevice, ManifestCountsBeyondItsSizeOrTheDieRecordsAreRefused)
{
    uint32_t size = 0;
    manifest_ptr m(zeb_psys_die_get_manifest_via_cipr(m_device.Get(), 187, &size));
    ASSERT_NE(m, nullptr);
    // The fields are altered in a copy, so the manifest that the deleter frees stays as it was
    // fetched.
    std::vector<uint8_t> bytes(reinterpret_cast<uint8_t *>(m.get()), reinterpret_cast<uint8_t *>(m.get()) + size);
    auto *copy = reinterpret_cast<ka_qmz_program_group_manifest *>(bytes.data());
    ASSERT_EQ(zeb_psys_die_check_manifest(copy, size), 0);
    EXPECT_EQ(zeb_psys_die_check_manifest(copy, size - 1), -2); // the size field no longer matches
    const uint8_t terminals = ka_qmz_manifest_get_terminal_count(copy);

    // More terminals than the die has records, or than the manifest holds.
    KA_QMZ_STORE(uint8_t, copy, ka_qmz_program_group_manifest, terminal_count, 41);
    EXPECT_EQ(zeb_psys_die_check_manifest(copy, size), -2);
    KA_QMZ_STORE(uint8_t, copy, ka_qmz_program_group_manifest, terminal_count, 0);
    EXPECT_EQ(zeb_psys_die_check_manifest(copy, size), -2);
    // The true count goes back first; otherwise the section checks below would get their -2 from
    // the terminal count.
    KA_QMZ_STORE(uint8_t, copy, ka_qmz_program_group_manifest, terminal_count, terminals);

    // A cached terminal announcing more sections than its manifest holds.
    for (uint32_t i = 0; i < terminals; ++i)
    {
        auto *t = ka_qmz_manifest_get_terminal_manifest(copy, i);
        if (!ka_qmz_terminal_manifest_is_cached_param(t))
            continue;
        const uint16_t sections = ka_qmz_param_terminal_manifest_get_section_count(t);
        KA_QMZ_STORE(uint16_t, t, ka_qmz_param_terminal_manifest, section_count, 0xFFFF);
        EXPECT_EQ(zeb_psys_die_check_manifest(copy, size), -2) << i;
        // Restored in each round, so every refusal comes from terminal i alone.
        KA_QMZ_STORE(uint16_t, t, ka_qmz_param_terminal_manifest, section_count, sections);
    }
    // Passing again shows that every altered field was put back.
    EXPECT_EQ(zeb_psys_die_check_manifest(copy, size), 0);
}

TEST(PsysDie, FragmentMethodsPerProgramGroup)
{
    p2p_handle_ptr h;
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    std::vector<p2p_record_spec> records = p2p_complete_record_list();
    for (p2p_record_spec &r : records)
    {
        r.width = 4000;
        r.height = 3000;
    }
    p2p_param_buffer buffer(records);
    const ka_p2p_param_buffer d = buffer.desc();
    ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
    ka_p2p_fragment_desc *in = nullptr, *out = nullptr;
    // Starting at 9 means the zero input count expected after group 187 must have been written by
    // a call.
    uint8_t in_count = 9, out_count = 9;
    ka_p2p_fragment_desc_table *block = nullptr;

    EXPECT_EQ(
        zeb_psys_die_get_fragment_descriptors(h, 131, 1, nullptr, nullptr, &in, &in_count, &out, &out_count, &block),
        -2048);
    EXPECT_EQ(block, nullptr);
    // Group 187 is cut by its own calculator into the die's kernel fragment block.
    ASSERT_EQ(
        zeb_psys_die_get_fragment_descriptors(h, 187, 2, nullptr, nullptr, &in, &in_count, &out, &out_count, &block),
        0);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->fragment_count, 2u);
    // Entry 1 of a row is the second fragment; a positive x and width in at least one row show
    // that the frame was really split in two.
    EXPECT_TRUE(std::any_of(std::begin(block->rows), std::end(block->rows),
                            [](const auto &row) { return row[1].x > 0 && row[1].width > 0; }));
    EXPECT_EQ(in_count, 0);
    EXPECT_EQ(in, nullptr);
    EXPECT_EQ(h->fragments_by_p2p, 1);
    // The caller owns the returned block.
    delete block;
    // The GDC cuts belong to the earlier platforms; a pre-GDC cut needs the process group's frames.
    EXPECT_EQ(
        zeb_psys_die_get_fragment_descriptors(h, 128, 2, nullptr, nullptr, &in, &in_count, &out, &out_count, &block),
        -64);
    EXPECT_EQ(
        zeb_psys_die_get_fragment_descriptors(h, 122, 2, nullptr, nullptr, &in, &in_count, &out, &out_count, &block),
        -16);
    EXPECT_EQ(zeb_psys_die_get_fragment_descriptors(nullptr, 187, 2, nullptr, nullptr, &in, &in_count, &out, &out_count,
                                                    &block),
              -32);
}

} // namespace
