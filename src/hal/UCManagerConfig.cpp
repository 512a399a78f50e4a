// Stream lists, graph selection and the driver stream-settings block of a stream-state change.
#include "hal/UCManager.h"

#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "features/AdvCIExtControl.h"
#include "graph/gqmz_itemuid.h"
#include "hal/DssGeometry.h"
#include "hal/GcUtil.h"
#include "hal/GraphConfigManager.h"

#include <cmath>
#include <cstring>

namespace
{
constexpr UINT32 FourCC(char a, char b, char c, char d)
{
    return (static_cast<UINT32>(static_cast<unsigned char>(a)) << 24) |
           (static_cast<UINT32>(static_cast<unsigned char>(b)) << 16) |
           (static_cast<UINT32>(static_cast<unsigned char>(c)) << 8) |
           static_cast<UINT32>(static_cast<unsigned char>(d));
}
constexpr UINT32 kNV12 = FourCC('N', 'V', '1', '2');
constexpr UINT32 kP010 = FourCC('P', '0', '1', '0');
constexpr UINT32 kC010 = FourCC('C', '0', '1', '0');
constexpr UINT32 kCILE = FourCC('C', 'I', 'L', 'E');
// Bit of the compression word that selects compressed output formats.
constexpr UINT32 kCompressedOutputs = 0x8;

UINT32 FourCCOf(const FrameFormatInfo &format)
{
    return FourCC(format.formatTag[0], format.formatTag[1], format.formatTag[2], format.formatTag[3]);
}

bool IsSixteenByNine(UINT32 width, UINT32 height)
{
    if (height == 0)
        return false;
    return std::fabs(static_cast<float>(width) / static_cast<float>(height) - 16.0f / 9.0f) < 0.01f;
}

// The kernel's geometry, traced when the graph lacks it.
const ka_isp_vyr_resolution_info *Kernel(GcUtil *query, int32_t streamId, uint32_t uuid, bool traceMissing = true)
{
    const ka_isp_vyr_resolution_info *info = query != nullptr ? query->FindRunKernel(streamId, uuid) : nullptr;
    if (info == nullptr && traceMissing)
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_UCManager: kernel %u not in stream %d", uuid, streamId);
    return info;
}

// Port class of the first listed text the peer contains; PORT_CLASS_NONE when it contains none.
template <size_t N> UINT32 ClassOfText(const std::string &text, const std::pair<const char *, UINT32> (&table)[N])
{
    for (const auto &row : table)
        if (text.find(row.first) != std::string::npos)
            return row.second;
    return PORT_CLASS_NONE;
}

std::string TextOf(GQMZ::IGraphConfig *node, GQMZ::ItemUID key, bool *found)
{
    std::string value;
    *found = node != nullptr && node->getValue(key, value) == 0;
    return value;
}
} // namespace

// The output kernels 41165, 16427, 18275 and 16233 of a stream into one set of the block.
void DssWriteOutputKernels(GcUtil *query, int32_t streamId, DssOutputKernels *set, DssOutputKernels *copy,
                           bool traceMissing)
{
    const struct
    {
        uint32_t uuid;
        DssCrop DssOutputKernels::*crop;
        DssSize DssOutputKernels::*out;
    } kernels[] = {{41165, &DssOutputKernels::crop41165, &DssOutputKernels::out41165},
                   {16427, &DssOutputKernels::crop16427, &DssOutputKernels::out16427},
                   {18275, &DssOutputKernels::crop18275, &DssOutputKernels::out18275},
                   {16233, &DssOutputKernels::crop16233, &DssOutputKernels::out16233}};
    for (const auto &k : kernels)
    {
        if (const auto *info = Kernel(query, streamId, k.uuid, traceMissing))
            DssWriteCropOut(*info, &(set->*k.crop), &(set->*k.out));
        if (copy != nullptr)
        {
            copy->*k.crop = set->*k.crop;
            copy->*k.out = set->*k.out;
        }
    }
}

UINT32 zeb6_UCManager::BuildStreamList(UINT32 i, StreamRequest *request, std::vector<StreamDescriptor> *list,
                                       UINT32 *tuningMode)
{
    if (request == nullptr || list == nullptr || tuningMode == nullptr)
        return 0;
    const bool compressed = (request->driverSettings.compression & kCompressedOutputs) != 0;
    auto mapped = [compressed](const FrameFormatInfo &format) {
        const UINT32 fourcc = FourCCOf(format);
        if (!compressed)
            return fourcc;
        return fourcc == kP010 ? kC010 : kCILE;
    };
    const bool run0 = StateOf(0) == 2;
    const bool run1 = StateOf(1) == 2;
    UINT32 rate = 0;
    switch (i)
    {
    case 0:
    case 1:
        if (run0 != run1)
        {
            const UINT32 r = run0 ? 0 : 1;
            const FrameFormatInfo &f = FormatOf(r);
            list->push_back({f.width, f.height, mapped(f), r == 0 ? STREAM_KIND_VIDEO : STREAM_KIND_VIDEO2, 0});
            *tuningMode = TUNING_MODE_VIDEO;
            rate = f.frameRate;
            CAdvCIExtControl *ext = Host() != nullptr ? Host()->GetExtControl() : nullptr;
            if (ext != nullptr && ext->IsFaceDetectionDisabled() == 0 && Host()->WantsAuxiliaryStream())
            {
                AddAuxiliaryStream(r, request, list);
                Host()->SetAuxiliaryStreamState(r);
            }
        }
        else if (run0 && run1)
        {
            const FrameFormatInfo &f0 = FormatOf(0);
            const FrameFormatInfo &f1 = FormatOf(1);
            const bool firstLarger = f0.width > f1.width || (f0.width == f1.width && f0.height > f1.height);
            const UINT32 order[2] = {firstLarger ? 0u : 1u, firstLarger ? 1u : 0u};
            for (UINT32 r : order)
            {
                const FrameFormatInfo &f = FormatOf(r);
                list->push_back({f.width, f.height, mapped(f), r == 0 ? STREAM_KIND_VIDEO : STREAM_KIND_VIDEO2, 0});
            }
            *tuningMode = TUNING_MODE_VIDEO;
            rate = f0.frameRate > f1.frameRate ? f0.frameRate : f1.frameRate;
        }
        request->powerFactor = 0;
        break;
    case 2: {
        const FrameFormatInfo &still = FormatOf(2);
        list->push_back({still.width, still.height, kNV12, STREAM_KIND_STILL, 0});
        list->push_back({0, 0, kNV12, STREAM_KIND_STILL_COMPANION, 0});
        if (request->stillTnr7Path != 0)
            *tuningMode = TUNING_MODE_STILL_TNR7;
        else if (request->burst != 0)
            *tuningMode = TUNING_MODE_BURST;
        else if (request->stillWithoutTnr != 0)
            *tuningMode = TUNING_MODE_STILL_NO_TNR;
        else
            *tuningMode = TUNING_MODE_STILL;
        rate = still.frameRate;
        if (request->powerFactor != 0 && (run0 || run1))
        {
            const bool still169 = IsSixteenByNine(still.width, still.height);
            UINT32 factor = 0;
            if (run0 != run1)
            {
                const FrameFormatInfo &v = FormatOf(run0 ? 0 : 1);
                factor = still169 != IsSixteenByNine(v.width, v.height) ? 1 : 0;
            }
            else
            {
                const FrameFormatInfo &f0 = FormatOf(0);
                const FrameFormatInfo &f1 = FormatOf(1);
                const bool firstLarger = f0.width > f1.width || (f0.width == f1.width && f0.height > f1.height);
                const FrameFormatInfo &large = firstLarger ? f0 : f1;
                const FrameFormatInfo &small = firstLarger ? f1 : f0;
                if (small.width == 640 && small.height == 480)
                    factor = still169 ? 1 : 0;
                else
                    factor = still169 != IsSixteenByNine(large.width, large.height) ? 1 : 0;
            }
            request->powerFactor = static_cast<uint8_t>(factor);
            DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::BuildStreamList power factor %u", factor);
        }
        break;
    }
    case 3: {
        const FrameFormatInfo &raw = FormatOf(3);
        list->push_back({raw.width, raw.height, mapped(raw), STREAM_KIND_RAW, 0});
        *tuningMode = TUNING_MODE_RAW;
        rate = raw.frameRate;
        request->powerFactor = 0;
        break;
    }
    default:
        break;
    }
    return rate;
}

void zeb6_UCManager::AddAuxiliaryStream(UINT32 r, StreamRequest *, std::vector<StreamDescriptor> *list)
{
    struct Ratio
    {
        UINT32 a, b, width, height;
    };
    static constexpr Ratio kRatios[] = {{4, 3, 640, 480}, {16, 9, 640, 360}, {3, 2, 768, 512}, {1, 1, 640, 640}};
    if (r >= kOutputPins || list == nullptr)
        return;
    const FrameFormatInfo &f = FormatOf(r);
    for (const Ratio &ratio : kRatios)
    {
        if (static_cast<UINT64>(f.width) * ratio.b != static_cast<UINT64>(f.height) * ratio.a)
            continue;
        // The auxiliary stream takes the format its video stream was given.
        const UINT32 format = list->empty() ? FourCCOf(f) : list->front().format;
        list->push_back({ratio.width, ratio.height, format, STREAM_KIND_AUXILIARY_VIDEO, 0});
        DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::AddAuxiliaryStream %ux%u", ratio.width, ratio.height);
        return;
    }
    DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::AddAuxiliaryStream no auxiliary size fits %ux%u", f.width, f.height);
}

GcUtil *zeb6_UCManager::QueryOfMode(StreamRequest *request, UINT32 tuningMode, int32_t *streamId, UINT32 *kind)
{
    *streamId = 0;
    if (request == nullptr || request->provider == nullptr)
        return nullptr;
    GcUtil *query = request->provider->GetActiveSettings(UsesSelectedGraph(tuningMode));
    const UINT32 k = GetPipeStreamId(query, tuningMode, streamId);
    if (kind != nullptr)
        *kind = k;
    return query;
}

bool zeb6_UCManager::SelectGraph(UINT32 i, IStreamConfigProvider *provider, StreamRequest *request)
{
    auto *manager = dynamic_cast<GraphConfigManager *>(provider);
    if (request == nullptr || manager == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::SelectGraph no graph-configuration manager");
        return false;
    }
    // A selection that fails leaves the block as it was.
    const DriverStreamSettings before = request->driverSettings;
    std::vector<StreamDescriptor> list;
    UINT32 mode = TUNING_MODE_NONE;
    const UINT32 rate = BuildStreamList(i, request, &list, &mode);
    request->driverSettings.frameRate = rate;
    if (Host() != nullptr)
        Host()->SetTuningMode(mode);
    const UINT32 selectionRate = rate == 15 ? 30 : rate;
    const UINT32 id = GetUseCaseId();
    request->stabilisation =
        static_cast<uint8_t>((id == 2 || id == 5) && selectionRate < 60 && Host() != nullptr ? Host()->Is3AReady() : 0);

    auto select = [&](bool stillWithoutTnr) {
        std::vector<const StreamDescriptor *> streams;
        for (const StreamDescriptor &d : list)
            streams.push_back(&d);
        return manager->SelectSettings(streams, request->powerFactor, selectionRate, request->stabilisation != 0,
                                       request->burst != 0, request->tnr7Video != 0, request->stillTnr7Path != 0,
                                       stillWithoutTnr);
    };
    int32_t status = select(request->stillWithoutTnr != 0);
    if (status != 0 && !list.empty() && list.back().kind == STREAM_KIND_AUXILIARY_VIDEO)
    {
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_UCManager::SelectGraph %d, again without the auxiliary stream", status);
        list.pop_back();
        if (Host() != nullptr)
            Host()->SetAuxiliaryStreamState(5);
        status = select(false);
    }
    if (status != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::SelectGraph no settings for stream %u: %d", i, status);
        request->driverSettings = before;
        return false;
    }

    request->videoOnly = static_cast<uint8_t>(StateOf(0) == 2 ? StateOf(2) != 2 : (StateOf(0) == 0 && StateOf(1) == 2));
    if (Host() != nullptr &&
        FAILED(Host()->SendStreamSettings(kDriverStreamSettingsMethodBefore, &request->driverSettings)))
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_UCManager::SelectGraph method 3 failed");
    ReadSensorGeometry(mode, request);
    ReadInputKernelGeometry(mode, request);
    MapOutputPorts(mode, list, request);
    FillOutputSettings(mode, request, i);
    if (mode == TUNING_MODE_VIDEO || mode == TUNING_MODE_VIDEO_INFRARED || mode == TUNING_MODE_RAW ||
        mode == TUNING_MODE_NONE)
    {
        GcUtil *query = provider->GetActiveSettings(UsesSelectedGraph(mode));
        uint32_t uid = 0;
        const bool found = query != nullptr && (query->GetPeerPortUid("isa_lb_rgbir_video_bayer:input", uid) == 0 ||
                                                query->GetPeerPortUid("isa_lb_video_bayer:input", uid) == 0);
        // Any peer counts, also a port whose uid is 0.
        request->driverSettings.isaLoopback = found ? 1 : 0;
    }
    if (Host() != nullptr &&
        FAILED(Host()->SendStreamSettings(kDriverStreamSettingsMethodAfter, &request->driverSettings)))
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_UCManager::SelectGraph method 4 failed");
    if (request->auxiliaryPort < PORT_CLASS_NONE && Host() != nullptr)
        for (const StreamDescriptor &d : list)
            if (d.kind == STREAM_KIND_AUXILIARY_VIDEO)
                Host()->SetAuxiliaryStreamSize(d.width, d.height);
    DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::SelectGraph use case %u", GetUseCaseId());
    return true;
}

void zeb6_UCManager::ReadSensorGeometry(UINT32 mode, StreamRequest *request)
{
    DriverStreamSettings &b = request->driverSettings;
    SensorConfig *sensor = request->provider != nullptr ? request->provider->GetSensorConfig() : nullptr;
    if (sensor == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::ReadSensorGeometry no sensor configuration");
        return;
    }
    b.frameRateCopy = b.frameRate;
    b.pdafOutput = {0, 0};
    b.sensorOutput = b.sensorOutput2 = {sensor->width, sensor->height};
    b.pixelArrayCropLeft = sensor->cropLeft;
    b.pixelArrayCropTop = sensor->cropTop;
    b.zero284 = b.zero292 = b.zero252 = 0;
    b.binningHorizontal = sensor->binningHorizontal;
    b.binningVertical = sensor->binningVertical;
    b.scalingNumerator = sensor->scalingNumerator;
    b.scalingDenominator = sensor->scalingDenominator;

    int32_t streamId = 0;
    GcUtil *query = QueryOfMode(request, mode, &streamId);
    GQMZ::IGraphConfig *graph = query != nullptr ? query->GetGraphHandle() : nullptr;
    GQMZ::IGraphConfig *paf =
        graph != nullptr ? graph->getDescendant({GQMZ::ItemUID(GQMZ::UID_CSI_BE), GQMZ::ItemUID::StringToKey("paf")})
                         : nullptr;
    int32_t width = 0;
    int32_t height = 0;
    if (paf == nullptr || paf->getValue(GQMZ::ItemUID(GQMZ::UID_HEIGHT), height) != 0 ||
        paf->getValue(GQMZ::ItemUID(GQMZ::UID_WIDTH), width) != 0 || width < 0 || height < 0)
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_UCManager::ReadSensorGeometry no PDAF output");
        return;
    }
    b.pdafOutput = {static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    if (mode == TUNING_MODE_VIDEO && !query->HasKernel(streamId, 47216))
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_UCManager::ReadSensorGeometry kernel 47216 not in stream %d", streamId);
}

void zeb6_UCManager::ReadInputKernelGeometry(UINT32 mode, StreamRequest *request)
{
    DriverStreamSettings &b = request->driverSettings;
    int32_t streamId = 0;
    GcUtil *query = QueryOfMode(request, mode, &streamId);
    const bool videoOnly = request->videoOnly != 0;
    if (const auto *k = Kernel(query, streamId, 41023))
    {
        b.crop41023 = DssCropOf(*k);
        b.in41023 = DssInOf(*k);
        b.out41023 = DssOutOf(*k);
        if (videoOnly)
            b.videoOut41023 = b.out41023;
        b.sensorCropConsistent =
            b.crop41023.left + b.crop41023.right + b.out41023.width == b.sensorOutput2.width &&
                    b.out41023.height + b.crop41023.top + b.crop41023.bottom + 2 == b.sensorOutput2.height
                ? 1
                : 0;
    }
    if (const auto *k = Kernel(query, streamId, 10497))
    {
        b.out10497 = DssOutOf(*k);
        if (videoOnly)
            b.videoOut10497 = b.out10497;
    }
    if (const auto *k = Kernel(query, streamId, 44134))
        b.in44134 = DssInOf(*k);
    if (const auto *k = Kernel(query, streamId, 7487))
        b.in7487 = DssInOf(*k);
    if (const auto *k = Kernel(query, streamId, 38128))
        b.out38128 = DssOutOf(*k);
    if (const auto *k = Kernel(query, streamId, 3437))
        b.out3437 = DssOutOf(*k);
    if (const auto *k = Kernel(query, streamId, 19728))
        b.crop19728 = DssCropOf(*k);
    if (const auto *k = Kernel(query, streamId, 40136))
        b.crop40136 = DssCropOf(*k);
    struct CropOut
    {
        uint32_t uuid;
        DssCrop *crop;
        DssSize *out;
        DssCrop *videoCrop;
        DssSize *videoOut;
    };
    const CropOut pairs[] = {{34076, &b.crop34076, &b.out34076, &b.videoCrop34076, &b.videoOut34076},
                             {9082, &b.crop9082, &b.out9082, &b.videoCrop9082, &b.videoOut9082},
                             {33476, &b.crop33476, &b.out33476, &b.videoCrop33476, &b.videoOut33476}};
    for (const CropOut &p : pairs)
    {
        if (const auto *k = Kernel(query, streamId, p.uuid))
        {
            *p.crop = DssCropOf(*k);
            *p.out = DssOutOf(*k);
            if (videoOnly)
            {
                *p.videoCrop = *p.crop;
                *p.videoOut = *p.out;
            }
        }
    }
    if (const auto *k = Kernel(query, streamId, 42698))
        b.crop42698 = DssCropOf(*k);
    if (const auto *k = Kernel(query, streamId, 54484))
        b.crop54484 = DssCropOf(*k);
}

void zeb6_UCManager::MapOutputPorts(UINT32 mode, std::vector<StreamDescriptor> list, StreamRequest *request)
{
    const bool banked = mode == TUNING_MODE_VIDEO || mode == TUNING_MODE_VIDEO_INFRARED;
    GcUtil *query = request->provider != nullptr ? request->provider->GetActiveSettings(banked) : nullptr;
    request->auxiliaryPort = PORT_CLASS_NONE;
    UINT32 video = 0;
    UINT32 still = 0;
    UINT32 infrared = 0;
    DriverStreamSettings &b = request->driverSettings;
    for (const StreamDescriptor &d : list)
    {
        std::string pipe;
        switch (d.kind)
        {
        case STREAM_KIND_VIDEO:
        case STREAM_KIND_VIDEO2:
        case STREAM_KIND_AUXILIARY_VIDEO:
            pipe = "video" + std::to_string(video++);
            break;
        case STREAM_KIND_STILL:
        case STREAM_KIND_STILL_COMPANION:
            pipe = std::string(request->burst != 0           ? "burst"
                               : request->stillTnr7Path != 0 ? "stilltnr"
                                                             : "still") +
                   std::to_string(still++);
            break;
        case STREAM_KIND_INFRARED:
            pipe = "ir" + std::to_string(infrared++);
            break;
        case STREAM_KIND_RAW:
            b.portMap[PortMapSlotOfKind(STREAM_KIND_RAW)] = 0;
            return;
        default:
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::MapOutputPorts stream kind %u", d.kind);
            return;
        }
        const UINT32 portClass = ClassifySinkPort(query, pipe, request);
        const int slot = PortMapSlotOfKind(d.kind);
        b.portMap[slot] = portClass;
        if (request->videoOnly != 0)
        {
            b.videoPortMap[slot] = portClass;
            DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_UCManager::MapOutputPorts video-only %s class %u", pipe.c_str(),
                      portClass);
        }
        if (d.kind == STREAM_KIND_AUXILIARY_VIDEO)
            request->auxiliaryPort = portClass;
    }
}

UINT32 zeb6_UCManager::ClassifySinkPort(GcUtil *query, const std::string &pipeName, StreamRequest *request)
{
    static const std::pair<const char *, UINT32> kPeerClasses[] = {{"non_scaled_output", 0},
                                                                   {"scaled_output_0", 1},
                                                                   {"scaled_output_1", 2},
                                                                   {"output_extra_main", 0},
                                                                   {"output_extra_disp", 1},
                                                                   {"main", 0},
                                                                   {"fr_yuv", 0},
                                                                   {"display", 1},
                                                                   {"ds0", 1},
                                                                   {"postproc", 2},
                                                                   {"ds1", 2}};
    static const std::pair<const char *, UINT32> kStageClasses[] = {{"fr_yuv", 0},  {"main", 0}, {"ds0", 1},
                                                                    {"display", 1}, {"ds1", 2},  {"postproc", 2}};
    std::vector<GQMZ::IGraphConfig *> sinks;
    if (query == nullptr || query->GetSinksByName("", sinks) != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::ClassifySinkPort no sinks for %s", pipeName.c_str());
        return PORT_CLASS_NONE;
    }
    const UINT32 trigger = Host() != nullptr ? Host()->GetDeviceSetting(DEVICE_SETTING_STILL_TNR_TRIGGER_MODE, 2) : 2;
    GQMZ::IGraphConfig *match = nullptr;
    for (GQMZ::IGraphConfig *sink : sinks)
    {
        bool found = false;
        const std::string name = TextOf(sink, GQMZ::ItemUID(GQMZ::UID_NAME), &found);
        if (name == pipeName)
        {
            match = sink;
            break;
        }
        if (trigger != 0 && name.find("stilltnr") != std::string::npos)
        {
            const std::string peer = TextOf(sink, GQMZ::ItemUID(GQMZ::UID_PEER), &found);
            if (!found)
            {
                DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::ClassifySinkPort %s has no peer", name.c_str());
                return PORT_CLASS_NONE;
            }
            if (peer == "tnr7us_stills:output")
            {
                request->stillTnr7Path = 1;
                DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::ClassifySinkPort still TNR7 path");
            }
        }
    }
    if (match == nullptr)
    {
        DmftTrace(DMFT_TRACE_WARNING, "zeb6_UCManager::ClassifySinkPort no sink %s", pipeName.c_str());
        return PORT_CLASS_NONE;
    }
    bool found = false;
    const std::string peer = TextOf(match, GQMZ::ItemUID(GQMZ::UID_PEER), &found);
    if (!found)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::ClassifySinkPort %s has no peer", pipeName.c_str());
        return PORT_CLASS_NONE;
    }
    const UINT32 direct = ClassOfText(peer, kPeerClasses);
    if (direct != PORT_CLASS_NONE)
        return direct;
    if (peer.find("output") == std::string::npos)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::ClassifySinkPort peer %s not classified", peer.c_str());
        return PORT_CLASS_NONE;
    }
    const std::string group = peer.substr(0, peer.find(':'));
    if (group == "peloxtnr_video")
    {
        request->peloxTnrVideo = 1;
        DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::ClassifySinkPort Pelox TNR video");
    }
    else if (group == "tnr7us_video")
    {
        request->tnr7Video = 1;
        DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::ClassifySinkPort TNR7 video");
    }
    std::string stageOutput;
    query->GetStageOutputInfo(group, 0, stageOutput);
    const UINT32 viaStage = ClassOfText(stageOutput, kStageClasses);
    if (viaStage == PORT_CLASS_NONE)
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_UCManager::ClassifySinkPort output of %s not classified", group.c_str());
    return viaStage;
}

bool zeb6_UCManager::FillOutputSettings(UINT32 mode, StreamRequest *request, UINT32 i)
{
    if (request == nullptr)
        return false;
    DriverStreamSettings &b = request->driverSettings;
    int32_t streamId = 0;
    UINT32 kind = 0;
    GcUtil *query = QueryOfMode(request, mode, &streamId, &kind);
    DssOutputKernels *set = mode == TUNING_MODE_VIDEO ? &b.outputKernels0 : &b.outputKernels1;
    DssWriteOutputKernels(query, streamId, set, request->videoOnly != 0 ? &b.videoOutputKernels : nullptr, true);
    const DssSize first = b.outputKernels0.out41165;
    const DssSize second = b.outputKernels1.out41165;
    b.ports[0] = {first.width,          first.height,          first.width, first.height,
                  b.ports[0].reserved0, FormatOf(0).frameRate, 1,           b.ports[0].reserved1};
    b.ports[1].width = b.ports[1].width2 = first.width;
    b.ports[1].height = b.ports[1].height2 = first.height;
    b.ports[1].frameRate = FormatOf(1).frameRate;
    b.ports[2].width = b.ports[2].width2 = second.width;
    b.ports[2].height = b.ports[2].height2 = second.height;
    b.ports[3].width = FormatOf(3).width;
    b.ports[3].height = FormatOf(3).height;
    b.ports[3].width2 = b.out34076.width;
    b.ports[3].height2 = b.out34076.height;
    ApplyInfraredSettings(mode, request, i, query, kind);
    b.transformValue = request->transformValue;
    b.useCaseId = GetUseCaseId();
    return true;
}

bool zeb6_UCManager::ApplyInfraredSettings(UINT32, StreamRequest *, UINT32, GcUtil *, UINT32)
{
    return true;
}

bool zeb6se_UCManager::FillOutputSettings(UINT32 mode, StreamRequest *request, UINT32 i)
{
    if (!zeb6_UCManager::FillOutputSettings(mode, request, i))
        return false;
    for (UINT32 j = 0; j < 4; ++j)
    {
        request->driverSettings.ports[j].width = FormatOf(j).width;
        request->driverSettings.ports[j].height = FormatOf(j).height;
    }
    return true;
}

UINT32 zeb6se_UCManager::BuildStreamList(UINT32 i, StreamRequest *request, std::vector<StreamDescriptor> *list,
                                         UINT32 *tuningMode)
{
    if (request == nullptr || list == nullptr || tuningMode == nullptr)
        return 0;
    if (i != 2)
    {
        request->burst = 0;
        return zeb6_UCManager::BuildStreamList(i, request, list, tuningMode);
    }
    const FrameFormatInfo &still = FormatOf(2);
    list->push_back({still.width, still.height, kNV12, STREAM_KIND_STILL, 0});
    list->push_back({0, 0, kNV12, STREAM_KIND_STILL_COMPANION, 0});
    if (request->burst != 0)
        *tuningMode = request->stillTnr7Path != 0 ? TUNING_MODE_STILL_TNR7 : TUNING_MODE_BURST;
    else
        *tuningMode = request->stillWithoutTnr != 0 ? TUNING_MODE_STILL_NO_TNR : TUNING_MODE_STILL;
    return still.frameRate;
}

bool zeb6_UCManager::ConfigureInputPins(UINT32 i, StreamRequest *request)
{
    if (request == nullptr)
        return false;
    const DriverStreamSettings &b = request->driverSettings;
    request->twoInputSelector = b.twoInputSelector != 0 ? 1 : 0;
    DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::ConfigureInputPins two-input selector %u", request->twoInputSelector);
    UINT32 pinIndex = request->twoInputSelector != 0 ? 1 : 3;
    if (i == 3)
        pinIndex = Host() != nullptr ? Host()->GetDeviceSetting(DEVICE_SETTING_ISYS_PIN_FOR_RAW, 0) : 0;
    IMFTSubject *pin = GetInputPin(pinIndex);
    UINT32 stride = 0;
    if (pin != nullptr && Host() != nullptr &&
        Host()->SetRawPinMediaType(pin, b.sensorOutput.width, b.sensorOutput.height, &stride))
        request->rawInputStride = stride;
    IMFTSubject *pdaf = GetInputPin(5);
    if (pdaf != nullptr && Host() != nullptr)
    {
        UINT32 pdafStride = 0;
        Host()->SetRawPinMediaType(pdaf, b.pdafOutput.width, b.pdafOutput.height, &pdafStride);
        request->useCaseFlags |= UCFLAG_TWO_RAW_INPUTS;
        DmftTrace(DMFT_TRACE_INFO, "zeb6_UCManager::ConfigureInputPins PDAF %ux%u", b.pdafOutput.width,
                  b.pdafOutput.height);
    }
    return true;
}
