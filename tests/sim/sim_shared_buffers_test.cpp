// The simulated driver's shared-buffer set, through the system's own client of it.
#include "pins/sharedbuffer.h"
#include "sim/camera/simcamera.h"

#include <platform/module.h>

#include <gtest/gtest.h>

#include <cstring>

TEST(SimSharedBufferTest, AllocateWriteAndFreeThroughTheDriver)
{
    HMODULE module = LoadLibraryA(ORVEX_SIM_CAMERA);
    ASSERT_NE(nullptr, module);
    auto create =
        reinterpret_cast<PFN_OrvexSimCameraCreateSource>(GetProcAddress(module, "OrvexSimCameraCreateSource"));
    ASSERT_NE(nullptr, create);
    {
        ComPtr<IMFTransform> source;
        ASSERT_EQ(S_OK, create(source.GetAddressOf()));
        ComPtr<IKsControl> control;
        ASSERT_EQ(S_OK, source.As(&control));
        util::SharedBuffer buffer;
        ASSERT_EQ(S_OK, buffer.Allocate(control.Get(), 4096, 1, 0));
        ASSERT_NE(nullptr, buffer.Data());
        EXPECT_NE(0u, buffer.KernelHandle());
        std::memset(buffer.Data(), 0xA5, 4096); // the process can reach all of it
        EXPECT_EQ(S_OK, buffer.Release());      // frees the driver's buffer, keeps the fields
        // The handle is gone now: a second free is refused, and the fields clear all the same.
        EXPECT_EQ(E_HANDLE, buffer.Free());
        EXPECT_EQ(nullptr, buffer.Data());

        util::SharedBuffer tooLarge;
        EXPECT_EQ(E_INVALIDARG, tooLarge.Allocate(control.Get(), 0x7FFFFFFF, 0, 0));
        EXPECT_EQ(E_HANDLE, tooLarge.Free()); // handle 0 is no buffer of the driver's
    }
    FreeLibrary(module);
}
