// Attribute store surface and PROPVARIANT handling.
#include <platform/mf.h>

#include <gtest/gtest.h>

#include <cwchar>

namespace
{

// The three keys differ in their first field alone, so a lookup that skipped it would mix them up.
DEFINE_GUID(KEY_A, 0x1, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xa, 0xb);
DEFINE_GUID(KEY_B, 0x2, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xa, 0xb);
DEFINE_GUID(KEY_C, 0x3, 0x2, 0x3, 0x4, 0x5, 0x6, 0x7, 0x8, 0x9, 0xa, 0xb);

// A minimal object to hold in an attribute and count references on.
class CountedObject final : public IUnknown
{
  public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override
    {
        // Only IUnknown is answered. A refused request still clears the output pointer, as COM
        // requires, and takes no reference.
        if (riid == IID_IUnknown)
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
    STDMETHODIMP_(ULONG) Release() override
    {
        // Nothing is deleted at zero: the object lives on the test's stack, and its count must
        // stay readable after a release.
        return --refs;
    }
    // Starts at 1 for the test's own reference. It is a plain integer, so the object is for use on
    // one thread only.
    ULONG refs = 1;
};

class AttributesTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        // The 4 is an initial size and not a limit; stores made with 0 elsewhere in these tests
        // take several items too.
        ASSERT_EQ(S_OK, MFCreateAttributes(&attrs, 4));
    }
    ComPtr<IMFAttributes> attrs;
};

// Each value is read back with the getter of its own type. KEY_A is set twice with different
// types, to show that a set replaces both the value and the type under a key.
TEST_F(AttributesTest, TypedValuesRoundTrip)
{
    ASSERT_EQ(S_OK, attrs->SetUINT32(KEY_A, 7));
    UINT32 u32 = 0;
    EXPECT_EQ(S_OK, attrs->GetUINT32(KEY_A, &u32));
    EXPECT_EQ(7u, u32);

    ASSERT_EQ(S_OK, attrs->SetUINT64(KEY_A, 0x123456789ull)); // replaces, keeps one item
    UINT64 u64 = 0;
    EXPECT_EQ(S_OK, attrs->GetUINT64(KEY_A, &u64));
    EXPECT_EQ(0x123456789ull, u64);
    UINT32 count = 0;
    EXPECT_EQ(S_OK, attrs->GetCount(&count));
    EXPECT_EQ(1u, count);

    ASSERT_EQ(S_OK, attrs->SetDouble(KEY_B, 2.5));
    double d = 0;
    EXPECT_EQ(S_OK, attrs->GetDouble(KEY_B, &d));
    EXPECT_EQ(2.5, d);

    ASSERT_EQ(S_OK, attrs->SetGUID(KEY_C, MFVideoFormat_NV12));
    GUID g{};
    EXPECT_EQ(S_OK, attrs->GetGUID(KEY_C, &g));
    EXPECT_EQ(MFVideoFormat_NV12, g);

    MF_ATTRIBUTE_TYPE type{};
    EXPECT_EQ(S_OK, attrs->GetItemType(KEY_A, &type));
    // KEY_A was first a UINT32; its type is that of the last set.
    EXPECT_EQ(MF_ATTRIBUTE_UINT64, type);
    EXPECT_EQ(S_OK, attrs->GetItemType(KEY_C, &type));
    EXPECT_EQ(MF_ATTRIBUTE_GUID, type);
}

// Separates the two ways a read can fail: no item under the key, or an item of another type.
TEST_F(AttributesTest, MissingAndMistypedItemsFail)
{
    UINT32 u32 = 0;
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, attrs->GetUINT32(KEY_A, &u32));
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, attrs->GetItem(KEY_A, nullptr));
    ASSERT_EQ(S_OK, attrs->SetUINT32(KEY_A, 1));
    EXPECT_EQ(S_OK, attrs->GetItem(KEY_A, nullptr)); // presence test
    UINT64 u64 = 0;
    // The stored 1 would fit in 64 bits, but the store does not convert between integer types.
    EXPECT_EQ(MF_E_INVALIDTYPE, attrs->GetUINT64(KEY_A, &u64));
    GUID g{};
    EXPECT_EQ(MF_E_INVALIDTYPE, attrs->GetGUID(KEY_A, &g));
    UINT32 length = 0;
    EXPECT_EQ(MF_E_INVALIDTYPE, attrs->GetStringLength(KEY_A, &length));

    PROPVARIANT bad;
    PropVariantInit(&bad);
    // VT_I4 is not one of the types an attribute can hold. The refused set must leave nothing
    // behind, which the lookup of KEY_B after it confirms.
    bad.vt = VT_I4;
    EXPECT_EQ(MF_E_INVALIDTYPE, attrs->SetItem(KEY_B, bad));
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, attrs->GetItem(KEY_B, nullptr));
}

TEST_F(AttributesTest, StringsAndBlobs)
{
    ASSERT_EQ(S_OK, attrs->SetString(KEY_A, L"SampleMultiPinMft"));
    UINT32 length = 0;
    EXPECT_EQ(S_OK, attrs->GetStringLength(KEY_A, &length));
    // The length counts characters without the terminating null: 17 here, so the smallest buffer
    // that GetString accepts is 18.
    EXPECT_EQ(17u, length);

    WCHAR small[4];
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), attrs->GetString(KEY_A, small, 4, &length));
    WCHAR exact[18];
    EXPECT_EQ(S_OK, attrs->GetString(KEY_A, exact, 18, &length));
    EXPECT_STREQ(L"SampleMultiPinMft", exact);

    LPWSTR allocated = nullptr;
    EXPECT_EQ(S_OK, attrs->GetAllocatedString(KEY_A, &allocated, &length));
    EXPECT_STREQ(L"SampleMultiPinMft", allocated);
    // The store hands out a copy that the caller owns and must free with CoTaskMemFree; the blob
    // further down follows the same rule.
    CoTaskMemFree(allocated);

    const UINT8 bytes[5] = {1, 2, 3, 4, 5};
    ASSERT_EQ(S_OK, attrs->SetBlob(KEY_B, bytes, sizeof(bytes)));
    UINT32 size = 0;
    EXPECT_EQ(S_OK, attrs->GetBlobSize(KEY_B, &size));
    EXPECT_EQ(5u, size);
    UINT8 out[5] = {};
    // One byte short of the 5 stored is refused.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER), attrs->GetBlob(KEY_B, out, 4, &size));
    EXPECT_EQ(S_OK, attrs->GetBlob(KEY_B, out, 5, &size));
    EXPECT_EQ(0, memcmp(bytes, out, 5));
    UINT8 *blob = nullptr;
    EXPECT_EQ(S_OK, attrs->GetAllocatedBlob(KEY_B, &blob, &size));
    EXPECT_EQ(0, memcmp(bytes, blob, 5));
    CoTaskMemFree(blob);

    MF_ATTRIBUTE_TYPE type{};
    EXPECT_EQ(S_OK, attrs->GetItemType(KEY_B, &type));
    EXPECT_EQ(MF_ATTRIBUTE_BLOB, type);
}

// Follows the object's count through each owner: 1 for the test, 2 once attrs holds it, 3 while
// the copied store holds it as well, and back to 1 when both have let go.
TEST_F(AttributesTest, UnknownHoldsOneReference)
{
    CountedObject object;
    ASSERT_EQ(S_OK, attrs->SetUnknown(KEY_A, &object));
    EXPECT_EQ(2u, object.refs);
    IUnknown *out = nullptr;
    EXPECT_EQ(S_OK, attrs->GetUnknown(KEY_A, IID_IUnknown, reinterpret_cast<void **>(&out)));
    EXPECT_EQ(&object, out);
    // GetUnknown added a reference for the caller. Without this release the count after the copy
    // would be 4, not 3.
    out->Release();
    ComPtr<IMFAttributes> copy;
    ASSERT_EQ(S_OK, MFCreateAttributes(&copy, 0));
    EXPECT_EQ(S_OK, attrs->CopyAllItems(copy.Get()));
    EXPECT_EQ(3u, object.refs);
    copy.Reset();
    // The item has to go before the test body ends: attrs belongs to the fixture and outlives the
    // local object, so it would otherwise release an object that no longer exists.
    EXPECT_EQ(S_OK, attrs->DeleteItem(KEY_A));
    EXPECT_EQ(1u, object.refs);
}

TEST_F(AttributesTest, IndexOrderDeleteAndCopy)
{
    // The keys go in as B, A, C, so finding KEY_A at index 1 shows that the index follows
    // insertion order and not key order.
    attrs->SetUINT32(KEY_B, 2);
    attrs->SetUINT32(KEY_A, 1);
    attrs->SetUINT32(KEY_C, 3);
    GUID key{};
    PROPVARIANT value;
    PropVariantInit(&value);
    ASSERT_EQ(S_OK, attrs->GetItemByIndex(1, &key, &value));
    EXPECT_EQ(KEY_A, key);
    EXPECT_EQ(VT_UI4, value.vt);
    EXPECT_EQ(1u, value.ulVal);
    PropVariantClear(&value);
    // Three items give the indexes 0 to 2, so 3 is the first one out of range.
    EXPECT_EQ(E_INVALIDARG, attrs->GetItemByIndex(3, &key, nullptr));

    ComPtr<IMFAttributes> dest;
    ASSERT_EQ(S_OK, MFCreateAttributes(&dest, 0));
    dest->SetUINT32(GUID_NULL, 9); // replaced by the copy
    ASSERT_EQ(S_OK, attrs->CopyAllItems(dest.Get()));
    UINT32 count = 0;
    dest->GetCount(&count);
    // Three and not four: the item that dest held before the copy is gone, since CopyAllItems
    // replaces the contents and does not merge them.
    EXPECT_EQ(3u, count);
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, dest->GetItem(GUID_NULL, nullptr));

    EXPECT_EQ(S_OK, attrs->DeleteItem(KEY_A));
    EXPECT_EQ(S_OK, attrs->DeleteItem(KEY_A)); // absent: nothing to do
    attrs->GetCount(&count);
    EXPECT_EQ(2u, count);
    EXPECT_EQ(S_OK, attrs->DeleteAllItems());
    attrs->GetCount(&count);
    EXPECT_EQ(0u, count);
}

TEST_F(AttributesTest, CompareItemAndMatchTypes)
{
    attrs->SetUINT32(KEY_A, 1);
    attrs->SetString(KEY_B, L"x");
    PROPVARIANT value;
    PropVariantInit(&value);
    value.vt = VT_UI4;
    value.ulVal = 1;
    BOOL same = FALSE;
    EXPECT_EQ(S_OK, attrs->CompareItem(KEY_A, value, &same));
    EXPECT_TRUE(same);
    value.ulVal = 2;
    EXPECT_EQ(S_OK, attrs->CompareItem(KEY_A, value, &same));
    EXPECT_FALSE(same);
    // A key that is not in the store is a plain mismatch: the call succeeds and reports FALSE,
    // instead of MF_E_ATTRIBUTENOTFOUND.
    EXPECT_EQ(S_OK, attrs->CompareItem(KEY_C, value, &same));
    EXPECT_FALSE(same);

    ComPtr<IMFAttributes> theirs; // a superset with one conflicting-free extra item
    MFCreateAttributes(&theirs, 0);
    theirs->SetUINT32(KEY_A, 1);
    theirs->SetString(KEY_B, L"x");
    theirs->SetUINT32(KEY_C, 5);

    // Ours has A and B, theirs has A, B and C with equal values for the shared keys. OUR_ITEMS and
    // INTERSECTION look at A and B alone and match. THEIR_ITEMS and ALL_ITEMS fail on C, which
    // ours lacks. SMALLER compares the items of the store with fewer of them, ours with 2 against
    // 3, and so matches.
    struct Case
    {
        MF_ATTRIBUTES_MATCH_TYPE type;
        BOOL expected;
    } cases[] = {
        {MF_ATTRIBUTES_MATCH_OUR_ITEMS, TRUE},  {MF_ATTRIBUTES_MATCH_THEIR_ITEMS, FALSE},
        {MF_ATTRIBUTES_MATCH_ALL_ITEMS, FALSE}, {MF_ATTRIBUTES_MATCH_INTERSECTION, TRUE},
        {MF_ATTRIBUTES_MATCH_SMALLER, TRUE},
    };
    for (const auto &c : cases)
    {
        // Starts as the opposite of the expected answer, so a Compare that leaves the result
        // unwritten fails the check.
        BOOL result = !c.expected;
        EXPECT_EQ(S_OK, attrs->Compare(theirs.Get(), c.type, &result)) << c.type;
        EXPECT_EQ(c.expected, result) << c.type;
    }

    theirs->SetUINT32(KEY_A, 2); // now a conflict on a shared key
    BOOL result = TRUE;
    // A is 1 in ours and 2 in theirs, and one differing shared key is enough to fail the
    // intersection.
    attrs->Compare(theirs.Get(), MF_ATTRIBUTES_MATCH_INTERSECTION, &result);
    EXPECT_FALSE(result);
}

// If the store's own calls took a lock that the same thread cannot take twice, the set below would
// hang.
TEST_F(AttributesTest, LockStoreNestsOnOneThread)
{
    ASSERT_EQ(S_OK, attrs->LockStore());
    EXPECT_EQ(S_OK, attrs->SetUINT32(KEY_A, 1)); // the holder may still use the store
    EXPECT_EQ(S_OK, attrs->UnlockStore());
}

TEST(PropVariant, CopyIsDeepAndClearResets)
{
    PROPVARIANT source;
    PropVariantInit(&source);
    source.vt = VT_LPWSTR;
    // Four characters hold "abc" and its null. The memory must come from CoTaskMemAlloc, because
    // PropVariantClear frees a VT_LPWSTR with CoTaskMemFree.
    source.pwszVal = static_cast<LPWSTR>(CoTaskMemAlloc(4 * sizeof(WCHAR)));
    wcscpy(source.pwszVal, L"abc");
    PROPVARIANT copy;
    // The destination is deliberately left uninitialized: the copy overwrites it without clearing
    // it first, so a destination that already owned memory would leak it.
    ASSERT_EQ(S_OK, PropVariantCopy(&copy, &source));
    EXPECT_NE(source.pwszVal, copy.pwszVal);
    EXPECT_EQ(0, PropVariantCompare(source, copy));
    PropVariantClear(&source);
    EXPECT_EQ(VT_EMPTY, source.vt);
    // Still readable after the source was cleared, which a shared string would not be.
    EXPECT_STREQ(L"abc", copy.pwszVal);
    PropVariantClear(&copy);
}

TEST(AttributeHelpers, SizeAndRatioPacking)
{
    ComPtr<IMFAttributes> attrs;
    MFCreateAttributes(&attrs, 0);
    ASSERT_EQ(S_OK, MFSetAttributeSize(attrs.Get(), MF_MT_FRAME_SIZE, 1280, 720));
    UINT64 packed = 0;
    attrs->GetUINT64(MF_MT_FRAME_SIZE, &packed);
    // The width takes the high 32 bits and the height the low 32; a ratio is packed the same way,
    // numerator first.
    EXPECT_EQ((1280ull << 32) | 720, packed);
    UINT32 w = 0, h = 0;
    EXPECT_EQ(S_OK, MFGetAttributeSize(attrs.Get(), MF_MT_FRAME_SIZE, &w, &h));
    EXPECT_EQ(1280u, w);
    EXPECT_EQ(720u, h);
    ASSERT_EQ(S_OK, MFSetAttributeRatio(attrs.Get(), MF_MT_FRAME_RATE, 30000, 1001));
    UINT32 n = 0, d = 0;
    EXPECT_EQ(S_OK, MFGetAttributeRatio(attrs.Get(), MF_MT_FRAME_RATE, &n, &d));
    EXPECT_EQ(30000u, n);
    EXPECT_EQ(1001u, d);
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, MFGetAttributeSize(attrs.Get(), MF_MT_PIXEL_ASPECT_RATIO, &w, &h));
    // The key was never set, so the caller's default of 42 comes back.
    EXPECT_EQ(42u, MFGetAttributeUINT32(attrs.Get(), MF_MT_SAMPLE_SIZE, 42));
}

TEST(AttributeRefCount, AddRefReleaseReturnExactCounts)
{
    // A raw pointer, because a ComPtr would add and drop references of its own and the test needs
    // the exact counts.
    IMFAttributes *attrs = nullptr;
    ASSERT_EQ(S_OK, MFCreateAttributes(&attrs, 0));
    EXPECT_EQ(2u, attrs->AddRef());
    EXPECT_EQ(1u, attrs->Release());
    IMFAttributes *again = nullptr;
    EXPECT_EQ(S_OK, attrs->QueryInterface(IID_IMFAttributes, reinterpret_cast<void **>(&again)));
    EXPECT_EQ(attrs, again);
    // QueryInterface raised the count to 2, so this release brings it back to 1.
    EXPECT_EQ(1u, again->Release());
    IMFMediaType *notAType = nullptr;
    EXPECT_EQ(E_NOINTERFACE, attrs->QueryInterface(IID_IMFMediaType, reinterpret_cast<void **>(&notAType)));
    EXPECT_EQ(nullptr, notAType);
    // Reaching 0 here also shows that the failed query for IMFMediaType kept no reference.
    EXPECT_EQ(0u, attrs->Release());
}

} // namespace
