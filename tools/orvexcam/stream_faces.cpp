// `orvexcam stream faces=N`: the preview streams a scene with N faces; with the vision library installed beside the
// transform (`orvexcam prepare rvk=1`) the transform's face detection finds them. The faces the capture metadata
// carries are scored against the scene's true boxes, the detector's runs are counted against the reports the
// driver received, and a preview frame with the faces drawn is written as faces.png (its overlay pixels counted).
// The faces that reached the 3A controller's face input are counted from the transform's software trace: the host
// opens a trace session on the transform's provider at verbose level, as a trace tool would, and counts the
// controller's lines that report faces mapped into the 3A library's face space.
#include "pngwriter.h"
#include "streamhost.h"

#include "sim/camera/sim_camera_3a.h"
#include "sim/sensormodel/sim_faces.h"

#include "common/EtwProvider.h"

#include <platform/d3d11.h>
#include <platform/mf_dxgi.h>
#include <platform/module.h>
#include <platform/registry.h>
#include <platform/trace.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using namespace orvexhost;

namespace
{
constexpr UINT32 kPreviewWidth = 1280, kPreviewHeight = 720;
// The delivered frames the white balance has to settle in.
constexpr uint32_t kGainsSettled = 30;
// The colour the transform draws faces in.
constexpr BYTE kOverlayLuma = 195, kOverlayU = 150, kOverlayV = 124;
constexpr const char kVisionLibrary[] = "rvk64.so";
// The face-detection control the driver hands the transform: at 36 {maximum faces, 0, flags}, the flags' bit 0
// switching the 3A's face mode on. Flags: faces to the 3A, the driver report, drawn into the frame.
constexpr UINT32 kFaceFlags = 1 | 2 | 4;
const GUID kFaceControlSet = {0x8F496EB9, 0x4610, 0x4A28, {0xB5, 0xDB, 0x16, 0x1D, 0xA1, 0xD2, 0xC3, 0x70}};

// The faces of the sample's capture metadata, in pixels of the preview.
std::vector<sim::FaceBox> MetadataFaces(IMFSample *sample)
{
    std::vector<sim::FaceBox> faces;
    ComPtr<IMFAttributes> metadata;
    if (FAILED(sample->GetUnknown(MFSampleExtension_CaptureMetadata, IID_PPV_ARGS(metadata.GetAddressOf()))))
        return faces;
    BYTE blob[8 + 20 * 10] = {};
    UINT32 size = 0;
    if (FAILED(metadata->GetBlob(MF_CAPTURE_METADATA_FACEROIS, blob, sizeof(blob), &size)) || size < 8)
        return faces;
    UINT32 count = 0;
    std::memcpy(&count, blob + 4, sizeof(count));
    count = std::min<UINT32>(count, (size - 8) / 20);
    auto pixels = [](INT32 q31, UINT32 side) {
        return static_cast<INT32>(std::lround(static_cast<double>(q31) * side / 2147483648.0));
    };
    for (UINT32 i = 0; i < count; ++i)
    {
        INT32 r[5] = {};
        std::memcpy(r, blob + 8 + 20 * i, sizeof(r));
        faces.push_back({pixels(r[0], kPreviewWidth), pixels(r[1], kPreviewHeight), pixels(r[2], kPreviewWidth),
                         pixels(r[3], kPreviewHeight)});
    }
    return faces;
}

// The capture metadata places faces in the delivered frame, which shows the scene upright (the module is mounted as
// the pin's rotation turns it back): the scene's own boxes are the truth.
std::vector<sim::FaceBox> TrueBoxes(UINT32 faces, UINT32 frame)
{
    return sim::SceneFaceBoxes(faces, frame, kPreviewWidth, kPreviewHeight);
}

// The number of faces a 3A hand-over line "CAdvCI3ABase::SetFaceState: <n> faces mapped from <w> x <h>" reports
// (the faces placed in the 3A library's face input), 0 for any other line.
UINT32 FacesMapped(const char *text, size_t length)
{
    static constexpr char kHead[] = "CAdvCI3ABase::SetFaceState: ";
    constexpr size_t head = sizeof(kHead) - 1;
    if (length <= head || std::strncmp(text, kHead, head) != 0)
        return 0;
    unsigned count = 0;
    int used = 0;
    const std::string rest(text + head, strnlen(text + head, length - head));
    return std::sscanf(rest.c_str(), "%u faces mapped from%n", &count, &used) == 1 && used != 0 ? count : 0;
}

// The pipeline's graphics device and its manager.
bool MakeDeviceManager(ComPtr<ID3D11Device> *device, ComPtr<IMFDXGIDeviceManager> *manager)
{
    UINT token = 0;
    return SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, 0, nullptr, 0, D3D11_SDK_VERSION,
                                       device->GetAddressOf(), nullptr, nullptr)) &&
           SUCCEEDED(MFCreateDXGIDeviceManager(&token, manager->GetAddressOf())) &&
           SUCCEEDED((*manager)->ResetDevice(device->Get(), token));
}

// Frames of the GPU run's first session, streamed before the application's face control.
constexpr int kBaselineFrames = 30;

} // namespace

// gpu: the pipeline hands a graphics device manager to the camera and the transform, so the preview frames are
// textures the face detector reads through the transform's buffer cache. The device's copies are counted: a first
// session under the camera's own face control (frames examined, nothing drawn) shows what a read of a texture
// costs, the second what drawing the boxes back into the texture adds.
int RunFaceStreaming(int frames, UINT32 faces, const std::string &out, bool gpu, const std::string &illuminant)
{
    const fs::path drivers = OrvexMapPathA(kDriversFolder);
    std::error_code ec;
    if (!fs::exists(drivers / kVisionLibrary, ec))
    {
        printf("faces: not available\n");
        return 0;
    }
    fs::create_directories(out, ec);
    bool ok = false;
    UINT32 examined = 0, found = 0, withFaces = 0, scored = 0, handedTo3A = 0;
    double iouSum = 0;
    Sim3AReportCounts reports = {};
    std::vector<BYTE> shown;
    ComPtr<ID3D11Device> device;
    ComPtr<IMFDXGIDeviceManager> manager;
    if (gpu && !MakeDeviceManager(&device, &manager))
    {
        fprintf(stderr, "orvexcam: no graphics device\n");
        return 1;
    }
    std::atomic<UINT32> delivered{0}, inTextures{0};
    // The red and blue gains of each delivered preview frame, in delivery order.
    std::vector<std::pair<double, double>> gains;
    UINT32 baselineDelivered = 0, baselineExamined = 0, faceDelivered = 0;
    UINT64 baselineCopies = 0, faceCopies = 0;
    {
        std::atomic<UINT32> handOvers{0};
        TransformTrace trace([&](const char *text, size_t length) {
            if (FacesMapped(text, length) != 0)
                ++handOvers;
        });
        StreamHost host;
        std::mutex lock;
        host.onSample = [&](DWORD stream, IMFSample *sample) {
            if (stream != 0)
                return;
            ++delivered;
            if (InTexture(sample))
                ++inTextures;
            {
                double r = 0, b = 0;
                SampleGains(sample, &r, &b);
                std::lock_guard<std::mutex> guard(lock);
                gains.push_back({r, b});
            }
            UINT32 frame = 0;
            const bool numbered = SampleSensorFrame(sample, &frame);
            const std::vector<sim::FaceBox> found = MetadataFaces(sample);
            std::lock_guard<std::mutex> guard(lock);
            if (found.empty())
                return;
            ++withFaces;
            // A frame that tells no sensor frame has no true boxes to match.
            iouSum += numbered ? sim::MeanBestIoU(TrueBoxes(faces, frame), found) : 0.0;
            ++scored;
            SampleBytes(sample, &shown);
        };
        ok = host.Open();
        ok =
            ok && SUCCEEDED(host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_SCENE_FACES, &faces, sizeof(faces)));
        ok = ok && SUCCEEDED(host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_ILLUMINANT, illuminant.data(),
                                            static_cast<ULONG>(illuminant.size())));
        // The scene's faces are lighter than its mean, which the exposure loop meters: the application takes the
        // exposure a stop down, so the faces keep their colour below the clip.
        ok = ok && SUCCEEDED(host.SetEvCompensation(-6));
        const Role preview = {"preview", {0}};
        std::vector<ComPtr<IMFMediaType>> types;
        HMODULE vision = LoadLibraryA((drivers / kVisionLibrary).c_str());
        auto runs =
            vision != nullptr ? reinterpret_cast<INT32 (*)()>(GetProcAddress(vision, "rvk_sim_face_runs")) : nullptr;
        auto finds =
            vision != nullptr ? reinterpret_cast<INT32 (*)()>(GetProcAddress(vision, "rvk_sim_face_finds")) : nullptr;
        if (gpu)
        {
            // The camera delivers its pictures in textures of the pipeline's device.
            const ULONG textures = ORVEX_SIMCAMERA_TEXTURE;
            ok = ok && SUCCEEDED(host.SetDeviceManager(manager.Get())) &&
                 SUCCEEDED(
                     host.DriverSet(ORVEX_SIMCAMERA_PROPSET, ORVEX_SIMCAMERA_BUFFER_KIND, &textures, sizeof(textures)));
            const UINT64 copies0 = OrvexD3D11GetCopyCount(device.Get());
            const INT32 runs0 = runs != nullptr ? runs() : 0;
            ok = ok && Session(host, preview, kBaselineFrames, types, true);
            baselineCopies = OrvexD3D11GetCopyCount(device.Get()) - copies0;
            baselineExamined = runs != nullptr ? static_cast<UINT32>(runs() - runs0) : 0;
            baselineDelivered = delivered.load();
            handOvers = 0;
            std::lock_guard<std::mutex> guard(lock);
            withFaces = scored = 0;
            iouSum = 0;
        }
        BYTE control[ORVEX_SIM3A_CONTROL_RECORD_SIZE] = {};
        std::memcpy(control, &kFaceControlSet, sizeof(kFaceControlSet));
        const UINT32 block[3] = {10, 0, kFaceFlags};
        std::memcpy(control + 36, block, sizeof(block));
        ok = ok &&
             SUCCEEDED(host.DriverSet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_QUEUE_CONTROL, control, sizeof(control)));
        const INT32 runs0 = runs != nullptr ? runs() : 0;
        const INT32 finds0 = finds != nullptr ? finds() : 0;
        const UINT64 copies0 = gpu ? OrvexD3D11GetCopyCount(device.Get()) : 0;
        ok = ok && Session(host, preview, frames, types, true);
        faceCopies = gpu ? OrvexD3D11GetCopyCount(device.Get()) - copies0 : 0;
        faceDelivered = delivered.load() - baselineDelivered;
        examined = runs != nullptr ? static_cast<UINT32>(runs() - runs0) : 0;
        found = finds != nullptr ? static_cast<UINT32>(finds() - finds0) : 0;
        handedTo3A = handOvers.load();
        ok = ok && SUCCEEDED(host.DriverGet(ORVEX_SIMCAMERA_3A_PROPSET, ORVEX_SIM3A_REPORT_COUNTS, &reports,
                                            sizeof(reports)));
        ok = SUCCEEDED(host.Shutdown()) && ok;
        host.Close();
        if (vision != nullptr)
            FreeLibrary(vision);
    }
    printf("faces: %s\n", GainsSettle(gains, kGainsSettled).Line().c_str());
    const double iou = scored != 0 ? iouSum / scored : 0.0;
    printf("faces: frames %u/%d found %u iou %.2f reports %u 3a %u metadata %u\n", examined, frames, found, iou,
           reports.face, handedTo3A, withFaces);
    if (gpu)
    {
        // Before the application's control the camera's own face control examines frames without drawing.
        printf("gpu: frames in textures %u/%u, device copies %llu for %u examined of %u frames (default control), "
               "%llu for %u examined of %u frames (drawn)\n",
               inTextures.load(), delivered.load(), static_cast<unsigned long long>(baselineCopies), baselineExamined,
               baselineDelivered, static_cast<unsigned long long>(faceCopies), examined, faceDelivered);
        ok = ok && inTextures.load() == delivered.load() && delivered.load() != 0;
    }
    const size_t frameSize = static_cast<size_t>(kPreviewWidth) * kPreviewHeight * 3 / 2;
    if (shown.size() >= frameSize)
    {
        // The overlay's pixels: its luma with its chroma (the scene has no such colour).
        UINT32 overlay = 0;
        const BYTE *uv = shown.data() + static_cast<size_t>(kPreviewWidth) * kPreviewHeight;
        for (UINT32 y = 0; y < kPreviewHeight; ++y)
            for (UINT32 x = 0; x < kPreviewWidth; ++x)
            {
                const BYTE *c = uv + static_cast<size_t>(y / 2) * kPreviewWidth + (x & ~1u);
                overlay += shown[static_cast<size_t>(y) * kPreviewWidth + x] == kOverlayLuma && c[0] == kOverlayU &&
                                   c[1] == kOverlayV
                               ? 1
                               : 0;
            }
        printf("overlay: %u pixels\n", overlay);
        const std::string path = out + "/faces.png";
        const bool written = WritePngRgb(path, kPreviewWidth, kPreviewHeight,
                                         Nv12ToRgb(shown.data(), kPreviewWidth, kPreviewHeight, kPreviewWidth));
        printf("wrote %s\n", path.c_str());
        ok = ok && written;
    }
    // Every examined frame is reported; every frame with faces found hands them to the 3A.
    ok = ok && examined > 0 && found > 0 && reports.face == examined && handedTo3A == found && iou >= 0.5;
    printf("stream: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
