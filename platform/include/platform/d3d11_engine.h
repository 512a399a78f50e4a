// Marks the work of the graphics hardware that the stand-in does on the CPU, for a scope's life: the stand-in's
// copies and blits and a graphics driver's own library mark theirs (OrvexD3D11GetEngineCpuNanoseconds).
#pragma once

#include <platform/d3d11.h>

class OrvexD3D11EngineWork
{
  public:
    OrvexD3D11EngineWork()
    {
        OrvexD3D11BeginEngineWork();
    }
    ~OrvexD3D11EngineWork()
    {
        OrvexD3D11EndEngineWork();
    }
    OrvexD3D11EngineWork(const OrvexD3D11EngineWork &) = delete;
    OrvexD3D11EngineWork &operator=(const OrvexD3D11EngineWork &) = delete;
};
