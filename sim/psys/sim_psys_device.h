// The simulated camera's PSYS device: the control interface the driver exposes for the processing system.
// Every request arrives as a method of the PSYS method set with a 4,984-byte block (fd at 0, the request's
// argument at 48, the reply in the same place). It hands out fds and device buffers, checks every fd and
// size it is given against what it handed out, serves the manifests of the described program groups, runs
// queued commands in order on a worker thread and reports each completion in a ring it shares with the
// host, then sets the host's registered event. Every request and completion is logged for the tests.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include <pthread.h>

#include <platform/com.h>
#include <platform/ks.h>
#include <platform/sync.h>

#include "sim/psys/sim_frame_exchange.h"
#include "sim/psys/sim_isp_model.h"
#include "sim/psys/sim_psys_params.h"
#include "sim/psys/sim_psys_statistics.h"

struct ka_qmz_terminal;
struct ka_qmz_process_group;

namespace orvex::sim
{
struct PsysScaleJob;

// {3C16FB56-E90B-4C4E-842A-983607E2D375}
constexpr GUID kPsysMethodSet = {0x3C16FB56, 0xE90B, 0x4C4E, {0x84, 0x2A, 0x98, 0x36, 0x07, 0xE2, 0xD3, 0x75}};

constexpr uint32_t kPsysBlockSize = 4984;
constexpr uint32_t kPsysArgumentOffset = 48;
constexpr uint8_t kPsysDeviceId = 254;
constexpr char kPsysDeviceModel[] = "zeb6";
// {FB73F650-4E93-40AF-A6A8-1F118F807425}: the shared completion event.
constexpr GUID kPsysCompletionEventSet = {0xFB73F650, 0x4E93, 0x40AF, {0xA6, 0xA8, 0x1F, 0x11, 0x8F, 0x80, 0x74, 0x25}};
// {ED236FB5-DFAF-4431-8CED-E8284EEF7500}: the trustlet's program-control request.
constexpr GUID kPsysControlInitMethodSet = {
    0xED236FB5, 0xDFAF, 0x4431, {0x8C, 0xED, 0xE8, 0x28, 0x4E, 0xEF, 0x75, 0x00}};
// The completion ring: 32 records of 80 bytes.
constexpr uint32_t kPsysRingEntries = 32;
constexpr uint32_t kPsysRingRecordSize = 80;
constexpr uint32_t kPsysRingToken = 16;
constexpr uint32_t kPsysRingCommandReference = 24;
constexpr uint32_t kPsysRingSemaphore = 48;
constexpr uint32_t kPsysRingCompletionObject = 64;
constexpr uint32_t kPsysRingValid = 72;
constexpr size_t kPsysRequestLogLimit = 4096;
// ... and records of at most this many argument and reply bytes in all: a frame's commands log about 10 kB each, so
// that a long run's log holds the same memory whatever mix of requests its latest ones are. The latest fifty or so
// frames of a stream are more than any reader of the log looks back over (a reader takes a stream's start and stop,
// or the few frames it just ran), and every byte of the log is resident memory of the process once a long stream has
// gone round it. A full count of buffer frees (120 bytes each) still fits, so that the count bounds those first.
constexpr size_t kPsysRequestLogBytes = size_t{512} << 10;
// The error word of a cancelled command's completion.
constexpr uint32_t kPsysCancelledWord = 0x0000E00Cu;
// The largest buffer the device allocates or wraps.
constexpr uint32_t kPsysMaxBufferSize = 256u << 20;

enum PsysRequest : uint32_t
{
    kPsysCapabilities = 1,
    kPsysBufferAllocate = 2,
    kPsysBufferFree = 3,
    kPsysBufferMap = 4,
    kPsysBufferUnmap = 5,
    kPsysCommandQueue = 6,
    kPsysCommandCancel = 7,
    kPsysCommandDestroy = 8,
    kPsysManifest = 10,
    kPsysOpen = 12,
    kPsysClose = 13,
    kPsysCompletionRing = 26,
    // Not a request: a completion the device reported, in the request log.
    kPsysCompletion = 0,
};

// The I/O control code of a request number, as the OS layer derives the number from it.
constexpr uint32_t PsysRequestCode(uint32_t request)
{
    return 0x90000000u | ((request + 0xB00u) << 2);
}
// Argument bytes the device reads and answers for a request; 0 for requests without argument.
uint32_t PsysArgumentSize(uint32_t request);

// What the device tells the host's completion object about a record: its slot 5 takes the ring index.
class PsysCompletionObject
{
  public:
    virtual ~PsysCompletionObject() = default;
    virtual void Reserved1()
    {
    }
    virtual void Reserved2()
    {
    }
    virtual void Reserved3()
    {
    }
    virtual void Reserved4()
    {
    }
    virtual void Completed(uint32_t index)
    {
        m_last_index = index;
    }
    uint32_t m_last_index = 0;
};

// A completion record as it was written to the ring (request kPsysCompletion in the log).
struct PsysRequestRecord
{
    uint32_t request;
    uint32_t code;
    uint64_t fd;
    std::vector<uint8_t> argument; // as it arrived
    std::vector<uint8_t> reply;    // as it went back (empty when refused)
    HRESULT result;
};

class PsysDevice final : public IKsControl
{
  public:
    static ComPtr<PsysDevice> Create();

    // IUnknown
    STDMETHOD(QueryInterface)(REFIID riid, void **object) override;
    STDMETHOD_(ULONG, AddRef)() override;
    STDMETHOD_(ULONG, Release)() override;

    // IKsControl: properties and events are not served by the PSYS device.
    STDMETHOD(KsProperty)
    (PKSPROPERTY property, ULONG propertyLength, LPVOID propertyData, ULONG dataLength, ULONG *bytesReturned) override;
    STDMETHOD(KsMethod)
    (PKSMETHOD method, ULONG methodLength, LPVOID methodData, ULONG dataLength, ULONG *bytesReturned) override;
    STDMETHOD(KsEvent)
    (PKSEVENT event, ULONG eventLength, LPVOID eventData, ULONG dataLength, ULONG *bytesReturned) override;

    // The fd the OS layer uses for the device before it has one of its own: the interface address.
    uint64_t DeviceKey() const;

    // The log keeps the latest records, at most kPsysRequestLogLimit of them holding at most kPsysRequestLogBytes,
    // so that a long run does not grow without bound.
    std::vector<PsysRequestRecord> Requests() const;
    void ClearRequests();
    size_t OpenFdCount() const;
    size_t BufferCount() const;

    // Test knobs: the next request of that number fails with the given result; the next open answers the given fd.
    void FailNext(uint32_t request, HRESULT result);
    void AnswerNextOpenWith(uint64_t fd);
    // Command knobs. Commands are numbered from 0 in the order they were queued.
    void SetCompletionDelay(uint32_t milliseconds);
    void DelayCompletion(uint64_t command, uint32_t milliseconds);
    void SetErrorWord(uint64_t command, uint32_t error_word);
    // The status the trustlet answers a program-control request with (0: it fills the payload).
    void SetControlInitStatus(uint32_t status);
    // Program-group ids of the program-control requests the trustlet accepted, in order.
    std::vector<uint32_t> ControlInitRequests() const;
    void DropCompletion(uint64_t command);
    // Blocks until every queued command has been completed (or dropped), at most the given time; false on
    // time-out.
    bool WaitIdle(uint32_t milliseconds);
    size_t QueuedCount() const;
    // The ring and its entry count, as request 26 answers them.
    uint8_t *Ring();
    size_t ManifestCount() const;
    // Serves other bytes for a manifest index from now on (a device whose answers cannot be trusted).
    void ReplaceManifest(size_t index, std::vector<uint8_t> bytes);
    // From now on the video road's second group (189) takes frame fragments at most `width` columns wide (64 to
    // 4096; 0 for the widest, 4096): a host that reads its manifest after cuts its frames into fragments. False,
    // nothing changed, for another width.
    bool SetWidestFragment(uint32_t width);
    // What the statistics units wrote for the last command that ran one of them.
    PsysStatistics LastStatistics() const;
    // The ISP records the last Bayer-to-NV12 command ran with, and which stages took them from the command's
    // parameter sections (the others held the model's defaults for the frame's size).
    ::sim::IspParams LastIspParams(PsysIspSources *sources = nullptr) const;
    // The tone figures of a frame's curve into its decode: only for the host's curve (the model's own is not the
    // frame's parameters).
    static void ToneOfFrame(bool host_curve, const ::sim::IspToneCurve &curve, ::sim::FrameDecode *decode);
    // The stages whose parameter sections the ISP reads (PsysIspStage bits above kPsysStagesAll are dropped); the
    // others run with the model's defaults. Every stage by default, as the hardware reads them: holding a stage at
    // the model's default is a knob for tests and measurements that take one stage out of the picture.
    void SetIspStagesRead(uint32_t stages);
    uint32_t IspStagesRead() const;
    // CPU time the device's worker spent running frame commands (its ISP, scaler and statistics units), so that a
    // measurement of the host's road can leave the device out.
    uint64_t RunCpuNanoseconds() const
    {
        return m_run_cpu_ns.load();
    }
    // CPU time of the device's worker thread so far: all of it is the device's own work (its commands, their
    // completions and the pictures it hands over).
    uint64_t WorkerCpuNanoseconds() const;
    // Off: frame commands bind their buffers and complete, but the ISP, the scaler and the statistics units make
    // nothing of them (a measurement of the host's road without the device's image work). On by default.
    void SetImageWork(bool on)
    {
        m_image_work = on;
    }
    // The buffer sizes the last frame command of a program group bound to its terminals, by manifest terminal
    // index (0 for a terminal without buffer); empty before the group ran.
    std::vector<uint32_t> LastBindings(uint32_t program_group_id) const;
    // Frame commands of a program group the device ran and completed without an error word (dropped and failed
    // ones are not counted); start and stop commands are no frame commands.
    uint64_t FrameCommands(uint32_t program_group_id) const;
    // Commands the device completed as cancelled (with kPsysCancelledWord), of every kind.
    uint64_t CancelledCommands() const;
    // The most frame commands of a program group the device held at once, from their queueing to their completion
    // (a command the device keeps without completing it stays counted): a group whose fed-back buffers serve each
    // frame and the next must never have two.
    uint32_t MostFrameCommandsInFlight(uint32_t program_group_id) const;
    // Infrared images group 187's RGB-IR unit wrote on its infrared terminal, and the mean of the last. Of the
    // statistics the device measured on such an image (the infrared road's): how many, and the mean level of the
    // last one's first AE histogram (its 256 bins, as the IR companion reads them).
    struct PsysIrImages
    {
        uint64_t count = 0;
        float last_mean = 0;
        uint32_t last_width = 0, last_height = 0;
        uint64_t statistics = 0;
        float last_statistics_mean = 0;
    };
    PsysIrImages IrImages() const;
    // NV12 outputs the device scaled as their scaler's program said, the last such program, and the outputs whose
    // program it could not use (their commands failed).
    struct PsysScalerPrograms
    {
        uint64_t followed = 0, refused = 0;
        PsysScalerProgram last; // the first fragment's of a command of several
        uint32_t fragments = 0; // the fragments of the last command followed
    };
    PsysScalerPrograms ScalerPrograms() const;
    // Frame commands of the Bayer group 189 that ran with both its TNR pairs bound (the reference frame read and
    // written, manifest terminals 4 and 6, and the similarity map read and written, 5 and 7), and the buffer sizes
    // the last of them bound: what the group wrote the frame before is what it reads back.
    struct PsysTnrPairs
    {
        uint64_t commands = 0;
        uint32_t reference = 0, similarity = 0;
    };
    PsysTnrPairs TnrPairs() const;
    // NV12 pictures the device posted to the driver copied out of an output buffer, and those of scaler outputs that
    // were their input unchanged, for which the picture posted of the input stood.
    struct PsysPictures
    {
        uint64_t copied = 0, reposted = 0;
    };
    PsysPictures Pictures() const;

  private:
    PsysIrImages m_ir_images;
    PsysScalerPrograms m_scaler_programs;
    PsysTnrPairs m_tnr_pairs;
    PsysPictures m_pictures;
    uint64_t m_last_picture = 0;
    std::map<uint32_t, std::vector<uint32_t>> m_bindings;
    std::map<uint32_t, uint64_t> m_frame_commands;
    uint64_t m_cancelled_completions = 0;
    std::map<uint32_t, uint32_t> m_in_flight;      // frame commands queued and not completed, by program group
    std::map<uint32_t, uint32_t> m_most_in_flight; // the most of them at once
    // The fingerprint of the raw frame each NV12 output was last made of, by the memory the buffer names (the group
    // reading it next may know the same memory under a buffer of its own), so that the group knows whose frame it
    // scales, with what the device read of the parameters of the command that made it of that frame.
    struct RawOrigin
    {
        uint64_t fingerprint;
        ::sim::FrameDecode decode;
        // The picture posted of the buffer (0: none) under the device's number for it, and where in the buffer its
        // planes lay: a later stage that writes those planes again unchanged names that picture instead of posting
        // a copy of its own.
        uint64_t picture = 0;
        ::sim::IspNv12Frame planes{};
    };
    std::map<const uint8_t *, RawOrigin> m_raw_of;
    // The infrared images group 187 wrote, by the fingerprint of their samples, with the raw frame's each was made
    // of (the latest few).
    std::deque<std::pair<uint64_t, uint64_t>> m_ir_of;

    struct Buffer
    {
        uint32_t size;
        uint32_t flags;
        uint64_t buffer_id;
        uint64_t kernel_address;
        uint64_t device_address;
        uint8_t *memory; // the caller's memory or ours
        bool owned;
        bool mapped;
    };

    struct Queued
    {
        uint64_t number;
        std::vector<uint8_t> command;
    };

    // Run's lists of a command's terminals and buffers, kept from command to command (the worker runs one command
    // at a time): refilled for every frame, they then cost no allocation.
    std::vector<PsysTerminalBuffer> m_run_terminals;
    std::vector<std::pair<ka_qmz_terminal *, Buffer *>> m_run_bound;
    std::vector<const Buffer *> m_run_buffers;

    PsysDevice();
    ~PsysDevice();
    PsysDevice(const PsysDevice &) = delete;
    PsysDevice &operator=(const PsysDevice &) = delete;

    // Under the lock.
    HRESULT Serve(uint32_t request, uint64_t fd, uint8_t *argument);
    HRESULT Capabilities(uint8_t *argument);
    HRESULT Allocate(uint8_t *argument);
    HRESULT Free(uint8_t *argument);
    HRESULT Map(uint8_t *argument);
    HRESULT Unmap(uint8_t *argument);
    HRESULT Manifest(uint8_t *argument);
    HRESULT Queue(uint8_t *argument);
    HRESULT Cancel(uint8_t *argument);
    HRESULT Forget(uint8_t *argument);
    Buffer *FindBuffer(const uint8_t *argument);
    Buffer *FindByKernelAddress(uint64_t address, uint32_t size);
    bool KnownFd(uint64_t fd) const;
    void Worker();
    // The program-group id of a frame command it ran, 0 for any other command.
    // A frame command's process group as the device finds it in its buffers (null: a start or stop command, or no
    // group the device knows), and that group's id (0 then).
    ka_qmz_process_group *ProcessGroupOf(const std::vector<uint8_t> &command);
    uint32_t GroupOf(const std::vector<uint8_t> &command);
    uint32_t Run(const std::vector<uint8_t> &command, uint64_t number);
    // Counts a completed frame command of 189 whose TNR pairs its bindings hold (the device's lock held).
    void CountTnrPairs(uint32_t group);
    // The ISP model on a Bayer input and an NV12 output; false when the terminals describe something else.
    // A unit's decision on a command's input and output frame: false when the terminals are not the unit's (*run
    // false); a refused pair records the error word, forgets what the output was made of and answers true with
    // *run false; otherwise *job holds the work (true, *run true).
    template <typename Job, typename Decode>
    bool DecideUnit(const Buffer *input, ka_qmz_terminal *input_terminal, Buffer &output,
                    ka_qmz_terminal *output_terminal, uint64_t number, Decode decode, Job *job, bool *run);
    bool RunIsp(const Buffer *input, ka_qmz_terminal *input_terminal, Buffer &output, ka_qmz_terminal *output_terminal,
                uint64_t number, uint32_t group_id, const std::vector<PsysTerminalBuffer> &terminals);
    // The RGB-IR unit on a Bayer input and group 187's infrared terminal; false when the terminals describe
    // something else.
    bool RunInfrared(const Buffer *input, ka_qmz_terminal *input_terminal, Buffer &output,
                     ka_qmz_terminal *output_terminal, uint64_t number,
                     const std::vector<PsysTerminalBuffer> &terminals);
    // The output scaler on an NV12 input and an NV12 output; false when the terminals describe something else. An
    // output a scaler drives is scaled as that scaler's program says when the command has one (each fragment's of a
    // command of several); a program the device cannot use fails the command. Without a program the output is the
    // input resized to it.
    bool RunScaler(const Buffer *input, ka_qmz_terminal *input_terminal, Buffer &output,
                   ka_qmz_terminal *output_terminal, uint64_t number, ka_qmz_process_group *group,
                   const std::vector<PsysTerminalBuffer> &terminals);
    // Shows the driver an NV12 output made of the raw frame with this fingerprint, with what the making command's
    // parameters held, and has the output remember both.
    void PostOutput(const RawOrigin &origin, const Buffer &output, const ::sim::IspNv12Frame &frame);
    // A scaler command that copied its input's planes unchanged (PsysScaleIsCopy) onto its output: the picture
    // posted of the input stands for the output; false when it no longer can (the output is then posted).
    bool RepostCopy(const RawOrigin &origin, const Buffer &output, const PsysScaleJob &job);
    // The statistics units of groups 187 and 198 on the command's raw input; true, with the raw frame's
    // fingerprint in *measured, when they measured it.
    bool MeasureStatistics(ka_qmz_process_group *group, const Buffer *input, ka_qmz_terminal *input_terminal,
                           const std::vector<PsysTerminalBuffer> &terminals, uint64_t *measured);
    // Counts the statistics just measured when they were of an infrared image, with their first histogram's mean.
    void NoteInfraredStatistics(uint64_t measured);
    void Complete(std::unique_lock<std::mutex> &lock, const std::vector<uint8_t> &command, uint64_t number);
    // A frame command leaves (or joins, with +1) the ones in flight of its program group.
    void CountInFlight(const std::vector<uint8_t> &command, int delta);
    HRESULT ControlInit(uint32_t method, LPVOID data, ULONG size);
    // Logs a request with its argument and reply bytes (replySize 0: none), dropping the oldest records as the
    // bounds need; the bytes are copied into the log's own storage.
    void Log(uint32_t request, uint32_t code, uint64_t fd, const uint8_t *argument, uint32_t argumentSize,
             const uint8_t *reply, uint32_t replySize, HRESULT result);

    volatile ULONG m_references = 1;
    mutable std::mutex m_lock;
    std::vector<uint64_t> m_fds;
    std::map<uint64_t, Buffer> m_buffers; // by buffer fd
    // The request log: a ring of at most kPsysRequestLogLimit records whose argument and reply bytes lie back to back
    // in one ring of kPsysRequestLogBytes, mapped once (its pages come in as the log first fills), so that logging
    // allocates nothing however long the device runs. A record that does not fit before the end of the bytes starts
    // again at their beginning, the end left unused.
    struct LoggedRequest
    {
        uint32_t request;
        uint32_t code;
        uint64_t fd;
        size_t at;    // of its argument bytes, its reply bytes right after them
        uint64_t lap; // how many times the bytes had wrapped to the beginning when it was logged
        uint32_t argumentSize;
        uint32_t replySize;
        HRESULT result;
    };
    std::vector<LoggedRequest> m_requests = std::vector<LoggedRequest>(kPsysRequestLogLimit);
    size_t m_request_first = 0, m_request_count = 0;
    uint8_t *m_request_bytes = nullptr;
    size_t m_request_head = 0; // where the next record's bytes go
    uint64_t m_request_lap = 0;
    // A request's argument as it arrived, kept while the device writes its reply over it.
    std::vector<uint8_t> m_request_argument = std::vector<uint8_t>(kPsysBlockSize);
    uint64_t m_next_buffer_id = 1;
    uint64_t m_next_device_address = 0x10000000;
    std::map<uint32_t, HRESULT> m_failures;
    uint64_t m_next_open_fd = 0;

    std::vector<std::vector<uint8_t>> m_manifests;
    std::deque<Queued> m_queue;
    uint64_t m_next_command = 0;
    bool m_running = false; // the worker holds a command out of the queue
    std::atomic<uint64_t> m_run_cpu_ns{0};
    clockid_t m_worker_clock{};
    bool m_worker_clocked = false;
    std::atomic<bool> m_image_work{true};
    bool m_failing = false; // the command the worker runs fails (an error word, or no completion)
    bool m_stopping = false;
    uint32_t m_delay_ms = 0;
    std::map<uint64_t, uint32_t> m_late;
    std::map<uint64_t, uint32_t> m_error_words;
    ::sim::IspParams m_isp_defaults; // the model's, for the size in m_isp_for
    uint32_t m_isp_for[2] = {};
    ::sim::IspParams m_isp_params; // what the last command ran with
    PsysIspSources m_isp_sources;
    uint32_t m_isp_stages = kPsysStagesAll;
    uint32_t m_control_init_status = 0;
    PsysStatistics m_statistics;
    // The statistics units' copy of the frame they measure: its storage is kept from frame to frame (a fresh 4 MB a
    // frame cost the worker more in page faults than the copy itself) and let go when a group stops.
    ::sim::RawFrame m_measured;
    // The lists the statistics units measure a command's cells in; kept alike.
    PsysCellLists m_cell_lists;
    std::vector<uint32_t> m_control_init_requests;
    std::map<uint64_t, bool> m_dropped;
    // Commands whose completion the device dropped: it keeps them, never completed, until they are cancelled (then
    // they complete) or destroyed.
    std::deque<Queued> m_held;
    // Commands cancelled while queued or kept: the worker completes them at once with kPsysCancelledWord, without
    // running them; one cancelled while the worker runs it completes with that word once it has run.
    std::map<uint64_t, bool> m_cancelled;
    const Queued *m_current = nullptr; // the command the worker holds out of the queue
    uint8_t *m_ring = nullptr;
    uint32_t m_ring_index = 1;
    HANDLE m_event = nullptr; // the host's, registered by KsEvent
    PsysCompletionObject m_completion_object;
    uint64_t m_next_token = 0x5000;
    std::condition_variable m_wake;
    std::thread m_worker;
};
} // namespace orvex::sim
