/*
 * Turns a set of requested streams into one entry of the graph settings, builds the graph for it
 * and wraps that graph in a GcUtil for others to query. SelectSettings drives the path: it writes
 * the query, hands out ports, picks among the matches, sets up the GcUtil and refreshes the sensor
 * configuration. The new object lives either in an embedded member or in one of two banks, and
 * CommitPendingSettings swaps the banks afterwards. Locks nest in one order: selection, commit,
 * bank. The custom keys number the port and attribute names used in the queries.
 */
#include "hal/GraphConfigManager.h"

#include <memory>

#include "cipr/ka_err.h"
#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "graph/gqmz_utils.h"
#include "graph/gqmz_xmlparser.h"
#include "hal/GraphConfigData.h"
#include "hal/PlatformInfo.h"

using GQMZ::IGraphConfig;
using GQMZ::ItemUID;

namespace
{
// An id follows from the position in the table below: bayer_order at index 0 gets 32769, and paf
// at index 36 gets 32769 + 36 = 32805.
constexpr uint32_t kFirstCustomKeyId = 32769;

// In id order from kFirstCustomKeyId.
constexpr const char *kCustomKeyTexts[] = {"bayer_order",
                                           "analogue_gain",
                                           "csi_port",
                                           "exposure",
                                           "min_fll",
                                           "interlaced",
                                           "hflip",
                                           "link_freq",
                                           "min_llp",
                                           "port_0",
                                           "scaler_pad",
                                           "sensor_name",
                                           "still_post_gdc",
                                           "vflip",
                                           "video0",
                                           "video1",
                                           "video2",
                                           "still0",
                                           "still1",
                                           "still2",
                                           "burst0",
                                           "burst1",
                                           "burst2",
                                           "stilltnr0",
                                           "stilltnr1",
                                           "stilltnr2",
                                           "stillnotnr0",
                                           "stillnotnr1",
                                           "stillnotnr2",
                                           "raw",
                                           "ir0",
                                           "sve_pipe",
                                           "md_pipe_t1",
                                           "md_pipe_t3",
                                           "dpc_pipe_t3",
                                           "rgbir_pipe",
                                           "paf"};
// Catches an added or dropped text, but not a reordering. The kKey constants further down repeat
// the ids by hand, so a text inserted ahead of video0 would move it to 32784 while kKeyVideo0
// still said 32783.
static_assert(sizeof(kCustomKeyTexts) / sizeof(kCustomKeyTexts[0]) == 37);
} // namespace

const std::map<std::string, GQMZ::ItemUID> &GraphConfigManager::CustomKeys()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid. Concurrent first calls wait for the one initialization.
    static const std::map<std::string, GQMZ::ItemUID> keys = [] {
        std::map<std::string, GQMZ::ItemUID> table;
        uint32_t id = kFirstCustomKeyId;
        for (const char *text : kCustomKeyTexts)
            table.emplace(text, GQMZ::ItemUID(id++));
        return table;
    }();
    return keys;
}

void GraphConfigManager::AddCustomKeys()
{
    GQMZ::ItemUID::AddCustomKeyMap(CustomKeys());
}

namespace
{
// Codes of a selection: 2 for an empty match list or a failed build, -2 when no match fits the
// wanted rate and power, -32 for a null stream or more streams than ports.
constexpr int32_t kFailure = 2;
constexpr int32_t kNoMatch = -2;
constexpr int32_t kUnservable = -32;

// Custom keys by id (the table above).
constexpr ItemUID kKeyBayerOrder{32769};
constexpr ItemUID kKeyCsiPort{32771};
constexpr ItemUID kKeyInterlaced{32774};
constexpr ItemUID kKeyHflip{32775};
constexpr ItemUID kKeyLinkFreq{32776};
constexpr ItemUID kKeyPort0{32778};
constexpr ItemUID kKeySensorName{32780};
constexpr ItemUID kKeyVflip{32782};
// The first of three consecutive ids, video0 to video2 being 32783 to 32785. PreparePortPools
// counts up from this key and from the four still keys below, so the three texts of a family must
// stay adjacent in the table.
constexpr ItemUID kKeyVideo0{32783};
constexpr ItemUID kKeyStill0{32786};
constexpr ItemUID kKeyBurst0{32789};
constexpr ItemUID kKeyStillTnr0{32792};
constexpr ItemUID kKeyStillNoTnr0{32795};
constexpr ItemUID kKeyRaw{32798};
constexpr ItemUID kKeyIr0{32799};
constexpr ItemUID kKeySvePipe{32800};
constexpr ItemUID kKeyRgbirPipe{32804};

constexpr uint32_t kFourccP010 = 0x50303130;
constexpr uint32_t kFourccC010 = 0x43303130;

void ManagerTrace(const char *site, UINT32 a = 0, UINT32 b = 0, UINT64 c = 0)
{
    EtwWriteFlowEvent(site, a, b, c);
}

// A null node counts as a missing value, so the result of getDescendant can be passed straight in.
// The caller's text is overwritten only when the value was read.
bool HasText(IGraphConfig *node, ItemUID key, std::string *out = nullptr)
{
    std::string text;
    if (node == nullptr || node->getValue(key, text) != ka_err_none)
        return false;
    if (out != nullptr)
        *out = text;
    return true;
}

bool HasInt(IGraphConfig *node, ItemUID key, int32_t &out)
{
    return node != nullptr && node->getValue(key, out) == ka_err_none;
}

// Width and height are always given a target, with the locals taking the place of a null pointer,
// while a null left or top is passed on as it is. Called with the node alone, it serves as a
// presence check.
bool HasSize(IGraphConfig *node, int32_t *width = nullptr, int32_t *height = nullptr, int32_t *left = nullptr,
             int32_t *top = nullptr)
{
    int32_t w = 0, h = 0;
    return node != nullptr && GQMZ::GraphCameraUtil::GetDimensions(node, width ? width : &w, height ? height : &h, left,
                                                                   top) == ka_err_none;
}

// Negative values become 0 instead of wrapping: -8 gives 0, where a plain cast would give
// 4294967288.
uint32_t Unsigned(int32_t value)
{
    return value < 0 ? 0u : static_cast<uint32_t>(value);
}
} // namespace

ParsedGraphFiles *GraphConfigManager::ParseGraphFiles(const char *descriptorPath, const char *settingsPath)
{
    GQMZ::GQMZParser parser;
    std::unique_ptr<ParsedGraphFiles> pair(new (std::nothrow) ParsedGraphFiles{nullptr, nullptr});
    if (!pair)
    {
        ManagerTrace("GraphConfigManager::ParseGraphFiles out of memory");
        return nullptr;
    }
    // Success is judged by the pointer alone. Both pointers start as null, so one that is still
    // null after the call means there is no tree.
    parser.parseGQMZXmlFile(descriptorPath, &pair->descriptor);
    if (pair->descriptor == nullptr)
    {
        ManagerTrace(descriptorPath != nullptr ? descriptorPath : "GraphConfigManager::ParseGraphFiles descriptor");
        return nullptr;
    }
    parser.parseGQMZXmlFile(settingsPath, &pair->settings);
    if (pair->settings == nullptr)
    {
        ManagerTrace(settingsPath != nullptr ? settingsPath : "GraphConfigManager::ParseGraphFiles settings");
        // The descriptor tree already exists at this point and has to be deleted here; the
        // unique_ptr then frees the pair itself.
        ReleaseGraphFiles(pair.get());
        return nullptr;
    }
    return pair.release();
}

// Deletes the two trees but not the pair, which remains with the caller. Because the pointers are
// nulled, a second call does nothing.
void GraphConfigManager::ReleaseGraphFiles(ParsedGraphFiles *pair)
{
    if (pair == nullptr)
        return;
    delete pair->descriptor;
    delete pair->settings;
    pair->descriptor = nullptr;
    pair->settings = nullptr;
}

// m_matching starts with one null entry. GetSensorConfig refuses only an empty list, so it returns
// the configuration even before the first selection.
GraphConfigManager::GraphConfigManager(uint32_t instance, uint32_t doubleBuffering, ParsedGraphFiles *pair)
    : m_instance(instance), m_matching(1, nullptr), m_doubleBuffering(doubleBuffering != 0 ? 1 : 0)
{
    InitializeCriticalSection(&m_commitLock);
    InitializeCriticalSection(&m_bankLock);
    InitializeCriticalSection(&m_selectionLock);
    if (pair != nullptr)
    {
        m_graphQuery.setGraphDescriptor(pair->descriptor);
        m_graphQuery.setGraphSettings(pair->settings);
    }
}

// Delegates with a null pair so that the locks and start values are set up in one place. The cast
// picks the overload, since a bare nullptr would fit both pointer types.
GraphConfigManager::GraphConfigManager(uint32_t instance, uint32_t doubleBuffering, GraphConfigData *data)
    : GraphConfigManager(instance, doubleBuffering, static_cast<ParsedGraphFiles *>(nullptr))
{
    m_pData = data;
    if (data != nullptr)
    {
        m_graphQuery.setGraphDescriptor(data->files.descriptor());
        m_graphQuery.setGraphSettings(data->files.settings());
    }
}

// No other thread may still be inside a method when this runs, because a critical section must not
// be deleted while it is in use.
GraphConfigManager::~GraphConfigManager()
{
    delete m_banks[0];
    delete m_banks[1];
    DeleteCriticalSection(&m_selectionLock);
    DeleteCriticalSection(&m_bankLock);
    DeleteCriticalSection(&m_commitLock);
}

SensorConfig *GraphConfigManager::GetSensorConfig()
{
    if (m_matching.empty())
    {
        ManagerTrace("GraphConfigManager::GetSensorConfig no matching settings", m_instance);
        return nullptr;
    }
    ManagerTrace("GraphConfigManager::GetSensorConfig", m_instance, static_cast<UINT32>(m_matching.size()));
    return &m_sensorConfig;
}

// Returns the bank that SelectSettings builds into: the new object between a selection and its
// commit, the previous one after the commit. The lock covers only the read of the pointer. The
// next banked selection deletes this object, so the pointer must not be kept across it.
GcUtil *GraphConfigManager::GetActiveSettings(bool banked)
{
    if (UsesEmbedded(banked))
    {
        m_embedded.SetOwnerValue(0);
        return &m_embedded;
    }
    ScopedCriticalSection lock(&m_selectionLock);
    return m_banks[m_bankIndex];
}

// Returns the opposite bank, which holds the settings last committed. A selection that is still
// pending does not show here until CommitPendingSettings has flipped the index.
GcUtil *GraphConfigManager::GetActiveSettingsLocked(bool banked)
{
    if (UsesEmbedded(banked))
    {
        m_embedded.SetOwnerValue(0);
        return &m_embedded;
    }
    ScopedCriticalSection lock(&m_bankLock);
    return m_banks[1 - m_bankIndex];
}

// Only the index changes; no object is moved or freed. With index 0, a selection fills bank 0 and
// the commit sets the index to 1, so GetActiveSettingsLocked returns bank 0 and the next selection
// builds in bank 1.
void GraphConfigManager::CommitPendingSettings(bool banked)
{
    if (UsesEmbedded(banked))
        return;
    // SelectSettings holds this lock for its whole build, so a commit waits for the build to end.
    // It also takes the commit lock inside this one; reversing the order here could deadlock the
    // two.
    ScopedCriticalSection selection(&m_selectionLock);
    ScopedCriticalSection commit(&m_commitLock);
    // Without this check, a second commit for the same selection would flip back to the older
    // bank.
    if (m_pending == 0)
        return;
    ScopedCriticalSection bank(&m_bankLock);
    m_pending = 0;
    m_bankIndex = 1 - m_bankIndex;
}

// Uses a query and result list of its own, so the current selection is not disturbed. A failing
// query and an empty result both give 0.
int32_t GraphConfigManager::HasDvsSettings()
{
    GQMZ::GraphQuery::Query query{{{GQMZ::UID_DVS}, "1"}};
    GQMZ::GraphQuery::ResultList result;
    const int32_t status = m_graphQuery.querySettings(query, result, true);
    if (status != ka_err_none || result.empty())
    {
        ManagerTrace("GraphConfigManager::HasDvsSettings none", m_instance, static_cast<UINT32>(status));
        return 0;
    }
    return 1;
}

// An empty text stands alike for no selection, a selection without a sensor node and a sensor
// without a mode id.
std::string GraphConfigManager::SelectedSensorMode() const
{
    std::string mode;
    GQMZ::IGraphConfig *sensor = m_selected != nullptr ? m_selected->getDescendant(GQMZ::UID_SENSOR) : nullptr;
    if (sensor == nullptr || sensor->getValue(GQMZ::UID_MODE_ID, mode) != ka_err_none)
        return std::string();
    return mode;
}

// A key that is not positive is traced but still returned. The value may stem from an earlier
// selection, since a single match without a key leaves it unchanged.
int32_t GraphConfigManager::GetSettingsKey()
{
    if (m_settingsKey <= 0)
        ManagerTrace("GraphConfigManager::GetSettingsKey not positive", m_instance, static_cast<UINT32>(m_settingsKey));
    return m_settingsKey;
}

// This graph is separate from the one SelectSettings gives to a GcUtil, so the caller has to
// delete it.
IGraphConfig *GraphConfigManager::CreateSelectedGraph()
{
    if (m_selected == nullptr)
    {
        ManagerTrace("GraphConfigManager::CreateSelectedGraph no selection", m_instance);
        return nullptr;
    }
    IGraphConfig *graph = nullptr;
    if (m_graphQuery.createGraph(m_selected, &graph) != ka_err_none)
    {
        ManagerTrace("GraphConfigManager::CreateSelectedGraph build failed", m_instance);
        delete graph;
        return nullptr;
    }
    return graph;
}

// Refills the pools for each selection, because SelectSettings takes ports out of them as it goes.
// Still streams draw on one family: burst wins over stillTnr7us, and that over stillWithoutTnr.
// With burst and stillTnr7us both set, the still pool is 32789, 32790 and 32791.
void GraphConfigManager::PreparePortPools(bool burst, bool stillTnr7us, bool stillWithoutTnr)
{
    for (int pool = 0; pool < POOL_COUNT; ++pool)
    {
        m_pools[pool].clear();
        m_poolPaths[pool].clear();
    }
    auto addThree = [this](Pool pool, ItemUID first) {
        for (uint32_t i = 0; i < 3; ++i)
            m_pools[pool].push_back(static_cast<uint32_t>(first) + i);
    };
    addThree(POOL_VIDEO, kKeyVideo0);
    addThree(POOL_STILL, burst             ? kKeyBurst0
                         : stillTnr7us     ? kKeyStillTnr0
                         : stillWithoutTnr ? kKeyStillNoTnr0
                                           : kKeyStill0);
    m_pools[POOL_RAW].push_back(static_cast<uint32_t>(kKeyRaw));
    m_pools[POOL_INFRARED].push_back(static_cast<uint32_t>(kKeyIr0));
    // The paths sit at the same index as their port, so both lists must be consumed together. Port
    // video1 gets the paths {32784, UID_WIDTH} and {32784, UID_HEIGHT}.
    for (int pool = 0; pool < POOL_COUNT; ++pool)
        for (uint32_t port : m_pools[pool])
            m_poolPaths[pool].push_back({{ItemUID(port), GQMZ::UID_WIDTH}, {ItemUID(port), GQMZ::UID_HEIGHT}});
}

// Takes the first entry, in list order, whose frame rate and power factor both equal the request.
// The flow is compared only on platforms 13 and 14, and only when it is not empty.
int32_t GraphConfigManager::PickSettings(uint32_t powerFactor, uint32_t frameRate, const std::string &flow)
{
    const uint32_t platform = GetPlatformInfo().revision;
    const bool comparesFlow = (platform == 13 || platform == 14) && !flow.empty();
    // The first match is selected until an entry qualifies, and stays selected when none does (the settings key
    // is then left as it was). An entry lacking a value it is compared on does not qualify: nothing is carried
    // over from the entry before.
    m_selected = m_matching.empty() ? nullptr : m_matching.front();
    for (IGraphConfig *entry : m_matching)
    {
        int32_t key = 0, fps = 0, power = 0;
        std::string entryFlow;
        if (!HasInt(entry, GQMZ::UID_KEY, key) || !HasInt(entry, GQMZ::UID_FPS, fps) ||
            !HasInt(entry, GQMZ::UID_POWER_FACTOR, power))
            continue;
        if (static_cast<uint32_t>(fps) != frameRate || static_cast<uint32_t>(power) != powerFactor)
            continue;
        if (comparesFlow && (!HasText(entry, GQMZ::UID_FLOW, &entryFlow) || entryFlow != flow))
            continue;
        m_selected = entry;
        m_settingsKey = key;
        return 0;
    }
    ManagerTrace("GraphConfigManager::PickSettings no entry", frameRate, powerFactor);
    return kNoMatch;
}

// A return before the build stage leaves the banks and the embedded object alone, but the former
// query, matches and selection are already gone by then.
int32_t GraphConfigManager::SelectSettings(const std::vector<const StreamDescriptor *> &streams, uint32_t powerFactor,
                                           uint32_t frameRate, bool dvs, bool burst, bool tnr7usWanted,
                                           bool stillTnr7us, bool stillWithoutTnr)
{
    m_matching.clear();
    m_query.clear();
    m_selected = nullptr;
    const uint32_t platform = GetPlatformInfo().revision;

    bool hasStill = false, hasVideoOrRaw = false;
    for (const StreamDescriptor *stream : streams)
    {
        // The later loops dereference the streams unchecked, so a null entry has to end the call
        // here.
        if (stream == nullptr)
        {
            ManagerTrace("GraphConfigManager::SelectSettings null stream", m_instance);
            return kUnservable;
        }
        hasStill |= stream->kind == STREAM_KIND_STILL;
        hasVideoOrRaw |= stream->kind == STREAM_KIND_VIDEO || stream->kind == STREAM_KIND_VIDEO2 ||
                         stream->kind == STREAM_KIND_AUXILIARY_VIDEO || stream->kind == STREAM_KIND_RAW;
    }
    const size_t count = streams.size();
    // Each of the three still modes raises the output count by two, but only when a still stream
    // is present. One video and one still stream ask for 2 active outputs, or for 4 with burst.
    const bool extraOutputs = (burst || stillTnr7us || stillWithoutTnr) && hasStill;
    m_query[{GQMZ::UID_ACTIVE_OUTPUTS}] = std::to_string(extraOutputs ? count + 2 : count);
    m_query[{GQMZ::UID_DVS}] = dvs ? "1" : "0";
    // A lone raw stream gets no flow condition. The flow written here is replaced further down
    // when a still stream comes with burst or stillTnr7us, so the order of these assignments
    // matters.
    if ((platform == 11 || platform == 12) && !(count == 1 && streams[0]->kind == STREAM_KIND_RAW))
        m_query[{GQMZ::UID_FLOW}] =
            ReadDeviceSetting(DEVICE_SETTING_ENABLE_HP_PIPE) != 0 ? "HighPerformance" : "StillsDuringVideo";
    if (ReadDeviceSetting(DEVICE_SETTING_VERIFY_RGBIR_WITH_DRAVO) != 0)
        m_query[{kKeyRgbirPipe}] = "1";
    // Remembered for the choice among several matches, where the named flows are tried only if
    // neither burst nor this flow is already part of the query.
    bool tnr7StillFlow = false;
    if (hasStill && burst)
        m_query[{GQMZ::UID_FLOW}] = "StillsDuringVideoBurst";
    else if (hasStill && stillTnr7us)
    {
        m_query[{GQMZ::UID_FLOW}] = "StillTnr7usDuringVideo";
        tnr7StillFlow = true;
    }
    if (ReadDeviceSetting(DEVICE_SETTING_ENABLE_SVE_PIPE) != 0)
        m_query[{kKeySvePipe}] = "1";
    // With no required mode the condition is left out, and entries of any sensor mode can match.
    if (!m_requiredMode.empty())
        m_query[{GQMZ::UID_SENSOR, GQMZ::UID_MODE_ID}] = m_requiredMode;

    PreparePortPools(burst, stillTnr7us, stillWithoutTnr);
    m_streamPorts.clear();
    bool tenBit = false;
    for (const StreamDescriptor *stream : streams)
    {
        // A companion counts towards the active outputs, but it takes no port, adds no size to the
        // query and is not passed on to Setup.
        if (stream->kind == STREAM_KIND_STILL_COMPANION)
        {
            ManagerTrace("GraphConfigManager::SelectSettings still companion", m_instance);
            continue;
        }
        // Kinds not named below draw from the still pool.
        Pool pool = POOL_STILL;
        if (stream->kind == STREAM_KIND_VIDEO || stream->kind == STREAM_KIND_VIDEO2 ||
            stream->kind == STREAM_KIND_AUXILIARY_VIDEO)
            pool = POOL_VIDEO;
        else if (stream->kind == STREAM_KIND_RAW)
            pool = POOL_RAW;
        else if (stream->kind == STREAM_KIND_INFRARED)
            pool = POOL_INFRARED;
        if (m_pools[pool].empty())
        {
            // More streams of one kind than the graph settings have ports for.
            ManagerTrace("GraphConfigManager::SelectSettings port pool empty", m_instance, stream->kind);
            return kUnservable;
        }
        // Ports go out in the order of the streams: video streams of 1920x1080 and 1280x720 get
        // 32783 and 32784, and each size is queried under its own port. A fourth video stream
        // would find the pool empty.
        const uint32_t port = m_pools[pool].front();
        const auto paths = m_poolPaths[pool].front();
        m_pools[pool].erase(m_pools[pool].begin());
        m_poolPaths[pool].erase(m_poolPaths[pool].begin());
        m_streamPorts[stream] = port;
        m_query[paths.first] = std::to_string(stream->width);
        m_query[paths.second] = std::to_string(stream->height);
        // Only these two formats put a bit depth into the query; for others it stays open.
        if (stream->format == kFourccP010 || stream->format == kFourccC010)
        {
            m_query[{ItemUID(port), GQMZ::UID_BPP}] = "10";
            tenBit = true;
        }
    }

    int32_t status = m_graphQuery.querySettings(m_query, m_matching, true);
    // Dvs is given up rather than failing the request. The retry follows a failing status only; an
    // empty list with a good status is not queried again.
    if (status != ka_err_none && dvs)
    {
        ManagerTrace("GraphConfigManager::SelectSettings retry without dvs", m_instance, static_cast<UINT32>(status));
        m_query[{GQMZ::UID_DVS}] = "0";
        m_matching.clear();
        status = m_graphQuery.querySettings(m_query, m_matching, true);
    }
    if (status != ka_err_none)
        return status;
    if (m_matching.empty())
    {
        m_query.clear();
        return kFailure;
    }

    // With an auxiliary video stream last, even a single match must fit the frame rate and power
    // factor, or the call returns -2. At least one stream is required, as back() on an empty
    // vector is undefined.
    if (m_matching.size() == 1 && streams.back()->kind == STREAM_KIND_AUXILIARY_VIDEO)
    {
        status = PickSettings(powerFactor, frameRate, std::string());
        if (status != 0)
            return status;
    }
    else if (m_matching.size() == 1)
    {
        // A lone match is taken without comparing its frame rate or power factor.
        m_selected = m_matching.front();
        int32_t key = 0;
        if (HasInt(m_selected, GQMZ::UID_KEY, key))
            m_settingsKey = key;
        else
            ManagerTrace("GraphConfigManager::SelectSettings entry without key", m_instance);
    }
    else
    {
        // Pairs of flow and frame rate, tried in order until one fits. Platform 13 at 60 frames
        // tries HighPerformance at 60, then at 30; platform 14 has no such step down, so a missing
        // 60 entry gives -2. The empty flow in the last case switches the flow comparison off.
        std::vector<std::pair<std::string, uint32_t>> picks;
        const bool plain = !burst && !tnr7StillFlow;
        if (platform == 14 && plain && tnr7usWanted)
            picks = {{"HighPerformanceTnr7us", frameRate}, {"HighPerformance", frameRate}};
        else if (platform == 14 && plain)
            picks = {{"HighPerformance", frameRate}};
        else if (platform == 13 && plain && frameRate == 30 && !tenBit)
            picks = {{"HighPerformancePelox", 30}, {"HighPerformance", 30}};
        else if (platform == 13 && plain)
            picks = {{"HighPerformance", frameRate}, {"HighPerformance", 30}};
        else
            picks = {{std::string(), frameRate}, {std::string(), 30}};
        for (const auto &[flow, rate] : picks)
        {
            status = PickSettings(powerFactor, rate, flow);
            if (status == 0)
                break;
        }
        if (status != 0)
            return status;
    }

    int32_t result = 0;
    GcUtil *gc = nullptr;
    {
        ScopedCriticalSection lock(&m_selectionLock);
        // Only without double buffering, and with no video or raw stream, is the embedded object
        // reused in place. Every other request gets a new object in a bank.
        if (m_doubleBuffering == 0 && !hasVideoOrRaw)
        {
            m_embedded.Reset();
            gc = &m_embedded;
        }
        else
        {
            // GetActiveSettingsLocked hands out the other bank, so the committed settings survive
            // this build. A second selection without a commit in between replaces the first one in
            // the same bank.
            delete m_banks[m_bankIndex];
            m_banks[m_bankIndex] = new (std::nothrow) GcUtil();
            gc = m_banks[m_bankIndex];
            if (gc == nullptr)
                result = kFailure;
        }
        if (gc != nullptr)
        {
            IGraphConfig *graph = nullptr;
            // Only a failed createGraph is cleaned up here. Once Setup is called the graph belongs
            // to the GcUtil, whatever Setup returns.
            if (m_graphQuery.createGraph(m_selected, &graph) != ka_err_none)
            {
                delete graph;
                result = kFailure;
            }
            else
                result = gc->Setup(this, graph, m_streamPorts);
        }
        // Still under the selection lock, so that a commit sees the new object as pending or not at all.
        if (result == 0)
        {
            ScopedCriticalSection commit(&m_commitLock);
            m_pending = 1;
        }
    }
    // Setup's own code goes to the trace only; the caller sees 2 for any failed build.
    if (result != 0)
    {
        ManagerTrace("GraphConfigManager::SelectSettings build failed", m_instance, static_cast<UINT32>(result));
        return kFailure;
    }
    // The selection stands even when the source nodes cannot be read: m_sensorConfig then keeps
    // its earlier values and the call still returns 0.
    if (FillSensorConfig(gc, &m_sensorConfig) != 0)
        ManagerTrace("GraphConfigManager::SelectSettings sensor configuration kept", m_instance);
    return 0;
}

// Reads into a local structure and copies it out as the last step, so a failure at any point
// leaves the caller's configuration as it was.
int32_t GraphConfigManager::FillSensorConfig(GcUtil *gc, SensorConfig *config)
{
    if (gc == nullptr || config == nullptr || gc->GetGraphHandle() == nullptr)
        return kFailure;
    IGraphConfig *graph = gc->GetGraphHandle();
    SensorConfig values{};
    IGraphConfig *source = nullptr;
    int32_t status = kFailure;
    switch (gc->GetSourceKind())
    {
    case GcUtil::GC_SOURCE_SENSOR:
        source = graph->getDescendant(GQMZ::UID_SENSOR);
        status = ReadSensorSource(gc, source, &values);
        break;
    case GcUtil::GC_SOURCE_TPG:
        source = graph->getDescendant(GQMZ::UID_TPG);
        status = ReadTpgSource(gc, source, &values);
        break;
    default:
        ManagerTrace("GraphConfigManager::FillSensorConfig no source", gc->GetSourceKind());
        return kFailure;
    }
    int32_t id = 0;
    if (status != 0 || !HasInt(source, GQMZ::UID_ID, id))
    {
        ManagerTrace("GraphConfigManager::FillSensorConfig source unreadable", gc->GetSourceKind());
        return kFailure;
    }
    // CSI_BE is preferred, and CSI_BE_SOC is tried only when the first has no output. backEnd
    // follows the choice so that the input is checked on the same node as the output.
    ItemUID backEnd = GQMZ::UID_CSI_BE;
    IGraphConfig *output = graph->getDescendant({GQMZ::UID_CSI_BE, GQMZ::UID_OUTPUT});
    if (output == nullptr)
    {
        backEnd = GQMZ::UID_CSI_BE_SOC;
        output = graph->getDescendant({GQMZ::UID_CSI_BE_SOC, GQMZ::UID_OUTPUT});
    }
    if (output == nullptr || !HasText(output, GQMZ::UID_FORMAT) || !HasSize(output) ||
        !HasSize(graph->getDescendant({backEnd, GQMZ::UID_INPUT})))
    {
        ManagerTrace("GraphConfigManager::FillSensorConfig back end incomplete", static_cast<UINT32>(backEnd));
        return kFailure;
    }
    *config = values;
    return 0;
}

// Many values are read only to prove that the sensor description is complete. Those kept are the
// frame size from the sensor node, the crop offset from the pixel array's output, and the binning
// and scaling factors.
int32_t GraphConfigManager::ReadSensorSource(GcUtil *, IGraphConfig *sensor, SensorConfig *values)
{
    *values = SensorConfig{};
    auto fail = [](const char *what) {
        ManagerTrace(what);
        return kFailure;
    };
    if (sensor == nullptr)
        return fail("GraphConfigManager::ReadSensorSource no sensor");
    int32_t width = 0, height = 0, fps = 0;
    if (!HasText(sensor, kKeyCsiPort) || !HasText(sensor, kKeySensorName))
        return fail("GraphConfigManager::ReadSensorSource csi_port or sensor_name");
    if (!HasText(sensor, GQMZ::UID_METADATA) || !HasText(sensor, GQMZ::UID_MODE_ID) ||
        !HasText(sensor, kKeyBayerOrder) || !HasSize(sensor, &width, &height) || !HasInt(sensor, GQMZ::UID_FPS, fps) ||
        !HasText(sensor, kKeyInterlaced))
        return fail("GraphConfigManager::ReadSensorSource sensor mode attributes");
    // link_freq, vflip and hflip are optional.
    (void)HasText(sensor, kKeyLinkFreq);
    (void)HasText(sensor, kKeyVflip);
    (void)HasText(sensor, kKeyHflip);
    if (sensor->getDescendant(kKeyPort0) == nullptr)
        return fail("GraphConfigManager::ReadSensorSource no port_0");
    int32_t left = 0, top = 0;
    if (!HasSize(sensor->getDescendant({GQMZ::UID_PIXEL_ARRAY, GQMZ::UID_OUTPUT}), nullptr, nullptr, &left, &top))
        return fail("GraphConfigManager::ReadSensorSource pixel array");
    // The binner is part of a complete sensor path: a sensor without one is refused rather than read blind.
    IGraphConfig *binner = sensor->getDescendant(GQMZ::UID_BINNER);
    int32_t hFactor = 0, vFactor = 0;
    if (!HasInt(binner, GQMZ::UID_H_FACTOR, hFactor) || !HasInt(binner, GQMZ::UID_V_FACTOR, vFactor))
        return fail("GraphConfigManager::ReadSensorSource binner");
    // A zero in either factor resets both, so 0 and 2 become 1 and 1, which means no binning.
    if (hFactor == 0 || vFactor == 0)
        hFactor = vFactor = 1;
    if (!HasSize(binner->getDescendant(GQMZ::UID_INPUT)) || !HasSize(binner->getDescendant(GQMZ::UID_OUTPUT)))
        return fail("GraphConfigManager::ReadSensorSource binner ports");
    IGraphConfig *scaler = sensor->getDescendant(GQMZ::UID_SCALER);
    int32_t scalerLeft = 0, scalerTop = 0, numerator = 0, denominator = 0;
    if (scaler == nullptr || !HasSize(scaler->getDescendant(GQMZ::UID_INPUT)) ||
        !HasSize(scaler->getDescendant(GQMZ::UID_OUTPUT), nullptr, nullptr, &scalerLeft, &scalerTop) ||
        !HasInt(scaler, GQMZ::UID_NUM_FACTOR, numerator) || !HasInt(scaler, GQMZ::UID_DENOM_FACTOR, denominator))
        return fail("GraphConfigManager::ReadSensorSource scaler");
    // A zero denominator turns the ratio into 1/1, so whoever divides by it later gets a usable
    // value. A zero numerator over a nonzero denominator is kept.
    if (denominator == 0)
        numerator = denominator = 1;
    values->width = Unsigned(width);
    values->height = Unsigned(height);
    values->cropLeft = Unsigned(left);
    values->cropTop = Unsigned(top);
    values->binningHorizontal = Unsigned(hFactor);
    values->binningVertical = Unsigned(vFactor);
    values->scalingNumerator = Unsigned(numerator);
    values->scalingDenominator = Unsigned(denominator);
    return 0;
}

// Only width and height come from the graph; crop, binning and scaling keep the defaults of a
// fresh SensorConfig.
int32_t GraphConfigManager::ReadTpgSource(GcUtil *, IGraphConfig *tpg, SensorConfig *values)
{
    *values = SensorConfig{};
    IGraphConfig *port = tpg != nullptr ? tpg->getDescendant(kKeyPort0) : nullptr;
    int32_t width = 0, height = 0;
    if (port == nullptr || !HasText(port, GQMZ::UID_FORMAT) || !HasSize(port, &width, &height))
    {
        ManagerTrace("GraphConfigManager::ReadTpgSource port_0");
        return kFailure;
    }
    values->width = Unsigned(width);
    values->height = Unsigned(height);
    return 0;
}
