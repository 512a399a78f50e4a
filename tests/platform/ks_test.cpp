// Kernel-streaming structure layouts shared with the driver.
#include <platform/ks.h>

#include <gtest/gtest.h>

#include <cstddef>

namespace
{

TEST(KsLayout, StructuresMatchTheDriverLayout)
{
    // A 16-byte GUID leads, so Id falls at 16 and Flags at 20, whose 4 bytes complete the 24.
    EXPECT_EQ(24u, sizeof(KSPROPERTY));
    EXPECT_EQ(16u, offsetof(KSIDENTIFIER, Id));
    EXPECT_EQ(20u, offsetof(KSIDENTIFIER, Flags));
    EXPECT_EQ(32u, sizeof(KSEVENTDATA));
    // Event sits at 8, not 4, because its pointer-sized handle needs 8-byte alignment.
    EXPECT_EQ(8u, offsetof(KSEVENTDATA, EventHandle.Event));
    EXPECT_EQ(32u, sizeof(KSP_NODE));
    EXPECT_EQ(24u, offsetof(KSP_PIN, PinId));
    EXPECT_EQ(32u, sizeof(KSCAMERA_EXTENDEDPROP_HEADER));
    EXPECT_EQ(1u, KSEVENT_TYPE_ENABLE);
    EXPECT_EQ(2u, KSEVENT_TYPE_ONESHOT);
    EXPECT_EQ(1u, KSEVENTF_EVENT_HANDLE);
}

} // namespace
