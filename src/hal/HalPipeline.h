// The HAL pipeline: the object through which one PSYS use case runs its raw frames through a processing pipe on the
// PSYS. The use case fills the setup lists, registers its callback, builds and creates the pipeline, switches it to
// running and hands it one frame at a time; each frame travels as a command of the pipeline's fixed pool through the
// stage objects, and every request to the outside goes through the one owner callback.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <vector>

#include <platform/sync.h>
#include <platform/threadpool.h>

#include "cipf/cipf_property.h"
#include "hal/HalCallback.h"
#include "hal/HalCommand.h"
#include "hal/HalFrameMemoryPool.h"
#include "hal/HalStageProperty.h"
#include "hal/StreamRequest.h"
#include "p2p/ka_p2p.h"

struct ka_cipb;
struct ka_cipf_buffer;
struct ka_cipr_memory_device;
struct ka_cipf_frame;
struct ka_cipf_frame_format;
struct ka_cipf_iterator;
struct ka_cipf_pipe;
struct ka_cipf_stage;
struct ka_cipf_terminal;
class IImagingPipeController;
class zeb6_HalStage;

enum : uint32_t
{
    HAL_STATE_IDLE = 1,
    HAL_STATE_RUNNING = 3,
    MAX_OFSPIN_NUM = 3,
    HAL_SIS_TABLE_SIZE = 6,
    HAL_SOFTWARE_TERMINAL_SLOTS = 32,
    HAL_SOFTWARE_TERMINAL_PAYLOAD = 160,
    HAL_GENERATED_SOURCE = 0x40535200,
    HAL_GENERATED_SINK = 0x40534E00,
    HAL_PAL_TAG = 0x4950414C,
    HAL_PAL_REFERENCE = 0x49435041,
    HAL_MEMORY_DEVICE_REFERENCE = 0x504F4D44,
    // The time-out of a program-group stage when the platform's execution kind is 2, and otherwise.
    HAL_STAGE_TIMEOUT_SLOW = 30000000,
    HAL_STAGE_TIMEOUT = 300000,
};

// The completion time-out the pipelines give their program-group stages: the platform's (HAL_STAGE_TIMEOUT,
// HAL_STAGE_TIMEOUT_SLOW for execution kind 2) unless the camera key "SOFTWARE\Orvex\Camera" holds a non-zero
// "PsysCommandTimeout" (ms), which hosts and tests set where a command the PSYS never completes is to be cancelled
// sooner. Read each time a pipeline configures its stages.
inline constexpr wchar_t HAL_STAGE_TIMEOUT_KEY[] = L"SOFTWARE\\Orvex\\Camera";
inline constexpr wchar_t HAL_STAGE_TIMEOUT_VALUE[] = L"PsysCommandTimeout";
int32_t HalStageTimeout(uint32_t executionKind);

// The stage and terminal a buffer belongs to, whether it names them by uid or by reference.
ka_cipf_association HalAssociationOf(const ka_cipf_buffer *buffer);

// Process-wide time the transform raises to each input sample's time while deadlines are enabled; the commands
// set their queues' deadlines from it.
std::atomic<uint64_t> &DeadlineTimeBase();
constexpr uint32_t DEVICE_SETTING_SET_FRAGMENT_TO_XOS = 56;
constexpr uint32_t DEVICE_SETTING_ENABLE_DEADLINE_DRIVEN = 128;
constexpr uint32_t HAL_DEADLINE_BIT = 8;
constexpr int64_t HAL_DEADLINE_OFFSET = 932000;

// A four-character code with its first character in the most significant byte.
constexpr uint32_t HalFourCC(const char (&text)[5])
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}

struct HalTerminalFormat
{
    uint32_t width;
    uint32_t height;
    uint32_t fourcc;
    uint32_t bytesPerLine;
    uint32_t bitsPerPixel;
};

struct HalConnection
{
    uint32_t sourceStage;
    uint32_t sourceTerminal;
    uint32_t sourceIteration;
    uint32_t sinkStage;
    uint32_t sinkTerminal;
    uint32_t sinkIteration;
    uint32_t kind; // 0 input from outside, 1 output to outside
};

// The use case as the pipeline sees it: infrared frames of the RGB-IR road go back to it.
class IHalPipelineOwner
{
  public:
    virtual void ForwardToChainedObservers(const IsysFrameRecord &frame) = 0;

  protected:
    ~IHalPipelineOwner() = default;
};

class IPipeline
{
  public:
    virtual ~IPipeline() = default;
    virtual bool Create(const StreamRequest *request) = 0;
    virtual bool Destroy() = 0;
    virtual bool SetState(uint32_t state) = 0;
    virtual uint32_t GetState() = 0;
    virtual bool Load(ka_cipf_pipe *pipe) = 0;
    virtual bool Unload() = 0;
    virtual void Lock(uint32_t programGroup, const char *caller) = 0;
    virtual void Unlock(uint32_t programGroup, const char *caller) = 0;
    virtual bool RegisterCallback(void *context, HalOwnerCallback function) = 0;
    virtual bool StartRunning(const HalFrameInput *input) = 0;
    virtual bool WaitIdle() = 0;
};

class zeb6_HalPipelineBase : public IPipeline
{
  public:
    zeb6_HalPipelineBase();
    ~zeb6_HalPipelineBase() override;
    zeb6_HalPipelineBase(const zeb6_HalPipelineBase &) = delete;
    zeb6_HalPipelineBase &operator=(const zeb6_HalPipelineBase &) = delete;

    bool Create(const StreamRequest *request) override;
    bool Destroy() override;
    bool SetState(uint32_t state) override;
    uint32_t GetState() override
    {
        return m_state.load();
    }
    bool Unload() override
    {
        return true;
    }
    void Lock(uint32_t programGroup, const char *caller) override;
    void Unlock(uint32_t programGroup, const char *caller) override;
    bool RegisterCallback(void *context, HalOwnerCallback function) override;
    virtual uint8_t GetBufferFlag()
    {
        return m_bufferFlag;
    }
    virtual void SetBufferFlag(uint8_t flag)
    {
        m_bufferFlag = flag;
    }

    void ProposePipelineCompression();
    const StreamRequest &Request() const
    {
        return m_request;
    }
    // Sends a request to the owner; false when no callback is registered.
    bool SendRequest(CallbackParams *params, uint64_t *answer = nullptr);

    bool m_rawCompression = false;
    bool m_planarYuvCompression = false;
    bool m_tnrCompression = false;
    bool m_videoOutputCompression = false;

  protected:
    StreamRequest m_request{};
    uint8_t m_bufferFlag = 0;
    std::atomic<uint32_t> m_state{0};
    HalOwnerCallback m_callback = nullptr;
    void *m_callbackContext = nullptr;
    bool m_callbackRegistered = false;
    CRITICAL_SECTION m_lock;
};

class zeb6_HalPipeline : public zeb6_HalPipelineBase
{
  public:
    // The controllers are the pipeline's to delete; null makes the pipeline create its own.
    explicit zeb6_HalPipeline(IHalPipelineOwner *owner, IImagingPipeController *zeb = nullptr,
                              IImagingPipeController *plexa = nullptr);
    ~zeb6_HalPipeline() override;

    // Setup, before Build.
    void AddTerminalFormat(uint32_t uid, const HalTerminalFormat &format);
    void AddConnection(HalConnection connection);
    void AddDisabledTerminal(uint32_t uid);
    void AddStageProperty(const HalStageProperty &record);
    static void ClearOutsideEnd(HalConnection *connection);

    bool Build(const StreamRequest *request);
    bool Create(const StreamRequest *request) override;
    bool Destroy() override;
    bool Load(ka_cipf_pipe *pipe) override
    {
        m_pipe = pipe;
        return true;
    }
    bool StartRunning(const HalFrameInput *input) override;
    // Waits until every command has completed and no command's run is still under way (a lost command is cancelled
    // once its stage's time-out has passed).
    bool WaitIdle() override;

    virtual uint32_t GetTerminalModeValue(uint32_t kind);
    virtual bool getRudData(uint32_t stageUid);
    virtual bool IdentifyProperties();
    virtual bool RegisterBuffers();
    virtual bool UnregisterBuffers();
    virtual bool CreateIterator();
    virtual bool ConfigureSoftwareTerminals();
    virtual bool AllocateAndRegisterFrameBuffer(ka_cipf_buffer *requirement, uint32_t terminalUid, bool memoryless,
                                                ka_cipf_buffer **out);
    virtual bool AllocateAndRegisterParamBuffer(ka_cipf_buffer *requirement, ka_cipf_buffer **out);
    virtual bool AllocateAndRegisterFrameBuffers(ka_cipf_buffer *requirement, uint32_t terminalUid, bool memoryless,
                                                 ka_cipf_buffer **out);
    virtual bool AllocateAndRegisterParamBuffers(ka_cipf_buffer *requirement);

    bool ConfigureStages();
    bool ConfigureTerminalsGC();
    uint32_t *GetStageInfo(ka_cipf_stage *stage, uint32_t slot);
    bool SetPipelinePALBuffers();
    bool CreateHalStages();
    bool CreateCommandBufferCopies();
    bool AssignCommandBuffers();
    void NotifySISBuffer(IHalCommand *command);
    bool AllocateFrameBuffer(ka_cipf_buffer *requirement, uint32_t terminalUid, bool memoryless, ka_cipf_buffer **out);
    // The memory flags of a frame buffer with memory, adjusted for the terminal and what feeds it.
    uint32_t AdjustFrameMemoryFlags(uint32_t flags, uint32_t terminalUid, ka_cipf_terminal *remote) const;

    // Owner requests.
    bool RequestStageParameters(ka_cipf_stage *stage, uint32_t sequence, uint64_t time);
    void NotifyOwner(uint32_t value);
    void SendStatistics(void *slot, const IsysFrameRecord &frame);
    bool ConvertTimeStamp(IsysFrameRecord *frame);
    // `dropped`: the frame ends without its work done; the notice's value says so (HAL_FRAME_DONE_DROPPED).
    void SendFrameDone(const IsysFrameRecord &frame, bool dropped = false);
    void SendAuxiliaryOutput(uint64_t address, uint32_t sequence);

    // The pool.
    bool ReleaseCommand(IHalCommand *command);
    // A command the PSYS does not complete within its stage's time-out is cancelled at the device, whose completion
    // of it then moves the command on and fails its frame. Looked at with every frame offered and while the
    // pipeline waits for its commands; the number of frames cancelled.
    uint32_t CancelOverdueCommands();
    // Sets the pipeline's timer for the earliest time a frame of its stages falls overdue (sooner than it is set
    // for), so a lost command is cancelled then even when no frame follows it. Called once a stage has queued a
    // frame, and by the timer itself after it looked.
    void ScheduleOverdueCheck();
    uint32_t BusyBitmap() const
    {
        return m_busy.load();
    }
    // Frame-done notices sent, and of them the frames that ended without their work done.
    uint32_t FramesDone() const
    {
        return m_framesDone.load();
    }
    uint32_t FramesDropped() const
    {
        return m_framesDropped.load();
    }
    int32_t Depth() const
    {
        return m_depth;
    }
    const HalFrameMemoryPool &LentMemory() const
    {
        return m_lentMemory;
    }
    zeb6_HalCommand *Command(uint32_t index)
    {
        return index < HAL_COMMAND_POOL_SIZE ? &m_commands[index] : nullptr;
    }
    // Whether the commands' runs mark their queues long-running and set deadlines: the setting as the pipeline was
    // built, so that a frame's runs do not read the registry each time.
    bool DeadlineDriven() const
    {
        return m_deadlineDriven;
    }
    // Runs of commands under way on the stages' queues; WaitIdle waits for these too.
    void RunEntered()
    {
        ++m_runs;
    }
    void RunLeft()
    {
        --m_runs;
    }

    const std::vector<zeb6_HalStage *> &Stages() const
    {
        return m_stages;
    }
    // The connections as the use case gave them, their outside ends cleared.
    const std::vector<HalConnection> &Connections() const
    {
        return m_connections;
    }
    ka_cipf_pipe *Pipe() const
    {
        return m_pipe;
    }
    // The PSYS device's memory, null before the pipe is built.
    ka_cipr_memory_device *PsysMemory() const;
    ka_cipf_iterator *Iterator() const
    {
        return m_iterator;
    }
    ka_cipf_buffer *PalBuffer() const
    {
        return m_palBuffer;
    }
    ka_p2p_param_buffer *PalBlock(uint32_t kind)
    {
        return kind < HAL_PAL_BLOCK_COUNT ? &m_palBlocks[kind] : nullptr;
    }
    IImagingPipeController *ZebController() const
    {
        return m_zeb;
    }
    // The parameter buffers made for a terminal, over all command slots.
    size_t ParameterBufferCount(uint32_t terminalUid) const
    {
        size_t n = 0;
        for (ka_cipf_buffer *buffer : m_paramBuffers)
            n += buffer != nullptr && HalAssociationOf(buffer).terminal_uid == terminalUid ? 1 : 0;
        return n;
    }
    IImagingPipeController *PlexaController() const
    {
        return m_plexa;
    }
    IImagingPipeController *ControllerOf(uint32_t stageUid) const
    {
        return stageUid == HAL_STAGE_PLEXA ? m_plexa : m_zeb;
    }
    IHalPipelineOwner *Owner() const
    {
        return m_owner;
    }
    uint32_t SisMask() const
    {
        return m_sisMask;
    }
    bool HasSis() const
    {
        return m_sisPresent;
    }
    bool HasInfraredRole() const
    {
        return m_roles[ROLE_INFRARED] != 0;
    }
    uint32_t PlexaMode() const
    {
        return m_plexaMode;
    }
    uint64_t TakePlexaReference()
    {
        uint64_t reference = m_plexaReference;
        m_plexaReference = 0;
        return reference;
    }
    uint64_t Counter(uint32_t slot) const
    {
        return slot < HAL_COUNTER_SLOTS ? m_counters[slot] : 0;
    }
    uint32_t OwnerValue() const
    {
        return m_ownerValue;
    }

    // Buffer sizes and compressed layouts.
    struct PsysCompressionAttr
    {
        uint32_t planes;
        struct
        {
            uint32_t bytesPerLine;
            uint32_t lines;
            uint32_t tileBytes;
            uint32_t tileStatusBits;
        } plane[3];
        uint32_t total;
        const char *name;
    };
    static uint32_t GetMemAllocSize(const ka_cipf_frame_format &format);
    static void GetPSysCompressionStride(ka_cipf_frame_format *format);
    static bool GetPsysCompressionBufferAttr(const ka_cipf_frame_format &format, PsysCompressionAttr *attr);
    static bool GetPsysCompressionFrameDescriptor(const ka_cipf_frame_format &format, ka_cipf_frame *frame,
                                                  uint32_t *size);

    // Terminal roles.
    enum Role : uint32_t
    {
        ROLE_RAW,
        ROLE_AUX_INPUT,
        ROLE_STILL,
        ROLE_VIDEO0,
        ROLE_VIDEO1,
        ROLE_VIDEO2,
        ROLE_PLANAR0,
        ROLE_PLANAR1,
        ROLE_TNR0,
        ROLE_TNR1,
        ROLE_INFRARED,
        ROLE_SIS_A,
        ROLE_SIS_B,
        ROLE_COUNT,
    };
    // The terminal uid that plays a role, 0 for none.
    uint32_t RoleTerminal(Role role) const
    {
        return m_roles[role];
    }
    uint8_t DummyFlag(Role role) const;

  protected:
    bool CreateStageProperty(ka_cipf_stage *stage, uint32_t uid, uint32_t kind, uint64_t value, void *reference);
    bool SetTerminalU32(ka_cipf_terminal *terminal, uint32_t uid, uint32_t value);
    // Records the roles the terminal plays; true when the still rules make it video output 2.
    bool RecordRole(uint32_t uid, ka_cipf_terminal *terminal);
    bool IsHighPerformancePipe() const;
    int RoleOf(uint32_t terminalUid) const;
    // The video output whose frames go to the owner (the auxiliary port class's).
    bool IsAuxiliaryOutput(uint32_t terminalUid) const;
    // Whether a command's buffer only carries a frame its stages make and use up within the command.
    bool IsLentBuffer(ka_cipf_buffer *buffer) const;
    bool IsCompressedRole(int role) const;
    void UnregisterAndFreeBuffers(std::vector<ka_cipf_buffer *> &list);
    void FreeBuffer(ka_cipf_buffer *buffer, bool unregister);
    void DestroyStages();
    void FreePalBlocks();
    void DestroyPalBuffer();
    // Until no command is busy and no run is under way; overdue PSYS commands are cancelled meanwhile.
    void WaitForCommands();

    IHalPipelineOwner *m_owner;
    ka_cipf_pipe *m_pipe = nullptr;
    ka_cipf_iterator *m_iterator = nullptr;
    ka_cipf_buffer *m_rawTemplate = nullptr;
    ka_cipf_buffer *m_secondTemplate = nullptr;
    ka_cipf_buffer *m_videoTemplates[3] = {};
    ka_cipf_buffer *m_stillTemplate = nullptr;
    uint32_t m_roles[ROLE_COUNT] = {};
    uint8_t m_stillDummy = 1;
    uint8_t m_videoDummy[3] = {1, 1, 1};
    std::vector<ka_cipf_buffer *> m_paramBuffers;
    std::vector<ka_cipf_buffer *> m_frameBuffers;
    std::vector<ka_cipf_buffer *> m_slotBuffers[HAL_COMMAND_POOL_SIZE];
    struct SlotCopies
    {
        ka_cipf_buffer *input;
        ka_cipf_buffer *second;
        ka_cipf_buffer *outputs[3];
        uint8_t categories[3];
        ka_cipf_buffer *infrared;
    } m_copies[HAL_COMMAND_POOL_SIZE] = {};
    ka_cipf_buffer *m_sisTables[2][HAL_SIS_TABLE_SIZE] = {};
    uint32_t m_sisCounts[2] = {};
    uint32_t m_sisMask = 0;
    int32_t m_depth = 2;
    IImagingPipeController *m_zeb;
    IImagingPipeController *m_plexa;
    ka_cipf_buffer *m_palBuffer = nullptr;
    uint32_t m_ownerValue = 0;
    uint64_t m_counters[HAL_COUNTER_SLOTS] = {};
    ka_p2p_param_buffer m_palBlocks[HAL_PAL_BLOCK_COUNT] = {};
    std::map<uint32_t, HalTerminalFormat> m_terminalFormats;
    std::vector<uint32_t> m_disabledTerminals;
    std::vector<HalConnection> m_connections;
    std::vector<HalStageProperty> m_stageProperties;
    ka_cipb *m_builder = nullptr;
    IStreamConfigProvider *m_provider = nullptr;
    bool m_sisPresent = false;
    bool m_deadlineDriven = false;
    uint32_t m_plexaMode = 0;
    uint64_t m_plexaReference = 0;
    CRITICAL_SECTION m_bufferLock;
    std::vector<zeb6_HalStage *> m_stages;
    std::atomic<uint32_t> m_busy{0};
    std::atomic<uint32_t> m_framesDone{0};
    std::atomic<uint32_t> m_framesDropped{0};
    std::atomic<int32_t> m_lastClaimed{-1};
    zeb6_HalCommand m_commands[HAL_COMMAND_POOL_SIZE];
    // Lent to the commands in flight for the buffers AssignCommandBuffers marks (the frames made and used up within
    // a command); held until Destroy.
    HalFrameMemoryPool m_lentMemory;
    std::atomic<int32_t> m_runs{0};
    bool m_destroyed = false;
    // The overdue timer: set only while the stages exist (between Create's stages and Destroy).
    static VOID CALLBACK OverdueTimerCallback(PTP_CALLBACK_INSTANCE instance, PVOID context, PTP_TIMER timer);
    void EnableOverdueTimer(bool enable);
    PTP_TIMER m_overdueTimer = nullptr;
    CRITICAL_SECTION m_overdueLock;
    uint64_t m_overdueDue = 0; // steady-clock ms the timer is set for, 0 while it is not
    bool m_overdueEnabled = false;
    // The Plexa callback record handed to the stage; its function only traces.
    struct PlexaCallback
    {
        void (*function)(void *);
        void *pipeline;
    } m_plexaCallback{};
};

class zeb6_HalPipelineAsyncExecute : public zeb6_HalPipeline
{
  public:
    explicit zeb6_HalPipelineAsyncExecute(IHalPipelineOwner *owner, IImagingPipeController *zeb = nullptr,
                                          IImagingPipeController *plexa = nullptr);
    ~zeb6_HalPipelineAsyncExecute() override = default;
    bool Create(const StreamRequest *request) override;
    bool Destroy() override
    {
        return zeb6_HalPipeline::Destroy();
    }
    uint32_t GetTerminalModeValue(uint32_t kind) override;
};
