// The local tone-mapping algorithm object (one for video, one for still per controller), and the registration
// of the creators the 3A controller base makes its stabilisation and tone-mapping objects with.
#pragma once

#include "ctrl3a/AdvCIFeatureTable.h"

#include <platform/ks.h>
#include <platform/types.h>

#include <mutex>

struct ka_binary_data;
struct ka_mkn;
struct ka_ltm_state;

class CLTMAlgo
{
  public:
    CLTMAlgo() = default;
    ~CLTMAlgo();
    CLTMAlgo(const CLTMAlgo &) = delete;
    CLTMAlgo &operator=(const CLTMAlgo &) = delete;

    // Starts the tone-mapping library with the threshold tuning record (its defaults without one) and the maker
    // note; E_OUTOFMEMORY when the library cannot start. A second call starts it anew.
    HRESULT Init(const ka_binary_data *threshold, ka_mkn *makerNote);
    void Deinit();
    ka_ltm_state *GetState() const
    {
        return m_state;
    }
    // The stream's input (kind 0) and output (kind 1) sizes; other kinds are ignored.
    void SetResolution(UINT32 kind, UINT32 width, UINT32 height);
    const UINT32 *GetResolution(UINT32 kind) const
    {
        return m_resolution[kind != 0 ? 1 : 0];
    }
    // The results of the last run no longer stand: the next stream starts without them.
    void ResetResults();
    void SetResultsPending()
    {
        m_resultsPending = 1;
    }
    UINT32 GetResultsPending() const
    {
        return m_resultsPending;
    }

    // The tone-mapping run's results: a default one and a ring of five per-frame results, taken in order.
    static constexpr UINT32 kResultSlots = 5;
    void SetDefaultResult(const LtmResultRecord &result);
    // False while the ring is full.
    bool PushResult(UINT32 frame, const LtmResultRecord &result);
    // Mode 0 the default result, mode 1 the current slot's when it is ready and belongs to the frame;
    // E_FAIL when there is none.
    HRESULT GetResult(LtmResultRecord *result, BYTE mode, UINT32 frame) const;
    // Frees the current slot when it is ready and belongs to the frame.
    void ReleaseResult(UINT32 frame);

  private:
    struct Slot
    {
        LtmResultRecord result;
        UINT32 frame;
        bool ready;
    };
    ka_ltm_state *m_state = nullptr;
    UINT32 m_resolution[2][2] = {};
    UINT32 m_resultsPending = 0;
    mutable std::mutex m_resultLock;
    LtmResultRecord m_defaultResult = {};
    Slot m_slots[kResultSlots] = {};
    UINT32 m_readIndex = 0;
    UINT32 m_writeIndex = 0;
};

// Hands the controller base the creators of its stabilisation and tone-mapping objects.
void RegisterAdvCIBaseObjects();
