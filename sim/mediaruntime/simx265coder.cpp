// HEVC for the simulated encoder transform, over x265: the fastest preset, no look-ahead, no B-frames.
#include "sim/mediaruntime/simcoders.h"

#include <x265.h>

#include <cstring>

namespace
{
// Keeps the parameter block for as long as the encoder, because Encode hands it to
// x265_picture_init for each picture. Open has to succeed before the first Encode.
class CX265Coder final : public SimCoder
{
  public:
    ~CX265Coder() override
    {
        if (m_coder != nullptr)
            x265_encoder_close(m_coder);
        // Goes after the encoder is closed. Both null checks matter when Open stopped halfway:
        // whatever it had already made is released here.
        if (m_param != nullptr)
            x265_param_free(m_param);
    }

    HRESULT Open(UINT32 width, UINT32 height, UINT32 num, UINT32 den) override
    {
        m_param = x265_param_alloc();
        if (m_param == nullptr)
            return E_OUTOFMEMORY;
        if (x265_param_default_preset(m_param, "ultrafast", "zerolatency") != 0)
            return E_FAIL;
        m_param->sourceWidth = static_cast<int>(width);
        m_param->sourceHeight = static_cast<int>(height);
        m_param->fpsNum = num;
        m_param->fpsDenom = den;
        m_param->internalCsp = X265_CSP_I420;
        // Parameter sets are repeated at the key pictures, so a decoder can start at any of them
        // and not only at the first.
        m_param->bRepeatHeaders = 1;
        m_param->bAnnexB = 1;
        m_param->logLevel = X265_LOG_NONE;
        m_param->frameNumThreads = 1;
        m_param->bframes = 0;
        m_param->lookaheadDepth = 0;
        // Limits the worker pool to two threads, while the single frame thread above keeps one
        // picture in work at a time.
        x265_param_parse(m_param, "pools", "2");
        m_coder = x265_encoder_open(m_param);
        return m_coder != nullptr ? S_OK : E_FAIL;
    }

    HRESULT Encode(const BYTE *const planes[3], const int strides[3], int64_t pts, std::vector<BYTE> *coded, bool *key,
                   int64_t *codedPts) override
    {
        x265_picture picture;
        x265_picture_init(m_param, &picture);
        for (int i = 0; i < 3; ++i)
        {
            // x265 declares its plane pointers without const, though it only reads the input
            // picture.
            picture.planes[i] = const_cast<BYTE *>(planes[i]);
            picture.stride[i] = strides[i];
        }
        picture.colorSpace = X265_CSP_I420;
        picture.bitDepth = 8;
        picture.pts = pts;
        x265_nal *nals = nullptr;
        uint32_t count = 0;
        x265_picture out;
        // Initialized first, so the type and time read after the call are defined even if the
        // encoder hands out no picture.
        x265_picture_init(m_param, &out);
        if (x265_encoder_encode(m_coder, &nals, &count, &picture, &out) < 0)
            return E_FAIL;
        // Appends to what the caller already has in the buffer, each unit by its own pointer and
        // size; a count of 0 adds nothing.
        for (uint32_t i = 0; i < count; ++i)
            coded->insert(coded->end(), nals[i].payload, nals[i].payload + nals[i].sizeBytes);
        *key = IS_X265_TYPE_I(out.sliceType);
        *codedPts = out.pts;
        return S_OK;
    }

  private:
    x265_param *m_param = nullptr;
    x265_encoder *m_coder = nullptr;
};
} // namespace

std::unique_ptr<SimCoder> MakeSimHevcCoder()
{
    return std::make_unique<CX265Coder>();
}

// x265 keeps a few small blocks of its parameter copies until the process ends; the leak checker of sanitized
// builds is told to leave them alone.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_suppressions()
{
    return "leak:libx265\n";
}

// The leak checker finds these two functions by name, so they have to stay exported and must not
// be dropped as unreferenced. This one keeps it from listing the suppressed leaks at exit.
extern "C" __attribute__((visibility("default"), used)) const char *__lsan_default_options()
{
    return "print_suppressions=0";
}
