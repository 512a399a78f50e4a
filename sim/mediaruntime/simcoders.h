// The coding libraries behind the simulated machine's hardware video encoders: one small interface, so that one
// encoder transform serves every codec the machine offers.
#pragma once

#include <platform/mf.h>

#include <cstdint>
#include <memory>
#include <vector>

class SimCoder
{
  public:
    virtual ~SimCoder() = default;
    // Opens the library for width x height at num/den frames per second.
    virtual HRESULT Open(UINT32 width, UINT32 height, UINT32 num, UINT32 den) = 0;
    // Codes one I420 picture without look-ahead: appends what comes out (Annex-B, the parameter sets in front of
    // every key frame) to coded, and tells whether it is a key frame and which time it carries. Nothing appended
    // means the library kept the picture.
    virtual HRESULT Encode(const BYTE *const planes[3], const int strides[3], int64_t pts, std::vector<BYTE> *coded,
                           bool *key, int64_t *codedPts) = 0;
};

std::unique_ptr<SimCoder> MakeSimHevcCoder(); // over x265
std::unique_ptr<SimCoder> MakeSimH264Coder(); // over x264
