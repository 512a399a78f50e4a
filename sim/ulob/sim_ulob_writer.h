// Writers of the simulated module's record binaries: the tuning binary "ULOB" (records padded to 8 bytes,
// optional relocation trailers, checksum as the word sum of everything behind the header) and the record
// container "MKNT" of persistent 3A data. The sample-data generators build their files on these.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim
{
// Little-endian payload builder.
class ByteWriter
{
  public:
    ByteWriter &U8(uint8_t v);
    ByteWriter &U16(uint16_t v);
    ByteWriter &U32(uint32_t v);
    ByteWriter &I16(int16_t v);
    ByteWriter &I32(int32_t v);
    ByteWriter &F32(float v);
    ByteWriter &Bytes(std::span<const uint8_t> bytes);
    ByteWriter &Text(const std::string &text); // the characters, no terminator
    ByteWriter &Zeros(size_t count);
    // Eight zero bytes where a relocated record gets an address.
    ByteWriter &U64Placeholder()
    {
        return Zeros(8);
    }
    // Pads with zeros up to a multiple of the alignment.
    ByteWriter &Align(size_t alignment);
    // Overwrites a u32 written before (a count known only later).
    void PatchU32(size_t offset, uint32_t v);
    size_t Size() const
    {
        return bytes_.size();
    }
    const std::vector<uint8_t> &Bytes() const
    {
        return bytes_;
    }

  private:
    std::vector<uint8_t> bytes_;
};

// One pointer field of a relocatable record: the field at field_offset receives the address of target_offset,
// both counted from the payload start (record + 8).
struct UlobRelocation
{
    uint32_t field_offset;
    uint32_t target_offset;
};

class UlobWriter
{
  public:
    // Header words 2 to 4 are the writer's own (format and tool versions).
    explicit UlobWriter(uint32_t word2 = 1, uint32_t word3 = 0, uint32_t word4 = 0);

    // A record {size, version, reserved 0, id}; the payload is padded with zeros to a multiple of 8.
    void AddRecord(uint16_t id, uint8_t version, std::span<const uint8_t> payload);
    // A record whose payload holds pointers: the payload padded to 8, the pairs, then {payload checksum, pair
    // count}. With checked false the checksum is 0 (not checked by readers).
    void AddRelocatableRecord(uint16_t id, uint8_t version, std::span<const uint8_t> payload,
                              std::span<const UlobRelocation> pairs, bool checked = true);
    // Appends bytes as they stand (a record built by hand, e.g. a damaged one for a test).
    void AddRaw(std::span<const uint8_t> record);

    // The whole binary: header with the total size and the checksum over every byte behind the header.
    std::vector<uint8_t> Finish() const;

  private:
    uint32_t words_[3];
    std::vector<uint8_t> records_;
};

// Record container "MKNT": header {magic, total size, 0x13091302, 0x14012702, config, checksum} and records
// {size = 8 + payload, data format, key id 0, record id} back to back, unpadded.
class MkntWriter
{
  public:
    explicit MkntWriter(uint32_t config = 0);
    void AddRecord(uint8_t data_format, uint16_t record_id, std::span<const uint8_t> payload);
    std::vector<uint8_t> Finish() const;

  private:
    uint32_t config_;
    std::vector<uint8_t> records_;
};

// Sum of the little-endian u32 words of a range; a last partial word counts with zero high bytes.
uint32_t RecordWordSum(std::span<const uint8_t> bytes);

bool WriteBinaryFile(const std::string &path, std::span<const uint8_t> bytes, std::string *error);
} // namespace sim
