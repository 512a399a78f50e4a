// Helpers of the stage-backend tests: owning pointers for the framework's records, a capture of the library
// log lines (errors reach standard output under the default level mask) and a temporary system root.
#pragma once

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <platform/files.h>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_property.h"
#include "cipf/cipf_stage.h"
#include "cipr/ka_log.h"

struct PropertyDeleter
{
    void operator()(ka_cipf_property *property) const
    {
        ka_cipf_property_destroy(property);
    }
};
struct BufferDeleter
{
    void operator()(ka_cipf_buffer *buffer) const
    {
        ka_cipf_buffer_destroy(buffer);
    }
};
struct StageDeleter
{
    void operator()(ka_cipf_stage *stage) const
    {
        ka_cipf_stage_destroy(stage);
    }
};
using PropertyPtr = std::unique_ptr<ka_cipf_property, PropertyDeleter>;
using BufferPtr = std::unique_ptr<ka_cipf_buffer, BufferDeleter>;
using StagePtr = std::unique_ptr<ka_cipf_stage, StageDeleter>;

class LogCapture
{
  public:
    LogCapture()
    {
        // The first line of a process loads the log settings and prints their own lines: keep them out.
        static const bool settled = [] {
            ka_qmz_log(ka_qmz_log_error, "TEST", "log settings loaded");
            return true;
        }();
        (void)settled;
        testing::internal::CaptureStdout();
    }
    ~LogCapture()
    {
        m_text += testing::internal::GetCapturedStdout();
        if (testing::Test::HasFailure())
            std::fputs(m_text.c_str(), stderr);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    bool Contains(const std::string &text)
    {
        m_text += testing::internal::GetCapturedStdout();
        testing::internal::CaptureStdout();
        return m_text.find(text) != std::string::npos;
    }

  private:
    std::string m_text;
};

// A fresh system root for one test, with the dump folder "c:/cache" made; the old root comes back after.
class TempSysRoot
{
  public:
    TempSysRoot()
    {
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        m_root = std::filesystem::temp_directory_path() / (std::string("orvex_pipe_") + info->test_suite_name() + "_" +
                                                           info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "c" / "cache");
        OrvexSetSysRoot(m_root.string().c_str());
    }
    ~TempSysRoot()
    {
        OrvexSetSysRoot(nullptr);
        std::error_code ignored;
        std::filesystem::remove_all(m_root, ignored);
    }
    TempSysRoot(const TempSysRoot &) = delete;
    TempSysRoot &operator=(const TempSysRoot &) = delete;

    std::filesystem::path Cache() const
    {
        return m_root / "c" / "cache";
    }
    std::filesystem::path Root() const
    {
        return m_root;
    }
    // Names of the files in the dump folder, sorted.
    std::vector<std::string> CacheFiles() const
    {
        std::vector<std::string> names;
        for (const auto &item : std::filesystem::directory_iterator(Cache()))
            names.push_back(item.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

  private:
    std::filesystem::path m_root;
};

inline std::string ReadFile(const std::filesystem::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

constexpr uint32_t FourCC(const char (&text)[5])
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}
