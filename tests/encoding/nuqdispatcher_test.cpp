/*
 * Checks the dispatcher that finds a runtime library, loads it and forwards calls to it. Each test
 * of the fixture places library files in a private system root, may add registry entries, then
 * opens a session and looks at the runtime chosen or the error returned. The session is a handle
 * with the call table of the loaded runtime, and the tests read it through HandleOf. Further tests
 * cover cloning, closing while other threads call in, and the tables and comparison that the
 * choice rests on.
 */
#include "encoding/nuqdispatcher.h"

#include "nuq_sysroot.h"

#include <atomic>
#include <thread>
#include <vector>

namespace
{

class Dispatcher : public NuqSysRoot
{
  protected:
    // Asks for version 1.0 by default, which makes the fewest entries mandatory. The major number
    // is in the high half and the minor in the low half, so 0x00010023 reads as 1.35.
    static nuqStatus Open(nuqSession *session, UINT32 impl = 0x304, UINT32 version = 0x00010000)
    {
        nuqVersion v;
        v.Version = version;
        return NuqInit(static_cast<nuqIMPL>(impl), &v, session);
    }
    static std::string SysDispatch(const std::string &name, const std::string &merit, const std::string &path)
    {
        // The ids are those of the adapter that SetUp loads, so the entry applies to the device in
        // use.
        return Dispatch("HKEY_LOCAL_MACHINE", name, "7e3d", "1", merit, path);
    }
};

TEST_F(Dispatcher, OpensTheDriverStoreRuntimeAndForwardsItsEntries)
{
    PlaceDriverStoreRuntime();
    nuqSession session = nullptr;
    ASSERT_EQ(Open(&session), 0);
    ASSERT_NE(session, nullptr);
    NUQ_DISP_HANDLE *h = Nuq::HandleOf(session);
    EXPECT_EQ(h->storageID, Nuq::STORAGE_DRIVER_STORE);
    EXPECT_EQ(h->implType, Nuq::LIBRARY_HW);
    EXPECT_EQ(h->implInterface, 0x300u);
    EXPECT_EQ(h->impl, static_cast<UINT32>(NUQ_IMPL_HARDWARE));
    nuqVersion version = {};
    EXPECT_EQ(NuqQueryVersion(session, &version), 0);
    // The runtime reports its own version, 1.35, not the 1.0 that was asked for.
    EXPECT_EQ(version.Version, 0x00010023u);
    nuqIMPL impl = 0;
    EXPECT_EQ(NuqQueryIMPL(session, &impl), 0);
    EXPECT_EQ(impl, 0x302);
    nuqVideoParam in = {}, out = {};
    in.mfx.CodecId = NUQ_CODEC_JPEG;
    in.mfx.Quality = 90;
    in.mfx.FrameInfo.FourCC = NUQ_FOURCC_NV12;
    in.mfx.FrameInfo.Width = 64;
    in.mfx.FrameInfo.Height = 32;
    EXPECT_EQ(NuqVideoENCODE_Query(session, &in, &out), 0);
    // CropW was left at 0 in the input; the runtime fills it from the width, which proves that the
    // call got through.
    EXPECT_EQ(out.mfx.FrameInfo.CropW, 64);
    // The video processor is forwarded too; a JPEG settings record is nothing it can run.
    EXPECT_EQ(NuqVideoVPP_Query(session, &in, &out), NUQ_ERR_INVALID_VIDEO_PARAM);
    // Entries this runtime lacks answer -6.
    EXPECT_EQ(NuqVideoENC_Query(session, &in, &out), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(NuqAudioENCODE_Close(session), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(NuqClose(session), 0);
    // A closed session is refused, not used.
    EXPECT_EQ(NuqQueryVersion(session, &version), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(NuqClose(session), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(NuqClose(nullptr), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(NuqVideoENCODE_Close(nullptr), NUQ_ERR_INVALID_HANDLE);
}

TEST_F(Dispatcher, RequestsThatCannotBeServedFail)
{
    // Starts as a non-null value so that the check below shows a failed open resetting it.
    nuqSession session = reinterpret_cast<nuqSession>(1);
    EXPECT_EQ(Open(&session), NUQ_ERR_UNSUPPORTED); // no runtime installed
    EXPECT_EQ(session, nullptr);
    PlaceDriverStoreRuntime();
    EXPECT_EQ(NuqInit(static_cast<nuqIMPL>(0x304), nullptr, nullptr), NUQ_ERR_NULL_PTR);
    EXPECT_EQ(Open(&session, 0x30A), NUQ_ERR_UNSUPPORTED);
    EXPECT_EQ(Open(&session, 0x301), NUQ_ERR_UNSUPPORTED); // software only: no software runtime here
    // The stand-in serves only 1.x up to its own minor version; NuqInit without a version asks for 1.30, which
    // makes every later entry mandatory.
    EXPECT_EQ(NuqInit(static_cast<nuqIMPL>(0x304), nullptr, &session), NUQ_ERR_UNSUPPORTED);
    // One extension buffer, the threading one of 132 bytes, is all a runtime may be handed.
    nuqInitSettings par = {};
    par.Implementation = 0x304;
    par.Version.Version = 0x00010000;
    nuqExtThreadsParam threads = {};
    threads.Header = {NUQ_EXTBUFF_THREADS_PARAM, 132};
    // Both places point to the same valid header, so a count of 2 is later refused for the count
    // alone. The pointers also mean that edits to threads.Header take effect without rebuilding
    // the list.
    nuqExtBuffer *ext[2] = {&threads.Header, &threads.Header};
    par.ExtParam = ext;
    par.NumExtParam = 1;
    ASSERT_EQ(NuqInitEx(par, &session), 0);
    EXPECT_EQ(NuqClose(session), 0);
    // First a wrong id with the right size, then the right id with a wrong size: each has to be
    // enough for a refusal.
    for (auto bad : {std::pair<UINT32, UINT32>{0x12345678, 132}, {NUQ_EXTBUFF_THREADS_PARAM, 128}})
    {
        threads.Header = {bad.first, bad.second};
        EXPECT_EQ(NuqInitEx(par, &session), NUQ_ERR_UNSUPPORTED);
    }
    // Restores the good header so that the number of buffers is the one thing left wrong.
    threads.Header = {NUQ_EXTBUFF_THREADS_PARAM, 132};
    par.NumExtParam = 2;
    EXPECT_EQ(NuqInitEx(par, &session), NUQ_ERR_UNSUPPORTED);
}

TEST_F(Dispatcher, MandatoryEntriesFollowTheRequiredVersion)
{
    // This variant is refused even at version 1.0, so what it lacks is an entry that belongs to
    // the mandatory set.
    PlaceDriverStoreRuntime(Variant("noencq"));
    nuqSession session = nullptr;
    EXPECT_EQ(Open(&session), NUQ_ERR_UNSUPPORTED);
    // Asserted rather than expected, as the next lines read element 0.
    ASSERT_FALSE(Nuq::LastRefusedCandidates().empty());
    EXPECT_EQ(Nuq::LastRefusedCandidates()[0].storage, Nuq::STORAGE_DRIVER_STORE);
    EXPECT_EQ(Nuq::LastRefusedCandidates()[0].status, NUQ_ERR_UNSUPPORTED);
    // A runtime without NuqInitEx opens through NuqInit.
    PlaceDriverStoreRuntime(Variant("noinitex"));
    ASSERT_EQ(Open(&session), 0);
    // A missing optional entry stays a null slot in the table instead of failing the load.
    EXPECT_EQ(Nuq::HandleOf(session)->callTable[Nuq::VIDEO_SLOT_NuqInitEx], nullptr);
    EXPECT_EQ(NuqClose(session), 0);
}

TEST_F(Dispatcher, TheLowestVersionAmongTheCandidatesIsChosen)
{
    // The registry names a 1.35 runtime; the system folder holds a 1.30 one under the default name.
    PlaceDriverStoreRuntime();
    // Same file name as in the driver store but another folder, so the two runtimes differ just in
    // place and version.
    Place(Variant("v130"), "C:\\Windows\\System32", "libnuqhw64.so");
    Load(SysDispatch("hw", "5",
                     "C:\\\\Windows\\\\System32\\\\DriverStore\\\\FileRepository\\\\"
                     "orvexsimdisplay.inf_amd64_7e3d0001\\\\libnuqhw64.dll"));
    nuqSession session = nullptr;
    ASSERT_EQ(Open(&session), 0);
    nuqVersion version = {};
    EXPECT_EQ(NuqQueryVersion(session, &version), 0);
    EXPECT_EQ(version.Minor, 30);
    // The winner came from the default name in the system folder, not from a storage, and is
    // marked -1.
    EXPECT_EQ(Nuq::HandleOf(session)->storageID, -1);
    EXPECT_EQ(NuqClose(session), 0);
}

TEST_F(Dispatcher, RegistryRuntimesOutsideTheTrustedFoldersAndPlantedLibrariesAreNeverLoaded)
{
    // The canary, as a runtime, everywhere a runtime must not come from.
    const std::string exeDir = std::filesystem::canonical("/proc/self/exe").parent_path();
    for (const char *name : {"libnuqsw64.so", "libnuqhw64.so"})
        std::filesystem::copy_file(ORVEX_CANARY, exeDir + "/" + name,
                                   std::filesystem::copy_options::overwrite_existing);
    Place(ORVEX_CANARY, "C:\\Users\\me", "libnuqhw64.so");
    // The entries cover per-user keys with matching and with zero ids, then machine-wide keys with
    // a path outside, a path that starts in System32 but climbs out through "..", and a bare file
    // name. The climbing path really ends at the planted copy, so a check of the path's beginning
    // alone would load it.
    Load(Dispatch("HKEY_CURRENT_USER", "user", "7e3d", "1", "9", "C:\\\\Users\\\\me\\\\libnuqhw64.dll") +
         Dispatch("HKEY_CURRENT_USER", "usersw", "0", "0", "9", "C:\\\\Users\\\\me\\\\libnuqhw64.dll") +
         SysDispatch("outside", "9", "C:\\\\Users\\\\me\\\\libnuqhw64.dll") +
         SysDispatch("climb", "8", "C:\\\\Windows\\\\System32\\\\..\\\\..\\\\Users\\\\me\\\\libnuqhw64.dll") +
         SysDispatch("bare", "7", "libnuqhw64.dll"));
    nuqSession session = nullptr;
    for (UINT32 impl : {0x304u, 0x301u, 0x300u, 0x103u})
    {
        // The status alone would not be enough: a library could be loaded, run its start-up code
        // and still be rejected. The canary log shows whether that happened.
        EXPECT_EQ(Open(&session, impl), NUQ_ERR_UNSUPPORTED) << impl;
        EXPECT_FALSE(CanaryLoaded()) << impl;
    }
    // With the real runtime in the driver store that one is taken, and still nothing planted is loaded.
    PlaceDriverStoreRuntime();
    ASSERT_EQ(Open(&session), 0);
    EXPECT_EQ(Nuq::HandleOf(session)->storageID, Nuq::STORAGE_DRIVER_STORE);
    EXPECT_EQ(NuqClose(session), 0);
    EXPECT_FALSE(CanaryLoaded());
    for (const char *name : {"libnuqsw64.so", "libnuqhw64.so"})
        std::filesystem::remove(exeDir + "/" + name);
}

TEST_F(Dispatcher, ARefusedCloseKeepsTheSessionUsable)
{
    PlaceDriverStoreRuntime(Variant("closerefuses"));
    nuqSession session = nullptr;
    ASSERT_EQ(Open(&session), 0);
    // The runtime's own refusal is passed on and the handle survives, so the query works and a
    // second close succeeds.
    EXPECT_EQ(NuqClose(session), NUQ_ERR_UNDEFINED_BEHAVIOR);
    nuqVersion version = {};
    EXPECT_EQ(NuqQueryVersion(session, &version), 0);
    EXPECT_EQ(NuqClose(session), 0);
}

TEST_F(Dispatcher, CloneOpensAJoinedSession)
{
    PlaceDriverStoreRuntime();
    nuqSession session = nullptr, clone = nullptr;
    ASSERT_EQ(Open(&session), 0);
    ASSERT_EQ(NuqCloneSession(session, &clone), 0);
    ASSERT_NE(clone, nullptr);
    EXPECT_NE(clone, session);
    nuqIMPL impl = 0;
    EXPECT_EQ(NuqQueryIMPL(clone, &impl), 0);
    EXPECT_EQ(impl, 0x302);
    // Joining the pair by hand is accepted although NuqCloneSession has already joined them.
    EXPECT_EQ(NuqJoinSession(session, clone), 0);
    EXPECT_EQ(NuqJoinSession(session, nullptr), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(NuqCloneSession(nullptr, &clone), NUQ_ERR_INVALID_HANDLE);
    // A clone is a session of its own and needs its own close, here ahead of its parent.
    EXPECT_EQ(NuqClose(clone), 0);
    EXPECT_EQ(NuqClose(session), 0);
}

// A runtime that cannot join sessions (an entry that a 1.0 session does without): the clone it opened is closed
// again, and the caller gets no session.
TEST_F(Dispatcher, ACloneThatCannotBeJoinedIsClosedAndNotHandedOut)
{
    PlaceDriverStoreRuntime(Variant("nojoin"));
    nuqSession session = nullptr;
    ASSERT_EQ(Open(&session), 0);
    EXPECT_EQ(Nuq::HandleOf(session)->callTable[Nuq::VIDEO_SLOT_NuqJoinSession], nullptr);
    // Non-null at first, so the null afterwards shows that the failed clone cleared the caller's
    // pointer.
    nuqSession clone = reinterpret_cast<nuqSession>(1);
    EXPECT_EQ(NuqCloneSession(session, &clone), NUQ_ERR_INVALID_HANDLE);
    EXPECT_EQ(clone, nullptr);
    // The session itself goes on.
    nuqVersion version = {};
    EXPECT_EQ(NuqQueryVersion(session, &version), 0);
    EXPECT_EQ(NuqClose(session), 0);
}

TEST_F(Dispatcher, CloseWaitsForCallsInFlight)
{
    PlaceDriverStoreRuntime();
    nuqSession session = nullptr;
    ASSERT_EQ(Open(&session), 0);
    // Holds the callers back until all four threads exist.
    std::atomic<bool> go{false};
    std::atomic<int> ok{0}, refused{0}, other{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 4; ++t)
        callers.emplace_back([&] {
            while (!go)
                std::this_thread::yield();
            // Each caller goes on until the close has refused it (bounded, should the close never happen), so the
            // calls are in flight while the close runs however fast they are.
            for (int i = 0; i < 50000000; ++i)
            {
                nuqVersion v = {};
                // The threads read the session variable through a reference; that is no data race,
                // since NuqClose takes it by value and leaves the variable unchanged.
                nuqStatus st = NuqQueryVersion(session, &v);
                (st == 0 ? ok : st == NUQ_ERR_INVALID_HANDLE ? refused : other)++;
                if (st != 0)
                    break;
            }
        });
    go = true;
    // Waits for 100 successful calls, so the close meets threads that are already calling.
    while (ok.load() < 100)
        std::this_thread::yield();
    EXPECT_EQ(NuqClose(session), 0);
    // The threads use locals of this test by reference, so they must be joined before it returns;
    // the totals are also final only after that.
    for (auto &t : callers)
        t.join();
    // A call racing with the close has two allowed outcomes, success or an invalid handle.
    // Anything else would mean that it reached a half-closed session.
    EXPECT_EQ(other.load(), 0);
    EXPECT_GT(refused.load(), 0);
}

TEST(DispatcherTables, NameTablesAndCandidateOrder)
{
    EXPECT_STREQ(Nuq::APIVideoFunc[0].name, "NuqInit");
    EXPECT_STREQ(Nuq::APIVideoFunc[62].name, "NuqVideoUSER_GetPlugin");
    // This number compares above 0x00010000, so a 1.0 session does not need NuqInitEx and a
    // runtime without it can open.
    EXPECT_EQ(Nuq::APIVideoFunc[Nuq::VIDEO_SLOT_NuqInitEx].apiVersion.Version, 0x000E0001u);
    EXPECT_EQ(Nuq::APIVideoFunc[Nuq::VIDEO_SLOT_NuqVideoENC_Query].apiVersion.Version, 0x0001000Au);
    EXPECT_STREQ(Nuq::APIAudioFunc[27].name, "NuqAudioUSER_ProcessFrameAsync");
    EXPECT_EQ(Nuq::APIAudioFunc[27].apiVersion.Version, 0x00010009u);
    // Counts the rows whose version is at most 1.0, the ones that every runtime must export. A
    // table edit that moves a row across that line changes the total of 36.
    int mandatory = 0;
    for (const auto &row : Nuq::APIVideoFunc)
        mandatory += row.apiVersion.Version <= 0x00010000u;
    EXPECT_EQ(mandatory, 36);
    NUQ_DISP_HANDLE a(0x10000), b(0x10000);
    // 1.35 against 1.30: a positive result puts the lower version first, which is why the older
    // runtime wins above.
    a.actualApiVersion.Version = 0x00010023;
    b.actualApiVersion.Version = 0x0001001E;
    EXPECT_GT(Nuq::CompareCandidates(&a, &b), 0);
    b.actualApiVersion.Version = 0x00010023;
    // With equal versions the load status decides, and a clean 0 goes ahead of the partial
    // acceleration warning.
    a.loadStatus = 0;
    b.loadStatus = NUQ_WRN_PARTIAL_ACCELERATION;
    EXPECT_LT(Nuq::CompareCandidates(&a, &b), 0);
    b.loadStatus = 0;
    EXPECT_EQ(Nuq::CompareCandidates(&a, &b), 0);
}

} // namespace
