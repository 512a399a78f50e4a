// `orvexcam stream --photo flash`: a photo with the flash on, as an application takes one. The simulated driver
// announces a flash, the application turns the flash on (extended control 9) and triggers a photo while the
// preview runs; the controller's pre-flash and main flash go to the driver as its flash commands, and the sensor
// model lights the frames they name. The host prints the pre-flash frames and the main-flash frame as the transform
// reports them (the preview frames' flash state, the photo's sensor frame) and as the driver's flash log has them,
// and whether they agree; then the same scene's photo without the flash. The scene is a dark one unless a brightness
// is given.
#include "streamhost.h"

#include <cstdio>
#include <set>
#include <string>
#include <vector>

using namespace orvexhost;

namespace
{
constexpr ULONG kFlashControl = 9;
constexpr UINT64 kFlashOn = 1;
// A flash with a torch the still path may use as its pre-flash.
constexpr UINT64 kFlashCapability = 3;
// The 3A side's flash status of a pre-flash frame, as the frame's capture metadata carries it.
constexpr UINT32 kPreFlashStatus = 2;
// A scene dark enough that the exposure alone does not bring it up.
constexpr float kDarkScene = 0.002f;
constexpr int kFramesBefore = 10;
constexpr int kFramesAfter = 40;

std::string FrameList(const std::set<UINT32> &frames)
{
    std::string text;
    for (UINT32 frame : frames)
        text += (text.empty() ? "" : ",") + std::to_string(frame);
    return text.empty() ? "none" : text;
}
} // namespace

namespace
{
// What one session of a photo on the dark scene gave.
struct FlashSession
{
    bool ok = false;
    HRESULT flashHr = E_FAIL;
    std::vector<BYTE> jpeg;
    UINT32 photoFrame = 0;
    bool photoNumbered = false;
    // Preview frames whose capture metadata carries the 3A side's pre-flash status.
    std::set<UINT32> preFlashSeen;
    std::vector<Sim3AFlashLogEntry> log;
};

FlashSession TakeFlashPhoto(bool flash, float brightness)
{
    FlashSession result;
    std::mutex lock;
    StreamHost host;
    host.stillsFromDeviceOnly = true;
    host.beforeInitialise = [brightness](IKsControl *driver) {
        const UINT64 capability = kFlashCapability;
        HRESULT hr =
            SetDriverProperty(driver, ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_FLASH, &capability, sizeof(capability));
        const float scene = brightness;
        if (SUCCEEDED(hr))
            hr = SetDriverProperty(driver, ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_SCENE, &scene, sizeof(scene));
        return hr;
    };
    host.onSample = [&](DWORD stream, IMFSample *sample) {
        std::lock_guard<std::mutex> guard(lock);
        UINT32 frame = 0;
        const bool numbered = SampleSensorFrame(sample, &frame);
        if (stream == kStillStream)
        {
            SampleBytes(sample, &result.jpeg);
            result.photoFrame = frame;
            result.photoNumbered = numbered;
            return;
        }
        ComPtr<IMFAttributes> metadata;
        UINT32 state = 0;
        if (numbered &&
            SUCCEEDED(sample->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.GetAddressOf()))) &&
            SUCCEEDED(metadata->GetUINT32(MF_CAPTURE_METADATA_FLASH, &state)) && state == kPreFlashStatus)
            result.preFlashSeen.insert(frame);
    };
    const Role role = {"photo", {0, kStillStream}};
    std::vector<ComPtr<IMFMediaType>> types;
    bool ok =
        host.Open() && StartRole(host, role, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
    const std::vector<DWORD> streams = FrameStreams(role);
    for (int i = 0; ok && i < kFramesBefore; ++i)
        ok = host.Feed(streams, true);
    if (ok && flash)
    {
        BYTE control[40] = {};
        const UINT32 head[2] = {1, kStillStream};
        std::memcpy(control, head, sizeof(head));
        std::memcpy(control + 16, &kFlashOn, sizeof(kFlashOn));
        result.flashHr =
            host.ControlSet(KSPROPERTYSETID_ExtendedCameraControl, kFlashControl, control, sizeof(control));
        ok = SUCCEEDED(result.flashHr);
    }
    ok = ok && SUCCEEDED(host.TriggerPhoto());
    // From the trigger on the driver hands out the still frames the device makes beside the preview: the still pin
    // takes the one the 3A side chose.
    for (int i = 0; ok && i < kFramesAfter; ++i)
        ok = host.Feed(role.streams, true);
    host.Drain(3000);
    ok = ok && host.WaitDelivered(kStillStream, 1, 20000);
    result.log = ReadSim3AFlashLog(host.Driver());
    const bool stopped = StopRole(host, role, types);
    ok = SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING)) && stopped && ok;
    ok = SUCCEEDED(host.Shutdown()) && ok;
    host.Close();
    result.ok = ok;
    return result;
}
} // namespace

int RunFlashPhoto(const std::string &out, double brightness)
{
    std::error_code ec;
    fs::create_directories(out, ec);
    const float scene = brightness > 0 ? static_cast<float>(brightness) : kDarkScene;
    const FlashSession lit = TakeFlashPhoto(true, scene);
    std::set<UINT32> torchLogged, preLogged, mainLogged;
    for (const Sim3AFlashLogEntry &entry : lit.log)
        (entry.light == kSim3ALightTorch      ? torchLogged
         : entry.light == kSim3ALightPreFlash ? preLogged
                                              : mainLogged)
            .insert(entry.frame);
    const std::string photo = out + "/photo-flash.jpg";
    const bool written = !lit.jpeg.empty() && WriteBytes(photo, lit.jpeg);
    printf("flash control: 0x%08x; photo %s (%zu bytes)\n", static_cast<unsigned>(lit.flashHr),
           written ? photo.c_str() : "none", lit.jpeg.size());
    printf("flash photo: 3a pre-flash frames %s, main-flash frame %s\n", FrameList(lit.preFlashSeen).c_str(),
           lit.photoNumbered ? std::to_string(lit.photoFrame).c_str() : "unknown");
    printf("driver flash log: torch frames %s, pre-flash frames %s, main-flash frames %s\n",
           FrameList(torchLogged).c_str(), FrameList(preLogged).c_str(), FrameList(mainLogged).c_str());
    // The 3A side runs on some of the pre-flash frames (every fourth while it measures): each lies within the
    // pre-flash, but for the main-flash frame, which takes the results of the run that fired the main flash (a
    // pre-flash frame's) for its photo and so may show them on its preview frame too; the main flash lights the one
    // frame after the pre-flash, and that is the photo's.
    bool within = !lit.preFlashSeen.empty() && !preLogged.empty();
    for (UINT32 frame : lit.preFlashSeen)
        within = within && frame >= *preLogged.begin() && frame <= *preLogged.rbegin() + 1;
    const bool agree = within && torchLogged.empty() && mainLogged.size() == 1 && lit.photoNumbered &&
                       mainLogged.count(lit.photoFrame) == 1 && !preLogged.empty() &&
                       *preLogged.rbegin() + 1 == lit.photoFrame;
    printf("flash photo: %s the driver's flash log\n", agree ? "agrees with" : "differs from");
    // The same scene without the flash, for the brightness the flash adds.
    const FlashSession plain = TakeFlashPhoto(false, scene);
    const std::string plainPhoto = out + "/photo-noflash.jpg";
    const bool plainWritten = !plain.jpeg.empty() && WriteBytes(plainPhoto, plain.jpeg);
    printf("no-flash photo: %s, sensor frame %s, lit frames %zu\n", plainWritten ? plainPhoto.c_str() : "none",
           plain.photoNumbered ? std::to_string(plain.photoFrame).c_str() : "unknown", plain.log.size());
    const bool ok = lit.ok && written && agree && plain.ok && plainWritten && plain.log.empty();
    printf("stream: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
