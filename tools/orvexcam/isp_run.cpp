/*
 * Builds a session over one tuning binary and one graph, then runs the ISP control on it update by
 * update. IspRunOpen reads the tuning, loads the graph, copies the run kernels of its first
 * program group, sizes the parameter buffer from them and creates the context; FillResults then
 * wires fixed 3A results into one parameter struct. IspRunUpdate changes the exposure in place and
 * runs the context over those same structs, so nothing is wired again between frames.
 * IspRunSetCallRate only changes fields which the next update passes on.
 */
#include "isp_run.h"

#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_graphfiles.h"
#include "graph/gqmz_rudutils.h"
#include "ispctl/ka_isp_vyr_context.h"
#include "ulo/core/ka_ulo_core.h"
#include "ulo/tuning/ka_cmc.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iterator>

using namespace GQMZ;

namespace
{
// The tuning record of the video stream, which the 3A controller's video kernel sets carry in their descriptors.
constexpr int32_t kVideoTuningRecord = 60001;
// One frame at about 30 frames a second, in microseconds; each update moves the timestamp on by
// this much.
constexpr uint64_t kFrameUs = 33333;
constexpr uint16_t kGridWidth = 32, kGridHeight = 24;
} // namespace

// Many members point at others: tuning at tuning_bytes, list at kernels, params at awb, ae, pa,
// sa, gbce and list. The session therefore has to stay at one address, and these vectors must not
// be resized once their pointers are taken.
struct IspRunSession
{
    std::vector<uint8_t> tuning_bytes;
    ka_binary_data tuning{};
    ka_cmc *cmc = nullptr;
    ka_isp_vyr_context *context = nullptr;
    GraphFiles files;
    IGraphConfig *graph = nullptr;
    std::unique_ptr<VyrRudUtils> rud;
    std::vector<ka_isp_vyr_run_kernels> kernels;
    ka_isp_vyr_run_kernel_list list{};
    std::vector<uint8_t> parameter_buffer;

    ka_ulo_ae_exposure_params exposure{};
    ka_ulo_ae_exposure_result exposure_result{};
    ka_ulo_ae_output ae{};
    ka_ulo_awb_output awb{};
    ka_ulo_pa_output pa{};
    ka_ulo_sa_output sa{};
    std::vector<uint16_t> grid;
    std::vector<float> gamma;
    ka_ulo_gbce_output gbce{};
    ka_isp_vyr_input_params params{};

    // The context was made from the tuning and cmc, so it goes before cmc, and rud was initialised
    // with the graph, so it goes before the graph. This also runs when IspRunOpen gives up
    // partway, with the later members still null.
    ~IspRunSession()
    {
        ka_isp_vyr_destroy(context);
        ka_cmc_parser_deinit(cmc);
        rud.reset();
        delete graph;
    }

    void FillResults()
    {
        exposure.analog_gain = 1.0f;
        exposure.digital_gain = 1.0f;
        exposure_result.exposure = &exposure;
        exposure_result.converged = 1;
        ae.exposures = &exposure_result;
        ae.num_exposures = 1;
        awb = {0.55f, 0.75f, 0.55f, 0.75f, 5000, 0.0f};
        // Each group of three sums to 1 (1.6 - 0.4 - 0.2 = 1), so equal red, green and blue come
        // out unchanged.
        const float ccm[9] = {1.6f, -0.4f, -0.2f, -0.3f, 1.5f, -0.2f, -0.1f, -0.5f, 1.6f};
        std::memcpy(pa.color_matrix, ccm, sizeof ccm);
        for (float &level : pa.black_levels)
            level = 64.0f;
        const float gains[4] = {1.0f, 1.8f, 1.33f, 1.0f};
        std::memcpy(pa.channel_gains, gains, sizeof gains);
        pa.color_factor = 1.0f;
        // The simulated lens: gain 1 at the centre rising to 2 in the corners.
        grid.resize(kGridWidth * kGridHeight);
        for (uint16_t y = 0; y < kGridHeight; ++y)
            for (uint16_t x = 0; x < kGridWidth; ++x)
            {
                // Distances run from the middle of the grid to cell centres, so they stay just
                // inside -1 to 1. For cell (0, 0), dx = -15.5 / 16 = -0.969 and dy = -11.5 / 12 =
                // -0.958, which gives 1024 * 1.928, stored as 1975.
                const double dx = (x - (kGridWidth - 1) / 2.0) / (kGridWidth / 2.0);
                const double dy = (y - (kGridHeight - 1) / 2.0) / (kGridHeight / 2.0);
                grid[y * kGridWidth + x] =
                    static_cast<uint16_t>(std::lround(1024.0 * (1.0 + (dx * dx + dy * dy) / 2.0)));
            }
        // Four entries share the one grid; the others stay null from the initialisation of sa.
        for (int index : {0, 1, 4, 5})
            sa.grids[index] = grid.data();
        sa.width = kGridWidth;
        sa.height = kGridHeight;
        // Matches the factor 1024 used to fill the grid: with 10 fraction bits, 1024 is a gain of
        // 1.
        sa.fraction_bits = 10;
        sa.color_order = 0;
        // Dividing by 1023 rather than 1024 makes the last entry exactly 1. Entry 512 is about
        // 0.73.
        gamma.resize(1024);
        for (size_t i = 0; i < gamma.size(); ++i)
            gamma[i] = static_cast<float>(std::pow(i / 1023.0, 1.0 / 2.2));
        gbce.gamma_lut_0 = gbce.gamma_lut_1 = gbce.gamma_lut_2 = gamma.data();
        gbce.gamma_lut_size = static_cast<uint32_t>(gamma.size());
        gbce.base_gamma = 1.0f;
        params.awb = &awb;
        params.ae = &ae;
        params.pa = &pa;
        params.sa = &sa;
        params.gbce = &gbce;
        params.run_kernels = &list;
        params.isp_digital_gain = 1.0f;
        params.sharpening = {1, 0};
        params.noise_reduction = {1, 0};
        params.media_format = 81;
        params.call_rate_mode = 2;
    }
};

void IspRunSessionDeleter::operator()(IspRunSession *session) const
{
    delete session;
}

IspRunSessionPtr IspRunOpen(const std::string &tuning_path, const std::string &graph_folder, std::string *error)
{
    // Owned from the start, so each early return below releases whatever has been set up so far.
    IspRunSessionPtr s(new IspRunSession);
    std::ifstream in(tuning_path, std::ios::binary);
    s->tuning_bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    s->tuning = {s->tuning_bytes.data(), static_cast<uint32_t>(s->tuning_bytes.size())};
    // A file that does not open also leaves the bytes empty. The tests run in order, so the parser
    // is given only bytes that passed the binary check.
    if (s->tuning_bytes.empty() || !ka_mkn_check_binary(&s->tuning, ka_ulob_magic) ||
        (s->cmc = ka_cmc_parser_init(&s->tuning, nullptr)) == nullptr)
    {
        *error = "the tuning binary " + tuning_path + " cannot be read";
        return nullptr;
    }
    if (s->files.Load(graph_folder + "/graph_descriptor.xml",
                      graph_folder + "/graph_settings_SIMS4K_QHWX9001_DEFAULT.xml") != 0)
    {
        *error = "the graph files in " + graph_folder + " do not load";
        return nullptr;
    }
    NodeIterator entries(s->files.settings());
    IGraphConfig *entry = entries.IterateByKey(UID_SETTINGS);
    if (entry == nullptr || s->files.CreateGraph(entry, &s->graph) != 0 || s->graph == nullptr)
    {
        *error = "the graph cannot be created";
        return nullptr;
    }
    IGraphConfig *group = nullptr;
    // Takes the first node of type program_group in the order of items. The item type is tested
    // before the cast to GraphConfigNode, as other kinds of item may be in the same container.
    for (auto &[key, item] : GraphConfigNode::FromInterface(s->graph)->items)
    {
        std::string type;
        if (item->type == GQMZ_ITEM_NODE && static_cast<GraphConfigNode *>(item.get())->getValue(UID_TYPE, type) == 0 &&
            type == "program_group")
        {
            group = static_cast<GraphConfigNode *>(item.get());
            break;
        }
    }
    s->rud = std::make_unique<VyrRudUtils>();
    ka_isp_vyr_kernel_list graph_list{};
    // The order matters: rud has to be initialised with the graph before it is asked for the
    // group's kernels, and a missing group stops the chain before either call.
    if (group == nullptr || s->rud->init(s->graph) != 0 || s->rud->getRunKernelsForPg(group, graph_list) != 0 ||
        graph_list.kernel_count == 0)
    {
        *error = "the graph's first program group has no run kernels";
        return nullptr;
    }
    // Copied into the session, so the stream id can be changed below without writing to the list
    // rud returned, and list can point at storage the session owns.
    s->kernels.assign(graph_list.run_kernels, graph_list.run_kernels + graph_list.kernel_count);
    for (ka_isp_vyr_run_kernels &k : s->kernels)
        k.stream_id = kVideoTuningRecord;
    s->list = {static_cast<uint32_t>(s->kernels.size()), s->kernels.data(), 0, nullptr};
    ka_isp_vyr_kernel_list pal_view{s->list.count, s->list.run_kernels, 0};
    // The size follows from this kernel list, so a change to the kernels needs the buffer sized
    // again.
    s->parameter_buffer.assign(ka_isp_vyr_get_output_size(&pal_view), 0);
    s->context = ka_isp_vyr_create(&s->tuning, s->cmc, kGridWidth, kGridHeight, 2, 0);
    if (s->context == nullptr)
    {
        *error = "the ISP-control context cannot be allocated";
        return nullptr;
    }
    s->FillResults();
    return s;
}

void IspRunSetCallRate(IspRunSession &session, uint32_t mode, int32_t interval_us)
{
    session.params.call_rate_mode = mode;
    session.params.call_rate_interval = interval_us;
}

uint32_t IspRunKernelCount(const IspRunSession &session)
{
    return session.list.count;
}

// With same_inputs, n is not used at all: exposure and the sa flag keep the values of the previous
// call.
IspRunStep IspRunUpdate(IspRunSession &s, uint32_t n, bool same_inputs)
{
    if (!same_inputs)
    {
        // Exposure steps up by a sixth of an EV per step, the gain taking over past 30 ms.
        const double total = 2000.0 * std::pow(2.0, n / 6.0);
        // Up to 30000 the total is all exposure time, beyond that the rest becomes gain. Step 6
        // gives 4000 us at gain 1; step 24 gives a total of 32000, so 30000 us at gain 1.067.
        s.exposure.exposure_time = static_cast<uint32_t>(std::min(total, 30000.0));
        s.exposure.analog_gain = static_cast<float>(std::max(1.0, total / 30000.0));
        s.exposure.total_target_exposure = static_cast<uint32_t>(total);
        s.exposure.sensitivity = static_cast<int32_t>(n);
        // The lens grid is filled once when the session opens, so it is flagged as new on step 0
        // only.
        s.sa.updated = n == 0 ? 1 : 0;
    }
    // The clock moves on for repeated inputs too, so the call-rate check sees time pass between
    // updates.
    s.params.timestamp += kFrameUs;
    ka_binary_data descriptor{s.parameter_buffer.data(), static_cast<uint32_t>(s.parameter_buffer.size())};
    IspRunStep step{};
    // The result is handed back untested, and the figures below are filled in whether or not the
    // run succeeded.
    step.result = ka_isp_vyr_run(s.context, &s.params, &descriptor);
    step.exposure_time_us = s.exposure.exposure_time;
    step.analog_gain = s.exposure.analog_gain;
    step.input_bytes = s.context->input_used;
    for (uint32_t at = 0; s.context->input_used - at >= 8;)
    {
        uint32_t size;
        std::memcpy(&size, s.context->input_buffer + at + 4, 4);
        // The size counts the 8-byte header as well, so a smaller one cannot be a record, and a
        // size of 0 would keep the walk in place for ever.
        if (size < 8)
            break;
        ++step.records;
        at += size;
    }
    step.kernel_errors = s.context->kernel_error_count;
    return step;
}
