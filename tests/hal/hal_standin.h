// Stand-ins around a HAL pipeline: a pipe controller that answers every call, and stage backends for the video
// road's input and Bayer program groups (187 and 189) whose executions a device thread completes the way the
// transform's completion walk does, by handing the stage's current command its OnStageDone. A recording owner
// keeps every request the pipeline sends. The tests and the benchmark share them.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include <platform/mf.h>

#include "cipf/cipb.h"
#include "cipf/cipf_buffer.h"
#include "cipf/cipf_common_backend.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_registry.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_err.h"
#include "hal/HalCallback.h"
#include "hal/HalCommand.h"
#include "hal/HalPipeline.h"
#include "hal/HalStage.h"
#include "hal_recording_owner.h"
#include "pipe/pipe_controller.h"
#include "sim/psys/sim_psys_device.h"

constexpr uint32_t kIsaStage = 0xBB4730;
constexpr uint32_t kBayerStage = 0xBD4730;

class FakeController : public IImagingPipeController
{
  public:
    int32_t addBuffer(ka_cipf_buffer *) override
    {
        return 0;
    }
    int32_t registerBuffer(ka_cipf_buffer *buffer) override
    {
        ++registered;
        return ka_cipf_pipe_register_buffer(m_pipe, buffer);
    }
    int32_t configureStageV2(uint32_t, ka_cipf_iteration *, ka_cipf_buffer *) override
    {
        return 0;
    }
    int32_t configureStage(uint32_t, ka_cipf_iteration *, const ka_p2p_param_buffer *) override
    {
        ++configured;
        return 0;
    }
    int32_t configureStagesV2(ka_cipf_iteration *, ka_cipf_buffer *) override
    {
        return 0;
    }
    int32_t configureStages(ka_cipf_iteration *, const ka_p2p_param_buffer *) override
    {
        return 0;
    }
    int32_t decodeStatistics(ka_cipf_iteration *, uint32_t, ka_p2p_decode_cache_output *, int32_t) override
    {
        return statisticsStatus;
    }
    void destroy() override
    {
        ++destroyed;
    }
    int32_t identifyProperty(ka_cipf_property *) override
    {
        return 0;
    }
    int32_t identifyStage(uint32_t, uint32_t *state) override
    {
        *state = 0;
        return 0;
    }
    int32_t init(ka_cipf_pipe *pipe) override
    {
        m_pipe = pipe;
        return 0;
    }
    int32_t prepareStageV2(uint32_t, ka_cipf_buffer *) override
    {
        return 0;
    }
    int32_t prepareStage(uint32_t, const ka_p2p_param_buffer *) override
    {
        return 0;
    }

    std::atomic<int32_t> statisticsStatus{0};
    std::atomic<uint32_t> configured{0};
    uint32_t registered = 0;
    uint32_t destroyed = 0;

  private:
    ka_cipf_pipe *m_pipe = nullptr;
};

// The device behind the stand-in stages: executions queue here; the device thread files each completion for the
// stage's wait and then moves the command on. A held device keeps its completions until released.
class FakeDevice
{
  public:
    static FakeDevice &Get()
    {
        static FakeDevice device;
        return device;
    }

    void Start()
    {
        Stop();
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = false;
        m_hold = false;
        m_pending.clear();
        m_filed.clear();
        m_errors.clear();
        m_served.clear();
        m_thread = std::thread([this] { Run(); });
    }
    void Stop()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
    }
    void Hold(bool hold)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_hold = hold;
        }
        m_wake.notify_all();
    }
    // The wait of this stage for this frame reports a device error.
    void FailWait(uint32_t stageUid, uint32_t sequence)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_errors.insert({stageUid, sequence});
    }
    void Execute(ka_cipf_stage *stage)
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_pending.push_back({stage, stage->client_context});
        }
        m_wake.notify_all();
    }
    int32_t Wait(ka_cipf_stage *stage)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::deque<int32_t> &filed = m_filed[stage];
        if (filed.empty())
            return -ka_err_not_ready;
        int32_t status = filed.front();
        filed.pop_front();
        return status;
    }
    // Each connection's buffers are asked for once.
    bool Serve(const ka_cipf_terminal *terminal)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const ka_cipf_terminal *remote = ka_cipf_terminal_get_remote(terminal);
        if (m_served.count(terminal) != 0 || (remote != nullptr && m_served.count(remote) != 0))
            return false;
        m_served.insert(terminal);
        return true;
    }

  private:
    struct Pending
    {
        ka_cipf_stage *stage;
        void *command;
    };
    void Run()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        for (;;)
        {
            m_wake.wait(lock, [this] { return m_stop || (!m_hold && !m_pending.empty()); });
            if (m_stop)
                return;
            Pending next = m_pending.front();
            m_pending.pop_front();
            const uint32_t sequence = static_cast<zeb6_HalCommand *>(next.command)->GetSequence();
            const bool failed = m_errors.count({next.stage->uid, sequence}) != 0;
            m_filed[next.stage].push_back(failed ? -ka_err_data : 0);
            lock.unlock();
            zeb6_HalCommandStageDone(next.command, 0);
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Pending> m_pending;
    std::map<ka_cipf_stage *, std::deque<int32_t>> m_filed;
    std::set<std::pair<uint32_t, uint32_t>> m_errors;
    std::set<const ka_cipf_terminal *> m_served;
    bool m_stop = false;
    bool m_hold = false;
    std::thread m_thread;
};

inline int32_t FakeExecute(ka_cipf_stage *stage)
{
    FakeDevice::Get().Execute(stage);
    return 0;
}

inline int32_t FakeWait(ka_cipf_stage *stage)
{
    return FakeDevice::Get().Wait(stage);
}

inline int32_t FakeLoad(ka_cipf_stage *)
{
    return 0;
}

inline std::map<uint32_t, std::vector<uint32_t>> &StageProperties()
{
    static std::map<uint32_t, std::vector<uint32_t>> properties;
    return properties;
}

inline int32_t FakeSetProperty(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *)
{
    StageProperties()[stage->uid].push_back(uid);
    return 0;
}

inline int32_t FakeTerminalProperty(ka_cipf_terminal *, uint32_t, ka_cipf_property *)
{
    return 0;
}

inline int32_t FakeRequirement(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    if (terminal->type == KA_CIPF_TERMINAL_TYPE_NOT_CONNECTABLE || !FakeDevice::Get().Serve(terminal))
        return -ka_err_end;
    ka_cipf_stage *stage = ka_cipf_terminal_get_stage(terminal);
    // The framework makes the payload; the backend names the buffer's terminal.
    ka_cipf_buffer_set_association(buffer, {stage->uid, terminal->uid, 0});
    return 0;
}

// Extra enabled terminals a stand-in stage of this uid gets (past the ones the road needs).
inline std::map<uint32_t, uint32_t> &ExtraTerminals()
{
    static std::map<uint32_t, uint32_t> extra;
    return extra;
}

// Extra frame outputs a stand-in stage of this uid gets, by terminal uid.
inline std::map<uint32_t, std::vector<uint32_t>> &ExtraOutputs()
{
    static std::map<uint32_t, std::vector<uint32_t>> extra;
    return extra;
}

inline ka_cipf_stage *FakeStageCreate(ka_cipf_pipe *, uint32_t uid, ka_cipf_property *)
{
    ka_cipf_stage *stage = ka_cipf_stage_create();
    stage->uid = uid;
    ka_cipf_stage_set_operations(stage, FakeLoad, FakeExecute, FakeWait, nullptr, nullptr, FakeSetProperty);
    const uint32_t pg = uid >> 16;
    // The video road: 187's terminal 4 takes the raw frame, 5 feeds 189's terminal 1, 189's terminal 2 is the
    // main output; each stage has its parameter-set terminal.
    std::vector<std::pair<uint32_t, uint32_t>> terminals = {{uid + 4, KA_CIPF_TERMINAL_TYPE_FRAME_IN},
                                                            {uid + 5, KA_CIPF_TERMINAL_TYPE_FRAME_OUT}};
    if (uid == kBayerStage)
        terminals = {{uid + 1, KA_CIPF_TERMINAL_TYPE_FRAME_IN}, {uid + 2, KA_CIPF_TERMINAL_TYPE_FRAME_OUT}};
    terminals.push_back({(0x5053u << 16) + pg, KA_CIPF_TERMINAL_TYPE_PARAM_IN});
    for (uint32_t output : ExtraOutputs()[uid])
        terminals.push_back({output, KA_CIPF_TERMINAL_TYPE_FRAME_OUT});
    for (uint32_t i = 0; i < ExtraTerminals()[uid]; ++i)
        terminals.push_back({uid + 0x40 + i, KA_CIPF_TERMINAL_TYPE_NOT_CONNECTABLE});
    for (const auto &[terminalUid, type] : terminals)
    {
        ka_cipf_terminal *terminal = terminal_base_create(stage, terminalUid, type);
        terminal_base_set_buffer_operations(terminal, nullptr, nullptr, FakeRequirement, nullptr, nullptr);
        terminal_base_set_property_operations(terminal, FakeTerminalProperty, nullptr);
        if (type == KA_CIPF_TERMINAL_TYPE_PARAM_IN)
            terminal_base_add_buffer_section(terminal, terminalUid, 0, HAL_SOFTWARE_TERMINAL_PAYLOAD);
    }
    return stage;
}

inline int32_t FakePopulate(ka_cipf_registry *registry)
{
    for (uint32_t uid : {kIsaStage, kBayerStage})
        if (int32_t status = ka_cipf_registry_publish_stage(registry, uid, FakeStageCreate, nullptr); status != 0)
            return status;
    return 0;
}

inline HalFrameInput FrameInput(uint32_t sequence)
{
    HalFrameInput input{};
    input.count = 1;
    input.slots[0].sequence = sequence;
    input.slots[0].bufferValue = 0x1000 + sequence;
    input.slots[0].descriptorValue8 = 0x200000 + sequence;
    input.slots[0].itemValue16 = 1000000ull * sequence;
    input.slots[0].itemValue24 = 333333ull * sequence;
    return input;
}

// The setup lists of the video road: the raw frame into 187, 187 into 189, 189's main output out.
inline void AddVideoRoad(zeb6_HalPipeline &p)
{
    p.AddTerminalFormat(kIsaStage + 4, {1920, 1080, 0x47524247 /* GRBG */, 3840, 10});
    p.AddTerminalFormat(kIsaStage + 5, {1920, 1080, 0x4E563132 /* NV12 */, 1920, 8});
    p.AddTerminalFormat(kBayerStage + 1, {1920, 1080, 0x4E563132, 1920, 8});
    p.AddTerminalFormat(kBayerStage + 2, {1920, 1080, 0x4E563132, 1920, 8});
    HalConnection in{0, 0, 0, kIsaStage, kIsaStage + 4, 0, 0};
    zeb6_HalPipeline::ClearOutsideEnd(&in);
    p.AddConnection(in);
    p.AddConnection({kIsaStage, kIsaStage + 5, 0, kBayerStage, kBayerStage + 1, 0, 1});
    HalConnection out{kBayerStage, kBayerStage + 2, 0, 0, 0, 0, 1};
    zeb6_HalPipeline::ClearOutsideEnd(&out);
    p.AddConnection(out);
}

// The stream request of the video road on the simulated PSYS device, with the parent of the stages' queues.
inline StreamRequest VideoRoadRequest(IKsControl *device, DWORD *parentQueue, uint32_t flags)
{
    StreamRequest request{};
    request.useCaseFlags = flags;
    request.rawInputStride = 3840;
    request.psysDevice = reinterpret_cast<uintptr_t>(device);
    request.transformValue = 15;
    request.auxiliaryPort = PORT_CLASS_NONE;
    request.rawBitsPerSample = 10;
    request.parentWorkQueueId = parentQueue;
    return request;
}
