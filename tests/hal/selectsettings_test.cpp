// Settings selection, banks and the sensor configuration of the graph-configuration manager over the simulated
// camera's graph files.
#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include <platform/registry.h>

#include "../graph/rud_graph_fixture.h"
#include "common/RegistrySettings.h"
#include "graph/gqmz_rundesc.h"
#include "hal/GcUtil.h"
#include "hal/GraphConfigManager.h"
#include "hal/PlatformInfo.h"

using namespace GQMZ;
using graph_test::CaptureLog;

namespace
{
// Packs the first character into the highest byte: "NV12" gives 0x4E563132. The parameter is an
// array of five characters, so just a literal of four characters and its terminator is accepted; a
// code of another length does not compile.
constexpr uint32_t Fourcc(const char (&text)[5])
{
    return static_cast<uint32_t>(text[0]) << 24 | static_cast<uint32_t>(text[1]) << 16 |
           static_cast<uint32_t>(text[2]) << 8 | static_cast<uint32_t>(text[3]);
}

constexpr const WCHAR *kSettingsKey = L"SYSTEM\\Orvex\\SelectTest";
// The simulated camera's video road: its stream is the record id of its ISP tuning.
constexpr int32_t kVideoStream = 60001;

// Returns an empty string both for a null entry and for an entry without a flow, so a caller
// cannot tell the two apart and has to check for null first.
std::string FlowOf(IGraphConfig *entry)
{
    std::string flow;
    if (entry != nullptr)
        entry->getValue(UID_FLOW, flow);
    return flow;
}

// Parses the simulated camera's files anew for each test and builds the manager on them when it is
// first needed. A test describes its request with Streams, runs Select and then looks at the
// result through QueryText and PortOf. Those two use the manager without creating it, so Select or
// Manager has to come before them. Ports are found by the address of a descriptor, so they can be
// asked for only as long as Streams has not been called again.
class SelectSettingsTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        // Settings, registry and platform information are shared by the whole process, so they are
        // cleared here as well as in TearDown. A test then starts from the same state whatever ran
        // before it.
        OrvexRegSetAutoLoad(false);
        OrvexRegReset();
        RegistrySettings::ResetTable();
        RegistrySettings::DestroyInstance();
        GraphConfigManager::AddCustomKeys();
        const std::string folder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";
        CaptureLog([&] {
            pair = GraphConfigManager::ParseGraphFiles((folder + "graph_descriptor.xml").c_str(),
                                                       (folder + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml").c_str());
        });
        ASSERT_NE(pair, nullptr);
        GetPlatformInfo() = PlatformInfo{};
    }
    void TearDown() override
    {
        // The manager was built on the pointer to the parsed files, so it has to go before they
        // do. ReleaseGraphFiles gives up what the pair holds but not the pair itself, hence the
        // delete after it.
        manager.reset();
        GraphConfigManager::ReleaseGraphFiles(pair);
        delete pair;
        GetPlatformInfo() = PlatformInfo{};
        RegistrySettings::ResetTable();
        RegistrySettings::DestroyInstance();
        g_RegistrySettingsKeyPath[0] = L'\0';
        OrvexRegReset();
    }
    // The argument counts just for the call that creates the manager. Later calls return the
    // existing one whatever they pass, so a test that wants another buffering mode has to reset
    // the manager first.
    GraphConfigManager &Manager(uint32_t doubleBuffering = 0)
    {
        if (!manager)
            manager = std::make_unique<GraphConfigManager>(0, doubleBuffering, pair);
        return *manager;
    }
    // The order matters: the path tells the settings where to look, the key has to exist before
    // values are written to it, and LoadAll comes last so that it finds them. Tests call this
    // before their selection, which depends on the loaded values.
    void LoadSettings(std::initializer_list<std::pair<const WCHAR *, DWORD>> values)
    {
        wcscpy(g_RegistrySettingsKeyPath, kSettingsKey);
        RegistrySettings::CreateMachineKey(kSettingsKey);
        for (auto [name, value] : values)
            RegistrySettings::WriteMachineDword(kSettingsKey, name, value);
        RegistrySettings::Instance()->LoadAll();
    }
    // Parses "video0=WxH[:FOURCC] still0=WxH raw=WxH ir=WxH companion aux=WxH" into descriptors.
    void Streams(const std::string &text)
    {
        // Replacing the descriptors ends the life of the old ones, and with it the use of their
        // addresses as keys for the ports.
        descriptors.clear();
        size_t start = 0;
        while (start < text.size())
        {
            size_t end = text.find(' ', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string item = text.substr(start, end - start);
            // For the last item end is the length of the text, so start ends up one beyond it and
            // the loop stops. Two blanks in a row give an empty item, which is skipped.
            start = end + 1;
            if (item.empty())
                continue;
            StreamDescriptor d{0, 0, Fourcc("NV12"), STREAM_KIND_VIDEO, 0};
            // Without an equals sign find returns npos and substr takes the whole item, which is
            // how "companion" is recognised. Names are compared in full, and one that is not in
            // the list below counts as a video stream.
            const std::string name = item.substr(0, item.find('='));
            if (name == "companion")
            {
                d.kind = STREAM_KIND_STILL_COMPANION;
                descriptors.push_back(d);
                continue;
            }
            d.kind = name == "still" ? STREAM_KIND_STILL
                     : name == "raw" ? STREAM_KIND_RAW
                     : name == "ir"  ? STREAM_KIND_INFRARED
                     : name == "aux" ? STREAM_KIND_AUXILIARY_VIDEO
                                     : STREAM_KIND_VIDEO;
            const std::string size = item.substr(item.find('=') + 1);
            // stoul stops at the first character that is not a digit, so the text needs no further
            // splitting: "1920x1080:P010" gives 1920, and the part after the x, "1080:P010", gives
            // 1080.
            d.width = static_cast<uint32_t>(std::stoul(size));
            d.height = static_cast<uint32_t>(std::stoul(size.substr(size.find('x') + 1)));
            if (size.find(':') != std::string::npos)
            {
                // This is the packing of Fourcc done by hand, since that function takes just
                // literals: "P010" becomes 0x50303130. Four characters have to follow the colon,
                // as all four are read.
                const std::string fourcc = size.substr(size.find(':') + 1);
                d.format = static_cast<uint32_t>(fourcc[0]) << 24 | static_cast<uint32_t>(fourcc[1]) << 16 |
                           static_cast<uint32_t>(fourcc[2]) << 8 | static_cast<uint32_t>(fourcc[3]);
            }
            descriptors.push_back(d);
        }
    }
    // The pointers go straight into the vector's storage, so they are taken after the last
    // descriptor has been added; growth of the vector could move the elements.
    std::vector<const StreamDescriptor *> Pointers() const
    {
        std::vector<const StreamDescriptor *> list;
        for (const StreamDescriptor &d : descriptors)
            list.push_back(&d);
        return list;
    }
    // Runs the selection with its log output captured and passes the status out through a local
    // variable, as the call sits inside the lambda. In these tests 0 means an entry was picked, -2
    // that no entry fits and -32 that the ports of a kind ran out.
    int32_t Select(uint32_t fps, bool dvs = false, bool burst = false, bool tnr7Wanted = false, bool stillTnr7 = false,
                   uint32_t doubleBuffering = 0)
    {
        int32_t status = 0;
        CaptureLog([&] {
            status =
                Manager(doubleBuffering).SelectSettings(Pointers(), 0, fps, dvs, burst, tnr7Wanted, stillTnr7, false);
        });
        return status;
    }
    // Returns "-" for a key that was not part of the query. That differs from a key asked for with
    // the value "0", and the tests rely on it: "dvs" is asked for as "0", while "rgbir_pipe" is
    // normally not asked for at all.
    std::string QueryText(std::initializer_list<const char *> path) const
    {
        GraphQuery::KeyPath keys;
        for (const char *text : path)
            keys.push_back(ItemUID::StringToKey(text));
        auto it = manager->GetSettingsQuery().find(keys);
        return it == manager->GetSettingsQuery().end() ? "-" : it->second;
    }
    // Looks the stream up by the address of its descriptor and not by its contents, so two streams
    // of the same size keep their own ports. A stream without a port, such as a still companion,
    // gives "-".
    std::string PortOf(size_t index) const
    {
        auto it = manager->GetStreamPorts().find(&descriptors[index]);
        return it == manager->GetStreamPorts().end() ? "-" : ItemUID::KeyToString(ItemUID(it->second));
    }

    ParsedGraphFiles *pair = nullptr;
    std::unique_ptr<GraphConfigManager> manager;
    std::vector<StreamDescriptor> descriptors;
};

TEST_F(SelectSettingsTest, TableOfStreamConfigurationsAndRevisions)
{
    struct Case
    {
        const char *streams;
        uint32_t fps;
        bool dvs, burst, tnr7Wanted, stillTnr7;
        uint32_t revision;
        int32_t status;
        // Compared on success alone. Rows that expect a failure carry 0, which is also the key a
        // new manager reports.
        int32_t key;
        const char *flowQueried; // the query's "flow", "-" for none
        const char *ports;       // the ports serving the streams, blank-separated
        // The number asked for is not simply the number of streams. A video with a still or with a
        // companion gives 2, but a burst or a TNR7US still beside the video gives 4.
        const char *activeOutputs;
    };
    const Case cases[] = {
        {"video=1920x1080 still=4096x3072", 30, false, false, false, false, 0, 0, 1100, "-", "video0 still0", "2"},
        {"video=1920x1080 still=4096x3072", 30, false, false, false, false, 11, 0, 1100, "HighPerformance",
         "video0 still0", "2"},
        {"video=1920x1080 still=4096x3072", 30, false, false, false, false, 12, 0, 1100, "HighPerformance",
         "video0 still0", "2"},
        {"video=1920x1080 still=4096x3072", 30, false, false, false, false, 13, 0, 1110, "-", "video0 still0", "2"},
        {"video=1920x1080 still=4096x3072", 30, false, false, false, false, 14, 0, 1100, "-", "video0 still0", "2"},
        {"video=1920x1080 still=4096x3072", 30, false, false, true, false, 14, 0, 1120, "-", "video0 still0", "2"},
        // TNR7US wanted only counts on 14.
        {"video=1920x1080 still=4096x3072", 30, false, false, true, false, 13, 0, 1110, "-", "video0 still0", "2"},
        // A 10-bit stream skips the Pelox pick (and the files have no 10-bit entry).
        {"video=1920x1080:P010 still=4096x3072", 30, false, false, false, false, 13, -2, 0, "-", "video0 still0", "2"},
        // Burst and the TNR7US still path ask for their own flows and still ports; the files have a burst entry
        // (1140) and a TNR7US still entry for the 1080p still only (1103).
        {"video=1920x1080 still=4096x3072", 30, false, true, false, false, 0, 0, 1140, "StillsDuringVideoBurst",
         "video0 burst0", "4"},
        {"video=1920x1080 still=4096x2304", 30, false, true, false, false, 0, -2, 0, "StillsDuringVideoBurst",
         "video0 burst0", "4"},
        {"video=1920x1080 still=4096x3072", 30, false, false, false, true, 14, -2, 0, "StillTnr7usDuringVideo",
         "video0 stilltnr0", "4"},
        // The TNR7US still entry (1103) serves the 720p preview's 1080p still; without the still path the same
        // streams take the plain entry.
        {"video=1280x720 still=1920x1080", 30, false, false, false, true, 0, 0, 1103, "StillTnr7usDuringVideo",
         "video0 stilltnr0", "4"},
        {"video=1280x720 still=1920x1080", 30, false, false, false, false, 0, 0, 1102, "-", "video0 still0", "2"},
        {"video=1920x1080", 30, false, false, false, false, 0, 0, 1001, "-", "video0", "1"},
        {"video=1920x1080", 60, false, false, false, false, 13, 0, 1002, "-", "video0", "1"},
        // No entry at 24 fps: the pick is repeated at 30, except on 14.
        {"video=1920x1080", 24, false, false, false, false, 0, 0, 1001, "-", "video0", "1"},
        {"video=1920x1080", 24, false, false, false, false, 13, 0, 1001, "-", "video0", "1"},
        {"video=1920x1080", 24, false, false, false, false, 14, -2, 0, "-", "video0", "1"},
        // DVS: one DVS entry exists for 1920x1080; 1280x720 retries without.
        {"video=1920x1080", 30, true, false, false, false, 0, 0, 1011, "-", "video0", "1"},
        {"video=1280x720", 30, true, false, false, false, 0, 0, 1000, "-", "video0", "1"},
        // A lone raw stream asks for no flow, even on 12.
        {"raw=4096x2304", 30, false, false, false, false, 12, 0, 1201, "-", "raw", "1"},
        // A still companion takes no port but counts.
        {"video=1280x720 companion", 30, false, false, false, false, 0, 0, 1102, "-", "video0 -", "2"},
        {"video=640x480", 30, false, false, false, false, 0, -2, 0, "-", "video0", "1"},
        // An RGB-IR camera's video and infrared streams: the infrared road's entries hold both at one size.
        {"video=1920x1080 ir=1920x1080", 30, false, false, false, false, 0, 0, 1300, "-", "video0 ir0", "2"},
        {"video=1280x720 ir=1280x720", 30, false, false, false, false, 0, 0, 1301, "-", "video0 ir0", "2"},
        {"video=1920x1080 ir=1280x720", 30, false, false, false, false, 0, -2, 0, "-", "video0 ir0", "2"},
        // The infrared stream never goes alone (the manager adds the video stream's record).
        {"ir=1920x1080", 30, false, false, false, false, 0, -2, 0, "-", "ir0", "1"},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(std::string(c.streams) + " fps " + std::to_string(c.fps) + " revision " +
                     std::to_string(c.revision));
        // A new manager for each row keeps the rows apart: it starts with settings key 0, which
        // the check of a failed pick depends on, and it holds no addresses of the descriptors that
        // Streams is about to replace.
        manager.reset();
        GetPlatformInfo().revision = c.revision;
        Streams(c.streams);
        EXPECT_EQ(Select(c.fps, c.dvs, c.burst, c.tnr7Wanted, c.stillTnr7), c.status);
        // The query is checked for failed rows too, since it stays readable after a selection that
        // found nothing. This shows whether a row failed over the right question.
        EXPECT_EQ(QueryText({"flow"}), c.flowQueried);
        EXPECT_EQ(QueryText({"active_outputs"}), c.activeOutputs);
        EXPECT_EQ(QueryText({"sve_pipe"}), "1");
        std::string ports;
        for (size_t i = 0; i < descriptors.size(); ++i)
            ports += (i ? " " : "") + PortOf(i);
        EXPECT_EQ(ports, c.ports);
        if (c.status == 0)
        {
            EXPECT_EQ(manager->GetSettingsKey(), c.key);
            ASSERT_NE(manager->GetSelectedSettings(), nullptr);
            // The flow of the chosen entry is a separate matter from the flow asked for. Key 1110
            // has the flow HighPerformancePelox although its row queried none, so the expected
            // name is derived from the key and not from the query.
            EXPECT_EQ(FlowOf(manager->GetSelectedSettings()), c.key == 1110   ? "HighPerformancePelox"
                                                              : c.key == 1120 ? "HighPerformanceTnr7us"
                                                              : c.key == 1140 ? "StillsDuringVideoBurst"
                                                              : c.key == 1103 ? "StillTnr7usDuringVideo"
                                                                              : "HighPerformance");
        }
        else if (manager->GetMatchingSettings().empty())
            EXPECT_EQ(manager->GetSelectedSettings(), nullptr) << "nothing matched";
        else
        {
            // A failed pick leaves the first match selected and the settings key as it was.
            EXPECT_EQ(manager->GetSelectedSettings(), manager->GetMatchingSettings().front());
            EXPECT_EQ(manager->GetSettingsKey(), 0);
        }
    }
}

TEST_F(SelectSettingsTest, QueryPairsOfOneVideoStream)
{
    // The same stream at 8 bits would be served, so the failure comes from the format. The P010
    // code shows up in the query as a bpp of 10, under the port name the stream was given.
    GetPlatformInfo().revision = 13;
    Streams("video=1920x1080:P010");
    EXPECT_EQ(Select(30), -2);
    EXPECT_EQ(QueryText({"dvs"}), "0");
    EXPECT_EQ(QueryText({"video0", "width"}), "1920");
    EXPECT_EQ(QueryText({"video0", "height"}), "1080");
    EXPECT_EQ(QueryText({"video0", "bpp"}), "10");
    EXPECT_EQ(QueryText({"rgbir_pipe"}), "-");
}

TEST_F(SelectSettingsTest, DeviceSettingsChangeTheQuery)
{
    // On revision 12 the table above expects HighPerformance for these same streams; with
    // EnableHPPipe at 0 the query asks for StillsDuringVideo. Setting EnableSVEPipe to 0 removes
    // its key from the query instead of asking for "0".
    LoadSettings({{L"EnableHPPipe", 0}, {L"EnableSVEPipe", 0}, {L"VerifyRGBIRWithDravo", 1}});
    GetPlatformInfo().revision = 12;
    Streams("video=1920x1080 still=4096x3072");
    EXPECT_EQ(Select(30), -2); // no entry has rgbir_pipe
    EXPECT_EQ(QueryText({"flow"}), "StillsDuringVideo");
    EXPECT_EQ(QueryText({"sve_pipe"}), "-");
    EXPECT_EQ(QueryText({"rgbir_pipe"}), "1");
}

TEST_F(SelectSettingsTest, TheDvsRetryRunsWithDvsOff)
{
    Streams("video=1280x720");
    EXPECT_EQ(Select(30, true), 0);
    // The files have no DVS entry for 1280x720, so the first pass fails and a second one runs
    // without DVS. The query that remains is that of the second pass.
    EXPECT_EQ(QueryText({"dvs"}), "0");
    // This answer is about the files and not about the selection: a DVS entry exists for
    // 1920x1080, so it stays 1 although the chosen entry has none.
    EXPECT_EQ(Manager().HasDvsSettings(), 1);
}

TEST_F(SelectSettingsTest, AnEmptyPortPoolIsRefused)
{
    // Each request holds streams of one kind, so it is the ports of that kind that run out. The
    // status is then -32 and not the -2 of a request that no entry fits.
    const char *requests[] = {"video=1280x720 video=1280x720 video=1280x720 video=1280x720",
                              "still=1920x1080 still=1920x1080 still=1920x1080 still=1920x1080",
                              "raw=2048x1152 raw=2048x1152", "ir=640x480 ir=640x480"};
    for (const char *request : requests)
    {
        SCOPED_TRACE(request);
        manager.reset();
        Streams(request);
        EXPECT_EQ(Select(30), -32);
    }
}

TEST_F(SelectSettingsTest, BeforeAnySelection)
{
    GraphConfigManager &m = Manager();
    EXPECT_EQ(m.GetSettingsKey(), 0);
    // The sensor configuration exists before a selection and is merely empty. A caller has to look
    // at the width to learn whether it has been filled, since the pointer is not null in either
    // case.
    ASSERT_NE(m.GetSensorConfig(), nullptr);
    EXPECT_EQ(m.GetSensorConfig()->width, 0u);
    EXPECT_EQ(m.GetActiveSettings(true), nullptr);
    EXPECT_EQ(m.GetActiveSettingsLocked(true), nullptr);
    // On the side used for stills both calls return the same object, because that side has no
    // pending state. The video side, checked above, has nothing to offer before a selection.
    EXPECT_EQ(m.GetActiveSettings(false), m.GetActiveSettingsLocked(false));
    EXPECT_EQ(m.CreateSelectedGraph(), nullptr);
}

TEST_F(SelectSettingsTest, StillsOnlyUseTheEmbeddedObjectAndVideoTheBanks)
{
    Streams("still=1920x1080");
    // No stills-only entry in the files; the still road of a two-stream entry is not one.
    EXPECT_EQ(Select(30), -2);
    Streams("video=1280x720");
    ASSERT_EQ(Select(30), 0);
    GraphConfigManager &m = Manager();
    // After a selection the new object is visible through GetActiveSettings, while
    // GetActiveSettingsLocked still returns null. The commit further down makes that very object
    // the locked one; the pointer stays the same, so nothing is built a second time.
    GcUtil *fresh = m.GetActiveSettings(true);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(m.GetActiveSettingsLocked(true), nullptr);
    EXPECT_EQ(fresh->GetContext(), &m);
    m.CommitPendingSettings(false); // the embedded side has nothing to commit
    EXPECT_EQ(m.GetActiveSettingsLocked(true), nullptr);
    m.CommitPendingSettings(true);
    EXPECT_EQ(m.GetActiveSettingsLocked(true), fresh);
    m.CommitPendingSettings(true); // nothing pending
    EXPECT_EQ(m.GetActiveSettingsLocked(true), fresh);
    // The graph belongs to the caller, so it goes into a unique_ptr at once.
    std::unique_ptr<IGraphConfig> graph(m.CreateSelectedGraph());
    EXPECT_NE(graph, nullptr);
}

// The infrared road of the selected graph: its sink is the "ir" pipe's, on stream 4 beside the video's 1, and its
// run kernels are the video road's (the geometry kernels the hybrid manager and the IR companion look for among
// them), sized for the infrared stream.
TEST_F(SelectSettingsTest, TheInfraredEntryHasTheIrPipeOnItsOwnStream)
{
    // Both streams have sizes that occur in the files, but not together: the infrared entries hold
    // one size for both. The second request, with equal sizes, is the one the rest of the test
    // works on.
    Streams("video=1920x1080 ir=1280x720");
    ASSERT_EQ(Select(30), -2);
    Streams("video=1280x720 ir=1280x720");
    ASSERT_EQ(Select(30), 0);
    GcUtil *gc = Manager().GetActiveSettings(true);
    ASSERT_NE(gc, nullptr);
    int32_t ir = 0, video = 0;
    EXPECT_EQ(gc->GetStreamIdByPipeType("ir", ir), 0);
    EXPECT_EQ(gc->GetStreamIdByPipeType("video", video), 0);
    EXPECT_EQ(ir, 4);
    EXPECT_EQ(video, kVideoStream);
    const ka_isp_vyr_kernel_list *irKernels = gc->GetPgKernels(ir);
    const ka_isp_vyr_kernel_list *videoKernels = gc->GetPgKernels(video);
    ASSERT_NE(irKernels, nullptr);
    ASSERT_NE(videoKernels, nullptr);
    // The counts are compared with ASSERT because the loop below indexes both lists by the
    // infrared count; a shorter video list would be read beyond its end.
    ASSERT_EQ(irKernels->kernel_count, videoKernels->kernel_count);
    std::vector<uint32_t> irUuids, videoUuids;
    for (uint32_t k = 0; k < irKernels->kernel_count; ++k)
    {
        irUuids.push_back(irKernels->run_kernels[k].kernel_uuid);
        videoUuids.push_back(videoKernels->run_kernels[k].kernel_uuid);
        EXPECT_EQ(irKernels->run_kernels[k].stream_id, 4) << k;
    }
    // Comparing the vectors covers the order of the kernels as well as their uuids. What differs
    // between the two roads is the stream id on each kernel, checked in the loop.
    EXPECT_EQ(irUuids, videoUuids);
    for (uint32_t uuid : {10497u, 34076u, 9082u, 41023u, 41165u, 16233u, 18275u, 16427u})
        EXPECT_NE(std::find(irUuids.begin(), irUuids.end(), uuid), irUuids.end()) << uuid;
    for (uint32_t pg : {187u, 189u})
        EXPECT_NE(gc->GetProgramGroupById(pg, ir), nullptr) << pg;
    EXPECT_EQ(gc->GetTuningMode(ir), gc->GetTuningMode(video));
}

TEST_F(SelectSettingsTest, ASelectionNeverTouchesTheCommittedObjectAReaderHolds)
{
    Streams("video=1920x1080");
    // The first selection creates the manager, so this is where double buffering is really turned
    // on. The commit that follows gives the reader an object to hold before the first round.
    ASSERT_EQ(Select(30, false, false, false, false, 1), 0);
    GraphConfigManager &m = Manager();
    m.CommitPendingSettings(true);
    GcUtil *committed = m.GetActiveSettingsLocked(true);
    ASSERT_NE(committed, nullptr);

    // Each round a reader works on the committed object while the next selection is built; the commit follows
    // once the reader let go of it.
    const char *requests[] = {"video=1280x720", "video=3840x2160", "video=1920x1080", "video=1280x720",
                              "video=3840x2160"};
    for (const char *request : requests)
    {
        std::atomic<bool> started{false}, stop{false};
        std::atomic<int> bad{0};
        GcUtil *held = m.GetActiveSettingsLocked(true);
        // The reader fetches the locked object again in each pass and compares it with the one
        // held at the start of the round, so a swap is noticed as well as a change of its
        // contents. The loop tests its condition last, which guarantees one full pass. Errors are
        // counted, and the main thread checks the count after the join.
        std::thread reader([&] {
            do
            {
                GcUtil *gc = m.GetActiveSettingsLocked(true);
                if (gc != held || gc->GetGraphHandle() == nullptr || !gc->HasStream(kVideoStream) ||
                    gc->GetPgKernels(kVideoStream) == nullptr)
                    ++bad;
                started = true;
            } while (!stop.load());
        });
        // Waits until the reader has finished a pass, so that the selection below really runs
        // beside it and not before the thread has started.
        while (!started.load())
            std::this_thread::yield();
        Streams(request);
        EXPECT_EQ(Select(30, false, false, false, false, 1), 0);
        EXPECT_NE(m.GetActiveSettings(true), held);
        // The reader is stopped and joined before the commit. The commit changes which object is
        // the locked one, and a reader still running would count that as an error.
        stop = true;
        reader.join();
        EXPECT_EQ(bad.load(), 0) << request;
        EXPECT_EQ(m.GetActiveSettingsLocked(true), held);
        m.CommitPendingSettings(true);
        EXPECT_NE(m.GetActiveSettingsLocked(true), held);
    }
    // The key follows the last selection, 3840x2160, whose entry is 1003.
    EXPECT_EQ(m.GetSettingsKey(), 1003);
}

TEST_F(SelectSettingsTest, SensorConfigurationPerSensorMode)
{
    struct Case
    {
        const char *streams;
        SensorConfig expected;
    };
    // The fields are width, height, crop left and top, binning across and down, and scaling as a
    // fraction. Mode 1 cuts 384 rows above and below: 2304 + 2 * 384 = 3072. In mode 2 the crop is
    // still counted in rows before binning, since 1152 * 2 + 2 * 384 = 3072 as well.
    const Case cases[] = {
        {"raw=4096x3072", {4096, 3072, 0, 0, 1, 1, 1, 1}},   // mode0
        {"raw=4096x2304", {4096, 2304, 0, 384, 1, 1, 1, 1}}, // mode1
        {"raw=2048x1152", {2048, 1152, 0, 384, 2, 2, 1, 1}}, // mode2
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.streams);
        manager.reset();
        Streams(c.streams);
        ASSERT_EQ(Select(30), 0);
        const SensorConfig *config = manager->GetSensorConfig();
        ASSERT_NE(config, nullptr);
        // The structures are compared byte by byte, so a field added to SensorConfig takes part
        // without a change here. The text after it names the values, as a failed memcmp would not
        // tell which field differs.
        EXPECT_EQ(std::memcmp(config, &c.expected, sizeof(SensorConfig)), 0)
            << config->width << "x" << config->height << " crop " << config->cropLeft << "," << config->cropTop
            << " binning " << config->binningHorizontal << "x" << config->binningVertical << " scaling "
            << config->scalingNumerator << "/" << config->scalingDenominator;
    }
}

// An entry lacking an attribute the pick compares never qualifies on the value of the entry before it: it would be
// chosen for a rate it does not declare, or under another entry's key.
TEST(GraphConfigManagerFiles, AnEntryLackingAPickedAttributeNeverQualifies)
{
    GraphConfigManager::AddCustomKeys();
    const std::string folder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";
    std::ifstream in(folder + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml");
    std::stringstream text;
    text << in.rdbuf();
    // In the first case 1001 and 1006 drop out over their power factor, and 1002 has no fps; if
    // the 30 read from the entry before were still in place, 1002 would be picked for 30 fps. In
    // the second case the first two entries lack a key, and a leftover value would pass one of
    // them off under another key. Both have to end in -2.
    struct
    {
        const char *what;
        // Edits of the entries that serve one 1920x1080 video stream (1001 and 1006 at 30, 1002 at 60 fps).
        std::vector<std::pair<std::string, std::string>> edits;
    } const cases[] = {
        {"1002 without fps after 1001 and 1006 of another power factor",
         {{"key=\"1001\" id=\"100\" active_outputs=\"1\" dvs=\"0\" fps=\"30\" power_factor=\"0\"",
           "key=\"1001\" id=\"100\" active_outputs=\"1\" dvs=\"0\" fps=\"30\" power_factor=\"1\""},
          {"key=\"1006\" id=\"100\" active_outputs=\"1\" dvs=\"0\" fps=\"30\" power_factor=\"0\"",
           "key=\"1006\" id=\"100\" active_outputs=\"1\" dvs=\"0\" fps=\"30\" power_factor=\"1\""},
          {"key=\"1002\" id=\"100\" active_outputs=\"1\" dvs=\"0\" fps=\"60\"",
           "key=\"1002\" id=\"100\" active_outputs=\"1\" dvs=\"0\""}}},
        {"1001 and 1006 without key",
         {{"key=\"1001\" id=\"100\"", "id=\"100\""}, {"key=\"1006\" id=\"100\"", "id=\"100\""}}},
    };
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.what);
        std::string settings = text.str();
        for (const auto &[from, to] : c.edits)
        {
            const size_t at = settings.find(from);
            // ASSERT keeps a reworded settings file from going unnoticed: the test stops with the
            // text it looked for, where replace would throw on npos.
            ASSERT_NE(at, std::string::npos) << from;
            settings.replace(at, from.size(), to);
        }
        const std::filesystem::path path = std::filesystem::temp_directory_path() / "orvex_hal_pick_settings.xml";
        // The stream is a temporary that is destroyed at the end of this statement. That flushes
        // and closes the file, so the parser below finds all of it.
        std::ofstream(path) << settings;
        ParsedGraphFiles *pair = nullptr;
        CaptureLog([&] {
            pair = GraphConfigManager::ParseGraphFiles((folder + "graph_descriptor.xml").c_str(), path.c_str());
        });
        ASSERT_NE(pair, nullptr);
        {
            // The block ends the life of the manager before the parsed files it was built on are
            // released below.
            GetPlatformInfo() = PlatformInfo{};
            GraphConfigManager manager(0, 0, pair);
            const StreamDescriptor video{1920, 1080, Fourcc("NV12"), STREAM_KIND_VIDEO, 0};
            int32_t status = 0;
            CaptureLog([&] { status = manager.SelectSettings({&video}, 0, 30, false, false, false, false, false); });
            EXPECT_EQ(status, -2);
            // All three entries still match the streams, since the attributes edited here are
            // compared later, at the pick. The failure therefore lies in the pick itself, which
            // leaves the first match selected and the key at 0.
            ASSERT_EQ(manager.GetMatchingSettings().size(), 3u);
            EXPECT_EQ(manager.GetSelectedSettings(), manager.GetMatchingSettings().front());
            EXPECT_EQ(manager.GetSettingsKey(), 0);
        }
        GraphConfigManager::ReleaseGraphFiles(pair);
        delete pair;
        std::filesystem::remove(path);
    }
}

TEST(GraphConfigManagerFiles, ADescriptorThatCannotBeParsedYieldsNoPair)
{
    ParsedGraphFiles *pair = nullptr;
    CaptureLog(
        [&] { pair = GraphConfigManager::ParseGraphFiles("/nonexistent/descriptor.xml", "/nonexistent/s.xml"); });
    // The first call has neither file, the second a good descriptor and no settings. Both give
    // null, so one file alone is not enough for a pair and there is nothing to release.
    EXPECT_EQ(pair, nullptr);
    const std::string folder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";
    CaptureLog([&] {
        pair = GraphConfigManager::ParseGraphFiles((folder + "graph_descriptor.xml").c_str(), "/nonexistent/s.xml");
    });
    EXPECT_EQ(pair, nullptr);
}
TEST(GraphConfigManagerFiles, SettingsWithoutDvsEntriesHaveNoDvsSettings)
{
    GraphConfigManager::AddCustomKeys();
    const std::string folder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";
    std::ifstream in(folder + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml");
    std::stringstream text;
    text << in.rdbuf();
    std::string settings = text.str();
    // Each pass removes one match and puts in text that does not match, so the loop ends. Both
    // texts are 7 characters long.
    for (size_t at = settings.find("dvs=\"1\""); at != std::string::npos; at = settings.find("dvs=\"1\""))
        settings.replace(at, 7, "dvs=\"0\"");
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "orvex_hal_no_dvs_settings.xml";
    std::ofstream(path) << settings;
    ParsedGraphFiles *pair = nullptr;
    CaptureLog(
        [&] { pair = GraphConfigManager::ParseGraphFiles((folder + "graph_descriptor.xml").c_str(), path.c_str()); });
    ASSERT_NE(pair, nullptr);
    {
        GraphConfigManager manager(0, 0, pair);
        // Starts at -1 so that the expected 0 has to come from the call. No selection is made
        // first, as the answer depends on the files alone.
        int32_t dvs = -1;
        CaptureLog([&] { dvs = manager.HasDvsSettings(); });
        EXPECT_EQ(dvs, 0);
    }
    GraphConfigManager::ReleaseGraphFiles(pair);
    delete pair;
    std::filesystem::remove(path);
}
} // namespace
