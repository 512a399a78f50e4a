// A frame's ISP parameter block as the multi-frame pipe controller walks it for the multi-frame record: any
// bytes. Only records that hold their header and lie inside the block are read, and the record's data lands in
// the stage's parameter buffer only when it fits.
#include <cstdint>
#include <vector>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_connection.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipf/terminal_base.h"
#include "pipe/pipe_controller.h"

namespace
{
int32_t NoWork(ka_cipf_stage *)
{
    return 0;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > (1u << 17))
        return 0;
    // Exactly as long as the input, so that a read past the block's end is caught.
    std::vector<uint8_t> block(data, data + size);
    ka_cipf_pipe *pipe = ka_cipf_pipe_create();
    ka_cipf_stage *source = ka_cipf_stage_create();
    ka_cipf_stage *stage = ka_cipf_stage_create();
    if (pipe == nullptr || source == nullptr || stage == nullptr)
        return 0;
    source->uid = 0x58000000;
    stage->uid = PLEXA_PIPE_CONTROLLER_STAGE_UID;
    ka_cipf_stage_set_operations(stage, NoWork, NoWork, NoWork, nullptr, nullptr, nullptr);
    ka_cipf_terminal *out = terminal_base_create(source, 0x58000001, KA_CIPF_TERMINAL_TYPE_FRAME_OUT);
    ka_cipf_terminal *in = terminal_base_create(stage, 0x00644559, KA_CIPF_TERMINAL_TYPE_FRAME_IN);
    ka_cipf_terminal *parameters = terminal_base_create(stage, 0x0064455B, KA_CIPF_TERMINAL_TYPE_PARAM_IN);
    ka_cipf_pipe_connect(pipe, source, out, stage, in, KA_CIPF_CONNECTION_SINK_HOSTS);
    {
        PlexaPipeController controller;
        controller.init(pipe);
        uint32_t state = 0;
        controller.identifyStage(PLEXA_PIPE_CONTROLLER_STAGE_UID, &state);
        std::vector<uint8_t> payload(PLEXA_PARAMETER_DATA_SIZE, 0);
        ka_cipf_buffer *buffer = ka_cipf_buffer_create();
        ka_cipf_association association{};
        ka_cipf_terminal_get_association(parameters, &association);
        ka_cipf_buffer_set_association(buffer, association);
        ka_cipf_buffer_add_reference(buffer, KA_CIPF_REFERENCE_TERMINAL, parameters);
        buffer->payload_tag = 0x0064455B;
        buffer->payload = payload.data();
        buffer->payload_size = static_cast<uint32_t>(payload.size());
        buffer->borrowed = 1;
        controller.addBuffer(buffer);
        ka_cipf_iterator *iterator = ka_cipf_iterator_create(pipe);
        const ka_p2p_param_buffer parameter_block{block.data(), static_cast<uint32_t>(block.size())};
        controller.configureStages(ka_cipf_iterator_get_first(iterator), &parameter_block);
        ka_cipf_iterator_destroy(iterator);
        terminal_base_set_current_buffer(parameters, nullptr);
        controller.destroy();
        ka_cipf_buffer_destroy(buffer);
    }
    ka_cipf_pipe_destroy(pipe);
    return 0;
}
