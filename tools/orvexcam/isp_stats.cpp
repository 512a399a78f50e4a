// orvexcam isp --stats [tuning=FILE]: renders two frames of the simulated sensor for the module's colour
// filter, has the simulated imaging unit write the second frame's statistics, decodes records 101 to 104 through
// an ISP-control context made from the module's tuning binary, and holds each decoded grid against the values
// the unit wrote. Ends with one verdict per record.
#include "arguments.h"
#include "isp_stats_checks.h"

#include "imath/ka_ulo_color_order.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ispctl/ka_isp_vyr_stats_decode.h"
#include "sim/statsgen/sim_statsgen.h"
#include "ulo/cmc/ka_cmc_records.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace
{
// With the 32 x 24 grid below, each statistics cell covers 20 x 20 pixels.
constexpr uint32_t kFrameW = 640, kFrameH = 480;
constexpr uint32_t kGridW = 32, kGridH = 24;

// The sensor model's layout for the module's colour filter: each position averaged into the plane of its colour
// index, as the unit's statistics are.
bool LayoutFor(const ka_cmc_color_filter_record &filter, sim::SensorLayout *layout)
{
    const ka_ulo_cfa_record cfa = ka_cmc_cfa_view(&filter);
    // One colour index for each position of a 4 x 4 pattern.
    uint32_t ids[16];
    if (ka_ulo_cfa_from_color_order(&cfa, ids) != ka_err_none)
        return false;
    static constexpr sim::PixelKind kKinds[4] = {sim::PixelKind::Green, sim::PixelKind::Red, sim::PixelKind::Blue,
                                                 sim::PixelKind::Green};
    for (uint32_t i = 0; i < 16; ++i)
    {
        // Planes 0 to 7 are accepted: two sets of four. A higher index makes the whole filter
        // unusable, and the command then stops with an error.
        if (ids[i] > 7)
            return false;
        // The full index picks the plane, its remainder by 4 the kind of pixel: index 5 goes to
        // plane 5 and is red, like index 1.
        layout->plane[i] = static_cast<uint8_t>(ids[i]);
        layout->kind[i] = kKinds[ids[i] % 4];
        layout->sensitivity[i] = 1.0;
    }
    return true;
}

bool CheckMotion(ka_isp_vyr_context *context, const ka_binary_data &data, const sim::GeneratedStats &g,
                 double bar_speed)
{
    ka_isp_vyr_motion_vectors *list = nullptr;
    if (ka_isp_vyr_convert_stats_104(context, &data, kFrameW, kFrameH, &list) != ka_err_none)
        return false;
    // Counts the written vectors the decoder should keep: those with more than 100 matches, so one
    // with exactly 100 is left out.
    uint32_t expected = 0;
    for (const auto &region : g.regions)
        for (const sim::StatsVector &v : region)
            expected += v.matches > 100 ? 1 : 0;
    // Half of the half diagonal: sqrt(320 * 320 + 240 * 240) = 400, so scale is 200. Together with
    // the factor 2 below, a difference of 0.01 between the decoded positions becomes 4 pixels.
    const float scale =
        0.5f * std::sqrt(static_cast<float>((kFrameW / 2) * (kFrameW / 2) + (kFrameH / 2) * (kFrameH / 2)));
    uint32_t moving = 0;
    double speed = 0;
    for (uint32_t k = 0; k < list->count; ++k)
    {
        const double dx = (list->entries[k].second_x - list->entries[k].first_x) * scale * 2;
        // Half a pixel separates the bar from the still background. The sign of dx is kept in the
        // sum, so the mean speed has a direction that must agree with bar_speed.
        if (std::abs(dx) > 0.5)
        {
            ++moving;
            speed += dx;
        }
    }
    // Avoids a division by zero; a result with no moving vector fails the check below in any case.
    speed = moving != 0 ? speed / moving : 0;
    printf("104 motion vectors: %u kept of %u written, %u on the moving bar at %.2f pixels a frame\n", list->count,
           expected, moving, speed);
    return list->count == expected && moving > 0 && std::abs(speed - bar_speed) <= 0.5;
}
} // namespace

// Returns 2 for bad arguments, 1 when the setup fails or a record does not match, and 0 when all
// four records pass.
int RunIspStatsCommand(int argc, char **argv)
{
    std::map<std::string, std::string> arguments;
    bool ok = ReadCommandArguments("isp", argc, argv, &arguments);
    // Goes through every argument before giving up, so one run reports all the unknown keys.
    for (const auto &[key, value] : arguments)
        if (key != "tuning")
        {
            fprintf(stderr, "orvexcam isp --stats: unknown argument '%s'\n", key.c_str());
            ok = false;
        }
    if (!ok)
    {
        return 2;
    }
    const std::string path = arguments.count("tuning") != 0 ? arguments["tuning"] : ORVEXCAM_SIM_TUNING;
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Only a view: bytes has to stay unchanged while cmc and the context, both made from it, are
    // in use.
    ka_binary_data tuning{bytes.data(), static_cast<uint32_t>(bytes.size())};
    if (bytes.empty() || !ka_mkn_check_binary(&tuning, ka_ulob_magic))
    {
        fprintf(stderr, "orvexcam isp --stats: %s is not a valid tuning binary\n", path.c_str());
        return 1;
    }
    ka_cmc *cmc = ka_cmc_parser_init(&tuning, nullptr);
    sim::SensorLayout layout{};
    if (cmc == nullptr || cmc->color_filter == nullptr || !LayoutFor(*cmc->color_filter, &layout))
    {
        fprintf(stderr, "orvexcam isp --stats: the module's colour filter cannot be simulated\n");
        ka_cmc_parser_deinit(cmc);
        return 1;
    }
    ka_isp_vyr_context *context = ka_isp_vyr_create(&tuning, cmc, kGridW, kGridH, 2, 0);
    if (context == nullptr)
    {
        ka_cmc_parser_deinit(cmc);
        fprintf(stderr, "orvexcam isp --stats: the ISP-control context cannot be allocated\n");
        return 1;
    }
    sim::SensorSettings settings;
    settings.scene_brightness = 2.0;
    sim::RawFrame before, now;
    // Frames 0 and 1 are one frame apart, so the motion measured between them can be compared
    // directly with bar_speed in pixels a frame.
    sim::RenderRawFrame(layout, settings, kFrameW, kFrameH, 0, &before);
    sim::RenderRawFrame(layout, settings, kFrameW, kFrameH, 1, &now);
    sim::StatsOptions options;
    options.rgbs_width = options.af_width = kGridW;
    options.rgbs_height = options.af_height = kGridH;
    // With a colour pattern the unit's means are 8-bit; the older unit's focus responses 12-bit.
    options.rgbs_bits = context->has_colour_pattern != 0 ? 8 : 16;
    // CheckFilterResponses picks its saturation value by the same zeb_version test, 0xFFFF or
    // 0x0FFF, so the two must change together.
    options.af_bits = context->zeb_version != 0 ? 16 : 12;
    // Record 106 is written too and shows up in the query line, but none of the four checks
    // decodes it.
    options.order = {101, 102, 103, 104, 106};
    sim::GeneratedStats g = sim::GenerateStats(now, &before, options);
    // Points into g.buffer, so g must outlive the checks.
    const ka_binary_data data{g.buffer.data(), static_cast<uint32_t>(g.buffer.size())};
    printf("frame %ux%u, colour order %u, colour pattern %u, zeb_version %d: %zu bytes of statistics\n", kFrameW,
           kFrameH, cmc->color_filter->color_order, context->has_colour_pattern, context->zeb_version, g.buffer.size());
    ka_isp_vyr_stats_presence presence{};
    ka_isp_vyr_query_stats(context, &data, &presence);
    printf("query: 102 %u, 101 %u, 103 %u, 104 %u, 106 %u, 107 %u, 108 %u, 105 %u\n", presence.rgbs,
           presence.filter_response, presence.histograms, presence.motion_vectors, presence.hdr_106, presence.hdr_107,
           presence.hdr_108, presence.pdaf);
    // All four checks run before their results are combined, so a failure in one does not hide the
    // lines and verdicts of the others.
    const bool af = CheckFilterResponses(context, data, g);
    const bool rgbs = CheckRgbsGrid(context, data, g, options.rgbs_bits);
    const bool histograms = CheckHistogramSets(context, data, g);
    const bool motion = CheckMotion(context, data, g, settings.bar_speed);
    auto verdict = [](bool v) { return v ? "ok" : "FAILED"; };
    printf("isp stats: 101 %s, 102 %s, 103 %s, 104 %s\n", verdict(af), verdict(rgbs), verdict(histograms),
           verdict(motion));
    // The context was created with cmc, so it is released first.
    ka_isp_vyr_destroy(context);
    ka_cmc_parser_deinit(cmc);
    return af && rgbs && histograms && motion ? 0 : 1;
}
