/*
 * Keeps a ring of per-frame settings entries through which the 3A step passes its results to the
 * output pins. For each frame PrepareEntry finds or claims an entry and makes it the current one,
 * the setters fill it, and Publish signals its event and may make it the latest entry. A pin
 * obtains its frame's entry with GetEntryForFrame, which waits for that event at low frame rates
 * and can hand out the latest entry instead, and gives it back with ReleaseEntry. Either side may
 * arrive first, since both look entries up by frame number before claiming one. m_lock guards the
 * ring, and m_pinHolds keeps an entry from being claimed again while a pin waits on it or reads
 * it.
 */
#include "ctrl3a/IspSettingsQueue.h"

#include "common/Tracing.h"
#include "common/mfhelpers.h"
#include "ulo/ka_ulo_results.h"

#include <cstring>
#include <new>

namespace
{
constexpr UINT32 kHistogramCount = 2;
constexpr UINT32 kHistogramSize = 4184;
constexpr UINT32 kHistogramBins = 256;
constexpr UINT32 kChannelRecordSize = 1036;
// Channel masks 1, 2, 4, 8 take the holder's sixth, first, second and third table.
constexpr UINT32 kChannelTable[4] = {5, 0, 1, 2};

// Copies through memcpy, so the target needs no 4-byte alignment; the value is stored in the
// machine's byte order.
void PutU32(BYTE *p, UINT32 value)
{
    std::memcpy(p, &value, sizeof(value));
}

// Fills one kHistogramSize record: a 40-byte head, then four channel records. The word at offset 8
// is not written. A null holder or a null table still gives a complete record, with every bin of
// the affected channels at zero, so a reader can walk the layout in either case.
void WriteHistogram(BYTE *p, const IspHistogramHolder *pHolder, UINT32 width, UINT32 height)
{
    PutU32(p + 0, kHistogramSize);
    PutU32(p + 4, kHistogramBins);
    PutU32(p + 12, 15);
    PutU32(p + 16, width);
    PutU32(p + 20, height);
    PutU32(p + 24, 0);
    PutU32(p + 28, 0);
    PutU32(p + 32, width);
    PutU32(p + 36, height);
    for (UINT32 k = 0; k < 4; ++k)
    {
        // Each channel record is a 12-byte head and 256 four-byte bins, 1036 bytes. For k = 1 the
        // record starts at 40 + 1036 = 1076, carries mask 2, takes table 0 of the holder, and its
        // bins begin at 1088.
        BYTE *channel = p + 40 + kChannelRecordSize * k;
        PutU32(channel + 0, kChannelRecordSize);
        PutU32(channel + 4, 1u << k);
        PutU32(channel + 8, 1);
        const UINT32 *table = pHolder != nullptr ? pHolder->tables[kChannelTable[k]] : nullptr;
        for (UINT32 bin = 0; bin < kHistogramBins; ++bin)
            PutU32(channel + 12 + 4 * bin, table != nullptr ? table[bin] * 8 : 0);
    }
}
} // namespace

// 8 + 2 * 4184 = 8376. PrepareEntry writes at offsets computed from these constants into a buffer
// allocated with kIspHistogramBlobSize, so a mismatch would write past its end or leave a gap.
static_assert(8 + kHistogramCount * kHistogramSize == kIspHistogramBlobSize);
// 40 + 4 * 1036 = 4184, which makes the last bin of the fourth channel end exactly where the next
// histogram starts.
static_assert(40 + 4 * kChannelRecordSize == kHistogramSize);

CIspSettingsQueue::CIspSettingsQueue()
{
    InitializeCriticalSection(&m_lock);
}

CIspSettingsQueue::~CIspSettingsQueue()
{
    // The ring must be released before the lock is deleted, because Free enters m_lock. The owner
    // and control pointers are merely forgotten, not deleted.
    if (m_initialized != 0)
        Free();
    m_pOwner = nullptr;
    m_pControl = nullptr;
    DeleteCriticalSection(&m_lock);
}

// Builds the ring in one go or not at all: any failed allocation or event sends the partly built
// ring through FreeLocked, and m_initialized is set as the last step. A repeated call on a live
// queue returns S_OK and ignores its arguments, so a different count takes effect only after Free.
HRESULT CIspSettingsQueue::Init(void *pOwner, void *pControl, UINT32 count, const IspStreamRecord *pStreamRecord)
{
    EnterCriticalSection(&m_lock);
    HRESULT hr = S_OK;
    if (m_initialized != 0)
    {
        LeaveCriticalSection(&m_lock);
        return S_OK;
    }
    if (pControl == nullptr || count < kIspMinEntries || count > kIspMaxEntries)
    {
        LeaveCriticalSection(&m_lock);
        DmftTrace(DMFT_TRACE_ERROR, "CIspSettingsQueue::Init count %u refused", count);
        return E_INVALIDARG;
    }
    m_pOwner = pOwner;
    m_pControl = pControl;
    // Kept by pointer and read again at each GetEntryForFrame, so the record must stay valid as
    // long as entries are requested. Null is accepted and counts as frame rate 0 there.
    m_pStreamRecord = pStreamRecord;
    // The parentheses zero the array. FreeLocked depends on it: after a failure halfway, the
    // entries not reached yet have null buffers and a null event, which it can pass over.
    m_entries = new (std::nothrow) IspSettingsEntry[count]();
    m_pinHolds = new (std::nothrow) UINT32[count]();
    if (m_entries == nullptr || m_pinHolds == nullptr)
        hr = E_POINTER;
    else
    {
        // Set before the loop so that FreeLocked, which walks m_count entries, also releases the
        // buffers of a ring that failed partway. When one of the arrays itself is missing, the
        // count stays 0 and no entry is visited.
        m_count = count;
        for (UINT32 i = 0; i < count && SUCCEEDED(hr); ++i)
        {
            IspSettingsEntry &entry = m_entries[i];
            entry.histogram = new (std::nothrow) BYTE[kIspHistogramBlobSize]();
            // Left unfilled: only the note's own bytes are ever read (makerNoteSize), and a ring of 60 such buffers
            // filled with zeros would be 11.7 MB resident before the first frame.
            entry.makerNoteData = new (std::nothrow) BYTE[kIspMakerNoteBufferSize];
            if (entry.histogram == nullptr || entry.makerNoteData == nullptr)
                hr = E_POINTER;
            else
            {
                // Manual reset, so one Publish releases every pin waiting for the frame, and a pin
                // that asks afterwards passes without waiting. ClaimNextEntry and Reset are what
                // clear it again.
                entry.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
                if (entry.event == nullptr)
                    hr = E_POINTER;
            }
        }
    }
    if (FAILED(hr))
        FreeLocked();
    else
    {
        // The search for a free entry begins after m_current, so the first claim takes position 1.
        // m_latest points at the last position although nothing is published yet; its state of 0
        // tells the two cases apart.
        m_current = 0;
        m_latest = count - 1;
        m_initialized = 1;
    }
    LeaveCriticalSection(&m_lock);
    DmftTrace(DMFT_TRACE_INFO, "CIspSettingsQueue::Init count %u hr 0x%08X", count, static_cast<unsigned>(hr));
    return hr;
}

void CIspSettingsQueue::Free()
{
    EnterCriticalSection(&m_lock);
    FreeLocked();
    LeaveCriticalSection(&m_lock);
}

// The caller holds m_lock. It copes with a partly built ring as well as a full one and leaves the
// members as they must be for a new Init.
void CIspSettingsQueue::FreeLocked()
{
    if (m_entries != nullptr)
    {
        for (UINT32 i = 0; i < m_count; ++i)
        {
            IspSettingsEntry &entry = m_entries[i];
            delete[] entry.histogram;
            delete[] entry.makerNoteData;
            if (entry.event != nullptr)
                CloseHandle(entry.event);
        }
        delete[] m_entries;
        m_entries = nullptr;
    }
    delete[] m_pinHolds;
    m_pinHolds = nullptr;
    m_count = 0;
    m_current = 0;
    m_latest = 0;
    m_initialized = 0;
    // Tells a pin that was waiting without the lock that its index belongs to a ring that is gone.
    // Checking m_initialized alone would miss a Free followed by a new Init during the wait.
    ++m_generation;
}

bool CIspSettingsQueue::IsHeldByPin(UINT32 index) const
{
    return m_pinHolds[index] != 0;
}

// The caller holds m_lock. The key alone decides, not the state, so a released entry is still
// found until a claim or Reset changes its key. Zeroed entries carry number 0, so a search for
// frame 0 returns the first of those.
UINT32 CIspSettingsQueue::FindEntryLocked(UINT32 frameNumber) const
{
    for (UINT32 i = 0; i < m_count; ++i)
    {
        if (m_entries[i].frameKey.frameNumber == frameNumber)
            return i;
    }
    return kIspNoEntry;
}

// Takes the next ring position after the current one, passing over the positions a pin holds or waits on and the
// latest published entry, which stands in for frames the 3A step is late with. kIspNoEntry when every position
// is taken that way.
UINT32 CIspSettingsQueue::ClaimNextEntry(const IspFrameKey *pDescriptor)
{
    if (m_count == 0)
        return 0;
    // Running up to and including m_count makes the current position the last one tried. With 4
    // entries and m_current 2 the order is 3, 0, 1, 2. m_current itself is not moved here;
    // PrepareEntry does that, so a pin's early claim does not redirect the setters.
    for (UINT32 step = 1; step <= m_count; ++step)
    {
        const UINT32 index = (m_current + step) % m_count;
        // The state test matters before the first publication and after a full Reset: m_latest
        // then names an entry without results, which may be claimed like any other.
        if (IsHeldByPin(index) || (index == m_latest && m_entries[index].state == 2))
            continue;
        IspSettingsEntry &entry = m_entries[index];
        // A signal left from the previous frame would let a pin through before this frame is
        // published. The result fields are not cleared here: they keep the previous frame's values
        // until they are written again.
        ResetEvent(entry.event);
        entry.state = 1;
        entry.useCount = 0;
        entry.frameKey = *pDescriptor;
        return index;
    }
    DmftTrace(DMFT_TRACE_WARNING, "CIspSettingsQueue: every entry is held, frame %u gets none",
              pDescriptor->frameNumber);
    return kIspNoEntry;
}

// Returns the index of the chosen entry with a hold on it, which the pin must give back through
// one ReleaseEntry with that index. On kIspNoEntry no hold is taken and *ppEntry is not written.
// The call can block for up to kIspEntryWaitMs, so it must not be made with m_lock held: Publish
// needs the lock to signal the event.
UINT32 CIspSettingsQueue::GetEntryForFrame(const IspFrameKey *pDescriptor, IspSettingsEntry **ppEntry, bool *pFellBack)
{
    if (pFellBack != nullptr)
        *pFellBack = false;
    if (m_initialized == 0 || pDescriptor == nullptr)
        return kIspNoEntry;

    const UINT32 frameRate = m_pStreamRecord != nullptr ? m_pStreamRecord->frameRate : 0;
    UINT32 chosen = kIspNoEntry;
    bool fellBack = false;
    // Below 60 frames per second the pin waits for its own frame; from 60 on it takes the latest
    // entry at once. At 30 a late 3A step delays the pin, at 60 it costs the pin the match between
    // frame and settings.
    if (frameRate < 60)
    {
        EnterCriticalSection(&m_lock);
        // Tested again because Free may have run between the first test, made without the lock,
        // and this point.
        if (m_initialized == 0)
        {
            LeaveCriticalSection(&m_lock);
            return kIspNoEntry;
        }
        UINT32 index = FindEntryLocked(pDescriptor->frameNumber);
        if (index == kIspNoEntry)
            index = ClaimNextEntry(pDescriptor);
        HANDLE event = nullptr;
        // Read under the same lock as the index, so the pair describes one ring.
        const UINT32 generation = m_generation;
        if (index != kIspNoEntry)
        {
            // The waiting pin counts as a holder, so no claim re-keys the entry under it.
            ++m_pinHolds[index];
            event = m_entries[index].event;
        }
        // Publish enters the same lock to signal the event, so keeping it during the wait would
        // hold the 3A step up until the timeout.
        LeaveCriticalSection(&m_lock);

        const DWORD wait = event != nullptr ? WaitForSingleObject(event, kIspEntryWaitMs) : WAIT_FAILED;
        EnterCriticalSection(&m_lock);
        if (m_generation != generation || m_initialized == 0)
        {
            // The ring was freed during the wait: nothing of it may be touched.
            LeaveCriticalSection(&m_lock);
            return kIspNoEntry;
        }
        // Ends the hold taken for the wait. The entry finally chosen, which may be another one,
        // gets its own hold further down under this same lock.
        if (index != kIspNoEntry)
            --m_pinHolds[index];
        // The order of the two tests matters: without a claimed entry there was no event, wait is
        // WAIT_FAILED, and index is not used as a subscript.
        if (wait == WAIT_OBJECT_0 && m_entries[index].frameKey.frameNumber == pDescriptor->frameNumber)
            chosen = index;
        else
        {
            chosen = m_latest;
            fellBack = true;
        }
    }
    else
    {
        EnterCriticalSection(&m_lock);
        chosen = m_latest;
        // Here falling back is the outcome of a comparison, not of a timeout: the latest entry
        // counts as the frame's own when it is published and carries the same number.
        fellBack = m_entries[chosen].state != 2 || m_entries[chosen].frameKey.frameNumber != pDescriptor->frameNumber;
    }

    // A flash frame's entry takes the results of the frame the main flash was decided on. They go into the frame's
    // own entry: by the time its pin asks, the 3A step may be filling a later frame, whose results they are not.
    // An entry that stands in for a late frame belongs to another frame and is left as it is.
    if (pDescriptor->words[2] == kIspFlashFrameStatus && m_count > 1 && !fellBack)
    {
        for (UINT32 k = 1; k < m_count; ++k)
        {
            // Steps back from the frame number, modulo the ring size. With 8 entries and frame 21,
            // k = 1 gives (21 + 8 - 1) % 8 = 4 and k = 2 gives 3. Adding m_count before
            // subtracting keeps small frame numbers from going below zero, and the 64-bit sum
            // keeps large ones from wrapping.
            const UINT32 index = static_cast<UINT32>(
                (static_cast<UINT64>(pDescriptor->frameNumber) + m_count - (k % m_count)) % m_count);
            if (m_entries[index].flashStatus == kIspFlashFrameStatus)
            {
                DmftTrace(DMFT_TRACE_INFO, "CIspSettingsQueue: flash frame %u takes the results of entry %u",
                          pDescriptor->frameNumber, index);
                // The first match ends the search, even when it is the chosen entry itself; the
                // copy then does nothing.
                CopyResultsLocked(index, chosen);
                break;
            }
        }
    }

    // Both counters rise together and ReleaseEntry lowers both. useCount also includes the share
    // of the latest entry, while m_pinHolds counts pins alone and is what blocks a claim.
    ++m_entries[chosen].useCount;
    ++m_pinHolds[chosen];
    if (ppEntry != nullptr)
        *ppEntry = &m_entries[chosen];
    LeaveCriticalSection(&m_lock);
    if (fellBack)
        DmftTrace(DMFT_TRACE_VERBOSE, "CIspSettingsQueue: frame %u not published in time, latest entry %u instead",
                  pDescriptor->frameNumber, chosen);
    if (pFellBack != nullptr)
        *pFellBack = fellBack;
    return chosen;
}

// Gives back one hold taken by GetEntryForFrame and clears the pin's pointer, so the entry cannot
// be reached through it afterwards. With an index out of range the pointer is left as it was.
HRESULT CIspSettingsQueue::ReleaseEntry(UINT32 index, IspSettingsEntry **ppEntry)
{
    if (m_initialized == 0 || ppEntry == nullptr)
        return E_FAIL;
    EnterCriticalSection(&m_lock);
    if (m_initialized == 0 || index >= m_count)
    {
        LeaveCriticalSection(&m_lock);
        DmftTrace(DMFT_TRACE_ERROR, "CIspSettingsQueue::ReleaseEntry index %u out of range", index);
        return E_INVALIDARG;
    }
    IspSettingsEntry &entry = m_entries[index];
    if (m_pinHolds[index] == 0)
    {
        // No pin holds it: a second release must not take the latest entry's own hold.
        *ppEntry = nullptr;
        LeaveCriticalSection(&m_lock);
        DmftTrace(DMFT_TRACE_ERROR, "CIspSettingsQueue::ReleaseEntry entry %u is not held", index);
        return E_INVALIDARG;
    }
    --m_pinHolds[index];
    // The latest entry normally keeps a count of 1 for itself and stays published after its last
    // pin has gone. For another entry the count reaches 0 and the state returns to free; its key
    // and signalled event remain, so a later request for the same frame can still be served until
    // the entry is claimed.
    if (--entry.useCount < 1)
    {
        entry.state = 0;
        entry.useCount = 0;
    }
    *ppEntry = nullptr;
    LeaveCriticalSection(&m_lock);
    return S_OK;
}

// Opens the 3A step's work on a frame and must come before the setters and Publish, which act on
// the current entry. It stores the exposure, module name and histograms straight away. E_FAIL
// means a missing argument, no ring, or no entry free to claim; m_current then still names the
// earlier entry.
HRESULT CIspSettingsQueue::PrepareEntry(const IspStreamRecord *pStreamRecord, const KernelStatisticsInput *pStatistics,
                                        const ka_ulo_ae_results *pAeResult, IspHistogramHolder *const *ppHistograms,
                                        const char *pName)
{
    EnterCriticalSection(&m_lock);
    if (m_initialized == 0 || pStreamRecord == nullptr || pStatistics == nullptr || pAeResult == nullptr ||
        ppHistograms == nullptr || pName == nullptr)
    {
        LeaveCriticalSection(&m_lock);
        DmftTrace(DMFT_TRACE_ERROR, "CIspSettingsQueue::PrepareEntry frame %u: no queue or argument",
                  pStatistics != nullptr ? pStatistics->frameNumber : 0u);
        return E_FAIL;
    }
    // A pin may have asked for this frame already. Its entry is then used as it is, with the
    // descriptor the pin supplied, and its event will wake that pin. Otherwise the key is made
    // from the statistics, with the remaining words zero.
    UINT32 index = FindEntryLocked(pStatistics->frameNumber);
    if (index == kIspNoEntry)
    {
        IspFrameKey key = {};
        key.frameNumber = pStatistics->frameNumber;
        key.timeStamp = pStatistics->timestamp;
        index = ClaimNextEntry(&key);
        if (index == kIspNoEntry)
        {
            LeaveCriticalSection(&m_lock);
            return E_FAIL;
        }
    }
    // From here on Publish, Fill3AResults and the copy target refer to this entry.
    m_current = index;
    IspSettingsEntry &entry = m_entries[index];

    // The first exposure stands for the frame. Without one the three fields keep their old values.
    if (pAeResult->exposures != nullptr && pAeResult->num_exposures > 0 && pAeResult->exposures[0].exposure != nullptr)
    {
        const ka_ulo_ae_exposure_params &params = *pAeResult->exposures[0].exposure;
        entry.exposureTime = params.exposure_time;
        entry.analogGain = params.analog_gain;
        entry.digitalGain = params.digital_gain;
    }

    // The name is the same every frame; the field stays terminated whatever its length.
    if (pName[0] != '\0')
    {
        // At most 63 characters are taken, which leaves the last of the 64 bytes for the
        // terminator.
        const size_t length = strnlen(pName, kIspModuleNameSize - 1);
        std::memcpy(entry.moduleName, pName, length);
        entry.moduleName[length] = '\0';
    }

    // Without AE statistics the buffer keeps its old contents and only the flag drops, so a reader
    // must check histogramValid first.
    if (pStatistics->sizes[KERNEL_STATS_AE] != 0)
    {
        entry.histogramValid = 1;
        PutU32(entry.histogram + 0, kIspHistogramBlobSize);
        PutU32(entry.histogram + 4, kHistogramCount);
        // The blob has room for two histograms, so a third exposure is dropped. With a single
        // exposure the second record is not rewritten, although the head still gives a count of 2.
        const UINT32 exposures =
            pAeResult->num_exposures < kHistogramCount ? pAeResult->num_exposures : kHistogramCount;
        for (UINT32 i = 0; i < exposures; ++i)
            WriteHistogram(entry.histogram + 8 + kHistogramSize * i, ppHistograms[i], pStreamRecord->width,
                           pStreamRecord->height);
    }
    else
        entry.histogramValid = 0;

    LeaveCriticalSection(&m_lock);
    DmftTrace(DMFT_TRACE_VERBOSE, "CIspSettingsQueue::PrepareEntry index %u frame %u time %llu", index,
              pStatistics->frameNumber, static_cast<unsigned long long>(pStatistics->timestamp));
    return S_OK;
}

// Closes the frame begun by PrepareEntry. The results must be complete by now, because a pin may
// read the entry as soon as it has the lock.
void CIspSettingsQueue::Publish()
{
    if (m_initialized == 0)
        return;
    EnterCriticalSection(&m_lock);
    if (m_initialized == 0)
    {
        LeaveCriticalSection(&m_lock);
        return;
    }
    IspSettingsEntry &entry = m_entries[m_current];
    entry.state = 2;
    // Signalled with the lock still held: a woken pin has to enter m_lock first and so sees the
    // state and counts set below.
    SetEvent(entry.event);
    // Publishing the latest entry again recounts instead of adding, so its own share is counted
    // once. With two pins holding it the count is 3 however often it is published.
    if (m_latest == m_current)
        entry.useCount = static_cast<INT32>(m_pinHolds[m_current]) + 1;
    else
    {
        ++entry.useCount;
        // m_latest moves on only when no pin holds the entry it names. The old entry loses its
        // share here and can be claimed from then on.
        if (m_pinHolds[m_latest] == 0)
        {
            m_entries[m_latest].useCount = 0;
            m_latest = m_current;
        }
    }
    LeaveCriticalSection(&m_lock);
    DmftTrace(DMFT_TRACE_VERBOSE, "CIspSettingsQueue::Publish index %u frame %u exposure %u iso %u lens %u", m_current,
              entry.frameKey.frameNumber, entry.exposureTime, entry.isoSpeed, entry.lensPosition);
}

// Returns 0 when nothing is published, which includes the time before the first Publish and after
// a full Reset; m_latest is a valid index even then, hence the state test.
UINT32 CIspSettingsQueue::GetLatestPublishedFrame()
{
    EnterCriticalSection(&m_lock);
    const UINT32 frame = m_initialized != 0 && m_latest < m_count && m_entries[m_latest].state == 2
                             ? m_entries[m_latest].frameKey.frameNumber
                             : 0;
    LeaveCriticalSection(&m_lock);
    return frame;
}

// Gives the current entry the results of another one, or of the latest entry when passed
// kIspNoEntry. It needs PrepareEntry first, since m_current is the target; when source and target
// coincide nothing changes.
void CIspSettingsQueue::Fill3AResults(UINT32 sourceIndex)
{
    ScopedCriticalSection lock(&m_lock);
    if (m_initialized == 0)
        return;
    CopyResultsLocked(sourceIndex == kIspNoEntry ? m_latest : sourceIndex, m_current);
}

// The caller holds m_lock. Fields are copied singly because both entries own their buffers:
// copying the whole block would duplicate the pointers, and FreeLocked would delete one buffer
// twice. Exposure time, gains, module name, histogram and timing fields are left out and remain
// the target frame's own, as do the key and ring bookkeeping.
void CIspSettingsQueue::CopyResultsLocked(UINT32 index, UINT32 targetIndex)
{
    if (index >= m_count || targetIndex >= m_count || index == targetIndex)
        return;
    const IspSettingsEntry &source = m_entries[index];
    IspSettingsEntry &target = m_entries[targetIndex];
    target.lensPosition = source.lensPosition;
    target.afState = source.afState;
    // The photo of a repeated frame still reports the module's focal length.
    target.focalLength = source.focalLength;
    std::memcpy(target.metadataBlocks, source.metadataBlocks, sizeof(target.metadataBlocks));
    target.privateControlMode = source.privateControlMode;
    // Set whatever the source holds, so the target counts as having stored results.
    target.runFlag = 1;
    target.frameRate = source.frameRate;
    target.exposureMode = source.exposureMode;
    target.aeControlState = source.aeControlState;
    target.evCompensation = source.evCompensation;
    target.evStepFlags = source.evStepFlags;
    target.evShift = source.evShift;
    target.isoSpeed = source.isoSpeed;
    target.manualIso = source.manualIso;
    target.flashState = source.flashState;
    target.flashPower = source.flashPower;
    target.aeResultValue = source.aeResultValue;
    target.awbMode = source.awbMode;
    target.colourTemperature = source.colourTemperature;
    std::memcpy(target.awbGains, source.awbGains, sizeof(target.awbGains));
    // A size beyond the buffer is treated as no note, which bounds the copy and the size passed on
    // to readers.
    const UINT32 noteSize = source.makerNoteSize <= kIspMakerNoteBufferSize ? source.makerNoteSize : 0;
    if (noteSize != 0 && source.makerNoteData != nullptr && target.makerNoteData != nullptr)
        std::memcpy(target.makerNoteData, source.makerNoteData, noteSize);
    target.makerNoteSize = noteSize;
    target.zoomFactor = source.zoomFactor;
    target.sceneMode = source.sceneMode;
    target.brightness = source.brightness;
    std::memcpy(target.zoomState, source.zoomState, sizeof(target.zoomState));
    DmftTrace(DMFT_TRACE_VERBOSE, "CIspSettingsQueue::Fill3AResults from entry %u into %u", index, targetIndex);
}

// Forgets the frames in the ring without freeing it. A nonzero keepLatest spares the latest entry,
// so it can go on standing in for late frames. m_current and m_latest are not moved.
void CIspSettingsQueue::Reset(UINT32 keepLatest)
{
    EnterCriticalSection(&m_lock);
    if (m_initialized != 0 && m_count > 0)
    {
        for (UINT32 i = 0; i < m_count; ++i)
        {
            if (keepLatest != 0 && i == m_latest)
                continue;
            // An entry a pin still holds keeps its key: the pin reads it until it releases it.
            if (m_pinHolds[i] != 0)
                continue;
            IspSettingsEntry &entry = m_entries[i];
            // Number 0 makes later lookups of the old frame miss. The other fields keep their
            // contents.
            entry.frameKey.frameNumber = 0;
            ResetEvent(entry.event);
            entry.state = 0;
            entry.useCount = 0;
        }
        DmftTrace(DMFT_TRACE_INFO, "CIspSettingsQueue::Reset keep latest %u", keepLatest);
    }
    LeaveCriticalSection(&m_lock);
}

// Like the setters below, it writes to the entry Current() returns and does nothing when that is
// null. The caller gets no sign of a dropped value.
void CIspSettingsQueue::SetExposureMode(UINT32 value)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
        entry->exposureMode = value;
}

void CIspSettingsQueue::SetAeControlState(UINT32 value)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
        entry->aeControlState = value;
}

void CIspSettingsQueue::SetPrivateControlMode(UINT32 value)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
        entry->privateControlMode = value;
}

void CIspSettingsQueue::SetEvCompensation(UINT32 steps, UINT64 stepFlags, float shift)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
    {
        entry->evCompensation = steps;
        entry->evStepFlags = stepFlags;
        entry->evShift = shift;
    }
}

void CIspSettingsQueue::SetAeResultValue(float value)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
        entry->aeResultValue = value;
}

void CIspSettingsQueue::SetExposureTime(UINT32 microseconds)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
        entry->exposureTime = microseconds;
}

void CIspSettingsQueue::SetIsoSpeed(UINT32 iso, UINT32 manualIso)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
    {
        entry->isoSpeed = iso;
        entry->manualIso = manualIso;
    }
}

void CIspSettingsQueue::SetLensState(UINT32 lensPosition, UINT32 afState)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
    {
        entry->lensPosition = lensPosition;
        entry->afState = afState;
    }
}

void CIspSettingsQueue::SetFocalLength(UINT32 focalLength)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
        entry->focalLength = focalLength;
}

// Null gains update the mode and colour temperature and leave the stored gains alone. Otherwise
// pGains must point to three floats.
void CIspSettingsQueue::SetAwbResult(UINT32 mode, UINT32 colourTemperature, const float *pGains)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
    {
        entry->awbMode = mode;
        entry->colourTemperature = colourTemperature;
        if (pGains != nullptr)
            std::memcpy(entry->awbGains, pGains, sizeof(entry->awbGains));
    }
}

void CIspSettingsQueue::SetFlashState(UINT32 value)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
        entry->flashState = value;
}

void CIspSettingsQueue::SetFlashPower(UINT32 value)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
        entry->flashPower = value;
}

void CIspSettingsQueue::SetSceneMode(UINT32 value)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
        entry->sceneMode = value;
}

void CIspSettingsQueue::SetBrightness(UINT32 value)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
        entry->brightness = value;
}

void CIspSettingsQueue::SetZoomFactor(float value)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
        entry->zoomFactor = value;
}

void CIspSettingsQueue::SetFrameRate(UINT32 frameRate, UINT32 runFlag)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
    {
        entry->frameRate = frameRate;
        entry->runFlag = runFlag;
    }
}

// Copies the note into the entry's own buffer, so the caller keeps its blob. A missing or empty
// note sets the size to 0, and the old bytes stay behind it unread.
void CIspSettingsQueue::SetMakerNoteData(const IspMakerNoteBlob *pBlob)
{
    ScopedCriticalSection lock(&m_lock);
    IspSettingsEntry *entry = Current();
    if (entry == nullptr)
        return;
    if (pBlob == nullptr || pBlob->data == nullptr || pBlob->size == 0)
    {
        entry->makerNoteSize = 0;
        return;
    }
    if (pBlob->size <= kIspMakerNoteBufferSize)
    {
        std::memcpy(entry->makerNoteData, pBlob->data, pBlob->size);
        entry->makerNoteSize = pBlob->size;
    }
    else
    {
        // A note that does not fit is dropped whole, not cut: 194592 bytes are stored, 194593
        // leave a size of 0.
        std::memset(entry->makerNoteData, 0, kIspMakerNoteBufferSize);
        entry->makerNoteSize = 0;
    }
}

// pBlock must supply 48 bytes. A slot other than 0, 1 or 2 is ignored without a report.
void CIspSettingsQueue::SetMetadataBlock(const BYTE *pBlock, UINT32 slot)
{
    ScopedCriticalSection lock(&m_lock);
    IspSettingsEntry *entry = Current();
    if (entry != nullptr && pBlock != nullptr && slot < 3)
        std::memcpy(entry->metadataBlocks[slot], pBlock, kIspMetadataBlockSize);
}

// pState must point to three values.
void CIspSettingsQueue::SetZoomState(const UINT32 *pState)
{
    ScopedCriticalSection lock(&m_lock);
    IspSettingsEntry *entry = Current();
    if (entry != nullptr && pState != nullptr)
        std::memcpy(entry->zoomState, pState, sizeof(entry->zoomState));
}

void CIspSettingsQueue::SetRunStatus(UINT32 value)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
        entry->runStatus = value;
}

// GetEntryForFrame searches for entries whose flashStatus is kIspFlashFrameStatus and takes a
// flash frame's results from them. The value is not passed on by CopyResultsLocked and survives a
// new claim, so it stands until it is set again.
void CIspSettingsQueue::SetFlashStatus(UINT32 value)
{
    ScopedCriticalSection lock(&m_lock);
    if (IspSettingsEntry *entry = Current())
    {
        entry->flashStatus = value;
        DmftTrace(DMFT_TRACE_VERBOSE, "CIspSettingsQueue::SetFlashStatus index %u value %u", m_current, value);
    }
}

// Writes to the entry of the named frame, which need not be the current one. It does not claim an
// entry: a null descriptor, a queue without a ring or an unknown frame gives E_INVALIDARG. T is
// deduced from both the field and the value, so their types must match exactly.
template <typename T>
HRESULT CIspSettingsQueue::SetByFrame(const IspFrameKey *pDescriptor, T IspSettingsEntry::*field, T value)
{
    if (pDescriptor == nullptr)
        return E_INVALIDARG;
    HRESULT hr = E_INVALIDARG;
    EnterCriticalSection(&m_lock);
    if (m_initialized != 0)
    {
        const UINT32 index = FindEntryLocked(pDescriptor->frameNumber);
        if (index != kIspNoEntry)
        {
            m_entries[index].*field = value;
            hr = S_OK;
        }
    }
    LeaveCriticalSection(&m_lock);
    return hr;
}

HRESULT CIspSettingsQueue::SetExposureStartTime(const IspFrameKey *pDescriptor, UINT64 value)
{
    return SetByFrame(pDescriptor, &IspSettingsEntry::exposureStartTime, value);
}

HRESULT CIspSettingsQueue::SetExposureEndTime(const IspFrameKey *pDescriptor, UINT64 value)
{
    return SetByFrame(pDescriptor, &IspSettingsEntry::exposureEndTime, value);
}

HRESULT CIspSettingsQueue::SetTimingWord(const IspFrameKey *pDescriptor, UINT64 value)
{
    return SetByFrame(pDescriptor, &IspSettingsEntry::timingWord, value);
}

HRESULT CIspSettingsQueue::SetTimingKind(const IspFrameKey *pDescriptor, UINT32 value)
{
    return SetByFrame(pDescriptor, &IspSettingsEntry::timingKind, value);
}
