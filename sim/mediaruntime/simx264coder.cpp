// H.264 for the simulated encoder transform, over x264: the fastest preset, no look-ahead, no B-frames, one thread,
// so every picture comes out as it goes in.
#include "sim/mediaruntime/simcoders.h"

#include <cstdint>

extern "C"
{
#include <x264.h>
}

namespace
{
class CX264Coder final : public SimCoder
{
  public:
    ~CX264Coder() override
    {
        if (m_coder != nullptr)
            x264_encoder_close(m_coder);
    }

    HRESULT Open(UINT32 width, UINT32 height, UINT32 num, UINT32 den) override
    {
        x264_param_t param;
        if (x264_param_default_preset(&param, "ultrafast", "zerolatency") != 0)
            return E_FAIL;
        param.i_width = static_cast<int>(width);
        param.i_height = static_cast<int>(height);
        param.i_fps_num = num;
        param.i_fps_den = den;
        param.i_timebase_num = 1;
        param.i_timebase_den = 10000000; // sample times are in 100 ns units
        param.i_csp = X264_CSP_I420;
        param.b_repeat_headers = 1;
        param.b_annexb = 1;
        param.i_log_level = X264_LOG_NONE;
        param.i_threads = 1;
        param.i_bframe = 0;
        param.rc.i_lookahead = 0;
        if (x264_param_apply_profile(&param, "high") != 0)
            return E_FAIL;
        m_coder = x264_encoder_open(&param);
        return m_coder != nullptr ? S_OK : E_FAIL;
    }

    HRESULT Encode(const BYTE *const planes[3], const int strides[3], int64_t pts, std::vector<BYTE> *coded, bool *key,
                   int64_t *codedPts) override
    {
        x264_picture_t picture;
        x264_picture_init(&picture);
        picture.img.i_csp = X264_CSP_I420;
        picture.img.i_plane = 3;
        for (int i = 0; i < 3; ++i)
        {
            picture.img.plane[i] = const_cast<BYTE *>(planes[i]);
            picture.img.i_stride[i] = strides[i];
        }
        picture.i_pts = pts;
        x264_nal_t *nals = nullptr;
        int count = 0;
        x264_picture_t out;
        const int bytes = x264_encoder_encode(m_coder, &nals, &count, &picture, &out);
        if (bytes < 0)
            return E_FAIL;
        // With Annex-B start codes the units of one picture lie back to back from the first one.
        if (bytes > 0 && count > 0)
            coded->insert(coded->end(), nals[0].p_payload, nals[0].p_payload + bytes);
        *key = out.b_keyframe != 0;
        *codedPts = out.i_pts;
        return S_OK;
    }

  private:
    x264_t *m_coder = nullptr;
};
} // namespace

std::unique_ptr<SimCoder> MakeSimH264Coder()
{
    return std::make_unique<CX264Coder>();
}
