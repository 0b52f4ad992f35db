#pragma once
// What drawing code sees of a texture. Textures come only from Renderer::TextureOGL::Load
// (render/Internal_TextureOGL.h), which shares one texture per image file name.
#include <cstdint>

#include "core/Core_Object.h"
#include "core/Core_String.h"

namespace Renderer {

class ITexture : public Core::Object {
public:
    // Size of the source image, before any rescaling for the driver.
    virtual int32_t GetWidth() const = 0;
    virtual int32_t GetHeight() const = 0;
    // 0: 8-bit RGBA, the only format.
    virtual int32_t GetFormat() const = 0;
    // 1: two-dimensional; the renderer binds anything else as one-dimensional.
    virtual int32_t GetType() const = 0;
    // The OpenGL texture name.
    virtual uint32_t GetHandle() const = 0;
    // Loads the file again into a newly generated GL name.
    virtual void Reload() = 0;
    // Deletes the current GL name; the name stays stored.
    virtual void DeleteHandle() = 0;
    // The GL texture has a full mipmap chain (the texturing states pick the filter from it).
    virtual bool HasMipmaps() const = 0;
    // Exactly as passed to Load.
    virtual const Core::String& GetFileName() const = 0;
};

} // namespace Renderer
