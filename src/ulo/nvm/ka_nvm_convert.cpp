/*
 * Turns calibration bytes in several vendor layouts into the standard binary. A layout number,
 * chosen from hardware id, module GUID and size or from a sensor name, leads through
 * ka_nvm_convert_layout and ka_nvm_convert_dispatch to one family converter. There a Reader walks
 * the bytes in storage order, a Converted holds what was read, and Finish points the ka_nvm inside
 * it at that storage and serialises it. The order of reads is therefore the format itself. The
 * same steps write a readable trace through Dump, and Guarded resets the outputs before a
 * converter runs.
 */
#include "ulo/nvm/ka_nvm.h"

#include "ulo/core/ka_ulo_bytes.h"

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
// Exactly this many bytes selects the OTP layout and more selects the standard one: 432 is OTP,
// 433 is standard, and 431 stays unknown unless an id or name matched earlier.
constexpr uint32_t kOtpSize = 432;
constexpr uint32_t kSerialLength = 10;
constexpr uint16_t kWhiteBalanceOffset = 48;
constexpr char kCodeCharacters[] = "0123456789ABCDEFGHJKLMNPQRSTUVWXYZ0";

constexpr GUID kGuidAr0330 = {0x713E22A4, 0xE6FB, 0x4549, {0xBF, 0x3D, 0x09, 0x02, 0xA9, 0x06, 0x8B, 0x06}};
constexpr GUID kGuidOv8835 = {0x3FE0F1ED, 0xD0D7, 0xAA01, {0xD9, 0x29, 0xF7, 0x8E, 0xAD, 0x78, 0x92, 0x80}};
constexpr GUID kGuidMn34150 = {0xCDD6871A, 0x56CA, 0x4386, {0xBA, 0xE7, 0xD2, 0x4B, 0x56, 0x43, 0x78, 0xA9}};

// Several hardware ids may share one layout. Slots not filled in the initialiser are null, and the
// lookup skips them; a seventh id for one rule needs a larger array.
struct HardwareRule
{
    const char *ids[6];
    ka_nvm_layout layout;
};

const HardwareRule kHardwareRules[] = {
    {{"QHWX0070"}, ka_nvm_layout_pyx_6},
    {{"QHWX0120", "QHWX0190", "QHWX0220"}, ka_nvm_layout_pyx_10},
    {{"QHWX0071", "QHWX0121", "QHWX0191", "QHWX0221"}, ka_nvm_layout_pyx_7},
    {{"NSMM4D5", "TIRMO2REAR"}, ka_nvm_layout_samsung_8},
    {{"CM500RF05SW700", "TIRMO2FRONT"}, ka_nvm_layout_samsung_9},
    {{"QHWX0170"}, ka_nvm_layout_hux_11},
    {{"QHWX0171"}, ka_nvm_layout_hux_12},
    {{"QHWX0175"}, ka_nvm_layout_vob},
    {{"QHWX0261", "QHWX0260", "QHWX0340", "QHWX0341", "QHWX0430", "QHWX0431"}, ka_nvm_layout_yix},
};

// Compares without regard to ASCII case. The loop stops at the first terminator, so the final
// comparison is true only when both strings end together: "QHWX007" does not match "QHWX0070". The
// casts are needed because tolower is undefined for negative char values.
bool SameText(const char *a, const char *b)
{
    for (; *a != '\0' && *b != '\0'; ++a, ++b)
        if (tolower(static_cast<unsigned char>(*a)) != tolower(static_cast<unsigned char>(*b)))
            return false;
    return *a == *b;
}

bool SameGuid(const GUID *a, const GUID &b)
{
    return a->Data1 == b.Data1 && a->Data2 == b.Data2 && a->Data3 == b.Data3 && memcmp(a->Data4, b.Data4, 8) == 0;
}

// A null file turns each call into a no-op, which lets the converters trace without testing for a
// log. The FILE is borrowed; ka_nvm_convert_layout closes the one it opens.
class Dump
{
  public:
    explicit Dump(FILE *file) : file_(file)
    {
    }
    // The format index is 2 because the implicit object argument counts as 1; the attribute lets
    // the compiler check the arguments against the format.
    void operator()(const char *format, ...) __attribute__((format(printf, 2, 3)))
    {
        if (file_ == nullptr)
            return;
        va_list args;
        va_start(args, format);
        vfprintf(file_, format, args);
        va_end(args);
    }

  private:
    FILE *file_;
};

// Reads a vendor binary; a read past the end marks the reader short and yields zeros.
class Reader
{
  public:
    Reader(const uint8_t *data, uint32_t size, uint32_t start) : data_(data), size_(size), pos_(start)
    {
    }
    // The position is tested first because size_ - pos_ is unsigned and would wrap if the start
    // lay beyond the end. Comparing n with the remainder, in 64 bits, also avoids an overflowing
    // addition.
    bool Has(uint64_t n) const
    {
        return pos_ <= size_ && n <= size_ - pos_;
    }
    uint8_t U8()
    {
        if (!Has(1))
            return Short();
        return data_[pos_++];
    }
    uint16_t U16()
    {
        if (!Has(2))
            return Short();
        const uint16_t v = ka_ulo_get_u16(data_ + pos_);
        pos_ += 2;
        return v;
    }
    // Returns a pointer into the vendor binary, not a copy, so it lasts only as long as the input.
    // Null means too few bytes were left; a request for zero bytes succeeds even at the very end.
    const uint8_t *Take(uint64_t n)
    {
        if (!Has(n))
        {
            Short();
            return nullptr;
        }
        // The narrowing below cannot lose bits, since Has has shown that n fits in the 32-bit
        // remainder.
        const uint8_t *p = data_ + pos_;
        pos_ += static_cast<uint32_t>(n);
        return p;
    }
    void Skip(uint64_t n)
    {
        Take(n);
    }
    bool Ended() const
    {
        return short_;
    }
    uint32_t Position() const
    {
        return pos_;
    }

  private:
    // The mark is never cleared, and moving to the end makes later non-empty reads fail too. A
    // converter can thus read a run of fields and test Ended once, as long as it does so before
    // relying on the zeros.
    uint8_t Short()
    {
        short_ = true;
        pos_ = size_;
        return 0;
    }

    const uint8_t *data_;
    uint32_t size_;
    uint32_t pos_;
    bool short_ = false;
};

// What a converter reads, in storage of its own; nvm points into it for the serialiser.
struct Converted
{
    ka_nvm nvm{};
    // In the order near, far, start, end, which is also the stored order and the order of the af
    // result.
    std::vector<int16_t> af[4];
    std::vector<uint8_t> cie_x, cie_y;
    std::vector<std::vector<uint8_t>> grids;
    std::vector<ka_nvm_lsc_table> lsc;
    std::vector<uint16_t> wb[4];
    ka_nvm_pdaf pdaf{};
    std::vector<std::vector<uint16_t>> ps_grids;
    std::vector<ka_nvm_pdaf_gain_pair> ps_pairs;
    std::vector<uint32_t> dlom;
    ka_nvm_closed_loop closed_loop{};
    // The orientation count byte as stored, where the output carries fewer orientations than it says.
    int32_t n_pos_read = -1;
};

// Selects parsing steps as well as banner text: vob also serves the Yix layout and has no serial
// number, and hux adds the PDAF and closed-loop blocks.
enum class Family
{
    kiv,
    vob,
    samsung,
    pyx,
    hux,
};

const char *StartBanner(Family family)
{
    switch (family)
    {
    case Family::kiv:
        return "\n=== NVM DATA START ===\n\n";
    case Family::vob:
        return "\n=== Vob NVM DATA START ===\n\n";
    case Family::samsung:
        return "\n=== SAMSUNG NVM DATA START ===\n\n";
    default:
        return "\n=== Pyx1 NVM DATA START ===\n\n";
    }
}

// The standard orientation arrays: n values each of near, far, start and end.
void ReadAfArrays(Reader &in, Converted &c)
{
    for (auto &array : c.af)
    {
        array.resize(c.nvm.n_pos);
        for (auto &v : array)
            v = static_cast<int16_t>(in.U16());
    }
}

// Checks the first values and hands them out; without AF data the arrays become single zeros.
int32_t FinishAf(Converted &c, uint16_t af[4], Dump &dump)
{
    const bool present = c.nvm.n_pos > 0 && !c.af[0].empty();
    if (!present)
    {
        // The single zeros make the element 0 reads below valid, while n_pos itself stays 0.
        dump("\n/* !! No AF VCM Info, set default value as 0 !! */\n");
        for (auto &array : c.af)
            array.assign(1, 0);
    }
    dump("Number of AF Measurement Orientations (n_pos): %d\n",
         c.n_pos_read >= 0 ? c.n_pos_read : static_cast<int32_t>(c.nvm.n_pos));
    dump("VCM Lens Position Sensor Bit Depth (vcm_lps_bits, (0 if N/A)): %d\n", c.nvm.vcm_lps_bits);
    dump("VCM Register Bit Depth (vcm_bits, (8 - 16)): %d\n", c.nvm.vcm_bits);
    const int near = c.af[0][0], far = c.af[1][0], start = c.af[2][0], end = c.af[3][0];
    dump("vcm_af_near:  %d\n", near);
    dump("vcm_af_far:   %d\n", far);
    dump("vcm_af_start: %d\n", start);
    dump("vcm_af_end:   %d\n\n", end);
    // Returns ahead of the order test, because four equal zeros would fail it: far and near must
    // differ in both directions. The af array is left untouched.
    if (!present)
        return ka_nvm_convert_ok;
    // Lens travel may count up or down, so either direction passes. For example start 100, far
    // 150, near 400, end 500 is rising and the mirrored 500, 400, 150, 100 is falling. The outer
    // limits may equal their neighbours, but far equal to near is refused. Only the first
    // orientation is tested.
    const bool rising = start <= far && far < near && near <= end;
    const bool falling = start >= far && far > near && near >= end;
    if (!rising && !falling)
        return ka_nvm_convert_not_monotonic;
    af[0] = static_cast<uint16_t>(near);
    af[1] = static_cast<uint16_t>(far);
    af[2] = static_cast<uint16_t>(start);
    af[3] = static_cast<uint16_t>(end);
    return ka_nvm_convert_ok;
}

void DumpCie(const Converted &c, Dump &dump)
{
    dump("Number of lights: %d\n", c.nvm.num_lights);
    for (uint32_t i = 0; i < c.nvm.num_lights; ++i)
        dump("CIE X coords[light source:%d]: %d\n", i, c.cie_x[i]);
    for (uint32_t i = 0; i < c.nvm.num_lights; ++i)
        dump("CIE Y coords[light source:%d]: %d\n", i, c.cie_y[i]);
}

// All x values come first, then all y values; the layout that interleaves them has its own loop in
// ConvertKiv.
void ReadCie(Reader &in, Converted &c)
{
    c.cie_x.resize(c.nvm.num_lights);
    c.cie_y.resize(c.nvm.num_lights);
    for (auto &v : c.cie_x)
        v = in.U8();
    for (auto &v : c.cie_y)
        v = in.U8();
}

// Grid size, then per light the frac-bits byte and four one-byte grids. A light whose frac bits would make
// the standard binary expect two-byte elements is refused.
int32_t ReadShading(Reader &in, Converted &c)
{
    c.nvm.lsc_width = in.U8();
    c.nvm.lsc_height = in.U8();
    // Widened before multiplying; 255 x 255 gives at most 65025 bytes per grid, and that is the
    // amount asked of Take for each channel.
    const uint64_t cells = static_cast<uint64_t>(c.nvm.lsc_width) * c.nvm.lsc_height;
    c.lsc.assign(c.nvm.num_lights, ka_nvm_lsc_table{});
    // The outer vector gets its full size up front, so storing grid.data() below stays valid while
    // the later grids are filled. Light 1, channel 2 is entry 4 * 1 + 2 = 6.
    c.grids.assign(4ull * c.nvm.num_lights, {});
    for (uint32_t light = 0; light < c.nvm.num_lights; ++light)
    {
        c.lsc[light].lsc_frac_bits = in.U8();
        if (c.lsc[light].lsc_frac_bits > 8)
            return ka_nvm_convert_too_short;
        for (int channel = 0; channel < 4; ++channel)
        {
            std::vector<uint8_t> &grid = c.grids[4 * light + channel];
            const uint8_t *p = in.Take(cells);
            if (p == nullptr)
                return ka_nvm_convert_too_short;
            grid.assign(p, p + cells);
            c.lsc[light].grids[channel] = grid.data();
        }
    }
    // Needed for the case of zero lights, where the loop never runs and a missing width or height
    // byte would otherwise go unnoticed. It also catches a missing frac-bits byte when the grids
    // are empty.
    return in.Ended() ? ka_nvm_convert_too_short : ka_nvm_convert_ok;
}

void DumpShading(const Converted &c, Dump &dump)
{
    dump("\nLSC width: %d\n", c.nvm.lsc_width);
    dump("LSC height: %d\n", c.nvm.lsc_height);
    for (uint32_t light = 0; light < c.lsc.size(); ++light)
    {
        dump("LSC TABLE [light source %d]:\n", light);
        dump("    lsc_frac_bits = %d\n", c.lsc[light].lsc_frac_bits);
        dump("    value matrix:\n");
        for (int channel = 0; channel < 4; ++channel)
        {
            dump("        [channel %d]:\n", channel);
            const uint8_t *grid = static_cast<const uint8_t *>(c.lsc[light].grids[channel]);
            for (uint32_t row = 0; row < c.nvm.lsc_height; ++row)
            {
                dump("        ");
                for (uint32_t col = 0; col < c.nvm.lsc_width; ++col)
                    dump("%4d, ", grid[row * c.nvm.lsc_width + col]);
                dump("\n");
            }
            dump("\n");
        }
    }
}

// Stored channel by channel: all lights of channel 0, then all lights of channel 1, and so on.
// There is no check for the end of data here, so the caller must test Ended.
void ReadWhiteBalance(Reader &in, Converted &c)
{
    for (auto &channel : c.wb)
    {
        channel.resize(c.nvm.num_lights);
        for (auto &v : channel)
            v = in.U16();
    }
}

void DumpWhiteBalance(const Converted &c, Dump &dump)
{
    dump("AWB Sensitivities:\n");
    for (int channel = 0; channel < 4; ++channel)
    {
        dump("    Channel %d:\n", channel);
        for (uint32_t light = 0; light < c.nvm.num_lights; ++light)
            dump("        [light source %d]: %d\n", light, c.wb[channel][light]);
    }
}

// Shading, then white balance, as most families store them.
int32_t ReadShadingAndWhiteBalance(Reader &in, Converted &c, Dump &dump)
{
    const int32_t r = ReadShading(in, c);
    if (r != ka_nvm_convert_ok)
        return r;
    DumpShading(c, dump);
    ReadWhiteBalance(in, c);
    if (in.Ended())
        return ka_nvm_convert_too_short;
    DumpWhiteBalance(c, dump);
    return ka_nvm_convert_ok;
}

// Codes 1 to 34 index the table, so 1 gives '1' and 33 gives 'Z'. Code 0 and everything from 35 up
// become '0', which also keeps the index inside the table.
char CodeCharacter(uint8_t code)
{
    return code >= 1 && code <= 34 ? kCodeCharacters[code] : '0';
}

// Offsets the white balance where the family stores it 48 lower, then serialises.
int32_t Finish(int32_t layout, Converted &c, ka_binary_data **out)
{
    // Layouts 8, 9, 10 and 14 and the three Kiv ones keep their values as read. The sum is cut
    // back to 16 bits, so 1000 becomes 1048 and 65500 wraps to 12.
    if (layout == 6 || layout == 7 || layout == 11 || layout == 12 || layout == 13)
        for (auto &channel : c.wb)
            for (auto &v : channel)
                v = static_cast<uint16_t>(v + kWhiteBalanceOffset);
    ka_nvm &nvm = c.nvm;
    nvm.vcm_af_near = c.af[0].data();
    nvm.vcm_af_far = c.af[1].data();
    nvm.vcm_af_start = c.af[2].data();
    nvm.vcm_af_end = c.af[3].data();
    nvm.cie_x = c.cie_x.data();
    nvm.cie_y = c.cie_y.data();
    nvm.lsc = c.lsc.empty() ? nullptr : c.lsc.data();
    for (int channel = 0; channel < 4; ++channel)
        nvm.awb_sensitivities[channel] = c.wb[channel].data();
    // The flag decides, not the contents: with the flag at 0 the block is handed over as null.
    nvm.pdaf = nvm.pdaf_data_present != 0 ? &c.pdaf : nullptr;
    nvm.closed_loop = nvm.closed_loop_vcm_present != 0 ? &c.closed_loop : nullptr;
    *out = ka_nvm_serialize(&nvm);
    return *out != nullptr ? ka_nvm_convert_ok : ka_nvm_convert_no_memory;
}

// The flag changes only the wording, as the layouts dumped with it set carry no checksum in what
// is read.
void DumpTotal(Dump &dump, uint32_t bytes, bool samsung)
{
    if (samsung)
        dump("\nTotal NVM data size: %d\n", bytes);
    else
        dump("\nTotal NVM data size (checksum not included): %d\n", bytes);
}

void DumpVersions(Dump &dump, Family family, const Converted &c)
{
    dump("%s", StartBanner(family));
    dump("Major Version: %d\n", c.nvm.major_version);
    dump("Minor Version: %d\n", c.nvm.minor_version);
}

// After the version and AF bytes: the banner, the AF lines and the AF check.
int32_t ReadHeaderEnd(const Reader &in, Family family, Converted &c, uint16_t af[4], Dump &dump)
{
    if (in.Ended())
        return ka_nvm_convert_too_short;
    DumpVersions(dump, family, c);
    return FinishAf(c, af, dump);
}

int32_t ConvertKiv(int32_t layout, const uint8_t *data, uint32_t size, ka_binary_data **out, uint16_t af[4],
                   char *identification, Dump &dump)
{
    Converted c;
    Reader in(data, size, 0);
    c.nvm.major_version = in.U8();
    c.nvm.minor_version = in.U8();
    // This layout differs from the other two in three ways: it has no AF bytes, it interleaves the
    // light coordinates, and it ends in two separately checksummed parts.
    const bool calibration5 = layout == ka_nvm_layout_kiv_mn34150;
    if (calibration5)
    {
        c.nvm.vcm_bits = 10;
    }
    else
    {
        c.nvm.n_pos = in.U8();
        c.nvm.vcm_lps_bits = in.U8();
        c.nvm.vcm_bits = in.U8();
        if (c.nvm.n_pos > 0)
        {
            // One record whatever the byte says: the output carries one orientation.
            c.n_pos_read = c.nvm.n_pos;
            c.nvm.n_pos = 1;
            // The loop reads one value per array, so exactly four 16-bit values follow the three
            // AF header bytes. With a stored count of 3 the dump prints 3 while the output and the
            // read position reflect one orientation.
            for (auto &array : c.af)
                array.assign(1, static_cast<int16_t>(in.U16()));
        }
    }
    int32_t r = ReadHeaderEnd(in, Family::kiv, c, af, dump);
    if (r != ka_nvm_convert_ok)
        return r;
    c.nvm.num_lights = in.U8();
    if (calibration5)
    {
        c.cie_x.resize(c.nvm.num_lights);
        c.cie_y.resize(c.nvm.num_lights);
        // Here the stream holds x and y of light 0, then x and y of light 1, unlike the order
        // ReadCie expects.
        for (uint32_t i = 0; i < c.nvm.num_lights; ++i)
        {
            c.cie_x[i] = in.U8();
            c.cie_y[i] = in.U8();
        }
    }
    else
    {
        ReadCie(in, c);
    }
    if (in.Ended())
        return ka_nvm_convert_too_short;
    DumpCie(c, dump);
    if ((r = ReadShadingAndWhiteBalance(in, c, dump)) != ka_nvm_convert_ok)
        return r;

    if (!calibration5)
    {
        char chars[27];
        const uint8_t *codes = in.Take(27);
        // Taken before the stored checksum is read, so the CRC covers everything from byte 0
        // through the 27 codes but not the checksum itself.
        const uint32_t checked = in.Position();
        const uint16_t stored = in.U16();
        // Both pointer and mark are tested before the codes are touched. If the codes are there
        // but the two checksum bytes are not, only the mark shows it.
        if (codes == nullptr || in.Ended())
            return ka_nvm_convert_too_short;
        for (int i = 0; i < 27; ++i)
            chars[i] = CodeCharacter(codes[i]);
        const char *labels[3] = {
            "Manufacturer-defined character value: ", "Manufacturer part number: ", "Camera module serial number: "};
        // Half-open ranges over the 27 characters: 3 for the first label, then 12 and 12 for the
        // other two.
        const int spans[3][2] = {{0, 3}, {3, 15}, {15, 27}};
        for (int part = 0; part < 3; ++part)
        {
            dump("%s", labels[part]);
            for (int i = spans[part][0]; i < spans[part][1]; ++i)
                dump("%c", chars[i]);
            dump("\n");
        }
        const uint16_t calculated = ka_nvm_crc16(data, checked);
        dump("Original Manufacture Checksum: %d\n", stored);
        dump("Calculated Manuafacture Checksum: %d\n", calculated);
        if (stored != calculated)
            return ka_nvm_convert_bad_checksum;
        // Copies three characters with no terminator, so the caller needs room for 3 bytes and
        // must not treat them as a C string. This happens only after the checksum matched; the
        // other Kiv branch leaves the buffer alone.
        if (identification != nullptr)
            memcpy(identification, chars, 3);
        DumpTotal(dump, checked, false);
    }
    else
    {
        uint16_t ri[4], ru[4];
        for (auto &v : ri)
            v = in.U16();
        for (auto &v : ru)
            v = in.U16();
        // The first checksum covers byte 0 up to this point, that is all calibration data
        // including the eight values just read. It decides whether the conversion goes on.
        const uint32_t calibration_end = in.Position();
        const uint16_t calibration_stored = in.U16();
        if (in.Ended())
            return ka_nvm_convert_too_short;
        dump("Relative Illumination and Uniformity(for 2nd light source):\n");
        for (int channel = 0; channel < 4; ++channel)
            dump("    RI valude of Channel: %d, value: %d\n", channel, ri[channel]);
        for (int channel = 0; channel < 4; ++channel)
            dump("    RU valude of Channel: %d, value: %d\n", channel, ru[channel]);
        const uint16_t calibration = ka_nvm_crc16(data, calibration_end);
        dump("Original Calibration Checksum: %d\n", calibration_stored);
        dump("Calculated Calibration Checksum: %d\n", calibration);
        if (calibration != calibration_stored)
            return ka_nvm_convert_bad_checksum;
        // Bytes 0 to 31 are the fuse id, 32 to 38 single fields, 39 to 42 the four serial
        // characters and 43 the format version, which makes 44. The block feeds only the dump and
        // the second checksum, but it must be present for the conversion to succeed.
        const uint8_t *block = in.Take(44);
        const uint32_t checked = in.Position();
        const uint16_t stored = in.U16();
        if (block == nullptr || in.Ended())
            return ka_nvm_convert_too_short;
        dump("Manuafacture information: \n");
        dump("    Sensor Fuse ID: ");
        for (int i = 0; i < 32; ++i)
            dump("%d ", block[i]);
        dump("\n");
        dump("    CM Vendor(%d): %s\n", block[32], block[32] == 1 ? "SEMCO" : "Other");
        dump("    Module Name: %d\n", block[33]);
        dump("        3=Feldry, 4=Gorran\"L\", 5=Gorran\"R\", 6=Haskel\n");
        dump("    Flex PCB Vendor(%d): %s\n", block[34], block[34] == 1 ? "M_Flex" : "Other");
        dump("    Module Revision on Number(1=Rev1, 2=Rev2): %d\n", block[35]);
        dump("    Manuafacturing Year(4=2014, 5=2015): %d\n", block[36]);
        dump("    Manuafacturing Month: %02X\n", block[37]);
        dump("    Manuafacturing Date: %02X\n", block[38]);
        for (int i = 0; i < 4; ++i)
            dump("    Serial Number %d: %c\n", i + 1, CodeCharacter(block[39 + i]));
        dump("    EEPROM Format Version(0x01(Ver1), 0x02(Ver2)): 0x%02x\n", block[43]);
        // The manufacture block's own checksum is reported only.
        dump("Original Manufacture Checksum: %d\n", stored);
        // This range starts at byte 0 again, so it includes the calibration part and its stored
        // checksum as well as the block.
        dump("Calculated Manuafacture Checksum: %d\n", ka_nvm_crc16(data, checked));
        DumpTotal(dump, checked, false);
    }
    r = Finish(layout, c, out);
    if (r == ka_nvm_convert_ok)
        dump("\n==== NVM DATA END ====\n\n");
    return r;
}

// The size check of the families with a checksum at a computable offset.
int32_t SizeCheck(int32_t layout, Family family, const uint8_t *data, uint32_t size, uint32_t prefix, Dump &dump)
{
    dump(family == Family::vob ? "\n=== Vob NVM DATA OVERFLOW CHECK ===\n\n"
                               : "\n=== Pyx1 NVM DATA OVERFLOW CHECK ===\n\n");
    dump("NVM binary size %d\n", size);
    const uint64_t s = size;
    // Offset of the first byte after the two version bytes.
    const uint64_t d = prefix + 2;
    if (d >= s)
        return ka_nvm_convert_too_short;
    // Only the layouts that carry AF data count it; the light count follows where the conversion reads it.
    uint64_t v = d;
    // Three AF header bytes, then four 16-bit arrays, hence 8 bytes per orientation. The other pyx
    // layouts have just the three bytes, and hux has none, so its light count sits directly at d.
    if (family == Family::vob || layout == ka_nvm_layout_pyx_7)
        v = d + 3 + 8ull * data[d];
    else if (family == Family::pyx)
        v = d + 3;
    dump("VCM offset %d\n", static_cast<int>(v));
    if (v >= s)
        return ka_nvm_convert_too_short;
    const uint64_t lights = data[v];
    const uint64_t c = v + 2 * lights + 1;
    dump("CIE_XY offset %d\n", static_cast<int>(c));
    // The comparison uses c + 1 because both width and height are read from here on.
    if (c + 1 >= s)
        return ka_nvm_convert_too_short;
    // Skips the two size bytes, then for each light one frac-bits byte and four grids of one byte
    // per cell.
    const uint64_t a = c + 2 + (4ull * data[c] * data[c + 1] + 1) * lights;
    dump("LSC offset %d\n", static_cast<int>(a));
    if (a >= s)
        return ka_nvm_convert_too_short;
    // Four channels of one 16-bit value per light.
    const uint64_t k = a + 8 * lights;
    dump("AWB offset %d\n", static_cast<int>(k));
    if (k >= s)
        return ka_nvm_convert_too_short;
    // Two checksum bytes, preceded by the serial number except in the vob family. For hux the
    // trailing blocks are not counted, so this is a lower bound and the Reader catches a shortage
    // inside them.
    const uint64_t end = k + (family == Family::vob ? 2 : 2 + kSerialLength);
    dump("CheckSum offset %d\n", static_cast<int>(end));
    return end <= s ? ka_nvm_convert_ok : ka_nvm_convert_too_short;
}

// The Hux trailing blocks: PDAF and closed loop, mapped onto the standard blocks.
int32_t ReadHuxBlocks(Reader &in, Converted &c, Dump &dump)
{
    c.nvm.pdaf_data_present = in.U8();
    dump("pdaf_data_present %d\n", c.nvm.pdaf_data_present);
    if (c.nvm.pdaf_data_present != 0)
    {
        ka_nvm_pdaf &p = c.pdaf;
        p.pdaf_ps_sensor_modes = in.U8();
        p.pdaf_ps_knots_width = in.U8();
        p.pdaf_ps_knots_height = in.U8();
        p.pdaf_ps_frac_bits = in.U8();
        const uint64_t knots = static_cast<uint64_t>(p.pdaf_ps_knots_width) * p.pdaf_ps_knots_height;
        // The gain area holds four modes of two u16 grids; more modes than that are not in it.
        constexpr uint32_t kAreaModes = 4;
        if (in.Ended() || knots == 0 || p.pdaf_ps_sensor_modes == 0 || p.pdaf_ps_sensor_modes > kAreaModes)
            return ka_nvm_convert_too_short;
        // The stored area has a fixed four modes whatever the mode count: 4 modes x 2 grids x 2
        // bytes gives 16 per knot. With 2 modes and 10 knots it is 160 bytes, of which the first
        // 80 are used; taking it whole puts the reader at the next block.
        const uint8_t *area = in.Take(16 * knots);
        p.pdaf_dlom_knots_width = in.U8();
        p.pdaf_dlom_knots_heigth = in.U8();
        p.pdaf_dlom_knots_frac_bits = in.U8();
        const uint64_t dlom_knots = static_cast<uint64_t>(p.pdaf_dlom_knots_width) * p.pdaf_dlom_knots_heigth;
        const uint8_t *dlom = in.Take(2 * dlom_knots);
        // One test covers the three size bytes and both areas, made before either pointer is
        // dereferenced. An empty dlom grid is refused as well.
        if (area == nullptr || dlom == nullptr || in.Ended() || dlom_knots == 0)
            return ka_nvm_convert_too_short;
        c.ps_grids.assign(2ull * p.pdaf_ps_sensor_modes, std::vector<uint16_t>(knots));
        c.ps_pairs.resize(p.pdaf_ps_sensor_modes);
        for (uint64_t g = 0; g < c.ps_grids.size(); ++g)
            for (uint64_t i = 0; i < knots; ++i)
                c.ps_grids[g][i] = ka_ulo_get_u16(area + 2 * (g * knots + i));
        for (uint32_t mode = 0; mode < p.pdaf_ps_sensor_modes; ++mode)
            c.ps_pairs[mode] = {c.ps_grids[2 * mode].data(), c.ps_grids[2 * mode + 1].data()};
        p.ps_gains = c.ps_pairs.data();
        c.dlom.resize(dlom_knots);
        for (uint64_t i = 0; i < dlom_knots; ++i)
            c.dlom[i] = ka_ulo_get_u16(dlom + 2 * i);
        p.dlom = c.dlom.data();
        dump("pdaf_ps_sensor_modes %d\n", p.pdaf_ps_sensor_modes);
        dump("pdaf_ps_knots_width %d\n", p.pdaf_ps_knots_width);
        dump("pdaf_ps_knots_height %d\n", p.pdaf_ps_knots_height);
        dump("pdaf_ps_frac_bits %d\n", p.pdaf_ps_frac_bits);
        dump("pdaf_dlom_knots_width %d\n", p.pdaf_dlom_knots_width);
        dump("pdaf_dlom_knots_heigth %d\n", p.pdaf_dlom_knots_heigth);
        dump("pdaf_dlom_knots_frac_bits %d\n", p.pdaf_dlom_knots_frac_bits);
    }
    c.nvm.closed_loop_vcm_present = in.U8();
    dump("closed_loop_vcm_present %d\n", c.nvm.closed_loop_vcm_present);
    if (c.nvm.closed_loop_vcm_present != 0)
    {
        // Four bytes: the two hall settings, then the two hall limits of one byte each.
        c.closed_loop.closed_loop_hall_offset_vert = in.U8();
        c.closed_loop.closed_loop_hall_bias_horz = in.U8();
        c.closed_loop.closed_loop_hall_min = in.U8();
        c.closed_loop.closed_loop_hall_max = in.U8();
        // Also covers the presence byte, but the test at the end is still needed for the case
        // where that byte itself is missing and reads as 0.
        if (in.Ended())
            return ka_nvm_convert_too_short;
        dump("closed_loop_hall_offset_vert %d\n", c.closed_loop.closed_loop_hall_offset_vert);
        dump("closed_loop_hall_bias_horz %d\n", c.closed_loop.closed_loop_hall_bias_horz);
        dump("closed_loop_hall_min %d\n", c.closed_loop.closed_loop_hall_min);
        dump("closed_loop_hall_max %d\n", c.closed_loop.closed_loop_hall_max);
    }
    return in.Ended() ? ka_nvm_convert_too_short : ka_nvm_convert_ok;
}

// Vob, Yix, Pyx1 and Hux: AF, lights, shading, white balance, family blocks, checksum.
int32_t ConvertChecked(int32_t layout, Family family, const uint8_t *data, uint32_t size, ka_binary_data **out,
                       uint16_t af[4], Dump &dump)
{
    // Layouts 6 and 10 start with 16 bytes that are not converted. Parsing, both checksums and the
    // reported size count from behind them.
    const uint32_t prefix = (layout == ka_nvm_layout_pyx_6 || layout == ka_nvm_layout_pyx_10) ? 16 : 0;
    int32_t r = SizeCheck(layout, family, data, size, prefix, dump);
    if (r != ka_nvm_convert_ok)
        return r;
    Converted c;
    Reader in(data, size, prefix);
    c.nvm.major_version = in.U8();
    c.nvm.minor_version = in.U8();
    if (family == Family::vob || layout == ka_nvm_layout_pyx_7)
    {
        c.nvm.n_pos = in.U8();
        c.nvm.vcm_lps_bits = in.U8();
        c.nvm.vcm_bits = in.U8();
        // n_pos is a single byte, so this reads at most 255 values per array.
        ReadAfArrays(in, c);
    }
    else if (family == Family::pyx)
    {
        // The three AF header bytes are present here but their content is not used; skipping them
        // keeps the light count aligned. The output gets a fixed bit depth and no orientations.
        in.Skip(3);
        c.nvm.vcm_bits = 10;
    }
    r = ReadHeaderEnd(in, family, c, af, dump);
    if (r != ka_nvm_convert_ok)
        return r;
    c.nvm.num_lights = in.U8();
    ReadCie(in, c);
    if (in.Ended())
        return ka_nvm_convert_too_short;
    DumpCie(c, dump);
    if ((r = ReadShadingAndWhiteBalance(in, c, dump)) != ka_nvm_convert_ok)
        return r;
    // The blocks lie between white balance and serial number, so they must be consumed here for
    // the serial and the checksum to be found at the right place.
    if (family == Family::hux && (r = ReadHuxBlocks(in, c, dump)) != ka_nvm_convert_ok)
        return r;
    uint16_t without_serial = 0;
    if (family != Family::vob)
    {
        // Remembered so that a second checksum can end just before the serial number. It is
        // independent of the individual module's serial and is the value placed in nvm.crc; the
        // stored checksum is compared with the longer range.
        const uint32_t serial_at = in.Position();
        const uint8_t *serial = in.Take(kSerialLength);
        if (serial == nullptr)
            return ka_nvm_convert_too_short;
        dump("\nCamera module serial number: ");
        for (uint32_t i = 0; i < kSerialLength; ++i)
            dump("%c", serial[i]);
        dump("\n");
        without_serial = ka_nvm_crc16(data + prefix, serial_at - prefix);
    }
    // The position must be noted before U16 moves past the checksum, otherwise the checksum would
    // be part of its own range.
    const uint32_t checked = in.Position();
    const uint16_t stored = in.U16();
    if (in.Ended())
        return ka_nvm_convert_too_short;
    const uint16_t calculated = ka_nvm_crc16(data + prefix, checked - prefix);
    if (family == Family::vob)
        dump("\n");
    dump("Original Manufacture Checksum: %d\n", stored);
    dump("Calculated Manuafacture Checksum: %d\n", calculated);
    if (family != Family::vob)
    {
        dump("Calculated checksum without serial number: %d\n", without_serial);
        c.nvm.crc = without_serial;
    }
    // Finish comes after this test, so no binary is built from data whose checksum does not match.
    if (stored != calculated)
        return ka_nvm_convert_bad_checksum;
    DumpTotal(dump, checked - prefix, false);
    r = Finish(layout, c, out);
    if (r == ka_nvm_convert_ok)
        dump("\n==== QH NVM DATA END ====\n\n");
    return r;
}

// Computes (v * 100 - 6885) / 22 in integers, dropping the fraction, and limits it to 0..255. For
// 100 this is 3115 / 22 = 141; 68 gives a negative value and so 0; 126 gives 259 and is held at
// 255.
uint8_t SamsungCieCode(uint8_t v)
{
    const int32_t scaled = static_cast<int32_t>(v) * 100 - 6885;
    if (scaled <= 0)
        return 0;
    const int32_t code = scaled / 22;
    return static_cast<uint8_t>(code > 255 ? 255 : code);
}

// Differs from the other converters in order: white balance comes before shading, so the shared
// ReadShadingAndWhiteBalance cannot be used. No checksum is read, which leaves bounds, the AF
// order and the shading limits as the tests on the data.
int32_t ConvertSamsung(int32_t layout, const uint8_t *data, uint32_t size, ka_binary_data **out, uint16_t af[4],
                       Dump &dump)
{
    Converted c;
    Reader in(data, size, 0);
    c.nvm.major_version = in.U8();
    c.nvm.minor_version = in.U8();
    if (in.Ended())
        return ka_nvm_convert_too_short;
    // Two zero version bytes are treated as a module without calibration. The end test above has
    // to come first, or one-byte input holding 0 would be reported as empty instead of too short.
    if (c.nvm.major_version == 0 && c.nvm.minor_version == 0)
        return ka_nvm_convert_no_data;
    if (layout == ka_nvm_layout_samsung_8)
    {
        c.nvm.n_pos = in.U8();
        c.nvm.vcm_lps_bits = in.U8();
        c.nvm.vcm_bits = in.U8();
        ReadAfArrays(in, c);
    }
    else
    {
        c.nvm.vcm_bits = 10;
    }
    int32_t r = ReadHeaderEnd(in, Family::samsung, c, af, dump);
    if (r != ka_nvm_convert_ok)
        return r;
    c.nvm.num_lights = in.U8();
    c.cie_x.resize(c.nvm.num_lights);
    c.cie_y.resize(c.nvm.num_lights);
    for (uint32_t i = 0; i < c.nvm.num_lights; ++i)
    {
        // Each light takes four bytes, of which bytes 0 and 2 are used; the other two are passed
        // over.
        const uint8_t *entry = in.Take(4);
        if (entry == nullptr)
            return ka_nvm_convert_too_short;
        c.cie_x[i] = SamsungCieCode(entry[0]);
        c.cie_y[i] = SamsungCieCode(entry[2]);
    }
    if (in.Ended())
        return ka_nvm_convert_too_short;
    DumpCie(c, dump);
    for (auto &channel : c.wb)
    {
        channel.resize(c.nvm.num_lights);
        for (auto &v : channel)
        {
            const uint8_t *entry = in.Take(4);
            if (entry == nullptr)
                return ka_nvm_convert_too_short;
            // Only the first two of the four bytes are kept, and the entry size must still be
            // consumed in full to reach the next value.
            v = ka_ulo_get_u16(entry);
        }
    }
    DumpWhiteBalance(c, dump);
    if ((r = ReadShading(in, c)) != ka_nvm_convert_ok)
        return r;
    DumpShading(c, dump);
    DumpTotal(dump, in.Position(), true);
    r = Finish(layout, c, out);
    if (r == ka_nvm_convert_ok)
        dump("\n==== NVM DATA END ====\n\n");
    return r;
}

// Runs a converter with the out values reset and nothing escaping it.
template <class Fn> int32_t Guarded(const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4], Fn &&convert)
{
    if (out == nullptr)
        return ka_nvm_convert_no_data;
    *out = nullptr;
    if (af != nullptr)
        memset(af, 0, 4 * sizeof(uint16_t));
    if (nvm == nullptr || nvm->data == nullptr || nvm->size == 0)
        return ka_nvm_convert_no_data;
    uint16_t ignored[4] = {};
    try
    {
        const int32_t r = convert(static_cast<const uint8_t *>(nvm->data), nvm->size, af != nullptr ? af : ignored);
        if (r != ka_nvm_convert_ok && *out != nullptr)
        {
            ka_nvm_free_binary(*out);
            *out = nullptr;
        }
        // FinishAf may already have written positions before a later step failed, for instance on
        // a checksum mismatch, so they are cleared again.
        if (r != ka_nvm_convert_ok && af != nullptr)
            memset(af, 0, 4 * sizeof(uint16_t));
        return r;
    }
    catch (const std::bad_alloc &)
    {
        return ka_nvm_convert_no_memory;
    }
}

// Null for the unknown layout and for numbers outside the enum, in which case the dispatcher
// writes no message.
const char *LayoutMessage(int32_t layout)
{
    switch (layout)
    {
    case ka_nvm_layout_otp:
        return "NVM: no need to convert the Orvex OTP data";
    case ka_nvm_layout_standard:
        return "NVM: no need to convert the NVM data!";
    case ka_nvm_layout_kiv_ov8835:
    case ka_nvm_layout_kiv_ar0330:
    case ka_nvm_layout_kiv_mn34150:
        return "NVM: it's Kiv data!";
    case ka_nvm_layout_pyx_6:
    case ka_nvm_layout_pyx_7:
    case ka_nvm_layout_pyx_10:
        return "NVM: it's Pyx1 data!";
    case ka_nvm_layout_samsung_8:
    case ka_nvm_layout_samsung_9:
        return "NVM: it's SAMSUNG data!";
    case ka_nvm_layout_hux_11:
    case ka_nvm_layout_hux_12:
        return "NVM: it's Hux data!";
    case ka_nvm_layout_vob:
        return "NVM: it's Vob data!";
    case ka_nvm_layout_yix:
        return "NVM: it's Yix data!";
    default:
        return nullptr;
    }
}
} // namespace

// The tests run from most to least specific: hardware id, then module GUID, then size alone. Size
// has to come last, because a vendor image larger than 432 bytes would otherwise be taken for the
// standard layout. A null GUID or hardware id gives unknown, even when the size would have
// decided.
ka_nvm_layout ka_nvm_detect_layout(const ka_binary_data *nvm, const GUID *module_guid, const char *hardware_id)
{
    if (nvm == nullptr || nvm->data == nullptr || nvm->size == 0 || module_guid == nullptr || hardware_id == nullptr)
        return ka_nvm_layout_unknown;
    for (const HardwareRule &rule : kHardwareRules)
        for (const char *id : rule.ids)
            if (id != nullptr && SameText(hardware_id, id))
                return rule.layout;
    if (SameGuid(module_guid, kGuidAr0330))
        return ka_nvm_layout_kiv_ar0330;
    if (SameGuid(module_guid, kGuidOv8835))
        return ka_nvm_layout_kiv_ov8835;
    if (SameGuid(module_guid, kGuidMn34150))
        return ka_nvm_layout_kiv_mn34150;
    if (nvm->size == kOtpSize)
        return ka_nvm_layout_otp;
    return nvm->size > kOtpSize ? ka_nvm_layout_standard : ka_nvm_layout_unknown;
}

int32_t ka_nvm_convert(const GUID *module_guid, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4],
                       char *identification, const char *dump_path, const char *hardware_id)
{
    return ka_nvm_convert_layout(ka_nvm_detect_layout(nvm, module_guid, hardware_id), nvm, out, af, identification,
                                 dump_path);
}

// Takes the place of GUID and hardware id with a sensor name. The match is a case-sensitive
// substring search, so "ov8835_rear" is recognised and "OV8835" is not; names without a match fall
// back to the same size rule. Only the three Kiv layouts can be found by name.
int32_t ka_nvm_convert_by_sensor(const char *sensor_name, const ka_binary_data *nvm, ka_binary_data **out,
                                 uint16_t af[4], char *identification, const char *dump_path)
{
    int32_t layout = ka_nvm_layout_unknown;
    if (sensor_name != nullptr && nvm != nullptr && nvm->data != nullptr)
    {
        if (strstr(sensor_name, "ar0330") != nullptr)
            layout = ka_nvm_layout_kiv_ar0330;
        else if (strstr(sensor_name, "ov8835") != nullptr)
            layout = ka_nvm_layout_kiv_ov8835;
        else if (strstr(sensor_name, "mn34150") != nullptr)
            layout = ka_nvm_layout_kiv_mn34150;
        else if (nvm->size == kOtpSize)
            layout = ka_nvm_layout_otp;
        else if (nvm->size > kOtpSize)
            layout = ka_nvm_layout_standard;
    }
    return ka_nvm_convert_layout(layout, nvm, out, af, identification, dump_path);
}

// Owns the log file: it opens it, lends it to the dispatcher and closes it after the conversion.
// An existing file is overwritten.
int32_t ka_nvm_convert_layout(int32_t layout, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4],
                              char *identification, const char *dump_path)
{
    if (out == nullptr)
        return ka_nvm_convert_no_data;
    *out = nullptr;
    FILE *dump = nullptr;
    if (dump_path != nullptr)
    {
        dump = fopen(dump_path, "w");
        // A log that cannot be created is not an error for the conversion, which goes on with a
        // null dump.
        if (dump == nullptr)
            fprintf(stderr, "NVM: failed to create log file: %s", dump_path);
    }
    const int32_t r = ka_nvm_convert_dispatch(layout, nvm, out, af, identification, dump);
    if (dump != nullptr)
        fclose(dump);
    return r;
}

// Called directly, it leaves *out as it was unless a family converter runs, so a caller has to
// initialise it.
int32_t ka_nvm_convert_dispatch(int32_t layout, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4],
                                char *identification, FILE *dump)
{
    if (nvm == nullptr || nvm->data == nullptr || nvm->size == 0)
        return ka_nvm_convert_no_data;
    Dump write(dump);
    if (const char *message = LayoutMessage(layout))
        write("%s", message);
    switch (layout)
    {
    case ka_nvm_layout_unknown:
        return ka_nvm_convert_unknown;
    case ka_nvm_layout_otp:
        return ka_nvm_convert_not_needed;
    case ka_nvm_layout_standard: {
        // The stand-by array is needed because ka_nvm_get_af_positions refuses a null af; without
        // it a caller who wants no positions would get no_data instead of not_needed.
        uint16_t ignored[4];
        const int32_t r = ka_nvm_get_af_positions(nvm, af != nullptr ? af : ignored);
        return r;
    }
    case ka_nvm_layout_kiv_ov8835:
    case ka_nvm_layout_kiv_ar0330:
    case ka_nvm_layout_kiv_mn34150:
        return ka_nvm_convert_kiv(layout, nvm, out, af, identification, dump);
    case ka_nvm_layout_vob:
    case ka_nvm_layout_yix:
        return ka_nvm_convert_vob(layout, nvm, out, af, dump);
    case ka_nvm_layout_samsung_8:
    case ka_nvm_layout_samsung_9:
        return ka_nvm_convert_samsung(layout, nvm, out, af, dump);
    case ka_nvm_layout_pyx_6:
    case ka_nvm_layout_pyx_7:
    case ka_nvm_layout_pyx_10:
    case ka_nvm_layout_hux_11:
    case ka_nvm_layout_hux_12:
        return ka_nvm_convert_pyx(layout, nvm, out, af, dump);
    default:
        // Numbers outside the enum end here, without a message in the log.
        return ka_nvm_convert_not_needed;
    }
}

// The wrappers from here on can be called without the dispatcher. Each pairs Guarded with a Dump
// over the caller's FILE, which may be null and is not closed.
int32_t ka_nvm_convert_kiv(int32_t layout, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4],
                           char *identification, FILE *dump)
{
    return Guarded(nvm, out, af, [&](const uint8_t *data, uint32_t size, uint16_t *positions) {
        Dump write(dump);
        return ConvertKiv(layout, data, size, out, positions, identification, write);
    });
}

int32_t ka_nvm_convert_vob(int32_t layout, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4], FILE *dump)
{
    return Guarded(nvm, out, af, [&](const uint8_t *data, uint32_t size, uint16_t *positions) {
        Dump write(dump);
        return ConvertChecked(layout, Family::vob, data, size, out, positions, write);
    });
}

int32_t ka_nvm_convert_samsung(int32_t layout, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4],
                               FILE *dump)
{
    return Guarded(nvm, out, af, [&](const uint8_t *data, uint32_t size, uint16_t *positions) {
        Dump write(dump);
        return ConvertSamsung(layout, data, size, out, positions, write);
    });
}

int32_t ka_nvm_convert_pyx(int32_t layout, const ka_binary_data *nvm, ka_binary_data **out, uint16_t af[4], FILE *dump)
{
    // Both families share one converter; anything other than layouts 11 and 12 is handled as pyx,
    // so a wrong layout number passed here is not rejected.
    const Family family =
        (layout == ka_nvm_layout_hux_11 || layout == ka_nvm_layout_hux_12) ? Family::hux : Family::pyx;
    return Guarded(nvm, out, af, [&](const uint8_t *data, uint32_t size, uint16_t *positions) {
        Dump write(dump);
        return ConvertChecked(layout, family, data, size, out, positions, write);
    });
}

// Releases what the converters return through *out; it forwards to the same function Guarded uses
// for a discarded result.
void ka_nvm_convert_free(ka_binary_data *binary)
{
    ka_nvm_free_binary(binary);
}

// Reads the positions straight from a standard binary, with no parsing and no order check. Success
// is reported as not_needed, never as ok, because the dispatcher passes this status on as its
// answer.
int32_t ka_nvm_get_af_positions(const ka_binary_data *nvm, uint16_t af[4])
{
    // Thirteen bytes are the least that hold five leading bytes and four 16-bit values, read at
    // offsets 5, 7, 9 and 11.
    if (nvm == nullptr || nvm->data == nullptr || nvm->size < 13 || af == nullptr)
        return ka_nvm_convert_no_data;
    const uint8_t *p = static_cast<const uint8_t *>(nvm->data);
    for (int i = 0; i < 4; ++i)
        af[i] = ka_ulo_get_u16(p + 5 + 2 * i);
    return ka_nvm_convert_not_needed;
}

// Gives callers the status that SizeCheck and the readers return for input that ends too early,
// without their using the enum name.
int32_t ka_nvm_convert_overflow_code()
{
    return ka_nvm_convert_too_short;
}
