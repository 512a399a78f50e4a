#include "pipe/pipe_controller.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_buffer_ring.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_property.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipr/ka_log.h"
#include "cipr/ka_tfw.h"

namespace
{
const char kZebTag[] = "ZEB_PIPE_CONTROLLER[XOS]";
const char kPlexaTag[] = "PLEXA_PIPE_CONTROLLER[XOS]";

bool ZebReady(const imaging_pipe_ctrl *handle)
{
    if (handle != nullptr)
        return true;
    ka_qmz_log(ka_qmz_log_error, kZebTag, "pipe controller not initialized");
    return false;
}

void ReleasePlexaStage(PlexaCtrlStage *stage)
{
    if (stage == nullptr)
        return;
    for (uint32_t i = 0; i < stage->terminal_count && stage->terminals != nullptr; ++i)
        ka_cipf_buffer_ring_destroy(stage->terminals[i].ring);
    delete[] stage->terminals;
    delete stage;
}
} // namespace

// ---- ZebPipeController ----

int32_t ZebPipeController::addBuffer(ka_cipf_buffer *buffer)
{
    return ZebReady(m_handle) ? imaging_pipe_ctrl_add_buffer(m_handle, buffer) : -2;
}

int32_t ZebPipeController::registerBuffer(ka_cipf_buffer *buffer)
{
    return ZebReady(m_handle) ? imaging_pipe_ctrl_register_buffer(m_handle, buffer) : -2;
}

uint32_t ZebPipeController::terminalBufferLimit(uint32_t stage_uid, uint32_t terminal_uid)
{
    return ZebReady(m_handle) ? imaging_pipe_ctrl_get_terminal_buffer_limit(m_handle, stage_uid, terminal_uid) : 0;
}

bool ZebPipeController::stageFeedsBack(uint32_t stage_uid)
{
    return ZebReady(m_handle) && imaging_pipe_ctrl_stage_feeds_back(m_handle, stage_uid);
}

int32_t ZebPipeController::configureStageV2(uint32_t stage_uid, ka_cipf_iteration *iteration,
                                            ka_cipf_buffer *parameters)
{
    return ZebReady(m_handle) ? imaging_pipe_ctrl_configure_stage_v2(m_handle, stage_uid, iteration, parameters) : -2;
}

int32_t ZebPipeController::configureStage(uint32_t stage_uid, ka_cipf_iteration *iteration,
                                          const ka_p2p_param_buffer *parameters)
{
    return ZebReady(m_handle) ? imaging_pipe_ctrl_configure_stage(m_handle, stage_uid, iteration, parameters) : -2;
}

int32_t ZebPipeController::configureStagesV2(ka_cipf_iteration *iteration, ka_cipf_buffer *parameters)
{
    return ZebReady(m_handle) ? imaging_pipe_ctrl_configure_stages_v2(m_handle, iteration, parameters) : -2;
}

int32_t ZebPipeController::configureStages(ka_cipf_iteration *iteration, const ka_p2p_param_buffer *parameters)
{
    return ZebReady(m_handle) ? imaging_pipe_ctrl_configure_stages(m_handle, iteration, parameters) : -2;
}

int32_t ZebPipeController::decodeStatistics(ka_cipf_iteration *iteration, uint32_t stage_uid,
                                            ka_p2p_decode_cache_output *cache, int32_t buffer_id)
{
    if (!ZebReady(m_handle))
        return -2;
    if (buffer_id < 0)
        return imaging_pipe_ctrl_decode_statistics(m_handle, iteration, stage_uid, cache);
    return imaging_pipe_ctrl_decode_statistics_v2(m_handle, iteration, stage_uid, cache,
                                                  static_cast<uint32_t>(buffer_id));
}

void ZebPipeController::destroy()
{
    if (m_handle != nullptr)
        imaging_pipe_ctrl_destroy(m_handle);
    m_handle = nullptr;
}

int32_t ZebPipeController::identifyProperty(ka_cipf_property *property)
{
    return ZebReady(m_handle) ? imaging_pipe_ctrl_identify_property(m_handle, property) : -2;
}

int32_t ZebPipeController::identifyStage(uint32_t stage_uid, uint32_t *state)
{
    if (!ZebReady(m_handle))
        return -2;
    uint32_t local = 0;
    int32_t status = imaging_pipe_ctrl_identify_stage(m_handle, stage_uid, &local);
    if (state != nullptr)
        *state = local;
    return status;
}

int32_t ZebPipeController::init(ka_cipf_pipe *pipe)
{
    // A second init would orphan the first controller.
    destroy();
    m_handle = imaging_pipe_ctrl_init(pipe);
    if (m_handle == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kZebTag, "Failed to initialize imaging pipe controller");
        return -4;
    }
    return 0;
}

int32_t ZebPipeController::prepareStageV2(uint32_t stage_uid, ka_cipf_buffer *parameters)
{
    return ZebReady(m_handle) ? imaging_pipe_ctrl_prepare_stage_v2(m_handle, stage_uid, parameters) : -2;
}

int32_t ZebPipeController::prepareStage(uint32_t stage_uid, const ka_p2p_param_buffer *parameters)
{
    return ZebReady(m_handle) ? imaging_pipe_ctrl_prepare_stage(m_handle, stage_uid, parameters) : -2;
}

// ---- PlexaPipeController ----

PlexaPipeController::~PlexaPipeController()
{
    // Rings are ours; leaving them behind on a forgotten destroy would only leak.
    destroy();
}

PlexaCtrlStage *PlexaPipeController::getCtrlStageByUid(uint32_t stage_uid) const
{
    for (ka_list *element = m_stages; element != nullptr; element = element->next)
    {
        auto *stage = static_cast<PlexaCtrlStage *>(element->data);
        if (stage != nullptr && stage->stage_uid == stage_uid)
            return stage;
    }
    return nullptr;
}

PlexaCtrlTerminal *PlexaPipeController::getCtrlTerminalByUid(const PlexaCtrlStage *stage, uint32_t terminal_uid)
{
    if (stage == nullptr)
        return nullptr;
    for (uint32_t i = 0; i < stage->terminal_count; ++i)
        if (stage->terminals[i].terminal_uid == terminal_uid)
            return &stage->terminals[i];
    return nullptr;
}

int32_t PlexaPipeController::identifyStage(uint32_t stage_uid, uint32_t *state)
{
    ka_qmz_log(ka_qmz_log_entry, kPlexaTag, "E:%s", "PlexaPipeController::identifyStage");
    if (state == nullptr || m_pipe == nullptr)
        return -32;
    *state = 1;
    ka_cipf_stage *pipe_stage = ka_cipf_pipe_get_stage_by_uid(m_pipe, stage_uid);
    if (pipe_stage == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kPlexaTag, "%s: no such stage in the pipe!", __func__);
        return -32;
    }
    if (PlexaCtrlStage *known = getCtrlStageByUid(stage_uid))
    {
        *state = known->state;
        return 0;
    }
    auto *record = new (std::nothrow) PlexaCtrlStage{1, stage_uid, 0, nullptr};
    const uint32_t count = ka_cipf_stage_get_terminal_count(pipe_stage);
    if (record != nullptr && count != 0)
        record->terminals = new (std::nothrow) PlexaCtrlTerminal[count]();
    if (record == nullptr || (count != 0 && record->terminals == nullptr))
    {
        ka_qmz_log(ka_qmz_log_error, kPlexaTag, "%s: out of memory!", __func__);
        ReleasePlexaStage(record);
        return -4;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        PlexaCtrlTerminal &terminal = record->terminals[i];
        terminal.ring = ka_cipf_buffer_ring_create(PLEXA_PIPE_CONTROLLER_RING_DEPTH, 0, 0);
        if (terminal.ring == nullptr)
        {
            ReleasePlexaStage(record);
            return -2;
        }
        record->terminal_count = i + 1;
        ka_cipf_terminal *pipe_terminal = ka_cipf_stage_enumerate_terminals(pipe_stage, i);
        terminal.terminal_uid = ka_cipf_terminal_get_uid(pipe_terminal);
        uint32_t type = KA_CIPF_TERMINAL_TYPE_NOT_CONNECTABLE;
        ka_cipf_terminal_get_type(pipe_terminal, &type);
        terminal.terminal_type = type;
    }
    record->terminal_count = count;
    int32_t status = ka_list_append(&m_stages, record);
    if (status != 0)
    {
        ReleasePlexaStage(record);
        return status;
    }
    *state = record->state;
    return 0;
}

int32_t PlexaPipeController::identifyProperty(ka_cipf_property *property)
{
    ka_cipf_stage *stage = ka_cipf_property_get_stage(property);
    if (stage == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kPlexaTag, "%s: failed to get the stage!", __func__);
        return -32;
    }
    if (ka_cipf_stage_get_uid(stage) != PLEXA_PIPE_CONTROLLER_STAGE_UID)
    {
        ka_qmz_log(ka_qmz_log_error, kPlexaTag, "%s: stage not handled by this controller", __func__);
        return -64;
    }
    int32_t status = ka_cipf_property_set_payload_size(property, PLEXA_PARAMETER_DATA_SIZE);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kPlexaTag, "%s: set payload size failed!", __func__);
        return status;
    }
    return ka_cipf_pipe_set_property(m_pipe, property);
}

int32_t PlexaPipeController::addBuffer(ka_cipf_buffer *buffer)
{
    ka_qmz_log(ka_qmz_log_entry, kPlexaTag, "E:%s", "PlexaPipeController::addBuffer");
    if (buffer == nullptr)
        return -32;
    if (m_pipe == nullptr)
        return -16;
    ka_cipf_stage *stage = ka_cipf_buffer_get_stage(buffer);
    if (stage == nullptr)
        return -2;
    const uint32_t stage_uid = ka_cipf_stage_get_uid(stage);
    PlexaCtrlStage *record = getCtrlStageByUid(stage_uid);
    if (record == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kPlexaTag, "%s: no such stage: %x!", __func__, stage_uid);
        return -32;
    }
    PlexaCtrlTerminal *terminal = getCtrlTerminalByUid(record, ka_cipf_buffer_get_association_uid(buffer));
    if (terminal == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kPlexaTag, "%s: unexpected association in buffer", __func__);
        return -2;
    }
    if (terminal->terminal_type == KA_CIPF_TERMINAL_TYPE_FRAME_IN ||
        terminal->terminal_type == KA_CIPF_TERMINAL_TYPE_FRAME_OUT)
        return 0;
    int32_t status = ka_cipf_buffer_ring_push(terminal->ring, buffer);
    if (status != 0)
        return status;
    terminal->in_use = 1;
    ka_qmz_log(ka_qmz_log_progress, kPlexaTag, "%s: buffer with payload size %d added (%p)", __func__,
               static_cast<int>(buffer->payload_size), buffer->payload);
    return 0;
}

int32_t PlexaPipeController::registerBuffer(ka_cipf_buffer *buffer)
{
    ka_qmz_log(ka_qmz_log_entry, kPlexaTag, "E:%s", "PlexaPipeController::registerBuffer");
    if (buffer == nullptr)
        return -32;
    if (m_pipe == nullptr)
        return -16;
    int32_t status = ka_cipf_pipe_register_buffer(m_pipe, buffer);
    if (status != 0)
        return status;
    return addBuffer(buffer);
}

int32_t PlexaPipeController::configureStageV2(uint32_t, ka_cipf_iteration *, ka_cipf_buffer *)
{
    return 0;
}

int32_t PlexaPipeController::configureStage(uint32_t, ka_cipf_iteration *, const ka_p2p_param_buffer *)
{
    return 0;
}

int32_t PlexaPipeController::configureStagesV2(ka_cipf_iteration *, ka_cipf_buffer *)
{
    return 0;
}

int32_t PlexaPipeController::decodeStatistics(ka_cipf_iteration *, uint32_t, ka_p2p_decode_cache_output *, int32_t)
{
    return 0;
}

int32_t PlexaPipeController::prepareStageV2(uint32_t, ka_cipf_buffer *)
{
    return 0;
}

int32_t PlexaPipeController::prepareStage(uint32_t, const ka_p2p_param_buffer *)
{
    return 0;
}

int32_t PlexaPipeController::init(ka_cipf_pipe *pipe)
{
    m_pipe = pipe;
    return 0;
}

int32_t PlexaPipeController::configureStages(ka_cipf_iteration *iteration, const ka_p2p_param_buffer *parameters)
{
    ka_qmz_log(ka_qmz_log_entry, kPlexaTag, "E:%s", "PlexaPipeController::configureStages");
    ka_qmz_log(ka_qmz_log_progress, kPlexaTag, "%s: configuring stages", __func__);
    if (iteration == nullptr)
        return -32;
    for (uint32_t n = 0;; ++n)
    {
        const uint32_t uid = ka_cipf_iteration_enumerate_stages(iteration, n);
        if (uid == 0)
            break;
        PlexaCtrlStage *record = getCtrlStageByUid(uid);
        if (record == nullptr)
        {
            ka_qmz_log(ka_qmz_log_progress, kPlexaTag, "%s: stage %x not covered by controller", __func__, uid);
            continue;
        }
        int32_t status = configureStage(record, iteration, parameters);
        if (status != 0)
            return status;
    }
    return 0;
}

int32_t PlexaPipeController::configureStage(PlexaCtrlStage *stage, ka_cipf_iteration *iteration,
                                            const ka_p2p_param_buffer *parameters)
{
    ka_qmz_log(ka_qmz_log_entry, kPlexaTag, "E:%s", "PlexaPipeController::configureStage");
    if (stage == nullptr || iteration == nullptr)
        return -32;
    const auto *block = parameters != nullptr ? static_cast<const uint8_t *>(parameters->data) : nullptr;
    const uint32_t block_size = block != nullptr ? parameters->size : 0;
    for (uint32_t i = 0; i < stage->terminal_count; ++i)
    {
        PlexaCtrlTerminal &terminal = stage->terminals[i];
        if (!terminal.in_use)
            continue;
        ka_cipf_buffer *buffer = nullptr;
        int32_t status = ka_cipf_buffer_ring_pop(terminal.ring, &buffer);
        if (status != 0)
            return status;
        if (terminal.terminal_type == KA_CIPF_TERMINAL_TYPE_PARAM_IN)
        {
            ka_cipf_payload_section payload{};
            status = ka_cipf_buffer_access_payload(buffer, &payload);
            if (status != 0 || payload.pointer == nullptr || payload.size == 0)
            {
                ka_qmz_log(ka_qmz_log_error, kPlexaTag, "%s: unable to access the payload of buffer!", __func__);
                // The buffer stays the terminal's: a failed frame must not shrink the ring.
                ka_cipf_buffer_ring_push(terminal.ring, buffer);
                return status != 0 ? status : -16;
            }
            // Records are outside input: each must hold its header and lie inside the block.
            uint32_t offset = 0;
            while (block_size >= PLEXA_PARAMETER_RECORD_HEADER && offset <= block_size - PLEXA_PARAMETER_RECORD_HEADER)
            {
                uint32_t uuid = 0;
                uint32_t size = 0;
                std::memcpy(&uuid, block + offset, 4);
                std::memcpy(&size, block + offset + 4, 4);
                if (size < PLEXA_PARAMETER_RECORD_HEADER || size > block_size - offset)
                    break;
                const uint32_t length = size - PLEXA_PARAMETER_RECORD_HEADER;
                ka_qmz_log(ka_qmz_log_progress, kPlexaTag, "PAL data uuid: %d, size: %d", static_cast<int>(uuid),
                           static_cast<int>(length));
                if (uuid == PLEXA_PARAMETER_RECORD_UUID)
                {
                    ka_qmz_log(ka_qmz_log_progress, kPlexaTag, "Plexa PAL data found");
                    ka_qmz_log(ka_qmz_log_progress, kPlexaTag, "%s input param terminal payload size: %d", __func__,
                               static_cast<int>(payload.size));
                    if (length > payload.size)
                    {
                        ka_qmz_log(ka_qmz_log_error, kPlexaTag, "payload buffer too small %d < %d",
                                   static_cast<int>(payload.size), static_cast<int>(length));
                        ka_cipf_buffer_ring_push(terminal.ring, buffer);
                        return -16;
                    }
                    const uint32_t copied = std::min<uint32_t>(length, PLEXA_PARAMETER_DATA_SIZE);
                    std::memcpy(payload.pointer, block + offset + PLEXA_PARAMETER_RECORD_HEADER, copied);
                    buffer->payload_size = copied;
                    break;
                }
                offset += size;
            }
        }
        status = ka_cipf_iteration_set_buffer(iteration, buffer);
        if (status != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kPlexaTag, "%s: failed to set terminal buffer, idx %d", __func__,
                       static_cast<int>(i));
            ka_cipf_buffer_ring_push(terminal.ring, buffer);
            return status;
        }
        status = ka_cipf_buffer_ring_push(terminal.ring, buffer);
        if (status != 0)
            return status;
    }
    return 0;
}

void PlexaPipeController::destroy()
{
    ka_qmz_log(ka_qmz_log_entry, kPlexaTag, "E:%s", "PlexaPipeController::destroy");
    while (m_stages != nullptr)
    {
        ka_list *element = m_stages;
        m_stages = element->next;
        ReleasePlexaStage(static_cast<PlexaCtrlStage *>(element->data));
        element->next = nullptr;
        ka_list_destroy(element);
    }
}
