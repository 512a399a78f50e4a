// The rud utils: turn one graph-configuration tree into the run-kernel arrays the ISP layers read (one per stream,
// one per program group) with each kernel's resolution info and resolution history, and answer the graph's sensor
// questions (source history, conversion gain, CMC tag, MBR limits, program-group stream info). Graphs of imaging
// unit generation 6 and later, and graphs with klinks, are handed to the graph-analysis utility.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_graphutil.h"
#include "graph/gqmz_isputils.h"
#include "graph/gqmz_rundesc.h"

namespace GQMZ
{

class VyrRudUtils
{
  public:
    // What a kernel node says about itself.
    struct KernelValues
    {
        uint32_t palUuid = 0;
        int32_t id = 0;
        int32_t metadata[4] = {};
        int32_t enabled = 1;
        int32_t rcb = 0;
        int32_t branchPoint = 0;
        int32_t sinkPort = -1;
        int32_t restorePoint = -1;
    };
    // What the resolution walk keeps of each kernel slot of a stream.
    struct KernelInfo
    {
        int32_t rcb = 0;
        int32_t branchPoint = 0;
        int32_t sinkPortId = -1;
        int32_t restorePoint = -1;
        IGraphConfig *sinkPort = nullptr;
        IGraphConfig *source = nullptr;
    };
    // A resolution history carried from a kernel's sink port to the program group that reads from that port.
    using PortHistoryMap = std::map<IGraphConfig *, ka_isp_vyr_resolution_info>;
    // Stream id to the {RBM text, pg_id} of each of its program groups.
    using PgStreamInfo = std::map<int32_t, std::vector<std::pair<std::string, int32_t>>>;
    static constexpr uint32_t kMbrRows = 7;
    static constexpr uint32_t kMbrColumns = 8;
    using MbrLimits = float[kMbrRows][kMbrColumns];

    // Set: program groups are grouped by stream_id; clear: by exec_ctx_id.
    explicit VyrRudUtils(bool useStreamId = true);
    ~VyrRudUtils();
    VyrRudUtils(const VyrRudUtils &) = delete;
    VyrRudUtils &operator=(const VyrRudUtils &) = delete;

    // Builds the lists of the handle's graph, releasing those of an earlier graph: 0 or a negative code.
    int32_t init(IGraphConfig *handle);
    // The stream's list (the sub-graph's while the analysis is active); kernel_count stays 0 for an unknown id.
    int32_t getRunKernelsForStream(int32_t id, ka_isp_vyr_kernel_list &list);
    // The program group's own copy of its kernels, filled once per graph.
    int32_t getRunKernelsForPg(IGraphConfig *programGroup, ka_isp_vyr_kernel_list &list);
    // Distinct stream ids in first-seen order, from the sinks or from the program groups (compute blocks from
    // generation 7).
    int32_t getStreamIds(std::vector<int32_t> &ids, bool fromSinks);
    // Re-reads the generation; true for 6 and later.
    bool updateIspVersion();
    int32_t getIspVersion() const
    {
        return mIspVersion;
    }
    void getInputHistory(ka_isp_vyr_resolution_info &history);
    // Overwrites the first two metadata values of the stream's first descriptor with the uuid and of its copies in
    // the program-group arrays: true when one matched.
    bool setKernelMetadata(int32_t streamId, uint32_t kernelUuid, int32_t first, int32_t second);
    void freeKernelArrays();
    // Forgets the graph (before it is destroyed): no lists until the next init.
    void release();

    // ---- kernel and history readers, shared with the graph analysis ----

    // -32 for a null kernel; more than four metadata items keep the first four (the rest is logged).
    // Without the placing values (id, branch point, sink port, restore point), which an imaging-graph kernel does
    // not need, only pal_uuid is mandatory and those keep their defaults.
    static int32_t readKernelValues(IGraphConfig *kernel, KernelValues &values, bool placing = true);
    // The kernel's input and output children: -32 when either is missing or unreadable.
    static int32_t readKernelResolutionInfo(IGraphConfig *kernel, ka_isp_vyr_resolution_info &info);
    // One record per output of a kernel with several outputs, under the output's name ("" for a single output).
    static int32_t readKernelResolutionInfos(IGraphConfig *kernel,
                                             std::map<std::string, ka_isp_vyr_resolution_info> &infos);
    static void readKernelBpp(IGraphConfig *kernel, ka_isp_vyr_bpp_info &bpp);
    static bool hasKernelResolutionSettings(IGraphConfig *kernel);
    // The history at the program group's input: the port history of its input's peer when there is one.
    static int32_t getPgInputHistory(IGraphConfig *programGroup, ka_isp_vyr_resolution_info &current,
                                     const PortHistoryMap &portHistory);
    // The first history of a stream that starts at the source: sensor, test-pattern generator or buffer source.
    static int32_t getSourceResolutionHistory(ka_isp_vyr_resolution_info &history, IGraphConfig *source);
    // Adds each crop scaled by multiplier / divisor (in 1/16 steps, rounded down) to the sums; left and right take
    // the horizontal multiplier, top and bottom the vertical one.
    static void addScaledCrops(ka_isp_vyr_crop &sums, const ka_isp_vyr_crop &crops, int64_t horizontal,
                               int64_t vertical, int64_t divisor);
    // The CSI back end behind a source port: its formatter input as input, its output size as output.
    static int32_t getCsiBeResolution(IGraphConfig *sourcePort, ka_isp_vyr_resolution_info &geometry);

    // ---- sensor queries ----

    int32_t getConversionGain(float &gain, std::string &dolMode);
    int32_t getCmcTag(std::string &tag);
    int32_t getMbrLimits(int32_t streamId, MbrLimits *limits);
    int32_t getPgStreamInfo(PgStreamInfo &info);
    // The stream id of the node feeding the stream's program groups, with the port it feeds from; -1 on failure.
    int32_t getUpstreamContext(int32_t streamId, IGraphConfig **port);
    // Finds the kernel's sink port among the group's ports; a disabled one puts the slot on the disabled list.
    static int32_t checkKernelSinkPort(KernelInfo &info, IGraphConfig *programGroup, std::vector<uint32_t> &disabled,
                                       uint32_t slot);

    // ---- logs ----

    // "(iw: .. ih: .. (l: .., t: .., r: .., b: ..),ow: .. oh: .. (l: .., ...))", at most 255 characters.
    static std::string resInfoToString(const ka_isp_vyr_resolution_info *info);
    // Logs every entry at the error-and-dump level, entries separated by a line of dashes.
    static void dumpRunKernels(const ka_isp_vyr_run_kernels *kernels, uint32_t count);
    static void dumpRunKernel(const ka_isp_vyr_run_kernels *kernel);
    // "BYPASS", "ENABLED", "DISABLED" or "NOT SUPPORTED".
    static const char *kernelStateName(int32_t enable);
    void dumpKernelsForExecCtx(int32_t id);
    static void dumpPortResHistoryMap(const PortHistoryMap &portHistory);
    static void dumpPortResHistory(const ka_isp_vyr_resolution_info &history, const std::string &name);

  private:
    struct KernelArray
    {
        std::unique_ptr<ka_isp_vyr_run_kernels[]> kernels;
        uint32_t count = 0;
    };
    // One pair per stream index: {history records, info records}, one of each per kernel slot.
    using RecordVectors = std::pair<std::vector<std::unique_ptr<ka_isp_vyr_resolution_info>>,
                                    std::vector<std::unique_ptr<ka_isp_vyr_resolution_info>>>;
    // Stream id to the sink-first list of {stream id, port} up the chain of streams feeding it.
    using StreamChains = std::map<int32_t, std::vector<std::pair<int32_t, IGraphConfig *>>>;

    int32_t generateKernelLists();
    int32_t buildStreamChains(StreamChains &chains);
    int32_t allocateStreamKernelArrays();
    int32_t populateKernelArray(int32_t id, KernelArray &array, int32_t index, PortHistoryMap &portHistory);
    // Copies the stream descriptors into each group's own array, by kernel id.
    void fillPgKernelArrays();
    int32_t groupIdOf(IGraphConfig *programGroup, int32_t &id) const;
    // The root's sensor, else its buffer_src0: -16 (logged) without a root or without either.
    int32_t sourceNode(IGraphConfig *&source) const;

    std::map<int32_t, int32_t> mExecCtxIndex;
    std::vector<RecordVectors> mRecords;
    std::map<IGraphConfig *, KernelArray> mPgKernels;
    std::map<int32_t, KernelArray> mStreamKernels;
    ka_isp_vyr_resolution_info mInputHistory{};
    IGraphConfig *mRoot = nullptr;
    bool mUseStreamId;
    GraphUtil mGraphUtil;
    int32_t mIspVersion = 0;
    std::shared_ptr<IspUtils> mIspUtils;
};

} // namespace GQMZ
