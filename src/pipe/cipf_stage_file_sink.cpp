/*
 * Captures the frames that reach a stage's one input into raw files, one file per execution.
 * Creation ties the callbacks, the input terminal and a private record to the stage; a prefix must
 * then be set, since execution refuses an empty one. Execution fetches the buffer, its frame and
 * its format, builds a name from the prefix and a running counter, and writes the planes back to
 * back. The private record is the shared state: the property callback stores the prefix, execution
 * reads it and advances the counter. Prefix and FourCC both pass the same character check before
 * they become part of a path.
 */
#include "pipe/cipf_stage_file_sink.h"

#include <cstdio>
#include <cstring>

#include "cipf/cipf_buffer.h"
#include "cipf/terminal_base.h"
#include "cipr/ka_cipr_buffer.h"
#include "cipr/ka_cipr_dumpfile.h"
#include "cipr/ka_cipr_file.h"
#include "cipr/ka_err.h"
#include "cipr/ka_log.h"

namespace
{
constexpr const char *kTag = "FILESINK[XOS]";
// Folder, separator and file name.
constexpr uint32_t kPathSize = FILESINK_NAME_SIZE + 64;

void entry(const char *function)
{
    ka_qmz_log(ka_qmz_log_entry, kTag, "E:%s", function);
}

// Accepts printable ASCII, space included, minus the characters that separate paths, mark drives
// or are reserved in Windows file names. The lower bound also keeps the terminator out, which
// strchr would otherwise find at the end of its list.
bool character_is_safe(char c)
{
    // Where char is signed, a byte such as 0xE9 would be negative; as an unsigned value it is 233
    // and fails the upper bound.
    const auto byte = static_cast<unsigned char>(c);
    return byte >= 0x20 && byte < 0x7F && std::strchr("<>:\"/\\|?*", c) == nullptr;
}

// The host memory behind a plane: its own pointer, or the CPU view of the platform memory it names.
int32_t plane_memory(const ka_cipf_payload_section &plane, const void **data)
{
    if (plane.pointer == nullptr)
        return -ka_err_not_found;
    if (plane.tag != KA_CIPF_BUFFER_TAG_PLATFORM)
    {
        *data = plane.pointer;
        return 0;
    }
    ka_cipr_memory memory{};
    int32_t status = ka_cipr_buffer_get_memory(static_cast<ka_cipr_buffer *>(plane.pointer), &memory);
    if (status != 0)
        return status;
    if (memory.cpu_ptr == nullptr)
        return -ka_err_not_found;
    // The plane's size is what gets written, so it has to lie within the mapped memory. Equal
    // sizes pass; one byte more would be read past the end.
    if (plane.size > memory.size)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: plane of %u bytes exceeds its memory of %u bytes", "_filesink_execute",
                   plane.size, memory.size);
        return -ka_err_argument;
    }
    *data = memory.cpu_ptr;
    return 0;
}
} // namespace

bool _filesink_name_is_safe(const char *name)
{
    // Two dots in a row are refused anywhere, so "a..b" fails just as ".." does, while a single
    // dot inside a name passes.
    if (name == nullptr || name[0] == '\0' || std::strstr(name, "..") != nullptr)
        return false;
    for (const char *c = name; *c != '\0'; ++c)
    {
        if (!character_is_safe(*c))
            return false;
    }
    return true;
}

int32_t _generate_filename(char *text, size_t text_size, const char *prefix, uint32_t counter,
                           const ka_cipf_frame_format *format)
{
    if (text == nullptr || text_size == 0 || prefix == nullptr || format == nullptr)
        return -ka_err_argument;
    // Cleared first, so that a refused prefix or FourCC leaves an empty string instead of old
    // content.
    text[0] = '\0';
    char fourcc[5];
    // The highest byte comes first: 0x4E563132 is taken apart with shifts of 24, 16, 8 and 0 and
    // gives "NV12".
    for (uint32_t i = 0; i < 4; ++i)
        fourcc[i] = static_cast<char>((format->fourcc >> (24 - 8 * i)) & 0xFF);
    // A zero byte inside the code ends the string early: 0x59555900 gives "YUY", whose length of 3
    // is refused below.
    fourcc[4] = '\0';
    // The prefix comes from the client and the FourCC from the negotiated format: neither may turn the name
    // into a path or cut it short.
    if (!_filesink_name_is_safe(prefix) || std::strlen(fourcc) != 4 || !_filesink_name_is_safe(fourcc))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: file name refused", __func__);
        return -ka_err_argument;
    }
    // Prefix "cap", counter 3 and a 1920x1080 NV12 frame with 1920 bytes per line give
    // "cap_3_1920x1080s1920_NV12.raw". The count argument leaves room for the terminator.
    if (ka_cipr_snprintf(text, text_size, text_size - 1, "%s_%u_%ux%us%u_%s.raw", prefix, counter, format->width,
                         format->height, format->bytes_per_line, fourcc) < 0)
        return -ka_err_argument;
    return 0;
}

// Stores the prefix for the frames that follow. The counter is not reset, so the numbering runs on
// across a change of prefix.
int32_t _filesink_set_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property)
{
    entry(__func__);
    if (stage == nullptr || property == nullptr || uid != FILESINK_PROPERTY_PREFIX)
        return -ka_err_argument;
    auto *priv = static_cast<filesink_private *>(ka_cipf_stage_get_private(stage));
    if (priv == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not get stage private");
        return -ka_err_not_found;
    }
    // Read into a local array of the same size as the stored one: the private prefix changes only
    // after the string has been read and checked.
    char prefix[FILESINK_PREFIX_SIZE];
    int32_t status = ka_cipf_property_get_string(property, prefix, sizeof(prefix));
    if (status != 0)
        return status;
    // The prefix becomes part of a path in the dump folder: a name that would leave it is refused and the
    // old prefix kept.
    if (!_filesink_name_is_safe(prefix))
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: filename prefix must be a plain file name", __func__);
        return -ka_err_argument;
    }
    std::memcpy(priv->prefix, prefix, sizeof(prefix));
    return 0;
}

// Writes one frame. The terminal, buffer, prefix, frame and format are checked before the file is
// opened, so a frame refused by those checks creates no file. After the open, each error exit has
// to close the file itself.
int32_t _filesink_execute(ka_cipf_stage *stage)
{
    entry(__func__);
    ka_cipf_terminal *input = ka_cipf_stage_get_input_terminal(stage, 0);
    if (input == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not get input terminal from stage");
        return -ka_err_not_found;
    }
    ka_cipf_buffer *buffer = nullptr;
    if (terminal_base_get_buffer(input, &buffer) != 0)
        return -ka_err_data;
    auto *priv = static_cast<filesink_private *>(ka_cipf_stage_get_private(stage));
    if (priv == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not get stage private");
        return -ka_err_not_found;
    }
    // The property callback refuses an empty string, so an empty prefix here means that none has
    // been accepted yet.
    if (priv->prefix[0] == '\0')
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "filename prefix not configured!");
        return -ka_err_data;
    }
    ka_cipf_frame *frame = ka_cipf_buffer_get_frame_ref(buffer);
    if (frame == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not get frame reference from terminal");
        return -ka_err_not_found;
    }
    const ka_cipf_format_record *format = terminal_base_get_format(input);
    if (format == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "Could not get frame format reference from terminal");
        return -ka_err_not_found;
    }
    // The plane count is written by the buffer's owner; the plane table is fixed.
    if (frame->plane_count > KA_CIPF_FRAME_MAX_PLANES)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: plane count %u exceeds %u", __func__, frame->plane_count,
                   static_cast<uint32_t>(KA_CIPF_FRAME_MAX_PLANES));
        return -ka_err_argument;
    }

    char name[FILESINK_NAME_SIZE];
    int32_t status = _generate_filename(name, sizeof(name), priv->prefix, priv->frame_counter, &format->format);
    if (status != 0)
        return status;
    char path[kPathSize];
    if (ka_cipr_snprintf(path, sizeof(path), sizeof(path) - 1, "%s/%s", ka_cipr_get_cache_path(), name) < 0)
        return -ka_err_argument;
    // The folders have to exist before the open. If they cannot be made the open is skipped, and
    // both cases end in the same error.
    FILE *file = ka_cipr_create_file_folders(path) ? ka_cipr_dump_open(path, false) : nullptr;
    if (file == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to open file!", __func__);
        return -ka_err_data;
    }
    // Planes follow each other in table order without header or padding, each written in its full
    // size, so a reader needs the stride from the file name to find the rows.
    for (uint32_t i = 0; i < frame->plane_count; ++i)
    {
        const ka_cipf_payload_section &plane = frame->planes[i];
        const void *data = nullptr;
        status = plane_memory(plane, &data);
        if (status != 0)
        {
            ka_cipr_fclose(file);
            return status;
        }
        // An empty plane adds nothing to the file (and a zero-sized item never counts as written).
        if (plane.size == 0)
            continue;
        // The plane is passed as one item of plane.size bytes, so the result is 1 for a complete
        // write and 0 for any shortfall.
        if (ka_cipr_fwrite(data, plane.size, 1, file) != 1)
        {
            ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to write into file!", __func__);
            ka_cipr_fclose(file);
            return -ka_err_data;
        }
    }
    // Buffered data may reach the disk only at this point, so a failing close counts as a failed
    // write.
    if (ka_cipr_fclose(file) != 0)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: unable to close file!", __func__);
        return -ka_err_data;
    }
    // Advanced only after a successful close, so a failed frame does not use up its number.
    ++priv->frame_counter;
    return 0;
}

ka_cipf_stage *filesink_stage_create()
{
    entry(__func__);
    ka_cipf_stage *stage = ka_cipf_stage_create();
    if (stage == nullptr)
        return nullptr;
    // The chain stops at the first failure. priv then stays null, which skips the property and
    // leads to the common error exit.
    bool made = ka_cipf_stage_set_operations(stage, nullptr, _filesink_execute, nullptr, nullptr, nullptr,
                                             _filesink_set_property) == 0 &&
                terminal_base_create(stage, FILESINK_STAGE_UID, KA_CIPF_TERMINAL_TYPE_FRAME_IN) != nullptr;
    auto *priv =
        made ? static_cast<filesink_private *>(ka_cipf_stage_add_private(stage, sizeof(filesink_private))) : nullptr;
    if (priv != nullptr)
    {
        ka_cipf_property *prefix = ka_cipf_property_create_with_native_payload(KA_CIPF_PAYLOAD_STRING_REFERENCE);
        // The property is given the private array itself as its string, with the array's full
        // size, so it depends on the private record staying alive.
        made = prefix != nullptr && ka_cipf_property_set_payload_size(prefix, FILESINK_PREFIX_SIZE) == 0 &&
               ka_cipf_property_set_string_reference(prefix, priv->prefix) == 0 &&
               ka_cipf_stage_add_property(stage, FILESINK_PROPERTY_PREFIX, prefix) == 0;
        // The property did not get onto the stage in this case, so it is destroyed separately from
        // the stage.
        if (!made)
            ka_cipf_property_destroy(prefix);
    }
    if (priv == nullptr || !made)
    {
        ka_qmz_log(ka_qmz_log_error, kTag, "%s: failed to create the file-sink stage", __func__);
        ka_cipf_stage_destroy(stage);
        return nullptr;
    }
    return stage;
}
