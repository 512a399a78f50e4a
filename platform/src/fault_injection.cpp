// The fault registry: one armed state per kind, consulted by the stand-ins' sites.
#include <platform/fault_injection.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace
{
// Indexed by the value of the kind, so the order must follow the enumeration. A new kind needs its
// name here, because OrvexFaultKindFromName compares every entry and a missing one would be a null
// pointer.
constexpr const char *kNames[ORVEX_FAULT_KINDS] = {
    "alloc",      "ks-property",  "ks-method",      "frame-drop",   "frame-late",     "frame-repeat", "frame-reorder",
    "psys-error", "psys-late",    "psys-never",     "psys-removed", "device-removed", "d3d-removed",  "jpeg-fail",
    "hevc-fail",  "file-missing", "file-truncated", "h264-fail",    "file-changed"};

// The events from number "at" on, counted from 1, are hit: "count" of them, or all later ones when
// count is 0. "events" counts those that passed the detail filter, "fired" those that were hit.
struct Armed
{
    bool armed = false;
    ULONG at = 0;
    ULONG count = 0;
    std::string detail;
    ULONG events = 0;
    ULONG fired = 0;
};

struct Registry
{
    std::mutex lock;
    Armed kinds[ORVEX_FAULT_KINDS];
    UINT64 random = 0x9E3779B97F4A7C15ull;
};

// One bit per armed kind: the sites' fast path.
std::atomic<ULONG> g_armedMask{0};

Registry &R()
{
    // Never destroyed, so a site that runs while the process is shutting down still finds a usable
    // lock and state.
    static Registry *registry = new Registry();
    return *registry;
}

bool Valid(ORVEX_FAULT_KIND kind)
{
    return static_cast<int>(kind) >= 0 && kind < ORVEX_FAULT_KINDS;
}

// Digits only, no sign, no overflow past ULONG.
bool ParseCount(const std::string &text, ULONG *value)
{
    // Nine digits reach at most 999999999, which fits a 32-bit ULONG, so the sum below cannot
    // overflow. Ten digits are refused even where the value would fit.
    if (text.empty() || text.size() > 9)
        return false;
    ULONG v = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9')
            return false;
        v = v * 10 + static_cast<ULONG>(c - '0');
    }
    *value = v;
    return true;
}

// An armed detail limits the counted events to those naming it; "!a,b" to those naming none of a and b.
bool DetailCounts(const std::string &armed, const char *detail)
{
    if (armed.empty())
        return true;
    if (armed[0] != '!')
        return detail != nullptr && std::strstr(detail, armed.c_str()) != nullptr;
    // For "!cam,front" the names are taken from positions 1 and 5, and either one found in the
    // detail rules the event out. Empty names are skipped, as every text would contain them. An
    // event without detail always counts here.
    for (size_t from = 1; from <= armed.size();)
    {
        size_t comma = armed.find(',', from);
        if (comma == std::string::npos)
            comma = armed.size();
        const std::string name = armed.substr(from, comma - from);
        if (!name.empty() && detail != nullptr && std::strstr(detail, name.c_str()) != nullptr)
            return false;
        from = comma + 1;
    }
    return true;
}
} // namespace

extern "C" HRESULT OrvexFaultArm(ORVEX_FAULT_KIND kind, ULONG at, ULONG count, const char *detail)
{
    if (!Valid(kind) || at == 0)
        return E_INVALIDARG;
    Registry &r = R();
    std::lock_guard<std::mutex> guard(r.lock);
    Armed &a = r.kinds[kind];
    // Arming again replaces the earlier fault of this kind and sets its event and hit counts back
    // to 0.
    a = Armed{};
    a.armed = true;
    a.at = at;
    a.count = count;
    a.detail = detail != nullptr ? detail : "";
    // Set after the state is filled and while the lock is held, so a site that sees the bit and
    // then takes the lock finds the complete entry. The shift needs kind values below 32.
    g_armedMask.fetch_or(1u << kind, std::memory_order_release);
    return S_OK;
}

extern "C" HRESULT OrvexFaultArmText(const char *text)
{
    if (text == nullptr)
        return E_INVALIDARG;
    std::string s = text, detail;
    // The form is name@n, then optionally xcount and :detail. "frame-drop@3x2:cam" hits events 3
    // and 4 whose detail contains "cam". The detail is cut off first, so it may itself hold '@',
    // 'x' or more colons.
    if (const size_t colon = s.find(':'); colon != std::string::npos)
    {
        detail = s.substr(colon + 1);
        s.resize(colon);
    }
    const size_t at = s.find('@');
    if (at == std::string::npos)
        return E_INVALIDARG;
    ORVEX_FAULT_KIND kind;
    if (!OrvexFaultKindFromName(s.substr(0, at).c_str(), &kind))
        return E_INVALIDARG;
    // A removed device stays removed until the fault clears; every other fault hits one event unless told more.
    const bool removal =
        kind == ORVEX_FAULT_PSYS_REMOVED || kind == ORVEX_FAULT_DEVICE_REMOVED || kind == ORVEX_FAULT_D3D_REMOVED;
    std::string when = s.substr(at + 1), times = removal ? "0" : "1";
    if (const size_t x = when.find('x'); x != std::string::npos)
    {
        times = when.substr(x + 1);
        when.resize(x);
    }
    ULONG n = 0, count = 0;
    if (!ParseCount(when, &n) || !ParseCount(times, &count) || n == 0)
        return E_INVALIDARG;
    return OrvexFaultArm(kind, n, count, detail.c_str());
}

extern "C" void OrvexFaultClear(void)
{
    Registry &r = R();
    std::lock_guard<std::mutex> guard(r.lock);
    for (Armed &a : r.kinds)
        a = Armed{};
    g_armedMask.store(0, std::memory_order_release);
}

extern "C" void OrvexFaultSeed(UINT64 seed)
{
    Registry &r = R();
    std::lock_guard<std::mutex> guard(r.lock);
    // Seed 0 gives back the starting state of a fresh registry. Arming and clearing faults leave
    // the sequence alone.
    r.random = seed ^ 0x9E3779B97F4A7C15ull;
}

extern "C" UINT64 OrvexFaultRandom(void)
{
    Registry &r = R();
    std::lock_guard<std::mutex> guard(r.lock);
    // splitmix64: a full period over 64 bits, the same sequence for the same seed on every host.
    UINT64 z = (r.random += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

namespace
{
BOOL Hit(ORVEX_FAULT_KIND kind, const char *detail, bool named)
{
    // With no fault of this kind armed, the call ends here without taking the lock. The relaxed
    // read is only a hint, and the armed flag is checked again under the lock.
    if (!Valid(kind) || (g_armedMask.load(std::memory_order_relaxed) & (1u << kind)) == 0)
        return FALSE;
    Registry &r = R();
    ULONG event = 0;
    {
        std::lock_guard<std::mutex> guard(r.lock);
        Armed &a = r.kinds[kind];
        if (!a.armed)
            return FALSE;
        // A named site answers only to a fault that spells out a detail. One armed for everything,
        // or by exclusion, passes it by without counting an event.
        if (named && (a.detail.empty() || a.detail[0] == '!'))
            return FALSE;
        if (!DetailCounts(a.detail, detail))
            return FALSE;
        // Counted only after the filters, so "at" refers to matching events alone. With at 3 and
        // count 2, events 3 and 4 are hit, while for event 5 the difference 2 is no longer below
        // the count.
        event = ++a.events;
        // Unsigned arithmetic: an event before `at` wraps far past any count.
        const bool fails = event >= a.at && (a.count == 0 || event - a.at < a.count);
        if (!fails)
            return FALSE;
        ++a.fired;
    }
    fprintf(stderr, "fault: %s injected at event %lu%s%s%s\n", kNames[kind], static_cast<unsigned long>(event),
            detail != nullptr && *detail != 0 ? " (" : "", detail != nullptr ? detail : "",
            detail != nullptr && *detail != 0 ? ")" : "");
    return TRUE;
}
} // namespace

extern "C" BOOL OrvexFaultHit(ORVEX_FAULT_KIND kind, const char *detail)
{
    return Hit(kind, detail, false);
}

extern "C" BOOL OrvexFaultHitNamed(ORVEX_FAULT_KIND kind, const char *detail)
{
    return Hit(kind, detail, true);
}

extern "C" BOOL OrvexFaultHitKs(ORVEX_FAULT_KIND kind, REFGUID set, ULONG id)
{
    // Spares the formatting below when nothing of this kind is armed.
    if (!Valid(kind) || (g_armedMask.load(std::memory_order_relaxed) & (1u << kind)) == 0)
        return FALSE;
    char detail[64];
    // The GUID takes 38 characters with its braces, so even a 20-digit id fits into the 64. Its
    // letters are upper case and the match is a case-sensitive substring search: a detail of "/1"
    // also matches id 12.
    snprintf(detail, sizeof(detail), "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}/%lu",
             static_cast<unsigned>(set.Data1), set.Data2, set.Data3, set.Data4[0], set.Data4[1], set.Data4[2],
             set.Data4[3], set.Data4[4], set.Data4[5], set.Data4[6], set.Data4[7], static_cast<unsigned long>(id));
    return OrvexFaultHit(kind, detail);
}

extern "C" BOOL OrvexFaultActive(ORVEX_FAULT_KIND kind)
{
    if (!Valid(kind) || (g_armedMask.load(std::memory_order_relaxed) & (1u << kind)) == 0)
        return FALSE;
    Registry &r = R();
    std::lock_guard<std::mutex> guard(r.lock);
    const Armed &a = r.kinds[kind];
    // True only for a fault without an end that has already been hit, such as a removed device.
    // Asking counts no event, so a site can poll this without moving the numbering.
    return a.armed && a.count == 0 && a.fired != 0 ? TRUE : FALSE;
}

namespace
{
ULONG Count(ORVEX_FAULT_KIND kind, ULONG Armed::*count)
{
    if (!Valid(kind))
        return 0;
    Registry &r = R();
    std::lock_guard<std::mutex> guard(r.lock);
    return r.kinds[kind].*count;
}
} // namespace

extern "C" ULONG OrvexFaultEvents(ORVEX_FAULT_KIND kind)
{
    return Count(kind, &Armed::events);
}

extern "C" ULONG OrvexFaultFired(ORVEX_FAULT_KIND kind)
{
    return Count(kind, &Armed::fired);
}

extern "C" const char *OrvexFaultName(ORVEX_FAULT_KIND kind)
{
    return Valid(kind) ? kNames[kind] : nullptr;
}

extern "C" BOOL OrvexFaultKindFromName(const char *name, ORVEX_FAULT_KIND *kind)
{
    if (name == nullptr || kind == nullptr)
        return FALSE;
    for (int i = 0; i < ORVEX_FAULT_KINDS; ++i)
        if (std::strcmp(name, kNames[i]) == 0)
        {
            *kind = static_cast<ORVEX_FAULT_KIND>(i);
            return TRUE;
        }
    return FALSE;
}

#include "fault_files.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace orvex::fault
{
int OpenForRead(const std::string &hostPath)
{
    const ULONG mask = g_armedMask.load(std::memory_order_relaxed);
    if ((mask & ((1u << ORVEX_FAULT_FILE_MISSING) | (1u << ORVEX_FAULT_FILE_TRUNCATED) |
                 (1u << ORVEX_FAULT_FILE_CHANGED))) == 0)
        return -2;
    if (OrvexFaultHit(ORVEX_FAULT_FILE_MISSING, hostPath.c_str()))
    {
        errno = ENOENT;
        return -1;
    }
    // The order decides which counters move. An open hit as missing is not counted as a truncated
    // or changed event, and one hit as truncated is not counted as a changed one.
    const bool truncated = OrvexFaultHit(ORVEX_FAULT_FILE_TRUNCATED, hostPath.c_str());
    if (!truncated && !OrvexFaultHit(ORVEX_FAULT_FILE_CHANGED, hostPath.c_str()))
        return -2;
    const int source = ::open(hostPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (source < 0)
        return -1;
    std::vector<char> bytes;
    char chunk[65536];
    for (ssize_t n; (n = ::read(source, chunk, sizeof(chunk))) != 0;)
    {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            ::close(source);
            return -1;
        }
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    ::close(source);
    // An anonymous file in its place: the first half alone (readers see a shorter file, size and end of file
    // alike), or the whole with the bytes from the middle on inverted.
    const int copy = ::memfd_create(truncated ? "orvex-truncated" : "orvex-changed", MFD_CLOEXEC);
    if (copy < 0)
        return -1;
    // For 5 bytes half is 2: a truncated copy keeps bytes 0 and 1, a changed one inverts from byte
    // 2 on, at most ORVEX_FAULT_CHANGED_BYTES of them. An empty file gives an empty copy either
    // way.
    const size_t half = bytes.size() / 2;
    const size_t length = truncated ? half : bytes.size();
    for (size_t i = half; !truncated && i < bytes.size() && i < half + ORVEX_FAULT_CHANGED_BYTES; ++i)
        bytes[i] = static_cast<char>(~bytes[i]);
    for (size_t done = 0; done < length;)
    {
        const ssize_t n = ::write(copy, bytes.data() + done, length - done);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
        {
            ::close(copy);
            return -1;
        }
        done += static_cast<size_t>(n);
    }
    ::lseek(copy, 0, SEEK_SET);
    // The writes left the offset at the end, hence the seek back to 0; without it a reader would
    // meet the end of file at once. The caller owns the descriptor.
    return copy;
}
} // namespace orvex::fault
