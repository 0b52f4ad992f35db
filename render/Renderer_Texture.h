#pragma once
// The texture interface the drawing code sees, and the process-wide texture cache (one
// texture per file name). The OpenGL textures themselves live in Internal_TextureOGL.
#include <cstdint>
#include <map>
#include <vector>

#include "core/Core_Object.h"
#include "core/Core_String.h"

namespace Renderer {

class ITexture : public Core::Object {
public:
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    virtual int32_t GetFormat() const = 0;
    // 1: two-dimensional; anything else binds as one-dimensional.
    virtual int32_t GetType() const = 0;
    virtual uint32_t GetHandle() const = 0;
    virtual void Reload() = 0;
    virtual void DeleteHandle() = 0;
    virtual bool HasMipmaps() const = 0;
    virtual const Core::String& GetFileName() const = 0;

    // The texture object's own GL parameters: filtering and wrapping belong to the texture, not
    // to the unit it is bound to. The renderer keeps here the values it set on the GL object
    // (0: not known) and the values the texturing states last asked for while the texture was
    // bound; it sets them on the GL object before a draw samples it, and only those that differ.
    struct Parameters {
        int32_t target = 0; // GL_TEXTURE_1D or GL_TEXTURE_2D
        int32_t magnification = 0;
        int32_t minification = 0;
        int32_t wrapS = 0;
        int32_t wrapT = 0; // 0 for a one-dimensional target, which has none
        bool operator==(const Parameters&) const = default;
    };
    Parameters& AppliedParameters() { return m_appliedParameters; }
    Parameters& WantedParameters() { return m_wantedParameters; }
    // The applied values hold only for the GL name they were set on, and only until the renderer
    // that set them next forgets its state cache (a new generation): a reloaded texture has a new
    // object, and code outside the renderer may have changed or recreated the old one.
    bool AppliedParametersHold(uint32_t name, uint64_t generation) const
    {
        return m_appliedName == name && m_appliedGeneration == generation;
    }
    void SetAppliedParametersFor(uint32_t name, uint64_t generation)
    {
        m_appliedName = name;
        m_appliedGeneration = generation;
    }
    // Level 0 as GL samples it (an upload may have rescaled the image); 0 when not known.
    int32_t GetSampledWidth() const { return m_sampledWidth; }
    int32_t GetSampledHeight() const { return m_sampledHeight; }
    void SetSampledSize(int32_t width, int32_t height)
    {
        m_sampledWidth = width;
        m_sampledHeight = height;
    }

private:
    Parameters m_appliedParameters;
    Parameters m_wantedParameters;
    uint32_t m_appliedName = 0;
    uint64_t m_appliedGeneration = 0;
    int32_t m_sampledWidth = 0;
    int32_t m_sampledHeight = 0;
};

// File name (exact, case-sensitive) to texture. Each rendering context has its own cache (its
// renderer's), since contexts share no GL objects; the cache holds one reference to each of its
// textures, so an image file is decoded, resized and uploaded once for the cache's whole life,
// however often the levels that show it are torn down and built again (a new round, a saved game
// loaded, a return to the menu). The cache is emptied when its renderer goes, before its context
// does; no texture of another or a dead context is ever handed out. ReleaseUnused lets go
// earlier of the textures that nothing else holds.
class TextureCache {
public:
    TextureCache() = default;
    ~TextureCache();
    TextureCache(const TextureCache&) = delete;
    TextureCache& operator=(const TextureCache&) = delete;

    ITexture* Find(const Core::String& fileName) const;
    // Enters the texture under fileName, holding a reference to it.
    void Insert(const Core::String& fileName, ITexture* texture);
    void Erase(const Core::String& fileName);
    std::size_t GetCount() const { return m_entries.size(); }
    std::vector<Core::String> GetFileNames() const;
    // Releases every texture that only the cache holds; returns how many went.
    std::size_t ReleaseUnused();

private:
    std::map<Core::String, Core::SmartPtr<ITexture>> m_entries;
};

// The cache of the rendering context current on the calling thread. While none is, loads (tools,
// tests) go to a cache of their own, made on demand by CreateTextureCache; its textures have no
// GL names, and a renderer's construction drops it. Null while neither exists.
TextureCache* GetTextureCache();
// Makes the cache for loads without a context when no context is current and it does not exist.
void CreateTextureCache();
// Drops the cache for loads without a context (a renderer's construction calls it).
void DeleteTextureCache();

// Tells the renderer that code outside it changed GL state (a texture upload binds its new
// texture, a deleted name unbinds itself, a texture object's parameters were set or the object
// made anew): the renderer forgets what it knew of GL's state, the textures' applied parameters
// included, and issues every call again. The one place the renderer's state cache is
// invalidated from outside.
void InvalidateStateCache();

} // namespace Renderer
