// The graph's answers the ISP updates need per pipe type: the stream id, the output format, the stream's run
// kernels, a program group's kernels and the tuning mode; and the still roads' stream id from the still kind.
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3AInternal.h"

#include <algorithm>
#include <initializer_list>
#include <iterator>

namespace
{
// Answers the ISP updates' questions about one pipe type in steps: pick the graph's active node,
// map the pipe type to a named stream, then ask the node by that stream's id for kernels, a
// program group or the tuning mode. Lists come back in a ring of slots the controller owns, while
// the entries they point at stay the graph's, so an edit through a list reaches the graph. A
// missing node ends in null, 0 or an empty name, which callers must test. DeriveSensorModeInfo
// stands apart: it fills one mode's row of stream words from a configuration block.
constexpr DWORD kSettingEnableDualStillPipeline = 107;
// Low half of the key written to the trace: group 185 is 0xB9, so its key reads 0xB94730, the form
// in which pipeline requests name it.
constexpr UINT32 kPgKeyLow = 0x4730;

// These tables hold bare group numbers, the upper 16 bits of a request's id. Their order has no
// effect, since getPgId goes by the graph's order.
const UINT32 kPgVideoStill[] = {185, 198, 199, 166, 137, 156, 174, 194, 187};
const UINT32 kPgKind1[] = {116, 122, 148, 1004, 140, 182, 183, 136, 150, 143, 144, 168};
const UINT32 kPgKind2[] = {118, 114, 129, 132, 172, 1008, 128, 133, 173, 162, 169, 151, 189, 196, 193, 197};
const UINT32 kPgKind4[] = {100};
const UINT32 kPgKind6[] = {102, 103};
const UINT32 kPgKind7[] = {101};

template <size_t N> bool In(const UINT32 (&numbers)[N], UINT32 n)
{
    return std::find(std::begin(numbers), std::end(numbers), n) != std::end(numbers);
}

// A kind without a table, such as 5, matches no number, so a search for it ends as "no group".
bool BelongsToKind(UINT32 kind, UINT32 number)
{
    switch (kind)
    {
    // Kinds 0 and 3 share one table, so a search by kind alone finds the same group for both.
    case 0:
    case 3:
        return In(kPgVideoStill, number);
    case 1:
        return In(kPgKind1, number);
    case 2:
        return In(kPgKind2, number);
    case 4:
        return In(kPgKind4, number);
    case 6:
        return In(kPgKind6, number);
    case 7:
        return In(kPgKind7, number);
    default:
        return false;
    }
}

GQMZ::IGcQueries *StreamNode(GQMZ::IGcQueryProvider *graph, bool banked)
{
    return graph != nullptr ? graph->GetActiveQueriesLocked(banked) : nullptr;
}
} // namespace

// The id starts at 0, so a null node, an unknown pipe type or a lookup that leaves it untouched
// gives 0. Callers get no separate sign of failure.
UINT32 CAdvCI3ABase::GetStreamIdByPipeType(GQMZ::IGcQueries *node, UINT32 pipeType)
{
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::GetStreamIdByPipeType: pipe type %u", pipeType);
    int32_t id = 0;
    if (node == nullptr)
        return 0;
    switch (pipeType)
    {
    case 0:
        node->GetStreamIdByPipeType("video", id);
        break;
    case 1:
        // Without the dual still pipeline a burst stream, when the graph has a valid one, serves the stills.
        if (ctrl3a::ReadOr(kSettingEnableDualStillPipeline, 1) != 0 || node->GetStreamIdByPipeType("burst", id) != 0)
        {
            // The burst lookup that failed may have written to the id, so it is cleared before the
            // still stream is asked for.
            id = 0;
            node->GetStreamIdByPipeType("still", id);
        }
        break;
    case 2:
        node->GetStreamIdByPipeType("burst", id);
        break;
    case 3:
        node->GetStreamIdByPipeType("stilltnr", id);
        break;
    case 4:
        node->GetStreamIdByPipeType("stillnotnr", id);
        break;
    default:
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::GetStreamIdByPipeType: no pipe type %u", pipeType);
        break;
    }
    return static_cast<UINT32>(id);
}

// The pipe type only picks the node here; the format asked for is the "still" one whatever the
// type. Without a node the name stays empty.
std::string CAdvCI3ABase::GetOutputFormatName(GQMZ::IGcQueryProvider *graph, UINT32 pipeType)
{
    std::string name;
    if (GQMZ::IGcQueries *node = StreamNode(graph, UsesBankedGraph(pipeType)))
        node->GetOutputFormat("still", name);
    return name;
}

// The graph's three-field list as a run-kernel list of the controller's own; null without one. Its entries stay
// the graph's, which keeps them as long as its setup.
ka_isp_vyr_run_kernel_list *CAdvCI3ABase::GraphRunList(const ka_isp_vyr_kernel_list *graph)
{
    if (graph == nullptr)
        return nullptr;
    // The atomic counter hands concurrent callers different slots. After kGraphListSlots further
    // calls the slot is written again, so a caller that needs the list for longer must copy it, as
    // UpdateISPConfigPipeline does.
    ka_isp_vyr_run_kernel_list *own = &m_graphLists[m_graphListNext.fetch_add(1) % kGraphListSlots];
    *own = {graph->kernel_count, graph->run_kernels, graph->tuning_mode, nullptr};
    return own;
}

// The list's tuning_bank takes the graph's tuning mode; callers that run the list set it again
// from their own choice.
ka_isp_vyr_run_kernel_list *CAdvCI3ABase::GetGraphKernelList(GQMZ::IGcQueryProvider *graph, UINT32 pipeType)
{
    GQMZ::IGcQueries *node = StreamNode(graph, UsesBankedGraph(pipeType));
    if (node == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::GetGraphKernelList: no stream node (pipe type %u)", pipeType);
        return nullptr;
    }
    const INT32 streamId = static_cast<INT32>(GetStreamIdByPipeType(node, pipeType));
    return GraphRunList(node->GetPgKernels(streamId));
}

// Returns the first of the stream's groups, in the graph's order, that belongs to the kind. 0
// stands for "none", and `ids` is left holding the stream's whole answer.
UINT32 CAdvCI3ABase::getPgId(GQMZ::IGcQueries *node, UINT32 kind, INT32 streamId, std::vector<uint32_t> &ids)
{
    ids.clear();
    if (node == nullptr)
        return 0;
    node->GetPgId(streamId, ids);
    for (uint32_t number : ids)
        if (BelongsToKind(kind, number))
            return number;
    return 0;
}

// Two ways to name a group: a full id, whose upper 16 bits are the number (0x944730 gives 0x94,
// group 148), or id 0, which searches the stream by kind. With a full id the kind is not looked
// at.
ka_isp_vyr_run_kernel_list *CAdvCI3ABase::GetProgramGroupForSinglePGById(GQMZ::IGcQueryProvider *graph, UINT32 pipeType,
                                                                         UINT32 kind, UINT32 id)
{
    GQMZ::IGcQueries *node = StreamNode(graph, UsesBankedGraph(pipeType));
    if (node == nullptr)
        return nullptr;
    const INT32 streamId = static_cast<INT32>(GetStreamIdByPipeType(node, pipeType));
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::GetProgramGroupForSinglePGById: stream %d id 0x%x", streamId, id);
    UINT32 number = id >> 16;
    if (id == 0)
    {
        std::vector<uint32_t> ids;
        number = getPgId(node, kind, streamId, ids);
        if (number == 0)
        {
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3ABase::GetProgramGroupForSinglePGById: no group of kind %u", kind);
            return nullptr;
        }
    }
    // A number the stream lacks comes back as null and GraphRunList passes that on.
    const ka_isp_vyr_kernel_list *group = node->GetProgramGroupById(number, streamId);
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::GetProgramGroupForSinglePGById: group %u (key 0x%x) %p", number,
              number * 65536 + kPgKeyLow, static_cast<const void *>(group));
    return GraphRunList(group);
}

UINT32 CAdvCI3ABase::GetTuningMode(GQMZ::IGcQueryProvider *graph, UINT32 pipeType)
{
    GQMZ::IGcQueries *node = StreamNode(graph, UsesBankedGraph(pipeType));
    if (node == nullptr)
        return 0;
    const INT32 streamId = static_cast<INT32>(GetStreamIdByPipeType(node, pipeType));
    const UINT32 mode = static_cast<UINT32>(node->GetTuningMode(streamId));
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::GetTuningMode: %u (stream %d, pipe type %u)", mode, streamId,
              pipeType);
    return mode;
}

// Gives a still's kernels the stream id of the current still kind. Indices 0 and 3, or the dual
// still pipeline switched off, leave the ids alone. RunGroupUpdate puts the earlier id back after
// its run.
void CAdvCI3ABase::UpdateStreamId(GQMZ::IGcQueryProvider *graph, UINT32 index, ka_isp_vyr_input_params *input)
{
    CTraceScope scope("CAdvCI3ABase::UpdateStreamId");
    if ((index != 1 && index != 2 && index != 4) || ctrl3a::ReadOr(kSettingEnableDualStillPipeline, 1) == 0 ||
        graph == nullptr || input == nullptr)
        return;
    GQMZ::IGcQueries *node = graph->GetActiveQueriesLocked(false);
    if (node == nullptr)
        return;
    // Indexed by m_stillKind, not by the configuration index; kinds 1 and 2 both read the burst
    // stream.
    static const char *const kNames[5] = {"still", "burst", "burst", "stilltnr", "stillnotnr"};
    DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateStreamId: still kind %u", m_stillKind);
    int32_t id = 0;
    if (m_stillKind < 5)
        node->GetStreamIdByPipeType(kNames[m_stillKind], id);
    else
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::UpdateStreamId: no stream for still kind %u", m_stillKind);
    SetStreamId(index, input, id);
}

// `sub` must reach at least 58 words (the last read is d[3], word 57) and the mode's row at least
// 168. Words 86 to 95 of the row are read below but not written here, so they must be filled
// before the call.
void CAdvCI3ABase::DeriveSensorModeInfo(INT32 mode, const UINT32 *sub)
{
    if (mode < 0 || mode >= static_cast<INT32>(kStreamInfoModes) || sub == nullptr)
        return;
    UINT32 *w = m_streamInfo[mode];
    const UINT32 q0 = sub[6], q1 = sub[7];
    const UINT32 *p = sub + 32, *a = sub + 38, *d = sub + 54;
    auto put = [w](UINT32 at, std::initializer_list<UINT32> values) {
        for (UINT32 v : values)
            w[at++] = v;
    };
    // Twenty-four values for words 24 to 47. The p words go in as 0, 2, 1, 3, an order the blocks
    // at 120 and 132 repeat.
    put(24, {q0, q1, p[0], p[2], p[1], p[3], a[0], a[1], 0, 0, 0, 0, a[0], a[1], 0, 0, 0, 0, a[2], a[3], 0, 0, 0, 0});
    // Sums wrap at 32 bits like the words they add.
    put(48, {d[0] + a[4] + a[5], d[1] + a[7] + a[6], a[4], a[6], a[5], a[7], 0, 0, 0, 0, 0, 0});
    // Same layout as the block at 48, for the second size: d[2] = 1920 with a[8] = a[9] = 8 puts
    // 1936 in word 60.
    put(60, {d[2] + a[8] + a[9], d[3] + a[11] + a[10], a[8], a[10], a[9], a[11], 0, 0, 0, 0, 0, 0});
    put(120, {q0, q1, p[0], p[2], p[1], p[3], a[0], a[1], 0, 0, 0, 0});
    put(132, {q0, q1, p[0], p[2], p[1], p[3], a[0], a[1], 0, 0, 0, 0});
    // For modes 0 and 1 this is the one difference between the blocks at 120 and 132: the a[0],
    // a[1] pair gives way to a[2], a[3].
    if (mode <= 1)
    {
        w[138] = a[2];
        w[139] = a[3];
    }
    put(144, {d[2] + a[8] + a[9], d[3] + a[11] + a[10], a[8], a[10], a[9], a[11], d[2], d[3], 0, 0, 0, 0});
    // Words 156 to 163 start as a copy of 132 to 139, then four of them are raised and the last
    // two replaced. With p[0] = 16 and word 86 = 4, word 158 ends as 20.
    for (UINT32 i = 0; i < 8; ++i)
        w[156 + i] = w[132 + i];
    w[158] += w[86];
    w[159] += w[87];
    w[160] += w[88];
    w[161] += w[89];
    w[162] = w[90];
    w[163] = w[91];
    // Words 140 to 143 were set to 0 by the block at 132, so these four come out equal to words 92
    // to 95.
    for (UINT32 i = 0; i < 4; ++i)
        w[164 + i] = w[140 + i] + w[92 + i];
}
