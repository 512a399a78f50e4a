// The fault registry and the stand-in's sites that consult it.
#include <platform/crt.h>
#include <platform/d3d11.h>
#include <platform/dxgi.h>
#include <platform/fault_injection.h>
#include <platform/files.h>
#include <platform/mf.h>
#include <platform/sysinfo.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Flips every bit of each byte, so no byte can equal its original: '5' (0x35) becomes 0xCA. Takes
// its argument by value and changes that copy.
std::string Inverted(std::string bytes)
{
    for (char &c : bytes)
        c = static_cast<char>(~c);
    return bytes;
}

// The fault registry is shared by the whole process, so it is cleared before and after each test;
// an arming left behind would make later, unrelated calls fail.
class FaultTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        OrvexFaultClear();
    }
    void TearDown() override
    {
        OrvexFaultClear();
    }
    // Which of `events` events of the kind fail, as a string of 0 and 1.
    static std::string Pattern(ORVEX_FAULT_KIND kind, int events, const char *detail = nullptr)
    {
        // Each OrvexFaultHit call is itself an event and moves the counter on, so a pattern begins
        // at event one only right after the kind was armed.
        std::string pattern;
        for (int i = 0; i < events; ++i)
            pattern += OrvexFaultHit(kind, detail) ? '1' : '0';
        return pattern;
    }
};
} // namespace

TEST_F(FaultTest, DisarmedKindsNeverFailAndCountNothing)
{
    EXPECT_EQ(Pattern(ORVEX_FAULT_ALLOC, 5), "00000");
    // Events are counted only while their kind is armed, so the five hits above leave the counter
    // at zero.
    EXPECT_EQ(OrvexFaultEvents(ORVEX_FAULT_ALLOC), 0u);
    EXPECT_FALSE(OrvexFaultActive(ORVEX_FAULT_DEVICE_REMOVED));
}

TEST_F(FaultTest, TheArmedEventAndItsCountFail)
{
    // at is the number of the first failing event, counted from one, and count is how many fail in
    // a row: {3, 2} fails events 3 and 4, which gives 0011000.
    const struct
    {
        ULONG at, count;
        const char *pattern;
    } cases[] = {
        {1, 1, "1000000"}, {3, 1, "0010000"}, {3, 2, "0011000"},
        {7, 1, "0000001"}, {8, 1, "0000000"}, // one past the last event
        {2, 0, "0111111"},                    // count 0: every event from then on
    };
    for (const auto &c : cases)
    {
        // Arming again restarts the event counter. That is why seven events are counted after
        // every case, not 14 after the second.
        ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_FRAME_DROP, c.at, c.count, nullptr), S_OK);
        EXPECT_EQ(Pattern(ORVEX_FAULT_FRAME_DROP, 7), c.pattern) << c.at << " x" << c.count;
        EXPECT_EQ(OrvexFaultEvents(ORVEX_FAULT_FRAME_DROP), 7u);
    }
    // Only the kind armed fails.
    EXPECT_EQ(Pattern(ORVEX_FAULT_FRAME_LATE, 3), "000");
}

TEST_F(FaultTest, ArmingRejectsAnUnknownKindAndEventZero)
{
    EXPECT_EQ(OrvexFaultArm(ORVEX_FAULT_ALLOC, 0, 1, nullptr), E_INVALIDARG);
    // ORVEX_FAULT_KINDS is one past the last kind, so it and -1 test both ends of the valid range.
    EXPECT_EQ(OrvexFaultArm(ORVEX_FAULT_KINDS, 1, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(OrvexFaultArm(static_cast<ORVEX_FAULT_KIND>(-1), 1, 1, nullptr), E_INVALIDARG);
    EXPECT_EQ(Pattern(ORVEX_FAULT_ALLOC, 2), "00");
}

TEST_F(FaultTest, TextArmsKindEventCountAndDetail)
{
    // The text reads kind@event, then optionally x and a count, which is one if left out. So
    // frame-drop@2x3 fails events 2, 3 and 4, and alloc@1x0 fails from the first event without
    // end. Text that breaks the form, such as a missing number or trailing characters, is rejected
    // and arms nothing.
    const struct
    {
        const char *text;
        HRESULT hr;
        ORVEX_FAULT_KIND kind;
        const char *pattern;
    } cases[] = {
        {"psys-error@10", S_OK, ORVEX_FAULT_PSYS_ERROR, "000000000100"},
        {"frame-drop@2x3", S_OK, ORVEX_FAULT_FRAME_DROP, "011100000000"},
        {"alloc@1x0", S_OK, ORVEX_FAULT_ALLOC, "111111111111"},
        // A removed device stays removed.
        {"device-removed@11", S_OK, ORVEX_FAULT_DEVICE_REMOVED, "000000000011"},
        {"file-truncated@1", S_OK, ORVEX_FAULT_FILE_TRUNCATED, "100000000000"},
        {"psys-error@0", E_INVALIDARG, ORVEX_FAULT_PSYS_ERROR, "000000000000"},
        {"psys-error", E_INVALIDARG, ORVEX_FAULT_PSYS_ERROR, "000000000000"},
        {"psys-error@", E_INVALIDARG, ORVEX_FAULT_PSYS_ERROR, "000000000000"},
        {"psys-error@-1", E_INVALIDARG, ORVEX_FAULT_PSYS_ERROR, "000000000000"},
        {"psys-error@1x", E_INVALIDARG, ORVEX_FAULT_PSYS_ERROR, "000000000000"},
        {"psys-error@1234567890", E_INVALIDARG, ORVEX_FAULT_PSYS_ERROR, "000000000000"},
        {"no-such-fault@1", E_INVALIDARG, ORVEX_FAULT_ALLOC, "000000000000"},
    };
    for (const auto &c : cases)
    {
        // Without this, alloc@1x0 would still be armed when the no-such-fault case reads the alloc
        // pattern and expects only zeros.
        OrvexFaultClear();
        EXPECT_EQ(OrvexFaultArmText(c.text), c.hr) << c.text;
        EXPECT_EQ(Pattern(c.kind, 12), c.pattern) << c.text;
    }
    EXPECT_EQ(OrvexFaultArmText(nullptr), E_INVALIDARG);
}

TEST_F(FaultTest, ADetailCountsOnlyTheEventsThatNameIt)
{
    // The detail after the colon is looked for within the event's own detail, which
    // OrvexFaultHitKs builds as {set GUID}/id. Here /7 matches property 7 of whatever set: ids 6
    // and 8 aren't counted, the first 7 is event one and passes, and the second 7 is event two and
    // fails.
    ASSERT_EQ(OrvexFaultArmText("ks-property@2:/7"), S_OK);
    const GUID set = {0x11223344, 0x5566, 0x7788, {1, 2, 3, 4, 5, 6, 7, 8}};
    EXPECT_FALSE(OrvexFaultHitKs(ORVEX_FAULT_KS_PROPERTY, set, 6));
    EXPECT_FALSE(OrvexFaultHitKs(ORVEX_FAULT_KS_PROPERTY, set, 7));
    EXPECT_FALSE(OrvexFaultHitKs(ORVEX_FAULT_KS_PROPERTY, set, 8));
    EXPECT_TRUE(OrvexFaultHitKs(ORVEX_FAULT_KS_PROPERTY, set, 7));
    EXPECT_EQ(OrvexFaultEvents(ORVEX_FAULT_KS_PROPERTY), 2u);
    // The full form names both set and id. The last eight bytes of the GUID are written as
    // 0102-030405060708.
    ASSERT_EQ(OrvexFaultArmText("ks-method@1:{11223344-5566-7788-0102-030405060708}/3"), S_OK);
    // An event without a detail can't match an arming that has one, so it isn't counted and the
    // next hit is still event one.
    EXPECT_FALSE(OrvexFaultHit(ORVEX_FAULT_KS_METHOD, nullptr));
    EXPECT_TRUE(OrvexFaultHitKs(ORVEX_FAULT_KS_METHOD, set, 3));
}

TEST_F(FaultTest, ABangDetailCountsEveryEventButTheNamedOnes)
{
    // After the exclamation mark comes a comma-separated list of names to leave out, and part of a
    // name is enough: CoTaskMem covers both CoTaskMemAlloc and CoTaskMemRealloc. _aligned_malloc
    // is event one, the three excluded hits aren't counted, and MFCreateSample is event two and
    // fails.
    ASSERT_EQ(OrvexFaultArmText("alloc@2:!HeapAlloc,CoTaskMem"), S_OK);
    EXPECT_FALSE(OrvexFaultHit(ORVEX_FAULT_ALLOC, "_aligned_malloc"));
    EXPECT_FALSE(OrvexFaultHit(ORVEX_FAULT_ALLOC, "HeapAlloc"));
    EXPECT_FALSE(OrvexFaultHit(ORVEX_FAULT_ALLOC, "CoTaskMemAlloc"));
    EXPECT_FALSE(OrvexFaultHit(ORVEX_FAULT_ALLOC, "CoTaskMemRealloc"));
    EXPECT_TRUE(OrvexFaultHit(ORVEX_FAULT_ALLOC, "MFCreateSample"));
    EXPECT_EQ(OrvexFaultEvents(ORVEX_FAULT_ALLOC), 2u);
    // An event without a detail names nothing, so it counts; one name alone works too.
    ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_ALLOC, 1, 0, "!_aligned"), S_OK);
    EXPECT_TRUE(OrvexFaultHit(ORVEX_FAULT_ALLOC, nullptr));
    EXPECT_FALSE(OrvexFaultHit(ORVEX_FAULT_ALLOC, "_aligned_malloc"));
    EXPECT_TRUE(OrvexFaultHit(ORVEX_FAULT_ALLOC, "HeapReAlloc"));
    // "!" alone excludes nothing.
    ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_ALLOC, 1, 0, "!"), S_OK);
    EXPECT_TRUE(OrvexFaultHit(ORVEX_FAULT_ALLOC, "HeapAlloc"));
}

// A named event counts only for an arming that names it: the camera's requests under "device-removed@n:request",
// never under a plain "device-removed@n" (which counts its frames).
TEST_F(FaultTest, ANamedEventCountsOnlyWhenTheArmingNamesIt)
{
    // Only the two frame hits are counted here, so the second of them fails. If the request hits
    // counted too, the first frame would already be event two.
    ASSERT_EQ(OrvexFaultArmText("device-removed@2"), S_OK);
    EXPECT_FALSE(OrvexFaultHitNamed(ORVEX_FAULT_DEVICE_REMOVED, "request"));
    EXPECT_FALSE(OrvexFaultHit(ORVEX_FAULT_DEVICE_REMOVED, "frame"));
    EXPECT_FALSE(OrvexFaultHitNamed(ORVEX_FAULT_DEVICE_REMOVED, "request"));
    EXPECT_TRUE(OrvexFaultHit(ORVEX_FAULT_DEVICE_REMOVED, "frame"));
    // Now the roles swap: the frame hit doesn't match the detail, and the second request is the
    // one that fails.
    ASSERT_EQ(OrvexFaultArmText("device-removed@2:request"), S_OK);
    EXPECT_FALSE(OrvexFaultHit(ORVEX_FAULT_DEVICE_REMOVED, "frame"));
    EXPECT_FALSE(OrvexFaultHitNamed(ORVEX_FAULT_DEVICE_REMOVED, "request"));
    EXPECT_TRUE(OrvexFaultHitNamed(ORVEX_FAULT_DEVICE_REMOVED, "request"));
    EXPECT_TRUE(OrvexFaultActive(ORVEX_FAULT_DEVICE_REMOVED));
    // Excluding frame isn't the same as naming request. A named event needs an arming that spells
    // its name out, so this one neither fails nor counts.
    ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_DEVICE_REMOVED, 1, 0, "!frame"), S_OK);
    EXPECT_FALSE(OrvexFaultHitNamed(ORVEX_FAULT_DEVICE_REMOVED, "request"));
    EXPECT_EQ(OrvexFaultEvents(ORVEX_FAULT_DEVICE_REMOVED), 0u);
}

TEST_F(FaultTest, ARemovalStaysActiveUntilCleared)
{
    // Arming alone doesn't make the removal active; the event that fails does. From then on it
    // stays active until OrvexFaultClear, which also resets the number of fired faults.
    ASSERT_EQ(OrvexFaultArmText("d3d-removed@2"), S_OK);
    EXPECT_FALSE(OrvexFaultHit(ORVEX_FAULT_D3D_REMOVED, nullptr));
    EXPECT_FALSE(OrvexFaultActive(ORVEX_FAULT_D3D_REMOVED));
    EXPECT_TRUE(OrvexFaultHit(ORVEX_FAULT_D3D_REMOVED, nullptr));
    EXPECT_TRUE(OrvexFaultActive(ORVEX_FAULT_D3D_REMOVED));
    EXPECT_EQ(OrvexFaultFired(ORVEX_FAULT_D3D_REMOVED), 1u);
    OrvexFaultClear();
    EXPECT_FALSE(OrvexFaultActive(ORVEX_FAULT_D3D_REMOVED));
    EXPECT_EQ(OrvexFaultFired(ORVEX_FAULT_D3D_REMOVED), 0u);
}

TEST_F(FaultTest, TheSeedMakesTheSameSequence)
{
    OrvexFaultSeed(7);
    // Two separate declarators in one statement, so a is certain to be drawn before b; the replay
    // below relies on that order.
    const UINT64 a = OrvexFaultRandom(), b = OrvexFaultRandom();
    OrvexFaultSeed(7);
    EXPECT_EQ(OrvexFaultRandom(), a);
    EXPECT_EQ(OrvexFaultRandom(), b);
    OrvexFaultSeed(8);
    EXPECT_NE(OrvexFaultRandom(), a);
}

TEST_F(FaultTest, NamesRoundTrip)
{
    // Walks the kinds by number, so each value from zero up to ORVEX_FAULT_KINDS must have a name,
    // and no two may share one, or the lookup would return the wrong kind for one of them.
    for (int k = 0; k < ORVEX_FAULT_KINDS; ++k)
    {
        ORVEX_FAULT_KIND kind = ORVEX_FAULT_KINDS;
        ASSERT_NE(OrvexFaultName(static_cast<ORVEX_FAULT_KIND>(k)), nullptr);
        EXPECT_TRUE(OrvexFaultKindFromName(OrvexFaultName(static_cast<ORVEX_FAULT_KIND>(k)), &kind));
        EXPECT_EQ(kind, k);
    }
    EXPECT_EQ(OrvexFaultName(ORVEX_FAULT_KINDS), nullptr);
    ORVEX_FAULT_KIND kind;
    // Names must match exactly; the trailing space is enough to refuse this one.
    EXPECT_FALSE(OrvexFaultKindFromName("alloc ", &kind));
    EXPECT_FALSE(OrvexFaultKindFromName(nullptr, &kind));
}

TEST_F(FaultTest, AllocationSitesFailTheArmedAllocation)
{
    // One failure at the second allocation: the first block is real and has to be freed, the
    // second call returns null.
    ASSERT_EQ(OrvexFaultArmText("alloc@2"), S_OK);
    void *first = CoTaskMemAlloc(16);
    EXPECT_NE(first, nullptr);
    EXPECT_EQ(CoTaskMemAlloc(16), nullptr);
    CoTaskMemFree(first);
    const struct
    {
        // The name is the detail that the creation function reports to the fault registry, so it
        // must match the text used there or the arming would never fire.
        const char *name;
        // Lambdas without captures convert to this plain function pointer. Each releases whatever
        // it was given, so only the result code leaves it.
        HRESULT (*create)();
    } sites[] = {
        {"MFCreateMemoryBuffer",
         [] {
             IMFMediaBuffer *b = nullptr;
             HRESULT hr = MFCreateMemoryBuffer(64, &b);
             if (b != nullptr)
                 b->Release();
             return hr;
         }},
        {"MFCreateAlignedMemoryBuffer",
         [] {
             IMFMediaBuffer *b = nullptr;
             HRESULT hr = MFCreateAlignedMemoryBuffer(64, MF_16_BYTE_ALIGNMENT, &b);
             if (b != nullptr)
                 b->Release();
             return hr;
         }},
        {"MFCreate2DMediaBuffer",
         [] {
             IMFMediaBuffer *b = nullptr;
             HRESULT hr = MFCreate2DMediaBuffer(16, 16, MAKEFOURCC('N', 'V', '1', '2'), FALSE, &b);
             if (b != nullptr)
                 b->Release();
             return hr;
         }},
        {"MFCreateSample",
         [] {
             IMFSample *s = nullptr;
             HRESULT hr = MFCreateSample(&s);
             if (s != nullptr)
                 s->Release();
             return hr;
         }},
    };
    for (const auto &site : sites)
    {
        // Armed for one failure under the site's own name, so other allocations can't use it up.
        // The second call to create succeeds, which shows that the first failed because of the
        // fault and not because of its arguments.
        ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_ALLOC, 1, 1, site.name), S_OK);
        EXPECT_EQ(site.create(), E_OUTOFMEMORY) << site.name;
        EXPECT_EQ(site.create(), S_OK) << site.name;
    }
}

// The heaps the camera libraries allocate from: a failed allocation answers null, a failed reallocation keeps the
// block as it was.
TEST_F(FaultTest, TheHeapsFailTheArmedAllocation)
{
    ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_ALLOC, 1, 1, "HeapAlloc"), S_OK);
    EXPECT_EQ(HeapAlloc(GetProcessHeap(), 0, 32), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    auto *block = static_cast<unsigned char *>(HeapAlloc(GetProcessHeap(), 0, 32));
    ASSERT_NE(block, nullptr);
    // Marks the last byte of the old block, to show that a failed reallocation leaves the contents
    // alone and that a successful one carries them over.
    block[31] = 7;
    ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_ALLOC, 1, 1, "HeapReAlloc"), S_OK);
    // The result isn't assigned to block: on failure the old block is still owned by the caller,
    // and overwriting the pointer with null would lose it.
    EXPECT_EQ(HeapReAlloc(GetProcessHeap(), 0, block, 64), nullptr);
    EXPECT_EQ(block[31], 7);
    block = static_cast<unsigned char *>(HeapReAlloc(GetProcessHeap(), 0, block, 64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[31], 7);
    HeapFree(GetProcessHeap(), 0, block);
    ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_ALLOC, 2, 1, "_aligned_malloc"), S_OK);
    void *first = _aligned_malloc(16, 64);
    EXPECT_NE(first, nullptr);
    // Cleared so that ENOMEM can only come from the call that follows.
    errno = 0;
    EXPECT_EQ(_aligned_malloc(16, 64), nullptr);
    EXPECT_EQ(errno, ENOMEM);
    void *third = _aligned_malloc(16, 64);
    EXPECT_NE(third, nullptr);
    _aligned_free(first);
    _aligned_free(third);
    // Arming also restarts the count of fired faults. The HeapAlloc and HeapReAlloc failures above
    // belonged to earlier armings, so only the _aligned_malloc one is left.
    EXPECT_EQ(OrvexFaultFired(ORVEX_FAULT_ALLOC), 1u);
}

TEST_F(FaultTest, AnEventFailsOnlyWhenTheArmingNamesIt)
{
    // Armed for every allocation, events are not counted: the allocation counts of other armings stay as they were.
    ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_ALLOC, 1, 0, nullptr), S_OK);
    // Although every allocation is set to fail, event creation succeeds, because it takes part
    // only when the arming names it.
    HANDLE plain = CreateEventW(nullptr, FALSE, FALSE, nullptr);
    EXPECT_NE(plain, nullptr);
    EXPECT_EQ(OrvexFaultFired(ORVEX_FAULT_ALLOC), 0u);
    CloseHandle(plain);
    // Named, the second event fails and the first and third are made.
    ASSERT_EQ(OrvexFaultArm(ORVEX_FAULT_ALLOC, 2, 1, "CreateEvent"), S_OK);
    HANDLE first = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    EXPECT_NE(first, nullptr);
    SetLastError(0);
    EXPECT_EQ(CreateEventW(nullptr, TRUE, FALSE, nullptr), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));
    // CreateEventExW is covered by the name CreateEvent as well. It is the third event, past the
    // single failure at event two, so it succeeds.
    HANDLE third = CreateEventExW(nullptr, nullptr, 0, EVENT_ALL_ACCESS);
    EXPECT_NE(third, nullptr);
    EXPECT_EQ(OrvexFaultFired(ORVEX_FAULT_ALLOC), 1u);
    CloseHandle(first);
    CloseHandle(third);
}

TEST_F(FaultTest, TheRemovedDirect3DDeviceCreatesNoTexture)
{
    ComPtr<ID3D11Device> device;
    // Created before the fault is armed, so making the device can't count as one of its events.
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                device.GetAddressOf(), nullptr, nullptr),
              S_OK);
    D3D11_TEXTURE2D_DESC desc{};
    desc.Width = desc.Height = 16;
    desc.MipLevels = desc.ArraySize = 1;
    desc.Format = DXGI_FORMAT_NV12;
    desc.SampleDesc.Count = 1;
    ASSERT_EQ(OrvexFaultArmText("d3d-removed@2"), S_OK);
    ComPtr<ID3D11Texture2D> texture;
    // This texture is event one and passes. The next one is event two and removes the device,
    // after which the remaining calls fail as well, though the arming asked for a single failure.
    EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, texture.GetAddressOf()), S_OK);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf()), DXGI_ERROR_DEVICE_REMOVED);
    OrvexFaultClear();
    // The removed device stays removed, as on the platform; a device made after the fault works.
    EXPECT_EQ(device->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf()), DXGI_ERROR_DEVICE_REMOVED);
    EXPECT_EQ(device->GetDeviceRemovedReason(), DXGI_ERROR_DEVICE_REMOVED);
    ComPtr<ID3D11Device> next;
    ASSERT_EQ(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                next.GetAddressOf(), nullptr, nullptr),
              S_OK);
    EXPECT_EQ(next->CreateTexture2D(&desc, nullptr, texture.ReleaseAndGetAddressOf()), S_OK);
}

TEST_F(FaultTest, FilesGoMissingOrComeTruncated)
{
    // mkdtemp replaces the six X characters in place, so this has to be a writable array and not a
    // pointer to a literal.
    char tmpl[] = "/tmp/orvex-fault-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    const std::string root = tmpl;
    // From here on, c:\data\x resolves to c/data/x under this folder.
    OrvexSetSysRoot(root.c_str());
    fs::create_directories(root + "/c/data");
    // The temporary stream is closed at the end of the statement, so the bytes are on disk before
    // anything reads them.
    std::ofstream(root + "/c/data/tuning.bin") << "0123456789";
    std::ofstream(root + "/c/data/other.bin") << "abcdef";
    // Two readers, one through CreateFileA and one through fopen_s, since both ways of opening a
    // file must consult the same fault counters. The 32-byte buffers are larger than the small
    // files they read.
    auto readAll = [](const char *path) -> std::string {
        HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return "<missing>";
        char buffer[32] = {};
        DWORD got = 0;
        ReadFile(h, buffer, sizeof(buffer), &got, nullptr);
        CloseHandle(h);
        return std::string(buffer, got);
    };
    auto fopenAll = [](const char *path) -> std::string {
        FILE *f = nullptr;
        if (fopen_s(&f, path, "rb") != 0 || f == nullptr)
            return "<missing>";
        char buffer[32] = {};
        const size_t got = fread(buffer, 1, sizeof(buffer), f);
        fclose(f);
        return std::string(buffer, got);
    };
    ASSERT_EQ(OrvexFaultArmText("file-missing@1:tuning"), S_OK);
    // Its path doesn't contain tuning, so this open isn't counted and the next one is event one. A
    // single failure is armed, so the third read finds the file again.
    EXPECT_EQ(readAll("c:\\data\\other.bin"), "abcdef");
    EXPECT_EQ(readAll("c:\\data\\tuning.bin"), "<missing>");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(readAll("c:\\data\\tuning.bin"), "0123456789");
    ASSERT_EQ(OrvexFaultArmText("file-truncated@1x2:tuning"), S_OK);
    // Truncation keeps the first half, 5 of 10 bytes. The two armed events are used up by one open
    // through each interface, and the third open sees the whole file.
    EXPECT_EQ(readAll("c:\\data\\tuning.bin"), "01234");
    EXPECT_EQ(fopenAll("c:\\data\\tuning.bin"), "01234");
    EXPECT_EQ(fopenAll("c:\\data\\tuning.bin"), "0123456789");
    // A changed file keeps its length; its bytes from the middle on are inverted.
    ASSERT_EQ(OrvexFaultArmText("file-changed@2:tuning"), S_OK);
    // Each open is one event: the first is untouched, the second gets the change and the third is
    // normal again, so the file on disk was never altered.
    EXPECT_EQ(readAll("c:\\data\\tuning.bin"), "0123456789");
    EXPECT_EQ(fopenAll("c:\\data\\tuning.bin"), std::string("01234") + Inverted("56789"));
    EXPECT_EQ(readAll("c:\\data\\tuning.bin"), "0123456789");
    EXPECT_EQ(OrvexFaultFired(ORVEX_FAULT_FILE_CHANGED), 1u);
    // In a longer file the change stops after its bytes: the one after the last inverted is as it was.
    std::string longer(2 * ORVEX_FAULT_CHANGED_BYTES + 10, 'a');
    // With N for ORVEX_FAULT_CHANGED_BYTES, the length is 2N + 10 and the middle is N + 5. The
    // change covers N + 5 up to but not including 2N + 5, which leaves five unchanged bytes at the
    // end to check.
    std::ofstream(root + "/c/data/tuning.bin", std::ios::binary | std::ios::trunc) << longer;
    ASSERT_EQ(OrvexFaultArmText("file-changed@1:tuning"), S_OK);
    FILE *f = nullptr;
    ASSERT_EQ(fopen_s(&f, "c:\\data\\tuning.bin", "rb"), 0);
    // One byte larger than the file, so that extra data would show up as a longer result; the
    // resize then cuts the string to what was read.
    std::string got(longer.size() + 1, '\0');
    got.resize(fread(got.data(), 1, got.size(), f));
    fclose(f);
    const size_t half = longer.size() / 2;
    std::string expected = longer;
    expected.replace(half, ORVEX_FAULT_CHANGED_BYTES, Inverted(longer.substr(half, ORVEX_FAULT_CHANGED_BYTES)));
    EXPECT_EQ(got, expected);
    // The two sides of the boundary: the last inverted byte and the first one after it.
    EXPECT_EQ(got[half + ORVEX_FAULT_CHANGED_BYTES - 1], Inverted("a")[0]);
    EXPECT_EQ(got[half + ORVEX_FAULT_CHANGED_BYTES], 'a');
    ASSERT_EQ(OrvexFaultArmText("file-missing@1"), S_OK);
    EXPECT_EQ(fopenAll("c:\\data\\other.bin"), "<missing>");
    // A file opened for writing is never faulted.
    ASSERT_EQ(OrvexFaultArmText("file-missing@1x0"), S_OK);
    // Every open for reading would fail under this arming, so success here shows that write mode
    // is exempt.
    FILE *w = nullptr;
    EXPECT_EQ(fopen_s(&w, "c:\\data\\new.bin", "wb"), 0);
    if (w != nullptr)
        fclose(w);
    // The fault and the root are both shared state. They are reset before the folder is deleted,
    // so later tests don't resolve paths into a folder that is gone.
    OrvexFaultClear();
    OrvexSetSysRoot(nullptr);
    fs::remove_all(root);
}
