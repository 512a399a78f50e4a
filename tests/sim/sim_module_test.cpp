// The module description: the built-in module's four streams kept at ids 0 to 3, the RGB-IR variant's file read
// into nine streams with the infrared one at 8, and every limit of the text on the limit and one step past it.
#include "sim/module/sim_module.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace
{
// A file that cannot be opened gives an empty string, not an error. Callers have to check for
// that, since the parser accepts empty text as the built-in module.
std::string ReadText(const std::string &path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::string Repeat(const std::string &line, size_t count)
{
    std::string text;
    for (size_t i = 0; i < count; ++i)
        text += line + "\n";
    return text;
}

// One preview stream with count types that differ in frame rate alone, from 1 up. Even 17 is well
// within the rate limit, so the number of types is the one thing that can be refused.
std::string Types(size_t count)
{
    std::string text = "stream preview";
    for (size_t i = 0; i < count; ++i)
        text += " NV12:640x480@" + std::to_string(i + 1);
    return text;
}

TEST(SimModule, TheBuiltInModuleHasTheFourStreamsOfTheCamera)
{
    const sim::ModuleDescription &module = sim::DefaultModule();
    EXPECT_EQ(0, module.cameraKind);
    // Fatal on purpose: the loop below indexes two arrays of four entries by stream position.
    ASSERT_EQ(sim::kModuleOwnStreams, module.streams.size());
    const sim::StreamCategory categories[] = {sim::StreamCategory::Preview, sim::StreamCategory::Record,
                                              sim::StreamCategory::Still, sim::StreamCategory::Raw};
    const size_t typeCounts[] = {8, 3, 3, 4};
    for (size_t i = 0; i < module.streams.size(); ++i)
    {
        EXPECT_EQ(categories[i], module.streams[i].category) << i;
        EXPECT_EQ(typeCounts[i], module.streams[i].types.size()) << i;
    }
    EXPECT_EQ(sim::FrameRoad::Still, module.streams[2].road);
    EXPECT_EQ(sim::FrameRoad::Video, module.streams[0].road);
    // -1 stands for no infrared stream; otherwise the value is a position in streams.
    EXPECT_EQ(-1, module.InfraredStream());
    // An empty description is the module itself.
    sim::ModuleDescription read;
    // The error argument may be null when the caller does not want the message.
    ASSERT_TRUE(sim::ParseModuleDescription("", &read, nullptr));
    EXPECT_EQ(module.streams.size(), read.streams.size());
}

TEST(SimModule, TheRgbIrVariantOffersTheInfraredStreamAtPositionEight)
{
    // The path is built from the source directory, so the test does not depend on the directory it
    // is run from.
    const std::string text = ReadText(std::string(ORVEX_SOURCE_DIR) + "/sim/data/modules/SIMMOD01_rgbir.txt");
    // Without this check an unreadable file would parse as the built-in module, and the failure
    // would show up later as a wrong kind.
    ASSERT_FALSE(text.empty());
    sim::ModuleDescription module;
    std::string error;
    ASSERT_TRUE(sim::ParseModuleDescription(text, &module, &error)) << error;
    EXPECT_EQ(10, module.cameraKind);
    ASSERT_EQ(9u, module.streams.size());
    // Positions 4 to 7 hold further raw streams with as many types as stream 3. They follow the
    // module's own four and put the infrared stream at 8.
    for (size_t i = 4; i < 8; ++i)
    {
        EXPECT_EQ(sim::StreamCategory::Raw, module.streams[i].category) << i;
        EXPECT_EQ(module.streams[3].types.size(), module.streams[i].types.size()) << i;
    }
    EXPECT_EQ(8, module.InfraredStream());
    const sim::ModuleStream &ir = module.streams[8];
    EXPECT_EQ(sim::StreamCategory::Preview, ir.category);
    ASSERT_FALSE(ir.types.empty());
    EXPECT_EQ(sim::StreamFourcc('N', 'V', '1', '2'), ir.types[0].fourcc);
    EXPECT_EQ(1280u, ir.types[0].width);
    EXPECT_EQ(720u, ir.types[0].height);
    EXPECT_EQ(30u, ir.types[0].fps);
}

TEST(SimModule, DescriptionsAreReadOnlyWithinTheirLimits)
{
    // Four streams of the module's own plus twelve make the sixteen a module can have.
    const std::string twelve = Repeat("stream raw like 3", 12), thirteen = Repeat("stream raw like 3", 13);
    struct Case
    {
        const char *what;
        std::string text;
        bool reads;
        const char *error; // part of the message of a text that does not read
    };
    // Where there is a limit, a text on it is paired with one just past it. The one past breaks a
    // single rule where it can: 8194 is even, so its size alone is wrong, while 721 is in range
    // and merely odd. 4294967297 is 2^32 + 1, more than 32 bits hold, and must be refused rather
    // than wrap to a small number. Comment lines count towards the line number in a message, and a
    // carriage return before the newline is accepted.
    const Case cases[] = {
        {"sixteen streams", twelve, true, ""},
        {"seventeen streams", thirteen, false, "line 13: more than 16 streams"},
        {"sixteen types", Types(16), true, ""},
        {"seventeen types", Types(17), false, "more than 16 types"},
        {"the widest and tallest", "stream preview NV12:8192x8192@30", true, ""},
        {"wider than the most", "stream preview NV12:8194x720@30", false, "even, 2 to 8192"},
        {"the narrowest", "stream preview NV12:2x2@30", true, ""},
        {"no width", "stream preview NV12:0x720@30", false, "even, 2 to 8192"},
        {"an odd height", "stream preview NV12:1280x721@30", false, "even"},
        {"the fastest", "stream record NV12:1280x720@240", true, ""},
        {"faster than the most", "stream record NV12:1280x720@241", false, "1 to 240"},
        {"no frame rate", "stream record NV12:1280x720@0", false, "1 to 240"},
        {"a number that runs over", "stream record NV12:4294967297x720@30", false, "even, 2 to 8192"},
        {"the highest kind", "kind 255", true, ""},
        {"a kind past it", "kind 256", false, "0 to 255"},
        {"a second kind", "kind 1\nkind 2", false, "line 2: a second kind"},
        {"a kind with more", "kind 10 11", false, "one number"},
        {"the infrared road on a preview stream", "stream preview infrared YUY2:640x480@30", true, ""},
        {"the infrared road on a record stream", "stream record infrared NV12:640x480@30", false, "only a preview"},
        {"two infrared streams", Repeat("stream preview infrared NV12:640x480@30", 2), false, "a second infrared"},
        {"a raw stream's types are GR10", "stream raw GR10:2048x1152@30", true, ""},
        {"a picture type on a raw stream", "stream raw NV12:2048x1152@30", false, "GR10"},
        {"a raw type on a picture stream", "stream preview GR10:2048x1152@30", false, "NV12 or YUY2"},
        {"like the last stream there is", "stream raw like 3", true, ""},
        {"like a stream still to come", "stream raw like 4", false, "earlier stream"},
        {"like a stream of another category", "stream raw like 0", false, "same category"},
        {"like with more after it", "stream raw like 3 3", false, "earlier stream"},
        {"a stream without a type", "stream preview", false, "without a type"},
        {"a road without a type", "stream still still", false, "without a type"},
        {"an unknown category", "stream depth NV12:640x480@30", false, "the category"},
        {"a type without its parts", "stream preview NV12-640x480", false, "FOURCC:WxH@FPS"},
        {"an unknown item", "# the module\nsensor SIMS4K", false, "line 2: unknown item `sensor`"},
        {"comments and blank lines", "# a comment\n\n   \nkind 3 # the kind\r\n", true, ""},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        sim::ModuleDescription module;
        // A marker that is neither the built-in kind, 0, nor a kind used in the texts, so finding
        // it afterwards shows that the parser wrote nothing.
        module.cameraKind = 77;
        std::string error;
        EXPECT_EQ(c.reads, sim::ParseModuleDescription(c.text, &module, &error)) << error;
        // A description adds to the module's own streams and never replaces them: a text with just
        // a kind still gives those four, and one with twelve stream lines gives sixteen.
        if (c.reads)
            EXPECT_GE(module.streams.size(), sim::kModuleOwnStreams);
        else
        {
            // The message need only contain the expected part, so the wording around it can change
            // without touching the table.
            EXPECT_NE(std::string::npos, error.find(c.error)) << error;
            EXPECT_EQ(77, module.cameraKind) << "a text that does not read leaves the description as it was";
            // This holds even when the first lines were good, as in "kind 1" followed by "kind 2"
            // or twelve valid streams before a thirteenth. The parser must therefore hand over its
            // result only after the whole text has been read.
            EXPECT_TRUE(module.streams.empty());
        }
    }
}
} // namespace
