// Reading the graph files: the reader that builds the configuration tree beside a bare expat parse of the
// same bytes in the same 4,096-byte chunks, for the simulated camera's descriptor and settings and for a large
// synthetic descriptor. Each reader benchmark also reports its time relative to the bare parse ("vs_expat").
#include "bench/bench_report.h"
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <expat.h>

#include "cipr/ka_cipr_file.h"
#include "graph/gqmz_xmlparser.h"

namespace
{
// Two readers run over three documents, and a benchmark argument from 0 to 2 picks both the path
// from Documents and the label from kNames. The first call to Documents writes the synthetic file,
// and later calls return the same list. BM_GraphParse times its own reader first and then runs the
// bare parse itself, so its ratio does not depend on BM_RawExpat having run.
const std::string kSimFolder = std::string(ORVEX_SOURCE_DIR) + "/sim/data/graph/";

// A descriptor of the size a large platform has: many program groups, each with ports and kernels, and graphs
// connecting them. Names repeat across program groups so that the key table stays small.
std::string SyntheticDescriptor(int programGroups, int kernels)
{
    std::string xml = "<?xml version=\"1.0\"?>\n<graph_descriptor version=\"ZEB6-BENCH\">\n<nodes>\n";
    xml += "<source name=\"sensor\" id=\"0\"><port name=\"port_0\" direction=\"1\" format=\"GRBG_10\"/></source>\n";
    for (int p = 0; p < programGroups; ++p)
    {
        std::string name = "bench_pg" + std::to_string(p);
        // Stream ids repeat after eight groups while pg_id stays unique: group 299 gets pg_id 399
        // and stream_id 3.
        xml += "<program_group name=\"" + name + "\" pg_id=\"" + std::to_string(100 + p) + "\" stream_id=\"" +
               std::to_string(p % 8) + "\">\n";
        xml += "  <port name=\"input\" direction=\"0\" format=\"GRBG_10\"/>\n";
        xml += "  <port name=\"output\" direction=\"1\" format=\"YUV420_8_SP\"/>\n";
        xml += "  <port name=\"tnr_input\" direction=\"0\" format=\"YUV420_8_SP\" private=\"1\"/>\n";
        xml += "  <port name=\"tnr_output\" direction=\"1\" format=\"YUV420_8_SP\" private=\"1\"/>\n";
        for (int k = 0; k < kernels; ++k)
            xml += "  <kernel name=\"bench_k" + std::to_string(k) + "\" id=\"" + std::to_string(k) + "\" pal_uuid=\"" +
                   std::to_string(1000 + k) + "\" enabled=\"1\" metadata=\"0,0,0,0\"/>\n";
        xml += "</program_group>\n";
    }
    xml += "</nodes>\n<graphs>\n";
    // The division drops a remainder, so with 10 groups only 0 to 7 become the source of a
    // connection. The group count has to be a multiple of four for each group to be one.
    for (int g = 0; g < programGroups / 4; ++g)
    {
        xml += "<graph id=\"" + std::to_string(g) + "\">\n";
        // The groups form one ring across the graphs: graph 0 links 0 to 1, 1 to 2, 2 to 3 and 3
        // to 4, the first group of graph 1. The modulo closes the ring, so with 300 groups number
        // 299 feeds group 0 and no sink names a group that does not exist.
        for (int c = 0; c < 4; ++c)
            xml += "  <connection source=\"bench_pg" + std::to_string(g * 4 + c) + ":output\" sink=\"bench_pg" +
                   std::to_string((g * 4 + c + 1) % programGroups) + ":input\"/>\n";
        xml += "</graph>\n";
    }
    xml += "</graphs>\n</graph_descriptor>\n";
    return xml;
}

const std::vector<std::string> &Documents()
{
    static const std::vector<std::string> paths = [] {
        // The process id in the folder name keeps two runs at the same time from overwriting or
        // removing each other's file.
        std::filesystem::path folder =
            std::filesystem::temp_directory_path() / ("graph_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::string synthetic = (folder / "synthetic_descriptor.xml").string();
        // The stream is a temporary, so it is flushed and closed at the end of this statement,
        // before a reader can open the path.
        std::ofstream(synthetic, std::ios::binary) << SyntheticDescriptor(300, 20);
        // atexit takes a plain function pointer, so the lambda can capture nothing and builds the
        // folder name again; both expressions must stay the same. The error code overload keeps a
        // failed removal from throwing during exit.
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(
                std::filesystem::temp_directory_path() / ("graph_bench_" + std::to_string(::getpid())), ignored);
        });
        // The order here must match kNames, since one index selects from both.
        return std::vector<std::string>{kSimFolder + "graph_descriptor.xml",
                                        kSimFolder + "graph_settings_SIMS4K_QHWX9001_DEFAULT.xml", synthetic};
    }();
    return paths;
}

const char *const kNames[] = {"sim_descriptor", "sim_settings", "synthetic_descriptor"};

// The same reading as the graph reader, with handlers that do nothing.
bool RawExpatParse(const std::string &path)
{
    FILE *file = ka_cipr_fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    XML_Parser parser = XML_ParserCreate(nullptr);
    // Expat still calls the empty handlers for each element, so the baseline includes the cost of
    // the callbacks but no work inside them.
    XML_SetElementHandler(
        parser, [](void *, const XML_Char *, const XML_Char **) {}, [](void *, const XML_Char *) {});
    char buffer[GQMZ::GQMZParser::kChunkSize];
    bool ok = true;
    for (;;)
    {
        size_t count = ka_cipr_fread(buffer, 1, sizeof(buffer), file);
        // A short read marks the end. A file of exactly 8,192 bytes takes three reads, of 4,096,
        // 4,096 and 0 bytes, and the empty last one tells expat that the document is complete.
        bool final = count < sizeof(buffer);
        // The read error is tested first because a failed read is also short and would otherwise
        // pass for the end of the file.
        if (ka_cipr_ferror(file) || XML_Parse(parser, buffer, static_cast<int>(count), final) == XML_STATUS_ERROR)
        {
            ok = false;
            break;
        }
        if (final)
            break;
    }
    XML_ParserFree(parser);
    ka_cipr_fclose(file);
    return ok;
}

// Success is judged by whether a tree came back. The caller owns that tree, and deleting it here
// puts its teardown inside the measured time.
bool GraphParse(const std::string &path)
{
    GQMZ::GQMZParser parser;
    GQMZ::IGraphConfig *tree = nullptr;
    parser.parseGQMZXmlFile(path.c_str(), &tree);
    bool ok = tree != nullptr;
    delete tree;
    return ok;
}

void BM_RawExpat(benchmark::State &state)
{
    // Taking the path before the loop keeps the writing of the synthetic file out of the timing.
    const std::string &path = Documents()[static_cast<size_t>(state.range(0))];
    for (auto _ : state)
        if (!RawExpatParse(path))
            state.SkipWithError("expat refused the document");
    state.SetLabel(kNames[state.range(0)]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_RawExpat)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

void BM_GraphParse(benchmark::State &state)
{
    using Clock = std::chrono::steady_clock;
    const std::string &path = Documents()[static_cast<size_t>(state.range(0))];
    Clock::duration parsing{};
    for (auto _ : state)
    {
        Clock::time_point start = Clock::now();
        if (!GraphParse(path))
            state.SkipWithError("the graph reader refused the document");
        parsing += Clock::now() - start;
    }
    // The bare parse of the same bytes, as many times (at most 2,000), for the ratio.
    int64_t rounds = std::min<int64_t>(static_cast<int64_t>(state.iterations()), 2000);
    Clock::time_point start = Clock::now();
    for (int64_t i = 0; i < rounds; ++i)
        if (!RawExpatParse(path))
        {
            state.SkipWithError("expat refused the document");
            return;
        }
    // Each sum is divided by its own count, since the two can differ: after 5,000 iterations the
    // bare parse still runs 2,000 times. Means of 300 and 100 microseconds would give a vs_expat
    // of 3.
    double expat = std::chrono::duration<double>(Clock::now() - start).count() / static_cast<double>(rounds);
    double graph = std::chrono::duration<double>(parsing).count() / static_cast<double>(state.iterations());
    state.counters["expat_us"] = expat * 1e6;
    state.counters["vs_expat"] = graph / expat;
    state.SetLabel(kNames[state.range(0)]);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_GraphParse)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

} // namespace

ORVEX_BENCH_MAIN()
