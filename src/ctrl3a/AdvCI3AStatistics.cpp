// The statistics intake: each frame's AF, AWB, AE and PDAF records go into the eight-slot ring that the 3A step
// reads; DVS records go straight to the stabilisation object.
#include "cipr/ka_cipr_dumpfile.h"
#include "common/Tracing.h"
#include "ctrl3a/AdvCI3ABase.h"

#include <platform/crt.h>
#include <platform/sync.h>
#include <platform/sysinfo.h>

#include <atomic>
#include <cstdio>
#include <cstring>

namespace
{
// Held as an atomic because it is set and read without a common lock. While it is null, DVS
// records are passed over.
std::atomic<PFN_DvsPushStatistics> g_dvsPush{nullptr};

// The longest one call of WaitForResultsReady may block; a timeout is reported as false.
constexpr DWORD kResultsReadyWaitMs = 100;

// A record starts with a 32-bit tag at byte 0 and its signed total size, header included, at byte
// 4. memcpy is used because a record may start at any alignment. The caller must already know that
// the header lies inside the buffer.
INT32 RecordSize(const BYTE *record)
{
    INT32 size = 0;
    memcpy(&size, record + 4, sizeof(size));
    return size;
}

UINT32 RecordTag(const BYTE *record)
{
    UINT32 tag = 0;
    memcpy(&tag, record, sizeof(tag));
    return tag;
}
} // namespace

void SetDvsPushStatistics(PFN_DvsPushStatistics push)
{
    g_dvsPush = push;
}

bool CAdvCI3ABase::ReceiveKernelStatistics(const BYTE *buffer, UINT32 size, UINT32 frameNumber, UINT64 timestamp,
                                           BYTE flag, UINT32 value)
{
    CTraceScope scope("CAdvCI3ABase::ReceiveKernelStatistics");
    // A null buffer with size 0 is accepted: both walks then do nothing and the call returns true
    // without committing a slot.
    if (buffer == nullptr && size != 0)
        return false;
    // Sizes come from the pipeline's decoder: a record shorter than its header, reaching past the buffer or
    // larger than a slot buffer refuses the whole buffer before anything is stored or handed on.
    for (UINT32 position = 0; position < size;)
    {
        // The loop condition keeps position below size, so this subtraction cannot wrap, while
        // adding the header size to position could.
        if (size - position < kStatisticsRecordHeader)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::ReceiveKernelStatistics: frame %u truncated record at %u",
                      frameNumber, position);
            return false;
        }
        const INT32 recordSize = RecordSize(buffer + position);
        // The signed test comes first, so the casts after it see positive values. The minimum also
        // makes position advance on each turn, which ends the loop. With size 100 and position 80,
        // a record of 24 bytes is refused because only 20 remain.
        if (recordSize < static_cast<INT32>(kStatisticsRecordHeader) ||
            static_cast<UINT32>(recordSize) > size - position ||
            static_cast<UINT32>(recordSize) > kStatisticsBufferSize)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::ReceiveKernelStatistics: frame %u record at %u size %d refused",
                      frameNumber, position, recordSize);
            return false;
        }
        position += static_cast<UINT32>(recordSize);
    }

    // The lock is held to the end of the call, so the write index taken below stays the slot that
    // StoreKernelStatistics fills. The exits below have to release it.
    EnterCriticalSection(&m_statsLock);
    EtwWrite3AProbeEvent("CAdvCI3ABase::ReceiveKernelStatistics", " +", frameNumber);
    // A nonzero driver state only stops the 3A records from being stored. The buffer is still
    // walked, so its DVS records go on.
    bool skip = m_driverStateWord.load() != 0;
    bool duplicate = false;
    // The search covers the whole ring, slots already taken included, so a number is refused until
    // its slot is overwritten. Frame 0 is exempt and may come repeatedly.
    if (frameNumber != 0)
        for (const StatisticsSlot &slot : m_statsSlots)
            if (slot.frameNumber == frameNumber)
                duplicate = true;
    if (duplicate)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::ReceiveKernelStatistics: frame %u already received", frameNumber);
        skip = true;
    }
    const UINT32 write = m_statsWriteIndex.load();
    // One slot stays free, because equal indices mean an empty ring. With eight slots, write 7 and
    // read 0 give (7 + 1) % 8 = 0, which counts as full, so at most seven frames wait.
    if (!duplicate && m_driverStateWord.load() == 0 && (write + 1) % kStatisticsSlots == m_statsReadIndex.load())
    {
        // The first dropped frame of a run is traced at once; the others are only counted until
        // EndFullRun sums them up.
        if (m_fullRunFrames == 0)
        {
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::ReceiveKernelStatistics: ring full, frame %u dropped",
                      frameNumber);
            m_fullRunFirst = frameNumber;
        }
        ++m_fullRunFrames;
        m_fullRunLast = frameNumber;
        skip = true;
    }
    else if (!skip)
        EndFullRun();
    // Records an earlier call left in the write slot without committing them belong to no frame.
    if (!skip)
        memset(m_statsSlots[write].sizes, 0, sizeof(m_statsSlots[write].sizes));

    bool stored = false;
    for (UINT32 position = 0; position < size;)
    {
        const BYTE *record = buffer + position;
        const UINT32 tag = RecordTag(record);
        const UINT32 recordSize = static_cast<UINT32>(RecordSize(record));
        switch (tag)
        {
        case STATS_TAG_AF:
        case STATS_TAG_AWB:
        case STATS_TAG_AE:
        case STATS_TAG_PDAF:
            if (!skip)
                stored = StoreKernelStatistics(tag, record, recordSize);
            break;
        // DVS does not depend on skip: a duplicate frame or a full ring still feeds the
        // stabilisation. The first non-null object takes the record.
        case STATS_TAG_DVS: {
            CAdvCIDvs *dvs = nullptr;
            for (CAdvCIDvs *candidate : m_dvs)
                if (dvs == nullptr)
                    dvs = candidate;
            // Loaded once into a local, so the pointer tested is the pointer called even if
            // SetDvsPushStatistics runs meanwhile.
            const PFN_DvsPushStatistics push = g_dvsPush.load();
            // The stabilisation ring's slots hold records of the DVS size exactly.
            if (dvs != nullptr && push != nullptr && recordSize == kDvsStatisticsSize)
                push(dvs, record, recordSize, frameNumber, timestamp);
            else if (dvs != nullptr)
                DmftTrace(DMFT_TRACE_WARNING,
                          "CAdvCI3ABase::ReceiveKernelStatistics: DVS record of %u bytes passed over", recordSize);
            break;
        }
        default:
            DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::ReceiveKernelStatistics: frame %u unknown tag %u", frameNumber,
                      tag);
            // Leaving here does not move the write index. Records already copied stay uncommitted,
            // and the next call that stores clears their sizes first; DVS records handed on before
            // this point are not taken back.
            LeaveCriticalSection(&m_statsLock);
            return false;
        }
        position += recordSize;
    }
    if (!stored)
    {
        LeaveCriticalSection(&m_statsLock);
        return true;
    }

    StatisticsSlot &slot = m_statsSlots[write];
    // The slot is completed before the write index moves, since TakeKernelStatistics compares the
    // indices without taking m_statsLock itself.
    slot.frameNumber = frameNumber;
    slot.timestamp = timestamp;
    slot.flag = flag;
    slot.value = value;
    if ((m_dumpFlags & 4) != 0)
        Dump3AStatistics(write);
    EtwWrite3AProbeEvent("CAdvCI3ABase::ReceiveKernelStatistics", "ready set @ idx ", write);
    const UINT32 next = (write + 1) % kStatisticsSlots;
    // A size of 0 marks a record type the frame did not bring, so the next slot must not keep
    // sizes from its earlier use.
    memset(m_statsSlots[next].sizes, 0, sizeof(m_statsSlots[next].sizes));
    // This commits the frame: from here on the reader can see the slot.
    m_statsWriteIndex = next;
    ++m_pendingStatistics;
    if (HANDLE frameEvent = GetEvent(2))
        SetEvent(frameEvent);
    LeaveCriticalSection(&m_statsLock);
    return true;
}

// Called with m_statsLock held, on the first frame that finds room again. It does nothing when no
// frame was dropped.
void CAdvCI3ABase::EndFullRun()
{
    if (m_fullRunFrames == 0)
        return;
    DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::ReceiveKernelStatistics: ring full, frames %u to %u dropped, %u in all",
              m_fullRunFirst, m_fullRunLast, m_fullRunFrames);
    m_fullRunFrames = 0;
}

// Copies the whole record, header included, into the write slot's buffer for its type, and leaves
// committing to ReceiveKernelStatistics. A second record of the same type in one buffer replaces
// the first.
bool CAdvCI3ABase::StoreKernelStatistics(UINT32 tag, const BYTE *record, UINT32 size)
{
    UINT32 index = 0;
    switch (tag)
    {
    case STATS_TAG_AF:
        index = STATS_SLOT_AF;
        break;
    case STATS_TAG_AWB:
        index = STATS_SLOT_AWB;
        break;
    case STATS_TAG_AE:
        index = STATS_SLOT_AE;
        break;
    case STATS_TAG_PDAF:
        index = STATS_SLOT_PDAF;
        break;
    default:
        return false;
    }
    if (size > kStatisticsBufferSize || (size != 0 && record == nullptr))
        return false;
    const UINT32 write = m_statsWriteIndex.load();
    StatisticsSlot &slot = m_statsSlots[write];
    BYTE *target = m_statsBuffers[write][index];
    if (target == nullptr)
        return false;
    if (size != 0)
        memcpy(target, record, size);
    slot.sizes[index] = size;
    // With the file switch on, an AF record also loads the PDAF data from disk. A PDAF record
    // later in the same buffer replaces what the file gave.
    if (m_readPdafFromFile == 0 || tag != STATS_TAG_AF)
        return true;

    char folder[MAX_PATH] = {};
    if (!ExpandCameraDataFolder(folder))
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::StoreKernelStatistics: camera folder not expanded (%u)",
                  static_cast<unsigned>(GetLastError()));
        return false;
    }
    char path[256] = {};
    // The call returns a negative value when the text does not fit, so a cut path is not opened.
    if (_snprintf_s(path, sizeof(path), sizeof(path) - 1, "%s\\3A_Statistics_PDAF.bin", folder) < 0)
    {
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::StoreKernelStatistics: PDAF path too long");
        return true;
    }
    // Read only from the service's own camera folder, at the very path named.
    FILE *file = ka_cipr_data_open(path);
    bool read = false;
    if (file != nullptr && _fseeki64(file, 0, SEEK_END) == 0)
    {
        const INT64 length = _ftelli64(file);
        // The file must fit the slot buffer like any record.
        if (length >= 0 && length <= static_cast<INT64>(kStatisticsBufferSize) && _fseeki64(file, 0, SEEK_SET) == 0 &&
            fread(m_statsBuffers[write][STATS_SLOT_PDAF], 1, static_cast<size_t>(length), file) ==
                static_cast<size_t>(length))
        {
            // The size is recorded only after the whole file has been read; a failed or short read
            // leaves the size word as it was.
            slot.sizes[STATS_SLOT_PDAF] = static_cast<UINT32>(length);
            read = true;
        }
    }
    if (file != nullptr)
        fclose(file);
    if (!read)
        DmftTrace(DMFT_TRACE_ERROR, "CAdvCI3ABase::StoreKernelStatistics: %s not read", path);
    return true;
}

// Hands out the oldest frame by pointing into the ring's buffers instead of copying them. The free
// slot protects that data: after slot 2 is taken the read index is 3, and a writer at slot 2 finds
// the ring full until the next take.
UINT32 CAdvCI3ABase::TakeKernelStatistics()
{
    if (m_statsInput == nullptr)
        return kStatisticsTakeEmpty;
    const UINT32 read = m_statsReadIndex.load();
    // An empty ring has nothing to hand over, whatever the read slot still holds.
    if (read == m_statsWriteIndex.load())
        return kStatisticsTakeEmpty;
    const StatisticsSlot &slot = m_statsSlots[read];
    KernelStatisticsInput &input = *m_statsInput;
    // Fixes the order in which the input lists the record types, whatever the slot numbering is.
    static constexpr UINT32 kOrder[4] = {STATS_SLOT_AF, STATS_SLOT_AWB, STATS_SLOT_AE, STATS_SLOT_PDAF};
    bool any = false;
    for (UINT32 i = 0; i < 4; ++i)
    {
        input.sizes[i] = slot.sizes[kOrder[i]];
        input.data[i] = m_statsBuffers[read][kOrder[i]];
        any = any || input.sizes[i] != 0;
    }
    if (!any)
        return kStatisticsTakeEmpty;
    input.frameNumber = slot.frameNumber;
    input.timestamp = slot.timestamp;
    input.flag = slot.flag;
    input.value = slot.value;
    input.reserved = 0;
    DmftTrace(DMFT_TRACE_VERBOSE, "CAdvCI3ABase::TakeKernelStatistics: slot %u frame %u", read, slot.frameNumber);
    m_statsReadIndex = (read + 1) % kStatisticsSlots;
    return 0;
}

UINT32 CAdvCI3ABase::NewestStatisticsIndex(const KernelStatisticsInput *ring)
{
    UINT32 newest = 0;
    // The strict comparison keeps the lowest index among equal frame numbers. A null ring gives 0.
    for (UINT32 i = 1; ring != nullptr && i < kStatisticsSlots; ++i)
        if (ring[i].frameNumber > ring[newest].frameNumber)
            newest = i;
    return newest;
}

void CAdvCI3ABase::PointHistogramSet(ka_isp_vyr_histogram_set *set, UINT32 *const tables[6], UINT32 bins)
{
    *set = {};
    // The set only borrows the tables, so they must outlive it. Note the order: the sum and its
    // copy are tables 3 and 4, and bins_3 is table 5.
    set->bin_count = bins;
    set->bins_0 = tables[0];
    set->bins_1 = tables[1];
    set->bins_2 = tables[2];
    set->bins_sum = tables[3];
    set->bins_sum_copy = tables[4];
    set->bins_3 = tables[5];
}

// Allocates the input once and only zeroes it on later calls, so its address stays the same.
// TakeKernelStatistics reports an empty ring until this has succeeded.
HRESULT CAdvCI3ABase::ResetStatisticsInput()
{
    if (m_statsInput == nullptr)
    {
        m_statsInput = static_cast<KernelStatisticsInput *>(calloc(1, sizeof(KernelStatisticsInput)));
        if (m_statsInput == nullptr)
            return E_OUTOFMEMORY;
    }
    memset(m_statsInput, 0, sizeof(KernelStatisticsInput));
    m_statsInputSize = sizeof(KernelStatisticsInput);
    m_statsInputCount = 0;
    return S_OK;
}

// Arms the event: SetResultsReadyEvent signals only after this has set the waiting word, and
// clears the word again.
void CAdvCI3ABase::ResetResultsReadyEvent()
{
    ResetEvent(m_resultsReadyEvent);
    m_resultsReadyWaiting = 1;
}

void CAdvCI3ABase::SetResultsReadyEvent()
{
    if (m_resultsReadyWaiting == 0)
        return;
    SetEvent(m_resultsReadyEvent);
    m_resultsReadyWaiting = 0;
}

// The copy is made under the main lock and published under the snapshot lock. The two are not
// nested here, so no lock order arises between them.
void CAdvCI3ABase::PublishIspInput(UINT32 valid)
{
    EnterCriticalSection(&m_mainLock);
    const ka_isp_vyr_input_params copy = m_ispInput;
    LeaveCriticalSection(&m_mainLock);
    EnterCriticalSection(&m_snapshotLock);
    m_publishedIspInput = copy;
    m_ispInputValid = valid != 0 ? 1 : 0;
    ++m_ispInputPublished[m_ispInputValid];
    LeaveCriticalSection(&m_snapshotLock);
}

void CAdvCI3ABase::ForgetLibraryResults()
{
    // Both copies hold these library pointers, so both must drop them; clearing only the working
    // copy would leave readers of the published one with the old pointers.
    EnterCriticalSection(&m_mainLock);
    m_ispInput.gbce = nullptr;
    m_ispInput.pa = nullptr;
    LeaveCriticalSection(&m_mainLock);
    EnterCriticalSection(&m_snapshotLock);
    m_publishedIspInput.gbce = nullptr;
    m_publishedIspInput.pa = nullptr;
    LeaveCriticalSection(&m_snapshotLock);
}

void CAdvCI3ABase::ApplyISPResult(UINT32 valid)
{
    CTraceScope scope("CAdvCI3ABase::ApplyISPResult");
    // Publishing comes before the event, so a waiter that wakes on this signal finds the new
    // input.
    PublishIspInput(valid);
    SetResultsReadyEvent();
    SendCaptureModeProperty();
}

void CAdvCI3ABase::GetPublishedIspInput(ka_isp_vyr_input_params *input, UINT32 *valid) const
{
    // Input and validity are read under one lock and so belong to the same publication. Either
    // output may be null.
    EnterCriticalSection(&m_snapshotLock);
    if (input != nullptr)
        *input = m_publishedIspInput;
    if (valid != nullptr)
        *valid = m_ispInputValid;
    LeaveCriticalSection(&m_snapshotLock);
}

UINT32 CAdvCI3ABase::GetIspInputPublished(UINT32 valid) const
{
    EnterCriticalSection(&m_snapshotLock);
    const UINT32 count = m_ispInputPublished[valid != 0 ? 1 : 0];
    LeaveCriticalSection(&m_snapshotLock);
    return count;
}

bool CAdvCI3ABase::WaitForResultsReady()
{
    return m_resultsReadyEvent != nullptr &&
           WaitForSingleObject(m_resultsReadyEvent, kResultsReadyWaitMs) == WAIT_OBJECT_0;
}

UINT32 CAdvCI3ABase::TakePendingFrameCount()
{
    // An external descriptor counts as one frame per call and leaves the pending counter alone.
    if (m_externalDescriptor != 0)
        return 1;
    // Reading and clearing in one step keeps a frame that is counted at the same moment for the
    // next call.
    return m_pendingStatistics.exchange(0);
}
