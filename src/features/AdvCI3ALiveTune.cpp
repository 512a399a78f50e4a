/*
 * Runs a 3A controller on files from a folder: ReloadTuning swaps a tuning file in under the
 * running instances, and ReadSensorNvm takes the sensor calibration from the same folder or hands
 * over to the base class. DumpRUDParams writes the ISP parameters of selected frames there,
 * limited by a process-wide count that SetLiveTuneDumpFrames fills and TakeLiveTuneDumpFrame
 * drains. The hooks at the end patch the base class's inputs, partly with pointers to members that
 * SetTPGFrameParams fills and that hold zeros until then.
 */
#include "features/AdvCI3ALiveTune.h"

#include "cipr/ka_cipr_dumpfile.h"
#include "common/Tracing.h"
#include "common/filehelpers.h"
#include "common/mfhelpers.h"
#include "ctrl3a/AdvCITuning.h"
#include "ctrl3a/CpfStore.h"
#include "ctrl3a/SensorNvm.h"
#include "ispctl/ka_isp_vyr_dump.h"

#include <platform/files.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <utility>

std::atomic<UINT32> g_liveTuneDumpSwitch{0};

namespace
{
// The frame whose parameter dumps the switch last counted; every group and pipe of it dumps under that one count.
std::atomic<INT64> g_liveTuneDumpFrame{-1};
} // namespace

void SetLiveTuneDumpFrames(UINT32 frames)
{
    // The frame mark is cleared before the count is set, so the frame counted last cannot pass on
    // its old count and must take one of the new ones. A request for 250 frames is stored as 100.
    g_liveTuneDumpFrame.store(-1);
    g_liveTuneDumpSwitch.store(std::min(frames, kLiveTuneDumpFrameLimit));
}

bool TakeLiveTuneDumpFrame(UINT32 frameNumber)
{
    // The mark is wider than a frame number so that its start value -1 equals no UINT32, not even
    // 0xFFFFFFFF.
    if (g_liveTuneDumpFrame.load() == static_cast<INT64>(frameNumber))
        return true;
    UINT32 left = g_liveTuneDumpSwitch.load();
    // A failed exchange reloads `left`, so the loop tests the fresh count for zero and the switch
    // cannot wrap below 0 when several threads take frames. With 2 left, two new frame numbers
    // pass and a third is refused.
    while (left != 0)
        if (g_liveTuneDumpSwitch.compare_exchange_weak(left, left - 1))
        {
            g_liveTuneDumpFrame.store(frameNumber);
            return true;
        }
    return false;
}

namespace
{
// The PSYS_ALL dumps of one frame alternate between two names.
std::atomic<UINT32> g_psysAllToggle{0};
constexpr UINT64 kIsoManualFlag = 0x0080000000000000ull;

// snprintf returns the length the whole text needs, so a cut text counts as a failure: with N = 8,
// seven characters fit and eight do not. An empty result and an encoding error fail too.
template <size_t N> bool Format(char (&out)[N], const char *format, auto... args)
{
    const int n = snprintf(out, N, format, args...);
    return n > 0 && static_cast<size_t>(n) < N;
}

// A program-group name goes into a file name: it may name nothing outside the folder.
bool IsPlainName(const char *name)
{
    // The test for ".." is a plain substring search, so "a..b" is refused as well as "..".
    if (name == nullptr || name[0] == '\0' || std::strstr(name, "..") != nullptr)
        return false;
    // Both separators and the colon are refused because Windows reads them as folder, drive or
    // stream marks.
    for (const char *c = name; *c != '\0'; ++c)
        if (*c == '\\' || *c == '/' || *c == ':')
            return false;
    return true;
}
} // namespace

CAdvCI3ALiveTune::CAdvCI3ALiveTune(void *owner, const CAdvCISensorInfo *sensorInfo, const UINT32 *baseBlock,
                                   IClassCallback *const *callbacks)
    : CAdvCI3A(owner, sensorInfo, baseBlock, callbacks)
{
}

// Builds the path in a buffer one byte shorter than the caller's and copies it only when it fits,
// so `folder` keeps its contents on failure. The path ends in a backslash, and callers append file
// names to it directly.
bool CAdvCI3ALiveTune::LiveTuneFolder(char (&folder)[MAX_PATH])
{
    char root[MAX_PATH] = {};
    if (!ExpandCameraDataFolder(root))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::ReadCpfStore: camera folder not expanded (%u)",
                  static_cast<unsigned>(GetLastError()));
        return false;
    }
    char formatted[MAX_PATH - 1] = {};
    if (!Format(formatted, "%s\\%s\\", root, kLiveTuneFolder))
        return false;
    std::memcpy(folder, formatted, sizeof(formatted));
    folder[MAX_PATH - 1] = '\0';
    return true;
}

// The caller owns the returned store; ReloadTuning holds it in a unique_ptr until the controller
// takes it over.
CpfStore *CAdvCI3ALiveTune::ReadCpfStore()
{
    char folder[MAX_PATH] = {};
    if (!LiveTuneFolder(folder))
        return nullptr;
    // The tuning drives the ISP: it is taken only from a folder no local user can write or have made.
    if (!ka_cipr_folder_is_trusted(folder))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::ReadCpfStore: %s is not the service's folder, nothing read",
                  folder);
        return nullptr;
    }
    CpfStore *store = nullptr;
    if (LoadTuningFile(folder, kLiveTuneTuningName, &store) != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::ReadCpfStore: %s%s not loaded", folder, kLiveTuneTuningName);
        return nullptr;
    }
    return store;
}

CAdvCITuning *CAdvCI3ALiveTune::CreateTuningFromFile(const UINT32 key[4], CpfStore *file)
{
    if (key == nullptr || file == nullptr)
        return nullptr;
    auto *tuning = new (std::nothrow) CAdvCITuning(key);
    // A failed load deletes the tuning object but not `file`, which stays the caller's in both
    // outcomes.
    if (tuning != nullptr && FAILED(tuning->LoadTuningBlob(file)))
    {
        delete tuning;
        tuning = nullptr;
    }
    return tuning;
}

// Works in two stages: the new file and tuning are loaded and checked without the locks, then
// swapped in under them. A failure in the first stage leaves the controller's members and
// instances untouched; one in the second puts the saved pointers back and builds the instances
// again.
HRESULT CAdvCI3ALiveTune::ReloadTuning(UINT32 keepNvm)
{
    CTraceScope scope("CAdvCI3ALiveTune::ReloadTuning");
    std::unique_ptr<CpfStore> file(ReadCpfStore());
    if (!file)
        return E_FAIL;
    const UINT32 key[4] = {kTuningKeyDefault, kTuningKeyDefault, 0, kTuningKeyDefault};
    // Declared after `file`, so an early return destroys the tuning before the file it was loaded
    // from.
    std::unique_ptr<CAdvCITuning> tuning(CreateTuningFromFile(key, file.get()));
    if (!tuning)
        return E_FAIL;
    // Record selection is tried against the current configuration here, while giving up still
    // costs nothing; `flags` is not used further.
    if (tuning->IsContainerValid())
    {
        UINT32 flags = 0;
        if (FAILED(tuning->SelectRecords(m_currentConfig, &flags, 0)))
            return E_FAIL;
    }
    ScopedCriticalSection lock(&m_mainLock);
    ScopedCriticalSection reconfigure(&m_reconfigureLock);
    // The instances were built on the old tuning, so they go before m_tuning and m_tuningFile
    // change. Both locks are held from here until the method returns, which covers the time
    // without instances.
    DeinitUloInstances(kLiveTuneUloMask);
    // The running tuning is put aside until the instances stand on the new one.
    CAdvCITuning *const oldTuning = m_tuning;
    CpfStore *const oldFile = m_tuningFile;
    const ka_binary_data oldNvm = m_nvmBinary;
    m_tuning = tuning.get();
    m_tuningFile = file.get();
    // An empty block stands for no calibration. For example, camera kind 10 with keepNvm 0 gets
    // the empty block even if a buffer is loaded, while kind 10 with keepNvm 1, or another kind
    // with 0, keeps the image.
    const bool withNvm = m_nvm != nullptr && m_nvm->GetBuffer() != nullptr && !(keepNvm == 0 && GetCameraKind() == 10);
    // The block points into m_nvm's own buffer, four bytes past its start, and owns nothing.
    m_nvmBinary = withNvm ? ka_binary_data{m_nvm->GetBuffer() + 4, m_nvm->GetDataSize()} : ka_binary_data{};
    // This runs after the tuning and the NVM block are in place and before the instances are
    // built. Its result is traced but does not stop the reload.
    const HRESULT calibration = LoadSensorNvm();
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ALiveTune::ReloadTuning: calibration 0x%08x",
              static_cast<unsigned>(calibration));
    if (FAILED(InitUloInstances(kLiveTuneUloMask)))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::ReloadTuning: instances not rebuilt, the running tuning stays");
        // A failed build may leave some of the instances standing on the new tuning, so they are
        // removed before the old pointers return. The unique_ptrs still own the new objects and
        // delete them on return.
        DeinitUloInstances(kLiveTuneUloMask);
        m_tuning = oldTuning;
        m_tuningFile = oldFile;
        m_nvmBinary = oldNvm;
        (void)InitUloInstances(kLiveTuneUloMask);
        return E_FAIL;
    }
    // The new objects are the controller's now; the old ones go as the base releases its tuning.
    tuning.release();
    // Ownership is given up after the instances stand, because the failure path above relies on
    // the unique_ptrs to delete the new objects. Without the release they would free what m_tuning
    // and m_tuningFile now point to.
    file.release();
    ReleasePreviousTuning(oldTuning, oldFile);
    return S_OK;
}

// A refused folder or a failed load leads to the base class's reader, whose result is returned. A
// path that does not fit or does not convert to wide characters ends in E_FAIL before that.
HRESULT CAdvCI3ALiveTune::ReadSensorNvm()
{
    char folder[MAX_PATH] = {};
    char path[MAX_PATH - 1] = {};
    if (!LiveTuneFolder(folder) || !Format(path, "%s%s", folder, kLiveTuneNvmName))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::GetSensorData: no live-tuning folder");
        return E_FAIL;
    }
    WCHAR wide[MAX_PATH] = {};
    if (ConvertAnsiToWide(path, wide, MAX_PATH) == 0)
        return E_FAIL;
    if (!ka_cipr_folder_is_trusted(folder))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::GetSensorData: %s is not the service's folder, not read",
                  folder);
    else if (SUCCEEDED(LoadNvmFromFile(wide)))
        return S_OK;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ALiveTune::GetSensorData: %s not read, the driver's NVM is used", path);
    return CAdvCI3A::ReadSensorNvm();
}

// The name is built in a local buffer of the same size as `out` and copied at the end, so a
// refusal at an earlier step leaves the caller's buffer alone.
bool CAdvCI3ALiveTune::ComposeFileNameForRudDump(const char *group, UINT32 frameNumber, UINT32 pipe, char (&out)[256])
{
    if (!IsPlainName(group))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::ComposeFileNameForRudDump: group name refused");
        return false;
    }
    if (!IsDumpFrame(frameNumber, m_dumpInterval, m_dumpStart, m_dumpCount) || pipe >= kLiveTunePipes)
        return false;
    char root[MAX_PATH] = {};
    if (!ExpandCameraDataFolder(root))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::ComposeFileNameForRudDump: camera folder not expanded (%u)",
                  static_cast<unsigned>(GetLastError()));
        return false;
    }
    char sensor[16] = {};
    GetDumpSensorName(sensor, sizeof(sensor));
    const char *kind = pipe < 2 ? "VideoPipe" : "StillPipe";
    char name[256] = {};
    bool fits = false;
    if (std::strcmp(group, "PSYS_ALL") == 0)
    {
        // fetch_xor returns the value before the flip, so successive calls yield 0, 1, 0 and so
        // on. The toggle is process-wide and is not reset per frame, so the first dump of a frame
        // may end in _1.
        const UINT32 toggle = g_psysAllToggle.fetch_xor(1);
        fits = Format(name, "%s\\%s\\RawPin_RUD_%s_%s_%s_ID%d_%d.bin", root, kLiveTuneFolder, group, kind, sensor,
                      static_cast<int>(frameNumber), static_cast<int>(toggle));
    }
    else
        fits = Format(name, "%s\\%s\\RawPin_RUD_%s_%s_%s_ID%d.bin", root, kLiveTuneFolder, group, kind, sensor,
                      static_cast<int>(frameNumber));
    if (!fits)
        return false;
    // A failure here is traced and the name is still returned; DumpRUDParams finds out whether the
    // file came to exist.
    if (!CreateDirectoryTreeA(name))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::ComposeFileNameForRudDump: folders of %s not made", name);
    std::memcpy(out, name, sizeof(name));
    return true;
}

bool CAdvCI3ALiveTune::DumpRUDParams(const char *group, UINT32 frameNumber, UINT32 pipe,
                                     const ka_isp_vyr_input_params *params)
{
    // TakeLiveTuneDumpFrame stands last because it uses up a count: a call refused for its
    // arguments, its frame or its pipe must not spend one.
    if (group == nullptr || params == nullptr || !IsDumpFrame(frameNumber, m_dumpInterval, m_dumpStart, m_dumpCount) ||
        pipe >= kLiveTunePipes || !TakeLiveTuneDumpFrame(frameNumber))
        return false;
    std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[kLiveTuneDumpBufferSize]);
    if (!buffer)
        return false;
    // The size field carries the buffer's capacity into the dump call, and its value afterwards is
    // the length written to the file.
    ka_binary_data dump = {buffer.get(), kLiveTuneDumpBufferSize};
    const ka_err err = ka_isp_vyr_dump_params(params, &dump);
    if (err != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::DumpRUDParams: dump %d, nothing written", static_cast<int>(err));
        return false;
    }
    char name[256] = {};
    if (!ComposeFileNameForRudDump(group, frameNumber, pipe, name))
        return false;
    WriteDumpFile(buffer.get(), dump.size, name);
    // Success is judged by looking the file up under its name.
    return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES;
}

bool CAdvCI3ALiveTune::DumpLiveTuneIspParams(const char *group, UINT32 frameNumber, UINT32 pipe,
                                             const ka_isp_vyr_input_params *params, const void *buffer, UINT32 size)
{
    if (group == nullptr || buffer == nullptr || params == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::DumpISPConfigParams: missing argument");
        return false;
    }
    if (!IsDumpFrame(frameNumber, m_dumpInterval, m_dumpStart, m_dumpCount) || pipe >= kLiveTunePipes)
        return false;
    // The result is ignored on purpose of the two dumps being separate: with the switch at 0 no
    // parameter dump is written, yet the configuration dump goes ahead and decides the return
    // value.
    DumpRUDParams(group, frameNumber, pipe, params);
    return DumpISPConfigParams(group, frameNumber, pipe, buffer, size);
}

bool CAdvCI3ALiveTune::DumpLiveTuneTnrParams(const char *group, UINT32 frameNumber, UINT32 pipe, UINT32 width,
                                             UINT32 height, const void *buffer, UINT32 size,
                                             const ka_isp_vyr_input_params *params)
{
    if (group == nullptr || buffer == nullptr || params == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::DumpTNR7Params: missing argument");
        return false;
    }
    // The signed casts refuse zero as well as sizes from 0x80000000 up, which would turn negative.
    if (!IsDumpFrame(frameNumber, m_dumpInterval, m_dumpStart, m_dumpCount) || pipe >= kLiveTunePipes ||
        static_cast<INT32>(width) <= 0 || static_cast<INT32>(height) <= 0)
        return false;
    DumpRUDParams(group, frameNumber, pipe, params);
    return DumpTNR7Params(group, static_cast<INT32>(frameNumber), pipe, width, height, buffer, size);
}

// Starts from zero drops and raises the counter to the next multiple of the period. With the flag
// set the period is 5: at frame count 7, n is 8, the rest is 3 and two drops are added, making 10.
void CAdvCI3ALiveTune::PadPendingDrops()
{
    InterlockedExchange(&m_pendingDrops, 0);
    if (m_sequenceFlag == 0 && m_sequenceMode != 3)
        return;
    const UINT32 period = m_sequenceFlag != 0 ? 5 : m_sequencePeriod;
    // A period word of 0 would make the remainder below a division by zero.
    if (period == 0)
        return;
    // The count goes in plus one, except that a count of 0 stays 0 and so asks for no drops.
    const UINT32 n = m_liveTuneFrames != 0 ? m_liveTuneFrames + 1 : 0;
    const UINT32 rest = n % period;
    if (rest == 0)
        return;
    for (UINT32 i = 0; i < period - rest; ++i)
        InterlockedIncrement(&m_pendingDrops);
}

// Reads 36 bytes of the AE parameters and touches the ISO record up to byte 20. The fields are
// moved with memcpy because a byte pointer promises no alignment. Unless both words match, neither
// the record nor the members change.
void CAdvCI3ALiveTune::SetISOForManualExposure(const BYTE *aeParameters, UINT32 iso, BYTE *isoRecord)
{
    if (aeParameters == nullptr || isoRecord == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::SetISOForManualExposure: missing argument");
        return;
    }
    UINT32 mode = 0, wantsIso = 0;
    std::memcpy(&mode, aeParameters, sizeof(mode));
    std::memcpy(&wantsIso, aeParameters + 32, sizeof(wantsIso));
    if (mode != 2 || wantsIso != 1)
        return;
    m_manualIsoValue = iso;
    // The word is signed 16-bit, so larger values are cut: an ISO of 40000 becomes 32767 here,
    // while m_manualIsoValue and the record keep 40000.
    m_manualIsoWord = static_cast<INT16>(std::min<UINT32>(iso, 0x7FFF));
    // The AE input gets the address of a member, not of a local, so it stays valid after this call
    // for as long as the controller lives.
    m_aeInput.manual_iso = &m_manualIsoWord;
    UINT64 flags = 0;
    std::memcpy(&flags, isoRecord + 8, sizeof(flags));
    // OR keeps the other flags of the record as they were.
    flags |= kIsoManualFlag;
    std::memcpy(isoRecord + 8, &flags, sizeof(flags));
    std::memcpy(isoRecord + 16, &iso, sizeof(iso));
}

void CAdvCI3ALiveTune::OverwriteStillCaptureMode(UINT32 *mode) const
{
    if (mode == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::OverwriteStillCaptureMode: no mode");
        return;
    }
    const UINT32 still = GetStillCaptureMode();
    *mode = still == 0 || still == 2 ? still : 0;
}

bool CAdvCI3ALiveTune::IsJVSforLiveTune(UINT64 sizePair)
{
    // The halves are tested one by one, so a pair with just one zero half, such as 1920 and 0,
    // also returns true and is traced.
    if (static_cast<UINT32>(sizePair) != 0 && static_cast<UINT32>(sizePair >> 32) != 0)
        return false;
    DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::IsJVSforLiveTune: size pair %llx",
              static_cast<unsigned long long>(sizePair));
    return true;
}

// Clears fields by byte offset, so `aeInput` must span at least 128 bytes: the last one cleared
// starts at 124 and is four bytes long.
HRESULT CAdvCI3ALiveTune::UpdateAeinputforLiveTune(BYTE *aeInput) const
{
    if (aeInput == nullptr)
        return E_POINTER;
    std::memset(aeInput + 24, 0, 4);
    std::memset(aeInput + 124, 0, 4);
    if (GetCameraKind() == 10)
    {
        std::memset(aeInput + 32, 0, 8);
        std::memset(aeInput + 40, 0, 4);
    }
    return S_OK;
}

HRESULT CAdvCI3ALiveTune::SetTPGFrameParams(std::shared_ptr<GQMZ::IGraphConfig> node)
{
    if (node == nullptr)
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::SetTPGFrameParams: no graph node");
    // The values are read into a local first, so a failure keeps the frame parameters of the last
    // successful call.
    ulo_sensor_frame_params params = {};
    if (GQMZ::GraphUloUtil::getSensorFrameParams(&params, std::move(node)) != 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ALiveTune::SetTPGFrameParams: no sensor frame parameters");
        return E_FAIL;
    }
    m_sensorFrameParams = params;
    // Both members describe the same frame for different readers and have to change together.
    m_ispSensorFrame = {params.horizontal_crop_offset, params.vertical_crop_offset, params.cropped_image_width,
                        params.cropped_image_height, 0};
    return S_OK;
}

void CAdvCI3ALiveTune::UpdateSAinputforLiveTune()
{
    // A pointer is handed over, so a later SetTPGFrameParams shows through it without another call
    // here.
    if (GetCameraKind() == 10)
        m_saInput.frame_params = &m_sensorFrameParams;
}

void CAdvCI3ALiveTune::UpdateAicinputforLiveTune(const ka_isp_vyr_sensor_frame **out)
{
    if (out != nullptr && GetCameraKind() == 10)
        *out = &m_ispSensorFrame;
}

// The AE input is patched through a byte pointer, so the compiler would not notice if the
// structure became too short for the highest offset.
static_assert(sizeof(ka_ulo_ae_input) >= 128, "the live-tuning words lie within the AE input");

void CAdvCI3ALiveTune::OnBeforeAeRun()
{
    UpdateAeinputforLiveTune(reinterpret_cast<BYTE *>(&m_aeInput));
}

void CAdvCI3ALiveTune::OnBeforeSaRun()
{
    UpdateSAinputforLiveTune();
}

void CAdvCI3ALiveTune::PrepareIspInput(ka_isp_vyr_input_params *input)
{
    // The address of the pointer field is passed so that the field itself can be redirected; for
    // other camera kinds it keeps its value.
    if (input != nullptr)
        UpdateAicinputforLiveTune(&input->sensor_frame);
}
