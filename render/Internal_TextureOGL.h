#pragma once
// OpenGL textures, one per image file name, shared by every user of the image.
#include <cstdint>
#include <memory>

#include "render/Renderer_AdapterInformation.h"
#include "render/Renderer_Surface.h"
#include "render/Renderer_Texture.h"

namespace Renderer {

class TextureOGL : public ITexture {
public:
    // The current context's cached texture for fileName (its mipmaps flag then stays what it
    // was while anything besides the cache holds it), or a new one entered in the cache, which
    // keeps it for the renderer's life (see TextureCache). Never null: an unreadable image gives
    // the substitute pattern.
    static Core::SmartPtr<ITexture> Load(const Core::String& fileName, bool mipmaps);

    ~TextureOGL() override;

    int32_t GetWidth() const override { return m_width; }
    int32_t GetHeight() const override { return m_height; }
    int32_t GetFormat() const override { return m_format; }
    int32_t GetType() const override { return 1; }
    // The GL name, in the context it was made in while that context is current; 0 anywhere
    // else, once deleted, and once its context is gone (the number may name another object
    // there). Uploads the pixels first if they are still being prepared.
    uint32_t GetHandle() const override;
    // Loads the file again into a new name of the current context.
    void Reload() override;
    // Deletes the name in its own context (see ContextLife::DeleteTexture); a name whose context
    // is gone is not deleted anywhere.
    void DeleteHandle() override;
    bool HasMipmaps() const override { return m_hasMipmaps; }
    const Core::String& GetFileName() const override { return m_fileName; }

    // Makes the loader behave as on a driver without non-power-of-two textures. Current
    // drivers all have them, so only tests reach the rescaling paths this way.
    static void SetPowerOfTwoOnly(bool on);

private:
    TextureOGL(const Core::String& fileName, bool mipmaps);
    void LoadFromFile();
    // Decodes the image and makes its GL name; the mip chain is made on a worker thread and
    // uploaded when the name is first asked for. False, with no GL name made, when the name or
    // the file does not decode.
    bool LoadDecoded(int maxSize, bool nonPowerOfTwo);
    void UploadSurface(const Surface& surface, int maxSize, bool nonPowerOfTwo);
    // Waits for (or makes) the prepared mip chain and uploads it, leaving GL's binding and
    // unpack alignment as they were. Only with the name's context current.
    void UploadPending();
    // Gives up the pixels still being prepared.
    void DropPendingPixels();
    // Records the name just generated, and the context it belongs to.
    void TakeName(uint32_t name);

    struct PendingPixels;
    // The mip chain being prepared; null once uploaded (or for textures loaded another way).
    std::unique_ptr<PendingPixels> m_pending;

    int32_t m_width = 0;
    int32_t m_height = 0;
    uint32_t m_handle = 0;
    // The context m_handle was made in; null without a name (or once it is deleted).
    Core::SmartPtr<ContextLife> m_context;
    int32_t m_format = 0;
    Core::String m_fileName;
    bool m_mipmapsRequested = false;
    bool m_hasMipmaps = false;
    bool m_handleDeleted = false;
};

// Side lengths of mip level `level` of a w x h image: each halved per level, at least 1.
inline int MipLevelSize(int size, int level) { return (size >> level) > 0 ? (size >> level) : 1; }
// Levels of a full chain down to 1 x 1.
int MipLevelCount(int width, int height);

} // namespace Renderer
