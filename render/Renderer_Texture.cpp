#include "render/Renderer_Texture.h"

namespace Renderer {

namespace {
TextureCache* g_textureCache = nullptr;
}

ITexture* TextureCache::Find(const Core::String& fileName) const
{
    auto entry = m_entries.find(fileName);
    return entry != m_entries.end() ? entry->second : nullptr;
}

void TextureCache::Insert(const Core::String& fileName, ITexture* texture) { m_entries[fileName] = texture; }

void TextureCache::Erase(const Core::String& fileName) { m_entries.erase(fileName); }

void CreateTextureCache()
{
    if (!g_textureCache)
        g_textureCache = new TextureCache;
}

void DeleteTextureCache()
{
    delete g_textureCache;
    g_textureCache = nullptr;
}

TextureCache* GetTextureCache() { return g_textureCache; }

} // namespace Renderer
