/*
 * Turns a text description of condition-dependent tables into binary tuning records.
 * AddIspTuningRecordsBeside derives the path and, if the file exists, has LoadIspTuningSource
 * parse it into records and AddIspTuningRecords serialise them. ParseItem checks each item's value
 * count against its axes, because the binary stores the axis sizes and no total. The name tables
 * below serve the parser, and the type table also gives the writer its byte widths.
 */
#include "sim/cmc/sim_cmc_isp.h"

#include "sim/source/sim_source_file.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace sim
{
namespace
{
// These codes go into the item bytes as they stand. Codes from 100 up belong to the extra<n>
// conditions that Selector computes.
const struct
{
    const char *name;
    uint8_t code;
} kSelectors[] = {{"none", 0}, {"analog_gain", 1}, {"total_gain", 2}, {"cct", 5}};

const struct
{
    const char *name;
    uint8_t code;
} kModes[] = {{"none", 0}, {"linear", 1}, {"nearest", 2}, {"log", 4}};

// The width is the number of low bytes written per value. Code 4 is the one type that
// IspTuningItemBytes stores as a float; the others go through a 64-bit integer.
const struct
{
    const char *name;
    uint16_t code;
    uint8_t width;
} kTypes[] = {{"i32", 0, 4}, {"i16", 1, 2}, {"i8", 2, 1}, {"i64", 3, 8}, {"f32", 4, 4},
              {"u32", 5, 4}, {"u16", 6, 2}, {"u8", 7, 1}, {"u64", 8, 8}};

// A comma-separated list of any length under the name; absent is empty.
bool List(const SourceLine &line, const char *name, std::vector<double> *out, std::string *error)
{
    auto it = line.named.find(name);
    if (it == line.named.end())
        return true;
    // The list length is the number of commas plus one: "1,2,3" has two commas and asks SourceList
    // for 3 numbers.
    out->resize(std::count(it->second.begin(), it->second.end(), ',') + 1);
    return SourceList(line, name, out->size(), out->data(), error);
}

// "extra<n>" names the caller's condition n.
bool Selector(const SourceLine &line, const char *name, uint8_t *out, std::string *error)
{
    // An absent selector leaves *out at the caller's default, which is 0 (none) for a new item.
    auto it = line.named.find(name);
    if (it == line.named.end())
        return true;
    for (const auto &s : kSelectors)
        if (it->second == s.name)
        {
            *out = s.code;
            return true;
        }
    if (it->second.rfind("extra", 0) == 0 && it->second.size() > 5)
    {
        const int n = atoi(it->second.c_str() + 5);
        // The bound keeps 100 + n within a byte: extra0 becomes 100 and extra155 becomes 255.
        if (n >= 0 && n < 156)
        {
            *out = static_cast<uint8_t>(100 + n);
            return true;
        }
    }
    *error = std::string("unknown selector ") + name + "=" + it->second;
    return false;
}

bool Mode(const SourceLine &line, const char *name, uint8_t *out, std::string *error)
{
    auto it = line.named.find(name);
    if (it == line.named.end())
        return true;
    for (const auto &m : kModes)
        if (it->second == m.name)
        {
            *out = m.code;
            return true;
        }
    *error = std::string("unknown mode ") + name + "=" + it->second;
    return false;
}

uint8_t TypeWidth(uint16_t code)
{
    for (const auto &t : kTypes)
        if (t.code == code)
            return t.width;
    // Fallback for a code outside the table. Items from ParseItem don't reach it, as their code is
    // taken from kTypes.
    return 4;
}

bool ParseItem(const SourceLine &line, IspTuningItem *item, std::string *error)
{
    auto type = line.named.find("type");
    const auto *known = type == line.named.end() ? nullptr
                                                 : std::find_if(std::begin(kTypes), std::end(kTypes),
                                                                [&](const auto &t) { return type->second == t.name; });
    // A missing type gives nullptr and an unknown name gives the table's end, so both must be
    // tested before known is dereferenced.
    if (known == nullptr || known == std::end(kTypes))
    {
        *error = "item needs a type (i32, i16, i8, i64, f32, u32, u16, u8, u64)";
        return false;
    }
    item->value_type = known->code;
    std::vector<double> axis_a, axis_b;
    // The chain stops at the first failure, so *error keeps the reason for that one.
    if (!SourceIntegerAs(line, "uuid", &item->uuid, 1, 65535, error) ||
        !SourceIntegerAs(line, "count", &item->value_count, 1, 65535, error) ||
        !Selector(line, "selector_a", &item->selector_a, error) || !Mode(line, "mode_a", &item->mode_a, error) ||
        !Selector(line, "selector_b", &item->selector_b, error) || !Mode(line, "mode_b", &item->mode_b, error) ||
        !List(line, "axis_a", &axis_a, error) || !List(line, "axis_b", &axis_b, error) ||
        !List(line, "values", &item->values, error))
        return false;
    item->axis_a.assign(axis_a.begin(), axis_a.end());
    item->axis_b.assign(axis_b.begin(), axis_b.end());
    // An absent axis counts as one point. Three entries on axis_a and no axis_b make 3 points, so
    // count=2 needs 6 values.
    const size_t points = std::max<size_t>(axis_a.size(), 1) * std::max<size_t>(axis_b.size(), 1);
    // fill=V in place of the values: every value of every point is V.
    if (line.named.count("fill") != 0)
    {
        double fill = 0;
        if (line.named.count("values") != 0)
        {
            *error = "an item takes values or fill, not both";
            return false;
        }
        if (!SourceNumber(line, "fill", &fill, error))
            return false;
        item->values.assign(points * item->value_count, fill);
    }
    if (item->values.size() != points * item->value_count)
    {
        *error = "values needs " + std::to_string(points * item->value_count) + " numbers";
        return false;
    }
    return true;
}
} // namespace

// Records collect in a local vector and move to *records at the end, so a failure leaves the
// caller's vector as it was.
bool LoadIspTuningSource(const std::string &path, std::vector<IspTuningRecord> *records, std::string *error)
{
    std::vector<SourceLine> lines;
    if (!ReadSourceFile(path, &lines, error))
        return false;
    std::vector<IspTuningRecord> out;
    for (const SourceLine &line : lines)
    {
        std::string why;
        bool ok = true;
        if (line.key == "record")
        {
            IspTuningRecord record;
            ok =
                SourceIntegerAs(line, "id", &record.id, 60000, 65535, &why) &&
                (line.named.count("version") == 0 || SourceIntegerAs(line, "version", &record.version, 100, 200, &why));
            out.push_back(record);
        }
        else if (line.key == "item")
        {
            IspTuningItem item;
            // The empty test comes first because an item is attached to out.back(), the record
            // opened last.
            ok = !out.empty() && ParseItem(line, &item, &why);
            if (out.empty())
                why = "item before any record";
            if (ok)
                out.back().items.push_back(item);
        }
        else
        {
            ok = false;
            why = "unknown key " + line.key;
        }
        if (!ok)
        {
            *error = path + ":" + std::to_string(line.number) + ": " + why;
            return false;
        }
    }
    *records = std::move(out);
    return true;
}

// Lays out a 28-byte header, the two axes, the values and padding. Three axis entries (12 bytes)
// and three u16 values (6) end at 46, and padding makes the item 48 bytes.
std::vector<uint8_t> IspTuningItemBytes(const IspTuningItem &item)
{
    ByteWriter w;
    w.U32(0).U32(0).U32(item.uuid);
    w.U8(item.selector_a).U8(item.selector_b).U8(item.mode_a).U8(item.mode_b);
    w.U32(static_cast<uint32_t>(item.axis_a.size())).U32(static_cast<uint32_t>(item.axis_b.size()));
    w.U16(item.value_count).U16(item.value_type);
    for (float p : item.axis_a)
        w.F32(p);
    for (float p : item.axis_b)
        w.F32(p);
    const uint8_t width = TypeWidth(item.value_type);
    for (double v : item.values)
    {
        uint8_t bytes[8] = {};
        if (item.value_type == 4)
        {
            const float f = static_cast<float>(v);
            std::memcpy(bytes, &f, 4);
        }
        else
        {
            // Rounds to the nearest whole number, halves away from zero. A value of -1 as i8
            // writes the single byte 0xFF.
            const int64_t i = std::llround(v);
            std::memcpy(bytes, &i, 8); // little-endian: the low bytes carry the narrower types
        }
        w.Bytes({bytes, width});
    }
    w.Align(8);
    // Patched after Align so that the stored size includes the padding.
    w.PatchU32(0, static_cast<uint32_t>(w.Size()));
    return w.Bytes();
}

// Items are joined with no count or separator, so the size in each item's first word is what leads
// to the next one.
void AddIspTuningRecords(const std::vector<IspTuningRecord> &records, UlobWriter *writer)
{
    for (const IspTuningRecord &record : records)
    {
        ByteWriter payload;
        for (const IspTuningItem &item : record.items)
            payload.Bytes(IspTuningItemBytes(item));
        writer->AddRecord(record.id, record.version, payload.Bytes());
    }
}

std::string IspTuningSourceBeside(const std::string &cmc_source)
{
    const std::string suffix = "_cmc.txt";
    // The length test must come first, or the subtraction in the compare would wrap for a path
    // shorter than the suffix.
    if (cmc_source.size() < suffix.size() ||
        cmc_source.compare(cmc_source.size() - suffix.size(), suffix.size(), suffix) != 0)
        return std::string();
    return cmc_source.substr(0, cmc_source.size() - suffix.size()) + "_isp.txt";
}

bool AddIspTuningRecordsBeside(const std::string &cmc_source, UlobWriter *writer, std::string *error)
{
    const std::string path = IspTuningSourceBeside(cmc_source);
    std::error_code ec;
    // The error_code overload doesn't throw on a file system error; a failed query counts as no
    // file.
    if (path.empty() || !std::filesystem::exists(path, ec))
        return true;
    std::vector<IspTuningRecord> records;
    if (!LoadIspTuningSource(path, &records, error))
        return false;
    AddIspTuningRecords(records, writer);
    return true;
}
} // namespace sim
