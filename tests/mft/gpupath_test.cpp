// The dual-stream decision of the GPU path: which stream produces the other's scaled copy.
#include "cipr/ka_cipr_file.h"
#include "ctrl3a/AdvCI3A.h"
#include "encoding/mfutils.h"
#include "features/AdvCITnr7us.h"
#include "hal/StreamRequest.h"
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"
#include "mft_simfixture.h"
#include "pins/gfxpelox.h"
#include "pins/outpin.h"
#include "tests/features/library_folder.h"

#include <platform/d3d11video.h>
#include <platform/fault_injection.h>

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// A hardware device and the pipeline's manager of it.
void MakeDeviceManager(ComPtr<ID3D11Device> *device, ComPtr<IMFDXGIDeviceManager> *manager)
{
    UINT token = 0;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      device->GetAddressOf(), nullptr, nullptr));
    ASSERT_EQ(S_OK, MFCreateDXGIDeviceManager(&token, manager->GetAddressOf()));
    ASSERT_EQ(S_OK, (*manager)->ResetDevice(device->Get(), token));
}
} // namespace

TEST(GpuPathTest, RoleTable)
{
    struct Case
    {
        const char *name;
        UINT32 format, rate;
        UINT32 pw, ph, rw, rh;
        bool previewRuns, recordRuns, tnr7;
        bool applies;
        UINT32 previewRole, recordRole, scaledW, scaledH, gpuPath;
    };
    const Case cases[] = {
        {"preview larger", FRAME_FORMAT_NV12, 30, 1920, 1080, 1280, 720, true, true, true, true, 1, 2, 1280, 720, 1},
        {"record larger", FRAME_FORMAT_NV12, 30, 1280, 720, 1920, 1080, true, true, false, true, 2, 1, 1280, 720, 0},
        {"equal sizes", FRAME_FORMAT_NV12, 30, 1280, 720, 1280, 720, true, true, false, true, 1, 2, 1280, 720, 0},
        // Neither holds the other: the larger area produces (the preview here).
        {"portrait preview", FRAME_FORMAT_NV12, 30, 1280, 1920, 1920, 1080, true, true, false, true, 1, 2, 1920, 1080,
         0},
        // Larger in one side only, smaller in area: the record produces.
        {"wider but smaller", FRAME_FORMAT_NV12, 30, 1920, 200, 1280, 720, true, true, false, true, 2, 1, 1920, 200, 0},
        {"4K record gives no TNR7 path", FRAME_FORMAT_NV12, 30, 1920, 1080, 3840, 2160, true, true, true, true, 2, 1,
         1920, 1080, 0},
        {"one stream runs", FRAME_FORMAT_NV12, 30, 1920, 1080, 1280, 720, true, false, true, true, 0, 0, 0, 0, 1},
        {"60 fps", FRAME_FORMAT_NV12, 60, 1920, 1080, 1280, 720, true, true, true, false, 0, 0, 0, 0, 0},
        {"YUY2", FRAME_FORMAT_YUY2, 30, 1920, 1080, 1280, 720, true, true, true, false, 0, 0, 0, 0, 0},
    };
    for (const Case &c : cases)
    {
        DualStreamInput in{};
        in.formatId = c.format;
        in.frameRate = c.rate;
        in.previewWidth = c.pw;
        in.previewHeight = c.ph;
        in.recordWidth = c.rw;
        in.recordHeight = c.rh;
        in.previewRuns = c.previewRuns;
        in.recordRuns = c.recordRuns;
        in.gpuTnr7Switch = c.tnr7;
        const DualStreamRoles roles = CMultipinMft::ChooseDualStreamRoles(in);
        EXPECT_EQ(c.applies, roles.applies) << c.name;
        EXPECT_EQ(c.previewRole, roles.previewRole) << c.name;
        EXPECT_EQ(c.recordRole, roles.recordRole) << c.name;
        EXPECT_EQ(c.scaledW, roles.scaledWidth) << c.name;
        EXPECT_EQ(c.scaledH, roles.scaledHeight) << c.name;
        EXPECT_EQ(c.gpuPath, roles.gpuPathFlag) << c.name;
    }
    DualStreamInput high{};
    high.formatId = FRAME_FORMAT_NV12;
    high.highFrameRate = true;
    EXPECT_FALSE(CMultipinMft::ChooseDualStreamRoles(high).applies);
}

// One GPU engine per process: the first transform that asks owns it and gives it up when it goes.
TEST_F(SimInitTest, OneGpuEnginePerProcess)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    ASSERT_EQ(nullptr, m_mft->Extension()->GetMediaBufferCache()) << "no device yet";
    EXPECT_EQ(S_OK, m_mft->CreateGfxPelox());
    EXPECT_EQ(nullptr, m_mft->GetGfxPelox()) << "the engine is off without setting 105";
    DmftGlobals().enableGfxVpp = 1;
    EXPECT_EQ(S_OK, m_mft->CreateGfxPelox());
    EXPECT_EQ(nullptr, m_mft->GetGfxPelox()) << "and without a feature that needs it";
    DmftGlobals().enableExtFlip = 1;
    ASSERT_EQ(S_OK, m_mft->CreateGfxPelox());
    CGfxPelox *engine = m_mft->GetGfxPelox();
    ASSERT_NE(nullptr, engine);
    EXPECT_EQ(m_mft, CMultipinMft::GetGfxPeloxOwner());
    EXPECT_NE(nullptr, m_mft->GetCurrentD3D11Device()) << "the transform adopts the engine's device";
    EXPECT_NE(nullptr, m_mft->Extension()->GetMediaBufferCache()) << "and hands it to the extension";
    ASSERT_EQ(S_OK, m_mft->CreateGfxPelox());
    EXPECT_EQ(engine, m_mft->GetGfxPelox());

    TestMft *second = new TestMft();
    second->AddRef();
    EXPECT_EQ(S_OK, second->CreateGfxPelox());
    EXPECT_EQ(nullptr, second->GetGfxPelox());
    second->Release();

    m_mft->Shutdown();
    m_mft->DestroyGfxPelox();
    EXPECT_EQ(nullptr, CMultipinMft::GetGfxPeloxOwner());
}

// A GPU engine that cannot be made keeps its transform recorded as the owner: no other transform of the process tries
// again until that one shuts down; then the next one makes the engine.
TEST_F(SimInitTest, AFailedGpuEngineKeepsItsOwnerUntilItShutsDown)
{
    DmftGlobals().enableGfxVpp = 1;
    DmftGlobals().enableExtZoom = 1;
    ASSERT_EQ(S_OK, OrvexFaultArmText("d3d-removed@1:D3D11CreateDevice"));
    EXPECT_EQ(E_FAIL, m_mft->CreateGfxPelox());
    OrvexFaultClear();
    EXPECT_EQ(nullptr, m_mft->GetGfxPelox());
    EXPECT_EQ(m_mft, CMultipinMft::GetGfxPeloxOwner());

    TestMft *second = new TestMft();
    second->AddRef();
    EXPECT_EQ(S_OK, second->CreateGfxPelox());
    EXPECT_EQ(nullptr, second->GetGfxPelox()) << "the failed owner is still recorded";
    m_mft->Shutdown();
    EXPECT_EQ(nullptr, CMultipinMft::GetGfxPeloxOwner());
    EXPECT_EQ(S_OK, second->CreateGfxPelox());
    EXPECT_NE(nullptr, second->GetGfxPelox());
    EXPECT_EQ(second, CMultipinMft::GetGfxPeloxOwner());
    second->Shutdown();
    EXPECT_EQ(nullptr, CMultipinMft::GetGfxPeloxOwner());
    second->Release();
}

// Shutdown of the owner deletes the process's GPU engine while external TNR 10/11, GPU zoom or GPU scaling is on, so
// another transform may make its own; with only the GPU flip on the engine stays until the transform goes.
TEST_F(SimInitTest, ShutdownOfTheOwnerDeletesTheGpuEngine)
{
    const struct
    {
        const char *name;
        UINT32 tnrMode, zoom, scaling, flip;
        bool deleted;
    } cases[] = {{"pelox tnr 10", 10, 0, 0, 0, true}, {"pelox tnr 11", 11, 0, 0, 0, true},
                 {"zoom", 0, 1, 0, 0, true},          {"scaling", 0, 0, 1, 0, true},
                 {"flip only", 0, 0, 0, 1, false},    {"gpu tnr7 with flip", 1, 0, 0, 1, false}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.name);
        DmftGlobals().enableGfxVpp = 1;
        DmftGlobals().externalTnrMode = c.tnrMode;
        DmftGlobals().enableExtZoom = c.zoom;
        DmftGlobals().enableExtScaling = c.scaling;
        DmftGlobals().enableExtFlip = c.flip;
        TestMft *mft = new TestMft();
        mft->AddRef();
        ASSERT_EQ(S_OK, mft->SetupGpuEnhancer());
        ASSERT_NE(nullptr, mft->GetGfxPelox());
        ASSERT_EQ(mft, CMultipinMft::GetGfxPeloxOwner());
        mft->Shutdown();
        EXPECT_EQ(c.deleted, mft->GetGfxPelox() == nullptr);
        EXPECT_EQ(c.deleted, CMultipinMft::GetGfxPeloxOwner() == nullptr);
        mft->Release();
        EXPECT_EQ(nullptr, CMultipinMft::GetGfxPeloxOwner()) << "the transform takes what is left with it";
    }
}

// The enhancer's engine is ready and owned only once it is configured: a device that cannot make the engine's video
// processors leaves no engine, no owner and no ready flag, and a later try on a working device succeeds. A device
// change that takes the device away from an engine used for zoom deletes the engine.
TEST_F(SimInitTest, GpuEnhancerUndoesAFailedConfiguration)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    ComPtr<ID3D11Device> device;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      device.GetAddressOf(), nullptr, nullptr));
    m_mft->SetD3D11Devices(device.Get(), nullptr, 0);
    DmftGlobals().enableGfxVpp = 1;
    DmftGlobals().enableExtZoom = 1;
    OrvexD3D11RefuseVideoProcessors(device.Get(), TRUE);
    EXPECT_TRUE(FAILED(m_mft->SetupGpuEnhancer()));
    EXPECT_EQ(nullptr, m_mft->GetGfxPelox());
    EXPECT_EQ(nullptr, CMultipinMft::GetGfxPeloxOwner());

    OrvexD3D11RefuseVideoProcessors(device.Get(), FALSE);
    ASSERT_EQ(S_OK, m_mft->SetupGpuEnhancer());
    EXPECT_NE(nullptr, m_mft->GetGfxPelox());
    EXPECT_EQ(m_mft, CMultipinMft::GetGfxPeloxOwner());

    m_mft->ReleaseDeviceObjects();
    EXPECT_EQ(nullptr, m_mft->GetGfxPelox()) << "the engine goes with its device";
    EXPECT_EQ(nullptr, CMultipinMft::GetGfxPeloxOwner());
    DmftGlobals().enableGfxVpp = 0;
    DmftGlobals().enableExtZoom = 0;
    m_mft->Shutdown();
}

// A device manager that arrives while the transform runs on the device its own GPU engine made rebuilds the engine on
// the pipeline's device, whatever the system build; a transform that does not own the engine keeps the older build's
// wait for a sample on the new device.
TEST_F(SimInitTest, DeviceManagerRebuildsTheEngineOnItsDevice)
{
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    const UINT32 build = 25859;
    std::memcpy(DmftGlobals().platform.bytes + 20, &build, sizeof(build));
    DmftGlobals().enableGfxVpp = 1;
    DmftGlobals().enableExtZoom = 1;
    ASSERT_EQ(S_OK, m_mft->SetupGpuEnhancer());
    ASSERT_NE(nullptr, m_mft->GetGfxPelox());
    ASSERT_EQ(m_mft, CMultipinMft::GetGfxPeloxOwner());
    EXPECT_NE(nullptr, m_mft->Extension()->GetMediaBufferCache()) << "the extension has the engine's device";
    ID3D11Device *engineDevice = m_mft->GetGfxPelox()->GetDevice();
    EXPECT_EQ(static_cast<IUnknown *>(engineDevice), m_mft->GetCurrentD3D11Device()) << "the engine's own device";

    ComPtr<ID3D11Device> device;
    ComPtr<IMFDXGIDeviceManager> manager;
    ASSERT_NO_FATAL_FAILURE(MakeDeviceManager(&device, &manager));
    ASSERT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(manager.Get())));
    EXPECT_EQ(static_cast<IUnknown *>(device.Get()), m_mft->GetCurrentD3D11Device());
    EXPECT_EQ(nullptr, m_mft->GetPendingD3D11Device());
    ASSERT_NE(nullptr, m_mft->GetGfxPelox());
    EXPECT_EQ(device.Get(), m_mft->GetGfxPelox()->GetDevice()) << "the engine follows the pipeline's device";
    EXPECT_EQ(m_mft, CMultipinMft::GetGfxPeloxOwner());

    // Not the owner: the device the engine made waits as before.
    m_mft->ReleaseDeviceObjects();
    ASSERT_EQ(nullptr, CMultipinMft::GetGfxPeloxOwner());
    ComPtr<ID3D11Device> other;
    ASSERT_EQ(S_OK, D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                      other.GetAddressOf(), nullptr, nullptr));
    m_mft->SetD3D11Devices(other.Get(), nullptr, 1);
    ASSERT_EQ(S_OK, m_mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(manager.Get())));
    EXPECT_EQ(static_cast<IUnknown *>(other.Get()), m_mft->GetCurrentD3D11Device());
    EXPECT_EQ(static_cast<IUnknown *>(device.Get()), m_mft->GetPendingD3D11Device());
    m_mft->SetD3D11Devices(nullptr, nullptr, 0);
    DmftGlobals().enableGfxVpp = 0;
    DmftGlobals().enableExtZoom = 0;
    m_mft->Shutdown();
}

// The use-case managers' question: the controller refreshes its ready word from its stabilisation switch, and the
// answer is that word, not whether a controller exists.
TEST_F(SimInitTest, Is3AReadyAnswersTheRefreshedReadyWord)
{
    EXPECT_FALSE(m_mft->Is3AReady()) << "no controller yet";
    ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
    CAdvCI3A *controller = m_mft->Get3AController();
    ASSERT_NE(nullptr, controller);
    const struct
    {
        UINT32 dvs;
        bool ready;
    } cases[] = {{0, false}, {1, true}, {0, false}};
    for (const auto &c : cases)
    {
        controller->SetDvsEnabled(c.dvs);
        EXPECT_EQ(c.ready, m_mft->Is3AReady()) << c.dvs;
        EXPECT_EQ(c.dvs, controller->GetReadyWord());
    }
    m_mft->Shutdown();
}

// The still TNR7 path's GPU session, opened by the transform when a use case is built for a stream request on
// that path: only with a device on the extension object's buffer cache and a non-zero still-TNR trigger mode, once,
// and given to the output pins; the device objects' release closes it. Each row starts closed.
void RunStillTnrSessionRows(CMultipinMft *mft, IMFAttributes *attributes, bool library)
{
    ASSERT_EQ(S_OK, mft->InitializeTransform(attributes));
    CAdvCITnr7us *tnr = mft->GetTnr7us();
    ASSERT_NE(nullptr, tnr);
    const UINT32 trigger0 = DmftGlobals().stillTnrTriggerMode;
    StreamRequest request = {};
    request.stillTnr7Path = 1;
    mft->Apply3AControl(&request);
    EXPECT_EQ(0u, mft->IsStillTnrSessionOpen()) << "no device yet";

    ComPtr<ID3D11Device> device;
    ComPtr<IMFDXGIDeviceManager> manager;
    ASSERT_NO_FATAL_FAILURE(MakeDeviceManager(&device, &manager));
    ASSERT_EQ(S_OK, mft->ProcessMessage(MFT_MESSAGE_SET_D3D_MANAGER, reinterpret_cast<ULONG_PTR>(manager.Get())));
    ASSERT_NE(nullptr, mft->GetExtControl()->GetMediaBufferCache());

    const struct
    {
        UINT8 path;
        UINT32 trigger;
        bool open;
    } rows[] = {{1, 2, true}, {0, 2, false}, {1, 0, false}, {1, 1, true}};
    for (const auto &r : rows)
    {
        mft->CloseStillTnrSession();
        DmftGlobals().stillTnrTriggerMode = r.trigger;
        request.stillTnr7Path = r.path;
        mft->Apply3AControl(&request);
        const bool open = library && r.open;
        EXPECT_EQ(open ? 1u : 0u, mft->IsStillTnrSessionOpen()) << int(r.path) << " " << r.trigger;
        EXPECT_EQ(open, tnr->IsActive()) << int(r.path) << " " << r.trigger;
        for (UINT32 stream = 0; stream < 3; ++stream)
        {
            if (COutPin *pin = mft->FindOutPin(stream))
            {
                EXPECT_EQ(open ? tnr : nullptr, pin->GetTnr7Instance()) << stream;
            }
        }
        if (open)
        {
            EXPECT_EQ(static_cast<UINT32>(reinterpret_cast<uintptr_t>(mft)), tnr->GetSessionKey());
        }
    }
    if (library)
    {
        // Open: a second use case keeps the session; the device objects' release closes it and takes it from the
        // pins.
        HMODULE module = GetModuleHandleA((std::string(ka_cipr_module_folder()) + "orvexic.so").c_str());
        ASSERT_NE(nullptr, module);
        // The recorder's log starts with its version queries, feature queries and sessions created.
        auto log = reinterpret_cast<const UINT32 *(*)()>(GetProcAddress(module, "orvexic_recorder_log"));
        ASSERT_NE(nullptr, log);
        const UINT32 created = log()[2];
        mft->Apply3AControl(&request);
        EXPECT_EQ(created, log()[2]);
        mft->ReleaseDeviceObjects();
        EXPECT_EQ(0u, mft->IsStillTnrSessionOpen());
        EXPECT_FALSE(tnr->IsActive());
        if (COutPin *pin = mft->FindOutPin(0))
        {
            EXPECT_EQ(nullptr, pin->GetTnr7Instance());
        }
    }
    DmftGlobals().stillTnrTriggerMode = trigger0;
    mft->Shutdown();
}

// Without the imaging-core library no session opens, whatever the request.
TEST_F(SimInitTest, WithoutTheImagingLibraryTheStillTnrSessionStaysClosed)
{
    if (features_test::BesideLibraries())
        GTEST_SKIP() << "the library lies beside this copy";
    RunStillTnrSessionRows(m_mft, m_attributes.Get(), false);
}

TEST(StillTnrSessionBesideTheLibrary, RunsTheCopyBesideTheStandIn)
{
    if (features_test::BesideLibraries())
        GTEST_SKIP() << "runs the copy beside the libraries";
    features_test::RunBesideLibraries({{ORVEX_IC_RECORDER, "orvexic.so"}}, "StillTnrSessionPresent.*");
}

class StillTnrSessionPresent : public SimInitTest
{
};

TEST_F(StillTnrSessionPresent, TheStillTnrPathOpensTheSessionOnceForThePins)
{
    if (!features_test::BesideLibraries())
        GTEST_SKIP() << "runs only beside the stand-in library";
    RunStillTnrSessionRows(m_mft, m_attributes.Get(), true);
}
