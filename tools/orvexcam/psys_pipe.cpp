/*
 * Builds a pipe of source, PSYS stage and sink on a device and runs frames through it one at a
 * time, comparing every output byte with the ISP model's result for the same input. Open connects
 * the stages, settles formats and parameter sizes, loads the pipe and allocates its buffers;
 * RunFrame then executes, waits and checks; Close takes everything down in an order that matters.
 * Sizes and other settings are read during Open and so must be given before it. With the
 * controller in use, it sizes, binds and fills the parameter buffers and decodes statistics;
 * without it, the parameter terminals get one fixed size and all buffers are bound here.
 */
#include "psys_pipe.h"

#include <algorithm>
#include <cstring>

#include <platform/ks.h>

#include "cipf/cipb.h"
#include "cipf/cipf_buffer.h"
#include "cipf/cipf_common_backend.h"
#include "cipf/cipf_connection.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_pipe.h"
#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_device.h"
#include "pipe/imaging_pipe_ctrl.h"
#include "pipe/pipe_backends.h"
#include "pipe/zeb_pg_die.h"
#include "pipe/zeb_stage.h"
#include "psys_parameters.h"
#include "sim/psys/sim_isp_model.h"
#include "sim/psys/sim_psys_device.h"

namespace
{
// Packs four characters with the first in the highest byte: "GR1C" becomes 0x47523143. The array
// reference of five takes exactly four characters and the terminator, so a literal of another
// length does not compile.
constexpr uint32_t FourCC(const char (&text)[5])
{
    // The cast to uint8_t comes first so that a character above 0x7F is not sign-extended over the
    // bytes beside it.
    return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}
} // namespace

PsysDemoPipe::PsysDemoPipe() = default;

// Takes all four sizes or none: they are checked before any is stored, so a refused call keeps the
// earlier sizes. Even numbers are needed because NV12 halves the chroma both ways, and the limit
// of 4096 keeps the 32-bit products in FrameBytes from overflowing.
bool PsysDemoPipe::SetFrameSizes(uint32_t input_width, uint32_t input_height, uint32_t output_width,
                                 uint32_t output_height)
{
    const uint32_t sizes[4] = {input_width, input_height, output_width, output_height};
    for (uint32_t v : sizes)
        if (v == 0 || v % 2 != 0 || v > 4096)
            return false;
    std::copy(sizes, sizes + 4, m_sizes);
    return true;
}

// One size serves both frame buffers, the larger of 16-bit raw input and NV12 output. For 2048 x
// 1152 in and 1920 x 1080 out that is max(4718592, 3110400) = 4718592, so the output buffer has a
// tail behind its picture.
uint32_t PsysDemoPipe::FrameBytes() const
{
    return std::max(m_sizes[0] * 2 * m_sizes[1], m_sizes[2] * m_sizes[3] * 3 / 2);
}

PsysDemoPipe::~PsysDemoPipe()
{
    Close();
}

// Keeps the text for Error() and guarantees a nonzero result: a status of 0 is returned as -1, so
// a caller that tests for 0 cannot mistake a failure for success.
int32_t PsysDemoPipe::Fail(int32_t status, const std::string &what)
{
    m_error = what + " (" + std::to_string(status) + ")";
    return status != 0 ? status : -1;
}

// Returns 0 or the status of the first step that failed. On failure, what was already made stays
// in the members, and Close, at the latest from the destructor, releases it.
int32_t PsysDemoPipe::Open(IKsControl *device)
{
    m_device = device;
    ka_pipe_install_stage_backends();
    m_fd = ka_cipr_open(device);
    if (m_fd == 0)
        return Fail(-2, "open the PSYS device");
    // The pump has to run before any work is submitted, because it delivers the device's
    // completions; Close stops it only after the pipe is gone.
    if (FAILED(m_pump.Start(device, m_fd)))
        return Fail(-2, "start the completion pump");
    m_builder = ka_cipb_create();
    if (m_builder == nullptr)
        return Fail(-2, "create the pipe builder");
    m_pipe = ka_cipf_pipe_create();
    if (m_pipe == nullptr)
        return Fail(-4, "create the pipe");
    ka_cipf_stage *source = ka_cipb_create_stage(m_builder, m_pipe, kSourceUid);
    m_stage = ka_cipb_create_stage(m_builder, m_pipe, m_stage_uid);
    ka_cipf_stage *sink = ka_cipb_create_stage(m_builder, m_pipe, kSinkUid);
    if (source == nullptr || m_stage == nullptr || sink == nullptr)
    {
        // Stages join the pipe when they are connected: until then they are ours.
        ka_cipf_stage_destroy(source);
        ka_cipf_stage_destroy(m_stage);
        ka_cipf_stage_destroy(sink);
        // Cleared because the stage is destroyed: Execute takes a null m_stage to mean that there
        // is no pipe.
        m_stage = nullptr;
        return Fail(-16, "create the stages");
    }
    if (m_fragment_count != 0 || m_timeout != 0)
    {
        ka_cipf_property *property = ka_cipf_property_create_with_native_payload(
            m_fragment_count != 0 ? KA_CIPF_PAYLOAD_UINT32 : KA_CIPF_PAYLOAD_INT32);
        // Stays at -4 when the property could not be created, and the test below then reports
        // that. Without a fragment count the value is not looked at.
        int32_t status = -4;
        if (property != nullptr && m_fragment_count != 0)
        {
            ka_cipf_property_set_uint32_value(property, m_fragment_count);
            status = _psys_stage_set_property(m_stage, ZEB_PROPERTY_FRAGMENT_COUNT, property);
        }
        ka_cipf_property_destroy(property);
        if (m_fragment_count != 0 && status != 0)
            return Fail(status, "set the fragment count");
        if (m_timeout != 0)
        {
            property = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_INT32);
            ka_cipf_property_set_int32_value(property, m_timeout);
            status = _psys_stage_set_property(m_stage, ZEB_PROPERTY_TIMEOUT, property);
            ka_cipf_property_destroy(property);
            if (status != 0)
                return Fail(status, "set the time-out");
        }
    }
    // These three terminals are kept because buffers are later told apart by the terminal they
    // belong to, and the formats are set on the outer two.
    m_source_terminal = ka_cipf_stage_get_terminal_by_uid(source, kSourceUid);
    m_stage_input = ka_cipf_stage_get_input_terminal(m_stage, 0);
    m_output_terminal = ka_cipf_stage_get_output_terminal(m_stage, 0);
    ka_cipf_terminal *consumed = ka_cipf_stage_get_input_terminal(sink, 0);
    int32_t status = ka_cipf_pipe_connect(m_pipe, source, m_source_terminal, m_stage, m_stage_input,
                                          KA_CIPF_CONNECTION_SOURCE_HOSTS);
    if (status == 0)
        status =
            ka_cipf_pipe_connect(m_pipe, m_stage, m_output_terminal, sink, consumed, KA_CIPF_CONNECTION_SOURCE_HOSTS);
    if (status != 0)
        return Fail(status, "connect the stages");
    // Group 187's infrared output serves the RGB-IR road alone: this pipe leaves it out, as the HAL leaves out a
    // port its graph does not connect (which takes the RGB-IR unit's kernel out of the stage).
    if (ka_cipf_terminal *infrared = ka_cipf_stage_get_terminal_by_uid(m_stage, kInfraredUid))
    {
        ka_cipf_property *mask = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_UINT64);
        status = mask != nullptr ? ka_cipf_property_set_uint64_value(mask, 0) : -4;
        if (status == 0)
            status = ka_cipf_terminal_set_property_by_uid(infrared, ZEB_PROPERTY_KERNEL_DISABLE, mask);
        ka_cipf_property_destroy(mask);
        if (status != 0)
            return Fail(status, "leave the infrared output out");
    }
    // Raw samples are 10 bits in two bytes each, so the stride is twice the width: 4096 bytes for
    // 2048 pixels. The NV12 stride is the width itself, with no padding, and CheckOutput lays out
    // the model's picture the same way.
    const ka_cipf_frame_format raw{m_sizes[0], m_sizes[1], FourCC("GR1C"), m_sizes[0] * 2, 10};
    const ka_cipf_frame_format nv12{m_sizes[2], m_sizes[3], FourCC("CN12"), m_sizes[2], 8};
    if ((status = ka_cipf_terminal_set_format(m_source_terminal, &raw)) != 0)
        return Fail(status, "set the input format");
    if ((status = ka_cipf_terminal_set_format(m_output_terminal, &nv12)) != 0)
        return Fail(status, "set the output format");
    if (m_use_controller)
    {
        // The order is fixed: the controller identifies the parameter properties before the load,
        // buffers are asked for after it, and the iterator is created once they are registered.
        // PrepareThroughController and Negotiate have already recorded their own errors, so their
        // status is passed on without another Fail.
        if ((status = PrepareThroughController()) != 0)
            return status;
        if ((status = ka_cipf_pipe_load(m_pipe)) != 0)
            return Fail(status, "load the pipe");
        if ((status = Negotiate()) != 0)
            return status;
        m_iterator = ka_cipf_iterator_create(m_pipe);
        return m_iterator != nullptr ? 0 : Fail(-4, "create the iterator");
    }
    // Without the controller every parameter terminal is told the size of its buffer here.
    for (uint32_t i = 0; i < ka_cipf_stage_get_terminal_count(m_stage); ++i)
    {
        ka_cipf_terminal *terminal = ka_cipf_stage_enumerate_terminals(m_stage, i);
        ka_cipf_property *descriptor = terminal_base_get_property_ref(terminal, terminal->uid);
        // Only parameter terminals whose descriptor is still unidentified are given a payload;
        // frame terminals got theirs through the formats above.
        if (terminal->type >= KA_CIPF_TERMINAL_TYPE_PARAM_IN && descriptor != nullptr &&
            descriptor->payload_uid == KA_CIPF_PAYLOAD_UNIDENTIFIED)
        {
            descriptor->payload_uid = terminal->uid;
            descriptor->payload_size = kParameterBytes;
        }
    }
    if ((status = ka_cipf_pipe_load(m_pipe)) != 0)
        return Fail(status, "load the pipe");
    return Negotiate();
}

// Prepares the stages the controller recognises, then has it size every parameter terminal the
// pipe still reports as unidentified. Runs before the pipe is loaded.
int32_t PsysDemoPipe::PrepareThroughController()
{
    if (m_parameter_bytes.empty())
        m_parameter_bytes = PsysDemoParameterBlock(1920, 1080);
    // m_parameters only points into m_parameter_bytes and is handed over again for each frame, so
    // the vector must not be resized or replaced while the pipe is open.
    m_parameters = {m_parameter_bytes.data(), static_cast<uint32_t>(m_parameter_bytes.size())};
    int32_t status = m_controller.init(m_pipe);
    if (status != 0)
        return Fail(status, "create the pipe controller");
    for (uint32_t n = 0; n < ka_cipf_pipe_get_num_stages(m_pipe); ++n)
    {
        const uint32_t uid = ka_cipf_stage_get_uid(ka_cipf_pipe_enumerate_stages(m_pipe, n));
        uint32_t state = 0;
        if ((status = m_controller.identifyStage(uid, &state)) != 0)
            return Fail(status, "identify stage " + std::to_string(uid));
        // Stages the controller does not identify are passed over and are no error.
        if (state != IMAGING_PIPE_CTRL_STAGE_IDENTIFIED)
            continue;
        if ((status = m_controller.prepareStage(uid, &m_parameters)) != 0)
            return Fail(status, "prepare stage " + std::to_string(uid));
        // Comes after prepareStage because the encoders are added to the stage's die; for a stage
        // without one GiveStandInEncoders does nothing.
        GiveStandInEncoders(imaging_pipe_ctrl_get_stage(m_controller.Handle(), uid)->die);
    }
    for (;;)
    {
        ka_cipf_property *property = nullptr;
        if ((status = ka_cipf_pipe_next_unidentified_property(m_pipe, &property)) != 0)
            return Fail(status, "ask for unidentified properties");
        if (property == nullptr)
            return 0;
        status = m_controller.identifyProperty(property);
        // The property is ours once handed out, so it is destroyed before the status is looked at
        // and does not leak on the error path.
        ka_cipf_property_destroy(property);
        if (status != 0)
            return Fail(status, "size a parameter terminal");
    }
}

// Valid only with the controller, as Open creates the iterator on that path alone; both callers
// test m_use_controller first.
ka_cipf_iteration *PsysDemoPipe::Iteration() const
{
    return ka_cipf_iterator_get_first(m_iterator);
}

// Asks the pipe for one buffer requirement after another until it returns none, gives each zeroed
// memory and registers it with the controller or the pipe.
int32_t PsysDemoPipe::Negotiate()
{
    for (;;)
    {
        ka_cipf_buffer *requirement = nullptr;
        int32_t status = ka_cipf_pipe_next_buffer_requirement(m_pipe, &requirement);
        if (status != 0)
            return Fail(status, "ask for buffer requirements");
        if (requirement == nullptr)
            return 0;
        auto registered = std::make_unique<Registered>();
        registered->buffer = requirement;
        registered->terminal = ka_cipf_buffer_get_terminal(requirement);
        if (requirement->payload_tag == KA_CIPF_BUFFER_TAG_FRAME)
        {
            // The payload stores the raw address of this memory, so the vector must keep its size
            // for as long as the buffer exists. The whole frame is described as a single plane,
            // NV12 chroma included.
            registered->memory.assign(FrameBytes(), 0);
            auto *frame = static_cast<ka_cipf_frame *>(requirement->payload);
            frame->plane_count = 1;
            frame->planes[0] = {0, FrameBytes(), registered->memory.data()};
        }
        else
        {
            registered->memory.assign(requirement->payload_size, 0);
            requirement->payload = registered->memory.data();
            // Marks the payload as borrowed: the memory belongs to the Registered entry and is
            // freed with it, not with the buffer.
            requirement->borrowed = 1;
        }
        status = m_use_controller ? m_controller.registerBuffer(requirement)
                                  : ka_cipf_pipe_register_buffer(m_pipe, requirement);
        // Stored before the status is tested, so that Close also destroys a buffer whose
        // registration failed.
        m_buffers.push_back(std::move(registered));
        if (status != 0)
            return Fail(status, "register a buffer");
    }
}

// Finds the two frame buffers by their terminals. Callers pass both pointers as null, since a
// buffer that is not found leaves its pointer untouched; true needs both.
bool PsysDemoPipe::FindFrames(Registered **input, Registered **output)
{
    for (auto &registered : m_buffers)
    {
        if (registered->terminal == m_stage_input)
            *input = registered.get();
        else if (registered->terminal == m_output_terminal)
            *output = registered.get();
    }
    return *input != nullptr && *output != nullptr;
}

// Binds the buffers, fills the input and starts the stage; it does not wait for the result. Wait
// must follow before the output is read.
int32_t PsysDemoPipe::Execute(uint32_t frame_number)
{
    if (m_stage == nullptr)
        return Fail(-16, "no pipe");
    Registered *input = nullptr;
    Registered *output = nullptr;
    if (!FindFrames(&input, &output))
        return Fail(-16, "no frame buffers");
    for (auto &registered : m_buffers)
    {
        // With the controller it binds the parameter buffers of the frame itself.
        if (m_use_controller && registered->buffer->payload_tag != KA_CIPF_BUFFER_TAG_FRAME)
            continue;
        int32_t status = terminal_base_set_current_buffer(registered->terminal, registered->buffer);
        if (status != 0)
            return Fail(status, "bind a buffer");
    }
    if (m_use_controller)
    {
        // The frame's parameters are encoded here, on every frame and before the stage executes.
        int32_t status = m_controller.configureStage(m_stage_uid, Iteration(), &m_parameters);
        if (status != 0)
            return Fail(status, "configure frame " + std::to_string(frame_number));
    }
    const size_t samples = static_cast<size_t>(m_sizes[0]) * m_sizes[1];
    // A supplied frame is used only when its sample count is exactly width times height. Otherwise
    // the buffer gets a byte pattern that changes with the frame number: in frame 5, byte 100 is
    // (300 + 5) mod 256 = 49.
    if (m_input_frame.size() == samples)
        std::memcpy(input->memory.data(), m_input_frame.data(), samples * 2);
    else
        for (uint32_t i = 0; i < FrameBytes(); ++i)
            input->memory[i] = static_cast<uint8_t>(i * 3 + frame_number);
    // The frame number travels in the frame's description at byte 8. CheckOutput reads it from the
    // same place in the output to see that this frame came through.
    std::memcpy(static_cast<ka_cipf_frame *>(input->buffer->payload)->description + 8, &frame_number, 4);
    // Zeroed on every frame so that an earlier picture cannot pass for this one, and because
    // CheckOutput expects zeros wherever the stage writes nothing.
    std::memset(output->memory.data(), 0, output->memory.size());
    int32_t status = ka_cipf_stage_execute(m_stage);
    if (status != 0)
        return Fail(status, "execute frame " + std::to_string(frame_number));
    return 0;
}

// Blocks until the stage is done. The statistics are decoded into m_cache only after that, and
// only with the controller; a failed wait leaves the cache alone.
int32_t PsysDemoPipe::Wait()
{
    int32_t status = ka_cipf_stage_wait(m_stage);
    if (status != 0)
        return Fail(status, "wait for a frame");
    if (m_use_controller &&
        (status = m_controller.decodeStatistics(Iteration(), m_stage_uid, &m_cache, m_buffer_id)) != 0)
        return Fail(status, "decode the statistics");
    return 0;
}

// Runs the ISP model on the very input the stage had and requires equality byte for byte, then
// checks the frame number.
int32_t PsysDemoPipe::CheckOutput(uint32_t frame_number)
{
    Registered *input = nullptr;
    Registered *output = nullptr;
    if (!FindFrames(&input, &output))
        return Fail(-16, "no frame buffers");
    m_input = input->memory;
    m_output = output->memory;
    // The model on the input with the records the device read from the frame's parameter sections (the model's
    // defaults on any other device), into an NV12 frame of the output's size; the rest of the buffer untouched.
    const uint32_t w = m_sizes[2], h = m_sizes[3];
    sim::IspParams params = sim::DefaultIspParams(m_sizes[0], m_sizes[1]);
    // The parameters have to come from the frame just waited for, so this runs before another
    // frame is executed.
    if (const auto *device = dynamic_cast<const orvex::sim::PsysDevice *>(m_device.Get()))
        params = device->LastIspParams();
    std::vector<uint8_t> expected(m_output.size(), 0);
    const sim::IspRawFrame raw{reinterpret_cast<const uint16_t *>(m_input.data()), m_sizes[0], m_sizes[1],
                               static_cast<size_t>(m_sizes[0]) * 2};
    // The chroma plane starts right behind the luma, at w * h: byte 2073600 for 1920 x 1080. Both
    // planes use the stride w.
    const sim::IspNv12Frame picture{expected.data(), w, expected.data() + static_cast<size_t>(w) * h, w, w, h};
    // The comparison covers the whole buffer, not just the picture. With a 4718592-byte buffer and
    // a 3110400-byte picture, the last 1608192 bytes must still be zero, which catches writes past
    // the picture.
    if (sim::RunIsp(raw, params, picture) != sim::IspStatus::Ok ||
        m_output != expected)
        return Fail(-8, "output of frame " + std::to_string(frame_number) + " is not the ISP model's of its input");
    uint32_t output_number = 0;
    std::memcpy(&output_number, static_cast<ka_cipf_frame *>(output->buffer->payload)->description + 8, 4);
    if (output_number != frame_number)
        return Fail(-8, "output frame number " + std::to_string(output_number));
    return 0;
}

// Stops at the first step that fails and returns its status, with the text in m_error. m_input and
// m_output are replaced only in CheckOutput, so after a failed execute or wait they still hold an
// earlier frame.
int32_t PsysDemoPipe::RunFrame(uint32_t frame_number)
{
    int32_t status = Execute(frame_number);
    if (status == 0)
        status = Wait();
    if (status == 0)
        status = CheckOutput(frame_number);
    return status;
}

// Works after a complete Open, a partial one or none, and can be called again: each handle is
// tested before use and cleared afterwards.
void PsysDemoPipe::Close()
{
    // The controller's own frames leave the stages before the pipe goes.
    m_controller.destroy();
    m_cache = {};
    if (m_iterator != nullptr)
        ka_cipf_iterator_destroy(m_iterator);
    m_iterator = nullptr;
    // Buffers are unregistered while the pipe still exists but destroyed only after it, so the
    // pipe never holds a buffer that is gone. Their memory goes last, when m_buffers is cleared.
    for (auto &registered : m_buffers)
        if (m_pipe != nullptr)
            ka_cipf_pipe_unregister_buffer(m_pipe, registered->buffer);
    // Destroying the pipe stops the stage's persistent process group while the pump still delivers.
    if (m_pipe != nullptr)
        ka_cipf_pipe_destroy(m_pipe);
    m_pipe = nullptr;
    m_stage = nullptr;
    for (auto &registered : m_buffers)
        ka_cipf_buffer_destroy(registered->buffer);
    m_buffers.clear();
    if (m_builder != nullptr)
        ka_cipb_destroy(m_builder);
    m_builder = nullptr;
    // The pump uses both the device and the handle, so it stops before the handle is closed, and
    // the device reference is dropped at the very end.
    m_pump.Stop();
    if (m_fd != 0)
        ka_cipr_close(m_fd);
    m_fd = 0;
    ka_cipf_set_backend_entries(nullptr);
    m_device.Reset();
}
