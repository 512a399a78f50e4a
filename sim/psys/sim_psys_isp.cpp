#include "sim/psys/sim_psys_isp.h"

#include "sim/psys/sim_psys_manifests.h"

namespace orvex::sim
{
namespace
{
constexpr uint32_t kFormatNv12 = kPsysFormatYuv420;
// Where red sits in the quad of the four Bayer formats 20 (GRBG), 21 (RGGB), 22 (BGGR) and 23 (GBRG).
bool BayerRedSite(uint32_t format, uint32_t *site)
{
    static constexpr uint32_t kSites[4] = {1, 0, 3, 2};
    if (format < kPsysFormatRaw10Grbg || format > kPsysFormatRaw10Grbg + 3)
        return false;
    *site = kSites[format - kPsysFormatRaw10Grbg];
    return true;
}
} // namespace

PsysIspDecision PsysDecodeIsp(const ka_qmz_frame_descriptor &in, uint8_t *in_memory, uint32_t in_size,
                              const ka_qmz_frame_descriptor &out, uint8_t *out_memory, uint32_t out_size,
                              PsysIspJob *job, uint32_t *error_word)
{
    uint32_t red_site = 0;
    if (!BayerRedSite(in.frame_format_type, &red_site) || out.frame_format_type != kFormatNv12)
        return PsysIspDecision::NotIsp;
    *error_word = kPsysErrorFrameSize;
    // Samples of 10 bits sit in 16-bit containers; the model takes no other.
    if (in.bits_per_pixel != 16 || in.width == 0 || in.height == 0 || out.width == 0 || out.height == 0 ||
        in.width % 2 != 0 || in.height % 2 != 0 || out.width % 2 != 0 || out.height % 2 != 0 ||
        in.stride < 2u * in.width || out.stride < out.width)
        return PsysIspDecision::Refuse;
    // The chroma plane's offset is the descriptor's; it must leave room for the luma plane before it.
    const uint64_t luma = static_cast<uint64_t>(out.stride) * out.height;
    const uint64_t chroma_at = out.plane_count >= 2 && out.plane_offsets[1] != 0 ? out.plane_offsets[1] : luma;
    *error_word = kPsysErrorFrameTooSmall;
    if (in_memory == nullptr || out_memory == nullptr || static_cast<uint64_t>(in.stride) * in.height > in_size ||
        chroma_at < luma || chroma_at + static_cast<uint64_t>(out.stride) * (out.height / 2) > out_size)
        return PsysIspDecision::Refuse;
    // The model reads samples as 16-bit words: the input must be aligned for them.
    if (reinterpret_cast<uintptr_t>(in_memory) % 2 != 0 || in.stride % 2 != 0)
    {
        *error_word = kPsysErrorFrameSize;
        return PsysIspDecision::Refuse;
    }
    job->in = {reinterpret_cast<const uint16_t *>(in_memory), in.width, in.height, in.stride};
    job->out = {out_memory, out.stride, out_memory + chroma_at, out.stride, out.width, out.height};
    job->red_site = red_site;
    *error_word = 0;
    return PsysIspDecision::Run;
}

bool PsysRawInput(const ka_qmz_frame_descriptor &in, const uint8_t *memory, uint32_t size, ::sim::IspRawFrame *raw,
                  uint32_t *red_site)
{
    if (!BayerRedSite(in.frame_format_type, red_site) || in.bits_per_pixel != 16 || in.width == 0 || in.height == 0 ||
        in.width % 2 != 0 || in.height % 2 != 0 || in.stride < 2u * in.width || in.stride % 2 != 0 ||
        memory == nullptr || reinterpret_cast<uintptr_t>(memory) % 2 != 0 ||
        static_cast<uint64_t>(in.stride) * in.height > size)
        return false;
    *raw = {reinterpret_cast<const uint16_t *>(memory), in.width, in.height, in.stride};
    return true;
}

uint32_t PsysRunIsp(const PsysIspJob &job, const ::sim::IspParams &params)
{
    // The imaging unit works on bands of the frame at once. On one thread the model takes longer than a frame
    // period at 1080p in the instrumented build, and the pipeline's six commands back up behind the device.
    constexpr uint32_t kBands = 4;
    switch (::sim::RunIsp(job.in, params, job.out, kBands))
    {
    case ::sim::IspStatus::Ok:
        return 0;
    case ::sim::IspStatus::Params:
        return kPsysErrorParameters;
    default:
        return kPsysErrorFrameSize;
    }
}
} // namespace orvex::sim
