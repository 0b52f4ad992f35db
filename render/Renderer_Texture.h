#pragma once
// The texture interface the drawing code sees, and the process-wide texture cache (one
// texture per file name). The OpenGL textures themselves live in Internal_TextureOGL.
#include <cstdint>
#include <map>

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
};

// File name (exact, case-sensitive) to texture. Holds no reference: a texture takes its own
// entry out when it is destroyed, so the cache must outlive every texture.
class TextureCache {
public:
    ITexture* Find(const Core::String& fileName) const;
    void Insert(const Core::String& fileName, ITexture* texture);
    void Erase(const Core::String& fileName);
    std::size_t GetCount() const { return m_entries.size(); }

private:
    std::map<Core::String, ITexture*> m_entries;
};

// Created at the end of the renderer's construction, deleted at the start of its destruction.
void CreateTextureCache();
void DeleteTextureCache();
// Null while no renderer exists.
TextureCache* GetTextureCache();

} // namespace Renderer
