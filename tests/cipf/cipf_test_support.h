// Helpers of the pipe-framework tests: owning pointers for the framework's records and a capture of the
// library log lines (the console copies of the errors and warnings the default level mask lets through).
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "cipf/cipf_buffer.h"
#include "cipf/cipf_buffer_ring.h"
#include "cipf/cipf_connection.h"
#include "cipf/cipf_property.h"
#include "cipf/cipf_stage.h"
#include "cipr/ka_log.h"
#include "tests/library_console.h"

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
struct RingDeleter
{
    void operator()(ka_cipf_buffer_ring *ring) const
    {
        ka_cipf_buffer_ring_destroy(ring);
    }
};
struct StageDeleter
{
    void operator()(ka_cipf_stage *stage) const
    {
        ka_cipf_stage_destroy(stage);
    }
};
struct ConnectionDeleter
{
    void operator()(ka_cipf_connection *connection) const
    {
        ka_cipf_connection_destroy(connection);
    }
};
using PropertyPtr = std::unique_ptr<ka_cipf_property, PropertyDeleter>;
using BufferPtr = std::unique_ptr<ka_cipf_buffer, BufferDeleter>;
using RingPtr = std::unique_ptr<ka_cipf_buffer_ring, RingDeleter>;
using StagePtr = std::unique_ptr<ka_cipf_stage, StageDeleter>;
using ConnectionPtr = std::unique_ptr<ka_cipf_connection, ConnectionDeleter>;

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
        m_console.Take();
    }
    ~LogCapture()
    {
        if (testing::Test::HasFailure())
            std::fputs(m_console.Text().c_str(), stderr);
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // Everything logged so far; the capture goes on.
    std::string Text()
    {
        return m_console.Text();
    }
    bool Contains(const std::string &text)
    {
        return Text().find(text) != std::string::npos;
    }

  private:
    LibraryConsole m_console;
};

constexpr uint32_t FourCC(const char (&text)[5])
{
    return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
           (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) | static_cast<uint8_t>(text[3]);
}
