/*
 * Switches one kernel off in a descriptor file for the lifetime of an object: Apply edits the text
 * in memory and writes it back, and the destructor rewrites the saved bytes if Apply succeeded.
 */
#include "stream_shading.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace orvexhost
{
bool DisableGraphKernel(const std::string &descriptor, const std::string &kernel, std::string *out)
{
    // The closing quote keeps a longer name, such as video_lsc_hdr2, from matching video_lsc_hdr.
    const std::string name = "name=\"" + kernel + "\"";
    for (size_t at = descriptor.find(name); at != std::string::npos; at = descriptor.find(name, at + 1))
    {
        // The element the name belongs to: from its "<kernel" to its closing "/>".
        const size_t open = descriptor.rfind('<', at);
        const size_t close = descriptor.find('>', at);
        // The trailing space rules out longer tag names such as <kernels; the search then goes on
        // to the next hit.
        if (open == std::string::npos || close == std::string::npos ||
            descriptor.compare(open, 8, "<kernel ") != 0)
            continue;
        const size_t enabled = descriptor.find(" enabled=\"1\"", open);
        // A match past close belongs to a later element, which must stay as it is.
        if (enabled == std::string::npos || enabled > close)
            return false;
        *out = descriptor;
        // Both strings are 12 characters, so nothing after them shifts.
        out->replace(enabled, 12, " enabled=\"0\"");
        return true;
    }
    return false;
}

bool ShadingKernelOff::Apply(std::string *why)
{
    std::ifstream in(m_path, std::ios::binary);
    if (!in)
    {
        *why = "cannot read " + m_path.string();
        return false;
    }
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string disabled;
    if (!DisableGraphKernel(text, kKernel, &disabled))
    {
        *why = m_path.string() + " has no enabled kernel " + kKernel;
        return false;
    }
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    if (!out || !(out << disabled) || !out.flush())
    {
        *why = "cannot write " + m_path.string();
        return false;
    }
    // The edit went into disabled, so text still holds the bytes as read.
    m_original = std::move(text);
    m_applied = true;
    return true;
}

ShadingKernelOff::~ShadingKernelOff()
{
    if (!m_applied)
        return;
    std::ofstream out(m_path, std::ios::binary | std::ios::trunc);
    out << m_original;
}
} // namespace orvexhost
