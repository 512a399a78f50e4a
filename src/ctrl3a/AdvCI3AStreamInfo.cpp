// Per-mode stream information from the camera configuration and its hand-over to the kernel sets, the
// tone-mapping sizes per stream, the sensor embedded-data decode and the controller's work buffers.
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3A.h"
#include "ctrl3a/AdvCI3AInternal.h"
#include "ctrl3a/AdvCIFeatureTable.h"
#include "ulo/sensor/ka_ulo_sensor.h"

#include <cstdlib>
#include <cstring>

namespace
{
constexpr DWORD kSettingEnablePostgdcV4 = 31;
// The post-GDC output of a video mode loses this many lines with the fourth post-GDC generation.
constexpr UINT32 kPostgdcV4Lines = 32;
constexpr UINT32 kFormatCodeAlternative = 2;

// The configuration is the transform's; a margin larger than the size leaves no lines rather than wrapping.
UINT32 Less(UINT32 size, UINT32 lines)
{
    return size > lines ? size - lines : 0;
}

ka_isp_vyr_resolution_info BlockAt(const UINT32 *record, UINT32 word)
{
    ka_isp_vyr_resolution_info info;
    static_assert(sizeof(info) == 12 * sizeof(UINT32));
    memcpy(&info, record + word, sizeof(info));
    return info;
}
} // namespace

void CAdvCI3ABase::DeriveStreamInfo(INT32 mode, UINT8 useCurrent, UINT32 updateLtm)
{
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::DeriveStreamInfo: mode %d", mode);
    const UINT32 *config = useCurrent != 0 ? m_currentConfig : m_pendingConfig;
    if (mode < 0 || mode >= static_cast<INT32>(kStreamInfoModes))
        return;
    const UINT32 *sub = config + CFG_SUB_RECORD;
    UINT32 *record = m_streamInfo[mode];
    const bool video = mode <= 1;
    const UINT32 *main = sub + (video ? SUB_VIDEO_SIZE : SUB_STILL_SIZE);
    const UINT32 width = main[0];
    const UINT32 height = Less(Less(main[1], sub[SUB_MARGINS]), sub[SUB_MARGINS + 1]);
    record[SI_INPUT_SIZE] = width;
    record[SI_INPUT_SIZE + 1] = main[1];

    if (updateLtm != 0)
    {
        const AdvCIBaseObjectTable *objects = GetAdvCIBaseObjectTable();
        if (objects != nullptr && objects->setLtmResolution != nullptr)
        {
            auto give = [&](CLTMAlgo *ltm, UINT32 kind, UINT32 word) {
                if (ltm != nullptr)
                    objects->setLtmResolution(ltm, kind, sub[word], sub[word + 1]);
            };
            EnterCriticalSection(&m_ltmLock);
            if (video)
            {
                give(m_ltm[0], 0, SUB_LTM_VIDEO_INPUT);
                give(m_ltm[0], 1, SUB_LTM_VIDEO_OUTPUT);
                give(m_ltm[1], 1, SUB_LTM_STILL_OUTPUT);
            }
            else
                give(m_ltm[1], 0, SUB_LTM_STILL_INPUT);
            LeaveCriticalSection(&m_ltmLock);
        }
    }

    const UINT32 *block = sub + (video ? SUB_VIDEO_BLOCK : SUB_STILL_BLOCK);
    record[SI_MAIN_SIZE] = record[SI_MAIN_SIZE_COPY] = width;
    record[SI_MAIN_SIZE + 1] = record[SI_MAIN_SIZE_COPY + 1] = height;
    record[SI_ISYS_SIZE] = block[BLOCK_ISYS_SIZE];
    record[SI_ISYS_SIZE + 1] = block[BLOCK_ISYS_SIZE + 1];
    for (UINT32 i = 0; i < 4; ++i)
        record[SI_OFFSETS + i] = block[BLOCK_OFFSETS + i];
    record[SI_WINDOW] = block[BLOCK_WINDOW];
    record[SI_WINDOW + 1] = block[BLOCK_WINDOW + 1];

    const bool v4 = video && ctrl3a::ReadOr(kSettingEnablePostgdcV4, 0) != 0;
    const UINT32 outputHeight = v4 ? Less(height, kPostgdcV4Lines) : height;
    const UINT32 postgdc[8] = {width, height, 0, 30, 0, 2, width, outputHeight};
    for (UINT32 i = 0; i < 8; ++i)
        record[SI_POSTGDC_BLOCK + i] = v4 ? postgdc[i] : 0;
    record[SI_OUTPUT_SIZE] = width;
    record[SI_OUTPUT_SIZE + 1] = outputHeight;

    // Codes 1 to 3 take the format code of the first three entries of the source's format table.
    const StreamFormatEntry *table = m_formatTables[useCurrent != 0 ? 0 : 1];
    for (UINT32 i = 0; i < 3; ++i)
    {
        const UINT32 code = block[BLOCK_FORMATS + i];
        UINT32 format = sub[SUB_DEFAULT_FORMAT];
        if (code >= 1 && code <= 3)
            format = table[code - 1].formatCode;
        else if (code == 4)
            format = kFormatCodeAlternative;
        record[SI_FORMATS + i] = format;
        DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::DeriveStreamInfo: output %u code %u format %u", i, code, format);
    }

    record[SI_FINAL_SIZE] = width;
    record[SI_FINAL_SIZE + 1] = outputHeight;
    record[SI_FINAL_WINDOW] = block[BLOCK_WINDOW];
    record[SI_FINAL_WINDOW + 1] = block[BLOCK_WINDOW + 1];
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3ABase::DeriveStreamInfo: final %ux%u window %u %u", width, outputHeight,
              block[BLOCK_WINDOW], block[BLOCK_WINDOW + 1]);

    UINT32 copy[SUB_WORDS];
    memcpy(copy, sub, sizeof(copy));
    DeriveSensorModeInfo(mode, copy);
}

void CAdvCI3ABase::UpdateKernelSetStreamInfo(INT32 mode, UINT32 group)
{
    EnterCriticalSection(&m_mainLock);
    DeriveStreamInfo(mode, 1, 1);
    CKernelSet *set = mode >= 0 ? GetKernelSet(static_cast<UINT32>(mode)) : nullptr;
    if (set != nullptr && mode < static_cast<INT32>(kStreamInfoModes))
    {
        const UINT32 *record = m_streamInfo[mode];
        if (group == 1)
        {
            set->SetResolution0(BlockAt(record, 24));
            set->SetResolution1(BlockAt(record, 36));
            set->SetResolution2(BlockAt(record, 48));
        }
        else if (group == 2)
        {
            set->SetPipeMetadata(CKernelSet::PIPE_MP, record[SI_FORMATS]);
            set->SetPipeMetadata(CKernelSet::PIPE_DP, record[SI_FORMATS + 1]);
            set->SetPipeMetadata(CKernelSet::PIPE_PPP, record[SI_FORMATS + 2]);
            set->SetResolution6(BlockAt(record, 120));
            set->SetResolution7(BlockAt(record, 132));
            set->SetResolution8(BlockAt(record, 144));
            set->SetResolution13(BlockAt(record, 156));
            ka_isp_vyr_resolution_info output = {};
            output.output_width = static_cast<int32_t>(record[SI_OUTPUT_SIZE]);
            output.output_height = static_cast<int32_t>(record[SI_OUTPUT_SIZE + 1]);
            set->SetOutputSizeMetadata21380(output);
            set->SetOutputSizeMetadata51918(output);
        }
    }
    LeaveCriticalSection(&m_mainLock);
}

void CAdvCI3A::SelectLtmForStream(UINT32 kind)
{
    const AdvCIBaseObjectTable *objects = GetAdvCIBaseObjectTable();
    EnterCriticalSection(&m_ltmLock);
    CLTMAlgo *video = m_ltm[0];
    CLTMAlgo *still = m_ltm[1];
    if (objects != nullptr && objects->resetLtmResults != nullptr && objects->setLtmResolution != nullptr)
    {
        CLTMAlgo *cleared = kind <= 1 ? video : still;
        if (cleared != nullptr)
            objects->resetLtmResults(cleared);
        const UINT32 *sub = m_pendingConfig + CFG_SUB_RECORD;
        auto give = [&](CLTMAlgo *ltm, UINT32 sizeKind, UINT32 word) {
            if (ltm != nullptr)
                objects->setLtmResolution(ltm, sizeKind, sub[word], sub[word + 1]);
            DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::SelectLtmForStream: kind %u size %u: %ux%u", kind, sizeKind,
                      sub[word], sub[word + 1]);
        };
        if (kind == 2)
            give(still, 0, SUB_LTM_STILL_INPUT);
        else if (kind <= 1)
        {
            const bool jvs = IsJVSforLiveTune();
            give(video, 0, jvs ? SUB_LTM_STILL_INPUT : SUB_LTM_VIDEO_LTM_INPUT);
            give(video, 1, SUB_LTM_VIDEO_OUTPUT);
            give(still, 1, SUB_LTM_STILL_OUTPUT);
        }
    }
    LeaveCriticalSection(&m_ltmLock);
}

HRESULT CAdvCI3A::DecodeEmbeddedData()
{
    return DecodeEmbeddedLine(&m_sensorDescriptor);
}

HRESULT CAdvCI3A::DecodeFrameEmbeddedData()
{
    return DecodeEmbeddedData();
}

void CAdvCI3A::FreeEmbeddedDataDecoder()
{
    if (m_embeddedDecoder != nullptr)
        ka_embedded_data_decoder_deinit(m_embeddedDecoder);
    m_embeddedDecoder = nullptr;
    m_sharedBufferEntry = nullptr;
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::FreeEmbeddedDataDecoder");
}

void CAdvCI3A::FreeWorkBuffers()
{
    for (BYTE *&buffer : m_workBuffers)
    {
        free(buffer);
        buffer = nullptr;
    }
    DmftTrace(DMFT_TRACE_INFO, "CAdvCI3A::FreeWorkBuffers");
}
