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
// file is listed as "statistics dump: NAME (SIZE bytes)", then "statistics dumps: N". Exits 0 when the loop ran.
#include "arguments.h"

#include "cipr/ka_log.h"
#include "features/AdvCIFeatures.h"
#include "tests/ctrl3a/ctrl3a_loop.h"

#include <platform/files.h>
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
            const double *ev, const double *dump);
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
            key != "ev" && key != "dump")
        {
            fprintf(stderr, "orvexcam 3a: unknown argument '%s'\n", key.c_str());
            ok = false;
        }
    double frames = 30, brightness = 1.0, step = 1.0, delay = 2, ev = 0, dump = 0;
    ok = ok && Number(arguments, "frames", 1, 10000, &frames) &&
         Number(arguments, "brightness", 1e-3, 1e3, &brightness) && Number(arguments, "step", 1e-3, 1e3, &step) &&
         Number(arguments, "delay", 1, 8, &delay) && Number(arguments, "ev", -24, 24, &ev) &&
         Number(arguments, "dump", 0, 10000, &dump);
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
        fprintf(stderr, "usage: orvexcam 3a [frames=N] [brightness=B] [step=F] [delay=D] [rates=30,60,...] [ev=S]\n"
                        "                   [dump=I]\n");
        return 2;
    }

    RegisterAdvCIFeatures();
    const ka_log_env env{nullptr, LibraryError, nullptr, nullptr};
    ka_log_set_env(&env);
    const int result = RunLoop(frames, brightness, step, delay, rates, arguments.count("ev") != 0 ? &ev : nullptr,
                               arguments.count("dump") != 0 ? &dump : nullptr);
    ka_log_clear_env();
    return result;
}

namespace
{
constexpr UINT32 kNotRendered = 0xFFFFFFFF;
UINT32 RunStream(ctrl3a_loop::SimCameraLoop &loop, CAdvCI3A &controller, UINT32 count, double brightness, double step);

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
            const double *ev, const double *dump)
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
        const UINT32 convergedFrom = RunStream(loop, controller, static_cast<UINT32>(frames), brightness, step);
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
    loop.Close();
    if (dump != nullptr)
        ListStatisticsDumps();
    return 0;
}

UINT32 RunStream(ctrl3a_loop::SimCameraLoop &loop, CAdvCI3A &controller, UINT32 count, double brightness, double step)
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
} // namespace
