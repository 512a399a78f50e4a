/*
 * Turns a terminal's format and buffers into what the stage's process group needs. A format is
 * kept as a frame descriptor in a terminal property, and once the stage has a public process group
 * the descriptor is copied into that group's matching terminal. The first registration of a buffer
 * with a payload builds the parameter block and then the public group, which replays the
 * descriptors of the enabled data terminals, so those terminals need their formats by then.
 * Registration also ties the memory to the PSYS device and leaves references on the buffer;
 * unregistration takes the memory tie back. Buffer rings hang on terminals as properties too.
 */
#include <cstring>

#include "cipf/cipf_buffer_ring.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_memory.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_frameformat.h"
#include "pipe/ka_dump.h"
#include "pipe/zeb_stage.h"
#include "psys/psys_manifest.h"
#include "psys/psys_process_group.h"
#include "psys/psys_terminal.h"

namespace
{
const char kTag[] = "ZEB_STAGE[XOS]";

void entry(const char *function)
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", function);
}

// The array reference takes a literal of exactly four characters plus its terminator. The first
// character lands in the top byte, so "NV12" gives 0x4E563132. Going through uint8_t keeps a
// character with its high bit set from sign-extending over the bytes above it.
constexpr uint32_t fourcc(const char (&text)[5])
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}

// One row of the two tables below. What the bit count means depends on the table: the space an
// element takes in memory, or how many of those bits are significant.
struct fourcc_bits
{
    uint32_t fourcc;
    uint8_t bits;
};

// Storage size of one element. P010 stands here with 16 because its samples sit in 16-bit
// containers, while kPrecision gives it 10. A format that is absent falls back to the
// bits_per_pixel its caller supplied.
const fourcc_bits kElementBits[] = {
    {fourcc("NV21"), 8},  {fourcc("RG8C"), 8},  {fourcc("TILE"), 8},  {fourcc("GR8C"), 8},  {fourcc("IYUV"), 8},
    {fourcc("NV12"), 8},  {fourcc("CSYI"), 8},  {fourcc("CT12"), 8},  {fourcc("GB8C"), 8},  {fourcc("CIYU"), 8},
    {fourcc("CN12"), 8},  {fourcc("CILE"), 8},  {fourcc("BG8C"), 8},  {fourcc("RG1C"), 10}, {fourcc("GR1C"), 10},
    {fourcc("GB1C"), 10}, {fourcc("CS40"), 10}, {fourcc("BG1C"), 10}, {fourcc("y036"), 12}, {fourcc("CS42"), 12},
    {fourcc("V420"), 16}, {fourcc("y032"), 16}, {fourcc("S420"), 16}, {fourcc("T010"), 16}, {fourcc("T012"), 16},
    {fourcc("PC10"), 16}, {fourcc("PC12"), 16}, {fourcc("P412"), 16}, {fourcc("P010"), 16}, {fourcc("P012"), 16},
    {fourcc("P01L"), 16}, {fourcc("P01Y"), 16}, {fourcc("C010"), 16}, {fourcc("C012"), 16},
};

// Significant bits of a sample. _psys_set_format consults this only for formats to which
// ka_cipr_format_get_bpp gives a non-zero size, and it refuses such a format when it has no row
// here, so supporting a new one means adding a row.
const fourcc_bits kPrecision[] = {
    {fourcc("GR8C"), 8},  {fourcc("RG8C"), 8},  {fourcc("CT12"), 8},  {fourcc("GB8C"), 8},  {fourcc("CN12"), 8},
    {fourcc("CILE"), 8},  {fourcc("CIYU"), 8},  {fourcc("BG8C"), 8},  {fourcc("RG1C"), 10}, {fourcc("T010"), 10},
    {fourcc("P010"), 10}, {fourcc("P01L"), 10}, {fourcc("P01Y"), 10}, {fourcc("PC10"), 10}, {fourcc("CS40"), 10},
    {fourcc("GB1C"), 10}, {fourcc("GR1C"), 10}, {fourcc("BG1C"), 10}, {fourcc("C010"), 10}, {fourcc("PL12"), 12},
    {fourcc("T012"), 12}, {fourcc("PC12"), 12}, {fourcc("P012"), 12}, {fourcc("C012"), 12},
    {fourcc("NV12"), 8},  {fourcc("BG10"), 10}, {fourcc("GB10"), 10}, {fourcc("GR10"), 10}, {fourcc("RG10"), 10},
    // The 8-bit planar frame the controller gives a TNR reference whose pipe terminal has no format of its own.
    {fourcc("CSYI"), 8},
};

// Linear search in which the first match wins. The caller picks the fallback, so passing 0 makes a
// missing row detectable, since no row holds 0.
uint32_t lookup(const fourcc_bits *table, size_t count, uint32_t code, uint32_t fallback)
{
    for (size_t i = 0; i < count; ++i)
        if (table[i].fourcc == code)
            return table[i].bits;
    return fallback;
}

// Returns a pointer into the property's payload, not a copy, so writes through it change the
// terminal's stored descriptor. Null means that no format has been set yet or that the payload is
// too small to be a descriptor.
ka_qmz_frame_descriptor *frame_descriptor_of(const ka_cipf_terminal *terminal)
{
    ka_cipf_property *property = terminal_base_get_property_ref(terminal, ZEB_PROPERTY_FRAME_DESCRIPTOR);
    if (property == nullptr || property->payload_size < sizeof(ka_qmz_frame_descriptor))
        return nullptr;
    return static_cast<ka_qmz_frame_descriptor *>(property->payload.pointer);
}

// An absent property is a success with `present` false and `value` left as it was. Only a property
// that exists but cannot be read as a 32-bit number is an error, which lets callers treat these
// settings as optional.
int32_t read_u32(const ka_cipf_terminal *terminal, uint32_t uid, bool *present, uint32_t *value)
{
    ka_cipf_property *property = terminal_base_get_property_ref(terminal, uid);
    *present = property != nullptr;
    if (property == nullptr)
        return 0;
    return ka_cipf_property_get_uint32_value(property, value) == 0 ? 0 : -ka_err_not_found;
}

// The terminal manifest a stage terminal was made from: its uid is stage uid + 1 + manifest index.
const ka_qmz_terminal_manifest *data_manifest_of(const ka_cipf_terminal *terminal, const psys_stage_private *priv,
                                                 uint32_t *index)
{
    // With a stage uid of 0x00050000, terminal 0x00050003 gives manifest index 2. This is the
    // manifest's numbering; the index inside the process group comes from _get_pg_terminal_idx and
    // need not be the same.
    uint32_t stage_uid = ka_cipf_stage_get_uid(ka_cipf_terminal_get_stage(terminal));
    *index = terminal->uid - stage_uid - 1;
    return ka_qmz_manifest_get_data_terminal_manifest(priv->program_group.manifest, *index);
}

// Null covers both a terminal without a ring property and a property whose reference cannot be
// read. The push and pull functions below turn that into their own error codes.
ka_cipf_buffer_ring *ring_of(const ka_cipf_terminal *terminal)
{
    ka_cipf_property *property = terminal_base_get_property_ref(terminal, ZEB_PROPERTY_BUFFER_RING);
    void *ring = nullptr;
    if (property == nullptr || ka_cipf_property_get_value_reference(property, &ring) != 0)
        return nullptr;
    return static_cast<ka_cipf_buffer_ring *>(ring);
}

// The section a registration ties to the PSYS: the buffer's own, or a frame's first plane.
int32_t payload_section(const ka_cipf_buffer *buffer, ka_cipf_payload_section *section)
{
    if (buffer->payload_tag == KA_CIPF_BUFFER_TAG_FRAME)
    {
        ka_cipf_frame *frame = ka_cipf_buffer_get_frame_ref(buffer);
        if (frame == nullptr)
            return -ka_err_not_found;
        *section = frame->planes[0];
        return 0;
    }
    *section = {buffer->payload_tag, buffer->payload_size, buffer->payload};
    return 0;
}

// Needs an existing public group, which both callers check first. The frame fields are written
// before the optional link, connection and stream settings, so an error from one of those leaves
// the new frame description in the group.
int32_t _update_frame_desc_to_public_pg(psys_stage_private *priv, ka_cipf_terminal *terminal,
                                        const ka_qmz_frame_descriptor *source)
{
    uint32_t index = 0;
    if (_get_pg_terminal_idx(terminal, priv, &index) != 0)
        return -ka_err_argument;
    ka_qmz_terminal *group_terminal = ka_qmz_process_group_get_terminal(priv->public_pg, index);
    if (group_terminal == nullptr)
        return -ka_err_argument;
    ka_qmz_frame_descriptor *target = ka_qmz_data_terminal_get_frame_descriptor(group_terminal);
    if (target == nullptr)
        return -ka_err_not_found;
    target->frame_format_type = source->frame_format_type;
    target->stride = source->stride;
    target->frame_attribute = source->frame_attribute;
    target->bits_per_pixel = source->bits_per_pixel;
    target->backend_attribute = source->backend_attribute;
    std::memcpy(target->attributes, source->attributes, sizeof(target->attributes));
    target->width = source->width;
    target->height = source->height;
    // The plane count and offsets are worked out afresh from format, height and stride, and the
    // source's own plane_count is not used. The array starts at zero, so an offset the layout does
    // not write reaches the group as 0.
    uint32_t offsets[4] = {};
    target->plane_count = ka_qmz_frame_plane_layout(source->frame_format_type, source->height, source->stride, offsets);
    std::memcpy(target->plane_offsets, offsets, sizeof(offsets));
    bool present = false;
    uint32_t value = 0;
    if (read_u32(terminal, ZEB_PROPERTY_LINK_ID, &present, &value) != 0)
        return -ka_err_not_found;
    if (present)
    {
        // Ids 0 to 11 pass. The range is checked on the 32-bit value because the setter takes a
        // uint8_t, and 256 would otherwise arrive as 0.
        if (value >= 12)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Using undefined link-id : %u", value);
            return -ka_err_argument;
        }
        if (ka_qmz_data_terminal_set_link_id(group_terminal, static_cast<uint8_t>(value)) != 0)
            return -ka_err_not_found;
    }
    if (read_u32(terminal, ZEB_PROPERTY_CONNECTION_TYPE, &present, &value) != 0)
        return -ka_err_not_found;
    if (present)
    {
        // Connection types 0, 1 and 2 pass. A terminal without this property keeps what the group
        // was created with.
        if (value >= 3)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Using underfined connection_type:%u", value);
            return -ka_err_argument;
        }
        if (ka_qmz_data_terminal_set_connection_type(group_terminal, value) != 0)
            return -ka_err_not_found;
    }
    if (read_u32(terminal, ZEB_PROPERTY_STREAM_BUFFER_SIZE, &present, &value) != 0)
        return -ka_err_not_found;
    if (present && ka_qmz_data_terminal_set_line_attribute(group_terminal, static_cast<uint16_t>(value)) != 0)
        return -ka_err_not_found;
    return 0;
}

// Gives the figures _configure_single_fragment needs to turn pixels into positions on a line: the
// bits per element, the factor multiplier/divisor applied to x, and the number by which a line's
// capacity is divided. The bits are also the return value, which that caller ignores in favour of
// the output parameter.
int32_t _get_frame_format_info(const ka_qmz_frame_descriptor *descriptor, uint32_t *bits, uint32_t *multiplier,
                               uint32_t *divisor, uint32_t *line_factor)
{
    uint32_t e = descriptor->bits_per_pixel;
    *multiplier = 1;
    *divisor = 1;
    *line_factor = 1;
    switch (descriptor->frame_format_type)
    {
    // These formats store each element in whole bytes, so 10 bits count as 16 and 8 bits stay 8.
    case 20:
    case 21:
    case 22:
    case 23:
    case 25:
        *bits = (e + 7) / 8 * 8;
        break;
    // Whole bytes again, but a stride's worth of bits holds only half as many pixels: a stride of
    // 4096 at 16 bits gives 2048 elements and therefore 1024 pixels.
    case 42:
    case 43:
        *bits = (e + 7) / 8 * 8;
        *line_factor = 2;
        break;
    // An element takes one and a half times its bits, so 10 gives 15, and x grows by the same 3/2.
    // Nothing is rounded to whole bytes here.
    case 47:
        *bits = 3 * e / 2;
        *multiplier = 3;
        *divisor = 2;
        *line_factor = 2;
        break;
    default:
        *bits = e;
        break;
    }
    return static_cast<int32_t>(*bits);
}
} // namespace

// Byte offset of element x on its line. Zero bits give offset 0, which also keeps the division
// below from dividing by zero.
uint16_t _get_fragment_offset(uint16_t x, uint16_t bits, uint32_t frame_format_type)
{
    if (bits == 0)
        return 0;
    // These formats pack elements into 64-byte words, and an element does not straddle two words.
    // At 10 bits a word holds 51 elements, so x = 640 lies 12 full words and 28 elements in: 768 +
    // 35 = 803 bytes. The plain formula at the end would give 800, because it ignores the 2 bits
    // left over in each word.
    if (frame_format_type == 3 || frame_format_type == 43 || frame_format_type == 47)
    {
        uint32_t per_word = 512u / bits;
        return static_cast<uint16_t>(64u * (x / per_word) + (static_cast<uint32_t>(bits) * (x % per_word)) / 8u);
    }
    return static_cast<uint16_t>(static_cast<uint32_t>(x) * bits / 8u);
}

// Fills the terminal's frame descriptor from a pipe format and creates it on the first call.
// Before the stage has a parameter block the descriptor only waits in the property; creating the
// public group picks it up later. Once the block exists, the change is passed on at once.
int32_t _psys_set_format(ka_cipf_terminal *terminal, const ka_cipf_frame_format *format)
{
    entry(__func__);
    if (terminal == nullptr || format == nullptr)
        return -ka_err_argument;
    psys_stage_private *priv = zeb_stage_private(ka_cipf_terminal_get_stage(terminal));
    if (priv == nullptr)
        return -ka_err_not_found;
    ka_qmz_frame_descriptor *descriptor = frame_descriptor_of(terminal);
    if (descriptor == nullptr)
    {
        ka_cipf_property *property = ka_cipf_property_create();
        if (property == nullptr)
            return -ka_err_nomemory;
        int32_t status = ka_cipf_property_set_payload_uid(property, ZEB_PROPERTY_FRAME_DESCRIPTOR);
        if (status == 0)
            status = ka_cipf_property_allocate_payload(property, sizeof(ka_qmz_frame_descriptor));
        if (status == 0)
        {
            // The payload is cleared because a format fills only some of the fields, and the whole
            // attributes array is later copied to the process group.
            std::memset(property->payload.pointer, 0, sizeof(ka_qmz_frame_descriptor));
            status = terminal_base_add_property(terminal, ZEB_PROPERTY_FRAME_DESCRIPTOR, property);
        }
        // The property is destroyed here only when it did not make it onto the terminal. After a
        // successful add the terminal holds it, and the descriptor is looked up again through the
        // terminal.
        if (status != 0)
        {
            ka_cipf_property_destroy(property);
            return status;
        }
        descriptor = frame_descriptor_of(terminal);
    }
    uint32_t type = 0;
    uint8_t raw = 0;
    uint8_t packed = 0;
    if (fourcc_to_qmz_frame_format(format->fourcc, &type, &raw, &packed) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "ZEB stage: No QMZ frame format type matching the given 4CC.%c%c%c%c",
                   static_cast<char>((format->fourcc >> 24) & 0x7F), static_cast<char>((format->fourcc >> 16) & 0x7F),
                   static_cast<char>((format->fourcc >> 8) & 0x7F), static_cast<char>(format->fourcc & 0x7F));
        return -ka_err_argument;
    }
    descriptor->frame_format_type = type;
    descriptor->width = static_cast<uint16_t>(format->width);
    descriptor->height = static_cast<uint16_t>(format->height);
    descriptor->stride = format->bytes_per_line;
    // Plane offsets and the line limit for output fragments are later computed from this stored
    // stride, so the doubling has to happen before the descriptor is passed on.
    if (type == 62 || format->fourcc == 0x6256304B)
        descriptor->stride *= 2;
    uint32_t bits = lookup(kElementBits, std::size(kElementBits), format->fourcc, format->bits_per_pixel);
    // Raw samples that are not packed occupy whole bytes: a 10-bit raw format is stored with 16
    // bits per pixel, while its packed form keeps 10.
    if (raw != 0 && packed == 0)
        bits = (bits + 7) / 8 * 8;
    // Both descriptor fields below are uint8_t, so a larger value would be cut, and 0 would later
    // be a divisor in the fragment computation.
    if (bits == 0 || bits > 0xFF)
        return -2;
    descriptor->frame_attribute = static_cast<uint8_t>(bits);
    descriptor->bits_per_pixel = static_cast<uint8_t>(bits);
    // For these formats the two fields part: P010 keeps bits_per_pixel 16, the container, and gets
    // frame_attribute 10, the precision. For the others both hold the same number.
    if (ka_cipr_format_get_bpp(format->fourcc) != 0)
    {
        descriptor->backend_attribute = 1;
        uint32_t precision = lookup(kPrecision, std::size(kPrecision), format->fourcc, 0);
        if (precision == 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "Precision for format %x unknown!", format->fourcc);
            return -2;
        }
        descriptor->frame_attribute = static_cast<uint8_t>(precision);
    }
    // A stage whose fragment count was not set runs as one fragment with one run. The count is
    // settled before the parameter block is made, because the block is sized by it.
    if (priv->fragment_count == 0)
    {
        priv->fragment_count = 1;
        priv->run_count = 1;
    }
    return priv->parameters != nullptr ? _update_terminal_parameters(terminal) : 0;
}

// Checks the terminal's descriptor against its manifest and copies it into the public group if
// there is one. A disabled terminal, a terminal without a descriptor and a stage without a group
// all answer 0, so this can be called at any stage of the set-up.
int32_t _update_terminal_parameters(ka_cipf_terminal *terminal)
{
    entry(__func__);
    uint8_t enabled = 0;
    if (_is_terminal_enabled(terminal, &enabled) != 0 || enabled == 0)
        return 0;
    ka_cipf_stage *stage = ka_cipf_terminal_get_stage(terminal);
    psys_stage_private *priv = zeb_stage_private(stage);
    if (priv == nullptr)
        return -ka_err_not_found;
    uint32_t index = 0;
    const ka_qmz_terminal_manifest *manifest = data_manifest_of(terminal, priv, &index);
    if (manifest == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Cannot acquire data terminal manifest for terminal %d",
                   static_cast<int>(index));
        return -2;
    }
    uint64_t formats = ka_qmz_data_terminal_manifest_get_format_bitmap(manifest);
    // The mask takes out bits 33 to 40, so a manifest that offers nothing but those formats draws
    // the warning as well. It is only a warning, and the terminal is still set up.
    if ((formats & ~0x1FE00000000ull) == 0)
        ka_qmz_log(ka_qmz_log_warning, kTag, "Terminal %d doesn't expose any pixel format support!",
                   static_cast<int>(index));
    ka_qmz_frame_descriptor *descriptor = frame_descriptor_of(terminal);
    if (descriptor == nullptr)
        return 0;
    // The comparison with 64 has to come first, since shifting a 64-bit value by 64 or more is
    // undefined. An unadvertised format is logged together with the list of advertised ones and is
    // then used anyway.
    if (descriptor->frame_format_type >= 64 || ((formats >> descriptor->frame_format_type) & 1) == 0)
    {
        ka_qmz_log(ka_qmz_log_warning, kTag,
                   "[PG_ID %d] Terminal %d does not advertise support for format %d. Setting it anyway. (%#10llx)",
                   static_cast<int>(stage->uid >> 16), static_cast<int>(index),
                   static_cast<int>(descriptor->frame_format_type), static_cast<unsigned long long>(formats));
        for (uint32_t bit = 0; bit < 64; ++bit)
            if ((formats >> bit) & 1)
                ka_qmz_log(ka_qmz_log_warning, kTag, "advertises support for format: %d", static_cast<int>(bit));
    }
    // Without a group there is nowhere to copy to yet. _create_public_process_group calls this
    // function again for the enabled data terminals once the group exists.
    if (priv->public_pg != nullptr)
        return _update_frame_desc_to_public_pg(priv, terminal, descriptor);
    return 0;
}

// The descriptor holds width, height, x and y in pixels, in that order. Bits and stride are read
// from the group's own frame descriptor, so the terminal's format has to reach the group before
// its fragments are set.
int32_t _configure_single_fragment(ka_qmz_terminal *terminal, uint32_t fragment, const uint16_t descriptor[4])
{
    ka_qmz_fragment_descriptor *target = ka_qmz_data_terminal_get_fragment_descriptor(terminal, fragment);
    ka_qmz_frame_descriptor *frame = ka_qmz_data_terminal_get_frame_descriptor(terminal);
    if (target == nullptr || frame == nullptr)
        return -ka_err_not_found;
    const uint16_t width = descriptor[0];
    const uint16_t height = descriptor[1];
    const uint16_t x = descriptor[2];
    const uint16_t y = descriptor[3];
    uint32_t bits = 0, multiplier = 1, divisor = 1, line_factor = 1;
    _get_frame_format_info(frame, &bits, &multiplier, &divisor, &line_factor);
    // A width of 0 leaves the fragment's existing descriptor untouched and counts as success.
    if (width == 0)
        return 0;
    if ((bits & 0xFF) == 0)
        return -2;
    // Only format 47 has a factor other than 1 here, so x = 100 becomes 150 there. The line limit
    // below works with the unscaled x, because it is counted in pixels.
    const uint16_t scaled_x = static_cast<uint16_t>(static_cast<uint32_t>(x) * multiplier / divisor);
    uint16_t written_width = width;
    // An output fragment must not write past the end of its line. With stride 4096 and 16 bits a
    // line holds 2048 pixels, so x = 1920 with width 256 is cut to 128, and a fragment starting at
    // or beyond 2048 gets width 0. Input fragments keep the width they were given.
    if (!ka_qmz_terminal_is_input(terminal))
    {
        uint64_t line = static_cast<uint64_t>(frame->stride) * 8 / bits / line_factor;
        if (static_cast<uint64_t>(x) + width > line)
            written_width = line > x ? static_cast<uint16_t>(line - x) : 0;
    }
    target->width = written_width;
    target->height = height;
    target->x = scaled_x;
    target->y = y;
    target->line_offset = _get_fragment_offset(scaled_x, static_cast<uint16_t>(bits), frame->frame_format_type);
    target->y_again = y;
    return 0;
}

// Writes straight into the public process group and keeps no copy for a group made later. If one
// fragment fails, the fragments before it stay written.
int32_t _set_fragment_descriptors_from_property(ka_cipf_terminal *terminal, ka_cipf_property *property)
{
    entry(__func__);
    psys_stage_private *priv = zeb_stage_private(ka_cipf_terminal_get_stage(terminal));
    if (priv == nullptr)
        return -ka_err_not_found;
    const uint32_t count = priv->fragment_count;
    // Each fragment takes four 16-bit values, so 4 fragments need exactly 32 bytes. A shorter or
    // longer payload is refused, as is a stage whose fragment count is still 0.
    if (ka_cipf_property_get_payload_size(property) != count * 8u || count == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Fragment descriptor size mismatch!");
        return -ka_err_argument;
    }
    uint32_t index = 0;
    if (_get_pg_terminal_idx(terminal, priv, &index) != 0)
        return -ka_err_not_found;
    ka_qmz_terminal *group_terminal = ka_qmz_process_group_get_terminal(priv->public_pg, index);
    if (group_terminal == nullptr)
        return -ka_err_not_found;
    uint16_t descriptors[ZEB_STAGE_MAX_FRAGMENTS][4];
    int32_t status = ka_cipf_property_read_payload(property, descriptors, count * 8u);
    if (status != 0)
        return status;
    for (uint32_t f = 0; f < count; ++f)
        if ((status = _configure_single_fragment(group_terminal, f, descriptors[f])) != 0)
            return status;
    return 0;
}

// Builds the block that describes programs, terminals and fragments, from which the process
// group's size and contents are then made. A stage that already has one returns at once. Each
// enabled data terminal must have a format, otherwise the call fails.
int32_t _create_stage_pg_param(ka_cipf_stage *stage)
{
    entry(__func__);
    psys_stage_private *priv = zeb_stage_private(stage);
    if (priv == nullptr)
        return -ka_err_not_found;
    if (priv->parameters != nullptr)
        return 0;
    const ka_qmz_program_group_manifest *manifest = priv->program_group.manifest;
    const uint8_t programs = ka_qmz_manifest_get_program_count(manifest);
    const uint8_t terminals = ka_qmz_manifest_get_terminal_count(manifest);
    const uint16_t fragments = priv->fragment_count != 0 ? priv->fragment_count : 1;
    const uint64_t size = ka_qmz_program_group_param_get_size(programs, terminals, fragments);
    if (size == 0 || size > 0xFFFFFFFFull)
        return -ka_err_nomemory;
    ka_cipr_memory memory{};
    int32_t status = 0;
    ka_cipr_buffer *buffer = ka_cipr_psys_create_device_buffer(priv->context, static_cast<uint32_t>(size),
                                                               KA_CIPR_MEMORY_ALLOCATE_CPU_PTR, &memory, &status);
    if (buffer == nullptr)
    {
        if (status == -ka_err_not_found)
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to access psys memory device", __func__);
        return status;
    }
    // At least one element is requested because an allocation of zero elements may return null,
    // which would look like running out of memory. The array serves only the initialisation and is
    // freed straight after it, whatever the outcome.
    auto *types = static_cast<uint32_t *>(KA_CIPR_CALLOC(terminals != 0 ? terminals : 1, sizeof(uint32_t)));
    if (types == nullptr)
        status = -ka_err_nomemory;
    auto *block = static_cast<ka_qmz_program_group_param *>(memory.cpu_ptr);
    if (status == 0 && ka_qmz_program_group_param_init(block, programs, terminals, fragments, types) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to init program group params!", __func__);
        status = -ka_err_not_found;
    }
    KA_CIPR_FREE(types);
    // The kernel choice goes into the block before _create_public_process_group computes the size
    // from that block and creates the group with it.
    if (status == 0)
        ka_qmz_program_group_param_set_kernel_bitmap(block, priv->stage_kernels);
    if (status != 0)
    {
        ka_cipr_buffer_destroy(buffer);
        return status;
    }
    // From here the private block holds the buffer. Until this point each failure destroyed it, so
    // the stage does not see a half-initialised block.
    priv->parameter_buffer = buffer;
    priv->parameters = block;
    priv->parameter_size = size;
    if (priv->fragment_count == 0)
    {
        priv->fragment_count = fragments;
        priv->run_count = fragments;
    }
    // Parameter terminals carry no frame and are passed over. When no public group exists yet,
    // this pass only checks the formats against the manifest; the copying happens when the group
    // is created.
    for (uint32_t i = 0; i < ka_cipf_stage_get_terminal_count(stage); ++i)
    {
        ka_cipf_terminal *terminal = ka_cipf_stage_enumerate_terminals(stage, i);
        if (terminal == nullptr || terminal->type >= KA_CIPF_TERMINAL_TYPE_PARAM_IN || terminal->enabled == 0)
            continue;
        if (ka_cipf_terminal_get_format_ref(terminal) == nullptr)
            return -ka_err_not_found;
        if ((status = _update_terminal_parameters(terminal)) != 0)
            return status;
    }
    return 0;
}

// Registered buffers were given this group's pointer as a reference, and this function does not
// visit them, so those references must not be followed afterwards. Clearing the pointer makes the
// next registration with a payload build a new group.
void _destroy_public_process_group(psys_stage_private *priv)
{
    KA_CIPR_FREE(priv->public_pg);
    priv->public_pg = nullptr;
}

// The group lives in ordinary zeroed memory, not in a device buffer. The stage's pointer is
// overwritten on success, so a group it already has must be destroyed first; _psys_register_buffer
// comes here only when there is none.
int32_t _create_public_process_group(ka_cipf_stage *stage)
{
    entry(__func__);
    if (stage == nullptr)
        return -ka_err_argument;
    psys_stage_private *priv = zeb_stage_private(stage);
    if (priv == nullptr)
        return -ka_err_not_found;
    int32_t status = 0;
    // A stage without a parameter block gets size 0 and so ends in the same error as a manifest
    // whose size cannot be computed.
    const uint32_t size = priv->parameters != nullptr
                              ? ka_qmz_process_group_compute_size(priv->program_group.manifest, priv->parameters)
                              : 0;
    void *memory = nullptr;
    if (size == 0)
        status = -ka_err_not_found;
    else if ((memory = KA_CIPR_CALLOC(1, size)) == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to allocate memory for process group", __func__);
        status = -ka_err_nomemory;
    }
    if (status == 0)
    {
        ka_qmz_program_group_param_set_protocol_version(priv->parameters, 1);
        // The group has to be built in place at the start of the allocation: a different address
        // returned, null included, counts as failure, because the same pointer is later freed as
        // the group.
        if (ka_qmz_process_group_create(memory, priv->program_group.manifest, priv->parameters) != memory)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to create process group %p %p", __func__,
                       static_cast<void *>(priv->program_group.manifest), static_cast<void *>(priv->parameters));
            status = -ka_err_not_found;
        }
    }
    if (status == 0)
    {
        // The pointer is set before the loop because _update_terminal_parameters copies
        // descriptors only when the stage has a group. If a terminal then fails, the pointer is
        // cleared again before the memory is freed.
        priv->public_pg = static_cast<ka_qmz_process_group *>(memory);
        for (uint32_t i = 0; i < ka_cipf_stage_get_terminal_count(stage) && status == 0; ++i)
        {
            ka_cipf_terminal *terminal = ka_cipf_stage_enumerate_terminals(stage, i);
            if (terminal == nullptr)
                status = -ka_err_not_found;
            else if (terminal->type < KA_CIPF_TERMINAL_TYPE_PARAM_IN && terminal->enabled != 0)
                status = ka_cipf_terminal_get_format_ref(terminal) == nullptr ? -ka_err_not_found
                                                                              : _update_terminal_parameters(terminal);
        }
        if (status != 0)
            priv->public_pg = nullptr;
    }
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: public process group NOT created", __func__);
        KA_CIPR_FREE(memory);
        return status;
    }
    ka_qmz_log(ka_qmz_log_progress, kTag, "%s: public process group created, size %d", __func__,
               static_cast<int>(size));
    return 0;
}

// Leaves the PSYS memory device on the buffer as a reference, for whoever allocates its memory. A
// disabled terminal answers -ka_err_end and logs at progress level, so a caller can tell it from a
// real failure.
int32_t _psys_get_buffer_requirement(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    entry(__func__);
    if (terminal == nullptr || buffer == nullptr)
        return -ka_err_argument;
    uint8_t enabled = 0;
    if (_is_terminal_enabled(terminal, &enabled) != 0 || enabled == 0)
    {
        ka_qmz_log(ka_qmz_log_progress, kTag, "%s: terminal is disabled, not setting buffer", __func__);
        return -ka_err_end;
    }
    psys_stage_private *priv = zeb_stage_private(ka_cipf_terminal_get_stage(terminal));
    if (priv == nullptr)
        return -ka_err_not_found;
    ka_cipr_memory_device *device = ka_cipr_psys_get_memory_device(priv->context);
    if (device == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to access psys memory device", __func__);
        return -ka_err_not_found;
    }
    return ka_cipf_buffer_add_reference(buffer, ZEB_REFERENCE_MEMORY_DEVICE, device);
}

// Works in three steps: refresh the frame descriptor from the buffer's format, tie the memory to
// the PSYS device, then attach the public group's references, creating the group if this is the
// first buffer. The platform reference marks a buffer as registered, so a second call with the
// same buffer stops there.
int32_t _psys_register_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    entry(__func__);
    if (terminal == nullptr || buffer == nullptr)
        return -ka_err_argument;
    ka_cipf_stage *stage = ka_cipf_terminal_get_stage(terminal);
    psys_stage_private *priv = zeb_stage_private(stage);
    if (priv == nullptr)
        return -ka_err_not_found;
    ka_cipf_payload_section section{};
    if (payload_section(buffer, &section) != 0)
        return -ka_err_not_found;
    const bool frame = buffer->payload_tag == KA_CIPF_BUFFER_TAG_FRAME;
    ka_cipf_frame_format format{};
    if (frame && ka_cipf_buffer_get_frame_format(buffer, &format) == 0 && ka_cipr_format_get_bpp(format.fourcc) != 0)
    {
        ka_qmz_frame_descriptor *descriptor = frame_descriptor_of(terminal);
        if (descriptor == nullptr)
            return -ka_err_not_found;
        ka_cipf_frame *planes = ka_cipf_buffer_get_frame_ref(buffer);
        // Plane 0 is the payload section itself, so only the further planes are noted: with three
        // planes, planes 1 and 2 go to attributes 0 and 1 as the low 32 bits of their pointers.
        // The limit of 6 bounds the attribute index. Of these values the attributes reach the
        // public group, while its plane count is computed from the format.
        if (planes->plane_count >= 2)
        {
            descriptor->plane_count = planes->plane_count;
            for (uint32_t i = 1; i < planes->plane_count && i < KA_CIPF_FRAME_MAX_PLANES && i <= 6; ++i)
                descriptor->attributes[i - 1] =
                    static_cast<uint32_t>(reinterpret_cast<uintptr_t>(planes->planes[i].pointer));
        }
        descriptor->backend_attribute = 1;
        // When no group exists yet, the changed descriptor simply stays in the property, and
        // creating the group further down copies it if the terminal is enabled.
        if (priv->public_pg != nullptr)
        {
            int32_t status = _update_frame_desc_to_public_pg(priv, terminal, descriptor);
            if (status != 0)
                return status;
        }
    }
    // A buffer without memory has nothing to register. It gets no references and does not cause
    // the group to be created.
    if (section.pointer == nullptr)
        return 0;
    void *existing = nullptr;
    if (ka_cipf_buffer_query_reference(buffer, KA_CIPF_REFERENCE_PLATFORM, &existing) == 0 && existing != nullptr)
    {
        ka_qmz_log(ka_qmz_log_notice, kTag, "%s: bypassing PSYS register, already registered once", __func__);
        return 0;
    }
    ka_cipr_buffer *os_buffer = nullptr;
    // A platform payload already is a buffer object owned by someone else. The other kinds get a
    // new object wrapped around their memory, which this stage has to destroy itself; the tag
    // tells the two apart in the failure path below and in _psys_unregister_buffer.
    if (section.tag == KA_CIPF_BUFFER_TAG_PLATFORM)
        os_buffer = static_cast<ka_cipr_buffer *>(section.pointer);
    else
    {
        // For a frame this word from the description decides how its memory is named: low two bits
        // equal to 2 mean a handle, anything else a CPU pointer. The upper 16 bits are passed on
        // as creation flags, so 0x00010002 is a handle with flag 0x00010000 added. Other payloads
        // keep 0 and are taken as CPU pointers.
        uint32_t word = 0;
        if (frame)
        {
            ka_cipf_frame *planes = ka_cipf_buffer_get_frame_ref(buffer);
            std::memcpy(&word, planes->description + 32, sizeof(word));
        }
        ka_cipr_memory user{section.size, section.pointer, 0, KA_CIPR_MEMORY_CPU_PTR, nullptr};
        uint32_t flags = KA_CIPR_MEMORY_CPU_PTR | (word & 0xFFFF0000u);
        if ((word & 3u) == 2u)
        {
            // The frame names its memory by a handle: kept whole, never read as an address of ours.
            user = {section.size, nullptr, reinterpret_cast<uintptr_t>(section.pointer),
                    KA_CIPR_MEMORY_HW_ONLY | KA_CIPR_MEMORY_HANDLE, nullptr};
            flags = KA_CIPR_MEMORY_HW_ONLY | KA_CIPR_MEMORY_HANDLE | (word & 0xFFFF0000u);
        }
        os_buffer = ka_cipr_buffer_create(section.size, flags, &user);
        if (os_buffer == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to create CIPR buffer object", __func__);
            return -ka_err_nomemory;
        }
    }
    int32_t status = 0;
    // Device id 0 means the object is not tied to a device yet, so it is migrated now. One already
    // on the PSYS device is used as it is, and one on another device is refused.
    if (os_buffer->device_id == 0)
    {
        ka_cipr_memory_device *device = ka_cipr_psys_get_memory_device(priv->context);
        if (device == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to access psys memory device", __func__);
            status = -ka_err_not_found;
        }
        else if ((status = ka_cipr_memory_device_migrate_buffer(device, os_buffer)) != 0)
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to migrate CIPR buffer object with PSYS device", __func__);
    }
    else if (os_buffer->device_id != KA_CIPR_PSYS_DEVICE_ID)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no support CIPR buffers migrated with non-PSYS device", __func__);
        status = -ka_err_argument;
    }
    // With this reference in place the buffer counts as registered. Errors further down return
    // without removing it, so _psys_unregister_buffer is what undoes the registration after them.
    if (status == 0)
        status = ka_cipf_buffer_add_reference(buffer, KA_CIPF_REFERENCE_PLATFORM, os_buffer);
    if (status != 0)
    {
        if (section.tag != KA_CIPF_BUFFER_TAG_PLATFORM)
            ka_cipr_buffer_destroy(os_buffer);
        return status;
    }
    // The parameter block comes first because the group's size is computed from it. Both steps go
    // over all enabled data terminals, not just this one, so a missing format on another terminal
    // makes this registration fail.
    if (priv->public_pg == nullptr)
    {
        if ((status = _create_stage_pg_param(stage)) != 0)
            return status;
        if ((status = _create_public_process_group(stage)) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to create public process group!", __func__);
            return status;
        }
    }
    // In operation mode 5 the buffer gets no terminal reference, and a terminal without a place in
    // the group is not an error. The group and size references below are added in every mode.
    if (priv->operation_mode != 5)
    {
        uint32_t index = 0;
        ka_qmz_terminal *group_terminal = _get_pg_terminal_idx(terminal, priv, &index) == 0
                                              ? ka_qmz_process_group_get_terminal(priv->public_pg, index)
                                              : nullptr;
        if (group_terminal == nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to get the qmz terminal descriptor!", __func__);
            return -2;
        }
        if ((status = ka_cipf_buffer_add_reference(buffer, ZEB_REFERENCE_PG_TERMINAL, group_terminal)) != 0)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to add terminal descriptor reference!", __func__);
            return status;
        }
    }
    if ((status = ka_cipf_buffer_add_reference(buffer, ZEB_REFERENCE_PG, priv->public_pg)) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to add process group reference!", __func__);
        return status;
    }
    // The reference passes the address of this field rather than the number, which is why the size
    // is kept in the private block and not in a local variable.
    priv->public_pg_size = ka_qmz_process_group_get_size(priv->public_pg);
    if (priv->public_pg_size == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not get PG size!");
        return -ka_err_not_found;
    }
    if ((status = ka_cipf_buffer_add_reference(buffer, ZEB_REFERENCE_PG_SIZE, &priv->public_pg_size)) != 0)
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to add process group size reference!", __func__);
    return status;
}

// Takes back the memory side of a registration. A buffer without a platform reference was not
// registered, or has been unregistered already, and answers 0, so calling this twice does no harm.
// The group references are not removed here.
int32_t _psys_unregister_buffer(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    entry(__func__);
    if (terminal == nullptr || buffer == nullptr)
        return -ka_err_argument;
    psys_stage_private *priv = zeb_stage_private(ka_cipf_terminal_get_stage(terminal));
    if (priv == nullptr)
        return -ka_err_not_found;
    void *value = nullptr;
    if (ka_cipf_buffer_query_reference(buffer, KA_CIPF_REFERENCE_PLATFORM, &value) != 0 || value == nullptr)
        return 0;
    auto *os_buffer = static_cast<ka_cipr_buffer *>(value);
    // Cleared before anything can fail, so that a later registration does not take the old
    // reference for a valid one and skip its work.
    ka_cipf_buffer_add_reference(buffer, KA_CIPF_REFERENCE_PLATFORM, nullptr);
    ka_cipf_payload_section section{};
    if (payload_section(buffer, &section) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: no payload for buffer", __func__);
        return -ka_err_not_found;
    }
    // The object came with the buffer and was not created by the registration, so it is neither
    // unregistered nor destroyed here.
    if (section.tag == KA_CIPF_BUFFER_TAG_PLATFORM)
        return 0;
    if (os_buffer->device_id == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: stale buffer, should not happen!", __func__);
        return 0;
    }
    // The device has to release the memory before the object goes away. If it refuses, the object
    // is not destroyed.
    int32_t status = ka_cipr_psys_unregister_buffer(priv->context, os_buffer);
    if (status != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: unregister buffer with PSYS device failed", __func__);
        return status;
    }
    ka_cipr_buffer_destroy(os_buffer);
    return 0;
}

// A missing ring, an empty ring and a failed pop all answer -2, so a caller cannot tell them apart
// and simply gets no buffer.
int32_t _psys_stage_terminal_pull(ka_cipf_terminal *terminal, ka_cipf_buffer **buffer)
{
    ka_cipf_buffer_ring *ring = ring_of(terminal);
    if (ring == nullptr || buffer == nullptr || ka_cipf_buffer_ring_empty(ring))
        return -2;
    return ka_cipf_buffer_ring_pop(ring, buffer) == 0 ? 0 : -2;
}

// Unlike the pull, this separates a terminal without a ring, -ka_err_not_found, from the ring's
// own answer, which is passed on unchanged.
int32_t _terminal_buffer_ring_push(ka_cipf_terminal *terminal, ka_cipf_buffer *buffer)
{
    ka_cipf_buffer_ring *ring = ring_of(terminal);
    if (ring == nullptr)
        return -ka_err_not_found;
    return ka_cipf_buffer_ring_push(ring, buffer);
}
