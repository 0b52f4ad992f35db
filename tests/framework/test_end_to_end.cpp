// A small game run for real: a level of two layers holding a sprite, a circle and a text, seen
// through a camera and a viewport, drawn by the frame body and read back from the back buffer
// before the swap. The camera makes one world unit one pixel in the plane z = 0, with the world
// origin at the viewport's lower-left corner, so every expected pixel is worked out by hand.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "FrameworkTestSupport.h"
#include "core/PAL_FileSystem.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Viewport.h"
#include "render/Internal_TextureOGL.h"
#include "render/TestImages.h"
#include "scene/Engine_BitmapFont.h"
#include "scene/Engine_Circle.h"
#include "scene/Engine_Sprite.h"
#include "scene/Engine_Text.h"

using Core::SmartPtr;

namespace {

constexpr int WindowWidth = 320;
constexpr int WindowHeight = 240;
constexpr int ViewX = 40;
constexpr int ViewY = 30;
constexpr int ViewWidth = 240;
constexpr int ViewHeight = 180;

struct Rgb {
    int r, g, b;
};

::testing::AssertionResult Near(Rgb actual, Rgb expected)
{
    if (std::abs(actual.r - expected.r) <= 4 && std::abs(actual.g - expected.g) <= 4 &&
        std::abs(actual.b - expected.b) <= 4)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ") instead of ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

// Scene objects that carry one engine drawable and hand it their colour and opacity each frame.
template <class NodeType>
class DrawableObject : public Plaxen::GameObject {
public:
    explicit DrawableObject(SmartPtr<NodeType> drawable) : m_drawable(drawable)
    {
        m_node->AddChild(SmartPtr<Engine::Node>(drawable.Get()));
    }
    void PostUpdate(float) override
    {
        m_drawable->SetColor(GetModulationColor());
        m_drawable->SetOpacity(GetOpacity());
    }

private:
    SmartPtr<NodeType> m_drawable;
};

class SmallFactory : public Plaxen::LevelFactory {
public:
    explicit SmallFactory(const std::string& sheet) : m_sheet(sheet) {}
    uint32_t GetLevelsCount() override { return 1; }
    bool GetLevelIndex(const Core::String&, uint32_t&) override { return false; }

    Plaxen::Level* CreateLevel(uint32_t) override
    {
        auto* level = CORE_NEW Plaxen::Level();
        level->SetName("Small");
        level->SetClearBackBuffer(true);
        level->SetClearColor(Math::Color(0.25f, 0.25f, 0.25f, 1.0f));
        auto* back = CORE_NEW Plaxen::Layer(0.0f);
        auto* front = CORE_NEW Plaxen::Layer(0.0f);
        level->AddLayer(back);
        level->AddLayer(front);

        SmartPtr<Renderer::ITexture> texture = Renderer::TextureOGL::Load(Core::String(m_sheet), false);
        Engine::Sprite::AnimationList animations{
            SmartPtr<Engine::SpriteAnimation>(CORE_NEW Engine::SpriteAnimation(texture, 16, 16, {{0, 0, 1.0f}}))};
        auto* sprite = CORE_NEW DrawableObject<Engine::Sprite>(SmartPtr<Engine::Sprite>(CORE_NEW Engine::Sprite(animations)));
        sprite->SetName("sprite");
        sprite->SetPosition(50.0f, 50.0f);
        back->AddGameObject(sprite);

        auto* hidden = CORE_NEW DrawableObject<Engine::Sprite>(SmartPtr<Engine::Sprite>(CORE_NEW Engine::Sprite(animations)));
        hidden->SetPosition(200.0f, 150.0f);
        hidden->SetVisible(false);
        back->AddGameObject(hidden);

        auto* circle = CORE_NEW DrawableObject<Engine::Circle>(SmartPtr<Engine::Circle>(CORE_NEW Engine::Circle(30.0f, 5)));
        circle->SetPosition(170.0f, 60.0f);
        circle->SetModulationColor(Math::Color(0.0f, 1.0f, 0.0f, 1.0f));
        front->AddGameObject(circle);

        SmartPtr<Engine::Text> engineText(CORE_NEW Engine::Text("HI", false));
        engineText->SetFont(Engine::GetFontCache()->GetFont(""));
        auto* text = CORE_NEW DrawableObject<Engine::Text>(engineText);
        text->SetPosition(20.0f, 130.0f);
        front->AddGameObject(text);
        font = engineText->GetFont();

        auto* camera = CORE_NEW Plaxen::Camera(45.0f);
        camera->SetPosition(ViewWidth / 2.0f, ViewHeight / 2.0f);
        // Half the viewport's height seen at 45 degrees: one unit per pixel at depth 0.
        camera->SetZOrder(static_cast<float>((ViewHeight / 2.0) / std::tan(22.5 * 3.14159265358979 / 180.0)));
        back->AddGameObject(camera);

        auto* viewport = CORE_NEW Plaxen::Viewport(ViewX, ViewY, ViewWidth, ViewHeight);
        viewport->SetClearColor(Math::Color(0.0f, 0.0f, 1.0f, 1.0f));
        viewport->SetCamera(camera);
        level->AddViewport(viewport);
        return level;
    }

    SmartPtr<Engine::BitmapFont> font;

private:
    std::string m_sheet;
};

class EndToEnd : public ::testing::Test {
protected:
    void SetUp() override
    {
        FrameworkTest::KeepVideoLoaded();
        // The default font lives below the repository's Resources folder.
        PAL::SetApplicationDirectory(ENGINE_SOURCE_DIR);
        TestImages::WritePng(m_folder / "red.png", 16, 16, TestImages::Solid(16, 16, {255, 0, 0, 255}));
        factory = CORE_NEW SmallFactory(m_folder / "red.png");
        Engine::DisplaySettings settings(WindowWidth, WindowHeight);
        settings.verticalSync = false;
        game = CORE_NEW Plaxen::Game(factory.Get(), settings, 0);
    }
    void TearDown() override
    {
        game->Shutdown();
        game = nullptr;
    }

    // Runs passes of the main loop; the last one is read back before its swap.
    void RunFramesAndRead(int passes)
    {
        for (int i = 0; i < passes; ++i) {
            game->BeginFrame();
            game->Update();
            if (i + 1 == passes) {
                glReadBuffer(GL_BACK);
                glPixelStorei(GL_PACK_ALIGNMENT, 1);
                m_pixels.assign(static_cast<std::size_t>(WindowWidth) * WindowHeight * 3, 0);
                glReadPixels(0, 0, WindowWidth, WindowHeight, GL_RGB, GL_UNSIGNED_BYTE, m_pixels.data());
            }
            game->EndFrame();
        }
    }

    // Window pixel, bottom row 0.
    Rgb At(int x, int y) const
    {
        const uint8_t* p = m_pixels.data() + (static_cast<std::size_t>(y) * WindowWidth + x) * 3;
        return {p[0], p[1], p[2]};
    }
    // The window pixel showing world point (x, y) of depth 0.
    Rgb World(float x, float y) const { return At(ViewX + static_cast<int>(std::floor(x)), ViewY + static_cast<int>(std::floor(y))); }

    TestImages::TempFolder m_folder;
    SmartPtr<SmallFactory> factory;
    SmartPtr<Plaxen::Game> game;
    std::vector<uint8_t> m_pixels;
};

const Rgb Blue{0, 0, 255}, Red{255, 0, 0}, Grey{64, 64, 64};

TEST_F(EndToEnd, LevelIsDrawnThroughItsCameraAndViewport)
{
    RunFramesAndRead(2); // the first pass only builds the level
    ASSERT_FALSE(m_pixels.empty());

    // Outside the viewport the level's clear colour; inside, the viewport's.
    EXPECT_TRUE(Near(At(5, 5), Grey));
    EXPECT_TRUE(Near(At(WindowWidth - 5, WindowHeight - 5), Grey));
    EXPECT_TRUE(Near(At(ViewX + 2, ViewY + 2), Blue));
    EXPECT_TRUE(Near(At(ViewX + ViewWidth - 3, ViewY + ViewHeight - 3), Blue));

    // The 16-unit sprite centred on (50, 50) of the back layer.
    EXPECT_TRUE(Near(World(50, 50), Red));
    EXPECT_TRUE(Near(World(44, 44), Red));
    EXPECT_TRUE(Near(World(55, 55), Red));
    EXPECT_TRUE(Near(World(38, 50), Blue));
    EXPECT_TRUE(Near(World(62, 50), Blue));
    // The hidden sprite leaves the viewport's colour.
    EXPECT_TRUE(Near(World(200, 150), Blue));

    // The circle of radius 30 around (170, 60) in the front layer, in its object's colour: its
    // (smoothed) outline near the four points of the compass, nothing at its centre.
    const float r = 30.0f;
    for (auto [dx, dy] : {std::pair{r, 0.0f}, std::pair{-r, 0.0f}, std::pair{0.0f, r}, std::pair{0.0f, -r}}) {
        int green = 0;
        for (int ox = -2; ox <= 2; ++ox)
            for (int oy = -2; oy <= 2; ++oy) {
                const Rgb c = World(170 + dx + ox, 60 + dy + oy);
                EXPECT_EQ(c.r, 0);
                green += c.g;
            }
        EXPECT_GT(green, 200) << "outline at " << dx << ", " << dy;
    }
    EXPECT_TRUE(Near(World(170, 60), Blue));

    // The text "HI" laid out from (20, 130) to the right and upwards in the default font (white
    // on the viewport's blue): its ink lies within the string's size to the right of 20 and
    // within a few line heights above 130, and nowhere else in the upper part of the viewport
    // (the red sprite is in the lower part).
    ASSERT_TRUE(factory->font);
    float width = 0.0f;
    float height = 0.0f;
    factory->font->MeasureString("HI", width, height);
    ASSERT_GT(width, 4.0f);
    ASSERT_GT(height, 4.0f);
    const int left = 20;
    const int right = 20 + static_cast<int>(width) + 2;
    const int bottom = 130;
    const int top = 130 + 3 * static_cast<int>(height);
    int inside = 0;
    int outside = 0;
    for (int y = 100; y < ViewHeight; ++y)
        for (int x = 0; x < ViewWidth; ++x)
            if (World(static_cast<float>(x), static_cast<float>(y)).r > 128)
                ++(x >= left && x <= right && y >= bottom && y <= top ? inside : outside);
    EXPECT_GT(inside, 20);
    EXPECT_EQ(outside, 0);
}

TEST_F(EndToEnd, ObjectMovedInAFrameIsDrawnAtItsNewPlaceInThatFrame)
{
    RunFramesAndRead(2);
    Plaxen::GameObject* sprite = game->GetCurrentLevel()->GetLayer(0u)->GetGameObject("sprite");
    ASSERT_NE(sprite, nullptr);
    sprite->SetPosition(100.0f, 100.0f);
    sprite->SetModulationColor(Math::Color(1.0f, 1.0f, 0.0f, 1.0f));
    RunFramesAndRead(1);
    EXPECT_TRUE(Near(World(50, 50), Blue));
    EXPECT_TRUE(Near(World(100, 100), Red)) << "the red sheet modulated by yellow stays red";

    sprite->SetModulationColor(Math::Color(0.0f, 0.0f, 0.0f, 1.0f));
    RunFramesAndRead(1);
    EXPECT_TRUE(Near(World(100, 100), (Rgb{0, 0, 0})));
}

} // namespace
