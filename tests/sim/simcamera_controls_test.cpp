// The simulated driver's camera-control answers: stored extended controls, refused ids, the secure-mode pin,
// the private sets' sizes and the SET log.
#include "common/mfhelpers.h"
#include "sim/camera/sim_camera_3a.h"
#include "sim/camera/simcamera.h"
#include "sim/camera/simcamera_controls.h"

#include <platform/module.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace
{
// Entries in the driver's SET log name a property set by the first 32 bits of its GUID, so
// 0xde06d635 is the value the log test looks for to recognise an HDR entry.
DEFINE_GUID(kHdrSet, 0xde06d635, 0x05a3, 0x4787, 0x8c, 0xeb, 0x05, 0x85, 0xc3, 0xb9, 0x1c, 0x0d);
DEFINE_GUID(kTrackingSet, 0x9325f1ba, 0x39df, 0x4146, 0xb2, 0x77, 0xc6, 0xd0, 0x81, 0x8a, 0xdc, 0x44);

// Loads the simulated camera module afresh for each test and talks to it through IKsControl alone.
// Tests send a SET and read it back with a GET, both through Property, and judge the HRESULT
// together with m_returned, the byte count of the latest Property call.
class SimControlsTest : public ::testing::Test
{
  protected:
    void SetUp() override
    {
        m_module = LoadLibraryA(ORVEX_SIM_CAMERA);
        ASSERT_NE(nullptr, m_module);
        auto create =
            reinterpret_cast<PFN_OrvexSimCameraCreateSource>(GetProcAddress(m_module, "OrvexSimCameraCreateSource"));
        ASSERT_NE(nullptr, create);
        ASSERT_EQ(S_OK, create(m_source.ReleaseAndGetAddressOf()));
        // Queries the same source object for its control interface, so stored controls, the queue
        // and the logs all belong to this one source.
        ASSERT_EQ(S_OK, m_source.As(&m_control));
        ULONG zero = 0;
        // Writing zero to the log restarts it, which lets a test expect an exact entry count made
        // up of its own SETs.
        ASSERT_EQ(S_OK, Property(ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_CONTROL_LOG, KSPROPERTY_TYPE_SET, &zero, 4));
    }
    void TearDown() override
    {
        // Both references must go before FreeLibrary: the objects' code lives in the module, and a
        // Release after unloading would jump into unmapped memory. Left to the ComPtr destructors,
        // that would happen, since members are destroyed after TearDown.
        m_control = nullptr;
        m_source = nullptr;
        FreeLibrary(m_module);
    }
    // Sends one property request and hands back the driver's HRESULT unchecked, so tests can
    // expect refusals as well. The same buffer carries the input of a SET and receives the answer
    // of a GET.
    HRESULT Property(REFGUID set, ULONG id, ULONG flags, void *data, ULONG length)
    {
        KSPROPERTY property{};
        property.Set = set;
        property.Id = id;
        property.Flags = flags;
        // Cleared first so that a count left by the previous call cannot pass for this call's
        // answer.
        m_returned = 0;
        return m_control->KsProperty(&property, sizeof(property), data, length, &m_returned);
    }
    HMODULE m_module = nullptr;
    ComPtr<IMFTransform> m_source;
    ComPtr<IKsControl> m_control;
    ULONG m_returned = 0;
};
} // namespace

// The driver keeps an extended control as long as its header says (40 bytes at least, the caller's buffer at most)
// and answers that many bytes, whatever buffer a GET hands it.
TEST_F(SimControlsTest, ExtendedAnswersReturnTheControlsOwnSize)
{
    BYTE read[256] = {};
    ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_ExtendedCameraControl, 15, KSPROPERTY_TYPE_GET, read, sizeof(read)));
    EXPECT_EQ(40u, m_returned) << "an untouched control answers its header";
    // The kept size is the declared one raised to 40, then cut to the caller's length and to 256.
    // Declared 0 in 64 gives 40, declared 64 in 63 gives 63, and declared 500 in 300 gives 256.
    // All cases write the same control, so going from 48 to 40 also shows that a later SET can
    // shrink it.
    struct
    {
        UINT32 declared;
        ULONG length;
        ULONG kept;
    } cases[] = {{48, 64, 48}, {0, 64, 40}, {40, 40, 40}, {41, 40, 40}, {500, 300, 256}, {64, 63, 63}};
    for (const auto &c : cases)
    {
        BYTE payload[300] = {};
        const UINT32 version = 1;
        // The offsets are those of KSCAMERA_EXTENDEDPROP_HEADER: Version at 0, PinId at 4, Size at
        // 8, Flags at 16, Capability at 24. The 32-byte header and an 8-byte value make up the
        // minimum of 40.
        std::memcpy(payload, &version, 4);
        std::memcpy(payload + 8, &c.declared, 4);
        ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_ExtendedCameraControl, 15, KSPROPERTY_TYPE_SET, payload, c.length));
        EXPECT_EQ(c.kept, m_returned) << c.declared << " in " << c.length;
        // The GET offers the full 256 bytes each time, so the count can only come from what the
        // SET stored, not from the buffer.
        ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_ExtendedCameraControl, 15, KSPROPERTY_TYPE_GET, read, sizeof(read)));
        EXPECT_EQ(c.kept, m_returned) << c.declared << " in " << c.length;
    }
}

TEST_F(SimControlsTest, ExtendedControlsAreStoredAndLogged)
{
    BYTE payload[64] = {};
    const UINT32 version = 1, value = 0x1234;
    std::memcpy(payload, &version, 4);
    std::memcpy(payload + 16, &value, 4);
    ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_ExtendedCameraControl, 5, KSPROPERTY_TYPE_SET, payload, 64));
    BYTE read[64] = {};
    ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_ExtendedCameraControl, 5, KSPROPERTY_TYPE_GET, read, 64));
    // The size field was left at 0, so only 40 bytes are kept. Comparing all 64 still holds
    // because the rest is zero in both buffers.
    EXPECT_EQ(0, std::memcmp(payload, read, 64));
    // 0x80070032 is ERROR_NOT_SUPPORTED as an HRESULT, and 0x800700EA below is ERROR_MORE_DATA,
    // the answer to a buffer that is too short.
    EXPECT_EQ(static_cast<HRESULT>(0x80070032),
              Property(KSPROPERTYSETID_ExtendedCameraControl, 44, KSPROPERTY_TYPE_GET, read, 64));
    EXPECT_EQ(static_cast<HRESULT>(0x800700EA),
              Property(KSPROPERTYSETID_ExtendedCameraControl, 5, KSPROPERTY_TYPE_GET, read, 8));
    // Secure mode takes only the driver's own pins.
    for (UINT32 pin : {0u, 7u, 11u})
    {
        // Overwrites PinId only; the flags value from the earlier SET stays in the payload. Pin 0
        // is refused, 7 and 11 are taken, which adds two entries to the log.
        std::memcpy(payload + 4, &pin, 4);
        EXPECT_EQ(pin == 0 ? static_cast<HRESULT>(0x80070032) : S_OK,
                  Property(KSPROPERTYSETID_ExtendedCameraControl, 36, KSPROPERTY_TYPE_SET, payload, 40))
            << pin;
    }
    BYTE hdr[16] = {1};
    EXPECT_EQ(static_cast<HRESULT>(0x800700EA), Property(kHdrSet, 0, KSPROPERTY_TYPE_SET, hdr, 8));
    EXPECT_EQ(S_OK, Property(kHdrSet, 0, KSPROPERTY_TYPE_SET, hdr, 16));
    BYTE tracking[68] = {};
    EXPECT_EQ(S_OK, Property(kTrackingSet, 0, KSPROPERTY_TYPE_GET, tracking, 68));
    EXPECT_EQ(68u, m_returned);

    // The log is a count followed by three words per entry: the set's first GUID word, the control
    // id and the first value word. Entry k starts at 1 + 3 * k, so the fourth one, HDR, fills
    // log[10] to log[12].
    UINT32 log[1 + 3 * 8] = {};
    ASSERT_EQ(S_OK,
              Property(ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_CONTROL_LOG, KSPROPERTY_TYPE_GET, log, sizeof(log)));
    // Six SETs were sent, but pin 0 and the 8-byte HDR request were refused and leave no entry;
    // neither do the GETs.
    ASSERT_EQ(4u, log[0]) << "control 5, secure mode twice, HDR";
    EXPECT_EQ(5u, log[2]);
    EXPECT_EQ(0x1234u, log[3]);
    EXPECT_EQ(0xde06d635u, log[10]);
    // The HDR record has no extended header, so its value word is its first four bytes: {1, 0, 0,
    // 0} reads as 1.
    EXPECT_EQ(1u, log[12]);
}

// A control of fixed size answers exactly its record, whatever the header or the caller's buffer claims, and keeps
// only the flags its capability names.
TEST_F(SimControlsTest, FixedControlsAnswerTheirSizeAndKeepTheirCapability)
{
    constexpr ULONG kIso = 14;
    BYTE read[256] = {};
    ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_ExtendedCameraControl, kIso, KSPROPERTY_TYPE_GET, read, sizeof(read)));
    EXPECT_EQ(40u, m_returned);
    UINT64 capability = 0;
    std::memcpy(&capability, read + 24, 8);
    EXPECT_EQ(KSCAMERA_EXTENDEDPROP_ISO_AUTO, capability & KSCAMERA_EXTENDEDPROP_ISO_AUTO);
    EXPECT_EQ(KSCAMERA_EXTENDEDPROP_ISO_MANUAL, capability & KSCAMERA_EXTENDEDPROP_ISO_MANUAL);

    struct
    {
        UINT64 flags;
        HRESULT hr;
    } cases[] = {
        {KSCAMERA_EXTENDEDPROP_ISO_AUTO, S_OK},
        {KSCAMERA_EXTENDEDPROP_ISO_MANUAL | KSCAMERA_EXTENDEDPROP_ISO_400, S_OK},
        {KSCAMERA_EXTENDEDPROP_ISO_1600, S_OK},
        {KSCAMERA_EXTENDEDPROP_ISO_3200, E_INVALIDARG}, // one step past the sensor's gain
        {KSCAMERA_EXTENDEDPROP_ISO_50, E_INVALIDARG},
        {KSCAMERA_EXTENDEDPROP_CAPABILITY_ASYNCCONTROL, E_INVALIDARG},
    };
    // Models what the driver should hold: it moves only on an accepted SET. The three refused
    // cases come last, so each must still read back ISO_1600.
    UINT64 kept = 0;
    for (const auto &c : cases)
    {
        BYTE payload[256] = {};
        // Header and buffer both claim 256 bytes, which a control of variable size would keep in
        // full; here the answer must stay at 40.
        const UINT32 version = 1, declared = 256;
        std::memcpy(payload, &version, 4);
        std::memcpy(payload + 8, &declared, 4);
        std::memcpy(payload + 16, &c.flags, 8);
        EXPECT_EQ(c.hr,
                  Property(KSPROPERTYSETID_ExtendedCameraControl, kIso, KSPROPERTY_TYPE_SET, payload, sizeof(payload)))
            << std::hex << c.flags;
        if (c.hr == S_OK)
        {
            kept = c.flags;
            EXPECT_EQ(40u, m_returned);
        }
        // The fill gives byte 40, the first one past the answer, a known value that any overrun
        // would change.
        std::memset(read, 0xEE, sizeof(read));
        ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_ExtendedCameraControl, kIso, KSPROPERTY_TYPE_GET, read, sizeof(read)));
        EXPECT_EQ(40u, m_returned) << "the answer never exceeds the control's record";
        UINT64 flags = 0;
        std::memcpy(&flags, read + 16, 8);
        EXPECT_EQ(kept, flags) << "a refused SET is not stored";
        EXPECT_EQ(0xEE, read[40]) << "nothing written past the answer";
    }
    // One byte short is refused, yet m_returned still reports the 40 bytes needed, so a caller can
    // size its buffer from the failure.
    EXPECT_EQ(static_cast<HRESULT>(0x800700EA),
              Property(KSPROPERTYSETID_ExtendedCameraControl, kIso, KSPROPERTY_TYPE_GET, read, 39));
    EXPECT_EQ(40u, m_returned);
    EXPECT_EQ(S_OK, Property(KSPROPERTYSETID_ExtendedCameraControl, kIso, KSPROPERTY_TYPE_GET, read, 40));
}

// A control echoed by the 3A side's pass-through record is kept as long as its own header says, not as the whole
// 816-byte record.
TEST_F(SimControlsTest, EchoKeepsTheControlsOwnRecord)
{
    struct
    {
        UINT32 declared;
        ULONG kept;
    } cases[] = {{0, 40}, {40, 40}, {41, 41}, {256, 256}, {257, 256}};
    for (const auto &c : cases)
    {
        // The record starts with the set's GUID, has the control id at 16 and the control's own
        // header from 24 on. The header's Size field, at 8 within it, therefore lands at 32.
        BYTE record[816] = {};
        std::memcpy(record, &KSPROPERTYSETID_ExtendedCameraControl, sizeof(GUID));
        const UINT32 id = 7, version = 1;
        std::memcpy(record + 16, &id, 4);
        std::memcpy(record + 24, &version, 4);
        std::memcpy(record + 32, &c.declared, 4);
        KSMETHOD method{};
        method.Set = ORVEX_SIMCAMERA_QUEUE_METHODSET;
        // Method 2 hands a record to the driver, the opposite direction to method 1, which the
        // queue test uses to fetch one.
        method.Id = 2;
        method.Flags = KSMETHOD_TYPE_SEND;
        ULONG returned = 0;
        ASSERT_EQ(S_OK, m_control->KsMethod(&method, sizeof(method), record, sizeof(record), &returned));
        BYTE read[300] = {};
        // Reads through the ordinary property path, which shows that an echoed record lands in the
        // same store a SET writes to.
        ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_ExtendedCameraControl, id, KSPROPERTY_TYPE_GET, read, sizeof(read)));
        EXPECT_EQ(c.kept, m_returned) << c.declared;
    }
}

// The raw-capture description: 32 bytes, GET only, and nothing to describe before a raw frame went out.
TEST_F(SimControlsTest, RawCaptureDescriptionKeepsItsContract)
{
    const GUID streamSet = {0x8d696b3e, 0xbd2a, 0x4604, {0xaa, 0x4e, 0x20, 0x71, 0x27, 0xaa, 0x55, 0x1a}};
    BYTE reply[40] = {};
    // The length is checked before readiness: 31 bytes yield the needed size even though there is
    // no frame to describe. With 32 bytes the missing frame becomes the answer, and the count is
    // 0.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_MORE_DATA), Property(streamSet, 2, KSPROPERTY_TYPE_GET, reply, 31));
    EXPECT_EQ(32u, m_returned);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_READY), Property(streamSet, 2, KSPROPERTY_TYPE_GET, reply, 32));
    EXPECT_EQ(0u, m_returned);
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED), Property(streamSet, 2, KSPROPERTY_TYPE_SET, reply, 32));
}

// An accepted HDR, low-light or photo-trigger SET raises the control event: its control record waits on the control
// queue with the request's bytes where the 3A side reads them. A refused SET and a GET raise nothing.
TEST_F(SimControlsTest, AcceptedHdrLowLightAndTriggerSetsQueueTheirControlRecord)
{
    const GUID lowLightSet = {0xbc2851d0, 0xd901, 0x4fe2, {0xa5, 0x7e, 0xbf, 0x93, 0x79, 0x44, 0xfc, 0x78}};
    // Takes the next control record off the queue and returns its byte count. A failed call also
    // counts as 0, so 0 means that no record was obtained. The buffer is cleared first, so bytes
    // of an earlier record cannot satisfy a comparison.
    auto next = [&](BYTE *record) {
        KSMETHOD method{};
        method.Set = ORVEX_SIMCAMERA_QUEUE_METHODSET;
        method.Id = 1;
        method.Flags = KSMETHOD_TYPE_SEND;
        ULONG returned = 0;
        std::memset(record, 0, 816);
        const HRESULT hr = m_control->KsMethod(&method, sizeof(method), record, 816, &returned);
        return SUCCEEDED(hr) ? returned : 0;
    };
    BYTE record[816];
    // Drains whatever is already waiting, so that the counts below cover this test's requests
    // alone.
    while (next(record) != 0)
    {
    }
    const UINT32 hdr[4] = {9, 2, 3, 4}, lowLight[4] = {2, 0, 0, 7};
    // A video-control request repeats a 24-byte KSPROPERTY before its data, hence stream index at
    // 24 and mode at 28.
    BYTE trigger[32] = {};
    const UINT32 stream = 2, mode = 8;
    std::memcpy(trigger + 24, &stream, 4);
    std::memcpy(trigger + 28, &mode, 4);
    EXPECT_EQ(static_cast<HRESULT>(0x800700EA),
              Property(kHdrSet, 0, KSPROPERTY_TYPE_SET, const_cast<UINT32 *>(hdr), 15));
    BYTE read[16] = {};
    EXPECT_EQ(S_OK, Property(kHdrSet, 0, KSPROPERTY_TYPE_GET, read, 16));
    EXPECT_EQ(0u, next(record)) << "neither a refused SET nor a GET raises the event";

    ASSERT_EQ(S_OK, Property(kHdrSet, 0, KSPROPERTY_TYPE_SET, const_cast<UINT32 *>(hdr), 16));
    ASSERT_EQ(S_OK, Property(lowLightSet, 0, KSPROPERTY_TYPE_SET, const_cast<UINT32 *>(lowLight), 16));
    ASSERT_EQ(S_OK, Property(PROPSETID_VIDCAP_VIDEOCONTROL, 3, KSPROPERTY_TYPE_SET, trigger, 32));
    auto pending = [&] {
        // Starts at a value no assertion expects, so an answer the driver failed to write cannot
        // pass as a count.
        ULONG count = 0xFFFF;
        EXPECT_EQ(S_OK, Property(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_CONTROLS_PENDING, KSPROPERTY_TYPE_GET, &count,
                                 sizeof(count)));
        return count;
    };
    EXPECT_EQ(3u, pending());
    // Listed in the order of the SETs, since the queue is first in, first out. Each kind of
    // request has its own place in the 816-byte record, given by `at`; the trigger keeps offset
    // 24, but only its last 8 bytes are compared.
    struct
    {
        const GUID *set;
        UINT32 id;
        size_t at;
        const void *bytes;
        size_t size;
    } expected[] = {{&kHdrSet, 0, 604, hdr, 16},
                    {&lowLightSet, 0, 620, lowLight, 16},
                    {&PROPSETID_VIDCAP_VIDEOCONTROL, 3, 24, trigger + 24, 8}};
    for (const auto &e : expected)
    {
        ASSERT_EQ(816u, next(record)) << e.id;
        GUID set;
        std::memcpy(&set, record, sizeof(set));
        EXPECT_TRUE(IsEqualGUID(*e.set, set)) << std::hex << set.Data1;
        UINT32 words[2] = {};
        std::memcpy(words, record + 16, 8);
        EXPECT_EQ(e.id, words[0]);
        EXPECT_EQ(static_cast<UINT32>(KSPROPERTY_TYPE_SET), words[1]);
        EXPECT_EQ(0, std::memcmp(record + e.at, e.bytes, e.size)) << std::hex << set.Data1;
    }
    EXPECT_EQ(1u, pending()) << "the last record read may still be acted on";
    // Asking again is what retires the record read last: the count goes from 3 to 1 after three
    // reads, and reaches 0 only after this empty one.
    EXPECT_EQ(0u, next(record));
    EXPECT_EQ(0u, pending());
}

// The 3A side's request log keeps the latest kSim3ARequestLogKept requests, oldest first, so that a long stream
// does not grow it without bound: on the bound nothing is dropped, one past it drops the oldest.
TEST_F(SimControlsTest, TheRequestLogKeepsTheLatestRequests)
{
    const ULONG kept = kSim3ARequestLogKept;
    for (ULONG requests : {kept - 1, kept, kept + 1, 2 * kept + 3})
    {
        ASSERT_EQ(S_OK, Property(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_RESET_LOG, KSPROPERTY_TYPE_SET, nullptr, 0));
        // Each request's data length marks it; without data the driver only answers the size it needs.
        for (ULONG i = 0; i < requests; ++i)
            Property(ORVEX_SIMCAMERA_DRIVER_PROPSET, 6, KSPROPERTY_TYPE_GET, nullptr, i);
        const std::vector<Sim3ARequest> log = ReadSim3ALog(m_control.Get());
        // Must be an ASSERT: front() and back() below are undefined on an empty log.
        ASSERT_EQ(std::min(requests, kept), log.size()) << requests;
        // Lengths run from 0 to requests - 1, so the oldest survivor's length equals the number
        // dropped. With kept + 1 requests, length 0 is gone and the log runs from 1 to kept; with
        // 2 * kept + 3 it starts at kept + 3.
        EXPECT_EQ(requests > kept ? requests - kept : 0, log.front().dataLength) << requests;
        EXPECT_EQ(requests - 1, log.back().dataLength) << requests;
        // The right ends alone would not reveal a gap or a swap in the middle, so each
        // neighbouring pair must differ by exactly one.
        for (size_t k = 1; k < log.size(); ++k)
            ASSERT_EQ(log[k - 1].dataLength + 1, log[k].dataLength) << requests << " at " << k;
    }
}
