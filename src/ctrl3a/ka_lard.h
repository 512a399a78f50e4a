// Reader of the tuning container "CPFF": bundles of ULOB tuning blobs grouped by what they tune (module
// characterisation, 3A tuning, ISP tuning, thresholds), indexed once and handed out by a four-key query. Every
// pointer it gives points into the caller's binary, which must outlive the handle.
#pragma once

#include "cipr/ka_binary_data.h"
#include "cipr/ka_err.h"

#include <cstdint>

constexpr uint32_t ka_lard_magic = 0x46465043;    // "CPFF" read little-endian
constexpr uint32_t ka_lard_tag_lcmc = 0x434D434C; // "LCMC"
constexpr uint32_t ka_lard_tag_lulo = 0x4F4C554C; // "LULO"
constexpr uint32_t ka_lard_tag_lisp = 0x5053494C; // "LISP"
constexpr uint32_t ka_lard_tag_lthr = 0x5248544C; // "LTHR"
constexpr uint32_t ka_lard_header_size = 24;
constexpr uint32_t ka_lard_section_header_size = 16;
constexpr uint32_t ka_lard_record_header_size = 16;
// Query words at or above this value are four-character keys; below it the LISP word is a position.
constexpr uint32_t ka_lard_key_threshold = 0x20202020;

struct ka_lard_entry
{
    uint32_t key;
    const void *payload;
    uint32_t size;
};

struct ka_lard_blob
{
    const void *data;
    uint32_t size;
};

// The blob set of the latest query, in the order LCMC, LULO, LISP, LTHR.
struct ka_lard_record_info
{
    ka_lard_blob cmc;
    ka_lard_blob ulo;
    ka_lard_blob isp;
    ka_lard_blob thr;
};

struct ka_lard
{
    ka_lard_entry *entries[4];
    uint32_t counts[4];
    const ka_binary_data *binary;
    ka_lard_record_info info;
    uint32_t *keys[4];
};

// The container's handle, or null for a missing binary or one that is no valid container.
ka_lard *ka_lard_parse(const ka_binary_data *binary);
// Count and key list of a section tag (LISP lists positions 0, 1, ...): 0, or 32 for bad arguments or tag.
ka_err ka_lard_get_record(ka_lard *lard, uint32_t tag, uint32_t *count, const uint32_t **keys);
// Query {LCMC key, LULO key, LISP key or position, LTHR key}: 0 with *info at the handle's result, else 32 with
// the result cleared.
ka_err ka_lard_get_record_info(ka_lard *lard, const uint32_t query[4], ka_lard_record_info **info);
void ka_lard_free(ka_lard *lard);
// Writes the reader's version line to the camera libraries' log and returns the version text.
const char *ka_lard_get_version();
