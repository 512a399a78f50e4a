// The extension object's TNR object: takes the 85 TNR7 parameters of a frame and runs the step on the frame's
// input and output surfaces. The step keeps the picture as it is; the parameters are kept for the caller to see.
#pragma once

#include <platform/d3d11.h>

#include <array>

class CAdvCITnr
{
  public:
    static constexpr size_t kParameterCount = 85;

    HRESULT SetPalData(const double *parameters, size_t count);
    HRESULT SetSourceSurfaces(ID3D11Texture2D *pInput, ID3D11Texture2D *pOutput);

    const std::array<double, kParameterCount> &GetPalData() const
    {
        return m_parameters;
    }
    UINT32 GetRunCount() const
    {
        return m_runs;
    }

  private:
    std::array<double, kParameterCount> m_parameters{};
    bool m_haveParameters = false;
    UINT32 m_runs = 0;
};
