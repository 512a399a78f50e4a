// The simulated camera's module description reader on texts of any bytes. Never a read outside the text, never a
// crash; a description it takes keeps the module's own four streams first, has at most 16 streams of 1 to 16 types
// each within the type limits, at most one infrared stream and that one a preview stream; one it refuses names the
// line and leaves the description as it was.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_seeds.h"
#include "sim/module/sim_module.h"

namespace
{
std::vector<std::vector<uint8_t>> Seeds()
{
    const char *const texts[] = {
        "kind 10\nstream raw like 3\nstream preview infrared NV12:1280x720@30 YUY2:640x480@60\n",
        "stream record NV12:8192x8192@240\nstream still still NV12:2x2@1\n",
        "kind 256\n",
        "# only a comment\r\n\n",
        "stream raw like 0\nstream preview infrared NV12:1280x720@30\nstream preview infrared NV12:1280x720@30\n",
    };
    std::vector<std::vector<uint8_t>> seeds;
    for (const char *text : texts)
        seeds.emplace_back(text, text + std::string_view(text).size());
    return seeds;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    fuzz_seeds::WriteSeedsIfAsked(Seeds(), "module_");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // The text in memory of exactly its size, so that a read past it is caught.
    const std::vector<char> text(data, data + size);
    sim::ModuleDescription module;
    module.cameraKind = 77;
    std::string error;
    if (!sim::ParseModuleDescription(std::string_view(text.data(), text.size()), &module, &error))
    {
        if (error.rfind("line ", 0) != 0 || module.cameraKind != 77 || !module.streams.empty())
            __builtin_trap();
        return 0;
    }
    const sim::ModuleDescription &own = sim::DefaultModule();
    if (module.streams.size() < sim::kModuleOwnStreams || module.streams.size() > sim::kModuleStreamsMax)
        __builtin_trap();
    int infrared = 0;
    for (size_t i = 0; i < module.streams.size(); ++i)
    {
        const sim::ModuleStream &stream = module.streams[i];
        if (i < sim::kModuleOwnStreams &&
            (stream.category != own.streams[i].category || stream.types.size() != own.streams[i].types.size()))
            __builtin_trap();
        if (stream.types.empty() || stream.types.size() > sim::kModuleTypesMax)
            __builtin_trap();
        for (const sim::StreamType &type : stream.types)
            if (type.width < 2 || type.width > 8192 || type.width % 2 != 0 || type.height < 2 || type.height > 8192 ||
                type.height % 2 != 0 || type.fps < 1 || type.fps > 240)
                __builtin_trap();
        if (stream.road == sim::FrameRoad::Infrared)
        {
            ++infrared;
            if (stream.category != sim::StreamCategory::Preview)
                __builtin_trap();
        }
    }
    if (infrared > 1 || (infrared == 1) != (module.InfraredStream() >= 0))
        __builtin_trap();
    return 0;
}
