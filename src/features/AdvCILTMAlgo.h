// The local tone-mapping algorithm object (one for stream kind 0, one for kinds 1 to 4 per controller): it holds
// the library's run record and image descriptor, runs the library for a job, and keeps the results for the
// ISP-parameter step: the latest result (mode 0) or a ring of five keyed by buffer id (mode 1), with an event
// that tells the transform a result has arrived. Also the registration of the creators the controller base makes
// its stabilisation and tone-mapping objects with.
#pragma once

#include "ctrl3a/AdvCIFeatureTable.h"
#include "ltm/ka_ltm.h"

#include <platform/sync.h>
#include <platform/types.h>

#include <atomic>
#include <memory>

struct ka_binary_data;
struct ka_mkn;

// The result dump switch (off by default): every run writes its cell curves to the dump folder.
extern std::atomic<UINT32> g_ltmResultDump;

// One job: a private copy of an input buffer (its first two words are the library's job buffer), the frame's
// buffer id, which of the two buffers was copied and the mode (1 synchronous, 0 asynchronous).
struct ltm_job
{
    ka_ltm_buffer buffer;
    UINT32 zero;
    UINT32 bufferId;
    UINT32 bufferIndex;
    BYTE mode;
};

// A result of the ring or the latest one: pointers into the object's copies.
struct LtmResultView
{
    const ka_ltm_result *result;
    const ka_ltm_planes *planes;
    UINT32 bufferId;
};

class CLTMAlgo
{
  public:
    static constexpr UINT32 kResultSlots = 5;
    static constexpr UINT32 kDumpedCurveBytes = 22000; // the 500 cell curves
    // The transform's wait per attempt: 9,000 ms on the platform mode 1, else 100 ms.
    explicit CLTMAlgo(UINT32 platformMode = 0);
    ~CLTMAlgo();
    CLTMAlgo(const CLTMAlgo &) = delete;
    CLTMAlgo &operator=(const CLTMAlgo &) = delete;

    // Starts the library with the tuning (its defaults without one) and the maker note: S_OK, E_FAIL.
    HRESULT Init(const ka_binary_data *tuning, ka_mkn *makerNote);
    void Deinit();
    HRESULT SetTuning(const ka_binary_data *tuning);
    ka_ltm_state *GetState() const
    {
        return m_ltm;
    }
    // Kind 0: the run record's size; kind 1: the half-resolution descriptor with its right padding to 8 pixels;
    // other kinds nothing.
    void SetResolution(UINT32 kind, UINT32 width, UINT32 height);
    const ka_ltm_input &GetInput() const
    {
        return m_input;
    }
    const ka_ltm_image_desc *GetDescriptor() const
    {
        return m_desc;
    }
    void SetJob(const ltm_job *job);

    // Runs the library on the current job: mode 0 keeps the latest result, mode 1 pushes it into the ring
    // (E_FAIL when five results are waiting). E_FAIL for another mode or a failed run (the results unchanged).
    HRESULT Run(UINT32 bufferId, UINT32 mode);
    // Mode 0 always; mode 1 when the read slot holds this buffer id's result. Results of older ids (frames
    // that were dropped) are released on the way.
    bool IsResultReady(UINT32 mode, UINT32 bufferId);
    HRESULT GetResult(LtmResultView *out, UINT32 mode, UINT32 bufferId);
    // The ISP-parameter step's view: the output area it reads (535,344 bytes), the cell curves as second table.
    HRESULT GetResult(LtmResultRecord *out, BYTE mode, UINT32 bufferId);
    // Pushes a result into the ring (copies; a null source gives zeros): false while five results wait.
    bool PushResult(UINT32 bufferId, const ka_ltm_result *result, const ka_ltm_planes *planes);
    // The same from a record: `size` bytes of its result as the output area, its second table as the curves.
    bool PushResult(UINT32 bufferId, const LtmResultRecord &record);
    void ReleaseResult(UINT32 bufferId);
    void ResetResults();
    HANDLE GetResultEvent() const
    {
        return m_resultEvent;
    }
    UINT32 GetWaitMs() const
    {
        return m_waitMs;
    }
    UINT32 GetRingCount() const
    {
        return m_ringCount.load();
    }

  private:
    struct Slot
    {
        ka_ltm_result result;
        ka_ltm_planes planes;
        UINT32 bufferId;
        BYTE ready;
    };
    HRESULT DumpResult(UINT32 bufferId, const ka_ltm_result *result);
    // Releases read slots older than the id (the caller holds the lock).
    void DropOlderThan(UINT32 bufferId);

    HANDLE m_resultEvent = nullptr;
    UINT32 m_waitMs = 100;
    mutable CRITICAL_SECTION m_lock;
    ka_ltm_state *m_ltm = nullptr;
    ka_ltm_input m_input = {};
    ka_ltm_image_desc *m_desc = nullptr;
    UINT32 m_ringRead = 0, m_ringWrite = 0;
    std::atomic<UINT32> m_ringCount{0};
    std::unique_ptr<Slot[]> m_ring;
    std::unique_ptr<Slot> m_latest;
    BYTE m_latestValid = 0;
};

// Hands the controller base the creators of its stabilisation and tone-mapping objects.
void RegisterAdvCIBaseObjects();
