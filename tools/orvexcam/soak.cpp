// `orvexcam soak frames=N seed=S`: one transform driven by a random sequence the seed fixes (stream starts and stops,
// type changes between roles and frame rates, photos, control changes, preview with record), frame after frame. At
// the first stop after every 10,000 frames (report=N: every N) and at the end it prints the process's RSS, the heap
// in use, open handles, live samples and buffers. At every stop the samples, buffers and driver buffers must be back
// where the stream started (and the driver keep none of its frames), and after the warm-up RSS must grow by less
// than 1 MB. memory=1 adds where the memory lies: by kind of mapping, and the allocator's arenas and mapped blocks. The
// warm-up is the first report by which every kind of session has run (each role at each frame rate, the roles with a
// still pin with a photo taken), so that the largest of them has had its memory once; the soak prints that point and
// its RSS, and every report after it the growth from there.
#include "soak_arenas.h"
#include "streamhost.h"

#include <platform/fault_injection.h>

#include <chrono>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <malloc.h>
#include <map>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/common_interface_defs.h>
// The runtime's count of the bytes its allocator has handed out (the compiler ships no header for it).
extern "C" size_t __sanitizer_get_current_allocated_bytes(void);
#endif

using namespace orvexhost;

namespace
{
long RssKb()
{
    FILE *f = fopen("/proc/self/statm", "r");
    long pages = 0, resident = 0;
    if (f != nullptr)
    {
        if (fscanf(f, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// The bytes the allocator has handed out and not had back: what RSS holds apart from the allocator's own free
// pages, so that a real leak shows here while RSS may still level off.
long HeapInUseKb()
{
#if defined(__SANITIZE_ADDRESS__)
    // The address-checking build has its own allocator, which the C library's figures do not see.
    return static_cast<long>(__sanitizer_get_current_allocated_bytes() / 1024);
#else
    const struct mallinfo2 info = mallinfo2();
    return static_cast<long>((info.uordblks + info.hblkhd) / 1024);
#endif
}

// The process's resident memory by the kind of mapping it lies in, from /proc/self/smaps: the allocator's main heap,
// the heaps of its thread arenas (mapped 64 MB aligned), thread stacks, the other anonymous mappings (blocks the
// allocator maps one by one, the sanitizer's and the libraries' own), and files. Two reports tell which kind grew.
struct MemoryKinds
{
    long heap = 0, arenas = 0, stacks = 0, other = 0, file = 0;
    int arenaCount = 0, stackCount = 0, otherCount = 0;
    // The other anonymous mappings one by one (start address, size and resident kB), so that two reports tell which
    // of them grew.
    struct Mapping
    {
        unsigned long start = 0;
        long sizeKb = 0, rssKb = 0;
    };
    std::vector<Mapping> others;
};

MemoryKinds ReadMemoryKinds()
{
    MemoryKinds m;
    FILE *f = fopen("/proc/self/smaps", "r");
    if (f == nullptr)
        return m;
    struct rlimit stack = {};
    getrlimit(RLIMIT_STACK, &stack);
    char line[512];
    unsigned long start = 0, end = 0;
    char perms[8] = {}, name[256] = {};
    while (fgets(line, sizeof(line), f) != nullptr)
    {
        unsigned long a = 0, b = 0;
        char p[8] = {};
        long rss = 0;
        int consumed = 0;
        if (sscanf(line, "%lx-%lx %7s %*s %*s %*s%n", &a, &b, p, &consumed) == 3 && line[consumed] != ':')
        {
            start = a, end = b;
            std::memcpy(perms, p, sizeof(perms));
            name[0] = 0;
            sscanf(line + consumed, " %255s", name);
            continue;
        }
        if (sscanf(line, "Rss: %ld kB", &rss) != 1 || rss == 0)
            continue;
        const unsigned long size = end - start;
        if (std::strcmp(name, "[heap]") == 0)
            m.heap += rss;
        else if (name[0] == '/')
            m.file += rss;
        // A thread's stack is mapped at the stack limit's size, its guard page cut off.
        else if (std::strcmp(name, "[stack]") == 0 || (perms[0] == 'r' && stack.rlim_cur != RLIM_INFINITY &&
                                                       size <= stack.rlim_cur && size + (64ul << 10) > stack.rlim_cur))
            m.stacks += rss, ++m.stackCount;
        else if (name[0] == 0 && start % (64ul << 20) == 0)
            m.arenas += rss, ++m.arenaCount;
        else
        {
            m.other += rss, ++m.otherCount;
            m.others.push_back({start, static_cast<long>(size >> 10), rss});
        }
    }
    fclose(f);
    return m;
}

// The allocator's own view, from malloc_info: each arena's memory taken from the system and what of it is free (so
// its blocks in use), and the blocks it mapped one by one; with the threads alive, whose count sets how many arenas the
// allocator makes. Two reports tell which arena grew, or whether a mapped block came.
struct ArenaFigures
{
    struct Arena
    {
        long system = 0, free = 0; // kB
    };
    std::vector<Arena> arenas;
    long mappedKb = 0, mappedCount = 0;
    int threads = 0;
    std::map<std::string, int> threadsByName; // threads that never named themselves carry the program's name
};

// The value of the attribute `name` in the element that starts at `from`, or -1.
long XmlAttribute(const std::string &text, size_t from, const char *name)
{
    const size_t end = text.find('>', from);
    const size_t at = text.find(std::string(" ") + name + "=\"", from);
    if (at == std::string::npos || at > end)
        return -1;
    return std::strtol(text.c_str() + at + std::strlen(name) + 3, nullptr, 10);
}

ArenaFigures ReadArenaFigures()
{
    ArenaFigures figures;
    char *buffer = nullptr;
    size_t size = 0;
    if (FILE *f = open_memstream(&buffer, &size))
    {
        malloc_info(0, f);
        fclose(f);
    }
    const std::string text = buffer != nullptr ? std::string(buffer, size) : std::string();
    free(buffer);
    // Each arena is a <heap> element; what follows the last of them is the totals for the whole allocator.
    size_t at = 0, totals = 0;
    while ((at = text.find("<heap nr=", at)) != std::string::npos)
    {
        const size_t end = text.find("</heap>", at);
        if (end == std::string::npos)
            break;
        ArenaFigures::Arena arena;
        for (size_t t = text.find("<total type=", at); t < end; t = text.find("<total type=", t + 1))
            if (text.compare(t, 18, "<total type=\"fast\"") == 0 || text.compare(t, 18, "<total type=\"rest\"") == 0)
                arena.free += std::max(0l, XmlAttribute(text, t, "size")) / 1024;
        const size_t system = text.find("<system type=\"current\"", at);
        if (system < end)
            arena.system = std::max(0l, XmlAttribute(text, system, "size")) / 1024;
        figures.arenas.push_back(arena);
        at = totals = end;
    }
    const size_t mmap = text.find("<total type=\"mmap\"", totals);
    if (mmap != std::string::npos)
    {
        figures.mappedCount = std::max(0l, XmlAttribute(text, mmap, "count"));
        figures.mappedKb = std::max(0l, XmlAttribute(text, mmap, "size")) / 1024;
    }
    if (FILE *f = fopen("/proc/self/status", "r"))
    {
        char line[256];
        while (fgets(line, sizeof(line), f) != nullptr)
            if (sscanf(line, "Threads: %d", &figures.threads) == 1)
                break;
        fclose(f);
    }
    if (DIR *dir = opendir("/proc/self/task"))
    {
        while (const dirent *entry = readdir(dir))
        {
            if (entry->d_name[0] == '.')
                continue;
            char name[64] = {};
            const std::string path = std::string("/proc/self/task/") + entry->d_name + "/comm";
            if (FILE *f = fopen(path.c_str(), "r"))
            {
                if (fgets(name, sizeof(name), f) != nullptr)
                    name[std::strcspn(name, "\n")] = '\0';
                fclose(f);
            }
            ++figures.threadsByName[name];
        }
        closedir(dir);
    }
    return figures;
}

// One line: the threads, the arenas with each one's blocks in use and memory held (kB), and the mapped blocks.
// The other anonymous mappings whose resident memory differs from the warm-up's by 16 kB or more, those made since and
// those gone: which block a growth of "other anonymous" lies in.
void PrintChangedMappings(unsigned long long frame, const MemoryKinds &now, const MemoryKinds &base)
{
    std::string line;
    int shown = 0;
    auto add = [&](unsigned long start, long sizeKb, long rssKb, long delta, const char *what) {
        if (++shown > 16)
            return;
        char item[96];
        snprintf(item, sizeof(item), " %lx/%ld:%ld(%s%+ld)", start, sizeKb, rssKb, what, delta);
        line += item;
    };
    std::map<unsigned long, const MemoryKinds::Mapping *> before;
    for (const MemoryKinds::Mapping &m : base.others)
        before[m.start] = &m;
    for (const MemoryKinds::Mapping &m : now.others)
    {
        auto it = before.find(m.start);
        if (it == before.end())
            add(m.start, m.sizeKb, m.rssKb, m.rssKb, "new ");
        else
        {
            const long delta = m.rssKb - it->second->rssKb;
            if (delta >= 16 || delta <= -16 || m.sizeKb != it->second->sizeKb)
                add(m.start, m.sizeKb, m.rssKb, delta, "");
            before.erase(it);
        }
    }
    for (const auto &[start, m] : before)
        add(start, m->sizeKb, 0, -m->rssKb, "gone ");
    printf("soak other mappings at frame %llu changed since the warm-up (start/size kB:rss kB): %d%s%s\n", frame, shown,
           line.empty() ? " none" : line.c_str(), shown > 16 ? " ..." : "");
}

void PrintArenaFigures(unsigned long long frame, const ArenaFigures &now, const ArenaFigures &base)
{
    long used = 0, held = 0;
    std::string each;
    for (size_t i = 0; i < now.arenas.size(); ++i)
    {
        const ArenaFigures::Arena &a = now.arenas[i];
        used += a.system - a.free, held += a.system;
        char text[64];
        snprintf(text, sizeof(text), " %zu:%ld/%ld", i, a.system - a.free, a.system);
        each += text;
        // An arena's change since the base, where it changed by a page or more; one made since counts from nothing.
        const long at = ArenaPlaceBefore(i, now.arenas.size(), base.arenas.size());
        const long was = at >= 0 ? base.arenas[at].system - base.arenas[at].free : 0;
        if (std::abs(a.system - a.free - was) >= 4)
        {
            snprintf(text, sizeof(text), "(%+ld)", a.system - a.free - was);
            each += text;
        }
    }
    std::string names;
    for (const auto &[name, count] : now.threadsByName)
    {
        const auto was = base.threadsByName.find(name);
        const int change = count - (was != base.threadsByName.end() ? was->second : 0);
        char text[96];
        snprintf(text, sizeof(text), change != 0 ? " %s %d(%+d)" : " %s %d", name.c_str(), count, change);
        names += text;
    }
    for (const auto &[name, count] : base.threadsByName)
        if (now.threadsByName.count(name) == 0)
            names += " " + name + " 0(-" + std::to_string(count) + ")";
    printf("soak threads at frame %llu by name:%s\n", frame, names.c_str());
    printf("soak arenas at frame %llu: threads %d (%+d), arenas %zu (%+ld), in use %ld kB of %ld kB held, mapped "
           "blocks %ld kB in %ld (%+ld kB, %+ld); per arena in use/held kB:%s\n",
           frame, now.threads, now.threads - base.threads, now.arenas.size(),
           static_cast<long>(now.arenas.size()) - static_cast<long>(base.arenas.size()), used, held, now.mappedKb,
           now.mappedCount, now.mappedKb - base.mappedKb, now.mappedCount - base.mappedCount, each.c_str());
}

int OpenHandles()
{
    int count = 0;
    if (DIR *dir = opendir("/proc/self/fd"))
    {
        while (readdir(dir) != nullptr)
            ++count;
        closedir(dir);
    }
    return count - 2;
}

// Frames fed after a photo's trigger, past the session's end, for the driver to hand out its still at the most (ten
// seconds at 30 frames a second), and how long the photos may take to come out of the transform after that.
constexpr unsigned long long kStillOwedFramesMost = 300;
constexpr int kPhotoWaitMs = 20000;

// Keeps the first failure of a session, what it names; returns false.
__attribute__((format(printf, 2, 3))) bool Fail(std::string &why, const char *format, ...)
{
    if (why.empty())
    {
        char text[256];
        va_list args;
        va_start(args, format);
        vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        why = text;
    }
    return false;
}

void SoakUsage()
{
    fprintf(stderr, "usage: orvexcam soak [FORM]...\n");
}

} // namespace

int RunSoakCommand(int argc, char **argv)
{
    setvbuf(stdout, nullptr, _IOLBF, 0);
    unsigned long long frames = 2000, seed = 1, withPhotos = 1, mixedRates = 1, profile = 0, period = 10000, memory = 0;
    // fault=KIND@N: one fault of the stand-ins armed for the whole run, as `stream fault=` arms it.
    std::string fault;
    for (int i = 0; i < argc; ++i)
    {
        std::string arg = argv[i], value;
        if (arg.rfind("--", 0) == 0)
            arg = arg.substr(2);
        const size_t eq = arg.find('=');
        if (eq != std::string::npos)
            value = arg.substr(eq + 1), arg.resize(eq);
        else if (i + 1 < argc)
            value = argv[++i];
        char *end = nullptr;
        const unsigned long long v = std::strtoull(value.c_str(), &end, 10);
        if (arg == "rates" && (value == "30" || value == "mixed"))
        {
            mixedRates = value == "mixed";
            continue;
        }
        if (arg == "fault" && !value.empty())
        {
            fault = value;
            continue;
        }
        if ((arg != "frames" && arg != "seed" && arg != "photos" && arg != "profile" && arg != "report" &&
             arg != "memory") ||
            value.empty() || *end != 0 || ((arg == "frames" || arg == "report") && (v == 0 || v > 100000000ull)) ||
            ((arg == "photos" || arg == "profile" || arg == "memory") && v > 1))
        {
            SoakUsage();
            return 2;
        }
        (arg == "frames"   ? frames
         : arg == "seed"   ? seed
         : arg == "photos" ? withPhotos
         : arg == "report" ? period
         : arg == "memory" ? memory
                           : profile) = v;
    }
    OrvexFaultClear();
    OrvexFaultSeed(seed);
    if (!fault.empty() && FAILED(OrvexFaultArmText(fault.c_str())))
    {
        SoakUsage();
        return 2;
    }
    auto random = [](UINT64 n) { return OrvexFaultRandom() % n; };
    const Role roles[] = {{"preview", {0}}, {"preview+record", {0, 1}}, {"preview+still", {0, kStillStream}}};
    bool ok = true;
    unsigned long long fedTotal = 0, nextReport = period, sessions = 0, photos = 0, controls = 0, refused = 0,
                       unbalanced = 0;
    long warmRss = -1, warmHeap = 0, maxGrowth = 0;
    MemoryKinds warmKinds;
    ArenaFigures warmArenas;
    // The kinds of session the warm-up waits for: a bit per role and frame rate.
    const unsigned roleCount = withPhotos != 0 ? 3 : 2, rateCount = mixedRates != 0 ? 2 : 1;
    unsigned kindsWanted = 0, kindsRun = 0;
    {
        StreamHost host;
        ok = host.Open();
        LONG samples0 = 0, buffers0 = 0;
        // The warm-up point: from here on every report measures RSS against this one.
        auto warmUp = [&](const char *why) {
            warmRss = RssKb(), warmHeap = HeapInUseKb();
            warmKinds = memory != 0 ? ReadMemoryKinds() : MemoryKinds{};
            warmArenas = memory != 0 ? ReadArenaFigures() : ArenaFigures{};
            printf("soak warm-up at frame %llu (%s, %llu session%s): RSS %ld kB, heap in use %ld kB\n", fedTotal, why,
                   sessions, sessions == 1 ? "" : "s", warmRss, warmHeap);
        };
        auto report = [&](const char *when) {
            LONG samples = 0, buffers = 0;
            OrvexMFGetLiveObjects(&samples, &buffers);
            const long rss = RssKb(), heap = HeapInUseKb();
            const MemoryKinds kinds = memory != 0 ? ReadMemoryKinds() : MemoryKinds{};
            // A report before the warm-up shows where RSS stands; the growth counts from the warm-up on.
            const bool warm = warmRss >= 0;
            if (warm)
                maxGrowth = std::max(maxGrowth, rss - warmRss);
            char growth[96];
            if (warm)
                snprintf(growth, sizeof(growth), "%+ld kB since warm-up", rss - warmRss);
            else
                snprintf(growth, sizeof(growth), "before the warm-up, %d of %d session kinds run",
                         __builtin_popcount(kindsRun), __builtin_popcount(kindsWanted));
            printf("soak %s frame %llu: RSS %ld kB (%s), heap in use %ld kB (%+ld kB), handles %d, "
                   "live samples %ld, buffers %ld, driver buffers out %lu, driver frames kept %lu\n",
                   when, fedTotal, rss, growth, heap, warm ? heap - warmHeap : 0, OpenHandles(),
                   static_cast<long>(samples - samples0), static_cast<long>(buffers - buffers0),
                   static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_RAW_OUTSTANDING)),
                   static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_FRAME_BLOCKS_KEPT)));
            // memory=1: where RSS lies, and the allocator's free memory, which RSS holds beside the heap in use.
            if (memory != 0)
            {
                const MemoryKinds &base = warm ? warmKinds : kinds;
                const struct mallinfo2 info = mallinfo2();
                printf("soak memory at frame %llu: main heap %ld kB (%+ld), thread arenas %ld kB in %d (%+ld), "
                       "stacks %ld kB in %d (%+ld), other anonymous %ld kB in %d (%+ld), files %ld kB (%+ld); "
                       "allocator free %zu kB, of it at the tops %zu kB, mapped blocks %zu kB in %zu\n",
                       fedTotal, kinds.heap, kinds.heap - base.heap, kinds.arenas, kinds.arenaCount,
                       kinds.arenas - base.arenas, kinds.stacks, kinds.stackCount, kinds.stacks - base.stacks,
                       kinds.other, kinds.otherCount, kinds.other - base.other, kinds.file, kinds.file - base.file,
                       info.fordblks / 1024, info.keepcost / 1024, info.hblkhd / 1024, info.hblks);
                const ArenaFigures arenas = ReadArenaFigures();
                PrintArenaFigures(fedTotal, arenas, warm ? warmArenas : arenas);
                PrintChangedMappings(fedTotal, kinds, base);
            }
            // profile=1 on the address-checking build: the live heap by allocation stack, its 20 largest, so that
            // two reports show what grew between them.
            if (profile != 0)
            {
#if defined(__SANITIZE_ADDRESS__)
                fflush(stdout);
                __sanitizer_print_memory_profile(100, 20);
#else
                printf("soak: profile=1 needs the address-checking build\n");
#endif
            }
        };
        OrvexMFGetLiveObjects(&samples0, &buffers0);
        {
            // The 60 fps kinds count only where the camera offers a 60 fps preview.
            ComPtr<IMFMediaType> probe;
            const bool sixty = rateCount == 2 && ok && host.FindType(0, 1280, 720, 60, probe.GetAddressOf());
            for (unsigned r = 0; r < roleCount; ++r)
                kindsWanted |= (sixty ? 3u : 1u) << (2 * r);
        }
        while (ok && fedTotal < frames)
        {
            const unsigned roleIndex = static_cast<unsigned>(random(roleCount));
            const Role &role = roles[roleIndex];
            std::vector<ComPtr<IMFMediaType>> types;
            // A type change: the role and the preview's frame rate change from one session to the next.
            const UINT32 fps = random(2) == 0 || mixedRates == 0 ? 30 : 60;
            ComPtr<IMFMediaType> preview;
            const bool fast = fps == 60 && host.FindType(0, 1280, 720, 60, preview.GetAddressOf());
            // The first step of the session that failed and why; a run that ends "failed" says it.
            std::string why;
            host.ExpectOneIn(0, 1);
            HRESULT hr = fast ? host.SetOutputState(0, preview.Get(), DeviceStreamState_Run) : S_OK;
            ok = SUCCEEDED(hr) || Fail(why, "the 60 fps preview's start: 0x%08x", static_cast<unsigned>(hr));
            if (ok)
            {
                Role rest = role;
                if (fast)
                    rest.streams.erase(rest.streams.begin());
                ok = StartRole(host, rest, types) || Fail(why, "the start of its streams");
                hr = ok ? host.Message(MFT_MESSAGE_NOTIFY_BEGIN_STREAMING) : S_OK;
                ok = ok && (SUCCEEDED(hr) || Fail(why, "begin streaming: 0x%08x", static_cast<unsigned>(hr)));
                if (fast)
                    types.insert(types.begin(), preview);
            }
            const unsigned long long length = std::min<unsigned long long>(20 + random(180), frames - fedTotal);
            UINT32 photosTaken = 0, lastDelivered = 0, stalled = 0;
            // A photo's still is owed from its trigger until the driver hands it out: the frames till then carry
            // the still stream, however many frames the still road takes to come to it on a loaded machine. One
            // photo at a time, as an application takes them: a trigger while one is pending would be the same photo.
            ULONG stillsBefore = 0;
            bool stillOwed = false;
            unsigned long long owedSince = 0;
            const std::vector<DWORD> frameStreams = FrameStreams(role);
            unsigned long long i = 0;
            auto feed = [&]() {
                if (!host.Feed(stillOwed ? role.streams : frameStreams, true))
                    return Fail(why, "the driver gave no frame at frame %llu of the session", i);
                stillOwed = stillOwed && StillsHandedOut(host) == stillsBefore;
                // A transform that stops giving frames back ends the soak rather than pacing it at the host's timeout
                // (a preview thinned to every second frame still gives one back every other feed).
                const UINT32 delivered = host.Stats(0).delivered;
                stalled = delivered == lastDelivered ? stalled + 1 : 0;
                lastDelivered = delivered;
                return stalled <= 2 * kMaxInFlight ||
                       Fail(why, "the transform gives no frame back after %u", delivered);
            };
            bool thinned = false;
            for (; ok && i < length; ++i)
            {
                if (HasStill(role) && random(50) == 0 && !stillOwed &&
                    host.Stats(kStillStream).delivered == photosTaken)
                {
                    stillsBefore = StillsHandedOut(host);
                    hr = host.TriggerPhoto();
                    ok = SUCCEEDED(hr) ||
                         Fail(why, "photo %u's trigger: 0x%08x", photosTaken + 1, static_cast<unsigned>(hr));
                    stillOwed = ok;
                    owedSince = i;
                    ++photos;
                    ++photosTaken;
                }
                // A control change the 3A takes: the application's EV compensation, -2 to +2 EV in sixths.
                if (random(25) == 0)
                {
                    refused += FAILED(host.SetEvCompensation(static_cast<INT32>(random(25)) - 12)) ? 1 : 0;
                    ++controls;
                }
                const auto before = std::chrono::steady_clock::now();
                ok = ok && feed();
                // A 60 fps preview the transform thins shows as a feed that waited out the host's pace with half the
                // frames back: from then on only every second frame is waited for.
                if (const StreamStats p = host.Stats(0);
                    fast && !thinned && p.fed >= 6 && p.delivered * 2 <= p.fed + 1 &&
                    std::chrono::steady_clock::now() - before > std::chrono::seconds(1))
                {
                    thinned = true;
                    host.ExpectOneIn(0, 2);
                }
                if (!ok)
                    break;
                ++fedTotal;
            }
            // A still still owed at the session's end: frames go on until the driver hands it out (the photo's,
            // not counted among the soak's).
            for (unsigned long long extra = 0; ok && stillOwed && extra < kStillOwedFramesMost; ++extra, ++i)
                ok = feed();
            if (ok && stillOwed)
                ok = Fail(why, "photo %u: the driver handed out no still in the %llu frames after its trigger",
                          photosTaken, i - owedSince);
            host.Drain(3000);
            // A thinned preview may still owe the odd last frame.
            if (thinned)
                host.WaitDelivered(0, (host.Stats(0).fed + 1) / 2, 500);
            // The photos come out on the still pin's own queues, after the frames around them.
            if (photosTaken != 0 && !host.WaitDelivered(kStillStream, photosTaken, kPhotoWaitMs))
                ok = Fail(why, "photos delivered %u of %u in %d s after the session's last frame",
                          host.Stats(kStillStream).delivered, photosTaken, kPhotoWaitMs / 1000) &&
                     ok;
            UINT32 sessionFed = 0, sessionDelivered = 0;
            bool complete = true;
            std::string perStream;
            for (DWORD stream : frameStreams)
            {
                const StreamStats stats = host.Stats(stream);
                sessionFed += stats.fed;
                sessionDelivered += stats.delivered;
                // Above 30 frames per second the preview may be thinned to every second frame (the transform's
                // rule unless the camera is exempt): all of them or half of them, rounded either way.
                const bool half = thinned && stream == 0 && stats.delivered >= stats.fed / 2 &&
                                  stats.delivered <= (stats.fed + 1) / 2;
                complete = complete && (stats.delivered == stats.fed || half);
                perStream += " " + std::to_string(stats.delivered) + "/" + std::to_string(stats.fed);
            }
            if (!complete)
                ok = Fail(why, "delivered %u of %u frames (per stream%s)", sessionDelivered, sessionFed,
                          perStream.c_str()) &&
                     ok;
            const bool stopped = StopRole(host, role, types) || Fail(why, "the stop of its streams");
            hr = host.Message(MFT_MESSAGE_NOTIFY_END_STREAMING);
            ok = (SUCCEEDED(hr) || Fail(why, "end streaming: 0x%08x", static_cast<unsigned>(hr))) && stopped && ok;
            if (!why.empty())
                printf("soak: session %llu (%s at %u fps) failed: %s\n", sessions + 1, role.name, fast ? 60u : 30u,
                       why.c_str());
            // Reset once stopped, so that no frame of this session is counted in the next one.
            host.ResetStats();
            ++sessions;
            if (why.empty() && (!HasStill(role) || photosTaken != 0))
                kindsRun |= (1u << (2 * roleIndex + (fast ? 1 : 0))) & kindsWanted;
            // Back at the start's counts once the stream stopped: every sample and driver buffer back, and the
            // driver keeping none of its frames for a stream that no longer runs.
            LONG samples = 0, buffers = 0;
            auto balanced = [&] {
                return samples == samples0 && buffers == buffers0 && host.Knob(ORVEX_SIMCAMERA_RAW_OUTSTANDING) == 0 &&
                       host.Knob(ORVEX_SIMCAMERA_FRAME_BLOCKS_KEPT) == 0;
            };
            for (int i = 0; i < 100; ++i)
            {
                OrvexMFGetLiveObjects(&samples, &buffers);
                if (balanced())
                    break;
                Sleep(10);
            }
            if (!balanced())
            {
                ++unbalanced;
                printf("soak: session %llu (%s at %u fps) left %ld samples, %ld buffers, %lu driver frames kept\n",
                       sessions, role.name, fast ? 60u : 30u, static_cast<long>(samples - samples0),
                       static_cast<long>(buffers - buffers0),
                       static_cast<unsigned long>(host.Knob(ORVEX_SIMCAMERA_FRAME_BLOCKS_KEPT)));
            }
            // Measured at the first stop after each report period, so that every report finds the same state (no
            // stream, every sample back), whichever session was running when the count was passed.
            if (fedTotal >= nextReport && fedTotal < frames)
            {
                if (warmRss < 0 && kindsRun == kindsWanted)
                    warmUp("every session kind has run");
                report("at");
                while (nextReport <= fedTotal)
                    nextReport += period;
            }
        }
        // A run shorter than one report period, or too short for every kind of session, measures from its end.
        if (warmRss < 0)
            warmUp(kindsRun == kindsWanted ? "the end, the first report" : "the end, not every session kind has run");
        report("end,");
        const HRESULT hr = host.Shutdown();
        if (FAILED(hr))
            printf("soak: shutdown failed: 0x%08x\n", static_cast<unsigned>(hr));
        ok = ok && SUCCEEDED(hr);
        host.Close();
    }
    const bool flat = maxGrowth < 1024;
    if (!flat)
        printf("soak: RSS grew by %ld kB after the warm-up, 1024 kB at the most\n", maxGrowth);
    printf("soak: %llu frames, %llu sessions, %llu photos, %llu control changes (%llu refused), seed %llu, RSS growth "
           "%ld kB, %llu unbalanced stops: %s\n",
           fedTotal, sessions, photos, controls, refused, seed, maxGrowth, unbalanced,
           ok && flat && unbalanced == 0 ? "ok" : "failed");
    return ok && flat && unbalanced == 0 ? 0 : 1;
}
