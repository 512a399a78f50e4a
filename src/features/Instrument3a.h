// The main 3A controller with a frame gate in front of its 3A iteration and its five ISP-configuration updates:
// a measurement run lets 3A and ISP encoding work only for the first N frames, or only on every N-th frame, while
// the rest of the pipeline keeps running.
#pragma once

#include "ctrl3a/AdvCI3A.h"

// Gate flags (device setting 89): bit 0 first N and bit 4 every N-th for the 3A iteration, bits 1 and 5 the same
// for the ISP updates.
enum : UINT32
{
    INSTRUMENT_ULO_FIRST_N = 1u << 0,
    INSTRUMENT_ISP_FIRST_N = 1u << 1,
    INSTRUMENT_ULO_EVERY_NTH = 1u << 4,
    INSTRUMENT_ISP_EVERY_NTH = 1u << 5,
};

// The gated calls, one counter each.
enum InstrumentSlot : UINT32
{
    INSTRUMENT_SLOT_ULO = 0,
    INSTRUMENT_SLOT_ISL = 1,
    INSTRUMENT_SLOT_PREGDC = 2,
    INSTRUMENT_SLOT_ISL_PREGDC = 3,
    INSTRUMENT_SLOT_POSTGDC = 4,
    INSTRUMENT_SLOT_PIPELINE = 5,
    INSTRUMENT_SLOTS = 6,
};

class CInstrument3a final : public CAdvCI3A
{
  public:
    // N comes from device setting 90 when it reads as non-zero, else 1: never 0.
    CInstrument3a(void *owner, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock,
                  IClassCallback *const *callbacks, UINT32 flags);

    void RunUlo(UINT32 force) override;
    bool UpdateISPConfigIsl(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber, UINT32 tuningMode,
                            ka_isp_vyr_run_kernel_list *list, GQMZ::IGcQueryProvider *graph = nullptr,
                            LtmRequest *ltm = nullptr) override;
    bool UpdateISPConfigPregdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber, UINT32 tuningMode,
                               ka_isp_vyr_run_kernel_list *list, GQMZ::IGcQueryProvider *graph = nullptr,
                               LtmRequest *ltm = nullptr) override;
    bool UpdateISPConfigIslPregdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber,
                                  GQMZ::IGcQueryProvider *graph, LtmRequest *ltm = nullptr) override;
    bool UpdateISPConfigPostgdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber, UINT32 tuningMode,
                                ka_isp_vyr_run_kernel_list *list, GQMZ::IGcQueryProvider *graph = nullptr) override;
    bool UpdateISPConfigPipeline(BYTE *output, UINT32 *size, INT32 mode, UINT32 pgId, UINT32 *tuningOut,
                                 ka_isp_vyr_run_kernel_list **listOut, GQMZ::IGcQueryProvider *graph) override;

    UINT32 GetLimit() const
    {
        return m_limit;
    }
    UINT32 GetFlags() const
    {
        return m_flags;
    }
    UINT32 GetCounter(InstrumentSlot slot) const
    {
        return slot < INSTRUMENT_SLOTS ? m_counters[slot] : 0;
    }
    // Whether the call with the slot's current counter runs; the counter then advances (it stops at its top so
    // that first-N gating never starts over).
    bool Pass(InstrumentSlot slot);
    // The gate rule itself: first-N and every-N-th bits, the slot's counter, limit n (0 counts as 1). The counter
    // advances in every case and stops at its top.
    static bool Step(bool firstN, bool everyNth, UINT32 &counter, UINT32 n);

  private:
    UINT32 m_limit = 1;
    UINT32 m_counters[INSTRUMENT_SLOTS] = {};
    UINT32 m_flags = 0;
};
