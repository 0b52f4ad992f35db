// The render queue's fast paths against its slow one, read back from the real renderer: a list
// of items flushed at once (drawn in batches, grouped by texture where that is allowed) must
// give the very pixels the same items give flushed one at a time, whatever the fill mode,
// lighting, texture generation, index ranges and modelview-dependent GL state.
#define GL_GLEXT_PROTOTYPES
#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "ScenePixels.h"
#include "render/Renderer_FillingState.h"
#include "render/Renderer_FogState.h"
#include "render/Renderer_Light.h"
#include "render/Renderer_LightingState.h"
#include "render/Renderer_LineState.h"
#include "render/Renderer_PointState.h"
#include "render/Renderer_TexturingState.h"
#include "scene/Internal_RenderQueue.h"

using Core::SmartPtr;
using Engine::RenderItem;

namespace {

// Two squares of one unit side by side, four triangles, indexed or as a plain list. Parts: 0 both
// squares, 1 four indices (one triangle and one index over), 2 five indices (two over), 3 the
// second square alone.
SmartPtr<Engine::Mesh> Squares(bool indexed)
{
    static const float corners[8][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}, {1, 0}, {2, 0}, {2, 1}, {1, 1}};
    static const uint32_t triangles[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    SmartPtr<Engine::Mesh> mesh(CORE_NEW Engine::Mesh());
    for (int k = 0; k < (indexed ? 8 : 12); ++k) {
        const int v = indexed ? k : static_cast<int>(triangles[k]);
        mesh->AddPosition(Math::Vector3(corners[v][0], corners[v][1], 0.0f));
        mesh->AddTextureCoordinate(corners[v][0] * 0.5f, corners[v][1]);
    }
    if (indexed)
        for (uint32_t i : triangles)
            mesh->AddIndex(i);
    const uint32_t ranges[4][2] = {{0, 11}, {0, 3}, {0, 4}, {6, 11}};
    for (const auto& range : ranges) {
        Engine::MeshPart part;
        part.firstIndex = range[0];
        part.lastIndex = range[1];
        part.blended = 1; // drawn with the blended list: by depth, then in submission order
        mesh->AddPart(part);
    }
    return mesh;
}

// What one case draws: sprites of the two sheets, or meshes with the case's own effect.
struct Placed {
    int sheet;     // sprites: 0 or 1; meshes: -1
    float x, y;    // world position of the sprite's centre or the mesh's origin
    float size;    // sprite side, or mesh scale
    int part = 0;  // meshes: the part drawn
    bool indexed = true;
};

// Renderer and GL settings made by the caller before both flushes.
using Settings = std::function<void(Renderer::IRenderer&)>;

struct Case {
    const char* name;
    std::vector<Placed> items;
    Settings setUp;
    // States added to the mesh items' effect (the textured effect).
    std::function<void(Renderer::Pass&)> effect;
};

// Test names say what each case is.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

Settings FillMode(uint32_t mode)
{
    return [mode](Renderer::IRenderer& r) {
        Renderer::FillingState filling;
        filling.mode = mode;
        r.SetFillingState(filling);
    };
}

// Sprites 16 pixels wide, two pixels apart, of alternating sheets: the grouping by sheet moves
// the third ahead of the second.
std::vector<Placed> CloseSprites()
{
    return {{0, -40, 0, 16}, {1, -22, 0, 16}, {0, -4, 0, 16}, {1, 14, 0, 16}, {0, 32, 0, 16}};
}

std::vector<Placed> Meshes(float scale, std::vector<int> parts = {0, 0, 0}, bool indexed = true)
{
    std::vector<Placed> items;
    for (std::size_t i = 0; i < parts.size(); ++i)
        items.push_back({-1, -60.0f + 20.0f * static_cast<float>(i), -20, scale, parts[i], indexed});
    return items;
}

const Case Cases[] = {
    {"FilledSpritesOfTwoSheets", CloseSprites()},
    {"SmoothPointsOfSevenPixels", CloseSprites(), FillMode(Renderer::FillPoints)},
    {"SmoothLinesOfFivePixels", CloseSprites(), FillMode(Renderer::FillLines)},
    {"StippledLines", Meshes(8),
     [](Renderer::IRenderer& r) {
         FillMode(Renderer::FillLines)(r);
         r.SetLineStippleEnabled(true);
         r.SetLineStipplePattern(0x0F0F);
         r.SetLineStippleFactor(2);
     }},
    {"PointsAttenuatedByDistance", Meshes(8),
     [](Renderer::IRenderer& r) {
         FillMode(Renderer::FillPoints)(r);
         const GLfloat attenuation[3] = {0.0f, 0.005f, 0.0f};
         glPointParameterfv(GL_POINT_DISTANCE_ATTENUATION, attenuation);
     }},
    {"LitAndScaled", Meshes(16), {},
     [](Renderer::Pass& pass) {
         SmartPtr<Renderer::LightingState> lighting(CORE_NEW Renderer::LightingState());
         lighting->enabled = true;
         pass.SetState(lighting);
     }},
    {"EyeLinearTextureGeneration", Meshes(8), {},
     [](Renderer::Pass& pass) {
         SmartPtr<Renderer::TextureUnit0State> unit(CORE_NEW Renderer::TextureUnit0State());
         unit->enabled = true;
         unit->mode = Renderer::TextureModulate;
         unit->textureGeneration = true;
         pass.SetState(unit);
     }},
    {"IndexRangesOfFourAndFive", Meshes(8, {1, 2, 0, 1, 3})},
    {"VertexRangesOfFourAndFive", Meshes(8, {1, 2, 0, 1, 3}, false)},
    {"LinearFog", Meshes(8),
     [](Renderer::IRenderer& r) {
         Renderer::FogState fog;
         fog.enabled = true;
         fog.colour = Math::Color(1, 0, 0, 1);
         fog.start = 100;
         fog.end = 300;
         r.SetFogState(fog);
     }},
    {"UserClipPlane", Meshes(8),
     [](Renderer::IRenderer&) {
         // In eye space under the identity modelview: x > -30 (world) is kept.
         const GLdouble plane[4] = {1, 0, 0, 30};
         glMatrixMode(GL_MODELVIEW);
         glLoadIdentity();
         glClipPlane(GL_CLIP_PLANE0, plane);
         glEnable(GL_CLIP_PLANE0);
         Renderer::InvalidateStateCache();
     }},
};

class BatchedFlush : public SceneTest::ScenePixelTest, public ::testing::WithParamInterface<Case> {
protected:
    void SetUp() override
    {
        ScenePixelTest::SetUp();
        m_scene->SetViewportCount(1);
        m_scene->SetViewportIndex(0);
        // Red and green sheets with a transparent texel each, and a checked texture for meshes.
        const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 128};
        const uint8_t green[16] = {0, 255, 0, 255, 0, 255, 0, 128, 0, 255, 0, 255, 0, 255, 0, 255};
        const uint8_t checks[16] = {255, 255, 255, 255, 0, 0, 255, 255, 255, 255, 0, 255, 0, 255, 255, 200};
        m_sheets[0] = PixelTexture(2, 2, red);
        m_sheets[1] = PixelTexture(2, 2, green);
        m_effect = Renderer::CreateTexturedEffect();
        m_effect->SetParameter(Renderer::Effect::TextureParameter, PixelTexture(2, 2, checks));
        Renderer::Technique& technique = *m_effect->GetTechnique(0);
        if (GetParam().effect)
            GetParam().effect(*technique.GetPass(0));
        technique.BuildSavedStates();

        // Larger points and lines than the renderer's defaults, where a case draws them; a light
        // from the viewer's side for lit cases.
        Renderer::IRenderer& r = *m_renderer;
        Renderer::PointState points;
        points.size = 7;
        r.SetPointState(points);
        Renderer::LineState lines;
        lines.width = 5;
        r.SetLineState(lines);
        r.SetWorldMatrix(Math::Matrix4x4());
        r.SetViewMatrix(Math::Matrix4x4());
        SmartPtr<Renderer::DirectionalLight> light(CORE_NEW Renderer::DirectionalLight());
        light->enabled = 1;
        r.SetLight(0, light);
        if (GetParam().setUp)
            GetParam().setUp(r);
    }

    RenderItem Item(const Placed& p) const
    {
        RenderItem item;
        if (p.sheet >= 0) {
            item.quad = true;
            item.texture = m_sheets[p.sheet];
            item.worldMatrix = Math::Matrix4x4::Translation(p.x, p.y, 0) * Math::Matrix4x4::Scale(p.size, p.size, 1);
        } else {
            item.mesh = Squares(p.indexed);
            item.meshPart = p.part;
            item.effect = m_effect;
            // Scaled in depth too, as under a scaled parent: normals see the scale.
            item.worldMatrix = Math::Matrix4x4::Translation(p.x, p.y, 0) * Math::Matrix4x4::Scale(p.size, p.size, p.size);
            item.textureMatrix = Math::Matrix4x4::Scale(0.125f, 0.125f, 1);
        }
        item.colour = Math::Color(1, 1, 1, 0.75f);
        return item;
    }

    // The items flushed together, or one flush each; the picture read back.
    std::vector<uint8_t> Draw(bool together)
    {
        Renderer::IRenderer& r = *m_renderer;
        r.ClearBuffers(Math::Color(0, 0, 0.2f, 1), 1.0f, 0);
        // One unit is one pixel of a 128-pixel square, the origin at its centre, the eye 256
        // units away. Powers of two throughout: a vertex moved here by its world matrix lands
        // where GL's own modelview takes it to the last bit, so any pixel that differs is the
        // queue's doing and not rounding.
        r.SetViewport({(Width - 128) / 2, (Height - 128) / 2, 128, 128, 0, 1});
        Math::Matrix4x4 projection = Math::Matrix4x4::Scale(1.0f / 64, 1.0f / 64, -1.0f / 512);
        projection.m[14] = -1.0f;
        r.SetProjectionMatrix(projection);
        r.SetViewMatrix(Math::Matrix4x4::Translation(0, 0, -256));
        // Lone items set the eye planes of texture generation under the previous draw's world
        // matrix: both drawings start from the same one.
        r.SetWorldMatrix(Math::Matrix4x4());
        Engine::RenderQueue& queue = m_scene->GetQueue();
        for (const Placed& p : GetParam().items) {
            RenderItem item = Item(p);
            queue.Submit(item);
            if (!together) {
                queue.Flush();
                queue.Clear();
            }
        }
        queue.Flush();
        queue.Clear();
        ReadBack();
        return m_pixels;
    }

    SmartPtr<Renderer::ITexture> m_sheets[2];
    SmartPtr<Renderer::Effect> m_effect;
};

} // namespace

TEST_P(BatchedFlush, DrawsWhatTheItemsDrawOneByOne)
{
    const std::vector<uint8_t> alone = Draw(false);
    const std::vector<uint8_t> together = Draw(true);
    ASSERT_EQ(alone.size(), together.size());
    int differing = 0, drawn = 0;
    const int rowBytes = (Width * 3 + 3) / 4 * 4;
    for (int y = 0; y < Height; ++y) {
        for (int x = 0; x < Width; ++x) {
            const uint8_t* a = alone.data() + y * rowBytes + x * 3;
            const uint8_t* b = together.data() + y * rowBytes + x * 3;
            differing += a[0] != b[0] || a[1] != b[1] || a[2] != b[2];
            drawn += a[0] != 0 || a[1] != 0 || a[2] != 51;
        }
    }
    EXPECT_GT(drawn, 100) << "the items show";
    EXPECT_EQ(differing, 0) << "pixels differ between the batched flush and the items flushed one by one";
}

INSTANTIATE_TEST_SUITE_P(Modes, BatchedFlush, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

namespace {

class BackgroundPixels : public SceneTest::ScenePixelTest {};

} // namespace

// Backgrounds side by side that share the text effect but not a texture: each texture is drawn
// with the filter and wrap the effect asks for, the second one too (a texture never drawn
// before holds GL's defaults, which sample nothing without mipmaps).
TEST_F(BackgroundPixels, NeighboursOfOneEffectEachDrawWithTheirOwnTexture)
{
    // Two by two: without the rest of its mipmaps such a texture is incomplete under GL's
    // default filter.
    uint8_t red[16], green[16];
    for (int i = 0; i < 16; ++i) {
        red[i] = i % 4 == 0 || i % 4 == 3 ? 255 : 0;
        green[i] = i % 4 == 1 || i % 4 == 3 ? 255 : 0;
    }
    SmartPtr<Renderer::ITexture> textures[2] = {PixelTexture(2, 2, red), PixelTexture(2, 2, green)};
    m_scene->SetViewportCount(1);
    m_scene->SetViewportIndex(0);
    m_renderer->SetViewport({0, 0, Width, Height, 0, 1});
    m_renderer->ClearBuffers(Math::Color(0, 0, 1, 1), 1.0f, 0);
    Engine::RenderQueue& queue = m_scene->GetQueue();
    for (int i = 0; i < 2; ++i) {
        Engine::TextRenderContext context;
        context.texture = textures[i];
        const float x0 = static_cast<float>(i * Width / 2), x1 = x0 + Width / 2.0f;
        const Math::Vector3 corners[4] = {{x0, 0, 0}, {x1, 0, 0}, {x1, Height, 0}, {x0, Height, 0}};
        const Math::Vector2D coordinates[4] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        for (int k = 0; k < 4; ++k) {
            context.vertices[k] = corners[k];
            context.texCoords[k] = coordinates[k];
        }
        queue.SubmitBackground(context);
    }
    queue.Flush();
    queue.Clear();
    ReadBack();
    const SceneTest::Rgb left = At(Width / 4, Height / 2), right = At(3 * Width / 4, Height / 2);
    EXPECT_TRUE(left.r == 255 && left.g == 0 && left.b == 0) << left.r << " " << left.g << " " << left.b;
    EXPECT_TRUE(right.r == 0 && right.g == 255 && right.b == 0) << right.r << " " << right.g << " " << right.b;
}
