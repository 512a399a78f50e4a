// The pipe controllers the HAL pipeline drives its stages through: one interface, served for the PSYS stages by
// the imaging pipe controller and for the multi-frame stage by a controller that hands the stage its parameter
// record per frame. Results are negated camera-library statuses (0 success).
#pragma once

#include <cstdint>

#include "p2p/ka_p2p.h"
#include "pipe/imaging_pipe_ctrl.h"

struct ka_cipf_buffer;
struct ka_cipf_buffer_ring;
struct ka_cipf_iteration;
struct ka_cipf_pipe;
struct ka_cipf_property;
struct ka_list;

class IImagingPipeController
{
  public:
    virtual ~IImagingPipeController() = default;
    virtual int32_t addBuffer(ka_cipf_buffer *buffer) = 0;
    virtual int32_t registerBuffer(ka_cipf_buffer *buffer) = 0;
    virtual int32_t configureStageV2(uint32_t stage_uid, ka_cipf_iteration *iteration, ka_cipf_buffer *parameters) = 0;
    virtual int32_t configureStage(uint32_t stage_uid, ka_cipf_iteration *iteration,
                                   const ka_p2p_param_buffer *parameters) = 0;
    virtual int32_t configureStagesV2(ka_cipf_iteration *iteration, ka_cipf_buffer *parameters) = 0;
    virtual int32_t configureStages(ka_cipf_iteration *iteration, const ka_p2p_param_buffer *parameters) = 0;
    // A buffer id below 0 decodes without the statistics dumps that name their files by it.
    virtual int32_t decodeStatistics(ka_cipf_iteration *iteration, uint32_t stage_uid,
                                     ka_p2p_decode_cache_output *cache, int32_t buffer_id) = 0;
    virtual void destroy() = 0;
    virtual int32_t identifyProperty(ka_cipf_property *property) = 0;
    virtual int32_t identifyStage(uint32_t stage_uid, uint32_t *state) = 0;
    virtual int32_t init(ka_cipf_pipe *pipe) = 0;
    virtual int32_t prepareStageV2(uint32_t stage_uid, ka_cipf_buffer *parameters) = 0;
    virtual int32_t prepareStage(uint32_t stage_uid, const ka_p2p_param_buffer *parameters) = 0;
    // How many buffers a controlled terminal keeps (a fed-back terminal holds one); 0 when the controller sets no
    // bound for it, so that the caller registers as many as it uses.
    virtual uint32_t terminalBufferLimit(uint32_t, uint32_t)
    {
        return 0;
    }
    // Whether the stage feeds an output of each frame back into the next frame's input through one buffer, so
    // that a frame may be configured only once the frame before it has completed.
    virtual bool stageFeedsBack(uint32_t)
    {
        return false;
    }
};

// The PSYS stages' controller. Usable between init and destroy; destroy must run before deletion.
class ZebPipeController : public IImagingPipeController
{
  public:
    ZebPipeController() = default;
    ~ZebPipeController() override = default;
    ZebPipeController(const ZebPipeController &) = delete;
    ZebPipeController &operator=(const ZebPipeController &) = delete;

    int32_t addBuffer(ka_cipf_buffer *buffer) override;
    int32_t registerBuffer(ka_cipf_buffer *buffer) override;
    int32_t configureStageV2(uint32_t stage_uid, ka_cipf_iteration *iteration, ka_cipf_buffer *parameters) override;
    int32_t configureStage(uint32_t stage_uid, ka_cipf_iteration *iteration,
                           const ka_p2p_param_buffer *parameters) override;
    int32_t configureStagesV2(ka_cipf_iteration *iteration, ka_cipf_buffer *parameters) override;
    int32_t configureStages(ka_cipf_iteration *iteration, const ka_p2p_param_buffer *parameters) override;
    int32_t decodeStatistics(ka_cipf_iteration *iteration, uint32_t stage_uid, ka_p2p_decode_cache_output *cache,
                             int32_t buffer_id) override;
    void destroy() override;
    int32_t identifyProperty(ka_cipf_property *property) override;
    int32_t identifyStage(uint32_t stage_uid, uint32_t *state) override;
    int32_t init(ka_cipf_pipe *pipe) override;
    int32_t prepareStageV2(uint32_t stage_uid, ka_cipf_buffer *parameters) override;
    int32_t prepareStage(uint32_t stage_uid, const ka_p2p_param_buffer *parameters) override;
    uint32_t terminalBufferLimit(uint32_t stage_uid, uint32_t terminal_uid) override;
    bool stageFeedsBack(uint32_t stage_uid) override;

    imaging_pipe_ctrl *Handle() const
    {
        return m_handle;
    }

  private:
    imaging_pipe_ctrl *m_handle = nullptr;
};

enum : uint32_t
{
    PLEXA_PIPE_CONTROLLER_STAGE_UID = 0x00644558,
    PLEXA_PIPE_CONTROLLER_RING_DEPTH = 32,
    // The multi-frame parameter record: its uuid, its data size and its size with the record header.
    PLEXA_PARAMETER_RECORD_UUID = 11827,
    PLEXA_PARAMETER_DATA_SIZE = 65576,
    PLEXA_PARAMETER_RECORD_SIZE = 65600,
    PLEXA_PARAMETER_RECORD_HEADER = 24,
};

struct PlexaCtrlTerminal
{
    ka_cipf_buffer_ring *ring;
    uint32_t terminal_uid;
    uint32_t terminal_type;
    uint8_t in_use;
};

struct PlexaCtrlStage
{
    uint32_t state;
    uint32_t stage_uid;
    uint32_t terminal_count;
    PlexaCtrlTerminal *terminals;
};

// The multi-frame stage's controller: a ring of parameter buffers per parameter terminal, and per frame the
// multi-frame record of the parameter block copied into the stage's parameter buffer.
class PlexaPipeController : public IImagingPipeController
{
  public:
    PlexaPipeController() = default;
    ~PlexaPipeController() override;
    PlexaPipeController(const PlexaPipeController &) = delete;
    PlexaPipeController &operator=(const PlexaPipeController &) = delete;

    int32_t addBuffer(ka_cipf_buffer *buffer) override;
    int32_t registerBuffer(ka_cipf_buffer *buffer) override;
    int32_t configureStageV2(uint32_t stage_uid, ka_cipf_iteration *iteration, ka_cipf_buffer *parameters) override;
    int32_t configureStage(uint32_t stage_uid, ka_cipf_iteration *iteration,
                           const ka_p2p_param_buffer *parameters) override;
    int32_t configureStagesV2(ka_cipf_iteration *iteration, ka_cipf_buffer *parameters) override;
    int32_t configureStages(ka_cipf_iteration *iteration, const ka_p2p_param_buffer *parameters) override;
    int32_t decodeStatistics(ka_cipf_iteration *iteration, uint32_t stage_uid, ka_p2p_decode_cache_output *cache,
                             int32_t buffer_id) override;
    void destroy() override;
    int32_t identifyProperty(ka_cipf_property *property) override;
    int32_t identifyStage(uint32_t stage_uid, uint32_t *state) override;
    int32_t init(ka_cipf_pipe *pipe) override;
    int32_t prepareStageV2(uint32_t stage_uid, ka_cipf_buffer *parameters) override;
    int32_t prepareStage(uint32_t stage_uid, const ka_p2p_param_buffer *parameters) override;

    PlexaCtrlStage *getCtrlStageByUid(uint32_t stage_uid) const;
    static PlexaCtrlTerminal *getCtrlTerminalByUid(const PlexaCtrlStage *stage, uint32_t terminal_uid);
    int32_t configureStage(PlexaCtrlStage *stage, ka_cipf_iteration *iteration, const ka_p2p_param_buffer *parameters);

  private:
    ka_cipf_pipe *m_pipe = nullptr;
    ka_list *m_stages = nullptr;
};
