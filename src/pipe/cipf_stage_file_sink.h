// File-sink stage: writes every frame it receives to a raw file in the dump folder whose name records the
// frame's number and format ("<prefix>_<n>_<w>x<h>s<bpl>_<FourCC>.raw"), so that a branch of a pipe can be
// captured without a consumer stage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "cipf/cipf_stage.h"
#include "cipf/cipf_terminal.h"

enum : uint32_t
{
    FILESINK_STAGE_UID = 0x46534E4B,       // 'FSNK', also the uid of its frame input
    FILESINK_PROPERTY_PREFIX = 0x534E4B50, // 'SNKP'
};

inline constexpr uint32_t FILESINK_PREFIX_SIZE = 256;
// Prefix, four decimal numbers, the FourCC and the separators.
inline constexpr uint32_t FILESINK_NAME_SIZE = FILESINK_PREFIX_SIZE + 64;

struct filesink_private
{
    uint32_t frame_counter;
    char prefix[FILESINK_PREFIX_SIZE];
};

ka_cipf_stage *filesink_stage_create();
int32_t _filesink_set_property(ka_cipf_stage *stage, uint32_t uid, ka_cipf_property *property);
int32_t _filesink_execute(ka_cipf_stage *stage);
// The frame's file name (without folder); 0, or -32 when the prefix or the FourCC would make it a path or a
// name the file system refuses.
int32_t _generate_filename(char *text, size_t text_size, const char *prefix, uint32_t counter,
                           const ka_cipf_frame_format *format);
// True for a non-empty single file-name component: no separator, drive, "..", control or reserved character.
bool _filesink_name_is_safe(const char *name);
