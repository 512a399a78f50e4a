// The global look-up curves GLIM and GLTM: the words of chosen values, the refused sections, the range check and
// the control word alone for a disabled curve.
#include "p2p/ka_p2p.h"
#include "p2p/ka_p2p_kernel_ids.h"
#include "p2p/kernels/ka_p2p_encoders.h"
#include "p2p_param_fixture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

// Checks how the encoders for GLIM and GLTM turn parameter records of 32-bit words into packed
// sections, and which records and section sizes they refuse. A curve_frame supplies zeroed records
// for slots 72 and 73, the tests write words at byte offsets, and the results are read back from
// the destination. The module encoder is called directly where kept bits matter, and through the
// dispatcher declared here to show the clearing it adds. The last test goes through parsing
// instead and looks at payload sizes.
ka_err ka_p2p_param_in_encode_kernel(const ka_p2p_param_table *params, ka_p2p_kernel_id id, uint32_t section,
                                     void *destination, uint32_t size);

namespace
{

constexpr ka_p2p_kernel_id GLIM = KA_P2P_PSYS_KERNEL_ID_GLIM, GLTM = KA_P2P_PSYS_KERNEL_ID_GLTM;

// The table holds raw pointers into the two vectors, so these must not be resized, and a copied
// frame would still point at the records of its source.
struct curve_frame
{
    ka_p2p_param_table table{};
    std::vector<uint8_t> glim = std::vector<uint8_t>(ka_p2p_slot_payload_size(72));
    std::vector<uint8_t> gltm = std::vector<uint8_t>(ka_p2p_slot_payload_size(73));
    curve_frame()
    {
        table.slots[72] = glim.data();
        table.slots[73] = gltm.data();
    }
    void set(ka_p2p_kernel_id id, uint32_t offset, int64_t value)
    {
        // The conversion to 32 bits wraps, so -1 is stored as 0xFFFFFFFF. The 64-bit argument lets
        // a row of the tables hold negative and large unsigned values alike.
        const uint32_t v = static_cast<uint32_t>(value);
        std::memcpy((id == GLIM ? glim : gltm).data() + offset, &v, 4);
    }
};

template <typename T> T at(const std::vector<uint8_t> &bytes, uint32_t offset)
{
    T v;
    std::memcpy(&v, bytes.data() + offset, sizeof v);
    return v;
}

TEST(P2pGlobalCurves, ChosenValues)
{
    const struct
    {
        const char *name;
        ka_p2p_kernel_id id;
        uint32_t section, size;
        std::vector<std::pair<uint32_t, int64_t>> record;
        uint32_t byte;     // of the value checked
        // Fields are cut to their width, not saturated: a start bin has 9 bits from bit 20, so 511
        // survives while 512 becomes 0 and leaves the neighbouring 7 and 8 intact. Of the 385
        // curve entries, 384 fill section 2 at two bytes each, and the last one sits in section 1
        // at byte 32.
        uint32_t expected; // u32 there
    } cases[] = {
        {"glim_start_bin_512", GLIM, 1, 36, {{68, 512}, {4, 7}, {36, 8}}, 0, 7 | 8u << 16},
        {"glim_start_bin_511", GLIM, 1, 36, {{68, 511}}, 0, 511u << 20},
        {"gltm_start_bin_385", GLTM, 1, 56, {{104 + 28, 385}}, 28, 385u << 20},
        {"glim_base_level_32768", GLIM, 1, 36, {{4 + 28, 32768 + 5}}, 28, 5},
        {"glim_gain_prec_16", GLIM, 0, 4, {{0, 1}, {1644, 16}, {100, 385}}, 0, 1 | 385u << 5},
        {"glim_gain_prec_15", GLIM, 0, 4, {{1644, 15}}, 0, 15u << 1},
        {"gltm_control", GLTM, 0, 4, {{0, 3}, {1680, 2}, {136, 129}}, 0, 1 | 2u << 1 | 129u << 5},
        {"glim_entry_32768_in_15_bits", GLIM, 2, 768, {{104, 32768 + 9}, {108, 0x7FFF}}, 0, 9 | 0x7FFFu << 16},
        {"glim_last_entry_whole", GLIM, 1, 36, {{104 + 4 * 384, 0x1FFFF}}, 32, 0xFFFF},
        {"glim_entry_383", GLIM, 2, 768, {{104 + 4 * 383, 0x4321}}, 764, 0x4321u << 16},
        {"gltm_coefficient_minus_1", GLTM, 1, 56, {{4, -1}, {8, 2}}, 36, 0xFFFF | 2u << 16},
        {"gltm_last_coefficient", GLTM, 1, 56, {{36, -2}}, 52, 0xFFFE},
        {"gltm_last_entry", GLTM, 1, 56, {{140 + 4 * 384, 0xABCD}}, 32, 0xABCD},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        curve_frame f;
        for (const auto &[offset, value] : c.record)
            f.set(c.id, offset, value);
        std::vector<uint8_t> d(c.size, 0);
        ASSERT_EQ(ka_p2p_module_param_in_encode(&f.table, c.id, c.section, d.data(), c.size), ka_err_none);
        EXPECT_EQ(at<uint32_t>(d, c.byte), c.expected);
    }
}

TEST(P2pGlobalCurves, UnnamedBitsKeepTheDestination)
{
    curve_frame f;
    std::memset(f.glim.data(), 0xFF, f.glim.size());
    std::memset(f.gltm.data(), 0xFF, f.gltm.size());
    // All-ones records over a zeroed destination expose the mask of the fields: a bit still 0
    // afterwards belongs to none of them.
    std::vector<uint8_t> d(56, 0);
    ASSERT_EQ(ka_p2p_module_param_in_encode(&f.table, GLTM, 1, d.data(), 56), ka_err_none);
    for (uint32_t w = 0; w < 8; ++w)
        EXPECT_EQ(at<uint32_t>(d, 4 * w), 0x1FFF7FFFu) << w; // bits 15 and 29-31 untouched
    EXPECT_EQ(at<uint32_t>(d, 32), 0xFFFFu);
    // Nine 16-bit coefficients from byte 36 end at byte 54, which leaves the last two bytes of the
    // section unwritten.
    EXPECT_EQ(at<uint16_t>(d, 54), 0u);
    std::vector<uint8_t> c(4, 0);
    ASSERT_EQ(ka_p2p_module_param_in_encode(&f.table, GLIM, 0, c.data(), 4), ka_err_none);
    EXPECT_EQ(at<uint32_t>(c, 0), 0x3FFFu);
    std::vector<uint8_t> t(768, 0);
    ASSERT_EQ(ka_p2p_module_param_in_encode(&f.table, GLIM, 2, t.data(), 768), ka_err_none);
    EXPECT_EQ(at<uint32_t>(t, 0), 0x7FFF7FFFu);
}

TEST(P2pGlobalCurves, SectionsOfTheOtherCurveAreRefused)
{
    curve_frame f;
    // The first two rows swap the section 1 sizes of the curves, the next three miss a valid size,
    // and the last asks for a section that does not exist. Only the first element spells out
    // std::tuple, from which the list takes its type.
    for (const auto &[id, section, size] : {std::tuple{GLIM, 1u, 56u},
                                            {GLTM, 1u, 36u},
                                            {GLIM, 1u, 35u},
                                            {GLIM, 2u, 769u},
                                            {GLTM, 0u, 8u},
                                            {GLTM, 3u, 4u}})
    {
        SCOPED_TRACE(::testing::Message() << id << " " << section << " " << size);
        std::vector<uint8_t> d(size, 0xAA);
        EXPECT_EQ(ka_p2p_module_param_in_encode(&f.table, id, section, d.data(), size), ka_err_not_found);
        EXPECT_EQ(d, std::vector<uint8_t>(size, 0xAA));
        EXPECT_EQ(ka_p2p_param_in_encode_kernel(&f.table, id, section, d.data(), size), ka_err_not_found);
        EXPECT_EQ(d, std::vector<uint8_t>(size, 0)) << "the dispatcher clears a refused section";
    }
}

TEST(P2pGlobalCurves, RangeCheckOnItsLimits)
{
    const struct
    {
        ka_p2p_kernel_id id;
        uint32_t offset;
        uint32_t good, bad;
    } cases[] = {
        {GLIM, 36, 8, 9},        {GLIM, 68, 383, 384},       {GLTM, 104, 385, 386},
        {GLIM, 100, 385, 386},   {GLTM, 136, 129, 128},      {GLIM, 1644, 15, 16},
        {GLIM, 4, 32767, 32768}, {GLIM, 1640, 65535, 65536}, {GLTM, 1676, 65535, 65536},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.id << " byte " << c.offset);
        curve_frame f;
        // Zero is no neutral value here: byte 136 of GLTM accepts 129 but not 128, so it is filled
        // before another field is probed.
        f.set(GLTM, 136, 129);
        f.set(c.id, c.offset, c.good);
        const uint8_t *payload = c.id == GLIM ? f.glim.data() : f.gltm.data();
        EXPECT_EQ(ka_p2p_module_check_params(c.id, payload), ka_err_none);
        f.set(c.id, c.offset, c.bad);
        EXPECT_EQ(ka_p2p_module_check_params(c.id, payload), ka_err_argument);
    }
}

TEST(P2pGlobalCurves, DisabledCurveSendsItsControlWordAlone)
{
    // One handle serves both passes, so the enabled curve is parsed after a disabled one and must
    // regain its full size.
    p2p_handle_ptr h;
    std::vector<uint8_t> work(KA_P2P_WORK_BUFFER_SIZE);
    for (uint32_t enable : {0u, 1u})
    {
        SCOPED_TRACE(enable);
        p2p_param_buffer buffer({{55620}, {60649}});
        buffer.set_u32(55620, 0, enable);
        buffer.set_u32(60649, 0, enable);
        const ka_p2p_param_buffer d = buffer.desc();
        ASSERT_EQ(ka_p2p_parse(h, &d, work.data()), ka_err_none);
        ka_p2p_fragment_desc fragments[KA_P2P_MAX_FRAGMENTS] = {};
        uint32_t sizes[5] = {};
        ASSERT_EQ(ka_p2p_get_kernel_payload_desc(h, 1, GLIM, 1, fragments, sizes), ka_err_none);
        EXPECT_EQ(sizes[0], enable ? 4u + 36 + 768 : 4u);
        ASSERT_EQ(ka_p2p_get_kernel_payload_desc(h, 1, GLTM, 1, fragments, sizes), ka_err_none);
        EXPECT_EQ(sizes[0], enable ? 4u + 56 + 768 : 4u);
    }
}

} // namespace
