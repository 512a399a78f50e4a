/*
 * Picks the helper object for a graph's imaging-unit generation and holds the kernel and format
 * work that generation 5 adds to the common base. The factory reads the version text once and
 * stores the resulting number in the object, so later decisions use that number and not the text.
 * The generation 5 format methods edit the graph tree in place: they go from a port to its peer,
 * from there up to the program group, and write "format" texts along the way. The base versions at
 * the end refuse with an error code and touch nothing.
 */
#include "graph/gqmz_isputils.h"

#include <new>

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_formats.h"
#include "graph/gqmz_log.h"
#include "graph/gqmz_utils.h"

namespace GQMZ
{
namespace
{
constexpr uint32_t kPlanarCompressedFourcc = 0x43495955; // "CIYU", YUV420_8_PL_C
constexpr uint32_t kTnrCompressedFourcc = 0x43543132;    // "CT12", YUV420_8_SP_C_TNR

// Gives "NA" for a null or unnamed node, so the error messages below can print a result without
// checking the node first.
std::string NameText(IGraphConfig *node)
{
    std::string name;
    if (node == nullptr || node->getValue(UID_NAME, name) != ka_err_none)
        return "NA";
    return name;
}
} // namespace

std::shared_ptr<IspUtils> IspUtils::create(IGraphConfig *graph)
{
    if (graph == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Given pointer is null. GQMZ Isp Utils not initialized.");
        return {};
    }
    std::string versionText;
    // A graph without version text is not refused: with the text emptied no tag matches, the
    // generation stays 0 and the switch takes its default case.
    if (graph->getValue(std::vector<ItemUID>{UID_GRAPH, UID_VERSION}, versionText) != ka_err_none)
        versionText.clear();
    uint32_t generation = 0;
    // The tag may stand anywhere in the text, and the tests run in order, so a text with both
    // "ZEB5" and "ZEB6" counts as 5.
    if (versionText.find("ZEB5") != std::string::npos)
        generation = 5;
    else if (versionText.find("ZEB6") != std::string::npos)
        generation = 6;
    else if (versionText.find("ZEB7") != std::string::npos)
        generation = 7;
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Detected ZEB version in the graph: %s enum[%d]", versionText.c_str(),
               generation);

    std::shared_ptr<IspUtils> utils;
    switch (generation)
    {
    case 5:
        utils = std::shared_ptr<IspUtils>(new (std::nothrow) Zeb5IspUtils(graph, generation));
        break;
    case 6:
        utils = std::shared_ptr<IspUtils>(new (std::nothrow) Zeb6IspUtils(graph, generation));
        break;
    case 7:
        utils = std::shared_ptr<IspUtils>(new (std::nothrow) Zeb7IspUtils(graph, generation));
        break;
    // The caller still gets an object after the error message. Its stored version is 0, also for a
    // text that names a generation 4 tag, so getZebVersion() does not answer 4 for it.
    default:
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "ZEB version not supported in GQMZ Isp Utils.");
        utils = std::shared_ptr<IspUtils>(new (std::nothrow) Zeb4IspUtils(graph, generation));
        break;
    }
    return utils;
}

bool IspUtilsCommon::isDvsEnabled()
{
    if (graph == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "gqmz isp utils uninitialized");
        return true;
    }
    int32_t dvs = 0;
    return graph->getValue(UID_DVS, dvs) == ka_err_none && dvs != 0;
}

// ---- generation 5 ----

int32_t Zeb5IspUtils::getKernelConfigs(std::vector<kernelConfig> &configs)
{
    if (graph == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "gqmz isp utils uninitialized");
        return -ka_err_data;
    }
    // Success with nothing appended: a graph that stabilises needs the statistics kernel, so no
    // override is given for it.
    if (getZebVersion() != 5 || isDvsEnabled())
        return ka_err_none;
    kernelConfig config;
    // Just the enable state is marked as overridden; bpp and metadata keep their zeros and are not
    // flagged in the mask.
    config.mask = kernelConfig::MASK_ENABLE;
    config.kernel_uuid = kDvsStatisticsUuid;
    config.enable = 2;
    configs.push_back(config);
    return ka_err_none;
}

int32_t Zeb5IspUtils::setPeerFormat(IGraphConfig *port, const std::string &format)
{
    IGraphConfig *peer = nullptr;
    int32_t status = GraphCameraUtil::GetPortPeer(port, &peer);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "couldn't find peer for %s, cannot apply format.",
                   NameText(port).c_str());
        return status;
    }
    status = peer->setValue(UID_FORMAT, format);
    // A peer without a "format" attribute takes no format this way.
    if (status == ka_err_none || status == -ka_err_unsupported)
        return ka_err_none;
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Couldn't set format %s for %s", format.c_str(), NameText(peer).c_str());
    return status;
}

// Three kinds of port get a format: the peers of the group's non-private ports of direction 0 get
// the planar compressed one, the group's own TNR ports get the TNR one, and the port's peer gets
// the caller's. Formats written before an error return stay written.
int32_t Zeb5IspUtils::applyCompressedFormat(IGraphConfig *port, const std::string &format)
{
    if (ka_qmz_format_by_name(format.c_str()) == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Trying to apply compression with non-compressed format %s",
                   format.c_str());
        return -ka_err_argument;
    }
    IGraphConfig *peer = nullptr;
    int32_t status = GraphCameraUtil::GetPortPeer(port, &peer);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "couldn't find peer for %s, cannot apply format.",
                   NameText(port).c_str());
        return status;
    }
    // The walk below covers the children of this node, so it must really be a program group. An
    // unknown type text converts to key 0 and fails the comparison too.
    IGraphConfig *programGroup = peer->getAncestor();
    std::string type;
    if (programGroup == nullptr || programGroup->getValue(UID_TYPE, type) != ka_err_none ||
        ItemUID::StringToKey(type) != UID_PROGRAM_GROUP)
        return -ka_err_corrupted;

    ka_qmz_format planar{};
    status = ka_qmz_format_by_fourcc(kPlanarCompressedFourcc, &planar);
    if (status != ka_err_none)
        return status;

    NodeIterator ports(programGroup);
    for (IGraphConfig *groupPort = ports.IterateByType(UID_PORT); groupPort != nullptr;
         groupPort = ports.IterateByType(UID_PORT))
    {
        int32_t isPrivate = 0;
        // A missing "private" attribute counts as not private. The result of setPeerFormat is
        // dropped on purpose of the walk: a port without a peer is logged there and the remaining
        // ports are still handled.
        if (GraphCameraUtil::GetPortDirection(groupPort) == 0 &&
            (groupPort->getValue(UID_PRIVATE, isPrivate) != ka_err_none || isPrivate == 0))
            setPeerFormat(groupPort, planar.name);

        std::string portName = groupPort->getKeyString();
        if (portName == "tnr_output" || portName == "tnr_input")
        {
            ka_qmz_format tnr{};
            status = ka_qmz_format_by_fourcc(kTnrCompressedFourcc, &tnr);
            if (status != ka_err_none)
                return status;
            status = groupPort->setValue(UID_FORMAT, std::string(tnr.name));
            if (status != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Couldn't set format %s for %s", tnr.name,
                           NameText(groupPort).c_str());
                return status;
            }
        }
    }
    // Written after the loop, so the caller's format wins on this port even if the loop gave it
    // another one.
    status = peer->setValue(UID_FORMAT, format);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Couldn't set format %s for %s", format.c_str(),
                   NameText(peer).c_str());
        return status;
    }
    return ka_err_none;
}

// ---- generations without overrides or format operations ----

int32_t IspUtilsCommon::getKernelConfigs(std::vector<kernelConfig> &)
{
    return -ka_err_generation;
}

int32_t IspUtilsCommon::setPeerFormat(IGraphConfig *, const std::string &)
{
    return -ka_err_generation;
}

int32_t IspUtilsCommon::applyCompressedFormat(IGraphConfig *, const std::string &)
{
    return -ka_err_generation;
}

} // namespace GQMZ
