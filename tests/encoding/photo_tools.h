// Test images and the outside readers of photos (djpeg, exiftool, exiv2).
#pragma once

#include <platform/types.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace phototest
{

// An NV12 image with smooth gradients and some edges, rows of pitch bytes, chroma right after the luma rows.
inline std::vector<BYTE> MakeNv12(UINT32 w, UINT32 h, UINT32 pitch)
{
    // Rounded up, so an odd height still has chroma for its last luma row.
    const UINT32 chromaRows = (h + 1) / 2;
    // The vector starts zeroed, so luma padding past w stays 0.
    std::vector<BYTE> img(size_t(pitch) * (h + chromaRows));
    // The sum peaks at 40 + 149 + 30 = 219, so the cast to a byte never wraps. The last term flips
    // every 64 pixels both ways, which makes the edges.
    for (UINT32 y = 0; y < h; ++y)
        for (UINT32 x = 0; x < w; ++x)
            img[size_t(y) * pitch + x] = static_cast<BYTE>(40 + (x * 150) / (w ? w : 1) + ((x / 64 + y / 64) % 2) * 30);
    // x steps over whole pairs, and x + 1 < pitch keeps the second byte inside the row. With w = 5
    // and pitch 6 it takes 0, 2 and 4, three pairs for five pixels.
    for (UINT32 y = 0; y < chromaRows; ++y)
        for (UINT32 x = 0; x + 1 < pitch && x < w + 1; x += 2)
        {
            img[size_t(h + y) * pitch + x] = static_cast<BYTE>(100 + (y * 50) / chromaRows);
            img[size_t(h + y) * pitch + x + 1] = static_cast<BYTE>(150 - (x * 40) / (w + 1));
        }
    return img;
}

inline bool HaveTool(const char *name)
{
    // "command -v" is built into the shell that std::system starts; it exits with 0 only when the
    // name resolves.
    std::string cmd = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(cmd.c_str()) == 0;
}

// The tool's standard output (and error when asked); the exit status in *status.
inline std::string Run(const std::string &cmd, int *status = nullptr)
{
    std::string out;
    // Only standard output is piped; a caller that wants the error text adds 2>&1 to the command.
    // If popen fails, *status keeps the value the caller gave it.
    FILE *p = popen(cmd.c_str(), "r");
    if (p == nullptr)
        return out;
    char buf[4096];
    size_t n;
    // Reads to the end before pclose, so the tool can't be cut off while it still writes.
    while ((n = fread(buf, 1, sizeof(buf), p)) > 0)
        out.append(buf, n);
    // This is a wait status, not the bare exit code: 0 still means success, but an exit code of 1
    // reads as 256 on Linux.
    int rc = pclose(p);
    if (status != nullptr)
        *status = rc;
    return out;
}

class TempDir
{
  public:
    TempDir()
    {
        // The process id keeps test processes running at once apart. current_test_info() is null
        // outside a running test, so construct this only inside one. Two objects in the same test
        // share one directory, and the first destroyed removes it for both.
        m_path =
            std::filesystem::temp_directory_path() / ("orvex_photo_" + std::to_string(getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_path);
    }
    ~TempDir()
    {
        // The error_code overload reports a failed removal without throwing out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_path, ec);
    }
    std::string File(const std::string &name, const BYTE *data, size_t size) const
    {
        std::string path = (m_path / name).string();
        // The temporary stream closes at the end of this statement, so the bytes are flushed
        // before a tool opens the path.
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
        return path;
    }
    // Only builds the path; nothing is created there.
    std::string Path(const std::string &name) const
    {
        return (m_path / name).string();
    }

  private:
    std::filesystem::path m_path;
};

// Decodes a JPEG's luma with djpeg; false when djpeg refuses it.
inline bool DecodeLuma(const std::string &jpeg, UINT32 *w, UINT32 *h, std::vector<BYTE> *luma)
{
    const std::string pgm = jpeg + ".pgm";
    int status = 0;
    Run("djpeg -grayscale -outfile '" + pgm + "' '" + jpeg + "' 2>&1", &status);
    if (status != 0)
        return false;
    std::ifstream in(pgm, std::ios::binary);
    std::string magic;
    int maxval = 0;
    in >> magic >> *w >> *h >> maxval;
    // Exactly one whitespace byte separates the header from the pixels, and >> leaves it unread.
    // Without this get the whole image would shift by one byte.
    in.get();
    // A maxval of 255 means one byte per sample, which the size below relies on.
    if (magic != "P5" || maxval != 255)
        return false;
    luma->resize(size_t(*w) * *h);
    in.read(reinterpret_cast<char *>(luma->data()), std::streamsize(luma->size()));
    // A file shorter than w * h sets the stream's fail bit, so truncated output returns false.
    return bool(in);
}

// The decoded rows are packed at w bytes while the source rows are pitch bytes apart, so decoded
// must hold at least w * h samples.
inline double LumaPsnr(const std::vector<BYTE> &decoded, const BYTE *source, UINT32 w, UINT32 h, UINT32 pitch)
{
    double se = 0;
    for (UINT32 y = 0; y < h; ++y)
        for (UINT32 x = 0; x < w; ++x)
        {
            const double d = double(decoded[size_t(y) * w + x]) - source[size_t(y) * pitch + x];
            se += d * d;
        }
    const double mse = se / (double(w) * h);
    // Identical images would divide by zero, so they score a fixed 99. An error of 1 in every
    // sample gives an mse of 1 and about 48.1 dB.
    return mse == 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

// Skips the test when a reader is missing on this machine (CI installs them all).
#define ORVEX_REQUIRE_TOOL(name)                                                                                       \
    do                                                                                                                 \
    {                                                                                                                  \
        if (!phototest::HaveTool(name))                                                                                \
            GTEST_SKIP() << name << " is not installed (scripts/install-deps.sh installs it)";                         \
    } while (0)

} // namespace phototest
