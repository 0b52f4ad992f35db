#pragma once
// A real OpenGL renderer on a small hidden window, and a scene graph drawing into it, for tests
// that read the frame back. SDL's offscreen driver is used unless SDL_VIDEODRIVER names another.
#include <GL/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/PAL_Window.h"
#include "render/Renderer_AdapterInformation.h"
#include "render/Renderer_IRenderer.h"
#include "scene/Engine_Camera.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Engine_TransformationGroup.h"

namespace SceneTest {

struct Rgb {
    int r, g, b;
};

class ScenePixelTest : public ::testing::Test {
protected:
    static constexpr int Width = 200;
    static constexpr int Height = 150;

    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // A camera placed so that in the plane z = 0 one unit is one pixel of a viewport of the given
    // height, the origin at the viewport's centre.
    Core::SmartPtr<Engine::Camera> PixelCamera(int viewportHeight);
    Core::SmartPtr<Engine::TransformationGroup> Place(float x, float y, float z = 0.0f);
    // A white texture of one texel.
    Core::SmartPtr<Renderer::ITexture> WhiteTexture();
    // A texture of the given RGBA texels, bottom row first, without mipmaps.
    Core::SmartPtr<Renderer::ITexture> PixelTexture(int width, int height, const uint8_t* rgba);

    // The back buffer; pixel (x, y) counted from the bottom left.
    void ReadBack();
    Rgb At(int x, int y) const;
    // Whether a pixel within one of (x, y) is brighter than the threshold in every channel.
    bool LitNear(int x, int y, int threshold = 128) const;

    static Renderer::AdapterHandle* s_adapter;
    std::unique_ptr<Engine::RenderingWindow> m_window;
    Core::SmartPtr<Renderer::IRenderer> m_renderer;
    Core::SmartPtr<Engine::SceneGraph> m_scene;
    std::vector<uint8_t> m_pixels;
};

} // namespace SceneTest
