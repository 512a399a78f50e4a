// Camera properties and pipeline requests on a transform over the simulated camera: the property table, the photo
// trigger and sequences, rotation, the PSYS pass-through, and the requests of the use cases.
#include "cipr/ka_cipr_command_table.h"
#include "cipr/ka_cipr_device.h"
#include "common/EtwProvider.h"
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/SensorSettingsScheduler.h"
#include "features/AdvCIExtControl.h"
#include "hal/HalCallback.h"
#include "mft/dmftglobals.h"
#include "mft_confirmation.h"
#include "mft_events.h"
#include "mft_simfixture.h"
#include "pins/captureoutpin.h"
#include "pins/imageoutpin.h"
#include "sim/camera/simcamera_photo.h"

#include <platform/trace.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace
{
DEFINE_GUID(kRefusedSet, 0xeb7f39d8, 0x878c, 0x43b9, 0x87, 0x01, 0xb1, 0x99, 0x43, 0xb6, 0xda, 0x4d);
DEFINE_GUID(kPassThroughSet, 0x2cf8a6d2, 0x2688, 0x4859, 0xb8, 0x30, 0x80, 0x7b, 0x08, 0x2f, 0xa4, 0xd7);

class PhotoTest : public SimInitTest
{
  protected:
    void SetUp() override
    {
        SimInitTest::SetUp();
        ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    }
    HRESULT Property(REFGUID set, ULONG id, ULONG flags, void *data, ULONG length, ULONG *returned)
    {
        KSPROPERTY property{};
        property.Set = set;
        property.Id = id;
        property.Flags = flags;
        return m_mft->KsProperty(&property, sizeof(property), data, length, returned);
    }
    HRESULT VideoControlMode(ULONG mode)
    {
        BYTE data[32] = {};
        std::memcpy(data + 28, &mode, sizeof(mode));
        ULONG returned = 0;
        return Property(PROPSETID_VIDCAP_VIDEOCONTROL, 3, KSPROPERTY_TYPE_SET, data, sizeof(data), &returned);
    }
    HRESULT Roll(ULONG flags, INT32 value, INT32 *out = nullptr)
    {
        BYTE data[40] = {};
        std::memcpy(data + 24, &value, sizeof(value));
        ULONG returned = 0;
        const HRESULT hr = Property(PROPSETID_VIDCAP_CAMERACONTROL, 2, flags, data, sizeof(data), &returned);
        if (out != nullptr)
            std::memcpy(out, data + 24, sizeof(*out));
        return hr;
    }
    // Only an administrator's machine-wide value turns the PSYS pass-through on.
    void EnablePassThrough()
    {
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvex\\Camera", 0, nullptr, 0,
                                                 KEY_ALL_ACCESS, nullptr, &key, nullptr));
        const DWORD on = 1;
        ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"EnablePsysPassThrough", 0, REG_DWORD,
                                                reinterpret_cast<const BYTE *>(&on), sizeof(on)));
        RegCloseKey(key);
    }
    // A pass-through request on the handle at the start of a buffer of its own; *out receives the buffer.
    HRESULT PassThrough(ULONG id, UINT64 handle, std::vector<BYTE> *out = nullptr)
    {
        std::vector<BYTE> buffer(48 + 4936);
        std::memcpy(buffer.data(), &handle, sizeof(handle));
        ULONG returned = 0;
        const HRESULT hr = Property(kPassThroughSet, id, id == 13 ? KSPROPERTY_TYPE_SET : KSPROPERTY_TYPE_GET,
                                    buffer.data(), ULONG(buffer.size()), &returned);
        if (out != nullptr)
            *out = std::move(buffer);
        return hr;
    }
    UINT64 OpenPassThrough()
    {
        std::vector<BYTE> buffer;
        if (PassThrough(12, 0, &buffer) != S_OK)
            return 0;
        UINT64 handle = 0;
        std::memcpy(&handle, buffer.data() + 48, sizeof(handle));
        return handle;
    }
    CallbackParams Request(UINT32 type)
    {
        CallbackParams r{};
        r.type = type;
        return r;
    }
};
} // namespace

TEST_F(PhotoTest, PropertyTableAnswersAndPassesOn)
{
    ULONG returned = 0;
    EXPECT_EQ(E_INVALIDARG, m_mft->KsProperty(nullptr, 0, nullptr, 0, &returned));
    for (ULONG flags : {ULONG(KSPROPERTY_TYPE_GET), ULONG(KSPROPERTY_TYPE_SET), ULONG(0)})
        for (ULONG id : {ULONG(0), ULONG(1), ULONG(7)})
            EXPECT_EQ(E_NOINTERFACE, Property(kRefusedSet, id, flags, nullptr, 0, &returned)) << id << " " << flags;

    // Pin properties: the driver counts its pins after the transform's seven; the caller's record is restored.
    BYTE pinRequest[32] = {};
    KSPROPERTY *pinProperty = reinterpret_cast<KSPROPERTY *>(pinRequest);
    pinProperty->Set = KSPROPSETID_Pin;
    pinProperty->Flags = KSPROPERTY_TYPE_GET;
    const UINT32 pinId = 1;
    std::memcpy(pinRequest + 24, &pinId, sizeof(pinId));
    ULONG value = 0;
    m_mft->KsProperty(pinProperty, sizeof(pinRequest), &value, sizeof(value), &returned);
    UINT32 after = 0;
    std::memcpy(&after, pinRequest + 24, sizeof(after));
    EXPECT_EQ(pinId, after);
    returned = 99;
    EXPECT_EQ(S_OK, m_mft->KsProperty(pinProperty, 24, &value, sizeof(value), &returned));
    EXPECT_EQ(0u, returned) << "a short pin request is answered without the driver";

    // Everything the transform does not answer is the driver's: its knobs come back through the transform.
    const ULONG frame = Knob(ORVEX_SIMCAMERA_FRAME_NUMBER);
    ULONG viaTransform = 0;
    EXPECT_EQ(S_OK, Property(ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_FRAME_NUMBER, KSPROPERTY_TYPE_GET, &viaTransform,
                             sizeof(viaTransform), &returned));
    EXPECT_EQ(frame, viaTransform);
}

TEST_F(PhotoTest, SinglePhotoTriggerSetsThePhotoPendingAndReachesTheDriver)
{
    const ULONG triggers = Knob(ORVEX_SIMCAMERA_PHOTO_TRIGGERS);
    EXPECT_EQ(0u, m_mft->GetPhotoPending());
    ASSERT_EQ(S_OK, VideoControlMode(0x4));
    EXPECT_EQ(1u, m_mft->GetPhotoPending());
    EXPECT_EQ(1u, m_mft->GetPhotoSequenceFlag());
    EXPECT_EQ(triggers + 1, Knob(ORVEX_SIMCAMERA_PHOTO_TRIGGERS));

    ASSERT_EQ(S_OK, VideoControlMode(0x100));
    EXPECT_EQ(1u, m_mft->GetPhotoSequenceFlag());
    ASSERT_EQ(S_OK, VideoControlMode(0x200));
    EXPECT_EQ(0u, m_mft->GetPhotoSequenceFlag());
    // A sequence's photos are pending from its start to its stop.
    EXPECT_EQ(0u, m_mft->GetPhotoPending());
    ASSERT_EQ(S_OK, VideoControlMode(0x100));
    EXPECT_EQ(1u, m_mft->GetPhotoPending());
    ASSERT_EQ(S_OK, VideoControlMode(0x200));
    EXPECT_EQ(0u, m_mft->GetPhotoPending());
    EXPECT_EQ(triggers + 5, Knob(ORVEX_SIMCAMERA_PHOTO_TRIGGERS));
    ASSERT_NE(nullptr, m_mft->GetImagePin()) << "the still stream has the still pin";
    EXPECT_EQ(m_mft->GetStillPin(), m_mft->GetImagePin());
}

// With the PnP prints switched on (bit 31 of the event switch word), a single-photo trigger writes its print event
// (event 1, the verbose print); with them off it writes none, and a sequence start writes none either.
TEST_F(PhotoTest, ASinglePhotoTriggerIsAPnpPrintWhileThePrintsAreOn)
{
    CapturedEvents captured(1);
    std::vector<std::string> &prints = captured.events;
    ASSERT_TRUE(EtwIsRegistered());
    ASSERT_NE(0u, EtwGetEnableBits() & 1u) << EtwGetEnableBits();
    struct Case
    {
        DWORD switches;
        UINT32 mode;
        size_t prints;
    } cases[] = {{ETW_SWITCH_PNP, 0x4, 1}, {ETW_SWITCH_PROBE, 0x4, 0}, {ETW_SWITCH_PNP, 0x100, 0}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.mode);
        g_EnableETW = c.switches;
        prints.clear();
        ASSERT_EQ(S_OK, VideoControlMode(c.mode));
        size_t found = 0;
        for (const std::string &text : prints)
            if (text.find("[DMFT]<PNP>CMultipinMft::KsProperty Take Single Photo Trigger") != std::string::npos)
                ++found;
        EXPECT_EQ(c.prints, found) << c.switches;
        if (c.mode == 0x100)
        {
            ASSERT_EQ(S_OK, VideoControlMode(0x200));
        }
    }
}

// A sequence start puts the controller in photo-sequence mode and, with a per-frame sequence stored (scheduled
// exposure), asks its scheduler for the sequence; a stop leaves the mode. Without a stored sequence the scheduler
// stays idle.
TEST_F(PhotoTest, PhotoSequenceStartAndStopReachTheController)
{
    CAdvCI3A *ci3a = m_mft->Get3AController();
    ASSERT_NE(nullptr, ci3a);
    CSensorSettingsScheduler *scheduler = ci3a->GetSensorSettingsScheduler();
    ASSERT_NE(nullptr, scheduler);
    ASSERT_EQ(S_OK, VideoControlMode(0x100));
    EXPECT_EQ(1u, ci3a->GetPhotoSequenceActive());
    EXPECT_EQ(static_cast<UINT32>(SCHEDULER_IDLE), scheduler->GetState()) << "no scheduled exposure";
    ASSERT_EQ(S_OK, VideoControlMode(0x200));
    EXPECT_EQ(0u, ci3a->GetPhotoSequenceActive());

    // One frame with an EV item of one stop (sixths).
    BYTE record[80] = {};
    const UINT32 header[2] = {80, 1};
    std::memcpy(record, header, sizeof(header));
    const UINT32 frame[4] = {40, 0, 1, 0};
    std::memcpy(record + 40, frame, sizeof(frame));
    const UINT32 item[2] = {24, 3};
    std::memcpy(record + 56, item, sizeof(item));
    const INT64 ev = 6;
    std::memcpy(record + 72, &ev, sizeof(ev));
    ULONG returned = 0;
    ASSERT_EQ(S_OK, Property(KSPROPERTYSETID_PerFrameSettingControl, 1, KSPROPERTY_TYPE_SET, record, sizeof(record),
                             &returned));
    ASSERT_EQ(S_OK, VideoControlMode(0x100));
    EXPECT_EQ(1u, ci3a->GetPhotoSequenceActive());
    EXPECT_EQ(static_cast<UINT32>(SCHEDULER_REQUESTED), scheduler->GetState());
    ASSERT_EQ(S_OK, VideoControlMode(0x200));
    EXPECT_EQ(0u, ci3a->GetPhotoSequenceActive());
}

TEST_F(PhotoTest, RollIsStoredInQuarterTurns)
{
    struct Case
    {
        INT32 set;
        HRESULT hr;
        INT32 stored;
        UINT32 orientation;
    } cases[] = {{45, S_OK, 0, 0}, {-90, S_OK, -90, 270}, {180, S_OK, 180, 180}, {181, (HRESULT)0xC000000D, 180, 180}};
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(c.hr, Roll(KSPROPERTY_TYPE_SET, c.set));
        INT32 got = 99;
        EXPECT_EQ(S_OK, Roll(KSPROPERTY_TYPE_GET, 0, &got));
        EXPECT_EQ(c.stored, got);
        EXPECT_EQ(c.orientation, m_mft->Get3AController()->GetDeviceOrientation());
        // The pins turn their frames by the same angle as the 3A side (a negative roll included).
        COutPin *preview = m_mft->FindOutPin(0);
        ASSERT_NE(nullptr, preview);
        const INT32 quarters = static_cast<INT32>(preview->GetOwner()->GetSettingCopy(125, 0));
        EXPECT_EQ(c.orientation, static_cast<UINT32>((quarters * 90 % 360 + 360) % 360));
    }
    BYTE support[72] = {};
    ULONG returned = 0;
    EXPECT_EQ(S_OK, Property(PROPSETID_VIDCAP_CAMERACONTROL, 2, KSPROPERTY_TYPE_BASICSUPPORT, support, 72, &returned));
    EXPECT_EQ(72u, returned);
    INT32 bounds[2] = {};
    std::memcpy(bounds, support + 64, sizeof(bounds));
    EXPECT_EQ(-180, bounds[0]);
    EXPECT_EQ(180, bounds[1]);
    EXPECT_EQ(static_cast<HRESULT>(0x800700EA),
              Property(PROPSETID_VIDCAP_CAMERACONTROL, 2, KSPROPERTY_TYPE_BASICSUPPORT, support, 40, &returned));
}

// The still pin's burst settings reach it through its owner: the inverted-order count and the multi-frame timing
// switch are the process-wide copies, not the pin's own defaults.
TEST_F(PhotoTest, ThePinsReadTheStillBurstSettingsOfTheProcess)
{
    COutPin *preview = m_mft->FindOutPin(0);
    ASSERT_NE(nullptr, preview);
    const DmftProcessValues saved = DmftGlobals();
    DmftGlobals().stillTnr7usInvertedOrderCount = 7;
    DmftGlobals().enablePlexaPerfChecking = 1;
    EXPECT_EQ(7u, preview->GetOwner()->GetSettingCopy(113, 2));
    EXPECT_EQ(1u, preview->GetOwner()->GetSettingCopy(115, 0));
    DmftGlobals().stillTnr7usInvertedOrderCount = 0;
    DmftGlobals().enablePlexaPerfChecking = 0;
    EXPECT_EQ(0u, preview->GetOwner()->GetSettingCopy(113, 2));
    EXPECT_EQ(0u, preview->GetOwner()->GetSettingCopy(115, 1));
    EXPECT_EQ(9u, preview->GetOwner()->GetSettingCopy(114, 9)); // a setting the owner does not serve
    DmftGlobals() = saved;
}

TEST_F(PhotoTest, PsysPassThroughIsRefusedUnlessAnAdministratorEnablesIt)
{
    std::vector<BYTE> buffer(48 + 4936);
    BYTE *data = buffer.data();
    const UINT64 handle = m_mft->GetPsysDeviceHandle();
    std::memcpy(data, &handle, sizeof(handle));
    ULONG returned = 0;
    for (ULONG id : {ULONG(1), ULONG(2), ULONG(9), ULONG(12), ULONG(13)})
        EXPECT_EQ(E_ACCESSDENIED,
                  Property(kPassThroughSet, id, KSPROPERTY_TYPE_GET, data, ULONG(buffer.size()), &returned))
            << id;

    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Orvex\\Camera", 0, nullptr, 0,
                                             KEY_ALL_ACCESS, nullptr, &key, nullptr));
    const DWORD on = 1;
    ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"EnablePsysPassThrough", 0, REG_DWORD,
                                            reinterpret_cast<const BYTE *>(&on), sizeof(on)));
    RegCloseKey(key);
    // Every request on a handle the transform opened itself is refused: its buffers and completions are its own.
    for (ULONG id : {ULONG(1), ULONG(2), ULONG(3), ULONG(4), ULONG(5), ULONG(6), ULONG(7), ULONG(8), ULONG(9),
                     ULONG(10), ULONG(13)})
        EXPECT_EQ(E_ACCESSDENIED,
                  Property(kPassThroughSet, id, KSPROPERTY_TYPE_GET, data, ULONG(buffer.size()), &returned))
            << id;
    const UINT64 unknown = handle + 0x100;
    std::memcpy(data, &unknown, sizeof(unknown));
    EXPECT_EQ(E_ACCESSDENIED, Property(kPassThroughSet, 1, KSPROPERTY_TYPE_GET, data, ULONG(buffer.size()), &returned))
        << "a handle nobody opened";
    EXPECT_EQ(handle, m_mft->GetPsysDeviceHandle());

    // A device of the caller's own: the set drives it.
    ASSERT_EQ(S_OK, Property(kPassThroughSet, 12, KSPROPERTY_TYPE_GET, data, ULONG(buffer.size()), &returned));
    UINT64 own = 0;
    std::memcpy(&own, data + 48, sizeof(own));
    ASSERT_NE(0u, own);
    EXPECT_NE(handle, own);
    std::memcpy(data, &own, sizeof(own));
    // Capabilities: the driver's 60-byte answer behind the 48-byte prefix.
    EXPECT_EQ(static_cast<HRESULT>(0x800700EA), Property(kPassThroughSet, 1, KSPROPERTY_TYPE_GET, data, 64, &returned));
    EXPECT_EQ(S_OK, Property(kPassThroughSet, 1, KSPROPERTY_TYPE_GET, data, ULONG(buffer.size()), &returned));
    EXPECT_EQ(60u, returned);
    // The caller's completions come from its own map, never from the transform's.
    const UINT64 completion = 0x5151, token = 0x77;
    ASSERT_TRUE(ka_cipr_event_map_add(ka_cipr_get_event_map(), completion, token));
    std::memcpy(data, &own, sizeof(own));
    std::memcpy(data + 96, &completion, sizeof(completion));
    std::memset(data + 64, 0, 8);
    EXPECT_EQ(S_OK, Property(kPassThroughSet, 9, KSPROPERTY_TYPE_GET, data, ULONG(buffer.size()), &returned));
    UINT64 taken = 0;
    std::memcpy(&taken, data + 64, sizeof(taken));
    EXPECT_EQ(0u, taken);
    EXPECT_EQ(token, ka_cipr_event_map_take(ka_cipr_get_event_map(), completion)) << "the transform's completion stays";
    // A command the caller queues is filed under its own map before the device sees it; closing the device takes
    // whatever of it is still filed.
    const size_t filed = ka_cipr_command_table_size();
    std::memset(data + 48, 0, buffer.size() - 48);
    const UINT32 word = 0x4242;
    const UINT64 waitObject = 0x6161;
    std::memcpy(data + 48, &word, sizeof(word));
    std::memcpy(data + 48 + 8, &waitObject, sizeof(waitObject));
    const HRESULT queued = Property(kPassThroughSet, 6, KSPROPERTY_TYPE_GET, data, ULONG(buffer.size()), &returned);
    EXPECT_EQ(ka_cipr_command_table_size(), filed + (queued == S_OK ? 1 : 0)) << std::hex << queued;
    if (queued == S_OK)
    {
        EXPECT_EQ(E_INVALIDARG,
                  Property(kPassThroughSet, 6, KSPROPERTY_TYPE_GET, data, ULONG(buffer.size()), &returned))
            << "the same command again while it is queued";
    }
    // Closing: the caller's device once; afterwards its handle is refused like any other.
    EXPECT_EQ(S_OK, Property(kPassThroughSet, 13, KSPROPERTY_TYPE_SET, data, ULONG(buffer.size()), &returned));
    EXPECT_EQ(ka_cipr_command_table_size(), filed);
    EXPECT_EQ(E_ACCESSDENIED,
              Property(kPassThroughSet, 13, KSPROPERTY_TYPE_SET, data, ULONG(buffer.size()), &returned));
    EXPECT_EQ(E_ACCESSDENIED, Property(kPassThroughSet, 1, KSPROPERTY_TYPE_GET, data, ULONG(buffer.size()), &returned));
    EXPECT_EQ(handle, m_mft->GetPsysDeviceHandle());
}

// A caller cannot reach another caller's device by counting from its own handle: the driver numbers its fds in
// order, the handles the callers get are their own.
TEST_F(PhotoTest, PsysPassThroughHandlesAreTheirCallersOwn)
{
    EnablePassThrough();
    const UINT64 first = OpenPassThrough(), second = OpenPassThrough();
    ASSERT_NE(0u, first);
    ASSERT_NE(0u, second);
    ASSERT_NE(first, second);
    const UINT64 transforms = m_mft->GetPsysDeviceHandle();
    for (const UINT64 guess :
         {first + 1, first - 1, second + 1, second - 1, transforms, transforms + 1, transforms + 2, UINT64(0)})
    {
        if (guess == first || guess == second)
        {
            ADD_FAILURE() << std::hex << guess << " is a neighbour of a caller's handle";
            continue;
        }
        EXPECT_EQ(E_ACCESSDENIED, PassThrough(1, guess)) << std::hex << guess;
        EXPECT_EQ(E_ACCESSDENIED, PassThrough(13, guess)) << std::hex << guess;
    }
    // Each still drives its own device, and a close closes only the one named.
    EXPECT_EQ(S_OK, PassThrough(1, first));
    EXPECT_EQ(S_OK, PassThrough(13, first));
    EXPECT_EQ(E_ACCESSDENIED, PassThrough(1, first));
    EXPECT_EQ(S_OK, PassThrough(1, second));
    EXPECT_EQ(S_OK, PassThrough(13, second));
    EXPECT_EQ(transforms, m_mft->GetPsysDeviceHandle());
}

// One thread opens and closes a caller's device while another sends it completion requests, capability requests
// and queued commands: a close beside a running request leaves that request its map and fd (under the address
// checker a freed map read is a failure), and no command stays filed under a map that is gone.
TEST_F(PhotoTest, PsysPassThroughCloseBesideRunningRequestsFreesNothingInUse)
{
    EnablePassThrough();
    const size_t filed = ka_cipr_command_table_size();
    constexpr int kCycles = 3000, kRequesters = 3;
    std::atomic<UINT64> current{0};
    std::atomic<UINT64> requests{0};
    std::atomic<bool> done{false};
    const auto request = [&](UINT32 word) {
        std::vector<BYTE> buffer(48 + 4936);
        for (UINT64 n = 0; !done.load(); ++n)
        {
            const UINT64 handle = current.load();
            if (handle == 0)
                continue;
            std::memset(buffer.data(), 0, buffer.size());
            std::memcpy(buffer.data(), &handle, sizeof(handle));
            ULONG id = 9;
            if (n % 3 == 1)
                id = 1;
            else if (n % 3 == 2)
            {
                id = 6;
                ++word;
                const UINT64 waitObject = 0x9000 + word;
                std::memcpy(buffer.data() + 48, &word, sizeof(word));
                std::memcpy(buffer.data() + 48 + 8, &waitObject, sizeof(waitObject));
            }
            else
            {
                const UINT64 key = 0x5151 + n;
                std::memcpy(buffer.data() + 96, &key, sizeof(key));
            }
            ULONG returned = 0;
            const HRESULT hr =
                Property(kPassThroughSet, id, KSPROPERTY_TYPE_GET, buffer.data(), ULONG(buffer.size()), &returned);
            // A request either finds the device open or is refused; nothing else.
            if (hr == E_ACCESSDENIED || hr == S_OK || (id == 6 && hr == HRESULT_FROM_WIN32(ERROR_GEN_FAILURE)))
                requests.fetch_add(1);
            else
                ADD_FAILURE() << "request " << id << " 0x" << std::hex << hr;
        }
    };
    std::vector<std::thread> requesters;
    for (int i = 0; i < kRequesters; ++i)
        requesters.emplace_back(request, UINT32(i + 1) << 24); // each its own command words
    int opened = 0;
    for (int cycle = 0; cycle < kCycles; ++cycle)
    {
        const UINT64 handle = OpenPassThrough();
        if (handle == 0)
            continue;
        ++opened;
        // Close once the other thread is known to be sending requests on this handle.
        const UINT64 before = requests.load();
        current.store(handle);
        for (int wait = 0; wait < 100000 && requests.load() < before + 2; ++wait)
            std::this_thread::yield();
        EXPECT_EQ(S_OK, PassThrough(13, handle));
    }
    done.store(true);
    for (std::thread &t : requesters)
        t.join();
    EXPECT_EQ(kCycles, opened);
    EXPECT_GT(requests.load(), UINT64(kCycles));
    EXPECT_EQ(filed, ka_cipr_command_table_size()) << "a command stays filed under a closed caller's map";
    EXPECT_EQ(E_ACCESSDENIED, PassThrough(9, current.load()));
}

TEST_F(PhotoTest, PipelineRequestIds)
{
    EXPECT_FALSE(CMultipinMft::OnPipelineRequest(nullptr, nullptr));
    CallbackParams r = Request(0);
    EXPECT_FALSE(CMultipinMft::OnPipelineRequest(nullptr, &r));
    EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, nullptr));
    for (UINT32 id : {8u, 9u, 10u, 11u, 12u, 13u, 25u, 26u, 0xFFFFFFFFu})
    {
        r = Request(id);
        EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, &r)) << id;
    }

    // The frame kind from the use-case flag bits.
    struct Kind
    {
        UINT32 flags, kind;
    } kinds[] = {{0x200, 1}, {0x0, 0}, {0x40, 0}, {0x2, 3}, {0x8, 4}, {0x10, 5}, {0x1, 2}, {0x20, 2}, {0x202, 1}};
    for (const Kind &k : kinds)
        EXPECT_EQ(k.kind, CMultipinMft::FrameKindOfFlags(k.flags)) << k.flags;
    // A parameter request without a block to fill is refused, and so is the infrared companion's without one.
    r = Request(HAL_REQUEST_RUD_DATA);
    EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    std::vector<BYTE> block(64);
    r = Request(HAL_REQUEST_ISA_PARAMETERS);
    r.buffer = reinterpret_cast<uintptr_t>(block.data());
    r.Parametersize = static_cast<UINT32>(block.size());
    r.useCaseFlags = 0x400;
    EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, &r)) << "no infrared companion";

    // 17 ORs the tone-mapping flags; 16 answers false while tone mapping is off.
    r = Request(17);
    r.value = 0x1;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    r.value = 0x2;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    EXPECT_EQ(0x3u, m_mft->GetLtmFlagWord());
    m_mft->SetLtmEnabled(0);
    r = Request(16);
    EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    m_mft->SetLtmEnabled(1);
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));

    // With tone mapping on, a multi-frame capture selects the still tone mapping: its result is waited for,
    // and without one the update is skipped but the request still succeeds.
    r = Request(3);
    r.buffer = reinterpret_cast<uintptr_t>(block.data());
    r.Parametersize = static_cast<UINT32>(block.size());
    r.useCaseFlags = 0x1;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));

    // 20 with the preview stopped takes nothing; 22 with no still denoise changes nothing.
    r = Request(20);
    r.value = 9;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    EXPECT_EQ(0u, m_mft->GetPendingMultiFrameCount());
    EXPECT_EQ(0u, m_mft->GetPendingFrameIdCount());
    r = Request(22);
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));

    // 14 and 23 reach the PSYS device (requests 25 and 29); 19 the driver's method.
    r = Request(14);
    r.buffer = 1;
    HalWritePair(&r.Parametersize, 2);
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    const ULONG methods = Knob(ORVEX_SIMCAMERA_PHOTO_METHODS);
    r = Request(19);
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    EXPECT_EQ(methods + 1, Knob(ORVEX_SIMCAMERA_PHOTO_METHODS));

    // 15 places the driver's data block in a buffer shared with the device, once; later blocks reuse it.
    r = Request(15);
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    const UINT32 loaded = m_mft->GetDriverBlockLoaded();
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    EXPECT_EQ(loaded, m_mft->GetDriverBlockLoaded());
    if (loaded != 0)
    {
        EXPECT_NE(0u, r.buffer);
    }

    // 6 reserves a still metadata slot; with the flag clear it does nothing.
    r = Request(6);
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    EXPECT_EQ(0u, r.mode);
    r.value = 1;
    r.sequence = 5;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    EXPECT_EQ(255u, r.mode);
    EXPECT_EQ(1u, m_mft->GetImagePin()->GetMetaRecordCount());
}

TEST_F(PhotoTest, FrameCallbackRequestOnlyQueues)
{
    // An application's 64-bit value is data: request 24 queues it on the capture pin and calls nothing.
    m_mft->m_externalFrameCallbackRegistered = 1;
    CallbackParams r{};
    r.type = HAL_REQUEST_AUX_OUTPUT;
    r.Parametersize = 12;
    r.buffer = 0xDEADBEEFull;
    EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, &r)) << "stream 5: no such pin";
    m_mft->SetRequest24OutputStreamId(0);
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    auto *preview = dynamic_cast<CCaptureOutPin *>(m_mft->FindOutPin(0));
    ASSERT_NE(nullptr, preview);
    EXPECT_EQ(0xDEADBEEFull, preview->TakePendingRequest(12));
    m_mft->SetRequest24OutputStreamId(2);
    EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, &r)) << "the still pin takes no pending requests";
}

TEST_F(PhotoTest, StillDecisionInNormalCapture)
{
    HalFrameDoneParams decision{};
    decision.type = HAL_REQUEST_STILL_DECISION;
    decision.record.sequence = 100;
    decision.record.itemValue24 = 5000;
    CallbackParams &r = *reinterpret_cast<CallbackParams *>(&decision);
    EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, &r)) << "no still requested";
    m_mft->m_stillFramesRequested = 1;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r)) << "no trigger: the frame-skip query takes it";
    EXPECT_EQ(0u, m_mft->GetStillFramesRequested());

    // A trigger whose time never matches: the sixteenth frame after it is taken and the trigger cleared.
    m_mft->m_stillFramesRequested = 1;
    m_mft->m_photoTriggerCount = 1;
    for (int frame = 1; frame <= 15; ++frame)
        EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, &r)) << frame;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    EXPECT_EQ(0u, m_mft->GetPhotoTriggerCount());
    EXPECT_EQ(0u, m_mft->GetStillFramesRequested());

    // With a flash the frame taken is the one at the capture time the extension object has (the main flash's).
    ASSERT_NE(nullptr, m_mft->m_pCi3AObj);
    m_mft->m_pCi3AObj->MutableCameraControls().flashTimestamp = 5000;
    m_mft->m_stillFramesRequested = 1;
    m_mft->m_photoTriggerCount = 1;
    for (UINT64 time : {4999ull, 5001ull, 0ull})
    {
        decision.record.itemValue24 = time;
        EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, &r)) << time;
    }
    decision.record.itemValue24 = 5000;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    EXPECT_EQ(0u, m_mft->GetPhotoTriggerCount());
    EXPECT_EQ(0u, m_mft->GetStillFramesRequested());
    // No capture time (no flash fired): a frame stamped 0 is not taken for it; the sixteenth is.
    m_mft->m_pCi3AObj->MutableCameraControls().flashTimestamp = 0;
    m_mft->m_stillFramesRequested = 1;
    m_mft->m_photoTriggerCount = 1;
    decision.record.itemValue24 = 0;
    for (int frame = 1; frame <= 15; ++frame)
        EXPECT_FALSE(CMultipinMft::OnPipelineRequest(m_mft, &r)) << frame;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
}

// A fixed-rate sequence the application triggered: while the controller steps the sequence, the first frame the
// still pin accepts gives the sequence its capture time and spends the trigger; outside the stepping the trigger
// stays for the controller.
TEST_F(PhotoTest, AFixedSequenceFrameGivesTheTriggeredSequenceItsCaptureTime)
{
    CAdvCI3A *ci3a = m_mft->m_pCi3AObj;
    ASSERT_NE(nullptr, ci3a);
    CAdvCIExtControl *extension = m_mft->GetExtControl();
    ASSERT_NE(nullptr, extension);
    m_mft->SetPhotoSequenceModes(1, 0);
    HalFrameDoneParams decision{};
    decision.type = HAL_REQUEST_STILL_DECISION;
    decision.record.sequence = 40;
    // Frames a second apart: the still pin's rate limit accepts each.
    decision.record.itemValue24 = 10000000;
    CallbackParams &r = *reinterpret_cast<CallbackParams *>(&decision);

    m_mft->m_photoTriggerCount = 1;
    ASSERT_FALSE(ci3a->IsPhotoSequenceStepping());
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    EXPECT_EQ(1u, m_mft->GetPhotoTriggerCount()) << "the controller is not stepping a sequence";

    ci3a->SetStillCaptureMode(1);
    ci3a->SetCurrentFlashStatus(3, 90);
    CAdvCI3A::StillTriggerRequest request{};
    request.mode = 256;
    ci3a->TriggerStillCapture(&request);
    for (int step = 0; step < 20 && !ci3a->IsPhotoSequenceStepping(); ++step)
        ci3a->StepCaptureCommand();
    ASSERT_TRUE(ci3a->IsPhotoSequenceStepping());
    extension->Dispose();
    decision.record.itemValue24 = 20000000;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    EXPECT_EQ(0u, m_mft->GetPhotoTriggerCount());
    UINT64 captureTime = 0;
    ASSERT_EQ(S_OK, extension->GetCaptureTimestamp(&captureTime));
    EXPECT_EQ(20000000u, captureTime);
    // The trigger is spent: a later frame leaves the sequence's capture time as it is.
    decision.record.itemValue24 = 30000000;
    EXPECT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &r));
    ASSERT_EQ(S_OK, extension->GetCaptureTimestamp(&captureTime));
    EXPECT_EQ(20000000u, captureTime);
    m_mft->SetPhotoSequenceModes(0, 0);
}

TEST_F(PhotoTest, PresetIspConfigByUseCaseKind)
{
    // The preview's format reaches the controller's format table through its ISP update; use case 2 is the
    // infrared companion's (none here) and 6 presets nothing; a call outside state 2 and stream 1 does nothing.
    BYTE result = 7;
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    struct Case
    {
        UINT32 kind, state, useCase;
        bool updated;
    } cases[] = {{2, 0, 1, true}, {0, 1, 3, true},  {2, 0, 2, false},
                 {2, 0, 7, true}, {0, 0, 1, false}, {2, 0, 6, false}};
    UINT32 width = 320;
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.useCase);
        width += 16;
        ComPtr<IMFMediaType> type;
        ASSERT_EQ(S_OK, MFCreateMediaType(type.GetAddressOf()));
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
        type->SetUINT64(MF_MT_FRAME_SIZE, (UINT64(width) << 32) | 240);
        const UINT32 before = controller->GetStreamFormat(0, 0).width;
        m_mft->SetUseCaseKindWord(c.useCase);
        m_mft->ReadPresetIspConfig(&result, &PINNAME_VIDEO_PREVIEW, type.Get(), c.kind, c.state);
        EXPECT_EQ(c.updated ? width : before, controller->GetStreamFormat(0, 0).width);
    }
    EXPECT_EQ(0, result);
}

TEST_F(PhotoTest, PhotoConfirmationHandsThePreviewFrameToTheApplication)
{
    ComPtr<ConfirmationCallback> callback;
    callback.Attach(new ConfirmationCallback);
    ComPtr<IMFAttributes> source;
    ASSERT_EQ(S_OK, MFCreateAttributes(source.GetAddressOf(), 1));
    source->SetUINT32(MF_MT_INTERLACE_MODE, 2);
    ComPtr<IMFSample> frame;
    ASSERT_EQ(S_OK, MFCreateSample(frame.GetAddressOf()));
    frame->SetSampleTime(4242);
    EXPECT_EQ(S_OK, m_mft->DeliverPhotoConfirmation(source.Get(), frame.Get())) << "no callback: only the attributes";
    ASSERT_EQ(S_OK, m_mft->SetPhotoConfirmationCallback(callback.Get()));
    EXPECT_EQ(S_OK, m_mft->DeliverPhotoConfirmation(source.Get(), frame.Get()));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(callback->done, 30000));
    EXPECT_EQ(1u, callback->frames.load());
    UINT64 time = 0;
    EXPECT_EQ(S_OK,
              frame->GetUINT64({0x6523775a, 0xba2d, 0x405f, {0xb2, 0xc5, 0x01, 0xff, 0x88, 0xe2, 0xe8, 0xf6}}, &time));
    EXPECT_EQ(4242u, time);
    ComPtr<IMFMediaType> type;
    EXPECT_EQ(S_OK, frame->GetUnknown({0x0ea5c1e8, 0x9845, 0x41e0, {0xa2, 0x43, 0x72, 0x32, 0x07, 0xfc, 0x78, 0x1f}},
                                      IID_PPV_ARGS(type.GetAddressOf())));
    UINT32 interlace = 0;
    if (type)
        type->GetUINT32(MF_MT_INTERLACE_MODE, &interlace);
    EXPECT_EQ(2u, interlace);
    frame.Reset();
    m_mft->Shutdown();
}

// A controller busy with a photo keeps a single-photo trigger from the driver and from the still pin; once it is
// free the trigger's photo-mode settings reach it and the trigger goes on to the driver.
TEST_F(PhotoTest, SinglePhotoWhileTheControllerIsBusyStopsAtTheTransform)
{
    CAdvCI3A *ci3a = m_mft->Get3AController();
    ASSERT_NE(nullptr, ci3a);
    const ULONG triggers = Knob(ORVEX_SIMCAMERA_PHOTO_TRIGGERS);
    ci3a->SetPhotoBusy(1);
    ASSERT_EQ(S_OK, VideoControlMode(0x4));
    EXPECT_EQ(triggers, Knob(ORVEX_SIMCAMERA_PHOTO_TRIGGERS)) << "nothing reached the driver";
    EXPECT_EQ(0u, m_mft->GetPhotoPending());
    EXPECT_EQ(0u, ci3a->GetSinglePhotoTriggers());
    ci3a->SetPhotoBusy(0);
    ASSERT_EQ(S_OK, VideoControlMode(0x4));
    EXPECT_EQ(triggers + 1, Knob(ORVEX_SIMCAMERA_PHOTO_TRIGGERS));
    EXPECT_EQ(1u, m_mft->GetPhotoPending());
    EXPECT_EQ(1u, ci3a->GetSinglePhotoTriggers());
    EXPECT_EQ(0x4u, ci3a->GetSinglePhotoMode());
    // The sequence requests are not single photos: the busy byte does not hold them.
    ci3a->SetPhotoBusy(1);
    ASSERT_EQ(S_OK, VideoControlMode(0x100));
    EXPECT_EQ(1u, ci3a->GetPhotoSequenceActive());
    ASSERT_EQ(S_OK, VideoControlMode(0x200));
    EXPECT_EQ(triggers + 3, Knob(ORVEX_SIMCAMERA_PHOTO_TRIGGERS));
    EXPECT_EQ(1u, ci3a->GetSinglePhotoTriggers());
    EXPECT_EQ(E_INVALIDARG, ci3a->SetPhotoConfirmation(nullptr, 32));
    BYTE shortBlock[31] = {};
    EXPECT_EQ(E_INVALIDARG, ci3a->SetPhotoConfirmation(shortBlock, sizeof(shortBlock)));
    BYTE block[32] = {};
    block[28] = 0x8;
    EXPECT_EQ(S_OK, ci3a->SetPhotoConfirmation(block, sizeof(block)));
    EXPECT_EQ(0x8u, ci3a->GetSinglePhotoMode());
}

// Which preview frame confirms a photo: a single photo's first frame once the application set a callback with the
// confirmation mode on; in a fixed-rate sequence each frame the still pin recorded, at or after its number; in a
// variable sequence only what the scheduler still owes (an idle one owes nothing).
TEST_F(PhotoTest, PhotoConfirmationFallsDueByTheSequenceRules)
{
    COutPin *preview = m_mft->FindOutPin(0);
    ASSERT_NE(nullptr, preview);
    IPinOwner *owner = preview->GetOwner();
    ASSERT_NE(nullptr, owner);
    auto confirmationMode = [this](UINT64 flags) {
        BYTE data[48] = {};
        const UINT32 head[2] = {1, 0xFFFFFFFF};
        std::memcpy(data, head, sizeof(head));
        std::memcpy(data + 16, &flags, sizeof(flags));
        ULONG returned = 0;
        Property(KSPROPERTYSETID_ExtendedCameraControl, 23, KSPROPERTY_TYPE_SET, data, sizeof(data), &returned);
    };
    ASSERT_EQ(S_OK, VideoControlMode(0x4));
    EXPECT_FALSE(owner->IsPhotoConfirmationDue(7)) << "no callback";
    ComPtr<ConfirmationCallback> callback;
    callback.Attach(new ConfirmationCallback);
    ASSERT_EQ(S_OK, m_mft->SetPhotoConfirmationCallback(callback.Get()));
    ASSERT_EQ(S_OK, VideoControlMode(0x4));
    ASSERT_EQ(1u, m_mft->GetPhotoConfirmationPending());
    confirmationMode(0);
    EXPECT_FALSE(owner->IsPhotoConfirmationDue(7)) << "confirmation mode off";
    confirmationMode(1);
    EXPECT_TRUE(owner->IsPhotoConfirmationDue(7));
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, MFCreateMediaType(type.GetAddressOf()));
    type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
    ComPtr<IMFSample> frame;
    ASSERT_EQ(S_OK, MFCreateSample(frame.GetAddressOf()));
    frame->SetSampleTime(777);
    ASSERT_EQ(S_OK, owner->ConfirmPhoto(7, type.Get(), frame.Get()));
    EXPECT_EQ(WAIT_OBJECT_0, WaitForSingleObject(callback->done, 30000));
    EXPECT_EQ(1u, callback->frames.load());
    EXPECT_EQ(0u, m_mft->GetPhotoConfirmationPending()) << "a single photo is confirmed once";
    EXPECT_FALSE(owner->IsPhotoConfirmationDue(8));
    EXPECT_EQ(1u, m_mft->TakeConfirmedFrame()) << "the confirmed frame is recorded";
    EXPECT_EQ(0u, m_mft->TakeConfirmedFrame());

    // A fixed-rate sequence: the frames the still pin took, each confirmed by the first preview frame at or past it.
    m_mft->SetPhotoSequenceModes(1, 0);
    m_mft->AddSequenceStillFrame(20);
    m_mft->AddSequenceStillFrame(21);
    struct Step
    {
        UINT32 frame;
        bool due;
    };
    for (const Step &s : {Step{19, false}, Step{20, true}, Step{20, false}, Step{22, true}, Step{23, false}})
        EXPECT_EQ(s.due, owner->IsPhotoConfirmationDue(s.frame) != FALSE) << "frame " << s.frame;
    ASSERT_EQ(S_OK, owner->ConfirmPhoto(22, type.Get(), frame.Get()));
    EXPECT_EQ(1u, m_mft->TakeConfirmedFrame());

    // A variable sequence whose scheduler is idle owes nothing, callback or not.
    m_mft->SetPhotoSequenceModes(1, 1);
    EXPECT_FALSE(owner->IsPhotoConfirmationDue(30));
    m_mft->SetPhotoSequenceModes(0, 0);
    frame.Reset();
    m_mft->Shutdown();
}
