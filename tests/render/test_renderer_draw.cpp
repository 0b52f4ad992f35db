// Drawing through the renderer, checked pixel by pixel in the back buffer; matrices,
// viewport, projection of points, queued surface drawings and presentation.
#include <functional>

#include "RenderFixture.h"

using namespace Renderer;
using namespace RenderTest;

namespace {

// 0.2 and 0.4 of 255 are whole numbers, so pixels can be compared without a tolerance. The three
// channels differ, so swapped channels would show.
const Math::Color Background(0.2f, 0.4f, 1.0f, 1.0f); // exactly 51, 102, 255
const Math::Color Red(1.0f, 0.0f, 0.0f, 1.0f);

bool IsColour(const uint8_t* p, int r, int g, int b) { return p[0] == r && p[1] == g && p[2] == b; }
bool IsBackground(const uint8_t* p) { return IsColour(p, 51, 102, 255); }

// Compares in OpenGL's own column-major order, so this also fixes the layout of Matrix4x4: a
// translation sits in elements 12 to 14.
void ExpectMatrix(GLenum pname, const Math::Matrix4x4& expected)
{
    GLfloat m[16];
    glGetFloatv(pname, m);
    for (int i = 0; i < 16; ++i)
        EXPECT_NEAR(m[i], expected.m[i], 1e-5f) << "element " << i;
}

} // namespace

class RendererDraw : public RendererTest {
protected:
    void SetUp() override
    {
        // Has to come first, because R() dereferences the renderer that the base class sets up.
        RendererTest::SetUp();
        // One unit is one pixel, origin bottom left.
        R().SetProjectionMatrix(Math::Matrix4x4::Orthographic(0, Width, 0, Height));
        R().ClearBuffers(Background, 1.0f, 0);
        R().SetCurrentColor(Red);
    }

    // Every pixel is red where inside says so and background elsewhere.
    void ExpectPicture(const std::function<bool(int, int)>& inside, const char* what)
    {
        std::vector<uint8_t> pixels = ReadPixels();
        // All wrong pixels are counted but only the first three are reported, so a wholly wrong
        // picture does not print up to 2867 lines.
        int wrong = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                const uint8_t* p = Pixel(pixels, x, y);
                bool ok = inside(x, y) ? IsColour(p, 255, 0, 0) : IsBackground(p);
                if (!ok && ++wrong <= 3)
                    ADD_FAILURE() << what << ": pixel " << x << "," << y << " is " << int(p[0]) << " " << int(p[1])
                                  << " " << int(p[2]);
            }
        EXPECT_EQ(wrong, 0) << what;
    }

    // The lower-left corner triangle with legs of 20.25: no pixel centre lies on its edge.
    static bool InCorner(int x, int y) { return x + y <= 19; }
    // The same triangle turned into the upper right corner. On the top row, pixel 60 gives 0 and
    // pixel 41 gives 19, the last one inside.
    static bool InFarCorner(int x, int y) { return (Width - 1 - x) + (Height - 1 - y) <= 19; }
};

TEST_F(RendererDraw, ClearCoversEveryPixelAndReadBackSizesItsBuffer)
{
    // Starts at a wrong size on purpose. A row of 61 pixels takes 183 bytes, padded to 184, so 47
    // rows need 8648.
    std::vector<uint8_t> pixels(3, 7);
    R().ReadFrameBuffer(pixels);
    ASSERT_EQ(pixels.size(), static_cast<std::size_t>(RowBytes() * Height));
    ExpectPicture([](int, int) { return false; }, "clear");

    R().ClearColorBuffer(Math::Color(0, 1, 0, 1));
    pixels = ReadPixels();
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            ASSERT_TRUE(IsColour(Pixel(pixels, x, y), 0, 255, 0)) << x << "," << y;
}

TEST_F(RendererDraw, TriangleFromVertexArray)
{
    // A pixel is filled when its centre is inside. The centre of 19,0 adds up to 20, below 20.25,
    // and that of 20,0 to 21, which is outside.
    const Math::Vector3 triangle[3] = {{0, 0, 0}, {20.25f, 0, 0}, {0, 20.25f, 0}};
    R().SetVertexArray(triangle);
    R().Draw(3);
    // The vertices are local to the test, so the array is unset before they go out of scope.
    R().SetVertexArray(nullptr);
    ExpectPicture(InCorner, "triangle");
}

TEST_F(RendererDraw, ColourArrayOverridesCurrentColour)
{
    const Math::Vector3 triangle[3] = {{0, 0, 0}, {20.25f, 0, 0}, {0, 20.25f, 0}};
    const Math::Color green[3] = {{0, 1, 0, 1}, {0, 1, 0, 1}, {0, 1, 0, 1}};
    R().SetVertexArray(triangle);
    // SetUp made red the current colour, so green pixels can come only from this array.
    R().SetColorArray(green);
    R().Draw(3);
    R().SetColorArray(nullptr);
    R().SetVertexArray(nullptr);
    std::vector<uint8_t> pixels = ReadPixels();
    EXPECT_TRUE(IsColour(Pixel(pixels, 2, 2), 0, 255, 0));
    EXPECT_TRUE(IsBackground(Pixel(pixels, 30, 30)));
}

TEST_F(RendererDraw, RangeOfTrianglesStartsAtItsFirstVertex)
{
    const float W = Width, H = Height;
    // Vertices 0 and 1 would make a large triangle with vertex 2 if the range began at 0.
    const Math::Vector3 vertices[8] = {{W, 0, 0},     {W, H, 0},          {0, 0, 0},
                                       {20.25f, 0, 0}, {0, 20.25f, 0},     {W, H, 0},
                                       {W - 20.25f, H, 0}, {W, H - 20.25f, 0}};
    R().SetVertexArray(vertices);
    // Both ends are included: 7 - 2 + 1 is 6 vertices. Vertices 2, 3 and 4 fill the lower corner,
    // and 5, 6 and 7 the upper one.
    R().DrawRange(2, 7);
    ExpectPicture([](int x, int y) { return InCorner(x, y) || InFarCorner(x, y); }, "range 2..7");

    // Cleared first, so that a single pixel from any of the calls below would be found.
    R().ClearColorBuffer(Background);
    R().DrawRange(5, 4); // count 0
    R().Draw(0);
    R().SetPrimitiveType(PrimitiveNone);
    R().Draw(3);
    // A value outside the enumeration must be ignored like PrimitiveNone.
    R().SetPrimitiveType(static_cast<PrimitiveType>(42));
    R().Draw(3);
    // A valid type is set again before the last case; otherwise that draw would be skipped for its
    // type and say nothing about the missing vertex array.
    R().SetPrimitiveType(PrimitiveTriangles);
    R().SetVertexArray(nullptr);
    R().Draw(3); // no vertex array
    ExpectPicture([](int, int) { return false; }, "nothing drawn");
}

TEST_F(RendererDraw, IndexedDrawingAndBackToArrays)
{
    // As indexed triangles {0,1,2} {2,1,3}: a square; as plain vertices 0-5: one half of it.
    const Math::Vector3 vertices[6] = {{0, 0, 0}, {20.25f, 0, 0}, {0, 20.25f, 0}, {20.25f, 20.25f, 0},
                                       {0, 0, 0},  {0, 0, 0}};
    // The second triangle, 2, 1, 3, is the upper right half of the square. Without indices,
    // vertices 3, 4 and 5 have two equal points and cover nothing, so the picture tells the two
    // ways of drawing apart.
    const uint16_t indices16[6] = {0, 1, 2, 2, 1, 3};
    const uint32_t indices32[6] = {0, 1, 2, 2, 1, 3};
    auto inSquare = [](int x, int y) { return x <= 19 && y <= 19; };
    R().SetVertexArray(vertices);

    R().SetIndexArray16(indices16);
    R().Draw(6);
    ExpectPicture(inSquare, "16-bit indices");

    R().ClearColorBuffer(Background);
    // Set without removing the 16-bit array first: the newer array and its index size must take
    // over.
    R().SetIndexArray32(indices32);
    R().Draw(6);
    ExpectPicture(inSquare, "32-bit indices");

    R().ClearColorBuffer(Background);
    // A null 16-bit array also ends the use of the 32-bit one set before it, and drawing goes back
    // to plain vertices.
    R().SetIndexArray16(nullptr);
    R().Draw(6);
    ExpectPicture(InCorner, "no indices");
    R().SetVertexArray(nullptr);
}

TEST_F(RendererDraw, PrimitiveCountsOfDirectDraws)
{
    // A line strip of three segments along the row y = 10.
    const Math::Vector3 strip[4] = {{2, 10.5f, 0}, {12, 10.5f, 0}, {22, 10.5f, 0}, {32, 10.5f, 0}};
    R().SetVertexArray(strip);
    // The count is in primitives, not vertices: 3 segments of a strip use 3 + 1 vertices, while 2
    // separate triangles below use 2 * 3.
    R().DrawPrimitives(PrimitiveLineStrip, 0, 3);
    std::vector<uint8_t> pixels = ReadPixels();
    EXPECT_FALSE(IsBackground(Pixel(pixels, 7, 10)));
    EXPECT_FALSE(IsBackground(Pixel(pixels, 27, 10))); // the third segment needs the fourth vertex
    // The strip ends at x = 32, so a fifth vertex read by mistake could show up here.
    EXPECT_TRUE(IsBackground(Pixel(pixels, 40, 10)));

    R().ClearColorBuffer(Background);
    R().DrawPrimitives(PrimitiveNone, 0, 3);
    R().DrawPrimitives(PrimitiveLineStrip, 0, 0);
    ExpectPicture([](int, int) { return false; }, "nothing drawn");

    // Both triangles turn the same way round, so face culling would treat them alike.
    const Math::Vector3 triangles[6] = {{0, 0, 0},          {20.25f, 0, 0}, {0, 20.25f, 0},
                                        {Width * 1.0f, Height * 1.0f, 0}, {Width - 20.25f, Height * 1.0f, 0},
                                        {Width * 1.0f, Height - 20.25f, 0}};
    R().SetVertexArray(triangles);
    R().DrawPrimitives(PrimitiveTriangles, 0, 2);
    ExpectPicture([](int x, int y) { return InCorner(x, y) || InFarCorner(x, y); }, "two triangles");
    R().SetVertexArray(nullptr);
}

TEST_F(RendererDraw, RectInCurrentMatrices)
{
    // Moved by 10,5, the 8 x 6 rectangle covers columns 10 to 17 and rows 5 to 10. If DrawRect
    // ignored the world matrix, it would start at 0,0.
    R().SetWorldMatrix(Math::Matrix4x4::Translation(10, 5, 0));
    R().DrawRect(0, 0, 8, 6);
    ExpectPicture([](int x, int y) { return x >= 10 && x < 18 && y >= 5 && y < 11; }, "rect");
}

TEST_F(RendererDraw, ModelViewIsViewTimesWorldInEitherOrder)
{
    // Rotation, uneven scale and translation do not commute, so a product taken in the wrong order
    // gives other numbers.
    const Math::Matrix4x4 view = Math::Matrix4x4::Translation(1, 2, 3) * Math::Matrix4x4::RotationZ(30);
    const Math::Matrix4x4 world = Math::Matrix4x4::Scale(2, 3, 4) * Math::Matrix4x4::Translation(-5, 0, 1);
    R().SetViewMatrix(view);
    R().SetWorldMatrix(world);
    ExpectMatrix(GL_MODELVIEW_MATRIX, view * world);
    EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);

    // Both matrices go back to identity and are then set in the other order. Each setter has to
    // rebuild the product from both stored matrices, not multiply onto what OpenGL holds.
    R().SetViewMatrix(Math::Matrix4x4());
    R().SetWorldMatrix(Math::Matrix4x4());
    R().SetWorldMatrix(world);
    R().SetViewMatrix(view);
    ExpectMatrix(GL_MODELVIEW_MATRIX, view * world);
    EXPECT_EQ(R().GetWorldMatrix().m[0], world.m[0]);
    EXPECT_EQ(R().GetViewMatrix().m[12], view.m[12]);

    const Math::Matrix4x4 projection = Math::Matrix4x4::Perspective(60, 1.5f, 1, 100);
    R().SetProjectionMatrix(projection);
    // Setting the projection leaves its matrix mode selected; the presentation test below relies
    // on that.
    EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_PROJECTION);
    ExpectMatrix(GL_PROJECTION_MATRIX, projection);

    R().SetTextureMatrix(2, world);
    EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_TEXTURE);
    EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE2);
    ExpectMatrix(GL_TEXTURE_MATRIX, world);
    EXPECT_EQ(R().GetTextureMatrix(2).m[5], world.m[5]);
    // Unit 1 still has the identity, so each unit keeps its own matrix. The matrix given to unit 2
    // has 3 in this element.
    EXPECT_EQ(R().GetTextureMatrix(1).m[5], 1.0f);
}

TEST_F(RendererDraw, ViewportIsReadFromGL)
{
    R().SetViewport(ViewportRect{2, 3, 20, 10, 0.25f, 0.75f});
    ViewportRect v = R().GetViewport();
    EXPECT_EQ(v.x, 2);
    EXPECT_EQ(v.y, 3);
    EXPECT_EQ(v.width, 20);
    EXPECT_EQ(v.height, 10);
    // The depth range is part of the viewport here, though OpenGL sets it with a separate call.
    EXPECT_FLOAT_EQ(v.nearZ, 0.25f);
    EXPECT_FLOAT_EQ(v.farZ, 0.75f);
}

TEST_F(RendererDraw, ProjectAndUnProjectRoundTrip)
{
    R().SetProjectionMatrix(Math::Matrix4x4::Perspective(60, float(Width) / Height, 1, 100));
    R().SetViewMatrix(Math::Matrix4x4::Translation(0.5f, -1, -10));
    R().SetWorldMatrix(Math::Matrix4x4::RotationZ(20));
    const Math::Vector3 point(1, 2, -3);
    Math::Vector3 window, back;
    ASSERT_TRUE(R().Project(window, point));
    // The point ends up at depth 13 in front of the eye, 3 from its own z and 10 from the view,
    // between the planes at 1 and 100. Its window depth must therefore lie strictly between 0 and
    // 1.
    EXPECT_GT(window.z, 0.0f);
    EXPECT_LT(window.z, 1.0f);
    ASSERT_TRUE(R().UnProject(back, window));
    EXPECT_NEAR(back.x, point.x, 1e-3f);
    EXPECT_NEAR(back.y, point.y, 1e-3f);
    EXPECT_NEAR(back.z, point.z, 1e-3f);

    // An empty viewport has no window coordinates; the output is left alone.
    R().SetViewport(ViewportRect{0, 0, 0, Height, 0, 1});
    Math::Vector3 untouched(7, 8, 9);
    EXPECT_FALSE(R().UnProject(untouched, window));
    EXPECT_EQ(untouched, Math::Vector3(7, 8, 9));
}

TEST_F(RendererDraw, LineStippleValues)
{
    R().SetLineStipplePattern(0x00FF);
    EXPECT_EQ(GetInteger(GL_LINE_STIPPLE_PATTERN), 0x00FF);
    EXPECT_EQ(GetInteger(GL_LINE_STIPPLE_REPEAT), 1);
    // OpenGL takes factor and pattern in one call, so each setter has to send the other's stored
    // value again. The pattern is checked after the factor changes for that reason.
    R().SetLineStippleFactor(3);
    EXPECT_EQ(GetInteger(GL_LINE_STIPPLE_REPEAT), 3);
    EXPECT_EQ(GetInteger(GL_LINE_STIPPLE_PATTERN), 0x00FF);
    R().SetLineStippleEnabled(true);
    EXPECT_TRUE(IsEnabled(GL_LINE_STIPPLE));
    EXPECT_TRUE(R().IsLineStippleEnabled());
    EXPECT_EQ(R().GetLineStipplePattern(), 0x00FF);
    EXPECT_EQ(R().GetLineStippleFactor(), 3);
}

namespace {
// Column c of every row has red 4c + 10.
Core::SmartPtr<Surface> MakeRamp(int width, int height)
{
    Core::SmartPtr<Surface> surface(CORE_NEW Surface(width, height, 0));
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t* p = surface->GetPixels() + (y * width + x) * 4;
            // Each column has its own red value, which shows the source column a pixel came from.
            // The byte holds this for widths up to 62, where the last column has 254.
            p[0] = static_cast<uint8_t>(4 * x + 10);
            p[1] = 0;
            p[2] = 0;
            p[3] = 255;
        }
    return surface;
}
} // namespace

TEST_F(RendererDraw, SurfaceCutAtTheLeftEdge)
{
    Core::SmartPtr<Surface> ramp = MakeRamp(50, 4);
    // Starting at -10, the first ten source columns fall outside the window. Screen column 0 shows
    // source column 10 with red 50, and column 39 shows source column 49 with red 206.
    R().DrawSurfaceImmediate(ramp.Get(), -10, 5, 0, 0, 50, 4, false, false);
    std::vector<uint8_t> pixels = ReadPixels();
    for (int x = 0; x < 40; ++x)
        for (int y = 5; y < 9; ++y)
            ASSERT_TRUE(IsColour(Pixel(pixels, x, y), 4 * (x + 10) + 10, 0, 0)) << x << "," << y;
    // One probe each to the right of, above and below the drawn area.
    EXPECT_TRUE(IsBackground(Pixel(pixels, 40, 5)));
    EXPECT_TRUE(IsBackground(Pixel(pixels, 0, 9)));
    EXPECT_TRUE(IsBackground(Pixel(pixels, 0, 4)));
}

TEST_F(RendererDraw, SurfaceMirroredAndLimitedToItsSource)
{
    Core::SmartPtr<Surface> ramp = MakeRamp(20, 2);
    // Asks for more than the source holds after column 5: 15 columns drawn, right to left.
    R().DrawSurfaceImmediate(ramp.Get(), 0, 0, 5, 0, 40, 2, true, false);
    std::vector<uint8_t> pixels = ReadPixels();
    for (int x = 0; x < 15; ++x)
        ASSERT_TRUE(IsColour(Pixel(pixels, x, 0), 4 * (19 - x) + 10, 0, 0)) << x;
    EXPECT_TRUE(IsBackground(Pixel(pixels, 15, 0)));
    // A null surface is accepted and draws nothing.
    R().DrawSurfaceImmediate(nullptr, 0, 0, 0, 0, 10, 10, false, false);
}

TEST_F(RendererDraw, PresentLeavesStateAsItWas)
{
    R().SetViewMatrix(Math::Matrix4x4::Translation(3, 4, 5));
    R().SetProjectionMatrix(Math::Matrix4x4::Orthographic(0, Width, 0, Height));
    DepthBufferState depth;
    // An unusual depth function, so that a presentation which put back a default instead of the
    // caller's state would be caught.
    depth.function = CompareGreaterEqual;
    R().SetDepthBufferState(depth);

    R().Present(); // empty queue: not even the matrix mode changes
    EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_PROJECTION);

    // This only queues the drawing; Present carries it out. The surface is a temporary, so the
    // queue has to hold its own reference until then.
    R().DrawSurface(MakeRamp(4, 4), 1, 1, 0, 0, 4, 4, false, false);
    R().Present();
    // The mode changes this time, which shows that the queue was worked through. Both matrices
    // must still hold the caller's values.
    EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    ExpectMatrix(GL_MODELVIEW_MATRIX, Math::Matrix4x4::Translation(3, 4, 5));
    ExpectMatrix(GL_PROJECTION_MATRIX, Math::Matrix4x4::Orthographic(0, Width, 0, Height));
    DepthBufferState after;
    // The renderer's record and OpenGL's real state are both checked, since they could drift apart
    // if only one were restored.
    R().GetDepthBufferState(after);
    EXPECT_EQ(after.function, CompareGreaterEqual);
    EXPECT_TRUE(after.enabled);
    EXPECT_TRUE(IsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), GL_GEQUAL);

    // An empty viewport draws nothing and still empties the queue.
    R().SetViewport(ViewportRect{0, 0, Width, 0, 0, 1});
    R().DrawSurface(MakeRamp(4, 4), 1, 1, 0, 0, 4, 4, false, false);
    R().Present();
    R().SetViewport(ViewportRect{0, 0, Width, Height, 0, 1});
    // Selects the projection mode again. The next Present leaves it alone only if the queue is
    // empty; a surface left over from the empty viewport would switch it to model-view, as above.
    R().SetProjectionMatrix(Math::Matrix4x4::Orthographic(0, Width, 0, Height));
    R().Present();
    EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_PROJECTION);
}
