// The extension object picks the controller by camera kind and settings, gates its members, and routes its slots
// and the 3A control table to the controller and the simulated driver.
#include "ctrl3a/AdvCI3AControlInterfaces.h"
#include "features/AdvCI3AEISP.h"
#include "features/AdvCI3ALiveTune.h"
#include "features/AdvCIExtControl.h"
#include "features/Instrument3a.h"
#include "features_sim.h"
#include "sim/camera/sim_camera_3a.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace features_test;

namespace
{
// Four gates give at most four letters, so five zeroed characters leave room for the terminator.
// The letters come back in the order A to D, which lets the table compare a whole gate set as one
// string: "ACD" means that gate B is closed.
std::string Gates(INT32 kind)
{
    char letters[5] = {};
    AdvCIGateLetters(kind, letters);
    return letters;
}

// Names the concrete class through run-time casts. The base class name is the fallback for a
// controller that none of the three casts matches, so a further derived class needs its own cast
// here, or it would be reported as CAdvCI3A.
const char *ClassOf(CAdvCI3A *controller)
{
    // Null has to be answered first: each dynamic_cast of a null pointer gives null, so a missing
    // controller would otherwise fall through to the base class name.
    if (controller == nullptr)
        return "none";
    if (dynamic_cast<CAdvCI3AEISP *>(controller) != nullptr)
        return "CAdvCI3AEISP";
    if (dynamic_cast<CInstrument3a *>(controller) != nullptr)
        return "CInstrument3a";
    if (dynamic_cast<CAdvCI3ALiveTune *>(controller) != nullptr)
        return "CAdvCI3ALiveTune";
    return "CAdvCI3A";
}

// One camera kind with the controller expected under each setting: plain with both settings at 0,
// instrumented with non-zero instrument flags, liveTuning with only live tuning on. The names are
// compared as text with both ClassOf and AdvCIControllerChoiceName, so the three sources must
// spell them alike, "none" included.
struct KindRow
{
    INT32 kind;
    const char *plain, *instrumented, *liveTuning;
    const char *gates;
};
// Setting 89 wins over setting 47; kinds 1 and 2 always get the external-ISP controller.
constexpr KindRow kKinds[] = {
    {0, "CAdvCI3A", "CInstrument3a", "CAdvCI3ALiveTune", "ABCD"},
    {1, "CAdvCI3AEISP", "CAdvCI3AEISP", "CAdvCI3AEISP", "ACD"},
    {2, "CAdvCI3AEISP", "CAdvCI3AEISP", "CAdvCI3AEISP", "AC"},
    {3, "none", "none", "none", "D"},
    {4, "none", "none", "none", "D"},
    {5, "none", "none", "none", "D"},
    {6, "CAdvCI3A", "CInstrument3a", "CAdvCI3ALiveTune", "ABD"},
    {7, "CAdvCI3A", "CInstrument3a", "CAdvCI3ALiveTune", "ABCD"},
    {8, "CAdvCI3A", "CInstrument3a", "CAdvCI3ALiveTune", "ABCD"},
    {9, "CAdvCI3A", "CInstrument3a", "CAdvCI3ALiveTune", "ABCD"},
    {10, "CAdvCI3A", "CInstrument3a", "CAdvCI3ALiveTune", "ABCD"},
    {11, "none", "none", "none", "D"},
    {-1, "none", "none", "none", "D"},
};

TEST(ExtensionObjectChoice, KindAndSettingsPickTheControllerAndTheGates)
{
    // Gate C also depends on a setting, so the "ABCD" of kind 10 holds only while that setting is
    // off.
    ScopedSettings settings;
    for (const KindRow &row : kKinds)
    {
        SCOPED_TRACE(row.kind);
        EXPECT_EQ(Gates(row.kind), row.gates);
        EXPECT_STREQ(AdvCIControllerChoiceName(ChooseAdvCIController(row.kind, 0, 0)), row.plain);
        EXPECT_STREQ(AdvCIControllerChoiceName(ChooseAdvCIController(row.kind, 1, 0)), row.instrumented);
        EXPECT_STREQ(AdvCIControllerChoiceName(ChooseAdvCIController(row.kind, 0, 1)), row.liveTuning);
        // Both settings are on here. The flags count as set for a value other than 0, so 17
        // selects the same column as 1 did, and live tuning loses.
        EXPECT_STREQ(AdvCIControllerChoiceName(ChooseAdvCIController(row.kind, 17, 1)), row.instrumented);
    }
}

TEST(ExtensionObjectChoice, GateCDropsKindTenWhileSetting50IsOn)
{
    ScopedSettings settings;
    EXPECT_TRUE(AdvCIPassesGateC(10));
    settings.Write(L"VerifyMonoIRWithNonRealSensor", 1);
    EXPECT_FALSE(AdvCIPassesGateC(10));
    // Kind 9 keeps the gate under the same setting, which shows that the setting does not close
    // gate C for the whole family.
    EXPECT_TRUE(AdvCIPassesGateC(9));
}

// The factory builds what the table says from the descriptor's kind and the device settings.
TEST(ExtensionObjectChoice, TheFactoryBuildsTheChosenController)
{
    struct SettingCase
    {
        DWORD instrument, live;
        // A pointer to member selects the KindRow column this setting pair is checked against, so
        // one loop body serves all three columns through row.*(c.column).
        const char *KindRow::*column;
    };
    for (const SettingCase &c : {SettingCase{0, 0, &KindRow::plain}, SettingCase{5, 0, &KindRow::instrumented},
                                 SettingCase{0, 1, &KindRow::liveTuning}})
    {
        ScopedSettings settings;
        settings.Write(L"Instrument3AFlags", c.instrument);
        settings.Write(L"EnableLiveTuning", c.live);
        for (const KindRow &row : kKinds)
        {
            SCOPED_TRACE(testing::Message() << "kind " << row.kind << " flags " << c.instrument << " live " << c.live);
            SimDriver driver;
            ASSERT_NE(driver.Get(), nullptr);
            const std::vector<BYTE> descriptor = Descriptor(row.kind);
            IAdvCIExtControl *control = nullptr;
            const HRESULT hr =
                CreateAdvCIExtControl(&control, driver.Get(), nullptr, descriptor.data(), nullptr, nullptr);
            // Both S_OK and S_FALSE count as a successful creation; another success code would
            // fail here. The assertion leaves the whole test, because the lines below use the
            // object.
            ASSERT_TRUE(hr == 0 || hr == 1) << std::hex << hr;
            // The downcast is unchecked and relies on the factory building a CAdvCIExtControl
            // behind the interface. It gives access to members that IAdvCIExtControl does not
            // offer.
            auto *ext = static_cast<CAdvCIExtControl *>(control);
            EXPECT_EQ(ext->GetCameraKind(), row.kind);
            EXPECT_STREQ(ClassOf(ext->Get3AControl()), row.*(c.column));
            EXPECT_STREQ(AdvCIControllerChoiceName(ext->GetControllerChoice()), row.*(c.column));
            if (auto *instrumented = dynamic_cast<CInstrument3a *>(ext->Get3AControl()))
            {
                // The flag value itself must arrive, not just the fact that it is set: with the
                // setting at 5 the controller has to report 5.
                EXPECT_EQ(instrumented->GetFlags(), c.instrument);
            }
            // Gate A hands out the control interfaces, gate B answers the scene mode.
            IUnknown *ae = reinterpret_cast<IUnknown *>(0x1);
            // The output starts as a non-null dummy, so a refused query passes only if it writes
            // null itself. The dummy is not dereferenced, since Release is called only after
            // success.
            const HRESULT qi = control->QueryInterface(IID_IAdvCIAEControl, reinterpret_cast<void **>(&ae));
            // The expected answer combines the gate with the presence of a controller. Kind 3 has
            // gate D only and no controller, so the query ends in E_NOINTERFACE and the setters in
            // E_NOTIMPL.
            const bool a = AdvCIPassesGateA(row.kind) && ext->Get3AControl() != nullptr;
            EXPECT_EQ(qi, a ? S_OK : E_NOINTERFACE);
            if (SUCCEEDED(qi))
                ae->Release();
            else
                EXPECT_EQ(ae, nullptr);
            UINT32 scene = 0;
            // Reading the scene mode hangs on gate B, while setting it below hangs on gate A. Kind
            // 1 has "ACD", so its GetSceneMode gives E_NOTIMPL although SetSceneMode(0) succeeds.
            const HRESULT sceneHr = control->GetSceneMode(&scene);
            if (!AdvCIPassesGateB(row.kind))
                EXPECT_EQ(sceneHr, E_NOTIMPL);
            else
                EXPECT_EQ(sceneHr, S_OK);
            EXPECT_EQ(control->SetSceneMode(0), a ? S_OK : E_NOTIMPL);
            UINT32 preset = 0;
            // Three answers are possible: kind 4 stops at the gate with E_NOTIMPL, kind 1 passes
            // it but its controller does not support presets, and kind 0 returns S_OK.
            EXPECT_EQ(control->GetControlPreset(&preset), !a                                 ? E_NOTIMPL
                                                          : (row.kind == 1 || row.kind == 2) ? kEispNotSupported
                                                                                             : S_OK);
            // A count of 0 proves that the test held the last reference and that the calls above
            // left none behind.
            EXPECT_EQ(control->Release(), 0u);
        }
    }
}

TEST(ExtensionObjectFactory, RefusesMissingPointers)
{
    SimDriver driver;
    IAdvCIExtControl *control = reinterpret_cast<IAdvCIExtControl *>(0x1);
    // The first call has no place to store the object, the second no driver to talk to. The
    // remaining arguments may be null, as the slot tests below show by creating objects without a
    // descriptor.
    EXPECT_EQ(CreateAdvCIExtControl(nullptr, driver.Get(), nullptr, nullptr, nullptr, nullptr), E_POINTER);
    EXPECT_EQ(CreateAdvCIExtControl(&control, nullptr, nullptr, nullptr, nullptr, nullptr), E_POINTER);
}

// The driver writes its texts in 16-bit characters.
void PutWire(std::vector<BYTE> &record, size_t at, const std::string &text)
{
    // Only the low byte of each character is written, so the high bytes must already be zero in
    // the record, and no terminator is added. The caller provides the room: 260 characters from
    // byte 166 take 520 bytes and end at 686, exactly where the second directory begins.
    for (size_t i = 0; i < text.size(); ++i)
        record[at + 2 * i] = static_cast<BYTE>(text[i]);
}

std::string Narrow(const WCHAR *text)
{
    // Keeps the low byte of each character, which is enough for the ASCII paths used here. The
    // text must be terminated, or the loop runs past its field.
    std::string out;
    for (; *text != L'\0'; ++text)
        out += static_cast<char>(*text);
    return out;
}

// The driver's module record names the folders the tuning files lie in (its graph directories, 16-bit characters
// at bytes 166 and 686, their source word at 1208) and the naming kind at byte 164: the controller's sensor record
// takes them as they lie, a directory that fills its 260 characters cut to 259.
TEST(ExtensionObjectFactory, TheModuleRecordGivesTheControllerItsFolders)
{
    const std::string full(260, 'x');
    struct RecordCase
    {
        std::string directory, alternative;
        UINT32 source;
        BYTE namingKind;
        std::string wantDirectory, wantAlternative;
    };
    // The last row sits on both sides of the limit: 259 characters leave room for a terminator and
    // come back whole, while 260 fill the field without one and lose the last character. The
    // source words 1, 0 and 2 check that the word is copied as a number.
    for (const RecordCase &c : {RecordCase{"c:/drivers/", "", 1, 4, "c:/drivers/", ""},
                                RecordCase{"c:/drivers/", "d:/tuning/", 0, 3, "c:/drivers/", "d:/tuning/"},
                                RecordCase{full.substr(0, 259), full, 2, 0, full.substr(0, 259), full.substr(0, 259)}})
    {
        std::vector<BYTE> record = Descriptor(7);
        PutWire(record, 166, c.directory);
        PutWire(record, 686, c.alternative);
        std::memcpy(record.data() + 1208, &c.source, sizeof(c.source));
        record[164] = c.namingKind;
        CAdvCISensorInfo info;
        // Filling the structure with 0xCC keeps an untouched field from passing as zero or as an
        // empty string. The empty second directory of the first row therefore has to be written by
        // the reader.
        std::memset(&info, 0xCC, sizeof(info));
        ReadAdvCISensorRecord(record.data(), &info);
        // The sensor name and module string are not set in this test; they come from the
        // Descriptor helper and show that the folder fields leave them intact.
        EXPECT_STREQ(info.sensorName, "SIMS4K");
        EXPECT_STREQ(info.moduleString, "QHWX9001");
        EXPECT_EQ(info.cameraKind, 7u);
        // The byte at 164, called namingKind in the case, ends up in the pdafType field.
        EXPECT_EQ(info.pdafType, c.namingKind);
        EXPECT_EQ(Narrow(info.tuningPath), c.wantDirectory);
        EXPECT_EQ(Narrow(info.tuningPath2), c.wantAlternative);
        EXPECT_EQ(info.tuningFolderSwitch, c.source);
    }
}

// Sets one of the simulated driver's 3A-side knobs.
HRESULT Set3AKnob(SimDriver &driver, ULONG id, void *value, ULONG size)
{
    // The request follows the kernel streaming convention: set, id and a SET flag in the header,
    // with the value in the separate data buffer. The result is handed back for the caller to
    // check, so a knob that was not accepted does not go unnoticed.
    KSPROPERTY property = {};
    property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
    property.Id = id;
    property.Flags = KSPROPERTY_TYPE_SET;
    ULONG returned = 0;
    return driver.Get()->KsProperty(&property, sizeof(property), value, size, &returned);
}

// The simulated module's record with its tuning folder as the graph directory; the driver answers one module.
std::vector<BYTE> TunedDescriptor(SimDriver &driver, INT32 kind = 0, const char *sensor = "SIMS4K")
{
    ULONG single = 0;
    // EXPECT is used because the ASSERT macros return without a value and cannot stand in a
    // function that returns a vector. The knob is set on the passed driver, so the record belongs
    // with that same driver.
    EXPECT_EQ(Set3AKnob(driver, ORVEX_SIM3A_DUAL_MODULE, &single, sizeof(single)), S_OK);
    std::vector<BYTE> record = Descriptor(kind, sensor);
    // Seven characters are copied without their terminator, so the byte behind them stays as
    // Descriptor left it.
    std::memcpy(record.data() + 96, "DEFAULT", 7);
    PutWire(record, 166, ORVEX_BINARY_DIR "/sim/data/tuning/");
    // The source word has to be non-zero for the folder to count: the failed-start test clears
    // only this word, leaves the path in place, and the controller then has no library instances.
    const UINT32 source = 1;
    std::memcpy(record.data() + 1208, &source, sizeof(source));
    return record;
}

// Every controller of the main family starts in full inside the factory: the driver control, the tuning from
// the record's folder, the 3A library instances, the driver's capability byte.
TEST(ExtensionObjectFactory, TheControllersStartInFullOnTheSimulatedModule)
{
    struct SettingCase
    {
        DWORD instrument, live;
        const char *controller;
    };
    for (const SettingCase &c :
         {SettingCase{0, 0, "CAdvCI3A"}, SettingCase{5, 0, "CInstrument3a"}, SettingCase{0, 1, "CAdvCI3ALiveTune"}})
    {
        SCOPED_TRACE(c.controller);
        ScopedSettings settings;
        settings.Write(L"Instrument3AFlags", c.instrument);
        settings.Write(L"EnableLiveTuning", c.live);
        SimDriver driver;
        // Building the record also sets the driver to a single module, so this must come before
        // the factory call that starts the controller.
        const std::vector<BYTE> record = TunedDescriptor(driver);
        IAdvCIExtControl *control = nullptr;
        const HRESULT hr = CreateAdvCIExtControl(&control, driver.Get(), nullptr, record.data(), nullptr, nullptr);
        ASSERT_TRUE(hr == 0 || hr == 1) << std::hex << hr;
        auto *ext = static_cast<CAdvCIExtControl *>(control);
        CAdvCI3A *controller = ext->Get3AControl();
        EXPECT_STREQ(ClassOf(controller), c.controller);
        // ClassOf copes with null and the line above only records a mismatch, so this assertion
        // protects the dereferences that follow.
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->GetKsControl(), driver.Get());
        EXPECT_NE(controller->GetTuningFile(), nullptr);
        EXPECT_NE(controller->GetUloHandle(), nullptr);
        EXPECT_TRUE(ext->IsDriverCapabilitySet());
        EXPECT_EQ(control->Release(), 0u);
    }
}

// A record without a tuning folder still starts the controller (the tuning load's failure is only traced) but
// without 3A library instances; a start-up step that fails ends the factory with its HRESULT and no object.
TEST(ExtensionObjectFactory, AFailedControllerStartEndsTheFactory)
{
    ScopedSettings settings;
    {
        SimDriver driver;
        std::vector<BYTE> record = TunedDescriptor(driver);
        // Only the source word is cleared; the folder path still lies at byte 166. That is enough
        // for the record to count as having no tuning folder.
        std::memset(record.data() + 1208, 0, 4);
        IAdvCIExtControl *control = nullptr;
        // A failed HRESULT is negative, so a comparison with 0 accepts S_OK as well as S_FALSE.
        ASSERT_GE(CreateAdvCIExtControl(&control, driver.Get(), nullptr, record.data(), nullptr, nullptr), 0);
        CAdvCI3A *controller = static_cast<CAdvCIExtControl *>(control)->Get3AControl();
        ASSERT_NE(controller, nullptr);
        EXPECT_EQ(controller->GetUloHandle(), nullptr);
        EXPECT_EQ(control->Release(), 0u);
    }
    // A second driver, declared after the first has left its scope, starts without anything the
    // first case did.
    SimDriver driver;
    const std::vector<BYTE> record = TunedDescriptor(driver);
    // The sensor block (id 20 of the sensor set) is a step whose failure ends the start-up.
    Sim3AFailure failure = {ORVEX_SIMCAMERA_DRIVER_PROPSET, 20, E_ACCESSDENIED};
    ASSERT_EQ(Set3AKnob(driver, ORVEX_SIM3A_FAIL, &failure, sizeof(failure)), S_OK);
    // The non-null start value makes the later null check meaningful: the factory itself must
    // clear the output when it fails. There is no object to release afterwards.
    IAdvCIExtControl *control = reinterpret_cast<IAdvCIExtControl *>(0x1);
    EXPECT_EQ(CreateAdvCIExtControl(&control, driver.Get(), nullptr, record.data(), nullptr, nullptr), E_ACCESSDENIED);
    EXPECT_EQ(control, nullptr);
}

// The main controller's presets 0 to 10 pass through slot 5; 11 is refused.
TEST(ExtensionObjectSlots, ControlPresetsReachTheController)
{
    SimDriver driver;
    IAdvCIExtControl *control = nullptr;
    // Without a descriptor the factory still builds an object with a controller behind it, which
    // is all the preset slots need.
    ASSERT_GE(CreateAdvCIExtControl(&control, driver.Get(), nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(control->SetControlPreset(10), S_OK);
    UINT32 preset = 0;
    EXPECT_EQ(control->GetControlPreset(&preset), S_OK);
    EXPECT_EQ(preset, 10u);
    EXPECT_EQ(control->SetControlPreset(11), E_INVALIDARG);
    EXPECT_EQ(control->GetControlPreset(nullptr), E_POINTER);
    EXPECT_EQ(control->GetSceneMode(nullptr), E_POINTER);
    control->Release();
}

// The mode word: sent to the driver only when it changes, refused above 2; the driver's own change is stored
// without a send.
TEST(ExtensionObjectSlots, ModeIsSentOnlyWhenItChanges)
{
    SimDriver driver;
    IAdvCIExtControl *control = nullptr;
    ASSERT_GE(CreateAdvCIExtControl(&control, driver.Get(), nullptr, nullptr, nullptr, nullptr), 0);
    struct Step
    {
        UINT32 mode;
        HRESULT hr;
        UINT32 stored, sends;
    };
    // The stored mode starts at 0, so setting 0 sends nothing. The first 2 is sent, the second is
    // not, 3 is refused and leaves 2 stored, and 1 makes the second send.
    for (const Step &s : {Step{0, S_OK, 0, 0}, Step{2, S_OK, 2, 1}, Step{2, S_OK, 2, 1}, Step{3, E_INVALIDARG, 2, 1},
                          Step{1, S_OK, 1, 2}})
    {
        SCOPED_TRACE(s.mode);
        EXPECT_EQ(control->SetMode(s.mode), s.hr);
        // 9 lies outside the accepted modes, so a getter that does not write its output cannot
        // match a stored value.
        UINT32 mode = 9;
        EXPECT_EQ(control->GetMode(&mode), S_OK);
        EXPECT_EQ(mode, s.stored);
        EXPECT_EQ(driver.Words().modeSends, s.sends);
    }
    EXPECT_EQ(driver.Words().modeWord, 1u);
    auto *ext = static_cast<CAdvCIExtControl *>(control);
    // The driver still holds 1 from the last send while the object now stores 0. The following
    // SetMode(0) is compared with the stored value and so sends nothing either.
    EXPECT_EQ(ext->SetModeFromDriver(0), S_OK);
    EXPECT_EQ(driver.Words().modeSends, 2u) << "the driver's own change goes nowhere";
    EXPECT_EQ(control->SetMode(0), S_OK);
    EXPECT_EQ(driver.Words().modeSends, 2u);
    EXPECT_EQ(control->GetMode(nullptr), E_POINTER);
    // Pointers to members let one loop call the four reserved slots, which answer E_NOTIMPL.
    for (HRESULT (IAdvCIExtControl::*reserved)() : {&IAdvCIExtControl::Reserved11, &IAdvCIExtControl::Reserved12,
                                                    &IAdvCIExtControl::Reserved13, &IAdvCIExtControl::Reserved14})
        EXPECT_EQ((control->*reserved)(), E_NOTIMPL);
    control->Release();
}

TEST(ExtensionObjectSlots, BoolControlDeviceSwitchAndWorkQueueWordReachTheDriver)
{
    SimDriver driver;
    const std::vector<BYTE> descriptor = Descriptor(1);
    IAdvCIExtControl *control = nullptr;
    ASSERT_GE(CreateAdvCIExtControl(&control, driver.Get(), nullptr, descriptor.data(), nullptr, nullptr), 0);
    // Starting at 5 shows that the refused read of control 6 still clears its output to 0.
    BOOL value = 5;
    EXPECT_EQ(control->SetBoolControl(6, TRUE), E_NOTIMPL);
    EXPECT_EQ(control->GetBoolControl(6, &value), E_NOTIMPL);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(control->GetBoolControl(7, nullptr), E_POINTER);
    // Non-zero input is reduced to 1 before it reaches the driver: 9 is seen there as 1, and below
    // the device switch turns 4 into 1 in the same way.
    EXPECT_EQ(control->SetBoolControl(7, 9), S_OK);
    EXPECT_EQ(driver.Words().boolControl, 1u);
    EXPECT_EQ(control->GetBoolControl(7, &value), S_OK);
    EXPECT_EQ(value, 1);

    EXPECT_EQ(control->SetDeviceSwitch(4), S_OK);
    EXPECT_EQ(driver.Words().deviceSwitch, 1u);
    EXPECT_EQ(control->GetDeviceSwitch(&value), S_OK);
    EXPECT_EQ(value, 1);
    // A busy driver still reports the switch it holds.
    UINT32 busy = 1;
    ASSERT_EQ(driver.Knob(ORVEX_SIMEXT_SWITCH_BUSY, KSPROPERTY_TYPE_SET, &busy, sizeof(busy)), S_OK);
    // The reset to 0 makes sure that the 1 checked next comes from this call and not from the read
    // before it.
    value = 0;
    // 0x800700AA is the Win32 busy error wrapped as an HRESULT. The output is valid despite the
    // failure code, so a caller must not discard it on FAILED alone. Setting the switch still
    // succeeds meanwhile.
    EXPECT_EQ(control->GetDeviceSwitch(&value), static_cast<HRESULT>(0x800700AA));
    EXPECT_EQ(value, 1);
    EXPECT_EQ(control->SetDeviceSwitch(0), S_OK);
    EXPECT_EQ(control->GetDeviceSwitch(&value), static_cast<HRESULT>(0x800700AA));
    EXPECT_EQ(value, 0);
    EXPECT_EQ(control->GetDeviceSwitch(nullptr), E_POINTER);

    auto *ext = static_cast<CAdvCIExtControl *>(control);
    // The word is only kept at this point; SetWorkQueue is the call after which the driver is
    // expected to hold it, so the order of the two matters.
    ext->SetWorkQueueWord(77);
    EXPECT_EQ(ext->SetWorkQueue(1, 0), S_OK) << "kind 1 hands no queue to the controller";
    EXPECT_EQ(driver.Words().workQueueWord, 77u);
    control->Release();
}

TEST(ExtensionObjectSlots, MembersOutsideGateATouchNothing)
{
    SimDriver driver;
    const std::vector<BYTE> descriptor = Descriptor(4);
    IAdvCIExtControl *control = nullptr;
    ASSERT_GE(CreateAdvCIExtControl(&control, driver.Get(), nullptr, descriptor.data(), nullptr, nullptr), 0);
    auto *ext = static_cast<CAdvCIExtControl *>(control);
    EXPECT_EQ(ext->Get3AControl(), nullptr);
    ext->SetWorkQueueWord(5);
    // The call reports success although nothing is sent: the driver's word stays 0 instead of 5.
    // The same pattern follows for the timestamp, which returns S_OK with the 9 overwritten by 0.
    EXPECT_EQ(ext->SetWorkQueue(1, 0), S_OK);
    EXPECT_EQ(driver.Words().workQueueWord, 0u);
    UINT64 stamp = 9;
    EXPECT_EQ(ext->GetCaptureTimestamp(&stamp), S_OK);
    EXPECT_EQ(stamp, 0u);
    EXPECT_EQ(ext->Get3AParams(), nullptr);
    EXPECT_FALSE(ext->IsDriverCapabilitySet());
    // The gate is checked before the range: 0 would be valid and 11 invalid on the main
    // controller, yet both give E_NOTIMPL here.
    for (UINT32 preset : {0u, 11u})
        EXPECT_EQ(control->SetControlPreset(preset), E_NOTIMPL);
    control->Release();
}

// The pins' members: the frame-settings queues (the IR companion's only where one runs), the raw-header path of
// gate A, and the RGB-IR and test-fixture queries with the settings that make a camera the fixture.
TEST(ExtensionObjectMembers, ThePinsReachTheControllerByKind)
{
    // One camera set-up with the answers expected from the members the pins use. The sensor name
    // matters as well as the kind, since a setting can turn a particular sensor or kind into the
    // infrared fixture.
    struct MemberCase
    {
        INT32 kind;
        const char *sensor;
        const WCHAR *setting; // switched on when not null
        bool queue, irQueue, irMode, header;
    };
    constexpr bool kHeader = true;
    // The second and third rows differ only in the setting, so the sensor name alone does not
    // start the infrared companion. Kind 9 has it without a setting, kind 10 only with one, and
    // kind 4 has no controller and therefore none of the members.
    for (const MemberCase &c : {MemberCase{0, "SIMS4K", nullptr, true, false, false, kHeader},
                                MemberCase{0, "DRAVOIN", L"VerifyRGBIRWithDravo", true, true, true, kHeader},
                                MemberCase{0, "DRAVOIN", nullptr, true, false, false, kHeader},
                                MemberCase{9, "SIMS4K", nullptr, true, true, true, kHeader},
                                MemberCase{10, "SIMS4K", L"VerifyRGBIRWithNonRealSensor", true, true, true, kHeader},
                                MemberCase{10, "SIMS4K", nullptr, true, false, false, kHeader},
                                MemberCase{4, "SIMS4K", nullptr, false, false, false, false}})
    {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " " << c.sensor);
        ScopedSettings settings;
        if (c.setting != nullptr)
            settings.Write(c.setting, 1);
        SimDriver driver;
        const std::vector<BYTE> record = TunedDescriptor(driver, c.kind, c.sensor);
        IAdvCIExtControl *control = nullptr;
        ASSERT_GE(CreateAdvCIExtControl(&control, driver.Get(), nullptr, record.data(), nullptr, nullptr), 0);
        auto *ext = static_cast<CAdvCIExtControl *>(control);
        EXPECT_EQ(ext->GetFrameSettingsQueue() != nullptr, c.queue);
        // The frame-settings queue is the main controller's parameter object under another name;
        // for kind 4 both are null and still compare equal.
        EXPECT_EQ(ext->GetFrameSettingsQueue(), ext->Get3AParams());
        EXPECT_EQ(ext->GetIr3AParams() != nullptr, c.irQueue);
        if (c.irQueue)
        {
            // The infrared companion needs a queue of its own, so its settings do not mix with
            // those of the main controller.
            EXPECT_NE(ext->GetIr3AParams(), ext->Get3AParams());
        }
        EXPECT_EQ(ext->Is3AIrMode(), c.irMode);
        EXPECT_EQ(ext->IsDravoPhotoMode(), c.irMode);
        // The header is the maker-note container with the frame's raw record; outside gate A nothing is made.
        Ci3ABufferDescriptor header = {};
        // S_OK does not tell whether a header was made, because kind 4 returns it too. The zeroed
        // descriptor makes the data pointer and the size the deciding evidence.
        EXPECT_EQ(ext->Forward3AControl(&header, 1920, 1080, 10), S_OK);
        EXPECT_EQ(header.data != nullptr && header.size != 0, c.header);
        EXPECT_EQ(control->Release(), 0u);
    }
}

// Aggregated: the object's IUnknown goes to the outer object, the inner unknown answers for the object.
class OuterUnknown : public IUnknown
{
  public:
    STDMETHODIMP QueryInterface(REFIID, void **ppv) override
    {
        // Refusing each interface makes delegation visible: when the object is asked for its own
        // interface and answers E_NOINTERFACE, the answer can only have come from here.
        ++queries;
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return ++count;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count reaching 0 destroys nothing, since the test keeps this object on its stack.
        return --count;
    }
    // Starts at 1 for the test's own reference, so a balanced run must end at 1 again.
    ULONG count = 1;
    int queries = 0;
};

TEST(ExtensionObjectFactory, AnAggregatedObjectDelegatesToItsOuterUnknown)
{
    SimDriver driver;
    OuterUnknown outer;
    IAdvCIExtControl *control = nullptr;
    ASSERT_GE(CreateAdvCIExtControl(&control, driver.Get(), &outer, nullptr, nullptr, nullptr), 0);
    void *p = nullptr;
    EXPECT_EQ(control->QueryInterface(IID_IAdvCIExtControl, &p), E_NOINTERFACE);
    EXPECT_EQ(outer.queries, 1);
    control->AddRef();
    EXPECT_EQ(outer.count, 2u);
    control->Release();
    // The inner unknown is the way to the object's own interfaces and lifetime, because calls
    // through the control go to the outer object.
    IUnknown *inner = static_cast<CAdvCIExtControl *>(control)->GetInnerUnknown();
    IAdvCIExtControl *self = nullptr;
    EXPECT_EQ(inner->QueryInterface(IID_IAdvCIExtControl, reinterpret_cast<void **>(&self)), S_OK);
    EXPECT_EQ(self, control);
    // The two releases give back the factory's reference and the one from the query, both counted
    // on the inner object: first 1 remains, then 0. Neither control, self nor inner may be used
    // after the second.
    EXPECT_EQ(inner->Release(), 1u);
    EXPECT_EQ(inner->Release(), 0u) << "the last inner release destroys the object";
    EXPECT_EQ(outer.count, 1u);
}

// Each of the twenty entries of the control table reaches its method: on the external-ISP controller every one
// becomes a driver request or the answer of the Part's table.
TEST(ExtensionObjectTable, TheTwentyEntriesReachTheirMethods)
{
    SimDriver driver;
    const std::vector<BYTE> descriptor = Descriptor(1);
    IAdvCIExtControl *control = nullptr;
    ASSERT_GE(CreateAdvCIExtControl(&control, driver.Get(), nullptr, descriptor.data(), nullptr, nullptr), 0);
    auto *ext = static_cast<CAdvCIExtControl *>(control);
    Ci3AControlFunctionTable t = {};
    ext->Fill3AControlTable(&t);
    // The table is a set of plain functions that take the object as their first argument, so the
    // context must be the very object passed in the calls below.
    ASSERT_EQ(t.context, ext);
    float ev = 9;
    UINT32 v = 9;
    // Clearing the log before each call makes the count belong to that call alone. The name is
    // printed on a mismatch, since the failing line is the same for all entries.
    auto run = [&](const char *name, HRESULT expected, UINT32 logged, auto call) {
        driver.ClearLog();
        const HRESULT got = call();
        EXPECT_EQ(got, expected) << name;
        EXPECT_EQ(driver.Log().size(), logged) << name;
    };
    // A set costs one driver request and the get after it none, so the value read back, 1.5, is
    // answered from what the object's side keeps.
    run("set EV", S_OK, 1, [&] { return t.SetExposureCompensation(ext, 1.5f); });
    run("get EV", S_OK, 0, [&] { return t.GetExposureCompensation(ext, &ev); });
    EXPECT_FLOAT_EQ(ev, 1.5f);
    // An unsupported control is refused before the driver is involved, hence no logged requests.
    run("set AF mode", kEispNotSupported, 0, [&] { return t.SetAfMode(ext, 1); });
    run("get AF mode", kEispNotSupported, 0, [&] { return t.GetAfMode(ext, &v); });
    // One scene change becomes three driver requests. The matching get is stopped by gate B, which
    // kind 1 lacks, and gives E_NOTIMPL rather than the controller's own refusal.
    run("set scene", S_OK, 3, [&] { return t.SetSceneMode(ext, 1); });
    run("get scene", E_NOTIMPL, 0, [&] { return t.GetSceneMode(ext, &v); });
    run("set flash", kEispNotSupported, 0, [&] { return t.SetFlashMode(ext, 1); });
    run("get flash", kEispNotSupported, 0, [&] { return t.GetFlashMode(ext, &v); });
    run("set AE word", kEispNotSupported, 0, [&] { return t.SetAeMeteringMode(ext, 1); });
    run("get AE word", kEispNotSupported, 0, [&] { return t.GetAeMeteringMode(ext, &v); });
    run("set power line", S_OK, 1, [&] { return t.SetPowerLineFrequency(ext, 2); });
    run("get power line", S_OK, 0, [&] { return t.GetPowerLineFrequency(ext, &v); });
    EXPECT_EQ(v, 2u);
    run("set backlight", S_OK, 1, [&] { return t.SetBacklightCompensation(ext, 1); });
    run("get backlight", S_OK, 0, [&] { return t.GetBacklightCompensation(ext, &v); });
    EXPECT_EQ(v, 1u);
    run("set AE lock", S_OK, 1, [&] { return t.SetAeLock(ext, 1); });
    run("get AE lock", S_OK, 0, [&] { return t.GetAeLock(ext, &v); });
    // The lock getters do not echo the value that was set: a lock set with 1 reads back as 4, for
    // exposure as well as for white balance.
    EXPECT_EQ(v, 4u);
    run("set AF lock", kEispNotSupported, 0, [&] { return t.SetAfLock(ext, 1); });
    run("get AF lock", kEispNotSupported, 0, [&] { return t.GetAfLock(ext, &v); });
    run("set AWB lock", S_OK, 1, [&] { return t.SetAwbLock(ext, 1); });
    run("get AWB lock", S_OK, 0, [&] { return t.GetAwbLock(ext, &v); });
    EXPECT_EQ(v, 4u);
    // A null context is answered with E_POINTER, so the table functions check it before they reach
    // for the object.
    EXPECT_EQ(t.GetAwbLock(nullptr, &v), E_POINTER);
    EXPECT_EQ(t.SetSceneMode(nullptr, 0), E_POINTER);
    control->Release();
}
} // namespace
