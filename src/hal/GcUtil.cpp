/*
 * Owns one camera graph and answers the HAL's questions about its sinks, streams, program groups,
 * terminals and kernels. Setup adopts the graph, maps the requested streams to sinks, writes the
 * sink formats into the graph and then builds the lookup tables, so it has to succeed before the
 * queries give useful answers. Kernel lists are gathered on demand through TakeSlot, which keeps
 * them per stream or per program group until Setup or Reset empties them. The critical section
 * covers the two slot maps and the request counter; the graph and the other tables are read
 * without it, so Setup and Reset must not overlap with queries.
 */
#include "hal/GcUtil.h"

#include <algorithm>

#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "graph/gqmz_utils.h"

using GQMZ::GraphCameraUtil;
using GQMZ::IGraphConfig;
using GQMZ::ItemUID;
using GQMZ::NodeIterator;

namespace
{
// Terminal-pair lookups fail with this code; the operations that call them turn it into 2.
constexpr int32_t kPairFailure = 32;
// Positive, while other failures here are negated ka_err codes such as -ka_err_data, so callers
// must compare a status with ka_err_none and not test its sign.
constexpr int32_t kLookupFailure = 2;
constexpr const char *kDefaultSinkFormat = "YUV420_8_SP";

// One event per failure site; the site names what failed, the values what it failed on.
void GcTrace(const char *site, UINT32 a = 0, UINT32 b = 0, UINT64 c = 0)
{
    EtwWriteFlowEvent(site, a, b, c);
}

// A null node and a node without a name both give the fallback. Callers that turn the name into a
// key or match it against a pattern pass "" so that "NA" is not taken for a real name.
std::string NameOf(IGraphConfig *node, const char *fallback = "NA")
{
    std::string name;
    if (node == nullptr || node->getValue(GQMZ::UID_NAME, name) != ka_err_none)
        return fallback;
    return name;
}

// Most significant byte first, as the stream descriptor holds it.
std::string StreamFourccText(uint32_t fourcc)
{
    // 0x4E563132 gives 0x4E, 0x56, 0x31, 0x32 in turn, which is "NV12". A zero byte in any of the
    // four places makes the whole result empty, and callers read that as a stream without a
    // format.
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        char character = static_cast<char>((fourcc >> shift) & 0xFF);
        if (character == '\0')
            return std::string();
        text += character;
    }
    return text;
}

// The graph format a requested FourCC is written in. Every other stream (YUY2, JPEG, H.264, HEVC) is made from the
// pipeline's NV12 by its pin.
const char *SinkFormatOf(const std::string &fourcc)
{
    // "P010" gives YUV420_10_SP, while "YUY2" has no row and falls through to the default. The
    // result points to static storage, so it can be kept without a copy.
    static const struct
    {
        const char *fourcc;
        const char *format;
    } table[] = {
        {"NV12", "YUV420_8_SP"},      {"P010", "YUV420_10_SP"},     {"PC10", "YUV420_10_SP"},
        {"P012", "YUV420_12_SP"},     {"PC12", "YUV420_12_SP"},     {"TILE", "TileYUV420_8_SP"},
        {"CILE", "TileYUV420_8_SP"},  {"T010", "TileYUV420_10_SP"}, {"C010", "TileYUV420_10_SP"},
        {"T012", "TileYUV420_12_SP"}, {"C012", "TileYUV420_12_SP"},
    };
    if (fourcc.size() == 4)
    {
        for (const auto &row : table)
            if (fourcc == row.fourcc)
                return row.format;
    }
    return kDefaultSinkFormat;
}

// Stages whose consumer half GetTerminalPair sets to zero when the pair is built from the
// producing port.
bool IsClearedConsumerStage(uint32_t stageUid)
{
    return stageUid == 0x654558 || stageUid == 0x664558 || stageUid == 0x674558;
}

// Visits the program groups in iteration order until the visitor returns false; true means go on.
// A null graph visits nothing, so callers need no check of their own, but an error met inside the
// visitor has to leave through a captured variable.
template <typename Visit> void ForEachProgramGroup(IGraphConfig *graph, Visit visit)
{
    if (graph == nullptr)
        return;
    NodeIterator groups(graph->getRoot());
    for (IGraphConfig *group = groups.IterateByType(GQMZ::UID_PROGRAM_GROUP); group != nullptr;
         group = groups.IterateByType(GQMZ::UID_PROGRAM_GROUP))
        if (!visit(group))
            return;
}
} // namespace

GcUtil::GcUtil()
{
    InitializeCriticalSection(&m_resultLock);
}

// Reset enters the critical section, so it has to run before the section is deleted.
GcUtil::~GcUtil()
{
    Reset();
    DeleteCriticalSection(&m_resultLock);
}

void GcUtil::Reset()
{
    m_sourcePortPath.clear();
    m_sinkPorts.clear();
    m_requestedStreams.clear();
    m_tuningModes.clear();
    m_sinkInfos.clear();
    m_portStreams.clear();
    m_sourceKind = GC_SOURCE_NONE;
    {
        ScopedCriticalSection lock(&m_resultLock);
        // The slots stay allocated: a reader still holding one reads an empty list.
        for (auto &[key, slot] : m_streamSlots)
            slot = ResultSlot{};
        // Emptied in place rather than erased: TakeSlot hands out addresses inside these map
        // entries, and erasing would leave such a pointer dangling.
        for (auto &[key, slot] : m_pgSlots)
            slot = ResultSlot{};
    }
    // The rud utils' lists point into the graph.
    m_rudUtils.release();
    delete m_graph;
    m_graph = nullptr;
    m_context = nullptr;
    m_ownerValue = 0;
}

// Takes ownership of the graph as soon as it is called, also when a later step fails; the caller
// must not delete it. A failure leaves the object partly set up, with the steps after the failing
// one not done.
int32_t GcUtil::Setup(void *context, IGraphConfig *graph, const StreamMap &streams)
{
    m_context = context;
    // Passing the graph already held keeps it alive and only redoes the mapping. For a different
    // one the rud utils let go first, because their lists point into the graph about to be
    // deleted.
    if (graph != m_graph)
    {
        m_rudUtils.release();
        delete m_graph;
        m_graph = graph;
    }
    if (graph == nullptr)
    {
        GcTrace("GcUtil::Setup no graph");
        return kLookupFailure;
    }
    {
        // Done for an unchanged graph too, since the lists were gathered under the previous setup.
        ScopedCriticalSection lock(&m_resultLock);
        for (auto &[key, slot] : m_streamSlots)
            slot = ResultSlot{};
        for (auto &[key, slot] : m_pgSlots)
            slot = ResultSlot{};
    }

    const bool hasSensor = graph->getDescendant(GQMZ::UID_SENSOR) != nullptr;
    const bool hasTpg = graph->getDescendant(GQMZ::UID_TPG) != nullptr;
    // Equal flags mean either both sources or neither, and the source port path can name just one.
    if (hasSensor == hasTpg)
    {
        GcTrace("GcUtil::Setup source ambiguous or missing", hasSensor, hasTpg);
        m_sourceKind = GC_SOURCE_NONE;
        m_sourcePortPath.clear();
        return kLookupFailure;
    }
    m_sourceKind = hasSensor ? GC_SOURCE_SENSOR : GC_SOURCE_TPG;
    m_sourcePortPath = hasSensor ? "sensor:port_0" : "tpg:port_0";

    // Fills m_requestedStreams and m_sinkPorts, which the format check, SetSinkFormats and
    // BuildSinkInfos below all work from.
    int32_t status = MapSinks(streams);
    if (status != ka_err_none)
        return status;
    for (const auto &[stream, sinkKey] : m_requestedStreams)
    {
        // One requested stream on the "raw" sink ends the setup with success for the whole
        // request: no sink format is written, the rud utils are not initialised, and the sink
        // infos and tuning modes are not rebuilt.
        if (std::string(ItemUID::KeyToString(sinkKey)) == "raw")
            return ka_err_none;
    }

    for (const auto &[sink, peer] : m_sinkPorts)
    {
        std::string fourcc = GetSinkFormat(sink);
        if (fourcc.empty())
        {
            GcTrace("GcUtil::Setup sink without stream format", sink->getKey());
            GcTrace("GcUtil::Setup stream formats incomplete");
            return kLookupFailure;
        }
        // The name the stream would have with the flips of the node that feeds its sink.
        IGraphConfig *feeder = peer->getAncestor();
        // The flips are traced and change nothing in the setup. A missing attribute leaves its
        // string empty, which counts as no flip.
        std::string vflip;
        std::string hflip;
        if (feeder != nullptr)
        {
            feeder->getValue(ItemUID::StringToKey("vflip"), vflip);
            feeder->getValue(ItemUID::StringToKey("hflip"), hflip);
        }
        if (vflip == "1" || hflip == "1")
            GcTrace(vflip == "1" && hflip == "1" ? "GcUtil::Setup _VHFLIP"
                                                 : (vflip == "1" ? "GcUtil::Setup _VFLIP" : "GcUtil::Setup _HFLIP"),
                    sink->getKey());
    }

    // The formats go into the graph before the rud utils are initialised from it.
    status = SetSinkFormats();
    if (status != ka_err_none)
        return status;
    status = m_rudUtils.init(graph);
    if (status != ka_err_none)
    {
        // Widened through int64_t so that a negative status keeps its sign in the 64-bit field: -5
        // is traced as 0xFFFFFFFFFFFFFFFB.
        GcTrace("GcUtil::Setup rud utils", 0, 0, static_cast<UINT64>(static_cast<int64_t>(status)));
        return status;
    }
    // A sink that cannot be resolved is traced and left out here, and a group without a tuning
    // mode counts as mode 0; neither fails the setup.
    BuildSinkInfos();
    BuildTuningModes();
    return ka_err_none;
}

// Finds the sink node and its peer port for each requested stream and stops at the first that has
// none. The copied map refers to the caller's stream descriptors, which StreamOfSink hands out
// later, so they must outlive the setup.
int32_t GcUtil::MapSinks(const StreamMap &streams)
{
    m_requestedStreams = streams;
    m_sinkPorts.clear();
    std::vector<IGraphConfig *> sinks;
    NodeIterator nodes(m_graph->getRoot());
    for (IGraphConfig *sink = nodes.IterateByType(GQMZ::UID_SINK); sink != nullptr;
         sink = nodes.IterateByType(GQMZ::UID_SINK))
        sinks.push_back(sink);
    for (const auto &[stream, sinkKey] : m_requestedStreams)
    {
        // Compares the node's own key, whereas StreamOfSink compares the key of the sink's name
        // attribute. The two have to agree, or the sink is mapped here and then has no stream
        // format in Setup.
        auto found = std::find_if(sinks.begin(), sinks.end(),
                                  [key = sinkKey](IGraphConfig *sink) { return sink->getKey() == key; });
        if (found == sinks.end())
        {
            GcTrace("GcUtil::MapSinks no sink", sinkKey);
            return kLookupFailure;
        }
        IGraphConfig *peer = nullptr;
        if (GraphCameraUtil::GetPortPeer(*found, &peer) != ka_err_none)
        {
            GcTrace("GcUtil::MapSinks no peer", sinkKey);
            return kLookupFailure;
        }
        // Keyed by sink node, so two streams that ask for the same sink share one entry.
        m_sinkPorts[*found] = peer;
    }
    return ka_err_none;
}

// Follows each mapped sink's stream id to the port of that stream and records that port's uids and
// peer. The result is always ka_err_none; sinks that lead nowhere are missing from m_sinkInfos.
int32_t GcUtil::BuildSinkInfos()
{
    m_sinkInfos.clear();
    m_portStreams.clear();
    for (const auto &[sink, sinkPeer] : m_sinkPorts)
    {
        const uint32_t key = ItemUID::StringToKey(NameOf(sink, ""));
        // Stays -1 when the sink has no stream id, and the port search below then runs with -1.
        int32_t streamId = -1;
        GraphCameraUtil::GetPortIntValue(sink, GQMZ::UID_STREAM_ID, streamId);
        IGraphConfig *streamPort = nullptr;
        if (GraphCameraUtil::GetStreamPorts(GQMZ::UID_STREAM_ID, streamId, m_graph, &streamPort) != ka_err_none)
        {
            GcTrace("GcUtil::BuildSinkInfos no program group", key, static_cast<UINT32>(streamId));
            continue;
        }
        SinkInfo info{key, streamId, 0, 0, nullptr};
        GraphCameraUtil::GetPortUid(streamPort, info.pgUid, info.portUid);
        if (GraphCameraUtil::GetPortPeer(streamPort, &info.peer) != ka_err_none)
        {
            GcTrace("GcUtil::BuildSinkInfos no peer", key, static_cast<UINT32>(streamId));
            continue;
        }
        m_sinkInfos.push_back(info);
        // -1 stands for a peer without a stream id, which gets no entry in m_portStreams.
        const int32_t peerStream = GraphCameraUtil::GetPortExecCtxId(info.peer, GQMZ::UID_STREAM_ID);
        if (peerStream != -1)
            m_portStreams[GraphCameraUtil::GetFullName(info.peer)] = peerStream;
    }
    return ka_err_none;
}

void GcUtil::BuildTuningModes()
{
    m_tuningModes.clear();
    ForEachProgramGroup(m_graph, [&](IGraphConfig *group) {
        std::string name;
        int32_t streamId = 0;
        if (group->getValue(GQMZ::UID_NAME, name) != ka_err_none ||
            group->getValue(GQMZ::UID_STREAM_ID, streamId) != ka_err_none)
        {
            GcTrace("GcUtil::BuildTuningModes group without name or stream");
            return true;
        }
        int32_t mode = 0;
        std::string text;
        IGraphConfig *tuning = group->getDescendant(GQMZ::UID_TUNING_MODE);
        if (tuning == nullptr || tuning->getValue(GQMZ::UID_VALUE, text) != ka_err_none)
            GcTrace("GcUtil::BuildTuningModes no tuning mode", static_cast<UINT32>(streamId));
        else
            mode = static_cast<int32_t>(std::strtol(text.c_str(), nullptr, 10));
        // emplace keeps an existing entry, so the first group of a stream decides its mode: groups
        // of stream 60001 with modes 3 and then 5 leave 3. Text that is not a number counts as 0.
        m_tuningModes.emplace(streamId, mode);
        return true;
    });
}

// Returns the kept list for the key, or runs fill to gather it. The result is never null, which
// lets callers read kernel_count unchecked. Map entries do not move when others are inserted, so
// the address stays good after the lock is released.
template <typename Key, typename Fill>
const ka_isp_vyr_kernel_list *GcUtil::TakeSlot(std::map<Key, ResultSlot> &slots, const Key &key, Fill fill)
{
    ScopedCriticalSection lock(&m_resultLock);
    // Counts requests, not gathered lists: an answer from a filled slot or an empty one adds one
    // as well.
    ++m_slotCounter;
    auto found = slots.find(key);
    if (found != slots.end() && found->second.filled)
        return &found->second.list;
    ka_isp_vyr_kernel_list list{};
    // Runs with the lock held, so two threads asking for the same key do not gather the list
    // twice.
    fill(list);
    // An empty result is not kept, so the next request for the key tries again. The shared empty
    // slot is returned in its place.
    if (list.run_kernels == nullptr || list.kernel_count == 0)
        return &m_emptySlot;
    ResultSlot &slot = slots[key];
    slot.list = list;
    slot.filled = true;
    return &slot.list;
}

uint32_t GcUtil::GetRequestCount()
{
    ScopedCriticalSection lock(&m_resultLock);
    return m_slotCounter;
}

// The status of the gathering is not looked at; a failure shows as an empty list.
const ka_isp_vyr_kernel_list *GcUtil::GetPgKernels(int32_t streamId)
{
    return TakeSlot(m_streamSlots, streamId,
                    [&](ka_isp_vyr_kernel_list &list) { m_rudUtils.getRunKernelsForStream(streamId, list); });
}

// The id alone is not enough to choose a group: it must also belong to the stream, and the slot is
// keyed by the same pair. With no match the empty list comes back, not null.
const ka_isp_vyr_kernel_list *GcUtil::GetProgramGroupById(uint32_t pgId, int32_t streamId)
{
    IGraphConfig *match = nullptr;
    ForEachProgramGroup(m_graph, [&](IGraphConfig *group) {
        int32_t id = 0;
        int32_t stream = 0;
        if (group->getValue(GQMZ::UID_PG_ID, id) == ka_err_none && static_cast<uint32_t>(id) == pgId &&
            group->getValue(GQMZ::UID_STREAM_ID, stream) == ka_err_none && stream == streamId)
            match = group;
        return match == nullptr;
    });
    if (match == nullptr)
    {
        GcTrace("GcUtil::GetProgramGroupById no group", pgId, static_cast<UINT32>(streamId));
        return &m_emptySlot;
    }
    const ka_isp_vyr_kernel_list *slot =
        TakeSlot(m_pgSlots, std::pair<uint32_t, int32_t>(pgId, streamId), [&](ka_isp_vyr_kernel_list &list) {
            if (m_rudUtils.getRunKernelsForPg(match, list) != ka_err_none)
                GcTrace("GcUtil::GetProgramGroupById no kernels", pgId, static_cast<UINT32>(streamId));
        });
    // GetRequestCount enters the critical section itself; TakeSlot has left it by now.
    GcTrace("GcUtil::GetProgramGroupById", GetRequestCount(), slot->kernel_count);
    return slot;
}

// The result points into the gathered data and is no copy, so it must not be used after Setup with
// another graph or Reset. Null means that the stream has no such kernel.
ka_isp_vyr_resolution_info *GcUtil::FindRunKernel(int32_t streamId, uint32_t kernelUuid)
{
    const ka_isp_vyr_kernel_list *list = GetPgKernels(streamId);
    for (uint32_t index = 0; index < list->kernel_count; ++index)
    {
        const ka_isp_vyr_run_kernels &kernel = list->run_kernels[index];
        if (kernel.stream_id == streamId && kernel.kernel_uuid == kernelUuid)
            return kernel.resolution_info;
    }
    return nullptr;
}

bool GcUtil::FindRunKernelIndex(int32_t streamId, uint32_t kernelUuid, int32_t value0, int32_t value1)
{
    // Called for its effect alone: the stream's list is gathered before the rud utils are asked to
    // set the metadata.
    GetPgKernels(streamId);
    return m_rudUtils.setKernelMetadata(streamId, kernelUuid, value0, value1);
}

// True says that the stream has a kernel list, not that the kernel is in it. Without a match the
// four values stay as the caller set them, so they should be initialised first; with several
// matches the last one is copied.
bool GcUtil::GetKernelMetadata(int32_t streamId, uint32_t kernelUuid, int32_t metadata[4])
{
    const ka_isp_vyr_kernel_list *list = GetPgKernels(streamId);
    if (list->run_kernels == nullptr)
        return false;
    for (uint32_t index = 0; index < list->kernel_count; ++index)
    {
        const ka_isp_vyr_run_kernels &kernel = list->run_kernels[index];
        if (kernel.stream_id == streamId && kernel.kernel_uuid == kernelUuid)
            std::copy(kernel.metadata, kernel.metadata + 4, metadata);
    }
    return true;
}

// Compares the uuid alone, whereas FindRunKernel also wants the kernel's own stream_id to match.
bool GcUtil::HasKernel(int32_t streamId, uint32_t kernelUuid)
{
    const ka_isp_vyr_kernel_list *list = GetPgKernels(streamId);
    for (uint32_t index = 0; index < list->kernel_count; ++index)
        if (list->run_kernels[index].kernel_uuid == kernelUuid)
            return true;
    return false;
}

bool GcUtil::HasStream(int32_t streamId)
{
    bool found = false;
    ForEachProgramGroup(m_graph, [&](IGraphConfig *group) {
        int32_t stream = 0;
        // Overwritten at each group, which works because the walk stops at the first true.
        found = group->getValue(GQMZ::UID_STREAM_ID, stream) == ka_err_none && stream == streamId;
        return !found;
    });
    return found;
}

// Appends to the caller's vector without clearing it, one id per group of the stream in graph
// order. Groups lacking either value are passed over.
void GcUtil::GetPgId(int32_t streamId, std::vector<uint32_t> &pgIds)
{
    ForEachProgramGroup(m_graph, [&](IGraphConfig *group) {
        int32_t stream = 0;
        int32_t id = 0;
        if (group->getValue(GQMZ::UID_STREAM_ID, stream) == ka_err_none && stream == streamId &&
            group->getValue(GQMZ::UID_PG_ID, id) == ka_err_none)
            pgIds.push_back(static_cast<uint32_t>(id));
        return true;
    });
}

// A stream without an entry gives 0, the same as a stream whose mode is 0; only the trace tells
// them apart.
int32_t GcUtil::GetTuningMode(int32_t streamId)
{
    auto found = m_tuningModes.find(streamId);
    if (found == m_tuningModes.end())
    {
        GcTrace("GcUtil::GetTuningMode no mode", static_cast<UINT32>(streamId));
        return 0;
    }
    return found->second;
}

// Appends the matching sinks. When the graph has sinks but none matches, the status is still
// ka_err_none, which is why callers test the list and not the status.
int32_t GcUtil::GetSinksByName(const std::string &pattern, std::vector<IGraphConfig *> &sinks)
{
    if (m_graph == nullptr)
        return kLookupFailure;
    bool any = false;
    NodeIterator nodes(m_graph->getRoot());
    for (IGraphConfig *sink = nodes.IterateByType(GQMZ::UID_SINK); sink != nullptr;
         sink = nodes.IterateByType(GQMZ::UID_SINK))
    {
        any = true;
        const std::string name = NameOf(sink, "");
        // A name matches when it contains the pattern and is exactly one character longer: "video"
        // takes "video0" but neither "video" nor "video10". An empty pattern takes every sink.
        if (pattern.empty() || (name.find(pattern) != std::string::npos && name.size() == pattern.size() + 1))
            sinks.push_back(sink);
    }
    if (!any)
    {
        GcTrace("GcUtil::GetSinksByName no sinks");
        return kLookupFailure;
    }
    return ka_err_none;
}

int32_t GcUtil::GetStreamIdByPipeType(const std::string &pattern, int32_t &streamId)
{
    std::vector<IGraphConfig *> sinks;
    GetSinksByName(pattern, sinks);
    if (sinks.empty())
        return -ka_err_unsupported;
    int32_t value = 0;
    if (GraphCameraUtil::GetPortIntValue(sinks.front(), GQMZ::UID_STREAM_ID, value) != ka_err_none)
        return kLookupFailure;
    // Written before the range check, so an id below 1 reaches the caller together with the
    // failure.
    streamId = value;
    return value < 1 ? kLookupFailure : ka_err_none;
}

int32_t GcUtil::GetOutputFormat(const std::string &pattern, std::string &formatName)
{
    std::vector<IGraphConfig *> sinks;
    GetSinksByName(pattern, sinks);
    if (sinks.empty())
        return -ka_err_unsupported;
    // The first matching sink decides; further matches are ignored.
    formatName = GraphCameraUtil::GetPortFormatName(sinks.front());
    if (formatName.empty())
    {
        GcTrace("GcUtil::GetOutputFormat default format");
        formatName = kDefaultSinkFormat;
    }
    return ka_err_none;
}

// An empty path counts as success and leaves uid untouched, so the caller has to give it a value
// beforehand.
int32_t GcUtil::GetPeerPortUid(const std::string &portPath, uint32_t &uid)
{
    if (portPath.empty())
        return ka_err_none;
    IGraphConfig *port = m_graph == nullptr ? nullptr : m_graph->getDescendantByString(portPath);
    IGraphConfig *peer = nullptr;
    uint32_t pgUid = 0;
    uint32_t portUid = 0;
    if (port == nullptr || GraphCameraUtil::GetPortPeer(port, &peer) != ka_err_none ||
        GraphCameraUtil::GetPortUid(peer, pgUid, portUid) != ka_err_none)
    {
        GcTrace("GcUtil::GetPeerPortUid not found");
        return kLookupFailure;
    }
    uid = portUid;
    return ka_err_none;
}

const StreamDescriptor *GcUtil::StreamOfSink(IGraphConfig *sink)
{
    std::string name;
    if (sink == nullptr || sink->getValue(GQMZ::UID_NAME, name) != ka_err_none)
        return nullptr;
    const uint32_t key = ItemUID::StringToKey(name);
    // A linear search over the requested streams. A name whose key is UID_NA matches no stream,
    // even one requested with that key.
    for (const auto &[stream, sinkKey] : m_requestedStreams)
        if (sinkKey == key && key != GQMZ::UID_NA)
            return stream;
    return nullptr;
}

std::string GcUtil::GetSinkFormat(IGraphConfig *sink)
{
    const StreamDescriptor *stream = StreamOfSink(sink);
    if (stream == nullptr)
    {
        GcTrace("GcUtil::GetSinkFormat no stream");
        return std::string();
    }
    return StreamFourccText(stream->format);
}

bool GcUtil::IsStreamKind2Sink(IGraphConfig *sink)
{
    const StreamDescriptor *stream = StreamOfSink(sink);
    if (stream == nullptr)
    {
        GcTrace("GcUtil::IsStreamKind2Sink no stream");
        return false;
    }
    return stream->kind == STREAM_KIND_VIDEO2;
}

// Succeeds only for a sink node that carries a name; null and other node types fail.
int32_t GcUtil::CheckPortName(IGraphConfig *node)
{
    std::string name;
    if (node == nullptr || !GraphCameraUtil::IsSinkNode(node) || node->getValue(GQMZ::UID_NAME, name) != ka_err_none)
    {
        GcTrace("GcUtil::CheckPortName");
        return kLookupFailure;
    }
    return ka_err_none;
}

// Stops at the first sink that fails, and the sinks handled before it keep their new format. Setup
// treats any failure here as its own.
int32_t GcUtil::SetSinkFormats()
{
    for (const auto &[sink, peer] : m_sinkPorts)
    {
        const std::string fourcc = GetSinkFormat(sink);
        if (fourcc.empty())
            return -ka_err_data;
        // The port takes the format where the graph offers it (an options list of the port's format); a port
        // whose graph offers no such choice keeps its own.
        const char *format = SinkFormatOf(fourcc);
        if (GraphCameraUtil::SetPortFormat(sink, format) != ka_err_none)
        {
            GcTrace("GcUtil::SetSinkFormats cannot set format", sink->getKey(), peer->getKey());
            return -ka_err_data;
        }
    }
    return ka_err_none;
}

// Describes a connection from either end: the port's own uids go to one half of the pair and its
// peer's to the other, by the port's direction. The port must not be null. *peerOut is set before
// the later checks, so it may hold a peer even when the call fails.
int32_t GcUtil::GetTerminalPair(IGraphConfig *port, TerminalPair &pair, IGraphConfig **peerOut)
{
    IGraphConfig *peer = nullptr;
    int32_t status = GraphCameraUtil::GetPortPeer(port, &peer);
    // Having no peer is a valid state, not an error: the peer's half of the pair stays zero. A
    // sink as peer leaves that half zero as well.
    if (status == -ka_err_unsupported)
    {
        GcTrace("GcUtil::GetTerminalPair no peer");
        peer = nullptr;
    }
    else if (status != ka_err_none)
    {
        GcTrace("GcUtil::GetTerminalPair peer lookup");
        return kPairFailure;
    }
    if (peerOut != nullptr)
        *peerOut = peer;
    int32_t direction = 0;
    if (port->getValue(GQMZ::UID_DIRECTION, direction) != ka_err_none)
    {
        GcTrace("GcUtil::GetTerminalPair no direction");
        return kPairFailure;
    }
    pair = TerminalPair{};
    pair.valid = 1;
    const bool peerIsPort = peer != nullptr && !GraphCameraUtil::IsSinkNode(peer);
    uint32_t *own[2] = {&pair.consumerPgUid, &pair.consumerPortUid};
    uint32_t *other[2] = {&pair.producerPgUid, &pair.producerPortUid};
    // Direction 0 is an input, so the port itself is the consumer and its peer the producer. For
    // any other direction the roles are exchanged: an output port fills producerPgUid and
    // producerPortUid.
    if (direction != 0)
        std::swap(own, other);
    if (GraphCameraUtil::GetPortUid(port, *own[0], *own[1]) != ka_err_none ||
        (peerIsPort && GraphCameraUtil::GetPortUid(peer, *other[0], *other[1]) != ka_err_none))
    {
        GcTrace("GcUtil::GetTerminalPair uid lookup");
        return kPairFailure;
    }
    // Limited to output ports, where the consumer is the peer; an input port of one of these
    // stages keeps its uids.
    if (direction != 0 && IsClearedConsumerStage(pair.consumerPgUid))
        pair.consumerPgUid = pair.consumerPortUid = 0;
    return ka_err_none;
}

// Lists the pixel ports of a stream's program groups, each connection once. Entries are appended
// to infos, and those added before a failure stay there, so the caller must disregard them unless
// the status is ka_err_none.
int32_t GcUtil::GetPgTerminalInfos(const std::string &pattern, int32_t &streamId, std::vector<TerminalInfo> &infos)
{
    std::vector<IGraphConfig *> sinks;
    GetSinksByName(pattern, sinks);
    if (sinks.empty())
    {
        GcTrace("GcUtil::GetPgTerminalInfos no sink");
        return -ka_err_unsupported;
    }
    streamId = -1;
    GraphCameraUtil::GetPortIntValue(sinks.front(), GQMZ::UID_STREAM_ID, streamId);
    if (streamId < 1)
    {
        GcTrace("GcUtil::GetPgTerminalInfos stream id", static_cast<UINT32>(streamId));
        return kLookupFailure;
    }
    // Ports already covered by a reported connection. If output A feeds input B and A comes first,
    // both are stored here, and B is skipped when its own group is walked.
    std::vector<IGraphConfig *> visited;
    int32_t status = ka_err_none;
    ForEachProgramGroup(m_graph, [&](IGraphConfig *group) {
        const std::string name = NameOf(group);
        int32_t groupStream = -1;
        if (group->getValue(GQMZ::UID_STREAM_ID, groupStream) != ka_err_none)
            groupStream = -1;
        if (groupStream != streamId)
            return true;
        // The temporal-noise-reduction groups are not reported.
        for (const char *skipped : {"tnr7us_video", "peloxtnr_video", "tnr7us_stills"})
            if (name.find(skipped) != std::string::npos)
                return true;
        NodeIterator ports(group);
        for (IGraphConfig *port = ports.IterateByType(GQMZ::UID_PORT); port != nullptr;
             port = ports.IterateByType(GQMZ::UID_PORT))
        {
            if (std::find(visited.begin(), visited.end(), port) != visited.end())
                continue;
            if (GraphCameraUtil::GetPortContentType(port) != "pixel_data")
            {
                GcTrace("GcUtil::GetPgTerminalInfos not pixel data", port->getKey());
                continue;
            }
            TerminalInfo info{};
            int32_t enabled = 0;
            if (GraphCameraUtil::GetPortFormatInfo(port, enabled, info.uid, info.width, info.height, info.fourcc,
                                                   info.bpl, info.bpp) != ka_err_none)
            {
                GcTrace("GcUtil::GetPgTerminalInfos port format", port->getKey());
                status = kLookupFailure;
                return false;
            }
            info.enabled = static_cast<uint32_t>(enabled);
            if (enabled == 0)
            {
                GcTrace("GcUtil::GetPgTerminalInfos disabled port", info.uid);
                infos.push_back(info);
                // A disabled port is reported without a connection and is not stored as visited,
                // so a stream with nothing but disabled ports ends in -ka_err_data below.
                continue;
            }
            IGraphConfig *peer = nullptr;
            if (GetTerminalPair(port, info.connection, &peer) != ka_err_none)
            {
                GcTrace("GcUtil::GetPgTerminalInfos terminal pair", info.uid);
                status = kLookupFailure;
                return false;
            }
            info.crossesBoundary = GraphCameraUtil::IsExecCtxEdgePort(port);
            // Across a boundary the connection is made from the output side.
            if (info.crossesBoundary && GraphCameraUtil::GetPortDirection(port) == 0)
                info.connection.valid = 0;
            infos.push_back(info);
            visited.push_back(port);
            if (peer != nullptr)
                visited.push_back(peer);
        }
        return true;
    });
    if (status != ka_err_none)
        return status;
    if (visited.empty())
    {
        GcTrace("GcUtil::GetPgTerminalInfos nothing visited", static_cast<UINT32>(streamId));
        return -ka_err_data;
    }
    return ka_err_none;
}

// Appends one record per program group of the stream that has a pg id and a cipf node. On success
// the caller owns the payloads and releases them with ka_cipr_free; on failure the vector is back
// to the length it came with.
int32_t GcUtil::GetPgCipfInfos(std::vector<HalStageProperty> &records, int32_t streamId)
{
    const size_t first = records.size();
    int32_t status = ka_err_none;
    ForEachProgramGroup(m_graph, [&](IGraphConfig *group) {
        int32_t stream = 0;
        int32_t pgId = 0;
        IGraphConfig *cipf = group->getDescendant(GQMZ::UID_CIPF);
        if (group->getValue(GQMZ::UID_STREAM_ID, stream) != ka_err_none || stream != streamId ||
            group->getValue(GQMZ::UID_PG_ID, pgId) != ka_err_none || cipf == nullptr)
            return true;
        // The pg id sits above the low 16 bits and the tag is or'ed in: id 3 gives 0x30000
        // combined with the tag. Bits of an id above 65535 are shifted out.
        HalStageProperty record{static_cast<uint32_t>(pgId) << 16 | GQMZ::GQMZ_PG_TAG_PSYS, nullptr, 0, 0};
        std::string rbm;
        if (cipf->getValue(GQMZ::UID_RBM, rbm) == ka_err_none)
        {
            record.payload = GraphCameraUtil::numString2binary(rbm, &record.payloadSize);
            if (record.payload == nullptr)
                record.payloadSize = 0;
        }
        int32_t fragments = 0;
        if (cipf->getValue(GQMZ::UID_FRAGMENT_COUNT, fragments) != ka_err_none)
            fragments = 0;
        // The count sizes the stage's fragment tables.
        if (fragments < 0)
        {
            GcTrace("GcUtil::GetPgCipfInfos fragment count", static_cast<UINT32>(pgId), static_cast<UINT32>(fragments));
            // This record is not in the vector yet, so the clean-up after the walk would not reach
            // its payload.
            ka_cipr_free(record.payload, "GcUtil::GetPgCipfInfos");
            status = -ka_err_argument;
            return false;
        }
        record.fragmentCount = static_cast<uint32_t>(fragments);
        records.push_back(record);
        return true;
    });
    if (status != ka_err_none)
    {
        // Starts at first, because the records before it were the caller's already.
        for (size_t index = first; index < records.size(); ++index)
            ka_cipr_free(records[index].payload, "GcUtil::GetPgCipfInfos");
        records.resize(first);
    }
    return status;
}

// Gives the full name of the peer of the first enabled port with this direction, in the first
// group of the name. peerName is empty when there is no such group, port or peer.
void GcUtil::GetStageOutputInfo(const std::string &pgName, int32_t direction, std::string &peerName)
{
    peerName.clear();
    ForEachProgramGroup(m_graph, [&](IGraphConfig *group) {
        // A group without a name compares as "NA".
        if (NameOf(group) != pgName)
            return true;
        NodeIterator ports(group);
        for (IGraphConfig *port = ports.IterateByType(GQMZ::UID_PORT); port != nullptr;
             port = ports.IterateByType(GQMZ::UID_PORT))
        {
            int32_t enabled = 0;
            uint32_t uid = 0;
            if (GraphCameraUtil::GetPortDirection(port) != direction ||
                GraphCameraUtil::GetPortEnabledAndUid(port, enabled, uid) != ka_err_none || enabled != 1)
                continue;
            IGraphConfig *peer = nullptr;
            int32_t status = GraphCameraUtil::GetPortPeer(port, &peer);
            if (status == ka_err_none)
                peerName = GraphCameraUtil::GetFullName(peer);
            else
                GcTrace(status == -ka_err_unsupported ? "GcUtil::GetStageOutputInfo no peer"
                                                      : "GcUtil::GetStageOutputInfo peer lookup");
            // Ends the search even when the port has no peer; later ports are not tried.
            break;
        }
        return false;
    });
}
