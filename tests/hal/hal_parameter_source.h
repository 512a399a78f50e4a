// The 3A side of the device road: the simulated module's controller on the simulated camera's 3A loop, its stream
// started (the start's 3A run published the first results), and the graph-configuration manager with the video
// stream's settings selected, so that the pipeline's parameter requests are answered as the transform answers them.
#pragma once

#include <memory>
#include <string>

#include "hal/GraphConfigManager.h"
#include "hal/HalParameters.h"
#include "tests/ctrl3a/ctrl3a_loop_controller.h"

namespace hal_device
{
class ParameterSource
{
  public:
    ParameterSource() = default;
    ~ParameterSource()
    {
        Close();
    }
    ParameterSource(const ParameterSource &) = delete;
    ParameterSource &operator=(const ParameterSource &) = delete;

    // Null on success, else the step that failed.
    const char *Open(uint32_t width, uint32_t height)
    {
        IsolateRegistry();
        m_isolated = true;
        std::string why;
        const std::string nvm = std::string(ORVEX_BINARY_DIR) + "/sim/data/nvm/SIMMOD01_nvm_v1.bin";
        if (!m_loop.Open(ORVEX_SIM_CAMERA, ctrl3a_loop::ReadFile(nvm), &why))
            return "open the simulated camera's 3A loop";
        ULONG none = 0;
        m_loop.Knob(ORVEX_SIM3A_ULOD_STORED, &none, sizeof(none));
        m_controller = std::make_unique<ctrl3a_loop::LoopControllerBase>(&m_loop);
        if (m_loop.Start(m_controller.get()) != S_OK)
            return "start the 3A controller";
        const std::string folder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";
        GraphConfigManager::AddCustomKeys();
        m_files = GraphConfigManager::ParseGraphFiles((folder + "graph_descriptor.xml").c_str(),
                                                      (folder + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml").c_str());
        if (m_files == nullptr)
            return "parse the graph files";
        m_graph = std::make_unique<GraphConfigManager>(0, 0, m_files);
        const StreamDescriptor video{width, height, 0x4E563132 /* NV12 */, STREAM_KIND_VIDEO, 0};
        if (m_graph->SelectSettings({&video}, 0, 30, false, false, false, false, false) != 0)
            return "select the video stream's settings";
        // The video road asks the banked settings, which a stream start commits.
        m_graph->CommitPendingSettings(true);
        m_graph->CommitPendingSettings(false);
        return nullptr;
    }
    void Close()
    {
        m_controller.reset();
        m_loop.Close();
        m_graph.reset();
        if (m_files != nullptr)
        {
            GraphConfigManager::ReleaseGraphFiles(m_files);
            delete m_files;
        }
        m_files = nullptr;
        if (m_isolated)
            RestoreRegistry();
        m_isolated = false;
    }
    // The transform's answer to a parameter request of the video road.
    bool Answer(CallbackParams *params)
    {
        return HalAnswerParameterRequest(m_controller.get(), m_graph.get(), 0, params);
    }
    CAdvCI3A *Controller() const
    {
        return m_controller.get();
    }

  private:
    bool m_isolated = false;
    ctrl3a_loop::SimCameraLoop m_loop;
    std::unique_ptr<ctrl3a_loop::LoopControllerBase> m_controller;
    ParsedGraphFiles *m_files = nullptr;
    std::unique_ptr<GraphConfigManager> m_graph;
};
} // namespace hal_device
