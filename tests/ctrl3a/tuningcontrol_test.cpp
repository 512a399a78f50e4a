/*
 * Exercises the controller's tuning-control interface, from plain value reads up to a running
 * camera loop. Values and dump names are addressed by GUID, while the maker note and raw header
 * come back through descriptors whose size the caller first asks for. Capture dumps combine three
 * inputs: the maker-note container, the switches set through the interface, and the driver's
 * description of its last raw frame. A fixture redirects the system root to a temporary folder, so
 * the Windows paths used by the controller land there. The reload test then runs inside the
 * simulated loop and compares serial numbers to tell which instances were rebuilt.
 */
#include "cipr/ka_cipr_dumpfile.h"
#include "ctrl3a_loop_controller.h"
#include "ctrl3a_made.h"
#include "ctrl3a_test_controller.h"
#include "ks_control_stub.h"

#include "ctrl3a/SensorNvm.h"
#include "ulo/core/ka_ulo_core.h"

#include <platform/files.h>
#include <platform/oleauto.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{
namespace fs = std::filesystem;

// Each value is written as 5 and then 0 and read back, which shows that a nonzero input is reduced
// to 1. TUNING_SPARE_WORD is the odd one: its setter returns E_NOTIMPL, yet the following reads
// give 1 and 0, so the value is stored despite the status. Callers can't take that failure code to
// mean that nothing changed.
TEST(TuningControlTest, ValuesByGuid)
{
    CountingController controller;
    IAdvCITuningControl *control = &controller;
    struct ValueCase
    {
        const GUID *id;
        HRESULT set;
    };
    static const ValueCase kCases[] = {
        {&TUNING_MAKER_NOTE_DUMP, S_OK}, {&TUNING_LONG_FOCUS, S_OK},    {&TUNING_SPARE_WORD, E_NOTIMPL},
        {&TUNING_RAW_DUMP, S_OK},        {&TUNING_PA_SA_ENABLED, S_OK}, {&TUNING_GBCE_ENABLED, S_OK},
    };
    for (const ValueCase &c : kCases)
    {
        // Starts at 7, which is neither of the two expected results, so a getter that returned
        // S_OK without writing its output would be noticed.
        UINT32 value = 7;
        EXPECT_EQ(control->SetTuningValue(c.id, 5), c.set);
        ASSERT_EQ(control->GetTuningValue(c.id, &value), S_OK);
        EXPECT_EQ(value, 1u) << "stored as 0/1";
        EXPECT_EQ(control->SetTuningValue(c.id, 0), c.set);
        ASSERT_EQ(control->GetTuningValue(c.id, &value), S_OK);
        EXPECT_EQ(value, 0u);
        EXPECT_EQ(control->GetTuningValue(c.id, nullptr), E_POINTER);
    }
    UINT32 value = 0;
    // TUNING_DUMP_FILE_RAW is a valid id for GetDumpFileName but names no value, so it is refused
    // here just like GUID_NULL. The two groups of ids are separate.
    EXPECT_EQ(control->GetTuningValue(&TUNING_DUMP_FILE_RAW, &value), E_INVALIDARG);
    EXPECT_EQ(control->SetTuningValue(&GUID_NULL, 1), E_INVALIDARG);
    // The returned address has to be that of the IAdvCITuningControl base within the object. With
    // more than one base class this can differ from the address of the object itself, so the
    // comparison is made against the converted pointer.
    void *found = nullptr;
    EXPECT_EQ(controller.QueryInterface(IID_IAdvCITuningControl, &found), S_OK);
    EXPECT_EQ(found, static_cast<void *>(control));
}

// Checks the 40-byte header record field by field for a given width and format. In the 8-bit rows
// the padding brings the width up to a multiple of 64: 1921 + 63 = 1984 = 31 x 64, and 100 + 28 =
// 128. In the 16-bit rows the padding equals the width and the byte count is twice that: for 1920
// it is 1920 samples, or 3840 bytes. An unknown format such as 17 still gives a complete record.
TEST(TuningControlTest, RawHeaderRecord)
{
    struct HeaderCase
    {
        UINT32 width, format;
        BYTE layout, colour, bits, significant;
        UINT32 padding;
        UINT16 paddingBytes;
    };
    static const HeaderCase kCases[] = {
        {1920, 9, 0, 2, 16, 10, 1920, 3840}, {1921, 13, 1, 2, 8, 8, 63, 63},       {64, 12, 0, 3, 16, 10, 64, 128},
        {100, 16, 1, 3, 8, 8, 28, 28},       {1920, 17, 0, 0, 16, 10, 1920, 3840}, // unknown: the defaults
    };
    for (const HeaderCase &c : kCases)
    {
        BYTE record[40];
        // Filled with a nonzero pattern first, so a byte that FillRawHeaderRecord leaves alone
        // stays 0xEE. The zero checks at the end of the loop therefore prove that the function
        // clears those places itself.
        memset(record, 0xEE, sizeof(record));
        CAdvCI3A::FillRawHeaderRecord(record, c.width, 1080, c.format);
        UINT32 width = 0, height = 0, padding = 0;
        UINT16 paddingBytes = 0;
        // The fields are copied out with memcpy because a byte array gives no alignment guarantee
        // for 16-bit and 32-bit reads. Width is at offset 4, height at 8, the padding in bytes at
        // 22 and the padding in samples at 28.
        memcpy(&width, record + 4, 4);
        memcpy(&height, record + 8, 4);
        memcpy(&paddingBytes, record + 22, 2);
        memcpy(&padding, record + 28, 4);
        EXPECT_EQ(record[0], c.layout) << c.format;
        EXPECT_EQ(record[1], c.colour) << c.format;
        EXPECT_EQ(record[2], c.bits) << c.format;
        EXPECT_EQ(record[3], c.significant) << c.format;
        EXPECT_EQ(width, c.width);
        EXPECT_EQ(height, 1080u);
        EXPECT_EQ(padding, c.padding) << c.width << " format " << c.format;
        EXPECT_EQ(paddingBytes, c.paddingBytes) << c.width << " format " << c.format;
        // Looks at the first byte at each of these offsets, not at the whole fields.
        for (UINT32 zero : {12u, 16u, 20u, 24u, 32u, 36u})
            EXPECT_EQ(record[zero], 0) << zero;
    }
}

// Walks through the two-step size protocol. A descriptor with size 0 gets E_OUTOFMEMORY and the
// needed size written into it; a second call must then bring a buffer of exactly that size. One
// byte less or one byte more is answered with E_INVALIDARG, so a caller can't simply pass a
// generous buffer.
TEST(TuningControlTest, MakerNoteAndRawHeaderSizeProtocol)
{
    CountingController controller;
    IAdvCITuningControl *control = &controller;
    // Before CreateMakerNote there is no container to measure, so even a plain size request fails
    // with E_FAIL. A null descriptor gives E_POINTER at this stage too, which keeps the two
    // failures apart.
    Ci3ABufferDescriptor none = {};
    EXPECT_EQ(control->GetMakerNote(&none), E_FAIL) << "no container yet";
    EXPECT_EQ(control->GetMakerNote(nullptr), E_POINTER);
    controller.CreateMakerNote();
    const BYTE record[16] = {1, 2, 3};
    ASSERT_EQ(ka_mkn_add_record(controller.GetMakerNoteContainer(), 2, 77, record, 16, nullptr), ka_err_none);

    Ci3ABufferDescriptor ask = {};
    ASSERT_EQ(control->GetMakerNote(&ask), E_OUTOFMEMORY);
    ASSERT_GT(ask.size, ka_mkn_header_size);
    // One byte larger than needed, so that the descriptor that is too long still describes memory
    // the vector really owns.
    std::vector<BYTE> bytes(ask.size + 1);
    Ci3ABufferDescriptor shortBuffer = {bytes.data(), ask.size - 1};
    EXPECT_EQ(control->GetMakerNote(&shortBuffer), E_INVALIDARG);
    Ci3ABufferDescriptor longBuffer = {bytes.data(), ask.size + 1};
    EXPECT_EQ(control->GetMakerNote(&longBuffer), E_INVALIDARG);
    Ci3ABufferDescriptor exact = {bytes.data(), ask.size};
    EXPECT_EQ(control->GetMakerNote(&exact), S_OK);

    // The raw header adds record 256 of 40 bytes to the same container.
    Ci3ABufferDescriptor header = {};
    ASSERT_EQ(control->GetRawHeader(&header, 1920, 1080), E_OUTOFMEMORY);
    EXPECT_EQ(header.size, ask.size + 40 + ka_mkn_record_header_size);
    std::vector<BYTE> image(header.size);
    // The size from the first call is accepted by the second, although both calls go through
    // record 256. Asking twice therefore doesn't append the record a second time; if it did, the
    // needed size would have grown by another 40 bytes plus a record header.
    Ci3ABufferDescriptor into = {image.data(), header.size};
    ASSERT_EQ(control->GetRawHeader(&into, 1920, 1080), S_OK);
    // Wraps the returned bytes without copying them and searches them as a container, which proves
    // that the buffer can be parsed by itself. The query has to name format, id and payload size;
    // the payload then lands in out, with the width at offset 4 as in RawHeaderRecord.
    const ka_binary_data binary = {image.data(), header.size};
    ka_mkn_record_header query = {};
    query.data_format = 2;
    query.record_id = 256;
    query.size = 40;
    BYTE out[40] = {};
    ASSERT_EQ(ka_mkn_get_record(&binary, nullptr, &query, out), ka_err_none);
    UINT32 width = 0;
    memcpy(&width, out + 4, 4);
    EXPECT_EQ(width, 1920u);
    EXPECT_EQ(controller.BuildRawHeader(nullptr, 1, 1, 9), E_INVALIDARG);

    // Emptying the container is different from destroying it, which follows as a separate call.
    // Only the reported size is compared here, so the status of the size request is not looked at.
    controller.ResetMakerNote();
    Ci3ABufferDescriptor after = {};
    control->GetMakerNote(&after);
    EXPECT_LT(after.size, ask.size) << "the records are gone";
    controller.DestroyMakerNote();
}

// The driver's description of its last raw capture (32 bytes: index, width, height, value, time stamp).
class RawCaptureDriver : public KsControlStub
{
  public:
    // Answers property id 2 when the caller's buffer holds at least 32 bytes, and returns
    // E_NOTIMPL for anything else. The reply never changes, so the name of the raw file that
    // belongs to it can be written out in the tests as SIMS4K_3_8x2_9_4444.raw.
    HRESULT STDMETHODCALLTYPE KsProperty(PKSPROPERTY property, ULONG, LPVOID data, ULONG length,
                                         ULONG *returned) override
    {
        if (property->Id != 2 || length < 32)
            return E_NOTIMPL;
        // The five words fill bytes 0 to 19: a leading zero, index 3, width 8, height 2 and value
        // 9. Bytes 20 to 23 stay zero, and the 64-bit time stamp begins at offset 24.
        BYTE reply[32] = {};
        const UINT32 words[] = {0, 3, 8, 2, 9};
        memcpy(reply, words, sizeof(words));
        const INT64 stamp = 4444;
        memcpy(reply + 24, &stamp, 8);
        memcpy(data, reply, 32);
        *returned = 32;
        return S_OK;
    }
};

// Makes the NVM loader and the driver pointer reachable from the tests. The inherited constructors
// let a test pass its own sensor record, as the name and NVM tests do.
class CaptureDumpController : public CountingController
{
  public:
    using CAdvCI3A::LoadNvmFromFile;
    using CAdvCI3ABase::m_ksControl;
    using CountingController::CountingController;
};

// Gives each test an empty tree that stands in for drive C. Once OrvexSetSysRoot has been called,
// a path such as C:\ProgramData\Orvex\Camera resolves to c/ProgramData/Orvex/Camera below root,
// which is what camera holds for direct checks through std::filesystem.
class CaptureDumpTest : public testing::Test
{
  protected:
    void SetUp() override
    {
        root = fs::temp_directory_path() / ("orvex_ctrl3a_capture_" + std::to_string(getpid()));
        // The folder name depends on the process id alone, so tests of one process use the same
        // path. Removing it first keeps files left by an earlier run from satisfying an existence
        // check.
        fs::remove_all(root);
        fs::create_directories(root / "c");
        OrvexSetSysRoot(root.c_str());
        camera = root / "c" / "ProgramData" / "Orvex" / "Camera";
    }
    void TearDown() override
    {
        // The redirection is lifted before the tree is deleted, so no path resolves into a folder
        // that is already gone.
        OrvexSetSysRoot(nullptr);
        fs::remove_all(root);
    }
    // Fetches a dump name and narrows it character by character, which is enough for the ASCII
    // names used here. The string belongs to the caller and is released with SysFreeString, which
    // accepts null. A failed call gives an empty text, and its status is passed back through hr,
    // so tests check both.
    static std::string Name(IAdvCITuningControl *control, const GUID &kind, HRESULT *hr)
    {
        BSTR name = nullptr;
        *hr = control->GetDumpFileName(&kind, &name);
        std::string text;
        for (UINT i = 0; name != nullptr && i < SysStringLen(name); ++i)
            text += static_cast<char>(name[i]);
        SysFreeString(name);
        return text;
    }
    fs::path root, camera;
};

// Follows one capture from the switches to the files on disk. The maker note is named after the
// arguments of DumpCaptureFiles, so (123456, 7) gives SIMS4K_7_123456. The raw file is named after
// the driver's own description instead, hence 3 and 4444 in its name.
TEST_F(CaptureDumpTest, MakerNoteAndRawFilesOfACapture)
{
    // Declared ahead of the controller so that it is destroyed after it; the controller is given
    // the address of this local object.
    RawCaptureDriver driver;
    CaptureDumpController controller;
    controller.m_ksControl = &driver;
    controller.CreateMakerNote();
    controller.SetRawFormat(9);
    const BYTE record[8] = {9};
    ASSERT_EQ(ka_mkn_add_record(controller.GetMakerNoteContainer(), 2, 5, record, 8, nullptr), ka_err_none);
    IAdvCITuningControl *control = &controller;
    HRESULT hr = S_OK;
    EXPECT_EQ(Name(control, TUNING_DUMP_FILE_MAKER_NOTE, &hr), "");
    EXPECT_EQ(hr, E_FAIL) << "nothing dumped yet";
    BSTR unused = nullptr;
    // A missing output pointer gives E_POINTER, while an id that names a switch and not a file
    // gives E_INVALIDARG.
    EXPECT_EQ(control->GetDumpFileName(&TUNING_DUMP_FILE_MAKER_NOTE, nullptr), E_POINTER);
    EXPECT_EQ(control->GetDumpFileName(&TUNING_RAW_DUMP, &unused), E_INVALIDARG);

    // The driver's raw file: 100 bytes under the camera folder, which the service made.
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\x"));
    {
        // The name must match the driver's reply exactly, since that reply is how the controller
        // finds the source. The enclosing block closes the stream, so all 100 bytes are on disk
        // before the dump reads them.
        std::ofstream raw(camera / "SIMS4K_3_8x2_9_4444.raw", std::ios::binary);
        raw << std::string(100, 'r');
    }
    // The two dumps have separate switches and both must be on here. The name test further down
    // turns on the maker note alone and needs no driver.
    ASSERT_EQ(control->SetTuningValue(&TUNING_MAKER_NOTE_DUMP, 1), S_OK);
    ASSERT_EQ(control->SetTuningValue(&TUNING_RAW_DUMP, 1), S_OK);
    controller.DumpCaptureFiles(123456, 7);

    const fs::path note = camera / "dump" / "SIMS4K_7_123456_makernote.bin";
    ASSERT_TRUE(fs::exists(note));
    const std::string noteName = Name(control, TUNING_DUMP_FILE_MAKER_NOTE, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_NE(noteName.find("SIMS4K_7_123456_makernote.bin"), std::string::npos) << noteName;
    const fs::path raw = camera / "dump" / "SIMS4K_3_8x2_9_4444.raw";
    ASSERT_TRUE(fs::exists(raw));
    const std::string rawName = Name(control, TUNING_DUMP_FILE_RAW, &hr);
    EXPECT_EQ(hr, S_OK);
    EXPECT_NE(rawName.find("SIMS4K_3_8x2_9_4444.raw"), std::string::npos) << rawName;
    // The header (the container with record 256) first, then the driver's bytes.
    Ci3ABufferDescriptor header = {};
    // BuildRawHeader takes an empty descriptor and returns S_OK with the size filled in, unlike
    // GetRawHeader, which answers an empty one with E_OUTOFMEMORY. The dump has to be that size
    // plus the 100 source bytes.
    ASSERT_EQ(controller.BuildRawHeader(&header, 8, 2, 0), S_OK);
    EXPECT_EQ(fs::file_size(raw), header.size + 100u);

    // A second capture of the same names: the files are new ones only, the old ones stay as they were.
    fs::remove(camera / "SIMS4K_3_8x2_9_4444.raw");
    fs::remove(raw);
    // With the driver's file removed the raw part fails, and the name remembered from the first
    // capture is dropped too: a stale name would point to a file of another capture. The maker
    // note doesn't depend on the raw part and is still written under its new name.
    controller.DumpCaptureFiles(123457, 8);
    EXPECT_FALSE(fs::exists(raw)) << "no source, no partial raw file";
    EXPECT_EQ(Name(control, TUNING_DUMP_FILE_RAW, &hr), "");
    EXPECT_EQ(hr, E_FAIL);
    EXPECT_TRUE(fs::exists(camera / "dump" / "SIMS4K_8_123457_makernote.bin"));
    controller.DestroyMakerNote();
}

// The capture dumps as a local user attacks them: a link planted at the maker-note or raw dump name, and the
// driver's raw file replaced by a link to a file the service can read and the user cannot. Nothing is written
// through a link, nothing is read through one, and no dump name is handed out.
TEST_F(CaptureDumpTest, CaptureDumpsNeitherWriteNorReadThroughALink)
{
    // Runs in two rounds. In the first, links occupy both dump names while the source is an
    // ordinary file, so it is the destination that stops the raw dump. In the second, the dump
    // names are free and the source is the link, so the raw dump has to stop at its input.
    RawCaptureDriver driver;
    CaptureDumpController controller;
    controller.m_ksControl = &driver;
    controller.CreateMakerNote();
    controller.SetRawFormat(9);
    const BYTE record[8] = {9};
    ASSERT_EQ(ka_mkn_add_record(controller.GetMakerNoteContainer(), 2, 5, record, 8, nullptr), ka_err_none);
    IAdvCITuningControl *control = &controller;
    ASSERT_EQ(control->SetTuningValue(&TUNING_MAKER_NOTE_DUMP, 1), S_OK);
    ASSERT_EQ(control->SetTuningValue(&TUNING_RAW_DUMP, 1), S_OK);
    ASSERT_TRUE(ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\dump\\x"));
    const fs::path outside = root / "c" / "Users" / "attacker";
    fs::create_directories(outside);
    // The four bytes are the reference for the later size check: a file that was truncated through
    // the link would have 0 bytes, and one that was written would have more. The temporary stream
    // closes at the end of the statement, so the content is on disk before the dump runs.
    std::ofstream(outside / "target.bin") << "keep";
    const auto secret = root / "c" / "Windows" / "secret.bin";
    fs::create_directories(secret.parent_path());
    std::ofstream(secret) << std::string(100, 's');
    const fs::path note = camera / "dump" / "SIMS4K_7_123456_makernote.bin";
    const fs::path raw = camera / "dump" / "SIMS4K_3_8x2_9_4444.raw";
    const fs::path source = camera / "SIMS4K_3_8x2_9_4444.raw";
    HRESULT hr = S_OK;
    // Links at both dump names; a real source file.
    fs::create_symlink(outside / "target.bin", note);
    fs::create_symlink(outside / "target.bin", raw);
    std::ofstream(source, std::ios::binary) << std::string(100, 'r');
    controller.DumpCaptureFiles(123456, 7);
    EXPECT_EQ(Name(control, TUNING_DUMP_FILE_MAKER_NOTE, &hr), "");
    EXPECT_EQ(Name(control, TUNING_DUMP_FILE_RAW, &hr), "");
    EXPECT_EQ(fs::file_size(outside / "target.bin"), 4u);
    // The driver's file is a link to a file the user may not read: no copy of it appears in the dump folder.
    fs::remove(note);
    fs::remove(raw);
    fs::remove(source);
    fs::create_symlink(secret, source);
    controller.DumpCaptureFiles(123456, 7);
    EXPECT_FALSE(fs::exists(raw)) << "nothing read through the link";
    EXPECT_EQ(Name(control, TUNING_DUMP_FILE_RAW, &hr), "");
    EXPECT_TRUE(fs::exists(note)) << "the maker note of a clean name is written";
    controller.DestroyMakerNote();
}

// The sensor name fits the 15-character name buffer with its terminator up to 14 characters; from 15 on, the files
// are named "Unknown".
TEST_F(CaptureDumpTest, SensorNameOfFifteenCharactersDumpsAsUnknown)
{
    const struct
    {
        const char *sensor;
        const char *file;
    } cases[] = {{"ABCDEFGHIJKLMNO", "Unknown_2_1_makernote.bin"},
                 {"ABCDEFGHIJKLMN", "ABCDEFGHIJKLMN_2_1_makernote.bin"}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.sensor);
        CAdvCISensorInfo info = SimSensorRecord();
        // The simulated record already carries a sensor name. Clearing the whole field first
        // removes it and leaves zeros behind the copied characters, because memcpy with strlen
        // brings no terminator along.
        memset(info.sensorName, 0, sizeof(info.sensorName));
        memcpy(info.sensorName, c.sensor, strlen(c.sensor));
        CaptureDumpController controller(info);
        controller.CreateMakerNote();
        const BYTE record[8] = {9};
        ASSERT_EQ(ka_mkn_add_record(controller.GetMakerNoteContainer(), 2, 5, record, 8, nullptr), ka_err_none);
        ASSERT_EQ(controller.SetTuningValue(&TUNING_MAKER_NOTE_DUMP, 1), S_OK);
        controller.DumpCaptureFiles(1, 2);
        EXPECT_TRUE(fs::exists(camera / "dump" / c.file));
        controller.DestroyMakerNote();
    }
}

// The NVM file's size sizes the buffer: an empty file and one past the largest NVM image are refused, one of
// exactly that size is read whole behind its size prefix.
TEST_F(CaptureDumpTest, NvmFileSizeBounds)
{
    const struct
    {
        UINT32 size;
        HRESULT expected;
    } cases[] = {{0, E_FAIL}, {1, S_OK}, {kSensorNvmMaxSize, S_OK}, {kSensorNvmMaxSize + 1, E_FAIL}};
    for (const auto &c : cases)
    {
        SCOPED_TRACE(c.size);
        const fs::path file = root / "nvm.bin";
        {
            // Truncation replaces the content of the previous case, and the block closes the file
            // before the controller opens it. Otherwise the loader could see a size that isn't
            // final.
            std::ofstream out(file, std::ios::binary | std::ios::trunc);
            const std::vector<char> bytes(c.size, 0x5A);
            out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        }
        CaptureDumpController controller(SimSensorRecord());
        EXPECT_EQ(controller.LoadNvmFromFile(file.wstring().c_str()), c.expected);
        if (c.expected == S_OK)
        {
            ASSERT_NE(controller.GetNvm(), nullptr);
            EXPECT_EQ(controller.GetNvm()->GetDataSize(), c.size);
            // The data begins after a four-byte size prefix, so the last data byte is at 4 + size
            // - 1. For a one-byte file that is index 4.
            EXPECT_EQ(controller.GetNvm()->GetBuffer()[4 + c.size - 1], 0x5A);
        }
    }
    CaptureDumpController controller(SimSensorRecord());
    EXPECT_EQ(controller.LoadNvmFromFile(nullptr), E_POINTER);
    EXPECT_EQ(controller.LoadNvmFromFile((root / "absent.bin").wstring().c_str()), E_FAIL);
}

// The raw dump against the simulated driver: the driver describes the raw frame it handed out last and leaves its
// samples in the camera folder; the dump is the header and those samples.
TEST_F(CaptureDumpTest, RawDumpRunsAgainstTheSimulatedDriver)
{
    HMODULE module = LoadLibraryA(ORVEX_SIM_CAMERA);
    ASSERT_NE(nullptr, module);
    auto create =
        reinterpret_cast<PFN_OrvexSimCameraCreateSource>(GetProcAddress(module, "OrvexSimCameraCreateSource"));
    ASSERT_NE(nullptr, create);
    {
        // The interface pointers live in an inner block so that they are released before
        // FreeLibrary. A release after the module is unloaded would call into code that is no
        // longer mapped.
        ComPtr<IMFTransform> source;
        ASSERT_EQ(S_OK, create(source.ReleaseAndGetAddressOf()));
        ComPtr<IKsControl> control;
        ASSERT_EQ(S_OK, source.As(&control));
        constexpr DWORD kRaw = 3;
        ComPtr<IMFMediaType> type;
        ASSERT_EQ(S_OK, source->GetOutputAvailableType(kRaw, 0, type.ReleaseAndGetAddressOf()));
        // The offered type is set on the raw stream before frames are requested, and the same type
        // supplies the width and height for the checks below.
        ASSERT_EQ(S_OK, source->SetOutputType(kRaw, type.Get(), 0));
        UINT32 width = 0, height = 0;
        ASSERT_EQ(S_OK, MFGetAttributeSize(type.Get(), MF_MT_FRAME_SIZE, &width, &height));

        CaptureDumpController controller;
        controller.m_ksControl = control.Get();
        controller.CreateMakerNote();
        IAdvCITuningControl *tuning = &controller;
        ASSERT_EQ(tuning->SetTuningValue(&TUNING_RAW_DUMP, 1), S_OK);
        HRESULT hr = S_OK;
        // The switch is on but the driver has delivered no raw frame yet, so no raw dump is made
        // and no name is available.
        controller.DumpCaptureFiles(1, 1);
        EXPECT_EQ(Name(tuning, TUNING_DUMP_FILE_RAW, &hr), "") << "no raw frame yet, nothing described";

        for (int i = 0; i < 2; ++i)
        {
            MFT_OUTPUT_DATA_BUFFER buffer{};
            buffer.dwStreamID = kRaw;
            DWORD status = 0;
            ASSERT_EQ(S_OK, source->ProcessOutput(0, 1, &buffer, &status));
            ComPtr<IMFSample> sample;
            // ProcessOutput hands over a reference in pSample. Attach takes it without adding
            // another, so each sample is released at the end of its pass.
            sample.Attach(buffer.pSample);
        }
        controller.DumpCaptureFiles(2, 2);
        const std::string name = Name(tuning, TUNING_DUMP_FILE_RAW, &hr);
        ASSERT_EQ(hr, S_OK);
        // <sensor>_<frame index>_<width>x<height>_<bits>_<time stamp>.raw
        const std::string file = name.substr(name.rfind('\\') + 1);
        const std::string size = "_" + std::to_string(width) + "x" + std::to_string(height) + "_10_";
        EXPECT_EQ(0u, file.find("SIMS4K_")) << file;
        EXPECT_NE(file.find(size), std::string::npos) << file;
        const fs::path dumped = camera / "dump" / file;
        ASSERT_TRUE(fs::exists(dumped)) << dumped;
        Ci3ABufferDescriptor header = {};
        ASSERT_EQ(controller.BuildRawHeader(&header, width, height, 0), S_OK);
        // Each 10-bit sample takes two bytes in the file, so a 3840 x 2160 frame would add
        // 16,588,800 bytes to the header. The cast makes the product 64 bits wide before it is
        // multiplied out.
        EXPECT_EQ(fs::file_size(dumped), header.size + static_cast<uintmax_t>(width) * height * 2);
        controller.DestroyMakerNote();
        // Detaches the driver interface before the controller and the interface pointers of this
        // block are destroyed.
        controller.m_ksControl = nullptr;
    }
    FreeLibrary(module);
}

// The reload against the simulated camera: which instances are made anew. An instance is known by the serial of
// its making, not by its address: a freed instance's address may be handed to the next one made.
class ReloadController : public ctrl3a_loop::LoopControllerBase
{
  public:
    using LoopControllerBase::LoopControllerBase;
    struct Instances
    {
        uint64_t ulo, isp, dvs, ltm;
    };
    // Takes a snapshot of the serials for the library handle and for the first ISP context,
    // stabilisation and tone-mapping objects. Two snapshots are compared field by field: an equal
    // serial means the instance was kept, a different one that it was rebuilt.
    Instances Now() const
    {
        return {ctrl3a_made::SerialOf(m_uloHandle), ctrl3a_made::SerialOf(m_ispContexts[0]),
                ctrl3a_made::SerialOf(m_dvs[0]), ctrl3a_made::SerialOf(m_ltm[0])};
    }
};

class ReloadTest : public ctrl3a_loop::SimLoopTest
{
  protected:
    // The feature objects are made through the base-object table: the test's table records each one made.
    void SetUp() override
    {
        SimLoopTest::SetUp(); // registers the features
        // Read after the base SetUp because that call registers the table. The pointer is static,
        // so the lambdas below can reach it without a capture.
        s_features = GetAdvCIBaseObjectTable();
        ASSERT_NE(s_features, nullptr);
        // Starts from a full copy, so creators that aren't replaced behave as before. The two
        // replaced ones call the real creator first and then record the new object.
        m_counting = *s_features;
        m_counting.createDvs = [](IKsControl *control) {
            CAdvCIDvs *dvs = s_features->createDvs(control);
            ctrl3a_made::Record(dvs);
            return dvs;
        };
        m_counting.createLtm = [] {
            CLTMAlgo *ltm = s_features->createLtm();
            ctrl3a_made::Record(ltm);
            return ltm;
        };
        // The table is handed over by address and is a member of the fixture. TearDown therefore
        // puts the original back before this object goes away.
        SetAdvCIBaseObjectTable(&m_counting);
    }
    void TearDown() override
    {
        SetAdvCIBaseObjectTable(s_features);
        SimLoopTest::TearDown();
    }
    static inline const AdvCIBaseObjectTable *s_features = nullptr;
    AdvCIBaseObjectTable m_counting{};
};

// Runs a sequence of reloads on one running controller, each compared with the snapshot before it.
// The order matters: later steps take the serials of earlier ones as their baseline.
TEST_F(ReloadTest, ReloadRebuildsOnlyTheInstancesItsMaskNames)
{
    ReloadController controller(&loop);
    ASSERT_EQ(loop.Start(&controller), S_OK);
    const ReloadController::Instances before = controller.Now();
    // Each instance was made, and recorded, once.
    ASSERT_NE(before.ulo, 0u);
    ASSERT_NE(before.isp, 0u);
    ASSERT_NE(before.dvs, 0u);
    ASSERT_NE(before.ltm, 0u);

    // A new NVM image: library, ISP contexts and stabilisation again; tone mapping keeps running.
    const fs::path nvm = fs::path(ORVEX_BINARY_DIR) / "sim" / "data" / "nvm" / "SIMMOD01_nvm_v1.bin";
    ASSERT_EQ(controller.ReloadNvm(nvm.wstring().c_str()), S_OK);
    const ReloadController::Instances nvmReload = controller.Now();
    EXPECT_NE(nvmReload.ulo, before.ulo);
    EXPECT_NE(nvmReload.isp, before.isp);
    EXPECT_NE(nvmReload.dvs, before.dvs);
    EXPECT_EQ(nvmReload.ltm, before.ltm);
    EXPECT_NE(nvmReload.ulo, 0u);
    EXPECT_EQ(controller.ReloadNvm(L"/nonexistent/nvm.bin"), E_FAIL);
    EXPECT_EQ(controller.Now().ulo, nvmReload.ulo) << "a file that cannot be read rebuilds nothing";

    // The tuning through the interface: every instance the tuning feeds, and the reload word is set.
    IAdvCITuningControl *control = &controller;
    EXPECT_EQ(control->ReloadTuning(nullptr, nullptr), E_POINTER);
    // A copy of the controller's own record, so the reload gets unchanged sensor data. The
    // differences seen afterwards come from the reload and not from other input.
    const CAdvCISensorInfo record = controller.GetSensorInfo();
    ASSERT_EQ(control->ReloadTuning(nullptr, &record), S_OK);
    const ReloadController::Instances tuning = controller.Now();
    EXPECT_NE(tuning.ulo, nvmReload.ulo);
    EXPECT_NE(tuning.isp, nvmReload.isp);
    EXPECT_NE(tuning.dvs, nvmReload.dvs);
    EXPECT_NE(tuning.ltm, nvmReload.ltm);
    EXPECT_NE(tuning.ulo, 0u);
    EXPECT_EQ(controller.GetTuningReloadWord(), 1u);

    // A tuning that cannot be loaded: the reload fails and the camera goes on with the tuning it had.
    const CAdvCITuning *tuningBefore = controller.GetTuning();
    // The first path leads to a folder that doesn't exist and the second is blanked, so neither
    // field leads to a tuning file. The tuning pointer has to stay the same, yet the library
    // serial changes: the instances are made again even though the reload reports failure, and
    // they use the tuning that was kept.
    CAdvCISensorInfo missing = record;
    wcscpy_s(missing.tuningPath, 260, L"/nonexistent/tuning");
    missing.tuningPath2[0] = L'\0';
    missing.tuningFolderSwitch = 1;
    EXPECT_TRUE(FAILED(control->ReloadTuning(nullptr, &missing)));
    EXPECT_EQ(controller.GetTuning(), tuningBefore);
    EXPECT_NE(controller.Now().ulo, 0u) << "rebuilt on the previous tuning";
    EXPECT_NE(controller.Now().ulo, tuning.ulo) << "made anew";

    // The camera goes on: the next frames run on the new instances.
    for (int i = 0; i < 3; ++i)
    {
        ctrl3a_loop::LoopFrame frame;
        EXPECT_TRUE(loop.Step(&frame));
    }

    // An exposure injected into history entry 0 and the sensor exposure of the current entry.
    const UINT32 values[5] = {5000, 2, 1, 0, 100};
    ASSERT_EQ(control->SetExposureParameters(values), S_OK);
    EXPECT_EQ(controller.GetExposureHistoryIndex(), 0u);
    const ka_ulo_ae_exposure_params &params = *controller.GetExposureHistoryEntry(0)->result.exposures[0].exposure;
    EXPECT_EQ(params.exposure_time, 5000u);
    EXPECT_FLOAT_EQ(params.analog_gain, 2.0f);
    EXPECT_FLOAT_EQ(params.digital_gain, 1.0f);
    EXPECT_EQ(params.sensitivity, 100);
    UINT16 sensor[6] = {};
    ASSERT_EQ(control->GetSensorExposure(sensor), S_OK);
    // The sixth word of the sensor exposure is the frame length, taken from the current entry,
    // which the index check above showed to be entry 0.
    EXPECT_EQ(sensor[5], controller.GetExposureHistoryEntry(0)->result.exposures[0].sensor_exposure->frame_length);
}

// Calls the exposure and window setters on a controller that has run no frame. Null exposure
// pointers give E_POINTER, but a null statistics window gives E_FAIL, so callers can't expect one
// code for both.
TEST(TuningControlTest, ExposureAndWindowBeforeTheFirstAeResult)
{
    CountingController controller;
    IAdvCITuningControl *control = &controller;
    const UINT32 values[5] = {};
    UINT16 sensor[6] = {};
    EXPECT_EQ(control->SetExposureParameters(nullptr), E_POINTER);
    // The history entries hold their records from the start: a value set before any AE result reads back.
    const UINT32 set[5] = {1000, 4, 1, 2, 50};
    EXPECT_EQ(control->SetExposureParameters(set), S_OK);
    EXPECT_EQ(controller.GetExposureHistoryEntry(0)->params[0].exposure_time, 1000u);
    // An all-zero set is accepted as well, so this call doesn't refuse a zero exposure time or
    // gain.
    EXPECT_EQ(control->SetExposureParameters(values), S_OK);
    EXPECT_EQ(control->GetSensorExposure(nullptr), E_POINTER);
    EXPECT_EQ(control->GetSensorExposure(sensor), S_OK);
    EXPECT_EQ(control->SetStatisticsWindow(nullptr), E_FAIL);
    const Ci3AStatisticsWindow window = {10, 20, 300, 200, 0xFFFFFFFF};
    EXPECT_EQ(control->SetStatisticsWindow(&window), S_OK);
}
} // namespace
