/*
 * Builds the complete set of simulated tuning files in memory, good and damaged, and returns them
 * as names with bytes. TuningBlobWriter gathers records and puts a 24-byte header before them, and
 * SealTuningBlob computes the checksum at offset 20, so sealing has to follow the last change to a
 * blob. BuildSimTuningFiles drives the rest: it wraps the ULOBs in a container, adds the
 * configuration tree and the driver table, and makes the damaged files mostly by patching finished
 * blobs. Those patches use fixed offsets, so a change of a header or payload layout has to be
 * followed there.
 */
#include "sim/tuningfiles/sim_tuningfiles.h"

#include <cstring>
#include <iterator>

namespace sim
{
namespace
{
uint32_t Magic(const char magic[4])
{
    // Copied in host order, as PutU32 writes it back, so the blob starts with the four characters
    // as spelled.
    uint32_t v;
    memcpy(&v, magic, 4);
    return v;
}

// Stores in host byte order, which agrees with ByteWriter's little-endian output on a
// little-endian host. The four bytes must already exist, because the vector is not grown here.
void PutU32(std::vector<uint8_t> *b, size_t at, uint32_t v)
{
    memcpy(b->data() + at, &v, 4);
}

uint32_t GetU32(const std::vector<uint8_t> &b, size_t at)
{
    uint32_t v;
    memcpy(&v, b.data() + at, 4);
    return v;
}

void AppendU32(std::vector<uint8_t> *b, uint32_t v)
{
    const size_t at = b->size();
    b->resize(at + 4);
    PutU32(b, at, v);
}

// Item of the tree {u16 key, u16 type, u32 value}.
void AppendItem(std::vector<uint8_t> *b, uint16_t key, uint16_t type, uint32_t value)
{
    ByteWriter w;
    w.U16(key).U16(type).U32(value);
    b->insert(b->end(), w.Bytes().begin(), w.Bytes().end());
}

// Type field of a tree item. For kNode the value is the byte offset of the node's child list
// within the list block.
constexpr uint16_t kRaw = 0x0001;
constexpr uint16_t kFixed = 0x0800;
constexpr uint16_t kNode = 0x4000;

struct Child
{
    uint16_t key;
    uint16_t type;
    uint32_t value;
};

struct Node
{
    uint16_t key;
    std::vector<Child> children;
};
} // namespace

TuningBlobWriter::TuningBlobWriter(const char magic[4]) : magic_(Magic(magic))
{
}

void TuningBlobWriter::AddRecord(uint16_t id, uint8_t format, std::span<const uint8_t> payload)
{
    // The size field counts the 8-byte record header and the padding, so a walk by size lands on
    // the next record. A 5-byte payload is padded to 8 and gives size 16.
    const size_t padded = (payload.size() + 3) & ~size_t(3);
    ByteWriter w;
    w.U32(static_cast<uint32_t>(8 + padded)).U8(format).U8(0).U16(id).Bytes(payload).Zeros(padded - payload.size());
    records_.insert(records_.end(), w.Bytes().begin(), w.Bytes().end());
}

void TuningBlobWriter::AddRaw(std::span<const uint8_t> bytes)
{
    records_.insert(records_.end(), bytes.begin(), bytes.end());
}

std::vector<uint8_t> TuningBlobWriter::Finish() const
{
    std::vector<uint8_t> blob(24, 0);
    PutU32(&blob, 0, magic_);
    PutU32(&blob, 8, 1);
    blob.insert(blob.end(), records_.begin(), records_.end());
    // AddRecord keeps the length a multiple of 4; only AddRaw can leave a remainder. Without the
    // fill the checksum would miss the last bytes, as it sums whole words.
    while (blob.size() % 4 != 0)
        blob.push_back(0);
    // The total goes in before sealing, because SealTuningBlob reads it as its range and also sums
    // it.
    PutU32(&blob, 4, static_cast<uint32_t>(blob.size()));
    SealTuningBlob(&blob);
    return blob;
}

void SealTuningBlob(std::vector<uint8_t> *blob)
{
    if (blob->size() < 24)
        return;
    uint32_t total = GetU32(*blob, 4);
    // A patched total may exceed the buffer; the limit keeps the loop inside the vector.
    if (total > blob->size())
        total = static_cast<uint32_t>(blob->size());
    uint32_t sum = 0;
    // The checksum's own word is left out, so a blob can be sealed again after a patch without
    // clearing the old value. The sum wraps modulo 2^32.
    for (uint32_t at = 0; at + 4 <= total; at += 4)
        if (at != 20)
            sum += GetU32(*blob, at);
    PutU32(blob, 20, sum);
}

std::vector<uint8_t> BuildTuningContainer(const std::vector<TuningContainerSection> &sections)
{
    std::vector<uint8_t> out(24, 0);
    memcpy(out.data(), "CPFF", 4);
    PutU32(&out, 8, 1);
    std::vector<uint32_t> numbers(sections.size(), 0);
    for (const TuningContainerSection &section : sections)
    {
        // Remembers where the section begins, since its size is known only after its records are
        // appended. Of the three zero words behind the tag, the first is patched with that size,
        // which includes the 16-byte section header.
        const size_t start = out.size();
        out.insert(out.end(), section.tag, section.tag + 4);
        AppendU32(&out, 0);
        AppendU32(&out, 0);
        AppendU32(&out, 0);
        uint32_t number = 0;
        for (const TuningContainerRecord &record : section.records)
        {
            AppendU32(&out, record.key);
            // The size includes the 16-byte record header: a ULOB of 104 bytes gives 120. The ULOB
            // is not padded here, so its length should be a multiple of 4 to keep the following
            // words aligned. Record numbers restart at 0 in each section.
            AppendU32(&out, static_cast<uint32_t>(16 + record.ulob.size()));
            AppendU32(&out, number++);
            AppendU32(&out, 0);
            out.insert(out.end(), record.ulob.begin(), record.ulob.end());
        }
        PutU32(&out, start + 4, static_cast<uint32_t>(out.size() - start));
    }
    PutU32(&out, 4, static_cast<uint32_t>(out.size()));
    SealTuningBlob(&out);
    return out;
}

std::vector<TuningModeRow> SimTuningModes()
{
    // The first, second and fourth key of a row are four-character keys; the third is a plain
    // number, 0 or 1.
    const uint32_t dflt = TuningKey("DFLT");
    const uint32_t vid2 = TuningKey("VID2");
    // 115 the default set; 116 changes the 3A tuning only, 153 the thresholds only, 150 both, 157 everything.
    return {
        {115, {dflt, dflt, 0, dflt}}, {116, {dflt, vid2, 0, dflt}}, {153, {dflt, dflt, 0, vid2}},
        {150, {dflt, vid2, 0, vid2}}, {157, {vid2, vid2, 1, vid2}},
    };
}

// The payload is a 16-byte header, the item table, the child lists and the data block, in that
// order. Items point into the lists and the mode rows' children point into the data, each by an
// offset from the start of its own block. The blocks are therefore built separately and joined at
// the end, when their sizes are known.
std::vector<uint8_t> BuildSimHalb(const std::vector<TuningModeRow> &modes)
{
    // Keys 111 and 113 occur twice on purpose of the layout: each entry becomes an item of its
    // own, in this order. A kFixed value has 16 fraction bits, so (60u << 16) | 0x8000 is 60.5.
    std::vector<Node> nodes = {
        {105, {{2, kRaw, 4096}, {3, kRaw, 3072}}},
        {106, {{14, kFixed, 30u << 16}, {15, kFixed, (60u << 16) | 0x8000}}},
        {108, {{21, kRaw, 1}, {3, kRaw, 2}}},
        {109, {{22, kRaw, 33}, {23, kRaw, 66}}},
        {110, {{21, kRaw, 5}, {24, kRaw, 7}}},
        {111, {{21, kRaw, 1}, {30, kRaw, 2}, {31, kRaw, 3}, {25, kRaw, 1500000}, {29, kRaw, 250000}}},
        {111, {{21, kRaw, 4}, {30, kRaw, 5}, {31, kRaw, 6}}},
        {112, {{21, kRaw, 9}}},
        {113, {{30, kRaw, 11}, {31, kRaw, 12}, {12, kRaw, 13}, {13, kRaw, 14}, {32, kRaw, 80}}},
        {113, {{30, kRaw, 21}, {31, kRaw, 22}, {12, kRaw, 23}, {13, kRaw, 24}, {32, kRaw, 101}}},
    };
    std::vector<uint8_t> data;
    for (const TuningModeRow &row : modes)
    {
        Node node{row.recordKey, {}};
        for (uint16_t k = 0; k < 4; ++k)
        {
            // The child holds the offset of the key, not the key itself, so the size is read
            // before the append. The first row's children get 0, 4, 8 and 12, the second row's
            // start at 16.
            node.children.push_back({static_cast<uint16_t>(1 + k), kRaw, static_cast<uint32_t>(data.size())});
            AppendU32(&data, row.keys[k]);
        }
        nodes.push_back(node);
    }
    std::vector<uint8_t> items;
    std::vector<uint8_t> lists;
    for (const Node &node : nodes)
    {
        // The offset is taken before the list grows. A list is a count word and 8 bytes per child:
        // node 105 with two children takes 20 bytes, so node 106 starts at 20.
        AppendItem(&items, node.key, kNode, static_cast<uint32_t>(lists.size()));
        AppendU32(&lists, static_cast<uint32_t>(node.children.size()));
        for (const Child &c : node.children)
            AppendItem(&lists, c.key, c.type, c.value);
    }
    // An item with the top type bit is skipped by the reader.
    AppendItem(&items, 999, 0x8001, 0);
    // The skipped item counts too, because it occupies a place in the table.
    const uint32_t itemCount = static_cast<uint32_t>(nodes.size() + 1);
    std::vector<uint8_t> payload;
    // Offsets count from the payload start. With the five rows of SimTuningModes there are 10 + 5
    // + 1 = 16 items of 8 bytes, so the lists begin at 16 + 128 = 144.
    AppendU32(&payload, 16);
    AppendU32(&payload, static_cast<uint32_t>(16 + items.size()));
    AppendU32(&payload, static_cast<uint32_t>(16 + items.size() + lists.size()));
    AppendU32(&payload, itemCount);
    payload.insert(payload.end(), items.begin(), items.end());
    payload.insert(payload.end(), lists.begin(), lists.end());
    payload.insert(payload.end(), data.begin(), data.end());
    TuningBlobWriter halb("HALB");
    halb.AddRecord(3, 2, payload);
    return halb.Finish();
}

std::vector<uint8_t> BuildSimDrvb()
{
    ByteWriter p;
    // The array's offset within the payload and its length in bytes. The 6 has to follow the
    // number of entries below.
    p.U32(0).U16(8).U16(6 * 8);
    const uint32_t entries[6][2] = {{1, 10}, {2, 20}, {3, 30}, {0xFFFFFFFF, 0xFFFFFFFF}, {4, 40}, {5, 50}};
    for (const auto &e : entries)
        p.U32(e[0]).U32(e[1]);
    TuningBlobWriter drvb("DRVB");
    drvb.AddRecord(2, 2, p.Bytes());
    return drvb.Finish();
}

std::vector<uint8_t> BuildSimTuningUlob(uint32_t set, uint32_t sensorClass, std::span<const uint8_t> records3a)
{
    UlobWriter w(1, set, 0);
    ByteWriter tnr, threshold, cls, face;
    // Values that include the set number let a reader's result show which set it came from: 5 and
    // 200 for set 0, 6 and 201 for set 1.
    tnr.U32(5 + set);
    threshold.U32(200 + set);
    cls.U32(sensorClass);
    face.U16(static_cast<uint16_t>(10 + set)).U16(20).U16(30).U16(0);
    w.AddRecord(kSimTuningSensorClassId, 100, cls.Bytes());
    w.AddRecord(kSimTuningFaceControlId, 100, face.Bytes());
    ByteWriter tnr7;
    tnr7.F32(kSimTnr7Threshold).U32(static_cast<uint32_t>(std::size(kSimTnr7Entries)));
    for (const SimTnr7Entry &entry : kSimTnr7Entries)
        tnr7.F32(entry.gain).U32(entry.triggerCount);
    w.AddRecord(kSimTuningTnr7StillTriggerId, 100, tnr7.Bytes());
    w.AddRecord(kSimTuningTnrTriggerId, 100, tnr.Bytes());
    w.AddRecord(kSimTuningThresholdId, 100, threshold.Bytes());
    if (!records3a.empty())
        w.AddRaw(records3a);
    return w.Finish();
}

std::vector<TuningFileOutput> BuildSimTuningFiles(const std::vector<uint8_t> &characterisation,
                                                  std::span<const uint8_t> records3a,
                                                  std::span<const uint8_t> ispRecords)
{
    const uint32_t dflt = TuningKey("DFLT");
    const uint32_t vid2 = TuningKey("VID2");
    const std::vector<uint8_t> tuning0 = BuildSimTuningUlob(0, 0, records3a);
    const std::vector<uint8_t> tuning1 = BuildSimTuningUlob(1, 0, records3a);
    // The ISP tuning: the same records with the pipes' ISP records behind them.
    std::vector<uint8_t> withIsp(records3a.begin(), records3a.end());
    withIsp.insert(withIsp.end(), ispRecords.begin(), ispRecords.end());
    const std::vector<uint8_t> isp0 = BuildSimTuningUlob(0, 0, withIsp);
    const std::vector<uint8_t> isp1 = BuildSimTuningUlob(1, 0, withIsp);
    const std::vector<TuningContainerSection> sections = {
        {{'L', 'C', 'M', 'C'}, {{dflt, characterisation}, {vid2, characterisation}}},
        {{'L', 'U', 'L', 'O'}, {{dflt, tuning0}, {vid2, tuning1}}},
        {{'L', 'I', 'S', 'P'}, {{TuningKey("ISP0"), isp0}, {TuningKey("ISP1"), isp1}}},
        {{'L', 'T', 'H', 'R'}, {{dflt, tuning0}, {vid2, tuning1}}},
    };
    const std::vector<uint8_t> container = BuildTuningContainer(sections);
    const std::vector<uint8_t> halb = BuildSimHalb(SimTuningModes());
    const std::vector<uint8_t> drvb = BuildSimDrvb();

    // Each file carries the same driver table; only the tuning blob and the tree vary. The inner
    // blobs must be sealed before this call, as the outer checksum is taken over their final
    // bytes.
    auto tuningFile = [&](const std::vector<uint8_t> &blob, const std::vector<uint8_t> &tree) {
        TuningBlobWriter cpf("CPFF");
        cpf.AddRecord(1, 2, blob);
        cpf.AddRecord(2, 2, drvb);
        cpf.AddRecord(3, 2, tree);
        return cpf.Finish();
    };
    const std::vector<uint8_t> full = tuningFile(container, halb);
    std::vector<TuningFileOutput> out = {
        {"SIMS4K_QHWX9001.cpf", full},
        {"SIMS4K_QHWX9001_M_DEFAULT.cpf", full},
        {"SIMS4K_QHWX9001_S_DEFAULT.cpf", tuningFile(container, BuildSimHalb({{115, {vid2, vid2, 1, vid2}}}))},
        {"SIMS4K_QHWX9001_ulob.cpf", tuning0},
    };

    // A tuning file whose checksum is off takes its tuning blob from the companion and has no tree or table.
    std::vector<uint8_t> companion = full;
    // Flips one bit of the stored checksum, which is certain to make it differ. The blob must not
    // be sealed again, or the damage would disappear.
    companion[20] ^= 1;
    out.push_back({"SIMS4K_QHWX9001_companion.cpf", companion});
    out.push_back({"SIMS4K_QHWX9001_companion.ulob", tuning1});

    // Damaged files, each refused where its reader checks it.
    out.push_back({"corrupt/bad_checksum.cpf", companion});
    std::vector<uint8_t> truncated = full;
    // Offset 24 is the first record's size field. Given the whole blob's size, the record ends 24
    // bytes past the end; sealing afterwards keeps the checksum valid, so only the record size is
    // wrong.
    PutU32(&truncated, 24, GetU32(truncated, 4)); // the first record runs past the end
    SealTuningBlob(&truncated);
    out.push_back({"corrupt/truncated_record.cpf", truncated});
    out.push_back({"corrupt/size_zero.cpf", {}});
    {
        // The tree's item table lies past the end of its payload.
        std::vector<uint8_t> tree = halb;
        // 24 + 8 skips the blob header and the record header; the payload's first word is the item
        // table's offset.
        PutU32(&tree, 24 + 8, 0x7FFFFFF0);
        SealTuningBlob(&tree);
        out.push_back({"corrupt/offsets_past_end.cpf", tuningFile(container, tree)});
    }
    {
        // The first node's child count reaches past the payload.
        std::vector<uint8_t> tree = halb;
        // The payload's second word is the offset of the lists, and the first list opens with its
        // child count.
        const uint32_t lists = GetU32(tree, 24 + 8 + 4);
        PutU32(&tree, 24 + 8 + lists, 0x10000000);
        SealTuningBlob(&tree);
        out.push_back({"corrupt/counts_past_end.cpf", tuningFile(container, tree)});
    }
    {
        std::vector<TuningContainerSection> repeated = sections;
        // The container is rebuilt rather than patched, so its sizes and checksum stay correct and
        // the second LULO section is the only irregularity.
        repeated.push_back({{'L', 'U', 'L', 'O'}, {{TuningKey("VID3"), tuning1}}});
        out.push_back({"corrupt/repeated_tag.cpf", tuningFile(BuildTuningContainer(repeated), halb)});
    }
    {
        // The driver table's array runs past its payload.
        std::vector<uint8_t> table = drvb;
        // Payload bytes 6 and 7 are the array length, low byte first: 48 becomes 0xFFF0, or 65520.
        table[24 + 8 + 6] = 0xF0;
        table[24 + 8 + 7] = 0xFF;
        SealTuningBlob(&table);
        TuningBlobWriter cpf("CPFF");
        cpf.AddRecord(1, 2, container);
        cpf.AddRecord(2, 2, table);
        cpf.AddRecord(3, 2, halb);
        out.push_back({"corrupt/table_past_end.cpf", cpf.Finish()});
    }
    {
        // A tuning blob whose second record has size 0: a walk by size fields must stop there.
        std::vector<uint8_t> ulob = tuning0;
        // The first record's size leads to the second record, whose first word is its own size.
        const uint32_t first = GetU32(ulob, 24);
        PutU32(&ulob, 24 + first, 0);
        // A ULOB's checksum covers only the bytes behind its header, so SealTuningBlob, which also
        // sums header words, would give the wrong value here.
        PutU32(&ulob, 20, RecordWordSum(std::span<const uint8_t>(ulob).subspan(24)));
        out.push_back({"corrupt/zero_record.cpf", ulob});
    }
    return out;
}
} // namespace sim
