// The simulated PSYS device's readers of the ISP stages' parameter sections on sections of any bytes and any
// sizes: the white balance, the black levels, the gamma curve and the colour matrix, the still road's colour
// correction, gamma and tone map and colour conversion, and the input feeder's Bayer crop; never a read outside
// the sections, never a crash, and a refused section leaves its record as it was.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz_seeds.h"
#include "sim/psys/sim_psys_params.h"

namespace
{
using namespace orvex::sim;

// [u8 reader][u8 red site][u16 points][u32 first size][u32 second size] then the first section's bytes and the
// second's; a section takes what the input still holds, at most its size. The still road's curve has five sections:
// each takes at most its size of what the input holds after the header. The crop reader takes its frame's width
// from `points` and its height from the low half of the second size.
constexpr size_t kHead = 12;
constexpr uint32_t kMaxPoints = 4097;

template <class T> void Append(std::vector<uint8_t> &out, const T &value)
{
    const auto *bytes = reinterpret_cast<const uint8_t *>(&value);
    out.insert(out.end(), bytes, bytes + sizeof(T));
}

std::vector<uint8_t> Seed(uint8_t reader, uint8_t red_site, uint16_t points, const std::vector<uint8_t> &first,
                          const std::vector<uint8_t> &second)
{
    std::vector<uint8_t> seed{reader, red_site};
    Append(seed, points);
    Append(seed, static_cast<uint32_t>(first.size()));
    Append(seed, static_cast<uint32_t>(second.size()));
    seed.insert(seed.end(), first.begin(), first.end());
    seed.insert(seed.end(), second.begin(), second.end());
    return seed;
}

void Put32(std::vector<uint8_t> &bytes, size_t at, uint32_t value)
{
    std::memcpy(bytes.data() + at, &value, 4);
}

std::vector<std::vector<uint8_t>> Seeds()
{
    // White balance with its enable bit, and one a byte short.
    std::vector<uint8_t> wb(kPsysWhiteBalanceBytes, 0);
    Put32(wb, 0, 4096u | (4096u << 16));
    Put32(wb, 4, 6000u << 16);
    Put32(wb, 8, 7000u);
    Put32(wb, 28, 1);
    // Black levels of 64 at 10 bits in a 2 x 2 and a 4 x 4 pattern.
    std::vector<uint8_t> control(kPsysBlackControlBytes, 0), control4(kPsysBlackControlBytes, 0);
    Put32(control, 0, (1u << 9) | (1u << 16));
    Put32(control4, 0, (1u << 9) | (2u << 16));
    std::vector<uint8_t> table(kPsysBlackTableBytes, 0);
    for (size_t k = 0; k < 16; ++k)
        std::memcpy(table.data() + 2 * k, "\x00\x08", 2);
    // A linear gamma curve of 1025 entries in one segment.
    std::vector<uint8_t> curve(kPsysGammaCurveBytes, 0), gamma(kPsysGammaControlBytes, 0);
    for (uint32_t k = 0; k < 1025; ++k)
    {
        const uint16_t v = static_cast<uint16_t>(std::min<uint32_t>(32 * k, 32767));
        std::memcpy(curve.data() + 2 * k, &v, 2);
    }
    Put32(gamma, 0, 5u << 16);
    for (uint32_t s = 1; s < 8; ++s)
        Put32(gamma, 4 * s, 32767u | (5u << 16) | (1024u << 20));
    Put32(gamma, 44, 1);
    Put32(gamma, 48, 1025);
    std::vector<uint8_t> short_wb(wb.begin(), wb.end() - 1);
    // An identity colour matrix in one sector, and in all 24.
    std::vector<uint8_t> colour(kPsysColourControlBytes, 0), colour24(kPsysColourControlBytes, 0);
    Put32(colour, 0, 1u | (1u << 10));
    Put32(colour24, 0, 1u | (24u << 10));
    std::vector<uint8_t> matrices(kPsysColourTableBytes, 0);
    for (uint32_t i = 0; i < 216; ++i)
        if (i % 9 == 0 || i % 9 == 4 || i % 9 == 8)
        {
            const uint32_t at = 4 * (38 + i / 2) + (i % 2 == 0 ? 0 : 2);
            std::memcpy(matrices.data() + at, "\x00\x08", 2);
        }
    // The still road's identity colour correction in 10 fraction bits.
    std::vector<uint8_t> correction(kPsysEnhancementMatrixBytes, 0);
    Put32(correction, 0, 1);
    Put32(correction, 4, 1023);
    Put32(correction, 12, 1023);
    Put32(correction, 20, 1023 | (10u << 16));
    // Its gamma table on at the kernel's five segments, an identity table, and the tone map on at unity.
    std::vector<uint8_t> enables(kPsysEnhancementCurveBytes[0], 0), segments(kPsysEnhancementCurveBytes[1], 0),
        lut(kPsysEnhancementCurveBytes[2], 0), sampling(kPsysEnhancementCurveBytes[3], 0),
        tone(kPsysEnhancementCurveBytes[4], 0);
    Put32(enables, 0, 1u | (1u << 8));
    Put32(segments, 0, 2048u << 16);
    Put32(segments, 4, 4096u | (8192u << 16));
    Put32(segments, 8, 16384u);
    Put32(segments, 12, 4u | (5u << 8) | (6u << 16) | (7u << 24));
    Put32(segments, 16, 8u);
    Put32(segments, 20, 128u << 16);
    Put32(segments, 24, 192u | (256u << 16));
    Put32(segments, 28, 320u);
    for (uint32_t k = 0; k < kPsysEnhancementGammaEntries; ++k)
    {
        const uint32_t x = k <= 128   ? 16 * k
                           : k <= 192 ? 2048 + 32 * (k - 128)
                           : k <= 256 ? 4096 + 64 * (k - 192)
                           : k <= 320 ? 8192 + 128 * (k - 256)
                                      : 16384 + 256 * (k - 320);
        const uint16_t v = static_cast<uint16_t>(std::min<uint32_t>(x, 32767));
        std::memcpy(lut.data() + 2 * k, &v, 2);
    }
    Put32(sampling, 4, 6);
    Put32(tone, 0, 15);
    for (uint32_t k = 0; k < kPsysEnhancementToneEntries; ++k)
        std::memcpy(tone.data() + 4 + 2 * k, "\xff\x7f", 2);
    std::vector<uint8_t> sections;
    for (const auto *s : {&enables, &segments, &lut, &sampling, &tone})
        sections.insert(sections.end(), s->begin(), s->end());
    // Full-range BT.601 in 10 fraction bits, no offsets.
    std::vector<uint8_t> conversion(kPsysEnhancementConversionBytes[0], 0),
        offsets(kPsysEnhancementConversionBytes[2], 0);
    const int32_t full601[9] = {306, 601, 117, -173, -339, 512, 512, -429, -83};
    Put32(conversion, 0, 1);
    for (uint32_t i = 0; i < 9; ++i)
    {
        uint32_t w = 0;
        std::memcpy(&w, conversion.data() + 4 * (1 + i / 2), 4);
        w |= (static_cast<uint32_t>(full601[i]) & 0x7FFu) << (i % 2 == 0 ? 0 : 16);
        Put32(conversion, 4 * (1 + i / 2), w);
    }
    Put32(conversion, 24, 10);
    // The centred 16:9 band of a 4:3 frame, and the frame's last column one past it.
    std::vector<uint8_t> crop(kPsysBayerCropBytes, 0), past(kPsysBayerCropBytes, 0);
    Put32(crop, 0, 1);
    Put32(crop, 4, 0u | (4095u << 16));
    Put32(crop, 8, 384u | (2687u << 16));
    past = crop;
    Put32(past, 4, 0u | (4096u << 16));
    std::vector<uint8_t> band = Seed(7, 0, 4096, crop, {}), beyond = Seed(7, 0, 4096, past, {});
    for (std::vector<uint8_t> *seed : {&band, &beyond})
        std::memcpy(seed->data() + 8, "\x00\x0c\x00\x00", 4); // a frame 3072 rows tall
    return {Seed(0, 1, 0, wb, {}),
            Seed(0, 1, 0, short_wb, {}),
            Seed(1, 1, 0, control, table),
            Seed(1, 3, 0, control4, table),
            Seed(2, 0, 1025, curve, gamma),
            Seed(2, 0, 2, curve, gamma),
            Seed(3, 0, 0, colour, matrices),
            Seed(3, 0, 0, colour24, matrices),
            Seed(4, 0, 0, correction, {}),
            Seed(5, 0, 257, sections, {}),
            Seed(6, 0, 0, conversion, offsets),
            band,
            beyond};
}

std::vector<uint8_t> Take(const uint8_t *&at, size_t &left, uint32_t size)
{
    const size_t n = std::min<size_t>(size, left);
    std::vector<uint8_t> bytes(at, at + n);
    at += n;
    left -= n;
    return bytes;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_seeds::WriteSeedsIfAsked(Seeds(), "isp_params_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < kHead)
        return 0;
    const uint8_t reader = data[0], red_site = data[1];
    uint16_t points = 0;
    uint32_t first_size = 0, second_size = 0;
    std::memcpy(&points, data + 2, 2);
    std::memcpy(&first_size, data + 4, 4);
    std::memcpy(&second_size, data + 8, 4);
    const uint8_t *at = data + kHead;
    size_t left = size - kHead;
    // Each section in memory of exactly its size, so that a read past it is caught; the size the reader is told
    // is the one the input claims when it is no larger than what the section holds.
    const std::vector<uint8_t> first = Take(at, left, first_size), second = Take(at, left, second_size);
    const uint32_t told_first = std::min<uint32_t>(first_size, static_cast<uint32_t>(first.size()));
    const uint32_t told_second = std::min<uint32_t>(second_size, static_cast<uint32_t>(second.size()));
    switch (reader % 8)
    {
    case 7: {
        // The second size names the frame's height here: the crop has one section only.
        const uint32_t width = points, height = second_size & 0xFFFF;
        PsysBayerWindow window{1, 1, 1, 1};
        const PsysBayerWindow before = window;
        const bool read = PsysReadBayerCrop(first.data(), told_first, width, height, &window);
        if (!read && (window.left != before.left || window.top != before.top || window.width != before.width ||
                      window.height != before.height))
            __builtin_trap();
        if (read && (uint64_t{window.left} + window.width > width || uint64_t{window.top} + window.height > height))
            __builtin_trap();
        break;
    }
    case 0: {
        ::sim::IspWhiteBalance wb;
        const ::sim::IspWhiteBalance before = wb;
        if (!PsysReadWhiteBalance(first.data(), told_first, &wb) && wb.gain != before.gain)
            __builtin_trap();
        break;
    }
    case 1: {
        ::sim::IspBlackLevel black;
        const ::sim::IspBlackLevel before = black;
        const bool read = PsysReadBlackLevel(first.data(), told_first, second.data(), told_second, red_site, &black);
        if (!read && black.black != before.black)
            __builtin_trap();
        if (read)
            for (float b : black.black)
                if (!(b >= 0 && b < black.white))
                    __builtin_trap();
        break;
    }
    case 3: {
        ::sim::IspColourMatrix matrix;
        const ::sim::IspColourMatrix before = matrix;
        const bool read = PsysReadColourMatrix(first.data(), told_first, second.data(), told_second, &matrix);
        if (!read && matrix.m != before.m)
            __builtin_trap();
        if (read)
            for (float v : matrix.m)
                if (!(v >= -8.0f && v < 8.0f))
                    __builtin_trap();
        break;
    }
    case 4: {
        ::sim::IspColourMatrix matrix;
        const ::sim::IspColourMatrix before = matrix;
        const bool read = PsysReadEnhancementMatrix(first.data(), told_first, &matrix);
        if (!read && matrix.m != before.m)
            __builtin_trap();
        if (read)
            for (float v : matrix.m)
                if (!(v >= -512.0f && v < 512.0f))
                    __builtin_trap();
        break;
    }
    case 5: {
        // The five sections from the bytes after the header, each in memory of exactly what it got.
        const uint8_t *from = data + kHead;
        size_t rest = size - kHead;
        std::vector<uint8_t> parts[5];
        PsysEnhancementCurveSections sections;
        for (uint32_t s = 0; s < 5; ++s)
        {
            parts[s] = Take(from, rest, kPsysEnhancementCurveBytes[s]);
            sections.bytes[s] = parts[s].empty() ? nullptr : parts[s].data();
            sections.sizes[s] = static_cast<uint32_t>(parts[s].size());
        }
        ::sim::IspToneCurve curve;
        const uint32_t n = std::min<uint32_t>(points, kMaxPoints);
        for (uint32_t i = 0; i < n; ++i)
            curve.points.push_back(n > 1 ? static_cast<float>(i) / static_cast<float>(n - 1) : 0.0f);
        const std::vector<float> before = curve.points;
        const bool read = PsysReadEnhancementCurve(sections, &curve);
        if (!read && curve.points != before)
            __builtin_trap();
        if (read && curve.points.size() != before.size())
            __builtin_trap();
        if (read)
            for (float v : curve.points)
                if (!(v >= 0.0f && v < 2.0f))
                    __builtin_trap();
        break;
    }
    case 6: {
        PsysConversion conversion;
        conversion.coding = ::sim::IspCoding::Video709;
        const bool read =
            PsysReadEnhancementConversion(first.data(), told_first, second.data(), told_second, &conversion);
        if (!read && conversion.coding != ::sim::IspCoding::Video709)
            __builtin_trap();
        break;
    }
    default: {
        ::sim::IspToneCurve curve;
        curve.points = {0.0f, 1.0f};
        const bool read = PsysReadGammaCurve(first.data(), told_first, second.data(), told_second,
                                             std::min<uint32_t>(points, kMaxPoints), &curve);
        if (!read && curve.points != std::vector<float>{0.0f, 1.0f})
            __builtin_trap();
        if (read && curve.points.size() != std::min<uint32_t>(points, kMaxPoints))
            __builtin_trap();
        break;
    }
    }
    return 0;
}
