// `orvexcam controls`: initialises the transform on the simulated camera and drives the camera controls an
// application uses through IKsControl: one line per control with its result, the value read back and whether
// its one-shot KS event fired. The controls that act on the frame (a region of interest, the digital window) are
// set while the preview streams, as an application sets them. The roll (a quarter turn) set before the preview
// turns every preview frame: "preview turned: N of M frames" counts the frames whose upright picture sits between
// two black bars of the landscape frame.
#include "streamhost.h"

#include <platform/com.h>
#include <platform/ks.h>
#include <platform/mf.h>
#include <platform/sync.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

namespace
{
constexpr UINT32 kFilterPin = 0xFFFFFFFF;
constexpr HRESULT kNotSupported = static_cast<HRESULT>(0x80070032);
constexpr HRESULT kNotRunning = static_cast<HRESULT>(0xC0350058);
constexpr BYTE kBlackLuma = 16;

// A quarter turn fits the upright picture into the landscape frame between two black bars: the NV12 frame's middle
// row is black across its first quarter, where the simulated scene never is.
bool TurnedBetweenBars(IMFSample *sample, UINT32 width, UINT32 height)
{
    std::vector<BYTE> bytes;
    if (width < 4 || height == 0 || !orvexhost::SampleBytes(sample, &bytes) ||
        bytes.size() < static_cast<size_t>(width) * height)
        return false;
    const BYTE *row = bytes.data() + static_cast<size_t>(height / 2) * width;
    return std::all_of(row, row + width / 4, [](BYTE luma) { return luma == kBlackLuma; });
}

struct Payload
{
    BYTE bytes[128] = {};
    Payload(UINT32 pin, UINT64 flags)
    {
        Put32(0, 1);
        Put32(4, pin);
        std::memcpy(bytes + 16, &flags, sizeof(flags));
    }
    void Put32(size_t offset, UINT32 value)
    {
        std::memcpy(bytes + offset, &value, sizeof(value));
    }
    UINT32 U32(size_t offset) const
    {
        UINT32 value = 0;
        std::memcpy(&value, bytes + offset, sizeof(value));
        return value;
    }
    UINT64 U64(size_t offset) const
    {
        UINT64 value = 0;
        std::memcpy(&value, bytes + offset, sizeof(value));
        return value;
    }
};

class ControlRun
{
  public:
    explicit ControlRun(IKsControl *control) : m_control(control)
    {
    }

    HRESULT Property(REFGUID set, ULONG id, ULONG flags, void *data, ULONG length)
    {
        KSPROPERTY property{};
        property.Set = set;
        property.Id = id;
        property.Flags = flags;
        ULONG returned = 0;
        return m_control->KsProperty(&property, sizeof(property), data, length, &returned);
    }
    // A one-shot event on the control's id; null when the transform does not take it.
    HANDLE Arm(ULONG id)
    {
        HANDLE event = CreateEventW(nullptr, FALSE, FALSE, nullptr);
        KSEVENT descriptor{};
        descriptor.Set = KSEVENTSETID_ExtendedCameraControl;
        descriptor.Id = id;
        descriptor.Flags = KSEVENT_TYPE_ONESHOT;
        KSEVENTDATA data{};
        data.NotificationType = KSEVENTF_EVENT_HANDLE;
        data.EventHandle.Event = event;
        ULONG returned = 0;
        if (FAILED(m_control->KsEvent(&descriptor, sizeof(descriptor), &data, sizeof(data), &returned)))
        {
            CloseHandle(event);
            return nullptr;
        }
        return event;
    }
    static bool Fired(HANDLE event)
    {
        const bool fired = event != nullptr && WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
        if (event != nullptr)
            CloseHandle(event);
        return fired;
    }
    // SET then GET of one extended control; the value read back at the offset (u32, or u64 when wide).
    void Extended(const char *name, ULONG id, ULONG size, Payload set, size_t valueOffset, UINT64 expected,
                  bool eventExpected, HRESULT expectedSet = S_OK)
    {
        HANDLE event = eventExpected ? Arm(id) : nullptr;
        const HRESULT hrSet = Property(KSPROPERTYSETID_ExtendedCameraControl, id, KSPROPERTY_TYPE_SET, set.bytes, size);
        const bool fired = Fired(event);
        Payload get(set.U32(4), 0);
        const HRESULT hrGet = Property(KSPROPERTYSETID_ExtendedCameraControl, id, KSPROPERTY_TYPE_GET, get.bytes, size);
        const UINT64 value = valueOffset == 16 || valueOffset == 48 ? get.U64(valueOffset) : get.U32(valueOffset);
        const bool ok = hrSet == expectedSet && (hrSet == kNotSupported ? hrGet == kNotSupported : hrGet == S_OK) &&
                        (hrGet != S_OK || value == expected) && fired == eventExpected;
        Report(name, hrSet, hrGet, value, fired, ok);
    }
    void Report(const char *name, HRESULT hrSet, HRESULT hrGet, UINT64 value, bool fired, bool ok)
    {
        const char *note = hrSet == kNotSupported ? " (not on this camera)"
                           : hrSet == kNotRunning ? " (not streaming)"
                                                  : "";
        printf("%-16s SET 0x%08x GET 0x%08x value %llu event %s%s: %s\n", name, static_cast<unsigned>(hrSet),
               static_cast<unsigned>(hrGet), static_cast<unsigned long long>(value), fired ? "fired" : "none", note,
               ok ? "ok" : "FAILED");
        ++(ok ? m_passed : m_failed);
    }
    int m_passed = 0;
    int m_failed = 0;

  private:
    IKsControl *m_control;
};

// The controls an application sets before it starts a stream.
void RunIdleControls(ControlRun &run)
{
    Payload wb(0, 0x2);
    wb.Put32(32, 1);
    wb.Put32(48, 5000);
    run.Extended("white balance", 11, 64, wb, 48, 5000, true);
    Payload exposure(0, 0x2);
    exposure.Put32(48, 20000);
    run.Extended("exposure", 12, 64, exposure, 48, 20000, true);
    // Focus answers 0x80070032 on a camera without a focus lens, GET and SET alike.
    Payload focusGet(0, 0);
    const bool focus =
        run.Property(KSPROPERTYSETID_ExtendedCameraControl, 13, KSPROPERTY_TYPE_GET, focusGet.bytes, 64) == S_OK;
    Payload manualFocus(0, 0x2);
    manualFocus.Put32(48, 300);
    run.Extended("focus", 13, 64, manualFocus, 48, 300, focus, focus ? S_OK : kNotSupported);
    Payload ev(0, 1);
    ev.Put32(44, 1);
    run.Extended("ev compensation", 16, 56, ev, 44, 1, true);
    Payload iso(2, (1ull << 55) | 1);
    iso.Put32(48, 400);
    run.Extended("iso", 26, 64, iso, 48, 400, true);
    Payload zoom(kFilterPin, 0);
    zoom.Put32(48, 0x20000);
    run.Extended("zoom 2x", 24, 64, zoom, 48, 0x20000, false);
    Payload photo(2, 1);
    photo.Put32(32, 2);
    run.Extended("photo mode", 0, 48, photo, 16, 1, true);

    BYTE roll[40] = {};
    const INT32 degrees = 90;
    std::memcpy(roll + 24, &degrees, sizeof(degrees));
    const HRESULT hrSet = run.Property(PROPSETID_VIDCAP_CAMERACONTROL, 2, KSPROPERTY_TYPE_SET, roll, sizeof(roll));
    BYTE back[40] = {};
    const HRESULT hrGet = run.Property(PROPSETID_VIDCAP_CAMERACONTROL, 2, KSPROPERTY_TYPE_GET, back, sizeof(back));
    INT32 read = 0;
    std::memcpy(&read, back + 24, sizeof(read));
    run.Report("roll", hrSet, hrGet, static_cast<UINT64>(read), false, hrSet == S_OK && hrGet == S_OK && read == 90);
}

// The controls that place something in the frame: they need the frame the camera streams.
void RunStreamingControls(ControlRun &run)
{
    // One exposure region in the middle of the frame: a 16-byte block header, then a 56-byte control whose
    // rectangle (fractions of 2^31) follows its own 16-byte head.
    Payload roi(0, 0);
    roi.Put32(32, 16 + 56);
    roi.Put32(36, 1);
    roi.Put32(48, 12);
    const UINT32 quarter = 0x20000000, threeQuarters = 0x60000000;
    roi.Put32(64, quarter);
    roi.Put32(68, quarter);
    roi.Put32(72, threeQuarters);
    roi.Put32(76, threeQuarters);
    run.Extended("roi", 22, 32 + 16 + 56, roi, 36, 1, true);
    // Half the frame, centred (fractions of 2^24).
    Payload window(kFilterPin, 0);
    window.Put32(32, 0x400000);
    window.Put32(36, 0x400000);
    window.Put32(40, 0x800000);
    run.Extended("digital window", 43, 48, window, 40, 0x800000, false);
}
} // namespace

int RunControlsCommand(int argc, char **argv)
{
    (void)argv;
    if (argc != 0)
    {
        return 2;
    }
    int passed = 0, failed = 1;
    bool streamed = false;
    {
        orvexhost::StreamHost host;
        ComPtr<IKsControl> control;
        if (host.Open() && SUCCEEDED(host.Transform()->QueryInterface(
                               IID_IKsControl, reinterpret_cast<void **>(control.GetAddressOf()))))
        {
            printf("initialize: ok\n");
            ControlRun run(control.Get());
            RunIdleControls(run);
            const orvexhost::Role preview = {"preview", {0}};
            std::vector<ComPtr<IMFMediaType>> types;
            constexpr int kFrames = 10;
            streamed = orvexhost::StartRole(host, preview, types) &&
                       SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
            UINT32 width = 0, height = 0;
            if (streamed && !types.empty() && types[0] != nullptr)
                MFGetAttributeSize(types[0].Get(), MF_MT_FRAME_SIZE, &width, &height);
            std::mutex turnedLock;
            UINT32 turned = 0, previewFrames = 0;
            host.onSample = [&](DWORD stream, IMFSample *sample) {
                if (stream != 0)
                    return;
                const bool isTurned = TurnedBetweenBars(sample, width, height);
                std::lock_guard<std::mutex> lock(turnedLock);
                ++previewFrames;
                turned += isTurned ? 1 : 0;
            };
            for (int i = 0; streamed && i < kFrames / 2; ++i)
                streamed = host.Feed(preview.streams, true);
            if (streamed)
                RunStreamingControls(run);
            for (int i = 0; streamed && i < kFrames / 2; ++i)
                streamed = host.Feed(preview.streams, true);
            host.Drain(3000);
            const bool stopped = orvexhost::StopRole(host, preview, types);
            streamed = SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING)) && stopped && streamed &&
                       host.Stats(0).delivered == static_cast<UINT32>(kFrames);
            printf("preview while setting: %u of %d frames%s\n", host.Stats(0).delivered, kFrames,
                   streamed ? "" : " (stream failed)");
            {
                std::lock_guard<std::mutex> lock(turnedLock);
                printf("preview turned: %u of %u frames\n", turned, previewFrames);
                streamed = streamed && previewFrames != 0 && turned == previewFrames;
            }
            host.onSample = nullptr;
            passed = run.m_passed;
            failed = run.m_failed;
            const HRESULT hr = host.Shutdown();
            printf("shutdown: 0x%08x\n", static_cast<unsigned>(hr));
            streamed = streamed && SUCCEEDED(hr);
        }
        host.Close();
    }
    printf("controls: %d passed, %d failed\n", passed, failed);
    return failed == 0 && streamed ? 0 : 1;
}
