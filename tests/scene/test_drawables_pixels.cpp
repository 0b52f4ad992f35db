// Sprites, texts and particle nodes drawn through the real renderer and read back, at pixel
// positions worked out by hand. The camera makes one world unit one pixel in the plane z = 0,
// with the origin at the window's centre.
#include <gtest/gtest.h>

#include <cstdlib>

#include "FontFiles.h"
#include "ScenePixels.h"
#include "render/Internal_TextureOGL.h"
#include "render/TestImages.h"
#include "scene/Engine_ParticleSystem.h"
#include "scene/Engine_Sprite.h"
#include "scene/Engine_Text.h"

using Core::SmartPtr;
using SceneTest::Rgb;
using namespace TestImages;

namespace {

const Rgb Black{0, 0, 0}, White{255, 255, 255}, Red{255, 0, 0}, Green{0, 255, 0}, Blue{0, 0, 255};

::testing::AssertionResult IsColour(Rgb actual, Rgb expected)
{
    if (std::abs(actual.r - expected.r) <= 3 && std::abs(actual.g - expected.g) <= 3 &&
        std::abs(actual.b - expected.b) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ") instead of ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

void Fill(Pixels& image, int imageWidth, int x0, int y0, int w, int h, Rgb c)
{
    for (int y = y0; y < y0 + h; ++y) {
        for (int x = x0; x < x0 + w; ++x) {
            uint8_t* p = image.data() + (static_cast<std::size_t>(y) * imageWidth + x) * 4;
            p[0] = static_cast<uint8_t>(c.r), p[1] = static_cast<uint8_t>(c.g), p[2] = static_cast<uint8_t>(c.b);
            p[3] = 255;
        }
    }
}

class DrawablePixels : public SceneTest::ScenePixelTest {
protected:
    void Draw()
    {
        SmartPtr<Engine::Camera> camera = PixelCamera(Height);
        SmartPtr<Engine::Viewport> viewport(CORE_NEW Engine::Viewport(0, 0, Width, Height));
        m_scene->UpdateScene(0);
        m_scene->SetViewportCount(1);
        m_scene->SetViewportIndex(0);
        m_scene->RenderViewport(camera, viewport);
        ReadBack();
    }

    // Window pixel of world point (x, y) in the plane z = 0.
    static int X(int x) { return Width / 2 + x; }
    static int Y(int y) { return Height / 2 + y; }

    TempFolder m_dir;
};

// A 32 x 16 sheet of 8 x 8 cells. The image's bottom row of cells is sheet row 0; its cell in
// column 1 has quadrants red (top left), blue (top right), green (bottom left) and white.
SmartPtr<Engine::SpriteAnimation> QuadrantAnimation(const std::string& file)
{
    Pixels sheet(32 * 16 * 4, 0);
    Fill(sheet, 32, 0, 0, 32, 16, {40, 40, 40});
    Fill(sheet, 32, 8, 8, 4, 4, Red);
    Fill(sheet, 32, 12, 8, 4, 4, Blue);
    Fill(sheet, 32, 8, 12, 4, 4, Green);
    Fill(sheet, 32, 12, 12, 4, 4, White);
    WritePng(file, 32, 16, sheet);
    SmartPtr<Renderer::ITexture> texture = Renderer::TextureOGL::Load(Core::String(file), true);
    return SmartPtr<Engine::SpriteAnimation>(CORE_NEW Engine::SpriteAnimation(texture, 8, 8, {{1, 0, 1.0f}}));
}

} // namespace

TEST_F(DrawablePixels, SpriteCellTextAndParticlesWhereTheyBelong)
{
    // The sprite cell, four times enlarged, centred 50 units left of the origin: 32 x 32 pixels.
    SmartPtr<Engine::Sprite> sprite(CORE_NEW Engine::Sprite({QuadrantAnimation(m_dir / "sheet.png")}));
    SmartPtr<Engine::TransformationGroup> spriteGroup = Place(-50, 0);
    spriteGroup->SetTransformation(Math::Matrix4x4::Translation(-50, 0, 0) * Math::Matrix4x4::Scale(4, 4, 1));
    spriteGroup->AddChild(sprite);

    // A font of 16-pixel cells, every glyph white but 'B', which is blue; advance 20.
    Pixels glyphs(256 * 256 * 4, 0);
    Fill(glyphs, 256, 0, 0, 256, 256, White);
    const int b = 'B' - 32;
    Fill(glyphs, 256, (b % 10) * 16, (b / 10) * 16, 16, 16, Blue);
    WritePng(m_dir / "F.png", 256, 256, glyphs);
    WriteBytes(m_dir / "F.fbf", FontFiles::Fbf({20, 16, 0, 30}, Engine::BitmapFont::Glyph{0, 16, 20, 16, 0, 0, 0, 0, 0}));
    SmartPtr<Engine::Text> text(CORE_NEW Engine::Text("AB", false));
    text->SetFont(SmartPtr<Engine::BitmapFont>(CORE_NEW Engine::BitmapFont(m_dir / "F")));
    // "A" covers x 10..26, "B" x 30..46, both y 20..36.
    Place(10, 20)->AddChild(text);

    // Two particles of a one-texel texture: a green 10 x 10 square at (30, -30) and a red one,
    // twice as wide, at (-20, -40); a third has scale 0 and shows nothing.
    SmartPtr<Engine::ParticleSystem> particles(CORE_NEW Engine::ParticleSystem(WhiteTexture(), 3));
    particles->SetBoundingSize(200);
    Engine::Particle* p = particles->GetParticles();
    p[0] = Engine::Particle{30, -30, 0, 10, 10, 0, 0, 1, 0, 1};
    p[1] = Engine::Particle{-20, -40, 0, 20, 10, 0, 1, 0, 0, 1};
    p[2] = Engine::Particle{0, 0, 0, 0, 0, 0, 1, 1, 1, 1};
    Place(0, 0)->AddChild(particles);

    Draw();

    // Sprite quadrants, 16 x 16 pixels each around (-50, 0).
    EXPECT_TRUE(IsColour(At(X(-58), Y(8)), Red));
    EXPECT_TRUE(IsColour(At(X(-42), Y(8)), Blue));
    EXPECT_TRUE(IsColour(At(X(-58), Y(-8)), Green));
    EXPECT_TRUE(IsColour(At(X(-42), Y(-8)), White));
    EXPECT_TRUE(IsColour(At(X(-50 - 17), Y(0)), Black));
    EXPECT_TRUE(IsColour(At(X(-50), Y(17)), Black));

    // Text glyphs and the gap between them.
    EXPECT_TRUE(IsColour(At(X(18), Y(28)), White));
    EXPECT_TRUE(IsColour(At(X(38), Y(28)), Blue));
    EXPECT_TRUE(IsColour(At(X(28), Y(28)), Black));
    EXPECT_TRUE(IsColour(At(X(18), Y(37)), Black));

    // Particles.
    EXPECT_TRUE(IsColour(At(X(30), Y(-30)), Green));
    EXPECT_TRUE(IsColour(At(X(34), Y(-26)), Green));
    EXPECT_TRUE(IsColour(At(X(36), Y(-30)), Black));
    EXPECT_TRUE(IsColour(At(X(-29), Y(-40)), Red));
    EXPECT_TRUE(IsColour(At(X(-31), Y(-40)), Black));
    EXPECT_TRUE(IsColour(At(X(0), Y(0)), Black));
}

TEST_F(DrawablePixels, FlippedSpritesMirrorTheirCell)
{
    struct Case {
        bool horizontal, vertical;
        Rgb topLeft, topRight, bottomLeft;
    } cases[] = {
        {true, false, Blue, Red, White},
        {false, true, Green, White, Red},
        {true, true, White, Green, Blue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.horizontal << c.vertical);
        m_scene->RemoveAllChildren();
        SmartPtr<Engine::Sprite> sprite(CORE_NEW Engine::Sprite({QuadrantAnimation(m_dir / "flip.png")}));
        sprite->SetFlipHorizontal(c.horizontal);
        sprite->SetFlipVertical(c.vertical);
        SmartPtr<Engine::TransformationGroup> group = Place(0, 0);
        group->SetTransformation(Math::Matrix4x4::Scale(4, 4, 1));
        group->AddChild(sprite);
        Draw();
        EXPECT_TRUE(IsColour(At(X(-8), Y(8)), c.topLeft));
        EXPECT_TRUE(IsColour(At(X(8), Y(8)), c.topRight));
        EXPECT_TRUE(IsColour(At(X(-8), Y(-8)), c.bottomLeft));
    }
}
