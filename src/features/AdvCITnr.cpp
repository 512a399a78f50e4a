/*
 * Copies the input surface to the output unchanged, once a full set of 85 parameters has been
 * stored; the parameters permit the copy but do not influence it.
 */
#include "features/AdvCITnr.h"

#include <algorithm>

HRESULT CAdvCITnr::SetPalData(const double *parameters, size_t count)
{
    if (parameters == nullptr)
        return E_POINTER;
    if (count != kParameterCount)
        return E_INVALIDARG;
    std::copy(parameters, parameters + count, m_parameters.begin());
    m_haveParameters = true;
    return S_OK;
}

HRESULT CAdvCITnr::SetSourceSurfaces(ID3D11Texture2D *pInput, ID3D11Texture2D *pOutput)
{
    if (pInput == nullptr || pOutput == nullptr)
        return E_POINTER;
    if (!m_haveParameters)
        return E_UNEXPECTED;
    D3D11_TEXTURE2D_DESC in{}, out{};
    pInput->GetDesc(&in);
    pOutput->GetDesc(&out);
    // CopyResource returns no error and needs matching sizes and compatible formats, so a mismatch
    // is refused here.
    if (in.Format != out.Format || in.Width != out.Width || in.Height != out.Height)
        return E_INVALIDARG;
    ID3D11Device *device = nullptr;
    // GetDevice and GetImmediateContext each add a reference, which the Release calls below give
    // back.
    pOutput->GetDevice(&device);
    if (device == nullptr)
        return E_UNEXPECTED;
    ID3D11DeviceContext *context = nullptr;
    device->GetImmediateContext(&context);
    if (context != nullptr)
    {
        context->CopyResource(pOutput, pInput);
        context->Release();
    }
    device->Release();
    ++m_runs;
    return S_OK;
}
