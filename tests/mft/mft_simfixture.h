// A transform on the simulated camera in a system root of its own, for the tests that drive it in process.
#pragma once

#include "common/RegistrySettings.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIExtControl.h"
#include "mft/dllmain.h"
#include "mft/dmftglobals.h"
#include "mft/multipinmft.h"
#include "sim/camera/simcamera.h"

#include <platform/files.h>
#include <platform/module.h>
#include <platform/registry.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;

// Opens inherited members of the transform to the tests through using-declarations. It adds no
// state and overrides nothing, so the behaviour under test is that of CMultipinMft.
class TestMft : public CMultipinMft
{
  public:
    using CMultipinMft::CreateUseCaseManager;
    using CMultipinMft::m_dwState;
    using CMultipinMft::m_externalFrameCallback;
    using CMultipinMft::m_externalFrameCallbackRegistered;
    using CMultipinMft::m_frameSkipCount;
    using CMultipinMft::m_gpuPathFlag;
    using CMultipinMft::m_moduleInfo;
    using CMultipinMft::m_pCi3AObj;
    using CMultipinMft::m_photoTriggerCount;
    using CMultipinMft::m_pIspSettingsQueue;
    using CMultipinMft::m_settings;
    using CMultipinMft::m_stillDenoiseOpen;
    using CMultipinMft::m_stillFramesRequested;
    using CMultipinMft::m_testFixtureMode;
    using CMultipinMft::ReleaseDeviceObjects;
    using CMultipinMft::SetD3D11Devices;
    using CMultipinMft::SetupGpuEnhancer;
    using CMultipinMft::ShareWithIrCompanion;
    // The cast is unchecked and relies on the member holding a CAdvCIExtControl. No reference is
    // added, so the result must not be kept beyond the transform's own hold on the object.
    CAdvCIExtControl *Extension() const
    {
        return static_cast<CAdvCIExtControl *>(m_pAdvCiControl.Get());
    }
};

// The file tree is built once per suite, while the registry, settings, process values, camera
// module and transform are set up anew for each test. Much of that state is global to the process,
// so tests using this fixture cannot run side by side in one process.
class SimInitTest : public ::testing::Test
{
  protected:
    static void SetUpTestSuite()
    {
        // The process id keeps test processes that run at the same time out of each other's tree.
        s_root = std::filesystem::temp_directory_path() / ("orvex_mft_init_" + std::to_string(getpid()));
        const std::filesystem::path drivers = s_root / "c" / "windows" / "system32" / "drivers";
        std::filesystem::create_directories(drivers);
        for (const char *name : {"graph_descriptor.xml", "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml"})
            std::filesystem::copy_file(std::filesystem::path(ORVEX_SOURCE_DIR) / "sim" / "data" / "graph" / name,
                                       drivers / name, std::filesystem::copy_options::overwrite_existing);
        // The module's tuning files lie beside the graph files, as the system root's preparation installs them.
        for (const auto &entry :
             std::filesystem::directory_iterator(std::filesystem::path(ORVEX_BINARY_DIR) / "sim" / "data" / "tuning"))
            if (entry.is_regular_file())
                std::filesystem::copy_file(entry.path(), drivers / entry.path().filename(),
                                           std::filesystem::copy_options::overwrite_existing);
        // The display adapter's media runtime, which turns the frames of the camera's rotation, in its driver store.
        OrvexSetSysRoot(s_root.c_str());
        // The store path can be mapped only while the test root is set. The root is then cleared
        // again, and SetUp sets it for each test.
        const std::filesystem::path store = OrvexMapPathA(kDisplayStore);
        OrvexSetSysRoot(nullptr);
        std::filesystem::create_directories(store);
        std::filesystem::copy_file(ORVEX_NUQ_RUNTIME, store / "libnuqhw64.so",
                                   std::filesystem::copy_options::overwrite_existing);
    }
    static void TearDownTestSuite()
    {
        // With an error code passed in, a failed removal does not throw, so leftover files do not
        // fail the suite.
        std::error_code ec;
        std::filesystem::remove_all(s_root, ec);
    }
    void SetUp() override
    {
        // The root and the registry contents come first, because the settings and the transform
        // made further down depend on them.
        OrvexSetSysRoot(s_root.c_str());
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        const std::string reg = std::string(ORVEX_SOURCE_DIR) + "/sim/data/registry/simcamera.reg";
        ASSERT_EQ(ERROR_SUCCESS, OrvexRegLoadFile(reg.c_str()));
        const std::string display = std::string(ORVEX_SOURCE_DIR) + "/sim/data/registry/simdisplay.reg";
        ASSERT_EQ(ERROR_SUCCESS, OrvexRegLoadFile(display.c_str()));
        // Drops settings kept from an earlier test, so that they are read again from the registry
        // just loaded.
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        DmftGlobals() = DmftProcessValues{};
        StoreModuleFolder("c:/windows/system32/drivers/OrvexDeviceMFT.dll");
        m_module = LoadLibraryA(ORVEX_SIM_CAMERA);
        ASSERT_NE(nullptr, m_module);
        auto create =
            reinterpret_cast<PFN_OrvexSimCameraCreateFilter>(GetProcAddress(m_module, "OrvexSimCameraCreateFilter"));
        ASSERT_NE(nullptr, create);
        ASSERT_EQ(S_OK, create(m_filter.GetAddressOf()));
        ASSERT_EQ(S_OK, MFCreateAttributes(m_attributes.GetAddressOf(), 1));
        // The transform finds the camera through this attribute when InitializeTransform is given
        // the store. The store holds a reference to the filter from here on.
        ASSERT_EQ(S_OK, m_attributes->SetUnknown(MF_DEVICEMFT_CONNECTED_FILTER_KSCONTROL, m_filter.Get()));
        m_mft = MakeTransform();
        // MakeTransform must return an object on which no reference has been taken; this one is
        // the fixture's and is released in TearDown.
        m_mft->AddRef();
    }
    // The transform under test; a fixture may give one that notes what it is asked.
    virtual TestMft *MakeTransform()
    {
        // Called from SetUp rather than from a constructor, so an override in a derived fixture
        // takes effect.
        return new TestMft();
    }
    void TearDown() override
    {
        // The order matters: the transform goes first, then the attribute store with its reference
        // to the filter, then the filter itself. The filter's code lies in the loaded module, so
        // the module can be unloaded only after them.
        m_mft->Release();
        m_attributes.Reset();
        m_filter.Reset();
        FreeLibrary(m_module);
        // Process-wide state is put back so that the next test does not inherit this one's
        // settings or root.
        RegistrySettings::DestroyInstance();
        RegistrySettings::ResetTable();
        OrvexRegReset();
        g_RegistrySettingsKeyPath[0] = L'\0';
        DmftGlobals() = DmftProcessValues{};
        OrvexSetSysRoot(nullptr);
    }
    // Reads one ULONG property of the simulated camera. It uses EXPECT because ASSERT cannot be
    // used in a function that returns a value; a failed read is recorded and the test goes on.
    ULONG Knob(ULONG id)
    {
        ComPtr<IKsControl> control;
        EXPECT_EQ(S_OK, m_filter.As(&control));
        KSPROPERTY property{};
        property.Set = ORVEX_SIMCAMERA_PROPSET;
        property.Id = id;
        property.Flags = KSPROPERTY_TYPE_GET;
        ULONG value = 0, returned = 0;
        EXPECT_EQ(S_OK, control->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned));
        return value;
    }

    // The counterpart of Knob. A failed ASSERT leaves only this function, not the test that called
    // it.
    void SetKnob(ULONG id, ULONG value)
    {
        ComPtr<IKsControl> control;
        ASSERT_EQ(S_OK, m_filter.As(&control));
        KSPROPERTY property{};
        property.Set = ORVEX_SIMCAMERA_PROPSET;
        property.Id = id;
        property.Flags = KSPROPERTY_TYPE_SET;
        ULONG returned = 0;
        ASSERT_EQ(S_OK, control->KsProperty(&property, sizeof(property), &value, sizeof(value), &returned));
    }

    static constexpr const char *kDisplayStore =
        "C:\\Windows\\System32\\DriverStore\\FileRepository\\orvexsimdisplay.inf_amd64_7e3d0001";
    // Static, so derived fixtures use the same path as this class.
    static inline std::filesystem::path s_root;
    HMODULE m_module = nullptr;
    ComPtr<IMFAttributes> m_filter;
    ComPtr<IMFAttributes> m_attributes;
    // A raw pointer that carries the fixture's one reference, which TearDown releases by hand.
    TestMft *m_mft = nullptr;
};

// The pipeline's part in an input state change the transform asks for: the device source takes the preferred
// type (none to stop), then the transform is told. Any other event is left alone.
inline void AnswerInputStateChange(IMFDeviceTransform *transform, IMFTransform *source, IMFMediaEvent *event)
{
    // If the type cannot be read it stays MEUnknown, and the event is passed over like any other
    // kind.
    MediaEventType type = MEUnknown;
    event->GetType(&type);
    if (type != METransformInputStreamStateChanged)
        return;
    UINT32 stream = 0;
    event->GetUINT32(MF_EVENT_MFT_INPUT_STREAM_ID, &stream);
    DeviceStreamState state = DeviceStreamState_Stop;
    ComPtr<IMFMediaType> preferred;
    // If the transform gives no preferred state, neither side is changed.
    if (SUCCEEDED(transform->GetInputStreamPreferredState(stream, &state, preferred.GetAddressOf())))
    {
        // On a stop the source is given a null type, while the transform still receives whatever
        // preferred type it returned.
        source->SetOutputType(stream, state == DeviceStreamState_Stop ? nullptr : preferred.Get(), 0);
        transform->SetInputStreamState(stream, preferred.Get(), state, 0);
    }
}

// The transform initialised, with the 3A controller it made.
class InitialisedSimTest : public SimInitTest
{
  protected:
    void SetUp() override
    {
        // Must come first, since it creates the transform and the attribute store used below.
        SimInitTest::SetUp();
        ASSERT_EQ(S_OK, m_mft->InitializeTransform(m_attributes.Get()));
        // Nothing here releases this pointer, so it is to be used only while the transform keeps
        // its controller.
        m_controller = m_mft->Get3AController();
        ASSERT_NE(nullptr, m_controller);
    }
    CAdvCI3A *m_controller = nullptr;
};
