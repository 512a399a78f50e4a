// Tone-map engine frame pipeline: exposure gain and confidence from the frame's statistics, the gained log curve
// of every pixel, the frame's output curve, the base layer and the per-pixel gain map relative to that curve.
#include "ltm/tme.h"
#include "ltm/tme_internal.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>

using namespace tme;

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__)) && !defined(ORVEX_NO_CLONES)
#include <immintrin.h>
#define TME_FRAME_HAVE_WIDE 1
#endif

namespace
{
// Values that live for one frame beside the copy of the parameter record.
struct Frame
{
    tme_frame_params p; // the caller's record stays as it was
    uint32_t g;         // gain word applied to the input (Q5)
    uint32_t beta;      // tone blend (Q14)
    uint32_t alpha;     // gamma exponent (Q15)
    int32_t b;          // gamma offset (Q12)
    uint32_t c_log;
    uint32_t n_log;
    uint64_t k; // 2^29 / pivot
    float c;    // confidence
    int64_t gain[17];
    int64_t slope[17];
    uint32_t s;
};

uint32_t tme_tone_value(const Frame &f, uint32_t x)
{
    const uint32_t x1 = static_cast<uint32_t>(std::min<uint64_t>((static_cast<uint64_t>(f.g) * x + 16) >> 5, 32767));
    const uint32_t x2 = f.p.power_mode != 0 ? tme_power_q(x1, f.alpha, f.b) : x1;
    const int64_t y = tme_log_curve(x2, f.c_log, f.n_log);
    return static_cast<uint32_t>(Clamp(
        Asr(y * f.beta + static_cast<int64_t>(x1) * (16384 - static_cast<int64_t>(f.beta)) + 8192, 14), 0, 65535));
}

// The tone value of every sample (0 taken as 1). It depends on the sample's value alone, so each value met is
// computed once a frame, into a memo by the sample's own value (kUnset for values not met), and listed. The gain
// map's divisor depends on the value alone too: it is worked out with the tone value and kept in the entry's high
// half (1..32767, so an entry's top bit is set only in kUnset), so that one read of the memo gives a sample both.
// Without room for the tables every sample is computed and the memo is null.
constexpr uint32_t kUnset = UINT32_MAX;

// The memo, the list and a few rows of divisors, kept by each thread that runs frames (fresh ones would be faulted
// in page by page every frame). Between frames every memo entry is kUnset: a frame resets the entries it listed.
// The list and the rows hold nothing a frame reads before writing it.
struct FrameTables
{
    std::unique_ptr<uint32_t[]> memo;
    std::unique_ptr<uint16_t[]> values;
    std::unique_ptr<uint16_t[]> rows;
    size_t rows_size = 0;
};

FrameTables *KeptTables()
{
    thread_local FrameTables t;
    if (!t.memo || !t.values)
    {
        t.memo.reset(new (std::nothrow) uint32_t[65536]);
        t.values.reset(new (std::nothrow) uint16_t[65536]);
        if (!t.memo || !t.values)
        {
            t = FrameTables{};
            return nullptr;
        }
        std::fill(t.memo.get(), t.memo.get() + 65536, kUnset);
    }
    return &t;
}

class ToneMemo
{
  public:
    // The base layer's sweep makes a row of tone values at most two rows before it finishes one.
    static constexpr uint32_t kRows = 4;

    explicit ToneMemo(uint32_t width) : m_tables(KeptTables())
    {
        const size_t size = static_cast<size_t>(kRows) * width;
        if (m_tables != nullptr && m_tables->rows_size < size)
        {
            m_tables->rows.reset(new (std::nothrow) uint16_t[size]);
            m_tables->rows_size = m_tables->rows ? size : 0;
        }
        if (m_tables != nullptr && m_tables->rows)
        {
            memo = m_tables->memo.get();
            values = m_tables->values.get();
            rows = m_tables->rows.get();
        }
    }
    ~ToneMemo()
    {
        for (uint32_t i = 0; memo != nullptr && i < count; ++i)
            memo[values[i]] = kUnset;
    }
    ToneMemo(const ToneMemo &) = delete;
    ToneMemo &operator=(const ToneMemo &) = delete;

    uint32_t *memo = nullptr;
    uint16_t *values = nullptr; // the values met, in the order first met
    uint16_t *rows = nullptr;   // kRows rows of divisors
    uint32_t count = 0;

  private:
    FrameTables *m_tables;
};

uint32_t GainDivisor(const Frame &f, uint32_t x);

// A value not met before in the frame: its tone value and its divisor, into the memo and the list. Kept out of the
// loop below, so that the loop's few values stay in registers.
__attribute__((noinline)) uint32_t FirstMet(const Frame &f, uint32_t x, uint32_t *memo, uint16_t *values,
                                            uint32_t *count)
{
    const uint32_t v = tme_tone_value(f, std::max<uint32_t>(x, 1)) | (GainDivisor(f, x) << 16);
    memo[x] = v;
    values[(*count)++] = static_cast<uint16_t>(x);
    return v;
}

// The samples from i on through the memo while their entries are there, eight a step with one test for all eight
// (an entry's top bit is set only in kUnset): the tone values into tone and the divisors into divisor, each eight
// split from the entries' halves in lanes and stored at once. Returns where it stopped, at a step holding a value
// not met yet or before the last n % 8 samples.
inline uint32_t MemoRunBody(const uint16_t *__restrict image, uint16_t *__restrict tone, uint16_t *__restrict divisor,
                            uint32_t n, const uint32_t *__restrict memo, uint32_t i)
{
    const Lanes8i low16 = Lanes8i{} + 0xFFFF;
    for (; i + 8 <= n; i += 8)
    {
        const uint16_t *x = image + i;
        const Lanes8i v = {static_cast<int32_t>(memo[x[0]]), static_cast<int32_t>(memo[x[1]]),
                           static_cast<int32_t>(memo[x[2]]), static_cast<int32_t>(memo[x[3]]),
                           static_cast<int32_t>(memo[x[4]]), static_cast<int32_t>(memo[x[5]]),
                           static_cast<int32_t>(memo[x[6]]), static_cast<int32_t>(memo[x[7]])};
        const Lanes8i unset = v < 0;
        int32_t any = 0;
        for (int k = 0; k < 8; ++k)
            any |= unset[k];
        if (__builtin_expect(any != 0, 0))
            break;
        StoreU16(tone + i, v & low16);
        StoreU16(divisor + i, v >> 16);
    }
    return i;
}

__attribute__((noinline)) uint32_t MemoRunPlain(const uint16_t *image, uint16_t *tone, uint16_t *divisor, uint32_t n,
                                                const uint32_t *memo, uint32_t i)
{
    return MemoRunBody(image, tone, divisor, n, memo, i);
}

__attribute__((noinline)) KA_ULO_WIDE_FORM uint32_t MemoRunWide(const uint16_t *image, uint16_t *tone,
                                                                uint16_t *divisor, uint32_t n, const uint32_t *memo,
                                                                uint32_t i)
{
    return MemoRunBody(image, tone, divisor, n, memo, i);
}

__attribute__((noinline)) KA_ULO_WIDEST_FORM uint32_t MemoRunWidest(const uint16_t *image, uint16_t *tone,
                                                                    uint16_t *divisor, uint32_t n, const uint32_t *memo,
                                                                    uint32_t i)
{
    return MemoRunBody(image, tone, divisor, n, memo, i);
}

// The tone values of n samples through the memo, and the divisor of each into divisor; count values are listed
// before, and the count after is returned. Needs the frame's output curve (for the divisors).
uint32_t MemoTones(const Frame &f, const uint16_t *image, uint16_t *tone, uint16_t *divisor, uint32_t n, uint32_t *memo,
                   uint16_t *values, uint32_t count)
{
    auto one = [&](uint32_t i) {
        const uint32_t x = image[i];
        uint32_t v = memo[x];
        if (__builtin_expect(v == kUnset, 0))
            v = FirstMet(f, x, memo, values, &count);
        tone[i] = static_cast<uint16_t>(v);
        divisor[i] = static_cast<uint16_t>(v >> 16);
    };
    // A step with a new value takes its samples one by one (the same value may be new twice in it).
    uint32_t i = 0;
    for (;;)
    {
        i = InLanes(MemoRunPlain, MemoRunWide, MemoRunWidest, image, tone, divisor, n, memo, i);
        if (i + 8 > n)
            break;
        for (uint32_t k = 0; k < 8; ++k)
            one(i + k);
        i += 8;
    }
    for (; i < n; ++i)
        one(i);
    return count;
}

// The tone value of every sample, each worked out alone (without room for the memo's tables).
void tme_tone_map_image(const Frame &f, const uint16_t *image, uint16_t *tone, uint32_t n)
{
    for (uint32_t i = 0; i < n; ++i)
        tone[i] = static_cast<uint16_t>(tme_tone_value(f, std::max<uint32_t>(image[i], 1)));
}

// K = 2^29 / pivot; a pivot of 0 is taken as 1.
uint64_t PivotFactor(uint16_t pivot)
{
    return (1ull << 29) / (pivot > 0 ? pivot : 1);
}

void tme_gamma_params(uint32_t q, uint32_t *alpha, int32_t *b)
{
    const int64_t d = TruncSat(static_cast<double>(q) * 65536.0 / 100.0, 0, INT32_MAX) + 61440;
    const int64_t a = static_cast<uint16_t>(std::llround(61440.0 * 32768.0 / static_cast<double>(d)));
    *alpha = static_cast<uint32_t>(a);
    *b = static_cast<int32_t>(Asr(61440ll * 32768 + 16384 - a * 61440, 15));
}

void tme_log_curve_params(Frame &f, uint32_t target)
{
    int64_t c_log;
    if (f.p.log_offset_fixed_mode != 0)
        c_log = f.p.log_offset_fixed;
    else
        c_log = std::min<int64_t>(
            (200 - static_cast<int64_t>(f.p.log_offset_pct)) * f.p.log_offset_scale * target / 100, f.p.log_offset_max);
    // An offset outside 1..32767 would wrap 32767 + c_log and leave the normaliser and the noise tables without a
    // positive divisor.
    f.c_log = static_cast<uint32_t>(Clamp(c_log, 1, 32767));
    const uint32_t d = tme_log2_q12(32767 + f.c_log) - tme_log2_q12(f.c_log);
    f.n_log = static_cast<uint32_t>(((1ull << 27) + d / 2) / std::max<uint32_t>(d, 1));
}

void tme_build_output_curve(Frame &f, tme_curve *curve)
{
    const uint32_t pivot = f.p.contrast_pivot;
    int64_t out[17];
    for (uint32_t i = 0; i <= 16; ++i)
    {
        const uint32_t x = 1u << i;
        const uint32_t u = std::min<uint32_t>(std::max<uint32_t>(x, 1), 32767);
        const int64_t y0 = tme_tone_value(f, u);
        const int64_t o = static_cast<int64_t>((tme_contrast_curve(&f.p, y0, y0, f.k) + 16384) >> 15);
        if (f.p.static_mode == 0 && i > 0 && y0 > 32767 - static_cast<int64_t>(pivot))
            out[i] = std::max<int64_t>(static_cast<int16_t>(o), static_cast<int16_t>(out[i - 1]));
        else
            out[i] = Asr(static_cast<int64_t>(f.p.tone_blend) * y0 +
                             o * (32768 - static_cast<int64_t>(f.p.tone_blend)) + 16384,
                         15);
        f.gain[i] = std::min<int64_t>((out[i] * 64 + x / 2) / static_cast<int64_t>(x), 32767);
    }
    uint32_t d = 0;
    for (uint32_t i = 1; i <= 15; ++i)
        d = std::max<uint32_t>(d, static_cast<uint32_t>(std::llabs(f.gain[i + 1] - f.gain[i]) >> std::min(i, 7u)));
    const uint32_t headroom = tme_headroom_bits(static_cast<uint16_t>(std::min<uint32_t>(d, 65535)));
    f.s = std::max<uint32_t>(headroom, 4);
    std::memset(curve, 0, sizeof(*curve));
    for (uint32_t i = 0; i <= 16; ++i)
    {
        const int64_t next = i < 16 ? f.gain[i + 1] : 0;
        f.slope[i] = i < 16 ? Clamp(Asr((next - f.gain[i]) * (1ll << f.s), std::min(i, 7u)), -32768, 32767) : 0;
        curve->y[i] = static_cast<uint16_t>(Clamp(f.gain[i], 0, 65535));
        curve->slope[i] = static_cast<int16_t>(f.slope[i]);
        curve->x[i] = static_cast<uint16_t>(std::min<uint32_t>(1u << i, 32767));
    }
    curve->end = 0;
    curve->last_segment = 15;
    curve->shift = static_cast<uint16_t>(f.s);
    curve->format = 6;
}

void RecomputeSlope(tme_curve *curve, uint32_t j, uint32_t s)
{
    const int64_t next = j + 1 < 32 ? curve->y[j + 1] : 0;
    curve->slope[j] =
        static_cast<int16_t>(Clamp(Asr((next - curve->y[j]) * (1ll << s), std::min(j, 7u)), -32768, 32767));
}

// The curve stays flat where the gained input saturates: from the first knot past 32767 * 32 / G.
void FlattenAboveSaturation(const Frame &f, tme_curve *curve)
{
    const uint32_t g = std::max<uint32_t>(f.g, 1);
    uint32_t limit = 1048544 / g;
    for (uint32_t i = 0; i <= 16; ++i)
        if (curve->x[i] > limit)
        {
            limit = std::min<uint32_t>(1u << i, 32767);
            break;
        }
    const uint16_t flat = static_cast<uint16_t>(std::min<uint32_t>(2 * f.g, 32767));
    int32_t first = -1;
    for (uint32_t i = 0; i <= 16; ++i)
        if (curve->x[i] > limit)
        {
            if (first < 0)
                first = static_cast<int32_t>(i);
            curve->y[i] = flat;
            curve->slope[i] = 0;
        }
    if (first < 0)
        RecomputeSlope(curve, 16, f.s);
    else
        RecomputeSlope(curve, static_cast<uint32_t>(std::max(first - 1, 0)), f.s);
}

// The divisor of the gain map at image value x: the curve's gain there times x (Q6), within 1..32767.
uint32_t GainDivisor(const Frame &f, uint32_t x)
{
    const uint32_t i = tme_floor_log2(x);
    const uint32_t extra = i > 7 ? i - 7 : 0;
    const int64_t round = (f.s > 0 ? (1ll << (f.s - 1)) : 0) << extra;
    int64_t yg = f.gain[i] + Asr((static_cast<int64_t>(x) - (1ll << i)) * f.slope[i] - round, extra + f.s);
    yg = std::min<int64_t>(yg, 32767);
    const int64_t v = Asr(yg * std::max<int64_t>(x, 1) + 32, 6);
    return static_cast<uint32_t>(v >= 32767 ? 32767 : (v < 2 ? 1 : v));
}

uint16_t GainWord(uint64_t q)
{
    return static_cast<uint16_t>(std::min<uint64_t>((q + 256) >> 9, 32767));
}

// The gain word of every sample, a chunk of samples at a time so that each step runs lane by lane: the contrast
// curve of (tone, base) divided by the divisor of the image value, as ContrastCurve and FloorDiv work it. Every
// product and sum there stays below 2^35 and so is exact in double; each shift becomes an exact product by a power
// of two and a truncation in 32-bit words, which is the shift's floor where the value is not negative and where it
// may be (the curve's s below 0, the power term's inner value below 0) the clamp or maximum that follows takes both
// to the same value. The curve value r is below 2^33 and the divisor below 2^15, so the truncated double quotient is
// the floor (a fraction of at least 2^-15 outlasts the rounding); quotients from 2^25 up all give the top word.
void GainWordsInDoubles(const ContrastCurve &curve, const uint16_t *divisor, const uint16_t *base, uint16_t *tone,
                        size_t n)
{
    constexpr uint32_t kChunk = 256;
    const double c = static_cast<double>(curve.c);
    const double offset = static_cast<double>(2 * curve.pivot - 32767);
    const double lo = static_cast<double>(curve.lo), hi = static_cast<double>(curve.hi);
    const double k = static_cast<double>(curve.k); // at most 2^29
    auto power = [](double v, double t) {
        const int32_t inner = static_cast<int32_t>((v * 32768.0 + 16384.0 + (32767.0 - v) * t) * (1.0 / 32768.0));
        return static_cast<double>(std::max(inner, 0)) * v;
    };
    for (size_t i0 = 0; i0 < n; i0 += kChunk)
    {
        const uint32_t len = static_cast<uint32_t>(std::min<size_t>(kChunk, n - i0));
        double t[kChunk];
        double v[kChunk];
        const uint16_t *x_in = tone + i0;
        const uint16_t *__restrict m_in = base + i0;
        for (uint32_t j = 0; j < len; ++j)
        {
            const double x = x_in[j];
            const double m = m_in[j];
            const double a = (32767.0 - m) * c + (offset + x) * (32768.0 - c) + 16384.0;
            double s = static_cast<double>(static_cast<int32_t>(a * (1.0 / 32768.0)));
            s = s < lo ? lo : s;
            s = s > hi ? hi : s;
            t[j] = static_cast<double>(static_cast<int32_t>((k * s + 8192.0) * (1.0 / 16384.0)) & 0xFFFF);
            v[j] = x;
        }
        // Applied again, a value at its fixed point stays there: the chunk stops once none of its values moves.
        for (uint32_t it = 1; it < curve.iterations; ++it)
        {
            int32_t moved = 0;
            for (uint32_t j = 0; j < len; ++j)
            {
                const int32_t next = std::min(static_cast<int32_t>((power(v[j], t[j]) + 16384.0) * (1.0 / 32768.0)),
                                              static_cast<int32_t>(65535));
                const double nv = static_cast<double>(next);
                moved |= static_cast<int32_t>(nv != v[j]);
                v[j] = nv;
            }
            if (moved == 0)
                break;
        }
        double d[kChunk];
        for (uint32_t j = 0; j < len; ++j)
            d[j] = static_cast<double>(divisor[i0 + j]);
        uint16_t *out = tone + i0;
        for (uint32_t j = 0; j < len; ++j)
        {
            double q = power(v[j], t[j]) / d[j];
            q = q < 33554432.0 ? q : 33554432.0;
            const int32_t word = (static_cast<int32_t>(q) + 256) >> 9;
            out[j] = static_cast<uint16_t>(std::min(word, 32767));
        }
    }
}

// The gain words of the samples [0, n - n % N) of a curve applied once (iterations 0 or 1), N at a time in
// 32-bit words, each as the double form above gives it. With v = x:
// - floor(a / 2^15) = x + offset + floor((c D + 2^14) / 2^15), D = 32767 - m - offset - x (|D| < 2^18), c split in
//   bytes: (c_hi D + ((c_lo D + 2^14) >> 8)) >> 7. A negative quotient, which the double form truncates towards 0,
//   is held to the low bound either way (that bound is not negative).
// - t = floor((k s + 2^13) / 2^14) mod 2^16 with k = k_hi 2^14 + k_lo: k_hi s + ((k_lo s + 2^13) >> 14), whose low
//   16 bits the 32-bit words keep.
// - the power term's inner value x + (((32767 - x) t + 2^14) >> 15) (the product within 2^31), not below 0: P.
// - the word min(floor((P x + 256 d) / (512 d)), 32767), the floor of floor(P x / d) / 512 after the half is added,
//   with the cap at 2^25 giving the top word as any quotient above 2^24 does. Its float form is within 0.01 of the
//   quotient below 2^16 (three roundings of 2^-24 each), so its truncation is the floor or one off it; the
//   remainder P x + 256 d - q 512 d, exact modulo 2^32 and so in 32-bit words while it lies within 2^31, sets it
//   right. Quotients from 40,000 up are held there: they all give the top word. quotient(a, b, &q) gives a / b in
//   float or within 2^-20 of its size (which below 2^16 keeps it within 0.07 of the exact quotient).
template <int N, class Quotient>
size_t GainWordLanes(const ContrastCurve &curve, const uint16_t *__restrict divisor, const uint16_t *__restrict base,
                     uint16_t *__restrict tone, size_t n, const Quotient &quotient)
{
    if (curve.iterations > 1 || curve.c < 0 || curve.c > 65535 || curve.k > (1u << 29) || curve.lo < 0 ||
        curve.hi > 65535 || curve.pivot < 0 || curve.pivot > 65535)
        return 0;
    const size_t whole = n - n % N;
    typedef typename LanesOf<N>::I LanesI;
    typedef typename LanesOf<N>::F LanesF;
    // Unsigned lanes where a sum may pass 2^31: they wrap, and the low bits are what is wanted.
    typedef typename LanesOf<N>::W LanesW;
    const LanesI c_hi = LanesI{} + (static_cast<int32_t>(curve.c >> 8)),
                 c_lo = LanesI{} + (static_cast<int32_t>(curve.c & 255));
    const int32_t offset = static_cast<int32_t>(2 * curve.pivot - 32767);
    const LanesI v_offset = LanesI{} + (offset), d_base = LanesI{} + (32767 - offset);
    const LanesI lo = LanesI{} + (static_cast<int32_t>(curve.lo)), hi = LanesI{} + (static_cast<int32_t>(curve.hi));
    const LanesI k_hi = LanesI{} + (static_cast<int32_t>(curve.k >> 14)),
                 k_lo = LanesI{} + (static_cast<int32_t>(curve.k & 16383));
    const LanesI half14 = LanesI{} + (16384), half13 = LanesI{} + (8192), low16 = LanesI{} + (0xFFFF),
                 top = LanesI{} + (32767), zero = LanesI{} + (0);
    const LanesI one = LanesI{} + (1);
    const LanesF held = LanesF{} + 32768.0f;
    for (size_t i = 0; i < whole; i += N)
    {
        LanesI x, m;
        LoadU16(tone + i, &x);
        LoadU16(base + i, &m);
        LanesI d;
        LoadU16(divisor + i, &d);
        const LanesI dd = d_base - m - x;
        LanesI s = x + v_offset + ((c_hi * dd + ((c_lo * dd + half14) >> 8)) >> 7);
        s = s < lo ? lo : s;
        s = s > hi ? hi : s;
        const LanesI t = reinterpret_cast<LanesI>(
            (reinterpret_cast<LanesW>(k_hi) * reinterpret_cast<LanesW>(s) +
             ((reinterpret_cast<LanesW>(k_lo) * reinterpret_cast<LanesW>(s) + reinterpret_cast<LanesW>(half13)) >>
              14)) &
            reinterpret_cast<LanesW>(low16));
        LanesI p = x + (((top - x) * t + half14) >> 15);
        p = p < zero ? zero : p;
        const LanesI d256 = d << 8;
        const LanesI d512 = d << 9;
        const LanesF dividend = __builtin_convertvector(p, LanesF) * __builtin_convertvector(x, LanesF) +
                                __builtin_convertvector(d256, LanesF);
        LanesF qf;
        quotient(dividend, __builtin_convertvector(d512, LanesF), &qf);
        qf = qf < held ? qf : held;
        LanesI q = __builtin_convertvector(qf, LanesI);
        // Modulo 2^32.
        const LanesW r_w = reinterpret_cast<LanesW>(p) * reinterpret_cast<LanesW>(x) + reinterpret_cast<LanesW>(d256) -
                           reinterpret_cast<LanesW>(q) * reinterpret_cast<LanesW>(d512);
        const LanesI r = reinterpret_cast<LanesI>(r_w);
        q += (r >= d512) & one;
        q -= (r < zero) & one;
        q = q > top ? top : q;
        StoreU16(tone + i, q);
    }
    return whole;
}

// The quotient forms of the gain words' lanes, by pointer (vectors returned by value would take another calling
// convention in the plain form).
struct Division
{
    template <class F> void operator()(const F &a, const F &b, F *q) const
    {
        *q = a / b;
    }
};

template <int N, class Quotient>
void GainWordsWith(const ContrastCurve &curve, const uint16_t *divisor, const uint16_t *base, uint16_t *tone, size_t n,
                   const Quotient &quotient)
{
    const size_t done = GainWordLanes<N>(curve, divisor, base, tone, n, quotient);
    GainWordsInDoubles(curve, divisor + done, base + done, tone + done, n - done);
}

void GainWordsOfFrame(const ContrastCurve &curve, const uint16_t *divisor, const uint16_t *base, uint16_t *tone,
                      size_t n)
{
    GainWordsWith<8>(curve, divisor, base, tone, n, Division{});
}

#ifdef TME_FRAME_HAVE_WIDE
// a / b from the processor's estimate of 1 / b (within 1.5 2^-12 in 256-bit lanes, 2^-14 in 512-bit ones) refined by
// one Newton step: within 2^-21 of the quotient's size with the products' roundings, for b a whole number from 512
// to below 2^24.
struct ReciprocalDivision
{
    __attribute__((target("avx2"))) void operator()(const Lanes8f &a, const Lanes8f &b, Lanes8f *q) const
    {
        __m256 bv;
        std::memcpy(&bv, &b, sizeof(bv));
        const __m256 estimate = _mm256_rcp_ps(bv);
        Lanes8f r;
        std::memcpy(&r, &estimate, sizeof(r));
        r = r * (2.0f - b * r);
        *q = a * r;
    }

    typedef LanesOf<16>::F Lanes16f;
    __attribute__((target(KA_ULO_WIDEST_TARGET))) void operator()(const Lanes16f &a, const Lanes16f &b,
                                                                  Lanes16f *q) const
    {
        __m512 bv;
        std::memcpy(&bv, &b, sizeof(bv));
        const __m512 estimate = _mm512_maskz_rcp14_ps(static_cast<__mmask16>(0xFFFF), bv);
        Lanes16f r;
        std::memcpy(&r, &estimate, sizeof(r));
        r = r * (2.0f - b * r);
        *q = a * r;
    }
};
#else
using ReciprocalDivision = Division;
#endif

KA_ULO_WIDE_FORM void GainWordsWide(const ContrastCurve &curve, const uint16_t *divisor, const uint16_t *base,
                                    uint16_t *tone, size_t n)
{
    GainWordsWith<8>(curve, divisor, base, tone, n, ReciprocalDivision{});
}

KA_ULO_WIDEST_FORM void GainWordsWidest(const ContrastCurve &curve, const uint16_t *divisor, const uint16_t *base,
                                        uint16_t *tone, size_t n)
{
    GainWordsWith<16>(curve, divisor, base, tone, n, ReciprocalDivision{});
}

// The gain map: the gain word of every sample on the base plane (each sample's divisor worked out alone; a null
// base when the base layer's sweep has written the words already), its refinement when asked for, then the curve
// flattened above saturation.
void tme_apply_gain_map(const Frame &f, const tme_frame_buffers *buffers, const uint16_t *base)
{
    if (base != nullptr)
    {
        const size_t n = static_cast<size_t>(buffers->height) * buffers->width;
        uint16_t *tone = buffers->tone;
        const uint16_t *image = buffers->image;
        const ContrastCurve curve(&f.p, f.k);
        for (size_t p = 0; p < n; ++p)
            tone[p] = GainWord(FloorDiv(curve(tone[p], base[p]), GainDivisor(f, image[p])));
    }
    if (f.p.grid_smooth_mode == 1)
        tme_refine_gain_map(buffers, f.p.grid_smooth_threshold, f.p.grid_smooth_weight);
    FlattenAboveSaturation(f, buffers->curve);
}

// The tone values and the gain words of a frame row by row as the base layer's sweep asks for them: each row's
// tone values through the memo, with the row's divisors from the same reads into a ring of rows, and each row's gain
// words once its base values are final, while its tone values and divisors are near. A row whose divisors have left
// the ring (the base layer has made more rows since) has them read from the memo again.
class GainRows final : public BaseLayerRows
{
  public:
    GainRows(const Frame &f, const tme_frame_buffers *buffers, ToneMemo &met)
        : m_f(f), m_image(buffers->image), m_tone(buffers->tone), m_width(buffers->width), m_met(met),
          m_curve(&f.p, f.k)
    {
        std::fill(m_held, m_held + kRing, UINT32_MAX);
    }

    void Row(uint32_t y) override
    {
        const size_t i = static_cast<size_t>(y) * m_width;
        uint16_t *divisor = Slot(y);
        m_met.count = MemoTones(m_f, m_image + i, m_tone + i, divisor, m_width, m_met.memo, m_met.values, m_met.count);
        m_held[y % kRing] = y;
    }

    void Done(uint32_t y, const uint16_t *base) override
    {
        const size_t i = static_cast<size_t>(y) * m_width;
        uint16_t *divisor = Slot(y);
        if (m_held[y % kRing] != y)
        {
            // Every value of the row is in the memo (its tone values were made through it).
            const uint16_t *image = m_image + i;
            for (uint32_t c = 0; c < m_width; ++c)
                divisor[c] = static_cast<uint16_t>(m_met.memo[image[c]] >> 16);
            m_held[y % kRing] = y;
        }
        tme::GainWords(m_curve, divisor, base, m_tone + i, m_width);
    }

  private:
    static constexpr uint32_t kRing = ToneMemo::kRows;

    uint16_t *Slot(uint32_t y)
    {
        return m_met.rows + static_cast<size_t>(y % kRing) * m_width;
    }

    const Frame &m_f;
    const uint16_t *m_image;
    uint16_t *m_tone;
    uint32_t m_width;
    ToneMemo &m_met;
    const ContrastCurve m_curve;
    uint32_t m_held[kRing]; // the row whose divisors each of the ring's rows holds
};

void NeutralFrame(const tme_frame_buffers *buffers)
{
    const size_t n = static_cast<size_t>(buffers->height) * buffers->width;
    if (buffers->tone != nullptr)
        std::fill(buffers->tone, buffers->tone + n, static_cast<uint16_t>(64));
    if (buffers->curve != nullptr)
    {
        tme_curve *curve = buffers->curve;
        std::memset(curve, 0, sizeof(*curve));
        for (uint32_t i = 0; i <= 16; ++i)
        {
            curve->y[i] = 64;
            curve->x[i] = static_cast<uint16_t>(std::min<uint32_t>(1u << i, 32767));
        }
        curve->last_segment = 15;
        curve->shift = 4;
        curve->format = 6;
    }
    if (buffers->gain_out != nullptr)
        *buffers->gain_out = 1.0f;
    if (buffers->confidence_out != nullptr)
        *buffers->confidence_out = 0.0f;
}
} // namespace

void tme::GainWords(const ContrastCurve &curve, const uint16_t *divisor, const uint16_t *base, uint16_t *tone, size_t n,
                    bool lanes)
{
    if (!lanes)
        GainWordsInDoubles(curve, divisor, base, tone, n);
    else
        InLanes(GainWordsOfFrame, GainWordsWide, GainWordsWidest, curve, divisor, base, tone, n);
}

uint64_t tme_contrast_curve(const tme_frame_params *p, int64_t x, int64_t m, uint64_t k)
{
    return ContrastCurve(p, k)(x, m);
}

namespace
{
// The weight of the previous percentile: the still weight for no change of the logarithmic mean, moving towards
// the motion weight as the change grows; the previous mean takes this frame's.
uint32_t tme_temporal_weight(const tme_frame_params &p, uint32_t m, uint16_t *prev_mean)
{
    const int64_t prev = p.warmup != 0 ? *prev_mean : m;
    // q above 32768 (a sensitivity above 1.0 and a large change) would leave u's range.
    const int64_t q = std::min<int64_t>(
        static_cast<uint16_t>((std::llabs(static_cast<int64_t>(m) - prev) * p.motion_sensitivity + 1024) >> 11), 32768);
    const int64_t u = 32768 - q;
    const int64_t wt =
        std::min<int64_t>(((32768 - u) * p.pct_smoothing_motion + u * p.pct_smoothing_still + 16384) >> 15, 32767);
    *prev_mean = static_cast<uint16_t>(m);
    return static_cast<uint32_t>(wt);
}

// The gain (Q5, at least 1.0) that brings the smoothed percentile to its target and the smoothed mean to its
// own, whichever is smaller.
uint32_t tme_exposure_gain(const tme_frame_params &p, uint32_t m_s, uint32_t p_s)
{
    return static_cast<uint32_t>(std::max<uint64_t>(
        std::min(std::min<uint64_t>((static_cast<uint64_t>(p.target_high) << 5) / std::max<uint32_t>(p_s, 1), 65535),
                 std::min<uint64_t>((static_cast<uint64_t>(p.target_mean) << 5) / std::max<uint32_t>(m_s, 1), 65535)),
        32));
}

void RunFrame(const tme_frame_params *params, const tme_frame_buffers *buffers)
{
    if (params == nullptr || buffers == nullptr)
        return;
    if (buffers->image == nullptr || buffers->tone == nullptr || buffers->curve == nullptr ||
        buffers->prev_mean == nullptr || buffers->mean_state == nullptr || buffers->pct_state == nullptr ||
        buffers->height < 2 || buffers->width < 2)
    {
        // Statistics and the [1 2 1] filters need at least two values a line: a neutral frame.
        NeutralFrame(buffers);
        return;
    }
    Frame f{};
    f.p = *params;
    tme_frame_params &p = f.p;
    const uint32_t h = buffers->height;
    const uint32_t w = buffers->width;
    const uint32_t n_pixels = h * w;

    // 1. Statistics.
    // The counting selection reads the image where it lies: no copy into the tone plane first.
    uint16_t log_mean = 0, pct = 0;
    FrameStatistics(buffers->image, static_cast<uint16_t>(h), static_cast<uint16_t>(w), p.percentile, &log_mean, &pct);
    const uint32_t m = log_mean;

    // 2. Temporal smoothing and the exposure gain.
    const uint32_t m_s = tme_blend_q15(m, *buffers->mean_state, p.mean_smoothing, p.warmup);
    const uint32_t wt = tme_temporal_weight(p, m, buffers->prev_mean);
    const uint32_t p_s = tme_blend_q15(pct, *buffers->pct_state, wt, p.warmup);
    *buffers->mean_state = static_cast<uint16_t>(m_s);
    *buffers->pct_state = static_cast<uint16_t>(p_s);
    const uint32_t g_stat = tme_exposure_gain(p, m_s, p_s);

    // 3. Confidence.
    float c;
    uint32_t g_used;
    if (p.manual_exposure == 1)
    {
        c = 1.0f;
        g_used = 32;
    }
    else
    {
        const uint32_t lit = static_cast<uint32_t>((static_cast<uint64_t>(m_s) * g_stat + 16) >> 5);
        const float r = static_cast<float>(p.exposure_ref) / static_cast<float>(std::max<uint32_t>(lit, 1));
        const float stops = std::log2(r);
        if (p.confidence_hi == p.confidence_lo)
            c = stops >= p.confidence_hi ? 1.0f : 0.0f;
        else
            c = (stops - p.confidence_lo) / (p.confidence_hi - p.confidence_lo);
        c = c == c ? std::min(std::max(c, 0.0f), 1.0f) : 0.0f;
        g_used = std::min<uint32_t>(g_stat, static_cast<uint32_t>(p.max_gain) << 5);
    }

    // 4. Gain word and target mean.
    if (p.fixed_gain_mode == 1)
        f.g = TruncU32(((1.0f - c) * 15.0f + 1.0f) * 32.0f * p.base_gain, 65535);
    else
        f.g = TruncU32(static_cast<float>(g_used) * p.ev_gain, 65535);
    uint32_t m_t = static_cast<uint32_t>((static_cast<uint64_t>(g_used) * m_s + 16) >> 5);

    // 5. Confidence-driven adaptation.
    if (p.static_mode == 0)
    {
        const int64_t v = TruncSat(std::max(10.0f * c - 9.0f, 0.0f) * 32768.0f, 0, 32768);
        p.contrast_min = static_cast<uint16_t>(((32768 - v) * p.contrast_pivot + v * p.contrast_min + 16384) >> 15);
        f.beta = TruncU32(std::sqrt(std::min(c / 0.7f, 1.0f)) * 16384.0f, 16384);
    }
    else
    {
        f.beta = TruncU32(c * 16384.0f, 16384);
    }
    if (buffers->confidence_out != nullptr)
        *buffers->confidence_out = c;

    // 6. Strength.
    uint32_t iterations = p.contrast_iterations;
    if (p.strength_pct > 100)
    {
        iterations =
            TruncU32((p.strength_pct - 100) * static_cast<float>(iterations) * p.strength_up + iterations, 65535);
    }
    else if (p.strength_pct < 100)
    {
        const float reduced = static_cast<float>(iterations) - iterations * (100 - p.strength_pct) * p.strength_down;
        iterations = TruncU32(std::max(reduced, 1.0f), 65535);
        f.g = TruncU32(p.gain_strength * static_cast<float>(f.g) * (100 - p.strength_pct) / 100.0f * c + f.g, 65535);
    }

    // 7. Gamma. With manual exposure the power step, when asked for, is the identity.
    f.alpha = 32768;
    f.b = 0;
    if (p.manual_exposure == 0)
    {
        tme_gamma_params(p.gamma_pct, &f.alpha, &f.b);
        m_t = tme_power_q(m_t, f.alpha, f.b);
    }

    // 8. Log curve and tone values.
    tme_log_curve_params(f, m_t);
    // With the memo's tables the tone values are made row by row in the base layer's sweep (step 13).
    ToneMemo met(w);
    if (met.memo == nullptr)
        tme_tone_map_image(f, buffers->image, buffers->tone, n_pixels);

    // 9, 10. The contrast follows the confidence.
    if (p.static_mode == 0)
    {
        c = c * c;
        iterations = TruncU32(static_cast<float>(iterations) * c, 65535);
    }
    p.contrast_iterations = static_cast<uint16_t>(iterations);
    if (p.contrast < 16384)
        p.contrast = static_cast<uint16_t>(16384 - TruncSat((16384 - p.contrast) * c, 0, 16384));
    else
        p.contrast = static_cast<uint16_t>(16384 + TruncSat((p.contrast - 16384) * c, 0, 49151));
    f.k = PivotFactor(p.contrast_pivot);
    f.c = c;

    // 11. Output curve.
    tme_build_output_curve(f, buffers->curve);

    // 12. Reported gain.
    float reported = 1.0f;
    if (p.gain_report_mode == 0)
    {
        int64_t peak = 0;
        for (uint32_t i = 0; i <= 15; ++i)
            peak = std::max(peak, f.gain[i]);
        reported = static_cast<float>(peak) / 64.0f;
    }
    else if (p.gain_report_mode == 1)
    {
        const int64_t t = tme_tone_value(f, m_s);
        reported = static_cast<float>((tme_contrast_curve(&p, t, t, f.k) + 16384) >> 15) /
                   static_cast<float>(std::max<uint32_t>(m_s, 1));
    }
    if (buffers->gain_out != nullptr)
        *buffers->gain_out =
            p.manual_exposure != 0 ? reported / p.base_gain : reported / (p.base_gain * p.gain_report_scale);

    // 13. Base layer and gain map, then the curve is flattened above saturation.
    FrameValues values{f.c_log};
    // The divisor of a gain word depends on the image value alone: with the memo's tables each value met is worked
    // out once a frame.
    bool made;
    if (met.memo == nullptr)
    {
        const uint16_t *base = tme_base_layer(&p, buffers, values, c);
        made = base != nullptr;
        if (made)
            tme_apply_gain_map(f, buffers, base);
    }
    else
    {
        GainRows rows(f, buffers, met);
        made = tme_base_layer(&p, buffers, values, c, &rows) != nullptr;
        if (made)
            tme_apply_gain_map(f, buffers, nullptr);
    }
    if (!made)
    {
        // Without room for the base layer the map is neutral (1.0 in Q6).
        std::fill(buffers->tone, buffers->tone + n_pixels, static_cast<uint16_t>(64));
        FlattenAboveSaturation(f, buffers->curve);
    }
}

KA_ULO_WIDE_FORM void RunFrameWide(const tme_frame_params *params, const tme_frame_buffers *buffers)
{
    RunFrame(params, buffers);
}

KA_ULO_WIDEST_FORM void RunFrameWidest(const tme_frame_params *params, const tme_frame_buffers *buffers)
{
    RunFrame(params, buffers);
}
} // namespace

void tme_run_frame(const tme_frame_params *params, const tme_frame_buffers *buffers)
{
    InLanes(RunFrame, RunFrameWide, RunFrameWidest, params, buffers);
}
