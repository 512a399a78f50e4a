// A small stage backend for the pipe, iterator and builder tests: frame terminals with uids uid + 1 + i, and
// load, execute and wait operations that record their calls in one process-wide journal. Like a hardware stage
// the backend refuses a second load.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "cipf/cipb.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_pipe.h"
#include "cipf/terminal_base.h"
#include "cipf_test_support.h"
#include "cipr/ka_err.h"

struct PipeDeleter
{
    void operator()(ka_cipf_pipe *pipe) const
    {
        ka_cipf_pipe_destroy(pipe);
    }
};
struct IteratorDeleter
{
    void operator()(ka_cipf_iterator *iterator) const
    {
        ka_cipf_iterator_destroy(iterator);
    }
};
struct BuilderDeleter
{
    void operator()(ka_cipb *builder) const
    {
        ka_cipb_destroy(builder);
    }
};
using PipePtr = std::unique_ptr<ka_cipf_pipe, PipeDeleter>;
using IteratorPtr = std::unique_ptr<ka_cipf_iterator, IteratorDeleter>;
using BuilderPtr = std::unique_ptr<ka_cipb, BuilderDeleter>;

struct TestBackendPrivate
{
    uint32_t loads;
    int32_t execute_status;
};

// Entries such as "load A", "execute B", "wait B", with the stage uid as its four characters.
inline std::vector<std::string> &Journal()
{
    static std::vector<std::string> journal;
    return journal;
}

inline std::string UidText(uint32_t uid)
{
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8)
    {
        char c = static_cast<char>((uid >> shift) & 0xFF);
        if (c != 0)
            text += c;
    }
    return text;
}

inline int32_t TestBackendLoad(ka_cipf_stage *stage)
{
    Journal().push_back("load " + UidText(stage->uid));
    auto *data = static_cast<TestBackendPrivate *>(ka_cipf_stage_get_private(stage));
    return data->loads++ == 0 ? 0 : -ka_err_data;
}

inline int32_t TestBackendExecute(ka_cipf_stage *stage)
{
    Journal().push_back("execute " + UidText(stage->uid));
    return static_cast<TestBackendPrivate *>(ka_cipf_stage_get_private(stage))->execute_status;
}

inline int32_t TestBackendWait(ka_cipf_stage *stage)
{
    Journal().push_back("wait " + UidText(stage->uid));
    return 0;
}

// A single-letter uid reads as that letter in the journal.
inline ka_cipf_stage *MakeTestStage(uint32_t uid, uint32_t inputs, uint32_t outputs, bool working = true)
{
    ka_cipf_stage *stage = ka_cipf_stage_create();
    if (stage == nullptr)
        return nullptr;
    stage->uid = uid;
    if (working)
    {
        ka_cipf_stage_set_operations(stage, TestBackendLoad, TestBackendExecute, TestBackendWait, nullptr, nullptr,
                                     nullptr);
        if (ka_cipf_stage_add_private(stage, sizeof(TestBackendPrivate)) == nullptr)
        {
            ka_cipf_stage_destroy(stage);
            return nullptr;
        }
    }
    uint32_t n = 0;
    for (uint32_t i = 0; i < inputs; ++i, ++n)
        terminal_base_create(stage, uid + 1 + n, KA_CIPF_TERMINAL_TYPE_FRAME_IN);
    for (uint32_t i = 0; i < outputs; ++i, ++n)
        terminal_base_create(stage, uid + 1 + n, KA_CIPF_TERMINAL_TYPE_FRAME_OUT);
    return stage;
}

inline int32_t Connect(ka_cipf_pipe *pipe, ka_cipf_stage *source, uint32_t output, ka_cipf_stage *sink, uint32_t input)
{
    return ka_cipf_pipe_connect(pipe, source, ka_cipf_stage_get_output_terminal(source, output), sink,
                                ka_cipf_stage_get_input_terminal(sink, input), KA_CIPF_CONNECTION_SINK_HOSTS);
}
