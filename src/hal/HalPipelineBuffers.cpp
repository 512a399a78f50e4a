// The buffers of a pipeline: which requirement becomes which class of buffer, how large it is, the compressed
// layouts the PSYS uses, the PAL buffers, the per-command copies and the release of everything.
#include <cstdlib>
#include <cstring>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipr/ka_cipr_buffer.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_cipr_psys.h"
#include "cipr/ka_err.h"
#include "cipr/ka_tfw.h"
#include "common/Tracing.h"
#include "hal/HalFrameMemoryPool.h"
#include "hal/HalPipeline.h"
#include "hal/HalStage.h"
#include "pipe/pipe_controller.h"
#include "pipe/zeb_stage.h"

namespace
{
// Marks the status planes that GetPsysCompressionFrameDescriptor adds behind the pixel data. In a
// plane with this tag the pointer field carries a byte offset into the allocation, not an address.
constexpr uint32_t kTilePlaneTag = 0x504F424F;
constexpr uint32_t kPlexaSourceTerminal = 0x644559;
constexpr uint32_t kPlexaSinkTerminal = 0x64455A;
// Bound on the asks in RegisterBuffers. Asks 0 to 4095 reach the pipe and the next one counts as a
// data error, so a pipe has to report its end within 4096 asks.
constexpr uint32_t kMaxRequirements = 4096;

// Works for any nonzero multiple, not just powers of two, and in 64 bits so that callers can still
// compare the result with the 32-bit limit. RoundUp(1921, 256) is 2176 / 256 * 256 = 2048.
uint64_t RoundUp(uint64_t value, uint64_t multiple)
{
    return (value + multiple - 1) / multiple * multiple;
}

uint32_t CeilDiv(uint32_t value, uint32_t divisor)
{
    return (value + divisor - 1) / divisor;
}

// Together with IsSisB this picks the table a buffer is recorded in (0 or 1). Such a buffer goes
// there instead of into m_frameBuffers, so UnregisterBuffers has to release both places.
bool IsSisA(uint32_t uid)
{
    return uid == 0xBB473A || uid == 0xA64738 || uid == 0xB9473C;
}

bool IsSisB(uint32_t uid)
{
    return uid == 0xB9473D || uid == 0xBB473B || uid == 0xC24737;
}

template <class T> void Put(uint8_t *description, uint32_t offset, T value)
{
    std::memcpy(description + offset, &value, sizeof(value));
}

// Gives null when the pipe has no runtime context; the callers hand the result on without testing
// it.
ka_cipr_memory_device *PsysMemoryDevice(ka_cipf_pipe *pipe)
{
    ka_cipr_psys_context *context = _fetch_runtime_ctx(pipe);
    return context != nullptr ? ka_cipr_psys_get_memory_device(context) : nullptr;
}

} // namespace

// Returns the bytes of an uncompressed frame, or 0 if they don't fit 32 bits. The factors are
// 64-bit copies of the fields, so an oversized product is seen instead of wrapping to a small,
// plausible size. AllocateFrameBuffer treats 0 as failure.
uint32_t zeb6_HalPipeline::GetMemAllocSize(const ka_cipf_frame_format &format)
{
    const uint64_t h = format.height;
    const uint64_t b = format.bytes_per_line;
    uint64_t size = 0;
    switch (format.fourcc)
    {
    case HalFourCC("NV12"):
    case HalFourCC("NV21"):
    case HalFourCC("IYUV"):
    case HalFourCC("V420"):
    case HalFourCC("CSYI"):
    case HalFourCC("CSYC"):
        // One full plane plus half as much again for chroma: 1080 lines of 1920 bytes give 3 *
        // 1080 * 1920 / 2 = 3110400.
        size = 3 * h * b / 2;
        break;
    case HalFourCC("P010"):
    case HalFourCC("P01L"):
        size = 3 * h * b;
        break;
    case HalFourCC("y032"):
        size = h * b / 2;
        break;
    case HalFourCC("BGGR"):
    case HalFourCC("GBRG"):
    case HalFourCC("GRBG"):
    case HalFourCC("RGGB"):
    case HalFourCC("BA10"):
    case HalFourCC("CSBA"):
    case HalFourCC("CS40"):
    case HalFourCC("CSL5"):
    case HalFourCC("CSL6"):
    case HalFourCC("bV0K"):
    case HalFourCC("bV0O"):
    case HalFourCC("bV0S"):
    case HalFourCC("pgAA"):
    case HalFourCC("pgCC"):
    case HalFourCC("y036"):
    case HalFourCC("PAFi"):
    case HalFourCC("PAFn"):
    case HalFourCC("YUY2"):
        size = h * b;
        break;
    case HalFourCC("TILE"): {
        // Counted in 4096-byte tiles of 128 bytes by 32 lines, with half the tile rows, rounded
        // up, added for chroma. At 1920x1080 that is 34 + 17 = 51 rows of 15 tiles, or 3133440
        // bytes. bytes_per_line plays no part here.
        const uint64_t rows = CeilDiv(format.height, 32);
        size = (rows + CeilDiv(static_cast<uint32_t>(rows), 2)) * CeilDiv(format.width, 128) * 4096;
        break;
    }
    default:
        DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_HalPipeline::GetMemAllocSize: format %#x sized as plain", format.fourcc);
        size = RoundUp(h * b, 8);
        break;
    }
    // Formats come from the graph: a size beyond 32 bits is no frame this pipeline can allocate.
    return size > 0xFFFFFFFFu ? 0 : static_cast<uint32_t>(size);
}

// Overwrites bytes_per_line with the aligned line length. For the four formats named here the
// alignment has to agree with the first plane in GetPsysCompressionBufferAttr, or stride and
// allocation would describe different pictures. A width of 1920 gives 2048 for CIYU but stays 1920
// for CN12.
void zeb6_HalPipeline::GetPSysCompressionStride(ka_cipf_frame_format *format)
{
    const uint32_t w = format->width;
    switch (format->fourcc)
    {
    case HalFourCC("CIYU"):
        format->bytes_per_line = static_cast<uint32_t>(RoundUp(w, 256));
        break;
    case HalFourCC("CN12"):
    case HalFourCC("CT12"):
        format->bytes_per_line = static_cast<uint32_t>(RoundUp(w, 128));
        break;
    case HalFourCC("P01Y"):
        format->bytes_per_line = static_cast<uint32_t>(RoundUp(2ull * w, 256));
        break;
    case HalFourCC("PC10"):
        format->bytes_per_line = static_cast<uint32_t>(RoundUp(2ull * w, 128));
        break;
    default:
        DmftTrace(DMFT_TRACE_VERBOSE, "zeb6_HalPipeline::GetPSysCompressionStride: format %#x", format->fourcc);
        format->bytes_per_line = static_cast<uint32_t>(RoundUp(w, 64));
        break;
    }
}

// Describes the pixel planes of a compressed frame: line length, line count, tile size in bytes
// and status bits per tile. The total covers pixels only; the status areas are added by
// GetPsysCompressionFrameDescriptor. On false the contents of attr are not to be used, since
// planes may be filled in while total is still 0.
bool zeb6_HalPipeline::GetPsysCompressionBufferAttr(const ka_cipf_frame_format &format, PsysCompressionAttr *attr)
{
    if (attr == nullptr)
        return false;
    *attr = {};
    const uint32_t w = format.width;
    const uint32_t h = format.height;
    switch (format.fourcc)
    {
    case HalFourCC("CN12"):
    case HalFourCC("CT12"):
    case HalFourCC("PC10"): {
        const bool p010 = format.fourcc == HalFourCC("PC10");
        const uint32_t line = static_cast<uint32_t>(RoundUp((p010 ? 2ull : 1ull) * w, 128));
        // Rounding to 4 keeps the halved chroma line count whole and even.
        const uint32_t lines = static_cast<uint32_t>(RoundUp(h, 4));
        attr->name = p010 ? "TNR p010" : "TNR";
        attr->planes = 2;
        attr->plane[0] = {line, lines, 512, 4};
        attr->plane[1] = {line, lines / 2, 256, 2};
        break;
    }
    case HalFourCC("CIYU"):
    case HalFourCC("P01Y"): {
        const bool p01y = format.fourcc == HalFourCC("P01Y");
        const uint32_t line = static_cast<uint32_t>(RoundUp((p01y ? 2ull : 1ull) * w, 256));
        // An even line count and a line length that is a multiple of 256 make both halvings below
        // exact, and each chroma line stays a whole number of 128-byte tiles.
        const uint32_t lines = static_cast<uint32_t>(RoundUp(h, 2));
        attr->name = "PSA";
        attr->planes = 3;
        attr->plane[0] = {line, lines, 256, 2};
        attr->plane[1] = {line / 2, lines / 2, 128, 1};
        attr->plane[2] = {line / 2, lines / 2, 128, 1};
        break;
    }
    case HalFourCC("BG1C"):
    case HalFourCC("GB1C"):
    case HalFourCC("GR1C"):
    case HalFourCC("RG1C"):
        attr->name = "ISYS";
        attr->planes = 1;
        // Raw data is one plane at two bytes a pixel, and the height is taken unrounded.
        attr->plane[0] = {static_cast<uint32_t>(RoundUp(2ull * w, 512)), h, 512, 4};
        break;
    default:
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline: format %#x has no compressed layout", format.fourcc);
        return false;
    }
    uint64_t total = 0;
    for (uint32_t i = 0; i < attr->planes; ++i)
        total += static_cast<uint64_t>(attr->plane[i].bytesPerLine) * attr->plane[i].lines;
    // The first status area starts right at this total, so rounding here puts it on a 4096-byte
    // boundary. CN12 at 1920x1080 has 2073600 + 1036800 = 3110400 bytes of pixels and ends up at
    // 3112960.
    total = RoundUp(total, 4096);
    if (total > 0xFFFFFFFFu)
        return false;
    attr->total = static_cast<uint32_t>(total);
    return true;
}

// Lays out one allocation: all pixel planes first, then a status area for each of them. Plane 0 of
// the frame stands for the whole allocation and planes 1 onwards for the status areas. The size
// returned covers everything; frame may already be changed when the result is false.
bool zeb6_HalPipeline::GetPsysCompressionFrameDescriptor(const ka_cipf_frame_format &format, ka_cipf_frame *frame,
                                                         uint32_t *size)
{
    PsysCompressionAttr attr{};
    if (frame == nullptr || size == nullptr || !GetPsysCompressionBufferAttr(format, &attr))
        return false;
    uint64_t offset = attr.total;
    uint64_t total = attr.total;
    frame->plane_count = attr.planes + 1;
    for (uint32_t i = 0; i < attr.planes; ++i)
    {
        const auto &p = attr.plane[i];
        const uint64_t tiles = static_cast<uint64_t>(p.bytesPerLine) * p.lines / p.tileBytes;
        // Bits are rounded up to whole bytes, then to 4096. Continuing CN12 at 1920x1080: luma has
        // 4050 tiles of 4 bits, 2025 bytes, and chroma 4050 tiles of 2 bits, 1013 bytes. Each
        // takes 4096, at offsets 3112960 and 3117056, for a total of 3121152.
        const uint64_t status = RoundUp(RoundUp(tiles * p.tileStatusBits, 8) / 8, 4096);
        frame->planes[i + 1] = {kTilePlaneTag, static_cast<uint32_t>(status),
                                reinterpret_cast<void *>(static_cast<uintptr_t>(offset))};
        offset += status;
        total += status;
    }
    if (total > 0xFFFFFFFFu)
        return false;
    // The pointer stays null because no memory exists yet; AllocateFrameBuffer replaces this entry
    // once it has the memory, and leaves the status planes as they are.
    frame->planes[0] = {KA_CIPF_BUFFER_TAG_PLATFORM, static_cast<uint32_t>(total), nullptr};
    *size = static_cast<uint32_t>(total);
    return total != 0;
}

int zeb6_HalPipeline::RoleOf(uint32_t terminalUid) const
{
    // Zero is refused before the search, so a role whose entry holds 0 can't be matched by
    // accident. Callers take -1 as a terminal without a role.
    if (terminalUid == 0)
        return -1;
    for (uint32_t role = 0; role < ROLE_COUNT; ++role)
        if (m_roles[role] == terminalUid)
            return static_cast<int>(role);
    return -1;
}

uint8_t zeb6_HalPipeline::DummyFlag(Role role) const
{
    if (role == ROLE_STILL)
        return m_stillDummy;
    // Relies on the three video roles having consecutive values, as does the indexing of
    // m_videoTemplates in RegisterBuffers.
    if (role >= ROLE_VIDEO0 && role <= ROLE_VIDEO2)
        return m_videoDummy[role - ROLE_VIDEO0];
    return 0;
}

bool zeb6_HalPipeline::IsCompressedRole(int role) const
{
    // The third video role, the still role and -1 all end in the default, so their frames are
    // sized as uncompressed.
    switch (role)
    {
    case ROLE_PLANAR0:
    case ROLE_PLANAR1:
        return m_planarYuvCompression;
    case ROLE_TNR0:
    case ROLE_TNR1:
        return m_tnrCompression;
    case ROLE_VIDEO0:
    case ROLE_VIDEO1:
        return m_videoOutputCompression;
    case ROLE_RAW:
        return m_rawCompression;
    default:
        return false;
    }
}

// Asks the pipe for one buffer requirement after another and turns each into registered buffers
// according to its payload tag and role. On failure it returns at once and leaves what is already
// registered in the member lists, where UnregisterBuffers finds it.
bool zeb6_HalPipeline::RegisterBuffers()
{
    // The templates are plain pointers to buffers that m_frameBuffers owns. They are cleared first
    // so that a terminal missing this time doesn't leave CreateCommandBufferCopies with a pointer
    // from an earlier run.
    m_rawTemplate = m_secondTemplate = m_stillTemplate = nullptr;
    for (ka_cipf_buffer *&buffer : m_videoTemplates)
        buffer = nullptr;
    const bool video = (m_request.useCaseFlags & UCFLAG_VIDEO_MASK) != 0;
    // Each requirement is served once; a pipe that keeps asking would never let Create end.
    for (uint32_t asked = 0;; ++asked)
    {
        ka_cipf_buffer *requirement = nullptr;
        const int32_t status =
            asked == kMaxRequirements ? -ka_err_data : ka_cipf_pipe_next_buffer_requirement(m_pipe, &requirement);
        if (status != 0)
        {
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::RegisterBuffers: requirement %u: %d", asked, status);
            return false;
        }
        // Success without a requirement is the pipe's way of saying that there are no more.
        if (requirement == nullptr)
            break;
        // Read before the requirement is destroyed, because the error trace after that still needs
        // it.
        const uint32_t terminal = HalAssociationOf(requirement).terminal_uid;
        bool ok = true;
        if (requirement->payload_tag != KA_CIPF_BUFFER_TAG_FRAME)
            ok = AllocateAndRegisterParamBuffers(requirement);
        else
        {
            const int role = RoleOf(terminal);
            switch (role)
            {
            case ROLE_RAW:
                // Inputs are registered once without memory. CreateCommandBufferCopies later uses
                // this template to make a buffer with memory for each command slot.
                ok = AllocateAndRegisterFrameBuffers(requirement, terminal, true, &m_rawTemplate);
                break;
            case ROLE_AUX_INPUT:
                ok = AllocateAndRegisterFrameBuffers(requirement, terminal, true, &m_secondTemplate);
                break;
            case ROLE_VIDEO0:
            case ROLE_VIDEO1:
            case ROLE_VIDEO2:
            case ROLE_STILL: {
                // A dummy output takes the template route of the inputs; any flag value other than
                // 1 gives the terminal real buffers for each slot, and then no template is kept.
                const bool dummy = DummyFlag(static_cast<Role>(role)) == 1;
                ka_cipf_buffer **out = role == ROLE_STILL ? &m_stillTemplate : &m_videoTemplates[role - ROLE_VIDEO0];
                ok = AllocateAndRegisterFrameBuffers(requirement, terminal, dummy, dummy ? out : nullptr);
                break;
            }
            case ROLE_SIS_A:
            case ROLE_SIS_B:
                // Without a video use case the requirement is dropped: ok stays true, no buffer is
                // made and the mask bit stays clear.
                if (video)
                {
                    m_sisMask |= role == ROLE_SIS_A ? 1u : 2u;
                    ok = AllocateAndRegisterFrameBuffers(requirement, terminal, false, nullptr);
                }
                break;
            case ROLE_TNR0:
            case ROLE_TNR1: {
                // These frames are shared by all command slots, so their number doesn't follow
                // m_depth. They are not put into m_slotBuffers either; m_frameBuffers alone keeps
                // them until release.
                const uint32_t count = (m_request.useCaseFlags & UCFLAG_RGBIR) != 0 ? 2 : 1;
                for (uint32_t i = 0; i < count && ok; ++i)
                {
                    ka_cipf_buffer *shared = nullptr;
                    ok = AllocateAndRegisterFrameBuffer(requirement, terminal, false, &shared);
                }
                break;
            }
            default:
                ok = AllocateAndRegisterFrameBuffers(requirement, terminal, false, nullptr);
                break;
            }
        }
        // The buffers were built from copies, so the requirement goes here on success and failure
        // alike, ahead of the test of ok.
        ka_cipf_buffer_destroy(requirement);
        if (!ok)
        {
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::RegisterBuffers: terminal %#x", terminal);
            return false;
        }
    }
    if (video)
    {
        // Sent for video even if the mask is 0, so the receiver also learns that neither kind has
        // a buffer.
        CallbackParams params{};
        params.type = HAL_REQUEST_SIS_MASK;
        params.value = m_sisMask;
        SendRequest(&params);
    }
    return true;
}

// A memoryless terminal gets a single buffer, returned through out. Otherwise each of the m_depth
// slots gets its own, and out is not written. If one slot fails, the earlier buffers stay
// registered and remain in their lists.
bool zeb6_HalPipeline::AllocateAndRegisterFrameBuffers(ka_cipf_buffer *requirement, uint32_t terminalUid,
                                                       bool memoryless, ka_cipf_buffer **out)
{
    if (memoryless)
        return AllocateAndRegisterFrameBuffer(requirement, terminalUid, true, out);
    // Buffers of these two terminals are kept in the slot's infrared field, so
    // AssignCommandBuffers hands them over with SetInfraredBuffer and not as ordinary buffers.
    const bool infrared = terminalUid == 0xBB473D || terminalUid == 0xB9473B;
    for (int32_t slot = 0; slot < m_depth; ++slot)
    {
        ka_cipf_buffer *buffer = nullptr;
        if (!AllocateAndRegisterFrameBuffer(requirement, terminalUid, false, &buffer))
            return false;
        if (infrared)
            m_copies[slot].infrared = buffer;
        else
            m_slotBuffers[slot].push_back(buffer);
    }
    return true;
}

// Makes one buffer, registers it with the controller of its stage and records it in the list that
// will release it. The pointer in out is for use only; the list stays the owner.
bool zeb6_HalPipeline::AllocateAndRegisterFrameBuffer(ka_cipf_buffer *requirement, uint32_t terminalUid,
                                                      bool memoryless, ka_cipf_buffer **out)
{
    ka_cipf_buffer *buffer = nullptr;
    if (!AllocateFrameBuffer(requirement, terminalUid, memoryless, &buffer))
        return false;
    IImagingPipeController *controller = ControllerOf(HalAssociationOf(buffer).stage_uid);
    if (controller->registerBuffer(buffer) != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline: terminal %#x buffer not registered", terminalUid);
        // Registration has just failed, so there is nothing to unregister, hence false.
        FreeBuffer(buffer, false);
        return false;
    }
    const int kind = IsSisA(terminalUid) ? 0 : IsSisB(terminalUid) ? 1 : -1;
    if (kind >= 0)
    {
        // One table entry per command slot of one terminal: a second terminal of the kind has no room.
        if (m_sisCounts[kind] >= HAL_SIS_TABLE_SIZE)
        {
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline: SIS table %d full at terminal %#x", kind, terminalUid);
            // Here registration has succeeded, so the pipe must let go of the buffer before its
            // memory is freed.
            ka_cipf_pipe_unregister_buffer(m_pipe, buffer);
            FreeBuffer(buffer, false);
            return false;
        }
        m_sisTables[kind][m_sisCounts[kind]++] = buffer;
    }
    else
        m_frameBuffers.push_back(buffer);
    if (out != nullptr)
        *out = buffer;
    return true;
}

bool zeb6_HalPipeline::IsAuxiliaryOutput(uint32_t terminalUid) const
{
    const uint32_t port = m_request.auxiliaryPort;
    return (port == 1 && (terminalUid == 0xBD4733 || terminalUid == 0xC44733)) ||
           (port == 2 && (terminalUid == 0xBD4734 || terminalUid == 0xC44734));
}

// Decides whether a frame's memory may be lent through the command. It must be a single-plane
// platform frame with memory behind it; a frame that still has status planes has a higher
// plane_count and is refused.
bool zeb6_HalPipeline::IsLentBuffer(ka_cipf_buffer *buffer) const
{
    if (buffer == nullptr || buffer->payload_tag != KA_CIPF_BUFFER_TAG_FRAME ||
        IsAuxiliaryOutput(HalAssociationOf(buffer).terminal_uid))
        return false;
    const ka_cipf_frame *frame = ka_cipf_buffer_get_frame_ref(buffer);
    if (frame == nullptr || frame->plane_count != 1 || frame->planes[0].tag != KA_CIPF_BUFFER_TAG_PLATFORM ||
        frame->planes[0].pointer == nullptr)
        return false;
    // Memory the CPU hands on (device flag 4) or the multi-frame stage keeps (0x800) outlives the command.
    const auto *os = static_cast<const ka_cipr_buffer *>(frame->planes[0].pointer);
    // The two bits have the values 4 and 0x800 that AdjustFrameMemoryFlags sets, so a change there
    // has to be followed here.
    return ((os->flags >> 16) & (4u | 0x800u)) == 0;
}

// Starts from the flags AllocateFrameBuffer chose and adapts them to who uses the memory. For
// example 0x380 becomes 0x184 for a SIS terminal, and 0x984 if the remote terminal is the Plexa
// source. Without a remote terminal, its uid counts as 0 and matches neither Plexa terminal.
uint32_t zeb6_HalPipeline::AdjustFrameMemoryFlags(uint32_t flags, uint32_t terminalUid, ka_cipf_terminal *remote) const
{
    const uint32_t remoteUid = remote != nullptr ? ka_cipf_terminal_get_uid(remote) : 0;
    const bool fedByPlexa = remoteUid == kPlexaSourceTerminal ||
                            (remoteUid == kPlexaSinkTerminal && (terminalUid == 0xB74734 || terminalUid == 0xC74734));
    const bool auxiliary = IsAuxiliaryOutput(terminalUid);
    // Memory the CPU hands on (SIS, the multi-frame stage's frames, the auxiliary output) is not taken from the
    // category the buffer flag names.
    if (IsSisA(terminalUid) || IsSisB(terminalUid) || terminalUid == kPlexaSinkTerminal || fedByPlexa || auxiliary)
        flags = (flags | 4) & ~0x200u;
    if (fedByPlexa)
        flags |= 0x800;
    return flags;
}

// Copies the requirement, finds the payload size and, unless memoryless, attaches platform memory
// to plane 0. Nothing is registered here. On success the caller owns the buffer; on failure it is
// destroyed and out is not touched.
bool zeb6_HalPipeline::AllocateFrameBuffer(ka_cipf_buffer *requirement, uint32_t terminalUid, bool memoryless,
                                           ka_cipf_buffer **out)
{
    ka_cipf_terminal *terminal = ka_cipf_pipe_get_terminal_by_uid(m_pipe, terminalUid);
    ka_cipf_frame_format format{};
    if (terminal == nullptr || ka_cipf_terminal_get_format_ref(terminal) == nullptr ||
        ka_cipf_terminal_get_format(terminal, &format) != 0)
        return false;
    ka_cipf_buffer *buffer = ka_cipf_buffer_create_copy(requirement);
    ka_cipf_frame *frame = buffer != nullptr ? ka_cipf_buffer_get_frame_ref(buffer) : nullptr;
    if (frame == nullptr)
    {
        ka_cipf_buffer_destroy(buffer);
        return false;
    }
    const int role = RoleOf(terminalUid);
    uint32_t size = 0;
    // The size comes from one of three places. Compression is tested first, so a compressed raw
    // input never asks the owner. An uncompressed raw input does ask, unless the use case is
    // exactly UCFLAG_RGBIR with no other flag set. All other frames are computed from their
    // format.
    if (IsCompressedRole(role))
    {
        if (!GetPsysCompressionFrameDescriptor(format, frame, &size))
            size = 0;
    }
    else if (m_request.useCaseFlags == UCFLAG_RGBIR || role != ROLE_RAW)
    {
        size = GetMemAllocSize(format);
        frame->plane_count = 1;
    }
    else
    {
        CallbackParams params{};
        params.type = HAL_REQUEST_INPUT_SIZE;
        SendRequest(&params);
        // The answer may arrive in either field. A nonzero Parametersize wins; otherwise the low
        // 32 bits of buffer are taken.
        size = params.Parametersize != 0 ? params.Parametersize : static_cast<uint32_t>(params.buffer);
        frame->plane_count = 1;
    }
    // The payload size travels with the frame reference, also for a memoryless buffer.
    frame->reserved = size;
    // One test for all three ways of failing to get a size: a layout that can't be built, a
    // computed size beyond 32 bits, and a request that left both answer fields at 0.
    if (size == 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::AllocateFrameBuffer: terminal %#x sized 0", terminalUid);
        ka_cipf_buffer_destroy(buffer);
        return false;
    }
    if (memoryless)
    {
        // Plane 0 shows size 0 and no memory. The real size survives in frame->reserved, which is
        // where CreateCommandBufferCopies reads it.
        frame->planes[0] = {KA_CIPF_BUFFER_TAG_PLATFORM, 0, nullptr};
        *out = buffer;
        return true;
    }
    const bool tnr = role == ROLE_TNR0 || role == ROLE_TNR1;
    // The conditional covers the whole chain of ors: the TNR roles and the two listed formats get
    // 128, everything else 384. Neither value contains 512, so the addition below simply sets that
    // bit, which AdjustFrameMemoryFlags may clear again.
    uint32_t flags = tnr || format.fourcc == 0x43494C45 || format.fourcc == 0x43303130 ? 128 : 384;
    if (GetBufferFlag() != 0)
        flags += 512;
    flags = AdjustFrameMemoryFlags(flags, terminalUid, ka_cipf_terminal_get_remote(terminal));
    void *deviceReference = nullptr;
    ka_cipr_memory_device *device = nullptr;
    // A device attached to the requirement takes precedence; the PSYS device is used if the
    // requirement names none.
    if (ka_cipf_buffer_query_reference(requirement, HAL_MEMORY_DEVICE_REFERENCE, &deviceReference) == 0)
        device = static_cast<ka_cipr_memory_device *>(deviceReference);
    else
        device = PsysMemoryDevice(m_pipe);
    ka_cipr_buffer *os = HalCreateOsBuffer(device, size, flags);
    if (os == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::AllocateFrameBuffer: terminal %#x memory", terminalUid);
        ka_cipf_buffer_destroy(buffer);
        return false;
    }
    frame->planes[0] = {KA_CIPF_BUFFER_TAG_PLATFORM, size, os};
    *out = buffer;
    return true;
}

// Builds one parameter buffer in one of two forms, registers it and stores it in m_paramBuffers,
// which owns it. The payload tag chosen here decides later how FreeBuffer releases the memory.
bool zeb6_HalPipeline::AllocateAndRegisterParamBuffer(ka_cipf_buffer *requirement, ka_cipf_buffer **out)
{
    const uint32_t terminal = HalAssociationOf(requirement).terminal_uid;
    const uint32_t stageUid = HalAssociationOf(requirement).stage_uid;
    const uint32_t size = requirement->payload_size;
    if (size == 0)
        return false;
    ka_cipf_buffer *buffer = nullptr;
    if (stageUid == HAL_STAGE_PLEXA)
    {
        buffer = ka_cipf_buffer_create_copy(requirement);
        // Plexa parameters live in ordinary CPU memory of whole, aligned pages: a payload of 5000
        // bytes takes 8192. All of it is zeroed below, including the part behind the payload.
        void *memory = buffer != nullptr ? ka_cipr_alloc_aligned(RoundUp(size, 4096), 4096, __func__) : nullptr;
        if (memory == nullptr)
        {
            ka_cipf_buffer_destroy(buffer);
            return false;
        }
        std::memset(memory, 0, RoundUp(size, 4096));
        buffer->payload = memory;
        // FreeBuffer tests this flag before it gives the payload to ka_cipr_free. With 0 the
        // memory allocated above would not be released there.
        buffer->borrowed = 1;
        buffer->payload_tag = terminal;
    }
    else
    {
        buffer = ka_cipf_buffer_create();
        ka_cipr_buffer *os = HalCreateOsBuffer(PsysMemoryDevice(m_pipe), size, 0);
        // A buffer made from nothing doesn't know its stage and terminal. The association is
        // copied over because registration and AssignCommandBuffers look buffers up by it.
        if (buffer == nullptr || os == nullptr || ka_cipf_buffer_replicate_association(buffer, requirement) != 0)
        {
            ka_cipr_buffer_destroy(os);
            ka_cipf_buffer_destroy(buffer);
            return false;
        }
        buffer->payload_tag = KA_CIPF_BUFFER_TAG_PLATFORM;
        buffer->payload = os;
        buffer->payload_size = size;
        buffer->borrowed = 1;
    }
    // Terminals with 0x5053 in the upper half are registered with the pipe itself; the others go
    // through the controller of their stage. AllocateAndRegisterParamBuffers makes the same
    // distinction when it asks for a limit.
    const int32_t status = (terminal >> 16) == 0x5053 ? ka_cipf_pipe_register_buffer(m_pipe, buffer)
                                                      : ControllerOf(stageUid)->registerBuffer(buffer);
    if (status != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline: parameter buffer of %#x not registered: %d", terminal, status);
        FreeBuffer(buffer, false);
        return false;
    }
    m_paramBuffers.push_back(buffer);
    *out = buffer;
    return true;
}

// Makes one buffer per command slot, except for two terminals with a fixed count of 1 or 2 and for
// terminals whose controller sets a limit.
bool zeb6_HalPipeline::AllocateAndRegisterParamBuffers(ka_cipf_buffer *requirement)
{
    const uint32_t terminal = HalAssociationOf(requirement).terminal_uid;
    int32_t count = m_depth;
    if (terminal == 0xBD4736 || terminal == 0xBD4738)
        count = (m_request.useCaseFlags & UCFLAG_RGBIR) != 0 ? 2 : 1;
    // A fed-back terminal keeps the buffers its controller holds for it, whatever the command slots: the
    // controller would refuse the others.
    const uint32_t stageUid = HalAssociationOf(requirement).stage_uid;
    const uint32_t limit =
        (terminal >> 16) == 0x5053 ? 0 : ControllerOf(stageUid)->terminalBufferLimit(stageUid, terminal);
    // A limit of 0 means none, and a limit never raises the count. With a depth of 4 and a limit
    // of 2, slots 0 and 1 get a buffer and slots 2 and 3 get none for this terminal.
    if (limit != 0 && limit < static_cast<uint32_t>(count))
        count = static_cast<int32_t>(limit);
    for (int32_t slot = 0; slot < count; ++slot)
    {
        ka_cipf_buffer *buffer = nullptr;
        if (!AllocateAndRegisterParamBuffer(requirement, &buffer))
            return false;
        m_slotBuffers[slot].push_back(buffer);
    }
    return true;
}

// Allocates one zeroed block for each kind of stage present in the pipe. Stages of the same kind
// share it, and a block that already exists is kept, so a repeated call adds just what is lacking.
// If memory runs out, FreePalBlocks is called before the failure is returned.
bool zeb6_HalPipeline::SetPipelinePALBuffers()
{
    for (uint32_t n = 0;; ++n)
    {
        ka_cipf_stage *stage = ka_cipf_pipe_enumerate_stages(m_pipe, n);
        if (stage == nullptr)
            break;
        const int32_t kind = HalGetStageKind(ka_cipf_stage_get_uid(stage)).palBlock;
        if (kind < 0 || m_palBlocks[kind].data != nullptr)
            continue;
        void *block = std::calloc(1, MAX_PSYS_PAL_SIZE);
        if (block == nullptr)
        {
            FreePalBlocks();
            return false;
        }
        m_palBlocks[kind] = {block, MAX_PSYS_PAL_SIZE};
    }
    return true;
}

// Walks the parcels of the first iteration and creates a HAL stage for each run of parcels with
// the same stage. On failure the stages made so far are destroyed; on success m_stages holds them
// in parcel order, with the dummy stage at the end.
bool zeb6_HalPipeline::CreateHalStages()
{
    DestroyStages();
    ka_cipf_iteration *iteration = m_iterator != nullptr ? ka_cipf_iterator_get_first(m_iterator) : nullptr;
    const DWORD parent = m_request.parentWorkQueueId != nullptr ? *m_request.parentWorkQueueId : 0;
    const uint32_t flags = m_request.useCaseFlags;
    ka_cipf_stage *previous = nullptr;
    for (ka_list *element = iteration != nullptr ? iteration->parcels : nullptr; element != nullptr;
         element = element->next)
    {
        ka_cipf_stage *stage = static_cast<ka_cipf_parcel *>(element->data)->stage;
        if (stage == nullptr)
        {
            DestroyStages();
            return false;
        }
        // Compares with the preceding parcel only: parcels A, A, B give two stages, whereas A, B,
        // A would give three.
        if (stage == previous)
            continue;
        previous = stage;
        const uint32_t uid = ka_cipf_stage_get_uid(stage);
        zeb6_HalStage *made = nullptr;
        switch (HalStageClassFor(uid, flags, HasInfraredRole()))
        {
        case HalStageClass::None:
            DmftTrace(DMFT_TRACE_INFO, "zeb6_HalPipeline::CreateHalStages: no stage for %#x", uid);
            // Continues the parcel loop, not the switch, so the setup below is never reached with
            // made still null.
            continue;
        case HalStageClass::Plexa:
            made = new zeb6_HalPlexaStage(stage, this, parent);
            stage->skip_processing = 0;
            break;
        case HalStageClass::Still:
            made = new zeb6_HalStillStage(stage, this, parent);
            stage->skip_processing = 0;
            break;
        case HalStageClass::ISALB:
            made = new zeb6_HalISALBStage(stage, this, parent);
            break;
        case HalStageClass::IRRGBISALB:
            made = new zeb6_HalIRRGBISALBStage(stage, this, parent);
            break;
        case HalStageClass::BB:
            made = new zeb6_HalBBStage(stage, this, parent);
            break;
        case HalStageClass::Unknown:
            // Generated sources and sinks are no stages of the HAL.
            if ((uid & 0xFFFFFF00) == HAL_GENERATED_SOURCE || (uid & 0xFFFFFF00) == HAL_GENERATED_SINK)
                continue;
            DmftTrace(DMFT_TRACE_ERROR, "zeb6_HalPipeline::CreateHalStages: program group %u has no stage", uid >> 16);
            DestroyStages();
            return false;
        }
        const int32_t kind = HalGetStageKind(uid).palBlock;
        // The stage gets the address of the table entry, not a copy, so the entry has to stay in
        // place as long as the stage uses it. A negative kind means a stage without a PAL block.
        made->SetPalBlock(kind >= 0 ? &m_palBlocks[kind] : nullptr);
        made->SetPipeController(ControllerOf(uid));
        made->SetFeedsBack(ControllerOf(uid)->stageFeedsBack(uid));
        m_stages.push_back(made);
    }
    // Added even if there is no iteration at all, so the list is never empty on success. It has no
    // stage of the pipe behind it and therefore gets m_zeb directly.
    auto *dummy = new zeb6_HalDummyStage(nullptr, this, parent);
    dummy->SetPipeController(m_zeb);
    m_stages.push_back(dummy);
    return true;
}

// Gives each command slot its own input and output buffers with memory, made from the templates of
// RegisterBuffers, which must have run before. The copies are kept in m_copies and not in
// m_frameBuffers, so UnregisterBuffers doesn't release them. After a failure the copies already
// made stay there.
bool zeb6_HalPipeline::CreateCommandBufferCopies()
{
    auto copyOf = [this](ka_cipf_buffer *source) -> ka_cipf_buffer * {
        if (source == nullptr)
            return nullptr;
        ka_cipf_buffer *copy = ka_cipf_buffer_create_copy(source);
        ka_cipf_frame *frame = copy != nullptr ? ka_cipf_buffer_get_frame_ref(copy) : nullptr;
        ka_cipf_frame *from = ka_cipf_buffer_get_frame_ref(source);
        // The size AllocateFrameBuffer stored in the template; its plane 0 says 0 because it has
        // no memory.
        const uint32_t size = from->reserved;
        ka_cipr_buffer *os = frame != nullptr && size != 0
                                 ? HalCreateOsBuffer(PsysMemoryDevice(m_pipe), size, zeb6_HalCommand::kInputDeviceFlags)
                                 : nullptr;
        if (os == nullptr)
        {
            ka_cipf_buffer_destroy(copy);
            return nullptr;
        }
        frame->plane_count = 1;
        frame->planes[0] = {KA_CIPF_BUFFER_TAG_PLATFORM, size, os};
        if (ka_cipf_pipe_register_buffer(m_pipe, copy) != 0)
        {
            FreeBuffer(copy, false);
            return nullptr;
        }
        return copy;
    };
    const uint32_t flags = m_request.useCaseFlags;
    const uint32_t *ports = m_request.driverSettings.portMap;
    for (int32_t slot = 0; slot < m_depth; ++slot)
    {
        SlotCopies &copies = m_copies[slot];
        copies.input = copyOf(m_rawTemplate);
        // copyOf returns null both for a missing template and for a failure, so the template is
        // checked again to tell the two apart.
        if (m_rawTemplate != nullptr && copies.input == nullptr)
            return false;
        copies.second = copyOf(m_secondTemplate);
        if (m_secondTemplate != nullptr && copies.second == nullptr)
            return false;
        for (uint32_t i = 0; i < 3; ++i)
        {
            copies.outputs[i] = copyOf(m_videoTemplates[i]);
            if (m_videoTemplates[i] != nullptr && copies.outputs[i] == nullptr)
                return false;
            // 255 stands for an output that no active use case is mapped to. The tests run in
            // order and a later match overwrites an earlier one: if UCFLAG_VIDEO0 and a still flag
            // both map to port 1, output 1 ends with category 2.
            uint8_t category = 255;
            const struct
            {
                uint32_t flag;
                uint32_t kind;
                uint8_t category;
            } tests[] = {{UCFLAG_VIDEO0, 1, 0}, {UCFLAG_VIDEO1, 2, 1}, {UCFLAG_STILL_MASK, 3, 2}, {UCFLAG_RGBIR, 8, 4}};
            for (const auto &test : tests)
            {
                const uint32_t port = ports[PortMapSlotOfKind(test.kind)];
                if ((flags & test.flag) != 0 && port < MAX_OFSPIN_NUM && port == i)
                    category = test.category;
            }
            copies.categories[i] = category;
        }
    }
    return true;
}

// Hands the buffers of each slot to its command, so RegisterBuffers and CreateCommandBufferCopies
// have to come first. Each command is emptied before it is filled, which keeps a repeated call
// from adding buffers twice.
bool zeb6_HalPipeline::AssignCommandBuffers()
{
    m_lentMemory.SetDevice(PsysMemoryDevice(m_pipe));
    for (int32_t slot = 0; slot < m_depth; ++slot)
    {
        zeb6_HalCommand &command = m_commands[slot];
        command.ClearBuffers();
        SlotCopies &copies = m_copies[slot];
        if (copies.input != nullptr)
            command.SetInputBuffer(copies.input);
        if (copies.second != nullptr)
            command.SetSecondInputBuffer(copies.second);
        for (uint32_t i = 0; i < 3; ++i)
            if (copies.outputs[i] != nullptr)
            {
                command.SetOutputBuffer(copies.outputs[i], i);
                // The device fills the output for the frame's picture; nothing of the system reads it after.
                if (IsLentBuffer(copies.outputs[i]))
                    command.AddLentBuffer(copies.outputs[i]);
            }
        for (ka_cipf_buffer *buffer : m_slotBuffers[slot])
        {
            const uint32_t terminal = HalAssociationOf(buffer).terminal_uid;
            if (terminal == 0xB9473C || terminal == 0xBB473A)
                command.SetSisBuffer(buffer, 0);
            else if (terminal == 0xB9473D || terminal == 0xBB473B)
                command.SetSisBuffer(buffer, 1);
            else
            {
                command.AddBuffer(buffer);
                // A frame between two of the command's groups: made and read within the command.
                if (RoleOf(terminal) < 0 && IsLentBuffer(buffer))
                    command.AddLentBuffer(buffer);
            }
        }
        if (copies.infrared != nullptr)
            command.SetInfraredBuffer(copies.infrared);
    }
    return true;
}

// Reports the CPU addresses and sizes of a command's SIS buffers in a single request. A kind
// without a mask bit or without memory is reported as address 0 and size 0.
void zeb6_HalPipeline::NotifySISBuffer(IHalCommand *command)
{
    CallbackParams params{};
    params.type = HAL_REQUEST_SIS_BUFFERS;
    params.value = command->GetSequence();
    uint64_t addresses[2] = {};
    uint32_t sizes[2] = {};
    uint32_t last = 0;
    for (uint32_t kind = 0; kind < 2; ++kind)
    {
        if ((m_sisMask & (1u << kind)) == 0)
            continue;
        ka_cipf_buffer *buffer = command->GetBuffer(kind);
        ka_cipf_frame *frame = buffer != nullptr ? ka_cipf_buffer_get_frame_ref(buffer) : nullptr;
        if (frame == nullptr || frame->planes[0].tag != KA_CIPF_BUFFER_TAG_PLATFORM ||
            frame->planes[0].pointer == nullptr)
            continue;
        auto *os = static_cast<ka_cipr_buffer *>(frame->planes[0].pointer);
        addresses[kind] = reinterpret_cast<uintptr_t>(os->cpu_ptr);
        sizes[kind] = frame->planes[0].size;
        last = kind;
    }
    params.buffer = addresses[0];
    // The request has a single buffer field, so the second address is written starting at
    // Parametersize, and the sizes travel in useCaseFlags and mode. With only the second kind
    // present, buffer is 0 and ownerValue is 1.
    HalWritePair(&params.Parametersize, addresses[1]);
    params.useCaseFlags = sizes[0];
    params.mode = sizes[1];
    params.ownerValue = last;
    SendRequest(&params);
}

ka_cipr_memory_device *zeb6_HalPipeline::PsysMemory() const
{
    return m_pipe != nullptr ? PsysMemoryDevice(m_pipe) : nullptr;
}

// Releases a buffer together with its memory, in the way its payload tag calls for. Pass
// unregister as false if the buffer was never registered or has already been unregistered.
void zeb6_HalPipeline::FreeBuffer(ka_cipf_buffer *buffer, bool unregister)
{
    if (buffer == nullptr)
        return;
    // Comes first so that the pipe no longer knows the buffer when its memory goes away.
    if (unregister && m_pipe != nullptr)
        ka_cipf_pipe_unregister_buffer(m_pipe, buffer);
    if (buffer->payload_tag == KA_CIPF_BUFFER_TAG_FRAME)
    {
        ka_cipf_frame *frame = ka_cipf_buffer_get_frame_ref(buffer);
        // Plane 0 is the only one that owns memory. The pointers of the status planes are offsets
        // and must never be freed.
        if (frame != nullptr && frame->planes[0].pointer != nullptr)
        {
            if (frame->planes[0].tag == KA_CIPF_BUFFER_TAG_PLATFORM)
                ka_cipr_buffer_destroy(static_cast<ka_cipr_buffer *>(frame->planes[0].pointer));
            else
                std::free(frame->planes[0].pointer);
            frame->planes[0].pointer = nullptr;
        }
    }
    else if (buffer->payload_tag == KA_CIPF_BUFFER_TAG_PLATFORM)
    {
        ka_cipr_buffer_destroy(static_cast<ka_cipr_buffer *>(buffer->payload));
        buffer->payload = nullptr;
    }
    else if (buffer->borrowed != 0 && buffer->payload != nullptr)
    {
        // This is the Plexa parameter memory, whose tag is the terminal uid and so matches neither
        // case above.
        ka_cipr_free(buffer->payload, __func__);
        buffer->payload = nullptr;
    }
    ka_cipf_buffer_destroy(buffer);
}

// Holds m_bufferLock from the first buffer until the list is empty, so code taking the same lock
// never meets a list with freed entries.
void zeb6_HalPipeline::UnregisterAndFreeBuffers(std::vector<ka_cipf_buffer *> &list)
{
    EnterCriticalSection(&m_bufferLock);
    for (ka_cipf_buffer *buffer : list)
        FreeBuffer(buffer, true);
    list.clear();
    LeaveCriticalSection(&m_bufferLock);
}

// Frees the buffers through the lists that own them, then clears the other places that merely
// point to the same buffers. Freeing from m_slotBuffers as well would release them twice.
bool zeb6_HalPipeline::UnregisterBuffers()
{
    UnregisterAndFreeBuffers(m_frameBuffers);
    UnregisterAndFreeBuffers(m_paramBuffers);
    for (uint32_t kind = 0; kind < 2; ++kind)
    {
        // The helper takes a vector, so the used part of the fixed table is copied into one. It
        // clears just that copy, which is why the count is reset separately.
        std::vector<ka_cipf_buffer *> table(m_sisTables[kind], m_sisTables[kind] + m_sisCounts[kind]);
        UnregisterAndFreeBuffers(table);
        m_sisCounts[kind] = 0;
    }
    for (std::vector<ka_cipf_buffer *> &slot : m_slotBuffers)
        slot.clear();
    for (SlotCopies &copies : m_copies)
        copies.infrared = nullptr;
    // RegisterBuffers only adds bits to the mask, so old ones would otherwise carry over into the
    // next registration.
    m_sisMask = 0;
    return true;
}
