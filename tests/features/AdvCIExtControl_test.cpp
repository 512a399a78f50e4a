// The extension object: its interface, the missing 3A controller and the buffer cache it owns.
#include "features/AdvCIExtControl.h"

#include <gtest/gtest.h>

namespace
{

int g_destroyed = 0;
void CountDestroy(CMediaBufferCache *)
{
    ++g_destroyed;
}

TEST(CAdvCIExtControl, AnswersItsInterfaceAndNo3AController)
{
    CAdvCIExtControl *ext = CAdvCIExtControl::Create();
    ASSERT_NE(nullptr, ext);
    EXPECT_EQ(nullptr, ext->Get3AControl());
    ComPtr<IAdvCIExtControl> control;
    ASSERT_EQ(S_OK, ext->QueryInterface(IID_PPV_ARGS(control.ReleaseAndGetAddressOf())));
    EXPECT_EQ(static_cast<IAdvCIExtControl *>(ext), control.Get());
    ComPtr<IAdvCIExtension> other;
    EXPECT_EQ(E_NOINTERFACE, ext->QueryInterface(IID_PPV_ARGS(other.ReleaseAndGetAddressOf())));
    control = nullptr;
    EXPECT_EQ(0u, ext->Release());
}

TEST(CAdvCIExtControl, DestroysTheCacheItReplacesAndTheLastOne)
{
    g_destroyed = 0;
    CAdvCIExtControl *ext = CAdvCIExtControl::Create();
    auto *first = reinterpret_cast<CMediaBufferCache *>(0x1000);
    auto *second = reinterpret_cast<CMediaBufferCache *>(0x2000);
    ext->SetMediaBufferCache(first, &CountDestroy);
    EXPECT_EQ(first, ext->GetMediaBufferCache());
    ext->SetMediaBufferCache(second, &CountDestroy);
    EXPECT_EQ(1, g_destroyed);
    EXPECT_EQ(second, ext->GetMediaBufferCache());
    ext->Release();
    EXPECT_EQ(2, g_destroyed);
}

} // namespace
