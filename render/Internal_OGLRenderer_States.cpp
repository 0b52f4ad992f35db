// The renderer's render-state records and how each is turned into OpenGL settings; lights.
#include <GL/gl.h>

#include "render/Internal_GLEntryPoints.h"
#include "render/Internal_OGLRenderer.h"
#include "render/Renderer_Texture.h"

namespace Renderer {

namespace {

void Enable(GLenum capability, bool on)
{
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
}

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

GLenum ToGLTextureMode(uint32_t mode)
{
    switch (mode) {
    case TextureReplace: return GL_REPLACE;
    case TextureDecal: return GL_DECAL;
    case TextureModulate: return GL_MODULATE;
    default: return GL_BLEND;
    }
}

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
    uint32_t flags = to.flags;
    to = from;
    to.flags = flags;
}

} // namespace

// ---- the material and the plain state groups ----

void OGLRenderer::SetMaterial(const Material& state)
{
    CopyFields(*m_material, state);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, &state.ambient.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, &state.diffuse.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, &state.specular.r);
    glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, &state.emission.r);
    glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, state.shininess);
}

void OGLRenderer::SetNormalizeNormalsState(const NormalizeNormalsState& state)
{
    CopyFields(*m_normalizeNormals, state);
    Enable(GL_NORMALIZE, state.enabled);
}

void OGLRenderer::SetLightingState(const LightingState& state)
{
    CopyFields(*m_lighting, state);
    Enable(GL_LIGHTING, state.enabled);
    glLightModelf(GL_LIGHT_MODEL_LOCAL_VIEWER, state.localViewer ? 1.0f : 0.0f);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, &state.ambient.r);
}

void OGLRenderer::SetLineState(const LineState& state)
{
    CopyFields(*m_line, state);
    glLineWidth(state.width);
}

void OGLRenderer::SetPointState(const PointState& state)
{
    CopyFields(*m_point, state);
    glPointSize(state.size);
}

void OGLRenderer::SetDitheringState(const DitheringState& state)
{
    CopyFields(*m_dithering, state);
    Enable(GL_DITHER, state.enabled);
}

void OGLRenderer::SetTriangleOffsetState(const TriangleOffsetState& state)
{
    CopyFields(*m_triangleOffset, state);
    Enable(GL_POLYGON_OFFSET_FILL, state.enabled);
    glPolygonOffset(state.factor, state.units);
}

void OGLRenderer::SetStencilBufferState(const StencilBufferState& state)
{
    CopyFields(*m_stencilBuffer, state);
    Enable(GL_STENCIL_TEST, state.enabled);
    glStencilMask(state.writeMask);
    glStencilFunc(ToGLCompare(state.function), state.reference, state.mask);
    glStencilOp(ToGLStencilOperation(state.failOperation), ToGLStencilOperation(state.depthFailOperation),
                ToGLStencilOperation(state.passOperation));
}

void OGLRenderer::SetDepthBufferState(const DepthBufferState& state)
{
    CopyFields(*m_depthBuffer, state);
    Enable(GL_DEPTH_TEST, state.enabled);
    glDepthMask(state.writeEnabled ? GL_TRUE : GL_FALSE);
    glDepthFunc(ToGLCompare(state.function));
}

void OGLRenderer::SetShadingState(const ShadingState& state)
{
    CopyFields(*m_shading, state);
    glShadeModel(state.mode == ShadingSmooth ? GL_SMOOTH : GL_FLAT);
}

void OGLRenderer::SetFillingState(const FillingState& state)
{
    CopyFields(*m_filling, state);
    GLenum mode = state.mode == FillPoints ? GL_POINT : state.mode == FillLines ? GL_LINE : GL_FILL;
    glPolygonMode(GL_FRONT_AND_BACK, mode);
}

void OGLRenderer::SetFogState(const FogState& state)
{
    CopyFields(*m_fog, state);
    Enable(GL_FOG, state.enabled);
    GLint mode = state.mode == FogLinear ? GL_LINEAR : state.mode == FogExponential ? GL_EXP : GL_EXP2;
    glFogi(GL_FOG_MODE, mode);
    glFogfv(GL_FOG_COLOR, &state.colour.r);
    glFogf(GL_FOG_DENSITY, state.density);
    glFogf(GL_FOG_START, state.start);
    glFogf(GL_FOG_END, state.end);
}

void OGLRenderer::SetCullingState(const CullingState& state)
{
    CopyFields(*m_culling, state);
    Enable(GL_CULL_FACE, state.enabled);
    glCullFace(state.face == CullBack ? GL_BACK : GL_FRONT);
}

void OGLRenderer::SetAlphaTestingState(const AlphaTestingState& state)
{
    CopyFields(*m_alphaTesting, state);
    Enable(GL_ALPHA_TEST, state.enabled);
    glAlphaFunc(ToGLCompare(state.function), state.reference);
}

void OGLRenderer::SetAlphaBlendingState(const AlphaBlendingState& state)
{
    CopyFields(*m_alphaBlending, state);
    Enable(GL_BLEND, state.enabled);
    glBlendFunc(ToGLBlend(state.source), ToGLBlend(state.destination));
}

void OGLRenderer::SetScissorState(const ScissorState& state)
{
    CopyFields(*m_scissor, state);
    Enable(GL_SCISSOR_TEST, state.enabled);
    glScissor(state.x, state.y, state.width, state.height);
}

void OGLRenderer::SetColorMaskState(const ColorMaskState& state)
{
    CopyFields(*m_colorMask, state);
    glColorMask(state.red, state.green, state.blue, state.alpha);
}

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
    CopyFields(record, static_cast<const TexturingState&>(state));
    SelectTextureUnit(unit);
    // Filtering and wrapping are texture parameters: with nothing bound there is nothing to set.
    const Core::SmartPtr<ITexture>& texture = m_textures[m_currentTextureUnit];
    if (!texture)
        return;

    GLenum target = state.oneDimensional ? GL_TEXTURE_1D : GL_TEXTURE_2D;
    Enable(target, state.enabled);

    GLint magnification = GL_NEAREST;
    GLint minification = GL_NEAREST;
    if (state.filter == FilterNearest) {
        minification = texture->HasMipmaps() ? GL_NEAREST_MIPMAP_NEAREST : GL_NEAREST;
    } else if (state.filter == FilterLinear) {
        magnification = GL_LINEAR;
        minification = texture->HasMipmaps() ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR;
    }
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, magnification);
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, minification);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, static_cast<GLint>(ToGLTextureMode(state.mode)));
    glTexParameteri(target, GL_TEXTURE_WRAP_S, ToGLWrap(state.wrapS));
    if (!state.oneDimensional)
        glTexParameteri(target, GL_TEXTURE_WRAP_T, ToGLWrap(state.wrapT));

    if (state.oneDimensional) {
        Enable(GL_TEXTURE_GEN_S, state.textureGeneration);
        if (state.textureGeneration) {
            glTexGenfv(GL_S, GL_OBJECT_PLANE, &m_texGenPlane.r);
            glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
        }
        return;
    }
    static const GLfloat planes[4][4] = {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}};
    static const GLenum coordinates[4] = {GL_S, GL_T, GL_R, GL_Q};
    static const GLenum generation[4] = {GL_TEXTURE_GEN_S, GL_TEXTURE_GEN_T, GL_TEXTURE_GEN_R, GL_TEXTURE_GEN_Q};
    for (int i = 0; i < 4; ++i) {
        Enable(generation[i], state.textureGeneration);
        if (state.textureGeneration) {
            glTexGenfv(coordinates[i], GL_EYE_PLANE, planes[i]);
            glTexGeni(coordinates[i], GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR);
        }
    }
}

#define RENDERER_TEXTURE_UNIT_OPERATIONS(N)                                                   \
    void OGLRenderer::SetTextureUnit##N##State(const TextureUnit##N##State& state)            \
    {                                                                                         \
        ApplyTextureUnitState(N, state, *m_textureUnits[N]);                                  \
    }                                                                                         \
    void OGLRenderer::GetTextureUnit##N##State(TextureUnit##N##State& state)                  \
    {                                                                                         \
        CopyFields(static_cast<TexturingState&>(state), static_cast<const TexturingState&>(*m_textureUnits[N])); \
    }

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
    m_lights[index] = light;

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

    GLenum id = GL_LIGHT0 + index;
    Enable(id, p.enabled);
    glLightfv(id, GL_AMBIENT, &p.ambient.r);
    glLightfv(id, GL_DIFFUSE, &p.diffuse.r);
    glLightfv(id, GL_SPECULAR, &p.specular.r);
    if (p.kind == LightParameters::Directional) {
        const GLfloat position[4] = {-p.direction.x, -p.direction.y, -p.direction.z, 0.0f};
        glLightfv(id, GL_POSITION, position);
        return;
    }
    const GLfloat position[4] = {p.position.x, p.position.y, p.position.z, 1.0f};
    glLightfv(id, GL_POSITION, position);
    if (p.kind == LightParameters::Point) {
        glLightf(id, GL_SPOT_CUTOFF, 180.0f);
    } else {
        const GLfloat direction[3] = {p.direction.x, p.direction.y, p.direction.z};
        glLightf(id, GL_SPOT_CUTOFF, p.cutoff);
        glLightfv(id, GL_SPOT_DIRECTION, direction);
        glLightf(id, GL_SPOT_EXPONENT, p.exponent);
    }
    glLightf(id, GL_CONSTANT_ATTENUATION, p.constantAttenuation);
    glLightf(id, GL_LINEAR_ATTENUATION, p.linearAttenuation);
    glLightf(id, GL_QUADRATIC_ATTENUATION, p.quadraticAttenuation);
}

Core::SmartPtr<Light> OGLRenderer::GetLight(unsigned index)
{
    return index < LightCount ? m_lights[index] : Core::SmartPtr<Light>();
}

} // namespace Renderer
