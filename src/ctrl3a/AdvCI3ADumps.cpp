// Debug dumps of the 3A side: the raw statistics of a frame, the ISP parameter buffers and the GPU TNR7
// parameters, written to the "dump" folder of the camera data folder for the frames the dump settings select.
#include "cipr/ka_cipr_dumpfile.h"
#include "ctrl3a/AdvCI3ABase.h"

#include "common/Tracing.h"
#include "common/filehelpers.h"

#include <platform/crt.h>
#include <platform/files.h>
#include <platform/sysinfo.h>

#include <cstdio>
#include <cstring>

namespace
{
constexpr char kCameraDataFolder[] = "%ProgramData%\\Orvex\\Camera";
// Slightly shorter than the MAX_PATH folder buffers, so a long folder name makes Format fail and
// the dump is dropped with a trace.
constexpr UINT32 kDumpPathLength = 256;
constexpr UINT32 kDumpModes = 10;
// Bit 0 of m_dumpFlags; with it clear DumpISPConfigParams still returns true for a selected frame
// but writes nothing.
constexpr UINT32 kDumpFlagIspParameters = 1;

// True when the formatted name fit the buffer.
template <size_t N> bool Format(char (&out)[N], const char *format, auto... args)
{
    // snprintf returns the length the whole text needs, without the terminator. A text of 256
    // characters for a buffer of 256 has lost its last character, so n must stay below N; an
    // encoding error (negative) and an empty text count as failures too.
    const int n = snprintf(out, N, format, args...);
    return n > 0 && static_cast<size_t>(n) < N;
}
} // namespace

// Selects multiples of interval + 1 from first onwards. The count is a span of frame numbers, not
// a number of dumps: interval 4, first 10 and count 6 give the range 10 to 15 and so the frames 10
// and 15. An interval of 0 takes each frame in the range.
bool CAdvCI3ABase::IsDumpFrame(UINT64 frameNumber, UINT32 interval, UINT32 first, UINT32 count)
{
    // interval + 1 in 64 bits: an interval of 0xFFFFFFFF is a period of 2^32 frames, not a division by zero.
    const UINT64 period = static_cast<UINT64>(interval) + 1;
    // The test against first has to come before the subtraction below, which is unsigned and would
    // wrap for an earlier frame.
    if (frameNumber % period != 0 || frameNumber < first)
        return false;
    // A count of 0 means no upper end.
    return count == 0 || frameNumber - first + 1 <= count;
}

void CAdvCI3ABase::WriteDumpFile(const void *data, UINT32 size, const char *path)
{
    // Empty input leaves no file behind, not even one of zero bytes.
    if (data == nullptr || size == 0 || path == nullptr)
        return;
    FILE *file = nullptr;
    if ((file = ka_cipr_dump_open(path, false)) == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::WriteDumpFile: %s not opened", path);
        return;
    }
    // A part of a buffer would read as a whole dump of a smaller one: it goes with its handle.
    if (!ka_cipr_dump_close(file, fwrite(data, 1, size, file) == size))
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::WriteDumpFile: %s not written, removed", path);
}

bool CAdvCI3ABase::ExpandCameraDataFolder(char (&folder)[MAX_PATH])
{
    // The return value counts the terminator, so exactly MAX_PATH still fits; a larger value is
    // the size that would have been needed, and 0 is a failure.
    const DWORD expanded = ExpandEnvironmentStringsA(kCameraDataFolder, folder, MAX_PATH);
    if (expanded == 0 || expanded > MAX_PATH)
    {
        // The buffer's content is not defined after a failed expansion, so it is made an empty
        // string.
        folder[0] = '\0';
        return false;
    }
    return true;
}

// Copies the sensor name when it consists of letters, digits, underscore and hyphen, else gives
// "Unknown". The buffer needs at least 8 bytes for that fallback, since strcpy_s does not
// truncate.
void CAdvCI3ABase::GetDumpSensorName(char *name, size_t size) const
{
    // The name comes from the driver's sensor record: it may only name a file, never lead out of the folder.
    const char *sensor = m_sensorInfo.sensorName;
    size_t length = 0;
    bool plain = true;
    // The field may be filled to its last byte without a terminator, so the length is tested
    // before the character is read.
    while (length < sizeof(m_sensorInfo.sensorName) && sensor[length] != '\0')
    {
        const char c = sensor[length];
        // One refused character spoils the whole name: a dot or a backslash anywhere leads to
        // "Unknown", not to a shortened name.
        plain = plain &&
                ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-');
        ++length;
    }
    if (!plain || length == 0 || length + 1 > size)
    {
        strcpy_s(name, size, "Unknown");
        return;
    }
    memcpy(name, sensor, length);
    name[length] = '\0';
}

void CAdvCI3ABase::Dump3AStatistics(UINT32 slotIndex)
{
    // The caller may pass a running counter; it is wrapped onto the ring of slots.
    const UINT32 index = slotIndex % kStatisticsSlots;
    const StatisticsSlot &slot = m_statsSlots[index];
    if (!IsDumpFrame(slot.frameNumber, m_dumpInterval, m_dumpStart, m_dumpCount))
        return;
    char folder[MAX_PATH] = {};
    if (!ExpandCameraDataFolder(folder))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::Dump3AStatistics: camera folder not expanded (%u)",
                  static_cast<unsigned>(GetLastError()));
        return;
    }
    // The whole sensor-name field with its terminator.
    char sensor[sizeof(m_sensorInfo.sensorName) + 1] = {};
    GetDumpSensorName(sensor, sizeof(sensor));
    // Pairs the tag in the file name with the index used for both the slot's sizes and its
    // buffers, so the two must stay in step.
    static constexpr struct
    {
        const char *kind;
        UINT32 buffer;
    } kOrder[] = {{"AF", STATS_SLOT_AF}, {"AE", STATS_SLOT_AE}, {"AWB", STATS_SLOT_AWB}, {"PDAF", STATS_SLOT_PDAF}};
    bool folders = false;
    for (const auto &item : kOrder)
    {
        const UINT32 size = slot.sizes[item.buffer];
        char path[kDumpPathLength] = {};
        if (!Format(path, "%s\\dump\\RawPin_3A_Statistics_%s%s_%s_size(%d)_ISYSISA(0)_ID%d.bin", folder, item.kind,
                    DumpNameTag(), sensor, static_cast<int>(size), static_cast<int>(slot.frameNumber)))
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::Dump3AStatistics: path too long");
            return;
        }
        // The four files share one folder, so it is made once, from the first path.
        if (!folders)
        {
            if (!CreateDirectoryTreeA(path))
            {
                DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::Dump3AStatistics: folder of %s not made", path);
                return;
            }
            folders = true;
        }
        // A kind without data, or with a size beyond its buffer, is skipped and the loop goes on;
        // the bound keeps the write from reading past the buffer.
        if (size != 0 && size <= kStatisticsBufferSize)
            WriteDumpFile(m_statsBuffers[index][item.buffer], size, path);
    }
}

// Returns true when the frame is selected and the mode is in range, not when a file was written: a
// clear flag, an unknown group or a failed write still gives true.
bool CAdvCI3ABase::DumpISPConfigParams(const char *name, UINT32 frameNumber, UINT32 mode, const void *buffer,
                                       UINT32 size)
{
    if (name == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::DumpISPConfigParams: no name");
        return false;
    }
    if (!IsDumpFrame(frameNumber, m_dumpInterval, m_dumpStart, m_dumpCount))
    {
        DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::DumpISPConfigParams: frame %u not dumped", frameNumber);
        return false;
    }
    if (mode >= kDumpModes)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::DumpISPConfigParams: mode %u", mode);
        return false;
    }
    if ((m_dumpFlags & kDumpFlagIspParameters) != 0)
    {
        // Only the five program-group names reach a file name.
        static constexpr const char *kGroups[] = {"PSYS_ALL", "PSYS_ISLPREGDC", "PSYS_ISL", "POSTGDC", "PREGDC"};
        // Ends up pointing at the table's own literal, so the caller's string is compared but not
        // put into the path.
        const char *group = nullptr;
        for (const char *candidate : kGroups)
            if (strcmp(name, candidate) == 0)
                group = candidate;
        if (group != nullptr)
            DumpPALParams(group, static_cast<INT32>(frameNumber), mode, buffer, size);
        else
            DmftTrace(DMFT_TRACE_WARNING, "CAdvCI3ABase::DumpISPConfigParams: group not dumped");
    }
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::DumpISPConfigParams: frame %u mode %u", frameNumber, mode);
    return true;
}

void CAdvCI3ABase::DumpPALParams(const char *name, INT32 frameNumber, UINT32 mode, const void *buffer, UINT32 size)
{
    // The sign is tested before the cast, which would turn -1 into a huge frame number. The frame
    // selection is repeated here, so a direct call obeys the same settings.
    if (name == nullptr || frameNumber < 0 ||
        !IsDumpFrame(static_cast<UINT64>(frameNumber), m_dumpInterval, m_dumpStart, m_dumpCount))
        return;
    char folder[MAX_PATH] = {};
    if (!ExpandCameraDataFolder(folder))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::DumpPALParams: camera folder not expanded (%u)",
                  static_cast<unsigned>(GetLastError()));
        return;
    }
    // The whole sensor-name field with its terminator.
    char sensor[sizeof(m_sensorInfo.sensorName) + 1] = {};
    GetDumpSensorName(sensor, sizeof(sensor));
    char path[kDumpPathLength] = {};
    // Modes 0 and 1 are named as video, higher ones as still. The path is checked first, so no
    // folder is made from a cut one.
    if (!Format(path, "%s\\dump\\RawPin_PAL%s_%s_%s_%s_ID%d.bin", folder, DumpNameTag(), name,
                mode <= 1 ? "VideoPipe" : "StillPipe", sensor, frameNumber) ||
        !CreateDirectoryTreeA(path))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::DumpPALParams: no dump folder");
        return;
    }
    WriteDumpFile(buffer, size, path);
}

// Applies no frame selection of its own: the caller decides which frames arrive here. True means
// that the write was attempted; a failed write is traced by WriteDumpFile alone.
bool CAdvCI3ABase::DumpTNR7Params(const char *name, INT32 frameNumber, UINT32 ignored, UINT32 width, UINT32 height,
                                  const void *buffer, UINT32 size)
{
    (void)name, (void)ignored;
    char folder[MAX_PATH] = {};
    if (!ExpandCameraDataFolder(folder))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::DumpTNR7Params: camera folder not expanded (%u)",
                  static_cast<unsigned>(GetLastError()));
        return false;
    }
    char path[kDumpPathLength] = {};
    if (!Format(path, "%s\\dump\\Tnr7_PalParam_%dx%d_ID%d.bin", folder, static_cast<int>(width),
                static_cast<int>(height), frameNumber) ||
        !CreateDirectoryTreeA(path))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::DumpTNR7Params: no dump folder");
        return false;
    }
    WriteDumpFile(buffer, size, path);
    return true;
}
