// The two 3A loops of an RGB-IR camera (the simulated camera in its RGB-IR verification mode) for the benchmarks:
// per frame the colour statistics into the main controller and its step, the IR image's statistics (flagged IR)
// into the IR companion and its step. `RgbIrLoops` runs one frame at a time on the caller's thread; `RgbIrLoad`
// runs them frame after frame on a thread of its own while another benchmark takes its figure, so that figure is
// what the frame road leaves it with both loops running. A program that uses it defines ORVEX_SIM_CAMERA and
// ORVEX_BINARY_DIR and links the 3A side, the features and the simulated camera.
#pragma once

#include "cipr/ka_log.h"
#include "features/AdvCIFeatures.h"
#include "tests/ctrl3a/ctrl3a_loop.h"
#include "tests/features/ir_companion_loop.h"

#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace orvex_bench
{
// The simulated camera with the module's NVM, the library's trace lines kept out of the figures.
inline bool OpenSimCamera(ctrl3a_loop::SimCameraLoop &loop)
{
    const ka_log_env quiet{nullptr, nullptr, nullptr, nullptr};
    ka_log_set_env(&quiet);
    std::string why;
    return loop.Open(ORVEX_SIM_CAMERA,
                     ctrl3a_loop::ReadFile(std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin"), &why);
}

// One frame's statistics into a controller (ir: flagged IR) and the frame steps they are due.
inline void FeedFrame(CAdvCI3ABase &controller, const std::vector<BYTE> &statistics, UINT32 frame, UINT32 ir)
{
    controller.ReceiveKernelStatistics(statistics.data(), static_cast<UINT32>(statistics.size()), frame,
                                       frame * 333333ull, ir, 1);
    for (UINT32 n = controller.TakePendingFrameCount(); n > 0; --n)
    {
        controller.PrepareFrame();
        controller.OnNewFrameReady();
    }
}

// This camera changes the process's settings to the RGB-IR verification mode.
class RgbIrLoops
{
  public:
    RgbIrLoops()
    {
        ir_loop::WriteRgbIrSettings(2);
        RegisterAdvCIFeatures();
        ok = OpenSimCamera(loop) && SUCCEEDED(ir_loop::SetRgbIrMode(loop, true));
        if (!ok)
            return;
        record = ir_loop::SubstituteSensorRecord(std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/");
        controller = std::make_unique<CAdvCI3A>(nullptr, &record, nullptr, nullptr);
        ok = SUCCEEDED(ir_loop::StartRgbIrStream(loop, controller.get()));
        companion = ok ? controller->GetIrCompanion() : nullptr;
        ok = companion != nullptr && companion->HasUloHandle();
        ctrl3a_loop::LoopFrame frame;
        ir_loop::IrFrame ir;
        std::vector<BYTE> buffer;
        for (int i = 0; ok && i < 4; ++i)
            ok = loop.Step(&frame) && ir_loop::StepIr(loop, *companion, &buffer, &ir);
        // The frame whose colour and IR statistics every measured frame takes again: the camera renders a frame's
        // IR image once.
        if (!ok || !loop.Step(&frame))
        {
            ok = false;
            return;
        }
        colour = loop.LastStatistics();
        infrared.resize(kSim3AStatisticsSize);
        ULONG returned = 0;
        ok = SUCCEEDED(loop.Knob(ORVEX_SIM3A_RENDER_IR, infrared.data(), static_cast<ULONG>(infrared.size()),
                                 KSPROPERTY_TYPE_GET, &returned)) &&
             returned != 0;
        infrared.resize(returned);
        next = loop.Frame() + 1;
    }
    ~RgbIrLoops()
    {
        loop.Close();
    }
    RgbIrLoops(const RgbIrLoops &) = delete;
    RgbIrLoops &operator=(const RgbIrLoops &) = delete;
    void Frame(bool withCompanion)
    {
        FeedFrame(*controller, colour, next, 0);
        if (withCompanion)
            FeedFrame(*companion, infrared, next, 1);
        ++next;
    }
    UINT32 IrFramesRun() const
    {
        return companion != nullptr ? companion->GetLoopCounters().framesRun : 0;
    }

    bool ok = false;

  private:
    ctrl3a_loop::SimCameraLoop loop;
    CAdvCISensorInfo record = {};
    std::unique_ptr<CAdvCI3A> controller;
    CAdvCI3AIR *companion = nullptr;
    std::vector<BYTE> colour, infrared;
    UINT32 next = 1;
};

// Both loops frame after frame on their own thread from Start to Stop.
class RgbIrLoad
{
  public:
    // False when the camera or its controllers did not start (nothing runs then).
    bool Start()
    {
        m_loops = std::make_unique<RgbIrLoops>();
        if (!m_loops->ok)
            return false;
        m_stop = false;
        m_thread = std::thread([this] {
            while (!m_stop.load(std::memory_order_relaxed))
                m_loops->Frame(true);
        });
        return true;
    }
    // The IR frames the companion ran while the load ran.
    UINT32 Stop()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        const UINT32 frames = m_loops != nullptr ? m_loops->IrFramesRun() : 0;
        m_loops.reset();
        return frames;
    }
    ~RgbIrLoad()
    {
        Stop();
    }

  private:
    std::unique_ptr<RgbIrLoops> m_loops;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};
} // namespace orvex_bench
