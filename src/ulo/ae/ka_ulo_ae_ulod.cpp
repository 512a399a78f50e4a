// The exposure's part of the library's persistent data: its flicker decisions and last total.
#include "ulo/ae/ka_ulo_ae_state.h"

#include <cstring>

namespace
{
constexpr uint32_t kVersionRecord = 6;
constexpr uint32_t kBlockRecord = 5;
constexpr uint32_t kVersion = 0x141030;

// Range check for a block read back from storage: elected may reach ka_ulo_ae_flicker_unsettled,
// and a ring entry at most 2.
bool Valid(const ka_ulo_ae_flicker_history &b)
{
    if (b.elected > ka_ulo_ae_flicker_unsettled)
        return false;
    for (uint8_t v : b.ring)
        if (v > 2)
            return false;
    return true;
}
} // namespace

ka_err ka_ulo_ae_write_ulod(const ka_ulo_ae_state *state, ka_mkn *ulod)
{
    // Having nothing to save, or nowhere to put it, counts as success.
    if (state == nullptr || ulod == nullptr || state->flicker_history == nullptr)
        return ka_err_none;
    // The low four bytes hold the version, least significant first, so 0x141030 is stored as 30 10
    // 14 00; the other four stay zero. The reader accepts only this size.
    uint8_t version[8] = {};
    for (int i = 0; i < 4; ++i)
        version[i] = static_cast<uint8_t>(kVersion >> (8 * i));
    ka_err e = ka_mkn_add_record(ulod, ka_mkn_format_bytes, kVersionRecord, version, sizeof(version), nullptr);
    if (e != ka_err_none)
        return e;
    return ka_mkn_add_record(ulod, ka_mkn_format_bytes, kBlockRecord, state->flicker_history,
                             sizeof(ka_ulo_ae_flicker_history), nullptr);
}

ka_err ka_ulo_ae_read_ulod(const ka_binary_data *ulod, ka_ulo_ae_state *state)
{
    if (state == nullptr || state->flicker_history == nullptr)
        return ka_err_argument;
    // The container's checksum is checked before any record is believed.
    if (ulod == nullptr || !ka_mkn_check_binary(ulod, ka_mkn_magic))
        return ka_err_corrupted;
    ka_mkn_record_header q{0, ka_mkn_format_bytes, 0, static_cast<uint16_t>(kVersionRecord)};
    // Called without a buffer to learn q.size, which must be known before data goes into the fixed
    // array.
    ka_err e = ka_mkn_get_record(ulod, nullptr, &q, nullptr);
    if (e != ka_err_none)
        return e;
    if (q.size != 8)
        return ka_err_none;
    uint8_t version[8] = {};
    e = ka_mkn_get_record(ulod, nullptr, &q, version);
    const uint32_t word = version[0] | (version[1] << 8) | (version[2] << 16) | (uint32_t{version[3]} << 24);
    // On a version mismatch e is ka_err_none, so the block is skipped without an error and the
    // state keeps its history.
    if (e != ka_err_none || word != kVersion)
        return e;
    ka_mkn_record_header b{0, ka_mkn_format_bytes, 0, static_cast<uint16_t>(kBlockRecord)};
    e = ka_mkn_get_record(ulod, nullptr, &b, nullptr);
    if (e != ka_err_none || b.size == 0)
        return e;
    // Only a block of exactly its own size is read; no buffer follows the size the file announces.
    if (b.size != sizeof(ka_ulo_ae_flicker_history))
        return ka_err_corrupted;
    // Read into a local first, so a failed read or an out-of-range value leaves the live history
    // untouched.
    ka_ulo_ae_flicker_history block{};
    e = ka_mkn_get_record(ulod, nullptr, &b, &block);
    if (e != ka_err_none)
        return e;
    if (!Valid(block))
        return ka_err_corrupted;
    std::memcpy(state->flicker_history, &block, sizeof(block));
    return ka_err_none;
}
