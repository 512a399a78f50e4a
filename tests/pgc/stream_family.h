// Shared pieces of the stream-device tests: the sizes and entries of a laid-out process, and checks on what an
// encode left in its sections.
#pragma once

#include "pgc_device_harness.h"

#include <vector>

namespace pgc_test
{

class StreamDevice : public DeviceModule
{
  protected:
    static std::vector<uint16_t> sizes_of(const process_view &p)
    {
        std::vector<uint16_t> sizes;
        for (uint32_t i = 0; i < p.filled; ++i)
            sizes.push_back(p.sections[i].size);
        return sizes;
    }
    static uint32_t at(const direct_run &run, const process_view &p, uint32_t section, uint32_t offset = 0)
    {
        return word(run.block.data(), section_offset(p, section) + offset);
    }
    // The module took every section it laid out and wrote nothing past them.
    static testing::AssertionResult confined(const direct_run &run, const terminal_view &view)
    {
        if (run.status != 0)
            return testing::AssertionFailure() << "status " << run.status;
        if (run.sections_taken != view.processes[0].filled)
            return testing::AssertionFailure()
                   << "took " << run.sections_taken << " of " << int(view.processes[0].filled) << " sections";
        return nothing_past(run, view.stride);
    }
};

} // namespace pgc_test
