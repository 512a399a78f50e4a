// Chooses graph settings per stream configuration: owns the graph query over the parsed descriptor and settings,
// turns the requested streams into a settings query, picks one entry, builds its graph and sets up the query
// object (GcUtil) that the use-case managers, the use cases and the 3A side ask about the chosen graph.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <platform/sync.h>

#include "graph/gqmz_graphquery.h"
#include "graph/gqmz_itemuid.h"
#include "hal/GcUtil.h"
#include "hal/StreamDescriptor.h"

// The geometry of the sensor output that the chosen graph describes.
struct SensorConfig
{
    uint32_t width;
    uint32_t height;
    uint32_t cropLeft;
    uint32_t cropTop;
    uint32_t binningHorizontal;
    uint32_t binningVertical;
    uint32_t scalingNumerator;
    uint32_t scalingDenominator;
};

// How the use-case managers, the use cases and the pipelines reach the chosen graph. "banked" selects the
// double-buffered query objects (video and raw selections) rather than the embedded one (stills only).
class IStreamConfigProvider
{
  public:
    virtual ~IStreamConfigProvider() = default;
    virtual SensorConfig *GetSensorConfig() = 0;
    virtual GcUtil *GetActiveSettings(bool banked) = 0;
    virtual GcUtil *GetActiveSettingsLocked(bool banked) = 0;
    virtual void CommitPendingSettings(bool banked) = 0;
};

// The parsed descriptor and settings trees; ReleaseGraphFiles destroys them, the caller frees the pair.
struct ParsedGraphFiles
{
    GQMZ::IGraphConfig *descriptor;
    GQMZ::IGraphConfig *settings;
};

struct GraphConfigData;

class GraphConfigManager : public IStreamConfigProvider, public GQMZ::IGcQueryProvider
{
  public:
    using KeyPath = GQMZ::GraphQuery::KeyPath;

    // The manager's 37 (text, id) pairs: the sensor attributes and output ports of the graph settings, with the
    // same ids on every run.
    static const std::map<std::string, GQMZ::ItemUID> &CustomKeys();

    // Inserts the custom keys into the process-wide key table; texts already there keep their ids. The transform
    // calls it under the graph-parse lock before it parses the graph files.
    static void AddCustomKeys();
    // The sensor-mode attribute names among them; registered once per parse, under the same mutex.
    static void RegisterSensorModeKeys()
    {
        AddCustomKeys();
    }

    // The parsed pair (allocated with new), or null when either file yields no tree; the settings file is not
    // read when the descriptor fails. The caller holds the graph-parse lock.
    static ParsedGraphFiles *ParseGraphFiles(const char *descriptorPath, const char *settingsPath);
    static void ReleaseGraphFiles(ParsedGraphFiles *pair);

    // The trees stay the pair's and must outlive the manager.
    GraphConfigManager(uint32_t instance, uint32_t doubleBuffering, ParsedGraphFiles *pair);
    // The same over the transform's parsed files, which it keeps and deletes after the manager.
    GraphConfigManager(uint32_t instance, uint32_t doubleBuffering, GraphConfigData *data);
    ~GraphConfigManager() override;
    GraphConfigManager(const GraphConfigManager &) = delete;
    GraphConfigManager &operator=(const GraphConfigManager &) = delete;

    SensorConfig *GetSensorConfig() override;
    GcUtil *GetActiveSettings(bool banked) override;
    GcUtil *GetActiveSettingsLocked(bool banked) override;
    GQMZ::IGcQueries *GetActiveQueriesLocked(bool banked) override
    {
        return GetActiveSettingsLocked(banked);
    }
    void CommitPendingSettings(bool banked) override;

    // 0 when an entry was selected, its graph built and the query object set up; -2 when nothing matches; -32
    // for a request a port pool cannot serve; 2 when the graph or the query object cannot be made.
    int32_t SelectSettings(const std::vector<const StreamDescriptor *> &streams, uint32_t powerFactor,
                           uint32_t frameRate, bool dvs, bool burst, bool tnr7usWanted, bool stillTnr7us,
                           bool stillWithoutTnr);
    int32_t HasDvsSettings();
    int32_t GetSettingsKey();
    // The sensor mode the next selections must run on (the still's beside a running video); an empty name asks
    // for none. Among several entries on it the frame rate picks as for any selection.
    void RequireSensorMode(const std::string &modeId)
    {
        m_requiredMode = modeId;
    }
    // The "mode_id" of the selected entry's sensor; empty without one.
    std::string SelectedSensorMode() const;
    // A new graph of the selected entry, owned by the caller; null without a selection.
    GQMZ::IGraphConfig *CreateSelectedGraph();

    // Fills the record from the query object's source: 0, or 2 when the graph lacks a part (record untouched).
    static int32_t FillSensorConfig(GcUtil *gc, SensorConfig *config);
    static int32_t ReadSensorSource(GcUtil *gc, GQMZ::IGraphConfig *sensor, SensorConfig *values);
    static int32_t ReadTpgSource(GcUtil *gc, GQMZ::IGraphConfig *tpg, SensorConfig *values);

    // What the last selection asked and chose, for tests and the host.
    const GQMZ::GraphQuery::Query &GetSettingsQuery() const
    {
        return m_query;
    }
    const std::map<const StreamDescriptor *, uint32_t> &GetStreamPorts() const
    {
        return m_streamPorts;
    }
    GQMZ::IGraphConfig *GetSelectedSettings() const
    {
        return m_selected;
    }
    const std::vector<GQMZ::IGraphConfig *> &GetMatchingSettings() const
    {
        return m_matching;
    }
    uint32_t GetBankIndex() const
    {
        return m_bankIndex;
    }
    GraphConfigData *GetGraphConfigData() const
    {
        return m_pData;
    }
    uint32_t IsSdvPipeline() const
    {
        return m_doubleBuffering;
    }

  private:
    enum Pool
    {
        POOL_VIDEO,
        POOL_STILL,
        POOL_RAW,
        POOL_INFRARED,
        POOL_COUNT
    };
    void PreparePortPools(bool burst, bool stillTnr7us, bool stillWithoutTnr);
    int32_t PickSettings(uint32_t powerFactor, uint32_t frameRate, const std::string &flow);
    bool UsesEmbedded(bool banked) const
    {
        return m_doubleBuffering == 0 && !banked;
    }

    uint32_t m_instance;
    GQMZ::GraphQuery m_graphQuery;
    GQMZ::GraphQuery::Query m_query;
    std::vector<GQMZ::IGraphConfig *> m_matching;
    GQMZ::IGraphConfig *m_selected = nullptr;
    std::vector<uint32_t> m_pools[POOL_COUNT];
    std::vector<std::pair<KeyPath, KeyPath>> m_poolPaths[POOL_COUNT];
    GcUtil m_embedded;
    GcUtil *m_banks[2] = {nullptr, nullptr};
    uint32_t m_bankIndex = 0;
    uint8_t m_pending = 0;
    CRITICAL_SECTION m_commitLock;
    CRITICAL_SECTION m_bankLock;
    // Orders the graph build, the commit's flip and the unlocked reader, so that a commit never flips the bank
    // that a selection is rebuilding and no reader sees an object half rebuilt.
    CRITICAL_SECTION m_selectionLock;
    std::map<const StreamDescriptor *, uint32_t> m_streamPorts;
    SensorConfig m_sensorConfig{};
    uint32_t m_doubleBuffering;
    int32_t m_settingsKey = 0;
    GraphConfigData *m_pData = nullptr;
    std::string m_requiredMode;
};
