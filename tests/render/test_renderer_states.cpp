// Every render-state setter against what OpenGL reports afterwards, the records the renderer
// starts with, and lights.
#include <algorithm>
#include <functional>
#include <string>

#include "RenderFixture.h"
#include "TestImages.h"
#include "render/Internal_TextureOGL.h"
#include "render/Renderer_CurrentColorState.h"

using namespace Renderer;
using namespace RenderTest;

namespace {

// Reads four floats from one of three GL queries and compares them with a colour. A nonzero face
// picks the material query and wins over light; a nonzero light picks the light query; with both 0
// it reads plain state. No GL face or light constant is 0, so 0 can stand for "not given". Light
// positions are checked through it too, with x, y, z, w in r, g, b, a.
void ExpectColor(GLenum pname, const Math::Color& c, GLenum face = 0, GLenum light = 0)
{
    // Seeded with a value no caller expects in all four channels, so a query that GL rejects,
    // leaving the array unwritten, fails the comparison instead of passing on leftovers.
    GLfloat v[4] = {-1, -1, -1, -1};
    if (face)
        glGetMaterialfv(face, pname, v);
    else if (light)
        glGetLightfv(light, pname, v);
    else
        glGetFloatv(pname, v);
    EXPECT_FLOAT_EQ(v[0], c.r) << std::hex << pname;
    EXPECT_FLOAT_EQ(v[1], c.g) << std::hex << pname;
    EXPECT_FLOAT_EQ(v[2], c.b) << std::hex << pname;
    EXPECT_FLOAT_EQ(v[3], c.a) << std::hex << pname;
}

} // namespace

using RendererStates = RendererTest;

// Each getter fills an object the caller owns. Several of these objects are first given values
// other than the expected ones, so a getter that wrote nothing would be noticed.
TEST_F(RendererStates, RecordsStartWithTheirTableValues)
{
    Material material;
    R().GetMaterial(material);
    EXPECT_EQ(material.diffuse, Math::Color(0.8f, 0.8f, 0.8f, 1));
    EXPECT_EQ(material.ambient, Math::Color(0.2f, 0.2f, 0.2f, 1));
    // The arguments run mode, colour, start, end, density, enabled. End is 2 and enabled is true
    // here, so the 100 and the false checked below can only have come from the renderer's record.
    FogState fog(FogExponential, Math::Color(0, 0, 0, 0), 1, 2, 3, true);
    R().GetFogState(fog);
    EXPECT_EQ(fog.colour, Math::Color(1, 1, 1, 1));
    EXPECT_EQ(fog.end, 100.0f);
    EXPECT_FALSE(fog.enabled);
    CullingState culling;
    // A default CullingState is enabled, so it is switched off first; otherwise the true below
    // would prove nothing about the getter.
    culling.enabled = false;
    R().GetCullingState(culling);
    EXPECT_TRUE(culling.enabled); // reported on although GL still has culling off
    EXPECT_FALSE(IsEnabled(GL_CULL_FACE));
    ScissorState scissor;
    R().GetScissorState(scissor);
    EXPECT_EQ(scissor.width, 640);
    TextureUnit5State unit;
    unit.mode = TextureReplace;
    R().GetTextureUnit5State(unit);
    EXPECT_EQ(unit.mode, TextureDecal);
    LightingState lighting;
    R().GetLightingState(lighting);
    EXPECT_TRUE(lighting.localViewer);
    EXPECT_EQ(R().GetCurrentColor(), Math::Color(0, 0, 0, 1));
    EXPECT_EQ(R().GetPrimitiveType(), PrimitiveTriangles);
}

// Capture fills the state object from the renderer's record and Apply hands it back to the setter.
// Both the record and GL are read at the end, since either could drift without the other.
TEST_F(RendererStates, CaptureThenApplyChangesNothing)
{
    AlphaBlendingState set;
    // These factors differ from those of a default AlphaBlendingState, source alpha and one minus
    // source alpha. A Capture that copied nothing would therefore make Apply overwrite them, and
    // the checks would fail.
    set.source = BlendOne;
    set.destination = BlendDestinationColor;
    set.enabled = true;
    R().SetAlphaBlendingState(set);
    AlphaBlendingState captured;
    captured.Capture(R());
    captured.Apply(R());
    AlphaBlendingState after;
    R().GetAlphaBlendingState(after);
    EXPECT_EQ(after.source, BlendOne);
    EXPECT_EQ(after.destination, BlendDestinationColor);
    EXPECT_TRUE(after.enabled);
    EXPECT_EQ(GetInteger(GL_BLEND_SRC), GL_ONE);
    EXPECT_EQ(GetInteger(GL_BLEND_DST), GL_DST_COLOR);
}

// The flags belong to each state object and not to the renderer's record: 77 goes in with the
// setter, yet the getter leaves the 5 that the receiving object already had, while the compare
// function does travel.
TEST_F(RendererStates, SetterCopiesDataButNotFlags)
{
    DepthBufferState state;
    state.function = CompareGreater;
    state.flags = 77;
    R().SetDepthBufferState(state);
    DepthBufferState out;
    out.flags = 5;
    R().GetDepthBufferState(out);
    EXPECT_EQ(out.function, CompareGreater);
    EXPECT_EQ(out.flags, 5u);
}

TEST_F(RendererStates, MaterialLightingNormalize)
{
    Material m(Math::Color(0.1f, 0.2f, 0.3f, 0.4f), Math::Color(0.5f, 0.6f, 0.7f, 0.8f),
               Math::Color(0.25f, 0.5f, 0.75f, 1), Math::Color(0.125f, 0, 0, 1), 17.0f);
    R().SetMaterial(m);
    // GL keeps a separate material for each face, so both are queried; a setter that named only
    // the front face would pass the first round and fail the second.
    for (GLenum face : {GL_FRONT, GL_BACK}) {
        ExpectColor(GL_AMBIENT, m.ambient, face);
        ExpectColor(GL_DIFFUSE, m.diffuse, face);
        ExpectColor(GL_SPECULAR, m.specular, face);
        ExpectColor(GL_EMISSION, m.emission, face);
        // Shininess is a single float, so it can't go through ExpectColor, which compares four
        // values.
        GLfloat shininess = 0;
        glGetMaterialfv(face, GL_SHININESS, &shininess);
        EXPECT_FLOAT_EQ(shininess, 17.0f);
    }

    LightingState lighting;
    lighting.ambient = Math::Color(0.3f, 0.4f, 0.5f, 1);
    // The two flags move in opposite directions, first viewer off with lighting on, then the
    // reverse. A setter that mixed them up would fail in both halves.
    lighting.localViewer = false;
    lighting.enabled = true;
    R().SetLightingState(lighting);
    EXPECT_TRUE(IsEnabled(GL_LIGHTING));
    EXPECT_EQ(GetFloat(GL_LIGHT_MODEL_LOCAL_VIEWER), 0.0f);
    ExpectColor(GL_LIGHT_MODEL_AMBIENT, lighting.ambient);
    lighting.localViewer = true;
    lighting.enabled = false;
    R().SetLightingState(lighting);
    EXPECT_FALSE(IsEnabled(GL_LIGHTING));
    EXPECT_EQ(GetFloat(GL_LIGHT_MODEL_LOCAL_VIEWER), 1.0f);

    NormalizeNormalsState normalize;
    normalize.enabled = true;
    R().SetNormalizeNormalsState(normalize);
    EXPECT_TRUE(IsEnabled(GL_NORMALIZE));
    normalize.enabled = false;
    R().SetNormalizeNormalsState(normalize);
    EXPECT_FALSE(IsEnabled(GL_NORMALIZE));
}

TEST_F(RendererStates, RasterSizesDitherOffsetShading)
{
    // Line width and point size get different values, 3 and 4, so neither check can be met by the
    // other's setter.
    LineState line;
    line.width = 3.0f;
    R().SetLineState(line);
    EXPECT_FLOAT_EQ(GetFloat(GL_LINE_WIDTH), 3.0f);
    PointState point;
    point.size = 4.0f;
    R().SetPointState(point);
    EXPECT_FLOAT_EQ(GetFloat(GL_POINT_SIZE), 4.0f);

    DitheringState dither;
    // GL starts with dithering on, so it is turned off first to make a change that can be seen,
    // and then on again.
    dither.enabled = false;
    R().SetDitheringState(dither);
    EXPECT_FALSE(IsEnabled(GL_DITHER));
    dither.enabled = true;
    R().SetDitheringState(dither);
    EXPECT_TRUE(IsEnabled(GL_DITHER));

    TriangleOffsetState offset;
    // Factor and units differ in size and sign, which shows both the argument order and that a
    // negative offset passes through unchanged.
    offset.factor = 1.5f;
    offset.units = -2.0f;
    offset.enabled = true;
    R().SetTriangleOffsetState(offset);
    EXPECT_TRUE(IsEnabled(GL_POLYGON_OFFSET_FILL));
    EXPECT_FLOAT_EQ(GetFloat(GL_POLYGON_OFFSET_FACTOR), 1.5f);
    EXPECT_FLOAT_EQ(GetFloat(GL_POLYGON_OFFSET_UNITS), -2.0f);

    ShadingState shading;
    // Code 1 alone gives smooth shading here. Code 2 lies past the known values and falls back to
    // flat.
    for (auto [code, expected] : {std::pair<uint32_t, GLint>{0, GL_FLAT}, {1, GL_SMOOTH}, {2, GL_FLAT}}) {
        shading.mode = code;
        R().SetShadingState(shading);
        EXPECT_EQ(GetInteger(GL_SHADE_MODEL), expected) << code;
    }

    FillingState filling;
    // An unknown code such as 7 falls back to filled polygons, so a bad value still draws solid
    // triangles.
    for (auto [code, expected] :
         {std::pair<uint32_t, GLint>{0, GL_POINT}, {1, GL_LINE}, {2, GL_FILL}, {7, GL_FILL}}) {
        filling.mode = code;
        R().SetFillingState(filling);
        // GL reports the polygon mode as two values, front then back. Both must match, because the
        // setter has to cover both faces.
        GLint modes[2] = {0, 0};
        glGetIntegerv(GL_POLYGON_MODE, modes);
        EXPECT_EQ(modes[0], expected) << code;
        EXPECT_EQ(modes[1], expected) << code;
    }
}

TEST_F(RendererStates, CompareFunctionsEverywhere)
{
    // The last row is one past the known codes and pins the fallback: 8 behaves as "never", which
    // is also what 0 gives.
    const std::pair<uint32_t, GLint> table[] = {{0, GL_NEVER},   {1, GL_LESS},     {2, GL_EQUAL},
                                                {3, GL_LEQUAL},  {4, GL_GREATER},  {5, GL_GEQUAL},
                                                {6, GL_NOTEQUAL}, {7, GL_ALWAYS},  {8, GL_NEVER}};
    // Depth, alpha and stencil tests share one numbering of compare functions, so a single table
    // drives all three setters. A change to the mapping has to hold for each of them.
    for (auto [code, expected] : table) {
        DepthBufferState depth;
        depth.function = code;
        R().SetDepthBufferState(depth);
        EXPECT_EQ(GetInteger(GL_DEPTH_FUNC), expected) << code;
        AlphaTestingState alpha;
        alpha.function = code;
        R().SetAlphaTestingState(alpha);
        EXPECT_EQ(GetInteger(GL_ALPHA_TEST_FUNC), expected) << code;
        StencilBufferState stencil;
        stencil.function = code;
        R().SetStencilBufferState(stencil);
        EXPECT_EQ(GetInteger(GL_STENCIL_FUNC), expected) << code;
    }
}

TEST_F(RendererStates, DepthStencilAlphaTest)
{
    DepthBufferState depth;
    // The test and the write mask are separate GL switches. Both go off and then on again, so the
    // later checks do not rest on GL's starting values.
    depth.enabled = false;
    depth.writeEnabled = false;
    R().SetDepthBufferState(depth);
    EXPECT_FALSE(IsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetInteger(GL_DEPTH_WRITEMASK), GL_FALSE);
    depth.enabled = true;
    depth.writeEnabled = true;
    R().SetDepthBufferState(depth);
    EXPECT_TRUE(IsEnabled(GL_DEPTH_TEST));
    EXPECT_EQ(GetInteger(GL_DEPTH_WRITEMASK), GL_TRUE);

    StencilBufferState stencil;
    stencil.enabled = true;
    // Reference, compare mask, write mask and the three operations all differ from one another.
    // Any two swapped on the way to GL would show: 0x0F must arrive as the value mask and 0x3C as
    // the write mask.
    stencil.reference = 3;
    stencil.mask = 0x0F;
    stencil.writeMask = 0x3C;
    stencil.failOperation = StencilReplace;
    // This applies where the stencil test passes and the depth test then fails, which GL reports
    // as the "pass depth fail" operation; passOperation applies where both pass.
    stencil.depthFailOperation = StencilIncrement;
    stencil.passOperation = StencilInvert;
    R().SetStencilBufferState(stencil);
    EXPECT_TRUE(IsEnabled(GL_STENCIL_TEST));
    EXPECT_EQ(GetInteger(GL_STENCIL_REF), 3);
    EXPECT_EQ(GetInteger(GL_STENCIL_VALUE_MASK), 0x0F);
    EXPECT_EQ(GetInteger(GL_STENCIL_WRITEMASK), 0x3C);
    EXPECT_EQ(GetInteger(GL_STENCIL_FAIL), GL_REPLACE);
    EXPECT_EQ(GetInteger(GL_STENCIL_PASS_DEPTH_FAIL), GL_INCR);
    EXPECT_EQ(GetInteger(GL_STENCIL_PASS_DEPTH_PASS), GL_INVERT);
    // Code 6 is past the known operations and falls back to keeping the stored stencil value.
    const std::pair<uint32_t, GLint> operations[] = {{0, GL_KEEP},    {1, GL_ZERO}, {2, GL_REPLACE}, {3, GL_INCR},
                                                     {4, GL_DECR},    {5, GL_INVERT}, {6, GL_KEEP}};
    // Walks the table through the fail operation alone; the other fields keep the values set
    // above, as the same state object is reused.
    for (auto [code, expected] : operations) {
        stencil.failOperation = code;
        R().SetStencilBufferState(stencil);
        EXPECT_EQ(GetInteger(GL_STENCIL_FAIL), expected) << code;
    }

    AlphaTestingState alpha;
    alpha.enabled = true;
    alpha.function = CompareGreater;
    alpha.reference = 0.5f;
    R().SetAlphaTestingState(alpha);
    EXPECT_TRUE(IsEnabled(GL_ALPHA_TEST));
    EXPECT_FLOAT_EQ(GetFloat(GL_ALPHA_TEST_REF), 0.5f);
}

TEST_F(RendererStates, BlendFactors)
{
    // Codes run in pairs, a factor and then its "one minus" form, from 2 to 9. Code 11 is unknown
    // and falls back to zero.
    const std::pair<uint32_t, GLint> table[] = {
        {0, GL_ZERO},          {1, GL_ONE},
        {2, GL_SRC_COLOR},     {3, GL_ONE_MINUS_SRC_COLOR},
        {4, GL_DST_COLOR},     {5, GL_ONE_MINUS_DST_COLOR},
        {6, GL_SRC_ALPHA},     {7, GL_ONE_MINUS_SRC_ALPHA},
        {8, GL_DST_ALPHA},     {9, GL_ONE_MINUS_DST_ALPHA},
        {10, GL_SRC_ALPHA_SATURATE}, {11, GL_ZERO}};
    for (auto [code, expected] : table) {
        AlphaBlendingState blend;
        blend.enabled = true;
        blend.source = code;
        // For code 10 the destination becomes 1, GL_ONE, so the pair stays valid for GL; with any
        // other code the same factor is tested on both sides at once.
        blend.destination = code == 10 ? 1 : code; // saturate is a source factor only
        R().SetAlphaBlendingState(blend);
        EXPECT_TRUE(IsEnabled(GL_BLEND));
        EXPECT_EQ(GetInteger(GL_BLEND_SRC), expected) << code;
        // With code 10 the destination was replaced above, so it would read back as GL_ONE and not
        // as the expected saturate factor.
        if (code != 10) {
            EXPECT_EQ(GetInteger(GL_BLEND_DST), expected) << code;
        }
    }
}

TEST_F(RendererStates, FogCullingScissorColorMask)
{
    // Start 2, end 50 and density 0.125 are all distinct, so each must reach its own GL parameter.
    // Density is checked although linear fog does not use it, because the setter passes it on in
    // this mode too.
    FogState fog(FogLinear, Math::Color(0.25f, 0.5f, 0.75f, 1), 2, 50, 0.125f, true);
    R().SetFogState(fog);
    EXPECT_TRUE(IsEnabled(GL_FOG));
    EXPECT_EQ(GetInteger(GL_FOG_MODE), GL_LINEAR);
    ExpectColor(GL_FOG_COLOR, fog.colour);
    EXPECT_FLOAT_EQ(GetFloat(GL_FOG_START), 2);
    EXPECT_FLOAT_EQ(GetFloat(GL_FOG_END), 50);
    EXPECT_FLOAT_EQ(GetFloat(GL_FOG_DENSITY), 0.125f);
    // Code 5 is unknown and ends up as squared exponential fog, the same as code 2.
    for (auto [code, expected] : {std::pair<uint32_t, GLint>{1, GL_EXP}, {2, GL_EXP2}, {5, GL_EXP2}}) {
        fog.mode = code;
        R().SetFogState(fog);
        EXPECT_EQ(GetInteger(GL_FOG_MODE), expected) << code;
    }

    CullingState culling;
    // Code 0 culls back faces; 1 and the unknown 3 both cull front faces. The state's enabled flag
    // is not touched here, as a default CullingState already has it on.
    for (auto [code, expected] : {std::pair<uint32_t, GLint>{0, GL_BACK}, {1, GL_FRONT}, {3, GL_FRONT}}) {
        culling.face = code;
        R().SetCullingState(culling);
        EXPECT_TRUE(IsEnabled(GL_CULL_FACE));
        EXPECT_EQ(GetInteger(GL_CULL_FACE_MODE), expected) << code;
    }

    ScissorState scissor;
    // Four different numbers, so a swapped x and y or width and height would be seen in the box GL
    // returns.
    scissor.x = 3;
    scissor.y = 4;
    scissor.width = 20;
    scissor.height = 10;
    scissor.enabled = true;
    R().SetScissorState(scissor);
    EXPECT_TRUE(IsEnabled(GL_SCISSOR_TEST));
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    EXPECT_EQ(box[0], 3);
    EXPECT_EQ(box[1], 4);
    EXPECT_EQ(box[2], 20);
    EXPECT_EQ(box[3], 10);

    ColorMaskState mask;
    // Red and blue are left at their defaults, which are on. The alternating pattern on, off, on,
    // off reveals channels passed in the wrong order.
    mask.green = false;
    mask.alpha = false;
    R().SetColorMaskState(mask);
    GLboolean channels[4];
    glGetBooleanv(GL_COLOR_WRITEMASK, channels);
    EXPECT_EQ(channels[0], GL_TRUE);
    EXPECT_EQ(channels[1], GL_FALSE);
    EXPECT_EQ(channels[2], GL_TRUE);
    EXPECT_EQ(channels[3], GL_FALSE);
}

TEST_F(RendererStates, CurrentColourState)
{
    // Goes one way through Apply to GL and the other way through Capture from the renderer, with
    // four different channels so that their order is checked as well.
    CurrentColorState colour;
    colour.colour = Math::Color(0.5f, 0.25f, 1, 0.75f);
    colour.Apply(R());
    ExpectColor(GL_CURRENT_COLOR, colour.colour);
    CurrentColorState captured;
    captured.Capture(R());
    EXPECT_EQ(captured.colour, colour.colour);
}

// ---- texture units ----

TEST_F(RendererStates, TextureUnitWithoutTextureOnlyRecords)
{
    // No texture is bound on unit 0, so the setter stores the state but sends neither the enable
    // nor the environment mode to GL. The tests that look at GL's texture state therefore bind a
    // texture first.
    TextureUnit0State unit;
    unit.enabled = true;
    unit.mode = TextureReplace;
    R().SetTextureUnit0State(unit);
    EXPECT_FALSE(IsEnabled(GL_TEXTURE_2D));
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_MODULATE); // GL's own default, untouched
    TextureUnit0State out;
    R().GetTextureUnit0State(out);
    EXPECT_TRUE(out.enabled);
    EXPECT_EQ(out.mode, TextureReplace);
}

TEST_F(RendererStates, TextureUnitFiltersFollowMipmaps)
{
    // One row: whether the texture has mipmaps, the filter code asked for, and the two GL filters
    // that must result. Mipmaps affect the minification filter only, as GL has no mipmapped
    // magnification.
    struct Case {
        bool mipmaps;
        uint32_t filter;
        GLint magnification, minification;
    };
    // The unknown filter 9 falls back to plain nearest for both directions, even though that
    // texture has mipmaps.
    const Case cases[] = {{false, FilterNearest, GL_NEAREST, GL_NEAREST},
                          {true, FilterNearest, GL_NEAREST, GL_NEAREST_MIPMAP_NEAREST},
                          {false, FilterLinear, GL_LINEAR, GL_LINEAR},
                          {true, FilterLinear, GL_LINEAR, GL_LINEAR_MIPMAP_LINEAR},
                          {true, 9, GL_NEAREST, GL_NEAREST}};
    for (const Case& c : cases) {
        // Each case gets a new texture object, so filters left by the case before cannot satisfy
        // the checks.
        Core::SmartPtr<ITexture> texture(CORE_NEW FakeTexture(c.mipmaps));
        R().SetTexture(0, texture);
        TextureUnit0State unit;
        unit.enabled = true;
        unit.filter = c.filter;
        R().SetTextureUnit0State(unit);
        EXPECT_TRUE(IsEnabled(GL_TEXTURE_2D));
        // Filtering belongs to the texture object: it is set there before a draw samples it.
        R().ApplyTextureParameters();
        GLint magnification = 0, minification = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &magnification);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minification);
        EXPECT_EQ(magnification, c.magnification) << c.filter << " mipmaps " << c.mipmaps;
        EXPECT_EQ(minification, c.minification) << c.filter << " mipmaps " << c.mipmaps;
        // The renderer holds its own reference to a bound texture, so it has to let go here for
        // the texture to be released at the end of the pass.
        R().SetTexture(0, nullptr);
    }
}

TEST_F(RendererStates, TextureUnitModesAndWraps)
{
    Core::SmartPtr<ITexture> texture(CORE_NEW FakeTexture(false));
    R().SetTexture(0, texture);
    // The environment mode belongs to the texture unit, so it is readable right after the setter,
    // without ApplyTextureParameters. The unknown code 9 falls back to blend.
    const std::pair<uint32_t, GLint> modes[] = {
        {0, GL_REPLACE}, {1, GL_DECAL}, {2, GL_MODULATE}, {3, GL_BLEND}, {9, GL_BLEND}};
    for (auto [code, expected] : modes) {
        TextureUnit0State unit;
        unit.mode = code;
        R().SetTextureUnit0State(unit);
        GLint mode = 0;
        glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
        EXPECT_EQ(mode, expected) << code;
    }
    // Wrapping belongs to the texture object, unlike the mode above, and so reaches GL through
    // ApplyTextureParameters. The unknown code 4 falls back to GL_CLAMP.
    const std::pair<uint32_t, GLint> wraps[] = {
        {0, GL_REPEAT}, {1, GL_CLAMP}, {2, GL_CLAMP_TO_EDGE}, {3, GL_CLAMP_TO_BORDER}, {4, GL_CLAMP}};
    for (auto [code, expected] : wraps) {
        TextureUnit0State unit;
        unit.wrapS = code;
        // T is given a different wrap from S each time: code 0 pairs repeat on S with clamp to
        // edge on T, and the other codes pair their own wrap on S with repeat on T. Setting one
        // axis from the other's field would fail.
        unit.wrapT = code == 0 ? 2 : 0;
        R().SetTextureUnit0State(unit);
        R().ApplyTextureParameters();
        GLint s = 0, t = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &s);
        glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &t);
        EXPECT_EQ(s, expected) << code;
        EXPECT_EQ(t, code == 0 ? GL_CLAMP_TO_EDGE : GL_REPEAT) << code;
    }
    // A default unit state is not enabled, so texturing stays off even with a texture bound.
    TextureUnit0State off;
    R().SetTextureUnit0State(off);
    EXPECT_FALSE(IsEnabled(GL_TEXTURE_2D));
}

TEST_F(RendererStates, TextureGenerationTwoDimensional)
{
    // The texture must be bound before the unit state is set; with an empty unit the setter would
    // only record the state and no generation would be switched on.
    Core::SmartPtr<ITexture> texture(CORE_NEW FakeTexture(false));
    R().SetTexture(0, texture);
    TextureUnit0State unit;
    unit.textureGeneration = true;
    R().SetTextureUnit0State(unit);
    const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    const GLenum switches[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(IsEnabled(switches[i])) << i;
        GLint mode = 0;
        glGetTexGeniv(coordinates[i], GL_TEXTURE_GEN_MODE, &mode);
        EXPECT_EQ(mode, GL_EYE_LINEAR);
        GLfloat plane[4];
        glGetTexGenfv(coordinates[i], GL_EYE_PLANE, plane);
        // The four planes form an identity matrix, so each coordinate takes one eye space
        // component: for i = 1 the plane is (0, 1, 0, 0) and t becomes eye y. GL multiplies an eye
        // plane by the inverse modelview matrix when it is set, so reading it back unchanged means
        // that matrix was the identity then.
        for (int j = 0; j < 4; ++j)
            EXPECT_FLOAT_EQ(plane[j], i == j ? 1.0f : 0.0f) << i << "," << j;
    }
    unit.textureGeneration = false;
    R().SetTextureUnit0State(unit);
    for (GLenum s : switches)
        EXPECT_FALSE(IsEnabled(s));
}

TEST_F(RendererStates, OneDimensionalUnitUsesObjectPlaneAndNoWrapT)
{
    // The second argument makes the texture one-dimensional, which is why its name is looked for
    // in the 1D binding.
    Core::SmartPtr<ITexture> texture(CORE_NEW FakeTexture(false, true));
    R().SetTexture(1, texture);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_1D), static_cast<GLint>(texture->GetHandle()));
    // The plane's four coefficients travel in a colour: r is the factor for object x and a the
    // constant term, giving s = 0.5x + 0.25.
    R().SetTexGenPlane(Math::Color(0.5f, 0, 0, 0.25f));
    TextureUnit1State unit;
    unit.oneDimensional = true;
    unit.enabled = true;
    unit.textureGeneration = true;
    unit.wrapS = WrapClampToEdge;
    unit.wrapT = WrapClampToEdge;
    R().SetTextureUnit1State(unit);
    // The setter leaves its unit active. The enable and generation queries that follow read the
    // active unit, so they depend on this being unit 1.
    EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE1);
    EXPECT_TRUE(IsEnabled(GL_TEXTURE_1D));
    EXPECT_TRUE(IsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(IsEnabled(GL_TEXTURE_GEN_T));
    GLint mode = 0;
    glGetTexGeniv(GL_S, GL_TEXTURE_GEN_MODE, &mode);
    EXPECT_EQ(mode, GL_OBJECT_LINEAR);
    GLfloat plane[4];
    glGetTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
    EXPECT_FLOAT_EQ(plane[0], 0.5f);
    EXPECT_FLOAT_EQ(plane[3], 0.25f);
    R().ApplyTextureParameters();
    GLint s = 0, t = 0;
    glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_WRAP_S, &s);
    // Clamp to edge was asked for T as well, but a one-dimensional texture has no T axis to wrap;
    // GL must still report its own default, repeat.
    glGetTexParameteriv(GL_TEXTURE_1D, GL_TEXTURE_WRAP_T, &t);
    EXPECT_EQ(s, GL_CLAMP_TO_EDGE);
    EXPECT_EQ(t, GL_REPEAT);
}

TEST_F(RendererStates, TextureStateReachesItsOwnUnit)
{
    // These stop the test at once, since everything below needs a fourth unit to exist in the
    // driver.
    ASSERT_TRUE(R().HasMultitexture());
    ASSERT_GE(R().GetTextureUnitCount(), 4);
    Core::SmartPtr<ITexture> texture(CORE_NEW FakeTexture(false));
    R().SetTexture(3, texture);
    Core::SmartPtr<State> state(CORE_NEW TextureUnit3State);
    // The state is handled through its base classes from here on, so what reaches the renderer
    // depends on virtual calls and not on the static type.
    static_cast<TexturingState&>(*state).mode = TextureReplace;
    static_cast<TexturingState&>(*state).enabled = true;
    // Clone returns a new object that this pointer owns. The copy has to keep both its concrete
    // type and its fields: Apply must still go to unit 3 and carry the replace mode.
    Core::SmartPtr<Core::Object> clone(state->Clone());
    static_cast<State&>(*clone).Apply(R());
    EXPECT_EQ(R().GetCurrentTextureUnit(), 3u);
    EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE3);
    EXPECT_TRUE(IsEnabled(GL_TEXTURE_2D));
    GLint mode = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    EXPECT_EQ(mode, GL_REPLACE);
    TextureUnit3State out;
    R().GetTextureUnit3State(out);
    EXPECT_EQ(out.mode, TextureReplace);
    // Unit 0 still has the mode it started with, so the state was not recorded for the wrong unit
    // as well.
    TextureUnit0State unit0;
    R().GetTextureUnit0State(unit0);
    EXPECT_EQ(unit0.mode, TextureDecal);
}

TEST_F(RendererStates, TexturesOnUnitsAndBeyond)
{
    Core::SmartPtr<ITexture> texture(CORE_NEW FakeTexture(false));
    R().SetTexture(5, texture);
    EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE5);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(texture->GetHandle()));
    EXPECT_EQ(R().GetTexture(5), texture);
    // One reference is held by this test and one by the renderer's record for unit 5.
    EXPECT_EQ(texture->GetRefCount(), 2);

    // A unit the driver does not have: recorded, bound on whatever unit is active.
    const unsigned beyond = static_cast<unsigned>(R().GetTextureUnitCount()) + 1;
    // The index must exceed the driver's units but still fit the renderer's own table of records,
    // or there would be nowhere to keep the texture.
    ASSERT_LT(beyond, OGLRenderer::MaxTextureUnits);
    Core::SmartPtr<ITexture> other(CORE_NEW FakeTexture(false));
    R().SetTexture(beyond, other);
    EXPECT_EQ(R().GetTexture(beyond), other);
    // The renderer reports unit 0 while GL's active unit stays at 5, so the binding read below is
    // that of unit 5, where the new name has replaced the earlier one.
    EXPECT_EQ(R().GetCurrentTextureUnit(), 0u);
    EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), GL_TEXTURE5);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(other->GetHandle()));

    // Null unbinds both targets of the unit.
    Core::SmartPtr<ITexture> line(CORE_NEW FakeTexture(false, true));
    // A one-dimensional texture goes in first so that the 1D target has something to lose when
    // null is set.
    R().SetTexture(2, line);
    R().SetTexture(2, nullptr);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_1D), 0);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), 0);
    EXPECT_FALSE(R().GetTexture(2));
    // Clearing the record drops the renderer's reference, taking the count from 2 back to 1.
    R().SetTexture(5, nullptr);
    EXPECT_EQ(texture->GetRefCount(), 1);
}

// ---- lights ----

TEST_F(RendererStates, NullLightDisablesAndLoadsDefaults)
{
    // Sets the light up with other values first. GL's own default diffuse colour for lights other
    // than light 0 is black, so the white expected after null has to be sent by the renderer.
    Core::SmartPtr<PointLight> point(CORE_NEW PointLight);
    point->enabled = 1;
    point->diffuse = Math::Color(0.5f, 0, 0, 1);
    R().SetLight(3, point);
    EXPECT_TRUE(IsEnabled(GL_LIGHT3));
    R().SetLight(3, nullptr);
    EXPECT_FALSE(IsEnabled(GL_LIGHT3));
    ExpectColor(GL_DIFFUSE, Math::Color(1, 1, 1, 1), 0, GL_LIGHT3);
    ExpectColor(GL_AMBIENT, Math::Color(0, 0, 0, 1), 0, GL_LIGHT3);
    ExpectColor(GL_POSITION, Math::Color(0, 0, 1, 0), 0, GL_LIGHT3); // towards -z: from +z
    EXPECT_FALSE(R().GetLight(3));
}

TEST_F(RendererStates, LightKinds)
{
    Core::SmartPtr<DirectionalLight> sun(CORE_NEW DirectionalLight);
    // GL wants the direction towards the light, with w = 0 marking it as infinitely far away. The
    // travel direction (1, 2, 3) is therefore negated to (-1, -2, -3, 0).
    sun->direction = Math::Vector3(1, 2, 3);
    sun->enabled = 1;
    R().SetLight(0, sun);
    EXPECT_TRUE(IsEnabled(GL_LIGHT0));
    ExpectColor(GL_POSITION, Math::Color(-1, -2, -3, 0), 0, GL_LIGHT0);
    EXPECT_EQ(R().GetLight(0), Core::SmartPtr<Light>(sun));

    Core::SmartPtr<PointLight> bulb(CORE_NEW PointLight);
    bulb->position = Math::Vector3(4, 5, 6);
    bulb->linearAttenuation = 0.5f;
    // The bulb was never enabled, so its GL light stays off, yet its parameters are loaded all the
    // same.
    R().SetLight(1, bulb);
    EXPECT_FALSE(IsEnabled(GL_LIGHT1));
    ExpectColor(GL_POSITION, Math::Color(4, 5, 6, 1), 0, GL_LIGHT1);
    GLfloat value = 0;
    glGetLightfv(GL_LIGHT1, GL_SPOT_CUTOFF, &value);
    // A cutoff of 180 is GL's way of saying "no cone": the light shines in all directions. Its
    // position has w = 1, unlike that of the directional light.
    EXPECT_FLOAT_EQ(value, 180.0f);
    glGetLightfv(GL_LIGHT1, GL_LINEAR_ATTENUATION, &value);
    EXPECT_FLOAT_EQ(value, 0.5f);

    Core::SmartPtr<SpotLight> spot(CORE_NEW SpotLight);
    spot->position = Math::Vector3(1, 1, 1);
    spot->direction = Math::Vector3(0, -1, 0);
    spot->cutoff = 30.0f;
    spot->exponent = 2.0f;
    spot->quadraticAttenuation = 0.25f;
    // Light 7 is the last of the eight lights GL guarantees, so this also covers the upper end of
    // the index range.
    R().SetLight(7, spot);
    glGetLightfv(GL_LIGHT7, GL_SPOT_CUTOFF, &value);
    EXPECT_FLOAT_EQ(value, 30.0f);
    glGetLightfv(GL_LIGHT7, GL_SPOT_EXPONENT, &value);
    EXPECT_FLOAT_EQ(value, 2.0f);
    glGetLightfv(GL_LIGHT7, GL_QUADRATIC_ATTENUATION, &value);
    EXPECT_FLOAT_EQ(value, 0.25f);
    // GL writes three floats for a spot direction, so the fourth element stays unset and must not
    // be read.
    GLfloat direction[4];
    glGetLightfv(GL_LIGHT7, GL_SPOT_DIRECTION, direction);
    EXPECT_FLOAT_EQ(direction[1], -1.0f);
}

// ---- the state cache ----

TEST_F(RendererStates, SettersSkipWhatGLHoldsUntilTheCacheIsInvalidated)
{
    AlphaBlendingState blending;
    blending.enabled = true;
    R().SetAlphaBlendingState(blending);
    EXPECT_TRUE(IsEnabled(GL_BLEND));
    // Changed behind the renderer's back: the renderer believes GL still blends.
    glDisable(GL_BLEND);
    // These factors differ from those in the state, so the check after the next setter call can
    // tell a skipped call from an issued one.
    glBlendFunc(GL_ONE, GL_ONE);
    // The values equal the renderer's record, so nothing is sent and GL keeps what was set
    // directly. Code that touches GL on its own must invalidate the cache, or later setters may do
    // nothing.
    R().SetAlphaBlendingState(blending);
    EXPECT_FALSE(IsEnabled(GL_BLEND));
    EXPECT_EQ(GetInteger(GL_BLEND_SRC), GL_ONE);
    // Told, it issues everything again.
    Renderer::InvalidateStateCache();
    R().SetAlphaBlendingState(blending);
    EXPECT_TRUE(IsEnabled(GL_BLEND));
    // These are the factors of a default AlphaBlendingState; only enabled was changed above.
    EXPECT_EQ(GetInteger(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(GetInteger(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);

    // A value that differs is always issued.
    R().SetCurrentColor(Math::Color(1, 0, 0, 1));
    R().SetCurrentColor(Math::Color(0, 1, 0, 1));
    ExpectColor(GL_CURRENT_COLOR, Math::Color(0, 1, 0, 1));
    Math::Matrix4x4 world = Math::Matrix4x4::Translation(1, 2, 3);
    R().SetWorldMatrix(world);
    R().SetProjectionMatrix(Math::Matrix4x4::Identity());
    // The same world matrix comes again after a projection change. Whether or not the matrix
    // itself is sent again, the matrix mode must end at modelview and the projection must not have
    // landed there.
    R().SetWorldMatrix(world);
    EXPECT_EQ(GetInteger(GL_MATRIX_MODE), GL_MODELVIEW);
    GLfloat modelView[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, modelView);
    // GL stores matrices by column, so the translation sits in elements 12 to 14; element 13 is
    // the y part, 2 from (1, 2, 3).
    EXPECT_FLOAT_EQ(modelView[13], 2.0f);
}

TEST_F(RendererStates, TextureParametersFollowTheTextureAndReachGLBeforeADraw)
{
    Core::SmartPtr<ITexture> texture(CORE_NEW FakeTexture(true));
    R().SetTexture(0, texture);
    TextureUnit0State linear;
    linear.enabled = true;
    linear.filter = FilterLinear;
    linear.wrapS = linear.wrapT = WrapClampToEdge;
    R().SetTextureUnit0State(linear);
    // Restored and applied again before anything is drawn: GL never sees the nearest filter.
    TextureUnit0State restored;
    R().SetTextureUnit0State(restored);
    R().SetTextureUnit0State(linear);
    // The renderer is handed this local array for the draw, so the pointer is cleared right after
    // Draw and before the array goes out of scope.
    Math::Vector3 triangle[3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    R().SetVertexArray(triangle);
    R().SetPrimitiveType(PrimitiveTriangles);
    // Nothing here calls ApplyTextureParameters; the draw itself must send the pending parameters
    // before it samples the texture.
    R().Draw(3);
    R().SetVertexArray(nullptr);
    GLint minification = 0, wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minification);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, &wrap);
    EXPECT_EQ(minification, GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(wrap, GL_CLAMP_TO_EDGE);
    // The texture tracks the parameters it should have and those GL was last given. After a draw
    // the two must agree, which is what lets later draws skip the calls.
    EXPECT_EQ(texture->AppliedParameters(), texture->WantedParameters());

    // The texture keeps them while it is unbound; another texture gets its own.
    R().SetTextureUnit0State(restored);
    // The unit state was changed just before, but the texture is unbound without a draw or an
    // ApplyTextureParameters call, so that change never reaches its GL object. The last check in
    // this test still finds the linear mipmap filter there.
    R().SetTexture(0, nullptr);
    Core::SmartPtr<ITexture> other(CORE_NEW FakeTexture(false));
    R().SetTexture(0, other);
    R().SetTextureUnit0State(restored);
    R().ApplyTextureParameters();
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minification);
    EXPECT_EQ(minification, GL_NEAREST);
    glBindTexture(GL_TEXTURE_2D, texture->GetHandle());
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &minification);
    EXPECT_EQ(minification, GL_LINEAR_MIPMAP_LINEAR);
    // The bind above went straight to GL, so the renderer's idea of the current binding no longer
    // holds and must be dropped before it is used again.
    Renderer::InvalidateStateCache();
    R().SetTexture(0, nullptr);
}

TEST_F(RendererStates, BindingsSurviveUploadsAndDeletedNames)
{
    // A texture upload binds the new texture on the active unit behind the renderer's back.
    TestImages::TempFolder folder;
    TestImages::WritePng(folder / "a.png", 2, 2, TestImages::Solid(2, 2, {1, 2, 3, 255}));
    TestImages::WritePng(folder / "b.png", 2, 2, TestImages::Solid(2, 2, {4, 5, 6, 255}));
    Core::SmartPtr<ITexture> a = TextureOGL::Load(Core::String(folder / "a.png"), false);
    R().SetTexture(0, a);
    // Loading b leaves b bound in GL while the renderer's record still names a. Setting a again
    // must therefore bind it, although by the record nothing has changed.
    Core::SmartPtr<ITexture> b = TextureOGL::Load(Core::String(folder / "b.png"), false);
    R().SetTexture(0, a);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(a->GetHandle()));

    // A deleted name is unbound, and GL may give it to the next texture.
    Core::SmartPtr<ITexture> doomed(CORE_NEW FakeTexture(false));
    R().SetTexture(0, doomed);
    // GL resets the binding to 0 when a bound name is deleted.
    doomed->DeleteHandle();
    // Made after the deletion so that GL can hand out the freed number again. If it does, a cache
    // that compared just the names would skip the bind and leave 0 bound.
    Core::SmartPtr<ITexture> next(CORE_NEW FakeTexture(false));
    R().SetTexture(0, next);
    EXPECT_EQ(GetInteger(GL_TEXTURE_BINDING_2D), static_cast<GLint>(next->GetHandle()));
    R().SetTexture(0, nullptr);
}

namespace {

// Four texels magnified over the window: linear filtering blends them, nearest does not.
Core::SmartPtr<ITexture> FourTexels(const TestImages::TempFolder& folder)
{
    const std::string file = folder / "four.png";
    // The texels are red, green, blue and yellow, row by row, all opaque. None has 255 in all
    // three colour channels, which the deleted-texture check further down relies on.
    TestImages::WritePng(file, 2, 2, {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 0, 255});
    return TextureOGL::Load(Core::String(file), false);
}

// Replace mode makes the picture depend on the texels alone, and clamping to the edge keeps linear
// filtering from blending in texels of the opposite border.
TextureUnit0State LinearClamped()
{
    TextureUnit0State unit;
    unit.enabled = true;
    unit.mode = TextureReplace;
    unit.filter = FilterLinear;
    unit.wrapS = unit.wrapT = WrapClampToEdge;
    return unit;
}

// Reads a parameter straight from a GL texture object on the active unit; name 0 reads the
// target's default object. It leaves that target unbound and the state cache invalidated, so a
// caller that wants to draw afterwards has to bind its texture again.
GLint TextureParameter(GLenum target, GLuint name, GLenum parameter)
{
    GLint value = 0;
    glBindTexture(target, name);
    glGetTexParameteriv(target, parameter, &value);
    glBindTexture(target, 0);
    // Bound behind the renderer's back.
    Renderer::InvalidateStateCache();
    return value;
}

} // namespace

// Code outside the renderer that sets a texture object's parameters, or makes the object anew
// under its name, and says so: the next draw sets every parameter again and draws as before.
TEST_F(RendererStates, AnInvalidatedStateCacheSetsTextureParametersAgain)
{
    TestImages::TempFolder folder;
    Core::SmartPtr<ITexture> texture = FourTexels(folder);
    const TextureUnit0State unit = LinearClamped();
    // Goes through the renderer's normal setters each time, with the same texture and the same
    // state, so any difference between pictures comes from what happened to the GL object in
    // between.
    auto draw = [&] {
        R().SetTexture(0, texture);
        R().SetTextureUnit0State(unit);
        return DrawOverWindow(R());
    };
    const std::vector<uint8_t> reference = draw();
    const GLuint name = texture->GetHandle();
    // Room for 2 by 2 texels of four bytes, 16 in all. The texels are read back so that the object
    // made anew below can be given the same picture.
    std::vector<uint8_t> texels(2 * 2 * 4);
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());

    const std::pair<const char*, std::function<void()>> changes[] = {
        {"parameters set",
         [&] {
             // All four values differ from those of LinearClamped, so each one left in place would
             // be a parameter the renderer did not set again.
             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
             glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
         }},
        {"object made anew",
         [&] {
             // Binding the deleted number creates a new object under it, with GL's default
             // parameters. The texture's handle does not change, so nothing but the invalidation
             // can tell the renderer. With the default mipmapped filter and a single level, the
             // texture would be incomplete and not sampled at all.
             glDeleteTextures(1, &name);
             glBindTexture(GL_TEXTURE_2D, name);
             glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
         }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        glBindTexture(GL_TEXTURE_2D, name);
        change();
        glBindTexture(GL_TEXTURE_2D, 0);
        // Has to come before the draw: the renderer's record still says that this texture's
        // parameters are already in GL.
        Renderer::InvalidateStateCache();
        // The picture covers the effect of all the parameters together; the two reads below then
        // look at the object itself.
        EXPECT_TRUE(draw() == reference);
        EXPECT_EQ(TextureParameter(GL_TEXTURE_2D, name, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(TextureParameter(GL_TEXTURE_2D, name, GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    }
    R().SetTexture(0, nullptr);
}

// A texture reloaded or deleted while it is bound: the next draw, with no SetTexture between,
// samples its name as it is now (the new one, or none), and sets parameters on that object
// only. Nor does a one-dimensional state set anything on the one-dimensional binding for a
// two-dimensional texture.
TEST_F(RendererStates, ABoundTextureReloadedOrDeletedIsSampledAsItIsNow)
{
    TestImages::TempFolder folder;
    // What GL gives a texture object that nobody set parameters on.
    constexpr GLint Untouched = GL_NEAREST_MIPMAP_LINEAR;
    // Both rounds delete the GL object while the texture is bound; one then loads it again and the
    // other leaves the texture without a name.
    for (bool reload : {true, false}) {
        SCOPED_TRACE(reload ? "reloaded" : "deleted");
        Core::SmartPtr<ITexture> texture = FourTexels(folder);
        R().SetTexture(0, texture);
        R().SetTextureUnit0State(LinearClamped());
        const std::vector<uint8_t> before = DrawOverWindow(R());
        // The renderer still has this texture recorded on unit 0, but GL's binding has dropped to
        // 0. The next draw has to notice this by itself.
        texture->DeleteHandle();
        if (reload)
            texture->Reload();
        const std::vector<uint8_t> after = DrawOverWindow(R());
        if (reload) {
            EXPECT_TRUE(after == before);
            // The new object started with GL's defaults, so linear filtering and clamping here
            // mean the draw set the parameters on it, without another call to the unit's setter.
            EXPECT_EQ(TextureParameter(GL_TEXTURE_2D, texture->GetHandle(), GL_TEXTURE_MIN_FILTER), GL_LINEAR);
            EXPECT_EQ(TextureParameter(GL_TEXTURE_2D, texture->GetHandle(), GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE);
        } else {
            // Three bytes of 255 for each pixel means white throughout. Had a texel been sampled,
            // at most two of its colour channels could be 255, as in yellow, and the count would
            // fall short.
            EXPECT_EQ(std::count(after.begin(), after.end(), 255), 3 * Width * Height) << "nothing sampled";
        }
        // While the deleted name is unbound, parameter calls would land on the default texture
        // object, name 0. Its filter must still be the one GL gave it.
        EXPECT_EQ(TextureParameter(GL_TEXTURE_2D, 0, GL_TEXTURE_MIN_FILTER), Untouched);
        R().SetTexture(0, nullptr);
    }

    Core::SmartPtr<ITexture> texture = FourTexels(folder);
    R().SetTexture(0, texture);
    TextureUnit0State line = LinearClamped();
    // The state claims one dimension but the bound texture has two, so the target has to follow
    // the texture. Otherwise the parameters would go to whatever the 1D target has bound, here
    // object 0, and change its filter.
    line.oneDimensional = true;
    R().SetTextureUnit0State(line);
    R().ApplyTextureParameters();
    EXPECT_EQ(TextureParameter(GL_TEXTURE_1D, 0, GL_TEXTURE_MIN_FILTER), Untouched);
    R().SetTexture(0, nullptr);
}
