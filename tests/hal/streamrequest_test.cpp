/*
 * Pins the byte layout of the settings block the driver reads, and the constants used with it. The
 * first test mirrors each field write at a literal offset in a plain byte array and compares the
 * two as a whole, so a field that moves shows up as a mismatch. The other tests check the slot
 * chosen for a descriptor kind, where the block sits in a request, and the flag masks.
 */
#include "hal/StreamRequest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{
uint32_t WordAt(const DriverStreamSettings &block, size_t offset)
{
    // Copying the bytes avoids an unaligned or wrongly typed read; offset counts bytes, not words.
    uint32_t value;
    std::memcpy(&value, reinterpret_cast<const uint8_t *>(&block) + offset, sizeof(value));
    return value;
}
} // namespace

// Writes fields through the record and checks that the driver sees them at its offsets, and that every byte
// the manager does not write keeps the pattern the transform left there.
TEST(DriverStreamSettings, FieldsLandAtTheDriverOffsets)
{
    DriverStreamSettings block;
    std::memset(&block, 0xA5, sizeof(block));
    std::vector<uint8_t> expected(sizeof(block), 0xA5);
    // Writes exactly four bytes, so every field mirrored below is checked as a 32-bit value.
    auto put = [&](size_t offset, uint32_t value) { std::memcpy(expected.data() + offset, &value, 4); };

    block.useCaseId = 7, put(0, 7);
    block.frameRate = 15, put(20, 15);
    block.frameRateCopy = 15, put(248, 15);
    block.ports[1].width = 1280, put(104, 1280);
    // A sum gives the start of the enclosing part plus the place inside it: 168 for ports[3], then
    // 24 for enabled.
    block.ports[3].enabled = 1, put(168 + 24, 1);
    block.sensorOutput2 = {4096, 3072}, put(264, 4096), put(268, 3072);
    block.binningVertical = 2, put(300, 2);
    block.crop41023 = {1, 2, 3, 4}, put(360, 1), put(364, 2), put(368, 3), put(372, 4);
    block.crop54484.bottom = 9, put(580, 9);
    block.sensorCropConsistent = 1, put(584, 1);
    block.videoOut33476 = {640, 480}, put(692, 640), put(696, 480);
    block.outputKernels1.out16427.height = 360, put(956 + 156 + 4, 360);
    block.videoOutputKernels.crop41165.left = 5, put(836 + 780, 5);
    block.videoPortMap[6] = 2, put(1756 + 24, 2);
    block.irOutputKernels.out16233.width = 320, put(2492, 320);
    // Even a zero has to be mirrored, because the untouched pattern is 0xA5.
    block.irZero2136 = 0, put(2136, 0);
    for (uint32_t i = 0; i < kPortMapSlots; ++i)
        block.portMap[i] = PORT_CLASS_NONE, put(3336 + 4 * i, PORT_CLASS_NONE);

    ASSERT_EQ(std::memcmp(&block, expected.data(), sizeof(block)), 0);
    // Byte 24 of the map is slot 6, as 24 / 4 = 6.
    EXPECT_EQ(WordAt(block, 3336 + 24), PORT_CLASS_NONE);
}

TEST(DriverStreamSettings, PortMapSlotsFollowTheDescriptorKindOrder)
{
    // Slots do not follow the numeric order: kind 5 takes slot 3 before kind 4 takes slot 4. Kinds
    // 0 and 6 have no slot and give -1.
    const std::pair<uint32_t, int> cases[] = {{1, 0}, {2, 1}, {3, 2}, {5, 3}, {4, 4}, {9, 5}, {8, 6}, {0, -1}, {6, -1}};
    for (auto [kind, slot] : cases)
        EXPECT_EQ(PortMapSlotOfKind(kind), slot) << kind;
}

TEST(StreamRequest, BlockFollowsTheThreeWordsAndUseCaseFlagsKeepTheirValues)
{
    StreamRequest request{};
    request.driverSettings.useCaseId = 3;
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&request);
    uint32_t id;
    // Three 32-bit words take 12 bytes, so the block's first field is read there.
    std::memcpy(&id, bytes + 12, 4);
    EXPECT_EQ(id, 3u);
    EXPECT_EQ(UCFLAG_RGBIR, 0x400u);
    EXPECT_EQ(UCFLAG_CHAINED_OBSERVERS, 0x800u);
    // The AND ignores any other bits the mask may hold.
    EXPECT_EQ(UCFLAG_STILL_MASK &
                  (UCFLAG_STILL | UCFLAG_BURST | UCFLAG_TNR7_STILL | UCFLAG_HDR_STILL | UCFLAG_SEQUENCE_MODE),
              0x3Bu);
    EXPECT_EQ(UCFLAG_VIDEO_MASK & (UCFLAG_VIDEO0 | UCFLAG_VIDEO1 | UCFLAG_RGBIR | UCFLAG_CHAINED_OBSERVERS), 0xF00u);
    // Offset plus size is one past the last compared byte, 48 bytes after reserved312 begins.
    EXPECT_EQ(kDriverStreamSettingsCompareOffset + kDriverStreamSettingsCompareSize,
              offsetof(DriverStreamSettings, reserved312) + 48);
}
