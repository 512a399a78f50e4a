#include <platform/com.h>
#include <platform/types.h>

#include <gtest/gtest.h>

namespace
{
DEFINE_GUID(kSample, 0xCA3E7AB9, 0xB4C3, 0x4AE6, 0x82, 0x51, 0x57, 0x9E, 0xF9, 0x33, 0x89, 0x0F);

TEST(Guid, StringFromGuidIsBracedAndRoundTrips)
{
    WCHAR text[39];
    ASSERT_EQ(StringFromGUID2(kSample, text, 39), 39);
    EXPECT_STREQ(text, L"{CA3E7AB9-B4C3-4AE6-8251-579EF933890F}");
    EXPECT_EQ(StringFromGUID2(kSample, text, 38), 0);

    GUID parsed{};
    ASSERT_EQ(CLSIDFromString(text, &parsed), S_OK);
    EXPECT_EQ(parsed, kSample);
}

TEST(Guid, MalformedTextIsRefused)
{
    GUID g{};
    for (const wchar_t* bad : {L"", L"CA3E7AB9-B4C3-4AE6-8251-579EF933890F", L"{CA3E7AB9-B4C3-4AE6-8251-579EF933890}",
                               L"{CA3E7AB9-B4C3-4AE6-8251-579EF933890FX}", L"{CA3E7AB9+B4C3-4AE6-8251-579EF933890F}"})
        EXPECT_EQ(CLSIDFromString(bad, &g), E_INVALIDARG) << bad;
}

TEST(Hresult, Win32Mapping)
{
    EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_MORE_DATA)), 0x800700EAu);
    EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED)), 0x80070032u);
    EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED)), 0x8007048Fu);
    EXPECT_EQ(static_cast<uint32_t>(HRESULT_FROM_WIN32(ERROR_DEVICE_REMOVED)), 0x80070651u);
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
    EXPECT_TRUE(FAILED(E_FAIL));
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
}

struct CountedObject : IUnknown
{
    ULONG refs = 1;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) override
    {
        if (ppv == nullptr)
            return E_POINTER;
        if (riid != IID_IUnknown)
            return E_NOINTERFACE;
        *ppv = this;
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override
    {
        return ++refs;
    }
    ULONG STDMETHODCALLTYPE Release() override
    {
        return --refs;
    }
};

TEST(ComPtr, HoldsExactlyOneReference)
{
    CountedObject obj;
    {
        ComPtr<IUnknown> a(&obj);
        EXPECT_EQ(obj.refs, 2u);
        ComPtr<IUnknown> b = a;
        EXPECT_EQ(obj.refs, 3u);
        ComPtr<IUnknown> c;
        ASSERT_EQ(a.As(&c), S_OK);
        EXPECT_EQ(obj.refs, 4u);
        ComPtr<IUnknown> d = std::move(b);
        EXPECT_EQ(obj.refs, 4u);
        EXPECT_EQ(d.Reset(), 3u);
    }
    EXPECT_EQ(obj.refs, 1u);
    EXPECT_EQ(__uuidof(IClassFactory), IID_IClassFactory);
}

TEST(ComPtr, QueryThroughIidPpvArgs)
{
    CountedObject obj;
    IUnknown* raw = nullptr;
    ASSERT_EQ(obj.QueryInterface(IID_PPV_ARGS(&raw)), S_OK);
    EXPECT_EQ(raw, &obj);
    ComPtr<IUnknown> held;
    ASSERT_EQ(obj.QueryInterface(IID_PPV_ARGS(held.ReleaseAndGetAddressOf())), S_OK);
    EXPECT_EQ(obj.refs, 3u);
    raw->Release();
}

TEST(ComPtr, MoveAssignmentKeepsTheMovedReference)
{
    CountedObject obj;
    ComPtr<IUnknown> target;
    {
        ComPtr<IUnknown> source(&obj);
        target = std::move(source);
        EXPECT_EQ(source.Get(), nullptr);
    }
    EXPECT_EQ(target.Get(), &obj);
    EXPECT_EQ(obj.refs, 2u);
    target = std::move(target);
    EXPECT_EQ(target.Get(), &obj);
    target = nullptr;
    EXPECT_EQ(obj.refs, 1u);
}
} // namespace
