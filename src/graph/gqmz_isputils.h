// What differs between the imaging-unit generations a graph can be written for: the generation named by the
// graph's version text, video stabilisation, forced kernel states and compressed formats on ports.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "graph/gqmz_graphconfig.h"

namespace GQMZ
{

// One override for every run kernel of one uuid.
struct kernelConfig
{
    enum : uint32_t
    {
        MASK_ENABLE = 2,
        MASK_BPP = 4,
        MASK_METADATA = 8,
    };
    uint32_t mask = 0;
    uint32_t kernel_uuid = 0;
    // 0 bypassed, 1 enabled, 2 disabled.
    uint32_t enable = 0;
    int32_t metadata[4] = {};
    // In, out.
    uint32_t bpp[2] = {};
};

class IspUtils
{
  public:
    // The object for the generation the graph's version text names; empty for a null graph. The graph must
    // outlive it.
    static std::shared_ptr<IspUtils> create(IGraphConfig *graph);

    virtual ~IspUtils() = default;
    // Whether the graph root's integer "dvs" is present and not 0; true without a graph.
    virtual bool isDvsEnabled() = 0;
    virtual uint32_t getZebVersion() = 0;
    // Appends the generation's kernel overrides; -2048 where the generation has none to give.
    virtual int32_t getKernelConfigs(std::vector<kernelConfig> &configs) = 0;
    // Sets the "format" text of the port's peer.
    virtual int32_t setPeerFormat(IGraphConfig *port, const std::string &format) = 0;
    // Applies a compressed format across the program group that the port feeds.
    virtual int32_t applyCompressedFormat(IGraphConfig *port, const std::string &format) = 0;
};

class IspUtilsCommon : public IspUtils
{
  public:
    IspUtilsCommon() = default;
    IspUtilsCommon(IGraphConfig *graphRoot, uint32_t generation) : graph(graphRoot), version(generation)
    {
    }
    bool isDvsEnabled() override;
    uint32_t getZebVersion() override
    {
        return version;
    }
    // Generations without kernel overrides or format operations answer -2048 to all three.
    int32_t getKernelConfigs(std::vector<kernelConfig> &configs) override;
    int32_t setPeerFormat(IGraphConfig *port, const std::string &format) override;
    int32_t applyCompressedFormat(IGraphConfig *port, const std::string &format) override;

    IGraphConfig *graph = nullptr;
    uint32_t version = 0;
};

// Generation 4 and the graphs that name no generation: no kernel overrides, no format operations.
class Zeb4IspUtils : public IspUtilsCommon
{
  public:
    using IspUtilsCommon::IspUtilsCommon;
};

class Zeb5IspUtils : public IspUtilsCommon
{
  public:
    // The DVS statistics kernel, disabled when the graph does not stabilise.
    static constexpr uint32_t kDvsStatisticsUuid = 37235;

    using IspUtilsCommon::IspUtilsCommon;
    int32_t getKernelConfigs(std::vector<kernelConfig> &configs) override;
    int32_t setPeerFormat(IGraphConfig *port, const std::string &format) override;
    int32_t applyCompressedFormat(IGraphConfig *port, const std::string &format) override;
};

class Zeb6IspUtils : public IspUtilsCommon
{
  public:
    using IspUtilsCommon::IspUtilsCommon;
};

class Zeb7IspUtils : public IspUtilsCommon
{
  public:
    using IspUtilsCommon::IspUtilsCommon;
};

} // namespace GQMZ
