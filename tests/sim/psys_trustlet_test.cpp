#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "sim/psys/sim_psys_device.h"

using namespace orvex::sim;

namespace
{

// A program-control request as the OS layer builds it: u64 group size, u32 parameter size, the group (its
// program-group id at 84), the parameters and 12 bytes of payload address and data offset.
std::vector<uint8_t> Block(uint32_t group_id, uint64_t group_size, uint32_t parameter_size)
{
    std::vector<uint8_t> block(group_size + parameter_size + 24, 0);
    std::memcpy(block.data(), &group_size, 8);
    std::memcpy(block.data() + 8, &parameter_size, 4);
    for (uint64_t i = 0; i < group_size; ++i)
        block[12 + i] = static_cast<uint8_t>(i * 7);
    if (group_size >= 88)
        std::memcpy(block.data() + 12 + 84, &group_id, 4);
    return block;
}

HRESULT Send(PsysDevice *device, uint32_t id, std::vector<uint8_t> &block, ULONG length)
{
    KSMETHOD method{};
    method.Set = kPsysControlInitMethodSet;
    method.Id = id;
    method.Flags = KSMETHOD_TYPE_SEND;
    ULONG returned = 0;
    return device->KsMethod(&method, sizeof(method), block.data(), length, &returned);
}

TEST(PsysTrustlet, AnswersWithTheGroupEchoedAfterTheStatus)
{
    ComPtr<PsysDevice> device;
    PsysDevice::Create().Swap(device);
    ASSERT_NE(device, nullptr);
    std::vector<uint8_t> block = Block(187, 128, 40);
    const std::vector<uint8_t> sent = block;
    ASSERT_EQ(Send(device.Get(), 187, block, static_cast<ULONG>(block.size())), S_OK);
    uint32_t status = 1;
    std::memcpy(&status, block.data(), 4);
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(std::memcmp(block.data() + 4, sent.data() + 12, 128), 0);
    EXPECT_EQ(device->ControlInitRequests(), std::vector<uint32_t>{187});

    // The knob makes the trustlet refuse; the group is then left as it was.
    device->SetControlInitStatus(5);
    block = sent;
    ASSERT_EQ(Send(device.Get(), 187, block, static_cast<ULONG>(block.size())), S_OK);
    std::memcpy(&status, block.data(), 4);
    EXPECT_EQ(status, 5u);
    EXPECT_EQ(block[12 + 1], sent[12 + 1]);
}

TEST(PsysTrustlet, RefusesBlocksWhoseSizesDoNotAddUp)
{
    ComPtr<PsysDevice> device;
    PsysDevice::Create().Swap(device);
    ASSERT_NE(device, nullptr);
    struct
    {
        uint64_t group_size;
        uint32_t parameter_size;
        int32_t length_delta;
        uint32_t method;
    } cases[] = {
        {128, 40, -1, 187},         // one byte short of P + Q + 24
        {128, 40, 1, 187},          // one byte more
        {1ull << 40, 40, 0, 187},   // a group larger than the block
        {128, 0xFFFFFFF0u, 0, 187}, // parameters larger than the block
        {128, 40, 0, 189},          // the method names another group
        {40, 8, 0, 187},            // no room for the group's header
    };
    for (const auto &c : cases)
    {
        const uint64_t real_group = c.group_size > 4096 ? 128 : c.group_size;
        const uint32_t real_parameters = c.parameter_size > 4096 ? 40 : c.parameter_size;
        std::vector<uint8_t> block = Block(187, real_group, real_parameters);
        std::memcpy(block.data(), &c.group_size, 8);
        std::memcpy(block.data() + 8, &c.parameter_size, 4);
        block.resize(block.size() + (c.length_delta > 0 ? c.length_delta : 0));
        const ULONG length =
            static_cast<ULONG>(static_cast<int64_t>(real_group + real_parameters + 24) + c.length_delta);
        EXPECT_EQ(Send(device.Get(), c.method, block, length), E_INVALIDARG) << c.group_size << "/" << c.parameter_size;
    }
    EXPECT_TRUE(device->ControlInitRequests().empty());
}

} // namespace
