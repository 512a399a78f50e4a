/*
 * Turns a camera graph into arrays of run-kernel records, grouped by stream id and by program
 * group, where a filled record points at the resolution history that reaches its kernel. init()
 * hands graphs of version 6 and up to mGraphUtil; for older ones generateKernelLists() chains
 * streams from the sinks upstream, counts and allocates, then fills the streams source end first,
 * so that a stream finds its upstream port's history in portHistory. Stream entries point into
 * mRecords, and the group arrays are shallow copies made last. The run-kernel getters answer from
 * these arrays or from mGraphUtil, so init() has to come first.
 */
#include "graph/gqmz_rudutils.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <new>
#include <set>

#include "cipr/ka_err.h"
#include "cipr/ka_log.h"
#include "graph/gqmz_log.h"
#include "graph/gqmz_utils.h"

namespace GQMZ
{
namespace
{
constexpr const char *kNotInitialized = "Error: VyrRudUtils not initialized.";
constexpr const char *kNoSource = "Error: Couldn't find any source (sensor or buf src). Check your settings.";
// The number of list items getMbrLimits() expects, and the most it stores.
constexpr size_t kMbrItems = VyrRudUtils::kMbrRows * VyrRudUtils::kMbrColumns;

// A null node and a node without a name both give "NA", so log calls can pass a node unchecked and
// getSourceResolutionHistory() can take the name before it tests the pointer.
std::string nameOf(IGraphConfig *node)
{
    std::string name;
    if (node == nullptr || node->getValue(UID_NAME, name) != ka_err_none)
        return "NA";
    return name;
}

// Splits at ","; an empty item between two commas counts, an empty final item does not.
std::vector<std::string> splitItems(const std::string &text)
{
    std::vector<std::string> items;
    size_t start = 0;
    while (start < text.size())
    {
        size_t end = text.find(',', start);
        if (end == std::string::npos)
            end = text.size();
        items.push_back(text.substr(start, end - start));
        // For the last item end equals text.size(), so start moves past the size and the loop
        // ends. "1,,2," gives "1", "" and "2": after the final comma start equals the size, so
        // nothing more is added.
        start = end + 1;
    }
    return items;
}

// The whole item as a decimal number; blanks before and after it are accepted.
bool parseItem(const std::string &item, int32_t &value)
{
    const char *begin = item.c_str();
    char *end = nullptr;
    // strtoll sets errno on failure but does not clear it on success, so an ERANGE left by an
    // earlier call would make a good number look out of range.
    errno = 0;
    long long parsed = std::strtoll(begin, &end, 10);
    // Blanks are skipped only once a number was read. For an item of blanks alone strtoll leaves
    // end at begin, and moving it here would hide that from the next test and let the item pass as
    // 0.
    while (end != begin && (*end == ' ' || *end == '\t'))
        ++end;
    // The number is parsed as long long so that values outside 32 bits are seen rather than cut:
    // "2147483648" parses without ERANGE and is refused by the INT32_MAX test. "12 " passes, "12
    // 3" and "" do not. On refusal value keeps what it held.
    if (end == begin || *end != '\0' || errno == ERANGE || parsed < INT32_MIN || parsed > INT32_MAX)
        return false;
    value = static_cast<int32_t>(parsed);
    return true;
}

// The type of value picks this overload, so a caller chooses the number format by the variable it
// passes. The blank, leftover and range rules match the integer form, and value is again written
// on success only.
bool parseItem(const std::string &item, float &value)
{
    const char *begin = item.c_str();
    char *end = nullptr;
    errno = 0;
    float parsed = std::strtof(begin, &end);
    while (end != begin && (*end == ' ' || *end == '\t'))
        ++end;
    if (end == begin || *end != '\0' || errno == ERANGE)
        return false;
    value = parsed;
    return true;
}

// A descendant by "a:b" names that are all keys; names outside the key table are no node of the graph.
IGraphConfig *descendantByNames(IGraphConfig *node, const std::string &path)
{
    if (node == nullptr)
        return nullptr;
    std::vector<ItemUID> keys = ItemUID::StringToPath(path);
    // One unknown name voids the whole path, before the graph is asked for a key that belongs to
    // no node.
    for (ItemUID key : keys)
        if (key == UID_NA)
            return nullptr;
    // An empty path gives null rather than the start node, so a result is a real descendant.
    return keys.empty() ? nullptr : node->getDescendant(keys);
}

// A null source and a source without the port both give null, so callers need to test just the
// result.
IGraphConfig *port0Of(IGraphConfig *source)
{
    return descendantByNames(source, "port_0");
}

// t x m / d in 1/16 steps, rounded down, as the firmware's history does; the product cannot overflow.
int32_t scaleTerm(int32_t term, int64_t multiplier, int64_t divisor)
{
    // Multiplying before dividing keeps the fraction until the end, and the shift drops it: term 5
    // with multiplier 3 and divisor 2 is 240 / 2 = 120 sixteenths, and 120 >> 4 = 7, for 7.5. The
    // divisor must not be 0; readSensorModeGeometry() replaces a zero numerator for that reason.
    return static_cast<int32_t>(((static_cast<int64_t>(term) * multiplier) * 16 / divisor) >> 4);
}

void mirrorCrops(ka_isp_vyr_crop &crop, int32_t left, int32_t top)
{
    // The braces fill the fields by position, so this line depends on the order in which
    // ka_isp_vyr_crop declares them.
    crop = {left, top, left, top};
}

// Sizes and left/top crops (right and bottom mirror them) of one stage port.
int32_t readMirroredPort(IGraphConfig *port, int32_t &width, int32_t &height, ka_isp_vyr_crop &crop)
{
    int32_t left = 0;
    int32_t top = 0;
    int32_t status = GraphCameraUtil::GetDimensions(port, &width, &height, &left, &top);
    // The crop is written on success only, while width and height go straight to GetDimensions().
    if (status == ka_err_none)
        mirrorCrops(crop, left, top);
    return status;
}

// The sensor mode as the pixel array, the binner and the scaler make it.
struct SensorModeGeometry
{
    // Sizes and crops start at zero, so a stage that is not read adds nothing to the crop sums of
    // sensorHistory().
    struct Stage
    {
        int32_t inputWidth = 0;
        int32_t inputHeight = 0;
        ka_isp_vyr_crop inputCrop{};
        int32_t outputWidth = 0;
        int32_t outputHeight = 0;
        ka_isp_vyr_crop outputCrop{};
    };
    Stage pixelArray;
    Stage binner;
    Stage scaler;
    // The factors and the ratio start at 1, the neutral value: without a binner or scaler node the
    // crops are carried back unchanged.
    int32_t hFactor = 1;
    int32_t vFactor = 1;
    int32_t numerator = 1;
    int32_t denominator = 1;
};

// Reads a present stage's input and output children; a missing child ends the reading, with the stage's earlier
// result for a missing input and 0 for a missing output.
int32_t readStagePorts(IGraphConfig *stage, const char *name, SensorModeGeometry::Stage &geometry, bool &complete,
                       int32_t earlier = ka_err_none)
{
    // Tells a full reading from one that ended early with a success status.
    // readSensorModeGeometry() needs the difference to stop at an unfinished binner instead of
    // going on to the scaler.
    complete = false;
    IGraphConfig *input = stage->getDescendant(UID_INPUT);
    if (input == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get %s:input", name);
        return earlier;
    }
    int32_t status = readMirroredPort(input, geometry.inputWidth, geometry.inputHeight, geometry.inputCrop);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get %s input dimensions and crop", name);
        return status;
    }
    IGraphConfig *output = stage->getDescendant(UID_OUTPUT);
    if (output == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get %s:output", name);
        return ka_err_none;
    }
    status = readMirroredPort(output, geometry.outputWidth, geometry.outputHeight, geometry.outputCrop);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get %s output dimensions and crop", name);
        return status;
    }
    complete = true;
    return ka_err_none;
}

int32_t readSensorModeGeometry(IGraphConfig *source, SensorModeGeometry &mode)
{
    int32_t width = 0;
    int32_t height = 0;
    // The source's own size is a fallback for a missing pixel array input, yet a source without a
    // size fails at once, whatever its stages say.
    int32_t status = GraphCameraUtil::GetDimensions(source, &width, &height);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get dimensions(width, height) for the source %s",
                   nameOf(source).c_str());
        GraphCameraUtil::Dump(source, 0);
        return status;
    }
    auto &pixelArray = mode.pixelArray;
    IGraphConfig *pixelArrayInput = source->getDescendant(std::vector<ItemUID>{UID_PIXEL_ARRAY, UID_INPUT});
    if (pixelArrayInput == nullptr)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag,
                   "Warning, no pixel_array, make sure source has no pixel array. Defaulting to sensor dimensions.");
        pixelArray.inputWidth = pixelArray.outputWidth = width;
        pixelArray.inputHeight = pixelArray.outputHeight = height;
    }
    else
    {
        status = readMirroredPort(pixelArrayInput, pixelArray.inputWidth, pixelArray.inputHeight, pixelArray.inputCrop);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get pixel array dimensions");
            return status;
        }
    }
    // Looked up apart from the input, because a pixel array may have one child and not the other.
    IGraphConfig *pixelArrayOutput = source->getDescendant(std::vector<ItemUID>{UID_PIXEL_ARRAY, UID_OUTPUT});
    // Ending here counts as success: the binner and scaler keep zero crops and factors of 1, so
    // the history is built from the pixel array's input crop and the back end's crop alone.
    if (pixelArrayOutput == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get pixel_array:output");
        return ka_err_none;
    }
    // Just the size is read. The pixel array's output crop stays zero, and sensorHistory() does
    // not add it.
    status = GraphCameraUtil::GetDimensions(pixelArrayOutput, &pixelArray.outputWidth, &pixelArray.outputHeight);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get pixel array output dimensions");
        return status;
    }

    bool complete = false;
    IGraphConfig *binner = source->getDescendant(UID_BINNER);
    // A sensor mode without a binner passes the pixel array's output size through, so the scaler
    // step below can take the binner's output in both cases.
    if (binner == nullptr)
    {
        mode.binner.inputWidth = mode.binner.outputWidth = pixelArray.outputWidth;
        mode.binner.inputHeight = mode.binner.outputHeight = pixelArray.outputHeight;
    }
    else
    {
        status = GraphCameraUtil::GetBinningFactors(binner, mode.hFactor, mode.vFactor);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: Couldn't get binning factor");
            return status;
        }
        // Each axis takes its own factor.
        if (mode.hFactor != mode.vFactor)
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Sensor mode bins by %d horizontally and by %d vertically",
                       mode.hFactor, mode.vFactor);
        status = readStagePorts(binner, "binner", mode.binner, complete);
        // An unfinished binner ends the reading with its own status, which may be success; the
        // scaler then keeps its defaults.
        if (status != ka_err_none || !complete)
            return status;
    }

    IGraphConfig *scaler = source->getDescendant(UID_SCALER);
    // With no scaler the binner's output is the final size, and the ratio stays at 1/1.
    if (scaler == nullptr)
    {
        mode.scaler.inputWidth = mode.scaler.outputWidth = mode.binner.outputWidth;
        mode.scaler.inputHeight = mode.scaler.outputHeight = mode.binner.outputHeight;
        return ka_err_none;
    }
    // Kept apart from status because a missing ratio alone is not fatal. It matters again only if
    // the scaler has no input child either.
    const int32_t ratioStatus = GraphCameraUtil::GetScalingRatios(scaler, mode.numerator, mode.denominator);
    if (ratioStatus != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Warning: Couldn't get scaling factor: Default to 1/1");
        mode.numerator = mode.denominator = 1;
    }
    // The denominator is a factor of hBack and vBack in sensorHistory(); at 0 it would wipe out
    // the crops made behind the scaler.
    if (mode.denominator == 0)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Scaling Denominator is 0! Wrong setting! Set to 1");
        mode.denominator = 1;
    }
    // The numerator ends up as the divisor in scaleTerm(), so a 0 must not get past this point.
    if (mode.numerator == 0)
    {
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Scaling Numerator is 0! Wrong setting! Set to 1");
        mode.numerator = 1;
    }
    // Passing ratioStatus on makes a scaler with neither ratio nor input fail, while one that
    // lacks just the ratio is read with 1/1 and succeeds.
    return readStagePorts(scaler, "scaler", mode.scaler, complete, ratioStatus);
}

// Sums up what happens to the image before the first kernel: the input size is that of the pixel
// array, the output size that of the back end, and the crops of the stages between are converted
// to pixel array pixels and added into one input crop.
int32_t sensorHistory(ka_isp_vyr_resolution_info &history, IGraphConfig *source)
{
    const std::string name = nameOf(source);
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Calculating resolution history for source %s", name.c_str());
    SensorModeGeometry mode;
    int32_t status = readSensorModeGeometry(source, mode);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get sensor mode information");
        return status;
    }
    IGraphConfig *port0 = port0Of(source);
    if (port0 == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not find port_0- check node description");
        return -ka_err_not_found;
    }
    // Filled as a separate record because its crop is in scaled pixels and cannot be copied into
    // history as it stands.
    ka_isp_vyr_resolution_info backEnd{};
    status = VyrRudUtils::getCsiBeResolution(port0, backEnd);
    if (status != ka_err_none)
        return status;

    // Cleared only after the readings above succeeded, so a failure leaves the caller's history
    // untouched. The output crop stays zero, since the crops are expressed on the input side.
    history = {};
    history.input_width = mode.pixelArray.inputWidth;
    history.input_height = mode.pixelArray.inputHeight;
    history.output_width = backEnd.output_width;
    history.output_height = backEnd.output_height;
    ka_isp_vyr_crop &sums = history.input_crop;
    sums = mode.pixelArray.inputCrop;
    // The binner's input is still in pixel array pixels, so its crops count one to one.
    VyrRudUtils::addScaledCrops(sums, mode.binner.inputCrop, 1, 1, 1);
    // Behind the binner one pixel stands for hFactor by vFactor array pixels: with hFactor 2 a
    // left crop of 6 adds 12. The scaler's input crop in the next call is in the same binned
    // pixels and takes the same factors.
    VyrRudUtils::addScaledCrops(sums, mode.binner.outputCrop, mode.hFactor, mode.vFactor, 1);
    VyrRudUtils::addScaledCrops(sums, mode.scaler.inputCrop, mode.hFactor, mode.vFactor, 1);
    // The scaler's output and the formatter's crops are in scaled pixels: back through the ratio and the binning.
    const int64_t hBack = static_cast<int64_t>(mode.denominator) * mode.hFactor;
    // With a ratio of 1/2 and a vFactor of 2, vBack is 2 x 2 = 4 and the divisor is 1, so a top
    // crop of 8 scaled rows adds 32 rows of the pixel array. The 64-bit cast keeps the product of
    // two 32-bit values from overflowing.
    const int64_t vBack = static_cast<int64_t>(mode.denominator) * mode.vFactor;
    VyrRudUtils::addScaledCrops(sums, mode.scaler.outputCrop, hBack, vBack, mode.numerator);
    VyrRudUtils::addScaledCrops(sums, backEnd.input_crop, hBack, vBack, mode.numerator);
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Resolution history for source %s DONE", name.c_str());
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "History %s", VyrRudUtils::resInfoToString(&history).c_str());
    return ka_err_none;
}

// The source's port_0 and its size; a missing port is logged with the source kind's message.
int32_t sizedPort0(IGraphConfig *source, const std::string &missing, IGraphConfig *&port0, int32_t &width,
                   int32_t &height)
{
    // Written even when the lookup fails, so the caller then holds null rather than an old
    // pointer.
    port0 = port0Of(source);
    if (port0 == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s", missing.c_str());
        return -ka_err_not_found;
    }
    int32_t status = GraphCameraUtil::GetDimensions(port0, &width, &height);
    // A size that cannot be read is logged here, and the status still goes back to the caller.
    if (status != ka_err_none)
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get dimensions(width, height) for the source %s",
                   nameOf(source).c_str());
    return status;
}

// The history is the back end's geometry as it stands, since there are no sensor stages to carry
// crops back through. The port's size is read as a check: a port without one fails, but the
// numbers are not used. history changes on success only.
int32_t testPatternHistory(ka_isp_vyr_resolution_info &history, IGraphConfig *source)
{
    IGraphConfig *port0 = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t status = sizedPort0(source, "Could not find TPG port_0- check node description", port0, width, height);
    if (status != ka_err_none)
        return status;
    ka_isp_vyr_resolution_info backEnd{};
    status = VyrRudUtils::getCsiBeResolution(port0, backEnd);
    if (status == ka_err_none)
        history = backEnd;
    return status;
}

// A buffer's image has no stages in front of it that this code reads, so input and output size are
// both the port's size and the crops are zero. Scale and crop therefore start from nothing at the
// first kernel.
int32_t bufferSourceHistory(ka_isp_vyr_resolution_info &history, IGraphConfig *source)
{
    IGraphConfig *port0 = nullptr;
    int32_t width = 0;
    int32_t height = 0;
    int32_t status = sizedPort0(source, "Could not find " + nameOf(source) + " port_0- check node description", port0,
                                width, height);
    if (status != ka_err_none)
        return status;
    history = {};
    history.input_width = history.output_width = width;
    history.input_height = history.output_height = height;
    return ka_err_none;
}

void logResolution(uint32_t level, const char *name, const ka_isp_vyr_resolution_info &info)
{
    ka_qmz_log(level, kGqmzLogTag, "%s:%s", name, VyrRudUtils::resInfoToString(&info).c_str());
}
} // namespace
namespace
{
void dumpResolutionInfos(const ka_isp_vyr_run_kernels *kernel)
{
    if (kernel->resolution_info == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "res info: NULL");
        return;
    }
    // A non-null pointer with a count of 0 stands for one record, printed without an index. That
    // is how populateKernelArray() leaves its entries: it sets the pointer but not the count,
    // which keeps the zero from allocation.
    if (kernel->resolution_info_count == 0)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "res_info: %s",
                   VyrRudUtils::resInfoToString(kernel->resolution_info).c_str());
        return;
    }
    for (uint32_t index = 0; index < kernel->resolution_info_count; ++index)
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "res_info[%d]: %s", static_cast<int32_t>(index),
                   VyrRudUtils::resInfoToString(&kernel->resolution_info[index]).c_str());
}
} // namespace

std::string VyrRudUtils::resInfoToString(const ka_isp_vyr_resolution_info *info)
{
    // Lets callers pass a pointer that may be null straight into a log call.
    if (info == nullptr)
        return "NULL";
    char text[256] = {};
    // Twelve 32-bit numbers of at most 11 characters, plus about 60 characters of labels, stay
    // under 200, so the text fits the buffer in full.
    ka_cipr_snprintf(text, sizeof(text), sizeof(text) - 1,
                     "(iw: %d ih: %d (l: %d, t: %d, r: %d, b: %d),ow: %d, oh: %d (l: %d, t: %d, r: %d, b: %d)",
                     info->input_width, info->input_height, info->input_crop.left, info->input_crop.top,
                     info->input_crop.right, info->input_crop.bottom, info->output_width, info->output_height,
                     info->output_crop.left, info->output_crop.top, info->output_crop.right, info->output_crop.bottom);
    return text;
}

const char *VyrRudUtils::kernelStateName(int32_t enable)
{
    switch (enable)
    {
    case KA_ISP_VYR_KERNEL_BYPASS:
        return "BYPASS";
    case KA_ISP_VYR_KERNEL_ENABLED:
        return "ENABLED";
    case KA_ISP_VYR_KERNEL_DISABLED:
        return "DISABLED";
    // The state is a plain integer that comes from the graph or from an override, so a number
    // outside the three known states has to print as something.
    default:
        return "NOT SUPPORTED";
    }
}

// Prints a resolution_info and a resolution_history that are null as such, because surplus slots
// of a stream are left with both pointers null.
void VyrRudUtils::dumpRunKernel(const ka_isp_vyr_run_kernels *kernel)
{
    if (kernel == nullptr)
        return;
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "kernel_uuid: %d [%s (%d)]", static_cast<int32_t>(kernel->kernel_uuid),
               kernelStateName(kernel->enable), kernel->enable);
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "stream_id %d", kernel->stream_id);
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "metadata: (%d %d %d %d)", kernel->metadata[0], kernel->metadata[1],
               kernel->metadata[2], kernel->metadata[3]);
    dumpResolutionInfos(kernel);
    if (kernel->resolution_history != nullptr)
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s:%s", "resolution_history",
                   resInfoToString(kernel->resolution_history).c_str());
    else
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "res history: NULL");
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "bpp_info in:%d out:%d", kernel->bpp_info.in, kernel->bpp_info.out);
}

void VyrRudUtils::dumpRunKernels(const ka_isp_vyr_run_kernels *kernels, uint32_t count)
{
    if (kernels == nullptr)
        return;
    for (uint32_t index = 0; index < count; ++index)
    {
        if (index != 0)
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "-------------------------------------------------------");
        dumpRunKernel(&kernels[index]);
    }
}

// useStreamId picks the attribute by which program groups are gathered into one kernel array, both
// in groupIdOf() and in the call to mGraphUtil.analyze().
VyrRudUtils::VyrRudUtils(bool useStreamId) : mUseStreamId(useStreamId), mGraphUtil(this)
{
}

VyrRudUtils::~VyrRudUtils()
{
    freeKernelArrays();
}

// The counting pass and the filling pass both ask here, so a group's kernels are placed in the
// array in which they were counted. Two different ways of reading the id would break the slot
// arithmetic.
int32_t VyrRudUtils::groupIdOf(IGraphConfig *programGroup, int32_t &id) const
{
    return programGroup->getValue(mUseStreamId ? UID_STREAM_ID : UID_EXEC_CTX_ID, id);
}

// The source pointer is left alone when there is no graph, and is null when the graph has neither
// kind of source; callers go by the status.
int32_t VyrRudUtils::sourceNode(IGraphConfig *&source) const
{
    if (mRoot == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s", kNotInitialized);
        return -ka_err_not_found;
    }
    // A sensor wins when the graph holds both a sensor and a buffer source.
    source = mRoot->getDescendant(UID_SENSOR);
    if (source == nullptr)
        source = mRoot->getDescendant(UID_BUFFER_SRC0);
    if (source == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s", kNoSource);
        return -ka_err_not_found;
    }
    return ka_err_none;
}

// May be called again with another graph: what the earlier call built is dropped first. The
// graph's nodes are referred to by pointer and not copied, so the graph has to stay alive until
// release() or the next init().
int32_t VyrRudUtils::init(IGraphConfig *handle)
{
    if (handle == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "GC Handle NULL");
        return -ka_err_argument;
    }
    // A set mRoot means an earlier init() got this far. Its arrays are keyed by nodes of the old
    // graph and would otherwise mix with the new counts, which are added to the entries of
    // mStreamKernels.
    if (mRoot != nullptr)
    {
        mExecCtxIndex.clear();
        freeKernelArrays();
    }
    mGraphUtil.reset();
    // Lookups later start at the root, so the caller may pass whichever node of the graph it has.
    mRoot = handle->getRoot();
    if (mRoot == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "GC Handle root is NULL");
        return -ka_err_argument;
    }
    mIspUtils = IspUtils::create(handle);
    if (!mIspUtils)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "ISP utils init failed");
        return -ka_err_not_found;
    }
    mIspVersion = static_cast<int32_t>(mIspUtils->getZebVersion());
    // Below version 6 the graph itself may still use the later layout: one program group with a
    // UID_KLINK descendant is enough to treat it as version 6.
    if (mIspVersion < 6)
    {
        NodeIterator groups(mRoot);
        for (IGraphConfig *group = groups.IterateByType(UID_PROGRAM_GROUP); group != nullptr;
             group = groups.IterateByType(UID_PROGRAM_GROUP))
        {
            if (group->getDescendant(UID_KLINK) != nullptr)
            {
                mIspVersion = 6;
                break;
            }
        }
    }
    // From here on mGraphUtil holds the settings and mStreamKernels stays empty. The getters tell
    // the two cases apart by holdsSettings(), not by the version.
    if (mIspVersion >= 6)
        return mGraphUtil.analyze(mUseStreamId ? UID_STREAM_ID : UID_EXEC_CTX_ID, mRoot, mIspVersion);

    // A failure is logged and returned at the end, after the summary of the arrays, so the log
    // shows how far the work came.
    int32_t status = generateKernelLists();
    if (status != ka_err_none)
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Generating kernel lists failed");
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "RUD utils initialized with %lu exec contexts",
               static_cast<unsigned long>(mStreamKernels.size()));
    for (const auto &[id, array] : mStreamKernels)
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "RUD utils exec-context %d has %d kernels", id,
                   static_cast<int32_t>(array.count));
    return status;
}

// The steps depend on each other: the chains give the order of the streams, the counts of all
// groups are needed before the stream arrays can be sized, the arrays must exist before they are
// filled, and the group copies can be made only from filled arrays.
int32_t VyrRudUtils::generateKernelLists()
{
    int32_t status = ka_err_none;
    StreamChains chains;
    PortHistoryMap portHistory;
    std::set<int32_t> handled;
    std::vector<IGraphConfig *> sources;

    status = buildStreamChains(chains);
    if (status != ka_err_none)
        return status;
    {
        NodeIterator hardware(mRoot);
        // A graph with a hardware node gets stream 0 with one slot even without kernels. Groups of
        // stream 0 add to that count: with two kernels the array has 3 slots, and
        // populateKernelArray() sets the third to bypass.
        if (hardware.IterateByType(UID_HW) != nullptr && mStreamKernels.find(0) == mStreamKernels.end())
            mStreamKernels[0].count = 1;
    }
    {
        NodeIterator groups(mRoot);
        for (IGraphConfig *group = groups.IterateByType(UID_PROGRAM_GROUP); group != nullptr;
             group = groups.IterateByType(UID_PROGRAM_GROUP))
        {
            int32_t id = 0;
            status = groupIdOf(group, id);
            if (status != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Couldn't get stream id or exec ctx id for pg %s",
                           nameOf(group).c_str());
                return status;
            }
            uint32_t kernels = 0;
            GraphCameraUtil::GetKernelCount(group, kernels);
            // A stream is made by its first kernel: groups without kernels add no stream of their own.
            if (kernels != 0)
                mStreamKernels[id].count += kernels;
            KernelArray array;
            // The empty parentheses zero the records, so an entry that fillPgKernelArrays() finds
            // no match for reads as zeros and null pointers. An empty group still gets one
            // element, while its count stays 0.
            array.kernels.reset(new (std::nothrow) ka_isp_vyr_run_kernels[kernels == 0 ? 1 : kernels]());
            if (!array.kernels)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "couldn't create run kernels array, no memory.");
                mPgKernels.clear();
                continue;
            }
            array.count = kernels;
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Allocated %d kernels for pg %s",
                       static_cast<int32_t>(kernels), nameOf(group).c_str());
            // The key is the node's address, which is why getRunKernelsForPg() has to be given the
            // node object of this same graph.
            mPgKernels[group] = std::move(array);
        }
    }
    // Has to wait for the end of the loop above, because several groups can share a stream and add
    // to one count.
    if (allocateStreamKernelArrays() != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Cannot allocate memory for kernel structures.");
        return -ka_err_nomemory;
    }
    // The first active source stands in for a stream whose input has no history yet, so a graph
    // without one cannot be worked out.
    if (GraphCameraUtil::GetActiveSources(mRoot, sources) != ka_err_none || sources.empty())
        return -ka_err_corrupted;

    for (auto &[chainId, chain] : chains)
    {
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Handling stream-chain ctx %d", chainId);
        // A chain is stored sink first, so it is walked backwards to start at the source end. For
        // a chain 2, 1 stream 1 is filled first and leaves the history of its sink ports in
        // portHistory, where stream 2 then looks up the port it is fed from.
        for (auto element = chain.rbegin(); element != chain.rend(); ++element)
        {
            const auto [id, port] = *element;
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Handling stream port ctx-%d - %s", id,
                       GraphCameraUtil::GetFullName(port).c_str());
            // A stream that feeds several sinks is in several chains. It is filled once, and the
            // first result stands.
            if (handled.count(id) != 0)
                continue;
            IGraphConfig *streamPort = nullptr;
            // A stream with an input port is fed by another port, whose history is preferred. A
            // stream without one is taken to start at the source and goes to the else branch.
            if (GraphCameraUtil::GetStreamPorts(UID_STREAM_ID, id, mRoot, &streamPort) == ka_err_none)
            {
                IGraphConfig *peer = nullptr;
                if (GraphCameraUtil::GetPortPeer(streamPort, &peer) != ka_err_none)
                {
                    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "No input peer for stream %d", id);
                    return -ka_err_data;
                }
                // The lookup uses the port at the far end of the link, since histories are stored
                // under the port that puts the pixels out.
                auto known = portHistory.find(peer);
                // The history is passed through mInputHistory: populateKernelArray() starts from
                // that member and not from an argument, so it has to be set before the call below.
                // If the source has to supply it, it is also stored under this stream's outgoing
                // port, where a kernel with that sink port later overwrites it.
                if (known != portHistory.end())
                    mInputHistory = known->second;
                else if (getSourceResolutionHistory(mInputHistory, sources.front()) == ka_err_none)
                    portHistory[port] = mInputHistory;
                else
                {
                    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "No kernel history or source in stream %d", id);
                    return -ka_err_data;
                }
            }
            else if (getSourceResolutionHistory(mInputHistory, sources.front()) == ka_err_none)
                portHistory[port] = mInputHistory;
            else
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "No Input port or source in stream %d", id);
                return -ka_err_data;
            }
            // A stream gets its array from its first kernel or, for stream 0, from the hardware
            // node. A chained stream with neither is in neither map and ends the work with an
            // error.
            auto array = mStreamKernels.find(id);
            auto index = mExecCtxIndex.find(id);
            if (array == mStreamKernels.end() || index == mExecCtxIndex.end())
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not find the exec ctx %d in the run kernels map", id);
                return -ka_err_argument;
            }
            status = populateKernelArray(id, array->second, index->second, portHistory);
            if (status != ka_err_none)
            {
                // The walk has logged what is wrong with the graph.
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Creating kernel list for exec ctx id %d failed", id);
                return -ka_err_not_found;
            }
            handled.insert(id);
        }
    }
    // Runs after the last stream is filled, so that the copies carry the final state, with
    // disabling and overrides applied.
    fillPgKernelArrays();
    return ka_err_none;
}

// Follows one link upstream: from the stream's input port to the peer port that feeds it, then to
// the stream id of that peer. -1 stands for a missing link as well as for bad arguments, and
// buildStreamChains() takes a negative result as the end of the chain.
int32_t VyrRudUtils::getUpstreamContext(int32_t streamId, IGraphConfig **port)
{
    IGraphConfig *streamPort = nullptr;
    IGraphConfig *peer = nullptr;
    if (mRoot == nullptr || port == nullptr ||
        GraphCameraUtil::GetStreamPorts(UID_STREAM_ID, streamId, mRoot, &streamPort) != ka_err_none ||
        GraphCameraUtil::GetPortPeer(streamPort, &peer) != ka_err_none)
        return -1;
    *port = peer;
    return GraphCameraUtil::GetPortExecCtxId(peer, UID_STREAM_ID);
}

// Builds one chain per stream that ends in a pixel data sink, from that stream up through the
// streams feeding it. An item pairs a stream id with the port its pixels leave by.
int32_t VyrRudUtils::buildStreamChains(StreamChains &chains)
{
    std::set<int32_t> visited;
    NodeIterator sinks(mRoot);
    for (IGraphConfig *sink = sinks.IterateByType(UID_SINK); sink != nullptr; sink = sinks.IterateByType(UID_SINK))
    {
        // Sinks for other content start no chain, so a stream that leads only to such sinks is not
        // filled.
        if (GraphCameraUtil::GetPortContentType(sink) != "pixel_data")
            continue;
        int32_t id = 0;
        if (GraphCameraUtil::GetPortIntValue(sink, UID_STREAM_ID, id) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Sink node lacks exec ctx id attribute - fix your config");
            return -ka_err_data;
        }
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "%s is connected to exec-ctx-id %d", nameOf(sink).c_str(), id);
        // Two sinks on the same stream would give the same chain, so the second adds nothing.
        if (chains.find(id) != chains.end())
            continue;
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Generating stream chain for exec-ctx-id %d", id);
        // The set is shared by the chains of all sinks, so a later chain can stop where it meets a
        // stream that an earlier one has been through.
        visited.insert(id);
        IGraphConfig *peer = nullptr;
        if (GraphCameraUtil::GetPortPeer(sink, &peer) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to find peer port for %s", nameOf(sink).c_str());
            return -ka_err_not_found;
        }
        // For the first item the outgoing port is the sink's peer; for later items it is the
        // upstream end of the link, as getUpstreamContext() returns it.
        std::vector<std::pair<int32_t, IGraphConfig *>> chain{{id, peer}};
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Trying to find upstream contexts from %d", id);
        for (int32_t current = id;;)
        {
            IGraphConfig *port = nullptr;
            int32_t upstream = getUpstreamContext(current, &port);
            if (upstream < 0)
                break;
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Found ctx-id %d, with output %s", upstream,
                       GraphCameraUtil::GetFullName(port).c_str());
            chain.emplace_back(upstream, port);
            // The insertion fails for a stream met before, and the chain ends with that stream as
            // its last item. This also stops a loop in the graph: 5 fed by 3 fed by 5 gives the
            // chain 5, 3, 5, and generateKernelLists() skips the repeat through its handled set.
            if (!visited.insert(upstream).second)
                break;
            current = upstream;
        }
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Adding to stream-chain[%d] the following items:", id);
        for (size_t index = 0; index < chain.size(); ++index)
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "stream-chain[%lu]: ctx %d - %s",
                       static_cast<unsigned long>(index), chain[index].first,
                       GraphCameraUtil::GetFullName(chain[index].second).c_str());
        chains[id] = std::move(chain);
    }
    return ka_err_none;
}

// Gives each stream an array of zeroed entries and, for each slot, one history and one resolution
// record. The index kept in mExecCtxIndex is the stream's position in mRecords, so push_back and
// the increment have to stay in step.
int32_t VyrRudUtils::allocateStreamKernelArrays()
{
    mRecords.clear();
    mExecCtxIndex.clear();
    int32_t index = 0;
    for (auto &[id, array] : mStreamKernels)
    {
        RecordVectors records;
        array.kernels.reset(new (std::nothrow) ka_isp_vyr_run_kernels[array.count == 0 ? 1 : array.count]());
        // Doubles as the stop flag: once it holds a message, the loop is skipped or ends and the
        // cleanup below runs.
        const char *failure = array.kernels ? nullptr : "couldn't create run kernels array, no memory.";
        for (uint32_t slot = 0; failure == nullptr && slot < array.count; ++slot)
        {
            // Each record is its own heap object, so the plain pointers that the kernel entries
            // get later stay valid when the vectors grow or are moved into mRecords. second holds
            // the resolution records, first the histories.
            records.second.emplace_back(new (std::nothrow) ka_isp_vyr_resolution_info());
            records.first.emplace_back(new (std::nothrow) ka_isp_vyr_resolution_info());
            if (!records.second.back())
                failure = "couldn't create resolution info struct, no memory.";
            else if (!records.first.back())
                failure = "couldn't create resolution history struct, no memory.";
        }
        if (failure != nullptr)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s", failure);
            // This empties the map the loop is walking, so id and array are gone afterwards and
            // the return has to follow at once. What earlier streams were given is freed too.
            freeKernelArrays();
            return -ka_err_data;
        }
        mRecords.push_back(std::move(records));
        mExecCtxIndex[id] = index;
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Allocated %d kernels for exec ctx %d. Index: %d",
                   static_cast<int32_t>(array.count), id, index);
        ++index;
    }
    return ka_err_none;
}

// Brings the object back to having no graph: calls that need mRoot then report not found until
// init() runs again. Kernel lists handed out earlier point into the arrays freed here.
void VyrRudUtils::release()
{
    mGraphUtil.reset();
    mExecCtxIndex.clear();
    freeKernelArrays();
    mInputHistory = {};
    mRoot = nullptr;
    mIspUtils.reset();
    mIspVersion = 0;
}

void VyrRudUtils::freeKernelArrays()
{
    // The entries of both kernel maps point at records in mRecords, so the maps go before the
    // records. mExecCtxIndex is not touched; init() and release() clear it themselves.
    mPgKernels.clear();
    mStreamKernels.clear();
    mRecords.clear();
}

// Fills the array of one stream, group by group in graph order. In a first phase each kernel's own
// settings go to the slot given by its id; a second phase walks the slots in order and carries the
// resolution from kernel to kernel. It needs mInputHistory set, and it adds the resolution at each
// kernel sink port to portHistory for the groups and streams that follow.
int32_t VyrRudUtils::populateKernelArray(int32_t id, KernelArray &array, int32_t index, PortHistoryMap &portHistory)
{
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Enter %s for ctx %d, index %d",
               "GQMZ::VyrRudUtils::populateKernelArray", id, index);
    logResolution(ka_qmz_log_progress, "inputHistory", mInputHistory);
    for (const auto &[port, history] : portHistory)
        logResolution(ka_qmz_log_progress, GraphCameraUtil::GetFullName(port).c_str(), history);
    // The index comes from mExecCtxIndex and picks this stream's records; one that does not fit
    // mRecords is refused before it is used.
    if (index < 0 || static_cast<size_t>(index) >= mRecords.size())
        return -ka_err_argument;
    auto &histories = mRecords[index].first;
    auto &infos = mRecords[index].second;
    ka_isp_vyr_run_kernels *kernels = array.kernels.get();

    // The running state: the input size and input crop refer to the source, the output size is
    // what the next kernel receives.
    ka_isp_vyr_resolution_info current = mInputHistory;
    bool firstGroup = true;
    // The first slot of the next group. It cannot pass array.count, because a group's count is
    // checked against the slots left, and that in turn keeps the subtraction array.count - base
    // from wrapping.
    uint32_t base = 0;
    // Keyed by slot and kept for the whole stream rather than per group, since disabling walks
    // back over slots of earlier groups.
    std::map<uint32_t, KernelInfo> kernelInfos;
    std::vector<uint32_t> disabled;
    std::vector<kernelConfig> overrides;

    NodeIterator groups(mRoot);
    for (IGraphConfig *group = groups.IterateByType(UID_PROGRAM_GROUP); group != nullptr;
         group = groups.IterateByType(UID_PROGRAM_GROUP))
    {
        int32_t groupId = 0;
        int32_t status = groupIdOf(group, groupId);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get stream id from node %s", nameOf(group).c_str());
            return status;
        }
        // Slots are handed out in the order in which this walk meets the stream's groups, so an
        // earlier group has the lower slots.
        if (groupId != id)
            continue;
        const std::string groupName = nameOf(group);
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Handling PG: %s", groupName.c_str());
        uint32_t count = 0;
        GraphCameraUtil::GetKernelCount(group, count);
        // The group's kernels take the slots base .. base + count - 1, one slot per kernel id.
        if (count > array.count - base || count > histories.size() - base)
            return -ka_err_argument;
        // Marks the ids seen, because the sum test below misses some repeats: three kernels with
        // ids 1, 1 and 1 add up to 3, the same as 0, 1 and 2.
        std::vector<bool> taken(count, false);
        bool duplicate = false;
        int64_t idSum = 0;

        // Phase 1: what each kernel says of itself.
        NodeIterator kernelNodes(group);
        for (IGraphConfig *kernel = kernelNodes.IterateByType(UID_KERNEL); kernel != nullptr;
             kernel = kernelNodes.IterateByType(UID_KERNEL))
        {
            KernelValues values;
            if (readKernelValues(kernel, values) != ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to fetch kernel values '%s'", nameOf(kernel).c_str());
                return -ka_err_argument;
            }
            // The id places the kernel in the arrays: one outside the group's slots is refused before it is used.
            if (values.id < 0 || static_cast<uint32_t>(values.id) >= count)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
                           "Error: Kernel id %d of '%s' in PG %s is outside 0 to %u. Check the GDF.", values.id,
                           nameOf(kernel).c_str(), groupName.c_str(), count - 1);
                return -ka_err_argument;
            }
            // A repeat is only noted here, so that the sum test after the loop comes first and
            // reports its own error code.
            duplicate = duplicate || taken[values.id];
            taken[values.id] = true;
            KernelInfo info;
            info.rcb = values.rcb;
            info.branchPoint = values.branchPoint;
            info.sinkPortId = values.sinkPort;
            info.restorePoint = values.restorePoint;
            // A kernel may name another node as its source. The node is looked up from the root,
            // and in the second phase its size replaces the running one.
            std::string sourceText;
            if (kernel->getValue(UID_SOURCE, sourceText) == ka_err_none)
                info.source = mRoot->getDescendantByString(sourceText);
            idSum += values.id;
            const uint32_t slot = base + static_cast<uint32_t>(values.id);
            // A negative id means the kernel has no sink port. The check fills in info.sinkPort,
            // so it has to run before info is copied into the map.
            if (values.sinkPort >= 0 && checkKernelSinkPort(info, group, disabled, slot) != ka_err_none)
                return -ka_err_argument;
            kernelInfos[slot] = info;
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag,
                       "storing info for '%s': id: %d, rcb %d, branch-point %d sink-id 0x%x restore-point %d",
                       nameOf(kernel).c_str(), values.id, info.rcb, info.branchPoint,
                       static_cast<uint32_t>(info.sinkPortId), info.restorePoint);

            ka_isp_vyr_run_kernels &entry = kernels[slot];
            // Stays null for a kernel without resolution settings of its own, which the second
            // phase uses to tell the two cases apart.
            entry.resolution_info = nullptr;
            if (hasKernelResolutionSettings(kernel))
            {
                // The record belongs to mRecords; the entry just points at it.
                entry.resolution_info = infos[slot].get();
                if (readKernelResolutionInfo(kernel, *entry.resolution_info) != ka_err_none)
                    return -ka_err_argument;
            }
            readKernelBpp(kernel, entry.bpp_info);
            entry.stream_id = groupId;
            entry.kernel_uuid = values.palUuid;
            entry.enable = values.enabled;
            std::copy(std::begin(values.metadata), std::end(values.metadata), entry.metadata);
        }
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "PG: %s got %d kernels", groupName.c_str(),
                   static_cast<int32_t>(count));
        // Ids 0 to n - 1 add up to n(n - 1) / 2, so four kernels must give 6. Ids 0, 1 and 2 with
        // the fourth kernel node absent give 3 and fail. The sum is 64 bits wide, so that many
        // kernels do not overflow it.
        if (idSum != static_cast<int64_t>(count) * (static_cast<int64_t>(count) - 1) / 2)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
                       "Error: Bad kernel id(s). Kernel ids need to run from 0 to n. Check the GDF.");
            return -ka_err_corrupted;
        }
        // Ids that add up but repeat leave a slot of the group unfilled.
        if (duplicate)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: Kernel ids of PG %s repeat. Check the GDF.",
                       groupName.c_str());
            return -ka_err_argument;
        }
        // From here first to base - 1 are this group's slots, and base already points at the next
        // group.
        const uint32_t first = base;
        base += count;
        // Emptied so that a failed call cannot leave the previous group's overrides in force. Such
        // a failure is logged and nothing more: the kernels then keep the settings of the graph.
        overrides.clear();
        status = mIspUtils ? mIspUtils->getKernelConfigs(overrides) : -ka_err_data;
        if (status != ka_err_none)
            ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Getting kernel configurations failed(%d)", status);
        // The stream's first group starts from mInputHistory. A later one starts from the port
        // that feeds it, which need not be the end of the group before. An empty group has no
        // kernels to pass a resolution to and needs no lookup.
        if (!firstGroup && count > 0)
        {
            status = getPgInputHistory(group, current, portHistory);
            if (status != ka_err_none)
                return status;
        }
        firstGroup = false;

        // Phase 2: the resolution reaching each kernel, in slot order.
        std::map<int32_t, ka_isp_vyr_resolution_info> branchPoints;
        // Slot order matters: a restore point can find just the branch points at lower slots of
        // the same group, as branchPoints starts empty for each group. If two branch points share
        // a number, the first one stays.
        for (uint32_t slot = first; slot < base; ++slot)
        {
            ka_isp_vyr_run_kernels &entry = kernels[slot];
            const KernelInfo &info = kernelInfos[slot];
            // The slot was noted by checkKernelSinkPort() because its terminal is switched off.
            // The kernels that lead up to that terminal and serve nothing else are switched off
            // with it.
            if (std::find(disabled.begin(), disabled.end(), slot) != disabled.end())
            {
                // Back to the nearest restore point (included) or branch point (excluded).
                for (int64_t back = slot; back >= 0; --back)
                {
                    // The counter is signed so that the loop can end below 0, and it may run into
                    // earlier groups. find() is used so that looking at a slot does not add one to
                    // the map.
                    auto known = kernelInfos.find(static_cast<uint32_t>(back));
                    const KernelInfo visited = known != kernelInfos.end() ? known->second : KernelInfo{};
                    // At a branch point the path also feeds another output, so it has to keep
                    // running. With a branch point at slot 1 and slot 4 disabled, slots 4, 3 and 2
                    // are switched off and slot 1 stays. The test skips the starting slot itself.
                    if (back != slot && visited.branchPoint > 0)
                        break;
                    // Bypass is kept as it is; other states become disabled.
                    if (kernels[back].enable != KA_ISP_VYR_KERNEL_BYPASS)
                        kernels[back].enable = KA_ISP_VYR_KERNEL_DISABLED;
                    // A restore point begins its own path from a stored branch, so the slots
                    // before it belong to another path.
                    if (visited.restorePoint > 0)
                        break;
                }
            }
            // Matching is by uuid, so kernels that share one get the same override, and where
            // several overrides match, the later one wins. As this comes after the disabling
            // above, an enable override counts for this slot, though a later disabled slot can
            // still walk back over it.
            for (const kernelConfig &config : overrides)
            {
                if (config.kernel_uuid != entry.kernel_uuid)
                    continue;
                // The mask says which parts of an override are set; the rest of the entry keeps
                // the graph's values.
                if (config.mask & kernelConfig::MASK_ENABLE)
                    entry.enable = static_cast<int32_t>(config.enable);
                if (config.mask & kernelConfig::MASK_BPP)
                    entry.bpp_info = {static_cast<int32_t>(config.bpp[0]), static_cast<int32_t>(config.bpp[1])};
                if (config.mask & kernelConfig::MASK_METADATA)
                    std::copy(std::begin(config.metadata), std::end(config.metadata), entry.metadata);
            }
            // -1 means no restore point. Otherwise the resolution goes back to what it was right
            // after the branch point of that number: with branch point 1 at slot 1 and a restore
            // point 1 at slot 4, the crops and scaling of slots 2 and 3 do not count for slot 4.
            if (info.restorePoint != -1)
            {
                auto stored = branchPoints.find(info.restorePoint);
                if (stored != branchPoints.end())
                    current = stored->second;
                else
                    ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag,
                               "Found restore_point attribute, but no branch points. Ignoring attribute and "
                               "continuing.");
            }
            entry.resolution_history = histories[slot].get();
            // The named node's size becomes both the input and the output size this kernel sees.
            // If it cannot be read, the running size stays.
            if (info.source != nullptr)
            {
                int32_t width = 0;
                int32_t height = 0;
                if (GraphCameraUtil::GetDimensions(info.source, &width, &height) == ka_err_none)
                {
                    current.input_width = current.output_width = width;
                    current.input_height = current.output_height = height;
                }
            }
            if (entry.resolution_history == nullptr)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: We run out out resolution history items - BUG");
                return -ka_err_corrupted;
            }
            *entry.resolution_history = current;

            // The history stored above is the state before this kernel. From here its own crops
            // and output size are worked into current for the slots that follow.
            if (entry.resolution_info != nullptr)
            {
                // Both sizes are divisors in the scale below.
                if (current.output_width == 0 || current.output_height == 0)
                {
                    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "output width or height is 0");
                    return -ka_err_not_found;
                }
                // Source pixels per output pixel, in 1/1024.
                const int64_t sx =
                    (static_cast<int64_t>(current.input_width) - current.input_crop.left - current.input_crop.right) *
                    1024 / current.output_width;
                const int64_t sy =
                    (static_cast<int64_t>(current.input_height) - current.input_crop.top - current.input_crop.bottom) *
                    1024 / current.output_height;
                // Keeping the scales within 32 bits keeps the products with the 32-bit crops below
                // within 64 bits.
                if (sx < INT32_MIN || sx > INT32_MAX || sy < INT32_MIN || sy > INT32_MAX)
                {
                    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Resolution %s cannot be scaled",
                               resInfoToString(&current).c_str());
                    return -ka_err_argument;
                }
                // The kernel crops in its own input pixels, while current counts in source pixels.
                // For an uncropped source 4000 wide and a running output of 2000, sx is 4000 x
                // 1024 / 2000 = 2048, so a left crop of 10 adds 10 x 2048 >> 10 = 20 source
                // pixels.
                const ka_isp_vyr_crop &crop = entry.resolution_info->input_crop;
                current.input_crop.left += static_cast<int32_t>((static_cast<int64_t>(crop.left) * sx) >> 10);
                current.input_crop.top += static_cast<int32_t>((static_cast<int64_t>(crop.top) * sy) >> 10);
                current.input_crop.right += static_cast<int32_t>((static_cast<int64_t>(crop.right) * sx) >> 10);
                current.input_crop.bottom += static_cast<int32_t>((static_cast<int64_t>(crop.bottom) * sy) >> 10);
                // The output size has to change after the scale is taken, since the scale
                // describes what reached this kernel. The input size stays, as it still refers to
                // the source.
                current.output_width = entry.resolution_info->output_width;
                current.output_height = entry.resolution_info->output_height;
            }
            else if (info.rcb == 1)
            {
                // A kernel with rcb 1 and no settings in the graph gets a record that changes
                // nothing: the same size in and out, without crops. current is left as it is.
                entry.resolution_info = infos[slot].get();
                *entry.resolution_info = {};
                entry.resolution_info->input_width = entry.resolution_info->output_width = current.output_width;
                entry.resolution_info->input_height = entry.resolution_info->output_height = current.output_height;
            }

            if (info.sinkPort != nullptr)
            {
                // A kernel with a sink port stores its result under the port instead of among the
                // branch points, so a restore point cannot refer to it.
                if (info.branchPoint != 0)
                    ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Branch point with kernel at edge has no effect");
                // This is what getPgInputHistory() and generateKernelLists() look up when the
                // group or stream behind this port is reached.
                portHistory[info.sinkPort] = current;
                ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Sink port %s info stored",
                           GraphCameraUtil::GetFullName(info.sinkPort).c_str());
            }
            else if (info.branchPoint != 0)
                branchPoints.emplace(info.branchPoint, current);
        }
    }
    // Slots that no group claimed, such as the one the hardware node added to stream 0, become
    // bypassed entries without resolution pointers.
    for (uint32_t slot = base; slot < array.count && slot < histories.size(); ++slot)
    {
        kernels[slot].kernel_uuid = 0;
        kernels[slot].enable = KA_ISP_VYR_KERNEL_BYPASS;
        kernels[slot].resolution_info = nullptr;
        kernels[slot].resolution_history = nullptr;
    }
    return ka_err_none;
}

// Gives each program group its own array, indexed by kernel id within the group, with entries
// copied from the stream's finished array. A group whose stream has no array keeps its zeroed
// entries.
void VyrRudUtils::fillPgKernelArrays()
{
    for (auto &[group, array] : mPgKernels)
    {
        int32_t streamId = 0;
        group->getValue(UID_STREAM_ID, streamId);
        auto stream = mStreamKernels.find(streamId);
        if (stream == mStreamKernels.end() || !stream->second.kernels)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not find the stream id %d. Cannot get kernel count.",
                       streamId);
            continue;
        }
        NodeIterator kernels(group);
        for (IGraphConfig *kernel = kernels.IterateByType(UID_KERNEL); kernel != nullptr;
             kernel = kernels.IterateByType(UID_KERNEL))
        {
            uint32_t uuid = 0;
            int32_t id = 0;
            // Only the uuid and the id are wanted here; null tells GetKernelIds() to leave out the
            // rest.
            if (GraphCameraUtil::GetKernelIds(kernel, &uuid, &id, nullptr, 0, nullptr, nullptr, nullptr, nullptr) !=
                ka_err_none)
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get pal uuid or kernel id.");
                break;
            }
            // The id is the index into the group's array, so one outside it is passed over.
            if (id < 0 || static_cast<uint32_t>(id) >= array.count)
                continue;
            const KernelArray &source = stream->second;
            // The search is by uuid through the whole stream and stops at the first hit, so
            // kernels of one stream that share a uuid all get a copy of the first one.
            for (uint32_t slot = 0; slot < source.count; ++slot)
            {
                if (source.kernels[slot].kernel_uuid == uuid)
                {
                    // A shallow copy: resolution_info and resolution_history point at the same
                    // records as the stream's entry, while metadata, bpp and state are separate
                    // from now on. setKernelMetadata() has to write to both for that reason.
                    array.kernels[id] = source.kernels[slot];
                    break;
                }
            }
        }
    }
}

// The list points at the array kept here and is not a copy. The caller must not free it, and it
// ends with the next init() or release().
int32_t VyrRudUtils::getRunKernelsForStream(int32_t id, ka_isp_vyr_kernel_list &list)
{
    // Cleared first, so that after an error the caller holds an empty list.
    list = {};
    // When mGraphUtil holds the settings it answers alone, before the id test below, so the range
    // of ids it accepts is its own matter.
    if (mGraphUtil.holdsSettings())
        return mGraphUtil.getSubgraphRudData(id, list);
    if (id < 0)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Invalid stream id %d", id);
        return -ka_err_argument;
    }
    auto stream = mStreamKernels.find(id);
    if (stream == mStreamKernels.end() || !stream->second.kernels)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "No kernels found with stream id %d", id);
        return -ka_err_data;
    }
    list.kernel_count = stream->second.count;
    list.run_kernels = stream->second.kernels.get();
    return ka_err_none;
}

int32_t VyrRudUtils::getRunKernelsForPg(IGraphConfig *programGroup, ka_isp_vyr_kernel_list &list)
{
    list = {};
    if (programGroup == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Invalid parameter provided (nullptr)");
        return -ka_err_argument;
    }
    if (mGraphUtil.holdsSettings())
        return mGraphUtil.getPgRudData(programGroup, list);
    // Found by the node's address, not by its name, so the node has to come from the graph given
    // to init(). The list returned points at memory kept here.
    auto group = mPgKernels.find(programGroup);
    if (group == mPgKernels.end())
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Could not find the PG %s in the PG memory pool map",
                   nameOf(programGroup).c_str());
        return -ka_err_data;
    }
    list.kernel_count = group->second.count;
    list.run_kernels = group->second.kernels.get();
    return ka_err_none;
}

// Changes the first two metadata values of a kernel and leaves the others. False means the stream
// or the kernel in it is unknown; nothing has been changed then.
bool VyrRudUtils::setKernelMetadata(int32_t streamId, uint32_t kernelUuid, int32_t first, int32_t second)
{
    bool matched = false;
    // The first entry of the stream, and the group copies, which are all copies of that first entry.
    auto update = [&](KernelArray &array, bool firstOnly) {
        for (uint32_t slot = 0; array.kernels && slot < array.count; ++slot)
        {
            ka_isp_vyr_run_kernels &entry = array.kernels[slot];
            // A group copy carries the stream id of the entry it was copied from, so a kernel with
            // the same uuid in another stream is left alone.
            if (entry.stream_id == streamId && entry.kernel_uuid == kernelUuid)
            {
                entry.metadata[0] = first;
                entry.metadata[1] = second;
                matched = true;
                if (firstOnly)
                    return;
            }
        }
    };
    // The map is empty while mGraphUtil holds the settings, and the answer is then false.
    auto stream = mStreamKernels.find(streamId);
    if (stream == mStreamKernels.end())
        return false;
    update(stream->second, true);
    // The groups hold nothing but copies of stream entries, so without a match in the stream there
    // is none to look for in them.
    if (!matched)
        return false;
    for (auto &[group, array] : mPgKernels)
        update(array, false);
    return true;
}

// Adds to ids without clearing it: ids already in the vector stay, and none is added twice. New
// ones follow in the order the graph walk first meets them.
int32_t VyrRudUtils::getStreamIds(std::vector<int32_t> &ids, bool fromSinks)
{
    if (mRoot == nullptr)
        return -ka_err_not_found;
    // From version 7 on the stream ids are read from compute blocks in place of program groups.
    const ItemUID type = fromSinks ? UID_SINK : (mIspVersion >= 7 ? UID_COMPUTE_BLOCK : UID_PROGRAM_GROUP);
    NodeIterator nodes(mRoot);
    for (IGraphConfig *node = nodes.IterateByType(type); node != nullptr; node = nodes.IterateByType(type))
    {
        int32_t id = 0;
        // A node without a stream id is passed over and is no error.
        if (node->getValue(UID_STREAM_ID, id) == ka_err_none && std::find(ids.begin(), ids.end(), id) == ids.end())
            ids.push_back(id);
    }
    return ka_err_none;
}

bool VyrRudUtils::updateIspVersion()
{
    // Without mIspUtils the last known version stays. After release() that is 0, and the answer is
    // false.
    if (mIspUtils)
        mIspVersion = static_cast<int32_t>(mIspUtils->getZebVersion());
    return mIspVersion != 0 && mIspVersion >= 6;
}

// mInputHistory is set anew for each stream that gets filled, so after init() this returns the
// input history of the last stream handled, not one for a chosen stream.
void VyrRudUtils::getInputHistory(ka_isp_vyr_resolution_info &history)
{
    if (mGraphUtil.holdsSettings())
        history = mGraphUtil.getSourceHistory();
    else
        history = mInputHistory;
}

// With placing false the id, branch point, sink port and restore point are not read and keep the
// defaults of KernelValues. Those four say where a kernel stands in its group; the others say how
// it runs.
int32_t VyrRudUtils::readKernelValues(IGraphConfig *kernel, KernelValues &values, bool placing)
{
    if (kernel == nullptr)
        return -ka_err_argument;
    values = KernelValues{};
    std::string text;
    if (kernel->getValue(UID_METADATA, text) == ka_err_none)
    {
        std::vector<std::string> items = splitItems(text);
        for (size_t index = 0; index < items.size(); ++index)
        {
            int32_t value = 0;
            // Metadata is optional, but a broken item refuses the whole kernel, even if it comes
            // after the last item that would be stored.
            if (!parseItem(items[index], value))
            {
                ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Invalid kernel metadata item \"%s\" of %s",
                           items[index].c_str(), GraphCameraUtil::GetNodeName(kernel).c_str());
                return -ka_err_argument;
            }
            // Items beyond the array are parsed and then dropped, with a warning below; missing
            // ones keep their default.
            if (index < std::size(values.metadata))
                values.metadata[index] = value;
        }
        if (items.size() > std::size(values.metadata))
            ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "Kernel %s has %lu metadata items, using the first %lu: %s",
                       GraphCameraUtil::GetNodeName(kernel).c_str(), static_cast<unsigned long>(items.size()),
                       static_cast<unsigned long>(std::size(values.metadata)), text.c_str());
    }
    // A null argument tells GetKernelIds() not to read that value, so a kernel without placing
    // attributes can still be read when they are not wanted.
    int32_t status = GraphCameraUtil::GetKernelIds(
        kernel, &values.palUuid, placing ? &values.id : nullptr, nullptr, 0, &values.enabled, &values.rcb,
        placing ? &values.branchPoint : nullptr, placing ? &values.sinkPort : nullptr);
    if (status != ka_err_none)
        return status;
    // Written back to -1 after a failed read, because populateKernelArray() takes every other
    // value as a restore point.
    if (placing && kernel->getValue(UID_RESTORE_POINT, values.restorePoint) != ka_err_none)
        values.restorePoint = -1;
    return ka_err_none;
}

// Input size, input crops and output size are required; the output crops are not.
// populateKernelArray() calls this only after hasKernelResolutionSettings() said yes, so a failure
// means the settings are there but incomplete.
int32_t VyrRudUtils::readKernelResolutionInfo(IGraphConfig *kernel, ka_isp_vyr_resolution_info &info)
{
    if (kernel == nullptr)
        return -ka_err_argument;
    IGraphConfig *input = kernel->getDescendant(UID_INPUT);
    if (input == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
                   "ERROR: couldn't find input resolution info, check graph settings xml[%s]", nameOf(kernel).c_str());
        return -ka_err_argument;
    }
    ka_isp_vyr_crop &in = info.input_crop;
    if (GraphCameraUtil::GetDimensions(input, &info.input_width, &info.input_height, &in.left, &in.top, &in.right,
                                       &in.bottom) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "ERROR: couldn't get input resolution info for kernel %s",
                   nameOf(kernel).c_str());
        return -ka_err_argument;
    }
    IGraphConfig *output = kernel->getDescendant(UID_OUTPUT);
    if (output == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "ERROR: couldn't find output resolution info element for kernel");
        return -ka_err_argument;
    }
    if (GraphCameraUtil::GetDimensions(output, &info.output_width, &info.output_height) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "ERROR: couldn't get output resolution info dimensions for kernel");
        return -ka_err_argument;
    }
    ka_isp_vyr_crop &out = info.output_crop;
    // The four crops count together: if one is missing, all are set to zero, so a partly read crop
    // does not get through.
    if (output->getValue(UID_LEFT, out.left) != ka_err_none || output->getValue(UID_TOP, out.top) != ka_err_none ||
        output->getValue(UID_RIGHT, out.right) != ka_err_none ||
        output->getValue(UID_BOTTOM, out.bottom) != ka_err_none)
        out = {};
    return ka_err_none;
}

// The form for kernels that may have several outputs. A single output is stored under the key "",
// several under their own key strings, and each record repeats the shared input part. Entries are
// added to infos, which is not cleared here.
int32_t VyrRudUtils::readKernelResolutionInfos(IGraphConfig *kernel,
                                               std::map<std::string, ka_isp_vyr_resolution_info> &infos)
{
    if (kernel == nullptr)
        return -ka_err_argument;
    const std::string name = nameOf(kernel);
    IGraphConfig *input = kernel->getDescendant(UID_INPUT);
    if (input == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
                   "Couldn't find input resolution node for kernel [%s] check graph settings xml", name.c_str());
        return -ka_err_argument;
    }
    ka_isp_vyr_resolution_info inputPart{};
    ka_isp_vyr_crop &in = inputPart.input_crop;
    if (GraphCameraUtil::GetDimensions(input, &inputPart.input_width, &inputPart.input_height, &in.left, &in.top,
                                       &in.right, &in.bottom) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "ERROR: couldn't get input resolution details for kernel %s",
                   name.c_str());
        return -ka_err_argument;
    }
    IGraphConfig *output = kernel->getDescendant(UID_OUTPUT);
    if (output == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
                   "Couldn't find output resolution node for kernel [%s] check graph settings xml", name.c_str());
        return -ka_err_argument;
    }
    // Starts from the input part so that each record is complete in itself, and stores nothing
    // unless the output size could be read.
    auto readOutput = [&](IGraphConfig *node, const std::string &key) {
        ka_isp_vyr_resolution_info info = inputPart;
        if (GraphCameraUtil::GetDimensions(node, &info.output_width, &info.output_height) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
                       "ERROR: couldn't get output resolution info dimensions for kernel [%s]", name.c_str());
            return false;
        }
        // Output crops are optional: an output without them crops nothing.
        ka_isp_vyr_crop &out = info.output_crop;
        // Serves as a marker: its value is not used, but an output without a left crop is not
        // asked for the other crops.
        int32_t left = 0;
        if (node->getValue(UID_LEFT, left) != ka_err_none ||
            GraphCameraUtil::GetDimensions(node, nullptr, nullptr, &out.left, &out.top, &out.right, &out.bottom) !=
                ka_err_none)
            out = {};
        infos[key] = info;
        return true;
    };
    int32_t width = 0;
    // A width directly on the output node means that it is the one output. Otherwise its children
    // are taken as the outputs.
    if (output->getValue(UID_WIDTH, width) == ka_err_none)
        return readOutput(output, "") ? ka_err_none : -ka_err_argument;
    NodeIterator outputs(output);
    for (IGraphConfig *node = outputs.Next(); node != nullptr; node = outputs.Next())
        if (!readOutput(node, node->getKeyString()))
            return -ka_err_argument;
    // An output node with neither a width nor children describes nothing, so a map that is still
    // empty is an error.
    return infos.empty() ? -ka_err_argument : ka_err_none;
}

// 0 stands for a value the graph does not give. The resets after each failed read make sure of it,
// and the two directions are independent.
void VyrRudUtils::readKernelBpp(IGraphConfig *kernel, ka_isp_vyr_bpp_info &bpp)
{
    bpp = {};
    if (kernel == nullptr)
        return;
    if (kernel->getValue(std::vector<ItemUID>{UID_INPUT, UID_BPP}, bpp.in) != ka_err_none)
        bpp.in = 0;
    if (kernel->getValue(std::vector<ItemUID>{UID_OUTPUT, UID_BPP}, bpp.out) != ka_err_none)
        bpp.out = 0;
}

// Settings count only if the input has a width and the output has either a width or child nodes,
// which stand for several outputs. An input without a width makes the kernel one that passes the
// resolution on unchanged.
bool VyrRudUtils::hasKernelResolutionSettings(IGraphConfig *kernel)
{
    if (kernel == nullptr)
        return false;
    IGraphConfig *input = kernel->getDescendant(UID_INPUT);
    IGraphConfig *output = kernel->getDescendant(UID_OUTPUT);
    int32_t width = 0;
    if (input == nullptr || output == nullptr || input->getValue(UID_WIDTH, width) != ka_err_none)
        return false;
    // The width read here is just a test for presence; its value is not used.
    return output->getValue(UID_WIDTH, width) == ka_err_none || !GraphConfigNode::FromInterface(output)->items.empty();
}

// Sets current to the history of the port that feeds this group. The history has to be stored by
// then, so the feeding kernel must come earlier in graph order or in an earlier stream.
int32_t VyrRudUtils::getPgInputHistory(IGraphConfig *programGroup, ka_isp_vyr_resolution_info &current,
                                       const PortHistoryMap &portHistory)
{
    IGraphConfig *input = programGroup == nullptr ? nullptr : programGroup->getDescendant(UID_INPUT);
    if (input == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "PG node %s: no '%s' port", nameOf(programGroup).c_str(), "input");
        return -ka_err_data;
    }
    IGraphConfig *peer = nullptr;
    if (GraphCameraUtil::GetPortPeer(input, &peer) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Intermediate PG connection disabled ?");
        return -ka_err_data;
    }
    auto known = portHistory.find(peer);
    // A feeding port without a history is no error: a warning is logged, and current goes on with
    // what the group before left in it.
    if (known != portHistory.end())
        current = known->second;
    else
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "No res history for stream input (%s:%s)!",
                   nameOf(peer->getAncestor()).c_str(), nameOf(peer).c_str());
    return ka_err_none;
}

// The source's name decides how its history is worked out. The sensor and UID_TPG names have to
// match as keys, while buffer sources are found by part of the name, so that "buffer_src0" and
// other numbers all match. A null source has the name "NA" and ends as unsupported.
int32_t VyrRudUtils::getSourceResolutionHistory(ka_isp_vyr_resolution_info &history, IGraphConfig *source)
{
    const std::string name = nameOf(source);
    int32_t status = -ka_err_argument;
    const ItemUID key = ItemUID::StringToKey(name);
    if (source != nullptr && key == UID_SENSOR)
        status = sensorHistory(history, source);
    else if (source != nullptr && key == UID_TPG)
        status = testPatternHistory(history, source);
    else if (source != nullptr && name.find("buffer_src") != std::string::npos)
        status = bufferSourceHistory(history, source);
    else
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "No support for source of name: %s", name.c_str());
    if (status != ka_err_none)
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get resolution history for source: %s", name.c_str());
    return status;
}

// Adds crops to sums after converting them to the sums' pixels: left and right take the horizontal
// factor, top and bottom the vertical one. Each side is rounded down by itself before it is added,
// so two halves of a pixel from two calls do not make a whole one.
void VyrRudUtils::addScaledCrops(ka_isp_vyr_crop &sums, const ka_isp_vyr_crop &crops, int64_t horizontal,
                                 int64_t vertical, int64_t divisor)
{
    sums.left += scaleTerm(crops.left, horizontal, divisor);
    sums.top += scaleTerm(crops.top, vertical, divisor);
    sums.right += scaleTerm(crops.right, horizontal, divisor);
    sums.bottom += scaleTerm(crops.bottom, vertical, divisor);
}

// Reads the geometry of the node that a source port is linked to: input size and crops from a
// formatter below it, output size from its output child. geometry is cleared first and may be
// partly filled on failure, so callers pass a record of their own and copy it after success.
int32_t VyrRudUtils::getCsiBeResolution(IGraphConfig *sourcePort, ka_isp_vyr_resolution_info &geometry)
{
    geometry = {};
    IGraphConfig *peer = nullptr;
    int32_t status = GraphCameraUtil::GetPortPeer(sourcePort, &peer);
    if (status != ka_err_none)
        return status;
    IGraphConfig *backEnd = peer->getAncestor();
    if (backEnd == nullptr)
        return -ka_err_not_found;
    // The first name that exists in the graph is used and the second is then not looked at. If
    // neither exists, the input size and crops stay zero and the function goes on.
    for (const char *name : {"vyr_pixelformatter:input", "stream2mmio:input"})
    {
        IGraphConfig *formatter = descendantByNames(backEnd, name);
        if (formatter == nullptr)
            continue;
        ka_isp_vyr_crop &crop = geometry.input_crop;
        status = GraphCameraUtil::GetDimensions(formatter, &geometry.input_width, &geometry.input_height, &crop.left,
                                                &crop.top, &crop.right, &crop.bottom);
        if (status != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get %s dimensions and crop", name);
            return status;
        }
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "%s: %s", name, resInfoToString(&geometry).c_str());
        break;
    }
    // Unlike the formatter, the output is required, because its size is what the first kernel
    // receives.
    IGraphConfig *output = backEnd->getDescendant(UID_OUTPUT);
    if (output == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get output node for %s", nameOf(backEnd).c_str());
        return -ka_err_not_found;
    }
    status = GraphCameraUtil::GetDimensions(output, &geometry.output_width, &geometry.output_height);
    if (status != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Failed to get csi be output dimensions");
        return status;
    }
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "%s OUT w: %d, h: %d----", nameOf(backEnd).c_str(),
               geometry.output_width, geometry.output_height);
    return ka_err_none;
}

// The gain and the mode are given together or not at all: if either is missing or empty, the call
// succeeds with a gain of 1 and an empty mode.
int32_t VyrRudUtils::getConversionGain(float &gain, std::string &dolMode)
{
    IGraphConfig *source = nullptr;
    int32_t status = sourceNode(source);
    if (status != ka_err_none)
        return status;
    // Set before the settings are read, so the early return and the parse error below both leave
    // these neutral values.
    gain = 1.0f;
    dolMode.clear();
    std::string gainText;
    std::string modeText;
    if (source->getValue(UID_CONVERSION_GAIN, gainText) != ka_err_none || gainText.empty() ||
        source->getValue(UID_DOL_MODE, modeText) != ka_err_none || modeText.empty())
        return ka_err_none;
    float value = 0.0f;
    if (!parseItem(gainText, value))
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Conversion gain \"%s\" is no decimal number", gainText.c_str());
        return -ka_err_argument;
    }
    // Written only after the gain has parsed, so a mode is not returned beside a gain that could
    // not be read.
    gain = value;
    dolMode = modeText;
    return ka_err_none;
}

int32_t VyrRudUtils::getCmcTag(std::string &tag)
{
    IGraphConfig *source = nullptr;
    int32_t status = sourceNode(source);
    if (status != ka_err_none)
        return status;
    // An empty tag counts as a missing one. There is no default, so the caller has to deal with
    // the error.
    if (source->getValue(UID_CMC_TAG, tag) != ka_err_none || tag.empty())
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Error: Couldn't get cmc tag. Check your settings.");
        return -ka_err_corrupted;
    }
    return ka_err_none;
}

// Finds the entry for the stream in the graph's limits data and spreads its list of numbers over
// the table, row by row.
int32_t VyrRudUtils::getMbrLimits(int32_t streamId, MbrLimits *limits)
{
    if (mRoot == nullptr || limits == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s", kNotInitialized);
        return -ka_err_not_found;
    }
    // A reference to the array with its dimensions in the type, so that the loops below get the
    // row and column bounds from it.
    float(&table)[kMbrRows][kMbrColumns] = *limits;
    // Done before the search, so that the errors below leave a table of zeros and cells without an
    // item read as 0.
    for (auto &row : table)
        std::fill(std::begin(row), std::end(row), 0.0f);
    IGraphConfig *data = mRoot->getDescendant(UID_MBR_DATA);
    if (data == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "MBR limits data not found at all");
        return -ka_err_corrupted;
    }
    IGraphConfig *match = nullptr;
    NodeIterator elements(data);
    // The test on match ends the walk at the first entry for the stream. Entries after it are not
    // looked at, while one without an id before it fails the call.
    for (IGraphConfig *element = elements.IterateByKey(UID_STREAM_ID); element != nullptr && match == nullptr;
         element = elements.IterateByKey(UID_STREAM_ID))
    {
        int32_t id = 0;
        if (element->getValue(UID_ID, id) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag,
                       "MBR limits data has no stream id associated - check your settings");
            return -ka_err_corrupted;
        }
        if (id == streamId)
            match = element;
    }
    std::string text;
    if (match == nullptr || match->getValue(UID_VALUE, text) != ka_err_none)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "MBR limits data not found for stream-id %d", streamId);
        return -ka_err_corrupted;
    }
    std::vector<std::string> items = splitItems(text);
    // A list of the wrong length is accepted with a warning: a short one leaves the remaining
    // cells at 0, and surplus items are ignored. A trailing comma adds no item to this count.
    if (items.size() != kMbrItems)
        ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "MBR data size (%zu) does not match expected size (%zu)",
                   items.size(), kMbrItems);
    for (size_t index = 0; index < items.size() && index < kMbrItems; ++index)
    {
        float value = 0.0f;
        // An empty item keeps its cell at 0.
        if (items[index].empty())
            continue;
        if (!parseItem(items[index], value))
        {
            ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "MBR limit %zu of stream-id %d (\"%s\") is no decimal number",
                       index, streamId, items[index].c_str());
            // Cells before the bad item are already filled, so the table is cleared again: the
            // caller gets a whole table or zeros.
            for (auto &row : table)
                std::fill(std::begin(row), std::end(row), 0.0f);
            return -ka_err_argument;
        }
        // The list runs through a row before it starts the next. If a row had 4 columns, item 5
        // would go to row 5 / 4 = 1, column 5 % 4 = 1.
        table[index / kMbrColumns][index % kMbrColumns] = value;
    }
    return ka_err_none;
}

// Groups the program groups by stream: two groups on stream 3 give two pairs under info[3], in the
// order of the graph walk. Missing attributes do not drop a group; they are replaced by 0 and
// logged.
int32_t VyrRudUtils::getPgStreamInfo(PgStreamInfo &info)
{
    info.clear();
    if (mRoot == nullptr)
        return -ka_err_not_found;
    // Matches the node type that getStreamIds() uses for ids that do not come from the sinks.
    const ItemUID type = mIspVersion >= 7 ? UID_COMPUTE_BLOCK : UID_PROGRAM_GROUP;
    NodeIterator groups(mRoot);
    for (IGraphConfig *group = groups.IterateByType(type); group != nullptr; group = groups.IterateByType(type))
    {
        const std::string name = nameOf(group);
        int32_t streamId = 0;
        if (group->getValue(UID_STREAM_ID, streamId) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "PG %s does not have stream id defined default to 0",
                       name.c_str());
            // Set again because the failed read may have left something else in the variable. The
            // same holds for the two values below.
            streamId = 0;
        }
        int32_t pgId = 0;
        if (group->getValue(UID_PG_ID, pgId) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "PG %s does not have PG/CB id defined default to 0",
                       name.c_str());
            pgId = 0;
        }
        std::string rbm;
        if (group->getValue(std::vector<ItemUID>{UID_CIPF, UID_RBM}, rbm) != ka_err_none)
        {
            ka_qmz_log(ka_qmz_log_warning, kGqmzLogTag, "PG %s does not have RBM defined default 0", name.c_str());
            rbm = "0";
        }
        info[streamId].emplace_back(rbm, pgId);
    }
    return ka_err_none;
}

// Turns the sink port id into the port node and notes the slot if that port is switched off. It
// only notes it: populateKernelArray() does the disabling in its second phase, when the branch and
// restore points of the whole group are known.
int32_t VyrRudUtils::checkKernelSinkPort(KernelInfo &info, IGraphConfig *programGroup, std::vector<uint32_t> &disabled,
                                         uint32_t slot)
{
    // The id is looked up within this program group, so the same number in another group means
    // another port.
    IGraphConfig *port = GraphCameraUtil::GetPortById(programGroup, info.sinkPortId);
    if (port == nullptr)
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "Kernel sink port id %d invalid", info.sinkPortId);
        return -ka_err_argument;
    }
    info.sinkPort = port;
    int32_t enabled = 1;
    // The attribute is optional, and a port without it counts as enabled.
    if (port->getValue(UID_ENABLED, enabled) == ka_err_none && enabled == 0)
    {
        ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "Found disabled terminal %d, going to disable its kernels.",
                   info.sinkPortId);
        disabled.push_back(slot);
    }
    return ka_err_none;
}

// The counterpart of getRunKernelsForStream() for the log: it asks mGraphUtil first in the same
// way, and an unknown id is logged and not reported to the caller.
void VyrRudUtils::dumpKernelsForExecCtx(int32_t id)
{
    if (mGraphUtil.holdsSettings())
    {
        mGraphUtil.dumpSubgraphKernels(id);
        return;
    }
    auto stream = mStreamKernels.find(id);
    if (stream == mStreamKernels.end())
    {
        ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "COULD NOT FIND index for exec ctx id %d ", id);
        return;
    }
    const std::string rule(55, '=');
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s", rule.c_str());
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "FOUND index for exec ctx id %d dumping %u kernels:", id,
               stream->second.count);
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s", rule.c_str());
    // The count is that of the stream's array, so surplus slots set to bypass are printed too.
    dumpRunKernels(stream->second.kernels.get(), stream->second.count);
}

// Uses the full name of each port, because a plain port name such as "input" repeats from group to
// group.
void VyrRudUtils::dumpPortResHistoryMap(const PortHistoryMap &portHistory)
{
    ka_qmz_log(ka_qmz_log_progress, kGqmzLogTag, "%s", "GQMZ::VyrRudUtils::dumpPortResHistoryMap");
    for (const auto &[port, history] : portHistory)
        dumpPortResHistory(history, GraphCameraUtil::GetFullName(port));
}

void VyrRudUtils::dumpPortResHistory(const ka_isp_vyr_resolution_info &history, const std::string &name)
{
    ka_qmz_log(ka_qmz_log_error, kGqmzLogTag, "%s:%s", name.c_str(), resInfoToString(&history).c_str());
}

} // namespace GQMZ
