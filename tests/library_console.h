// The camera libraries' console copies of their log lines, taken as the debugger's output carries them: text
// records of the platform's trace with no provider, at verbose level. One line each, ended with "\n".
#pragma once

#include <platform/trace.h>

#include <mutex>
#include <string>

class LibraryConsole
{
  public:
    LibraryConsole() : m_level(OrvexTraceGetLevel())
    {
        OrvexTraceSetSink(&LibraryConsole::Sink, this);
        OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
    }
    ~LibraryConsole()
    {
        OrvexTraceSetSink(nullptr, nullptr);
        OrvexTraceSetLevel(m_level);
    }
    LibraryConsole(const LibraryConsole &) = delete;
    LibraryConsole &operator=(const LibraryConsole &) = delete;

    // Everything written so far; the capture goes on.
    std::string Text()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_text;
    }
    // Everything written so far, and a fresh start.
    std::string Take()
    {
        std::lock_guard<std::mutex> guard(m_lock);
        std::string text;
        text.swap(m_text);
        return text;
    }
    bool Contains(const std::string &text)
    {
        return Text().find(text) != std::string::npos;
    }

  private:
    static void Sink(const ORVEX_TRACE_RECORD *record, void *context)
    {
        if (record->kind != OrvexTraceText || !IsEqualGUID(record->provider, GUID_NULL) || record->text == nullptr)
            return;
        auto *self = static_cast<LibraryConsole *>(context);
        std::lock_guard<std::mutex> guard(self->m_lock);
        self->m_text += record->text;
        self->m_text += '\n';
    }

    const UCHAR m_level;
    std::mutex m_lock;
    std::string m_text;
};
