// ISP updates over the simulated camera, for the host and the benchmark: an ISP-control context over the
// module's tuning and characterisation, the run-kernel list of the simulated graph's first program group, and
// one frame of 3A results whose exposure steps from update to update.
#pragma once

#include "ispctl/ka_isp_vyr_run.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

struct IspRunSession;

struct IspRunSessionDeleter
{
    void operator()(IspRunSession *session) const;
};
using IspRunSessionPtr = std::unique_ptr<IspRunSession, IspRunSessionDeleter>;

// Null with the reason in error when the tuning binary, the graph or the context cannot be had.
IspRunSessionPtr IspRunOpen(const std::string &tuning_path, const std::string &graph_folder, std::string *error);

struct IspRunStep
{
    ka_err result;
    uint32_t exposure_time_us;
    float analog_gain;
    uint32_t records;     // input records handed to the parameter layer
    uint32_t input_bytes; // their bytes
    uint32_t kernel_errors;
};

// Update n of the session: exposure step n, the clock one frame on. With same_inputs the frame repeats the
// previous update's results (the call-rate check then skips in mode 2).
IspRunStep IspRunUpdate(IspRunSession &session, uint32_t n, bool same_inputs = false);
void IspRunSetCallRate(IspRunSession &session, uint32_t mode, int32_t interval_us);
uint32_t IspRunKernelCount(const IspRunSession &session);
