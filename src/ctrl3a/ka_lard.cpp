#include "ctrl3a/ka_lard.h"

#include "cipr/ka_log.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/core/ka_ulo_core.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr uint32_t kTags[4] = {ka_lard_tag_lcmc, ka_lard_tag_lulo, ka_lard_tag_lisp, ka_lard_tag_lthr};
constexpr int kLisp = 2;
const char kVersion[] = "orvex-lard-1.0";

int TagIndex(uint32_t tag)
{
    for (int i = 0; i < 4; ++i)
        if (kTags[i] == tag)
            return i;
    return -1;
}

// Whole words only: the one to three bytes past the last word take no part.
bool ChecksumHolds(const uint8_t *p, uint32_t total)
{
    return ka_mkn_word_sum(p, total & ~3u) - ka_ulo_get_u32(p + 20) == ka_ulo_get_u32(p + 20);
}

// One pass over the sections. Counting (fill false) bounds every size against its section and the container and
// refuses a tag seen twice: a second section of a tag would restart its positions while the counts add up.
bool Walk(ka_lard *lard, const uint8_t *p, uint32_t total, bool fill)
{
    bool seen[4] = {};
    for (uint32_t pos = ka_lard_header_size; pos < total;)
    {
        if (total - pos < ka_lard_section_header_size)
            return false;
        const int tag = TagIndex(ka_ulo_get_u32(p + pos));
        const uint32_t sectionSize = ka_ulo_get_u32(p + pos + 4);
        if (tag < 0 || seen[tag] || sectionSize < ka_lard_section_header_size || sectionSize > total - pos)
            return false;
        seen[tag] = true;
        const uint32_t end = pos + sectionSize;
        uint32_t index = 0;
        for (uint32_t q = pos + ka_lard_section_header_size; q < end;)
        {
            if (end - q < ka_lard_record_header_size + 4)
                return false;
            const uint32_t recordSize = ka_ulo_get_u32(p + q + 4);
            if (recordSize < ka_lard_record_header_size + 4 || recordSize > end - q ||
                ka_ulo_get_u32(p + q + ka_lard_record_header_size) != ka_ulob_magic)
                return false;
            if (!fill)
            {
                ++lard->counts[tag];
            }
            else
            {
                if (ka_ulo_get_u32(p + q + 8) >= lard->counts[tag] || index >= lard->counts[tag])
                    return false;
                lard->entries[tag][index] = {ka_ulo_get_u32(p + q), p + q + ka_lard_record_header_size,
                                             recordSize - ka_lard_record_header_size};
                lard->keys[tag][index] = tag == kLisp ? index : ka_ulo_get_u32(p + q);
            }
            ++index;
            q += recordSize;
        }
        pos = end;
    }
    return true;
}

const ka_lard_entry *FindKey(const ka_lard *lard, int tag, uint32_t key)
{
    for (uint32_t i = 0; i < lard->counts[tag]; ++i)
        if (lard->entries[tag][i].key == key)
            return &lard->entries[tag][i];
    return nullptr;
}
} // namespace

ka_lard *ka_lard_parse(const ka_binary_data *binary)
{
    if (binary == nullptr || binary->data == nullptr || binary->size < ka_lard_header_size)
        return nullptr;
    const uint8_t *p = static_cast<const uint8_t *>(binary->data);
    const uint32_t total = ka_ulo_get_u32(p + 4);
    if (ka_ulo_get_u32(p) != ka_lard_magic || total != binary->size || !ChecksumHolds(p, total))
        return nullptr;
    auto *lard = static_cast<ka_lard *>(calloc(1, sizeof(ka_lard)));
    if (lard == nullptr)
        return nullptr;
    lard->binary = binary;
    if (!Walk(lard, p, total, false))
    {
        ka_lard_free(lard);
        return nullptr;
    }
    for (int t = 0; t < 4; ++t)
    {
        if (lard->counts[t] == 0)
            continue;
        lard->entries[t] = static_cast<ka_lard_entry *>(calloc(lard->counts[t], sizeof(ka_lard_entry)));
        lard->keys[t] = static_cast<uint32_t *>(calloc(lard->counts[t], sizeof(uint32_t)));
        if (lard->entries[t] == nullptr || lard->keys[t] == nullptr)
        {
            ka_lard_free(lard);
            return nullptr;
        }
    }
    if (!Walk(lard, p, total, true))
    {
        ka_lard_free(lard);
        return nullptr;
    }
    return lard;
}

ka_err ka_lard_get_record(ka_lard *lard, uint32_t tag, uint32_t *count, const uint32_t **keys)
{
    const int t = TagIndex(tag);
    if (lard == nullptr || count == nullptr || keys == nullptr || t < 0)
        return ka_err_argument;
    *count = lard->counts[t];
    *keys = lard->keys[t];
    return ka_err_none;
}

ka_err ka_lard_get_record_info(ka_lard *lard, const uint32_t query[4], ka_lard_record_info **info)
{
    if (lard == nullptr)
        return ka_err_argument;
    lard->info = {};
    if (query == nullptr)
        return ka_err_argument;
    const ka_lard_entry *cmc = FindKey(lard, 0, query[0]);
    const ka_lard_entry *ulo = FindKey(lard, 1, query[1]);
    const ka_lard_entry *thr = FindKey(lard, 3, query[3]);
    const ka_lard_entry *isp = nullptr;
    if (query[2] >= ka_lard_key_threshold)
        isp = FindKey(lard, kLisp, query[2]);
    else if (query[2] < lard->counts[kLisp])
        isp = &lard->entries[kLisp][query[2]];
    if (cmc == nullptr || ulo == nullptr || thr == nullptr || isp == nullptr || info == nullptr)
        return ka_err_argument;
    lard->info = {
        {cmc->payload, cmc->size}, {ulo->payload, ulo->size}, {isp->payload, isp->size}, {thr->payload, thr->size}};
    *info = &lard->info;
    return ka_err_none;
}

void ka_lard_free(ka_lard *lard)
{
    if (lard == nullptr)
        return;
    for (int t = 0; t < 4; ++t)
    {
        free(lard->entries[t]);
        free(lard->keys[t]);
    }
    free(lard);
}

const char *ka_lard_get_version()
{
    ka_log_write(2, "'ka_lard_get_version': KA LARD VERSION %s", kVersion);
    return kVersion;
}
