// The transform's graph-file naming, raw-buffer accounting, instance registry and frame-rate ring.
#include "common/EtwProvider.h"
#include "common/Tracing.h"
#include "hal/UCManager.h"
#include "mft/dllmain.h"
#include "mft/dmftglobals.h"
#include "mft/isysbuffers.h"
#include "mft/multipinmft.h"
#include "mft_events.h"
#include "mft_texturesample.h"

#include <platform/d3d11.h>
#include <platform/mf_dxgi.h>
#include <platform/trace.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Exercises separate parts of the transform without streaming: each test builds its own objects,
// calls one group of methods directly and compares return values, stored state, and captured
// events or trace lines. PartsMft re-exposes one inherited member so that the ProcessOutput test
// can set the output stream count without building pins. Where the transform is created on the
// heap, AddRef straight after construction takes the reference that the closing Release gives
// back. The process-wide settings, the ETW switches and the instance registry are shared between
// tests, so tests set or clear what they depend on.
class PartsMft : public CMultipinMft
{
  public:
    using CMultipinMft::m_dwOutputStreamCount;
};

// Builds the raw module record that BuildGraphFilePaths reads by byte offset. The names are copied
// without a length check, so each must end before the next field starts: the sensor at 16 has 16
// bytes before the module at 32, which leaves 15 characters and a terminator. Changing an offset
// here without changing the reader makes the path cases fail.
std::vector<BYTE> Module(const char *sensor, const char *module, const char *config, BYTE namingKind, UINT32 source,
                         const char *directory = "d:/graphs/", const char *alternative = "")
{
    // The zero fill matters: it terminates every string copied below and supplies the high byte of
    // each wide character.
    std::vector<BYTE> record(1212, 0);
    std::memcpy(record.data() + 16, sensor, std::strlen(sensor));
    std::memcpy(record.data() + 32, module, std::strlen(module));
    std::memcpy(record.data() + 96, config, std::strlen(config));
    record[164] = namingKind;
    // The directory is stored as two-byte characters, and only the low byte is written, so this
    // works for ASCII paths only. "d:" puts 'd' at 166 and ':' at 168, with 167 and 169 left zero.
    // The field runs up to 686, which is 520 bytes or 260 characters including the terminator.
    for (size_t i = 0; directory[i] != '\0'; ++i)
        record[166 + 2 * i] = static_cast<BYTE>(directory[i]);
    // With the default empty string the loop writes nothing and the field stays zero, which
    // selects the ordinary directory.
    for (size_t i = 0; alternative[i] != '\0'; ++i)
        record[686 + 2 * i] = static_cast<BYTE>(alternative[i]);
    // The source word fills the last four bytes, 1208 to 1211. In the cases below 1 gives the
    // layout marked A, while 0 and 2 both give the one marked B.
    std::memcpy(record.data() + 1208, &source, 4);
    return record;
}

// One naming case: the record and process settings that go in, and the result and two paths that
// must come out. Both paths are compared even when the call fails.
struct PathCase
{
    const char *name;
    std::vector<BYTE> module;
    // These two are not part of the record; they are written into the process-wide settings before
    // the call.
    UINT32 platformKind, mdPipe;
    HRESULT expected;
    const char *descriptor, *settings;
};

// Covers how directory and name parts are chosen. Layout A takes the descriptor from the folder of
// the stored module path and the settings file from the record's directory, or from the
// alternative one if present; layout B uses the system driver directory for both. The settings
// name is sensor, module, optional tags, config. For example, S1, M1, C1 with naming kind 4 gives
// S1_M1_DPC_T3_C1, but a module already called DPC gives S1_DPC_T3_C1, without a second DPC.
TEST(GraphFilePaths, Rules)
{
    // Layout A's descriptor path depends on this call: the file name is cut off and "c:/drv/"
    // stays, so it must come before the first BuildGraphFilePaths.
    StoreModuleFolder("c:/drv/OrvexDeviceMFT.dll");
    const PathCase kCases[] = {
        {"A plain", Module("S1", "M1", "C1", 0, 1), 1, 0, S_OK, "c:/drv/graph_descriptor.xml",
         "d:/graphs/graph_settings_S1_M1_C1.xml"},
        {"A alternative directory", Module("S1", "M1", "C1", 0, 1, "d:/graphs/", "e:/alt/"), 1, 0, S_OK,
         "c:/drv/graph_descriptor.xml", "e:/alt/graph_settings_S1_M1_C1.xml"},
        {"A MD pipe 3", Module("S1", "M1", "C1", 0, 1), 1, 3, S_OK, "c:/drv/graph_descriptor.xml",
         "d:/graphs/graph_settings_S1_M1_T3_C1.xml"},
        {"A DPC", Module("S1", "DPC", "C1", 4, 1), 1, 0, S_OK, "c:/drv/graph_descriptor.xml",
         "d:/graphs/graph_settings_S1_DPC_T3_C1.xml"},
        {"A kind 4", Module("S1", "M1", "C1", 4, 1), 1, 0, S_OK, "c:/drv/graph_descriptor.xml",
         "d:/graphs/graph_settings_S1_M1_DPC_T3_C1.xml"},
        {"B plain", Module("S1", "M1", "C1", 0, 0), 1, 0, S_OK, "c:/windows/system32/drivers/graph_descriptor.xml",
         "c:/windows/system32/drivers/graph_settings_S1_M1_C1.xml"},
        {"B platform 13", Module("S1", "M1", "C1", 3, 2), 13, 0, S_OK,
         "c:/windows/system32/drivers/graph_descriptor_Yix_H.xml",
         "c:/windows/system32/drivers/graph_settings_S1_M1_T3_C1.xml"},
        // The test-pattern sensors of platform 13 have settings of their own; other sensors, platforms or the
        // driver-directory layout do not.
        {"B platform 13 TPG1", Module("TPG1", "M1", "C1", 0, 0), 13, 0, S_OK,
         "c:/windows/system32/drivers/graph_descriptor_Yix_H.xml",
         "c:/windows/system32/drivers/graph_settings_TPG1_M1_C1_Yix_H.xml"},
        {"B platform 13 TPG2", Module("TPG2", "M1", "C1", 0, 0), 13, 0, S_OK,
         "c:/windows/system32/drivers/graph_descriptor_Yix_H.xml",
         "c:/windows/system32/drivers/graph_settings_TPG2_M1_C1_Yix_H.xml"},
        {"B platform 13 TPG3", Module("TPG3", "M1", "C1", 0, 0), 13, 0, S_OK,
         "c:/windows/system32/drivers/graph_descriptor_Yix_H.xml",
         "c:/windows/system32/drivers/graph_settings_TPG3_M1_C1.xml"},
        {"B platform 12 TPG1", Module("TPG1", "M1", "C1", 0, 0), 12, 0, S_OK,
         "c:/windows/system32/drivers/graph_descriptor.xml",
         "c:/windows/system32/drivers/graph_settings_TPG1_M1_C1.xml"},
        {"B platform 13 TPG1 kind 3", Module("TPG1", "M1", "C1", 3, 0), 13, 0, S_OK,
         "c:/windows/system32/drivers/graph_descriptor_Yix_H.xml",
         "c:/windows/system32/drivers/graph_settings_TPG1_M1_T3_C1.xml"},
        {"A platform 13 TPG1", Module("TPG1", "M1", "C1", 0, 1), 13, 0, S_OK, "c:/drv/graph_descriptor.xml",
         "d:/graphs/graph_settings_TPG1_M1_C1.xml"},
        {"B DPC", Module("S1", "DPC", "C1", 4, 0), 1, 0, S_OK, "c:/windows/system32/drivers/graph_descriptor.xml",
         "c:/windows/system32/drivers/graph_settings_S1_DPC_T3_C1.xml"},
        {"A directory too long", Module("S1", "M1", "C1", 0, 1, std::string(255, 'x').c_str()), 1, 0, E_FAIL,
         "c:/drv/graph_descriptor.xml", ""},
    };
    for (const PathCase &c : kCases)
    {
        SCOPED_TRACE(c.name);
        // The settings outlive each pass, so they are reset first; otherwise the MD pipe value 3
        // of one case would add its T3 tag to the names of the next.
        DmftGlobals() = DmftProcessValues{};
        UINT32 kind = c.platformKind;
        // The platform kind is read from bytes 4 to 7 of the platform block, so it is copied there
        // as a whole 32-bit word.
        std::memcpy(DmftGlobals().platform.bytes + 4, &kind, 4);
        DmftGlobals().enableMDPipe = c.mdPipe;
        PartsMft *mft = new PartsMft();
        mft->AddRef();
        // In the case with the 255-character directory the settings path would need 255 + 27 = 282
        // characters. The call then fails and leaves that path empty, yet the descriptor path is
        // already filled in.
        EXPECT_EQ(c.expected, mft->BuildGraphFilePaths(c.module.data()));
        EXPECT_STREQ(c.descriptor, mft->GetGraphDescriptorPath());
        EXPECT_STREQ(c.settings, mft->GetGraphSettingsPath());
        mft->Release();
    }
    // Puts the defaults back so that the last case's platform and pipe values do not reach later
    // tests.
    DmftGlobals() = DmftProcessValues{};
}

// Both AddRef and Release return the count after the change. A Release without a holder answers 0
// and leaves no negative count behind, since the next AddRef of key 7 still returns 1. Keys count
// separately: key 8 keeps its one holder while key 7 goes 1, 2, 1, 0.
TEST(IsysBufferRefMapTest, CountsHoldersPerKey)
{
    IsysBufferRefMap map;
    EXPECT_EQ(0, map.Release(7)) << "never added";
    EXPECT_EQ(1, map.AddRef(7));
    EXPECT_EQ(2, map.AddRef(7));
    EXPECT_EQ(1, map.AddRef(8));
    EXPECT_EQ(1, map.Release(7));
    EXPECT_EQ(0, map.Release(7));
    EXPECT_EQ(1u, map.Size()) << "a key leaves with its last holder";
}

// Allocating zero buffers is a failure that also discards the earlier allocation: the count goes
// from 12 to 0 instead of staying at 12. Callers therefore cannot rely on the old buffers after a
// refused Allocate.
TEST(CISysBufferManagerTest, AllocateAndClear)
{
    CISysBufferManager manager;
    EXPECT_TRUE(manager.Allocate(12));
    EXPECT_EQ(12u, manager.GetCount());
    EXPECT_EQ(0u, manager.GetSlotWord());
    EXPECT_FALSE(manager.Allocate(0));
    EXPECT_EQ(0u, manager.GetCount());
    manager.Allocate(8);
    manager.Clear();
    EXPECT_EQ(0u, manager.GetCount());
}

// The answer depends on the order of the entries as well as on who is active. After SetActive on
// both, the lower address is told that no other instance is active and the higher one is told that
// there is one, so exactly one of the two sees itself as alone.
TEST(CStatusManagerTest, OneActiveInstancePerProcess)
{
    // The registry is a singleton that outlives this test, while the two transforms live on the
    // stack. Both must be removed before the end, or it would keep pointers to destroyed objects.
    CStatusManager &status = CStatusManager::Instance();
    // Map order is pointer order; the lower address comes first.
    PartsMft mfts[2];
    // Elements of one array have increasing addresses, which fixes the order that two separate
    // heap allocations would leave to chance.
    CMultipinMft *low = &mfts[0], *high = &mfts[1];
    EXPECT_FALSE(status.IsOtherInstanceActive(low));
    status.SetActive(high);
    EXPECT_TRUE(status.IsOtherInstanceActive(low));
    EXPECT_FALSE(status.IsOtherInstanceActive(high));
    status.SetActive(low);
    EXPECT_FALSE(status.IsOtherInstanceActive(low)) << "its own entry comes first";
    EXPECT_TRUE(status.IsOtherInstanceActive(high));
    status.Remove(low);
    status.Remove(high);
    EXPECT_FALSE(status.IsOtherInstanceActive(high));
}

// Times are in 100 ns units, so a spacing of 333333 is about 30 frames per second. A rate needs
// two different times: one sample, or two with the same time, reads 0 and must not divide by zero.
TEST(FrameTimes, RingOfTen)
{
    PartsMft *mft = new PartsMft();
    mft->AddRef();
    mft->UpdateFrameTime(0, 1000);
    EXPECT_EQ(0u, mft->GetMeasuredFrameRate(0));
    mft->UpdateFrameTime(0, 1000);
    EXPECT_EQ(0u, mft->GetMeasuredFrameRate(0)) << "no time passed";
    // Twelve more updates make fourteen in all, enough to wrap a ring of ten. The last ten, i = 4
    // to 13, span nine intervals or 2999997 units, and 9 * 10000000 / 2999997 gives 30 in whole
    // frames.
    for (UINT64 i = 2; i < 14; ++i)
        mft->UpdateFrameTime(0, 1000 + i * 333333);
    EXPECT_EQ(30u, mft->GetMeasuredFrameRate(0));
    // Stream 9 must be tolerated by both the update and the query, and its rate reads 0.
    mft->UpdateFrameTime(9, 5);
    EXPECT_EQ(0u, mft->GetMeasuredFrameRate(9));
    mft->Release();
}

// With the probe events on, each preview rate measured goes out as the stream event of the frame-time ring, labelled
// "Preview" and carrying the rate; the other streams' rates and a stream without a rate yet write none.
TEST(FrameTimes, ThePreviewRateGoesOutAsAStreamEvent)
{
    // The capture is created before the transform so that it covers everything the transform
    // writes during its life.
    CapturedEvents captured(-1);
    std::vector<std::string> &events = captured.events;
    g_EnableETW = ETW_SWITCH_PROBE;
    PartsMft *mft = new PartsMft();
    mft->AddRef();
    mft->UpdateFrameTime(0, 1000);
    // The record stream gets two times and so has a rate of 30 too; the empty list after it shows
    // that the stream decides, not the lack of a rate.
    mft->UpdateFrameTime(1, 1000);
    mft->UpdateFrameTime(1, 1000 + 333333);
    EXPECT_TRUE(events.empty()) << "no preview rate yet, and the record stream's writes none";
    mft->UpdateFrameTime(0, 1000 + 333333);
    // Asserted rather than expected, because the checks after it index the first event and would
    // read past an empty list.
    ASSERT_EQ(1u, events.size());
    EXPECT_NE(std::string::npos, events[0].find("CMultipinMft::UpdateFrameTime")) << events[0];
    EXPECT_NE(std::string::npos, events[0].find("Preview")) << events[0];
    EXPECT_NE(std::string::npos, events[0].find("30")) << events[0];
    mft->Release();
}

// With the probe and extra events on, the transform's initialisation and each property request go out as flow
// events on entry and on exit, whatever their result; with the extra events off they write none.
TEST(FlowEvents, InitialisationAndPropertyRequestsWriteTheirEntryAndExit)
{
    CapturedEvents captured(104);
    std::vector<std::string> &events = captured.events;
    g_EnableETW = ETW_SWITCH_PROBE;
    // Each case pairs a call with the texts its entry and exit events must contain. The calls drop
    // their results on purpose: initialisation with a null argument returns E_INVALIDARG, and the
    // exit event must be written on that path as well.
    struct Case
    {
        const char *name;
        std::function<void(CMultipinMft *)> call;
        const char *entry, *exit;
    } cases[] = {
        {"initialisation", [](CMultipinMft *mft) { mft->InitializeTransform(nullptr); },
         "CMultipinMft::InitializeTransform +", "CMultipinMft::InitializeTransform -"},
        {"property request",
         [](CMultipinMft *mft) {
             // Only the id and the get flag are set and no data buffer is passed; the request is
             // there to cross the entry and exit points, not to read a property.
             KSPROPERTY property = {};
             property.Id = 77;
             property.Flags = KSPROPERTY_TYPE_GET;
             ULONG returned = 0;
             mft->KsProperty(&property, sizeof(property), nullptr, 0, &returned);
         },
         "CMultipinMft::KsProperty +", "CMultipinMft::KsProperty -"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.name);
        // The probe switch stays on in both passes, so the extra-events switch alone makes the
        // difference between no events and two.
        for (DWORD on : {0u, 1u})
        {
            g_EnableExtraETWTraceLog = on;
            // Clearing comes before construction, so an event written by the constructor or by the
            // final Release would also break the exact counts below.
            events.clear();
            PartsMft *mft = new PartsMft();
            mft->AddRef();
            c.call(mft);
            mft->Release();
            if (on == 0)
            {
                EXPECT_TRUE(events.empty()) << "the extra events are off";
                continue;
            }
            // The order counts as well as the number: the entry event has to be first and the exit
            // event second.
            ASSERT_EQ(2u, events.size());
            EXPECT_NE(std::string::npos, events[0].find(c.entry)) << events[0];
            EXPECT_NE(std::string::npos, events[1].find(c.exit)) << events[1];
        }
    }
}

// With the PnP prints on, the transform's initialisation is bracketed by its PnP print events, also when it fails
// at once; with them off it writes none.
TEST(FlowEvents, InitialisationIsBracketedByPnpPrintsWhileThePrintsAreOn)
{
    CapturedEvents captured(1);
    std::vector<std::string> &events = captured.events;
    for (DWORD pnp : {static_cast<DWORD>(ETW_SWITCH_PNP), 0u})
    {
        SCOPED_TRACE(pnp);
        // The probe bit is kept in both passes and only the PnP bit changes, so an empty list in
        // the second pass shows that the prints follow their own bit.
        g_EnableETW = ETW_SWITCH_PROBE | pnp;
        events.clear();
        PartsMft *mft = new PartsMft();
        mft->AddRef();
        // The null argument makes initialisation return early, which is the path where a closing
        // print is easiest to lose when the method is changed.
        EXPECT_EQ(E_INVALIDARG, mft->InitializeTransform(nullptr));
        mft->Release();
        if (pnp == 0)
        {
            EXPECT_TRUE(events.empty());
            continue;
        }
        ASSERT_EQ(2u, events.size());
        EXPECT_NE(std::string::npos, events[0].find("[DMFT]<PNP>CMultipinMft::InitializeTransform+")) << events[0];
        EXPECT_NE(std::string::npos, events[1].find("[DMFT]<PNP>CMultipinMft::InitializeTransform-")) << events[1];
    }
}

// Every stream operation on a stream no pin carries fails with its own code and names the stream and the result in
// an error trace.
TEST(StreamQueries, AnUnknownStreamFailsWithItsCodeAndAnErrorTrace)
{
    CapturedLines captured;
    std::vector<std::string> &lines = captured.lines;
    PartsMft *mft = new PartsMft();
    mft->AddRef();
    // The expected code is part of each operation's contract and is not uniform: the two attribute
    // getters and the flush answer E_INVALIDARG, the type and state queries
    // MF_E_INVALIDSTREAMNUMBER. The operation name doubles as the start of the expected trace
    // text.
    struct Case
    {
        const char *operation;
        std::function<HRESULT(CMultipinMft *)> call;
        HRESULT expected;
    } cases[] = {
        {"CMultipinMft::GetInputAvailableType",
         [](CMultipinMft *m) {
             ComPtr<IMFMediaType> type;
             return m->GetInputAvailableType(9, 0, type.GetAddressOf());
         },
         MF_E_INVALIDSTREAMNUMBER},
        {"CMultipinMft::GetInputStreamAttributes",
         [](CMultipinMft *m) {
             ComPtr<IMFAttributes> attributes;
             return m->GetInputStreamAttributes(9, attributes.GetAddressOf());
         },
         E_INVALIDARG},
        {"CMultipinMft::GetOutputAvailableType",
         [](CMultipinMft *m) {
             ComPtr<IMFMediaType> type;
             return m->GetOutputAvailableType(9, 0, type.GetAddressOf());
         },
         MF_E_INVALIDSTREAMNUMBER},
        {"CMultipinMft::GetOutputCurrentType",
         [](CMultipinMft *m) {
             ComPtr<IMFMediaType> type;
             return m->GetOutputCurrentType(9, type.GetAddressOf());
         },
         MF_E_INVALIDSTREAMNUMBER},
        {"CMultipinMft::GetOutputStreamAttributes",
         [](CMultipinMft *m) {
             ComPtr<IMFAttributes> attributes;
             return m->GetOutputStreamAttributes(9, attributes.GetAddressOf());
         },
         E_INVALIDARG},
        {"CMultipinMft::GetInputStreamState",
         [](CMultipinMft *m) {
             DeviceStreamState state{};
             return m->GetInputStreamState(9, &state);
         },
         MF_E_INVALIDSTREAMNUMBER},
        {"CMultipinMft::GetOutputStreamState",
         [](CMultipinMft *m) {
             DeviceStreamState state{};
             return m->GetOutputStreamState(9, &state);
         },
         MF_E_INVALIDSTREAMNUMBER},
        {"CMultipinMft::GetInputStreamPreferredState",
         [](CMultipinMft *m) {
             DeviceStreamState state{};
             ComPtr<IMFMediaType> type;
             return m->GetInputStreamPreferredState(9, &state, type.GetAddressOf());
         },
         MF_E_INVALIDSTREAMNUMBER},
        {"CMultipinMft::FlushOutputStream", [](CMultipinMft *m) { return m->FlushOutputStream(9, 0); }, E_INVALIDARG},
    };
    // One transform serves all cases. It is never initialised here, so it has no pin for stream 9,
    // and the lines are cleared each time so that a trace from an earlier case cannot satisfy a
    // later one.
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.operation);
        lines.clear();
        EXPECT_EQ(c.expected, c.call(mft));
        char text[128];
        // For the flush this gives "CMultipinMft::FlushOutputStream stream 9 0x80070057". The cast
        // is needed because HRESULT is signed while %x takes an unsigned value.
        std::snprintf(text, sizeof(text), "%s stream 9 0x%08x", c.operation, static_cast<unsigned>(c.expected));
        // The text may stand anywhere in any captured line, so prefixes and additional traces do
        // not disturb the check.
        EXPECT_NE(lines.end(),
                  std::find_if(lines.begin(), lines.end(),
                               [&](const std::string &line) { return line.find(text) != std::string::npos; }))
            << text;
    }
    mft->Release();
}

// Without a PSYS device every request answers false and is traced with its request id, whatever its code.
TEST(PsysRequests, WithoutADeviceEveryRequestFailsWithItsIdTraced)
{
    CapturedLines captured;
    std::vector<std::string> &lines = captured.lines;
    PartsMft *mft = new PartsMft();
    mft->AddRef();
    // The caller passes a full request code, but the trace has to show the plain id, so for id 21
    // the line must contain "request 21: no PSYS device".
    for (UINT32 id : {1u, 21u, 29u})
    {
        SCOPED_TRACE(id);
        lines.clear();
        UINT32 payload[10] = {};
        EXPECT_FALSE(mft->PsysIoctl(payload, PsysRequestCode(id)));
        const std::string text = "CMultipinMft::PsysIoctl request " + std::to_string(id) + ": no PSYS device";
        EXPECT_NE(lines.end(), std::find_if(lines.begin(), lines.end(), [&](const std::string &line) {
                      return line.find(text) != std::string::npos;
                  }));
    }
    mft->Release();
}

// The checks run in stages: a call for zero buffers succeeds and clears the status word, a count
// that differs from the transform's stream count is refused, and a matching count still fails when
// no pin carries the stream.
TEST(ProcessOutputTest, CountsAndUnknownStreams)
{
    PartsMft *mft = new PartsMft();
    mft->AddRef();
    DWORD status = 7;
    EXPECT_EQ(S_OK, mft->ProcessOutput(0, 0, nullptr, &status));
    EXPECT_EQ(0u, status);
    MFT_OUTPUT_DATA_BUFFER buffer{};
    // A recognisable value, so that a write to the caller's buffer before the arguments are
    // checked would show.
    buffer.dwStatus = 0x55;
    EXPECT_EQ(E_INVALIDARG, mft->ProcessOutput(0, 1, &buffer, &status));
    EXPECT_EQ(0x55u, buffer.dwStatus) << "nothing is touched";
    // Makes the count of 1 match, so the call gets past the count check and fails at the search
    // for the pin instead.
    mft->m_dwOutputStreamCount = 1;
    EXPECT_EQ(E_INVALIDARG, mft->ProcessOutput(0, 1, &buffer, &status)) << "no pin carries stream 0";
    mft->m_dwOutputStreamCount = 0;
    ComPtr<IMFSample> sample;
    MFCreateSample(sample.GetAddressOf());
    // Detach gives up the test's only reference, so ProcessInput owns the sample from here on,
    // even when it refuses the stream. Releasing it here as well would be one release too many.
    EXPECT_EQ(E_INVALIDARG, mft->ProcessInput(0, sample.Detach(), 0)) << "the sample is released all the same";
    mft->Release();
}

TEST(TransformQueries, DxgiDeviceManagerAndPhotoThumbnail)
{
    PartsMft *mft = new PartsMft();
    mft->AddRef();
    EXPECT_EQ(0u, mft->GetDxgiDeviceManager());
    ComPtr<IMFAttributes> manager;
    MFCreateAttributes(manager.GetAddressOf(), 1);
    // An attribute store is enough for this check, because the getter returns the stored pointer
    // as an integer and only that value is compared.
    mft->SetDxgiDeviceManager(manager.Get());
    EXPECT_EQ(reinterpret_cast<UINT64>(manager.Get()), mft->GetDxgiDeviceManager());

    // Starts at 77 so that the 0 read back must have been written by the getter.
    UINT32 thumbnail = 77;
    mft->GetPhotoThumbnailSetting(&thumbnail);
    EXPECT_EQ(0u, thumbnail);
    mft->SetPhotoThumbnailSetting(4);
    mft->GetPhotoThumbnailSetting(&thumbnail);
    EXPECT_EQ(4u, thumbnail);
    // A null output pointer must be accepted without a write; the test passes by not faulting.
    mft->GetPhotoThumbnailSetting(nullptr);
    mft->Release();
}

// The switch completes only on a sample rendered on the pending device; the current device's sample drops the
// pending one; any other device, or a sample in system memory, changes nothing.
TEST(DeviceSwitch, AdoptedByTheTexturesDevice)
{
    enum Render
    {
        kOnCurrent,
        kOnPending,
        kOnOther,
        kSystemMemory
    };
    // Two outcomes describe each case: whether the pending device became the current one, and
    // whether a pending device remains. Current false with pending false means the switch was
    // abandoned, while false with true means it is still waiting.
    struct Case
    {
        const char *name;
        Render render;
        bool currentAfterIsPending, pendingKept;
    } cases[] = {
        {"pending device", kOnPending, true, false},
        {"current device", kOnCurrent, false, false},
        {"third device", kOnOther, false, true},
        {"system memory", kSystemMemory, false, true},
    };
    for (const Case &c : cases)
    {
        // New devices for each case keep the reference counts at the end independent of the other
        // cases.
        auto current = MakeDevice();
        auto pending = MakeDevice();
        auto other = MakeDevice();
        PartsMft *mft = new PartsMft();
        mft->AddRef();
        mft->SetD3D11Devices(current.Get(), pending.Get(), 0);
        ComPtr<IMFSample> sample;
        if (c.render == kSystemMemory)
        {
            ComPtr<IMFMediaBuffer> buffer;
            MFCreateMemoryBuffer(64, buffer.GetAddressOf());
            MFCreateSample(sample.GetAddressOf());
            sample->AddBuffer(buffer.Get());
        }
        else
            sample = TextureSample(c.render == kOnCurrent   ? current.Get()
                                   : c.render == kOnPending ? pending.Get()
                                                            : other.Get());
        mft->AdoptPendingD3DDevice(sample.Get());
        // COM guarantees one address per object only for its IUnknown, so the current device is
        // compared with that pointer and not with the device interface.
        ComPtr<IUnknown> pendingId;
        pending.As(&pendingId);
        EXPECT_EQ(c.currentAfterIsPending, mft->GetCurrentD3D11Device() == pendingId.Get()) << c.name;
        EXPECT_EQ(c.pendingKept, mft->GetPendingD3D11Device() != nullptr) << c.name;
        mft->Release();
        // The sample's texture holds a reference to its device and pendingId holds another, so
        // both must go before the counts are read; otherwise the leftover would look like a leak
        // in the transform.
        sample.Reset();
        pendingId.Reset();
        // The transform gave back every reference it took.
        EXPECT_EQ(1u, pending.Get()->AddRef() - 1) << c.name;
        // Undoes the AddRef used to read the count. With only the test's pointer left, AddRef
        // returns 2, and 2 - 1 is the expected 1.
        pending.Get()->Release();
        EXPECT_EQ(1u, current.Get()->AddRef() - 1) << c.name;
        current.Get()->Release();
    }
}

} // namespace
