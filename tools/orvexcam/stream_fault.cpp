// Streaming with faults armed in the platform stand-in or the simulated camera.
// `orvexcam stream fault=<kind>@<n>[x<count>][:<detail>]`: one preview session with the fault armed from the start;
// prints what the pipeline sees (frames fed and delivered, the transform's error events, the shutdown's result) and
// the balance afterwards (driver buffers, samples, PSYS requests); then, with the fault cleared, a second session
// shows whether the camera works again.
// `orvexcam stream --alloc-loop[=DETAIL]`: initialisation and the first stream start with the k-th allocation failing,
// for k = 1, 2, ... until a run meets no failure; DETAIL limits the allocations counted as the alloc fault's detail
// does ("_aligned_malloc": the camera libraries' heap alone, "!_aligned_malloc": every other allocation).
// `orvexcam stream --fault-matrix [phase=NAME]`: the fault matrix, one fresh transform per cell of fault kind x the
// phase it hits (init, start, streaming, photo, stop, shutdown, restart: a second start of the camera) x role
// (preview, preview+record; on the GPU engine's road for the Direct3D device, beside a coded record stream for the
// encoders), the fault armed as the phase begins.
// `psys-timeout=MS`: the completion time-out the pipelines give their PSYS stages in these runs, after which a command
// the device never completes is cancelled; 2,000 ms unless given (the pipeline's own is 300,000 ms, which would hold
// a run with a lost command for five minutes).
#include "coded_record.h"
#include "streamhost.h"

#include <platform/fault_injection.h>

#include <platform/registry.h>

#include <algorithm>
#include <random>

#include "common/RegistrySettings.h"
#include "hal/HalPipeline.h"

using namespace orvexhost;

namespace
{
constexpr uint32_t kFaultPsysTimeoutMs = 2000;

// The PSYS command time-out of these runs, in the camera key while they run.
class PsysTimeoutSetting
{
  public:
    explicit PsysTimeoutSetting(uint32_t ms)
    {
        RegistrySettings::CreateMachineKey(HAL_STAGE_TIMEOUT_KEY);
        if (RegistrySettings::WriteMachineDword(HAL_STAGE_TIMEOUT_KEY, HAL_STAGE_TIMEOUT_VALUE, ms) == ERROR_SUCCESS)
            printf("psys: command time-out %u ms\n", static_cast<unsigned>(ms));
    }
    ~PsysTimeoutSetting()
    {
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, HAL_STAGE_TIMEOUT_KEY, 0, KEY_ALL_ACCESS, &key) != ERROR_SUCCESS)
            return;
        RegDeleteValueW(key, HAL_STAGE_TIMEOUT_VALUE);
        RegCloseKey(key);
    }
    PsysTimeoutSetting(const PsysTimeoutSetting &) = delete;
    PsysTimeoutSetting &operator=(const PsysTimeoutSetting &) = delete;
};

enum class Phase
{
    Init,
    Start,
    Streaming,
    Photo,
    Stop,
    Shutdown,
    // Between two starts of the camera: a first transform streams a session and shuts down, the fault is armed, and
    // the cell's transform initialises and starts.
    Restart
};
constexpr const char *kPhaseNames[] = {"init", "start", "streaming", "photo", "stop", "shutdown", "restart"};

struct Fault
{
    ORVEX_FAULT_KIND kind;
    ULONG at;
    ULONG count;
    std::string detail;
    // The host's fault= text, armed as it stands when given.
    std::string text;
};

struct CellResult
{
    bool opened = false, started = false;
    // Frames the transform dropped and said so: a record stream's encoder lets the oldest waiting frame go when too
    // many wait for it (a loaded machine's), as the preview's partner does with a frame its copy missed.
    UINT32 fed = 0, delivered = 0, dropped = 0;
    ULONG fired = 0;
    std::vector<HRESULT> errors;
    HRESULT shutdown = E_UNEXPECTED;
    ULONG begins = 0, ends = 0, opens = 0, closes = 0, outstanding = 0;
    // Of the same requests, those a removed camera refused.
    ULONG beginsRefused = 0, endsRefused = 0, opensRefused = 0, closesRefused = 0;
    LONG samples = 0, buffers = 0;
    bool removed = false;
    // With the fault cleared: frames fed and delivered by a new stream start.
    UINT32 againFed = 0, againDelivered = 0;

    // Every begin and open the camera took has its end and close, those a removed camera refused counted in (a
    // begin or open it refused opened nothing).
    bool Balanced() const
    {
        return begins == ends + endsRefused && opens == closes + closesRefused && outstanding == 0 && samples == 0 &&
               buffers == 0;
    }
    bool Recovered(int frames) const
    {
        return againFed == static_cast<UINT32>(frames) && againDelivered == againFed;
    }
    // A removed camera or PSYS device is told to the pipeline once, by MEError with the driver's status; a removed
    // graphics device once, by MEError with DXGI_ERROR_DEVICE_REMOVED.
    bool Reported(ORVEX_FAULT_KIND kind) const
    {
        if (kind == ORVEX_FAULT_D3D_REMOVED)
            return errors.size() == 1 && errors[0] == DXGI_ERROR_DEVICE_REMOVED;
        if (kind != ORVEX_FAULT_DEVICE_REMOVED && kind != ORVEX_FAULT_PSYS_REMOVED)
            return true;
        return errors.size() == 1 && errors[0] == HRESULT_FROM_WIN32(ERROR_DEVICE_NOT_CONNECTED);
    }
};

bool IsRemoval(ORVEX_FAULT_KIND kind)
{
    return kind == ORVEX_FAULT_DEVICE_REMOVED || kind == ORVEX_FAULT_PSYS_REMOVED || kind == ORVEX_FAULT_D3D_REMOVED;
}

void Arm(const Fault &fault)
{
    if (!fault.text.empty())
        OrvexFaultArmText(fault.text.c_str());
    else
        OrvexFaultArm(fault.kind, fault.at, fault.count, fault.detail.c_str());
}

// Feeds up to `frames` frames (a photo in the middle when the role has a still stream, the fault armed just before
// it in the photo phase); the number fed before the driver stopped giving frames.
// How long a cell's session waits for its next frame before it takes the frames still out as lost: a loaded
// machine's encoder takes seconds a frame, and a frame a fault let go never comes.
constexpr int kCellDrainIdleMs = 20000;

int Stream(StreamHost &host, const Role &role, int frames, const Fault *photoFault)
{
    int fed = 0;
    for (; fed < frames; ++fed)
    {
        if (HasStill(role) && fed == frames / 2)
        {
            if (photoFault != nullptr)
                Arm(*photoFault);
            if (!TakePhoto(host, role, true))
                break;
        }
        if (!host.Feed(FrameStreams(role), true))
            break;
    }
    host.Drain(kCellDrainIdleMs);
    if (HasStill(role))
        host.WaitDelivered(kStillStream, 1, 3000);
    return fed;
}

// One session on a fresh transform with `fault` armed as `phase` begins, then (the fault cleared) a new stream start
// of `frames` frames: on the same transform when the world came back, on a new one after a removal or a failed
// initialisation (one that opened but cannot start a stream included), as the pipeline would recreate it.
CellResult RunCell(const Role &role, Phase phase, const Fault &fault, int frames, bool print)
{
    CellResult r;
    OrvexFaultClear();
    // The role's world for both of the cell's transforms: the GPU engine with its zoom and flip, or the record
    // stream's encoder.
    const ScopedSetting vpp(L"EnableGfxVpp", 1, role.partner), zoom(L"EnableExtZoom", 1, role.partner),
        flip(L"EnableExtFlip", 1, role.partner);
    const CodedRecord coded(role.recordSubtype, true);
    if (!vpp.Ok() || !zoom.Ok() || !flip.Ok() || !coded.Ok())
    {
        fprintf(stderr, "orvexcam: cannot set up the %s world\n", role.name);
        return r;
    }
    LONG samples0 = 0, buffers0 = 0;
    OrvexMFGetLiveObjects(&samples0, &buffers0);
    const Role preview = {"preview", {0}};
    bool sameTransform = false;
    if (phase == Phase::Restart)
    {
        StreamHost first;
        std::vector<ComPtr<IMFMediaType>> types;
        const bool streamed = first.Open() && Session(first, role, frames, types, true);
        first.Shutdown();
        first.Close();
        if (!streamed)
        {
            fprintf(stderr, "orvexcam: the session before the fault did not stream\n");
            return r;
        }
    }
    {
        StreamHost host;
        const PartnerDrops drops(host, role.recordSubtype != MFVideoFormat_NV12 ? 1 : PartnerDrops::kNoEncoderStream);
        if (phase == Phase::Init || phase == Phase::Restart)
            Arm(fault);
        // The zoom puts the frames on the GPU engine's road.
        r.opened = host.Open() && coded.EnableOffered(host) && (!role.partner || SUCCEEDED(SetZoom(host, 2.0)));
        std::vector<ComPtr<IMFMediaType>> types;
        if (phase == Phase::Start)
            Arm(fault);
        r.started =
            r.opened && StartRole(host, role, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
        if (print)
            printf("initialise: %s, stream start: %s\n", r.opened ? "ok" : "failed", r.started ? "ok" : "failed");
        if (phase == Phase::Streaming)
            Arm(fault);
        const int fed = r.started ? Stream(host, role, frames, phase == Phase::Photo ? &fault : nullptr) : 0;
        if (print && r.started && fed < frames)
            printf("driver: no frame after %d, the stream ends%s\n", fed,
                   OrvexFaultActive(ORVEX_FAULT_DEVICE_REMOVED) ? " (camera removed)" : "");
        if (r.opened)
        {
            // A lost PSYS command with no frame offered after it: only its stage's time-out can end it now. What
            // the transform did before the stop comes before the stop's line, what the stop itself did after it.
            if (print && fault.kind == ORVEX_FAULT_PSYS_NEVER && OrvexFaultFired(fault.kind) != 0)
            {
                const DWORD limit = static_cast<DWORD>(HalStageTimeout(0)) + 3000;
                DWORD waited = 0;
                for (; waited < limit && host.Knob(ORVEX_SIMCAMERA_PSYS_CANCELLED) == 0; waited += 10)
                    Sleep(10);
                printf("psys: %lu command(s) cancelled before the stop\n",
                       static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_PSYS_CANCELLED)));
            }
            if (print)
                printf("stop: the stream stops\n");
            if (phase == Phase::Stop)
                Arm(fault);
            StopRole(host, role, types);
            host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING);
            for (DWORD stream : FrameStreams(role))
            {
                const StreamStats stats = host.Stats(stream);
                r.fed += stats.fed;
                r.delivered += stats.delivered;
                r.dropped += stats.dropped;
            }
        }
        r.removed = IsRemoval(fault.kind) && OrvexFaultActive(fault.kind);
        if (phase != Phase::Shutdown)
        {
            r.fired = OrvexFaultFired(fault.kind);
            OrvexFaultClear();
        }
        // The fault cleared: the same transform streams again unless its device went away. A transform that came
        // up without what its pipelines are built from (its tuning or graph files) cannot start a stream: its
        // initialisation failed as surely as one that refused to open, and the pipeline makes a new one.
        sameTransform = r.opened && !r.removed && phase != Phase::Shutdown &&
                        ((phase != Phase::Init && phase != Phase::Restart) || r.started);
        if (sameTransform)
        {
            host.ResetStats();
            std::vector<ComPtr<IMFMediaType>> again;
            Session(host, preview, frames, again, true);
            const StreamStats stats = host.Stats(0);
            r.againFed = stats.fed;
            r.againDelivered = stats.delivered;
        }
        if (phase == Phase::Shutdown)
            Arm(fault);
        if (r.opened)
        {
            r.shutdown = host.Shutdown();
            r.errors = host.Errors();
        }
        if (phase == Phase::Shutdown)
        {
            r.fired = OrvexFaultFired(fault.kind);
            OrvexFaultClear();
        }
        r.begins = host.Knob(ORVEX_SIMCAMERA_PSYS_BEGIN);
        r.ends = host.Knob(ORVEX_SIMCAMERA_PSYS_END);
        r.opens = host.Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN);
        r.closes = host.Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE);
        r.beginsRefused = host.Knob(ORVEX_SIMCAMERA_PSYS_BEGIN_REFUSED);
        r.endsRefused = host.Knob(ORVEX_SIMCAMERA_PSYS_END_REFUSED);
        r.opensRefused = host.Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_OPEN_REFUSED);
        r.closesRefused = host.Knob(ORVEX_SIMCAMERA_PSYS_BRACKET_CLOSE_REFUSED);
        r.outstanding = host.Knob(ORVEX_SIMCAMERA_RAW_OUTSTANDING);
        host.Close();
    }
    for (int i = 0; i < 100; ++i)
    {
        OrvexMFGetLiveObjects(&r.samples, &r.buffers);
        if (r.samples == samples0 && r.buffers == buffers0)
            break;
        Sleep(10);
    }
    r.samples -= samples0;
    r.buffers -= buffers0;
    if (!sameTransform)
    {
        StreamHost host;
        std::vector<ComPtr<IMFMediaType>> types;
        if (host.Open() && (!role.partner || SUCCEEDED(SetZoom(host, 2.0))) &&
            Session(host, preview, frames, types, true))
        {
            const StreamStats stats = host.Stats(0);
            r.againFed = stats.fed;
            r.againDelivered = stats.delivered;
        }
        host.Shutdown();
        host.Close();
    }
    return r;
}

std::string Errors(const std::vector<HRESULT> &errors)
{
    std::string text;
    char one[16];
    for (HRESULT error : errors)
    {
        snprintf(one, sizeof(one), "%s0x%08x", text.empty() ? "" : " ", static_cast<unsigned>(error));
        text += one;
    }
    return text.empty() ? "none" : text;
}

// What a row's cells stream on: the plain camera, the GPU engine's road, or a record stream coded by its encoder.
enum class World
{
    Plain,
    Gpu,
    H264Record,
    HevcRecord
};

// The matrix: each fault kind in the phases it can hit, on the world whose road reaches its stand-in.
struct MatrixRow
{
    ORVEX_FAULT_KIND kind;
    ULONG at;
    std::vector<Phase> phases;
    const char *detail = "";
    World world = World::Plain;
};

// The roles a row's cells run: preview, and preview beside the record stream (a still stream beside them in the
// photo phase); a coded record stream runs beside the preview alone.
std::vector<Role> MatrixRoles(World world, Phase phase)
{
    if (world == World::H264Record)
        return {Role{.name = "preview+h264-record", .streams = {0, 1}, .recordSubtype = MFVideoFormat_H264}};
    if (world == World::HevcRecord)
        return {Role{.name = "preview+hevc-record", .streams = {0, 1}, .recordSubtype = MFVideoFormat_HEVC}};
    if (world == World::Gpu)
        return {Role{.name = "gpu-preview", .streams = {0}, .partner = true},
                Role{.name = "gpu-preview+record", .streams = {0, 1}, .partner = true}};
    // Beside the 1920x1080 record stream the still is asked at 4096x3072: the simulated driver tells the device's
    // pictures of a raw frame apart by their size only.
    if (phase == Phase::Photo)
        return {Role{.name = "preview+still", .streams = {0, kStillStream}}, Role{.name = "preview+record+still",
                                                                                  .streams = {0, 1, kStillStream},
                                                                                  .stillWidth = 4096,
                                                                                  .stillHeight = 3072}};
    return {Role{.name = "preview", .streams = {0}}, Role{.name = "preview+record", .streams = {0, 1}}};
}

int RunFaultMatrix(const std::string &onlyPhase)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    using P = Phase;
    const MatrixRow rows[] = {
        {ORVEX_FAULT_ALLOC, 1, {P::Init, P::Start, P::Streaming, P::Photo, P::Stop}},
        // The transform reads and writes the driver's properties as it initialises and starts, not while it streams.
        {ORVEX_FAULT_KS_PROPERTY, 1, {P::Init, P::Start}},
        {ORVEX_FAULT_KS_METHOD, 1, {P::Init, P::Start, P::Streaming, P::Stop}},
        {ORVEX_FAULT_FRAME_DROP, 3, {P::Streaming}},
        {ORVEX_FAULT_FRAME_LATE, 3, {P::Streaming}},
        {ORVEX_FAULT_FRAME_REPEAT, 3, {P::Streaming}},
        {ORVEX_FAULT_FRAME_REORDER, 3, {P::Streaming}},
        // The camera goes away at a frame; the stop after it runs against the removed camera. In the stop phase it
        // goes away at the stop's first request.
        {ORVEX_FAULT_DEVICE_REMOVED, 1, {P::Start, P::Streaming, P::Photo}},
        {ORVEX_FAULT_DEVICE_REMOVED, 5, {P::Streaming}},
        {ORVEX_FAULT_DEVICE_REMOVED, 1, {P::Stop}, "request"},
        // A frame command of the PSYS device (two a frame, 187's and 189's) fails with an error word: its frame is
        // dropped; late: it is waited for; never completed: it is cancelled once its stage's time-out has passed,
        // and its frame dropped. The device goes away at a request while the stream runs: one MEError, and the
        // frames after it are gone.
        {ORVEX_FAULT_PSYS_ERROR, 5, {P::Streaming}},
        // The first group's command of the third frame, and the last group's: either way the frame has no picture.
        {ORVEX_FAULT_PSYS_ERROR, 3, {P::Streaming}, "group 187"},
        {ORVEX_FAULT_PSYS_ERROR, 3, {P::Streaming}, "group 189"},
        {ORVEX_FAULT_PSYS_LATE, 5, {P::Streaming}},
        {ORVEX_FAULT_PSYS_NEVER, 5, {P::Streaming}},
        {ORVEX_FAULT_PSYS_REMOVED, 5, {P::Streaming}},
        {ORVEX_FAULT_JPEG_FAIL, 1, {P::Photo}},
        // The NVM, the tuning file and the graph files, each missing and cut short.
        {ORVEX_FAULT_FILE_MISSING, 1, {P::Init}, "nvm_"},
        {ORVEX_FAULT_FILE_TRUNCATED, 1, {P::Init}, "nvm_"},
        {ORVEX_FAULT_FILE_MISSING, 1, {P::Init}, ".cpf"},
        {ORVEX_FAULT_FILE_TRUNCATED, 1, {P::Init}, ".cpf"},
        {ORVEX_FAULT_FILE_MISSING, 1, {P::Init}, "graph_descriptor"},
        {ORVEX_FAULT_FILE_TRUNCATED, 1, {P::Init}, "graph_descriptor"},
        {ORVEX_FAULT_FILE_MISSING, 1, {P::Init}, "graph_settings"},
        {ORVEX_FAULT_FILE_TRUNCATED, 1, {P::Init}, "graph_settings"},
        // Each of them changed on disk between two stream starts.
        {ORVEX_FAULT_FILE_CHANGED, 1, {P::Restart}, "nvm_"},
        {ORVEX_FAULT_FILE_CHANGED, 1, {P::Restart}, ".cpf"},
        {ORVEX_FAULT_FILE_CHANGED, 1, {P::Restart}, "graph_descriptor"},
        {ORVEX_FAULT_FILE_CHANGED, 1, {P::Restart}, "graph_settings"},
        // The graphics adapter goes away while the GPU engine works on the frames: one MEError, the frames that need
        // the GPU are gone, and a new transform streams again.
        {ORVEX_FAULT_D3D_REMOVED, 1, {P::Streaming}, "", World::Gpu},
        // The record stream's encoder fails a frame.
        {ORVEX_FAULT_H264_FAIL, 3, {P::Streaming}, "", World::H264Record},
        {ORVEX_FAULT_HEVC_FAIL, 3, {P::Streaming}, "", World::HevcRecord},
    };
    const int frames = 8;
    int cells = 0, failed = 0, recovered = 0, ended = 0;
    for (const MatrixRow &row : rows)
        for (Phase phase : row.phases)
        {
            if (!onlyPhase.empty() && onlyPhase != kPhaseNames[static_cast<int>(phase)])
                continue;
            for (const Role &role : MatrixRoles(row.world, phase))
            {
                const Fault fault = {row.kind, row.at, IsRemoval(row.kind) ? 0u : 1u, row.detail, ""};
                const CellResult c = RunCell(role, phase, fault, frames, false);
                // A failed command costs its frame on every stream, and that frame alone.
                const UINT32 streams = static_cast<UINT32>(FrameStreams(role).size());
                const bool oneFrameLess = row.kind != ORVEX_FAULT_PSYS_ERROR ||
                                          c.delivered + c.dropped == static_cast<UINT32>(frames - 1) * streams;
                const bool ok =
                    c.fired > 0 && c.Balanced() && c.Recovered(frames) && c.Reported(fault.kind) && oneFrameLess;
                ++cells;
                failed += ok ? 0 : 1;
                // A cell ends the stream when the session under the fault delivered less than a full session.
                const bool endedStream =
                    !c.started || c.delivered + c.dropped < static_cast<UINT32>(frames) * FrameStreams(role).size();
                (endedStream ? ended : recovered) += ok ? 1 : 0;
                printf("fault-cell %s%s%s@%lu %s %s: fired %lu, fed %u, delivered %u, dropped %u, errors %s, shutdown "
                       "0x%08x, psys "
                       "%lu/%lu %lu/%lu, refused %lu/%lu %lu/%lu, raw outstanding %lu, live samples %ld, buffers %ld, "
                       "again %u of %u: %s\n",
                       OrvexFaultName(row.kind), *row.detail != 0 ? ":" : "", row.detail,
                       static_cast<unsigned long>(row.at), kPhaseNames[static_cast<int>(phase)], role.name,
                       static_cast<unsigned long>(c.fired), c.fed, c.delivered, c.dropped, Errors(c.errors).c_str(),
                       static_cast<unsigned>(c.shutdown), static_cast<unsigned long>(c.begins),
                       static_cast<unsigned long>(c.ends), static_cast<unsigned long>(c.opens),
                       static_cast<unsigned long>(c.closes), static_cast<unsigned long>(c.beginsRefused),
                       static_cast<unsigned long>(c.endsRefused), static_cast<unsigned long>(c.opensRefused),
                       static_cast<unsigned long>(c.closesRefused), static_cast<unsigned long>(c.outstanding),
                       static_cast<long>(c.samples), static_cast<long>(c.buffers), c.againDelivered, c.againFed,
                       ok ? "ok" : "failed");
            }
        }
    printf("fault matrix: %d cells, %d failed, %d streamed on through the fault, %d ended the stream\n", cells, failed,
           recovered, ended);
    return cells > 0 && failed == 0 ? 0 : 1;
}
} // namespace

namespace
{
// One run of initialisation and the first stream start with allocation k failing (k 0: none fails, the
// allocations are only counted); false when the run did not end balanced, or got a stream started and did not deliver
// what it was fed. *fired: whether the k-th allocation came; *events: the allocations counted.
bool RunAllocationFailure(const std::string &detail, ULONG k, bool *fired, ULONG *events)
{
    const Role preview = {"preview", {0}};
    OrvexFaultClear();
    LONG samples0 = 0, buffers0 = 0, samples = 0, buffers = 0;
    OrvexMFGetLiveObjects(&samples0, &buffers0);
    bool opened = false, started = false;
    UINT32 fed = 0, delivered = 0;
    ULONG outstanding = 0;
    {
        StreamHost host;
        OrvexFaultArm(ORVEX_FAULT_ALLOC, k != 0 ? k : 0xFFFFFFFFu, 1, detail.c_str());
        opened = host.Open();
        std::vector<ComPtr<IMFMediaType>> types;
        started =
            opened && StartRole(host, preview, types) && SUCCEEDED(host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING));
        // The fault covers initialisation and the start; the frames after it run on a sound world.
        *fired = OrvexFaultFired(ORVEX_FAULT_ALLOC) != 0;
        *events = OrvexFaultEvents(ORVEX_FAULT_ALLOC);
        OrvexFaultClear();
        if (!*fired)
        {
            printf("alloc-loop: allocation %lu never came, the run succeeded: init %s, start %s\n",
                   static_cast<unsigned long>(k != 0 ? k : *events + 1), opened ? "ok" : "failed",
                   started ? "ok" : "failed");
            host.Close();
            return opened && started;
        }
        for (int i = 0; started && i < 2 && host.Feed(FrameStreams(preview), true); ++i)
        {
        }
        host.Drain(3000);
        if (opened)
        {
            StopRole(host, preview, types);
            host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING);
            fed = host.Stats(0).fed;
            delivered = host.Stats(0).delivered;
            outstanding = host.Knob(ORVEX_SIMCAMERA_RAW_OUTSTANDING);
        }
        host.Close();
    }
    for (int i = 0; i < 100; ++i)
    {
        OrvexMFGetLiveObjects(&samples, &buffers);
        if (samples == samples0 && buffers == buffers0)
            break;
        Sleep(10);
    }
    const bool ok = samples == samples0 && buffers == buffers0 && outstanding == 0 && delivered == fed;
    printf("alloc-loop k=%lu: init %s, start %s, frames %u of %u, raw outstanding %lu, live samples %ld, buffers "
           "%ld: %s\n",
           static_cast<unsigned long>(k), opened ? "ok" : "failed", started ? "ok" : "failed", delivered, fed,
           static_cast<unsigned long>(outstanding), static_cast<long>(samples - samples0),
           static_cast<long>(buffers - buffers0), ok ? "ok" : "failed");
    return ok;
}

// The sample's allocation indices out of 1 to n: the first and the last always, the others drawn with the seed.
std::vector<ULONG> SampleAllocations(ULONG n, ULONG count, UINT64 seed)
{
    std::vector<ULONG> all(n);
    for (ULONG k = 0; k < n; ++k)
        all[k] = k + 1;
    if (count >= n)
        return all;
    std::vector<ULONG> chosen = {1, n};
    std::mt19937_64 random(seed);
    // The inner indices in an order of the seed's; the first count - 2 of them are taken.
    std::shuffle(all.begin() + 1, all.end() - 1, random);
    chosen.insert(chosen.end(), all.begin() + 1, all.begin() + 1 + (count - 2));
    std::sort(chosen.begin(), chosen.end());
    return chosen;
}
} // namespace

// Initialisation and the first stream start with allocation k failing, for k = 1, 2, ... until a run meets no
// failure; each run must end balanced, and a run that got a stream started must deliver what it was fed. With a
// sample, a first run counts the allocations and only the sample's indices fail, one run each.
int RunAllocationLoop(const std::string &detail, const AllocationSample &sample)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    int failed = 0;
    ULONG runs = 0;
    bool fired = false;
    ULONG events = 0;
    if (sample.count != 0)
    {
        ++runs;
        failed += RunAllocationFailure(detail, 0, &fired, &events) ? 0 : 1;
        const std::vector<ULONG> chosen = SampleAllocations(events, sample.count, sample.seed);
        std::string list;
        for (ULONG k : chosen)
            list += " " + std::to_string(k);
        printf("alloc-loop: %lu allocations, a sample of %zu with seed %llu:%s\n", static_cast<unsigned long>(events),
               chosen.size(), static_cast<unsigned long long>(sample.seed), list.c_str());
        for (ULONG k : chosen)
        {
            ++runs;
            ULONG seen = 0;
            // An allocation past the end of this run's (threads allocate in their own order) fails nothing.
            failed += RunAllocationFailure(detail, k, &fired, &seen) ? 0 : 1;
        }
    }
    else
        for (ULONG k = 1;; ++k)
        {
            ++runs;
            const bool ok = RunAllocationFailure(detail, k, &fired, &events);
            failed += ok ? 0 : 1;
            if (!fired)
                break;
        }
    printf("alloc-loop: %lu runs, %d failed\n", static_cast<unsigned long>(runs), failed);
    return failed == 0 ? 0 : 1;
}

int RunFaultStreaming(int frames, const std::string &fault, const std::string &matrixPhase, uint32_t psysTimeoutMs,
                      const AllocationSample &sample)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const PsysTimeoutSetting timeout(psysTimeoutMs != 0 ? psysTimeoutMs : kFaultPsysTimeoutMs);
    if (fault.rfind("alloc-loop", 0) == 0)
        return RunAllocationLoop(fault.size() > 11 ? fault.substr(11) : std::string(), sample);
    if (fault.empty())
        return RunFaultMatrix(matrixPhase);
    OrvexFaultClear();
    ORVEX_FAULT_KIND kind = ORVEX_FAULT_ALLOC;
    if (FAILED(OrvexFaultArmText(fault.c_str())) ||
        !OrvexFaultKindFromName(fault.substr(0, fault.find('@')).c_str(), &kind))
    {
        fprintf(stderr, "orvexcam: fault must be <kind>@<n>[x<count>][:<detail>], kind one of");
        for (int k = 0; k < ORVEX_FAULT_KINDS; ++k)
            fprintf(stderr, " %s", OrvexFaultName(static_cast<ORVEX_FAULT_KIND>(k)));
        fprintf(stderr, "\n");
        return 2;
    }
    OrvexFaultClear();
    const Fault armed = {kind, 0, 0, "", fault};
    const CellResult c = RunCell({"preview", {0}}, Phase::Init, armed, frames, true);
    printf("stream 0: frames fed %u of %d, delivered %u, dropped %u\n", c.fed, frames, c.delivered,
           static_cast<UINT32>(frames) - std::min<UINT32>(c.delivered, frames));
    for (HRESULT error : c.errors)
        printf("error event: MEError 0x%08x\n", static_cast<unsigned>(error));
    printf("shutdown: 0x%08x\n", static_cast<unsigned>(c.shutdown));
    printf("balance: psys begin %lu, end %lu, reconfiguration %lu/%lu, refused by the removed camera %lu/%lu %lu/%lu, "
           "raw buffers outstanding %lu, live samples %ld, buffers %ld\n",
           static_cast<unsigned long>(c.begins), static_cast<unsigned long>(c.ends),
           static_cast<unsigned long>(c.opens), static_cast<unsigned long>(c.closes),
           static_cast<unsigned long>(c.beginsRefused), static_cast<unsigned long>(c.endsRefused),
           static_cast<unsigned long>(c.opensRefused), static_cast<unsigned long>(c.closesRefused),
           static_cast<unsigned long>(c.outstanding), static_cast<long>(c.samples), static_cast<long>(c.buffers));
    printf("fault %s: %lu events failed\n", OrvexFaultName(kind), static_cast<unsigned long>(c.fired));
    printf("after the fault: frames delivered %u of %u%s\n", c.againDelivered, c.againFed,
           c.removed ? " (on a new transform)" : "");
    const bool ok = c.fired > 0 && c.Balanced() && c.Recovered(frames) && c.Reported(kind);
    printf("stream: %s\n", ok ? "ok" : "failed");
    return ok ? 0 : 1;
}
