// orvexcam psys [frames=N] [scene=NAME illuminant=D65|A|F2|D50 brightness=X]: the PSYS side on the simulated PSYS
// device. Without frames it reports the device (model, manifests) and the stages the program-group factory
// publishes; with frames it runs that many frames through a pipe of the video road's input stage under the PSYS
// pipe controller, one line per frame with the bytes of the statistics decode cache the controller handed out.
// With a scene the frames are the sensor model's raw frames of it (2048 x 1152) and the device's ISP model makes
// 1920 x 1080 NV12 of them; the last line compares the grey patch with the reference rendering and the chart
// with its published values.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "arguments.h"
#include "cipf/cipb.h"
#include "cipf/cipf_common_backend.h"
#include "cipf/cipf_registry.h"
#include "cipr/ka_cipr_device.h"
#include "cipr/ka_cipr_psys.h"
#include "cipr/ka_tfw.h"
#include "pipe/pipe_backends.h"
#include "psys/psys_manifest.h"
#include "psys_pipe.h"
#include "sim/measure/sim_measure.h"
#include "sim/psys/sim_psys_device.h"
#include "sim/sensormodel/sim_scenes.h"

// Parses the options, creates one simulated device for the command and hands it to Describe,
// Frames or SceneFrames; the return value is the process's answer. 2 means the arguments were
// refused, 1 that the device, the pipe, a frame or the reference failed, 0 that everything ran. A
// scene takes precedence over a plain frame count, and the device report is what remains when
// neither is given.
int RunPsysCommand(int argc, char **argv);

namespace
{
// The parsed command line. The defaults select the device report, and settings is read by the
// scene run alone, so an illuminant or a brightness without a scene changes nothing.
struct PsysOptions
{
    long frames = 0;
    bool scene = false;
    sim::SensorSettings settings;
};

// frames, scene, illuminant and brightness, as key=value or --key value; false (with the reason) for anything else.
bool ReadOptions(int argc, char **argv, PsysOptions *options)
{
    // Keys arrive in a map, so they are handled in alphabetical order and not as typed. No branch
    // may therefore rely on another option having been read before it.
    std::map<std::string, std::string> arguments;
    if (!ReadCommandArguments("psys", argc - 1, argv + 1, &arguments))
        return false;
    for (const auto &[key, value] : arguments)
    {
        char *end = nullptr;
        if (key == "frames")
        {
            options->frames = std::strtol(value.c_str(), &end, 10);
            // strtol leaves end at the first character it cannot use, so "12x" is refused by *end.
            // An empty value also ends on '\0' and needs its own test. A number too large for a
            // long comes back as the largest long and falls to the upper bound.
            if (value.empty() || *end != '\0' || options->frames < 1 || options->frames > 100000)
                return false;
        }
        else if (key == "scene")
        {
            options->scene = sim::SceneFromName(value, &options->settings.scene);
            if (!options->scene)
            {
                fprintf(stderr, "orvexcam psys: no scene '%s'\n", value.c_str());
                return false;
            }
        }
        else if (key == "illuminant")
        {
            if (!sim::IlluminantFromName(value, &options->settings.illuminant, &options->settings.kelvin))
            {
                fprintf(stderr, "orvexcam psys: illuminants are D65, A, F2 and D50\n");
                return false;
            }
        }
        else if (key == "brightness")
        {
            options->settings.scene_brightness = std::strtod(value.c_str(), &end);
            // Written as !(x > 0) rather than x <= 0 so that "nan", which strtod accepts, is
            // refused as well; "inf" fails the upper bound.
            if (value.empty() || *end != '\0' || !(options->settings.scene_brightness > 0) ||
                options->settings.scene_brightness > 100)
            {
                fprintf(stderr, "orvexcam psys: brightness is above 0, up to 100\n");
                return false;
            }
        }
        else
        {
            fprintf(stderr, "orvexcam psys: unknown argument '%s'\n", key.c_str());
            return false;
        }
    }
    // A scene without frames runs one.
    if (options->scene && options->frames == 0)
        options->frames = 1;
    return true;
}

// Reports in two separate passes over the device: first a PSYS context for the capabilities and
// manifests, then, with that context gone, an open handle and a pipe builder for the published
// stages. Each early return has to release what its pass holds so far.
int Describe(IKsControl *device)
{
    ka_cipr_psys_context *context = ka_cipr_psys_create_context(device);
    if (context == nullptr)
    {
        fprintf(stderr, "orvexcam: the PSYS device cannot be opened\n");
        return 1;
    }
    uint8_t caps[KA_CIPR_PSYS_CAPABILITIES_SIZE] = {};
    if (ka_cipr_psys_get_capabilities(context, caps) != 0)
    {
        fprintf(stderr, "orvexcam: the PSYS device reports no capabilities\n");
        ka_cipr_psys_destroy_context(context);
        return 1;
    }
    // One byte more than the field and zeroed, so the name is terminated even when the device
    // fills the whole field.
    char model[KA_CIPR_PSYS_CAPABILITIES_MODEL_SIZE + 1] = {};
    std::memcpy(model, caps + KA_CIPR_PSYS_CAPABILITIES_MODEL_OFFSET, KA_CIPR_PSYS_CAPABILITIES_MODEL_SIZE);
    uint32_t count = 0;
    // Copied out and not read through a cast pointer, because caps is a plain byte array with no
    // alignment promised for a 32-bit read.
    std::memcpy(&count, caps + KA_CIPR_PSYS_CAPABILITIES_COUNT_OFFSET, sizeof(count));
    printf("model %s\n", model);
    printf("manifests %u\n", count);
    for (uint32_t index = 0; index < count; ++index)
    {
        uint32_t size = 0;
        std::string bytes;
        // Two calls per manifest: without a buffer to learn the size, then again to fetch the
        // bytes. A failed call or a size above 0xFFFF leaves bytes empty, which the check below
        // turns into an "unreadable" line while the loop goes on to the next manifest.
        if (ka_cipr_psys_get_manifest(context, index, &size, nullptr) == 0 && size <= 0xFFFF)
        {
            bytes.resize(size);
            if (ka_cipr_psys_get_manifest(context, index, &size, bytes.data()) != 0)
                bytes.clear();
        }
        auto *manifest = reinterpret_cast<const ka_qmz_program_group_manifest *>(bytes.data());
        // The emptiness test comes first so that the manifest pointer is not looked into when
        // nothing was fetched. The getters below run only on a manifest that fits its own byte
        // count.
        if (bytes.empty() || !ka_qmz_manifest_fits(manifest, bytes.size()))
        {
            printf("manifest %u unreadable\n", index);
            continue;
        }
        printf("manifest %u pg %d size %u terminals %u\n", index, ka_qmz_manifest_get_id(manifest), size,
               ka_qmz_manifest_get_terminal_count(manifest));
    }
    ka_cipr_psys_destroy_context(context);

    // The device stays open while the builder's registry is filled, as the transform holds it open.
    ka_cipb *builder = nullptr;
    uint64_t fd = ka_cipr_open(device);
    int published = 0;
    // The stage backends are installed before the builder is created, since its registry is what
    // the loop below lists. Both ways out of this part take the entries away again with
    // ka_cipf_set_backend_entries(nullptr).
    ka_pipe_install_stage_backends();
    if (fd != 0)
        builder = ka_cipb_create();
    if (builder == nullptr)
    {
        fprintf(stderr, "orvexcam: the pipe builder cannot be created\n");
        if (fd != 0)
            ka_cipr_close(fd);
        ka_cipf_set_backend_entries(nullptr);
        return 1;
    }
    // The list belongs to the builder's registry, so it is walked before the builder is destroyed.
    for (const ka_list *element = builder->registry->stage_items; element != nullptr; element = element->next)
    {
        printf("published 0x%08x\n", static_cast<const ka_cipf_stage_item *>(element->data)->factory_uid);
        ++published;
    }
    ka_cipb_destroy(builder);
    ka_cipr_close(fd);
    ka_cipf_set_backend_entries(nullptr);
    printf("psys: model %s, %u manifests, %d stages published\n", model, count, published);
    return 0;
}

// Runs the frames on the pipe's own input pattern and its default sizes. A failed frame is printed
// and counted but does not stop the run; a single one makes the result 1.
int Frames(IKsControl *device, long frames)
{
    PsysDemoPipe pipe;
    pipe.UseController(true);
    if (pipe.Open(device) != 0)
    {
        fprintf(stderr, "orvexcam: the PSYS pipe cannot be built: %s\n", pipe.Error().c_str());
        return 1;
    }
    long failed = 0;
    for (long frame = 0; frame < frames; ++frame)
    {
        int32_t status = pipe.RunFrame(static_cast<uint32_t>(frame));
        uint32_t sum = 0;
        // A polynomial checksum that depends on byte order and wraps at 32 bits: the bytes 1, 2, 3
        // give 1, then 33, then 1026, printed as 00000402.
        for (uint8_t byte : pipe.Output())
            sum = sum * 31 + byte;
        if (status == 0)
            printf("frame %ld stage 0x%08x ok bytes %zu checksum %08x cache=%u\n", frame, PsysDemoPipe::kStageUid,
                   pipe.Output().size(), sum, pipe.CacheBytes());
        else
        {
            printf("frame %ld stage 0x%08x failed %d: %s\n", frame, PsysDemoPipe::kStageUid, status,
                   pipe.Error().c_str());
            ++failed;
        }
    }
    pipe.Close();
    printf("psys: %ld frames on stage 0x%08x, %ld failed\n", frames, PsysDemoPipe::kStageUid, failed);
    return failed == 0 ? 0 : 1;
}

constexpr uint32_t kRawWidth = 2048, kRawHeight = 1152, kPictureWidth = 1920, kPictureHeight = 1080;
// The chart's mid grey, the patch the grey level is read from.
constexpr int kGreyPatch = 21;

// The luma the grey is judged by: the chart's mid-grey patch, or the middle of a scene without a chart.
bool GreyLevel(const std::vector<uint8_t> &nv12, sim::SceneKind scene, double *y)
{
    const sim::Nv12View view = sim::PackedNv12(nv12, kPictureWidth, kPictureHeight);
    const bool chart = scene == sim::SceneKind::Chart || scene == sim::SceneKind::Dim;
    // Areas are left, top, right and bottom as fractions of the picture. Without a chart it is the
    // middle tenth each way: 192 x 108 pixels of 1920 x 1080.
    std::array<double, 4> area =
        chart ? sim::ChartPatchArea(kGreyPatch) : std::array<double, 4>{0.45, 0.45, 0.55, 0.55};
    if (chart)
    {
        // Trims 15 percent off each side so that blurred or shifted patch edges stay out of the
        // mean: a patch from 0.20 to 0.40 is read from 0.23 to 0.37.
        const double dx = (area[2] - area[0]) * 0.15, dy = (area[3] - area[1]) * 0.15;
        area = {area[0] + dx, area[1] + dy, area[2] - dx, area[3] - dy};
    }
    std::array<double, 3> ycbcr{};
    if (!sim::AreaMeans(view, area, &ycbcr))
        return false;
    *y = ycbcr[0];
    return true;
}

// Renders each raw frame, runs it through the pipe and averages the grey luma, then judges the
// last picture against the reference. options.frames must be at least 1, which ReadOptions sees to
// for a scene, because it is a divisor below and its last index picks the reference frame.
int SceneFrames(IKsControl *device, const PsysOptions &options)
{
    PsysDemoPipe pipe;
    pipe.UseController(true);
    // The sizes go in before Open, which derives the formats and the buffers from them.
    pipe.SetFrameSizes(kRawWidth, kRawHeight, kPictureWidth, kPictureHeight);
    if (pipe.Open(device) != 0)
    {
        fprintf(stderr, "orvexcam: the PSYS pipe cannot be built: %s\n", pipe.Error().c_str());
        return 1;
    }
    sim::SensorRenderer renderer;
    long failed = 0;
    double grey = 0;
    std::vector<uint8_t> last;
    const size_t pictureBytes = static_cast<size_t>(kPictureWidth) * kPictureHeight * 3 / 2;
    for (long frame = 0; frame < options.frames; ++frame)
    {
        // A new vector for each frame, as the previous one was moved into the pipe. Its sample
        // count has to equal input width times height, or Execute falls back to its byte pattern.
        std::vector<uint16_t> raw(static_cast<size_t>(kRawWidth) * kRawHeight);
        if (!renderer.Render(sim::GrbgLayout(), options.settings, kRawWidth, kRawHeight, static_cast<uint32_t>(frame),
                             raw.data(), kRawWidth))
        {
            fprintf(stderr, "orvexcam: the sensor model cannot render the scene\n");
            return 1;
        }
        pipe.SetInputFrame(std::move(raw));
        const int32_t status = pipe.RunFrame(static_cast<uint32_t>(frame));
        double y = 0;
        if (status == 0 && pipe.Output().size() >= pictureBytes)
        {
            // The pipe's frame buffers are as large as the bigger of the two frames, here the raw
            // one with 4718592 bytes. Only the first 3110400 are the NV12 picture, so only those
            // are kept.
            last.assign(pipe.Output().begin(), pipe.Output().begin() + pictureBytes);
            GreyLevel(last, options.settings.scene, &y);
            grey += y;
            printf("frame %ld stage 0x%08x ok grey Y %.2f\n", frame, PsysDemoPipe::kStageUid, y);
        }
        else
        {
            printf("frame %ld stage 0x%08x failed %d: %s\n", frame, PsysDemoPipe::kStageUid, status,
                   pipe.Error().c_str());
            ++failed;
        }
    }
    pipe.Close();
    std::vector<uint8_t> reference;
    double grey0 = 0;
    // With no failed frame, last holds the picture of frame frames - 1, and the reference is
    // rendered for that same number. The order of the tests also keeps the average and the chart
    // comparison from running on missing pictures.
    if (failed != 0 ||
        !sim::RenderReference(options.settings, kRawWidth, kRawHeight, static_cast<uint32_t>(options.frames - 1),
                              kPictureWidth, kPictureHeight, &reference) ||
        !GreyLevel(reference, options.settings.scene, &grey0))
    {
        printf("psys isp: %ld of %ld frames failed\n", failed, options.frames);
        return 1;
    }
    grey /= static_cast<double>(options.frames);
    sim::ChartError error;
    if (sim::ChartDeltaE(sim::PackedNv12(last, kPictureWidth, kPictureHeight), options.settings.scene, &error))
        printf("psys isp: grey Y %.2f reference Y0 %.2f, chart delta-E %.2f\n", grey, grey0, error.mean);
    else
        printf("psys isp: grey Y %.2f reference Y0 %.2f, no chart in scene %s\n", grey, grey0,
               sim::SceneName(options.settings.scene));
    return 0;
}
} // namespace

int RunPsysCommand(int argc, char **argv)
{
    PsysOptions options;
    if (!ReadOptions(argc, argv, &options))
    {
        return 2;
    }
    ComPtr<orvex::sim::PsysDevice> device = orvex::sim::PsysDevice::Create();
    if (device == nullptr)
        return 1;
    if (options.scene)
        return SceneFrames(device.Get(), options);
    // The pipe inside either function is destroyed before it returns, so device, which is held
    // here, outlives it.
    return options.frames == 0 ? Describe(device.Get()) : Frames(device.Get(), options.frames);
}
