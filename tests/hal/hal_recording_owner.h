// The pipeline's owner in the tests, the host and the benchmarks: keeps every request with the time it came and
// answers as a use case would; the stand-in answers give the parameter requests a small size.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <vector>

#include "hal/HalCallback.h"

class RecordingOwner
{
  public:
    struct Request
    {
        uint32_t type;
        uint32_t sequence;
        uint32_t stageUid;
        std::chrono::steady_clock::time_point when;
    };

    virtual ~RecordingOwner() = default;

    static uint64_t Callback(void *context, CallbackParams *params)
    {
        return static_cast<RecordingOwner *>(context)->Take(params);
    }

    uint64_t Take(CallbackParams *params)
    {
        Request request{params->type, 0, 0, std::chrono::steady_clock::now()};
        switch (params->type)
        {
        case HAL_REQUEST_FRAME_DONE:
            request.sequence = reinterpret_cast<HalFrameDoneParams *>(params)->record.sequence;
            break;
        case HAL_REQUEST_STATISTICS:
            request.sequence = params->Parametersize;
            break;
        case HAL_REQUEST_RUD_DATA:
            request.stageUid = params->stageUid;
            break;
        case HAL_REQUEST_INPUT_SIZE:
            break;
        default:
            request.sequence = params->sequence;
            request.stageUid = params->stageUid;
            break;
        }
        Answer(params);
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(request);
        if (params->type == HAL_REQUEST_FRAME_DONE)
        {
            ++m_done;
            if ((params->value & HAL_FRAME_DONE_DROPPED) != 0)
                m_dropped.push_back(request.sequence);
            m_wake.notify_all();
        }
        return 1;
    }

    std::vector<Request> Requests()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_requests;
    }
    // The per-frame requests of one frame, in the order they came.
    std::vector<Request> Frame(uint32_t sequence)
    {
        std::vector<Request> frame;
        for (const Request &request : Requests())
            if (request.sequence == sequence && request.type != HAL_REQUEST_RUD_DATA &&
                request.type != HAL_REQUEST_SIS_MASK && request.type != HAL_REQUEST_INPUT_SIZE)
                frame.push_back(request);
        return frame;
    }
    // The types sent for one frame, in order.
    std::vector<uint32_t> TypesOf(uint32_t sequence)
    {
        std::vector<uint32_t> types;
        for (const Request &request : Frame(sequence))
            types.push_back(request.type);
        return types;
    }
    uint32_t Count(uint32_t type)
    {
        uint32_t count = 0;
        for (const Request &request : Requests())
            count += request.type == type ? 1 : 0;
        return count;
    }
    // The frames whose frame-done notice said they were dropped, in the order they came.
    std::vector<uint32_t> Dropped()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_dropped;
    }
    // Waits until `count` frames are done; false after `limit`.
    bool WaitDone(uint64_t count, std::chrono::milliseconds limit)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_wake.wait_for(lock, limit, [&] { return m_done >= count; });
    }

    std::atomic<uint32_t> rudSize{64};
    std::atomic<uint32_t> parameterSize{128};

  protected:
    virtual void Answer(CallbackParams *params)
    {
        switch (params->type)
        {
        case HAL_REQUEST_RUD_DATA:
            params->Parametersize = rudSize;
            params->ownerValue = 7;
            params->counter = 0x1000 + params->stageUid;
            break;
        case HAL_REQUEST_INPUT_SIZE:
            params->Parametersize = 1920 * 1080 * 2;
            break;
        default:
            if (params->type <= HAL_REQUEST_PLEXA_PARAMETERS)
                params->Parametersize = parameterSize;
            break;
        }
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::vector<Request> m_requests;
    uint64_t m_done = 0;
    std::vector<uint32_t> m_dropped;
};
