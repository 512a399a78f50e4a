// Process-local transform registration and enumeration.
#include <platform/mf.h>

#include <gtest/gtest.h>

namespace
{

// A factory whose objects are plain attribute stores, enough to see activation happen.
class StoreFactory final : public IClassFactory
{
  public:
    // A successful query adds a reference for the caller; an unknown interface nulls *ppv and
    // leaves the count alone.
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        if (riid == IID_IUnknown || riid == IID_IClassFactory)
        {
            *ppv = this;
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++refs;
    }
    // Nothing is deleted at zero, because the factory lives on the test's stack. The count starts
    // at 1 for the test itself and serves to show who still holds the factory.
    STDMETHODIMP_(ULONG) Release() override
    {
        return --refs;
    }
    STDMETHODIMP CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override
    {
        if (outer != nullptr)
            return CLASS_E_NOAGGREGATION;
        // Counted after the aggregation check, so a refused call does not show up in created.
        created++;
        ComPtr<IMFAttributes> store;
        HRESULT hr = MFCreateAttributes(&store, 0);
        // The caller's reference comes from QueryInterface; the local one goes when store leaves
        // scope.
        return SUCCEEDED(hr) ? store->QueryInterface(riid, ppv) : hr;
    }
    STDMETHODIMP LockServer(BOOL) override
    {
        return S_OK;
    }
    ULONG refs = 1;
    int created = 0;
};

TEST(TransformEnum, FindsRegisteredTransformsByKindAndTypes)
{
    StoreFactory encoder;
    const MFT_REGISTER_TYPE_INFO input = {MFMediaType_Video, MFVideoFormat_NV12};
    const MFT_REGISTER_TYPE_INFO output = {MFMediaType_Video, MFVideoFormat_HEVC};
    ASSERT_EQ(S_OK, MFTRegisterLocal(&encoder, MFT_CATEGORY_VIDEO_ENCODER, L"Encoder",
                                     MFT_ENUM_FLAG_HARDWARE | MFT_ENUM_FLAG_ASYNCMFT, 1, &input, 1, &output));

    // The flags are those of MFTEnumEx: 4 | 2 is hardware plus asynchronous, as registered above,
    // and 1 is synchronous. Each case after the first changes one thing, so a wrong match points
    // at one filter.
    struct Case
    {
        const char *name;
        GUID category;
        UINT32 flags;
        MFT_REGISTER_TYPE_INFO out;
        UINT32 expected;
    } cases[] = {
        {"hardware async", MFT_CATEGORY_VIDEO_ENCODER, 4 | 2, output, 1},
        {"software only", MFT_CATEGORY_VIDEO_ENCODER, 1, output, 0},
        {"other output", MFT_CATEGORY_VIDEO_ENCODER, 4 | 2, {MFMediaType_Video, MFVideoFormat_H264}, 0},
        {"other category", MFT_CATEGORY_VIDEO_DECODER, 4 | 2, output, 0},
    };
    for (const auto &c : cases)
    {
        IMFActivate **activates = nullptr;
        // Starts at a value no case expects, so a call that left count unwritten would fail even
        // where 0 is expected.
        UINT32 count = 99;
        ASSERT_EQ(S_OK, MFTEnumEx(c.category, c.flags, &input, &c.out, &activates, &count)) << c.name;
        EXPECT_EQ(c.expected, count) << c.name;
        for (UINT32 i = 0; i < count; i++)
        {
            ComPtr<IMFAttributes> object;
            EXPECT_EQ(S_OK, activates[i]->ActivateObject(IID_IMFAttributes, reinterpret_cast<void **>(object.GetAddressOf())));
            EXPECT_EQ(S_OK, activates[i]->ShutdownObject());
            // The caller owns both the references in the array and the array itself, so each entry
            // is released before the memory is freed.
            activates[i]->Release();
        }
        CoTaskMemFree(activates);
    }
    // Just the first case matches, and its single activation is the one creation; enumerating
    // alone creates no object.
    EXPECT_EQ(1, encoder.created);
    EXPECT_EQ(S_OK, MFTUnregisterLocal(&encoder));
    EXPECT_EQ(MF_E_NOT_FOUND, MFTUnregisterLocal(&encoder));
    // Back to the test's own reference, so neither the registration nor the activation objects
    // still hold the factory.
    EXPECT_EQ(1u, encoder.refs);
}

} // namespace
