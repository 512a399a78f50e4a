#include "features/Instrument3a.h"

#include "common/RegistrySettings.h"
#include "common/Tracing.h"

#include <limits>

namespace
{
constexpr DWORD kSettingInstrument3ALimit = 90;
}

CInstrument3a::CInstrument3a(void *owner, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock,
                             IClassCallback *const *callbacks, UINT32 flags)
    : CAdvCI3A(owner, sensorInfo, baseBlock, callbacks), m_flags(flags)
{
    RegistrySettings *settings = RegistrySettings::Instance();
    DWORD limit = 0;
    if (settings != nullptr && settings->GetValue(kSettingInstrument3ALimit, &limit) != 0 && limit != 0)
        m_limit = limit;
    DmftTrace(DMFT_TRACE_INFO, "CInstrument3a: flags 0x%x limit %u", m_flags, m_limit);
}

bool CInstrument3a::Step(bool firstN, bool everyNth, UINT32 &counter, UINT32 n)
{
    if (n == 0)
        n = 1;
    const bool pass = !(firstN && counter >= n) && !(everyNth && counter % n != 0);
    // A wrapped counter would let first-N gating run again after 2^32 calls.
    if (counter != std::numeric_limits<UINT32>::max())
        ++counter;
    return pass;
}

bool CInstrument3a::Pass(InstrumentSlot slot)
{
    const bool ulo = slot == INSTRUMENT_SLOT_ULO;
    const bool firstN = (m_flags & (ulo ? INSTRUMENT_ULO_FIRST_N : INSTRUMENT_ISP_FIRST_N)) != 0;
    const bool everyNth = (m_flags & (ulo ? INSTRUMENT_ULO_EVERY_NTH : INSTRUMENT_ISP_EVERY_NTH)) != 0;
    return Step(firstN, everyNth, m_counters[slot], m_limit);
}

void CInstrument3a::RunUlo(UINT32 force)
{
    if (Pass(INSTRUMENT_SLOT_ULO))
        CAdvCI3A::RunUlo(force);
}

bool CInstrument3a::UpdateISPConfigIsl(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber, UINT32 tuningMode,
                                       ka_isp_vyr_run_kernel_list *list, GQMZ::IGcQueryProvider *graph, LtmRequest *ltm)
{
    if (!Pass(INSTRUMENT_SLOT_ISL))
        return true;
    return CAdvCI3A::UpdateISPConfigIsl(output, size, mode, frameNumber, tuningMode, list, graph, ltm);
}

bool CInstrument3a::UpdateISPConfigPregdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber, UINT32 tuningMode,
                                          ka_isp_vyr_run_kernel_list *list, GQMZ::IGcQueryProvider *graph,
                                          LtmRequest *ltm)
{
    if (!Pass(INSTRUMENT_SLOT_PREGDC))
        return true;
    return CAdvCI3A::UpdateISPConfigPregdc(output, size, mode, frameNumber, tuningMode, list, graph, ltm);
}

bool CInstrument3a::UpdateISPConfigIslPregdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber,
                                             GQMZ::IGcQueryProvider *graph, LtmRequest *ltm)
{
    if (!Pass(INSTRUMENT_SLOT_ISL_PREGDC))
        return true;
    return CAdvCI3A::UpdateISPConfigIslPregdc(output, size, mode, frameNumber, graph, ltm);
}

bool CInstrument3a::UpdateISPConfigPostgdc(BYTE *output, UINT32 *size, INT32 mode, UINT32 frameNumber,
                                           UINT32 tuningMode, ka_isp_vyr_run_kernel_list *list,
                                           GQMZ::IGcQueryProvider *graph)
{
    if (!Pass(INSTRUMENT_SLOT_POSTGDC))
        return true;
    return CAdvCI3A::UpdateISPConfigPostgdc(output, size, mode, frameNumber, tuningMode, list, graph);
}

bool CInstrument3a::UpdateISPConfigPipeline(BYTE *output, UINT32 *size, INT32 mode, UINT32 pgId, UINT32 *tuningOut,
                                            ka_isp_vyr_run_kernel_list **listOut, GQMZ::IGcQueryProvider *graph)
{
    if (!Pass(INSTRUMENT_SLOT_PIPELINE))
        return true;
    // The whole-pipeline update runs as the base's own (not folded into the post-GDC one).
    return CAdvCI3A::UpdateISPConfigPipeline(output, size, mode, pgId, tuningOut, listOut, graph);
}
