#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include "render/Internal_TextureOGL.h"
#include "render/RenderFixture.h"
#include "render/TestImages.h"

#include <stb/stb_image_resize.h>

using Renderer::ITexture;
using Renderer::TextureOGL;
using namespace TestImages;

namespace {

std::pair<int, int> LevelSize(const Core::SmartPtr<ITexture>& texture, int level)
{
    glBindTexture(GL_TEXTURE_2D, texture->GetHandle());
    GLint w = 0, h = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    return {w, h};
}

std::vector<uint8_t> LevelPixels(const Core::SmartPtr<ITexture>& texture, int level)
{
    auto [w, h] = LevelSize(texture, level);
    std::vector<uint8_t> pixels(static_cast<std::size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
    return pixels;
}

// Noise with fully transparent patches, so that the resize and the transparent-pixel fill both
// have something to get wrong.
Pixels Noise(int width, int height, unsigned seed)
{
    std::mt19937 random(seed);
    Pixels p(static_cast<std::size_t>(width) * height * 4);
    for (std::size_t i = 0; i < p.size(); i += 4) {
        const uint32_t r = random();
        p[i] = static_cast<uint8_t>(r);
        p[i + 1] = static_cast<uint8_t>(r >> 8);
        p[i + 2] = static_cast<uint8_t>(r >> 16);
        p[i + 3] = (r >> 24) < 64 ? 0 : static_cast<uint8_t>(r >> 24);
    }
    return p;
}

// The levels the texture must hold, made the straightforward way: each level resized from the
// one above with the alpha-weighted default filter, then converted bottom row first.
std::vector<std::vector<uint8_t>> ExpectedChain(const Pixels& image, int width, int height, int w, int h, int levels)
{
    std::vector<std::vector<uint8_t>> chain;
    std::vector<uint8_t> source = image;
    int sw = width, sh = height;
    for (int level = 0; level < levels; ++level) {
        const int lw = Renderer::MipLevelSize(w, level);
        const int lh = Renderer::MipLevelSize(h, level);
        if (lw != sw || lh != sh) {
            std::vector<uint8_t> scaled(static_cast<std::size_t>(lw) * lh * 4);
            stbir_resize_uint8_generic(source.data(), sw, sh, sw * 4, scaled.data(), lw, lh, lw * 4, 4, 3, 0,
                                       STBIR_EDGE_CLAMP, STBIR_FILTER_DEFAULT, STBIR_COLORSPACE_LINEAR, nullptr);
            source.swap(scaled);
            sw = lw;
            sh = lh;
        }
        Core::SmartPtr<Renderer::Surface> converted = Renderer::SurfaceFromImage(source.data(), sw, sh);
        chain.push_back(converted->GetPixelVector());
    }
    return chain;
}

// Textures on a real renderer, whose construction makes the texture cache.
class Texture : public RenderTest::RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        ASSERT_TRUE(m_renderer);
        ASSERT_TRUE(Renderer::GetTextureCache());
    }
    void TearDown() override
    {
        TextureOGL::SetPowerOfTwoOnly(false);
        RendererTest::TearDown();
    }

    Core::String Name(const std::string& file) const { return Core::String(m_dir / file); }

    TempFolder m_dir;
};

} // namespace

TEST_F(Texture, OneTexturePerFileName)
{
    WritePng(m_dir / "a.png", 2, 2, Solid(2, 2, {1, 2, 3, 255}));
    WritePng(m_dir / "A.PNG", 2, 2, Solid(2, 2, {1, 2, 3, 255}));
    const Core::String name = Name("a.png");
    {
        Core::SmartPtr<ITexture> first = TextureOGL::Load(name, true);
        Core::SmartPtr<ITexture> second = TextureOGL::Load(name, false);
        EXPECT_EQ(first.Get(), second.Get());
        EXPECT_TRUE(second->HasMipmaps()); // the first request's flag stays
        EXPECT_EQ(first->GetFileName(), name);
        EXPECT_EQ(Renderer::GetTextureCache()->Find(name), first.Get());

        Core::SmartPtr<ITexture> upper = TextureOGL::Load(Name("A.PNG"), true);
        EXPECT_NE(upper.Get(), first.Get());
        EXPECT_EQ(Renderer::GetTextureCache()->GetCount(), 2u);
    }
    // The last user gone, the cache still holds the texture: the next load reads no file.
    EXPECT_EQ(Renderer::GetTextureCache()->GetCount(), 2u);
    EXPECT_NE(Renderer::GetTextureCache()->Find(name), nullptr);
}

// Levels come and go; their images are read once for the cache's life. A texture that only the
// cache holds comes back as a new load would make it, without reading the file again unless the
// load asks for what the kept one does not have.
TEST_F(Texture, ReleasedTexturesStayCachedUntilTheRendererGoes)
{
    WritePng(m_dir / "keep.png", 4, 4, Solid(4, 4, {10, 20, 30, 255}));
    const Core::String name = Name("keep.png");
    uint32_t handle = 0;
    {
        Core::SmartPtr<ITexture> first = TextureOGL::Load(name, true);
        handle = first->GetHandle();
    }
    // A changed file is not read again: the kept texture is the same one, with the same pixels.
    WritePng(m_dir / "keep.png", 4, 4, Solid(4, 4, {200, 0, 0, 255}));
    {
        Core::SmartPtr<ITexture> again = TextureOGL::Load(name, true);
        EXPECT_EQ(again->GetHandle(), handle);
        EXPECT_TRUE(glIsTexture(handle));
        EXPECT_EQ(LevelPixels(again, 0)[0], 10);
    }

    // Asked for without mipmaps while nothing else holds it: rebuilt that way, as a first load.
    {
        Core::SmartPtr<ITexture> plain = TextureOGL::Load(name, false);
        EXPECT_FALSE(plain->HasMipmaps());
        EXPECT_EQ(LevelPixels(plain, 0)[0], 200);
        // Held by a user, the texture keeps its flag for a second one.
        EXPECT_FALSE(TextureOGL::Load(name, true)->HasMipmaps());
    }

    // A name deleted by its last user is made anew on the next load, never handed out dead.
    {
        Core::SmartPtr<ITexture> doomed = TextureOGL::Load(name, false);
        doomed->DeleteHandle();
    }
    {
        Core::SmartPtr<ITexture> revived = TextureOGL::Load(name, false);
        EXPECT_TRUE(glIsTexture(revived->GetHandle()));
        EXPECT_EQ(LevelSize(revived, 0), std::make_pair(4, 4));
    }

    // ReleaseUnused lets go of what only the cache holds, and only that.
    Core::SmartPtr<ITexture> held = TextureOGL::Load(Name("missing.png"), false);
    EXPECT_EQ(Renderer::GetTextureCache()->GetCount(), 2u);
    EXPECT_EQ(Renderer::GetTextureCache()->ReleaseUnused(), 1u);
    EXPECT_EQ(Renderer::GetTextureCache()->Find(name), nullptr);
    EXPECT_EQ(Renderer::GetTextureCache()->Find(Name("missing.png")), held.Get());
}

// The cache goes with the renderer, while its context is current. A texture loaded while no
// renderer exists has no usable name, so the next renderer does not take it over unless a user
// still holds it.
TEST_F(Texture, NoTextureOutlivesItsContextInTheCache)
{
    WritePng(m_dir / "ctx.png", 4, 4, Solid(4, 4, {1, 2, 3, 255}));
    const Core::String name = Name("ctx.png");
    TextureOGL::Load(name, false);
    m_renderer = nullptr;
    EXPECT_EQ(Renderer::GetTextureCache(), nullptr);

    TextureOGL::Load(name, false);
    ASSERT_NE(Renderer::GetTextureCache(), nullptr);
    CreateRenderer(MakeDescription());
    EXPECT_EQ(Renderer::GetTextureCache()->GetCount(), 0u);
    Core::SmartPtr<ITexture> fresh = TextureOGL::Load(name, false);
    EXPECT_TRUE(glIsTexture(fresh->GetHandle()));
    EXPECT_EQ(LevelPixels(fresh, 0)[0], 1);
}

TEST_F(Texture, DecodedPixelsReachTheTextureBottomRowFirst)
{
    const Pixels pixels = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
    WritePng(m_dir / "q.png", 2, 2, pixels);
    Core::SmartPtr<ITexture> t = TextureOGL::Load(Name("q.png"), false);
    EXPECT_EQ(t->GetType(), 1);
    EXPECT_EQ(t->GetFormat(), 0);
    EXPECT_FALSE(t->HasMipmaps());
    const std::vector<uint8_t> expected = {0, 0, 255, 255, 255, 255, 255, 255, 255, 0, 0, 255, 0, 255, 0, 255};
    EXPECT_EQ(LevelPixels(t, 0), expected);
}

TEST_F(Texture, PowerOfTwoRescalingWhenTheDriverNeedsIt)
{
    struct Case {
        int width, height, glWidth, glHeight;
    } cases[] = {{100, 60, 128, 64}, {96, 96, 128, 128}, {64, 32, 64, 32}, {3, 5, 4, 4}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        const std::string file = std::to_string(c.width) + "x" + std::to_string(c.height);
        WritePng(m_dir / (file + ".png"), c.width, c.height, Solid(c.width, c.height, {10, 200, 30, 255}));
        // The same pixels as a raw surface: the other upload path.
        std::vector<uint8_t> raw = Solid(c.width, c.height, {10, 200, 30, 255});
        WriteBytes(m_dir / (file + ".tga"), RawSurface(c.width, c.height, raw));

        for (const char* ext : {".png", ".tga"}) {
            SCOPED_TRACE(ext);
            TextureOGL::SetPowerOfTwoOnly(true);
            Core::SmartPtr<ITexture> t = TextureOGL::Load(Name(file + ext), false);
            EXPECT_EQ(t->GetWidth(), c.width);
            EXPECT_EQ(t->GetHeight(), c.height);
            EXPECT_EQ(LevelSize(t, 0), std::make_pair(c.glWidth, c.glHeight));
            const std::vector<uint8_t> level = LevelPixels(t, 0);
            EXPECT_EQ(level[0], 10);
            EXPECT_EQ(level[1], 200);
            EXPECT_EQ(level[3], 255);
            t->DeleteHandle();

            // With non-power-of-two support the image keeps its size.
            TextureOGL::SetPowerOfTwoOnly(false);
            t->Reload();
            EXPECT_EQ(LevelSize(t, 0), std::make_pair(c.width, c.height));
            t->DeleteHandle();
        }
    }
}

TEST_F(Texture, DecodedMipmapsRunDownToOneByOne)
{
    WritePng(m_dir / "m.png", 256, 64, Solid(256, 64, {200, 100, 50, 255}));
    Core::SmartPtr<ITexture> t = TextureOGL::Load(Name("m.png"), true);
    EXPECT_TRUE(t->HasMipmaps());
    const std::pair<int, int> expected[] = {{256, 64}, {128, 32}, {64, 16}, {32, 8}, {16, 4},
                                            {8, 2},    {4, 1},    {2, 1},   {1, 1}};
    for (int level = 0; level < 9; ++level)
        EXPECT_EQ(LevelSize(t, level), expected[level]) << "level " << level;
    EXPECT_EQ(Renderer::MipLevelCount(256, 64), 9);
    // Each level is scaled from the one above: a solid image stays that colour all the way down.
    const std::vector<uint8_t> last = LevelPixels(t, 8);
    EXPECT_EQ(last, (std::vector<uint8_t>{200, 100, 50, 255}));

    // Half red, half blue: the smallest level is their even mix.
    std::vector<uint8_t> halves = Solid(64, 64, {255, 0, 0, 255});
    for (int y = 0; y < 64; ++y)
        for (int x = 32; x < 64; ++x) {
            uint8_t* p = &halves[(static_cast<std::size_t>(y) * 64 + x) * 4];
            p[0] = 0;
            p[2] = 255;
        }
    WritePng(m_dir / "halves.png", 64, 64, halves);
    Core::SmartPtr<ITexture> mixed = TextureOGL::Load(Name("halves.png"), true);
    const std::vector<uint8_t> mix = LevelPixels(mixed, 6);
    ASSERT_EQ(mix.size(), 4u);
    EXPECT_NEAR(mix[0], 128, 8);
    EXPECT_NEAR(mix[1], 0, 8);
    EXPECT_NEAR(mix[2], 128, 8);
    EXPECT_EQ(mix[3], 255);
}

TEST_F(Texture, RawSurfacesGetMipmapsToo)
{
    WriteBytes(m_dir / "r.tga", RawSurface(4, 4, Solid(4, 4, {0, 0, 255, 255})));
    Core::SmartPtr<ITexture> t = TextureOGL::Load(Name("r.tga"), true);
    EXPECT_TRUE(t->HasMipmaps());
    EXPECT_EQ(LevelSize(t, 2), std::make_pair(1, 1));
    EXPECT_EQ(LevelPixels(t, 2), (std::vector<uint8_t>{0, 0, 255, 255}));
}

TEST_F(Texture, UnreadableFilesBecomeTheSubstitutePattern)
{
    // A whole image file, then cut short after its header: it does not decode all the same.
    WritePng(m_dir / "whole.png", 64, 64, Noise(64, 64, 7));
    std::vector<uint8_t> bytes = ReadBytes(m_dir / "whole.png");
    bytes.resize(bytes.size() / 2);
    WriteBytes(m_dir / "cut.png", bytes);
    WriteBytes(m_dir / "garbage.png", std::vector<uint8_t>(300, 0x5a));
    for (const char* file : {"missing.png", "cut.png", "garbage.png"}) {
        SCOPED_TRACE(file);
        for (bool mipmaps : {false, true}) {
            Core::SmartPtr<ITexture> t = TextureOGL::Load(Name(file), mipmaps);
            EXPECT_EQ(t->GetWidth(), 256);
            EXPECT_EQ(t->GetHeight(), 256);
            EXPECT_NE(t->GetHandle(), 0u);
            const std::vector<uint8_t> pixels = LevelPixels(t, 0);
            ASSERT_EQ(pixels.size(), 256u * 256u * 4u);
            EXPECT_EQ(pixels[(3 * 256 + 5) * 4], 6);
            t = nullptr;
            Renderer::GetTextureCache()->ReleaseUnused();
        }
    }
}

TEST_F(Texture, ReloadAfterDeleteHandleMakesAWorkingName)
{
    WritePng(m_dir / "r.png", 4, 4, Solid(4, 4, {1, 1, 1, 255}));
    Core::SmartPtr<ITexture> t = TextureOGL::Load(Name("r.png"), false);
    const uint32_t before = t->GetHandle();
    t->DeleteHandle();
    EXPECT_FALSE(glIsTexture(before));
    t->Reload();
    EXPECT_TRUE(glIsTexture(t->GetHandle()));
    EXPECT_EQ(LevelSize(t, 0), std::make_pair(4, 4));
}

// The mip chain is made on worker threads now: every level must still be exactly what the
// resize from the level above and the conversion make, whatever the size, mipmaps or not.
TEST_F(Texture, UploadedLevelsAreTheResizedChainExactly)
{
    struct Case {
        int width, height;
        bool mipmaps, powerOfTwoOnly;
        int w, h; // level 0 on the GL side
    } cases[] = {
        {300, 200, true, false, 300, 200},   {97, 61, true, false, 97, 61},   {1024, 18, true, false, 1024, 18},
        {40, 700, true, false, 40, 700},     {300, 520, true, false, 300, 520}, {100, 60, true, true, 128, 64},
        {300, 200, false, false, 300, 200},
        {100, 60, false, true, 128, 64},
    };
    unsigned seed = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height << (c.mipmaps ? " mipmaps" : "")
                                        << (c.powerOfTwoOnly ? " power of two" : ""));
        const std::string file = "chain" + std::to_string(seed) + ".png";
        const Pixels image = Noise(c.width, c.height, seed++);
        WritePng(m_dir / file, c.width, c.height, image);
        TextureOGL::SetPowerOfTwoOnly(c.powerOfTwoOnly);
        Core::SmartPtr<ITexture> t = TextureOGL::Load(Name(file), c.mipmaps);
        EXPECT_EQ(t->GetWidth(), c.width);
        EXPECT_EQ(t->GetHeight(), c.height);
        const int levels = c.mipmaps ? Renderer::MipLevelCount(c.w, c.h) : 1;
        const auto expected = ExpectedChain(image, c.width, c.height, c.w, c.h, levels);
        for (int level = 0; level < levels; ++level) {
            EXPECT_EQ(LevelSize(t, level),
                      std::make_pair(Renderer::MipLevelSize(c.w, level), Renderer::MipLevelSize(c.h, level)));
            EXPECT_TRUE(LevelPixels(t, level) == expected[static_cast<std::size_t>(level)]) << "level " << level;
        }
        if (!c.mipmaps) {
            EXPECT_EQ(LevelSize(t, 1), std::make_pair(0, 0));
        }
        TextureOGL::SetPowerOfTwoOnly(false);
    }
}

// Pixels are prepared while the level goes on loading: whenever the texture is first bound (at
// once, after others, never), deleted or reloaded, it has its own pixels or none, and binding
// leaves GL's binding as the renderer set it.
TEST_F(Texture, PendingPixelsAreThereWhenTheTextureIsFirstBound)
{
    constexpr int Count = 24;
    std::vector<Core::SmartPtr<ITexture>> textures;
    for (int i = 0; i < Count; ++i) {
        const std::string file = "p" + std::to_string(i) + ".png";
        WritePng(m_dir / file, 64 + i, 48, Solid(64 + i, 48, {static_cast<uint8_t>(i), 7, 9, 255}));
        textures.push_back(TextureOGL::Load(Name(file), true));
        if (i == 0) {
            EXPECT_EQ(LevelPixels(textures[0], 0)[0], 0); // bound at once
        }
    }
    // Bound in the opposite order, while the binding of the unit is another texture's.
    GLuint other = 0;
    glGenTextures(1, &other);
    for (int i = Count - 1; i > 0; --i) {
        if (i % 5 == 0) {
            // Deleted before its first use: the prepared pixels are dropped; a reload brings them back.
            textures[static_cast<std::size_t>(i)]->DeleteHandle();
            textures[static_cast<std::size_t>(i)]->Reload();
        }
        glBindTexture(GL_TEXTURE_2D, other);
        const uint32_t handle = textures[static_cast<std::size_t>(i)]->GetHandle();
        GLint bound = 0;
        glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
        EXPECT_EQ(static_cast<GLuint>(bound), other);
        EXPECT_TRUE(glIsTexture(handle));
        const std::vector<uint8_t> last = LevelPixels(textures[static_cast<std::size_t>(i)], 6);
        ASSERT_EQ(last.size(), 4u) << i;
        EXPECT_EQ(last[0], i) << i;
    }
    glDeleteTextures(1, &other);
    // Some never bound at all: dropped with their textures (sanitizers see to leaks and races).
    for (int i = 0; i < 8; ++i) {
        const std::string file = "never" + std::to_string(i) + ".png";
        WritePng(m_dir / file, 256, 256, Solid(256, 256, {1, 2, 3, 255}));
        TextureOGL::Load(Name(file), true);
    }
    EXPECT_EQ(Renderer::GetTextureCache()->ReleaseUnused(), 8u);
}
