// The simulated graph's video pipe (187 -> 189, or another line-buffer group in front of 189) as the HAL builds it on
// the simulated PSYS device: the device's own program-group stages, the real pipe controller and the PSYS event pump
// that hands each completion to its command. The owner records every request and answers the parameter requests with a
// complete parameter block. Shared by the tests, the host's hal command and the benchmark.
#pragma once

#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <vector>

#include <platform/mf.h>

#include "cipf/cipf_common_backend.h"
#include "cipr/ka_cipr_device.h"
#include "hal/HalCallback.h"
#include "hal/HalPipeline.h"
#include "hal/HalStage.h"
#include "mft/psyseventring.h"
#include "p2p/ka_p2p.h"
#include "pgc/program_control_init_handlers.h"
#include "pipe/imaging_pipe_ctrl.h"
#include "pipe/pipe_backends.h"
#include "pipe/pipe_controller.h"
#include "sim/psys/sim_psys_device.h"
#include "tests/hal/hal_recording_owner.h"
#include "tools/orvexcam/psys_parameters.h"

namespace hal_device
{
// What answers the parameter requests on the real path: the 3A side, as the transform calls it.
using ParameterAnswer = std::function<bool(CallbackParams *)>;

constexpr uint32_t kLineBufferStage = 0xBB4730;
constexpr uint32_t kBayerStage = 0xBD4730;
constexpr uint32_t kRawIn = kLineBufferStage + 1;
constexpr uint32_t kLineBufferOut = kLineBufferStage + 2;
constexpr uint32_t kBayerIn = kBayerStage + 1;
constexpr uint32_t kBayerOut = kBayerStage + 2;

// The group in front of 189: where its frame comes in and goes out (terminal uid = stage uid + manifest index + 1)
// and the raw format its input device takes.
struct FrontGroup
{
    uint32_t stage;
    uint32_t rawIn;
    uint32_t out;
    uint32_t rawFourcc;
};
// The simulated graph's video road: 187 reads the CSI back end's GRBG samples.
constexpr FrontGroup kVideoFront{kLineBufferStage, kRawIn, kLineBufferOut, HalFourCC("GR1C")};
// The fixed-function line-buffer group 183: its frame in and out are terminals 3 and 4; its program 0 takes the
// frame in as three 10-bit planes (format 3, the input format whose precision the stage knows).
constexpr uint32_t kFixedLineBufferStage = 0xB74730;
constexpr FrontGroup kFixedFront{kFixedLineBufferStage, kFixedLineBufferStage + 4, kFixedLineBufferStage + 5,
                                 HalFourCC("P01Y")};

// Every record of the library's table is more than the pipeline's PAL block holds (MAX_PSYS_PAL_SIZE), so the road's
// block leaves out the two largest records of kernels none of its groups runs (the GDC 3 mesh and DRC 1, about a
// megabyte each); what is left fits the PAL block.
constexpr uint32_t kLeftOutRecords[] = {14376, 29204};
inline std::vector<uint8_t> ParameterBlock(uint32_t width, uint32_t height, bool tnr = false)
{
    return PsysDemoParameterBlock(width, height, {std::begin(kLeftOutRecords), std::end(kLeftOutRecords)}, tnr);
}

// 189 runs its TNR reference and similarity pairs: the previous frame's output and map are read back.
struct TnrPairs
{
};

inline void GiveStandInEncoders(IImagingPipeController *controller, uint32_t stageUid)
{
    auto *zeb = dynamic_cast<ZebPipeController *>(controller);
    imaging_pipe_ctrl_stage *stage = zeb != nullptr ? imaging_pipe_ctrl_get_stage(zeb->Handle(), stageUid) : nullptr;
    ::GiveStandInEncoders(stage != nullptr ? stage->die : nullptr);
}

// Answers the parameter and rud-data requests with the parameter block and the raw frame's size request with its
// bytes.
class DeviceOwner : public RecordingOwner
{
  public:
    // The parameter requests answered by the 3A side, as the transform answers them.
    DeviceOwner(ParameterAnswer answer, uint32_t inputSize) : m_answer(std::move(answer)), m_inputSize(inputSize)
    {
    }
    DeviceOwner(std::vector<uint8_t> parameters, uint32_t inputSize)
        : m_parameters(std::move(parameters)), m_inputSize(inputSize)
    {
    }
    // Each stage's setup (its rud-data request) answered with the block of its program group (the stage uid's
    // top bits), the frames' parameter requests with `parameters`.
    DeviceOwner(std::vector<uint8_t> parameters, std::map<uint32_t, std::vector<uint8_t>> groupBlocks,
                uint32_t inputSize)
        : m_parameters(std::move(parameters)), m_groupBlocks(std::move(groupBlocks)), m_inputSize(inputSize)
    {
    }

    // CPU time this owner spent answering (a measurement of the pipeline leaves it out).
    uint64_t AnswerCpuNanoseconds() const
    {
        return m_answerCpuNs.load();
    }

  protected:
    void Answer(CallbackParams *params) override
    {
        timespec start{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
        AnswerRequest(params);
        timespec end{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
        m_answerCpuNs +=
            static_cast<uint64_t>((end.tv_sec - start.tv_sec) * 1000000000ll + (end.tv_nsec - start.tv_nsec));
    }

    void AnswerRequest(CallbackParams *params)
    {
        if (m_answer != nullptr && params->type <= HAL_REQUEST_PLEXA_PARAMETERS)
        {
            answered += m_answer(params) ? 1 : 0;
            return;
        }
        switch (params->type)
        {
        case HAL_REQUEST_RUD_DATA:
        case HAL_REQUEST_FRONT_PARAMETERS:
        case HAL_REQUEST_BAYER_PARAMETERS:
        case HAL_REQUEST_ISA_PARAMETERS:
        case HAL_REQUEST_ISA_LB_PARAMETERS:
            if (params->buffer != 0)
            {
                const std::vector<uint8_t> &block =
                    params->type == HAL_REQUEST_RUD_DATA ? BlockOf(params->stageUid) : m_parameters;
                // The request's buffer is one of the pipeline's PAL blocks: a block larger than that is not
                // written past its end, it is no answer.
                if (block.size() > MAX_PSYS_PAL_SIZE)
                {
                    ++oversizedBlocks;
                    params->Parametersize = 0;
                    break;
                }
                // The pipeline's blocks get read while later frames are answered: a block is written only when it
                // does not hold the answer already (a new block, or one a stage of another group was answered in:
                // the stages' setup shares one). Its content decides, not its address, which a later pipeline's
                // block may have again.
                std::lock_guard<std::mutex> lock(m_mutex);
                auto *target = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(params->buffer));
                if (std::memcmp(target, block.data(), block.size()) != 0)
                    std::memcpy(target, block.data(), block.size());
                params->Parametersize = static_cast<uint32_t>(block.size());
            }
            break;
        case HAL_REQUEST_INPUT_SIZE:
            params->Parametersize = m_inputSize;
            break;
        case HAL_REQUEST_STATISTICS:
            CheckDecode(params);
            break;
        default:
            break;
        }
    }

    // The statistics notice carries the address of the pipe controller's decode: its blocks, each a u32 tag and
    // a u32 size, fill its length exactly.
    void CheckDecode(const CallbackParams *params)
    {
        const auto *decode =
            reinterpret_cast<const ka_p2p_decode_cache_output *>(static_cast<uintptr_t>(params->buffer));
        if (decode == nullptr || (decode->data == nullptr && decode->length != 0))
        {
            ++malformedDecodes;
            return;
        }
        uint32_t tags = 0;
        for (uint32_t at = 0; at < decode->length;)
        {
            uint32_t tag = 0, size = 0;
            if (decode->length - at < 8)
            {
                ++malformedDecodes;
                return;
            }
            std::memcpy(&tag, decode->data + at, 4);
            std::memcpy(&size, decode->data + at + 4, 4);
            if (size < 8 || size > decode->length - at || tag < 101 || tag > 108)
            {
                ++malformedDecodes;
                return;
            }
            tags |= 1u << (tag - 101);
            at += size;
        }
        ++goodDecodes;
        blockTags |= tags;
    }

  private:
    const std::vector<uint8_t> &BlockOf(uint32_t stageUid) const
    {
        if (m_groupBlocks.empty())
            return m_parameters;
        static const std::vector<uint8_t> none;
        const auto found = m_groupBlocks.find(stageUid >> 16);
        return found != m_groupBlocks.end() ? found->second : none;
    }

  public:
    // Parameter requests the 3A side wrote parameters for.
    std::atomic<uint32_t> answered{0};
    // Statistics notices whose decode was well formed or not, and the blocks seen (bit 0 block 101).
    std::atomic<uint32_t> goodDecodes{0}, malformedDecodes{0}, blockTags{0};
    // Parameter requests left unanswered because the block would not fit the PAL block.
    std::atomic<uint32_t> oversizedBlocks{0};

  private:
    ParameterAnswer m_answer;
    std::vector<uint8_t> m_parameters;
    std::map<uint32_t, std::vector<uint8_t>> m_groupBlocks;
    uint32_t m_inputSize;
    std::mutex m_mutex;
    std::atomic<uint64_t> m_answerCpuNs{0};
};

// The simulated PSYS device opened for the HAL: the media runtime, the stages' parent queue, the stage backends,
// the device's fd and its completion pump, opened and closed in order.
class DeviceSession
{
  public:
    ~DeviceSession()
    {
        Close();
    }
    // Null on success, else the step that failed.
    const char *Open()
    {
        if (MFStartup(MF_VERSION) != S_OK)
            return "start the media runtime";
        m_started = true;
        if (MFAllocateWorkQueue(&m_parentQueue) != S_OK)
            return "allocate the parent queue";
        m_device = orvex::sim::PsysDevice::Create();
        // What the transform does at its PSYS start: the stage backends and the program-control encoders.
        ka_pipe_install_stage_backends();
        ka_qmz_program_control_init_register_handlers();
        m_fd = ka_cipr_open(m_device.Get());
        if (m_fd == 0)
            return "open the PSYS device";
        if (FAILED(m_pump.Start(m_device.Get(), m_fd)))
            return "start the completion pump";
        return nullptr;
    }
    void Close()
    {
        m_pump.Stop();
        if (m_fd != 0)
            ka_cipr_close(m_fd);
        m_fd = 0;
        if (m_started)
            ka_cipf_set_backend_entries(nullptr);
        if (m_parentQueue != 0)
            MFUnlockWorkQueue(m_parentQueue);
        m_parentQueue = 0;
        if (m_started)
            MFShutdown();
        m_started = false;
    }
    orvex::sim::PsysDevice *Device() const
    {
        return m_device.Get();
    }
    uint64_t Fd() const
    {
        return m_fd;
    }
    DWORD *ParentQueue()
    {
        return &m_parentQueue;
    }

  private:
    bool m_started = false;
    DWORD m_parentQueue = 0;
    ComPtr<orvex::sim::PsysDevice> m_device;
    uint64_t m_fd = 0;
    CPsysEventPump m_pump;
};

// The device, its event pump, the stages' parent queue and the pipeline, in the order they must go.
class DeviceRoad
{
  public:
    DeviceRoad(uint32_t width = 1920, uint32_t height = 1080)
        : m_width(width), m_height(height), m_owner(ParameterBlock(width, height), width * 2 * height)
    {
    }
    // Another group in front of 189.
    DeviceRoad(const FrontGroup &front, uint32_t width, uint32_t height)
        : m_front(front), m_width(width), m_height(height), m_owner(ParameterBlock(width, height), width * 2 * height)
    {
    }
    // 189 with its TNR pairs on: their terminals take part and the parameters lay their grids over the frame.
    DeviceRoad(TnrPairs, uint32_t width, uint32_t height)
        : m_width(width), m_height(height), m_tnrPairs(true),
          m_owner(ParameterBlock(width, height, true), width * 2 * height)
    {
    }
    // Each group's stage is set up on its own block; without stand-ins only the library's encoders write payloads.
    DeviceRoad(std::map<uint32_t, std::vector<uint8_t>> groupBlocks, bool standInEncoders, uint32_t width = 1920,
               uint32_t height = 1080)
        : m_width(width), m_height(height), m_standInEncoders(standInEncoders),
          m_owner(ParameterBlock(width, height), std::move(groupBlocks), width * 2 * height)
    {
    }
    // Every parameter request answered by `answer`, the 3A side opened for the same size; the raw frames of
    // `raw_width` x `raw_height`, the sensor mode's output the graph's entry names (0: the stream's size).
    DeviceRoad(ParameterAnswer answer, uint32_t width = 1920, uint32_t height = 1080, uint32_t raw_width = 0,
               uint32_t raw_height = 0)
        : m_width(width), m_height(height), m_rawWidth(raw_width), m_rawHeight(raw_height), m_standInEncoders(false),
          m_owner(std::move(answer), (raw_width != 0 ? raw_width : width) * 2 * (raw_height != 0 ? raw_height : height))
    {
    }
    ~DeviceRoad()
    {
        Close();
    }
    DeviceRoad(const DeviceRoad &) = delete;
    DeviceRoad &operator=(const DeviceRoad &) = delete;

    // Opens the device and builds, creates and starts the pipeline; on failure `Error()` says which step.
    bool Open()
    {
        if (const char *failed = m_session.Open())
            return Fail(failed);
        m_pipeline = std::make_unique<zeb6_HalPipelineAsyncExecute>(&m_chained);
        zeb6_HalPipeline &p = *m_pipeline;
        const uint32_t w = m_width;
        const uint32_t h = m_height;
        const uint32_t rw = RawWidth(), rh = RawHeight();
        // As the simulated graph lays the video pipe out: 187 makes NV12 of the raw frame, 189 works on NV12.
        p.AddTerminalFormat(m_front.rawIn, {rw, rh, m_front.rawFourcc, rw * 2, 10});
        p.AddTerminalFormat(m_front.out, {w, h, HalFourCC("NV12"), w, 8});
        p.AddTerminalFormat(kBayerIn, {w, h, HalFourCC("NV12"), w, 8});
        p.AddTerminalFormat(kBayerOut, {w, h, HalFourCC("NV12"), w, 8});
        HalConnection in{0, 0, 0, m_front.stage, m_front.rawIn, 0, 0};
        zeb6_HalPipeline::ClearOutsideEnd(&in);
        p.AddConnection(in);
        p.AddConnection({m_front.stage, m_front.out, 0, kBayerStage, kBayerIn, 0, 1});
        HalConnection out{kBayerStage, kBayerOut, 0, 0, 0, 0, 1};
        zeb6_HalPipeline::ClearOutsideEnd(&out);
        p.AddConnection(out);
        // As the graph's disabled ports of a one-video configuration: 187's infrared output, 189's display and
        // post-processing outputs take no part, nor its TNR reference pair unless the road runs the pairs.
        if (m_front.stage == kLineBufferStage)
            p.AddDisabledTerminal(kLineBufferStage + 13);
        for (uint32_t unused : {kBayerStage + 3, kBayerStage + 4})
            p.AddDisabledTerminal(unused);
        if (!m_tnrPairs)
            for (uint32_t unused : {kBayerStage + 5, kBayerStage + 7})
                p.AddDisabledTerminal(unused);
        m_request.useCaseFlags = UCFLAG_VIDEO0;
        m_request.rawInputStride = rw * 2;
        m_request.psysDevice = reinterpret_cast<uintptr_t>(m_session.Device());
        m_request.transformValue = 15;
        m_request.auxiliaryPort = PORT_CLASS_NONE;
        m_request.rawBitsPerSample = 10;
        m_request.parentWorkQueueId = m_session.ParentQueue();
        m_request.ownerCallback = DeviceOwner::Callback;
        m_request.ownerContext = &m_owner;
        p.RegisterCallback(&m_owner, DeviceOwner::Callback);
        if (!p.Build(&m_request))
            return Fail("build the pipeline");
        if (!p.Create(&m_request))
            return Fail("create the pipeline");
        if (m_standInEncoders)
            for (uint32_t uid : {m_front.stage, kBayerStage})
                GiveStandInEncoders(p.ZebController(), uid);
        if (!p.SetState(HAL_STATE_RUNNING))
            return Fail("start the pipeline");
        RenderRawFrames();
        return true;
    }

    // The raw frame of this sequence number as the input system hands it over; with `samples` the record names the
    // frame's memory and byte count, as the driver's descriptor does.
    static HalFrameInput Frame(uint32_t sequence, const uint16_t *samples = nullptr, uint32_t bytes = 0)
    {
        HalFrameInput input{};
        input.count = 1;
        input.slots[0].sequence = sequence;
        input.slots[0].bufferValue = 0x1000 + sequence;
        input.slots[0].descriptorValue8 = reinterpret_cast<uintptr_t>(samples);
        input.slots[0].descriptorWord24 = samples != nullptr ? bytes : 0;
        input.slots[0].itemValue16 = 1000000ull * sequence;
        input.slots[0].itemValue24 = 333333ull * sequence;
        return input;
    }
    // The same with one of the road's raw frames (10-bit GRBG samples in 16-bit words, a few distinct ones in turn).
    HalFrameInput Input(uint32_t sequence)
    {
        if (m_raw.empty())
            RenderRawFrames();
        const std::vector<uint16_t> &raw = m_raw[sequence % m_raw.size()];
        return Frame(sequence, raw.data(), static_cast<uint32_t>(raw.size() * sizeof(uint16_t)));
    }

    // Tears down the pipeline first: its commands still reach the pump and the device.
    bool Close()
    {
        bool ok = true;
        if (m_pipeline != nullptr)
            ok = m_pipeline->Destroy();
        m_pipeline.reset();
        m_session.Close();
        return ok;
    }

    zeb6_HalPipeline &Pipeline()
    {
        return *m_pipeline;
    }
    DeviceOwner &Owner()
    {
        return m_owner;
    }
    orvex::sim::PsysDevice *Device() const
    {
        return m_session.Device();
    }
    const std::string &Error() const
    {
        return m_error;
    }

  private:
    bool Fail(const char *what)
    {
        m_error = what;
        return false;
    }
    // A lit chart's stand-in: a diagonal gradient over the black level, each Bayer site its own gain, shifted per
    // frame so that every frame's samples are its own.
    void RenderRawFrames()
    {
        static constexpr uint32_t kFrames = 4;
        static constexpr uint32_t kSiteGain[4] = {6, 9, 4, 6}; // Gr, R, B, Gb
        const uint32_t rw = RawWidth(), rh = RawHeight();
        m_raw.assign(kFrames, std::vector<uint16_t>(static_cast<size_t>(rw) * rh));
        for (uint32_t f = 0; f < kFrames; ++f)
            for (uint32_t y = 0; y < rh; ++y)
                for (uint32_t x = 0; x < rw; ++x)
                {
                    const uint32_t site = (y & 1) * 2 + (x & 1);
                    const uint32_t level = ((x + y) * 255 / (rw + rh) + 37 * f) % 256;
                    m_raw[f][static_cast<size_t>(y) * rw + x] =
                        static_cast<uint16_t>(64 + level * kSiteGain[site] * 959 / (255 * 9));
                }
    }

    struct Chained : IHalPipelineOwner
    {
        void ForwardToChainedObservers(const IsysFrameRecord &) override
        {
        }
    } m_chained;
    FrontGroup m_front = kVideoFront;
    uint32_t RawWidth() const
    {
        return m_rawWidth != 0 ? m_rawWidth : m_width;
    }
    uint32_t RawHeight() const
    {
        return m_rawHeight != 0 ? m_rawHeight : m_height;
    }
    uint32_t m_width;
    uint32_t m_height;
    uint32_t m_rawWidth = 0, m_rawHeight = 0;
    bool m_standInEncoders = true;
    bool m_tnrPairs = false;
    DeviceOwner m_owner;
    DeviceSession m_session;
    StreamRequest m_request{};
    std::unique_ptr<zeb6_HalPipeline> m_pipeline;
    std::string m_error;
    std::vector<std::vector<uint16_t>> m_raw;
};
} // namespace hal_device
