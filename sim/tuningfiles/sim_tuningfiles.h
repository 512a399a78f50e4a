// The simulated module's tuning files: the tuning file "CPFF" (a tuning container of two tuning sets, the
// configuration tree "HALB" with its tuning-mode table, the driver table "DRVB"), a ULOB-only tuning file, a
// tuning file whose tuning blob comes from its ".ulob" companion, and damaged variants for the readers' tests.
#pragma once

#include "sim/cmc/sim_cmc.h"

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace sim
{
// Blob of the tuning files' shared layout: {magic, total, three words, checksum} and records {size (multiple of
// 4), format, 0, id, payload}; the checksum is the word sum of every other word of the blob.
class TuningBlobWriter
{
  public:
    explicit TuningBlobWriter(const char magic[4]);
    void AddRecord(uint16_t id, uint8_t format, std::span<const uint8_t> payload);
    // Appends bytes as they stand (a damaged record).
    void AddRaw(std::span<const uint8_t> bytes);
    std::vector<uint8_t> Finish() const;

  private:
    uint32_t magic_;
    std::vector<uint8_t> records_;
};

// Recomputes the word-sum checksum at offset 20 over total ÷ 4 words.
void SealTuningBlob(std::vector<uint8_t> *blob);

// One ULOB of a tuning container section: its key and bytes.
struct TuningContainerRecord
{
    uint32_t key;
    std::vector<uint8_t> ulob;
};

struct TuningContainerSection
{
    char tag[4];
    std::vector<TuningContainerRecord> records;
};

// The tuning container "CPFF" with sections of ULOB records {key, size, record number, 0, ULOB}.
std::vector<uint8_t> BuildTuningContainer(const std::vector<TuningContainerSection> &sections);

// Record keys of the two tuning sets.
constexpr uint32_t TuningKey(const char key[5])
{
    return static_cast<uint32_t>(static_cast<uint8_t>(key[0])) |
           (static_cast<uint32_t>(static_cast<uint8_t>(key[1])) << 8) |
           (static_cast<uint32_t>(static_cast<uint8_t>(key[2])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(key[3])) << 24);
}

// Record ids and values of the minimal tuning ULOBs, read back by the tests.
constexpr uint16_t kSimTuningTnrTriggerId = 723;
constexpr uint16_t kSimTuningThresholdId = 724;
constexpr uint16_t kSimTuningSensorClassId = 37;
constexpr uint16_t kSimTuningFaceControlId = 269;
// The GPU TNR7 still-trigger table of the threshold record: threshold, then {gain, trigger count} entries.
constexpr uint16_t kSimTuningTnr7StillTriggerId = 722;
struct SimTnr7Entry
{
    float gain;
    uint32_t triggerCount;
};
constexpr float kSimTnr7Threshold = 8.0f;
constexpr SimTnr7Entry kSimTnr7Entries[] = {{2.0f, 6}, {4.0f, 10}, {8.0f, 14}};

// A tuning-mode entry of the configuration tree: record key and the CMC, ULO, ISP and THR keys.
struct TuningModeRow
{
    uint16_t recordKey;
    uint32_t keys[4];
};

// The simulated module's tuning-mode table.
std::vector<TuningModeRow> SimTuningModes();

// The configuration tree with nodes 105 to 113 and the tuning-mode rows.
std::vector<uint8_t> BuildSimHalb(const std::vector<TuningModeRow> &modes);
// The driver table: three first-group entries, the separator, two second-group entries.
std::vector<uint8_t> BuildSimDrvb();
// A minimal tuning ULOB with one record per id {id, value}, then the 3A library's records as given (whole
// records, back to back; none by default).
std::vector<uint8_t> BuildSimTuningUlob(uint32_t set, uint32_t sensorClass, std::span<const uint8_t> records3a = {});

// Every file the generator writes, by file name relative to the output folder.
struct TuningFileOutput
{
    std::string name;
    std::vector<uint8_t> bytes;
};
// records3a: the module's 3A tuning records (257 to 273), carried by the 3A tuning of every mode; ispRecords: its
// ISP tuning records (60000 and up, one per pipe), carried besides them by the ISP tuning of every mode.
std::vector<TuningFileOutput> BuildSimTuningFiles(const std::vector<uint8_t> &characterisation,
                                                  std::span<const uint8_t> records3a = {},
                                                  std::span<const uint8_t> ispRecords = {});
} // namespace sim
