// Textures and the rendering contexts they belong to: contexts share no GL objects, so a name
// made in one means nothing in another, nor after its renderer is gone. Read back from the
// renderers' own windows.
#include <SDL2/SDL.h>

#include <array>
#include <memory>
#include <string>

#include "RenderFixture.h"
#include "TestImages.h"
#include "render/Internal_TextureOGL.h"
#include "render/Renderer_TexturingState.h"

using namespace Renderer;
using namespace RenderTest;
using namespace TestImages;

namespace {

using Colour = std::array<int, 3>;
const Colour Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255}, Yellow{255, 255, 0}, Cyan{0, 255, 255};
const Colour White{255, 255, 255}; // nothing sampled

class TextureContexts : public RendererTest {
protected:
    void SetUp() override
    {
        RendererTest::SetUp();
        for (const auto& [file, colour] : {std::pair{"red.png", Red}, {"green.png", Green}, {"blue.png", Blue},
                                           {"yellow.png", Yellow}, {"cyan.png", Cyan}})
            WritePng(m_dir / file, 4, 4,
                     Solid(4, 4, {static_cast<uint8_t>(colour[0]), static_cast<uint8_t>(colour[1]),
                                  static_cast<uint8_t>(colour[2]), 255}));
    }

    Core::SmartPtr<ITexture> Load(const std::string& file) const
    {
        return TextureOGL::Load(Core::String(m_dir / file), false);
    }

    // A renderer on a window of its own, made as a second rendering application makes one: it
    // is in charge while it is built; given back, the first one takes charge again.
    Core::SmartPtr<IRenderer> AnotherRenderer(bool giveBack)
    {
        m_otherWindow = std::make_unique<Engine::RenderingWindow>(Width, Height);
        DisplayDescription description(Width, Height);
        description.window = m_otherWindow.get();
        Core::SmartPtr<IRenderer> other = Renderer::CreateRenderer(description);
        if (giveBack)
            MakeCurrentRenderer(m_renderer.Get());
        return other;
    }

    // The centre of a window-filling quad of the texture drawn by the renderer.
    static Colour Drawn(IRenderer& renderer, const Core::SmartPtr<ITexture>& texture)
    {
        renderer.SetTexture(0, texture);
        TextureUnit0State unit;
        unit.enabled = true;
        unit.mode = TextureReplace;
        renderer.SetTextureUnit0State(unit);
        const std::vector<uint8_t> pixels = DrawOverWindow(renderer);
        renderer.SetTexture(0, nullptr);
        const uint8_t* p = Pixel(pixels, Width / 2, Height / 2);
        return {p[0], p[1], p[2]};
    }

    TempFolder m_dir;
    std::unique_ptr<Engine::RenderingWindow> m_otherWindow;
};

} // namespace

// A second renderer (a script can make a second game) takes nothing of the first one's: its
// construction and its end leave the first one's cache, textures and names as they were, and
// no file is read again; each renderer's textures draw in its own context.
TEST_F(TextureContexts, ASecondRendererLeavesTheFirstOnesTexturesAlone)
{
    uint32_t redName = 0;
    {
        Core::SmartPtr<ITexture> red = Load("red.png");
        EXPECT_EQ(Drawn(R(), red), Red);
        redName = red->GetHandle();
    }
    // Now only the first renderer's cache holds it.
    TextureCache* cache = GetTextureCache();
    ASSERT_NE(cache, nullptr);
    const std::size_t cached = cache->GetCount();
    const uint64_t reads = GetDecodedImageFileCount();
    void* firstContext = SDL_GL_GetCurrentContext();
    {
        Core::SmartPtr<IRenderer> second = AnotherRenderer(true);
        EXPECT_EQ(GetTextureCache(), cache);
        EXPECT_EQ(cache->GetCount(), cached);
        EXPECT_TRUE(glIsTexture(redName));

        MakeCurrentRenderer(second.Get());
        EXPECT_NE(GetTextureCache(), cache);
        Core::SmartPtr<ITexture> blue = Load("blue.png");
        EXPECT_EQ(Drawn(*second, blue), Blue);
        // The same number as the first one's texture, for another object in another context.
        EXPECT_EQ(blue->GetHandle(), redName);
        blue = nullptr;
        MakeCurrentRenderer(m_renderer.Get());
    }
    // The second one went while the first one drew: its textures went with its context.
    EXPECT_EQ(SDL_GL_GetCurrentContext(), firstContext);
    EXPECT_EQ(GetTextureCache(), cache);
    EXPECT_EQ(cache->GetCount(), cached);
    Core::SmartPtr<ITexture> red = Load("red.png");
    EXPECT_EQ(red->GetHandle(), redName);
    EXPECT_EQ(Drawn(R(), red), Red);
    EXPECT_EQ(GetDecodedImageFileCount(), reads + 1); // blue, once, for the second renderer
    EXPECT_EQ(Drawn(R(), Load("blue.png")), Blue);
}

// When its renderer goes, a texture's name is dead: a texture kept past it neither deletes nor
// uploads anything through that number in the context that is current later, where the
// number may name another texture.
TEST_F(TextureContexts, ATextureKeptPastItsRendererReachesIntoNoOtherContext)
{
    // Dropped in the next renderer's context.
    Core::SmartPtr<ITexture> kept = Load("red.png");
    EXPECT_EQ(Drawn(R(), kept), Red);
    const uint32_t keptName = kept->GetHandle();
    m_renderer = nullptr;
    CreateRenderer(MakeDescription());
    Core::SmartPtr<ITexture> blue = Load("blue.png");
    ASSERT_EQ(blue->GetHandle(), keptName);
    EXPECT_EQ(kept->GetHandle(), 0u);
    EXPECT_EQ(Drawn(R(), kept), White);
    kept = nullptr;
    EXPECT_EQ(Drawn(R(), blue), Blue);

    // Bound in another renderer's context while its pixels had never been uploaded: its
    // renderer went while another one was in charge.
    Core::SmartPtr<ITexture> pending = Load("green.png"); // the second name here, not yet bound
    Core::SmartPtr<IRenderer> third = AnotherRenderer(false);
    m_renderer = nullptr;
    MakeCurrentRenderer(third.Get());
    Core::SmartPtr<ITexture> yellow = Load("yellow.png");
    Core::SmartPtr<ITexture> cyan = Load("cyan.png"); // the second name here too
    EXPECT_EQ(Drawn(*third, yellow), Yellow);
    EXPECT_EQ(Drawn(*third, cyan), Cyan);
    EXPECT_EQ(Drawn(*third, pending), White);
    EXPECT_EQ(Drawn(*third, cyan), Cyan);
    EXPECT_EQ(Drawn(*third, yellow), Yellow);
}
