// Helpers of the stage-backend tests: the framework tests' helpers and a temporary system root.
#pragma once

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <platform/files.h>

#include "cipr/ka_cipr_dumpfile.h"
// The framework's owning pointers, the log capture and FourCC come from the framework tests' helpers.
#include "tests/cipf/cipf_test_support.h"

#include "cipf/cipb.h"
#include "cipf/cipf_iterator.h"
#include "cipf/cipf_pipe.h"

struct BuilderDeleter
{
    void operator()(ka_cipb *builder) const
    {
        ka_cipb_destroy(builder);
    }
};
using BuilderPtr = std::unique_ptr<ka_cipb, BuilderDeleter>;
struct PipeDeleter
{
    void operator()(ka_cipf_pipe *pipe) const
    {
        ka_cipf_pipe_destroy(pipe);
    }
};
using PipePtr = std::unique_ptr<ka_cipf_pipe, PipeDeleter>;
struct IteratorDeleter
{
    void operator()(ka_cipf_iterator *iterator) const
    {
        ka_cipf_iterator_destroy(iterator);
    }
};
using IteratorPtr = std::unique_ptr<ka_cipf_iterator, IteratorDeleter>;

// A fresh system root for one test, with the dump folder below the camera data folder made as the service makes
// it; the old root comes back after.
class TempSysRoot
{
  public:
    TempSysRoot()
    {
        const auto *info = testing::UnitTest::GetInstance()->current_test_info();
        m_root = std::filesystem::temp_directory_path() / (std::string("orvex_pipe_") + info->test_suite_name() + "_" +
                                                           info->name() + "_" + std::to_string(::getpid()));
        std::filesystem::remove_all(m_root);
        std::filesystem::create_directories(m_root / "c");
        OrvexSetSysRoot(m_root.string().c_str());
        ka_cipr_create_file_folders("C:\\ProgramData\\Orvex\\Camera\\dump\\x");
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
        return m_root / "c" / "ProgramData" / "Orvex" / "Camera" / "dump";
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
