// The ISP-acceleration driver channel: buffer requests created, released and refused, the driver's value and
// version block, against a scripted driver and against the simulated camera.
#include "ctrl3a/AdvCIISP.h"
#include "ks_control_stub.h"

#include "sim/camera/sim_isp_accel.h"
#include "sim/camera/simcamera.h"

#include <platform/com.h>
#include <platform/module.h>

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace
{

// The property set of the 640-byte version block, read as property 12. The scripted driver checks
// requests against it, and one simulator test uses it to read the block directly.
const GUID kPrivateSet = {0xFEB9695C, 0xC7DF, 0x4D40, {0x80, 0x19, 0x00, 0xFA, 0x04, 0x72, 0x88, 0xFF}};

// A driver whose answers a case sets: the HRESULT, the bytes written and the byte count it reports.
class ScriptedDriver final : public KsControlStub
{
  public:
    // Answers the property read, the value query and the allocation. Releases have their own
    // result below, so a case can let an allocation succeed and then fail its release.
    HRESULT hr = S_OK;
    std::vector<BYTE> answer;
    // Independent of the size of the answer: a case can have all 640 bytes copied and still report
    // 639, which shows that the channel goes by the reported count.
    ULONG reported = 0;
    UINT64 handle = 0x1000;
    UINT32 word = 7;
    HRESULT releaseHr = S_OK;
    // Holds the id of every method call, queries included, in order; the tests use it to prove
    // that a refused request never reached the driver.
    std::vector<ULONG> methods;
    std::vector<CAdvCIISPRequest> sent;

    // Also checks the shape of the call: the channel must ask for property 12 with a 640-byte
    // buffer. The copy is cut to the caller's length, so a long answer cannot run past it.
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG, LPVOID data, ULONG length,
                                         ULONG *returned) override
    {
        EXPECT_TRUE(IsEqualGUID(property->Set, kPrivateSet));
        EXPECT_EQ(property->Id, 12u);
        EXPECT_EQ(property->Flags, static_cast<ULONG>(KSPROPERTY_TYPE_GET));
        EXPECT_EQ(length, 640u);
        memcpy(data, answer.data(), answer.size() < length ? answer.size() : length);
        *returned = reported;
        return hr;
    }
    // Handles all three methods. The query has an 8-byte buffer and returns early; allocation and
    // release share the 24-byte request, which is both input and output.
    HRESULT STDMETHODCALLTYPE KsMethod(PKSMETHOD method, ULONG methodLength, LPVOID data, ULONG length,
                                       ULONG *returned) override
    {
        EXPECT_TRUE(IsEqualGUID(method->Set, KSMETHODSETID_OrvexIspAcceleration));
        EXPECT_EQ(method->Flags, static_cast<ULONG>(KSMETHOD_TYPE_SEND));
        EXPECT_EQ(methodLength, 24u);
        methods.push_back(method->Id);
        if (method->Id == kIspAccelerationQuery)
        {
            EXPECT_EQ(length, 8u);
            memcpy(data, answer.data(), answer.size() < length ? answer.size() : length);
            *returned = reported;
            return hr;
        }
        EXPECT_EQ(length, 24u);
        auto *request = static_cast<CAdvCIISPRequest *>(data);
        // Copied before the driver fills anything in, so the log shows what the channel sent: an
        // allocation appears with handle 0 even though the caller ends up with 0x1000.
        sent.push_back(*request);
        if (method->Id == kIspAccelerationRelease)
            return releaseHr;
        // A failed allocation leaves the request and the byte count untouched, as a driver with
        // nothing to hand out would.
        if (SUCCEEDED(hr))
        {
            request->handle = handle;
            request->word = word;
            *returned = 24;
        }
        return hr;
    }
};

TEST(IspChannel, CreatedRequestsCarryTheDriversHandleAndAreFreedOnRelease)
{
    ScriptedDriver driver;
    CAdvCIISP channel(&driver);
    CAdvCIISPRequest *request = channel.CreatePropertyRequest(4096, 1);
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(driver.sent.size(), 1u);
    EXPECT_EQ(driver.sent[0].handle, 0u);
    EXPECT_EQ(driver.sent[0].word, 0u);
    EXPECT_EQ(driver.sent[0].value1, 4096u);
    EXPECT_EQ(driver.sent[0].value2, 1u);
    EXPECT_EQ(CAdvCIISP::GetRequestHandle(request), 0x1000u);
    EXPECT_EQ(CAdvCIISP::GetRequestWord(request), 7u);
    EXPECT_EQ(channel.OutstandingRequests(), 1u);

    // A successful release frees the request, so the checks that follow read the driver's copy and
    // not the pointer.
    EXPECT_EQ(channel.SendAndFreeRequest(request), S_OK);
    // Allocation is method 0 and release is method 1, each sent once.
    EXPECT_EQ(driver.methods, (std::vector<ULONG>{0, 1}));
    EXPECT_EQ(driver.sent[1].handle, 0x1000u);
    EXPECT_EQ(channel.OutstandingRequests(), 0u);
    // The static getters accept null and give 0, so a caller may pass on the result of a failed
    // creation.
    EXPECT_EQ(CAdvCIISP::GetRequestHandle(nullptr), 0u);
    EXPECT_EQ(CAdvCIISP::GetRequestWord(nullptr), 0u);
}

// A handle of 0 counts as no buffer even when the driver reports success. In both rows the channel
// keeps no record of the request and sends no release, since there is nothing to give back.
TEST(IspChannel, AllocationWithoutABufferGivesNull)
{
    struct Case
    {
        const char *name;
        HRESULT hr;
        UINT64 handle;
    } cases[] = {
        {"driver fails", E_FAIL, 0x1000},
        {"success without a handle", S_OK, 0},
    };
    for (const Case &c : cases)
    {
        ScriptedDriver driver;
        driver.hr = c.hr;
        driver.handle = c.handle;
        CAdvCIISP channel(&driver);
        EXPECT_EQ(channel.CreatePropertyRequest(64, 0), nullptr) << c.name;
        EXPECT_EQ(channel.OutstandingRequests(), 0u) << c.name;
        EXPECT_EQ(driver.methods, std::vector<ULONG>{0}) << c.name;
    }
}

TEST(IspChannel, ReleasesOfRequestsNotHandedOutAreRefusedWithoutCallingTheDriver)
{
    ScriptedDriver driver;
    CAdvCIISP channel(&driver);
    CAdvCIISPRequest *mine = channel.CreatePropertyRequest(64, 0);
    ASSERT_NE(mine, nullptr);
    // Handle and word equal those of the real request, so matching contents are not enough: the
    // channel must know the pointer itself.
    CAdvCIISPRequest forged = {0x1000, 7, 64, 0, 0}; // looks like the real one, was never handed out

    EXPECT_EQ(channel.SendAndFreeRequest(nullptr), E_INVALIDARG);
    EXPECT_EQ(channel.SendAndFreeRequest(&forged), E_INVALIDARG);
    // A handed-out request whose handle was overwritten no longer names the driver's buffer.
    mine->handle = 0x2000;
    EXPECT_EQ(channel.SendAndFreeRequest(mine), E_INVALIDARG);
    // After three refusals the driver has still seen only the allocation.
    EXPECT_EQ(driver.methods, std::vector<ULONG>{0});

    // With its handle restored the request is accepted, which shows that the refusal neither freed
    // it nor dropped it from the channel's records.
    mine->handle = 0x1000;
    EXPECT_EQ(channel.SendAndFreeRequest(mine), S_OK);
    EXPECT_EQ(driver.methods, (std::vector<ULONG>{0, 1}));
}

// The request may be freed only once the driver has taken the buffer back. After E_HANDLE it stays
// counted and readable, and the same pointer can be released again when the driver recovers.
TEST(IspChannel, AFailedReleaseLeavesTheRequestWithTheCaller)
{
    ScriptedDriver driver;
    driver.releaseHr = E_HANDLE;
    CAdvCIISP channel(&driver);
    CAdvCIISPRequest *request = channel.CreatePropertyRequest(64, 0);
    ASSERT_NE(request, nullptr);
    EXPECT_EQ(channel.SendAndFreeRequest(request), E_HANDLE);
    EXPECT_EQ(channel.OutstandingRequests(), 1u);
    EXPECT_EQ(CAdvCIISP::GetRequestHandle(request), 0x1000u);
    driver.releaseHr = S_OK;
    EXPECT_EQ(channel.SendAndFreeRequest(request), S_OK);
    EXPECT_EQ(channel.OutstandingRequests(), 0u);
}

// In the short row the driver copies all eight bytes but reports 4. The caller's 99 must survive,
// so the answer cannot be written straight into the caller's variable; it is handed over only
// after both the result and the count are checked.
TEST(IspChannel, QueryValueTakesOnlyAWholeAnswer)
{
    const UINT64 value = 0x1122334455667788ull;
    std::vector<BYTE> bytes(8);
    memcpy(bytes.data(), &value, 8);
    struct Case
    {
        const char *name;
        HRESULT hr;
        ULONG reported;
        HRESULT expected;
        UINT64 out;
    } cases[] = {
        {"whole", S_OK, 8, S_OK, value},
        {"short", S_OK, 4, HRESULT_FROM_WIN32(ERROR_INVALID_DATA), 99},
        {"fails", E_FAIL, 8, E_FAIL, 99},
    };
    for (const Case &c : cases)
    {
        ScriptedDriver driver;
        driver.hr = c.hr;
        driver.reported = c.reported;
        driver.answer = bytes;
        CAdvCIISP channel(&driver);
        UINT64 out = 99;
        EXPECT_EQ(channel.QueryValue(&out), c.expected) << c.name;
        EXPECT_EQ(out, c.out) << c.name;
        EXPECT_EQ(driver.methods, std::vector<ULONG>{kIspAccelerationQuery}) << c.name;
    }
    ScriptedDriver driver;
    CAdvCIISP channel(&driver);
    EXPECT_EQ(channel.QueryValue(nullptr), E_POINTER);
}

TEST(IspChannel, QueryVersionsReadsOnlyAWholeBlock)
{
    // The four version words fill the first 16 bytes; the 0xAB filler behind them would show up if
    // a word were read from the wrong place.
    std::vector<BYTE> block(640, 0xAB);
    const UINT32 words[4] = {30, 4, 1, 5};
    memcpy(block.data(), words, sizeof(words));
    struct Case
    {
        const char *name;
        HRESULT hr;
        ULONG reported;
        HRESULT expected;
        // The pairs expected from the call: 30, 4 and 1, 5 from a whole block, and the defaults
        // 24, 0 and 2, 1 in every failing row. The last row reports 640 bytes with an error, so
        // the error counts before the size and is passed on unchanged.
        UINT32 a0, a1, b0, b1;
    } cases[] = {
        {"whole block", S_OK, 640, S_OK, 30, 4, 1, 5},
        {"one byte short", S_OK, 639, HRESULT_FROM_WIN32(ERROR_INVALID_DATA), 24, 0, 2, 1},
        {"nothing reported", S_OK, 0, HRESULT_FROM_WIN32(ERROR_INVALID_DATA), 24, 0, 2, 1},
        {"no such property", HRESULT_FROM_WIN32(ERROR_NOT_FOUND), 640, HRESULT_FROM_WIN32(ERROR_NOT_FOUND), 24, 0, 2,
         1},
    };
    for (const Case &c : cases)
    {
        ScriptedDriver driver;
        driver.hr = c.hr;
        driver.reported = c.reported;
        driver.answer = block;
        CAdvCIISP channel(&driver);
        // Preset to 77, which is neither a default nor an answer, so each expected number must
        // have been written by the call.
        UINT32 a[2] = {77, 77}, b[2] = {77, 77};
        EXPECT_EQ(channel.QueryVersions(a, b), c.expected) << c.name;
        EXPECT_EQ(a[0], c.a0) << c.name;
        EXPECT_EQ(a[1], c.a1) << c.name;
        EXPECT_EQ(b[0], c.b0) << c.name;
        EXPECT_EQ(b[1], c.b1) << c.name;
    }
}

// A channel without a control still fills in the default versions while returning E_POINTER, so a
// caller that goes on after the error has usable numbers.
TEST(IspChannel, WithoutAControlNothingIsCalled)
{
    CAdvCIISP channel(nullptr);
    UINT32 a[2] = {}, b[2] = {};
    EXPECT_EQ(channel.QueryVersions(a, b), E_POINTER);
    EXPECT_EQ(a[0], 24u);
    EXPECT_EQ(b[0], 2u);
    EXPECT_EQ(channel.CreatePropertyRequest(64, 0), nullptr);
    UINT64 value = 0;
    EXPECT_EQ(channel.QueryValue(&value), E_POINTER);
}

// Against the simulated camera's driver.
class IspChannelSim : public testing::Test
{
  protected:
    void SetUp() override
    {
        m_module = LoadLibraryA(ORVEX_SIM_CAMERA);
        ASSERT_NE(m_module, nullptr);
        auto create =
            reinterpret_cast<PFN_OrvexSimCameraCreateSource>(GetProcAddress(m_module, "OrvexSimCameraCreateSource"));
        ASSERT_NE(create, nullptr);
        ASSERT_EQ(create(m_source.ReleaseAndGetAddressOf()), S_OK);
        ASSERT_EQ(m_source.As(&driver), S_OK);
    }
    // Both interface pointers are dropped before the library is unloaded, because their code lives
    // in it. Left to the member destructors, the Release calls would come after FreeLibrary and
    // run into unmapped memory.
    void TearDown() override
    {
        driver = nullptr;
        m_source = nullptr;
        FreeLibrary(m_module);
    }
    // Reaches the simulator's own property set, not the one the channel uses, so a test can steer
    // or inspect the driver without passing through the code under test. It sets by default; reads
    // must pass the GET flag.
    HRESULT Knob(ULONG id, void *data, ULONG size, ULONG flags = KSPROPERTY_TYPE_SET)
    {
        KSPROPERTY property = {};
        property.Set = ORVEX_SIMCAMERA_ISPACCEL_PROPSET;
        property.Id = id;
        property.Flags = flags;
        ULONG returned = 0;
        return driver->KsProperty(&property, sizeof(property), data, size, &returned);
    }
    ULONG Outstanding()
    {
        // Starts at a value no test expects, so a failed read is not mistaken for an empty driver.
        // The check is an EXPECT because googletest's ASSERT macros need a function that returns
        // void.
        ULONG count = 0xFFFF;
        EXPECT_EQ(Knob(ORVEX_SIMISP_OUTSTANDING, &count, sizeof(count), KSPROPERTY_TYPE_GET), S_OK);
        return count;
    }

    ComPtr<IKsControl> driver;

  private:
    HMODULE m_module = nullptr;
    ComPtr<IMFTransform> m_source;
};

TEST_F(IspChannelSim, QueryVersionsReadsTheDriversBlock)
{
    CAdvCIISP channel(driver.Get());
    UINT32 a[2] = {}, b[2] = {};
    ASSERT_EQ(channel.QueryVersions(a, b), S_OK);
    EXPECT_EQ(a[0], kSimIspVersions[0]);
    EXPECT_EQ(a[1], kSimIspVersions[1]);
    EXPECT_EQ(b[0], kSimIspVersions[2]);
    EXPECT_EQ(b[1], kSimIspVersions[3]);
    // The client's optional callbacks turn on above version 1.0.
    EXPECT_GT(b[0] * 10 + b[1], 10u);

    // The same block still carries the platform record the transform reads.
    BYTE reply[640] = {};
    KSPROPERTY property = {};
    property.Set = kPrivateSet;
    property.Id = 12;
    property.Flags = KSPROPERTY_TYPE_GET;
    ULONG returned = 0;
    ASSERT_EQ(driver->KsProperty(&property, sizeof(property), reply, sizeof(reply), &returned), S_OK);
    EXPECT_EQ(returned, 640u);
    UINT32 unitKind = 0;
    // Byte 28 lies past the four version words, which end at byte 16, so the two records do not
    // overlap.
    memcpy(&unitKind, reply + 28, 4);
    EXPECT_EQ(unitKind, 1u);
}

TEST_F(IspChannelSim, AShortVersionBlockIsRefused)
{
    // 639 is one byte short of the block. 16 would hold all four version words, yet it is refused
    // too: the channel wants the whole block, not just the part it reads.
    for (ULONG size : {639u, 16u, 1u})
    {
        ASSERT_EQ(Knob(ORVEX_SIMISP_REPLY_SIZE, &size, sizeof(size)), S_OK);
        CAdvCIISP channel(driver.Get());
        UINT32 a[2] = {}, b[2] = {};
        EXPECT_EQ(channel.QueryVersions(a, b), HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) << size;
        EXPECT_EQ(a[0], 24u) << size;
        EXPECT_EQ(a[1], 0u) << size;
        EXPECT_EQ(b[0], 2u) << size;
        EXPECT_EQ(b[1], 1u) << size;
    }
}

TEST_F(IspChannelSim, RequestsAreCreatedSentAndFreed)
{
    CAdvCIISP channel(driver.Get());
    std::vector<CAdvCIISPRequest *> requests;
    for (UINT32 size : {4096u, 1u << 20, 64u})
    {
        CAdvCIISPRequest *request = channel.CreatePropertyRequest(size, size >= (1u << 20) ? 1 : 0);
        ASSERT_NE(request, nullptr) << size;
        EXPECT_NE(CAdvCIISP::GetRequestHandle(request), 0u);
        // Compared with every request still held, so no two live buffers may share a handle.
        for (CAdvCIISPRequest *other : requests)
            EXPECT_NE(CAdvCIISP::GetRequestHandle(other), CAdvCIISP::GetRequestHandle(request));
        requests.push_back(request);
    }
    // The driver's own count, checked apart from the channel's; both must be back at 0 at the end.
    EXPECT_EQ(Outstanding(), 3u);
    UINT64 value = 0;
    EXPECT_EQ(channel.QueryValue(&value), S_OK);
    EXPECT_EQ(value, kSimIspQueryValue);
    // The driver refuses a zero size: no request comes back.
    EXPECT_EQ(channel.CreatePropertyRequest(0, 0), nullptr);
    for (CAdvCIISPRequest *request : requests)
        EXPECT_EQ(channel.SendAndFreeRequest(request), S_OK);
    EXPECT_EQ(Outstanding(), 0u);
    EXPECT_EQ(channel.OutstandingRequests(), 0u);
}

TEST_F(IspChannelSim, TheDriverRefusesHandlesItNeverGaveOrTookBack)
{
    CAdvCIISP channel(driver.Get());
    CAdvCIISPRequest *request = channel.CreatePropertyRequest(4096, 0);
    ASSERT_NE(request, nullptr);
    // Saved now because the request is freed by its release, and the handle is needed afterwards
    // to try it a second time.
    const UINT64 given = CAdvCIISP::GetRequestHandle(request);

    // Calls the driver directly, since the channel would refuse forged requests itself and the
    // driver's own check would never run.
    KSMETHOD method = {};
    method.Set = KSMETHODSETID_OrvexIspAcceleration;
    method.Id = kIspAccelerationRelease;
    method.Flags = KSMETHOD_TYPE_SEND;
    struct Case
    {
        const char *name;
        UINT64 handle;
    } cases[] = {{"zero", 0}, {"never given", given + 1}, {"far off", 0xFFFFFFFFFFFFFFFFull}};
    for (const Case &c : cases)
    {
        CAdvCIISPRequest forged = {c.handle, 0, 4096, 0, 0};
        ULONG returned = 0;
        EXPECT_EQ(driver->KsMethod(&method, sizeof(method), &forged, sizeof(forged), &returned), E_HANDLE) << c.name;
    }
    // The three refusals left the real buffer alone; it is still outstanding and can be released.
    EXPECT_EQ(Outstanding(), 1u);

    EXPECT_EQ(channel.SendAndFreeRequest(request), S_OK);
    // Taken back once, the handle is unknown again.
    CAdvCIISPRequest again = {given, 0, 4096, 0, 0};
    ULONG returned = 0;
    EXPECT_EQ(driver->KsMethod(&method, sizeof(method), &again, sizeof(again), &returned), E_HANDLE);
    UINT32 releases[2] = {};
    ASSERT_EQ(Knob(ORVEX_SIMISP_RELEASES, releases, sizeof(releases), KSPROPERTY_TYPE_GET), S_OK);
    // One release accepted and four refused: the three forged handles plus the repeated one.
    EXPECT_EQ(releases[0], 1u);
    EXPECT_EQ(releases[1], 4u);
}

TEST_F(IspChannelSim, AFailingAllocationGivesNullAndAFailingReleaseKeepsTheRequest)
{
    CAdvCIISP channel(driver.Get());
    // The first word names the method that is to fail and the second the result it gives; writing
    // S_OK as the result turns the failure off again.
    ULONG fail[2] = {kIspAccelerationAllocate, static_cast<ULONG>(E_OUTOFMEMORY)};
    ASSERT_EQ(Knob(ORVEX_SIMISP_FAIL, fail, sizeof(fail)), S_OK);
    EXPECT_EQ(channel.CreatePropertyRequest(4096, 0), nullptr);
    fail[1] = S_OK;
    ASSERT_EQ(Knob(ORVEX_SIMISP_FAIL, fail, sizeof(fail)), S_OK);

    CAdvCIISPRequest *request = channel.CreatePropertyRequest(4096, 0);
    ASSERT_NE(request, nullptr);
    ULONG failRelease[2] = {kIspAccelerationRelease, static_cast<ULONG>(E_FAIL)};
    ASSERT_EQ(Knob(ORVEX_SIMISP_FAIL, failRelease, sizeof(failRelease)), S_OK);
    // The driver still holds the buffer after the failure, so the request has to stay valid: the
    // same pointer is released successfully once the failure is switched off.
    EXPECT_EQ(channel.SendAndFreeRequest(request), E_FAIL);
    EXPECT_EQ(Outstanding(), 1u);
    failRelease[1] = S_OK;
    ASSERT_EQ(Knob(ORVEX_SIMISP_FAIL, failRelease, sizeof(failRelease)), S_OK);
    EXPECT_EQ(channel.SendAndFreeRequest(request), S_OK);
    EXPECT_EQ(Outstanding(), 0u);
}

} // namespace
