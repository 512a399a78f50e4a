// `orvexcam stream --photo flash`: a photo with the flash on, as an application takes one. The simulated driver
// announces a flash, the application turns the flash on (extended control 9) and triggers a photo while the
// preview runs; the controller's pre-flash and main flash go to the driver as its flash commands, and the sensor
// model lights the frames they name. The host prints the pre-flash frames and the main-flash frame as the transform
// reports them (the preview frames' flash state, the photo's sensor frame) and as the driver's flash log has them,
// and whether they agree.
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
constexpr UINT32 kTorchState = 2;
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

int RunFlashPhoto(const std::string &out)
{
    std::error_code ec;
    fs::create_directories(out, ec);
    bool ok = false;
    std::mutex lock;
    std::set<UINT32> preFlashSeen;
    std::vector<BYTE> jpeg;
    UINT32 photoFrame = 0;
    bool photoNumbered = false;
    std::vector<Sim3AFlashLogEntry> log;
    HRESULT flashHr = E_FAIL;
    {
        StreamHost host;
        host.stillsFromDeviceOnly = true;
        host.beforeInitialise = [](IKsControl *driver) {
            KSPROPERTY property{};
            property.Set = ORVEX_SIMCAMERA_3A_PROPSET;
            property.Id = ORVEX_SIM3A_FLASH;
            property.Flags = KSPROPERTY_TYPE_SET;
            UINT64 capability = kFlashCapability;
            ULONG returned = 0;
            return driver->KsProperty(&property, sizeof(property), &capability, sizeof(capability), &returned);
        };
        host.onSample = [&](DWORD stream, IMFSample *sample) {
            std::lock_guard<std::mutex> guard(lock);
            UINT32 frame = 0;
            const bool numbered = SampleSensorFrame(sample, &frame);
            if (stream == kStillStream)
            {
                SampleBytes(sample, &jpeg);
                photoFrame = frame;
                photoNumbered = numbered;
                return;
            }
            ComPtr<IMFAttributes> metadata;
            UINT32 flash = 0;
            if (numbered &&
                SUCCEEDED(sample->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.GetAddressOf()))) &&
                SUCCEEDED(metadata->GetUINT32(MF_CAPTURE_METADATA_FLASH, &flash)) && flash == kTorchState)
                preFlashSeen.insert(frame);
        };
        const Role role = {"photo", {0, kStillStream}};
        std::vector<ComPtr<IMFMediaType>> types;
        ok = host.Open() && StartRole(host, role, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
        const std::vector<DWORD> streams = FrameStreams(role);
        for (int i = 0; ok && i < kFramesBefore; ++i)
            ok = host.Feed(streams, true);
        if (ok)
        {
            BYTE control[40] = {};
            const UINT32 head[2] = {1, kStillStream};
            std::memcpy(control, head, sizeof(head));
            std::memcpy(control + 16, &kFlashOn, sizeof(kFlashOn));
            flashHr = host.ControlSet(KSPROPERTYSETID_ExtendedCameraControl, kFlashControl, control, sizeof(control));
            ok = SUCCEEDED(flashHr) && SUCCEEDED(host.TriggerPhoto());
        }
        // From the trigger on the driver hands out still frames beside the preview: the still pin takes the one the
        // main flash lit.
        for (int i = 0; ok && i < kFramesAfter; ++i)
            ok = host.Feed(role.streams, true);
        host.Drain(3000);
        ok = ok && host.WaitDelivered(kStillStream, 1, 20000);
        log = ReadSim3AFlashLog(host.Driver());
        const bool stopped = StopRole(host, role, types);
        ok = SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING)) && stopped && ok;
        ok = SUCCEEDED(host.Shutdown()) && ok;
        host.Close();
    }
    std::set<UINT32> torchLogged, preLogged, mainLogged;
    for (const Sim3AFlashLogEntry &entry : log)
        (entry.light == kSim3ALightTorch ? torchLogged : entry.light == kSim3ALightPreFlash ? preLogged : mainLogged)
            .insert(entry.frame);
    const std::string photo = out + "/photo-flash.jpg";
    const bool written = !jpeg.empty() && WriteBytes(photo, jpeg);
    printf("flash control: 0x%08x; photo %s (%zu bytes)\n", static_cast<unsigned>(flashHr),
           written ? photo.c_str() : "none", jpeg.size());
    printf("flash photo: pre-flash frames %s, main-flash frame %s\n", FrameList(preFlashSeen).c_str(),
           photoNumbered ? std::to_string(photoFrame).c_str() : "unknown");
    printf("driver flash log: torch frames %s, pre-flash frames %s, main-flash frames %s\n",
           FrameList(torchLogged).c_str(), FrameList(preLogged).c_str(), FrameList(mainLogged).c_str());
    const bool agree = !torchLogged.empty() && preFlashSeen == torchLogged && photoNumbered &&
                       mainLogged.count(photoFrame) == 1;
    printf("flash photo: %s the driver's flash log\n", agree ? "agrees with" : "differs from");
    ok = ok && written && agree;
    printf("stream: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
