// Internal access to the callback of an asynchronous result created by MFCreateAsyncResult.
#pragma once

#include <platform/mf.h>

namespace orvex::mf
{
// The result's callback with a reference added; E_INVALIDARG for a result not made by MFCreateAsyncResult.
HRESULT GetResultCallback(IMFAsyncResult *pResult, IMFAsyncCallback **ppCallback);
// MFInvokeCallback that takes over the caller's reference, so that the caller holds nothing once the
// callback may have run.
HRESULT InvokeCallbackTakingResult(ComPtr<IMFAsyncResult> result);
} // namespace orvex::mf
