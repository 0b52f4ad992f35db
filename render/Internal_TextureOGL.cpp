#include "render/Internal_TextureOGL.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include <algorithm>
#include <cstring>
#include <exception>
#include <utility>
#include <vector>

#include "core/math/Math_Utilities.h"
#include "render/Internal_BackgroundWork.h"
#include "render/Renderer_IRenderer.h"

#include <stb/stb_image_resize.h>

namespace Renderer {

namespace {

bool g_powerOfTwoOnly = false;

bool SupportsNonPowerOfTwo()
{
    return !g_powerOfTwoOnly && IsExtensionSupported("GL_ARB_texture_non_power_of_two");
}

// Keeps GL_UNPACK_ALIGNMENT at 1 for one upload.
class UnpackAlignment {
public:
    UnpackAlignment()
    {
        glGetIntegerv(GL_UNPACK_ALIGNMENT, &m_saved);
        glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    }
    ~UnpackAlignment() { glPixelStorei(GL_UNPACK_ALIGNMENT, m_saved); }
    UnpackAlignment(const UnpackAlignment&) = delete;
    UnpackAlignment& operator=(const UnpackAlignment&) = delete;

private:
    GLint m_saved = 4;
};

int LimitedPowerOfTwo(int size, int maxSize, bool nonPowerOfTwo)
{
    if (!nonPowerOfTwo)
        size = static_cast<int>(Math::NearestPowerOfTwo(static_cast<uint32_t>(size)));
    return std::min(size, maxSize);
}

// Below twice this many rows a level is resized or converted in one piece.
constexpr int BandRows = 64;
// Rows either side of a band that are resized with it and thrown away, so that the rows kept
// see the neighbours they see in one whole resize (the filter reaches two rows of the result).
constexpr int BandMargin = 8;

// Alpha-weighted, so that invisible pixels do not bleed their colour into the edge.
void Resize(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* out, int width, int height)
{
    stbir_resize_uint8_generic(source, sourceWidth, sourceHeight, sourceWidth * 4, out, width, height, width * 4, 4, 3, 0,
                               STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
}

// A level resized from the one above, in bands side by side where that gives the same bytes:
// when the height halves, row y of the result comes from rows around 2y + 1 of the source with
// weights that do not depend on y, so a band with its margin resized on its own is bit for bit
// the same as those rows of one whole resize. Other ratios are resized whole.
void ResizeLevel(const uint8_t* source, int sourceWidth, int sourceHeight, uint8_t* out, int width, int height)
{
    if (sourceHeight != 2 * height) {
        Resize(source, sourceWidth, sourceHeight, out, width, height);
        return;
    }
    const std::size_t sourceRow = static_cast<std::size_t>(sourceWidth) * 4;
    const std::size_t row = static_cast<std::size_t>(width) * 4;
    BackgroundWork::ForEachBand(height, BandRows, [&](int first, int end) {
        const int from = std::max(first - BandMargin, 0);
        const int to = std::min(end + BandMargin, height);
        if (from == 0 && to == height) {
            Resize(source, sourceWidth, sourceHeight, out, width, height);
            return;
        }
        std::unique_ptr<uint8_t[]> band(new uint8_t[static_cast<std::size_t>(to - from) * row]);
        Resize(source + 2 * static_cast<std::size_t>(from) * sourceRow, sourceWidth, 2 * (to - from), band.get(), width,
               to - from);
        std::memcpy(out + static_cast<std::size_t>(first) * row, band.get() + static_cast<std::size_t>(first - from) * row,
                    static_cast<std::size_t>(end - first) * row);
    });
}

} // namespace

int MipLevelCount(int width, int height)
{
    int levels = 1;
    while (width > 1 || height > 1) {
        width = std::max(width / 2, 1);
        height = std::max(height / 2, 1);
        ++levels;
    }
    return levels;
}

// ---------------------------------------------------------------------------------------------

// The pixels of every mip level of a decoded image, ready for glTexImage2D. Made without the GL
// context, so a level build's images are resized and converted side by side on worker threads.
struct TextureOGL::PendingPixels : BackgroundJob {
    PendingPixels(DecodedImage decoded, int w, int h, int levels)
        : image(std::move(decoded)), width(w), height(h), chain(static_cast<std::size_t>(levels))
    {
    }

    void Run() override
    {
        try {
            MakeChain();
        } catch (...) {
            error = std::current_exception();
        }
        image.pixels.reset();
    }

    // Each level is made from the one above it, not from the full image: resizing a large image
    // a dozen times over made building a level take seconds.
    void MakeChain()
    {
        std::unique_ptr<uint8_t[]> scaled;
        std::unique_ptr<uint8_t[]> previous;
        const uint8_t* source = image.pixels.get();
        int sourceWidth = image.width;
        int sourceHeight = image.height;
        for (std::size_t level = 0; level < chain.size(); ++level) {
            const int lw = MipLevelSize(width, static_cast<int>(level));
            const int lh = MipLevelSize(height, static_cast<int>(level));
            const std::size_t bytes = static_cast<std::size_t>(lw) * lh * 4;
            const uint8_t* pixels = source;
            if (lw != sourceWidth || lh != sourceHeight) {
                scaled.reset(new uint8_t[bytes]);
                ResizeLevel(source, sourceWidth, sourceHeight, scaled.get(), lw, lh);
                previous = std::move(scaled);
                pixels = previous.get();
                source = pixels;
                sourceWidth = lw;
                sourceHeight = lh;
            }
            uint8_t* converted = new uint8_t[bytes];
            chain[level].reset(converted);
            BackgroundWork::ForEachBand(lh, BandRows, [&](int first, int end) {
                ConvertImageRows(pixels, lw, lh, first, end, converted);
            });
        }
    }

    DecodedImage image; // freed once the chain is made
    int width;          // of level 0
    int height;
    std::vector<std::unique_ptr<uint8_t[]>> chain;
    std::exception_ptr error; // what stopped the chain (memory), thrown again on the GL thread
};

Core::SmartPtr<ITexture> TextureOGL::Load(const Core::String& fileName, bool mipmaps)
{
    // Each context has its renderer's cache; loads without a context (tools, tests) get one on demand.
    CreateTextureCache();
    TextureCache* cache = GetTextureCache();
    ITexture* cached = cache ? cache->Find(fileName) : nullptr;
    if (auto* texture = dynamic_cast<TextureOGL*>(cached)) {
        // A texture whose name is not of the current context (deleted, or made before the
        // context existed) is of no use here. One that only the cache holds comes back as a new
        // load would make it, with the mipmaps asked for now: only then is the file read again.
        const bool usableHere = texture->m_context.Get() == GetCurrentContextLife();
        if (texture->GetRefCount() == 1 && (!usableHere || texture->m_mipmapsRequested != mipmaps)) {
            texture->m_mipmapsRequested = mipmaps;
            texture->Reload();
        } else if (!usableHere) {
            // Its users keep it as it is; new ones get a texture of this context.
            cached = nullptr;
        }
    }
    if (cached)
        return Core::SmartPtr<ITexture>(cached);
    Core::SmartPtr<ITexture> texture(CORE_NEW TextureOGL(fileName, mipmaps));
    if (cache)
        cache->Insert(fileName, texture.Get());
    return texture;
}

void TextureOGL::SetPowerOfTwoOnly(bool on) { g_powerOfTwoOnly = on; }

TextureOGL::TextureOGL(const Core::String& fileName, bool mipmaps) : m_fileName(fileName), m_mipmapsRequested(mipmaps)
{
    LoadFromFile();
}

TextureOGL::~TextureOGL()
{
    TextureCache* cache = GetTextureCache();
    if (cache && cache->Find(m_fileName) == this)
        cache->Erase(m_fileName);
    DeleteHandle();
}

void TextureOGL::Reload()
{
    // The old name goes first, so that reloading does not leak it.
    DeleteHandle();
    LoadFromFile();
}

uint32_t TextureOGL::GetHandle() const
{
    auto* self = const_cast<TextureOGL*>(this);
    if (!m_context || !m_context->IsCurrent()) {
        // Pixels for a context that is gone have nowhere to go.
        if (m_context && !m_context->IsAlive())
            self->DropPendingPixels();
        return 0;
    }
    // The upload is a deferred part of the load: to the user the texture never lacks its pixels.
    if (m_pending)
        self->UploadPending();
    return m_handle;
}

void TextureOGL::UploadPending()
{
    std::unique_ptr<PendingPixels> pending = std::move(m_pending);
    BackgroundWork::Finish(*pending);
    if (pending->error)
        std::rethrow_exception(pending->error);
    if (!m_context || !m_context->IsCurrent())
        return;
    UnpackAlignment alignment;
    // The renderer is binding this texture right now and knows what GL has bound: leave it so.
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    glBindTexture(GL_TEXTURE_2D, m_handle);
    for (std::size_t level = 0; level < pending->chain.size(); ++level) {
        const int lw = MipLevelSize(pending->width, static_cast<int>(level));
        const int lh = MipLevelSize(pending->height, static_cast<int>(level));
        glTexImage2D(GL_TEXTURE_2D, static_cast<GLint>(level), GL_RGBA, lw, lh, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     pending->chain[level].get());
    }
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(bound));
}

void TextureOGL::DropPendingPixels()
{
    if (m_pending) {
        BackgroundWork::Withdraw(*m_pending);
        m_pending.reset();
    }
}

void TextureOGL::TakeName(uint32_t name)
{
    m_handle = name;
    m_handleDeleted = false;
    // Without a context there is no name, and nothing for one to belong to.
    m_context = name ? GetCurrentContextLife() : nullptr;
}

void TextureOGL::DeleteHandle()
{
    // Pixels still being prepared are not wanted any more.
    DropPendingPixels();
    // The name stays readable, but is deleted only once and only in its own context: GL may
    // hand the number to another texture, here or in another context.
    if (m_handle && !m_handleDeleted) {
        // Deleting unbinds the name wherever it was bound, and GL may hand it out again.
        if (m_context && m_context->DeleteTexture(m_handle))
            InvalidateStateCache();
        SetSampledSize(0, 0);
    }
    m_context = nullptr;
    m_handleDeleted = true;
}

void TextureOGL::LoadFromFile()
{
    const int maxSize = QueryMaxTextureSize();
    const bool nonPowerOfTwo = SupportsNonPowerOfTwo();
    m_hasMipmaps = m_mipmapsRequested;
    if (LoadDecoded(maxSize, nonPowerOfTwo))
        return;
    Surface surface(m_fileName, maxSize);
    UploadSurface(surface, maxSize, nonPowerOfTwo);
}

bool TextureOGL::LoadDecoded(int maxSize, bool nonPowerOfTwo)
{
    m_width = m_height = m_format = 0;
    SetSampledSize(0, 0);
    DecodedImage image;
    if (!DecodeImageFile(m_fileName, image))
        return false;
    m_width = image.width;
    m_height = image.height;

    const int w = LimitedPowerOfTwo(m_width, maxSize, nonPowerOfTwo);
    const int h = LimitedPowerOfTwo(m_height, maxSize, nonPowerOfTwo);
    const int levels = m_mipmapsRequested ? MipLevelCount(w, h) : 1;

    GLuint name = 0;
    glGenTextures(1, &name);
    TakeName(name);
    SetSampledSize(w, h);
    // Without a context there is no name, and nowhere for the pixels to go.
    if (!name)
        return true;
    m_pending = std::make_unique<PendingPixels>(std::move(image), w, h, levels);
    BackgroundWork::Submit(*m_pending);
    return true;
}

void TextureOGL::UploadSurface(const Surface& surface, int maxSize, bool nonPowerOfTwo)
{
    m_format = surface.GetFormat();
    m_width = surface.GetWidth();
    m_height = surface.GetHeight();
    // GLU may rescale the image for its mip levels: the sampled size stays unknown then.
    SetSampledSize(0, 0);

    UnpackAlignment alignment;
    GLuint name = 0;
    glGenTextures(1, &name);
    TakeName(name);
    glBindTexture(GL_TEXTURE_2D, name);
    // Bound behind the renderer's back, and left so on every way out.
    InvalidateStateCache();
    // GLU asks the GL for its version and fails hard without a context; GL itself ignores calls then.
    const bool haveContext = glGetString(GL_VERSION) != nullptr;
    if (m_mipmapsRequested) {
        m_hasMipmaps = true;
        if (haveContext)
            gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA, m_width, m_height, GL_RGBA, GL_UNSIGNED_BYTE, surface.GetPixels());
        return;
    }
    m_hasMipmaps = false;
    const bool tooLarge = m_width > maxSize || m_height > maxSize;
    const bool needsPowerOfTwo = !nonPowerOfTwo && !(Math::IsPowerOfTwo(static_cast<uint32_t>(m_width)) &&
                                                     Math::IsPowerOfTwo(static_cast<uint32_t>(m_height)));
    if (!tooLarge && !needsPowerOfTwo) {
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m_width, m_height, 0, GL_RGBA, GL_UNSIGNED_BYTE, surface.GetPixels());
        SetSampledSize(m_width, m_height);
        return;
    }
    const int w = std::min(static_cast<int>(Math::NearestPowerOfTwo(static_cast<uint32_t>(m_width))), maxSize);
    const int h = std::min(static_cast<int>(Math::NearestPowerOfTwo(static_cast<uint32_t>(m_height))), maxSize);
    std::vector<uint8_t> scaled(static_cast<std::size_t>(w) * h * 4);
    if (haveContext)
        gluScaleImage(GL_RGBA, m_width, m_height, GL_UNSIGNED_BYTE, surface.GetPixels(), w, h, GL_UNSIGNED_BYTE,
                  scaled.data());
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, w, h, 0, GL_RGBA, GL_UNSIGNED_BYTE, scaled.data());
    SetSampledSize(w, h);
}

} // namespace Renderer
