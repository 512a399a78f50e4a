// The simulated display driver's GPU compute runtime: a device on a Direct3D 11 device, 2-D surfaces over its
// textures and a queue that copies between surfaces and system memory row by row, honouring both row pitches.
// Only the operations the camera system uses do work; every other operation records its call and answers
// 1000 + its slot.
#include <platform/qvdruntime.h>

#include <atomic>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <new>

// C linkage keeps the names unmangled, so they can be looked up as written.
#define RT_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{

// Reported by CreateQvdDeviceEx; a changed value applies to devices created afterwards.
std::atomic<uint32_t> g_version{120};
// How many of the coming copies are still to fail; CopyRows counts it down.
std::atomic<uint32_t> g_failCopies{0};
// Raised by the Surface constructor and lowered by Destroy, so a value above zero after teardown
// means a surface was not destroyed.
std::atomic<int32_t> g_liveSurfaces{0};
std::atomic<uint32_t> g_copies{0};
// Guards the slot and the arguments together, so a reader never gets the slot of one call with the
// arguments of another.
std::mutex g_callMutex;
uint32_t g_lastSlot = 0;
UINT_PTR g_lastArgs[6] = {};

// Keeps only the latest call. Device slots arrive as n and queue slots as 100 + n, so queue slot 3
// is recorded as 103 and answers 1103.
int32_t Record(uint32_t slot, QVD_ARGS)
{
    std::lock_guard<std::mutex> lock(g_callMutex);
    g_lastSlot = slot;
    const UINT_PTR args[6] = {a0, a1, a2, a3, a4, a5};
    std::memcpy(g_lastArgs, args, sizeof(args));
    return static_cast<int32_t>(1000 + slot);
}

// Holds a reference on its texture for its whole life. The destructor is private, so Destroy is
// the one way to end it and the live count stays right.
class Surface final : public QvdSurface
{
  public:
    // The reference keeps the texture alive even if the caller releases its own. The texture must
    // not be null; Slot2 checks that first.
    explicit Surface(ID3D11Texture2D *texture, uint32_t index) : m_texture(texture), m_index(index)
    {
        m_texture->AddRef();
        ++g_liveSurfaces;
    }
    INT32 STDMETHODCALLTYPE GetIndex(UINT32 *index) override
    {
        if (index == nullptr)
            return -1;
        *index = m_index;
        return 0;
    }
    // The texture is released before the delete, as no member may be touched afterwards.
    void Destroy()
    {
        m_texture->Release();
        --g_liveSurfaces;
        delete this;
    }
    ID3D11Texture2D *Texture() const
    {
        return m_texture;
    }

  private:
    ~Surface() = default;
    ID3D11Texture2D *m_texture;
    uint32_t m_index;
};

// Copies between the texture's rows (its own pitch) and memory rows of rowBytes; the image is the texture's rows
// (NV12: luma then half-height chroma).
int32_t CopyRows(QvdSurface *base, BYTE *memory, uint32_t rowBytes, uint32_t rows, bool toSurface)
{
    // The cast is unchecked: the surface must be one that Slot2 made. A null pointer stays null
    // and is caught next.
    auto *surface = static_cast<Surface *>(base);
    if (surface == nullptr || memory == nullptr)
        return -2;
    // Comes after the null check, so a call with null arguments answers -2 without using up a
    // planned failure.
    if (g_failCopies.load() != 0)
    {
        --g_failCopies;
        return -5;
    }
    D3D11_TEXTURE2D_DESC desc{};
    surface->Texture()->GetDesc(&desc);
    BYTE *data = nullptr;
    UINT pitch = 0;
    if (FAILED(OrvexD3D11GetTextureMemory(surface->Texture(), &data, &pitch, nullptr)))
        return -3;
    const UINT imageRow = OrvexD3D11RowBytes(desc.Format, desc.Width);
    // rows is the image height, not the number of rows in memory. For an NV12 texture of 1920 x
    // 1080 it must be 1080, while 1620 rows are copied, so the memory must hold 1620 x rowBytes.
    if (rows != desc.Height || rowBytes < imageRow)
        return -4;
    const UINT total = OrvexD3D11RowCount(desc.Format, desc.Height);
    for (UINT row = 0; row < total; ++row)
    {
        // Each side advances by its own pitch and only imageRow bytes move, so the padding at the
        // row ends stays untouched on both sides.
        BYTE *gpu = data + static_cast<size_t>(row) * pitch;
        BYTE *cpu = memory + static_cast<size_t>(row) * rowBytes;
        if (toSurface)
            std::memcpy(gpu, cpu, imageRow);
        else
            std::memcpy(cpu, gpu, imageRow);
    }
    // Counts completed copies only; every failure has returned before this.
    ++g_copies;
    return 0;
}

// Has no state of its own. The two copy calls do real work through CopyRows, and the numbered
// slots go to Record.
class Queue final : public QvdQueue
{
  public:
// The offset of 100 keeps queue calls apart from device calls in the shared record.
#define RT_QUEUE_SLOT(n)                                                                                               \
    INT32 STDMETHODCALLTYPE Slot##n(QVD_ARGS) override                                                                 \
    {                                                                                                                  \
        return Record(100 + n, a0, a1, a2, a3, a4, a5);                                                                \
    }
    RT_QUEUE_SLOT(0)
    RT_QUEUE_SLOT(1) RT_QUEUE_SLOT(2) RT_QUEUE_SLOT(3) RT_QUEUE_SLOT(4) RT_QUEUE_SLOT(5) RT_QUEUE_SLOT(6)
        RT_QUEUE_SLOT(7) RT_QUEUE_SLOT(8) RT_QUEUE_SLOT(9)
#undef RT_QUEUE_SLOT
            INT32 STDMETHODCALLTYPE CopySystemToSurface(QvdSurface *surface, const BYTE *memory, UINT32 rowBytes,
                                                        UINT32 rows, UINT32, HANDLE) override
    {
        // Casting const away is sound because with toSurface set CopyRows only reads from the
        // memory.
        return CopyRows(surface, const_cast<BYTE *>(memory), rowBytes, rows, true);
    }
    INT32 STDMETHODCALLTYPE CopySurfaceToSystem(QvdSurface *surface, BYTE *memory, UINT32 rowBytes, UINT32 rows, UINT32,
                                                HANDLE) override
    {
        return CopyRows(surface, memory, rowBytes, rows, false);
    }
};

// Makes surfaces and hands out its single queue, which is a member: a queue pointer is valid only
// until the device is destroyed. Surfaces hold their own texture references and are not tracked
// here, so each must be destroyed through Slot6.
class Device final : public QvdRuntimeDevice
{
  public:
    explicit Device(ID3D11Device *device) : m_device(device)
    {
        m_device->AddRef();
    }
#define RT_SLOT(n)                                                                                                     \
    INT32 STDMETHODCALLTYPE Slot##n(QVD_ARGS) override                                                                 \
    {                                                                                                                  \
        return Record(n, a0, a1, a2, a3, a4, a5);                                                                      \
    }
    RT_SLOT(0)
    RT_SLOT(1)
        // Slot 2: a surface on a texture of this runtime's device.
        INT32 STDMETHODCALLTYPE Slot2(UINT_PTR texture, UINT_PTR out, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR) override
    {
        // The slots share one integer signature, so the pointers arrive as integers and are cast
        // back.
        auto *tex = reinterpret_cast<ID3D11Texture2D *>(texture);
        auto **surface = reinterpret_cast<QvdSurface **>(out);
        // Asking for the memory with no outputs serves purely as a test that the texture has
        // memory CopyRows can reach.
        if (tex == nullptr || surface == nullptr || FAILED(OrvexD3D11GetTextureMemory(tex, nullptr, nullptr, nullptr)))
            return -1;
        // Indices are counted per device and start at 1. If the allocation fails, the caller's
        // pointer is set to null and the answer is -1.
        Surface *made = new (std::nothrow) Surface(tex, ++m_nextIndex);
        *surface = made;
        return made != nullptr ? 0 : -1;
    }
    RT_SLOT(3)
    RT_SLOT(4) RT_SLOT(5)
        // Slot 6: destroys the surface the reference names and clears it.
        INT32 STDMETHODCALLTYPE Slot6(UINT_PTR ref, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR) override
    {
        // The argument is the address of the caller's surface pointer, not the surface itself.
        // Clearing that pointer makes a second call with it answer -1 instead of destroying twice.
        auto **surface = reinterpret_cast<QvdSurface **>(ref);
        if (surface == nullptr || *surface == nullptr)
            return -1;
        static_cast<Surface *>(*surface)->Destroy();
        *surface = nullptr;
        return 0;
    }
    RT_SLOT(7)
    // Slot 8: the device's queue.
    INT32 STDMETHODCALLTYPE Slot8(UINT_PTR out, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR, UINT_PTR) override
    {
        // Every call returns the same queue; it belongs to the device and the caller must not
        // delete it.
        auto **queue = reinterpret_cast<QvdQueue **>(out);
        if (queue == nullptr)
            return -1;
        *queue = &m_queue;
        return 0;
    }
    RT_SLOT(9)
    RT_SLOT(10) RT_SLOT(11) RT_SLOT(12) RT_SLOT(13) RT_SLOT(14) RT_SLOT(15) RT_SLOT(16) RT_SLOT(17) RT_SLOT(18)
        RT_SLOT(19) RT_SLOT(20) RT_SLOT(21) RT_SLOT(22) RT_SLOT(23) RT_SLOT(24) RT_SLOT(25) RT_SLOT(26) RT_SLOT(27)
            RT_SLOT(28) RT_SLOT(29) RT_SLOT(30) RT_SLOT(31) RT_SLOT(32) RT_SLOT(33) RT_SLOT(34) RT_SLOT(35) RT_SLOT(36)
                RT_SLOT(37) RT_SLOT(38) RT_SLOT(39) RT_SLOT(40) RT_SLOT(41) RT_SLOT(42) RT_SLOT(43) RT_SLOT(44)
                    RT_SLOT(45) RT_SLOT(46) RT_SLOT(47) RT_SLOT(48) RT_SLOT(49) RT_SLOT(50) RT_SLOT(51) RT_SLOT(52)
#undef RT_SLOT

                        void Destroy()
    {
        // Drops the reference the constructor took, then deletes the device together with its
        // queue.
        m_device->Release();
        delete this;
    }

  private:
    ~Device() = default;
    ID3D11Device *m_device;
    Queue m_queue;
    uint32_t m_nextIndex = 0;
};

} // namespace

// The version is optional and is written only once the device exists. If the allocation fails, the
// target is left null.
RT_EXPORT INT32 CreateQvdDeviceEx(QvdRuntimeDevice **target, UINT32 *version, ID3D11Device *device, UINT32)
{
    if (target == nullptr || device == nullptr)
        return -1;
    *target = new (std::nothrow) Device(device);
    if (*target == nullptr)
        return -1;
    if (version != nullptr)
        *version = g_version.load();
    return 0;
}

// Clears the caller's pointer, so a repeated call with it answers -1.
RT_EXPORT INT32 DestroyQvdDevice(QvdRuntimeDevice **target)
{
    if (target == nullptr || *target == nullptr)
        return -1;
    static_cast<Device *>(*target)->Destroy();
    *target = nullptr;
    return 0;
}

// --- Controls of the simulated runtime for tests and benchmarks ---

RT_EXPORT void OrvexQvdRuntimeSetVersion(uint32_t version)
{
    g_version = version;
}
// Sets the count rather than adding to it: after 2, the next two copies with non-null arguments
// answer -5, and 0 cancels what is left.
RT_EXPORT void OrvexQvdRuntimeFailCopies(uint32_t count)
{
    g_failCopies = count;
}
RT_EXPORT int32_t OrvexQvdRuntimeLiveSurfaces()
{
    return g_liveSurfaces.load();
}
RT_EXPORT uint32_t OrvexQvdRuntimeCopyCount()
{
    return g_copies.load();
}
// Pass null to get the slot alone. Device slots 2, 6 and 8 and the two copies do not go through
// Record, so they leave the result unchanged. Before any recorded call it returns 0, which is also
// the number of device slot 0.
RT_EXPORT uint32_t OrvexQvdRuntimeLastCall(UINT_PTR args[6])
{
    std::lock_guard<std::mutex> lock(g_callMutex);
    if (args != nullptr)
        std::memcpy(args, g_lastArgs, sizeof(g_lastArgs));
    return g_lastSlot;
}
