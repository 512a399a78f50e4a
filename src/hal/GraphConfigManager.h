// Chooses graphs and sensor modes per stream configuration. For now it carries the manager's custom keys, which
// must be in the key table before the graph files are read: the reader drops attribute names it does not know.
#pragma once

#include "graph/gqmz_itemuid.h"

#include <map>
#include <string>

class GraphConfigManager
{
  public:
    // The manager's 37 (text, id) pairs: the sensor attributes and output ports of the graph settings, with the
    // same ids on every run.
    static const std::map<std::string, GQMZ::ItemUID> &CustomKeys();

    // Inserts the custom keys into the process-wide key table; texts already there keep their ids. The transform
    // calls it under the "XMLParse" mutex before it parses the graph files.
    static void AddCustomKeys();
};
