// Chooses graphs and sensor modes per stream configuration. For now it carries the manager's custom keys, which
// must be in the key table before the graph files are read: the reader drops attribute names it does not know.
#pragma once

#include "graph/gqmz_itemuid.h"

#include <platform/types.h>

#include <map>
#include <string>

struct GraphConfigData;

class GraphConfigManager
{
  public:
    // Reads the parsed pair; the transform owns it and deletes it before the manager.
    GraphConfigManager(UINT32 first, UINT32 sdvPipeline, GraphConfigData *pData)
        : m_first(first), m_sdvPipeline(sdvPipeline), m_pData(pData)
    {
    }
    virtual ~GraphConfigManager() = default;
    GraphConfigData *GetGraphConfigData() const
    {
        return m_pData;
    }
    UINT32 IsSdvPipeline() const
    {
        return m_sdvPipeline;
    }

    // The manager's 37 (text, id) pairs: the sensor attributes and output ports of the graph settings, with the
    // same ids on every run.
    static const std::map<std::string, GQMZ::ItemUID> &CustomKeys();

    // Inserts the custom keys into the process-wide key table; texts already there keep their ids. The transform
    // calls it under the "XMLParse" mutex before it parses the graph files.
    static void AddCustomKeys();
    // The sensor-mode attribute names among them; registered once per parse, under the same mutex.
    static void RegisterSensorModeKeys()
    {
        AddCustomKeys();
    }

  private:
    UINT32 m_first = 0;
    UINT32 m_sdvPipeline = 0;
    GraphConfigData *m_pData = nullptr;
};
