// The stream queries of a chosen graph that the 3A side asks: stream ids by pipe name, output formats, run-kernel
// lists and program groups of a stream, tuning modes and program-group numbers. The graph-configuration query
// object answers them; the provider hands out the active one, under its lock.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ka_isp_vyr_kernel_list;

namespace GQMZ
{
class IGcQueries
{
  public:
    // 0 when found with an id of 1 or more, 2 when the id found is below 1 (written anyway), -64 when the graph
    // has no such pipe (the id is left as it was).
    virtual int32_t GetStreamIdByPipeType(const std::string &pattern, int32_t &streamId) = 0;
    virtual int32_t GetOutputFormat(const std::string &pattern, std::string &formatName) = 0;
    virtual const ka_isp_vyr_kernel_list *GetPgKernels(int32_t streamId) = 0;
    virtual const ka_isp_vyr_kernel_list *GetProgramGroupById(uint32_t pgId, int32_t streamId) = 0;
    virtual int32_t GetTuningMode(int32_t streamId) = 0;
    // The numbers of the stream's program groups, in graph order.
    virtual void GetPgId(int32_t streamId, std::vector<uint32_t> &pgIds) = 0;

  protected:
    ~IGcQueries() = default;
};

class IGcQueryProvider
{
  public:
    // The queries of the active graph settings (the banked video ones or the still ones), or null.
    virtual IGcQueries *GetActiveQueriesLocked(bool banked) = 0;

  protected:
    ~IGcQueryProvider() = default;
};
} // namespace GQMZ
