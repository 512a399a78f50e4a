// The local tone-mapping algorithm object (one for video, one for still per controller), and the registration
// of the creators the 3A controller base makes its stabilisation and tone-mapping objects with.
#pragma once

#include <platform/ks.h>
#include <platform/types.h>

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

  private:
    ka_ltm_state *m_state = nullptr;
};

// Hands the controller base the creators of its stabilisation and tone-mapping objects.
void RegisterAdvCIBaseObjects();
