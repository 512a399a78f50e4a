/*
 * Loads a tuning file into memory and splits it into a tuning blob, a configuration tree and a
 * driver table. LoadTuningFile reads the file, ExtractParts finds the parts as views into it, and
 * a companion file is read when no tuning blob came out. Complete then publishes the tuning blob,
 * turns the tree into the record set and builds the table. Only the tuning blob is required; a
 * missing tree or table leaves its getter returning null. The store owns all the memory, so what
 * the getters return is valid until the store is deleted.
 */
#include "ctrl3a/CpfStore.h"

#include "ctrl3a/ka_lard.h"

#include "common/Tracing.h"
#include "ulo/core/ka_ulo_bytes.h"
#include "ulo/core/ka_ulo_core.h"

#include <platform/crt.h>
#include <platform/files.h>
#include <platform/sysinfo.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

namespace
{
// Tuning files are a few megabytes; a larger file is refused before anything is allocated for it.
constexpr int64_t kMaxTuningFileSize = 256ll << 20;
// An item is a 16-bit key, a 16-bit type and a 32-bit value.
constexpr uint32_t kItemSize = 8;

// A float field of the record set taken as an integer; values a u32 cannot hold give 0.
uint32_t TruncateFloat(float f)
{
    // The negated comparison also catches NaN. Converting a value outside the range of the integer
    // would be undefined, so -1.0 and 2^32 give 0, while 24.9 gives 24.
    if (!(f >= 0.0f) || f >= 4294967296.0f)
        return 0;
    return static_cast<uint32_t>(f);
}

// With duplicate keys the first child wins.
const CpfTreeItem *FindChild(const CpfTreeNode &node, uint32_t key)
{
    for (uint32_t i = 0; i < node.count; ++i)
        if (node.children[i].key == key)
            return &node.children[i];
    return nullptr;
}

// A missing child reads as 0, which the caller cannot tell from a stored 0.
uint32_t ChildRaw(const CpfTreeNode &node, uint32_t key)
{
    const CpfTreeItem *child = FindChild(node, key);
    return child != nullptr ? child->value.u : 0;
}

bool EndsWithCpf(const char *name, size_t length)
{
    // The length test keeps the pointer from moving in front of a name shorter than four
    // characters.
    return length >= 4 && _stricmp(name + length - 4, ".cpf") == 0;
}

// Whole file into an owning blob: E_INVALIDARG when it does not open, E_OUTOFMEMORY, or E_FAIL.
HRESULT ReadWholeFile(const WCHAR *path, ConfBlob **out, TuningFileStatus *status)
{
    *out = nullptr;
    FILE *f = nullptr;
    if (_wfopen_s(&f, path, L"rb") != 0 || f == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "tuning file %s does not open", OrvexWideToUtf8(path).c_str());
        return E_INVALIDARG;
    }
    HRESULT hr = S_OK;
    int64_t size = -1;
    // Seeks to the end for the size and back to the start for the read; a failure of any step
    // refuses the file.
    if (_fseeki64(f, 0, SEEK_END) != 0 || (size = _ftelli64(f)) < 0 || _fseeki64(f, 0, SEEK_SET) != 0)
        hr = E_FAIL;
    else if (size > kMaxTuningFileSize)
    {
        DmftTrace(DMFT_TRACE_ERROR, "tuning file %s: %lld bytes is too large", OrvexWideToUtf8(path).c_str(),
                  static_cast<long long>(size));
        hr = E_FAIL;
    }
    ConfBlob *blob = nullptr;
    if (SUCCEEDED(hr) && size > 0)
    {
        blob = new (std::nothrow) ConfBlob(static_cast<uint32_t>(size));
        // The constructor cannot report a failed allocation, so an empty blob after asking for
        // bytes means out of memory.
        if (blob == nullptr || blob->IsEmpty())
            hr = E_OUTOFMEMORY;
        else if (fread(blob->Data(), 1, blob->Size(), f) != blob->Size())
            hr = E_FAIL;
    }
    else if (SUCCEEDED(hr))
    {
        // An empty file is read successfully as an empty blob; whether that is good enough is
        // decided by the parsing.
        blob = new (std::nothrow) ConfBlob(0u);
        hr = blob != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    // A failed close counts as a read failure, but does not replace an earlier error.
    if (fclose(f) != 0 && SUCCEEDED(hr))
        hr = E_FAIL;
    if (SUCCEEDED(hr) && status != nullptr)
    {
        // Size, times and attributes come from the directory entry, looked up by path once the
        // file is closed.
        WIN32_FIND_DATAW data = {};
        HANDLE find = FindFirstFileW(path, &data);
        if (find == INVALID_HANDLE_VALUE)
            hr = E_FAIL;
        else
        {
            FindClose(find);
            *status = {};
            status->size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
            status->creationTime = data.ftCreationTime;
            status->lastWriteTime = data.ftLastWriteTime;
            status->attributes = data.dwFileAttributes;
        }
    }
    if (FAILED(hr))
    {
        delete blob;
        DmftTrace(DMFT_TRACE_ERROR, "tuning file %s: read failed 0x%08X", OrvexWideToUtf8(path).c_str(),
                  static_cast<unsigned>(hr));
        return hr;
    }
    *out = blob;
    return S_OK;
}
} // namespace

// Owns zero-filled memory. When the allocation fails, both pointer and size stay at zero, so the
// caller has to check IsEmpty.
ConfBlob::ConfBlob(uint32_t size)
{
    if (size == 0)
        return;
    m_data = static_cast<uint8_t *>(calloc(size, 1));
    if (m_data == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "ConfBlob: %u bytes not allocated", size);
        return;
    }
    m_size = size;
}

// A view borrows the parent's bytes and frees nothing, so the parent must outlive it. A range
// outside the parent gives an empty view.
ConfBlob::ConfBlob(const ConfBlob &parent, uint32_t offset, uint32_t size) : m_view(1)
{
    // Written as a subtraction because offset + size could wrap. With a parent of 100 bytes,
    // offset 90 leaves 10, so a size of 20 is refused.
    if (parent.m_data == nullptr || offset > parent.m_size || size > parent.m_size - offset)
    {
        DmftTrace(DMFT_TRACE_ERROR, "ConfBlob: view %u+%u outside %u bytes", offset, size, parent.m_size);
        return;
    }
    m_data = parent.m_data + offset;
    m_size = size;
}

ConfBlob::ConfBlob(const ConfBlob &parent, const void *address, uint32_t size) : m_view(1)
{
    const auto *p = static_cast<const uint8_t *>(address);
    // An address exactly at the end of the parent is accepted, but only with size 0.
    if (parent.m_data == nullptr || p < parent.m_data || p > parent.m_data + parent.m_size ||
        size > static_cast<uint32_t>(parent.m_data + parent.m_size - p))
    {
        DmftTrace(DMFT_TRACE_ERROR, "ConfBlob: view of %u bytes outside its file", size);
        return;
    }
    // Going through the parent's pointer gives a writable address without casting const away.
    m_data = parent.m_data + (p - parent.m_data);
    m_size = size;
}

ConfBlob::~ConfBlob()
{
    if (!m_view)
        free(m_data);
}

// Checks one binary at the start of data: word 0 is the magic, word 1 its total size, word 5 its
// checksum. The total may be smaller than available; bytes after it are not checked.
bool CheckTuningBinary(const void *data, uint32_t available, uint32_t magic)
{
    const auto *p = static_cast<const uint8_t *>(data);
    // The data must be 4-byte aligned, and the minimum size has to be there before the header
    // words are read.
    if (p == nullptr || (reinterpret_cast<uintptr_t>(p) & 3) != 0 || available < kCpfMinimumSize)
        return false;
    const uint32_t total = ka_ulo_get_u32(p + 4);
    if (ka_ulo_get_u32(p) != magic || total % 4 != 0 || total < kCpfMinimumSize || total > available)
        return false;
    if (magic == ka_ulob_magic)
    {
        const ka_binary_data binary{const_cast<uint8_t *>(p), total};
        return ka_mkn_check_binary(&binary, ka_ulob_magic);
    }
    // The sum over the whole binary includes the stored checksum, which is therefore subtracted
    // first. If the other words add up to 1000 and 1000 is stored, the sum is 2000 and 2000 - 1000
    // matches. Unsigned wrap-around does not disturb this.
    return ka_mkn_word_sum(p, total) - ka_ulo_get_u32(p + 20) == ka_ulo_get_u32(p + 20);
}

// Returns 1 for a match, 0 when the list ends without one and -1 for a malformed binary. An id or
// format of 0 matches everything, and the first match wins. The payload points into the blob and
// excludes the 8-byte record header, so a record of 20 bytes gives 12.
int FindTuningRecord(const void *blob, uint32_t available, uint16_t id, uint8_t format, const uint8_t **payload,
                     uint32_t *size)
{
    *payload = nullptr;
    *size = 0;
    const auto *p = static_cast<const uint8_t *>(blob);
    if (p == nullptr || (reinterpret_cast<uintptr_t>(p) & 3) != 0 || available < kCpfMinimumSize)
        return -1;
    const uint32_t total = ka_ulo_get_u32(p + 4);
    if (total % 4 != 0 || total < kCpfMinimumSize || total > available)
        return -1;
    for (uint32_t offset = kCpfHeaderSize; offset < total;)
    {
        if (total - offset < 8)
            return -1;
        const uint32_t recordSize = ka_ulo_get_u32(p + offset);
        // The lower limit of 8 keeps the walk moving, since a size of 0 would loop forever. The
        // upper limit keeps the next offset within total.
        if (recordSize % 4 != 0 || recordSize < 8 || recordSize > total - offset)
            return -1;
        if ((id == 0 || ka_ulo_get_u16(p + offset + 6) == id) && (format == 0 || p[offset + 4] == format))
        {
            *payload = p + offset + 8;
            *size = recordSize - 8;
            return 1;
        }
        offset += recordSize;
    }
    return 0;
}

CpfStore::CpfStore() = default;

CpfStore::~CpfStore()
{
    // The child arrays belong to the nodes but are plain pointers, so they are released by hand.
    for (CpfTreeNode &node : m_nodes)
        delete[] node.children;
    // Views free nothing here; the bytes they show go with m_file. A companion placed in
    // m_tuningBlob owns its memory and is freed by this line.
    delete m_tuningBlob;
    delete m_halbBlob;
    delete m_drvbBlob;
    delete m_file;
}

// Returns whether the file's structure could be read, not whether a tuning blob was found.
// NeedsCompanion checks both.
bool CpfStore::ExtractParts()
{
    const uint8_t *p = m_file->Data();
    const uint32_t size = m_file->Size();
    if (CheckTuningBinary(p, size, ka_lard_magic))
    {
        const uint8_t *payload;
        uint32_t payloadSize;
        // Each part is found by its own search: a record list that breaks after one part's record still gives
        // that part.
        const int tuning = FindTuningRecord(p, size, 1, 2, &payload, &payloadSize);
        if (tuning < 0)
            DmftTrace(DMFT_TRACE_ERROR, "tuning file: malformed record list");
        // No tuning record gives a null blob while the function still returns true; the null then
        // makes NeedsCompanion ask for the companion.
        m_tuningBlob = tuning > 0 ? new (std::nothrow) ConfBlob(*m_file, payload, payloadSize) : nullptr;
        if (FindTuningRecord(p, size, 3, 2, &payload, &payloadSize) > 0)
            m_halbBlob = new (std::nothrow) ConfBlob(*m_file, payload, payloadSize);
        else
            DmftTrace(DMFT_TRACE_INFO, "tuning file: no configuration tree");
        if (FindTuningRecord(p, size, 2, 2, &payload, &payloadSize) > 0)
            m_drvbBlob = new (std::nothrow) ConfBlob(*m_file, payload, payloadSize);
        return tuning >= 0;
    }
    if (CheckTuningBinary(p, size, ka_ulob_magic))
    {
        // A bare tuning blob is the whole file, with neither tree nor table.
        m_tuningBlob = new (std::nothrow) ConfBlob(*m_file, 0u, size);
        return true;
    }
    DmftTrace(DMFT_TRACE_WARNING, "tuning file is neither a tuning file nor a tuning blob");
    // A file that is only a tree or only a driver table still supplies that part; the false result
    // has the tuning blob taken from the companion.
    if (CheckTuningBinary(p, size, kCpfMagicHalb))
        m_halbBlob = new (std::nothrow) ConfBlob(*m_file, 0u, size);
    else if (CheckTuningBinary(p, size, kCpfMagicDrvb))
        m_drvbBlob = new (std::nothrow) ConfBlob(*m_file, 0u, size);
    return false;
}

// Takes ownership of both blobs. The file must be in m_file before ExtractParts runs, as the parts
// are views into it.
HRESULT CpfStore::Parse(ConfBlob *file, ConfBlob *companion)
{
    m_file = file;
    return Complete(ExtractParts(), companion);
}

bool CpfStore::NeedsCompanion(bool parts) const
{
    return !parts || m_tuningBlob == nullptr || m_tuningBlob->IsEmpty();
}

// Takes ownership of the companion in every case, including failure: it becomes the tuning blob or
// is deleted.
HRESULT CpfStore::Complete(bool parts, ConfBlob *companion)
{
    if (NeedsCompanion(parts))
    {
        delete m_tuningBlob;
        m_tuningBlob = companion;
        // Cleared so that the delete below does not free the blob just stored.
        companion = nullptr;
    }
    delete companion;
    if (m_tuningBlob == nullptr || m_tuningBlob->IsEmpty())
    {
        DmftTrace(DMFT_TRACE_ERROR, "tuning file: no usable tuning blob");
        return E_FAIL;
    }
    m_tuning = {m_tuningBlob->Data(), m_tuningBlob->Size()};
    m_tuningLoaded = 1;
    if (m_halbBlob != nullptr)
    {
        // A refused tree does not fail the load: m_recordsParsed stays 0 and GetTuningFileRecords
        // returns null.
        if (ParseTree())
        {
            FillRecordSet();
            m_recordsParsed = 1;
        }
        else
            DmftTrace(DMFT_TRACE_ERROR, "tuning file: configuration tree refused");
    }
    if (!BuildDriverTable())
        DmftTrace(DMFT_TRACE_INFO, "tuning file: no driver table");
    return S_OK;
}

// Every offset and count of the tree is bounded by the record payload: an item table, a child list or a data
// word outside it refuses the tree.
bool CpfStore::ParseTree()
{
    const uint8_t *blob = m_halbBlob->Data();
    const uint32_t blobSize = m_halbBlob->Size();
    if (blob == nullptr || blobSize < kCpfMinimumSize || ka_ulo_get_u32(blob + 4) != blobSize)
        return false;
    const uint8_t *payload;
    uint32_t size;
    if (FindTuningRecord(blob, blobSize, 3, 0, &payload, &size) <= 0 || size < 16)
        return false;
    // The payload starts with four words: three area offsets, counted from the payload's start,
    // and the number of items.
    const uint32_t itemTable = ka_ulo_get_u32(payload);
    const uint32_t childArea = ka_ulo_get_u32(payload + 4);
    const uint32_t dataArea = ka_ulo_get_u32(payload + 8);
    const uint32_t itemCount = ka_ulo_get_u32(payload + 12);
    // Dividing the space left avoids an overflow in itemCount * 8. With a size of 100 and the
    // table at 20, at most 80 / 8 = 10 items pass.
    if (itemTable > size || itemCount > (size - itemTable) / kItemSize || childArea > size || dataArea > size)
        return false;
    auto convert = [](const uint8_t *item) {
        CpfTreeItem out;
        const uint16_t type = ka_ulo_get_u16(item + 2);
        out.type = static_cast<uint32_t>(type) << 16;
        out.key = ka_ulo_get_u16(item);
        out.value.u = ka_ulo_get_u32(item + 4);
        // The value is 16.16 fixed point: 0x00018000 is 98304, and 98304 / 65536 gives 1.5.
        if (type == kCpfItemFixedPoint)
            out.value.f = static_cast<float>(ldexp(static_cast<double>(ka_ulo_get_u32(item + 4)), -16));
        return out;
    };
    m_items.clear();
    for (uint32_t i = 0; i < itemCount; ++i)
    {
        const uint8_t *item = payload + itemTable + i * kItemSize;
        // Items with the top bit of the type set are left out.
        if (ka_ulo_get_u16(item + 2) & 0x8000)
            continue;
        m_items.push_back(convert(item));
    }
    // Replaces the list offset in a node item by an index into m_nodes, which is how FillRecordSet
    // reads it. Children are converted but not expanded, so the tree is followed one level deep.
    for (CpfTreeItem &item : m_items)
    {
        if ((item.type >> 16) != kCpfItemNode)
            continue;
        const uint32_t listOffset = item.value.u;
        // Each subtraction relies on the test before it, so nothing wraps. The 4 bytes are the
        // child count in front of the list.
        if (listOffset > size - childArea || size - childArea - listOffset < 4)
            return false;
        const uint8_t *list = payload + childArea + listOffset;
        const uint32_t count = ka_ulo_get_u32(list);
        // With 44 bytes left from the list's start, 4 hold the count and at most 40 / 8 = 5
        // children fit.
        if (count > (size - childArea - listOffset - 4) / kItemSize)
            return false;
        CpfTreeNode node{count, count != 0 ? new (std::nothrow) CpfTreeItem[count] : nullptr};
        if (count != 0 && node.children == nullptr)
            return false;
        for (uint32_t c = 0; c < count; ++c)
            node.children[c] = convert(list + 4 + c * kItemSize);
        item.value.u = static_cast<uint32_t>(m_nodes.size());
        // From here the destructor frees the child array, even if a later item refuses the tree.
        m_nodes.push_back(node);
    }
    // Set only once the whole tree has been accepted; the mode entries hold byte offsets into this
    // area.
    m_dataArea = payload + dataArea;
    m_dataAreaSize = size - dataArea;
    return true;
}

// Sorts the top-level nodes into the record set by key. Nodes 111, 113 and the tuning modes append
// an entry each until their arrays are full; for the other keys a repeated node overwrites the
// earlier one. kindsMask collects a bit for each kind that was found.
void CpfStore::FillRecordSet()
{
    TuningRecordSet &r = m_records;
    r = {};
    for (const CpfTreeItem &item : m_items)
    {
        if ((item.type >> 16) != kCpfItemNode || item.value.u >= m_nodes.size())
            continue;
        const CpfTreeNode &node = m_nodes[item.value.u];
        switch (item.key)
        {
        case 105:
            r.node105[0] = ChildRaw(node, 2);
            r.node105[1] = ChildRaw(node, 3);
            r.kindsMask |= 0x80;
            break;
        case 106: {
            const CpfTreeItem *a = FindChild(node, 14);
            const CpfTreeItem *b = FindChild(node, 15);
            // Reads the float side of the value and drops the fraction, so 30.5 becomes 30.
            r.node106[0] = a != nullptr ? TruncateFloat(a->value.f) : 0;
            r.node106[1] = b != nullptr ? TruncateFloat(b->value.f) : 0;
            r.kindsMask |= 0x01;
            break;
        }
        case 108:
            r.node108[0] = ChildRaw(node, 21);
            r.node108[1] = ChildRaw(node, 3);
            r.kindsMask |= 0x04;
            break;
        case 109:
            r.node109[0] = ChildRaw(node, 22);
            r.node109[1] = ChildRaw(node, 23);
            r.kindsMask |= 0x08;
            break;
        case 110:
            r.node110[0] = ChildRaw(node, 21);
            r.node110[1] = ChildRaw(node, 24);
            r.kindsMask |= 0x10;
            break;
        case 111: {
            if (r.node111Count >= kTuningNode111Max)
            {
                DmftTrace(DMFT_TRACE_WARNING, "tuning tree: node 111 beyond %u entries ignored", kTuningNode111Max);
                break;
            }
            // The slot is taken before its fields are known; children that are missing leave
            // zeros.
            TuningNode111Entry &e = r.node111[r.node111Count++];
            e.child21 = ChildRaw(node, 21);
            e.child30 = ChildRaw(node, 30);
            e.child31 = ChildRaw(node, 31);
            for (uint32_t k = 0; k < 5; ++k)
                if (const CpfTreeItem *c = FindChild(node, 25 + k))
                {
                    // The stored integer counts millionths: 1500000 becomes 1.5. The mask bit is
                    // set only if at least one of the children 25 to 29 exists.
                    e.child25to29[k] = static_cast<float>(static_cast<double>(c->value.u) / 1000000.0);
                    r.kindsMask |= 0x20;
                }
            break;
        }
        case 112:
            r.node112 = ChildRaw(node, 21);
            r.kindsMask |= 0x40;
            break;
        case 113: {
            if (r.node113Count >= kTuningNode113Max)
            {
                DmftTrace(DMFT_TRACE_WARNING, "tuning tree: node 113 beyond %u entries ignored", kTuningNode113Max);
                break;
            }
            TuningNode113Entry &e = r.node113[r.node113Count++];
            e.child30 = ChildRaw(node, 30);
            e.child31 = ChildRaw(node, 31);
            e.child12 = ChildRaw(node, 12);
            e.child13 = ChildRaw(node, 13);
            const uint32_t v = ChildRaw(node, 32);
            // A value above 100 is dropped and the field stays 0, but the entry itself is kept.
            if (v <= 100)
                e.child32 = v;
            else
                DmftTrace(DMFT_TRACE_WARNING, "tuning tree: node 113 child 32 value %u above 100", v);
            r.kindsMask |= 0x100;
            break;
        }
        default:
            if (item.key < kTuningModeFirstKey || item.key > kTuningModeLastKey)
                break;
            if (r.modeCount >= kTuningModeMax)
            {
                DmftTrace(DMFT_TRACE_WARNING, "tuning tree: tuning mode %u beyond %u entries ignored", item.key,
                          kTuningModeMax);
                break;
            }
            TuningModeEntry &e = r.modes[r.modeCount++];
            e.recordKey = item.key;
            // Position counts here, not the child's key: the first four children give values[0] to
            // values[3]. CAdvCITuning::LookupKey takes words 0, 1 and 3 of its query from them.
            for (uint32_t c = 0; c < node.count && c < 4; ++c)
            {
                const uint32_t at = node.children[c].value.u;
                // Four bytes must remain at the offset. In an area of 16 bytes, 12 is accepted and
                // 13 is not, as only 3 remain.
                if (at <= m_dataAreaSize && m_dataAreaSize - at >= 4)
                    e.values[c] = ka_ulo_get_u32(m_dataArea + at);
                else
                    DmftTrace(DMFT_TRACE_WARNING, "tuning tree: mode %u value %u outside the data area", item.key, c);
            }
            r.kindsMask |= 0x200;
            break;
        }
    }
}

bool CpfStore::BuildDriverTable()
{
    if (m_drvbBlob == nullptr || m_drvbBlob->IsEmpty())
        return false;
    const uint8_t *blob = m_drvbBlob->Data();
    const uint32_t blobSize = m_drvbBlob->Size();
    if (blobSize < kCpfMinimumSize || ka_ulo_get_u32(blob + 4) != blobSize)
        return false;
    const uint8_t *payload;
    uint32_t size;
    if (FindTuningRecord(blob, blobSize, 2, 0, &payload, &size) <= 0 || size < 8)
        return false;
    const uint32_t offset = ka_ulo_get_u16(payload + 4);
    const uint32_t bytes = ka_ulo_get_u16(payload + 6);
    // The array must lie inside the payload and hold whole entries; an empty array passes and
    // gives a table with no entries.
    if (offset > size || bytes > size - offset || bytes % sizeof(TuningDriverEntry) != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "driver table: array %u+%u outside %u bytes", offset, bytes, size);
        return false;
    }
    const uint32_t count = bytes / sizeof(TuningDriverEntry);
    // Copying the entries avoids reading them in place at an offset that need not be aligned.
    std::vector<TuningDriverEntry> entries(count);
    if (count != 0)
        memcpy(entries.data(), payload + offset, bytes);
    uint32_t separator = count;
    // An entry of two all-ones words divides the array; if there are several, the last one is
    // used. Without one, separator stays at count and everything goes into the first part. Five
    // entries with the separator at index 2 give two and two.
    for (uint32_t i = 0; i < count; ++i)
        if (entries[i].first == 0xFFFFFFFF && entries[i].second == 0xFFFFFFFF)
            separator = i;
    m_tableFirst.assign(entries.begin(), entries.begin() + separator);
    if (separator < count)
        m_tableSecond.assign(entries.begin() + separator + 1, entries.end());
    m_table.firstCount = static_cast<uint32_t>(m_tableFirst.size());
    // The table points into the vectors, so they must not change afterwards.
    m_table.first = m_tableFirst.empty() ? nullptr : m_tableFirst.data();
    m_table.secondCount = static_cast<uint32_t>(m_tableSecond.size());
    m_table.second = m_tableSecond.empty() ? nullptr : m_tableSecond.data();
    // Counts the separator as well, so it can be one more than both parts together.
    m_table.entries = count;
    m_tablePresent = 1;
    DmftTrace(DMFT_TRACE_INFO, "driver table: %u and %u entries", m_table.firstCount, m_table.secondCount);
    return true;
}

int ConvertAnsiToWide(const char *text, WCHAR *wide, int capacity)
{
    if (text == nullptr || wide == nullptr)
        return 0;
    // A length of -1 makes the count include the terminator, so "abc" needs a capacity of 4.
    const int needed = MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0);
    if (needed <= 0 || capacity < needed)
        return 0;
    return MultiByteToWideChar(CP_ACP, 0, text, -1, wide, capacity) > 0 ? 1 : 0;
}

// Returns 0 with a store the caller must delete, or -1 with *store null whenever store itself was
// given.
int LoadTuningFile(const char *folder, const char *name, CpfStore **store)
{
    if (store == nullptr)
        return -1;
    *store = nullptr;
    if (name == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "LoadTuningFile: no name");
        return -1;
    }
    WCHAR wideFolder[kCpfPathLength] = {};
    WCHAR wideName[kCpfPathLength] = {};
    // A folder that does not convert is refused: left empty it would turn the name into a path relative to
    // whatever the current folder is.
    if ((folder != nullptr && folder[0] != '\0' && !ConvertAnsiToWide(folder, wideFolder, kCpfPathLength)) ||
        !ConvertAnsiToWide(name, wideName, kCpfPathLength))
    {
        DmftTrace(DMFT_TRACE_ERROR, "LoadTuningFile: folder or name of %s too long", name);
        return -1;
    }
    auto *s = new (std::nothrow) CpfStore();
    if (s == nullptr)
        return -1;
    const size_t length = strnlen_s(name, 50);
    // "front" becomes front.cpf for the file and front.ulob for its companion. Names of up to four
    // characters, or already ending in .cpf, stay as they are.
    const bool extend = length > 4 && !EndsWithCpf(name, strlen(name));
    // Folder and name are joined without adding a separator, so the folder has to end with its
    // own.
    if (wcscpy_s(s->m_cpfPath, kCpfPathLength, wideFolder) != 0 ||
        wcscat_s(s->m_cpfPath, kCpfPathLength, wideName) != 0 ||
        wcscpy_s(s->m_ulobPath, kCpfPathLength, s->m_cpfPath) != 0 ||
        (extend && (wcscat_s(s->m_cpfPath, kCpfPathLength, L".cpf") != 0 ||
                    wcscat_s(s->m_ulobPath, kCpfPathLength, L".ulob") != 0)))
    {
        DmftTrace(DMFT_TRACE_ERROR, "LoadTuningFile: path of %s too long", name);
        delete s;
        return -1;
    }
    DmftTrace(DMFT_TRACE_INFO, "LoadTuningFile: %s", OrvexWideToUtf8(s->m_cpfPath).c_str());

    ConfBlob *file = nullptr;
    TuningFileStatus status;
    HRESULT hr = ReadWholeFile(s->m_cpfPath, &file, &status);
    if (FAILED(hr))
    {
        delete s;
        return -1;
    }
    s->m_statStore.push_back(status);
    // The store owns the file from here on, so the error paths below only delete the store.
    s->m_file = file;
    ConfBlob *companion = nullptr;
    // The steps of Parse are run separately here so that the companion is opened only when the
    // file gave no usable tuning blob.
    const bool parts = s->ExtractParts();
    if (s->NeedsCompanion(parts))
    {
        hr = ReadWholeFile(s->m_ulobPath, &companion, &status);
        if (FAILED(hr))
        {
            DmftTrace(DMFT_TRACE_ERROR, "LoadTuningFile: no tuning blob and no companion for %s", name);
            delete s;
            return -1;
        }
        s->m_statStore.push_back(status);
    }
    // Complete has already taken the companion, so deleting the store is enough after a failure.
    if (FAILED(s->Complete(parts, companion)))
    {
        delete s;
        return -1;
    }
    *store = s;
    return 0;
}

// Returns a descriptor inside the store, or null before a tuning blob has been accepted; the
// caller must not free it.
ka_binary_data *GetTuningFileBlob(CpfStore *store)
{
    return store != nullptr && store->m_tuningLoaded ? &store->m_tuning : nullptr;
}

TuningRecordSet *GetTuningFileRecords(CpfStore *store)
{
    return store != nullptr && store->m_recordsParsed ? &store->m_records : nullptr;
}

// Null when the file had no driver table or its table was refused.
TuningDriverTable *GetTuningFileTable(CpfStore *store)
{
    return store != nullptr && store->m_tablePresent ? &store->m_table : nullptr;
}
