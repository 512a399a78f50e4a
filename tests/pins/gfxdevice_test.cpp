#include "pins/gfxdevice.h"

#include <platform/cfgmgr.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

class GfxDeviceTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        OrvexDeviceReset();
        CGfxDevice::BindPlatformRecord(m_record);
    }
    void TearDown() override
    {
        CGfxDevice::BindPlatformRecord(nullptr);
        OrvexDeviceReset();
        OrvexRegReset();
    }
    void SetKind(UINT32 kind)
    {
        std::memcpy(m_record + 4, &kind, 4);
    }
    void SetState(UINT32 state)
    {
        std::memcpy(m_record + 88, &state, 4);
    }
    void AddAdapters(const std::vector<std::wstring> &ids)
    {
        for (const std::wstring &id : ids)
            ASSERT_EQ(ERROR_SUCCESS, OrvexDeviceAdd(id.c_str(), ORVEX_GUID_DEVCLASS_DISPLAY));
    }
    alignas(4) BYTE m_record[92] = {};
};

DXGI_ADAPTER_DESC DescOf(IDXGIAdapter *adapter)
{
    DXGI_ADAPTER_DESC desc{};
    adapter->GetDesc(&desc);
    return desc;
}

} // namespace

TEST(GfxDeviceIdsTest, TheSupportedSetHoldsItsIds)
{
    size_t count = 0;
    for (UINT32 id = 0; id < 0x10000; ++id)
        count += IsSupportedGfxDeviceId(id) ? 1 : 0;
    EXPECT_EQ(kSupportedGfxDeviceIdCount, count);
    EXPECT_TRUE(IsSupportedGfxDeviceId(0x0001));
    EXPECT_FALSE(IsSupportedGfxDeviceId(0x0000));
    EXPECT_FALSE(IsSupportedGfxDeviceId(0x9999));
}

// Adapters are tried in order; the vendor's first qualifying one wins; the kinds 15-17 test the device id.
TEST_F(GfxDeviceTest, AdapterChoiceByVendorAndId)
{
    struct Case
    {
        const char *name;
        std::vector<std::wstring> adapters;
        UINT32 kind;
        INT32 result;
        UINT32 device; // of the chosen adapter
    };
    const Case cases[] = {
        {"second of two is the vendor's", {L"PCI\\VEN_1234&DEV_0001\\0", L"PCI\\VEN_7E3D&DEV_0002\\0"}, 0, 1, 2},
        {"any id outside kinds 15-17", {L"PCI\\VEN_7E3D&DEV_9999\\0"}, 3, 1, 0x9999},
        {"kind 16 skips an unsupported id",
         {L"PCI\\VEN_7E3D&DEV_9999\\0", L"PCI\\VEN_7E3D&DEV_1A41\\1"},
         16,
         1,
         0x1A41},
        {"kind 17 and no supported id", {L"PCI\\VEN_7E3D&DEV_9999\\0"}, 17, 0, 0},
        {"no adapters", {}, 0, 0, 0},
    };
    for (const Case &c : cases)
    {
        OrvexRegReset();
        OrvexDeviceReset();
        AddAdapters(c.adapters);
        SetKind(c.kind);
        IDXGIFactory *factory = nullptr;
        IDXGIAdapter *adapter = nullptr;
        EXPECT_EQ(c.result, CGfxDevice::CreateDxgiFactory(&factory, &adapter)) << c.name;
        if (c.result == 1)
        {
            ASSERT_NE(nullptr, adapter) << c.name;
            EXPECT_EQ(c.device, DescOf(adapter).DeviceId) << c.name;
            EXPECT_NE(nullptr, factory) << c.name;
            adapter->Release();
            // A later pick reuses the factory in the holder.
            IDXGIFactory *kept = factory;
            EXPECT_EQ(1, CGfxDevice::CreateDxgiFactory(&factory, &adapter)) << c.name;
            EXPECT_EQ(kept, factory) << c.name;
            adapter->Release();
            factory->Release();
        }
        else
        {
            EXPECT_EQ(nullptr, adapter) << c.name;
            EXPECT_EQ(nullptr, factory) << c.name;
        }
    }
}

TEST_F(GfxDeviceTest, AFailedPickReleasesAFactoryItWasGiven)
{
    SetKind(16);
    AddAdapters({L"PCI\\VEN_1234&DEV_0001\\0"});
    IDXGIFactory *factory = nullptr;
    ASSERT_EQ(S_OK, CreateDXGIFactory(IID_IDXGIFactory, reinterpret_cast<void **>(&factory)));
    IDXGIAdapter *adapter = nullptr;
    EXPECT_EQ(0, CGfxDevice::CreateDxgiFactory(&factory, &adapter));
    EXPECT_EQ(nullptr, factory);
}

// The qualification writes state 0, 1 or 2 once it read an adapter description; a null device changes nothing.
TEST_F(GfxDeviceTest, QualificationOfADevicesAdapter)
{
    struct Case
    {
        const wchar_t *adapter;
        UINT32 kind;
        bool supported;
        UINT32 state;
    };
    const Case cases[] = {
        {L"PCI\\VEN_7E3D&DEV_0001\\0", 16, true, 1},
        {L"PCI\\VEN_7E3D&DEV_9999\\0", 16, false, 0},
        {L"PCI\\VEN_7E3D&DEV_9999\\0", 2, true, 1},
        {L"PCI\\VEN_1234&DEV_0001\\0", 0, false, 2},
    };
    for (const Case &c : cases)
    {
        OrvexRegReset();
        OrvexDeviceReset();
        AddAdapters({c.adapter});
        SetKind(c.kind);
        SetState(7);
        IDXGIFactory1 *factory = nullptr;
        ASSERT_EQ(S_OK, CreateDXGIFactory1(IID_IDXGIFactory1, reinterpret_cast<void **>(&factory)));
        IDXGIAdapter *adapter = nullptr;
        ASSERT_EQ(S_OK, factory->EnumAdapters(0, &adapter));
        ID3D11Device *device = nullptr;
        ASSERT_EQ(S_OK, D3D11CreateDevice(adapter, D3D_DRIVER_TYPE_UNKNOWN, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                          &device, nullptr, nullptr));
        EXPECT_EQ(c.supported, CGfxDevice::IsDeviceSupported(device));
        EXPECT_EQ(c.state, CGfxDevice::GetQualificationState());
        device->Release();
        adapter->Release();
        factory->Release();
    }
    SetState(7);
    EXPECT_FALSE(CGfxDevice::IsDeviceSupported(nullptr));
    EXPECT_EQ(7u, CGfxDevice::GetQualificationState());
}
