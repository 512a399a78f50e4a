// The graph files of one camera module as a whole: both parsed under the process's graph-parse lock, one
// settings entry chosen for a stream configuration and the chosen graph written out as text.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "graph/gqmz_graphconfig.h"
#include "graph/gqmz_graphquery.h"

namespace GQMZ
{

// Serialises the key registrations and the graph-file parses of this process (the key table has no lock of its
// own). It is the process's own lock: a named object could be held, or created first with rights that shut the
// service out, by any local process.
std::recursive_timed_mutex &GraphParseLock();

// A stream configuration as the sinks of the graph see it.
struct GraphStreamConfig
{
    struct Stream
    {
        // The virtual sink serving the stream: "video0", "still0", "raw" ...
        std::string sink;
        uint32_t width = 0;
        uint32_t height = 0;
        // 0 leaves the bit depth out of the selection.
        uint32_t bpp = 0;
    };
    std::vector<Stream> streams;
    // Decides between entries that match the streams alike; 0 takes the first.
    uint32_t fps = 30;
    bool dvs = false;

    // Blank- or comma-separated items: "<sink>=<width>x<height>", "<sink>=<width>x<height>x<bpp>", "fps=<n>",
    // "dvs=<0|1>". 0, or -32 with the offending item in error.
    static int32_t Parse(const std::string &text, GraphStreamConfig &config, std::string &error);
};

class GraphFiles
{
  public:
    GraphFiles() = default;
    ~GraphFiles();
    GraphFiles(const GraphFiles &) = delete;
    GraphFiles &operator=(const GraphFiles &) = delete;

    // Parses both files (Windows or host paths): 0, or -8 when either yields no tree (logged by the reader).
    // Attribute names outside the key table are dropped by the reader, so the caller's own keys (the pipeline's
    // sensor attributes and sink names) are registered first, under the same lock.
    int32_t Load(const std::string &descriptorPath, const std::string &settingsPath,
                 const std::map<std::string, ItemUID> &customKeys = {});
    // The settings entry for the configuration: the entries matching every stream's sink size (and bit depth),
    // the number of streams and the DVS switch, then the first of them at the configuration's frame rate.
    // 0, -2 when no entry matches, -8 before Load.
    int32_t SelectSettings(const GraphStreamConfig &config, IGraphConfig **entry);
    // The chosen entry's graph, owned by the caller: the codes of GraphQuery::createGraph.
    int32_t CreateGraph(IGraphConfig *entry, IGraphConfig **graph);

    IGraphConfig *descriptor() const
    {
        return mDescriptor;
    }
    IGraphConfig *settings() const
    {
        return mSettings;
    }

  private:
    void release();

    IGraphConfig *mDescriptor = nullptr;
    IGraphConfig *mSettings = nullptr;
    GraphQuery mQuery;
};

// One line per item, indented two blanks per level: "'key'(id) int [Attr] 'value'", "'key' str [Attr] 'text'",
// "'key'(id) [Node]".
std::string GraphTreeText(IGraphConfig *tree);

// What the host prints for a stream configuration: loads the two files, selects the entry, builds its graph and
// writes a heading line ("settings key K, graph G") and the tree. 0, or the failing step's code with a
// one-line reason in text.
int32_t DescribeGraphForStreams(const std::string &descriptorPath, const std::string &settingsPath,
                                const GraphStreamConfig &config, std::string &text,
                                const std::map<std::string, ItemUID> &customKeys = {});

} // namespace GQMZ
