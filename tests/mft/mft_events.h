// The transform's events of one id (every id for -1), formatted as the trace writes them, for as long as the object
// lives: the provider started and enabled with every keyword, and at the end the two event switch words given back
// and the trace reset. Print events (id 1) are written at the verbose level, so that level is set for them.
#pragma once

#include "common/EtwProvider.h"
#include "common/Tracing.h"

#include <platform/trace.h>

#include <string>
#include <vector>

class CapturedEvents
{
  public:
    explicit CapturedEvents(int id) : m_id(id), m_switches(g_EnableETW), m_extra(g_EnableExtraETWTraceLog)
    {
        OrvexTraceReset();
        if (id == 1)
            OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
        OrvexTraceSetSink(&CapturedEvents::Take, this);
        EtwShutdown();
        EtwStartup();
        OrvexTraceEnableProvider(ORVEX_DMFT_PROVIDER_GUID, 0, ~0ull, 0);
    }
    ~CapturedEvents()
    {
        g_EnableETW = m_switches;
        g_EnableExtraETWTraceLog = m_extra;
        EtwShutdown();
        OrvexTraceReset();
    }
    CapturedEvents(const CapturedEvents &) = delete;
    CapturedEvents &operator=(const CapturedEvents &) = delete;

    std::vector<std::string> events;

  private:
    static void Take(const ORVEX_TRACE_RECORD *record, void *context)
    {
        auto *self = static_cast<CapturedEvents *>(context);
        if (record->kind == OrvexTraceEvent && record->descriptor != nullptr &&
            (self->m_id < 0 || record->descriptor->Id == self->m_id))
            self->events.push_back(EtwFormatEvent(*record->descriptor, record->fieldCount, record->fields));
    }

    const int m_id;
    const DWORD m_switches, m_extra;
};

// The text lines the transform traces at every level, for as long as the object lives; the trace reset at the end.
class CapturedLines
{
  public:
    CapturedLines()
    {
        OrvexTraceReset();
        OrvexTraceSetLevel(TRACE_LEVEL_VERBOSE);
        OrvexTraceSetSink(&CapturedLines::Take, this);
    }
    ~CapturedLines()
    {
        OrvexTraceSetSink(nullptr, nullptr);
        OrvexTraceReset();
    }
    CapturedLines(const CapturedLines &) = delete;
    CapturedLines &operator=(const CapturedLines &) = delete;

    std::vector<std::string> lines;

  private:
    static void Take(const ORVEX_TRACE_RECORD *record, void *context)
    {
        if (record->kind != OrvexTraceEvent && record->text != nullptr)
            static_cast<CapturedLines *>(context)->lines.push_back(record->text);
    }
};
