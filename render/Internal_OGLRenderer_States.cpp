// The renderer's render-state records and how each is turned into OpenGL settings; lights.
#include <GL/gl.h>

#include <algorithm>

#include "render/Internal_GLEntryPoints.h"
#include "render/Internal_OGLRenderer.h"
#include "render/Renderer_Texture.h"

namespace Renderer {

namespace {

// Goes straight to GL and leaves the state cache uninformed. SetCapability wraps it with the
// cache; a direct call suits only switches whose cache slot is not known.
void Enable(GLenum capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

// Shared by the stencil, depth and alpha tests. A value without a case becomes GL_NEVER, so an
// unknown function rejects everything instead of raising a GL error.
GLenum ToGLCompare(uint32_t function)
{
    switch (function) {
    case CompareLess: return GL_LESS;
    case CompareEqual: return GL_EQUAL;
    case CompareLessEqual: return GL_LEQUAL;
    case CompareGreater: return GL_GREATER;
    case CompareGreaterEqual: return GL_GEQUAL;
    case CompareNotEqual: return GL_NOTEQUAL;
    case CompareAlways: return GL_ALWAYS;
    default: return GL_NEVER;
    }
}

// Serves both the source and the destination factor; a value without a case becomes GL_ZERO, which
// removes that side from the sum.
GLenum ToGLBlend(uint32_t factor)
{
    switch (factor) {
    case BlendOne: return GL_ONE;
    case BlendSourceColor: return GL_SRC_COLOR;
    case BlendOneMinusSourceColor: return GL_ONE_MINUS_SRC_COLOR;
    case BlendDestinationColor: return GL_DST_COLOR;
    case BlendOneMinusDestinationColor: return GL_ONE_MINUS_DST_COLOR;
    case BlendSourceAlpha: return GL_SRC_ALPHA;
    case BlendOneMinusSourceAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case BlendDestinationAlpha: return GL_DST_ALPHA;
    case BlendOneMinusDestinationAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case BlendSourceAlphaSaturate: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ZERO;
    }
}

// Values without a case keep the stencil as it is. GL_INCR and GL_DECR stop at the ends of the
// range: in an 8-bit buffer 255 stays 255 and 0 stays 0.
GLenum ToGLStencilOperation(uint32_t operation)
{
    switch (operation) {
    case StencilZero: return GL_ZERO;
    case StencilReplace: return GL_REPLACE;
    case StencilIncrement: return GL_INCR;
    case StencilDecrement: return GL_DECR;
    case StencilInvert: return GL_INVERT;
    default: return GL_KEEP;
    }
}

// Values without a case fall back to GL_BLEND, not to modulation.
GLenum ToGLTextureMode(uint32_t mode)
{
    switch (mode) {
    case TextureReplace: return GL_REPLACE;
    case TextureDecal: return GL_DECAL;
    case TextureModulate: return GL_MODULATE;
    default: return GL_BLEND;
    }
}

// The fallback GL_CLAMP differs from clamping to the edge: with linear filtering it can mix the
// border colour into the outermost texels.
GLint ToGLWrap(uint32_t wrap)
{
    switch (wrap) {
    case WrapRepeat: return GL_REPEAT;
    case WrapClampToEdge: return GL_CLAMP_TO_EDGE;
    case WrapClampToBorder: return GL_CLAMP_TO_BORDER;
    default: return GL_CLAMP;
    }
}

// Copies the data fields only: the record keeps its own State base.
template <class T>
void CopyFields(T& to, const T& from)
{
    // The assignment below overwrites the whole object, base included, so the target's flags are
    // set aside and put back. This holds in both directions: setters keep the record's flags and
    // getters keep the caller's.
    uint32_t flags = to.flags;
    to = from;
    to.flags = flags;
}

} // namespace

// ---- the material and the plain state groups ----
// Each setter records every field, then issues only the calls whose values GL does not already
// hold (the state cache, Internal_OGLRenderer.h).

void OGLRenderer::SetCapability(unsigned slot, unsigned capability, bool on)
{
    // The cache stores 1 for off and 2 for on. Any other stored value matches neither, so the next
    // request reaches GL whichever way it goes.
    const uint8_t wanted = on ? 2 : 1;
    if (m_gl.capabilities[slot] == wanted)
        return;
    // The slot and the GL call must stay together: if one were changed alone, later requests would
    // be skipped wrongly.
    m_gl.capabilities[slot] = wanted;
    Enable(capability, on);
}

void OGLRenderer::SetMaterial(const Material& state)
{
    CopyFields(*m_material, state);
    // All 17 numbers are compared as one set, so a change of shininess alone sends the four
    // colours again too.
    const std::array<float, 17> values = {state.ambient.r,  state.ambient.g,  state.ambient.b,  state.ambient.a,
                                          state.diffuse.r,  state.diffuse.g,  state.diffuse.b,  state.diffuse.a,
                                          state.specular.r, state.specular.g, state.specular.b, state.specular.a,
                                          state.emission.r, state.emission.g, state.emission.b, state.emission.a,
                                          state.shininess};
    if (!m_gl.material.Differs(values))
        return;
    // Passing the address of r relies on r, g, b and a lying next to each other as four floats.
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &state.ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &state.diffuse.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &state.specular.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &state.emission.r);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, state.shininess);
}

void OGLRenderer::SetNormalizeNormalsState(const NormalizeNormalsState& state)
{
    CopyFields(*m_normalizeNormals, state);
    // With this on, GL brings normals back to unit length after the modelview transform. Without
    // it, a world matrix that scales by 2 halves their length and diffuse lighting comes out too
    // dark.
    SetCapability(CapNormalize, GL_NORMALIZE, state.enabled);
}

void OGLRenderer::SetLightingState(const LightingState& state)
{
    CopyFields(*m_lighting, state);
    SetCapability(CapLighting, GL_LIGHTING, state.enabled);
    // The viewer flag becomes 1 or 0 so that it can share one comparison with the ambient colour;
    // model[0] is then passed to GL as it is.
    const std::array<float, 5> model = {state.localViewer ? 1.0f : 0.0f, state.ambient.r, state.ambient.g,
                                        state.ambient.b, state.ambient.a};
    if (!m_gl.lightModel.Differs(model))
        return;
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, model[0]);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, &state.ambient.r);
}

void OGLRenderer::SetLineState(const LineState& state)
{
    CopyFields(*m_line, state);
    // The width must be above zero: GL answers anything else with GL_INVALID_VALUE and keeps its
    // old width.
    if (m_gl.lineWidth.Differs(state.width))
        glLineWidth(state.width);
}

void OGLRenderer::SetPointState(const PointState& state)
{
    CopyFields(*m_point, state);
    // The size must be above zero, as with line width.
    if (m_gl.pointSize.Differs(state.size))
        glPointSize(state.size);
}

void OGLRenderer::SetDitheringState(const DitheringState& state)
{
    CopyFields(*m_dithering, state);
    SetCapability(CapDither, GL_DITHER, state.enabled);
}

void OGLRenderer::SetTriangleOffsetState(const TriangleOffsetState& state)
{
    CopyFields(*m_triangleOffset, state);
    // Covers filled polygons only; those drawn as lines or points through SetFillingState get no
    // offset from this switch.
    SetCapability(CapPolygonOffsetFill, GL_POLYGON_OFFSET_FILL, state.enabled);
    // Factor and units are sent even while the offset is disabled, so they are in place when it is
    // enabled later.
    if (m_gl.polygonOffset.Differs({state.factor, state.units}))
        glPolygonOffset(state.factor, state.units);
}

void OGLRenderer::SetStencilBufferState(const StencilBufferState& state)
{
    CopyFields(*m_stencilBuffer, state);
    SetCapability(CapStencilTest, GL_STENCIL_TEST, state.enabled);
    // The write mask also limits glClear: stencil bits masked out here survive a clear.
    if (m_gl.stencilMask.Differs(state.writeMask))
        glStencilMask(state.writeMask);
    const GLenum function = ToGLCompare(state.function);
    // The cast serves the comparison alone, where a reference of -1 counts as 4294967295;
    // glStencilFunc receives the signed value.
    if (m_gl.stencilFunction.Differs({function, static_cast<uint32_t>(state.reference), state.mask}))
        glStencilFunc(function, state.reference, state.mask);
    // The order is that of glStencilOp's parameters: stencil test failed, stencil passed but depth
    // failed, both passed.
    const std::array<uint32_t, 3> operations = {ToGLStencilOperation(state.failOperation),
                                                ToGLStencilOperation(state.depthFailOperation),
                                                ToGLStencilOperation(state.passOperation)};
    if (m_gl.stencilOperation.Differs(operations))
        glStencilOp(operations[0], operations[1], operations[2]);
}

void OGLRenderer::SetDepthBufferState(const DepthBufferState& state)
{
    CopyFields(*m_depthBuffer, state);
    // With the depth test disabled GL writes no depth either, whatever the mask says. To write
    // depth without rejecting anything, enable the test and use CompareAlways.
    SetCapability(CapDepthTest, GL_DEPTH_TEST, state.enabled);
    // The mask applies to glClear too, so clearing the depth buffer has no effect while writes are
    // off.
    if (m_gl.depthMask.Differs(state.writeEnabled ? 1 : 0))
        glDepthMask(state.writeEnabled ? GL_TRUE : GL_FALSE);
    const GLenum function = ToGLCompare(state.function);
    if (m_gl.depthFunction.Differs(function))
        glDepthFunc(function);
}

void OGLRenderer::SetShadingState(const ShadingState& state)
{
    CopyFields(*m_shading, state);
    // Anything other than ShadingSmooth gives flat shading, where one vertex colours the whole
    // primitive.
    const GLenum mode = state.mode == ShadingSmooth ? GL_SMOOTH : GL_FLAT;
    if (m_gl.shadeModel.Differs(mode))
        glShadeModel(mode);
}

void OGLRenderer::SetFillingState(const FillingState& state)
{
    CopyFields(*m_filling, state);
    // Unknown modes fall back to filled polygons. The mode is set for front and back faces alike.
    GLenum mode = state.mode == FillPoints ? GL_POINT : state.mode == FillLines ? GL_LINE : GL_FILL;
    if (m_gl.polygonMode.Differs(mode))
        glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void OGLRenderer::SetFogState(const FogState& state)
{
    CopyFields(*m_fog, state);
    SetCapability(CapFog, GL_FOG, state.enabled);
    // Anything that is neither linear nor exponential becomes GL_EXP2.
    GLint mode = state.mode == FogLinear ? GL_LINEAR : state.mode == FogExponential ? GL_EXP : GL_EXP2;
    // GL's mode constants are small enough for a float to hold exactly, so the mode can share the
    // array. The last entry is a constant 0.
    const std::array<float, 9> values = {static_cast<float>(mode), state.colour.r, state.colour.g, state.colour.b,
                                         state.colour.a, state.density, state.start, state.end, 0.0f};
    if (!m_gl.fog.Differs(values))
        return;
    glFogi(GL_FOG_MODE, mode);
    glFogfv(GL_FOG_COLOR, &state.colour.r);
    // Density matters to the two exponential modes, start and end to the linear one; all are sent
    // together, so a later change of mode finds them set.
    glFogf(GL_FOG_DENSITY, state.density);
    glFogf(GL_FOG_START, state.start);
    glFogf(GL_FOG_END, state.end);
}

void OGLRenderer::SetCullingState(const CullingState& state)
{
    CopyFields(*m_culling, state);
    SetCapability(CapCullFace, GL_CULL_FACE, state.enabled);
    // The face named is the one thrown away. Anything other than CullBack removes front faces.
    const GLenum face = state.face == CullBack ? GL_BACK : GL_FRONT;
    if (m_gl.cullFace.Differs(face))
        glCullFace(face);
}

void OGLRenderer::SetAlphaTestingState(const AlphaTestingState& state)
{
    CopyFields(*m_alphaTesting, state);
    SetCapability(CapAlphaTest, GL_ALPHA_TEST, state.enabled);
    const GLenum function = ToGLCompare(state.function);
    // GL clamps the reference to the range 0 to 1.
    if (m_gl.alphaFunction.Differs({function, state.reference}))
        glAlphaFunc(function, state.reference);
}

void OGLRenderer::SetAlphaBlendingState(const AlphaBlendingState& state)
{
    CopyFields(*m_alphaBlending, state);
    SetCapability(CapBlend, GL_BLEND, state.enabled);
    // The factors are translated first and compared as GL values, so two unknown factors that both
    // become GL_ZERO count as equal.
    const GLenum source = ToGLBlend(state.source);
    const GLenum destination = ToGLBlend(state.destination);
    if (m_gl.blend.Differs({source, destination}))
        glBlendFunc(source, destination);
}

void OGLRenderer::SetScissorState(const ScissorState& state)
{
    CopyFields(*m_scissor, state);
    SetCapability(CapScissorTest, GL_SCISSOR_TEST, state.enabled);
    // Coordinates are in window pixels from the lower left, as GL counts them, and are passed on
    // unchanged. The rectangle also bounds glClear while the test is enabled.
    if (m_gl.scissor.Differs({state.x, state.y, state.width, state.height}))
        glScissor(state.x, state.y, state.width, state.height);
}

void OGLRenderer::SetColorMaskState(const ColorMaskState& state)
{
    CopyFields(*m_colorMask, state);
    // Each flag is reduced to 0 or 1 before comparing, so the cache sees the same values for the
    // same mask.
    if (m_gl.colorMask.Differs({state.red ? 1 : 0, state.green ? 1 : 0, state.blue ? 1 : 0, state.alpha ? 1 : 0}))
        glColorMask(state.red, state.green, state.blue, state.alpha);
}

// The getters answer from the renderer's records and do not ask GL. Before a setter has first run
// they give the constructor's values, which GL need not hold yet. FlushRasterCommands relies on
// such a copy to restore the depth state.
void OGLRenderer::GetMaterial(Material& state) { CopyFields(state, *m_material); }
void OGLRenderer::GetNormalizeNormalsState(NormalizeNormalsState& state) { CopyFields(state, *m_normalizeNormals); }
void OGLRenderer::GetLightingState(LightingState& state) { CopyFields(state, *m_lighting); }
void OGLRenderer::GetLineState(LineState& state) { CopyFields(state, *m_line); }
void OGLRenderer::GetPointState(PointState& state) { CopyFields(state, *m_point); }
void OGLRenderer::GetDitheringState(DitheringState& state) { CopyFields(state, *m_dithering); }
void OGLRenderer::GetTriangleOffsetState(TriangleOffsetState& state) { CopyFields(state, *m_triangleOffset); }
void OGLRenderer::GetStencilBufferState(StencilBufferState& state) { CopyFields(state, *m_stencilBuffer); }
void OGLRenderer::GetDepthBufferState(DepthBufferState& state) { CopyFields(state, *m_depthBuffer); }
void OGLRenderer::GetShadingState(ShadingState& state) { CopyFields(state, *m_shading); }
void OGLRenderer::GetFillingState(FillingState& state) { CopyFields(state, *m_filling); }
void OGLRenderer::GetFogState(FogState& state) { CopyFields(state, *m_fog); }
void OGLRenderer::GetCullingState(CullingState& state) { CopyFields(state, *m_culling); }
void OGLRenderer::GetAlphaTestingState(AlphaTestingState& state) { CopyFields(state, *m_alphaTesting); }
void OGLRenderer::GetAlphaBlendingState(AlphaBlendingState& state) { CopyFields(state, *m_alphaBlending); }
void OGLRenderer::GetScissorState(ScissorState& state) { CopyFields(state, *m_scissor); }
void OGLRenderer::GetColorMaskState(ColorMaskState& state) { CopyFields(state, *m_colorMask); }

// ---- texture units ----

template <class StateType>
void OGLRenderer::ApplyTextureUnitState(unsigned unit, const StateType& state, TexturingState& record)
{
    // Recorded before anything can return early, so the matching getter reports the state even
    // with no texture on the unit. The cast picks out the part common to all unit types.
    CopyFields(record, static_cast<const TexturingState&>(state));
    SelectTextureUnit(unit);
    // Filtering and wrapping are texture parameters: with nothing bound there is nothing to set.
    const Core::SmartPtr<ITexture>& texture = m_textures[m_currentTextureUnit];
    if (!texture)
        return;

    // The unit GL has active, whose switches the cache keeps; -1 when that is not known.
    const int glUnit = !m_multitexture ? 0 : m_gl.activeUnit.known && m_gl.activeUnit.value < 8
                                                  ? static_cast<int>(m_gl.activeUnit.value)
                                                  : -1;
    // Each unit owns six consecutive cache slots: 1D, 2D, then generation of S, T, R and Q. For
    // unit 2 and generation of T the slot is CapUnit0 + 2 * 6 + 3, that is CapUnit0 + 15. With the
    // unit unknown, GL is called without the cache.
    auto unitCapability = [&](unsigned which, GLenum capability, bool on) {
        if (glUnit < 0)
            Enable(capability, on);
        else
            SetCapability(CapUnit0 + static_cast<unsigned>(glUnit) * 6 + which, capability, on);
    };

    GLenum target = state.oneDimensional ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    unitCapability(state.oneDimensional ? 0 : 1, target, state.enabled);

    // Any other filter value stays at nearest without mipmaps. Magnification has no mipmap
    // variants, so only minification asks the texture whether it has them; a mipmap filter on a
    // texture lacking them would make it incomplete and switch its texturing off.
    GLint magnification = GL_NEAREST;
    GLint minification = GL_NEAREST;
    if (state.filter == FilterNearest) {
        minification = texture->HasMipmaps() ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    } else if (state.filter == FilterLinear) {
        magnification = GL_LINEAR;
        minification = texture->HasMipmaps() ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    }
    // The texture object's parameters are set before the next draw samples it, and only where
    // they differ from what the object holds (ApplyTextureParameters): a state restored after a
    // draw and applied again before the next one costs no GL call.
    ITexture::Parameters& wanted = texture->WantedParameters();
    // Written into the texture itself, not the unit. A texture set on two units has one set of
    // wishes, and the later call wins.
    wanted.target = static_cast<int32_t>(target);
    wanted.magnification = magnification;
    wanted.minification = minification;
    wanted.wrapS = ToGLWrap(state.wrapS);
    // 0 marks that there is no T direction, and ApplyTextureParameters skips the T wrap when it
    // finds it.
    wanted.wrapT = state.oneDimensional ? 0 : ToGLWrap(state.wrapT);

    const GLint environment = static_cast<GLint>(ToGLTextureMode(state.mode));
    // The test for an unknown unit must come first, as it keeps -1 from being used as an index.
    if (glUnit < 0 || m_gl.units[glUnit].environment.Differs(environment))
        glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, environment);

    // One-dimensional textures use S alone, generated from the object-space plane in
    // m_texGenPlane, and leave before the four-coordinate part.
    if (state.oneDimensional) {
        unitCapability(2, GL_TEXTURE_GEN_S, state.textureGeneration);
        if (state.textureGeneration) {
            glTexGenfv(GL_S, GL_OBJECT_PLANE, &m_texGenPlane.r);
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        }
        return;
    }
    // The four planes form an identity matrix, so S, T, R and Q receive x, y, z and w. GL
    // multiplies eye planes by the inverse of the modelview matrix current at the call, so that
    // matrix must be the intended one when this state is set.
    static const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    static const GLenum generation[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (int i = 0; i < 4; ++i) {
        unitCapability(2 + static_cast<unsigned>(i), generation[i], state.textureGeneration);
        if (state.textureGeneration) {
            glTexGenfv(coordinates[i], GL_EYE_PLANE, planes[i]);
            glTexGeni(coordinates[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        }
    }
}

// Carries out, before a draw, the wishes ApplyTextureUnitState left in the textures: each used
// unit gets its texture bound, then the parameters that differ.
void OGLRenderer::ApplyTextureParameters(bool unit0NeverMinified)
{
    // The unit records stop at eight, so a driver reporting 32 units still gets 8 visits. Without
    // multitexturing there is just unit 0.
    const unsigned units = m_multitexture ? static_cast<unsigned>(std::min<int32_t>(m_textureUnitCount, 8)) : 1u;
    for (unsigned unit = 0; unit < units; ++unit) {
        ITexture* texture = m_textures[unit].Get();
        if (!texture)
            continue;
        // The unit samples the texture as it is now: one reloaded or deleted since it was set
        // has another name, or none (0 also for a name of another context).
        const GLenum target = texture->GetType() == 1 ? GL_TEXTURE_2D : GL_TEXTURE_1D;
        const GLuint name = texture->GetHandle();
        // Also runs with name 0, so that a texture without a name here leaves the unit with
        // nothing bound instead of the previous texture.
        BindOnUnit(unit, target, name);
        // A copy, so the minification override for unit 0 does not alter what the texture
        // remembers.
        ITexture::Parameters wanted = texture->WantedParameters();
        // Parameters set on the target's bound object are this texture's only on its own target.
        if (!name || wanted.target != static_cast<int32_t>(target))
            continue;
        // Magnification filters are valid for minification too, and they leave mipmaps out of the
        // sampling.
        if (unit == 0 && unit0NeverMinified)
            wanted.minification = wanted.magnification;
        // A reference this time: the updates below must stay with the texture. If its record
        // belongs to another name or another state generation, it is reset before comparing.
        ITexture::Parameters& applied = texture->AppliedParameters();
        if (!texture->AppliedParametersHold(name, m_stateGeneration))
            applied = ITexture::Parameters();
        if (wanted == applied)
            continue;
        // glTexParameteri acts on the texture bound to the active unit, so this unit must be
        // active first.
        if (m_multitexture)
            SelectActiveUnit(unit);
        if (applied.magnification != wanted.magnification)
            glTexParameteri(target, GL_TEXTURE_MAG_FILTER, wanted.magnification);
        if (applied.minification != wanted.minification)
            glTexParameteri(target, GL_TEXTURE_MIN_FILTER, wanted.minification);
        if (applied.wrapS != wanted.wrapS)
            glTexParameteri(target, GL_TEXTURE_WRAP_S, wanted.wrapS);
        if (wanted.wrapT != 0 && applied.wrapT != wanted.wrapT)
            glTexParameteri(target, GL_TEXTURE_WRAP_T, wanted.wrapT);
        // Recorded together with name and generation, which the check above needs to decide
        // whether the record still counts.
        applied = wanted;
        texture->SetAppliedParametersFor(name, m_stateGeneration);
    }
    // GL's active unit goes back to the one the renderer has selected.
    if (m_multitexture)
        SelectActiveUnit(m_currentTextureUnit);
}

// Generates the setter and getter for unit N. Both pass through TexturingState, the common base,
// so the eight unit types share one implementation.
#define RENDERER_TEXTURE_UNIT_OPERATIONS(N)                                                   \
    void OGLRenderer::SetTextureUnit##N##State(const TextureUnit##N##State& state)            \
    {                                                                                         \
        ApplyTextureUnitState(N, state, *m_textureUnits[N]);                                  \
    }                                                                                         \
    void OGLRenderer::GetTextureUnit##N##State(TextureUnit##N##State& state)                  \
    {                                                                                         \
        CopyFields(static_cast<TexturingState&>(state), static_cast<const TexturingState&>(*m_textureUnits[N])); \
    }

// One expansion for each record the constructor creates; another unit would need both, and a
// higher limit in ApplyTextureParameters.
RENDERER_TEXTURE_UNIT_OPERATIONS(7)
RENDERER_TEXTURE_UNIT_OPERATIONS(6)
RENDERER_TEXTURE_UNIT_OPERATIONS(5)
RENDERER_TEXTURE_UNIT_OPERATIONS(4)
RENDERER_TEXTURE_UNIT_OPERATIONS(3)
RENDERER_TEXTURE_UNIT_OPERATIONS(2)
RENDERER_TEXTURE_UNIT_OPERATIONS(1)
RENDERER_TEXTURE_UNIT_OPERATIONS(0)

#undef RENDERER_TEXTURE_UNIT_OPERATIONS

// ---- lights ----

void OGLRenderer::SetLight(unsigned index, Core::SmartPtr<Light> light)
{
    if (index >= LightCount)
        return;
    // Stored before the kind is examined, so GetLight returns even a light whose kind the renderer
    // does not know.
    m_lights[index] = light;

    // A null light keeps these default parameters, and they are sent to GL like those of a real
    // light.
    LightParameters p;
    if (light) {
        if (const auto* directional = dynamic_cast<const DirectionalLight*>(light.Get())) {
            p.kind = LightParameters::Directional;
            p.direction = directional->direction;
        } else if (const auto* point = dynamic_cast<const PointLight*>(light.Get())) {
            p.kind = LightParameters::Point;
            p.position = point->position;
            p.constantAttenuation = point->constantAttenuation;
            p.linearAttenuation = point->linearAttenuation;
            p.quadraticAttenuation = point->quadraticAttenuation;
        } else if (const auto* spot = dynamic_cast<const SpotLight*>(light.Get())) {
            p.kind = LightParameters::Spot;
            p.position = spot->position;
            p.direction = spot->direction;
            p.exponent = spot->exponent;
            p.cutoff = spot->cutoff;
            p.constantAttenuation = spot->constantAttenuation;
            p.linearAttenuation = spot->linearAttenuation;
            p.quadraticAttenuation = spot->quadraticAttenuation;
        } else {
            return; // a kind the renderer does not know changes nothing in GL
        }
        p.ambient = light->ambient;
        p.diffuse = light->diffuse;
        p.specular = light->specular;
        p.enabled = light->enabled != 0;
    }

    // GL defines its light names as consecutive values, so index 3 gives GL_LIGHT3.
    GLenum id = GL_LIGHT0 + index;
    SetCapability(CapLight0 + index, id, p.enabled);
    glLightfv(id, GL_AMBIENT, &p.ambient.r);
    glLightfv(id, GL_DIFFUSE, &p.diffuse.r);
    glLightfv(id, GL_SPECULAR, &p.specular.r);
    if (p.kind == LightParameters::Directional) {
        // GL wants the direction towards the light, hence the signs: light travelling along (0,
        // -1, 0) becomes position (0, 1, 0, 0). The final 0 marks a direction rather than a place,
        // and distance attenuation does not apply to it.
        const GLfloat position[4] = {-p.direction.x, -p.direction.y, -p.direction.z, 0.0f};
        glLightfv(id, GL_POSITION, position);
        return;
    }
    const GLfloat position[4] = {p.position.x, p.position.y, p.position.z, 1.0f};
    // GL transforms the position, and a spot's direction, by the modelview matrix current at this
    // call. The matrix must therefore be right when SetLight runs, and changing it later does not
    // move the light.
    glLightfv(id, GL_POSITION, position);
    if (p.kind == LightParameters::Point) {
        // 180 is GL's special value for light in all directions; it removes a cone that an earlier
        // spot light left at this index.
        glLightf(id, GL_SPOT_CUTOFF, 180.0f);
    } else {
        const GLfloat direction[3] = {p.direction.x, p.direction.y, p.direction.z};
        glLightf(id, GL_SPOT_CUTOFF, p.cutoff);
        glLightfv(id, GL_SPOT_DIRECTION, direction);
        glLightf(id, GL_SPOT_EXPONENT, p.exponent);
    }
    // GL divides the light by constant + linear * d + quadratic * d * d: with 1, 0 and 0.25, a
    // surface at distance 2 receives half.
    glLightf(id, GL_CONSTANT_ATTENUATION, p.constantAttenuation);
    glLightf(id, GL_LINEAR_ATTENUATION, p.linearAttenuation);
    glLightf(id, GL_QUADRATIC_ATTENUATION, p.quadraticAttenuation);
}

Core::SmartPtr<Light> OGLRenderer::GetLight(unsigned index)
{
    // An index out of range gives a null pointer, the same answer as for a slot holding no light.
    return index < LightCount ? m_lights[index] : Core::SmartPtr<Light>();
}

} // namespace Renderer
