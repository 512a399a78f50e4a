#include "mft/mftforlivetune.h"

HRESULT CMftforLivetune::CreateInstance(REFIID riid, void **ppv)
{
    return CreateTransformObject<CMftforLivetune>("CMftforLivetune::CreateInstance", riid, ppv);
}
