/*
 * Keeps textures by file name and chooses which cache a caller sees: the current context's own, or
 * the global one when no context is current. Removal needs care because releasing a texture can
 * call back into the cache, so references are moved out of the map before they are dropped.
 */
#include "render/Renderer_Texture.h"

#include <utility>

#include "render/Renderer_AdapterInformation.h"

namespace Renderer {

namespace {
// The cache of loads made while no context is current.
TextureCache* g_textureCache = nullptr;
} // namespace

TextureCache::~TextureCache()
{
    // A dying texture takes its own entry out: the entries leave the map before they are released.
    std::map<Core::String, Core::SmartPtr<ITexture>> entries;
    entries.swap(m_entries);
    entries.clear();
}

ITexture* TextureCache::Find(const Core::String& fileName) const
{
    auto entry = m_entries.find(fileName);
    return entry != m_entries.end() ? entry->second.Get() : nullptr;
}

void TextureCache::Insert(const Core::String& fileName, ITexture* texture)
{
    // An existing entry under this name is replaced, and its reference dropped.
    m_entries[fileName] = texture;
}

void TextureCache::Erase(const Core::String& fileName)
{
    auto entry = m_entries.find(fileName);
    if (entry == m_entries.end())
        return;
    // Holds the reference until after the map erase, so the texture cannot die while its entry is
    // being removed.
    Core::SmartPtr<ITexture> released = std::move(entry->second);
    m_entries.erase(entry);
}

std::vector<Core::String> TextureCache::GetFileNames() const
{
    std::vector<Core::String> names;
    names.reserve(m_entries.size());
    for (const auto& entry : m_entries)
        names.push_back(entry.first);
    return names;
}

std::size_t TextureCache::ReleaseUnused()
{
    std::vector<Core::SmartPtr<ITexture>> unused;
    for (auto entry = m_entries.begin(); entry != m_entries.end();) {
        // A count of 1 is the cache's own reference. The textures die when unused leaves scope,
        // after the walk has finished and the result is computed.
        if (entry->second && entry->second->GetRefCount() == 1) {
            unused.push_back(std::move(entry->second));
            entry = m_entries.erase(entry);
        } else {
            ++entry;
        }
    }
    return unused.size();
}

TextureCache* GetTextureCache()
{
    if (ContextLife* context = GetCurrentContextLife())
        return context->GetTextureCache();
    return g_textureCache;
}

void CreateTextureCache()
{
    if (!g_textureCache && !GetCurrentContextLife())
        g_textureCache = new TextureCache;
}

void DeleteTextureCache()
{
    // Textures released here find no cache to leave.
    TextureCache* cache = g_textureCache;
    g_textureCache = nullptr;
    delete cache;
}

} // namespace Renderer
