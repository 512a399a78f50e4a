// The simulated PSYS device's decision on an ISP command, from the frame descriptors of its data terminals and the
// sizes of their buffers, and the ISP model run on what it accepted with parameter records of any value; the same
// descriptors as group 187's raw input and infrared output, and the RGB-IR unit run on what it accepted; and as an
// NV12 pair for the output scaler, run with the scaler program the input's last bytes hold when the device takes it,
// and then with the fragments' programs behind it (a command of several fragments): never a read or write outside
// the buffers, never a crash, and a refused program leaves the job as it was.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

#include "fuzz_seeds.h"
#include "sim/psys/sim_isp_model.h"
#include "sim/psys/sim_psys_isp.h"
#include "sim/psys/sim_psys_manifests.h"

namespace
{
// [in descriptor 72][out descriptor 72][u32 in size][u32 out size][u8 grid width][u8 grid height][u8 curve points]
// [u8 red site][f32 black x 4, white, gains x 3, exposure, matrix x 9] then the grid's gains, the curve's points,
// up to a scaler program's 92 bytes and then [u8 fragment count] and per fragment [u32 base column][up to 92 bytes
// of its program].
constexpr size_t kHead = 2 * sizeof(ka_qmz_frame_descriptor) + 8 + 4;
constexpr size_t kFixedFloats = 4 + 1 + 3 + 1 + 9;
constexpr uint32_t kMaxBuffer = 1u << 20;

template <class T> void Append(std::vector<uint8_t> &out, const T &value)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

// A packed NV12 frame of w x h.
ka_qmz_frame_descriptor Nv12(uint32_t w, uint32_t h)
{
    ka_qmz_frame_descriptor d{};
    d.frame_format_type = orvex::sim::kPsysFormatYuv420;
    d.bits_per_pixel = 8;
    d.width = static_cast<uint16_t>(w);
    d.height = static_cast<uint16_t>(h);
    d.stride = w;
    d.plane_count = 2;
    d.plane_offsets[1] = w * h;
    return d;
}

std::vector<uint8_t> Seed(uint32_t in_w, uint32_t in_h, uint32_t out_w, uint32_t out_h, int32_t in_slack,
                          int32_t out_slack, const sim::IspParams &p)
{
    ka_qmz_frame_descriptor in{};
    in.frame_format_type = orvex::sim::kPsysFormatRaw10Grbg;
    in.bits_per_pixel = 16;
    in.width = static_cast<uint16_t>(in_w);
    in.height = static_cast<uint16_t>(in_h);
    in.stride = 2 * in_w;
    const ka_qmz_frame_descriptor out = Nv12(out_w, out_h);
    std::vector<uint8_t> seed;
    Append(seed, in);
    Append(seed, out);
    Append(seed, static_cast<uint32_t>(static_cast<int32_t>(in.stride * in_h) + in_slack));
    Append(seed, static_cast<uint32_t>(static_cast<int32_t>(out_w * out_h * 3 / 2) + out_slack));
    seed.push_back(static_cast<uint8_t>(p.shading.width));
    seed.push_back(static_cast<uint8_t>(p.shading.height));
    seed.push_back(static_cast<uint8_t>(std::min<size_t>(p.curve.points.size(), 255)));
    seed.push_back(static_cast<uint8_t>(p.demosaic.red_site));
    for (float v : p.black.black)
        Append(seed, v);
    Append(seed, p.black.white);
    for (float v : p.white_balance.gain)
        Append(seed, v);
    Append(seed, p.white_balance.exposure);
    for (float v : p.matrix.m)
        Append(seed, v);
    for (const auto &g : p.shading.gain)
        for (float v : g)
            Append(seed, v);
    for (size_t i = 0; i < std::min<size_t>(p.curve.points.size(), 255); ++i)
        Append(seed, p.curve.points[i]);
    return seed;
}

// The same with an infrared output: a 16-bit Bayer-format plane of the output size.
std::vector<uint8_t> InfraredSeed(uint32_t out_w, uint32_t out_h, int32_t out_slack, const sim::IspParams &p)
{
    std::vector<uint8_t> seed = Seed(64, 32, out_w, out_h, 0, 0, p);
    ka_qmz_frame_descriptor out{};
    out.frame_format_type = orvex::sim::kPsysFormatRaw10Grbg;
    out.bits_per_pixel = 16;
    out.width = static_cast<uint16_t>(out_w);
    out.height = static_cast<uint16_t>(out_h);
    out.stride = 2 * out_w;
    std::memcpy(seed.data() + sizeof(ka_qmz_frame_descriptor), &out, sizeof(out));
    const uint32_t out_size = static_cast<uint32_t>(static_cast<int32_t>(out.stride * out_h) + out_slack);
    std::memcpy(seed.data() + 2 * sizeof(ka_qmz_frame_descriptor) + 4, &out_size, 4);
    return seed;
}

// An NV12 frame onto an NV12 output with a scaler program behind the fixed records (no grid, no curve).
std::vector<uint8_t> ScalerSeed(uint32_t in_w, uint32_t in_h, uint32_t out_w, uint32_t out_h,
                                const std::vector<uint32_t> &program)
{
    sim::IspParams neutral;
    std::vector<uint8_t> seed = Seed(in_w, in_h, out_w, out_h, 0, 0, neutral);
    const ka_qmz_frame_descriptor in = Nv12(in_w, in_h);
    std::memcpy(seed.data(), &in, sizeof(in));
    const uint32_t in_size = in_w * in_h * 3 / 2;
    std::memcpy(seed.data() + 2 * sizeof(ka_qmz_frame_descriptor), &in_size, 4);
    for (uint32_t word : program)
        Append(seed, word);
    return seed;
}

std::vector<uint32_t> ScalerProgram(uint32_t width, uint32_t height, uint32_t luma, uint32_t direction, uint32_t step)
{
    std::vector<uint32_t> p(23, 0);
    p[0] = width;
    p[1] = height;
    p[2] = luma;
    p[3] = luma / 2;
    p[12] = direction;
    p[13] = step;
    return p;
}

// The same frame cut into fragments behind a program of one: each fragment's base column and program.
std::vector<uint8_t> FragmentsSeed(uint32_t in_w, uint32_t in_h, uint32_t out_w, uint32_t out_h,
                                   const std::vector<std::pair<uint32_t, std::vector<uint32_t>>> &fragments)
{
    std::vector<uint8_t> seed = ScalerSeed(in_w, in_h, out_w, out_h, ScalerProgram(in_w, in_h, 0, 2, 1024));
    seed.push_back(static_cast<uint8_t>(fragments.size()));
    for (const auto &[base, program] : fragments)
    {
        Append(seed, base);
        for (uint32_t word : program)
            Append(seed, word);
    }
    return seed;
}

std::vector<std::vector<uint8_t>> Seeds()
{
    // The video road with the model's defaults (the curve cut to 255 points), one with buffers a byte short, and
    // one with an odd output and neutral records.
    sim::IspParams defaults = sim::DefaultIspParams(64, 32);
    defaults.curve.points.resize(255);
    for (size_t i = 0; i < defaults.curve.points.size(); ++i)
        defaults.curve.points[i] = static_cast<float>(i) / 254;
    sim::IspParams neutral;
    neutral.curve.points = {0.0f, 1.0f};
    return {Seed(64, 32, 32, 16, 0, 0, defaults), Seed(64, 32, 32, 16, -1, -1, defaults),
            Seed(64, 32, 31, 16, 0, 0, neutral), Seed(16, 8, 32, 16, 0, 0, neutral), InfraredSeed(32, 16, 0, neutral),
            InfraredSeed(32, 16, -1, neutral),
            // Halved by the program, through it from a column, up, and a window past the padded frame (refused).
            ScalerSeed(256, 64, 128, 32, ScalerProgram(256, 64, 0, 2, 1024)),
            ScalerSeed(256, 64, 128, 32, ScalerProgram(128, 64, 64, 0, 2048)),
            ScalerSeed(128, 32, 256, 64, ScalerProgram(128, 32, 0, 1, 1024)),
            ScalerSeed(250, 60, 128, 32, ScalerProgram(384, 64, 0, 2, 1024)),
            // Halved in two fragments (the second from base 256), through in three, and a second fragment from an
            // odd base (refused).
            FragmentsSeed(512, 64, 256, 32,
                          {{0, ScalerProgram(384, 64, 0, 2, 1024)}, {256, ScalerProgram(256, 64, 0, 2, 1024)}}),
            FragmentsSeed(384, 32, 384, 32,
                          {{0, ScalerProgram(128, 32, 0, 0, 2048)},
                           {128, ScalerProgram(128, 32, 0, 0, 2048)},
                           {256, ScalerProgram(128, 32, 0, 0, 2048)}}),
            FragmentsSeed(512, 64, 256, 32,
                          {{0, ScalerProgram(384, 64, 0, 2, 1024)}, {255, ScalerProgram(256, 64, 0, 2, 1024)}})};
}

float FloatAt(const uint8_t *&at, size_t &left)
{
    float v = 0;
    if (left >= sizeof(v))
    {
        std::memcpy(&v, at, sizeof(v));
        at += sizeof(v);
        left -= sizeof(v);
    }
    return v;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_seeds::WriteSeedsIfAsked(Seeds(), "isp_command_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kHead)
        return 0;
    ka_qmz_frame_descriptor in{}, out{};
    std::memcpy(&in, data, sizeof(in));
    std::memcpy(&out, data + sizeof(in), sizeof(out));
    uint32_t in_size = 0, out_size = 0;
    std::memcpy(&in_size, data + 2 * sizeof(in), 4);
    std::memcpy(&out_size, data + 2 * sizeof(in) + 4, 4);
    in_size = std::min(in_size, kMaxBuffer);
    out_size = std::min(out_size, kMaxBuffer);
    const uint8_t *at = data + 2 * sizeof(in) + 8;
    sim::IspParams p;
    p.shading.width = at[0];
    p.shading.height = at[1];
    const uint32_t points = at[2];
    p.demosaic.red_site = at[3];
    at += 4;
    size_t left = size - kHead;
    for (float &v : p.black.black)
        v = FloatAt(at, left);
    p.black.white = FloatAt(at, left);
    for (float &v : p.white_balance.gain)
        v = FloatAt(at, left);
    p.white_balance.exposure = FloatAt(at, left);
    for (float &v : p.matrix.m)
        v = FloatAt(at, left);
    static_assert(kFixedFloats == 18);
    // The grid and curve take what the input still holds; a short record is the model's to refuse.
    const size_t knots = static_cast<size_t>(p.shading.width) * p.shading.height;
    for (auto &g : p.shading.gain)
        for (size_t i = 0; i < knots && left >= 4; ++i)
            g.push_back(FloatAt(at, left));
    for (uint32_t i = 0; i < points && left >= 4; ++i)
        p.curve.points.push_back(FloatAt(at, left));

    // Exactly the buffers' sizes, so that any access past them is caught.
    std::vector<uint16_t> in_words((in_size + 1) / 2);
    std::vector<uint8_t> in_memory(in_size), out_memory(out_size);
    for (size_t i = 0; i < in_words.size(); ++i)
        in_words[i] = static_cast<uint16_t>(i * 37 % 1024);
    if (in_size != 0)
        std::memcpy(in_memory.data(), in_words.data(), in_size);
    orvex::sim::PsysIspJob job{};
    uint32_t error = 0;
    const orvex::sim::PsysIspDecision decision =
        orvex::sim::PsysDecodeIsp(in, in_memory.data(), in_size, out, out_memory.data(), out_size, &job, &error);
    if (decision == orvex::sim::PsysIspDecision::Refuse && error == 0)
        __builtin_trap();
    if (decision == orvex::sim::PsysIspDecision::Run)
    {
        if (p.demosaic.red_site < 4)
            p.demosaic.red_site = job.red_site;
        orvex::sim::PsysRunIsp(job, p);
    }
    std::fill(out_memory.begin(), out_memory.end(), 0);
    orvex::sim::PsysIrJob infrared{};
    error = 0;
    const orvex::sim::PsysIspDecision unit = orvex::sim::PsysDecodeInfrared(
        in, in_memory.data(), in_size, out, out_memory.data(), out_size, &infrared, &error);
    if (unit == orvex::sim::PsysIspDecision::Refuse && error == 0)
        __builtin_trap();
    if (unit == orvex::sim::PsysIspDecision::Run)
        orvex::sim::PsysRunInfrared(infrared);

    std::fill(out_memory.begin(), out_memory.end(), 0);
    orvex::sim::PsysScaleJob scale{};
    error = 0;
    const orvex::sim::PsysIspDecision scaler =
        orvex::sim::PsysDecodeScale(in, in_memory.data(), in_size, out, out_memory.data(), out_size, &scale, &error);
    if (scaler == orvex::sim::PsysIspDecision::Refuse && error == 0)
        __builtin_trap();
    if (scaler == orvex::sim::PsysIspDecision::Run)
    {
        // The program in memory of exactly the bytes left, so that a read past them is caught.
        const size_t taken = std::min<size_t>(left, orvex::sim::kPsysScalerProgramBytes);
        const std::vector<uint8_t> program(at, at + taken);
        at += taken;
        left -= taken;
        scale.program.width = 7;
        scale.programmed =
            orvex::sim::PsysReadScalerProgram(program.data(), static_cast<uint32_t>(program.size()), scale.width,
                                              scale.height, scale.out.width, scale.out.height, &scale.program);
        if (!scale.programmed && scale.program.width != 7)
            __builtin_trap();
        orvex::sim::PsysRunScale(scale);
        // The fragments' programs, each in memory of exactly its bytes.
        const uint32_t count = left > 0 ? *at : 0;
        at += left > 0 ? 1 : 0;
        left -= left > 0 ? 1 : 0;
        std::vector<std::vector<uint8_t>> programs;
        std::vector<orvex::sim::PsysScalerFragmentIn> fragments;
        for (uint32_t f = 0; f < count && left >= 4; ++f)
        {
            uint32_t base = 0;
            std::memcpy(&base, at, 4);
            at += 4;
            left -= 4;
            const size_t bytes = std::min<size_t>(left, orvex::sim::kPsysScalerProgramBytes);
            programs.emplace_back(at, at + bytes);
            at += bytes;
            left -= bytes;
            fragments.push_back({nullptr, static_cast<uint32_t>(bytes), base});
        }
        for (size_t f = 0; f < fragments.size(); ++f)
            fragments[f].program = programs[f].data();
        if (!fragments.empty())
        {
            std::fill(out_memory.begin(), out_memory.end(), 0);
            scale.fragments.resize(1);
            const bool read = orvex::sim::PsysReadScalerFragments(fragments, scale.width, scale.height,
                                                                  scale.out.width, scale.out.height, &scale.fragments);
            if (!read && scale.fragments.size() != 1)
                __builtin_trap();
            if (read)
                orvex::sim::PsysRunScale(scale);
        }
    }
    return 0;
}
