// orvexcam 3a [frames=N] [brightness=B] [step=F] [delay=D] [rates=30,60,...] [ev=S]: opens the simulated camera, starts
// the 3A controller on its driver and runs the per-frame 3A loop by hand for N frames (30), the scene at
// brightness B (1.0) and, with a step, F times brighter from the middle frame on. Each frame prints the exposure
// the controller sent, the exposure the sensor used for that frame and the mean level of its statistics; the
// summary line is "converged at frame N" (from that frame on the controller's AE result stays converged) or "not
// converged". With several rates each runs its own stream, stopped before the next starts through the driver's
// update events, and each summary line starts "stream I at R fps: frame duration D us, drop rate K, ". With ev=S the
// driver queues an EV-compensation control record of S sixth steps before the first frame, drained as the control
// event does, and "EV control: S sixths, EV shift X" is printed. With dump=I the statistics of every (I + 1)-th
// frame are dumped to the "dump" folder of the camera data folder below the system root, and after the loop each
// file is listed as "statistics dump: NAME (SIZE bytes)", then "statistics dumps: N". With dvs=1 the camera adds
// its motion-vector record to every frame, pin 0's stabilisation runs on it each frame, and "dvs: pin 0 updated
// U/N" counts the runs whose correction came out new. With rgbir=1 the camera runs in its RGB-IR verification
// mode (the substitute sensor, kind 10, with its verification switch on): the IR companion runs its own AE on the
// IR image of every frame, whose exposure the driver applies with the same delay, and by the RGB-IR AE solution
// (solution=S, 0 to 3; 0) drives the main controller's manual ISO and exposure time. Each frame prints the IR
// image's exposure and mean; the summary line is "ir: converged at frame F mean M target T" (F: from that frame on
// the IR AE stays converged; M: the last IR mean; T: the luma level the same AE settles a plain colour stream of
// the scene at, measured first: the IR image is grey, so its mean is its luma) or "ir: not converged mean M target T",
// followed by "main: manual ISO I, IR ISO J, manual exposure E us, IR exposure X us". Each frame also sends the IR
// pipe's post-GDC parameter request the way the device road does (routed by the transform's rule, answered by the
// parameter layer), after the transform's infrared preset at the stream start; "ir: post-GDC requests N, to the
// companion C, answered A: stabilisation steps S, configured K, runs R" counts them and the companion's
// stabilisation step. With pdaf=1 the camera adds its phase-detection record (105) to every frame's statistics,
// which the controller reads by the phase-detection mode the module's characterisation gives; "pdaf: mode M, block
// 105 decoded on D/N frames, centre shift S confidence C" follows the loop (S, C: the last decoded grid's centre
// cell). Exits 0 when the loop ran.
#include "arguments.h"
#include "colour_target.h"

#include "cipr/ka_log.h"
#include "features/AdvCIFeatures.h"
#include "hal/HalCallback.h"
#include "hal/HalParameters.h"
#include "hal/StreamRequest.h"
#include "ispctl/ka_isp_vyr_run.h"
#include "mft/multipinmft.h"
#include "tests/ctrl3a/ctrl3a_loop.h"
#include "tests/features/ir_companion_loop.h"

#include <platform/com.h>
#include <platform/files.h>
#include <platform/mf.h>
#include <platform/mf_attributes.h>
#include <platform/sysinfo.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace
{
// The library's trace lines would interleave with the frame lines: only its errors are shown.
void LibraryError(const char *format, va_list args)
{
    std::vfprintf(stderr, format, args);
    std::fputc('\n', stderr);
}

bool Number(const std::map<std::string, std::string> &arguments, const char *key, double low, double high,
            double *value)
{
    const auto it = arguments.find(key);
    if (it == arguments.end())
        return true;
    char *end = nullptr;
    const double v = strtod(it->second.c_str(), &end);
    if (end == it->second.c_str() || *end != '\0' || !(v >= low && v <= high))
    {
        fprintf(stderr, "orvexcam 3a: %s=%s is not within %g to %g\n", key, it->second.c_str(), low, high);
        return false;
    }
    *value = v;
    return true;
}
int RunLoop(double frames, double brightness, double step, double delay, const std::vector<UINT32> &rates,
            const double *ev, const double *dump, bool dvs, bool pdaf);
int RunRgbIrLoop(UINT32 frames, double brightness, double delay, UINT32 solution);
} // namespace

int Run3aCommand(int argc, char **argv)
{
    std::map<std::string, std::string> arguments;
    // A bare number is the frame count.
    if (argc >= 1 && argv[0][0] >= '0' && argv[0][0] <= '9')
    {
        arguments["frames"] = argv[0];
        --argc;
        ++argv;
    }
    bool ok = ReadCommandArguments("3a", argc, argv, &arguments);
    for (const auto &[key, value] : arguments)
        if (key != "frames" && key != "brightness" && key != "step" && key != "delay" && key != "rates" &&
            key != "ev" && key != "dump" && key != "dvs" && key != "rgbir" && key != "solution" && key != "pdaf")
        {
            fprintf(stderr, "orvexcam 3a: unknown argument '%s'\n", key.c_str());
            ok = false;
        }
    double frames = 30, brightness = 1.0, step = 1.0, delay = 2, ev = 0, dump = 0, dvs = 0, rgbir = 0, solution = 0,
           pdaf = 0;
    ok = ok && Number(arguments, "frames", 1, 10000, &frames) &&
         Number(arguments, "brightness", 1e-3, 1e3, &brightness) && Number(arguments, "step", 1e-3, 1e3, &step) &&
         Number(arguments, "delay", 1, 8, &delay) && Number(arguments, "ev", -24, 24, &ev) &&
         Number(arguments, "dump", 0, 10000, &dump) && Number(arguments, "dvs", 0, 1, &dvs) &&
         Number(arguments, "rgbir", 0, 1, &rgbir) && Number(arguments, "solution", 0, 3, &solution) &&
         Number(arguments, "pdaf", 0, 1, &pdaf);
    // The RGB-IR loop runs one stream at 30 fps and none of the colour loop's extras.
    if (ok && rgbir == 0 && arguments.count("solution") != 0)
    {
        fprintf(stderr, "orvexcam 3a: solution= needs rgbir=1\n");
        ok = false;
    }
    if (ok && rgbir != 0)
        for (const char *key : {"step", "rates", "ev", "dump", "dvs", "pdaf"})
            if (arguments.count(key) != 0)
            {
                fprintf(stderr, "orvexcam 3a: %s= does not go with rgbir=1\n", key);
                ok = false;
            }
    // One stream per rate, each stopped before the next starts: 30 runs sensor mode 1, 60 the binned mode 2.
    std::vector<UINT32> rates;
    {
        const auto it = arguments.find("rates");
        const std::string list = it != arguments.end() ? it->second : "30";
        size_t from = 0;
        while (ok && from <= list.size())
        {
            const size_t comma = std::min(list.find(',', from), list.size());
            const std::string item = list.substr(from, comma - from);
            if (item != "30" && item != "60")
            {
                fprintf(stderr, "orvexcam 3a: rate '%s' is not 30 or 60\n", item.c_str());
                ok = false;
            }
            else
                rates.push_back(static_cast<UINT32>(std::stoul(item)));
            from = comma + 1;
        }
        ok = ok && rates.size() <= 8;
    }
    if (!ok)
    {
        return 2;
    }

    RegisterAdvCIFeatures();
    const ka_log_env env{nullptr, LibraryError, nullptr, nullptr};
    ka_log_set_env(&env);
    const int result = rgbir != 0
                           ? RunRgbIrLoop(static_cast<UINT32>(frames), brightness, delay, static_cast<UINT32>(solution))
                           : RunLoop(frames, brightness, step, delay, rates, arguments.count("ev") != 0 ? &ev : nullptr,
                                     arguments.count("dump") != 0 ? &dump : nullptr, dvs != 0, pdaf != 0);
    ka_log_clear_env();
    return result;
}

namespace
{
constexpr UINT32 kNotRendered = 0xFFFFFFFF;
// The stabilisation of pin 0 on the camera's motion vectors: the sensor's frames are the pin's input (their
// vectors in twice the raw frame's pixels), the output four fifths of it; counts the runs whose correction came
// out updated.
struct DvsProbe
{
    CAdvCIDvs *dvs = nullptr;
    UINT32 runs = 0;
    UINT32 withVectors = 0;
    bool Start(ctrl3a_loop::SimCameraLoop &loop, CAdvCI3A &controller)
    {
        ULONG on = 1;
        dvs = controller.GetDvs(0);
        if (dvs == nullptr || FAILED(loop.Knob(ORVEX_SIM3A_MOTION_RECORDS, &on, sizeof(on))))
            return false;
        DvsPinConfiguration pin = {};
        pin.inputWidth = 2 * kSim3AFrameWidth;
        pin.inputHeight = 2 * kSim3AFrameHeight;
        pin.outputWidth = pin.inputWidth * 4 / 5;
        pin.outputHeight = pin.inputHeight * 4 / 5;
        pin.sensorWindow[2] = kSim3AFrameWidth;
        pin.sensorWindow[3] = kSim3AFrameHeight;
        pin.apply = 1;
        pin.frameRate = 30;
        dvs->SetStabilisationEnabled(1);
        return dvs->ConfigurePin(pin) != 0;
    }
    // The loop numbers its frames from 1 as it renders them, as the probe does.
    void Frame(CAdvCI3A &controller)
    {
        if (dvs == nullptr)
            return;
        dvs->SetRequestedFrame(++runs);
        dvs->Execute(false, controller.GetIspContext(0), nullptr, nullptr, nullptr, 0, 0);
        if (dvs->GetMotionVectors().count != 0)
            ++withVectors;
    }
};
// Frames whose phase-detection block the controller decoded, and the last decoded grid's centre cell.
struct PdafProbe
{
    UINT32 decoded = 0;
    INT32 centreShift = 0;
    UINT32 centreConfidence = 0;
    void Frame(const CAdvCI3A &controller)
    {
        const ka_ulo_af_pdaf_grid *grid = controller.GetDecodedPdafGrid();
        if (grid == nullptr || grid->width == 0 || grid->height == 0 || grid->shifts == nullptr ||
            grid->confidences == nullptr)
            return;
        ++decoded;
        const size_t centre = static_cast<size_t>(grid->height / 2) * grid->width + grid->width / 2;
        centreShift = grid->shifts[centre];
        centreConfidence = grid->confidences[centre];
    }
};
UINT32 RunStream(ctrl3a_loop::SimCameraLoop &loop, CAdvCI3A &controller, UINT32 count, double brightness, double step,
                 DvsProbe *probe, PdafProbe *pdaf);

// The driver's EV-compensation control record (extended control 16, the step count at 40), queued and drained.
void QueueEvControl(ctrl3a_loop::SimCameraLoop &loop, CAdvCI3A &controller, INT32 sixths)
{
    BYTE record[kControlRecordBytes] = {};
    const UINT32 id = 16, flags = KSPROPERTY_TYPE_SET;
    memcpy(record, &KSPROPERTYSETID_ExtendedCameraControl, sizeof(GUID));
    memcpy(record + 16, &id, sizeof(id));
    memcpy(record + 20, &flags, sizeof(flags));
    memcpy(record + 40, &sixths, sizeof(sixths));
    loop.Knob(ORVEX_SIM3A_QUEUE_CONTROL, record, sizeof(record));
    controller.OnControlEvent();
    printf("EV control: %d sixths, EV shift %.3f\n", sixths, static_cast<double>(controller.GetAeInput()->ev_shift));
}

// The statistics dumps the loop left, in name order.
void ListStatisticsDumps()
{
    namespace fs = std::filesystem;
    char expanded[MAX_PATH] = {};
    const DWORD length = ExpandEnvironmentStringsA("%ProgramData%\\Orvex\\Camera\\dump", expanded, MAX_PATH);
    if (length == 0 || length > MAX_PATH)
        return;
    const fs::path folder = OrvexMapPathA(expanded);
    std::vector<std::pair<std::string, uintmax_t>> files;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
    {
        const std::string name = it->path().filename().string();
        if (name.rfind("RawPin_3A_Statistics_", 0) == 0 && it->is_regular_file())
            files.emplace_back(name, it->file_size());
    }
    std::sort(files.begin(), files.end());
    for (const auto &[name, size] : files)
        printf("statistics dump: %s (%ju bytes)\n", name.c_str(), size);
    printf("statistics dumps: %zu\n", files.size());
}

int RunLoop(double frames, double brightness, double step, double delay, const std::vector<UINT32> &rates,
            const double *ev, const double *dump, bool dvs, bool pdaf)
{
    ctrl3a_loop::SimCameraLoop loop;
    std::string why;
    if (!loop.Open(ORVEXCAM_SIM_CAMERA, ctrl3a_loop::ReadFile(std::string(ORVEXCAM_SIM_NVM) + "/SIMMOD01_nvm_v1.bin"),
                   &why))
    {
        fprintf(stderr, "orvexcam 3a: %s\n", why.c_str());
        return 1;
    }
    const CAdvCISensorInfo info = ctrl3a_loop::SimModuleRecord(ORVEXCAM_SIM_TUNING_FOLDER);
    CAdvCI3A controller(nullptr, &info, nullptr, nullptr);
    const HRESULT hr = loop.Start(&controller);
    if (FAILED(hr) || controller.GetUloHandle() == nullptr)
    {
        fprintf(stderr, "orvexcam 3a: the 3A controller did not start (0x%08x)\n", static_cast<unsigned>(hr));
        loop.Close();
        return 1;
    }
    DvsProbe probe;
    if (dvs && !probe.Start(loop, controller))
    {
        fprintf(stderr, "orvexcam 3a: the stabilisation of pin 0 did not configure\n");
        loop.Close();
        return 1;
    }
    ULONG pdafOn = 1;
    if (pdaf && FAILED(loop.Knob(ORVEX_SIM3A_PDAF_RECORDS, &pdafOn, sizeof(pdafOn))))
    {
        fprintf(stderr, "orvexcam 3a: the camera gives no phase-detection records\n");
        loop.Close();
        return 1;
    }
    PdafProbe pdafProbe;
    UINT32 framesRun = 0;
    loop.SetDelay(static_cast<ULONG>(delay));
    loop.SetScene(static_cast<float>(brightness));
    if (dump != nullptr)
    {
        // The system root's drive folder holds the camera data folder; the dumps make the rest.
        std::error_code error;
        std::filesystem::create_directories(OrvexMapPathA("C:\\"), error);
        // Statistics dumps (flag 4) of every (I + 1)-th frame, from frame 0, without a count.
        controller.SetDumpSettings(4, static_cast<UINT32>(*dump), 0, 0);
    }
    if (ev != nullptr)
        QueueEvControl(loop, controller, static_cast<INT32>(*ev));
    for (size_t stream = 0; stream < rates.size(); ++stream)
    {
        if (stream != 0 || rates[stream] != 30)
        {
            loop.StopStream();
            loop.StartStream(rates[stream], rates[stream] == 60 ? 2 : 1);
        }
        if (controller.GetStreamState() != 0)
        {
            fprintf(stderr, "orvexcam 3a: the stream at %u fps did not start\n", rates[stream]);
            loop.Close();
            return 1;
        }
        const UINT32 convergedFrom = RunStream(loop, controller, static_cast<UINT32>(frames), brightness, step,
                                               dvs ? &probe : nullptr, pdaf ? &pdafProbe : nullptr);
        framesRun += static_cast<UINT32>(frames);
        if (convergedFrom == kNotRendered)
        {
            loop.Close();
            return 1;
        }
        if (rates.size() > 1)
            printf("stream %zu at %u fps: frame duration %d us, drop rate %u, ", stream + 1, rates[stream],
                   controller.GetFrameDurationUs(), controller.GetDropRate());
        if (convergedFrom != 0)
            printf("converged at frame %u\n", convergedFrom);
        else
            printf("not converged\n");
    }
    if (pdaf)
        printf("pdaf: mode %u, block 105 decoded on %u/%u frames, centre shift %d confidence %u\n",
               controller.GetPdafMode(), pdafProbe.decoded, framesRun, pdafProbe.centreShift,
               pdafProbe.centreConfidence);
    if (dvs)
    {
        printf("dvs: motion vectors on %u/%u frames\n", probe.withVectors, probe.runs);
        printf("dvs: pin 0 updated %u/%u\n", probe.dvs->GetUpdatedRuns(), probe.runs);
    }
    loop.Close();
    if (dump != nullptr)
        ListStatisticsDumps();
    return 0;
}

UINT32 RunStream(ctrl3a_loop::SimCameraLoop &loop, CAdvCI3A &controller, UINT32 count, double brightness, double step,
                 DvsProbe *probe, PdafProbe *pdaf)
{
    loop.SetScene(static_cast<float>(brightness));
    UINT32 convergedFrom = 0;
    bool stepped = false;
    for (UINT32 f = 1; f <= count; ++f)
    {
        if (step != 1.0 && f == count / 2 + 1)
        {
            loop.SetScene(static_cast<float>(brightness * step));
            stepped = true;
            convergedFrom = 0;
        }
        ctrl3a_loop::LoopFrame frame;
        if (!loop.Step(&frame))
        {
            fprintf(stderr, "orvexcam 3a: frame %u was not rendered\n", f);
            return kNotRendered;
        }
        if (probe != nullptr)
            probe->Frame(controller);
        if (pdaf != nullptr)
            pdaf->Frame(controller);
        const bool converged = controller.GetExposureSends() != 0 && controller.IsAeConverged() != 0;
        if (!converged)
            convergedFrom = 0;
        else if (convergedFrom == 0)
            convergedFrom = f;
        printf("frame %u: sent %.1f us, used %.1f us x %.3f, mean %.2f%s%s\n", f,
               controller.GetLastSentExposure100ns() / 10.0, frame.sim.exposureUs,
               frame.sim.analogGain * frame.sim.digitalGain, frame.sim.mean, converged ? ", converged" : "",
               stepped && f == count / 2 + 1 ? ", scene step" : "");
    }
    return convergedFrom;
}

// The IR pipe's post-GDC stage as the device road drives it: the transform's infrared ISP preset at the stream
// start (pipe type 4), then for every frame the stage's parameter request, flagged as the infrared pipe's, routed
// by the transform's rule to the controller that answers it (the companion, as a video frame) and answered by the
// parameter layer. The stage's run-kernel list holds the distortion-correction kernel alone, from the companion's
// sensor size to the IR stream's (the simulated graph has no infrared pipe whose list it could take).
struct IrPostGdcStage
{
    static constexpr UINT32 kWidth = 1280, kHeight = 720;
    ka_isp_vyr_resolution_info resolution = {};
    ka_isp_vyr_run_kernels kernels[2] = {};
    ka_isp_vyr_run_kernel_list list = {};
    std::vector<BYTE> output = std::vector<BYTE>(0x800000);
    UINT32 requests = 0, toCompanion = 0, answered = 0;

    bool Start(CAdvCI3AIR *companion)
    {
        ComPtr<IMFMediaType> type;
        if (FAILED(MFCreateMediaType(type.GetAddressOf())))
            return false;
        type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
        type->SetGUID(MF_MT_SUBTYPE, MFVideoFormat_NV12);
        MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, kWidth, kHeight);
        companion->UpdateISP(4, PIN_CATEGORY_PREVIEW, type.Get(), 0, 0);
        UINT32 width = 0, height = 0;
        companion->GetPipeSensorSize(&width, &height);
        resolution.input_width = static_cast<int32_t>(width);
        resolution.input_height = static_cast<int32_t>(height);
        resolution.output_width = kWidth;
        resolution.output_height = kHeight;
        kernels[0].kernel_uuid = 41165;
        kernels[0].enable = 1;
        kernels[0].resolution_info = &resolution;
        list = {1, kernels, 0, nullptr};
        return width != 0 && height != 0;
    }
    void Frame(CAdvCI3A &controller, CAdvCI3AIR *companion, UINT32 frame)
    {
        ++requests;
        UINT32 kind = 0;
        CAdvCI3ABase *target = CMultipinMft::IspRequestController(&controller, UCFLAG_RGBIR, &kind);
        if (target == static_cast<CAdvCI3ABase *>(companion))
            ++toCompanion;
        CallbackParams r = {};
        r.type = HAL_REQUEST_BAYER_PARAMETERS;
        r.useCaseFlags = UCFLAG_RGBIR;
        r.buffer = reinterpret_cast<uintptr_t>(output.data());
        r.Parametersize = static_cast<uint32_t>(output.size());
        r.counter = reinterpret_cast<uintptr_t>(&list);
        r.sequence = frame;
        if (HalAnswerParameterRequest(target, nullptr, static_cast<INT32>(kind), &r))
            ++answered;
    }
};

int RunRgbIrLoop(UINT32 frames, double brightness, double delay, UINT32 solution)
{
    float target = 0.0f;
    if (!MeasureColourTarget(nullptr, brightness, delay, &target))
    {
        fprintf(stderr, "orvexcam 3a: the colour reference stream did not run\n");
        return 1;
    }
    ir_loop::WriteRgbIrSettings(solution);
    ctrl3a_loop::SimCameraLoop loop;
    std::string why;
    if (!loop.Open(ORVEXCAM_SIM_CAMERA, ctrl3a_loop::ReadFile(std::string(ORVEXCAM_SIM_NVM) + "/SIMMOD01_nvm_v1.bin"),
                   &why) ||
        FAILED(ir_loop::SetRgbIrMode(loop, true)))
    {
        fprintf(stderr, "orvexcam 3a: %s\n", why.empty() ? "the camera has no RGB-IR verification mode" : why.c_str());
        return 1;
    }
    const CAdvCISensorInfo info = ir_loop::SubstituteSensorRecord(ORVEXCAM_SIM_TUNING_FOLDER);
    CAdvCI3A controller(nullptr, &info, nullptr, nullptr);
    loop.SetDelay(static_cast<ULONG>(delay));
    const HRESULT hr = ir_loop::StartRgbIrStream(loop, &controller);
    CAdvCI3AIR *companion = controller.GetIrCompanion();
    if (FAILED(hr) || companion == nullptr || !companion->HasUloHandle() || companion->GetState() != 0)
    {
        fprintf(stderr, "orvexcam 3a: the IR companion did not start (0x%08x)\n", static_cast<unsigned>(hr));
        loop.Close();
        return 1;
    }
    IrPostGdcStage stage;
    if (!stage.Start(companion))
    {
        fprintf(stderr, "orvexcam 3a: the IR pipe has no sensor size\n");
        loop.Close();
        return 1;
    }
    loop.SetScene(static_cast<float>(brightness));
    std::vector<BYTE> buffer;
    UINT32 convergedFrom = 0;
    float mean = 0.0f;
    for (UINT32 f = 1; f <= frames; ++f)
    {
        ctrl3a_loop::LoopFrame colour;
        ir_loop::IrFrame ir;
        if (!loop.Step(&colour) || !ir_loop::StepIr(loop, *companion, &buffer, &ir))
        {
            fprintf(stderr, "orvexcam 3a: frame %u was not rendered\n", f);
            loop.Close();
            return 1;
        }
        stage.Frame(controller, companion, f);
        const CAdvCI3AIR::IrLoopCounters counters = companion->GetLoopCounters();
        const bool converged = counters.exposureSends != 0 && counters.converged != 0;
        if (!converged)
            convergedFrom = 0;
        else if (convergedFrom == 0)
            convergedFrom = f;
        mean = ir.sim.mean;
        printf("frame %u: ir used %.1f us x %.3f, mean %.2f%s; colour used %.1f us x %.3f, mean %.2f\n", f,
               ir.sim.exposureUs, ir.sim.analogGain * ir.sim.digitalGain, ir.sim.mean, converged ? ", converged" : "",
               colour.sim.exposureUs, colour.sim.analogGain * colour.sim.digitalGain, colour.sim.mean);
    }
    if (convergedFrom != 0)
        printf("ir: converged at frame %u mean %.2f target %.2f\n", convergedFrom, mean, target);
    else
        printf("ir: not converged mean %.2f target %.2f\n", mean, target);
    const CAdvCI3AIR::IrLoopCounters counters = companion->GetLoopCounters();
    const ka_ulo_ae_input *main = controller.GetAeInput();
    printf("main: manual ISO %d, IR ISO %d, manual exposure %d us, IR exposure %u us (solution %u)\n",
           main->manual_iso != nullptr ? *main->manual_iso : -1, counters.lastIso,
           main->manual_exposure_time_us != nullptr ? *main->manual_exposure_time_us : -1, counters.lastExposureUs,
           solution);
    printf("ir: %u frames run: tone curves %u, scene detections %u, colour and shading %u, maker notes %u\n",
           counters.framesRun, counters.toneCurves, counters.sceneRuns, counters.colourRuns, counters.makerNotes);
    printf("ir: post-GDC requests %u, to the companion %u, answered %u: stabilisation steps %u, configured %u, "
           "runs %u\n",
           stage.requests, stage.toCompanion, stage.answered, counters.postGdcSteps, counters.dvsConfigurations,
           counters.dvsRuns);
    loop.Close();
    return 0;
}
} // namespace

bool MeasureColourTarget(const sim::SceneChoice *choice, double brightness, double delay, float *target)
{
    // The host's own controller runs with the camera features, as the transform's does. It outlives the loop,
    // which releases it on every way out.
    RegisterAdvCIFeatures();
    const CAdvCISensorInfo info = ctrl3a_loop::SimModuleRecord(ORVEXCAM_SIM_TUNING_FOLDER);
    CAdvCI3A controller(nullptr, &info, nullptr, nullptr);
    ctrl3a_loop::SimCameraLoop loop;
    std::string why;
    if (!loop.Open(ORVEXCAM_SIM_CAMERA, ctrl3a_loop::ReadFile(std::string(ORVEXCAM_SIM_NVM) + "/SIMMOD01_nvm_v1.bin"),
                   &why))
        return false;
    if (FAILED(loop.Start(&controller)))
        return false;
    loop.SetDelay(static_cast<ULONG>(delay));
    if (choice != nullptr)
    {
        sim::SceneChoice steady = *choice;
        steady.step_factor = 1.0;
        steady.step_frame = 0;
        const HRESULT hr = ApplySceneChoice(loop.Driver(), steady);
        if (FAILED(hr))
        {
            fprintf(stderr, "orvexcam: the camera takes no scene %s: 0x%08x\n", steady.scene_name.c_str(),
                    static_cast<unsigned>(hr));
            return false;
        }
    }
    else
        loop.SetScene(static_cast<float>(brightness));
    ctrl3a_loop::LoopFrame frame;
    for (UINT32 f = 0; f < 60; ++f)
        if (!loop.Step(&frame))
            return false;
    *target = static_cast<float>(ir_loop::StatisticsLumaMean(loop.LastStatistics()));
    loop.Close();
    return *target >= 0.0f;
}
