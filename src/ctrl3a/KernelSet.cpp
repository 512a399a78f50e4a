#include "ctrl3a/KernelSet.h"

#include "cipr/ka_cipr_dumpfile.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <new>
#include <string>

#include <platform/files.h>
#include <platform/sysinfo.h>

#include "common/Tracing.h"

namespace
{
constexpr uint32_t kUuidWb = 32398;
constexpr uint32_t kGdcUuids[] = {14376, 41165, 35089, 55837};
constexpr uint32_t kUuidGdc55837 = 55837;
constexpr uint32_t kUuidEspa10 = 47319;

constexpr uint32_t kBaseTable[] = {41023, 64791, 46517, 33288, 53711, 11700, 55093, 45482, 10104, 21650, 15593,
                                   21985, 12166, 1689,  1732,  53715, 38128, 29575, 13533, 34076, 10913, 11176,
                                   9082,  21380, 32398, 41108, 12123, 61356, 28476, 60649, 58858, 5194,  16559,
                                   55620, 13506, 42751, 57496, 31704, 37235, 7320,  41663, 45913, 55837, 59839,
                                   27230, 5852,  60197, 47638, 60118, 53002, 49162};
constexpr uint32_t kBaseBypassed[] = {46517, 53711, 1732, 41108, 42751};
constexpr uint32_t kStillTable[] = {41023, 64791, 46517, 33288, 53711, 11700, 55093, 45482, 10104, 21650, 15593,
                                    21985, 29575, 34076, 10913, 11176, 13533, 9082,  12166, 1689,  1732,  53715,
                                    38128, 21380, 32398, 41108, 48695, 61356, 28476, 21171, 60649, 58858, 5194,
                                    16559, 55620, 13506, 42751, 57496, 31704, 7320,  41663, 45913, 44304, 39659,
                                    55837, 59839, 27230, 5852,  60197, 47638, 60118, 53002, 49162};
constexpr uint32_t kStillBypassed[] = {46517, 53711, 1732, 41108, 42751, 45913};
static_assert(sizeof(kBaseTable) / sizeof(kBaseTable[0]) == 51);
static_assert(sizeof(kStillTable) / sizeof(kStillTable[0]) == 53);

struct Binding
{
    int32_t record;
    bool history;
    uint32_t uuids[8];
};
// Unused slots are 0, which no kernel carries.
constexpr Binding kBindings[] = {
    {0, false, {39657}},
    {1, false, {41023, 15205}},
    {2, false, {10913, 29163}},
    {3, false, {34076}},
    {4, false, {9082}},
    {5, false, {41874, 45913}},
    {6, false, {14376, 41165, 35089, 55837}},
    {7, false, {5852}},
    {8, false, {60118}},
    {9, false, {27230}},
    {10, false, {47638}},
    {11, false, {49162}},
    {12, false, {35640}},
    {13, false, {59839}},
    {14, true, {53711, 51918, 23342, 21985, 21650, 15593, 10104, 16882}},
    {15, true, {47865, 54605, 42751, 40137, 17897, 19837, 7320, 2442}},
    {16, true, {37235, 10794}},
    {17, true, {43225}},
    {18, true, {21380}},
};

void KernelSetTrace(const char *site, UINT32 a = 0, UINT32 b = 0)
{
    EtwWriteFlowEvent(site, a, b, 0);
}

// The process-wide override maps, one per (video or still, mode 0 or 1). Guarded by one lock; emptied when the
// last kernel set goes, so a set made afterwards reads the files again.
struct Overrides
{
    std::mutex lock;
    std::map<uint32_t, uint32_t> maps[2][2]; // [still][mode]
    int32_t liveSets = 0;
};
Overrides &GetOverrides()
{
    static Overrides overrides;
    return overrides;
}

// "uuid,video,still" in decimal; false for anything else.
bool ParseOverrideLine(const std::string &line, uint32_t values[3])
{
    const char *p = line.c_str();
    for (int i = 0; i < 3; ++i)
    {
        while (*p == ' ' || *p == '\t')
            ++p;
        if (*p < '0' || *p > '9')
            return false;
        char *end = nullptr;
        const unsigned long value = std::strtoul(p, &end, 10);
        if (value > UINT32_MAX)
            return false;
        values[i] = static_cast<uint32_t>(value);
        p = end;
        while (*p == ' ' || *p == '\t' || *p == '\r')
            ++p;
        if (i < 2)
        {
            if (*p != ',')
                return false;
            ++p;
        }
    }
    return *p == '\0';
}

// Adds the file's lines to the video and still maps of one mode; the first line for a uuid wins. The caller holds
// the lock.
void LoadOverrideFile(const std::string &path, std::map<uint32_t, uint32_t> &video, std::map<uint32_t, uint32_t> &still)
{
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    std::string text;
    char buffer[4096];
    DWORD read = 0;
    // Override files are a few lines; anything past 1 MiB is not one.
    while (text.size() < (1u << 20) && ReadFile(file, buffer, sizeof(buffer), &read, nullptr) && read > 0)
        text.append(buffer, read);
    CloseHandle(file);

    CKernelSet::ReadOverrideText(text, video, still);
}
} // namespace

uint32_t CKernelSet::ReadOverrideText(const std::string &text, std::map<uint32_t, uint32_t> &video,
                                      std::map<uint32_t, uint32_t> &still)
{
    uint32_t skipped = 0;
    size_t start = 0;
    uint32_t lineNumber = 0;
    while (start < text.size())
    {
        size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::string line = text.substr(start, end - start);
        start = end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty() || line[0] == '#')
            continue;
        uint32_t values[3];
        if (line.size() > kKernelSetOverrideLineMax || !ParseOverrideLine(line, values))
        {
            KernelSetTrace("CKernelSet override line skipped", lineNumber, static_cast<UINT32>(line.size()));
            ++skipped;
            continue;
        }
        video.emplace(values[0], values[1]);
        still.emplace(values[0], values[2]);
    }
    return skipped;
}

CKernelSet::CKernelSet()
{
    for (ka_isp_vyr_resolution_info &record : m_records)
        record = {1920, 1080, {0, 0, 0, 0}, 1920, 1080, {0, 0, 0, 0}};
    Overrides &overrides = GetOverrides();
    std::lock_guard<std::mutex> guard(overrides.lock);
    ++overrides.liveSets;
}

CKernelSet::~CKernelSet()
{
    delete[] m_kernels;
    Overrides &overrides = GetOverrides();
    std::lock_guard<std::mutex> guard(overrides.lock);
    if (--overrides.liveSets == 0)
        for (auto &byMode : overrides.maps)
            for (auto &map : byMode)
                map.clear();
}

bool CKernelSet::BuildFrom(const uint32_t *uuids, int32_t count, const uint32_t *bypassed, int32_t bypassedCount)
{
    delete[] m_kernels;
    m_kernels = new (std::nothrow) ka_isp_vyr_run_kernels[count]();
    if (m_kernels == nullptr)
    {
        KernelSetTrace("CKernelSet::Initialize allocation failed", static_cast<UINT32>(count));
        m_count = 0;
        return false;
    }
    m_count = count;
    for (int32_t i = 0; i < count; ++i)
    {
        ka_isp_vyr_run_kernels &kernel = m_kernels[i];
        kernel.stream_id = kStreamId;
        kernel.kernel_uuid = uuids[i];
        kernel.enable = KA_ISP_VYR_KERNEL_ENABLED;
        for (int32_t b = 0; b < bypassedCount; ++b)
            if (bypassed[b] == uuids[i])
                kernel.enable = KA_ISP_VYR_KERNEL_BYPASS;
    }
    return true;
}

void CKernelSet::BindResolutionRecords()
{
    for (int32_t i = 0; i < m_count; ++i)
    {
        ka_isp_vyr_run_kernels &kernel = m_kernels[i];
        for (const Binding &binding : kBindings)
            for (uint32_t uuid : binding.uuids)
                if (uuid != 0 && uuid == kernel.kernel_uuid)
                    (binding.history ? kernel.resolution_history : kernel.resolution_info) = &m_records[binding.record];
        if (kernel.kernel_uuid == kUuidGdc55837)
        {
            kernel.metadata[0] = 0;
            kernel.metadata[1] = 0;
            kernel.metadata[2] = 2056;
            kernel.metadata[3] = 0;
        }
    }
}

void CKernelSet::Initialize(int32_t kind)
{
    if (kind != 0)
        return;
    if (BuildFrom(kBaseTable, 51, kBaseBypassed, 5))
        BindResolutionRecords();
}

bool CKernelSet::SetMode(uint8_t mode)
{
    const bool changed = mode != m_mode;
    m_mode = mode;
    return changed;
}

namespace
{
void CopyGeometryBlock(uint32_t *to, const uint32_t *from)
{
    if (from != nullptr)
        memcpy(to, from, CKernelSet::kGeometryWords * sizeof(uint32_t));
}
} // namespace

void CKernelSet::StoreStreamInfoA(const uint32_t block[kGeometryWords])
{
    CopyGeometryBlock(m_geometry.frame[0], block);
}

void CKernelSet::StoreStreamInfoB(const uint32_t block[kGeometryWords])
{
    CopyGeometryBlock(m_geometry.size[0], block);
}

void CKernelSet::StoreStreamInfoC(const uint32_t block[kGeometryWords])
{
    CopyGeometryBlock(m_geometry.size[1], block);
}

void CKernelSet::StoreStreamInfoD(const uint32_t block[kGeometryWords])
{
    CopyGeometryBlock(m_geometry.frame[1], block);
}

void CKernelSet::StoreStreamInfoE(const uint32_t block[kGeometryWords])
{
    CopyGeometryBlock(m_geometry.crop, block);
}

void CKernelSet::StoreStreamInfoF(const uint32_t block[kGeometryWords])
{
    CopyGeometryBlock(m_geometry.scaledCrop, block);
}

void CKernelSet::StoreSensorBlockA(const uint32_t block[kGeometryWords])
{
    CopyGeometryBlock(m_geometry.sensor[0], block);
}

void CKernelSet::StoreSensorBlockB(const uint32_t block[kGeometryWords])
{
    CopyGeometryBlock(m_geometry.sensor[1], block);
}

ka_isp_vyr_run_kernels *CKernelSet::FindKernel(uint32_t uuid)
{
    for (int32_t i = 0; i < m_count; ++i)
        if (m_kernels[i].kernel_uuid == uuid)
            return &m_kernels[i];
    return nullptr;
}

namespace
{
int32_t IndexOf(const ka_isp_vyr_run_kernels *kernels, int32_t count, bool gdc)
{
    for (int32_t i = 0; i < count; ++i)
    {
        if (!gdc && kernels[i].kernel_uuid == kUuidWb)
            return i;
        if (gdc)
            for (uint32_t uuid : kGdcUuids)
                if (kernels[i].kernel_uuid == uuid)
                    return i;
    }
    return count;
}
} // namespace

int32_t CKernelSet::GetIslKernelCount() const
{
    return IndexOf(m_kernels, m_count, false);
}

int32_t CKernelSet::GetIslPregdcKernelCount() const
{
    return IndexOf(m_kernels, m_count, true);
}

ka_isp_vyr_run_kernels *CKernelSet::GetPregdcKernels()
{
    const int32_t w = IndexOf(m_kernels, m_count, false);
    return w < m_count ? m_kernels + w : nullptr;
}

int32_t CKernelSet::GetPregdcKernelCount() const
{
    return IndexOf(m_kernels, m_count, true) - IndexOf(m_kernels, m_count, false);
}

ka_isp_vyr_run_kernels *CKernelSet::GetPostGdcKernels()
{
    return m_kernels == nullptr ? nullptr : m_kernels + IndexOf(m_kernels, m_count, true);
}

int32_t CKernelSet::GetPostGdcKernelCount() const
{
    return m_count - IndexOf(m_kernels, m_count, true);
}

bool CKernelSet::SetRecord(int32_t index, const ka_isp_vyr_resolution_info &info, Rule rule, uint32_t guardedUuid)
{
    if (m_kernels == nullptr)
    {
        KernelSetTrace("CKernelSet resolution setter on an empty set", static_cast<UINT32>(index));
        return false;
    }
    ka_isp_vyr_run_kernels *guarded = nullptr;
    if (guardedUuid != 0)
    {
        guarded = FindKernel(guardedUuid);
        if (guarded == nullptr)
            return false;
        if (info.input_width < 1 || info.input_height < 1 || info.output_width < 1 || info.output_height < 1)
        {
            guarded->enable = KA_ISP_VYR_KERNEL_BYPASS;
            return false;
        }
    }
    ka_isp_vyr_resolution_info record = info;
    if (rule == RULE_CENTRED)
    {
        if (info.input_width >= info.output_width && info.input_height >= info.output_height)
        {
            record.input_crop.left = record.input_crop.right = (info.input_width - info.output_width) / 2;
            record.input_crop.top = record.input_crop.bottom = (info.input_height - info.output_height) / 2;
        }
        else
            KernelSetTrace("CKernelSet centred crop on a smaller input", static_cast<UINT32>(index));
    }
    m_records[index] = record;
    if (guarded != nullptr)
        guarded->enable = KA_ISP_VYR_KERNEL_ENABLED;
    return true;
}

bool CKernelSet::SetResolution0(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(0, info, RULE_COPY);
}
bool CKernelSet::SetResolution1(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(1, info, RULE_COPY);
}
bool CKernelSet::SetResolution2(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(2, info, RULE_COPY);
}
bool CKernelSet::SetResolution3(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(3, info, RULE_COPY);
}
bool CKernelSet::SetResolution4(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(4, info, RULE_COPY);
}
bool CKernelSet::SetResolution5(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(5, info, RULE_CENTRED);
}
bool CKernelSet::SetResolution6(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(6, info, RULE_CENTRED);
}
bool CKernelSet::SetResolution7(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(7, info, RULE_COPY, 5852);
}
bool CKernelSet::SetResolution8(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(8, info, RULE_COPY, 60118);
}
bool CKernelSet::SetResolution9(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(9, info, RULE_CENTRED, 27230);
}
bool CKernelSet::SetResolution10(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(10, info, RULE_CENTRED, 47638);
}
bool CKernelSet::SetResolution11(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(11, info, RULE_CENTRED, 49162);
}
bool CKernelSet::SetResolution13(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(13, info, RULE_COPY, 59839);
}
bool CKernelSet::SetResolution14(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(14, info, RULE_COPY);
}
bool CKernelSet::SetResolution15(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(15, info, RULE_COPY);
}
bool CKernelSet::SetResolution16(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(16, info, RULE_COPY);
}
bool CKernelSet::SetResolution17(const ka_isp_vyr_resolution_info &info)
{
    return SetRecord(17, info, RULE_COPY);
}

bool CKernelSet::SetOutputSizeMetadata51918(const ka_isp_vyr_resolution_info &info)
{
    ka_isp_vyr_run_kernels *kernel = FindKernel(51918);
    if (kernel == nullptr)
        return false;
    kernel->metadata[0] = info.output_width;
    kernel->metadata[1] = info.output_height;
    return true;
}

bool CKernelSet::SetOutputSizeMetadata21380(const ka_isp_vyr_resolution_info &info)
{
    ka_isp_vyr_run_kernels *kernel = FindKernel(21380);
    if (kernel == nullptr)
        return false;
    kernel->metadata[0] = info.output_width;
    kernel->metadata[1] = info.output_height;
    return true;
}

bool CKernelSet::SetPipeMetadata(Pipe pipe, uint32_t value)
{
    static const struct
    {
        uint32_t wholeUuid;
        uint32_t byteUuid;
        uint32_t shift;
    } kPipes[] = {{5232, 59839, 0}, {18729, 60197, 8}, {19509, 53002, 16}};
    if (m_kernels == nullptr || pipe < PIPE_MP || pipe > PIPE_PPP)
        return false;
    const auto &p = kPipes[pipe];
    for (int32_t i = 0; i < m_count; ++i)
    {
        ka_isp_vyr_run_kernels &kernel = m_kernels[i];
        if (kernel.kernel_uuid == p.wholeUuid)
            kernel.metadata[1] = static_cast<int32_t>(value);
        else if (kernel.kernel_uuid == p.byteUuid)
        {
            uint32_t word = static_cast<uint32_t>(kernel.metadata[1]);
            word = (word & ~(0xFFu << p.shift)) | ((value & 0xFFu) << p.shift);
            kernel.metadata[1] = static_cast<int32_t>(word);
        }
    }
    return true;
}

void CKernelSet::LoadOverridesOnce(bool still)
{
    Overrides &overrides = GetOverrides();
    std::lock_guard<std::mutex> guard(overrides.lock);
    if (!overrides.maps[still ? 1 : 0][0].empty())
        return;
    char folder[MAX_PATH];
    const DWORD needed = ExpandEnvironmentStringsA("%ProgramData%\\Orvex\\Camera", folder, MAX_PATH);
    if (needed == 0 || needed > MAX_PATH)
    {
        KernelSetTrace("CKernelSet override folder", GetLastError());
        return;
    }
    // The kernels are the ISP's: only a folder that local users cannot write holds a file that switches them.
    if (!ka_cipr_folder_is_guarded(folder))
    {
        KernelSetTrace("CKernelSet override folder without the service's rights, overrides ignored", 0);
        return;
    }
    const std::string base(folder);
    LoadOverrideFile(base + "\\" + kKernelSetOverrideFile, overrides.maps[0][0], overrides.maps[1][0]);
    LoadOverrideFile(base + "\\" + kKernelSetOverrideFileIsl, overrides.maps[0][1], overrides.maps[1][1]);
}

void CKernelSet::ApplyOverrides(bool still, uint8_t mode)
{
    Overrides &overrides = GetOverrides();
    std::lock_guard<std::mutex> guard(overrides.lock);
    for (const auto &[uuid, value] : overrides.maps[still ? 1 : 0][mode != 0 ? 1 : 0])
    {
        ka_isp_vyr_run_kernels *kernel = FindKernel(uuid);
        if (kernel == nullptr || value > 1)
        {
            KernelSetTrace("CKernelSet override skipped", uuid, value);
            continue;
        }
        kernel->enable = static_cast<int32_t>(value);
    }
}

void CVideoPipeKernelSet::Initialize(int32_t kind)
{
    if (kind != 0)
        return;
    if (!BuildFrom(kBaseTable, 51, kBaseBypassed, 5))
        return;
    BindResolutionRecords();
    LoadOverridesOnce(false);
    for (int32_t i = 0; i < m_count; ++i)
        m_kernels[i].stream_id = kVideoStreamId;
    if (FindKernel(kUuidGdc55837) != nullptr)
        for (int32_t i = 0; i < m_count; ++i)
            if (m_kernels[i].kernel_uuid == kUuidEspa10)
                m_kernels[i].metadata[0] = 8;
}

bool CVideoPipeKernelSet::SetMode(uint8_t mode)
{
    const bool changed = CKernelSet::SetMode(mode);
    ApplyOverrides(false, mode);
    return changed;
}

void CStillPipeKernelSet::Initialize(int32_t kind)
{
    if (kind != 0)
        return;
    if (!BuildFrom(kStillTable, 53, kStillBypassed, 6))
        return;
    BindResolutionRecords();
    LoadOverridesOnce(true);
    for (int32_t i = 0; i < m_count; ++i)
    {
        const uint32_t uuid = m_kernels[i].kernel_uuid;
        if (uuid == 28476 || uuid == 54605 || uuid == 61356)
            m_kernels[i].metadata[0] = 1;
    }
    if (FindKernel(kUuidGdc55837) != nullptr)
        for (int32_t i = 0; i < m_count; ++i)
            if (m_kernels[i].kernel_uuid == kUuidEspa10)
                m_kernels[i].metadata[0] = 8;
}

bool CStillPipeKernelSet::SetMode(uint8_t mode)
{
    const bool changed = CKernelSet::SetMode(mode);
    ApplyOverrides(true, mode);
    return changed;
}
