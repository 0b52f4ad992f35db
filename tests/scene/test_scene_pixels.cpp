/*
 * Draws small scenes with the real renderer, reads the window back and compares single pixels with
 * the colours expected there. A test builds its camera and nodes, calls UpdateScene, sets the
 * viewport count, then sets the index and renders once per viewport. At and LitNear look at the
 * picture fetched by ReadBack, so that call comes after the last viewport and before the first
 * check.
 */
#include <gtest/gtest.h>

#include "ScenePixels.h"
#include "scene/Engine_Circle.h"
#include "scene/Engine_Lines.h"

using Core::SmartPtr;
using SceneTest::Rgb;
using SceneTest::ScenePixelTest;

namespace {

::testing::AssertionResult IsColour(Rgb actual, Rgb expected)
{
    // Each channel may be off by two steps to allow for rounding: 253 passes for 255, 252 does
    // not.
    if (std::abs(actual.r - expected.r) <= 2 && std::abs(actual.g - expected.g) <= 2 &&
        std::abs(actual.b - expected.b) <= 2)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << actual.r << ", " << actual.g << ", " << actual.b << ") instead of ("
                                         << expected.r << ", " << expected.g << ", " << expected.b << ")";
}

// A leaf that submits a white quad of the given size for the overlay pass.
class HudQuad : public Engine::Node {
public:
    HudQuad(SmartPtr<Renderer::ITexture> texture, float width, float height) : m_texture(texture), m_size(width, height, 1)
    {
        // Render copies this flag into item.overlay, so it has to be set before the node is drawn.
        SetHUDObject(true);
    }
    void RenderTree() override { Render(); }
    void Render() override
    {
        Engine::RenderItem item;
        item.quad = true;
        item.overlay = IsHUDObject();
        item.texture = m_texture;
        item.meshPart = 0;
        // The parent supplies the position and the scale supplies the size, so the node must have
        // been added to a parent before it renders. Under Place(20, 10), a 64 x 32 quad spans x
        // -12..52 and y -6..26 about the window's centre.
        item.worldMatrix = m_parent->GetWorldMatrix() * Math::Matrix4x4::Scale(m_size.x, m_size.y, 1);
        Engine::GetRenderQueue()->Submit(item);
    }

private:
    SmartPtr<Renderer::ITexture> m_texture;
    Math::Vector3 m_size;
};

} // namespace

TEST_F(ScenePixelTest, TwoViewportsEachClearToTheirColour)
{
    SmartPtr<Engine::Camera> camera = PixelCamera(Height);
    SmartPtr<Engine::Viewport> left(CORE_NEW Engine::Viewport(0, 0, Width / 2, Height));
    left->SetClearColor(Math::Color(1, 0, 0, 1));
    SmartPtr<Engine::Viewport> right(CORE_NEW Engine::Viewport(Width / 2, 0, Width / 2, Height));
    right->SetClearColor(Math::Color(0, 0, 1, 1));
    m_scene->UpdateScene(0);
    // Neither viewport's colour contains green, so a pixel that both viewports failed to clear
    // would show up.
    m_scene->ClearScreen(Math::Color(0, 1, 0, 1));
    m_scene->SetViewportCount(2);
    m_scene->SetViewportIndex(0);
    m_scene->RenderViewport(camera, left);
    m_scene->SetViewportIndex(1);
    m_scene->RenderViewport(camera, right);
    ReadBack();
    EXPECT_TRUE(IsColour(At(5, 5), {255, 0, 0}));
    // This column and the one checked next, Width / 2, are neighbours: a clear reaching one column
    // too far on either side fails here.
    EXPECT_TRUE(IsColour(At(Width / 2 - 1, Height - 1), {255, 0, 0}));
    EXPECT_TRUE(IsColour(At(Width / 2, 0), {0, 0, 255}));
    EXPECT_TRUE(IsColour(At(Width - 1, Height / 2), {0, 0, 255}));
}

TEST_F(ScenePixelTest, ACircleAndALineListInTheirColours)
{
    SmartPtr<Engine::Camera> camera = PixelCamera(Height);
    SmartPtr<Engine::Circle> circle(CORE_NEW Engine::Circle(40, 5));
    circle->SetColor(Math::Color(1, 1, 1, 1));
    Place(0, 0)->AddChild(circle);
    SmartPtr<Engine::Lines> lines(CORE_NEW Engine::Lines());
    // Lines are smoothed: half-unit offsets put them on pixel centres.
    lines->AddLine({-80, 0.5f, 0}, {-60, 0.5f, 0});
    // x = 60.5 is the centre of pixel column cx + 60, the column searched below.
    lines->AddLine({60.5f, -50, 0}, {60.5f, 50, 0});
    lines->SetColor(Math::Color(0, 1, 0, 0)); // the colour's alpha is not drawn
    Place(0, 0)->AddChild(lines);
    SmartPtr<Engine::Viewport> viewport(CORE_NEW Engine::Viewport(0, 0, Width, Height));
    m_scene->UpdateScene(0);
    m_scene->SetViewportCount(1);
    m_scene->SetViewportIndex(0);
    m_scene->RenderViewport(camera, viewport);
    ReadBack();

    // The world origin falls on the window's centre and one unit is one pixel, so world offsets
    // can be added to cx and cy directly.
    const int cx = Width / 2;
    const int cy = Height / 2;
    // The outline at its four extremes, nothing inside it.
    EXPECT_TRUE(LitNear(cx + 40, cy));
    EXPECT_TRUE(LitNear(cx - 40, cy));
    EXPECT_TRUE(LitNear(cx, cy + 40));
    EXPECT_TRUE(LitNear(cx, cy - 40));
    EXPECT_TRUE(IsColour(At(cx, cy), {0, 0, 0}));
    // (20, 20) lies about 28 units from the centre, well within the radius of 40: a filled circle
    // would light it.
    EXPECT_TRUE(IsColour(At(cx + 20, cy + 20), {0, 0, 0}));
    // The green segments: a horizontal one left of the circle, a vertical one right of it.
    bool horizontal = false;
    // Column cx - 70 is the middle of the segment from -80 to -60. One row either way is accepted,
    // since smoothing may shift the full colour.
    for (int dy = -1; dy <= 1; ++dy)
        horizontal = horizontal || IsColour(At(cx - 70, cy + dy), {0, 255, 0});
    EXPECT_TRUE(horizontal);

    bool vertical = false;
    for (int dx = -1; dx <= 1; ++dx)
        vertical = vertical || IsColour(At(cx + 60 + dx, cy + 30), {0, 255, 0});
    EXPECT_TRUE(vertical);
    // Ten pixels beyond the segment's left end at -80, where nothing may be drawn.
    EXPECT_TRUE(IsColour(At(cx - 90, cy), {0, 0, 0}));
}

TEST_F(ScenePixelTest, HalfOpacityLinesBlendWithWhatIsBehind)
{
    SmartPtr<Engine::Camera> camera = PixelCamera(Height);
    SmartPtr<Engine::Lines> lines(CORE_NEW Engine::Lines());
    // Eleven lines one unit apart, at y = -4.5 to 5.5, form a solid band, so the centre pixel is
    // covered whichever row the rasterizer favours.
    for (int i = -5; i <= 5; ++i)
        lines->AddLine({-50, i + 0.5f, 0}, {50, i + 0.5f, 0});
    lines->SetColor(Math::Color(1, 1, 1, 1));
    lines->SetOpacity(0.5f);
    Place(0, 0)->AddChild(lines);
    SmartPtr<Engine::Viewport> viewport(CORE_NEW Engine::Viewport(0, 0, Width, Height));
    viewport->SetClearColor(Math::Color(0, 0, 0, 1));
    m_scene->UpdateScene(0);
    m_scene->SetViewportCount(1);
    m_scene->SetViewportIndex(0);
    m_scene->RenderViewport(camera, viewport);
    ReadBack();
    Rgb c = At(Width / 2, Height / 2);
    // White at opacity 0.5 over black gives 127.5. A pixel blended twice would reach about 191 and
    // fail.
    EXPECT_NEAR(c.r, 128, 3);
    EXPECT_NEAR(c.g, 128, 3);
}

TEST_F(ScenePixelTest, OverlayQuadCoversItsSizeInWindowPixelsAfterTheLastViewport)
{
    // The camera is fitted to one half-height viewport, yet the overlay must be measured in pixels
    // of the whole window.
    SmartPtr<Engine::Camera> camera = PixelCamera(Height / 2);
    // An overlay quad 64 x 32 pixels, moved right by 20 and up by 10 from the window's centre.
    Place(20, 10)->AddChild(SmartPtr<Engine::Node>(CORE_NEW HudQuad(WhiteTexture(), 64, 32)));
    SmartPtr<Engine::Viewport> bottom(CORE_NEW Engine::Viewport(0, 0, Width, Height / 2));
    SmartPtr<Engine::Viewport> top(CORE_NEW Engine::Viewport(0, Height / 2, Width, Height / 2));
    bottom->SetClearColor(Math::Color(0, 0, 1, 1));
    top->SetClearColor(Math::Color(1, 0, 0, 1));
    m_scene->UpdateScene(0);
    m_scene->SetViewportCount(2);
    m_scene->SetViewportIndex(0);
    m_scene->RenderViewport(camera, bottom);
    m_scene->SetViewportIndex(1);
    m_scene->RenderViewport(camera, top);
    ReadBack();

    // Centre (120, 85); the quad spans x 88..151 and y 69..100, across both viewports.
    const int left = Width / 2 + 20 - 32;
    // The far edge is exclusive: 100 + 20 + 32 = 152 is the first column outside, so 151 is the
    // last one covered.
    const int right = Width / 2 + 20 + 32 - 1;
    const int bottomRow = Height / 2 + 10 - 16;
    const int topRow = Height / 2 + 10 + 16 - 1;
    // The first element is spelled as std::pair because the list's type is deduced from it; the
    // bare braces after it convert to that type.
    for (auto [x, y] : {std::pair{left, bottomRow}, {right, topRow}, {left, topRow}, {right, bottomRow},
                        {Width / 2 + 20, Height / 2 + 10}}) {
        EXPECT_TRUE(IsColour(At(x, y), {255, 255, 255})) << x << ", " << y;
    }
    // One pixel outside each edge the viewports' own colours must remain. They meet at row 75, so
    // rows 68 and 69 are blue, rows 100 and 101 red.
    EXPECT_TRUE(IsColour(At(left - 1, bottomRow), {0, 0, 255}));
    EXPECT_TRUE(IsColour(At(right + 1, topRow), {255, 0, 0}));
    EXPECT_TRUE(IsColour(At(left, bottomRow - 1), {0, 0, 255}));
    EXPECT_TRUE(IsColour(At(right, topRow + 1), {255, 0, 0}));
}
