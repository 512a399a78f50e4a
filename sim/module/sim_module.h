// The simulated camera module's description: the camera kind its module record reports and the streams its driver
// offers. The module of SIMCAMERA.md (kind 0, four streams: preview, record, still, raw) is built in; a variant is
// described by a text file in sim/data/modules that keeps those four streams and adds its own after them, so stream
// ids 0 to 3 mean the same on every module.
//
// The text, one item a line ('#' starts a comment):
//   kind K                      the camera kind of the module record (0 to 255; once)
//   stream CATEGORY [ROAD] TYPE... | like N
//       CATEGORY preview, record, still or raw (a raw-capture stream of the input system);
//       ROAD of a picture stream: video, still or infrared (the default: still for a still stream, else video);
//       the infrared road only for a preview stream, and on one stream of the module at most;
//       TYPE FOURCC:WxH@FPS (NV12 or YUY2 for pictures, GR10 for raw; W and H even, 2 to 8192; FPS 1 to 240),
//       at most kModuleTypesMax of them; `like N` takes the types of the earlier stream N of the same category.
// At most kModuleStreamsMax streams in all.
#pragma once

#include "sim/psys/sim_frame_exchange.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace sim
{
enum class StreamCategory : uint8_t
{
    Preview,
    Record,
    Still,
    Raw,
};

struct StreamType
{
    uint32_t fourcc;
    uint32_t width, height, fps;
};

struct ModuleStream
{
    StreamCategory category = StreamCategory::Preview;
    // The road whose pictures the stream shows (a raw stream shows the sensor's frame; its road is unused).
    FrameRoad road = FrameRoad::Video;
    std::vector<StreamType> types;
};

struct ModuleDescription
{
    uint8_t cameraKind = 0;
    std::vector<ModuleStream> streams;
    // The stream that shows the infrared road; -1 without one.
    int InfraredStream() const;
};

inline constexpr size_t kModuleStreamsMax = 16;
inline constexpr size_t kModuleTypesMax = 16;
// The built-in module's streams, which every variant keeps at these ids.
inline constexpr size_t kModuleOwnStreams = 4;

constexpr uint32_t StreamFourcc(char a, char b, char c, char d)
{
    return static_cast<uint32_t>(static_cast<uint8_t>(a)) | (static_cast<uint32_t>(static_cast<uint8_t>(b)) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(c)) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(d)) << 24);
}

// The module of SIMCAMERA.md.
const ModuleDescription &DefaultModule();

// The built-in module with the variant `text` describes; false with *error naming the line and what is wrong, and
// *out untouched.
bool ParseModuleDescription(std::string_view text, ModuleDescription *out, std::string *error);
} // namespace sim
