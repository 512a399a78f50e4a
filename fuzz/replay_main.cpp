// Replays a fuzz target's saved inputs: every file of the folders (or files) named on the command line is fed
// to LLVMFuzzerTestOneInput once, so the corpus and every input that ever failed run as a regression test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int *argc, char ***argv);

namespace fs = std::filesystem;

static bool Replay(const fs::path &file)
{
    std::ifstream in(file, std::ios::binary);
    if (!in)
    {
        fprintf(stderr, "cannot read %s\n", file.c_str());
        return false;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A copy of exactly the file's size, so a read one past the end is caught.
    std::vector<uint8_t> exact(bytes);
    LLVMFuzzerTestOneInput(exact.empty() ? nullptr : exact.data(), exact.size());
    return true;
}

int main(int argc, char **argv)
{
    if (LLVMFuzzerInitialize)
        LLVMFuzzerInitialize(&argc, &argv);
    size_t count = 0;
    bool ok = true;
    for (int i = 1; i < argc; ++i)
    {
        const fs::path root(argv[i]);
        std::error_code ec;
        if (fs::is_regular_file(root, ec))
        {
            ok &= Replay(root);
            ++count;
            continue;
        }
        if (!fs::is_directory(root, ec))
            continue; // a target without regressions yet has no such folder
        std::vector<fs::path> files;
        for (const auto &entry : fs::recursive_directory_iterator(root, ec))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto &file : files)
        {
            ok &= Replay(file);
            ++count;
        }
    }
    printf("replayed %zu inputs\n", count);
    if (count == 0)
    {
        fprintf(stderr, "no input to replay\n");
        return 1;
    }
    return ok ? 0 : 1;
}
