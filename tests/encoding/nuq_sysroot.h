// A system root for one test with the simulated display adapter, its driver store and runtimes placed in it.
#pragma once

#include "nuq_fixture.h"

#include <platform/files.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <unistd.h>

// Builds a private directory tree that stands in for drive C and fills it with library files at
// Windows paths. SetUp resets the registry, creates the tree, points the platform layer at it and
// then loads the display adapter; TearDown undoes this in reverse. Place and
// PlaceDriverStoreRuntime depend on that mapping, so they work only between the two.
class NuqSysRoot : public NuqRegistry
{
  protected:
    void SetUp() override
    {
        NuqRegistry::SetUp();
        // Process id and test name keep parallel runs apart; the removal below clears a tree left
        // behind under the same name.
        m_root =
            std::filesystem::temp_directory_path() / ("orvex_nuq_" + std::to_string(getpid()) + "_" +
                                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "c" / "Windows" / "System32");
        OrvexSetSysRoot(m_root.c_str());
        m_canaryLog = m_root / "canary.log";
        setenv("ORVEX_CANARY_LOG", m_canaryLog.c_str(), 1);
        Load(SimAdapter());
    }
    void TearDown() override
    {
        unsetenv("ORVEX_CANARY_LOG");
        OrvexSetSysRoot(nullptr);
        std::filesystem::remove_all(m_root);
        NuqRegistry::TearDown();
    }
    // Copies a library to a Windows path ("C:\\...\\x.dll" becomes ".../x.so").
    void Place(const std::string &from, const std::string &windowsFolder, const std::string &name)
    {
        std::filesystem::path dir = OrvexMapPathA(windowsFolder.c_str());
        std::filesystem::create_directories(dir);
        // Overwriting lets a test swap one runtime for another under the same file name.
        std::filesystem::copy_file(from, dir / name, std::filesystem::copy_options::overwrite_existing);
    }
    void PlaceDriverStoreRuntime(const std::string &from = ORVEX_NUQ_RUNTIME)
    {
        Place(from, kStore, "libnuqhw64.so");
    }
    static std::string Variant(const char *name)
    {
        return std::string(ORVEX_NUQ_TEST_RUNTIMES) + "/" + name + ".so";
    }
    bool CanaryLoaded() const
    {
        // When nothing wrote the log, the stream fails to open, the text stays empty and the
        // answer is false.
        std::ifstream in(m_canaryLog);
        std::stringstream s;
        s << in.rdbuf();
        return s.str().find("loaded") != std::string::npos;
    }

    // Must name the same folder as the DriverStorePathForVaxokit value in SimAdapter, which spells
    // it with doubled backslashes.
    static constexpr const char *kStore =
        "C:\\Windows\\System32\\DriverStore\\FileRepository\\orvexsimdisplay.inf_amd64_7e3d0001";
    std::filesystem::path m_root;
    std::filesystem::path m_canaryLog;
};
