/*
 * Keeps the last raw frame handed over and, when asked to describe it, writes its samples to disk
 * before answering. Keep replaces the frame; Property builds the file name from the kept values,
 * makes the folders, writes the file and fills the answer last, so a failed write gives no
 * description. Both hold the same mutex, so Keep waits while a file is being written and the
 * answer matches the file's frame.
 */
#include "sim/camera/sim_raw_capture.h"

#include <platform/files.h>
#include <platform/security.h>
#include <platform/sysinfo.h>

#include <cstdio>
#include <cstring>

namespace
{
// {8D696B3E-BD2A-4604-AA4E-207127AA551A}: the driver's stream set.
const GUID kStreamSet = {0x8d696b3e, 0xbd2a, 0x4604, {0xaa, 0x4e, 0x20, 0x71, 0x27, 0xaa, 0x55, 0x1a}};
// The sensor name of the driver's module record.
constexpr const char *kSensorName = "SIMS4K";

void Put32(BYTE *at, UINT32 value)
{
    std::memcpy(at, &value, sizeof(value));
}

// Writes the samples as a new file (an older capture of the same name is replaced); false on any failure, with no
// partial file left.
bool WriteSamples(const char *path, const UINT16 *pixels, size_t count)
{
    HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    const BYTE *bytes = reinterpret_cast<const BYTE *>(pixels);
    size_t left = count * sizeof(UINT16);
    bool ok = true;
    while (ok && left != 0)
    {
        // WriteFile takes a 32-bit length, so large frames go out in 4 MiB pieces: 4096x3072
        // samples are 25,165,824 bytes, six pieces.
        const DWORD chunk = static_cast<DWORD>(left < (1u << 22) ? left : (1u << 22));
        DWORD written = 0;
        ok = WriteFile(file, bytes, chunk, &written, nullptr) && written == chunk;
        bytes += chunk;
        left -= chunk;
    }
    // The file was opened without sharing, so it has to be closed before DeleteFileA can remove
    // it.
    CloseHandle(file);
    if (!ok)
        DeleteFileA(path);
    return ok;
}
} // namespace

// Takes a reference to the samples, not a copy. pixels must hold width x height samples, since
// Property reads that many; a null pointer makes Property answer ERROR_NOT_READY.
void SimRawCapture::Keep(UINT32 frame, UINT64 timestamp, UINT32 width, UINT32 height,
                         std::shared_ptr<const UINT16> pixels)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frame = frame;
    m_timestamp = timestamp;
    m_width = width;
    m_height = height;
    m_pixels = std::move(pixels);
}

bool SimRawCapture::Property(PKSPROPERTY property, ULONG length, LPVOID data, ULONG dataLength, ULONG *returned,
                             HRESULT *hr)
{
    if (property == nullptr || length < sizeof(KSPROPERTY) || returned == nullptr || property->Set != kStreamSet ||
        property->Id != kPropertyId)
        return false;
    *returned = 0;
    if ((property->Flags & KSPROPERTY_TYPE_GET) == 0)
    {
        *hr = HRESULT_FROM_WIN32(ERROR_NOT_SUPPORTED);
        return true;
    }
    if (data == nullptr || dataLength < kAnswerSize)
    {
        *returned = kAnswerSize;
        *hr = HRESULT_FROM_WIN32(ERROR_MORE_DATA);
        return true;
    }
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_pixels == nullptr || m_width == 0 || m_height == 0)
    {
        // Nothing captured yet.
        *hr = HRESULT_FROM_WIN32(ERROR_NOT_READY);
        return true;
    }
    char folder[MAX_PATH] = {};
    const DWORD expanded = ExpandEnvironmentStringsA("%ProgramData%\\Orvex\\Camera", folder, sizeof(folder));
    char path[MAX_PATH] = {};
    const int n = expanded != 0 && expanded <= sizeof(folder)
                      ? std::snprintf(path, sizeof(path), "%s\\%s_%u_%ux%u_%u_%llu.raw", folder, kSensorName, m_frame,
                                      m_width, m_height, kBitsPerSample, static_cast<unsigned long long>(m_timestamp))
                      : -1;
    // snprintf returns the length it wanted, so n at or past the buffer size means a cut name,
    // which is refused; -1 stands for a folder that did not expand or fit.
    if (n <= 0 || n >= static_cast<int>(sizeof(path)))
    {
        *hr = E_FAIL;
        return true;
    }
    // Every level of the folder, any of which may already be there. The driver writes into the camera service's
    // folder: what it makes carries the service's rights, as the service's own folders do.
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ConvertStringSecurityDescriptorToSecurityDescriptorW(L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;LS)(A;OICI;FA;;;BA)",
                                                         SDDL_REVISION_1, &descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes{sizeof(attributes), descriptor, FALSE};
    // Cuts the path at each backslash in turn. For C:\ProgramData\Orvex\Camera, offset 2 is
    // skipped as the bare drive, offsets 14 and 20 give the two parents, and the call after the
    // loop makes the last folder. Results are ignored because an existing folder also fails; a
    // missing one shows up when the file is created.
    for (char *at = std::strchr(folder, '\\'); at != nullptr; at = std::strchr(at + 1, '\\'))
    {
        *at = '\0';
        if (at - folder > 2)
            CreateDirectoryA(folder, descriptor != nullptr ? &attributes : nullptr);
        *at = '\\';
    }
    CreateDirectoryA(folder, descriptor != nullptr ? &attributes : nullptr);
    LocalFree(descriptor);
    if (!WriteSamples(path, m_pixels.get(), static_cast<size_t>(m_width) * m_height))
    {
        *hr = HRESULT_FROM_WIN32(ERROR_WRITE_FAULT);
        return true;
    }
    BYTE *answer = static_cast<BYTE *>(data);
    // Clearing first leaves bytes 0 to 3 and 20 to 23 zero, which no field below fills.
    std::memset(answer, 0, kAnswerSize);
    Put32(answer + 4, m_frame);
    Put32(answer + 8, m_width);
    Put32(answer + 12, m_height);
    Put32(answer + 16, kBitsPerSample);
    std::memcpy(answer + 24, &m_timestamp, sizeof(m_timestamp));
    *returned = kAnswerSize;
    *hr = S_OK;
    return true;
}
