/*
 * Turns the text of a module variant into a list of streams. ParseModuleDescription copies the
 * built-in module, cuts the text into lines and strips comments; StreamLine then reads a stream
 * item word by word, using Type for each picture format. A stream's id is its position in the
 * list, so new streams are only appended. Helpers report trouble through a reason string, and the
 * first reason ends the parse with the caller's output unchanged.
 */
#include "sim/module/sim_module.h"

#include <charconv>

namespace sim
{
namespace
{
// The first letter lands in the lowest byte: NV12 becomes 0x3231564E.
constexpr uint32_t kNv12 = StreamFourcc('N', 'V', '1', '2');
constexpr uint32_t kYuy2 = StreamFourcc('Y', 'U', 'Y', '2');
constexpr uint32_t kGr10 = StreamFourcc('G', 'R', '1', '0');
constexpr uint32_t kSideMax = 8192;
constexpr uint32_t kFpsMax = 240;

// The order here gives the ids: preview 0, record 1, still 2, raw 3. Variant files refer to these
// numbers with `like N`, so reordering would change what they mean.
ModuleDescription BuildDefault()
{
    ModuleDescription module;
    module.streams = {
        {StreamCategory::Preview,
         FrameRoad::Video,
         {{kNv12, 1280, 720, 30},
          {kNv12, 1280, 720, 60},
          {kNv12, 1920, 1080, 30},
          {kNv12, 1920, 1080, 60},
          {kYuy2, 1280, 720, 30},
          {kYuy2, 1280, 720, 60},
          {kYuy2, 1920, 1080, 30},
          {kYuy2, 1920, 1080, 60}}},
        {StreamCategory::Record,
         FrameRoad::Video,
         {{kNv12, 1920, 1080, 30}, {kNv12, 1920, 1080, 60}, {kNv12, 3840, 2160, 30}}},
        {StreamCategory::Still,
         FrameRoad::Still,
         {{kNv12, 4096, 3072, 30}, {kNv12, 4096, 2304, 30}, {kNv12, 1920, 1080, 30}}},
        {StreamCategory::Raw,
         FrameRoad::Video,
         {{kGr10, 4096, 3072, 30}, {kGr10, 4096, 2304, 30}, {kGr10, 2048, 1152, 30}, {kGr10, 2048, 1152, 60}}},
    };
    return module;
}

// The next word of `line` (blanks between words), removed from it; empty at the end.
std::string_view NextWord(std::string_view *line)
{
    // A carriage return counts as a blank, so text with CRLF line ends reads the same. Once the
    // line is used up each further call gives an empty word, which callers take as the end of the
    // item.
    size_t start = 0;
    while (start < line->size() && ((*line)[start] == ' ' || (*line)[start] == '\t' || (*line)[start] == '\r'))
        ++start;
    size_t end = start;
    while (end < line->size() && (*line)[end] != ' ' && (*line)[end] != '\t' && (*line)[end] != '\r')
        ++end;
    const std::string_view word = line->substr(start, end - start);
    line->remove_prefix(end);
    return word;
}

// A decimal number of the whole of `text` within [least, most].
bool Number(std::string_view text, uint32_t least, uint32_t most, uint32_t *value)
{
    uint32_t n = 0;
    // from_chars accepts no sign and no leading blank for an unsigned value, and reports empty or
    // overflowing text as an error. Comparing the end pointer refuses trailing characters, as in
    // `60fps`. *value is written only on success.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), n);
    if (ec != std::errc() || end != text.data() + text.size() || n < least || n > most)
        return false;
    *value = n;
    return true;
}

bool Category(std::string_view word, StreamCategory *category)
{
    static const std::pair<std::string_view, StreamCategory> kNames[] = {{"preview", StreamCategory::Preview},
                                                                         {"record", StreamCategory::Record},
                                                                         {"still", StreamCategory::Still},
                                                                         {"raw", StreamCategory::Raw}};
    for (const auto &[name, value] : kNames)
        if (word == name)
        {
            *category = value;
            return true;
        }
    return false;
}

// Leaves *road alone when the word is no road, so StreamLine keeps its default and can read the
// same word as a type or as `like`.
bool Road(std::string_view word, FrameRoad *road)
{
    static const std::pair<std::string_view, FrameRoad> kNames[] = {
        {"video", FrameRoad::Video}, {"still", FrameRoad::Still}, {"infrared", FrameRoad::Infrared}};
    for (const auto &[name, value] : kNames)
        if (word == name)
        {
            *road = value;
            return true;
        }
    return false;
}

// FOURCC:WxH@FPS of a stream of this category.
bool Type(std::string_view word, StreamCategory category, StreamType *type, std::string *why)
{
    // In `NV12:1920x1080@60` the colon is at 4, the x at 9 and the @ at 14, so the width is the 4
    // characters from 5, the height the 4 from 10 and the rate everything from 15.
    const size_t colon = word.find(':'), times = word.find('x'), at = word.find('@');
    if (colon != 4 || times == std::string_view::npos || at == std::string_view::npos || times < colon || at < times)
    {
        *why = "a type is FOURCC:WxH@FPS";
        return false;
    }
    // The colon at index 4 guarantees that these four characters exist.
    const uint32_t fourcc = StreamFourcc(word[0], word[1], word[2], word[3]);
    const bool raw = category == StreamCategory::Raw;
    if (raw ? fourcc != kGr10 : fourcc != kNv12 && fourcc != kYuy2)
    {
        *why = raw ? "a raw stream's types are GR10" : "a picture stream's types are NV12 or YUY2";
        return false;
    }
    // The lower bound of 2 rules out zero, and even sides keep the 2x2 chroma blocks of NV12
    // whole.
    uint32_t width = 0, height = 0, fps = 0;
    if (!Number(word.substr(colon + 1, times - colon - 1), 2, kSideMax, &width) ||
        !Number(word.substr(times + 1, at - times - 1), 2, kSideMax, &height) || width % 2 != 0 || height % 2 != 0)
    {
        *why = "width and height are even, 2 to 8192";
        return false;
    }
    if (!Number(word.substr(at + 1), 1, kFpsMax, &fps))
    {
        *why = "the frame rate is 1 to 240";
        return false;
    }
    *type = {fourcc, width, height, fps};
    return true;
}

// Builds the stream aside and appends it as the last step, so a refused line adds nothing to the
// module. Every refusal sets *why, which the caller relies on.
bool StreamLine(std::string_view rest, ModuleDescription *module, std::string *why)
{
    if (module->streams.size() >= kModuleStreamsMax)
    {
        *why = "more than 16 streams";
        return false;
    }
    ModuleStream stream;
    if (!Category(NextWord(&rest), &stream.category))
    {
        *why = "the category is preview, record, still or raw";
        return false;
    }
    stream.road = stream.category == StreamCategory::Still ? FrameRoad::Still : FrameRoad::Video;
    std::string_view word = NextWord(&rest);
    // Raw is tested first, so a road word after `raw` is not consumed here and fails later as a
    // malformed type.
    if (stream.category != StreamCategory::Raw && Road(word, &stream.road))
        word = NextWord(&rest);
    if (stream.road == FrameRoad::Infrared)
    {
        if (stream.category != StreamCategory::Preview)
        {
            *why = "only a preview stream shows the infrared road";
            return false;
        }
        // The new stream is not in the list yet, so a hit is always an earlier one.
        if (module->InfraredStream() >= 0)
        {
            *why = "a second infrared stream";
            return false;
        }
    }
    if (word == "like")
    {
        uint32_t from = 0;
        // The list starts with the four built-in streams, so the subtraction cannot wrap. With
        // just those four, N may be 0 to 3; the new stream cannot name itself. The range check has
        // to come before N is used as an index.
        if (!Number(NextWord(&rest), 0, static_cast<uint32_t>(module->streams.size()) - 1, &from) ||
            module->streams[from].category != stream.category || !NextWord(&rest).empty())
        {
            *why = "`like N` names one earlier stream of the same category";
            return false;
        }
        // Only the types are copied, not the road: `stream preview infrared like 0` gets the eight
        // built-in preview types on the infrared road.
        stream.types = module->streams[from].types;
    }
    else
    {
        for (; !word.empty(); word = NextWord(&rest))
        {
            // Tested before the word is parsed, so the sixteenth type is accepted and a
            // seventeenth is refused whatever it says.
            if (stream.types.size() >= kModuleTypesMax)
            {
                *why = "more than 16 types";
                return false;
            }
            StreamType type{};
            if (!Type(word, stream.category, &type, why))
                return false;
            stream.types.push_back(type);
        }
        if (stream.types.empty())
        {
            *why = "a stream without a type";
            return false;
        }
    }
    module->streams.push_back(std::move(stream));
    return true;
}
} // namespace

int ModuleDescription::InfraredStream() const
{
    for (size_t i = 0; i < streams.size(); ++i)
        if (streams[i].road == FrameRoad::Infrared)
            return static_cast<int>(i);
    return -1;
}

const ModuleDescription &DefaultModule()
{
    // Built on the first call and shared afterwards; the returned reference stays valid until the
    // process ends.
    static const ModuleDescription kModule = BuildDefault();
    return kModule;
}

bool ParseModuleDescription(std::string_view text, ModuleDescription *out, std::string *error)
{
    // Work goes on in a copy, which reaches *out only after the last line was accepted. Empty text
    // therefore yields the built-in module.
    ModuleDescription module = DefaultModule();
    bool kindSeen = false;
    size_t number = 0;
    while (!text.empty())
    {
        ++number;
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack a line feed. Then end is npos, and end + 1 would wrap to 0 and
        // the loop would never finish, so the whole rest is removed instead.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (const size_t hash = line.find('#'); hash != std::string_view::npos)
            line = line.substr(0, hash);
        const std::string_view key = NextWord(&line);
        std::string why;
        // Blank and comment-only lines are skipped but already counted, so error messages give the
        // line number as an editor shows it.
        if (key.empty())
            continue;
        if (key == "kind")
        {
            uint32_t kind = 0;
            if (kindSeen)
                why = "a second kind";
            else if (!Number(NextWord(&line), 0, 255, &kind) || !NextWord(&line).empty())
                why = "the kind is one number, 0 to 255";
            module.cameraKind = static_cast<uint8_t>(kind);
            kindSeen = true;
        }
        else if (key == "stream")
            StreamLine(line, &module, &why);
        else
            why = "unknown item `" + std::string(key.substr(0, 32)) + "`";
        // The one failure test for all items: StreamLine's result is not looked at, because a
        // refusal always leaves a reason here.
        if (!why.empty())
        {
            if (error != nullptr)
                *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    *out = std::move(module);
    return true;
}
} // namespace sim
