/*
 * Checks how a capture configuration picks a record key, how that key turns into a four-word
 * query, and which tuning records the getters then hand out. The fixture loads a container file,
 * and its tests drive SelectRecords and compare the change flags, the query and the records. A
 * selection is judged against the one before it, so the order of calls within a test matters. The
 * remaining tests need no selection: they use a plain blob, or call the static single-value
 * getters on blobs built in memory and damaged on purpose.
 */
#include "ctrl3a/AdvCITuning.h"
#include "ctrl3a/CpfStore.h"

#include "sim/tuningfiles/sim_tuningfiles.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
// The trailing slash is needed because file names and the "corrupt/" subfolder are appended
// directly.
const std::string kFolder = std::string(ORVEX_BINARY_DIR) + "/sim/data/tuning/";
// Positions 0, 1 and 3 hold set keys, while position 2 holds a plain number that picks the ISP
// record.
constexpr UINT32 kDefaultQuery[4] = {kTuningKeyDefault, kTuningKeyDefault, 0, kTuningKeyDefault};
const UINT32 kDflt = sim::TuningKey("DFLT");
const UINT32 kVid2 = sim::TuningKey("VID2");

struct Config
{
    // Zeroed first, so a configuration word the constructor does not set reads as 0.
    UINT32 words[CAMERA_CONFIG_WORDS] = {};
    Config(UINT32 useCase, UINT32 rate = 30, UINT32 width = 1920, UINT32 height = 1080, UINT32 subMode = 0,
           UINT32 flag = 0)
    {
        words[CAMERA_CONFIG_USE_CASE] = useCase;
        words[CAMERA_CONFIG_FRAME_RATE] = rate;
        words[CAMERA_CONFIG_WIDTH] = width;
        words[CAMERA_CONFIG_HEIGHT] = height;
        words[CAMERA_CONFIG_SUB_MODE] = subMode;
        words[CAMERA_CONFIG_FLAG] = flag;
    }
};

TEST(CAdvCITuning, RecordKeyChoice)
{
    // One word rarely decides the key alone. Use case 3 at 120 fps gives 150 in 1920x1080 but 153
    // in 1280x720, and at 30 fps its sub-mode 2 gives 153 where sub-mode 7 gives 119. The flag
    // word matters for use case 6 at 60 fps (157), yet use case 3 with the same other words stays
    // at 153. Use case 13 falls back to 115.
    struct Case
    {
        Config config;
        UINT32 key;
    } cases[] = {
        {Config(0), 115},
        {Config(1), 115},
        {Config(2), 116},
        {Config(3, 30, 1920, 1080, 2), 153},
        {Config(3, 30, 1920, 1080, 7), 119},
        {Config(6, 30, 1920, 1080, 1), 154},
        {Config(6, 30, 1920, 1080, 3), 155},
        {Config(6, 30, 1920, 1080, 4), 156},
        {Config(3, 120, 1920, 1080, 2), 150},
        {Config(3, 120, 1280, 720, 2), 153},
        {Config(1, 240, 1920, 1080), 151},
        {Config(1, 30, 3840, 2160), 152},
        {Config(6, 60, 1920, 1080, 2, 1), 157},
        {Config(3, 60, 1920, 1080, 2, 1), 153},
        {Config(5), 118},
        {Config(7), 120},
        {Config(12), 125},
        {Config(13), 115},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(CAdvCITuning::ChooseRecordKey(c.config.words), c.key);
    }
    // A null configuration is not an error here: it yields the same key as use case 0.
    EXPECT_EQ(CAdvCITuning::ChooseRecordKey(nullptr), 115u);
}

class TuningSelectionTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        ASSERT_EQ(LoadTuningFile(kFolder.c_str(), "SIMS4K_QHWX9001", &m_store), 0);
        m_tuning = std::make_unique<CAdvCITuning>(kDefaultQuery);
        ASSERT_EQ(m_tuning->LoadTuningBlob(m_store), S_OK);
        ASSERT_TRUE(m_tuning->IsContainerValid());
    }
    void TearDown() override
    {
        // The tuning object goes before the store because its getters can hand out the store's own
        // blob, so the store has to outlive it.
        m_tuning->Unload();
        m_tuning.reset();
        delete m_store;
    }
    // The set number a handed-out ULOB was built with (header word 3).
    static UINT32 SetOf(const ka_binary_data *blob)
    {
        UINT32 v;
        // Byte 12 is word 3 of four-byte words; copying avoids assuming that the blob is aligned.
        // The blob must hold at least 16 bytes.
        memcpy(&v, static_cast<const uint8_t *>(blob->data) + 12, 4);
        return v;
    }
    CpfStore *m_store = nullptr;
    std::unique_ptr<CAdvCITuning> m_tuning;
};

TEST_F(TuningSelectionTest, ChangeFlagsPerCaptureSituation)
{
    const auto &tag = m_tuning->GetTagEntry(1);
    EXPECT_EQ(tag.count, 2u);
    // The rows form one sequence: each flags value describes the change from the query the
    // previous row left, so moving or inserting a row changes the expected values after it.
    struct Step
    {
        const char *what;
        Config config;
        // 0 or 1 is written to query position 2; -1 leaves that position as the previous step set
        // it.
        INT32 mode;
        // A change in position 1 gives 40 and one in position 3 adds 128, hence 168 for both. A
        // change in position 0 gives 31 and hides those two, and a change in position 2 gives 64
        // and hides all the others.
        UINT32 flags;
        UINT32 query[4];
    } steps[] = {
        {"preview: the default set", Config(1), 0, 0, {kDflt, kDflt, 0, kDflt}},
        {"use case 2: 3A tuning only", Config(2), 0, 40, {kDflt, kVid2, 0, kDflt}},
        {"same again: nothing", Config(2), 0, 0, {kDflt, kVid2, 0, kDflt}},
        {"still sub-mode 2: ULO back and thresholds", Config(3, 30, 1920, 1080, 2), -1, 168, {kDflt, kDflt, 0, kVid2}},
        {"120 fps: ULO and THR", Config(3, 120, 1920, 1080, 2), -1, 40, {kDflt, kVid2, 0, kVid2}},
        {"tuning mode only", Config(3, 120, 1920, 1080, 2), 1, 64, {kDflt, kVid2, 1, kVid2}},
        {"mode -1 keeps the ISP position", Config(1), -1, 168, {kDflt, kDflt, 1, kDflt}},
        {"60 fps record: CMC changes everything", Config(6, 60, 1920, 1080, 2, 1), -1, 31, {kVid2, kVid2, 1, kVid2}},
        {"CMC and mode change: the mode wins", Config(1), 0, 64, {kDflt, kDflt, 0, kDflt}},
        {"key missing from the table: default set", Config(7), -1, 0, {kDflt, kDflt, 0, kDflt}},
    };
    UINT32 queries = m_tuning->GetQueryCount();
    for (const Step &s : steps)
    {
        SCOPED_TRACE(s.what);
        UINT32 flags = 0;
        ASSERT_EQ(m_tuning->SelectRecords(s.config.words, &flags, s.mode), S_OK);
        EXPECT_EQ(flags, s.flags);
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(m_tuning->GetCurrentQuery()[i], s.query[i]) << i;
        const bool queried = m_tuning->GetQueryCount() != queries;
        // An unchanged query is not run again. The very first selection is the exception: its
        // flags are 0 because it matches the default query, but nothing has been fetched yet, so
        // it must still run.
        EXPECT_EQ(queried, flags != 0 || queries == 0);
        queries = m_tuning->GetQueryCount();
        // Reading the set number from the records proves that the data followed the query, not
        // just the query words. DFLT records carry set 0 and VID2 records set 1.
        EXPECT_EQ(SetOf(m_tuning->GetUloRecord()), s.query[1] == kVid2 ? 1u : 0u);
        EXPECT_EQ(SetOf(m_tuning->GetIspRecord()), s.query[2]);
        EXPECT_EQ(SetOf(m_tuning->GetThresholdRecord()), s.query[3] == kVid2 ? 1u : 0u);
    }
}

// Both configurations ask for 60 fps with the flag word at 1, so the getter follows the chosen
// key: 157 sets it and 153 clears it again.
TEST_F(TuningSelectionTest, SixtyFpsRecordFlag)
{
    UINT32 flags = 0;
    ASSERT_EQ(m_tuning->SelectRecords(Config(6, 60, 1920, 1080, 2, 1).words, &flags, 0), S_OK);
    EXPECT_EQ(m_tuning->GetCurrentRecordKey(), 157u);
    EXPECT_EQ(m_tuning->Get60FpsRecordFlag(), 1u);
    ASSERT_EQ(m_tuning->SelectRecords(Config(3, 60, 1920, 1080, 2, 1).words, &flags, 0), S_OK);
    EXPECT_EQ(m_tuning->GetCurrentRecordKey(), 153u);
    EXPECT_EQ(m_tuning->Get60FpsRecordFlag(), 0u);
}

TEST_F(TuningSelectionTest, AQueryTheContainerCannotMeetEmptiesTheGetters)
{
    UINT32 flags = 0;
    // A good selection first, so that the next call differs in position 2 alone and its flags are
    // exactly 64.
    ASSERT_EQ(m_tuning->SelectRecords(Config(1).words, &flags, 0), S_OK);
    // ISP position 5 is past the two LISP records.
    EXPECT_EQ(m_tuning->SelectRecords(Config(1).words, &flags, 5), E_FAIL);
    // The flags are written even though the call fails.
    EXPECT_EQ(flags, 64u);
    // After a failed query the getters still return a descriptor, but with null data and size 0,
    // so a caller has to look at the data and not just the pointer. The ULO record is emptied too,
    // although only the ISP position was wrong.
    ASSERT_NE(m_tuning->GetIspRecord(), nullptr);
    EXPECT_EQ(m_tuning->GetIspRecord()->data, nullptr);
    EXPECT_EQ(m_tuning->GetUloRecord()->size, 0u);
    // The failure does not stick: the next query that can be met fills the records again.
    ASSERT_EQ(m_tuning->SelectRecords(Config(1).words, &flags, 1), S_OK);
    EXPECT_NE(m_tuning->GetIspRecord()->data, nullptr);
    EXPECT_EQ(m_tuning->SelectRecords(Config(1).words, nullptr, 1), E_FAIL);
    EXPECT_EQ(m_tuning->SelectRecords(nullptr, &flags, 1), E_FAIL);
}

TEST_F(TuningSelectionTest, WithoutASelectionTheGettersHandOutTheWholeBlob)
{
    const ka_binary_data *whole = GetTuningFileBlob(m_store);
    EXPECT_EQ(m_tuning->GetCmcRecord(), whole);
    EXPECT_EQ(m_tuning->GetThresholdRecord(), whole);
}

TEST(CAdvCITuning, PlainBlobMode)
{
    CpfStore *store = nullptr;
    ASSERT_EQ(LoadTuningFile(kFolder.c_str(), "SIMS4K_QHWX9001_ulob", &store), 0);
    // Declared before the tuning object and so destroyed after it, which keeps the blob alive
    // while the getters can return it.
    std::unique_ptr<CpfStore> owned(store);
    CAdvCITuning tuning(kDefaultQuery);
    ASSERT_EQ(tuning.LoadTuningBlob(store), S_OK);
    EXPECT_FALSE(tuning.IsContainerValid());
    // A non-zero start value shows that SelectRecords leaves the flags alone when there is no
    // container, unlike a failed query on a valid one.
    UINT32 flags = 7;
    EXPECT_EQ(tuning.SelectRecords(Config(2).words, &flags, 1), E_FAIL);
    EXPECT_EQ(flags, 7u);
    const ka_binary_data *whole = GetTuningFileBlob(store);
    EXPECT_EQ(tuning.GetCmcRecord(), whole);
    EXPECT_EQ(tuning.GetUloRecord(), whole);
    EXPECT_EQ(tuning.GetIspRecord(), whole);
    EXPECT_EQ(tuning.GetThresholdRecord(), whole);
    EXPECT_EQ(tuning.LoadTuningBlob(nullptr), E_FAIL);
    tuning.Unload();
    EXPECT_EQ(tuning.GetCmcRecord(), nullptr);
}

TEST(CAdvCITuning, SingleValueGetters)
{
    std::vector<uint8_t> ulob = sim::BuildSimTuningUlob(3, 4);
    // The descriptor only points into the vector, which must stay alive and unresized while it is
    // used.
    ka_binary_data blob{ulob.data(), static_cast<uint32_t>(ulob.size())};
    UINT32 value = 0;
    ASSERT_EQ(CAdvCITuning::GetTnrTriggerValue(&blob, &value), S_OK);
    EXPECT_EQ(value, 8u);
    ASSERT_EQ(CAdvCITuning::GetThresholdValue(&blob, &value), S_OK);
    EXPECT_EQ(value, 203u);
    ASSERT_EQ(CAdvCITuning::GetSensorClass(&blob, &value), S_OK);
    EXPECT_EQ(value, 4u);
    TuningFaceControlDefaults face = {};
    ASSERT_EQ(CAdvCITuning::GetFaceControlDefaults(&blob, &face), S_OK);
    EXPECT_EQ(face.values[0], 13);
    EXPECT_EQ(face.values[1], 20);
    EXPECT_EQ(face.values[2], 30);

    std::vector<uint8_t> empty = sim::UlobWriter().Finish();
    ASSERT_EQ(empty.size(), 24u);
    ka_binary_data none{empty.data(), 24};
    // Real bytes with a stated size of 0: the size handed in counts, not what lies behind the
    // pointer.
    ka_binary_data zero{ulob.data(), 0};
    const ka_binary_data *blobs[] = {nullptr, &none, &zero};
    for (const ka_binary_data *b : blobs)
    {
        EXPECT_EQ(CAdvCITuning::GetTnrTriggerValue(b, &value), E_FAIL);
        EXPECT_EQ(CAdvCITuning::GetFaceControlDefaults(b, &face), E_FAIL);
    }
    std::vector<uint8_t> other = sim::UlobWriter().Finish();
    sim::UlobWriter w;
    // A well-formed blob whose single record is not the one looked for, so the search has to end
    // without a match.
    w.AddRecord(1, 100, std::vector<uint8_t>(4, 0));
    other = w.Finish();
    ka_binary_data missing{other.data(), static_cast<uint32_t>(other.size())};
    EXPECT_EQ(CAdvCITuning::GetSensorClass(&missing, &value), E_FAIL);
}

TEST(CAdvCITuning, RecordWalksStopAtBadSizes)
{
    const std::vector<uint8_t> good = sim::BuildSimTuningUlob(0, 0);
    uint32_t first;
    // The word at byte 24 is the distance from there to the first record, whose own first word is
    // its size.
    memcpy(&first, good.data() + 24, 4);
    // A size of 0 would keep a walk on the same record for ever; 4 and 7 are the other short sizes
    // and 0x10000 the large one.
    for (uint32_t size : {0u, 4u, 7u, 0x10000u})
    {
        SCOPED_TRACE(size);
        std::vector<uint8_t> ulob = good;
        memcpy(ulob.data() + 24 + first, &size, 4);
        ka_binary_data blob{ulob.data(), static_cast<uint32_t>(ulob.size())};
        UINT32 value = 0;
        EXPECT_EQ(CAdvCITuning::GetThresholdValue(&blob, &value), E_FAIL);
    }
    // A header total beyond the bytes handed in is refused, not trusted.
    std::vector<uint8_t> ulob = good;
    const uint32_t total = 0x7FFFFFFF;
    memcpy(ulob.data() + 4, &total, 4);
    ka_binary_data blob{ulob.data(), static_cast<uint32_t>(ulob.size())};
    UINT32 value = 0;
    EXPECT_EQ(CAdvCITuning::GetThresholdValue(&blob, &value), E_FAIL);

    CpfStore *store = nullptr;
    // Loading succeeds, so the bad record only shows when the records are walked.
    ASSERT_EQ(LoadTuningFile((kFolder + "corrupt/").c_str(), "zero_record", &store), 0);
    std::unique_ptr<CpfStore> owned(store);
    EXPECT_EQ(CAdvCITuning::GetThresholdValue(GetTuningFileBlob(store), &value), E_FAIL);
}
} // namespace
