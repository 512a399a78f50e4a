// The local tone-mapping algorithm object (one for video, one for still per controller) and the creators the
// 3A controller base reaches the stabilisation and tone-mapping objects through.
#pragma once

#include <platform/ks.h>
#include <platform/types.h>

class CAdvCIDvs;
struct ka_binary_data;
struct ka_cmc;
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

  private:
    ka_ltm_state *m_state = nullptr;
};

CAdvCIDvs *AdvCIFeatureCreateDvs(IKsControl *control);
HRESULT AdvCIFeatureInitDvs(CAdvCIDvs *dvs, const ka_binary_data *tuning, const ka_cmc *cmc);
void AdvCIFeatureSetDvsSecondaryMode(CAdvCIDvs *dvs, UINT32 mode);
void AdvCIFeatureDestroyDvs(CAdvCIDvs *dvs);
CLTMAlgo *AdvCIFeatureCreateLtm();
HRESULT AdvCIFeatureInitLtm(CLTMAlgo *ltm, const ka_binary_data *threshold, ka_mkn *makerNote);
void AdvCIFeatureDestroyLtm(CLTMAlgo *ltm);
