// A pipe of one PSYS stage on the simulated PSYS device, built through the pipe builder as the HAL builds its
// pipes: an external frame source, the video road's input stage (program group 187) and an external frame sink,
// with every buffer the pipe asks for registered. The host's `psys` command, the stage tests and the benchmark
// run frames through it. With the pipe controller the stage is prepared, sized, fed its parameter buffers and
// decoded by the PSYS pipe controller, as the HAL drives its pipes.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <platform/com.h>

#include "mft/psyseventring.h"
#include "p2p/ka_p2p.h"
#include "pipe/pipe_controller.h"

struct ka_cipb;
struct ka_cipf_buffer;
struct ka_cipf_iteration;
struct ka_cipf_iterator;
struct ka_cipf_pipe;
struct ka_cipf_stage;
struct ka_cipf_terminal;
struct IKsControl;

class PsysDemoPipe
{
  public:
    static constexpr uint32_t kStageUid = 0x00BB4730;
    static constexpr uint32_t kSourceUid = 0x40535201;
    static constexpr uint32_t kSinkUid = 0x40534E01;
    // Group 187's infrared output (manifest terminal 12), which the pipe leaves out.
    static constexpr uint32_t kInfraredUid = kStageUid + 13;
    // By default a 10-bit GRBG input and an NV12 output of the same byte count; the device's ISP model makes the
    // one of the other.
    static constexpr uint32_t kInputWidth = 256;
    static constexpr uint32_t kInputHeight = 48;
    static constexpr uint32_t kOutputWidth = 256;
    static constexpr uint32_t kOutputHeight = 64;
    static constexpr uint32_t kFrameBytes = 512 * 48;
    // Bytes of each parameter terminal's buffer.
    static constexpr uint32_t kParameterBytes = 256;

    PsysDemoPipe();
    ~PsysDemoPipe();
    PsysDemoPipe(const PsysDemoPipe &) = delete;
    PsysDemoPipe &operator=(const PsysDemoPipe &) = delete;

    // Opens the device, starts the completion pump and builds, loads and negotiates the pipe; 0 or the first
    // failing status, with what failed in Error().
    int32_t Open(IKsControl *device);
    // Before Open: the stage's fragment count (and run count), and its completion time-out.
    void SetFragmentCount(uint32_t count)
    {
        m_fragment_count = count;
    }
    void SetTimeout(int32_t milliseconds)
    {
        m_timeout = milliseconds;
    }
    // Before Open: other input and output sizes (even, up to 4096 x 4096); false for sizes the pipe cannot take.
    bool SetFrameSizes(uint32_t input_width, uint32_t input_height, uint32_t output_width, uint32_t output_height);
    // The raw samples the next frames take as input (input width x height), in place of the test pattern.
    void SetInputFrame(std::vector<uint16_t> samples)
    {
        m_input_frame = std::move(samples);
    }
    // Bytes of each frame buffer: room for the input and for the output.
    uint32_t FrameBytes() const;
    // Before Open: the program group the stage runs (187 by default) and, with the controller, the parameter
    // block it encodes from in place of the demonstration block.
    void SetProgramGroup(uint32_t program_group_id)
    {
        m_stage_uid = (program_group_id << 16) | (kStageUid & 0xFFFF);
    }
    uint32_t StageUid() const
    {
        return m_stage_uid;
    }
    void SetParameterBlock(std::vector<uint8_t> block)
    {
        m_parameter_bytes = std::move(block);
    }
    // Before Open: the stage is driven through the PSYS pipe controller.
    void UseController(bool use)
    {
        m_use_controller = use;
    }
    ZebPipeController &Controller()
    {
        return m_controller;
    }
    ka_cipf_iteration *Iteration() const;
    // The frame's ISP parameter block the controller encodes from.
    const ka_p2p_param_buffer &Parameters() const
    {
        return m_parameters;
    }
    // The buffer id the statistics are decoded under (below 0: without the statistics dumps).
    void SetStatisticsBufferId(int32_t id)
    {
        m_buffer_id = id;
    }
    // Bytes of the decode cache the controller handed out for the frame waited last.
    uint32_t CacheBytes() const
    {
        return m_cache.length;
    }
    const ka_p2p_decode_cache_output &Cache() const
    {
        return m_cache;
    }
    // Executes without waiting, and waits without executing.
    int32_t Execute(uint32_t frame_number);
    int32_t Wait();
    // The output of the frame executed last, checked against what the device's ISP model makes of its input.
    int32_t CheckOutput(uint32_t frame_number);
    ka_cipf_terminal *StageInput() const
    {
        return m_stage_input;
    }
    // Fills the input with the input frame (or a pattern of the frame number), executes and waits the stage; 0
    // when the output holds what the device made of the input.
    int32_t RunFrame(uint32_t frame_number);
    void Close();

    ka_cipf_stage *Stage() const
    {
        return m_stage;
    }
    ka_cipf_pipe *Pipe() const
    {
        return m_pipe;
    }
    ka_cipb *Builder() const
    {
        return m_builder;
    }
    const std::string &Error() const
    {
        return m_error;
    }
    // Input and output bytes of the last frame.
    const std::vector<uint8_t> &Input() const
    {
        return m_input;
    }
    const std::vector<uint8_t> &Output() const
    {
        return m_output;
    }
    uint32_t RegisteredCount() const
    {
        return static_cast<uint32_t>(m_buffers.size());
    }

  private:
    int32_t Fail(int32_t status, const std::string &what);
    int32_t Negotiate();
    int32_t PrepareThroughController();

    ComPtr<IKsControl> m_device;
    uint64_t m_fd = 0;
    CPsysEventPump m_pump;
    ka_cipb *m_builder = nullptr;
    ka_cipf_pipe *m_pipe = nullptr;
    ka_cipf_stage *m_stage = nullptr;
    ka_cipf_terminal *m_source_terminal = nullptr;
    ka_cipf_terminal *m_stage_input = nullptr;
    ka_cipf_terminal *m_output_terminal = nullptr;
    struct Registered
    {
        ka_cipf_buffer *buffer;
        ka_cipf_terminal *terminal;
        std::vector<uint8_t> memory;
    };
    std::vector<std::unique_ptr<Registered>> m_buffers;
    bool FindFrames(Registered **input, Registered **output);
    std::vector<uint8_t> m_input;
    std::vector<uint8_t> m_output;
    uint32_t m_sizes[4] = {kInputWidth, kInputHeight, kOutputWidth, kOutputHeight};
    std::vector<uint16_t> m_input_frame;
    std::string m_error;
    uint32_t m_fragment_count = 0;
    int32_t m_timeout = 0;
    bool m_use_controller = false;
    ZebPipeController m_controller;
    ka_cipf_iterator *m_iterator = nullptr;
    std::vector<uint8_t> m_parameter_bytes;
    uint32_t m_stage_uid = kStageUid;
    ka_p2p_param_buffer m_parameters{};
    ka_p2p_decode_cache_output m_cache{};
    int32_t m_buffer_id = -1;
};
