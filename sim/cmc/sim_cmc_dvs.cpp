/*
 * Reads a text source of lens-distortion and tuning values and serialises it into two binary
 * records for a ULOB writer. LoadDvsSource checks the text and fills a DvsSource; the payload
 * builders turn that into bytes, computing each grid knot's displacement from a radial formula
 * instead of reading it from the source. AddDvsRecords writes the records the source declares,
 * while AddDamagedDvsRecords writes the same pair with one of them malformed in a chosen way.
 * Nothing is kept between calls beyond the DvsSource and writer passed in.
 */
#include "sim/cmc/sim_cmc_dvs.h"

#include "sim/source/sim_source_file.h"

#include <cmath>

namespace sim
{
namespace
{
// The size field counts the 8 header bytes too (4 size, 1 version, 1 zero, 2 id), so a 12-byte
// payload is stored with size 20.
std::vector<uint8_t> RawRecord(uint16_t id, uint8_t version, const std::vector<uint8_t> &payload)
{
    ByteWriter w;
    w.U32(static_cast<uint32_t>(8 + payload.size())).U8(version).U8(0).U16(id).Bytes(payload);
    return w.Bytes();
}

// The grid shape is passed apart from the source so that a malformed one can be written. After 14
// header bytes, each table has its key, then all x displacements row by row, then all y ones, 4
// bytes each: one table on a 3 by 2 grid gives 14 + 2 + 48 = 64 bytes. A zero width leaves only
// the keys.
std::vector<uint8_t> DistortionPayload(const DvsSource &s, int16_t width, int16_t height, uint16_t step_x,
                                       uint16_t step_y)
{
    ByteWriter w;
    w.U16(s.origin_x).U16(s.origin_y).I16(width).I16(height).U16(step_x).U16(step_y);
    w.U16(static_cast<uint16_t>(s.tables.size()));
    // DvsDisplacement takes the grid from its source, so the overrides must go into a copy for the
    // values to match the header.
    DvsSource shaped = s;
    shaped.width = width;
    shaped.height = height;
    shaped.step_x = step_x;
    shaped.step_y = step_y;
    for (const DvsDistortionTable &t : s.tables)
    {
        w.U16(t.key);
        for (int axis = 0; axis < 2; ++axis)
            for (int r = 0; r < std::max<int>(height, 0); ++r)
                for (int c = 0; c < std::max<int>(width, 0); ++c)
                    w.I32(DvsDisplacement(shaped, t, c, r, axis == 1));
    }
    return w.Bytes();
}
} // namespace

// The result is built in a local and copied out only on success, so a failed load leaves the
// caller's source untouched. A repeated dvs_tuning or distortion line replaces the earlier one,
// while distortion_table lines accumulate.
bool LoadDvsSource(const std::string &path, DvsSource *source, std::string *error)
{
    std::vector<SourceLine> lines;
    if (!ReadSourceFile(path, &lines, error))
        return false;
    DvsSource s;
    std::string why;
    for (const SourceLine &f : lines)
    {
        bool ok = true;
        if (f.key == "dvs_tuning")
        {
            double gain_lo = 0, gain_hi = 0;
            long long iterations = 0;
            ok = SourceIntegerAs(f, "stream_mode", &s.tuning[0], 0, 65535, &why) &&
                 SourceIntegerAs(f, "coverage_floor", &s.tuning[1], 0, 100, &why) &&
                 SourceInteger(f, "ransac_iterations", 0, 655350, &iterations, &why) &&
                 SourceIntegerAs(f, "brightness_lo", &s.tuning[3], 0, 65535, &why) &&
                 SourceIntegerAs(f, "brightness_hi", &s.tuning[4], 0, 65535, &why) &&
                 SourceNumber(f, "gain_lo", &gain_lo, &why) && SourceNumber(f, "gain_hi", &gain_hi, &why);
            // Iterations are stored in tens, so 655350 just fits 16 bits as 65535. Gains are
            // stored in 1/256 steps: 1.5 becomes 384.
            if (ok && (iterations % 10 != 0 || gain_lo < 0 || gain_hi < 0 || gain_hi * 256 > 65535))
                ok = false, why = "dvs_tuning: iterations in tens, gains 0..255";
            s.tuning[2] = static_cast<uint16_t>(iterations / 10);
            s.tuning[5] = static_cast<uint16_t>(std::lround(gain_lo * 256));
            s.tuning[6] = static_cast<uint16_t>(std::lround(gain_hi * 256));
            s.has_tuning = ok;
        }
        else if (f.key == "distortion")
        {
            ok = SourceIntegerAs(f, "origin_x", &s.origin_x, 0, 65535, &why) &&
                 SourceIntegerAs(f, "origin_y", &s.origin_y, 0, 65535, &why) &&
                 SourceIntegerAs(f, "width", &s.width, 1, 200, &why) &&
                 SourceIntegerAs(f, "height", &s.height, 1, 200, &why) &&
                 SourceIntegerAs(f, "step_x", &s.step_x, 1, 65535, &why) &&
                 SourceIntegerAs(f, "step_y", &s.step_y, 1, 65535, &why);
            if (ok && s.width * s.height > 40000)
                ok = false, why = "distortion: at most 40000 knots";
            s.has_distortion = ok;
        }
        else if (f.key == "distortion_table")
        {
            DvsDistortionTable t;
            ok = SourceIntegerAs(f, "key", &t.key, 0, 65535, &why) && SourceNumber(f, "barrel", &t.barrel, &why);
            s.tables.push_back(t);
        }
        else
            ok = false, why = "unknown key " + f.key;
        if (!ok)
        {
            *error = path + ":" + std::to_string(f.number) + ": " + why;
            return false;
        }
    }
    // Checked after the loop, so tables may come before the grid's line.
    if (!s.tables.empty() && !s.has_distortion)
    {
        *error = path + ": distortion tables without a distortion grid";
        return false;
    }
    *source = s;
    return true;
}

// "a/b.txt" with module "m" gives "a/m_dvs.txt"; a path without a slash gives "./m_dvs.txt".
std::string DvsSourceBeside(const std::string &cmc_source_path, const std::string &module_name)
{
    const size_t slash = cmc_source_path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? "." : cmc_source_path.substr(0, slash);
    return folder + "/" + module_name + "_dvs.txt";
}

// Displacement grows with the cube of the distance from the grid's centre, in 1/65536 units. On a
// 3 by 3 grid with steps of 100, column 2, row 1 lies 100 right of centre, so r2 is 0.5; barrel
// 0.02 gives 0.02 * 0.5 * 100 = 1.0, stored as 65536, and y is 0.
int32_t DvsDisplacement(const DvsSource &s, const DvsDistortionTable &t, int col, int row, bool y)
{
    const double cx = s.origin_x + (s.width - 1) * s.step_x / 2.0, cy = s.origin_y + (s.height - 1) * s.step_y / 2.0;
    const double px = s.origin_x + static_cast<double>(col) * s.step_x - cx;
    const double py = s.origin_y + static_cast<double>(row) * s.step_y - cy;
    const double half_diagonal = std::hypot(cx - s.origin_x, cy - s.origin_y);
    // A single-knot grid has no diagonal; the test avoids dividing by zero.
    const double r2 = half_diagonal > 0 ? (px * px + py * py) / (half_diagonal * half_diagonal) : 0;
    return static_cast<int32_t>(std::lround(t.barrel * r2 * (y ? py : px) * 65536.0));
}

std::vector<uint8_t> DvsTuningPayload(const DvsSource &s)
{
    ByteWriter w;
    for (uint16_t v : s.tuning)
        w.U16(v);
    return w.Bytes();
}

std::vector<uint8_t> DvsDistortionPayload(const DvsSource &s)
{
    return DistortionPayload(s, s.width, s.height, s.step_x, s.step_y);
}

void AddDvsRecords(const DvsSource &s, UlobWriter *writer)
{
    if (s.has_tuning)
        writer->AddRecord(kDvsTuningRecordId, kDvsTuningRecordFormat, DvsTuningPayload(s));
    if (s.has_distortion)
        writer->AddRecord(kCmcDistortionRecordId, 100, DvsDistortionPayload(s));
}

// Both records are written whatever the source's has_ flags say, distortion first.
void AddDamagedDvsRecords(const DvsSource &s, DvsDamage damage, UlobWriter *writer)
{
    std::vector<uint8_t> tuning = DvsTuningPayload(s);
    switch (damage)
    {
    case DvsDamage::tuning_12_bytes:
    case DvsDamage::tuning_20_bytes:
        // Written as they stand: the writer would pad a short payload to a whole record.
        tuning.resize(damage == DvsDamage::tuning_12_bytes ? 12 : 20, 0xEE);
        writer->AddRecord(kCmcDistortionRecordId, 100, DvsDistortionPayload(s));
        writer->AddRaw(RawRecord(kDvsTuningRecordId, kDvsTuningRecordFormat, tuning));
        return;
    // The distortion cases break out to the end, where the intact tuning record is added.
    case DvsDamage::distortion_width_0:
        writer->AddRecord(kCmcDistortionRecordId, 100, DistortionPayload(s, 0, s.height, s.step_x, s.step_y));
        break;
    case DvsDamage::distortion_step_0:
        writer->AddRecord(kCmcDistortionRecordId, 100, DistortionPayload(s, s.width, s.height, 0, s.step_y));
        break;
    // One column beyond the 200 the loader accepts: 40200 knots, with displacements computed about
    // the wider grid's centre.
    case DvsDamage::distortion_201x200:
        writer->AddRecord(kCmcDistortionRecordId, 100, DistortionPayload(s, 201, 200, s.step_x, s.step_y));
        break;
    }
    writer->AddRecord(kDvsTuningRecordId, kDvsTuningRecordFormat, tuning);
}
} // namespace sim
