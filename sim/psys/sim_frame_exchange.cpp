/*
 * Matches pictures to the raw frames they were made of, through one bounded queue that a single
 * mutex guards and a single condition variable announces. Post puts a picture in and Take moves it
 * out; a tagged one leaves a record without bytes behind, which Repost can turn into a notice for
 * its holder. The picture vectors go round: TakeStorage or TakeSized hands one out, and GiveBack
 * or the last release of a media buffer brings it back to the spares. Forget has to come before a
 * repeated raw frame is worked on, or its old picture would answer the new Take.
 */
#include "sim/psys/sim_frame_exchange.h"

#include <platform/mf.h>
#include <platform/mf_testhooks.h>

#include <algorithm>
#include <new>

namespace sim
{
// A 64-bit FNV-1a hash that takes in whole 16-bit samples instead of bytes, started from the frame
// size. Without pixels or with a zero dimension the result depends on the size alone.
uint64_t RawFingerprint(const uint16_t *pixels, uint32_t width, uint32_t height, size_t stride_bytes)
{
    uint64_t h = 0xCBF29CE484222325ull ^ (static_cast<uint64_t>(width) << 32 | height);
    if (pixels == nullptr || width == 0 || height == 0)
        return h;
    const auto *bytes = reinterpret_cast<const uint8_t *>(pixels);
    for (uint32_t j = 0; j < 8; ++j)
        for (uint32_t i = 0; i < 8; ++i)
        {
            // The centres of an 8 x 8 grid of cells, so the frame's edges are not sampled: at a
            // width of 1920, x runs from 120 to 1800 in steps of 240.
            const uint32_t x = (2 * i + 1) * width / 16, y = (2 * j + 1) * height / 16;
            uint16_t v = 0;
            // The row is found in bytes and the sample put together low byte first, so neither the
            // stride nor the address has to be a multiple of two.
            const uint8_t *at = bytes + y * stride_bytes + 2 * static_cast<size_t>(x);
            v = static_cast<uint16_t>(at[0] | at[1] << 8);
            h = (h ^ v) * 0x100000001B3ull;
        }
    return h;
}

FrameRoad RoadOfGroup(uint32_t group)
{
    return group == 198 || group == 196 ? FrameRoad::Still : FrameRoad::Video;
}

FrameRoad RoadOf(const FrameDecode &decode)
{
    return decode.infrared ? FrameRoad::Infrared : RoadOfGroup(decode.group);
}

bool LaterGroupFollows(uint32_t group)
{
    return group == 187 || group == 198;
}

FrameExchange &FrameExchange::Instance()
{
    // Made at the first call, which the language keeps to one thread. The static release callback
    // finds the exchange through here, as it gets no pointer to it.
    static FrameExchange exchange;
    return exchange;
}

// Takes the lock itself, so it must not be called with m_mutex held. The vector comes back with
// its old length and bytes, or without storage when no spare is large enough; the callers set the
// length.
std::vector<uint8_t> FrameExchange::SpareFor(size_t bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The smallest that holds the picture, so that a large one stays for a large picture.
    auto best = m_spares.end();
    // With spares of 3 MB and 12 MB, a request for 2 MB takes the 3 MB one and leaves the other
    // for a still.
    for (auto it = m_spares.begin(); it != m_spares.end(); ++it)
        if (it->capacity() >= bytes && (best == m_spares.end() || it->capacity() < best->capacity()))
            best = it;
    std::vector<uint8_t> storage;
    if (best != m_spares.end())
    {
        storage = std::move(*best);
        m_spares.erase(best);
    }
    return storage;
}

std::vector<uint8_t> FrameExchange::TakeStorage(size_t bytes)
{
    std::vector<uint8_t> storage = SpareFor(bytes);
    storage.clear();
    // Clearing keeps the capacity, so this allocates only when no spare was found.
    storage.reserve(bytes);
    return storage;
}

std::vector<uint8_t> FrameExchange::TakeSized(size_t bytes)
{
    std::vector<uint8_t> storage = SpareFor(bytes);
    storage.resize(bytes);
    return storage;
}

HRESULT FrameExchange::CreateBufferOver(std::vector<uint8_t> picture, DWORD length, IMFMediaBuffer **ppBuffer)
{
    // A picture refused comes back all the same.
    if (ppBuffer == nullptr)
    {
        GiveBack(std::move(picture));
        return E_POINTER;
    }
    *ppBuffer = nullptr;
    if (length > picture.size() || picture.empty())
    {
        GiveBack(std::move(picture));
        return E_INVALIDARG;
    }
    // The session is read before the buffer exists. If Clear runs at any time after this, the
    // numbers differ at the release and the storage is freed.
    uint64_t session = 0;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        session = m_session;
    }
    // When the allocation gives null the initialiser is not run, so the picture still owns its
    // storage and can be given back below.
    auto *held = new (std::nothrow) HeldPicture{std::move(picture), session};
    if (held == nullptr)
    {
        GiveBack(std::move(picture));
        return E_OUTOFMEMORY;
    }
    // The buffer points into the vector's storage, so the holder must stay alive and its vector
    // untouched until the release callback runs.
    HRESULT hr = OrvexMFCreateMemoryBufferOver(held->storage.data(), length, &BufferReleased, held, ppBuffer);
    if (SUCCEEDED(hr))
        hr = (*ppBuffer)->SetCurrentLength(length);
    if (FAILED(hr))
    {
        // The holder must be freed exactly once. If the buffer was made and only setting its
        // length failed, its release runs the callback; if there is no buffer, the callback is
        // called by hand.
        if (*ppBuffer != nullptr)
        {
            (*ppBuffer)->Release();
            *ppBuffer = nullptr;
        }
        else
            BufferReleased(held, held->storage.data());
    }
    return hr;
}

void FrameExchange::BufferReleased(void *context, BYTE *)
{
    auto *held = static_cast<HeldPicture *>(context);
    FrameExchange &exchange = Instance();
    {
        // A sample let go after its session ended leaves nothing behind: the spares are the running session's.
        std::lock_guard<std::mutex> lock(exchange.m_mutex);
        if (held->session == exchange.m_session)
            exchange.KeepSpareLocked(std::move(held->storage));
    }
    // Deleted after the lock is let go, so that freeing the megabytes of an ended session's
    // picture holds up no one.
    delete held;
}

void FrameExchange::GiveBack(std::vector<uint8_t> storage)
{
    if (storage.capacity() == 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    KeepSpareLocked(std::move(storage));
}

// The caller holds m_mutex. Once kSpares are kept, the new storage displaces the smallest only if
// it is larger; otherwise it is freed on return.
void FrameExchange::KeepSpareLocked(std::vector<uint8_t> storage)
{
    if (storage.capacity() == 0)
        return;
    const auto smallest = [&] {
        return std::min_element(m_spares.begin(), m_spares.end(),
                                [](const auto &a, const auto &b) { return a.capacity() < b.capacity(); });
    };
    if (m_spares.size() < kSpares)
        m_spares.push_back(std::move(storage));
    else if (const auto it = smallest(); it->capacity() < storage.capacity())
        *it = std::move(storage);
    // Large pictures keep fewer spares: a frame's two pictures find theirs, and no more lie idle.
    size_t bytes = 0;
    for (const auto &spare : m_spares)
        bytes += spare.capacity();
    // Three spares of 12 MiB come to 36 MiB, past the 32 MiB bound, so one goes and two stay. A
    // single spare of 50 MiB is kept, as the last one is not dropped.
    while (m_spares.size() > 1 && bytes > kSpareBytes)
    {
        const auto it = smallest();
        bytes -= it->capacity();
        m_spares.erase(it);
    }
}

void FrameExchange::Post(uint64_t fingerprint, uint32_t width, uint32_t height, std::vector<uint8_t> nv12,
                         const FrameDecode &decode, uint64_t tag)
{
    const FrameRoad road = RoadOf(decode);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A later stage's frame of the same raw frame at the same size on the same road takes the place of the
        // earlier one; the other road's picture of it stays.
        // Its storage, and that of a picture aged out, serves the next picture.
        for (auto it = m_entries.begin(); it != m_entries.end();)
            if (it->fingerprint == fingerprint && it->width == width && it->height == height && it->road == road)
            {
                KeepSpareLocked(std::move(it->nv12));
                it = m_entries.erase(it);
            }
            else
                ++it;
        m_entries.push_back({fingerprint, width, height, road, std::move(nv12), false, decode, tag});
        while (m_entries.size() > kKept)
        {
            KeepSpareLocked(std::move(m_entries.front().nv12));
            m_entries.pop_front();
        }
    }
    // Takers of different pictures and waiters for a measurement share this condition, so all are
    // woken; waking one could reach a thread whose picture this is not.
    m_posted.notify_all();
}

bool FrameExchange::Repost(uint64_t fingerprint, uint32_t width, uint32_t height, uint64_t tag,
                           const FrameDecode &decode)
{
    // Untagged pictures carry tag 0, so a search for it could name a picture that was not meant.
    if (tag == 0)
        return false;
    const FrameRoad road = RoadOf(decode);
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto named = [&](const Entry &e) {
            return !e.failed && !e.stands && e.tag == tag && e.fingerprint == fingerprint && e.width == width &&
                   e.height == height && e.road == road;
        };
        Entry entry;
        // A picture still in the queue is looked for first: it keeps its bytes and only its decode
        // and its place change.
        if (const auto it = std::find_if(m_entries.begin(), m_entries.end(), named); it != m_entries.end())
        {
            entry = std::move(*it);
            m_entries.erase(it);
        }
        else if (const auto was = std::find_if(m_taken.begin(), m_taken.end(), named); was != m_taken.end())
        {
            entry = std::move(*was);
            // The record moves out of m_taken and taking the notice does not put it back, so a
            // further Repost under the same tag returns false.
            entry.stands = true;
            m_taken.erase(was);
        }
        else
            return false;
        // As a post: the newest, aging out last.
        entry.decode = decode;
        m_entries.push_back(std::move(entry));
        while (m_entries.size() > kKept)
        {
            KeepSpareLocked(std::move(m_entries.front().nv12));
            m_entries.pop_front();
        }
    }
    m_posted.notify_all();
    return true;
}

// Drops the raw frame's pictures, taken records, measurement and pending infrared run together.
// Phase cells and infrared sites stay until they are noted again, and no waiter is woken, as
// nothing has arrived.
void FrameExchange::Forget(uint64_t fingerprint)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                   [&](const Entry &e) { return e.fingerprint == fingerprint; }),
                    m_entries.end());
    m_taken.erase(
        std::remove_if(m_taken.begin(), m_taken.end(), [&](const Entry &e) { return e.fingerprint == fingerprint; }),
        m_taken.end());
    m_measured.erase(std::remove(m_measured.begin(), m_measured.end(), fingerprint), m_measured.end());
    m_infrared.erase(std::remove(m_infrared.begin(), m_infrared.end(), fingerprint), m_infrared.end());
}

void FrameExchange::Fail(uint64_t fingerprint)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_entries.erase(std::remove_if(m_entries.begin(), m_entries.end(),
                                       [&](const Entry &e) { return e.fingerprint == fingerprint; }),
                        m_entries.end());
        // The taken records go too, or a later Repost could declare a picture of the failed frame
        // good.
        m_taken.erase(std::remove_if(m_taken.begin(), m_taken.end(),
                                     [&](const Entry &e) { return e.fingerprint == fingerprint; }),
                      m_taken.end());
        // The failure is an entry of size 0 x 0, which Take matches by fingerprint alone. A
        // picture posted later does not replace it, and as the older entry it is found first.
        m_entries.push_back({fingerprint, 0, 0, FrameRoad::Video, {}, true, {}});
        while (m_entries.size() > kKept)
            m_entries.pop_front();
        m_infrared.erase(std::remove(m_infrared.begin(), m_infrared.end(), fingerprint), m_infrared.end());
    }
    m_posted.notify_all();
}

bool FrameExchange::Take(uint64_t fingerprint, uint32_t width, uint32_t height,
                         std::chrono::steady_clock::time_point deadline, std::vector<uint8_t> *nv12, bool *failed,
                         FrameDecode *decode, FrameRoad road, uint64_t *tag, bool *stands)
{
    if (failed != nullptr)
        *failed = false;
    if (stands != nullptr)
        *stands = false;
    // Read before the wait, as the caller's tag is overwritten when a picture is taken.
    const uint64_t held = tag != nullptr ? *tag : 0;
    std::unique_lock<std::mutex> lock(m_mutex);
    // A notice is for the taker of its picture only.
    auto made = [&] {
        return std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry &e) {
            return e.fingerprint == fingerprint &&
                   (e.failed || (e.width == width && e.height == height && e.road == road &&
                                 (!e.stands || (held != 0 && e.tag == held && stands != nullptr))));
        });
    };
    // The condition is checked even when the deadline has already passed, so a past deadline makes
    // this a poll. It returns with the lock held, so the search below finds the same entry.
    if (!m_posted.wait_until(lock, deadline, [&] { return made() != m_entries.end(); }))
        return false;
    const auto it = made();
    // The failure stays for the raw frame's other streams; it ages out with the frames posted after it.
    if (it->failed)
    {
        if (failed != nullptr)
            *failed = true;
        return false;
    }
    if (decode != nullptr)
        *decode = it->decode;
    // The search lets a notice through only when stands is not null, so it can be written here
    // unchecked.
    if (it->stands)
        *stands = true;
    else
    {
        *nv12 = std::move(it->nv12);
        if (tag != nullptr)
            *tag = it->tag;
        if (it->tag != 0)
        {
            // Only a tagged picture leaves a record, without its bytes: enough for Repost to
            // recognise it.
            m_taken.push_back({fingerprint, width, height, road, {}, false, it->decode, it->tag});
            while (m_taken.size() > kKept)
                m_taken.pop_front();
        }
    }
    m_entries.erase(it);
    return true;
}

void FrameExchange::Clear()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_entries.clear();
    m_entries.shrink_to_fit();
    m_taken.clear();
    m_infrared.clear();
    m_infrared_sites.clear();
    // The next session's pictures may be of other sizes: its first frames make their own storage.
    m_spares.clear();
    // Media buffers still out carry the old number, so their storage does not come back as spares
    // of the new session.
    ++m_session;
}

size_t FrameExchange::Size() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_entries.size();
}
void FrameExchange::NotePhase(uint64_t fingerprint, std::vector<float> defocus)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_phases.erase(
        std::remove_if(m_phases.begin(), m_phases.end(), [&](const auto &p) { return p.first == fingerprint; }),
        m_phases.end());
    m_phases.emplace_back(fingerprint, std::move(defocus));
    while (m_phases.size() > kKept)
        m_phases.pop_front();
}

// Copies the cells out and leaves the note in place, so several commands on one raw frame can read
// it.
bool FrameExchange::Phase(uint64_t fingerprint, std::vector<float> *defocus) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    for (const auto &p : m_phases)
        if (p.first == fingerprint)
        {
            *defocus = p.second;
            return true;
        }
    return false;
}

void FrameExchange::NoteInfrared(uint64_t fingerprint, InfraredSites sites)
{
    // The shared copy is made before the lock is taken, which keeps the allocation out of it.
    auto kept = std::make_shared<const InfraredSites>(std::move(sites));
    std::lock_guard<std::mutex> lock(m_mutex);
    m_infrared_sites.erase(std::remove_if(m_infrared_sites.begin(), m_infrared_sites.end(),
                                          [&](const auto &p) { return p.first == fingerprint; }),
                           m_infrared_sites.end());
    m_infrared_sites.emplace_back(fingerprint, std::move(kept));
    while (m_infrared_sites.size() > kInfraredKept)
        m_infrared_sites.pop_front();
}

std::shared_ptr<const InfraredSites> FrameExchange::Infrared(uint64_t fingerprint) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The caller shares ownership, so the samples stay valid after newer frames push this entry
    // out.
    for (const auto &p : m_infrared_sites)
        if (p.first == fingerprint)
            return p.second;
    return nullptr;
}

void FrameExchange::NoteMeasured(uint64_t fingerprint)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // A repeated measurement changes nothing: the frame keeps its place in the queue and ages
        // out by its first one.
        if (std::find(m_measured.begin(), m_measured.end(), fingerprint) != m_measured.end())
            return;
        m_measured.push_back(fingerprint);
        while (m_measured.size() > kKept)
            m_measured.pop_front();
    }
    m_posted.notify_all();
}

bool FrameExchange::WaitMeasured(uint64_t fingerprint, std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    // An entry of any size or road ends the wait, a failure included, as Fail leaves one in the
    // same queue.
    return m_posted.wait_until(lock, deadline, [&] {
        return std::find(m_measured.begin(), m_measured.end(), fingerprint) != m_measured.end() ||
               std::any_of(m_entries.begin(), m_entries.end(),
                           [&](const Entry &e) { return e.fingerprint == fingerprint; });
    });
}

bool FrameExchange::Measured(uint64_t fingerprint) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_measured.begin(), m_measured.end(), fingerprint) != m_measured.end();
}

void FrameExchange::ExpectInfrared(uint64_t fingerprint)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // A frame expected again moves to the back, which keeps the queue oldest first, as EndInfrared
    // needs.
    m_infrared.erase(std::remove(m_infrared.begin(), m_infrared.end(), fingerprint), m_infrared.end());
    m_infrared.push_back(fingerprint);
    while (m_infrared.size() > kKept)
        m_infrared.pop_front();
}

void FrameExchange::EndInfrared(uint64_t fingerprint)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The road runs its frames in order: the frames written before this one have ended too.
    if (const auto it = std::find(m_infrared.begin(), m_infrared.end(), fingerprint); it != m_infrared.end())
        m_infrared.erase(m_infrared.begin(), it + 1);
}

// Also false for a frame that kKept later ones have pushed out of the queue.
bool FrameExchange::InfraredPending(uint64_t fingerprint) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return std::find(m_infrared.begin(), m_infrared.end(), fingerprint) != m_infrared.end();
}
} // namespace sim
