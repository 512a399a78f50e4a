// The driver's control records that reach the extension object owning the controller (face control, face-control
// value, driver mode, object tracking), the extension object's own answers by camera kind, and the driver's
// sensor information: video-conferencing controls, the poor-light flag masked by its device setting, the control
// word sent back and the framing window taken or kept. Also the ISP configuration table selection.
#include "ctrl3a_loop_controller.h"

#include "ctrl3a/CpfStore.h"
#include "features/AdvCIExtControl.h"
#include "features/AdvCIFace.h"
#include "ks_control_stub.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
DEFINE_GUID(kSetFaceDetection, 0x8F496EB9, 0x4610, 0x4A28, 0xB5, 0xDB, 0x16, 0x1D, 0xA1, 0xD2, 0xC3, 0x70);
DEFINE_GUID(kSetDriverMode, 0xEA3CC10E, 0x1443, 0x4398, 0x9E, 0xBD, 0x36, 0x73, 0xD9, 0xF9, 0xF1, 0x19);
DEFINE_GUID(kSetFaceControlValue, 0x5C172D3D, 0xF070, 0x4C63, 0xBA, 0x23, 0x2C, 0x49, 0xA9, 0xF7, 0x66, 0xCE);
DEFINE_GUID(kSetObjectTracking, 0x9325F1BA, 0x39DF, 0x4146, 0xB2, 0x77, 0xC6, 0xD0, 0x81, 0x8A, 0xDC, 0x44);
DEFINE_GUID(kSetSensorInformation, 0x7D921AFF, 0x5B77, 0x42C7, 0x81, 0x2C, 0xD5, 0xFC, 0x64, 0x99, 0x31, 0x01);
DEFINE_GUID(kSetControlWord, 0xE3359A43, 0xA250, 0x4506, 0xA4, 0xD1, 0x7A, 0x05, 0x51, 0xE5, 0xB4, 0x3B);

struct Record
{
    BYTE bytes[kControlRecordBytes] = {};
    Record(const GUID &set, UINT32 id)
    {
        std::memcpy(bytes, &set, sizeof(set));
        Put(16, id);
        Put(20, KSPROPERTY_TYPE_SET);
    }
    Record &Put(size_t at, UINT32 value)
    {
        std::memcpy(bytes + at, &value, sizeof(value));
        return *this;
    }
    Record &Put64(size_t at, UINT64 value)
    {
        std::memcpy(bytes + at, &value, sizeof(value));
        return *this;
    }
};

// What the controller handed the extension object's setters.
struct OwnerCall
{
    std::string op;
    IUnknown *owner;
    UINT32 a;     // flag, value, setting or mode
    UINT32 word0; // the block's (or record's) first word
    std::vector<BYTE> info;
};
std::vector<OwnerCall> g_calls;

UINT32 First(const BYTE *p)
{
    UINT32 v = 0;
    std::memcpy(&v, p, sizeof(v));
    return v;
}
HRESULT FakeUpdateFaceControl(IUnknown *owner, const BYTE *block, UINT32 flag)
{
    g_calls.push_back({"face control", owner, flag, First(block), {}});
    return E_FAIL;
}
HRESULT FakeSetFaceControlValue(IUnknown *owner, UINT32 value)
{
    g_calls.push_back({"face value", owner, value, 0, {}});
    return E_FAIL;
}
HRESULT FakeSetObjectTrackingRequest(IUnknown *owner, const BYTE *block)
{
    g_calls.push_back({"tracking", owner, 0, First(block), {}});
    return E_FAIL;
}
HRESULT FakeSetYoqaControls(IUnknown *owner, UINT32 setting, const BYTE *info)
{
    g_calls.push_back({"yoqa", owner, setting, First(info), std::vector<BYTE>(info, info + 52)});
    return E_INVALIDARG;
}
HRESULT FakeSetModeFromDriver(IUnknown *owner, UINT32 mode)
{
    g_calls.push_back({"mode", owner, mode, 0, {}});
    return S_OK;
}
void FakeAddFaceFeatures(IUnknown *owner, UINT32 mask)
{
    g_calls.push_back({"face features", owner, mask, 0, {}});
}
void FakeSetPrivacyState(IUnknown *owner, UINT32 on)
{
    g_calls.push_back({"privacy", owner, on, 0, {}});
}
const AdvCIExtControlOps kFakeOps = {FakeUpdateFaceControl, FakeSetFaceControlValue, FakeSetObjectTrackingRequest,
                                     FakeSetYoqaControls,   FakeSetModeFromDriver,   FakeAddFaceFeatures,
                                     FakeSetPrivacyState};

// Stands for the extension object: only its identity is handed on.
class FakeOwner final : public IUnknown
{
  public:
    STDMETHODIMP QueryInterface(REFIID, void **ppv) override
    {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override
    {
        return 2;
    }
    STDMETHODIMP_(ULONG) Release() override
    {
        return 1;
    }
};

// The transform's framing callbacks: the window handed to the value callback, and the calls of each.
class FramingCallback : public IClassCallback
{
  public:
    HRESULT Call(void *arg) override
    {
        ++calls;
        if (arg != nullptr)
            std::memcpy(window, arg, sizeof(window));
        else
            nullArgs += 1;
        return S_OK;
    }
    UINT32 calls = 0, nullArgs = 0;
    float window[3] = {};
};

class InfoController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using LoopControllerBase::LoopControllerBase;
    void SendUpdateNotification(UINT32) override
    {
    }
    UINT32 RegionUpdateMode() const
    {
        return m_regionUpdateMode;
    }
    void SetRegionUpdateMode(UINT32 mode)
    {
        m_regionUpdateMode = mode;
    }
    void SetToneCurve(UINT32 enabled)
    {
        m_gbceEnabled = enabled;
    }
    void SetWindow(float x, float y, float size)
    {
        const float window[3] = {x, y, size};
        SetDigitalWindow(0, window);
    }
};

class DriverSensorInfoTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    void SetUp() override
    {
        SimLoopTest::SetUp();
        m_previousOps = GetAdvCIExtControlOps();
        SetAdvCIExtControlOps(&kFakeOps);
        g_calls.clear();
    }
    void TearDown() override
    {
        SetAdvCIExtControlOps(m_previousOps);
        CAdvCI3A::SetPlatformCode(0);
        SimLoopTest::TearDown();
    }
    void Queue(const Record &record)
    {
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_QUEUE_CONTROL, const_cast<BYTE *>(record.bytes), kControlRecordBytes), S_OK);
    }
    void SetSensorInformation(const BYTE info[52])
    {
        ASSERT_EQ(loop.Knob(ORVEX_SIM3A_SENSOR_INFO, const_cast<BYTE *>(info), 52), S_OK);
    }
    Sim3AControlWord ControlWord()
    {
        Sim3AControlWord word = {};
        ULONG returned = 0;
        EXPECT_EQ(loop.Knob(ORVEX_SIM3A_CONTROL_WORD, &word, sizeof(word), KSPROPERTY_TYPE_GET, &returned), S_OK);
        return word;
    }
    const AdvCIExtControlOps *m_previousOps = nullptr;
    FakeOwner m_owner;
};

// A 52-byte sensor-information record: poor-light report at 20, framing word at 32, window at 36, control word
// at 48; a marker in the extension object's first bytes.
std::vector<BYTE> SensorInformation(UINT32 poorLight, UINT32 framing, const float window[3], UINT32 controlWord)
{
    std::vector<BYTE> info(52, 0);
    const UINT32 marker = 0xC0FFEE;
    std::memcpy(info.data(), &marker, 4);
    std::memcpy(info.data() + 20, &poorLight, 4);
    std::memcpy(info.data() + 32, &framing, 4);
    std::memcpy(info.data() + 36, window, 12);
    std::memcpy(info.data() + 48, &controlWord, 4);
    return info;
}

// Each record of the extension object's sets reaches its setter with the owner and the record's own value.
TEST_F(DriverSensorInfoTest, FaceModeAndTrackingRecordsReachTheExtensionObject)
{
    InfoController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    c.SetOwnerUnknown(&m_owner);
    struct Case
    {
        const char *name;
        Record record;
        const char *op;
        UINT32 a;
        UINT32 word0;
        UINT32 faceMode; // face-detection mode word afterwards (0: not checked)
    };
    const Case cases[] = {
        {"extended face detection on", Record(KSPROPERTYSETID_ExtendedCameraControl, 29).Put(36, 0x1234).Put(44, 1),
         "face control", 1, 0x1234, 2},
        {"extended face detection off", Record(KSPROPERTYSETID_ExtendedCameraControl, 29).Put(36, 0x55), "face control",
         1, 0x55, 1},
        {"private face detection, bit 0", Record(kSetFaceDetection, 0).Put(36, 0x77).Put(44, 3), "face control", 0,
         0x77, 2},
        {"private face detection, bit 1 only", Record(kSetFaceDetection, 0).Put(36, 0x78).Put(44, 2), "face control", 0,
         0x78, 1},
        {"driver mode: the low word of the 64-bit value", Record(kSetDriverMode, 0).Put64(32, 0x100000005ull), "mode",
         5, 0, 0},
        {"face-control value", Record(kSetFaceControlValue, 0).Put(568, 42), "face value", 42, 0, 0},
        {"object tracking starts", Record(kSetObjectTracking, 0).Put(500, 9).Put(508, 1), "tracking", 0, 9, 0},
    };
    for (const Case &k : cases)
    {
        g_calls.clear();
        Queue(k.record);
        c.OnControlEvent();
        ASSERT_EQ(g_calls.size(), 1u) << k.name;
        EXPECT_EQ(g_calls[0].op, k.op) << k.name;
        EXPECT_EQ(g_calls[0].owner, &m_owner) << k.name;
        EXPECT_EQ(g_calls[0].a, k.a) << k.name;
        EXPECT_EQ(g_calls[0].word0, k.word0) << k.name;
        if (k.faceMode != 0)
        {
            EXPECT_EQ(c.GetFacePriorityMode(), k.faceMode) << k.name;
        }
    }
    EXPECT_EQ(c.GetCameraControls().objectTracking, 1u);

    // Without an owner nothing is handed on; the controller's own state still follows.
    c.SetOwnerUnknown(nullptr);
    g_calls.clear();
    Queue(Record(KSPROPERTYSETID_ExtendedCameraControl, 29).Put(44, 1));
    Queue(Record(kSetFaceControlValue, 0).Put(568, 1));
    c.OnControlEvent();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(c.GetFacePriorityMode(), 2u);
}

// A face-detection switch off clears the controller's two face-report words; a switch on keeps them.
TEST_F(DriverSensorInfoTest, FaceDetectionOffClearsTheFaceReportWords)
{
    InfoController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    c.SetOwnerUnknown(&m_owner);
    const struct
    {
        const char *name;
        Record record;
        bool kept;
    } cases[] = {
        {"extended on", Record(KSPROPERTYSETID_ExtendedCameraControl, 29).Put(44, 1), true},
        {"extended off", Record(KSPROPERTYSETID_ExtendedCameraControl, 29), false},
        {"private on (bit 0)", Record(kSetFaceDetection, 0).Put(44, 1), true},
        {"private off (bit 1 only)", Record(kSetFaceDetection, 0).Put(44, 2), false},
    };
    for (const auto &k : cases)
    {
        c.SetFaceReportSuppressed(0, 1);
        c.SetFaceReportSuppressed(1, 1);
        Queue(k.record);
        c.OnControlEvent();
        EXPECT_EQ(c.AreFaceReportsSuppressed(), k.kept) << k.name;
    }
}

// Each privacy step hands the controller's state to the extension object for its effects object; after a report
// the driver found busy, the driver's own state is read back first and stands.
class PrivacyController : public InfoController
{
  public:
    using InfoController::InfoController;
    void Arm(UINT32 on, BYTE retry)
    {
        m_privacyOn = on;
        m_privacyRetry = retry;
    }
    BYTE Retry() const
    {
        return m_privacyRetry;
    }
};

TEST_F(DriverSensorInfoTest, PrivacyStateReachesTheEffects)
{
    PrivacyController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    c.SetOwnerUnknown(&m_owner);
    const struct
    {
        const char *name;
        UINT32 on;
        BYTE retry;
        UINT32 handed;
    } cases[] = {
        {"on", 1, 0, 1},
        {"off", 0, 0, 0},
        // The simulated driver answers the read with its state untouched (0): privacy is off.
        {"on, read back after a busy report", 1, 1, 0},
    };
    for (const auto &k : cases)
    {
        g_calls.clear();
        c.Arm(k.on, k.retry);
        c.UpdatePrivacyState();
        ASSERT_EQ(g_calls.size(), 1u) << k.name;
        EXPECT_EQ(g_calls[0].op, "privacy") << k.name;
        EXPECT_EQ(g_calls[0].owner, &m_owner) << k.name;
        EXPECT_EQ(g_calls[0].a, k.handed) << k.name;
        EXPECT_EQ(c.GetPrivacyOn(), k.handed) << k.name;
        EXPECT_EQ(c.Retry(), 0) << k.name;
    }
}

// The real extension object: the driver's mode is kept, the face and tracking requests are answered by camera
// kind (without the vision library beside this program no face detector or tracking object is kept), the
// effects object takes the video-conferencing controls without its library, and a frame is taken without running
// anything.
TEST(ExtensionObjectSetters, AnswerByCameraKind)
{
    BYTE block[68] = {};
    for (UINT32 kind = 0; kind <= 12; ++kind)
    {
        StartableDriverStub driver;
        IAdvCIExtControl *control = nullptr;
        // The camera kind is the descriptor's byte 160.
        BYTE descriptor[1212] = {};
        descriptor[160] = static_cast<BYTE>(kind);
        ASSERT_GE(CreateAdvCIExtControl(&control, &driver, nullptr, descriptor, nullptr, nullptr), S_OK);
        CAdvCIExtControl *ext = static_cast<CAdvCIExtControl *>(control);
        const bool served = kind <= 2 || (kind >= 6 && kind <= 10);
        const HRESULT expected = served ? E_FAIL : E_NOTIMPL;
        EXPECT_EQ(ext->UpdateFaceControl(block, 1), expected) << "kind " << kind;
        EXPECT_EQ(ext->UpdateFaceControl(block, 0), expected) << "kind " << kind;
        EXPECT_EQ(ext->SetFaceControlValue(3), expected) << "kind " << kind;
        EXPECT_EQ(ext->SetObjectControl(block), expected) << "kind " << kind;
        EXPECT_EQ(ext->UpdateFaceControl(nullptr, 1), E_POINTER) << "kind " << kind;
        EXPECT_EQ(ext->SetObjectControl(nullptr), E_POINTER) << "kind " << kind;
        // The effects object is built, with or without its library, for every kind with a controller; the others
        // get no feature object at all.
        EXPECT_EQ(ext->GetYoqaControl() != nullptr, served) << "kind " << kind;
        EXPECT_EQ(ext->SetYoqaControls(1, block), served ? S_OK : E_INVALIDARG) << "kind " << kind;
        EXPECT_EQ(ext->SetYoqaControls(1, nullptr), E_INVALIDARG) << "kind " << kind;
        ext->MergeFaceFlags(4);
        EXPECT_EQ(ext->GetFaceControl(), nullptr) << "kind " << kind;
        EXPECT_EQ(ext->RunFaceDetection(nullptr, FaceFrameInfo{1, 0, 0}), served ? S_OK : E_NOTIMPL) << "kind " << kind;
        EXPECT_EQ(ext->IsFaceDetectionDisabled(), 1u) << "kind " << kind;
        EXPECT_EQ(ext->SetModeFromDriver(kind + 100), S_OK);
        EXPECT_EQ(ext->GetModeFromDriver(), kind + 100);
        EXPECT_EQ(control->Release(), 0u);
    }
}

// The driver-mode record reaches the real extension object through the registered table.
TEST_F(DriverSensorInfoTest, DriverModeIsKeptByTheRealExtensionObject)
{
    SetAdvCIExtControlOps(m_previousOps);
    ASSERT_NE(GetAdvCIExtControlOps(), nullptr) << "the features register the extension object's setters";
    InfoController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    CAdvCIExtControl *ext = CAdvCIExtControl::Create();
    ASSERT_NE(ext, nullptr);
    c.SetOwnerUnknown(static_cast<IAdvCIExtControl *>(ext));
    Queue(Record(kSetDriverMode, 0).Put64(32, 3));
    Queue(Record(kSetFaceControlValue, 0).Put(568, 1));
    c.OnControlEvent();
    EXPECT_EQ(ext->GetModeFromDriver(), 3u);
    EXPECT_EQ(c.GetCameraControls().records, 2u) << "the setters' failures do not end the drain";
    c.SetOwnerUnknown(nullptr);
    EXPECT_EQ(ext->Release(), 0u);
}

// The driver's sensor information: setting 91 and the record to the video-conferencing controls, the poor-light
// report masked by setting 95 (kept only while the tone curve runs), the control word sent back, and the framing
// window taken when the framing word is set or a window update is under way, kept otherwise.
TEST_F(DriverSensorInfoTest, SensorInformationReachesItsConsumers)
{
    WriteTestSetting(L"YoqaEccEnabled", 7, false);
    InfoController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    c.SetOwnerUnknown(&m_owner);
    const float framed[3] = {0.25f, 0.125f, 0.5f};
    const float full[3] = {0.0f, 0.0f, 1.0f};
    const float kept[3] = {0.1f, 0.2f, 0.6f};
    const float outside[3] = {0.75f, 0.0f, 0.5f};
    struct Case
    {
        const char *name;
        UINT32 poorLight, setting95, toneCurve;
        UINT32 framing;
        const float *window;
        UINT32 updateModeBefore;
        UINT32 platform;
        UINT32 poorLightAfter;
        const float *windowAfter;
        const float *transformWindow;
    };
    const Case cases[] = {
        {"framing window taken, poor light masked off", 1, 0, 1, 1, framed, 0, 0, 0, framed, nullptr},
        {"poor light through setting 95", 1, 1, 1, 0, framed, 0, 0, 1, kept, nullptr},
        {"no tone curve: the flag stays", 0, 1, 0, 0, framed, 0, 0, 1, kept, nullptr},
        {"poor light off again, bit 0 only", 2, 1, 1, 0, framed, 0, 0, 0, kept, nullptr},
        {"no framing while a window update runs: the full frame", 0, 0, 1, 0, framed, 2, 0, 0, full, nullptr},
        {"a window outside the frame is refused", 0, 0, 1, 1, outside, 0, 0, 0, kept, nullptr},
        {"platform 13 frames in the transform", 0, 0, 1, 1, framed, 0, 13, 0, kept, framed},
        {"platform 14 without framing: the full frame", 0, 0, 1, 0, framed, 0, 14, 0, kept, full},
        {"platform 12 frames in the controller", 0, 0, 1, 1, framed, 0, 12, 0, framed, nullptr},
    };
    FramingCallback value, apply;
    IClassCallback *callbacks[8] = {nullptr, nullptr, nullptr, nullptr, nullptr, &value, &apply, nullptr};
    c.SetClassCallbacks(callbacks);
    UINT32 sent = ControlWord().count;
    UINT32 word = 0x300;
    for (const Case &k : cases)
    {
        WriteTestSetting(L"EnablePoorLightCondition", k.setting95, false);
        c.SetToneCurve(k.toneCurve);
        // Setting the window marks a window update: the case's update mode comes after it.
        c.SetWindow(kept[0], kept[1], kept[2]);
        c.SetRegionUpdateMode(k.updateModeBefore);
        CAdvCI3A::SetPlatformCode(k.platform);
        const std::vector<BYTE> info = SensorInformation(k.poorLight, k.framing, k.window, ++word);
        SetSensorInformation(info.data());
        g_calls.clear();
        Queue(Record(kSetSensorInformation, 0));
        c.OnControlEvent();
        ASSERT_EQ(g_calls.size(), 1u) << k.name;
        EXPECT_EQ(g_calls[0].op, "yoqa") << k.name;
        EXPECT_EQ(g_calls[0].a, 7u) << k.name << ": setting 91";
        EXPECT_EQ(g_calls[0].info, info) << k.name << ": the whole record";
        EXPECT_EQ(c.GetPoorLightCondition(), k.poorLightAfter) << k.name;
        const Sim3AControlWord control = ControlWord();
        EXPECT_EQ(control.count, ++sent) << k.name;
        EXPECT_EQ(control.last, word) << k.name;
        const float *w = c.GetDigitalWindow();
        for (UINT32 i = 0; i < 3; ++i)
            EXPECT_FLOAT_EQ(w[i], k.windowAfter[i]) << k.name << " window " << i;
        const UINT32 updateMode = k.windowAfter != kept ? 2u : k.updateModeBefore;
        EXPECT_EQ(c.RegionUpdateMode(), updateMode) << k.name;
        // The transform's framing takes the window and then applies it.
        const UINT32 handed = k.transformWindow != nullptr ? 1u : 0u;
        EXPECT_EQ(value.calls, handed) << k.name;
        EXPECT_EQ(apply.calls, handed) << k.name;
        EXPECT_EQ(apply.nullArgs, handed) << k.name;
        for (UINT32 i = 0; handed != 0 && i < 3; ++i)
            EXPECT_FLOAT_EQ(value.window[i], k.transformWindow[i]) << k.name << " transform window " << i;
        value = {}, apply = {};
    }
    c.SetClassCallbacks(nullptr);
    // Another id of the set is not the sensor information.
    g_calls.clear();
    Queue(Record(kSetSensorInformation, 1));
    c.OnControlEvent();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(ControlWord().count, sent);
}

// The digital window: stored with its mode, the window-changed flag and a window update; modes 0 and 1 are
// remembered as the last window mode.
TEST(DigitalWindow, StoredWithItsUpdateAndLastMode)
{
    struct Case
    {
        UINT32 mode;
        UINT32 lastMode;
    };
    const Case cases[] = {{1, 1}, {0, 0}, {2, 0}};
    InfoController c;
    EXPECT_EQ(c.GetWindowChanged(), 0u);
    for (const Case &k : cases)
    {
        c.SetRegionUpdateMode(1);
        const float window[3] = {0.1f, 0.2f, 0.5f};
        c.SetDigitalWindow(k.mode, window);
        EXPECT_EQ(c.GetWindowChanged(), 1u) << k.mode;
        EXPECT_EQ(c.RegionUpdateMode(), 2u) << k.mode;
        EXPECT_EQ(c.GetWindowRequestState(), 2u) << k.mode << ": the transform reads the same update";
        EXPECT_EQ(c.GetLastWindowMode(), k.lastMode) << k.mode;
        EXPECT_FLOAT_EQ(c.GetDigitalWindow()[2], 0.5f) << k.mode;
    }
}

// A failing or short read changes nothing and the drain goes on; a read without the extension object ends the
// drain, the records behind it waiting for the next control event.
TEST_F(DriverSensorInfoTest, AFailingReadChangesNothingAndNoOwnerEndsTheDrain)
{
    WriteTestSetting(L"EnablePoorLightCondition", 1, false);
    InfoController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    c.SetOwnerUnknown(&m_owner);
    const float framed[3] = {0.25f, 0.25f, 0.5f};
    const std::vector<BYTE> info = SensorInformation(1, 1, framed, 9);
    SetSensorInformation(info.data());
    const CameraControlFields &f = c.GetCameraControls();

    Sim3AFailure failure = {kSetSensorInformation, 0, E_FAIL};
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_FAIL, &failure, sizeof(failure)), S_OK);
    const UINT32 sent = ControlWord().count;
    Queue(Record(kSetSensorInformation, 0));
    Queue(Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 4).Put(24, 40).Put(28, 2));
    c.OnControlEvent();
    EXPECT_TRUE(g_calls.empty());
    EXPECT_EQ(c.GetPoorLightCondition(), 0u);
    EXPECT_EQ(ControlWord().count, sent);
    EXPECT_FLOAT_EQ(c.GetDigitalWindow()[2], 1.0f);
    EXPECT_EQ(f.sharpness, 40) << "the drain goes on";
    failure = {};
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_FAIL, &failure, sizeof(failure)), S_OK);

    c.SetOwnerUnknown(nullptr);
    const UINT32 records = f.records;
    Queue(Record(kSetSensorInformation, 0));
    Queue(Record(PROPSETID_VIDCAP_VIDEOPROCAMP, 4).Put(24, 50).Put(28, 2));
    c.OnControlEvent();
    EXPECT_EQ(f.records, records + 1);
    EXPECT_EQ(f.sharpness, 40) << "the record behind waits";
    EXPECT_EQ(ControlWord().count, sent) << "nothing sent without the extension object";
    c.OnControlEvent();
    EXPECT_EQ(f.sharpness, 50);
}

// The ISP configuration table: a camera without the two modules' tuning pair cannot select; with the pair,
// selector 1 takes the first module's object and file, any other the second's.
class TablesController : public CountingController
{
  public:
    void GivePair()
    {
        const UINT32 query[4] = {};
        m_mainTuning = new CAdvCITuning(query);
        m_secondTuning = new CAdvCITuning(query);
        m_mainTuningFile = new CpfStore();
        m_secondTuningFile = new CpfStore();
        m_tuning = m_mainTuning;
        m_tuningFile = m_mainTuningFile;
    }
    ~TablesController() override
    {
        ReleaseTuning();
    }
    CAdvCITuning *Main() const
    {
        return m_mainTuning;
    }
    CAdvCITuning *Second() const
    {
        return m_secondTuning;
    }
    CpfStore *MainFile() const
    {
        return m_mainTuningFile;
    }
    CpfStore *SecondFile() const
    {
        return m_secondTuningFile;
    }
};

TEST(IspConfigTable, SelectsFromTheTuningPair)
{
    TablesController c;
    EXPECT_EQ(c.SelectIspConfigTable(1), E_FAIL);
    EXPECT_EQ(c.GetIspConfigFormat(), 0u);
    c.GivePair();
    struct Case
    {
        UINT32 selector;
        bool first;
    };
    for (const Case &k : {Case{2, false}, Case{1, true}, Case{7, false}})
    {
        ASSERT_EQ(c.SelectIspConfigTable(k.selector), S_OK) << k.selector;
        EXPECT_EQ(c.GetTuning(), k.first ? c.Main() : c.Second()) << k.selector;
        EXPECT_EQ(c.GetTuningFile(), k.first ? c.MainFile() : c.SecondFile()) << k.selector;
        EXPECT_EQ(c.GetIspConfigFormat(), CAdvCI3A::kIspConfigFormat);
    }
}

// The simulated driver's side: the record a test sets is answered whole, other sizes are refused, and without one
// the source's effects block answers; the control word takes 4-byte SETs only.
TEST_F(DriverSensorInfoTest, SimulatedDriverAnswersTheRecordItWasGiven)
{
    BYTE info[53] = {};
    for (UINT32 i = 0; i < 53; ++i)
        info[i] = static_cast<BYTE>(i + 1);
    EXPECT_EQ(loop.Knob(ORVEX_SIM3A_SENSOR_INFO, info, 51), E_INVALIDARG);
    EXPECT_EQ(loop.Knob(ORVEX_SIM3A_SENSOR_INFO, info, 53), E_INVALIDARG);
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_SENSOR_INFO, info, 52), S_OK);
    KSPROPERTY property = {};
    property.Set = kSetSensorInformation;
    property.Flags = KSPROPERTY_TYPE_GET;
    BYTE answer[64] = {};
    ULONG returned = 0;
    ASSERT_EQ(loop.Driver()->KsProperty(&property, sizeof(property), answer, sizeof(answer), &returned), S_OK);
    EXPECT_EQ(returned, 52u);
    EXPECT_EQ(std::memcmp(answer, info, 52), 0);
    // Without a record the source's own effects block answers (zero but for its DVS word at 20).
    ASSERT_EQ(loop.Knob(ORVEX_SIM3A_SENSOR_INFO, nullptr, 0), S_OK);
    ASSERT_EQ(loop.Driver()->KsProperty(&property, sizeof(property), answer, sizeof(answer), &returned), S_OK);
    EXPECT_EQ(returned, 52u);
    EXPECT_EQ(answer[0], 0);
    EXPECT_EQ(answer[48], 0);

    property.Set = kSetControlWord;
    property.Flags = KSPROPERTY_TYPE_SET;
    UINT32 value = 77;
    EXPECT_EQ(loop.Driver()->KsProperty(&property, sizeof(property), &value, 2, &returned), E_INVALIDARG);
    ASSERT_EQ(loop.Driver()->KsProperty(&property, sizeof(property), &value, 4, &returned), S_OK);
    const Sim3AControlWord word = ControlWord();
    EXPECT_EQ(word.count, 1u);
    EXPECT_EQ(word.last, 77u);
}
} // namespace

// The camera record's face-detection defaults (flag bit 2): the block of face limit 31 and words 3 and 4 goes to
// the extension object as the driver's face-detection control would, word 3 becomes its face features, the
// face-detection mode follows word 4's bit 0, and the record goes to the driver.
TEST_F(DriverSensorInfoTest, CameraRecordFaceDetectionDefaults)
{
    InfoController c(&loop);
    ASSERT_EQ(loop.Start(&c), S_OK);
    c.SetOwnerUnknown(&m_owner);
    struct Case
    {
        UINT32 flags, features, enable;
        bool applied;
        UINT32 mode;
    } const cases[] = {{0x4, 0x15, 1, true, 2}, {0x4, 0x2, 0, true, 1}, {0x8, 0x15, 1, false, 1}};
    for (const Case &k : cases)
    {
        g_calls.clear();
        std::vector<UINT32> record(10, 0);
        record[0] = k.flags, record[3] = k.features, record[4] = k.enable;
        c.SetCameraRecord(record.data(), static_cast<UINT32>(record.size()));
        const ULONG echoes = loop.Word(ORVEX_SIM3A_ECHOES);
        ASSERT_EQ(c.ApplyCmcCameraRecord(), S_OK);
        EXPECT_EQ(loop.Word(ORVEX_SIM3A_ECHOES), echoes + (k.applied ? 1 : 0)) << k.flags;
        if (!k.applied)
        {
            EXPECT_TRUE(g_calls.empty());
            continue;
        }
        ASSERT_EQ(g_calls.size(), 2u);
        EXPECT_EQ(g_calls[0].op, "face control");
        EXPECT_EQ(g_calls[0].a, 0u) << "flag 0, as the private set's request";
        EXPECT_EQ(g_calls[0].word0, 31u) << "the block starts with the face limit";
        EXPECT_EQ(g_calls[1].op, "face features");
        EXPECT_EQ(g_calls[1].a, k.features);
        EXPECT_EQ(c.GetFacePriorityMode(), k.mode);
    }
}
