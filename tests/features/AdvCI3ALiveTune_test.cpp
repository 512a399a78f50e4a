// The live-tuning controller: dump names and their refusals, the PSYS_ALL toggle, the pending-drop padding, the
// manual ISO, the NVM from the live-tuning folder or the driver, and a reload that keeps the running tuning on
// failure.
#include "../graph/graph_test_util.h"
#include "cipr/ka_cipr_dumpfile.h"
#include "ctrl3a/SensorNvm.h"
#include "features/AdvCI3ALiveTune.h"
#include "features_sim.h"
#include "ispctl/ka_isp_vyr_run.h"

#include <platform/files.h>
#include <platform/security.h>
#include <platform/sysinfo.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

using namespace features_test;
namespace fs = std::filesystem;

namespace
{
// Each test gets its own root folder in the temp directory, and the system root is pointed at it,
// so the Windows-style paths the controller uses land where the test can look at them. The
// controller is built with a sensor info and three null pointers, so there is no driver behind it.
// The process id in the folder name keeps test processes that run at the same time apart.
class LiveTune : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("orvex_features_livetune_" + std::to_string(getpid()));
        // An earlier process with the same id may have left files behind, and several tests need
        // the live-tuning folder to be absent at the start. Removing a path that does not exist is
        // not an error.
        fs::remove_all(root);
        // Only the drive folder is made. The folders below it stay missing, so a test can see the
        // controller make them or can put its own in their place.
        fs::create_directories(root / "c");
        OrvexSetSysRoot(root.c_str());
        folder = root / "c" / "ProgramData" / "Orvex" / "Camera" / "LiveTuning";
        CAdvCISensorInfo info = {};
        // The six characters are copied without a terminator; the zeroed structure supplies it.
        // This name reappears in the expected dump names.
        std::memcpy(info.sensorName, "SIMS4K", 6);
        controller = std::make_unique<CAdvCI3ALiveTune>(nullptr, &info, nullptr, nullptr);
    }
    void TearDown() override
    {
        // The controller is destroyed while the system root still points at the test's folder, and
        // the folder is deleted last.
        controller.reset();
        OrvexSetSysRoot(nullptr);
        fs::remove_all(root);
    }
    // Returns the composed name without its folders, or an empty string when the controller
    // refuses, so one comparison covers both outcomes. A call is not free of effects: a PSYS_ALL
    // name changes its suffix from one call to the next, and the folders are created.
    std::string Name(const char *group, UINT32 frame, UINT32 pipe)
    {
        char name[256] = {};
        if (!controller->ComposeFileNameForRudDump(group, frame, pipe, name))
            return "";
        const std::string full = name;
        return full.substr(full.rfind('\\') + 1);
    }
    fs::path root, folder;
    std::unique_ptr<CAdvCI3ALiveTune> controller;
};

TEST_F(LiveTune, RudDumpNamesByPipeAndGroup)
{
    struct Row
    {
        const char *group;
        UINT32 frame, pipe;
        const char *name;
    };
    // Pipes 0 and 1 give the video name, 2 and 9 the still name, and 10 is refused. The group
    // becomes part of a file name, so both kinds of slash and two dots in a row are refused;
    // "x..y" shows that the dots count inside a longer name too. An empty and a null group are
    // refused as well.
    for (const Row &r : {Row{"PG_BB", 4, 0, "RawPin_RUD_PG_BB_VideoPipe_SIMS4K_ID4.bin"},
                         Row{"PG_BB", 4, 1, "RawPin_RUD_PG_BB_VideoPipe_SIMS4K_ID4.bin"},
                         Row{"PG_BB", 4, 2, "RawPin_RUD_PG_BB_StillPipe_SIMS4K_ID4.bin"},
                         Row{"PG_BB", 4, 9, "RawPin_RUD_PG_BB_StillPipe_SIMS4K_ID4.bin"}, Row{"PG_BB", 4, 10, ""},
                         Row{"..", 4, 0, ""}, Row{"a\\b", 4, 0, ""}, Row{"a/b", 4, 0, ""}, Row{"x..y", 4, 0, ""},
                         Row{"", 4, 0, ""}, Row{nullptr, 4, 0, ""}})
    {
        SCOPED_TRACE(testing::Message() << (r.group ? r.group : "(null)") << " pipe " << r.pipe);
        EXPECT_EQ(Name(r.group, r.frame, r.pipe), r.name);
    }
    EXPECT_TRUE(fs::is_directory(folder)) << "the name's folders are made";
}

TEST_F(LiveTune, PsysAllNamesAlternateTheirSuffix)
{
    // Group, frame and pipe are the same in the three calls, so only the state kept between calls
    // can change the name.
    const std::string first = Name("PSYS_ALL", 3, 0);
    const std::string second = Name("PSYS_ALL", 3, 0);
    const std::string third = Name("PSYS_ALL", 3, 0);
    ASSERT_FALSE(first.empty());
    EXPECT_NE(first, second);
    EXPECT_EQ(first, third);
    // Which suffix comes first is left open. If the first name ends in _0, the second must be the
    // _1 name; otherwise the first itself must be it.
    const bool zeroFirst = first == "RawPin_RUD_PSYS_ALL_VideoPipe_SIMS4K_ID3_0.bin";
    EXPECT_EQ(zeroFirst ? second : first, "RawPin_RUD_PSYS_ALL_VideoPipe_SIMS4K_ID3_1.bin");
}

TEST_F(LiveTune, OnlySelectedFramesGetANameOrADump)
{
    controller->SetDumpSettings(0, 1, 2, 2); // every second frame from frame 2, two of them
    // Of frames 1 to 4 only frame 2 gets a name under these settings. A frame that is not selected
    // is refused in the same way as a bad group.
    EXPECT_EQ(Name("PG", 1, 0), "");
    EXPECT_NE(Name("PG", 2, 0), "");
    EXPECT_EQ(Name("PG", 3, 0), "");
    EXPECT_EQ(Name("PG", 4, 0), "");
    ka_isp_vyr_input_params params = {};
    g_liveTuneDumpSwitch = 0;
    EXPECT_FALSE(controller->DumpRUDParams("PG", 2, 0, &params)) << "the switch is off";
    // From here the switch allows one frame. The calls with pipe 10 and with null parameters fail,
    // and the valid call for the same frame still succeeds after them.
    g_liveTuneDumpSwitch = 1;
    EXPECT_FALSE(controller->DumpRUDParams("PG", 2, 10, &params));
    EXPECT_FALSE(controller->DumpRUDParams("PG", 2, 0, nullptr));
    EXPECT_TRUE(controller->DumpRUDParams("PG", 2, 0, &params));
    EXPECT_TRUE(fs::exists(folder / "RawPin_RUD_PG_VideoPipe_SIMS4K_ID2.bin"));
    EXPECT_GT(fs::file_size(folder / "RawPin_RUD_PG_VideoPipe_SIMS4K_ID2.bin"), 0u);
    // The switch is global and outlives the fixture's controller, so it is turned off again for
    // the tests that follow.
    g_liveTuneDumpSwitch = 0;
}

TEST_F(LiveTune, PendingDropsFillTheSequencePeriod)
{
    struct Row
    {
        UINT32 flag, mode, period, frames;
        LONG drops;
    };
    // In the rows that pad, frames plus drops plus one is a multiple of the period. With the flag
    // set that period is 5: 7 + 2 + 1 = 10, 5 + 4 + 1 = 10, 4 + 0 + 1 = 5. With mode 3 the given
    // period counts: 6 + 1 + 1 = 8 for a period of 4. No frames, a period of 0 in mode 3, and mode
    // 1 without the flag give no drops.
    for (const Row &r : {Row{1, 0, 0, 7, 2}, Row{1, 0, 0, 0, 0}, Row{1, 0, 0, 4, 0}, Row{1, 0, 0, 5, 4},
                         Row{0, 3, 4, 6, 1}, Row{0, 3, 0, 6, 0}, Row{0, 1, 4, 6, 0}})
    {
        SCOPED_TRACE(testing::Message() << r.flag << " " << r.mode << " " << r.period << " " << r.frames);
        // The counter starts at 9, a value no row expects, so the rows that end at 0 show that
        // padding replaces the old count and does not add to it or leave it.
        controller->SetPendingDropCounter(9);
        controller->SetCaptureSequence(r.flag, r.mode, r.period);
        controller->SetLiveTuneFrameCount(r.frames);
        controller->PadPendingDrops();
        EXPECT_EQ(*controller->GetPendingDropCounter(), r.drops);
    }
}

TEST_F(LiveTune, ManualIsoOnlyForManualExposureThatAsksForIt)
{
    struct Row
    {
        UINT32 mode, wants;
        bool taken;
    };
    // The ISO is taken when the word at offset 0 is 2 and the word at offset 32 is set. The other
    // two rows each break one of these conditions.
    for (const Row &r : {Row{2, 1, true}, Row{2, 0, false}, Row{1, 1, false}})
    {
        BYTE ae[40] = {}, iso[24] = {};
        std::memcpy(ae, &r.mode, 4);
        std::memcpy(ae + 32, &r.wants, 4);
        // Each row has its own controller, so the 800 taken by the first row cannot carry over
        // into the refused ones.
        CAdvCI3ALiveTune c(nullptr, nullptr, nullptr, nullptr);
        c.SetISOForManualExposure(ae, 800, iso);
        UINT64 flags = 0;
        UINT32 value = 0;
        // The ISO block is read by offset: 64 bits of flags at 8 and the 32-bit value at 16. For a
        // refused request both keep the zeros they started with.
        std::memcpy(&flags, iso + 8, 8);
        std::memcpy(&value, iso + 16, 4);
        EXPECT_EQ(c.GetManualIso(), r.taken ? 800u : 200u);
        EXPECT_EQ(flags, r.taken ? 0x0080000000000000ull : 0u);
        EXPECT_EQ(value, r.taken ? 800u : 0u);
    }
    // Null blocks are accepted without a crash and leave the ISO at its starting value of 200.
    controller->SetISOForManualExposure(nullptr, 800, nullptr);
    EXPECT_EQ(controller->GetManualIso(), 200u);
}

// The main controller's manual-exposure request and still tuning reach the live-tuning hooks.
TEST_F(LiveTune, TheControllersRequestsReachTheHooks)
{
    // The request is laid out by offset: mode at 0, time at 4, ISO at 8 and the microseconds word
    // at 32. Mode 2 with a non-zero word at 32 is the same condition that lets the ISO hook take
    // the value in the test above.
    BYTE request[40] = {};
    const UINT32 mode = 2, value = 1000, iso = 640, microseconds = 1;
    std::memcpy(request, &mode, 4);
    std::memcpy(request + 4, &value, 4);
    std::memcpy(request + 8, &iso, 4);
    std::memcpy(request + 32, &microseconds, 4);
    controller->SetExposurePriority(request);
    EXPECT_EQ(controller->GetManualIso(), 640u);
    // The AE input holds a pointer to the ISO, not the number itself, so the pointer is asserted
    // before it is read.
    ASSERT_NE(controller->GetAeInput()->manual_iso, nullptr);
    EXPECT_EQ(*controller->GetAeInput()->manual_iso, 640);

    controller->SetPendingDropCounter(9);
    controller->SetCaptureSequence(1, 0, 0);
    controller->SetLiveTuneFrameCount(7);
    controller->SelectStillTuning();
    EXPECT_EQ(*controller->GetPendingDropCounter(), 2) << "the still tuning pads the drops to the period";
}

// The live-tuning hooks are the main controller's own operations: its callers reach them without knowing the
// variant (the transform's option word, the still capture's frame alignment, a manual exposure's ISO).
TEST_F(LiveTune, HooksAreReachedThroughTheMainController)
{
    // The calls go through a reference to the base class, as its callers make them, and the
    // effects are read back from the live-tuning object.
    CAdvCI3A &main = *controller;
    main.SetVariantParameter(6);
    EXPECT_EQ(controller->GetLiveTuneOption(), 6u);
    EXPECT_EQ(main.GetVariantParameter(), 6u);

    controller->SetCaptureSequence(1, 0, 0);
    controller->SetLiveTuneFrameCount(7);
    // Starting from 0 means that the 2 read below can only come from the capture's own padding: 7
    // frames need 2 more, as in the padding table.
    controller->SetPendingDropCounter(0);
    CAdvCI3A::StillTriggerRequest request = {};
    request.mode = 256;
    main.TriggerStillCapture(&request);
    EXPECT_EQ(*controller->GetPendingDropCounter(), 2) << "the capture's frames fill the sequence period";

    // The word at offset 32 takes up the last four of these 36 bytes, so the request ends with it.
    BYTE priority[36] = {};
    const UINT32 mode = 2, time = 10000, iso = 800, microseconds = 1;
    std::memcpy(priority, &mode, 4);
    std::memcpy(priority + 4, &time, 4);
    std::memcpy(priority + 8, &iso, 4);
    std::memcpy(priority + 32, &microseconds, 4);
    main.SetExposurePriority(priority);
    EXPECT_EQ(controller->GetManualIso(), 800u) << "the manual exposure's ISO";
    // The request's ISO goes into the ISO block last, as its flags word.
    EXPECT_EQ(main.ControlBlock(EXT_CONTROL_ISO).flags, 800u);
}

TEST_F(LiveTune, LiveTuningWords)
{
    // Without a mode the caller's value must survive, so it starts at 7 and not at 0, where an
    // unwanted write of 0 would go unnoticed.
    UINT32 value = 7;
    controller->ApplyLiveTuneMode(&value);
    EXPECT_EQ(value, 7u) << "no mode set";
    controller->SetLiveTuneMode(3);
    controller->ApplyLiveTuneMode(&value);
    EXPECT_EQ(value, 3u);
    controller->SetLiveTuneOption(11);
    EXPECT_EQ(controller->GetLiveTuneOption(), 11u);
    // The still capture mode is overwritten with 0 whatever it was; the 9 makes the change
    // visible.
    UINT32 mode = 9;
    controller->OverwriteStillCaptureMode(&mode);
    EXPECT_EQ(mode, 0u);
    // The argument holds two 32-bit halves. With 1 in both the answer is no; with 1 in only one of
    // them, whichever it is, the answer is yes.
    EXPECT_FALSE(CAdvCI3ALiveTune::IsJVSforLiveTune(0x0000000100000001ull));
    EXPECT_TRUE(CAdvCI3ALiveTune::IsJVSforLiveTune(0x0000000100000000ull));
    EXPECT_TRUE(CAdvCI3ALiveTune::IsJVSforLiveTune(1));
    BYTE ae[128] = {};
    // All bytes start as 0xFF so that a cleared word stands out. Offsets 24 and 124 are cleared
    // for every camera kind tried here, while offset 32 keeps its 0xFF because the controller's
    // kind is still 0.
    std::memset(ae, 0xFF, sizeof(ae));
    EXPECT_EQ(controller->UpdateAeinputforLiveTune(ae), S_OK);
    EXPECT_EQ(ae[24], 0);
    EXPECT_EQ(ae[124], 0);
    EXPECT_EQ(ae[32], 0xFF) << "kind 0 keeps the kind-10 words";
}

// Without "live-tuning.nvm" the image comes from the driver; the file wins when it is there.
TEST_F(LiveTune, SensorDataFromTheFolderOrTheDriver)
{
    EXPECT_EQ(controller->GetSensorData(), E_POINTER) << "no driver and no file: the driver read's failure";
    // The last name in the path is only a placeholder for a file: the helper makes the folders
    // above it. They must exist first, because opening an output stream creates no directories.
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\x"));
    std::ofstream(folder / "live-tuning.nvm", std::ios::binary) << std::string(64, 'N');
    EXPECT_EQ(controller->GetSensorData(), S_OK);
    ASSERT_NE(controller->GetNvm(), nullptr);
    // The size of 64 bytes identifies the image as the one written above.
    EXPECT_EQ(controller->GetNvm()->GetDataSize(), 64u);
}

// The dump switch counts frames: every group and pipe of a counted frame dumps, a frame past the count does not,
// and a count past the limit is cut to it.
TEST_F(LiveTune, TheDumpSwitchCountsFrames)
{
    controller->SetDumpSettings(0, 0, 0, 0); // every frame
    ka_isp_vyr_input_params params = {};
    // The rows share one count and must run in this order. Frame 5 takes the count from 2 to 1,
    // and its second group costs nothing. Frame 6 takes it to 0 but is remembered as the last
    // counted frame, so its other group still dumps. Frame 7 finds neither count nor match and is
    // refused.
    SetLiveTuneDumpFrames(2);
    EXPECT_EQ(g_liveTuneDumpSwitch.load(), 2u);
    const struct
    {
        const char *group;
        UINT32 frame, pipe;
        bool dumped;
    } rows[] = {
        {"PG", 5, 0, true},  {"PG2", 5, 2, true}, // frame 5 counts once
        {"PG", 6, 0, true},                       // frame 6 takes the last one
        {"PG2", 6, 1, true},                      // and keeps dumping its own groups
        {"PG", 7, 0, false},                      // one frame past the count
        {"PG", 8, 0, false},
    };
    for (const auto &r : rows)
        EXPECT_EQ(controller->DumpRUDParams(r.group, r.frame, r.pipe, &params), r.dumped)
            << r.group << " frame " << r.frame;
    EXPECT_EQ(g_liveTuneDumpSwitch.load(), 0u);
    EXPECT_FALSE(fs::exists(folder / "RawPin_RUD_PG_VideoPipe_SIMS4K_ID7.bin"));
    // The limit itself, one above it and the largest 32-bit value all end at the limit, so a large
    // request is cut and does not wrap around.
    for (const UINT32 asked : {kLiveTuneDumpFrameLimit, kLiveTuneDumpFrameLimit + 1, 0xFFFFFFFFu})
    {
        SetLiveTuneDumpFrames(asked);
        EXPECT_EQ(g_liveTuneDumpSwitch.load(), kLiveTuneDumpFrameLimit) << asked;
    }
    SetLiveTuneDumpFrames(0);
    EXPECT_FALSE(controller->DumpRUDParams("PG", 6, 0, &params)) << "off means off, even for the frame counted last";
}

// A live-tuning folder a local user made before the service: its tuning and NVM image are never read, whatever
// rights the user copied onto it; the NVM image comes from the driver instead.
TEST_F(LiveTune, AUserMadeLiveTuningFolderGivesNothingToRead)
{
    // Only the parent folder is made by the helper here; the live-tuning folder itself is created
    // below with a user as its owner.
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\x"));
    // The descriptor names a user account as owner, followed by the rights string used for the
    // service's folders. The rights therefore look right, and the owner is what tells this folder
    // apart.
    const std::wstring text = std::wstring(L"O:S-1-5-21-7-7-7-1001") + KA_CIPR_SERVICE_FOLDER_SDDL;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_TRUE(
        ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &descriptor, nullptr));
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    ASSERT_TRUE(CreateDirectoryA("C:\\ProgramData\\Orvex\\Camera\\LiveTuning", &attributes));
    // The conversion function allocates the descriptor and leaves it to the caller, who frees it
    // with LocalFree once the directory has been created.
    LocalFree(descriptor);
    // This is a tuning file for the fixture's sensor and not junk, so the null result below comes
    // from the folder and not from the file's content.
    fs::copy_file(ORVEX_BINARY_DIR "/sim/data/tuning/SIMS4K_QHWX9001.cpf", folder / "live-tuning.cpf");
    std::ofstream(folder / "live-tuning.nvm", std::ios::binary) << std::string(64, 'N');
    EXPECT_EQ(CAdvCI3ALiveTune::ReadCpfStore(), nullptr);
    const CAdvCITuning *before = controller->GetTuning();
    EXPECT_EQ(controller->ReloadTuning(1), E_FAIL);
    EXPECT_EQ(controller->GetTuning(), before);
    EXPECT_EQ(controller->GetSensorData(), E_POINTER) << "the driver's read (there is none), not the user's file";
    // Having no image at all or an image of another size both pass. Only the user's 64-byte file
    // must not turn up.
    EXPECT_TRUE(controller->GetNvm() == nullptr || controller->GetNvm()->GetDataSize() != 64u);
}

TEST_F(LiveTune, AFailedReloadKeepsTheRunningTuning)
{
    EXPECT_EQ(CAdvCI3ALiveTune::ReadCpfStore(), nullptr);
    // The pointer is compared after each failure, so a reload must build the new tuning completely
    // before it gives up the old one. The first failure has no file to read, the second a file
    // that does not parse.
    const CAdvCITuning *before = controller->GetTuning();
    EXPECT_EQ(controller->ReloadTuning(1), E_FAIL);
    EXPECT_EQ(controller->GetTuning(), before);
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\LiveTuning\\x"));
    std::ofstream(folder / "live-tuning.cpf", std::ios::binary) << "not a tuning file";
    EXPECT_EQ(controller->ReloadTuning(1), E_FAIL);
    EXPECT_EQ(controller->GetTuning(), before);
    const UINT32 key[4] = {};
    EXPECT_EQ(CAdvCI3ALiveTune::CreateTuningFromFile(key, nullptr), nullptr);
}
} // namespace

namespace
{
// The test-pattern sensor's frame from the graph's sensor node: the frame parameters are kept, and for camera
// kind 10 the hooks hand them to the ISP-control input; other kinds and a graph without them change nothing.
TEST_F(LiveTune, TestPatternFrameReachesTheIspInputOfKindTen)
{
    using namespace GQMZ;
    auto root = std::make_shared<GraphConfigNode>();
    // AddNode returns the node it adds, so the nested calls build the chain root, sensor, pixel
    // array, output. The frame's size and offsets belong on the innermost node.
    GraphConfigNode *output = graph_test::AddNode(
        graph_test::AddNode(graph_test::AddNode(root.get(), UID_SENSOR), UID_PIXEL_ARRAY), UID_OUTPUT);
    output->addValue(UID_WIDTH, 4096);
    output->addValue(UID_HEIGHT, 3072);
    output->addValue(UID_LEFT, 8);
    output->addValue(UID_TOP, 4);

    CAdvCISensorInfo info = {};
    CAdvCI3A plain(nullptr, &info, nullptr, nullptr);
    EXPECT_EQ(plain.SetTPGFrameParams(root), E_NOTIMPL) << "only the live-tuning controller reads them";

    ASSERT_EQ(controller->SetTPGFrameParams(root), S_OK);
    EXPECT_EQ(controller->GetSensorFrameParams().cropped_image_width, 4096);
    EXPECT_EQ(controller->GetSensorFrameParams().horizontal_crop_offset, 8);
    EXPECT_EQ(controller->SetTPGFrameParams(nullptr), E_FAIL);
    EXPECT_EQ(controller->GetSensorFrameParams().cropped_image_height, 3072) << "a failed read keeps the last";

    for (UINT32 kind : {0u, 9u, 10u})
    {
        SCOPED_TRACE(kind);
        controller->SetCameraKind(kind);
        // The input is zeroed for each kind, so a non-null sensor frame can only have been set in
        // this pass.
        ka_isp_vyr_input_params input = {};
        controller->PrepareIspInput(&input);
        if (kind != 10)
        {
            EXPECT_EQ(input.sensor_frame, nullptr);
            continue;
        }
        ASSERT_NE(input.sensor_frame, nullptr);
        // The graph's left and top offsets arrive as x and y: 8 and 4.
        EXPECT_EQ(input.sensor_frame->x, 8);
        EXPECT_EQ(input.sensor_frame->y, 4);
        EXPECT_EQ(input.sensor_frame->width, 4096);
        EXPECT_EQ(input.sensor_frame->height, 3072);
    }
}

// Before every AE run the live-tuning controller clears its AE input's live-tuning words: flicker mode and
// convergence time, and for camera kind 10 the sensor descriptors.
TEST_F(LiveTune, AeRunHookClearsTheLiveTuningWords)
{
    for (UINT32 kind : {0u, 10u})
    {
        SCOPED_TRACE(kind);
        controller->SetCameraKind(kind);
        ka_ulo_ae_input *input = controller->GetAeInput();
        // The descriptor is static because the controller's input keeps its address: in the pass
        // for kind 0 the hook leaves the pointer in place, beyond the end of the loop body.
        static const ka_ulo_ae_sensor_descriptor descriptor = {};
        input->flicker_mode = 3;
        input->manual_convergence_time = 0.5f;
        input->sensor_descriptors = &descriptor;
        input->num_sensor_descriptors = 1;
        // This word belongs to no live-tuning setting and serves as the control that must come
        // through unchanged.
        input->metering_mode = 2;
        controller->OnBeforeAeRun();
        EXPECT_EQ(input->flicker_mode, 0u);
        EXPECT_EQ(input->manual_convergence_time, 0.0f);
        // Both sides are booleans: the pointer must be null for kind 10 and must not be null for
        // kind 0.
        EXPECT_EQ(input->sensor_descriptors == nullptr, kind == 10);
        EXPECT_EQ(input->num_sensor_descriptors, kind == 10 ? 0u : 1u);
        EXPECT_EQ(input->metering_mode, 2u) << "other words stay";
    }
}
} // namespace
