// The IR companion's own operations: stream formats, ISP presets, face-priority mode and the handed-over words.
#include "features/AdvCI3AIR.h"
#include "features/AdvCIDvs.h"

#include <platform/com.h>
#include <platform/files.h>
#include <platform/mf.h>
#include <platform/mf_attributes.h>

#include "graph/gqmz_gcqueries.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <future>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

// Builds an incomplete type on request: GUID_NULL leaves the subtype attribute out and a zero
// width leaves the frame size out, so tests can feed types that lack one or the other. Only the
// width decides, and a zero height with a nonzero width would still be written.
ComPtr<IMFMediaType> VideoType(const GUID &subtype, UINT32 width, UINT32 height)
{
    ComPtr<IMFMediaType> type;
    EXPECT_EQ(MFCreateMediaType(type.GetAddressOf()), S_OK);
    type->SetGUID(MF_MT_MAJOR_TYPE, MFMediaType_Video);
    if (!IsEqualGUID(subtype, GUID_NULL))
        type->SetGUID(MF_MT_SUBTYPE, subtype);
    if (width != 0)
        MFSetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, width, height);
    return type;
}

// Passes valid data and sensor info with a null driver, so E_POINTER can come from the driver
// alone. The failed call must leave no trace: no statistics buffers, no event, and the state still
// stopped. Configure with a null record then fails by its own argument check and must not move the
// state either.
TEST(CAdvCI3AIR, InitializeNeedsTheDriverThePersistentDataAndTheSensorRecord)
{
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    const CAdvCISensorInfo info = {};
    const UINT32 data = 0;
    EXPECT_EQ(companion.Initialize(nullptr, &data, &info), E_POINTER);
    EXPECT_FALSE(companion.HasStatisticsBuffers());
    EXPECT_EQ(companion.GetEvent(2), nullptr);
    EXPECT_EQ(companion.GetState(), CAdvCI3AIR::kStateStopped);
    EXPECT_EQ(companion.Configure(nullptr, 0), E_INVALIDARG);
    EXPECT_EQ(companion.GetState(), CAdvCI3AIR::kStateStopped);
}

// Runs SetStreamFormat over a table, then tries a null type and a type without a size. In the
// table NV12 becomes code 10 only for stream kind 2 with linear capture 0, otherwise 2; YUY2 gives
// 5 even with that same pair of settings.
TEST(CAdvCI3AIR, PreviewFormatsBySubtypeStreamKindAndLinearCapture)
{
    struct Case
    {
        const char *what;
        GUID category;
        GUID subtype;
        UINT32 streamKind;
        UINT32 linearCapture;
        HRESULT expected;
        UINT32 code;
    };
    // An expected code of 0 has two meanings here. For RGB32 the call succeeds and the slot keeps
    // the 0 it started with, while for the two E_FAIL rows nothing is recorded. The format word
    // tells them apart: 226 after success, 0 after failure.
    const Case cases[] = {
        {"NV12 preview", PIN_CATEGORY_PREVIEW, MFVideoFormat_NV12, 0, 1, S_OK, 2},
        {"NV12 of stream kind 2 without linear capture", PIN_CATEGORY_PREVIEW, MFVideoFormat_NV12, 2, 0, S_OK, 10},
        {"NV12 of stream kind 2 with linear capture", PIN_CATEGORY_PREVIEW, MFVideoFormat_NV12, 2, 1, S_OK, 2},
        {"YUY2 preview", PIN_CATEGORY_PREVIEW, MFVideoFormat_YUY2, 2, 0, S_OK, 5},
        {"other subtype keeps the code", PIN_CATEGORY_PREVIEW, MFVideoFormat_RGB32, 0, 1, S_OK, 0},
        {"capture pin", PIN_CATEGORY_CAPTURE, MFVideoFormat_NV12, 0, 1, E_FAIL, 0},
        {"no subtype", PIN_CATEGORY_PREVIEW, GUID_NULL, 0, 1, E_FAIL, 0},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new companion per row, since the checks for rejected types rely on the slot and the
        // format word still having their initial zeros.
        CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
        companion.SetStreamKind(4, c.streamKind);
        companion.SetLinearCapture(c.linearCapture);
        ComPtr<IMFMediaType> type = VideoType(c.subtype, 1280, 720);
        // The last two arguments are the stream index and the slot: 3 must come back as slot 1's
        // streamIndex, and slot 0 must keep width 0.
        EXPECT_EQ(companion.SetStreamFormat(c.category, type.Get(), 3, 1), c.expected);
        const CAdvCI3AIR::FormatSlot &slot = companion.GetFormatSlot(1);
        EXPECT_EQ(slot.code, c.code);
        EXPECT_EQ(companion.GetFormatWord(), SUCCEEDED(c.expected) ? 226u : 0u);
        EXPECT_EQ(slot.width, SUCCEEDED(c.expected) ? 1280u : 0u);
        EXPECT_EQ(slot.streamIndex, SUCCEEDED(c.expected) ? 3u : 0u);
        EXPECT_EQ(companion.GetFormatSlot(0).width, 0u) << "the primary slot is untouched";
    }
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(companion.SetStreamFormat(PIN_CATEGORY_PREVIEW, nullptr, 0, 0), E_FAIL);
    // A preview type without a frame size records nothing, not even its format code.
    ComPtr<IMFMediaType> sizeless = VideoType(MFVideoFormat_NV12, 0, 0);
    // NV12 alone would be enough to work out a code of 2, so a slot still at 0 shows that the
    // missing size is found before anything is stored.
    EXPECT_EQ(companion.SetStreamFormat(PIN_CATEGORY_PREVIEW, sizeless.Get(), 3, 1), E_FAIL);
    EXPECT_EQ(companion.GetFormatSlot(1).code, 0u);
    EXPECT_EQ(companion.GetFormatSlot(1).streamIndex, 0u);
    EXPECT_EQ(companion.GetFormatWord(), 0u);
}

// The format code is not fixed when the type is recorded: UpdateFrameFormat works it out again for
// slot 0 from the present stream kind. The same NV12 type goes to 10 under kind 2 and back to 2
// under kind 1.
TEST(CAdvCI3AIR, FrameFormatFollowsTheStreamKind)
{
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    // Linear capture has to be 0 here. With 1, stream kind 2 also gives code 2 for NV12, and the
    // two halves of the test could not be told apart.
    companion.SetLinearCapture(0);
    ComPtr<IMFMediaType> type = VideoType(MFVideoFormat_NV12, 640, 480);
    ASSERT_EQ(companion.SetStreamFormat(PIN_CATEGORY_PREVIEW, type.Get(), 0, 0), S_OK);
    companion.SetStreamKind(4, 2);
    companion.UpdateFrameFormat();
    EXPECT_EQ(companion.GetFormatSlot(0).code, 10u);
    companion.SetStreamKind(4, 1);
    companion.UpdateFrameFormat();
    EXPECT_EQ(companion.GetFormatSlot(0).code, 2u);
}

// Pipe type 0 marks slot 1, while types 1 and 4 mark slot 0 and also raise the non-video update.
// The slot numbers therefore do not follow the pipe type numbers.
TEST(CAdvCI3AIR, IspPresetsMarkThePipeSlotOfTheirPipeType)
{
    struct Case
    {
        UINT32 pipeType;
        UINT32 slot;
        UINT32 nonVideo;
    };
    for (const Case &c : {Case{0, 1, 0}, Case{4, 0, 1}, Case{1, 0, 1}})
    {
        CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
        ComPtr<IMFMediaType> type = VideoType(MFVideoFormat_NV12, 1920, 1080);
        companion.UpdateISP(c.pipeType, PIN_CATEGORY_PREVIEW, type.Get(), 2, 0);
        const CAdvCI3AIR::PipeSlot &marked = companion.GetPipeSlot(c.slot);
        // The three requests are checked by their sum, so a preset has to raise them together.
        EXPECT_EQ(marked.updateRequests[0] + marked.updateRequests[1] + marked.updateRequests[2], 3u) << c.pipeType;
        EXPECT_EQ(marked.dvsReconfigure, 1u) << c.pipeType;
        // With two slots, 1 - slot is the other one. It must stay unmarked, or a preset for one
        // pipe would also reconfigure the other pipe's stabilisation.
        EXPECT_EQ(companion.GetPipeSlot(1 - c.slot).dvsReconfigure, 0u) << c.pipeType;
        EXPECT_EQ(companion.GetNonVideoUpdate(), c.nonVideo) << c.pipeType;
        EXPECT_EQ(companion.GetFormatSlot(0).width, 1920u) << "the preset's type is recorded";
        EXPECT_EQ(companion.GetIspInputPublished(1), 1u) << "the results are published for the ISP";
    }
}

// The manual values travel as pointers, where null means that no manual value is given.
// SyncAeInput copies a positive value into the companion and points its own input there; 0 or a
// negative value becomes null. The second sync also shows that an earlier 640 and 33000 do not
// linger.
TEST(CAdvCI3AIR, AeInputTakesOnlyPositiveManualValues)
{
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    ka_ulo_ae_input source = {};
    // The rejected values cover both sides of the limit: the ISO is exactly 0 and the exposure is
    // below it.
    const INT16 iso = 640, noIso = 0;
    const INT32 exposure = 33000, noExposure = -1;
    source.operation_mode = 3;
    source.manual_iso = &iso;
    source.manual_exposure_time_us = &exposure;
    companion.SyncAeInput(&source);
    ASSERT_NE(companion.GetIrAeInput().manual_iso, nullptr);
    // The pointers must differ because the source and the values it points to belong to the caller
    // and may be gone by the time the companion's input is read.
    EXPECT_NE(companion.GetIrAeInput().manual_iso, &iso) << "the companion keeps its own copy";
    EXPECT_EQ(*companion.GetIrAeInput().manual_iso, 640);
    EXPECT_EQ(*companion.GetIrAeInput().manual_exposure_time_us, 33000);
    EXPECT_EQ(companion.GetIrAeInput().operation_mode, 3u);
    source.manual_iso = &noIso;
    source.manual_exposure_time_us = &noExposure;
    companion.SyncAeInput(&source);
    EXPECT_EQ(companion.GetIrAeInput().manual_iso, nullptr);
    EXPECT_EQ(companion.GetIrAeInput().manual_exposure_time_us, nullptr);
    // There is no check after this call; a null source just has to return without being
    // dereferenced.
    companion.SyncAeInput(nullptr);
}

TEST(CAdvCI3AIR, TransformWordsAreKept)
{
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    const UINT32 words[4] = {4, 10, 3, 7};
    companion.SetPsysDumpControls(words);
    // A null array must leave the four stored words alone, so the loop below still expects 4, 10,
    // 3 and 7.
    companion.SetPsysDumpControls(nullptr);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(companion.GetPsysDumpControls()[i], words[i]);
    companion.SetPsysDevice(0x1234);
    EXPECT_EQ(companion.GetPsysDevice(), 0x1234u);
    // The refused 5 is tried before the valid 3, so the 0 read in between is the initial value and
    // not a leftover.
    companion.SetRgbIrAeSolution(5);
    EXPECT_EQ(companion.GetRgbIrAeSolution(), 0u) << "solutions of 4 and more are ignored";
    companion.SetRgbIrAeSolution(3);
    EXPECT_EQ(companion.GetRgbIrAeSolution(), 3u);
}

// The companion in a configuration mode: an ISP preset makes the pending configuration (mode in word 0, the
// sensor's output size at words 64 and 65) current.
void EnterMode(CAdvCI3AIR &companion, UINT32 mode, UINT32 sensorWidth, UINT32 sensorHeight)
{
    // The buffer is zeroed, so whatever else the companion reads from it is 0. Words are four
    // bytes wide, which puts the mode at byte 0 and the sensor size at bytes 256 and 260.
    std::vector<BYTE> config(3392, 0);
    memcpy(config.data(), &mode, sizeof(mode));
    memcpy(config.data() + 64 * 4, &sensorWidth, sizeof(sensorWidth));
    memcpy(config.data() + 65 * 4, &sensorHeight, sizeof(sensorHeight));
    companion.SetPendingCameraConfig(config.data());
    ComPtr<IMFMediaType> type = VideoType(MFVideoFormat_NV12, 640, 360);
    companion.UpdateISP(0, PIN_CATEGORY_PREVIEW, type.Get(), 0, 0);
}

// Modes 8 and 13 sit just outside the range that takes faces, 9 and 12 at its ends. Four faces go
// in: the IR AE input gets all four, while the maker note stops at three.
TEST(CAdvCI3AIR, FacesReachTheIrAeOnlyInTheRgbIrModes)
{
    Ci3AFaceBox boxes[4] = {};
    for (INT32 i = 0; i < 4; ++i)
    {
        // Box i starts at 10 + 100 * i and carries the word 7 + i. The frame given to SetFaceState
        // is as large as the sensor output, 640 by 480, so scaling changes nothing: the third box
        // must show up in the maker note with left edge 210 and word 9.
        boxes[i].rect[0] = 10 + 100 * i;
        boxes[i].rect[1] = 20;
        boxes[i].rect[2] = 60 + 100 * i;
        boxes[i].rect[3] = 80;
        boxes[i].b4 = 7 + static_cast<UINT32>(i);
    }
    const Ci3AFaceDetectionResult faces = {4, boxes, nullptr, nullptr, nullptr, nullptr, 0};
    struct Case
    {
        UINT32 mode;
        INT32 count;
    };
    for (const Case &c : {Case{8, 0}, Case{9, 4}, Case{12, 4}, Case{13, 0}})
    {
        SCOPED_TRACE(testing::Message() << "mode " << c.mode);
        CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
        EnterMode(companion, c.mode, 640, 480);
        companion.SetFaceState(&faces, 640, 480, 1, 0);
        EXPECT_EQ(companion.GetFaceInput().count, c.count);
        EXPECT_EQ(companion.GetFaceMakerNote().count, c.count == 0 ? 0u : 3u) << "the maker note keeps three";
        if (c.count != 0)
        {
            EXPECT_EQ(companion.GetFaceMakerNote().faces[2].scaled[0], 210u);
            EXPECT_EQ(companion.GetFaceMakerNote().faces[2].field8, 9u);
        }
        // A null record is not the same as a record with no faces: the count from the call before
        // must survive it.
        companion.SetFaceState(nullptr, 640, 480, 1, 0);
        EXPECT_EQ(companion.GetFaceInput().count, c.count) << "no face record changes nothing";
    }
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(companion.FaceMakerNoteRecordId(), 258u);
}

// A companion starts in mode 1, so the test first moves to 2, hands over a face and then goes
// back. It is the switch to 1 that clears the faces; mode 1 does not turn them away, since the
// preceding test hands faces over without setting a mode.
TEST(CAdvCI3AIR, FacePriorityOffClearsTheFacesTheIrAeWeighs)
{
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(companion.GetFacePriorityMode(), 1u);
    EnterMode(companion, 10, 640, 480);
    Ci3AFaceBox box = {};
    box.rect[0] = 100;
    box.rect[1] = 100;
    box.rect[2] = 200;
    box.rect[3] = 220;
    const Ci3AFaceDetectionResult faces = {1, &box, nullptr, nullptr, nullptr, nullptr, 0};
    companion.SetFacePriorityMode(2);
    EXPECT_EQ(companion.GetFacePriorityMode(), 2u);
    companion.SetFaceState(&faces, 640, 480, 1, 0);
    ASSERT_EQ(companion.GetFaceInput().count, 1);
    EXPECT_EQ(companion.GetFaceInput().face_flag_a, 1u);
    EXPECT_EQ(companion.GetFaceMakerNote().detectionMode, 2u) << "the maker note records the mode";
    // The call must reset the count and both face flags together. A flag left set with a count of
    // 0 would tell the IR AE of a face that is no longer there.
    companion.SetFacePriorityMode(1);
    EXPECT_EQ(companion.GetFacePriorityMode(), 1u);
    EXPECT_EQ(companion.GetFaceInput().count, 0) << "the IR AE weighs no face any more";
    EXPECT_EQ(companion.GetFaceCount(), 0u);
    EXPECT_EQ(companion.GetFaceInput().face_flag_a, 0u);
    EXPECT_EQ(companion.GetFaceInput().face_flag_b, 0u);
}

// SetRoiAsFace scales a region given in fixed point to the sensor's output size and hands it on as
// a single face. Its second argument comes back as face_flag_a.
TEST(CAdvCI3AIR, ARegionOfInterestIsOneFaceInTheSensorFrame)
{
    struct Case
    {
        const char *what;
        UINT32 roi[4];
        UINT32 face[4];
    };
    // This value stands for 1.0, so a quarter is 0x20000000. On a 1920 by 1080 sensor the centre
    // region runs from 0.25 to 0.75, that is 480 to 1440 across and 270 to 810 down. 0xFFFFFFFF is
    // almost 2.0 and would land near 3840, hence the hold at 1920.
    const UINT32 one = 0x80000000u;
    const Case cases[] = {
        {"the whole frame", {0, 0, one, one}, {0, 0, 1920, 1080}},
        {"the centre quarter", {one / 4, one / 4, one / 4 * 3, one / 4 * 3}, {480, 270, 1440, 810}},
        {"past 1.0 holds at the edge", {0, 0, 0xFFFFFFFFu, one}, {0, 0, 1920, 1080}},
    };
    for (const Case &c : cases)
    {
        SCOPED_TRACE(c.what);
        CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
        EnterMode(companion, 10, 1920, 1080);
        companion.SetRoiAsFace(c.roi, 2);
        ASSERT_EQ(companion.GetFaceInput().count, 1);
        const FaceMakerNoteEntry &entry = companion.GetFaceMakerNote().faces[0];
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(entry.scaled[k], c.face[k]) << k;
        EXPECT_EQ(entry.field8, 90u) << "the region's face word";
        EXPECT_EQ(companion.GetFaceInput().face_flag_a, 2u);
    }
    // Outside the RGB-IR modes the region is no face either.
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    // This companion did not go through EnterMode, so no RGB-IR mode is current and even a valid
    // region must leave the count at 0.
    const UINT32 whole[4] = {0, 0, one, one};
    companion.SetRoiAsFace(whole, 2);
    EXPECT_EQ(companion.GetFaceInput().count, 0);
    companion.SetRoiAsFace(nullptr, 2);
}

// The graph's streams by name; the companion asks for the IR one only.
class IrGraph final : public GQMZ::IGcQueries
{
  public:
    // Gives a different id for each name the tests care about, 7 for "ir", 1 for "video" and 0 for
    // the rest, so a query for the wrong stream shows up in the result as well as in the record of
    // names.
    int32_t GetStreamIdByPipeType(const std::string &pattern, int32_t &streamId) override
    {
        asked.push_back(pattern);
        streamId = pattern == "ir" ? 7 : pattern == "video" ? 1 : 0;
        return 0;
    }
    int32_t GetOutputFormat(const std::string &, std::string &formatName) override
    {
        formatName.clear();
        return 0;
    }
    const ka_isp_vyr_kernel_list *GetPgKernels(int32_t) override
    {
        return nullptr;
    }
    const ka_isp_vyr_kernel_list *GetProgramGroupById(uint32_t, int32_t) override
    {
        return nullptr;
    }
    // Echoes the stream id, which lets a test read from the tuning mode which stream had been
    // looked up before.
    int32_t GetTuningMode(int32_t streamId) override
    {
        return streamId;
    }
    void GetPgId(int32_t, std::vector<uint32_t> &pgIds) override
    {
        pgIds.clear();
    }
    std::vector<std::string> asked;
};

// The pipe type must not influence the name asked for: three different types give "ir" three
// times. Without a graph the answer is 0.
TEST(CAdvCI3AIR, ProgramGroupQueriesAskForTheIrStream)
{
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    IrGraph graph;
    for (UINT32 pipeType : {0u, 1u, 4u})
        EXPECT_EQ(companion.GetStreamIdByPipeType(&graph, pipeType), 7u) << pipeType;
    EXPECT_EQ(graph.asked, std::vector<std::string>(3, "ir"));
    EXPECT_EQ(companion.GetStreamIdByPipeType(nullptr, 0), 0u);
}

// The settings a query object comes from: the banked (video) ones or the still ones, as asked.
class IrGraphSettings final : public GQMZ::IGcQueryProvider
{
  public:
    // Returns the address of a member, so the queries are valid only as long as this object. The
    // still settings are deliberately absent, which makes a caller cope with null.
    GQMZ::IGcQueries *GetActiveQueriesLocked(bool banked) override
    {
        asked.push_back(banked);
        return banked ? &video : nullptr;
    }
    IrGraph video;
    std::vector<bool> asked;
};

// The "ir" stream lives in the banked settings: the companion asks them for every pipe type but the still's,
// where the main controller's queries ask them for the video pipe alone.
TEST(CAdvCI3AIR, ProgramGroupQueriesTakeTheBankedSettingsButForTheStillPipe)
{
    // Pipe type 1 is the one row that asks for the still settings. It gets null from the fake, so
    // its tuning mode is 0, while the other rows reach the "ir" stream and its 7.
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    const struct
    {
        UINT32 pipeType;
        bool banked;
        UINT32 tuningMode; // the fake's tuning mode is the stream id: the ir stream's 7, 0 without settings
    } rows[] = {{0, true, 7}, {1, false, 0}, {2, true, 7}, {3, true, 7}, {4, true, 7}};
    for (const auto &row : rows)
    {
        SCOPED_TRACE(row.pipeType);
        IrGraphSettings settings;
        EXPECT_EQ(companion.UsesBankedGraph(row.pipeType), row.banked);
        EXPECT_EQ(companion.GetTuningMode(&settings, row.pipeType), row.tuningMode);
        // The settings object is new for each row, so a size of 1 means one lookup per query. The
        // assertion also stops the test before asked[0] is read from an empty vector.
        ASSERT_EQ(settings.asked.size(), 1u);
        EXPECT_EQ(settings.asked[0], row.banked);
    }
}

// With null constructor arguments there is no store to load from. The failed reload must not leave
// a half-made state behind, so neither a container nor a ULO handle may exist afterwards.
TEST(CAdvCI3AIR, AReloadWithoutALiveTuningStoreKeepsTheRunningTuning)
{
    CAdvCI3AIR companion(nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(companion.ReloadTuning(1), E_FAIL);
    EXPECT_EQ(companion.GetTuningContainer(), nullptr);
    EXPECT_FALSE(companion.HasUloHandle());
}
// The IR stream's statistics and parameter dumps, below a temporary system root, carry "_IR" in their names.
TEST(CAdvCI3AIR, DumpsCarryTheIrTagInTheirNames)
{
    namespace fs = std::filesystem;
    // The process id keeps test processes that run at the same time out of each other's
    // directories; the removal that follows clears what an earlier process with the same id may
    // have left.
    const fs::path root = fs::temp_directory_path() / ("orvex_ir_dumps_" + std::to_string(getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "c");
    OrvexSetSysRoot(root.c_str());
    {
        // The inner block ends the companion's life before the directory is listed, so anything
        // written up to and including its destruction is counted.
        CAdvCISensorInfo info = {};
        // Seven bytes are the six letters and the terminating zero.
        memcpy(info.sensorName, "SIMS4K", 7);
        CAdvCI3AIR companion(nullptr, nullptr, &info, nullptr);
        companion.SetDumpSettings(4, 0, 0, 0);
        std::vector<BYTE> frame;
        // Builds one buffer of three records, each starting with its tag and its total size, the
        // eight header bytes included. They begin at 0, 64 and 192, 224 bytes in all. The sizes
        // differ so that the file names reveal the mapping: 101 ends up as AF, 102 as AWB and 103
        // as AE.
        for (const auto &[tag, size] : {std::pair<UINT32, UINT32>{101, 64}, {102, 128}, {103, 32}})
        {
            const size_t at = frame.size();
            frame.resize(at + size, 0);
            memcpy(frame.data() + at, &tag, 4);
            memcpy(frame.data() + at + 4, &size, 4);
        }
        ASSERT_TRUE(companion.ReceiveKernelStatistics(frame.data(), static_cast<UINT32>(frame.size()), 5, 5, 1, 1));
        const BYTE parameters[16] = {};
        // The third argument chooses the pipe name in the file: 0 gives VideoPipe and 4 gives
        // StillPipe.
        companion.DumpPALParams("isl", 5, 0, parameters, sizeof(parameters));
        companion.DumpPALParams("still", 5, 4, parameters, sizeof(parameters));
    }
    std::set<std::string> names;
    const fs::path dump = root / "c" / "ProgramData" / "Orvex" / "Camera" / "dump";
    // Iterating a missing directory would throw. With this check the set simply stays empty, and
    // the comparison below reports which names are absent.
    if (fs::exists(dump))
        for (const auto &entry : fs::directory_iterator(dump))
            names.insert(entry.path().filename().string());
    // Whole sets are compared, so an unexpected extra file fails the test just as a missing one
    // does.
    const std::set<std::string> expected = {
        "RawPin_3A_Statistics_AF_IR_SIMS4K_size(64)_ISYSISA(0)_ID5.bin",
        "RawPin_3A_Statistics_AE_IR_SIMS4K_size(32)_ISYSISA(0)_ID5.bin",
        "RawPin_3A_Statistics_AWB_IR_SIMS4K_size(128)_ISYSISA(0)_ID5.bin",
        "RawPin_PAL_IR_isl_VideoPipe_SIMS4K_ID5.bin",
        "RawPin_PAL_IR_still_StillPipe_SIMS4K_ID5.bin",
    };
    EXPECT_EQ(names, expected);
    // The root is process-wide state, so it is reset before the directory goes; later tests would
    // otherwise still be pointed at a removed path.
    OrvexSetSysRoot(nullptr);
    fs::remove_all(root);
}
} // namespace

namespace
{
// The camera configuration the stabilisation reads: the sensor's output size (words 64, 65), its crop of the pixel
// array (left at 90, top at 92) and the margin block (108 to 111: left, right, top, bottom).
std::vector<BYTE> StabilisedConfiguration()
{
    std::vector<BYTE> config(CAMERA_CONFIG_WORDS * 4, 0);
    const auto put = [&config](UINT32 word, UINT32 value) { std::memcpy(config.data() + 4 * word, &value, 4); };
    put(64, 1920);
    put(65, 1080);
    put(90, 33);
    put(92, 19);
    for (UINT32 k = 0; k < 4; ++k)
        put(108 + k, 10 + k);
    return config;
}

// A companion streaming that configuration at 30 fps, with a started stabilisation object on pin 0 (handed back
// before the companion goes, which would otherwise free it as its own).
class IrStabilisation : public testing::Test
{
  protected:
    // The pending configuration is handed over before Configure, so that the companion streams
    // with it. The kernel list has the wanted id, 41165, in second place behind another one
    // without a resolution, so a lookup must search by id and not take the first entry.
    void SetUp() override
    {
        const std::vector<BYTE> config = StabilisedConfiguration();
        companion.SetPendingCameraConfig(config.data());
        // Word 0 is the frame rate, which the tests expect back in the pin record; the other words
        // are 0.
        UINT32 params[kIrStreamParamsSize / 4] = {30};
        companion.Configure(reinterpret_cast<const BYTE *>(params), sizeof(params));
        ASSERT_EQ(dvs.Init(nullptr, nullptr), S_OK);
        companion.SetDvs(0, &dvs);
        type = VideoType(MFVideoFormat_NV12, 1920, 1080);
        gdc[0].kernel_uuid = 5852;
        gdc[1].kernel_uuid = 41165;
        gdc[1].resolution_info = &resolution;
        resolution.input_width = 2880;
        resolution.input_height = 1620;
        resolution.output_width = 1920;
        resolution.output_height = 1080;
        list.count = 2;
        list.run_kernels = gdc;
    }
    void TearDown() override
    {
        // Members are destroyed in reverse order, so dvs goes before the companion. Without this
        // reset the companion would still hold a pointer to it, and dvs is a member that must not
        // be freed.
        companion.SetDvs(0, nullptr);
    }
    // The transform's ISP preset of the IR pipe (pipe type 4) asks for pin 0's reconfiguration.
    void PresetIrPipe()
    {
        companion.UpdateISP(4, PIN_CATEGORY_PREVIEW, type.Get(), 0, 0);
        // The check proves that the request is pending, so a test that later finds it cleared
        // knows that a post-GDC step took it.
        ASSERT_EQ(companion.GetPipeSlot(0).dvsReconfigure, 1u);
    }
    CAdvCI3AIR companion{nullptr, nullptr, nullptr, nullptr};
    CAdvCIDvs dvs;
    ComPtr<IMFMediaType> type;
    // The kernel entry points at this member, so a test that changes a size here changes what the
    // next ConfigureDvsKernel call reads.
    ka_isp_vyr_resolution_info resolution = {};
    ka_isp_vyr_run_kernels gdc[2] = {};
    ka_isp_vyr_run_kernel_list list = {};
    // The same numbers as the configuration's margin block, so a direct call and the post-GDC path
    // give the same sums: 10 + 11 = 21 across and 12 + 13 = 25 down.
    const UINT32 margins[4] = {10, 11, 12, 13};
};

// Walks one pin through its whole cycle: no request, a request for the other slot, its own
// request, then a step after that request was used up. Configuring, running and clearing the
// request happen in a single step.
TEST_F(IrStabilisation, APresetPinIsConfiguredFromItsDistortionKernelAndRunOnce)
{
    // Without a preset nothing is configured, and the distortion correction gets no result.
    companion.ConfigureDvsKernel(&list, 0, 1, margins);
    EXPECT_EQ(dvs.GetPinConfiguration().inputWidth, 0u);
    EXPECT_EQ(dvs.GetUpdatedRuns(), 0u);
    EXPECT_EQ(companion.DvsResultForPin(0), nullptr);
    // A preset of pipe type 0 asks for the other pins, not for the IR pipe's.
    companion.UpdateISP(0, PIN_CATEGORY_PREVIEW, type.Get(), 0, 0);
    companion.ConfigureDvsKernel(&list, 0, 1, margins);
    EXPECT_EQ(dvs.GetPinConfiguration().inputWidth, 0u);
    EXPECT_EQ(companion.GetPipeSlot(1).dvsReconfigure, 1u);

    PresetIrPipe();
    companion.ConfigureDvsKernel(&list, 0, 1, margins);
    const DvsPinConfiguration &pin = dvs.GetPinConfiguration();
    EXPECT_EQ(std::vector<UINT32>({pin.inputWidth, pin.inputHeight, pin.outputWidth, pin.outputHeight}),
              std::vector<UINT32>({2880, 1620, 1920, 1080}));
    EXPECT_EQ(std::vector<UINT32>(pin.crop, pin.crop + 4), std::vector<UINT32>({33, 19, 33 + 1920, 19 + 1080}));
    // These are the crop origin and the sensor size halved with the remainder dropped: 33 gives
    // 16, 19 gives 9, and 1920 by 1080 gives 960 by 540.
    EXPECT_EQ(std::vector<UINT32>(pin.sensorWindow, pin.sensorWindow + 4), std::vector<UINT32>({16, 9, 960, 540}));
    EXPECT_EQ(pin.marginSumX, 21u);
    EXPECT_EQ(pin.marginSumY, 25u);
    EXPECT_EQ(pin.apply, 1u);
    EXPECT_EQ(pin.frameRate, 30u);
    EXPECT_EQ(pin.readoutRatio, 0.0f) << "the companion leaves the rest of the record 0";
    EXPECT_EQ(pin.orientation, 0);
    EXPECT_EQ(dvs.GetMotionMode(), 0u) << "no motion sensor for the IR pipe";
    EXPECT_NE(dvs.GetMorphTable(), nullptr);
    EXPECT_EQ(dvs.GetUpdatedRuns(), 1u) << "one run without statistics";
    EXPECT_EQ(companion.GetPipeSlot(0).dvsReconfigure, 0u);
    // The run's image transformation is what the pin's distortion correction takes; pin 1 has none.
    EXPECT_EQ(companion.DvsResultForPin(0), reinterpret_cast<const uint8_t *>(&dvs.GetImageTransformation()));
    EXPECT_EQ(dvs.GetImageTransformation().updated, 1);
    EXPECT_EQ(companion.DvsResultForPin(1), nullptr);

    // Until the next preset the pin stays as it is.
    resolution.input_width = 3840;
    companion.ConfigureDvsKernel(&list, 0, 1, margins);
    EXPECT_EQ(dvs.GetPinConfiguration().inputWidth, 2880u);
    EXPECT_EQ(dvs.GetUpdatedRuns(), 1u);
    // Four post-GDC steps, one of them configured the pin and ran it.
    const CAdvCI3AIR::IrLoopCounters c = companion.GetLoopCounters();
    EXPECT_EQ(c.postGdcSteps, 4u);
    EXPECT_EQ(c.dvsConfigurations, 1u);
    EXPECT_EQ(c.dvsRuns, 1u);
}

// Each list fails for one reason: it is null, holds only another kernel, is empty, or has the
// right kernel without a resolution. The request must outlive them all, otherwise one unsuitable
// list would use it up and the pin would stay unconfigured until the next preset.
TEST_F(IrStabilisation, AListWithoutTheDistortionKernelChangesNothing)
{
    PresetIrPipe();
    ka_isp_vyr_run_kernel_list other = {1, gdc, 0, nullptr};
    ka_isp_vyr_run_kernel_list empty = {};
    // The other kernel gets a valid resolution, so its id is the one thing that rules it out.
    gdc[0].resolution_info = &resolution;
    ka_isp_vyr_run_kernels noResolution = {};
    noResolution.kernel_uuid = 41165;
    ka_isp_vyr_run_kernel_list bare = {1, &noResolution, 0, nullptr};
    for (const ka_isp_vyr_run_kernel_list *l : {static_cast<const ka_isp_vyr_run_kernel_list *>(nullptr),
                                                static_cast<const ka_isp_vyr_run_kernel_list *>(&other),
                                                static_cast<const ka_isp_vyr_run_kernel_list *>(&empty),
                                                static_cast<const ka_isp_vyr_run_kernel_list *>(&bare)})
    {
        companion.ConfigureDvsKernel(l, 0, 1, margins);
        EXPECT_EQ(dvs.GetPinConfiguration().inputWidth, 0u);
        EXPECT_EQ(companion.GetPipeSlot(0).dvsReconfigure, 1u) << "the request waits for a list with the kernel";
    }
    EXPECT_EQ(dvs.GetUpdatedRuns(), 0u);
    EXPECT_EQ(companion.GetLoopCounters().postGdcSteps, 4u) << "each post-GDC step counts";
    EXPECT_EQ(companion.GetLoopCounters().dvsRuns, 0u);
}

// Calls the pin's configuration directly, without a preset, and reads its result: 1 for done, 0
// for refused.
TEST_F(IrStabilisation, EveryPinSizeMustBeGivenAndThePinNeedsItsObject)
{
    const UINT32 in[2] = {2880, 1620}, out[2] = {1920, 1080};
    EXPECT_EQ(companion.ConfigureDvsForPin(0, in, out, 1, margins), 1u);
    for (UINT32 zero = 0; zero < 4; ++zero)
    {
        UINT32 sizes[4] = {in[0], in[1], out[0], out[1]};
        // Blanks one of the four sizes at a time, so each must be checked by itself. The input
        // pair is sizes and the output pair sizes + 2.
        sizes[zero] = 0;
        EXPECT_EQ(companion.ConfigureDvsForPin(0, sizes, sizes + 2, 1, margins), 0u) << zero;
    }
    EXPECT_EQ(dvs.GetPinConfiguration().inputWidth, 2880u) << "a refused size configures nothing";
    EXPECT_EQ(companion.ConfigureDvsForPin(1, in, out, 1, margins), 0u) << "pin 1 has no object";
    EXPECT_EQ(companion.ConfigureDvsForPin(5, in, out, 1, margins), 0u) << "past the pins";
    // Nothing is checked afterwards; an index past the pins must simply be ignored.
    companion.RunDvsForPin(5);
    // The library refuses an output too small to work on.
    const UINT32 tiny[2] = {100, 100};
    EXPECT_EQ(companion.ConfigureDvsForPin(0, in, tiny, 1, margins), 0u);
}

// The post-GDC update of the base hands the companion its run-kernel list, the pin and the stabilised flag.
TEST_F(IrStabilisation, ThePostGdcUpdateConfiguresThePresetPin)
{
    PresetIrPipe();
    std::vector<BYTE> output(0x800000);
    UINT32 size = static_cast<UINT32>(output.size());
    // No margins are passed here, so the sum of 21 can only come from the current configuration.
    // The size goes in by pointer as the room available in the buffer.
    companion.UpdateISPConfigPostgdc(output.data(), &size, 0, 1, 0, &list, nullptr);
    EXPECT_EQ(dvs.GetPinConfiguration().inputWidth, 2880u);
    EXPECT_EQ(dvs.GetPinConfiguration().marginSumX, 21u) << "the configuration's margin block";
    EXPECT_EQ(dvs.GetPinConfiguration().apply, 0u) << "mode 0 is not stabilised";
    EXPECT_EQ(companion.GetPipeSlot(0).dvsReconfigure, 0u);
}

// The transform's IR presets (which copy the configuration and ask for the pin's reconfiguration under the 3A lock)
// race the post-GDC steps of the IR pipe's requests (which read the configuration's crop and margins and take the
// request under the pipeline lock): the request is never lost and each step sees a whole configuration. The
// sanitizer build of threads sees both sides under one lock. A step that never finishes is a failure.
TEST_F(IrStabilisation, PresetsAndPostGdcStepsOnThreadsAgree)
{
    // Requests do not queue up: the pending mark is one flag, so several presets between two steps
    // end in one configuration. The count of configurations therefore lies anywhere from 1 to
    // 2000.
    constexpr UINT32 kPresets = 2000;
    std::atomic<bool> presetsDone{false};
    auto presets = std::async(std::launch::async, [&] {
        for (UINT32 k = 0; k < kPresets; ++k)
            companion.UpdateISP(4, PIN_CATEGORY_PREVIEW, type.Get(), 0, 0);
        presetsDone = true;
    });
    auto steps = std::async(std::launch::async, [&] {
        std::vector<BYTE> output(0x100000);
        UINT32 taken = 0;
        // Goes on until the presets are done, and makes at least one step even if they finished
        // before this thread got going.
        while (!presetsDone.load() || taken == 0)
        {
            // The size is passed by pointer, so it is set afresh for every step and not carried
            // over from the step before.
            UINT32 size = static_cast<UINT32>(output.size());
            companion.UpdateISPConfigPostgdc(output.data(), &size, 0, 1, 0, &list, nullptr);
            ++taken;
        }
        // The last preset's request is taken by one more step.
        UINT32 size = static_cast<UINT32>(output.size());
        // The loop's last step may have run just before the final preset raised its request. Once
        // presetsDone is seen no further request can come, so this one step is enough to leave the
        // flag at 0.
        companion.UpdateISPConfigPostgdc(output.data(), &size, 0, 1, 0, &list, nullptr);
        return taken + 1;
    });
    ASSERT_EQ(presets.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "the presets hang";
    ASSERT_EQ(steps.wait_for(std::chrono::seconds(120)), std::future_status::ready) << "the post-GDC steps hang";
    const UINT32 taken = steps.get();
    // The counters are read after both futures are ready, so neither thread is still changing
    // them.
    const CAdvCI3AIR::IrLoopCounters c = companion.GetLoopCounters();
    // A step that comes before the first preset published its results stops short of the stabilisation.
    EXPECT_LE(c.postGdcSteps, taken);
    EXPECT_GE(c.postGdcSteps, 1u);
    EXPECT_GE(c.dvsConfigurations, 1u);
    EXPECT_LE(c.dvsConfigurations, kPresets) << "one configuration at most per preset";
    // A configuration and its run belong to the same step, so the two counts must agree however
    // the threads interleave.
    EXPECT_EQ(c.dvsRuns, c.dvsConfigurations);
    EXPECT_EQ(companion.GetPipeSlot(0).dvsReconfigure, 0u) << "the last request was taken";
    const DvsPinConfiguration &pin = dvs.GetPinConfiguration();
    EXPECT_EQ(std::vector<UINT32>(pin.crop, pin.crop + 4), std::vector<UINT32>({33, 19, 33 + 1920, 19 + 1080}));
    EXPECT_EQ(pin.marginSumX, 21u);
    EXPECT_EQ(pin.frameRate, 30u);
}
} // namespace
