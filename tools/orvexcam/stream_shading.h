// `orvexcam stream --3a shading=off`: the video road's lens-shading kernel switched off in the camera's graph for
// one run, so that the measured preview shows the lens's falloff as the sensor gave it. The installed graph
// descriptor is rewritten with the kernel disabled, and put back as it was when the run ends.
#pragma once

#include <filesystem>
#include <string>

namespace orvexhost
{
class ShadingKernelOff
{
  public:
    // The kernel the switch disables, by its name in the graph descriptor.
    static constexpr const char *kKernel = "video_lsc_hdr";
    explicit ShadingKernelOff(std::filesystem::path descriptor) : m_path(std::move(descriptor))
    {
    }
    ShadingKernelOff(const ShadingKernelOff &) = delete;
    ShadingKernelOff &operator=(const ShadingKernelOff &) = delete;
    ~ShadingKernelOff();
    // Disables the kernel; false, the file untouched and *why set, when the descriptor cannot be read or written or
    // names no enabled kernel of that name.
    bool Apply(std::string *why);

  private:
    std::filesystem::path m_path;
    std::string m_original;
    bool m_applied = false;
};

// The descriptor text with the named kernel's `enabled` attribute set to 0; false when the text has no such kernel
// element or it is not enabled.
bool DisableGraphKernel(const std::string &descriptor, const std::string &kernel, std::string *out);
} // namespace orvexhost
