// The .reg loader over any bytes: a clear status, never a crash. What it loaded is saved, and the saved text
// loads again, without a message, into a tree that saves to the same text: the saver writes nothing its own
// loader reads differently.
#include <platform/registry.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// HKEY_CLASSES_ROOT is a view of HKEY_LOCAL_MACHINE\Software\Classes, saved with the machine root.
const char *const kRoots[] = {"HKEY_LOCAL_MACHINE", "HKEY_CURRENT_USER"};

std::vector<std::string> SaveAll()
{
    std::vector<std::string> texts;
    for (const char *root : kRoots)
    {
        std::string text;
        if (OrvexRegSaveText(root, &text) != ERROR_SUCCESS)
            text.clear();
        texts.push_back(text);
    }
    return texts;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    OrvexRegSetAutoLoad(false);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    std::string message;
    OrvexRegLoadText(text, "<fuzz>", &message);
    const std::vector<std::string> saved = SaveAll();
    OrvexRegReset();

    for (const std::string &part : saved)
    {
        if (part.empty())
            continue;
        std::string again;
        if (OrvexRegLoadText(part, "<saved>", &again) != ERROR_SUCCESS)
        {
            fprintf(stderr, "saved text does not load again: %s\n%s\n", again.c_str(), part.c_str());
            abort();
        }
    }
    if (SaveAll() != saved)
    {
        fprintf(stderr, "saved text reloads into another tree\n");
        abort();
    }
    OrvexRegReset();
    return 0;
}
