// The extension object: its interface, the missing 3A controller and the buffer cache it owns.
#include "features/AdvCIExtControl.h"

#include <gtest/gtest.h>

namespace
{

// The tests share this count within one process, so a test that reads it sets it back to zero
// first.
int g_destroyed = 0;
// The pointer is not looked at, which lets the tests pass made-up addresses such as 0x1000 as
// caches.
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
    // Create hands over one reference and QueryInterface adds a second. This one has to go first,
    // or the Release below would not return 0.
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
    // Setting the second cache destroys the first (count 1); the second goes with the last Release
    // (count 2).
    ext->SetMediaBufferCache(second, &CountDestroy);
    EXPECT_EQ(1, g_destroyed);
    EXPECT_EQ(second, ext->GetMediaBufferCache());
    ext->Release();
    EXPECT_EQ(2, g_destroyed);
}

ID3D11Device *g_builtFor = nullptr;
CMediaBufferCache *BuildFake(ID3D11Device *pDevice)
{
    g_builtFor = pDevice;
    return reinterpret_cast<CMediaBufferCache *>(0x3000);
}
CMediaBufferCache *BuildNothing(ID3D11Device *)
{
    return nullptr;
}

TEST(CAdvCIExtControl, ANewDeviceReplacesTheCache)
{
    g_destroyed = 0;
    CAdvCIExtControl *ext = CAdvCIExtControl::Create();
    auto *device = reinterpret_cast<ID3D11Device *>(0x4000);
    ext->SetMediaBufferCache(reinterpret_cast<CMediaBufferCache *>(0x1000), &CountDestroy);
    EXPECT_EQ(S_OK, ext->SetD3D11Device(device, &BuildFake, &CountDestroy));
    EXPECT_EQ(1, g_destroyed) << "the old device's cache went first";
    EXPECT_EQ(device, g_builtFor);
    EXPECT_EQ(reinterpret_cast<CMediaBufferCache *>(0x3000), ext->GetMediaBufferCache());
    // The old cache 0x3000 is destroyed even though the builder returns null: the count goes from
    // 1 to 2 and the getter returns null.
    EXPECT_EQ(E_OUTOFMEMORY, ext->SetD3D11Device(device, &BuildNothing, &CountDestroy));
    EXPECT_EQ(2, g_destroyed);
    EXPECT_EQ(nullptr, ext->GetMediaBufferCache()) << "no cache of the old device is left behind";
    EXPECT_EQ(S_OK, ext->SetD3D11Device(device, &BuildFake, &CountDestroy));
    // A null device means no cache: the one built a line earlier is destroyed, the count reaches
    // 3, and the call still succeeds.
    EXPECT_EQ(S_OK, ext->SetD3D11Device(nullptr, &BuildFake, &CountDestroy));
    EXPECT_EQ(3, g_destroyed);
    EXPECT_EQ(nullptr, ext->GetMediaBufferCache());
    // Nothing is cached at this point, so the final Release leaves the count at 3.
    EXPECT_EQ(E_POINTER, ext->SetD3D11Device(device, nullptr, &CountDestroy));
    ext->Release();
    EXPECT_EQ(3, g_destroyed);
}

} // namespace
