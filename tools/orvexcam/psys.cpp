// orvexcam psys [frames=N]: the PSYS side on the simulated PSYS device. Without frames it reports the device
// (model, manifests) and the stages the program-group factory publishes; with frames it runs that many frames
// through a pipe of the video road's input stage under the PSYS pipe controller, one line per frame with the
// bytes of the statistics decode cache the controller handed out.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "cipf/cipb.h"
#include "cipf/cipf_common_backend.h"
#include "cipf/cipf_registry.h"
#include "cipr/ka_cipr_device.h"
#include "cipr/ka_cipr_psys.h"
#include "cipr/ka_tfw.h"
#include "pipe/pipe_backends.h"
#include "psys/psys_manifest.h"
#include "psys_pipe.h"
#include "sim/psys/sim_psys_device.h"

int RunPsysCommand(int argc, char **argv);

namespace
{
// key=value or --key value; false for anything else.
bool ReadFrames(int argc, char **argv, long *frames)
{
    for (int i = 1; i < argc; ++i)
    {
        std::string argument = argv[i];
        std::string value;
        if (argument.rfind("frames=", 0) == 0)
            value = argument.substr(7);
        else if (argument == "--frames" && i + 1 < argc)
            value = argv[++i];
        else
            return false;
        char *end = nullptr;
        *frames = std::strtol(value.c_str(), &end, 10);
        if (value.empty() || *end != '\0' || *frames < 1 || *frames > 100000)
            return false;
    }
    return true;
}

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
    char model[KA_CIPR_PSYS_CAPABILITIES_MODEL_SIZE + 1] = {};
    std::memcpy(model, caps + KA_CIPR_PSYS_CAPABILITIES_MODEL_OFFSET, KA_CIPR_PSYS_CAPABILITIES_MODEL_SIZE);
    uint32_t count = 0;
    std::memcpy(&count, caps + KA_CIPR_PSYS_CAPABILITIES_COUNT_OFFSET, sizeof(count));
    printf("model %s\n", model);
    printf("manifests %u\n", count);
    for (uint32_t index = 0; index < count; ++index)
    {
        uint32_t size = 0;
        std::string bytes;
        if (ka_cipr_psys_get_manifest(context, index, &size, nullptr) == 0 && size <= 0xFFFF)
        {
            bytes.resize(size);
            if (ka_cipr_psys_get_manifest(context, index, &size, bytes.data()) != 0)
                bytes.clear();
        }
        auto *manifest = reinterpret_cast<const ka_qmz_program_group_manifest *>(bytes.data());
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
} // namespace

int RunPsysCommand(int argc, char **argv)
{
    long frames = 0;
    if (!ReadFrames(argc, argv, &frames))
    {
        fprintf(stderr, "usage: orvexcam psys [frames=N]\n");
        return 2;
    }
    ComPtr<orvex::sim::PsysDevice> device = orvex::sim::PsysDevice::Create();
    if (device == nullptr)
        return 1;
    return frames == 0 ? Describe(device.Get()) : Frames(device.Get(), frames);
}
