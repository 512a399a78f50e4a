// Camera intrinsics records: the focal lengths each AF result gives, published with the frame's settings.
#include "ctrl3a/AdvCI3A.h"

#include "common/Tracing.h"
#include "ulo/tuning/ka_cmc.h"

#include <cstring>

// Keeps camera intrinsics records in step with the stream and the lens, and publishes their
// metadata blocks through the ISP settings queue. A record gets its handle from CreateIntrinsics,
// then ConfigureStreamIntrinsics works out the stream's crop and scale, configures the handle and
// fills the block. From then on PublishIntrinsicsForAf refreshes the two focal lengths with each
// AF result it is given, skipping records not configured. When the focal length cannot be had, the
// block keeps the values it held.
void CAdvCI3A::UpdateIntrinsicsFocalLength(CameraIntrinsicsRecord *record, const ka_ulo_af_result *afResult)
{
    if (record == nullptr || afResult == nullptr || record->handle == nullptr || record->handle->cmc == nullptr)
        return;
    ka_intrinsics_point focal{};
    if (ka_intrinsics_get_focal_length(record->handle, afResult, &focal) != ka_err_none)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::UpdateIntrinsicsFocalLength: no focal length");
        return;
    }
    // The two focal lengths lie side by side as floats; memcpy writes them because the block is
    // plain bytes with no promise of float alignment.
    std::memcpy(record->metadata + kIntrinsicsFocalOffset, &focal.x, sizeof(float));
    std::memcpy(record->metadata + kIntrinsicsFocalOffset + sizeof(float), &focal.y, sizeof(float));
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3A::UpdateIntrinsicsFocalLength: fx %f fy %f", focal.x, focal.y);
}

// The slot number doubles as the block number in the queue. A block goes out even when its focal
// length could not be refreshed, then with the earlier values.
void CAdvCI3A::PublishIntrinsicsForAf(const ka_ulo_af_result *afResult)
{
    for (UINT32 slot = 0; slot < kIntrinsicsRecords; ++slot)
    {
        CameraIntrinsicsRecord &record = m_intrinsics[slot];
        if (record.configured == 0)
            continue;
        UpdateIntrinsicsFocalLength(&record, afResult);
        m_ispSettingsQueue.SetMetadataBlock(record.metadata, slot);
    }
}

namespace
{
void PutMetadataFloat(BYTE *metadata, UINT32 offset, float value)
{
    std::memcpy(metadata + offset, &value, sizeof(value));
}
void PutMetadataWord(BYTE *metadata, UINT32 offset, UINT32 value)
{
    std::memcpy(metadata + offset, &value, sizeof(value));
}
// Offsets of the metadata block: valid word, the two sensor-mode words, principal point, the five parameters.
constexpr UINT32 kMetadataValid = 0;
// The mode words take bytes 4 to 11, the principal point 20 to 27 and the five parameters 28 to
// 47. A reader of the block depends on these places.
constexpr UINT32 kMetadataModeWords = 4;
constexpr UINT32 kMetadataPrincipal = 20;
constexpr UINT32 kMetadataParams = 28;
} // namespace

// A null characterisation is refused before the old handle is touched, so a record that already
// has one keeps it in that case.
HRESULT CAdvCI3A::CreateIntrinsics(CameraIntrinsicsRecord *record, const ka_cmc *cmc)
{
    if (record == nullptr || cmc == nullptr)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::CreateIntrinsics: no characterisation");
        return E_FAIL;
    }
    // A record made again keeps one handle.
    DestroyIntrinsics(record);
    record->handle = ka_intrinsics_create(cmc);
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::CreateIntrinsics: handle %p", static_cast<void *>(record->handle));
    return record->handle != nullptr ? S_OK : E_FAIL;
}

// Clearing the handle makes a second call do nothing, and clearing `configured` stops
// PublishIntrinsicsForAf from sending the record's block. The metadata bytes stay as they were.
void CAdvCI3A::DestroyIntrinsics(CameraIntrinsicsRecord *record)
{
    if (record == nullptr || record->handle == nullptr)
        return;
    ka_intrinsics_destroy(record->handle);
    record->handle = nullptr;
    record->configured = 0;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::DestroyIntrinsics: released");
}

// Follows the image from the sensor mode to the stream's output: crops add to the geometry's
// offset, scalers change its scale denominators, and the last stage that serves this kind sets its
// size. The geometry is changed in place, starting from what GetIntrinsicsRecord hands over.
void CAdvCI3A::ConfigureStreamIntrinsics(UINT32 kind, bool useFirstModeBlock)
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ConfigureStreamIntrinsics: kind %u, %s configuration", kind,
              useFirstModeBlock ? "current" : "pending");
    CameraIntrinsicsRecord *record = GetIntrinsicsRecord(kind);
    if (record == nullptr)
        return;
    const UINT32 *c = useFirstModeBlock ? m_currentConfig : m_pendingConfig;
    ka_intrinsics_mode &m = record->geometry;
    auto low16 = [](UINT32 v) { return static_cast<UINT16>(v & 0xFFFF); };
    // Integer arithmetic cut to 8 bits: a denominator of 16 through a 1920 to 960 scaler gives 16
    // * 960 / 1920 = 8. `from` must not be 0, which both places that call it test first.
    auto rescale = [](UINT8 denominator, UINT32 to, UINT32 from) {
        return static_cast<UINT8>(static_cast<UINT32>(denominator) * to / from);
    };
    AddIntrinsicsCropOffset(record, low16(c[90]), low16(c[92]));
    const UINT32 *g = nullptr;
    // Kinds 0 and 1 pass one more scaler, words 96 to 99, and read their stages from word 205;
    // other kinds have a crop alone here and read from word 244.
    if (kind <= 1)
    {
        const UINT32 a = c[96], b = c[97], e = c[98], f = c[99];
        if (a != 0 && b != 0)
        {
            m.scale_x_denominator = rescale(m.scale_x_denominator, e, a);
            m.scale_y_denominator = rescale(m.scale_y_denominator, f, b);
        }
        AddIntrinsicsCropOffset(record, low16(c[104]), low16(c[106]));
        g = c + 205;
    }
    else
    {
        AddIntrinsicsCropOffset(record, low16(c[100]), low16(c[102]));
        g = c + 244;
    }
    AddIntrinsicsCropOffset(record, low16(g[4]), low16(g[6]));
    for (UINT32 s = 0; s < 3; ++s)
    {
        // A stage names the kind it serves plus one, so kind 1 looks for 2 and a stage holding 0
        // serves none.
        if (g[36 + s] != kind + 1)
            continue;
        // Stage 0 only crops, centred: 1920 wide cut to 1280 moves the offset by 320.
        if (s == 0)
        {
            AddIntrinsicsCropOffset(record, static_cast<UINT16>((g[8] - g[30]) / 2), static_cast<UINT16>((g[9] - g[31]) / 2));
            m.width = low16(g[30]);
            m.height = low16(g[31]);
            continue;
        }
        // Stage 1 reads g[10..13] and g[32], g[33]; stage 2 g[14..17] and g[34], g[35].
        const UINT32 *in = g + (s == 1 ? 10 : 14);
        const UINT32 *size = g + (s == 1 ? 32 : 34);
        // Stages 1 and 2 scale in[0], in[1] to in[2], in[3] and then crop the scaled image about
        // its centre, which is why the crop is measured from in[2] and in[3]. A zero input size
        // skips the scaling and with it the division.
        if (in[0] != 0 && in[1] != 0)
        {
            m.scale_x_denominator = rescale(m.scale_x_denominator, in[2], in[0]);
            m.scale_y_denominator = rescale(m.scale_y_denominator, in[3], in[1]);
        }
        AddIntrinsicsCropOffset(record, static_cast<UINT16>((in[2] - size[0]) / 2), static_cast<UINT16>((in[3] - size[1]) / 2));
        m.width = low16(size[0]);
        m.height = low16(size[1]);
    }
    // Without a handle the geometry is still worked out, but the metadata goes out below as it
    // was.
    if (record->handle != nullptr)
    {
        record->configure.second_flag = m_dvsActive != 0 ? 1 : 0;
        record->configure.caller_focal = m_afEnable != 0 ? 1 : 0;
        // Points into the record itself, so a copied record would refer to the original's geometry
        // until it is configured again.
        record->configure.mode = &record->geometry;
        DmftTrace(DMFT_TRACE_INFO,
                  "CAdvCI3A::ConfigureStreamIntrinsics: offset %u,%u size %ux%u scale %u/%u %u/%u af %u motion %u",
                  m.offset_x, m.offset_y, m.width, m.height, m.scale_x_numerator, m.scale_x_denominator,
                  m.scale_y_numerator, m.scale_y_denominator, record->configure.caller_focal,
                  record->configure.second_flag);
        if (ka_intrinsics_configure(record->handle, &record->configure) == ka_err_none)
        {
            record->configured = 1;
            PutMetadataWord(record->metadata, kMetadataValid, 1);
            // The sensor-mode words: the mode's crop-offset word and its output-size word.
            UINT32 words[2] = {};
            // Takes the first eight bytes of the geometry, so the field order of
            // ka_intrinsics_mode is part of the metadata layout.
            std::memcpy(words, &record->geometry, sizeof(words));
            PutMetadataWord(record->metadata, kMetadataModeWords, words[0]);
            PutMetadataWord(record->metadata, kMetadataModeWords + 4, words[1]);
        }
        else
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ConfigureStreamIntrinsics: configure failed");
        // Asked for separately from the configuration above: a failure here, or in the parameters
        // below, leaves that part of the block at its earlier values.
        ka_intrinsics_point p{};
        if (ka_intrinsics_get_principal_point(record->handle, &p) == ka_err_none)
        {
            record->principalPoint[0] = p.x;
            record->principalPoint[1] = p.y;
            PutMetadataFloat(record->metadata, kMetadataPrincipal, p.x);
            PutMetadataFloat(record->metadata, kMetadataPrincipal + 4, p.y);
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::ConfigureStreamIntrinsics: principal point %f %f", p.x, p.y);
        }
        else
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ConfigureStreamIntrinsics: no principal point");
        // The three values go to offsets 28, 32 and 36, the two extra ones to 40 and 44.
        float k[3] = {}, extra[2] = {};
        if (ka_intrinsics_get_params(record->handle, k, extra) == ka_err_none)
        {
            for (UINT32 i = 0; i < 3; ++i)
                PutMetadataFloat(record->metadata, kMetadataParams + 4 * i, k[i]);
            for (UINT32 i = 0; i < 2; ++i)
                PutMetadataFloat(record->metadata, kMetadataParams + 12 + 4 * i, extra[i]);
        }
        else
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3A::ConfigureStreamIntrinsics: no parameters");
    }
    m_ispSettingsQueue.SetMetadataBlock(record->metadata, kind);
}
