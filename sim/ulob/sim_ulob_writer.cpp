/*
 * Serialises values as little-endian bytes and frames them as ULOB or MKNT binaries. A payload is
 * built in a ByteWriter, a record writer appends it behind an 8-byte record header, and Finish
 * puts the 24-byte file header before all records gathered so far. Size and checksum are computed
 * only in Finish, which leaves the records in place, so more can be added and Finish called again.
 */
#include "sim/ulob/sim_ulob_writer.h"

#include <cstdio>
#include <cstring>

namespace sim
{
namespace
{
void PutU32(std::vector<uint8_t> &out, size_t at, uint32_t v)
{
    // Shifting instead of copying memory gives the same bytes on any host.
    for (int i = 0; i < 4; ++i)
        out[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

std::vector<uint8_t> Header(uint32_t magic, uint32_t word2, uint32_t word3, uint32_t word4,
                            const std::vector<uint8_t> &records)
{
    std::vector<uint8_t> out(24);
    PutU32(out, 0, magic);
    // The total includes the 24 header bytes, whereas the checksum below covers the records alone.
    PutU32(out, 4, static_cast<uint32_t>(24 + records.size()));
    PutU32(out, 8, word2);
    PutU32(out, 12, word3);
    PutU32(out, 16, word4);
    PutU32(out, 20, RecordWordSum(records));
    out.insert(out.end(), records.begin(), records.end());
    return out;
}

void AppendRecordHeader(std::vector<uint8_t> &out, uint32_t size, uint8_t format, uint16_t id)
{
    ByteWriter h;
    h.U32(size).U8(format).U8(0).U16(id);
    out.insert(out.end(), h.Bytes().begin(), h.Bytes().end());
}

constexpr uint32_t kUlobMagic = 0x424F4C55; // "ULOB"
constexpr uint32_t kMkntMagic = 0x544E4B4D; // "MKNT"
} // namespace

ByteWriter &ByteWriter::U8(uint8_t v)
{
    bytes_.push_back(v);
    return *this;
}

ByteWriter &ByteWriter::U16(uint16_t v)
{
    bytes_.push_back(static_cast<uint8_t>(v));
    bytes_.push_back(static_cast<uint8_t>(v >> 8));
    return *this;
}

ByteWriter &ByteWriter::U32(uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        bytes_.push_back(static_cast<uint8_t>(v >> (8 * i)));
    return *this;
}

ByteWriter &ByteWriter::I16(int16_t v)
{
    return U16(static_cast<uint16_t>(v));
}

ByteWriter &ByteWriter::I32(int32_t v)
{
    return U32(static_cast<uint32_t>(v));
}

ByteWriter &ByteWriter::F32(float v)
{
    uint32_t bits;
    // Copies the bit pattern, not the numeric value: 1.0f becomes 0x3F800000 and is stored as 00
    // 00 80 3F.
    memcpy(&bits, &v, 4);
    return U32(bits);
}

ByteWriter &ByteWriter::Bytes(std::span<const uint8_t> bytes)
{
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    return *this;
}

ByteWriter &ByteWriter::Text(const std::string &text)
{
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    return *this;
}

ByteWriter &ByteWriter::Zeros(size_t count)
{
    bytes_.insert(bytes_.end(), count, 0);
    return *this;
}

ByteWriter &ByteWriter::Align(size_t alignment)
{
    // An alignment of 0 would divide by zero, and 1 needs no padding. The division also works for
    // alignments that are not powers of two; 13 bytes aligned to 8 become 16.
    if (alignment > 1)
        bytes_.resize((bytes_.size() + alignment - 1) / alignment * alignment, 0);
    return *this;
}

void ByteWriter::PatchU32(size_t offset, uint32_t v)
{
    // A patch that would reach past the end is dropped without notice; the buffer never grows
    // here.
    if (offset + 4 <= bytes_.size())
        PutU32(bytes_, offset, v);
}

uint32_t RecordWordSum(std::span<const uint8_t> bytes)
{
    uint32_t sum = 0;
    size_t i = 0;
    for (; i + 4 <= bytes.size(); i += 4)
        sum += static_cast<uint32_t>(bytes[i]) | (static_cast<uint32_t>(bytes[i + 1]) << 8) |
               (static_cast<uint32_t>(bytes[i + 2]) << 16) | (static_cast<uint32_t>(bytes[i + 3]) << 24);
    // Up to three bytes remain. Trailing bytes 01 02 count as 0x0201, the same as if the range
    // were padded with zeros.
    uint32_t last = 0;
    for (size_t k = 0; i + k < bytes.size(); ++k)
        last |= static_cast<uint32_t>(bytes[i + k]) << (8 * k);
    return sum + last;
}

UlobWriter::UlobWriter(uint32_t word2, uint32_t word3, uint32_t word4) : words_{word2, word3, word4}
{
}

void UlobWriter::AddRecord(uint16_t id, uint8_t version, std::span<const uint8_t> payload)
{
    // The size field includes header and padding: 5 payload bytes give 8 + 8 = 16, and an empty
    // payload gives a record of 8.
    const size_t padded = (payload.size() + 7) / 8 * 8;
    AppendRecordHeader(records_, static_cast<uint32_t>(8 + padded), version, id);
    records_.insert(records_.end(), payload.begin(), payload.end());
    records_.resize(records_.size() + padded - payload.size(), 0);
}

void UlobWriter::AddRelocatableRecord(uint16_t id, uint8_t version, std::span<const uint8_t> payload,
                                      std::span<const UlobRelocation> pairs, bool checked)
{
    ByteWriter body;
    body.Bytes(payload).Align(8);
    // Taken before the pairs are appended, so it covers the padded payload only.
    const uint32_t checksum = checked ? RecordWordSum(body.Bytes()) : 0;
    for (const UlobRelocation &pair : pairs)
        body.U32(pair.field_offset).U32(pair.target_offset);
    // The pair count is the record's last word, so the pairs can be located backwards from the
    // record's end. A 20-byte payload with two pairs makes 24 + 16 + 8 bytes of body and a size of
    // 56.
    body.U32(checksum).U32(static_cast<uint32_t>(pairs.size()));
    AppendRecordHeader(records_, static_cast<uint32_t>(8 + body.Size()), version, id);
    records_.insert(records_.end(), body.Bytes().begin(), body.Bytes().end());
}

void UlobWriter::AddRaw(std::span<const uint8_t> record)
{
    records_.insert(records_.end(), record.begin(), record.end());
}

std::vector<uint8_t> UlobWriter::Finish() const
{
    return Header(kUlobMagic, words_[0], words_[1], words_[2], records_);
}

MkntWriter::MkntWriter(uint32_t config) : config_(config)
{
}

void MkntWriter::AddRecord(uint8_t data_format, uint16_t record_id, std::span<const uint8_t> payload)
{
    // Without padding, the next record may start at an address that is not a multiple of 4.
    AppendRecordHeader(records_, static_cast<uint32_t>(8 + payload.size()), data_format, record_id);
    records_.insert(records_.end(), payload.begin(), payload.end());
}

std::vector<uint8_t> MkntWriter::Finish() const
{
    return Header(kMkntMagic, 0x13091302, 0x14012702, config_, records_);
}

bool WriteBinaryFile(const std::string &path, std::span<const uint8_t> bytes, std::string *error)
{
    FILE *f = fopen(path.c_str(), "wb");
    if (f == nullptr)
    {
        if (error != nullptr)
            *error = "cannot create " + path;
        return false;
    }
    // An empty file is written by opening it; fwrite is not handed the empty span's null pointer.
    const bool written = bytes.empty() || fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // Closed even after a short write, so the handle is released. Its result matters as well,
    // because buffered bytes may reach the disk only now. A failure can leave a partial file
    // behind.
    const bool closed = fclose(f) == 0;
    if (!(written && closed) && error != nullptr)
        *error = "cannot write " + path;
    return written && closed;
}
} // namespace sim
