// InitializeTransform against the simulated camera: identity, pins, stream queries, the graph parse and the raw
// road with its buffer accounting.
#include "cipr/ka_log.h"
#include "common/RegistrySettings.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCI3A.h"
#include "hal/GraphConfigManager.h"
#include "hal/HalCallback.h"
#include "hal/UCManager.h"
#include "mft/dllmain.h"
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"
#include "mft_simfixture.h"
#include "mft_texturesample.h"
#include "pins/bufferlock.h"
#include "pins/inpin.h"
#include "pins/isyspin.h"
#include "pins/outpin.h"
#include "psys/psys_program_control_init.h"
#include "sim/camera/simcamera.h"
#include "tests/library_console.h"

#include <platform/fault_injection.h>
#include <platform/files.h>
#include <platform/module.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace
{

TEST_F(SimInitTest, BuildsPinsAndAnswersTheStreamQueries)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    EXPECT_STREQ("SIMS4K", m_mft->GetSensorName());
    EXPECT_EQ(1u, m_mft->GetSettingCopies().enableOTF) << "the driver's settings key was read";
    EXPECT_EQ(180, m_mft->GetRotation()) << "the device node's settings";
    EXPECT_EQ(1u, m_mft->GetFrameRateTableValid());
    EXPECT_EQ(4u, m_mft->GetFrameRateEntryCount());
    EXPECT_NE(0u, m_mft->GetPsysDeviceHandle());

    DWORD inputs = 0, outputs = 0;
    ASSERT_EQ(S_OK, m_mft->GetStreamCount(&inputs, &outputs));
    EXPECT_EQ(4u, inputs);
    EXPECT_EQ(3u, outputs) << "the raw stream has no output pin";
    EXPECT_EQ(1u, m_mft->GetRawInputPinCount());
    DWORD inIds[4] = {}, outIds[3] = {};
    ASSERT_EQ(S_OK, m_mft->GetStreamIDs(4, inIds, 3, outIds));
    EXPECT_EQ(3u, inIds[3]);
    EXPECT_EQ(0u, outIds[0]);
    EXPECT_EQ(2u, outIds[2]);

    // The still stream offers each NV12 size as a JPEG photo too.
    const DWORD typeCounts[] = {8, 3, 6};
    for (DWORD stream = 0; stream < 3; ++stream)
    {
        SCOPED_TRACE(stream);
        DWORD count = 0;
        ComPtr<IMFMediaType> type;
        while (m_mft->GetOutputAvailableType(stream, count, type.ReleaseAndGetAddressOf()) == S_OK)
            ++count;
        EXPECT_EQ(typeCounts[stream], count);
        ComPtr<IMFAttributes> attributes;
        ASSERT_EQ(S_OK, m_mft->GetOutputStreamAttributes(stream, attributes.GetAddressOf()));
        UINT32 id = 99, sourceType = 0;
        EXPECT_EQ(S_OK, attributes->GetUINT32(MF_DEVICESTREAM_STREAM_ID, &id));
        EXPECT_EQ(stream, id);
        EXPECT_EQ(S_OK, attributes->GetUINT32(MF_DEVICESTREAM_ATTRIBUTE_FRAMESOURCE_TYPES, &sourceType));
        EXPECT_EQ(1u, sourceType);
        DeviceStreamState state = DeviceStreamState_Run;
        EXPECT_EQ(S_OK, m_mft->GetOutputStreamState(stream, &state));
        EXPECT_EQ(DeviceStreamState_Stop, state);
    }
    EXPECT_EQ(2u, m_mft->GetPreviewFrameSizeCount()) << "1280x720 and 1920x1080";
    ComPtr<IMFMediaType> type;
    EXPECT_EQ(S_OK, m_mft->GetOutputCurrentType(0, type.GetAddressOf())) << "the first type stands in";
    EXPECT_NE(nullptr, type.Get());
    EXPECT_EQ(MF_E_INVALIDSTREAMNUMBER, m_mft->GetOutputAvailableType(3, 0, type.ReleaseAndGetAddressOf()));
    ComPtr<IMFAttributes> none;
    EXPECT_EQ(E_INVALIDARG, m_mft->GetOutputStreamAttributes(3, none.GetAddressOf()));
    EXPECT_EQ(E_INVALIDARG, m_mft->FlushOutputStream(7, 0));
    EXPECT_EQ(S_OK, m_mft->FlushOutputStream(0, 0));

    auto *manager = static_cast<zeb6_UCManager *>(m_mft->GetUseCaseManager());
    ASSERT_NE(nullptr, manager);
    EXPECT_NE(nullptr, manager->GetInputPin(3));
    EXPECT_NE(nullptr, manager->GetOutputPin(2));

    // The parse runs on the work queue; the manager's getter waits for it.
    EXPECT_NE(nullptr, m_mft->GetGraphConfigManager());
    EXPECT_STREQ("c:/windows/system32/drivers/graph_descriptor.xml", m_mft->GetGraphDescriptorPath());
    EXPECT_STREQ("c:/windows/system32/drivers/graph_settings_SIMS4K_QHWX9001_DEFAULT.xml",
                 m_mft->GetGraphSettingsPath());
}

// The transform's extension object starts its 3A controller in full on the driver: the controller holds the
// driver control, the tuning files from the module record's folder and its 3A library instances.
TEST_F(SimInitTest, StartsTheControllerOnTheDriverWithTheModulesTuning)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    CAdvCI3A *controller = m_mft->Extension()->Get3AControl();
    ASSERT_NE(nullptr, controller);
    EXPECT_NE(nullptr, controller->GetKsControl());
    EXPECT_NE(nullptr, controller->GetTuningFile());
    EXPECT_NE(nullptr, controller->GetUloHandle());
    EXPECT_TRUE(m_mft->Extension()->IsDriverCapabilitySet());
}

// The transform's PSYS start installs the program-control encoders, so that the groups with a program-control-init
// terminal find theirs when their pipeline is built.
TEST_F(SimInitTest, PsysStartRegistersTheProgramControlEncoders)
{
    ka_qmz_program_control_init_set_handler_table(nullptr, 0);
    ASSERT_EQ(nullptr, ka_qmz_program_control_init_find_handler(196));
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    for (const uint32_t group : {187u, 189u, 196u})
        EXPECT_NE(nullptr, ka_qmz_program_control_init_find_handler(group)) << "group " << group;
}

// With the work queue handed over, the transform's tone-mapping input becomes a job of its tone-mapping object:
// a plain job (flag word bit 1) is copied and runs on the object's serial queue on the controller's tone-mapping
// object; with tone mapping off nothing is queued.
TEST_F(SimInitTest, ToneMappingInputRunsAsAJob)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    DWORD queue = 0;
    ASSERT_EQ(S_OK, MFAllocateWorkQueue(&queue));
    m_mft->SetWorkQueueEx(queue, 0);
    CallbackParams flags = {};
    flags.type = HAL_REQUEST_SIS_MASK;
    flags.value = 0x2;
    ASSERT_TRUE(CMultipinMft::OnPipelineRequest(m_mft, &flags));
    std::vector<BYTE> first(4096, 1), second(4096, 2);
    CallbackParams input = {};
    input.type = HAL_REQUEST_SIS_BUFFERS;
    input.buffer = reinterpret_cast<uintptr_t>(first.data());
    HalWritePair(&input.Parametersize, reinterpret_cast<uintptr_t>(second.data()));
    input.useCaseFlags = static_cast<UINT32>(first.size());
    input.mode = static_cast<UINT32>(second.size());
    for (UINT32 enabled : {0u, 1u})
    {
        SCOPED_TRACE(enabled);
        m_mft->SetLtmEnabled(enabled);
        input.value = 40 + enabled;
        EXPECT_EQ(enabled != 0, CMultipinMft::OnPipelineRequest(m_mft, &input));
    }
    UINT32 ids[8] = {};
    UINT32 runs = 0;
    for (int wait = 0; wait < 200 && runs == 0; ++wait)
    {
        runs = m_mft->GetLtm()->GetRunHistory(ids);
        if (runs == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(1u, runs) << "only the enabled frame's job ran";
    EXPECT_EQ(41u, ids[0]);
    EXPECT_EQ(0u, m_mft->GetLtm()->GetQueuedJobs());
    MFUnlockWorkQueue(queue);
}

// Tone mapping is on unless setting 41 turns it off: the small-image statistics are taken only while it is on.
TEST_F(SimInitTest, ToneMappingFollowsTheControllersSwitch)
{
    const struct
    {
        bool present;
        DWORD value;
        bool taken;
    } cases[] = {{false, 0, true}, {true, 0, false}, {true, 1, true}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.present << " " << c.value);
        HKEY key = nullptr;
        ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE,
                                                 L"SYSTEM\\CurrentControlSet\\Services\\OrvexSimCamera\\Parameters", 0,
                                                 nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr));
        if (c.present)
            ASSERT_EQ(ERROR_SUCCESS, RegSetValueExW(key, L"EnableLTM", 0, REG_DWORD,
                                                    reinterpret_cast<const BYTE *>(&c.value), sizeof(c.value)));
        else
            RegDeleteValueW(key, L"EnableLTM");
        RegCloseKey(key);
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        TestMft *mft = new TestMft();
        mft->AddRef();
        ASSERT_EQ(S_OK, mft->InitializeTransform(m_attributes.Get()));
        std::vector<BYTE> first(64, 1), second(64, 2);
        CallbackParams input = {};
        input.type = HAL_REQUEST_SIS_BUFFERS;
        input.value = 7;
        input.buffer = reinterpret_cast<uintptr_t>(first.data());
        HalWritePair(&input.Parametersize, reinterpret_cast<uintptr_t>(second.data()));
        input.useCaseFlags = static_cast<UINT32>(first.size());
        input.mode = static_cast<UINT32>(second.size());
        EXPECT_EQ(c.taken, CMultipinMft::OnPipelineRequest(mft, &input));
        mft->Release();
    }
}

TEST_F(SimInitTest, StreamIdsSwapInTestFixtureMode)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    m_mft->m_testFixtureMode = 1;
    const struct
    {
        UINT32 in, out;
    } kMap[] = {{0, 0}, {1, 1}, {2, 2}, {3, 4}, {4, 3}};
    for (const auto &m : kMap)
    {
        EXPECT_EQ(m.out, m_mft->MapOutputStreamId(m.in));
        EXPECT_EQ(m.in, m_mft->MapInternalStreamId(m.out));
    }
    EXPECT_EQ(0u, m_mft->MapInternalStreamId(9));
    m_mft->m_testFixtureMode = 0;
}

// Before a stream starts no use case observes the raw pin: each raw frame's buffer goes back to the driver at once.
TEST_F(SimInitTest, RawFramesWithoutAUseCaseGoBackToTheDriver)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    ComPtr<IMFTransform> source;
    ASSERT_EQ(S_OK, m_filter.As(&source));
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(3, 2, type.GetAddressOf()));
    ASSERT_EQ(S_OK, source->SetOutputType(3, type.Get(), 0));
    for (int i = 0; i < 20; ++i)
    {
        MFT_OUTPUT_DATA_BUFFER buffer{};
        buffer.dwStreamID = 3;
        DWORD status = 0;
        ASSERT_EQ(S_OK, source->ProcessOutput(0, 1, &buffer, &status)) << "frame " << i << ": the pool stalled";
        EXPECT_EQ(S_OK, m_mft->ProcessInput(3, buffer.pSample, 0));
    }
    auto *manager = static_cast<zeb6_UCManager *>(m_mft->GetUseCaseManager());
    for (UINT32 slot = 0; slot < zeb6_UCManager::kUseCaseSlots; ++slot)
        EXPECT_EQ(nullptr, manager->GetUseCase(slot)) << slot;
    EXPECT_EQ(20u, m_mft->GetIsysBuffersReturned());
    EXPECT_EQ(0u, m_mft->GetIsysRefMap().Size());
    EXPECT_EQ(0u, Knob(ORVEX_SIMCAMERA_RAW_OUTSTANDING));
    EXPECT_EQ(20u, Knob(ORVEX_SIMCAMERA_RAW_RETURNED));
}

// A return whose request could not be sent for lack of memory is sent again: the driver gets every buffer back.
TEST_F(SimInitTest, ARawBufferReturnThatCouldNotBeSentIsSentAgain)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    ComPtr<IMFTransform> source;
    ASSERT_EQ(S_OK, m_filter.As(&source));
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(3, 2, type.GetAddressOf()));
    ASSERT_EQ(S_OK, source->SetOutputType(3, type.Get(), 0));
    // Three failed sends in a row are still retried; four are not.
    for (const ULONG failures : {1ul, 3ul, 4ul})
    {
        MFT_OUTPUT_DATA_BUFFER buffer{};
        buffer.dwStreamID = 3;
        DWORD status = 0;
        ASSERT_EQ(S_OK, source->ProcessOutput(0, 1, &buffer, &status));
        const UINT32 returned = m_mft->GetIsysBuffersReturned();
        OrvexFaultArm(ORVEX_FAULT_ALLOC, 1, failures, "_aligned_malloc");
        EXPECT_EQ(S_OK, m_mft->ProcessInput(3, buffer.pSample, 0));
        EXPECT_EQ(failures, OrvexFaultFired(ORVEX_FAULT_ALLOC));
        OrvexFaultClear();
        EXPECT_EQ(returned + (failures < 4 ? 1u : 0u), m_mft->GetIsysBuffersReturned()) << failures;
    }
    EXPECT_EQ(1u, Knob(ORVEX_SIMCAMERA_RAW_OUTSTANDING)) << "the buffer whose four sends failed";
}

// Each input sample tells its pin the rate the controller runs the sensor at, and whether the pin may decimate
// above 30 frames per second.
TEST_F(InitialisedSimTest, InputSamplesCarryTheControllersRateAndTheDecimationExemption)
{
    ComPtr<IMFTransform> source;
    ASSERT_EQ(S_OK, m_filter.As(&source));
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(0, 0, type.GetAddressOf()));
    ASSERT_EQ(S_OK, source->SetOutputType(0, type.Get(), 0));
    CInPin *pin = m_mft->FindInPin(0);
    ASSERT_NE(nullptr, pin);
    struct Case
    {
        UINT32 cameraKind, rate, previewThreshold;
        UINT32 exempt;
    } cases[] = {
        {0, 60, 1, 0}, // an ordinary sensor at 60 fps may be decimated
        {0, 0, 1, 0},  // before the controller runs a stream
        {7, 60, 1, 1}, // sensor kind 7 keeps every frame
        {6, 60, 1, 1}, // a special camera kind
        {8, 60, 1, 0}, // the kind after it does not
        {9, 30, 1, 1}, // the test fixture
        {0, 60, 0, 1}, // the preview threshold switched off
    };
    const UINT32 kind = m_controller->GetCameraKind();
    const UINT32 rate = m_controller->GetCurrentFrameRate();
    const UINT32 threshold = m_mft->m_settings.enablePreviewFpsThreshold;
    for (const Case &c : cases)
    {
        m_controller->SetCameraKind(c.cameraKind);
        m_controller->SetCurrentFrameRate(c.rate);
        m_mft->m_settings.enablePreviewFpsThreshold = c.previewThreshold;
        MFT_OUTPUT_DATA_BUFFER buffer{};
        DWORD status = 0;
        ASSERT_EQ(S_OK, source->ProcessOutput(0, 1, &buffer, &status));
        m_mft->ProcessInput(0, buffer.pSample, 0);
        EXPECT_EQ(c.rate, pin->GetDeliveryFrameRate()) << c.cameraKind << " " << c.rate;
        EXPECT_EQ(c.exempt, pin->GetDecimationExempt()) << c.cameraKind << " " << c.previewThreshold;
    }
    m_controller->SetCameraKind(kind);
    m_controller->SetCurrentFrameRate(rate);
    m_mft->m_settings.enablePreviewFpsThreshold = threshold;
}

TEST_F(SimInitTest, PreviewSamplesReachNoOutputBeforeStreaming)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    ComPtr<IMFTransform> source;
    ASSERT_EQ(S_OK, m_filter.As(&source));
    ComPtr<IMFMediaType> type;
    ASSERT_EQ(S_OK, source->GetOutputAvailableType(0, 0, type.GetAddressOf()));
    ASSERT_EQ(S_OK, source->SetOutputType(0, type.Get(), 0));
    MFT_OUTPUT_DATA_BUFFER buffer{};
    buffer.dwStreamID = 0;
    DWORD status = 0;
    ASSERT_EQ(S_OK, source->ProcessOutput(0, 1, &buffer, &status));
    ComPtr<IMFSample> sample;
    sample.Attach(buffer.pSample);
    // The transform takes over the reference it is handed; the test keeps its own.
    sample->AddRef();
    EXPECT_EQ(S_OK, m_mft->ProcessInput(0, sample.Get(), 0)) << "a delivered sample is a success";
    MFT_OUTPUT_DATA_BUFFER out{};
    out.dwStreamID = 0;
    EXPECT_EQ(S_OK, m_mft->ProcessOutput(0, 1, &out, &status)) << "a pin that is not running is skipped";
    EXPECT_EQ(nullptr, out.pSample) << "not queued while the transform is not streaming";
}

TEST_F(SimInitTest, FailuresReturnTheirResultAndReleaseThePins)
{
    ComPtr<IMFAttributes> empty;
    ASSERT_EQ(S_OK, MFCreateAttributes(empty.GetAddressOf(), 0));
    EXPECT_EQ(E_INVALIDARG, m_mft->InitializeTransform(nullptr));
    EXPECT_EQ(MF_E_ATTRIBUTENOTFOUND, m_mft->InitializeTransform(empty.Get()));

    // Without the feature flag the settings still load.
    SetKnob(ORVEX_SIMCAMERA_REFUSE_ID, 26);
    EXPECT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    EXPECT_EQ(1u, m_mft->GetSettingCopies().enableOTF);
}

// A driver that refuses the module record is no failed initialisation: the pins are built and the device settings,
// whose key the record's platform answer names, keep their defaults.
TEST_F(SimInitTest, ADriverThatRefusesTheModuleRecordLeavesTheSettingsAtTheirDefaults)
{
    SetKnob(ORVEX_SIMCAMERA_REFUSE_ID, 4);
    EXPECT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    DWORD inputs = 0, outputs = 0;
    m_mft->GetStreamCount(&inputs, &outputs);
    EXPECT_NE(0u, inputs);
    EXPECT_NE(0u, outputs);
    EXPECT_EQ(0u, m_mft->GetSettingCopies().enableOTF) << "the settings were not read";
    EXPECT_NE(0u, m_mft->GetPsysDeviceHandle());
}

// The simulated camera shares no completion ring, so the shared event arms nothing and initialisation goes on;
// with the serial APU path off, the APU item runs once.
TEST_F(SimInitTest, SharedEventWithoutARingAndTheApuItem)
{
    const std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\"
                             "Services\\OrvexSimCamera\\Parameters]\n\"EnableSharedEvent\"=dword:00000001\n"
                             "\"EnableTnr7ApuSerial\"=dword:00000000\n";
    ASSERT_EQ(ERROR_SUCCESS, OrvexRegLoadText(text));
    SetKnob(ORVEX_SIMCAMERA_PSYS_NO_RING, 1);
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    EXPECT_FALSE(m_mft->IsPsysEventArmed());
    for (int i = 0; i < 200 && m_mft->GetApuRuns() == 0; ++i)
        Sleep(10);
    EXPECT_EQ(1u, m_mft->GetApuRuns());
}

// Hybrid RGB-IR test fixtures, the reduced imaging unit and every other camera each get their own use-case manager.
TEST_F(SimInitTest, TheCameraChoosesItsUseCaseManager)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    IUCManager *plain = m_mft->GetUseCaseManager();
    EXPECT_NE(nullptr, dynamic_cast<zeb6_UCManager *>(plain));
    EXPECT_EQ(nullptr, dynamic_cast<zeb6_HybridIRUCManager *>(plain));
    EXPECT_EQ(nullptr, dynamic_cast<zeb6se_UCManager *>(plain));
    EXPECT_NE(nullptr, m_mft->m_pIspSettingsQueue) << "the controller's frame-settings queue";
    EXPECT_EQ(m_mft->Get3AController()->GetIspSettingsQueue(), m_mft->m_pIspSettingsQueue);

    const UINT32 reduced = 5;
    std::memcpy(DmftGlobals().platform.bytes, &reduced, sizeof(reduced));
    std::unique_ptr<zeb6_UCManager> manager(m_mft->CreateUseCaseManager());
    EXPECT_NE(nullptr, dynamic_cast<zeb6se_UCManager *>(manager.get()));
}

TEST_F(SimInitTest, HybridTestFixturesGetTheHybridManager)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    m_mft->m_testFixtureMode = 1;
    std::unique_ptr<zeb6_UCManager> manager(m_mft->CreateUseCaseManager());
    m_mft->m_testFixtureMode = 0;
    EXPECT_NE(nullptr, dynamic_cast<zeb6_HybridIRUCManager *>(manager.get()));
}

// The extension object's buffer cache follows the transform's device: the one held before initialisation, then
// the one a device switch adopts.
TEST_F(SimInitTest, TheBufferCacheFollowsTheDevice)
{
    ComPtr<ID3D11Device> device = MakeDevice();
    m_mft->SetD3D11Devices(device.Get(), nullptr, 0);
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    CMediaBufferCache *first = m_mft->Extension()->GetMediaBufferCache();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(device.Get(), first->GetDevice());

    ComPtr<ID3D11Device> pending = MakeDevice();
    m_mft->SetD3D11Devices(device.Get(), pending.Get(), 0);
    m_mft->AdoptPendingD3DDevice(TextureSample(pending.Get()).Get());
    ComPtr<IUnknown> pendingId;
    pending.As(&pendingId);
    ASSERT_EQ(pendingId.Get(), m_mft->GetCurrentD3D11Device());
    CMediaBufferCache *second = m_mft->Extension()->GetMediaBufferCache();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(pending.Get(), second->GetDevice()) << "the old device's cache went";

    TestMft *plain = new TestMft();
    plain->AddRef();
    ASSERT_EQ(S_OK, plain->InitializeTransform(m_attributes.Get()));
    EXPECT_EQ(nullptr, plain->Extension()->GetMediaBufferCache()) << "no device, no cache";
    plain->Shutdown();
    plain->Release();
}

TEST_F(SimInitTest, NoSharedEventNoWaitNoApuItem)
{
    SetKnob(ORVEX_SIMCAMERA_PSYS_NO_RING, 1);
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    EXPECT_FALSE(m_mft->IsPsysEventArmed());
    Sleep(20);
    EXPECT_EQ(0u, m_mft->GetApuRuns());
}

// The driver's PSYS device shares its completion ring: the transform waits on the shared event.
TEST_F(SimInitTest, TheDriversCompletionRingArmsTheSharedEvent)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    EXPECT_TRUE(m_mft->IsPsysEventArmed());
}

} // namespace

TEST_F(SimInitTest, AForeignHolderOfTheOldParseMutexNameChangesNothing)
{
    // A local process that holds a named mutex of that name, as one could before the parse took a lock of its own.
    HANDLE held = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    std::thread holder([&] {
        HANDLE mutex = CreateMutexW(nullptr, TRUE, L"XMLParse");
        SetEvent(held);
        WaitForSingleObject(release, 60000);
        ReleaseMutex(mutex);
        CloseHandle(mutex);
    });
    ASSERT_EQ(WAIT_OBJECT_0, WaitForSingleObject(held, 10000));
    EXPECT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    EXPECT_NE(nullptr, m_mft->GetGraphConfigManager()) << "the graph files were parsed";
    SetEvent(release);
    holder.join();
    CloseHandle(held);
    CloseHandle(release);
}

namespace
{
// The source's attribute flag reaches the input pins: their type changes then go through the pipeline.
TEST_F(SimInitTest, TheSourceAttributeFlagForcesTheInputChangeThroughThePipeline)
{
    for (const bool flag : {false, true})
    {
        if (flag)
        {
            ASSERT_EQ(S_OK, m_filter->SetUINT32(DMFT_ATTRIBUTE_FLAG, 0));
        }
        TestMft *mft = new TestMft();
        mft->AddRef();
        ASSERT_EQ(S_OK, mft->InitializeTransform(m_attributes.Get()));
        ASSERT_NE(0u, mft->GetInPinCount());
        for (size_t i = 0; i < mft->GetInPinCount(); ++i)
            EXPECT_EQ(flag, mft->GetInPinAt(i)->GetOwner()->IsPipelineInputChangeForced() != FALSE) << i;
        mft->Shutdown();
        mft->Release();
    }
}

// High frame rate is a mode of camera kinds 6, 7 and 9 only, and only while the controller's flag is set.
TEST_F(SimInitTest, HighFrameRateModeNeedsTheCameraKindAndTheFlag)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    const UINT32 kind = controller->GetCameraKind();
    const struct
    {
        UINT32 kind, flag;
        bool mode;
    } cases[] = {{5, 1, false},  {6, 1, true},  {7, 1, true},  {8, 1, false}, {9, 1, true},
                 {10, 1, false}, {6, 0, false}, {9, 0, false}, {0, 1, false}};
    for (const auto &k : cases)
    {
        controller->SetCameraKind(k.kind);
        controller->SetHighFrameRate(k.flag);
        EXPECT_EQ(k.mode, m_mft->IsHighFrameRateMode()) << k.kind << " " << k.flag;
    }
    controller->SetCameraKind(kind);
    controller->SetHighFrameRate(0);
}
} // namespace

// An output pin whose work item was still in flight at shutdown is released by that work item, after the lists let
// go of it: the transform, and the owner face the pin goes away through, wait for it.
TEST_F(SimInitTest, APinItsWorkItemReleasesAfterTheTransformStillFindsItsOwner)
{
    auto *mft = new TestMft();
    mft->AddRef();
    ASSERT_EQ(S_OK, mft->InitializeTransform(m_attributes.Get()));
    COutPin *pin = mft->AcquireOutPin(0);
    ASSERT_NE(nullptr, pin);
    pin->IncrementUseCount(); // a work item queued for the pin
    std::thread workItem([pin] {
        Sleep(200);
        if (pin->DecrementUseCount() == 0)
            pin->Release(); // the work item's own release, the last
        pin->Release();     // the reference taken above
    });
    // Shutdown lets the work item end before the 3A side and the extension go; without the wait the pin's last
    // release reaches the freed transform (the address checker stops the test).
    mft->Shutdown();
    mft->Release();
    workItem.join();
}

// From the first transform on, the camera libraries' log lines go to the transform's trace by the registry's mask
// (none set here), not to the console.
TEST_F(SimInitTest, TheLibrariesLogIntoTheTraceOnceATransformIsInitialised)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    LibraryConsole console;
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    ka_log_write(0, "library error line");
    ka_log_write(1, "library debug line");
    ka_log_write(2, "library information line");
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string::npos, out.find("library")) << out;
    EXPECT_EQ(std::string::npos, err.find("library error line")) << err;
    EXPECT_EQ(std::string::npos, console.Text().find("library")) << console.Text();
}
