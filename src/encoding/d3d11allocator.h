// Frames in Direct3D 11 textures for a media-runtime session working in video memory, the device such a
// session needs, and the allocator table for callers that hand in their own textures.
#pragma once

#include "encoding/nuqallocator.h"

#include <platform/d3d11.h>

#include <list>
#include <vector>

class D3D11AllocatorParams : public nuqAllocatorParams
{
  public:
    ID3D11Device *pDevice = nullptr;
    // One texture array whose slices are the frames, instead of one texture per frame.
    bool bUseSingleTexture = false;
};

// Memory ids are 1, 2, ...; an id with bit 63 set points (bit cleared) at a TaggedMemId that says which copies
// a lock or unlock makes.
class D3D11FrameAllocator : public BaseFrameAllocator
{
  public:
    struct TaggedMemId
    {
        UINT64 mid;
        BYTE access; // 0 read and write; else kCopyOnLock and kCopyOnUnlock pick the copies made
    };
    static constexpr BYTE kCopyOnLock = 0x02;
    static constexpr BYTE kCopyOnUnlock = 0x04;
    static nuqMemId Tag(TaggedMemId *tagged);

    struct TextureResource
    {
        std::vector<nuqMemId> outerMids; // consecutive ids; the response's array
        std::vector<ID3D11Resource *> textures;
        // One staging texture per frame, so that two frames of a resource can be locked at once.
        std::vector<ID3D11Texture2D *> stagingTextures;
        bool bAlloc = false;
    };
    struct UniqueResource
    {
        TextureResource *resource = nullptr;
        ID3D11Resource *texture = nullptr;
        UINT subresource = 0;
        UINT frame = 0; // index of the id within its resource
    };

    D3D11FrameAllocator() = default;
    ~D3D11FrameAllocator() override;

    nuqStatus Init(nuqAllocatorParams *params) override;
    nuqStatus Close() override;
    nuqStatus LockFrame(nuqMemId mid, nuqFrameData *ptr) override;
    nuqStatus UnlockFrame(nuqMemId mid, nuqFrameData *ptr) override;
    nuqStatus GetFrameHDL(nuqMemId mid, nuqHDL *handle) override;
    nuqStatus CheckRequestType(nuqFrameAllocRequest *request) override;
    nuqStatus ReleaseResponse(nuqFrameAllocResponse *response) override;
    nuqStatus AllocImpl(nuqFrameAllocRequest *request, nuqFrameAllocResponse *response) override;
    virtual ID3D11Device *GetDevice();

    // Puts the caller's texture in place of the frame's own until RestoreTexture; no reference changes hands.
    nuqStatus ReplaceTexture(nuqMemId mid, ID3D11Texture2D *texture);
    nuqStatus RestoreTexture();
    UniqueResource FindFrame(nuqMemId mid);
    // Writes rows of memory straight into the frame's texture, as the device context's UpdateSubresource takes
    // them (for two planes: the box's luma rows, then its chroma rows), without a staging copy. Not found for an
    // unknown frame; a box outside the texture (or one the context would refuse) is an error.
    nuqStatus UploadFrame(nuqMemId mid, const D3D11_BOX &box, const BYTE *data, UINT pitch);

  private:
    void ReleaseResource(TextureResource &resource);

    D3D11AllocatorParams m_initParams;
    ID3D11DeviceContext *m_pDeviceContext = nullptr;
    std::list<TextureResource> m_resourcesByRequest;
    std::vector<TextureResource *> m_memIdMap; // id N is entry N - 1
    ID3D11Resource *m_pReplacedTexture = nullptr;
    size_t m_replacedIndex = 0;
    bool m_bReplaced = false;
};

namespace Nuq
{
// A device the runtime can encode on (video interface, feature level 11.1 or 9.3), multithread-protected; one
// reference for the caller. A null adapter means the default hardware adapter.
HRESULT CreateVideoDevice(IDXGIAdapter *adapter, ID3D11Device **device);

// For callers whose memory ids are their own textures: only GetHDL works, answering {texture, 0}.
extern const nuqFrameAllocator PassThroughAllocator;
} // namespace Nuq
