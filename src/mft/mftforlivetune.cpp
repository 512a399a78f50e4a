#include "mft/mftforlivetune.h"

#include "mft/Tracing.h"

#include <new>

HRESULT CMftforLivetune::CreateInstance(REFIID riid, void **ppv)
{
    HRESULT hr = S_OK;
    if (ppv == nullptr)
    {
        hr = E_POINTER;
    }
    else
    {
        *ppv = nullptr;
        CMftforLivetune *mft = new (std::nothrow) CMftforLivetune();
        if (mft == nullptr)
        {
            hr = E_OUTOFMEMORY;
        }
        else
        {
            hr = mft->QueryInterface(riid, ppv);
            if (FAILED(hr))
                delete mft; // never referenced: the count is still 0
        }
    }
    if (FAILED(hr) && hr != HRESULT_FROM_WIN32(ERROR_MORE_DATA) && hr != HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED))
        DmftTrace(DMFT_TRACE_ERROR, "CMftforLivetune::CreateInstance failed 0x%08X", static_cast<unsigned>(hr));
    return hr;
}
