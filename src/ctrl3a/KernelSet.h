// The fixed kernel lists of one processing pipe, as run-kernel descriptors with the resolution records they point
// to. The 3A controller owns and fills them per ISP configuration update; the HAL and the ISP-control layer read
// the program-group slices.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "graph/gqmz_rundesc.h"

class CKernelSet
{
  public:
    static constexpr int32_t kResolutionRecords = 19;
    static constexpr int32_t kStreamId = 60000;
    static constexpr int32_t kVideoStreamId = 60001;

    CKernelSet();
    virtual ~CKernelSet();
    CKernelSet(const CKernelSet &) = delete;
    CKernelSet &operator=(const CKernelSet &) = delete;

    // Kind 0 builds the array from the built-in table; other kinds keep the array the set has. After a failed
    // allocation the set is empty (count 0) and every setter refuses.
    virtual void Initialize(int32_t kind);
    // True when the mode changed.
    virtual bool SetMode(uint8_t mode);

    ka_isp_vyr_run_kernels *GetKernels()
    {
        return m_kernels;
    }
    int32_t GetKernelCount() const
    {
        return m_count;
    }
    uint8_t GetMode() const
    {
        return m_mode;
    }
    const ka_isp_vyr_resolution_info &GetResolutionRecord(int32_t index) const
    {
        return m_records[index];
    }

    // Program-group slices: "PSYS_ISL" and "PSYS_ISLPREGDC" from the array start, "PREGDC" from the white-balance
    // kernel, "POSTGDC" from the first geometric-distortion-correction kernel.
    int32_t GetIslKernelCount() const;
    int32_t GetIslPregdcKernelCount() const;
    ka_isp_vyr_run_kernels *GetPregdcKernels();
    int32_t GetPregdcKernelCount() const;
    ka_isp_vyr_run_kernels *GetPostGdcKernels();
    int32_t GetPostGdcKernelCount() const;

    // Resolution setters; false when the set is empty or the record was not written.
    bool SetResolution0(const ka_isp_vyr_resolution_info &info);
    bool SetResolution1(const ka_isp_vyr_resolution_info &info);
    bool SetResolution2(const ka_isp_vyr_resolution_info &info);
    bool SetResolution3(const ka_isp_vyr_resolution_info &info);
    bool SetResolution4(const ka_isp_vyr_resolution_info &info);
    bool SetResolution5(const ka_isp_vyr_resolution_info &info);
    bool SetResolution6(const ka_isp_vyr_resolution_info &info);
    bool SetResolution7(const ka_isp_vyr_resolution_info &info);
    bool SetResolution8(const ka_isp_vyr_resolution_info &info);
    bool SetResolution9(const ka_isp_vyr_resolution_info &info);
    bool SetResolution10(const ka_isp_vyr_resolution_info &info);
    bool SetResolution11(const ka_isp_vyr_resolution_info &info);
    bool SetResolution13(const ka_isp_vyr_resolution_info &info);
    bool SetResolution14(const ka_isp_vyr_resolution_info &info);
    bool SetResolution15(const ka_isp_vyr_resolution_info &info);
    bool SetResolution16(const ka_isp_vyr_resolution_info &info);
    bool SetResolution17(const ka_isp_vyr_resolution_info &info);

    bool SetOutputSizeMetadata51918(const ka_isp_vyr_resolution_info &info);
    bool SetOutputSizeMetadata21380(const ka_isp_vyr_resolution_info &info);

    enum Pipe
    {
        PIPE_MP,
        PIPE_DP,
        PIPE_PPP,
    };
    bool SetPipeMetadata(Pipe pipe, uint32_t value);

    ka_isp_vyr_run_kernels *FindKernel(uint32_t uuid);

    // The stream geometry a stream start hands over, as blocks of twelve 32-bit words (unused words 0).
    static constexpr int32_t kGeometryWords = 12;
    struct StreamGeometry
    {
        uint32_t frame[2][kGeometryWords];   // the two frame slots
        uint32_t size[2][kGeometryWords];    // the two size slots
        uint32_t crop[kGeometryWords];       // the crop of the sensor output
        uint32_t scaledCrop[kGeometryWords]; // the crop of the scaled output
        uint32_t sensor[2][kGeometryWords];  // the sensor blocks (zero until a start hands one over)
    };
    void StoreStreamInfoA(const uint32_t block[kGeometryWords]); // first frame slot
    void StoreStreamInfoB(const uint32_t block[kGeometryWords]); // first size slot
    void StoreStreamInfoC(const uint32_t block[kGeometryWords]); // second size slot
    void StoreStreamInfoD(const uint32_t block[kGeometryWords]); // second frame slot
    void StoreStreamInfoE(const uint32_t block[kGeometryWords]); // crop block
    void StoreStreamInfoF(const uint32_t block[kGeometryWords]); // scaled crop block
    void StoreSensorBlockA(const uint32_t block[kGeometryWords]);
    void StoreSensorBlockB(const uint32_t block[kGeometryWords]);
    const StreamGeometry &GetStreamGeometry() const
    {
        return m_geometry;
    }

    // Adds the "uuid,video,still" lines of an override file to the two maps, the first line of a uuid winning;
    // empty and "#" lines are skipped, and so (with a trace) are overlong and malformed ones. The skipped count.
    static uint32_t ReadOverrideText(const std::string &text, std::map<uint32_t, uint32_t> &video,
                                     std::map<uint32_t, uint32_t> &still);

  protected:
    enum Rule
    {
        RULE_COPY,
        RULE_CENTRED,
    };
    bool BuildFrom(const uint32_t *uuids, int32_t count, const uint32_t *bypassed, int32_t bypassedCount);
    void BindResolutionRecords();
    bool SetRecord(int32_t index, const ka_isp_vyr_resolution_info &info, Rule rule, uint32_t guardedUuid = 0);
    // Applies the override map of (still or video, mode) to the array.
    void ApplyOverrides(bool still, uint8_t mode);
    // Reads the override files once while the map of (still, mode 0) is empty.
    static void LoadOverridesOnce(bool still);

    ka_isp_vyr_run_kernels *m_kernels = nullptr;
    int32_t m_count = 0;
    uint8_t m_mode = 0;
    ka_isp_vyr_resolution_info m_records[kResolutionRecords];
    StreamGeometry m_geometry = {};
};

class CVideoPipeKernelSet : public CKernelSet
{
  public:
    void Initialize(int32_t kind) override;
    bool SetMode(uint8_t mode) override;
};

class CStillPipeKernelSet : public CKernelSet
{
  public:
    void Initialize(int32_t kind) override;
    bool SetMode(uint8_t mode) override;
};

// The override file names, below the folder "%ProgramData%\Orvex\Camera" expands to; lines "uuid,video,still".
constexpr const char *kKernelSetOverrideFile = "Dux_kernel_set.txt";
constexpr const char *kKernelSetOverrideFileIsl = "Dux_kernel_set_PSYSISL.txt";
// Longer lines are skipped.
constexpr uint32_t kKernelSetOverrideLineMax = 128;
