// The photo as a whole run: `orvexcam photo` (scene, thumbnail, EXIF block, media-runtime encode, file) beside a
// small program coding the same scene with libjpeg-turbo alone at the same size and quality, each run as a child
// process several times in turn. The CPU time (user + system) and peak resident set of each come from the kernel's
// accounting of the finished child; the figures are the ratios of the medians, the minimums printed beside them.
// A run that fails (a non-zero exit, a file that does not decode to the photo's size, quantisation tables that
// differ, decoded pictures that differ) fails the program with no figure.
#include "bench/bench_report.h"
#include "bench/child_process.h"

#include <turbojpeg.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace
{
constexpr int kWidth = 4096, kHeight = 3072, kQuality = 98;
constexpr int kRuns = 5;
// Both code the same pixels at the same quality: their decoded luma may differ by the rounding of two coders, not
// by a picture.
constexpr double kMaxMeanLumaDifference = 1.0;

// The decoded luma of a JPEG file of the photo's size; empty when it cannot be read or decoded, or has another size.
std::vector<unsigned char> DecodedLuma(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> luma;
    tjhandle tj = tjInitDecompress();
    int width = 0, height = 0, subsampling = 0, colourspace = 0;
    if (tj != nullptr && !jpeg.empty() &&
        tjDecompressHeader3(tj, jpeg.data(), jpeg.size(), &width, &height, &subsampling, &colourspace) == 0 &&
        width == kWidth && height == kHeight && subsampling == TJSAMP_420)
    {
        std::vector<unsigned char> u(size_t(kWidth / 2) * (kHeight / 2)), v(u.size());
        luma.resize(size_t(kWidth) * kHeight);
        unsigned char *planes[3] = {luma.data(), u.data(), v.data()};
        int strides[3] = {kWidth, kWidth / 2, kWidth / 2};
        if (tjDecompressToYUVPlanes(tj, jpeg.data(), jpeg.size(), planes, kWidth, strides, kHeight, 0) != 0)
            luma.clear();
    }
    if (tj != nullptr)
        tjDestroy(tj);
    return luma;
}

// The quantisation tables (every DQT segment's payload, in order) of a JPEG file, up to its first scan: the same
// for two files coded at the same quality. Empty when the segments run past the file.
std::vector<unsigned char> QuantisationTables(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<unsigned char> jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<unsigned char> tables;
    size_t at = 2;
    while (jpeg.size() >= 2 && at + 4 <= jpeg.size() && jpeg[at] == 0xFF)
    {
        const unsigned char marker = jpeg[at + 1];
        const size_t length = size_t(jpeg[at + 2]) << 8 | jpeg[at + 3];
        if (length < 2 || at + 2 + length > jpeg.size())
            return {};
        if (marker == 0xDB)
            tables.insert(tables.end(), jpeg.begin() + long(at + 4), jpeg.begin() + long(at + 2 + length));
        if (marker == 0xDA)
            return tables;
        at += 2 + length;
    }
    return {};
}

double MeanDifference(const std::vector<unsigned char> &a, const std::vector<unsigned char> &b)
{
    double sum = 0.0;
    for (size_t i = 0; i < a.size(); ++i)
        sum += std::abs(int(a[i]) - int(b[i]));
    return sum / double(a.size());
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double Min(const std::vector<double> &values)
{
    return *std::min_element(values.begin(), values.end());
}

struct Side
{
    const char *name;
    std::string program;
    std::vector<std::string> arguments;
    std::string out;
    std::vector<double> cpuMs, peakMiB;
};

} // namespace

int main()
{
    orvex_bench::SilenceTracing();
    std::string root;
    if (!orvex_bench::PrepareSystemRoot(ORVEX_BENCH_HOST, &root))
    {
        std::fprintf(stderr, "photo bench: the system root could not be prepared\n");
        orvex_bench::Fail("photo-run-cpu-vs-libjpeg", "any", "the system root could not be prepared");
        orvex_bench::Fail("photo-run-memory-vs-libjpeg", "any", "the system root could not be prepared");
        return orvex_bench::PrintFigures();
    }
    const std::string size[] = {"width=" + std::to_string(kWidth), "height=" + std::to_string(kHeight),
                                "quality=" + std::to_string(kQuality)};
    Side sides[2] = {{"orvexcam photo", ORVEX_BENCH_HOST, {"photo"}, root + "/photo.jpg", {}, {}},
                     {"libjpeg-turbo", ORVEX_BENCH_BASELINE, {}, root + "/libjpeg.jpg", {}, {}}};
    for (Side &s : sides)
    {
        s.arguments.insert(s.arguments.end(), std::begin(size), std::end(size));
        s.arguments.push_back("out=" + s.out);
    }
    std::string failure;
    double lumaDifference = -1.0;
    for (int run = 0; run < kRuns && failure.empty(); ++run)
        for (Side &s : sides)
        {
            std::error_code ec;
            std::filesystem::remove(s.out, ec);
            orvex_bench::ChildUsage usage;
            if (!orvex_bench::RunChild(s.program, s.arguments, &usage))
            {
                failure = std::string(s.name) + " failed";
                break;
            }
            s.cpuMs.push_back(usage.cpuSeconds * 1e3);
            s.peakMiB.push_back(double(usage.peakKib) / 1024.0);
        }
    if (failure.empty())
    {
        const std::vector<unsigned char> photo = DecodedLuma(sides[0].out), baseline = DecodedLuma(sides[1].out);
        if (photo.empty())
            failure = "the photo does not decode to its size";
        else if (baseline.empty())
            failure = "the baseline's JPEG does not decode to its size";
        else if (const std::vector<unsigned char> tables = QuantisationTables(sides[0].out);
                 tables.empty() || tables != QuantisationTables(sides[1].out))
            failure = "the photo and the baseline are not coded at the same quality";
        else if ((lumaDifference = MeanDifference(photo, baseline)) > kMaxMeanLumaDifference)
            failure = "the photo and the baseline decode to different pictures (mean luma difference " +
                      std::to_string(lumaDifference) + ")";
    }
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    if (!failure.empty())
    {
        std::fprintf(stderr, "photo bench: %s\n", failure.c_str());
        orvex_bench::Fail("photo-run-cpu-vs-libjpeg", "any", failure);
        orvex_bench::Fail("photo-run-memory-vs-libjpeg", "any", failure);
        return orvex_bench::PrintFigures();
    }
    std::printf("photo run: %dx%d quality %d, %d runs each, min / median; decoded luma %.3f apart on average\n", kWidth,
                kHeight, kQuality, kRuns, lumaDifference);
    for (const Side &s : sides)
        std::printf("  %-15s CPU %.1f / %.1f ms, peak RSS %.1f / %.1f MiB\n", s.name, Min(s.cpuMs), Median(s.cpuMs),
                    Min(s.peakMiB), Median(s.peakMiB));
    const Side &p = sides[0], &b = sides[1];
    std::printf("  ratio           CPU %.3f / %.3f, peak RSS %.3f / %.3f\n", Min(p.cpuMs) / Min(b.cpuMs),
                Median(p.cpuMs) / Median(b.cpuMs), Min(p.peakMiB) / Min(b.peakMiB),
                Median(p.peakMiB) / Median(b.peakMiB));
    orvex_bench::Report("photo-run-cpu-vs-libjpeg", "any", Median(p.cpuMs) / Median(b.cpuMs), 1.15);
    orvex_bench::Report("photo-run-memory-vs-libjpeg", "any", Median(p.peakMiB) / Median(b.peakMiB), 1.5);
    return orvex_bench::PrintFigures();
}
