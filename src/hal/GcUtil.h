// The graph-configuration query object: set up once per chosen graph with the streams the application asked for,
// it answers the run-kernel lists, program groups, stream ids, tuning modes, output formats, peer ports, stage
// outputs and terminal infos that the graph-configuration manager, the use cases and the 3A side ask about.
// Failures are traced as events; codes are 0, small positive values and the graph configuration's negative codes.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <platform/sync.h>

#include "graph/gqmz_gcqueries.h"
#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_rudutils.h"
#include "graph/gqmz_rundesc.h"
#include "hal/HalStageProperty.h"
#include "hal/StreamDescriptor.h"

// One connection as the pipe builder makes it: the producer's and the consumer's {program-group uid, terminal
// uid}.
struct TerminalPair
{
    uint32_t producerPgUid;
    uint32_t producerPortUid;
    uint32_t reserved0;
    uint32_t consumerPgUid;
    uint32_t consumerPortUid;
    uint32_t reserved1;
    // 1 when the pair was filled.
    uint32_t valid;
};

// One pixel-data port of a stream's program groups.
struct TerminalInfo
{
    uint32_t enabled;
    uint32_t uid;
    uint32_t width;
    uint32_t height;
    uint32_t fourcc;
    uint32_t bpl;
    uint32_t bpp;
    TerminalPair connection;
    // The port's peer lies in another execution context or stream, or is hardware or a source.
    bool crossesBoundary;
};

class GcUtil : public GQMZ::IGcQueries
{
  public:
    // Source kinds.
    enum : uint32_t
    {
        GC_SOURCE_NONE = 0,
        GC_SOURCE_SENSOR = 1,
        GC_SOURCE_TPG = 2,
    };
    // A requested stream and the key of the sink that serves it.
    using StreamMap = std::map<const StreamDescriptor *, uint32_t>;
    struct SinkInfo
    {
        uint32_t sinkKey;
        int32_t streamId;
        uint32_t pgUid;
        uint32_t portUid;
        GQMZ::IGraphConfig *peer;
    };

    GcUtil();
    virtual ~GcUtil();
    GcUtil(const GcUtil &) = delete;
    GcUtil &operator=(const GcUtil &) = delete;

    // Takes ownership of the graph (also when the setup fails): 0, 2 for a graph the streams cannot be served
    // from, or the failing step's code.
    int32_t Setup(void *context, GQMZ::IGraphConfig *graph, const StreamMap &streams);
    // Forgets the setup and destroys the graph; lists handed out before are empty afterwards.
    void Reset();
    void SetOwnerValue(uint32_t value)
    {
        m_ownerValue = value;
    }
    uint32_t GetOwnerValue() const
    {
        return m_ownerValue;
    }
    void *GetContext() const
    {
        return m_context;
    }
    GQMZ::IGraphConfig *GetGraphHandle() const
    {
        return m_graph;
    }
    uint32_t GetSourceKind() const
    {
        return m_sourceKind;
    }
    const std::string &GetSourcePortPath() const
    {
        return m_sourcePortPath;
    }
    const std::vector<SinkInfo> &GetSinkInfos() const
    {
        return m_sinkInfos;
    }
    const std::map<std::string, int32_t> &GetPortStreams() const
    {
        return m_portStreams;
    }
    GQMZ::VyrRudUtils &GetRudUtils()
    {
        return m_rudUtils;
    }

    // ---- kernel lists ----

    // The stream's run kernels. A list handed out stays as it is until the next setup or reset, however many
    // requests follow; a stream or group without kernels gets a shared empty list.
    const ka_isp_vyr_kernel_list *GetPgKernels(int32_t streamId) override;
    const ka_isp_vyr_kernel_list *GetProgramGroupById(uint32_t pgId, int32_t streamId) override;
    // Requests answered so far, across setups.
    uint32_t GetRequestCount();
    ka_isp_vyr_resolution_info *FindRunKernel(int32_t streamId, uint32_t kernelUuid);
    // Overwrites the first two metadata values of the stream's kernel; true when it was found.
    bool FindRunKernelIndex(int32_t streamId, uint32_t kernelUuid, int32_t value0, int32_t value1);
    // The metadata of the last matching kernel; true whenever the stream has a list.
    bool GetKernelMetadata(int32_t streamId, uint32_t kernelUuid, int32_t metadata[4]);
    bool HasKernel(int32_t streamId, uint32_t kernelUuid);
    bool HasStream(int32_t streamId);
    void GetPgId(int32_t streamId, std::vector<uint32_t> &pgIds) override;
    int32_t GetTuningMode(int32_t streamId) override;

    // ---- sinks ----

    // Sinks whose name contains the pattern and is one character longer (every sink for an empty pattern): 0,
    // or 2 when the graph has no sink.
    int32_t GetSinksByName(const std::string &pattern, std::vector<GQMZ::IGraphConfig *> &sinks);
    int32_t GetStreamIdByPipeType(const std::string &pattern, int32_t &streamId) override;
    int32_t GetOutputFormat(const std::string &pattern, std::string &formatName) override;
    int32_t GetPeerPortUid(const std::string &portPath, uint32_t &uid);
    // The FourCC text of the stream requested for the sink; empty when there is none.
    std::string GetSinkFormat(GQMZ::IGraphConfig *sink);
    bool IsStreamKind2Sink(GQMZ::IGraphConfig *sink);
    int32_t CheckPortName(GQMZ::IGraphConfig *node);

    // ---- terminals, stage properties, stage outputs ----

    int32_t GetPgTerminalInfos(const std::string &pattern, int32_t &streamId, std::vector<TerminalInfo> &infos);
    int32_t GetTerminalPair(GQMZ::IGraphConfig *port, TerminalPair &pair, GQMZ::IGraphConfig **peer);
    int32_t GetPgCipfInfos(std::vector<HalStageProperty> &records, int32_t streamId);
    void GetStageOutputInfo(const std::string &pgName, int32_t direction, std::string &peerName);
    // Gives every requested sink's port the graph format of its stream: 0, -2, or -64 for a FourCC without one.
    int32_t SetSinkFormats();

  private:
    int32_t MapSinks(const StreamMap &streams);
    int32_t BuildSinkInfos();
    void BuildTuningModes();
    const StreamDescriptor *StreamOfSink(GQMZ::IGraphConfig *sink);
    struct ResultSlot
    {
        ka_isp_vyr_kernel_list list{};
        bool filled = false;
    };
    // The stable result slot of a request, filled on its first use in a setup.
    template <typename Key, typename Fill>
    const ka_isp_vyr_kernel_list *TakeSlot(std::map<Key, ResultSlot> &slots, const Key &key, Fill fill);

    CRITICAL_SECTION m_resultLock;
    void *m_context = nullptr;
    GQMZ::IGraphConfig *m_graph = nullptr;
    uint32_t m_ownerValue = 0;
    // Result slots by request; an entry lives as long as the object so that a list handed out is never freed.
    std::map<int32_t, ResultSlot> m_streamSlots;
    std::map<std::pair<uint32_t, int32_t>, ResultSlot> m_pgSlots;
    const ka_isp_vyr_kernel_list m_emptySlot{};
    uint32_t m_slotCounter = 0;
    GQMZ::VyrRudUtils m_rudUtils{true};
    uint32_t m_sourceKind = GC_SOURCE_NONE;
    std::string m_sourcePortPath;
    std::vector<SinkInfo> m_sinkInfos;
    std::map<GQMZ::IGraphConfig *, GQMZ::IGraphConfig *> m_sinkPorts;
    StreamMap m_requestedStreams;
    std::map<std::string, int32_t> m_portStreams;
    std::map<int32_t, int32_t> m_tuningModes;
};
