// The camera module's tuning files: a ".cpf" file (a "CPFF" bundle of the tuning blob, the configuration tree
// "HALB" and the driver table "DRVB", or one of those blobs by itself) with an optional ".ulob" companion that
// supplies the tuning blob. One store per loaded file, read-only once loaded.
#pragma once

#include "cipr/ka_binary_data.h"

#include <platform/types.h>

#include <cstdint>
#include <vector>

constexpr uint32_t kCpfMagicHalb = 0x424C4148; // "HALB"
constexpr uint32_t kCpfMagicDrvb = 0x42565244; // "DRVB"
constexpr uint32_t kCpfHeaderSize = 24;
constexpr uint32_t kCpfMinimumSize = 32;
constexpr uint32_t kCpfPathLength = 260;

// Bytes of a tuning file: owned, or a view of a range of another blob.
class ConfBlob
{
  public:
    explicit ConfBlob(uint32_t size);
    // A view of [offset, offset + size) of the parent; empty when the range does not lie inside it.
    ConfBlob(const ConfBlob &parent, uint32_t offset, uint32_t size);
    ConfBlob(const ConfBlob &parent, const void *address, uint32_t size);
    virtual ~ConfBlob();
    ConfBlob(const ConfBlob &) = delete;
    ConfBlob &operator=(const ConfBlob &) = delete;

    uint8_t *Data() const
    {
        return m_data;
    }
    uint32_t Size() const
    {
        return m_size;
    }
    bool IsView() const
    {
        return m_view != 0;
    }
    bool IsEmpty() const
    {
        return m_data == nullptr || m_size == 0;
    }

  private:
    uint8_t *m_data = nullptr;
    uint32_t m_size = 0;
    uint8_t m_view = 0;
};

// Item of the configuration tree: the item's type in the upper 16 bits, its key and its value (fixed-point items
// converted to float; node items carry their node ordinal).
struct CpfTreeItem
{
    uint32_t type;
    uint32_t key;
    union {
        uint32_t u;
        float f;
    } value;
};
static_assert(sizeof(CpfTreeItem) == 12);

constexpr uint16_t kCpfItemFixedPoint = 0x0800;
constexpr uint16_t kCpfItemNode = 0x4000;

struct CpfTreeNode
{
    uint32_t count;
    CpfTreeItem *children;
};

struct TuningNode111Entry
{
    uint32_t child21;
    uint32_t child30;
    uint32_t child31;
    float child25to29[5];
};

struct TuningNode113Entry
{
    uint32_t child30;
    uint32_t child31;
    uint32_t child12;
    uint32_t child13;
    uint32_t child32;
};

// One capture situation of the tuning-mode table: the record key (115 to 157) and its CMC, ULO, ISP, THR keys.
struct TuningModeEntry
{
    uint32_t recordKey;
    uint32_t values[4];
};

constexpr uint32_t kTuningNode111Max = 10;
constexpr uint32_t kTuningNode113Max = 5;
constexpr uint32_t kTuningModeMax = 100;
constexpr uint32_t kTuningModeFirstKey = 115;
constexpr uint32_t kTuningModeLastKey = 157;

// The tree's records by node kind (mask bits per kind seen).
struct TuningRecordSet
{
    uint32_t kindsMask;
    uint32_t node106[2];
    uint32_t node108[2];
    uint32_t node109[2];
    uint32_t node110[2];
    uint8_t node111Count;
    TuningNode111Entry node111[kTuningNode111Max];
    uint32_t node112;
    uint32_t node105[2];
    uint32_t node113Count;
    TuningNode113Entry node113[kTuningNode113Max];
    TuningModeEntry modes[kTuningModeMax];
    uint32_t modeCount;
};

struct TuningDriverEntry
{
    uint32_t first;
    uint32_t second;
};

// The driver table split at its last {0xFFFFFFFF, 0xFFFFFFFF} entry; an empty group has a null pointer.
struct TuningDriverTable
{
    uint32_t secondCount;
    const TuningDriverEntry *second;
    uint32_t firstCount;
    const TuningDriverEntry *first;
    // Entries of the driver table's array, the separator included: the two counts together stay within it.
    uint32_t entries;
};

// File status of a loaded tuning file (its access time is cleared so that two loads of one file compare equal).
struct TuningFileStatus
{
    uint64_t size;
    FILETIME creationTime;
    FILETIME lastAccessTime;
    FILETIME lastWriteTime;
    uint32_t attributes;
    uint32_t reserved;
    uint64_t reserved2;
};
static_assert(sizeof(TuningFileStatus) == 48);

// The status records of the files one store loaded (the ".cpf" and, when read, its companion).
using StatStore = std::vector<TuningFileStatus>;

class CpfStore
{
  public:
    CpfStore();
    virtual ~CpfStore();
    CpfStore(const CpfStore &) = delete;
    CpfStore &operator=(const CpfStore &) = delete;

    WCHAR m_cpfPath[kCpfPathLength] = {};
    WCHAR m_ulobPath[kCpfPathLength] = {};
    ConfBlob *m_file = nullptr;
    ConfBlob *m_tuningBlob = nullptr;
    ConfBlob *m_halbBlob = nullptr;
    ConfBlob *m_drvbBlob = nullptr;
    std::vector<CpfTreeItem> m_items;
    std::vector<CpfTreeNode> m_nodes;
    const uint8_t *m_dataArea = nullptr;
    uint32_t m_dataAreaSize = 0;
    uint8_t m_tuningLoaded = 0;
    uint8_t m_recordsParsed = 0;
    uint8_t m_tablePresent = 0;
    ka_binary_data m_tuning = {};
    TuningRecordSet m_records = {};
    TuningDriverTable m_table = {};
    std::vector<TuningDriverEntry> m_tableFirst;
    std::vector<TuningDriverEntry> m_tableSecond;
    StatStore m_statStore;

    // Takes the ".cpf" contents (and the companion's when the file holds no usable tuning blob) and extracts the
    // three parts; the same checks as a load from disk. The companion may be null.
    HRESULT Parse(ConfBlob *file, ConfBlob *companion);
    // The load's last steps once m_file is split: the companion replaces a missing tuning blob (it is taken
    // as it stands; every reader of the blob bounds what it walks), then the tree and the driver table.
    HRESULT Complete(bool parts, ConfBlob *companion);
    bool NeedsCompanion(bool parts) const;
    // The tuning blob, HALB and DRVB views of a file already in m_file; false for a file that is neither "CPFF"
    // nor "ULOB" (the tuning blob then comes from the companion).
    bool ExtractParts();
    bool ParseTree();
    bool BuildDriverTable();
    void FillRecordSet();
};

// The binary-layout checks of a blob with the magic (magic, total size within the bytes, alignment, minimum
// size, checksum). The ULOB tuning blob is checked by the 3A library's own rule.
bool CheckTuningBinary(const void *data, uint32_t available, uint32_t magic);
// Payload of the first record with the id and format (0: any) of a checked blob. 1 found, 0 not found, -1 a
// malformed record list.
int FindTuningRecord(const void *blob, uint32_t available, uint16_t id, uint8_t format, const uint8_t **payload,
                     uint32_t *size);

// 0 with *store set, or -1 (the store stays null). folder must end with a separator; may be null.
int LoadTuningFile(const char *folder, const char *name, CpfStore **store);
ka_binary_data *GetTuningFileBlob(CpfStore *store);
TuningRecordSet *GetTuningFileRecords(CpfStore *store);
TuningDriverTable *GetTuningFileTable(CpfStore *store);
// 1 after converting; 0, writing nothing, when the capacity is below the converted length with its terminator.
int ConvertAnsiToWide(const char *text, WCHAR *wide, int capacity);
