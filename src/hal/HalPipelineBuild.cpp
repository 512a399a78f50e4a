// Pipe construction, stage and terminal configuration, property identification and software terminals.
#include <cstdlib>
#include <cstring>

#include "cipf/cipb.h"
#include "cipf/cipf_buffer.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_property.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_buffer.h"
#include "cipr/ka_cipr_memory.h"
#include "common/Tracing.h"
#include "hal/HalPipeline.h"
#include "hal/PlatformInfo.h"
#include "pipe/pipe_controller.h"

namespace
{
constexpr uint32_t kPsysDeviceProperty = 0x43534343;
constexpr uint32_t kOpModeProperty = 0x50534F50;
constexpr uint32_t kKernelDisableProperty = 0x43534B44;
constexpr uint32_t kPriorityProperty = 0x50534350;
constexpr uint32_t kTimeoutProperty = 0x50534354;
constexpr uint32_t kRoutingProperty = 0x52424D30;
constexpr uint32_t kFragmentCountProperty = 0x43534643;
constexpr uint32_t kTerminalModeProperty = 0x43534E4B;
constexpr uint32_t kConnectionTypeProperty = 0x43534354;
constexpr uint32_t kStreamBufferSizeProperty = 0x43535342;
// High 16 bits of a parameter-set terminal's uid. The low 16 bits hold the upper half of its
// stage's uid, so the one for stage 0xB94730 is 0x505300B9.
constexpr uint32_t kParameterSetUidHigh = 0x5053;
constexpr uint32_t kPlexaSource = 0x644559;
constexpr uint32_t kPlexaSink = 0x64455A;

// Looks only at the low 16 bits: stages 0xB94730 and 0xBB4730 pass, while a terminal uid such as
// 0xB9473A does not.
bool IsProgramGroup(uint32_t uid)
{
    return (uid & 0xFFFF) == 0x4730;
}

// The low byte is masked off because Build adds a running number to these bases. One base
// therefore covers 256 uids, and the test relies on the low byte of both constants being zero.
bool IsGenerated(uint32_t uid)
{
    return (uid & 0xFFFFFF00) == HAL_GENERATED_SOURCE || (uid & 0xFFFFFF00) == HAL_GENERATED_SINK;
}

bool IsIsaTrio(uint32_t uid)
{
    return uid == 0xB94730 || uid == 0xC64730 || uid == 0xC74730;
}

// Takes the value up to a multiple; false when that no longer fits in 32 bits (a size from the request or the
// graph near the limit would otherwise wrap to a small one).
bool RoundUp(uint32_t value, uint32_t multiple, uint32_t *rounded)
{
    // The sum is formed in 64 bits so that it cannot wrap. For example, 4097 to a multiple of 512
    // is 4608 / 512 = 9, giving 4608, and a value of 0 stays 0. The multiple must not be zero, and
    // on failure *rounded is left as it was.
    const uint64_t result = (uint64_t{value} + multiple - 1) / multiple * multiple;
    if (result > UINT32_MAX)
        return false;
    *rounded = static_cast<uint32_t>(result);
    return true;
}

// A uid as the four characters it is written with, the most significant byte first; a byte that does not print
// shows as '.'.
struct UidText
{
    char text[5];
};
UidText UidCharacters(uint32_t uid)
{
    // Zeroing all five bytes supplies the terminator, since the loop writes only the first four.
    UidText out{};
    for (int i = 0; i < 4; ++i)
    {
        // The shifts are 24, 16, 8 and 0. For 0xB94730 the bytes are 00, B9, 47 and 30, which come
        // out as "..G0".
        const auto c = static_cast<unsigned char>(uid >> (24 - 8 * i));
        out.text[i] = c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '.';
    }
    return out;
}

} // namespace

// The device setting can only switch this on: at revision 13 or 14 the answer is true even when
// the setting is zero.
bool zeb6_HalPipeline::IsHighPerformancePipe() const
{
    const uint32_t revision = GetPlatformInfo().revision;
    return ReadDeviceSetting(DEVICE_SETTING_ENABLE_HP_PIPE) != 0 || revision == 13 || revision == 14;
}

// Runs in a fixed order: connect the stages, mark the disabled terminals, start the controllers,
// then allocate the PAL buffer. The later steps look terminals up in the pipe, so they need the
// connections in place. After the pipe has been created, a failure returns false with the partial
// pipe still in m_pipe, while the PAL buffer is released.
bool zeb6_HalPipeline::Build(const StreamRequest *request)
{
    if (request == nullptr)
        return false;
    // The configuration methods read m_request and not the caller's structure, so it has to be
    // filled before anything else runs.
    m_request = *request;
    m_deadlineDriven = (ReadDeviceSetting(DEVICE_SETTING_ENABLE_DEADLINE_DRIVEN) & HAL_DEADLINE_BIT) != 0;
    // The builder is made once and kept for later calls, unlike the pipe, which is replaced each
    // time.
    if (m_builder == nullptr)
        m_builder = ka_cipb_create();
    if (m_builder == nullptr)
        return false;
    if (m_pipe != nullptr)
        ka_cipf_pipe_destroy(m_pipe);
    m_pipe = ka_cipf_pipe_create();
    if (m_pipe == nullptr || m_request.psysDevice == 0)
        return false;
    // The stage backends open the pipe's PSYS context with the device this reference names; the pipe keeps the
    // property it is given.
    ka_cipf_property *device = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_REFERENCE);
    // Ownership passes to the pipe only when the last call succeeds. The property is therefore
    // destroyed on the failure path alone, unlike the stage and terminal properties below, which
    // are destroyed in both cases.
    if (device == nullptr ||
        ka_cipf_property_set_value_reference(device, reinterpret_cast<void *>(m_request.psysDevice)) != 0 ||
        ka_cipf_pipe_add_property(m_pipe, kPsysDeviceProperty, device) != 0)
    {
        ka_cipf_property_destroy(device);
        return false;
    }
    bool error = false;
    uint32_t sources = 0;
    uint32_t sinks = 0;
    const uint32_t flags = m_request.useCaseFlags;
    for (const HalConnection &record : m_connections)
    {
        // Works on a copy because generated uids are written into it. The stored list keeps its
        // zeros, so another Build numbers the generated ends from the start again.
        HalConnection c = record;
        // Evaluated before the source is rewritten below, so the later chained-observers test
        // still recognises the loop when both flags are set.
        const bool isaLoop = c.sourceTerminal == 0xB9473B && c.sinkTerminal == 0xB94734 && IsIsaTrio(c.sourceStage) &&
                             IsIsaTrio(c.sinkStage);
        // A connection without a source stage, or the loop in an RGB-IR use case, is fed by a
        // generated source whose stage and terminal share one uid. The first gets
        // HAL_GENERATED_SOURCE itself, the next that plus 1. RecordRole and ConfigureTerminalsGC
        // take exactly the unnumbered value as the raw input, so the order of m_connections
        // decides which terminal that is.
        if (c.sourceStage == 0 || ((flags & UCFLAG_RGBIR) != 0 && isaLoop))
            c.sourceStage = c.sourceTerminal = HAL_GENERATED_SOURCE + sources++;
        if ((flags & UCFLAG_CHAINED_OBSERVERS) != 0 && isaLoop)
            continue;
        if (c.sinkStage == 0)
            c.sinkStage = c.sinkTerminal = HAL_GENERATED_SINK + sinks++;
        // A stage can appear in several connections, so it is looked up before it is made. The
        // iteration index is set only on creation, which means the first connection to name a
        // stage decides it.
        ka_cipf_stage *source = ka_cipf_pipe_get_stage_by_uid(m_pipe, c.sourceStage);
        ka_cipf_stage *madeSource = nullptr;
        if (source == nullptr)
        {
            source = madeSource = ka_cipb_create_stage(m_builder, m_pipe, c.sourceStage);
            if (source != nullptr)
                ka_cipf_stage_set_iteration_index(source, c.sourceIteration);
        }
        ka_cipf_stage *sink = ka_cipf_pipe_get_stage_by_uid(m_pipe, c.sinkStage);
        ka_cipf_stage *madeSink = nullptr;
        // With no source there is nothing to connect to, so no sink is made and the null check
        // below reports the failure.
        if (sink == nullptr && source != nullptr)
        {
            sink = madeSink = ka_cipb_create_stage(m_builder, m_pipe, c.sinkStage);
            if (sink != nullptr)
                ka_cipf_stage_set_iteration_index(sink, c.sinkIteration);
        }
        ka_cipf_terminal *from =
            source != nullptr ? ka_cipf_stage_get_terminal_by_uid(source, c.sourceTerminal) : nullptr;
        ka_cipf_terminal *to = sink != nullptr ? ka_cipf_stage_get_terminal_by_uid(sink, c.sinkTerminal) : nullptr;
        if (from == nullptr || to == nullptr || ka_cipf_pipe_connect(m_pipe, source, from, sink, to, c.kind) != 0)
        {
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::Build: connection %#x:%#x -> %#x:%#x failed", c.sourceStage,
                      c.sourceTerminal, c.sinkStage, c.sinkTerminal);
            // Stages join the pipe only once connected: those made for this connection are still ours.
            if (madeSource != nullptr && !ka_cipf_pipe_contains_stage(m_pipe, madeSource))
                ka_cipf_stage_destroy(madeSource);
            if (madeSink != nullptr && !ka_cipf_pipe_contains_stage(m_pipe, madeSink))
                ka_cipf_stage_destroy(madeSink);
            error = true;
            break;
        }
    }
    // Each listed terminal gets a kernel mask of 0. The lookup goes through the pipe, so a uid
    // that no connection brought in fails the build.
    for (uint32_t uid : m_disabledTerminals)
    {
        if (error)
            break;
        ka_cipf_terminal *terminal = ka_cipf_pipe_get_terminal_by_uid(m_pipe, uid);
        ka_cipf_property *mask = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT64);
        if (terminal == nullptr || mask == nullptr || ka_cipf_property_set_uint64_value(mask, 0) != 0 ||
            ka_cipf_terminal_set_property_by_uid(terminal, kKernelDisableProperty, mask) != 0)
        {
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::Build: disabled terminal %#x", uid);
            error = true;
        }
        ka_cipf_property_destroy(mask);
    }
    // Both controllers are given the finished pipe. The short-circuit keeps m_plexa untouched when
    // the request has no burst, and also when m_zeb has already failed.
    if (!error && (m_zeb->init(m_pipe) != 0 || (m_request.burst != 0 && m_plexa->init(m_pipe) != 0)))
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::Build: controller init failed");
        error = true;
    }
    if (!error)
    {
        // A buffer from an earlier Build may still be held, so it goes before the pointer is
        // overwritten.
        DestroyPalBuffer();
        m_palBuffer = ka_cipf_buffer_create();
        if (m_palBuffer == nullptr || ka_cipf_buffer_allocate_payload(m_palBuffer, MAX_PSYS_PAL_SIZE) != 0)
            error = true;
        else
            m_palBuffer->payload_tag = HAL_PAL_TAG; // the payload comes zero-filled
    }
    // Covers a buffer whose payload could not be allocated, and also one left from an earlier
    // Build when this one failed before reaching the allocation.
    if (error)
        DestroyPalBuffer();
    return !error;
}

// The kind selects which argument counts: the three integer kinds use value, narrowed to their
// width, and other kinds use reference. The temporary property is destroyed whether or not the
// stage accepted it, so callers have nothing to release.
bool zeb6_HalPipeline::CreateStageProperty(ka_cipf_stage *stage, uint32_t uid, uint32_t kind, uint64_t value,
                                           void *reference)
{
    ka_cipf_property *property = ka_cipf_property_create_with_native_payload(kind);
    if (property == nullptr)
        return false;
    int32_t status = 0;
    switch (kind)
    {
    case KA_CIPF_PAYLOAD_INT32:
        // A negative number survives the trip through the unsigned parameter: -1 arrives as
        // 0xFFFFFFFF and the cast turns it back into -1.
        status = ka_cipf_property_set_int32_value(property, static_cast<int32_t>(value));
        break;
    case KA_CIPF_PAYLOAD_UINT32:
        status = ka_cipf_property_set_uint32_value(property, static_cast<uint32_t>(value));
        break;
    case KA_CIPF_PAYLOAD_UINT64:
        status = ka_cipf_property_set_uint64_value(property, value);
        break;
    default:
        status = ka_cipf_property_set_value_reference(property, reference);
        break;
    }
    if (status == 0)
        status = ka_cipf_stage_set_property_by_uid(stage, uid, property);
    ka_cipf_property_destroy(property);
    if (status != 0)
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline: stage %#x property %#x: %d", ka_cipf_stage_get_uid(stage), uid,
                  status);
    return status == 0;
}

// The terminal counterpart of CreateStageProperty, for 32-bit values only. It traces nothing, so
// the caller has to report a failure.
bool zeb6_HalPipeline::SetTerminalU32(ka_cipf_terminal *terminal, uint32_t uid, uint32_t value)
{
    ka_cipf_property *property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT32);
    const bool ok = property != nullptr && ka_cipf_property_set_uint32_value(property, value) == 0 &&
                    ka_cipf_terminal_set_property_by_uid(terminal, uid, property) == 0;
    ka_cipf_property_destroy(property);
    return ok;
}

// Walks the stages of the connected pipe and sets properties on program groups and on the Plexa
// stage. It has to run before ConfigureTerminalsGC, because fragmenting a stage clears compression
// flags that the terminal formats and roles depend on. It also uses up the payloads in
// m_stageProperties.
bool zeb6_HalPipeline::ConfigureStages()
{
    const PlatformInfo &platform = GetPlatformInfo();
    const int32_t timeout = HalStageTimeout(platform.executionKind);
    const uint32_t flags = m_request.useCaseFlags;
    const bool still = (flags & UCFLAG_STILL_MASK) != 0;
    const bool video = (flags & UCFLAG_VIDEO_MASK) != 0;
    const bool hp = IsHighPerformancePipe();
    for (uint32_t n = 0;; ++n)
    {
        ka_cipf_stage *stage = ka_cipf_pipe_enumerate_stages(m_pipe, n);
        if (stage == nullptr)
            break;
        const uint32_t uid = ka_cipf_stage_get_uid(stage);
        if (IsProgramGroup(uid))
        {
            const bool bayer = HalIsBayerGroupStage(uid);
            const bool bayerLike = bayer || (hp && IsIsaTrio(uid));
            if (!CreateStageProperty(stage, kOpModeProperty, KA_CIPF_PAYLOAD_UINT32, 5, nullptr))
                return false;
            // Chooses between two sets of driver settings: 1 for a still-only use case, 0 as soon
            // as video takes part.
            const uint32_t category = still && !video && bayerLike ? 1 : 0;
            if (ReadDeviceSetting(DEVICE_SETTING_ENABLE_GC) == 0 && bayer)
            {
                const uint8_t *block = reinterpret_cast<const uint8_t *>(&m_request.driverSettings);
                // Start of the settings block for this category and use case. A still-only RGB-IR
                // stream gives 156 + 1552 = 1708, so its first pair is read at 1708 + 868 = 2576.
                uint32_t base = category * 156 + ((flags & UCFLAG_RGBIR) != 0 ? 1552 : 0);
                static constexpr uint32_t kPairs[5] = {868, 884, 940, 948, 956};
                static constexpr uint64_t kBits[5] = {1, 2, 512, 256, 1024};
                uint64_t mask = 0;
                for (uint32_t p = 0; p < 5; ++p)
                {
                    uint32_t pair[2];
                    const uint32_t offset = base + kPairs[p];
                    // A pair that would run past the end of the settings is skipped, so its kernel
                    // keeps its bit clear in the mask.
                    if (offset + sizeof(pair) > sizeof(DriverStreamSettings))
                        continue;
                    std::memcpy(pair, block + offset, sizeof(pair));
                    // One zero word of the two is enough to turn the kernel off. The bits are
                    // distinct powers of two, so adding equals or-ing: zeros at offsets 868 and
                    // 940 give 1 + 512 = 513.
                    if (pair[0] == 0 || pair[1] == 0)
                    {
                        mask += kBits[p];
                        DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_HalPipeline: stage %#x kernel off %llu", uid,
                                  static_cast<unsigned long long>(kBits[p]));
                    }
                }
                // No property is written for an empty mask, so a stage with all its kernels on is
                // left alone.
                if (mask != 0 &&
                    !CreateStageProperty(stage, kKernelDisableProperty, KA_CIPF_PAYLOAD_UINT64, mask, nullptr))
                    return false;
            }
            uint32_t priority = m_request.stagePriority;
            // Still work on these groups is moved five steps from the requested priority, on
            // execution kind 1 only.
            if (bayerLike && still && platform.executionKind == 1)
                priority += 5;
            if (!CreateStageProperty(stage, kPriorityProperty, KA_CIPF_PAYLOAD_UINT32, priority, nullptr) ||
                !CreateStageProperty(stage, kTimeoutProperty, KA_CIPF_PAYLOAD_INT32, static_cast<uint32_t>(timeout),
                                     nullptr))
                return false;
            for (HalStageProperty &record : m_stageProperties)
            {
                // A null payload also marks a record that an earlier pass has already consumed.
                if (record.stageUid != uid || record.payload == nullptr || record.payloadSize == 0)
                    continue;
                ka_cipf_property *property = ka_cipf_property_create();
                int32_t status =
                    property == nullptr ? -4 : ka_cipf_property_allocate_payload(property, record.payloadSize);
                if (status == 0)
                    status = ka_cipf_property_write_payload(property, record.payload, record.payloadSize);
                // The record owns its payload until this point. It is released even if the copy
                // failed, and the pointer is cleared so that no later pass uses or frees it again.
                // The payload must therefore come from the matching ka_cipr allocator.
                ka_cipr_free(record.payload, __func__);
                record.payload = nullptr;
                if (status == 0)
                    status = ka_cipf_stage_set_property_by_uid(stage, kRoutingProperty, property);
                ka_cipf_property_destroy(property);
                if (status != 0)
                    return false;
                // With more than one fragment, compression is dropped whatever the device setting
                // says; the setting only decides whether the stage is told the count. A bayer
                // group clears all three flags, while a front group or 0xBB4730 clears just the
                // planar one.
                if (record.fragmentCount > 1)
                {
                    if (ReadDeviceSetting(DEVICE_SETTING_SET_FRAGMENT_TO_XOS) != 0 &&
                        !CreateStageProperty(stage, kFragmentCountProperty, KA_CIPF_PAYLOAD_UINT32,
                                             record.fragmentCount, nullptr))
                        return false;
                    if (bayer)
                        m_planarYuvCompression = m_tnrCompression = m_videoOutputCompression = false;
                    else if (HalIsFrontGroupStage(uid) || uid == 0xBB4730)
                        m_planarYuvCompression = false;
                }
            }
        }
        else if (uid == HAL_STAGE_PLEXA && m_request.plexa != nullptr)
        {
            // Kept in a member because the stage receives its address as a reference, which has to
            // stay valid after this method returns.
            m_plexaCallback = {[](void *) { DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_HalPipeline: Plexa callback"); }, this};
            // Finds what the sink is connected to. Only a remote terminal 0xC74734 turns repacking
            // off; with no sink or no remote the value stays 0 and a null reference is passed.
            ka_cipf_terminal *sink = ka_cipf_stage_get_terminal_by_uid(stage, kPlexaSink);
            ka_cipf_terminal *remote = sink != nullptr ? ka_cipf_terminal_get_remote(sink) : nullptr;
            // The white-balance erase and repack-skip switches are the references' values themselves: the stage
            // reads whether a reference is non-zero, not what it points at.
            const uintptr_t skipRepack = remote != nullptr && ka_cipf_terminal_get_uid(remote) == 0xC74734 ? 1 : 0;
            if (!CreateStageProperty(stage, 0x42494253, KA_CIPF_PAYLOAD_REFERENCE, 0, m_request.plexa) ||
                !CreateStageProperty(stage, 0x42494252, KA_CIPF_PAYLOAD_REFERENCE, 0, &m_plexaCallback) ||
                !CreateStageProperty(stage, 0x42494254, KA_CIPF_PAYLOAD_REFERENCE, 0, reinterpret_cast<void *>(1)) ||
                !CreateStageProperty(stage, 0x42494255, KA_CIPF_PAYLOAD_REFERENCE, 0,
                                     reinterpret_cast<void *>(skipRepack)))
                return false;
        }
    }
    return true;
}

// Notes which terminal fills each stream role, judging by its uid, the use case and the platform.
// ConfigureTerminalsGC calls it once per formatted terminal, so a later match replaces an earlier
// one, except for the first planar role. Returns true only if the still rule matched the third
// video output.
bool zeb6_HalPipeline::RecordRole(uint32_t uid, ka_cipf_terminal *terminal)
{
    const uint32_t flags = m_request.useCaseFlags;
    const bool video = (flags & UCFLAG_VIDEO_MASK) != 0;
    const bool still = (flags & UCFLAG_STILL_MASK) != 0;
    const bool hp = IsHighPerformancePipe();
    const bool rev13 = GetPlatformInfo().revision >= 13;
    ka_cipf_terminal *remote = ka_cipf_terminal_get_remote(terminal);
    if (remote != nullptr && ka_cipf_terminal_get_uid(remote) == HAL_GENERATED_SOURCE)
        m_roles[ROLE_RAW] = uid;
    if (uid == 0xBB474B || uid == 0xC6473F)
        m_roles[ROLE_AUX_INPUT] = uid;
    // The row is the video output number. The columns are alternative terminals that can supply
    // it, depending on which stage the graph contains.
    static constexpr uint32_t kBayerOut[3][2] = {{0xBD4732, 0xC44732}, {0xBD4733, 0xC44733}, {0xBD4734, 0xC44734}};
    static constexpr uint32_t kIsaOut[3][3] = {
        {0xB9473A, 0xC6473A, 0xC7473A}, {0xB94738, 0xC64738, 0xC74738}, {0xB94739, 0xC64739, 0xC74739}};
    bool stillVideo2 = false;
    for (uint32_t i = 0; i < 3; ++i)
    {
        const bool bayer = uid == kBayerOut[i][0] || uid == kBayerOut[i][1];
        // Video accepts just the first two columns of kIsaOut, and only on a high-performance
        // pipe, while still accepts all three from revision 13 on. So 0xC7473A is ignored for
        // video alone but becomes ROLE_VIDEO0 for a still stream at revision 13.
        const bool videoRule = video && (bayer || (hp && (uid == kIsaOut[i][0] || uid == kIsaOut[i][1])));
        const bool stillRule =
            still && (bayer || (rev13 && (uid == kIsaOut[i][0] || uid == kIsaOut[i][1] || uid == kIsaOut[i][2])));
        if (videoRule || stillRule)
        {
            m_roles[ROLE_VIDEO0 + i] = uid;
            // Output 0 loses its dummy only when video runs and the request brings output memory;
            // a still-only stream sets it.
            if (i == 0)
                m_videoDummy[0] = video ? (m_request.outputMemory != 0 ? 0 : 1) : 1;
        }
        if (stillRule && i == 2)
            stillVideo2 = true;
    }
    // The first match takes ROLE_PLANAR0 and any further one ROLE_PLANAR1, so the terminal visited
    // first decides. This relies on ROLE_PLANAR0 being zero before the first terminal is recorded.
    if (uid == 0xBD4731 || uid == 0xC44731 ||
        ((uid == 0xB74735 || uid == 0xBB4738) && (m_planarYuvCompression || still)))
        m_roles[m_roles[ROLE_PLANAR0] == 0 ? ROLE_PLANAR0 : ROLE_PLANAR1] = uid;
    if ((uid == 0xBD4735 || uid == 0xBD4737) && (video || m_tnrCompression))
        m_roles[uid == 0xBD4735 ? ROLE_TNR0 : ROLE_TNR1] = uid;
    if (uid == 0xB9473B || uid == 0xBB473D)
        m_roles[ROLE_INFRARED] = uid;
    if (video && (uid == 0xB9473C || uid == 0xBB473A))
    {
        m_roles[ROLE_SIS_A] = uid;
        m_sisPresent = true;
    }
    if (video && (uid == 0xB9473D || uid == 0xBB473B))
    {
        m_roles[ROLE_SIS_B] = uid;
        m_sisPresent = true;
    }
    if (video && GetPlatformInfo().type == 3 && (uid == 0xC1473A || uid == 0xC1473B))
    {
        m_videoDummy[2] = 0;
        if ((flags & (UCFLAG_VIDEO0 | UCFLAG_VIDEO1)) != 0)
            m_videoDummy[1] = 0;
    }
    return stillVideo2;
}

// Gives each terminal in m_terminalFormats its final format, records its role and sets its mode
// properties. Both ends must already be connected, since many choices depend on the remote uid.
// The still role is settled after the loop, when all the candidates are known.
bool zeb6_HalPipeline::ConfigureTerminalsGC()
{
    const uint32_t flags = m_request.useCaseFlags;
    const bool video = (flags & UCFLAG_VIDEO_MASK) != 0;
    const bool still = (flags & UCFLAG_STILL_MASK) != 0;
    // Whether the still rules found a terminal for video output 2.
    bool stillVideo2 = false;
    for (const auto &[uid, entry] : m_terminalFormats)
    {
        ka_cipf_terminal *terminal = ka_cipf_pipe_get_terminal_by_uid(m_pipe, uid);
        ka_cipf_terminal *remote = terminal != nullptr ? ka_cipf_terminal_get_remote(terminal) : nullptr;
        if (terminal == nullptr || remote == nullptr)
        {
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::ConfigureTerminalsGC: terminal %#x not connected", uid);
            return false;
        }
        // A terminal without a format is passed over with a warning, so it gets neither a role nor
        // a mode. One that is not connected ends the configuration instead.
        if (ka_cipf_terminal_get_format_ref(terminal) == nullptr)
        {
            DmftTrace(DMFT_TRACE_WARNING, "zeb6_HalPipeline::ConfigureTerminalsGC: terminal %#x has no format", uid);
            continue;
        }
        // The stored entry is only the starting point; the changes below go into this local copy.
        ka_cipf_frame_format format{entry.width, entry.height, entry.fourcc, entry.bytesPerLine, entry.bitsPerPixel};
        const uint32_t remoteUid = ka_cipf_terminal_get_uid(remote);
        bool ok = true;
        if (remoteUid == HAL_GENERATED_SOURCE)
        {
            if (m_rawCompression)
            {
                // Compression takes precedence over packing. The request's stride is used in place
                // of the entry's and rounded up to 512 bytes, so 5000 becomes 5120.
                ok = RoundUp(m_request.rawInputStride, 512, &format.bytes_per_line);
                switch (format.fourcc)
                {
                case HalFourCC("BGGR"):
                    format.fourcc = HalFourCC("BG1C");
                    break;
                case HalFourCC("GBRG"):
                    format.fourcc = HalFourCC("GB1C");
                    break;
                case HalFourCC("RGGB"):
                    format.fourcc = HalFourCC("RG1C");
                    break;
                case HalFourCC("GRBG"):
                    format.fourcc = HalFourCC("GR1C");
                    break;
                default:
                    DmftTrace(DMFT_TRACE_WARNING, "zeb6_HalPipeline: raw order %#x compressed as GR1C", format.fourcc);
                    format.fourcc = HalFourCC("GR1C");
                    break;
                }
            }
            else if (m_request.packedRaw != 0)
            {
                // Samples are packed whole into 64-byte words: a depth above 512 bits leaves none in a word.
                const uint32_t bits = m_request.rawBitsPerSample != 0 ? m_request.rawBitsPerSample : 10;
                format.fourcc = bits == 10 ? 0x70674141 : 0x70674343;
                format.bits_per_pixel = bits;
                // At 10 bits, 512 / 10 leaves 51 whole samples per word. A width of 1920 then
                // needs (1920 + 50) / 51 = 38 words, or 38 * 64 = 2432 bytes per line.
                const uint64_t perWord = bits <= 512 ? 512 / bits : 0;
                const uint64_t bytes = perWord != 0 ? (format.width + perWord - 1) / perWord * 64 : 0;
                ok = perWord != 0 && bytes <= UINT32_MAX;
                format.bytes_per_line = static_cast<uint32_t>(bytes);
            }
            else
                format.bytes_per_line =
                    (flags & UCFLAG_RGBIR) != 0 ? m_request.infraredStride : m_request.rawInputStride;
        }
        if (!ok)
        {
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::ConfigureTerminalsGC: raw terminal %#x: no 32-bit line size",
                      uid);
            return false;
        }
        bool compressedRule = false;
        // The flag is set by the uid alone, so the stride is worked out again below even when the
        // format code has no compressed counterpart here.
        if ((video || still) && m_planarYuvCompression && (uid == 0xB74735 || uid == 0xBB4738))
        {
            compressedRule = true;
            if (format.fourcc == HalFourCC("IYUV"))
                format.fourcc = HalFourCC("CIYU");
            else if (format.fourcc == HalFourCC("V420"))
                format.fourcc = HalFourCC("P01Y");
        }
        if ((video || still) && m_tnrCompression && (uid == 0xBD4735 || uid == 0xBD4737))
        {
            compressedRule = true;
            // P010 is switched only when video runs; a still-only stream keeps it, though its
            // stride is still recalculated.
            if (format.fourcc == HalFourCC("CSYI") || format.fourcc == HalFourCC("NV12"))
                format.fourcc = HalFourCC("CT12");
            else if (video && format.fourcc == HalFourCC("P010"))
                format.fourcc = HalFourCC("PC10");
        }
        if (compressedRule)
            GetPSysCompressionStride(&format);
        if (ka_cipf_terminal_set_format(terminal, &format) != 0)
        {
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::ConfigureTerminalsGC: format of %#x refused", uid);
            return false;
        }
        // Only ever raises the flag: assigning the result would let a later terminal erase an
        // earlier match.
        if (RecordRole(uid, terminal))
            stillVideo2 = true;
        // Terminals fed from a generated source get a mode even if no rule names them, and it is
        // then 0. The Plexa source terminal is left out.
        if (uid != kPlexaSource && (remoteUid & 0xFFFFFF00) == HAL_GENERATED_SOURCE)
        {
            uint32_t mode = 0;
            if (uid == 0xBB474B || uid == 0xC6473F)
                mode = GetTerminalModeValue(2);
            else if (uid == 0xB94734 || uid == 0xBB4734)
                mode = GetTerminalModeValue(0);
            ok = SetTerminalU32(terminal, kTerminalModeProperty, mode);
        }
        // A transform value of 15 skips this step. Values 1 and 2 also set a connection type, with
        // the numbers swapped (1 gives 2, 2 gives 1), and a buffer size in lines: a height of 1080
        // is rounded up to 1088.
        if (ok && (flags & UCFLAG_VIDEO1) != 0 && m_request.transformValue != 15 &&
            (uid == 0xBD4732 || uid == 0xC44732))
        {
            ok = SetTerminalU32(terminal, kTerminalModeProperty, GetTerminalModeValue(3));
            const uint32_t transform = m_request.transformValue;
            uint32_t lines = 0;
            if (ok && (transform == 1 || transform == 2))
                ok = SetTerminalU32(terminal, kConnectionTypeProperty, transform == 2 ? 1 : 2) &&
                     RoundUp(format.height, 32, &lines) && SetTerminalU32(terminal, kStreamBufferSizeProperty, lines);
        }
        uint32_t type = 0;
        uint32_t remoteType = 0;
        // For a link between two stages the same mode goes on both ends, so that they agree. Links
        // to generated sinks and those touching the Plexa terminals are excluded.
        if (ok && ka_cipf_terminal_get_type(terminal, &type) == 0 &&
            ka_cipf_terminal_get_type(remote, &remoteType) == 0 && type == 1 && remoteType == 0 &&
            (remoteUid & 0xFFFFFF00) != HAL_GENERATED_SINK && remoteUid != kPlexaSource && uid != kPlexaSink)
            ok = SetTerminalU32(terminal, kTerminalModeProperty, GetTerminalModeValue(1)) &&
                 SetTerminalU32(remote, kTerminalModeProperty, GetTerminalModeValue(1));
        if (!ok)
        {
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::ConfigureTerminalsGC: terminal %#x", uid);
            return false;
        }
    }
    if (still)
    {
        // A still stream takes over one of the video outputs: the third if the still rule found
        // it, otherwise the second. The role is moved and not copied, and its dummy flag is
        // cleared, so the terminal is not served twice.
        const uint32_t from = stillVideo2 && m_roles[ROLE_VIDEO2] != 0 ? ROLE_VIDEO2 : ROLE_VIDEO1;
        m_roles[ROLE_STILL] = m_roles[from];
        m_roles[from] = 0;
        m_videoDummy[from - ROLE_VIDEO0] = 0;
        m_stillDummy = m_request.stillOutputDummy;
    }
    // The auxiliary port needs no dummy. The bound also protects the three-entry range, so a port
    // of 3 or more changes nothing.
    if (m_request.auxiliaryPort < 3)
        m_videoDummy[m_request.auxiliaryPort] = 0;
    return true;
}

// Has the controllers fill in each terminal property whose payload is still unidentified. It needs
// the controllers and the PAL buffer that Build sets up, and stops at the first failure, naming
// the step that failed.
bool zeb6_HalPipeline::IdentifyProperties()
{
    for (uint32_t n = 0;; ++n)
    {
        ka_cipf_stage *stage = ka_cipf_pipe_enumerate_stages(m_pipe, n);
        if (stage == nullptr)
            break;
        const uint32_t stageUid = ka_cipf_stage_get_uid(stage);
        // Generated stages carry no such data; for the others it has to be in place before their
        // properties are looked at.
        if (!IsGenerated(stageUid) && !getRudData(stageUid))
            return false;
        for (uint32_t t = 0;; ++t)
        {
            ka_cipf_terminal *terminal = ka_cipf_stage_enumerate_terminals(stage, t);
            if (terminal == nullptr)
                break;
            const uint32_t count = terminal_base_get_num_properties(terminal);
            for (uint32_t p = 0; p < count; ++p)
            {
                ka_cipf_property *property = terminal_base_get_property_ref_by_index(terminal, p);
                if (property == nullptr || ka_cipf_property_get_payload_uid(property) != KA_CIPF_PAYLOAD_UNIDENTIFIED)
                    continue;
                // The controllers take a copy: handing them the terminal's own property would have the pipe set it
                // onto itself.
                ka_cipf_property *copy = ka_cipf_property_create();
                bool ok = copy != nullptr && ka_cipf_property_copy(copy, property) == 0 &&
                          ka_cipf_property_replicate_association(copy, property) == 0;
                ka_cipf_association association{};
                ka_cipf_property_get_association(property, &association);
                // The controller is chosen by the stage named in the property's association, not
                // by the stage the loop is on.
                const uint32_t owner = association.stage_uid;
                const uint32_t uid = ka_cipf_property_get_uid(property);
                uint32_t state = 0;
                IImagingPipeController *controller = ControllerOf(owner);
                ok = ok && controller->identifyStage(owner, &state) == 0;
                // State 1 asks for the stage to be prepared before its property is identified.
                // Plexa is excepted because the preparation goes through m_zeb.
                if (ok && state == 1 && owner != HAL_STAGE_PLEXA)
                {
                    // The controller's attribute record: the RGB-IR flag and the TNR-compression switch in its
                    // first two words, the reference delay off.
                    imaging_pipe_ctrl_stage_attributes palReference{};
                    palReference.mode = m_request.useCaseFlags & UCFLAG_RGBIR;
                    palReference.no_allocation = m_tnrCompression ? 1 : 0;
                    // The PAL buffer now points at a local record. The second call replaces that
                    // with null before the record goes out of scope, whether or not the
                    // preparation succeeded.
                    ka_cipf_buffer_add_reference(m_palBuffer, HAL_PAL_REFERENCE, &palReference);
                    ok = m_zeb->prepareStageV2(owner, m_palBuffer) == 0;
                    ka_cipf_buffer_add_reference(m_palBuffer, HAL_PAL_REFERENCE, nullptr);
                }
                const char *step = ok ? nullptr : "the stage's preparation";
                ka_cipf_terminal *target = ok ? ka_cipf_pipe_get_terminal_by_uid(m_pipe, uid) : nullptr;
                if (ok && target == nullptr)
                    step = "no terminal of that uid";
                if (target == nullptr)
                    ok = false;
                else if ((uid >> 16) == kParameterSetUidHigh)
                {
                    // Parameter sets have a fixed size, so the controller is not asked. The copy
                    // goes to the stage that owns the target terminal.
                    ka_cipf_property_set_payload_size(copy, HAL_SOFTWARE_TERMINAL_PAYLOAD);
                    ok = ka_cipf_stage_set_property(ka_cipf_terminal_get_stage(target), copy) == 0;
                    if (!ok)
                        step = "the parameter-set size";
                }
                else if (target != nullptr)
                {
                    ok = controller->identifyProperty(copy) == 0;
                    if (!ok)
                        step = "the controller's identification";
                }
                ka_cipf_property_destroy(copy);
                if (!ok)
                {
                    DmftTrace(DMFT_TRACE_ERROR,
                              "zeb6_HalPipeline::IdentifyProperties: stage %#x property '%s' (%#x): %s", owner,
                              UidCharacters(uid).text, uid, step != nullptr ? step : "refused");
                    return false;
                }
            }
        }
    }
    return true;
}

namespace
{
// The index the device binds a buffer by: the terminal's place in its program group's manifest, which its uid
// carries (the stage made terminal i under the stage uid + 1 + i). The stage leaves out the terminals that take no
// part, so its own terminal order is not that place. The parameter-set terminal is none of the manifest's.
uint32_t ManifestTerminalIndex(ka_cipf_stage *stage, ka_cipf_terminal *terminal)
{
    const uint32_t uid = ka_cipf_terminal_get_uid(terminal);
    // Terminal 0 is the stage uid plus 1. For stage 0xB94730 that is 0xB94731, so terminal
    // 0xB9473A has index 9. A uid below the first would wrap in the subtraction and is answered
    // with 0xFFFFFFFF.
    const uint32_t first = ka_cipf_stage_get_uid(stage) + 1;
    if ((uid >> 16) == kParameterSetUidHigh || uid < first)
        return 0xFFFFFFFF;
    return uid - first;
}
} // namespace

// Writes the mode and the terminal indices into the parameter-set buffer of each program group,
// once per slot up to m_depth. The slot buffers must therefore be allocated first, and terminals
// enabled or disabled before this runs.
bool zeb6_HalPipeline::ConfigureSoftwareTerminals()
{
    const uint32_t flags = m_request.useCaseFlags;
    // Still takes precedence: a stream with both the still and the RGB-IR flags gets 1, not 2.
    const uint32_t mode = (flags & UCFLAG_STILL_MASK) != 0 ? 1 : (flags & UCFLAG_RGBIR) != 0 ? 2 : 0;
    for (uint32_t n = 0;; ++n)
    {
        ka_cipf_stage *stage = ka_cipf_pipe_enumerate_stages(m_pipe, n);
        if (stage == nullptr)
            break;
        if (!IsProgramGroup(ka_cipf_stage_get_uid(stage)))
            continue;
        for (int32_t slot = 0; slot < m_depth; ++slot)
        {
            uint32_t *info = GetStageInfo(stage, static_cast<uint32_t>(slot));
            if (info == nullptr)
            {
                DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline: stage %#x slot %d has no parameter-set buffer",
                          ka_cipf_stage_get_uid(stage), slot);
                return false;
            }
            info[0] = mode;
            // The index table starts eight 32-bit words, or 32 bytes, into the payload. It is
            // filled with 0xFFFFFFFF first, so entries beyond the enabled terminals do not keep
            // old values.
            uint32_t *indices = info + 8;
            for (uint32_t i = 0; i < HAL_SOFTWARE_TERMINAL_SLOTS; ++i)
                indices[i] = 0xFFFFFFFF;
            uint32_t count = 0;
            for (uint32_t t = 0;; ++t)
            {
                ka_cipf_terminal *terminal = ka_cipf_stage_enumerate_terminals(stage, t);
                if (terminal == nullptr)
                    break;
                if (!ka_cipf_terminal_is_enabled(terminal))
                    continue;
                // The payload has room for 32 indices; a stage with more is a graph the PSYS cannot serve.
                if (count == HAL_SOFTWARE_TERMINAL_SLOTS)
                {
                    DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline: stage %#x has more than %u enabled terminals",
                              ka_cipf_stage_get_uid(stage), static_cast<unsigned>(HAL_SOFTWARE_TERMINAL_SLOTS));
                    return false;
                }
                // Entries are packed without gaps but hold manifest places. If 0xB94734 is the
                // first enabled terminal of stage 0xB94730, entry 0 is 3.
                indices[count++] = ManifestTerminalIndex(stage, terminal);
            }
        }
    }
    return true;
}

// Finds the CPU address of a stage's parameter-set buffer in one slot. The pointer is borrowed
// from the slot's buffer and must not be freed. Null means a bad stage or slot, or no matching
// buffer that is mapped and large enough.
uint32_t *zeb6_HalPipeline::GetStageInfo(ka_cipf_stage *stage, uint32_t slot)
{
    if (stage == nullptr || slot >= HAL_COMMAND_POOL_SIZE)
        return nullptr;
    const uint32_t wanted = (kParameterSetUidHigh << 16) + (ka_cipf_stage_get_uid(stage) >> 16);
    for (ka_cipf_buffer *buffer : m_slotBuffers[slot])
    {
        if (buffer == nullptr || HalAssociationOf(buffer).terminal_uid != wanted)
            continue;
        void *os = nullptr;
        // Under the platform tag the payload is a ka_cipr_buffer that describes the memory, so the
        // address and size come from there. With any other tag the payload is the memory itself.
        // The two must not be confused, or the caller would write over the descriptor.
        if (buffer->payload_tag == KA_CIPF_BUFFER_TAG_PLATFORM)
            os = buffer->payload;
        auto *memory = static_cast<ka_cipr_buffer *>(os);
        if (memory != nullptr && memory->cpu_ptr != nullptr && memory->size >= HAL_SOFTWARE_TERMINAL_PAYLOAD)
            return static_cast<uint32_t *>(memory->cpu_ptr);
        if (buffer->payload != nullptr && buffer->payload_tag != KA_CIPF_BUFFER_TAG_PLATFORM &&
            buffer->payload_size >= HAL_SOFTWARE_TERMINAL_PAYLOAD)
            return static_cast<uint32_t *>(buffer->payload);
    }
    return nullptr;
}
