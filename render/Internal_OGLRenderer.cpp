/*
 * Turns renderer calls into fixed-function OpenGL, using m_gl as a shadow of what GL already holds
 * so that repeated state changes cost no GL call. Setters keep the wanted value in a member and
 * pass it on when the shadow differs; draws first settle the texture parameters in ApplyDrawState
 * and then issue the GL call. The process-wide functions act on whichever renderer g_renderer
 * names. Code that changes shadowed GL state by another route has to call InvalidateStateCache, or
 * later setters will skip calls that GL needs.
 */
#include "render/Internal_OGLRenderer.h"

#include <GL/gl.h>
#include <GL/glu.h>

#include "render/Internal_GLEntryPoints.h"
#include "render/Renderer_Diagnostics.h"
#include "render/Renderer_Sampling.h"
#include "render/Renderer_Texture.h"

namespace Renderer {

namespace {
// A plain pointer that does not keep the renderer alive; Unrecord has to clear it before the
// renderer is gone, or GetRenderer would wrap a dangling pointer.
OGLRenderer* g_renderer = nullptr;
// The last state-cache generation handed out, by any renderer.
uint64_t g_lastStateGeneration = 0;

// GL mode of a primitive type; false for "none" and unknown values, which draw nothing.
bool ToGLMode(PrimitiveType type, GLenum& mode)
{
    switch (type) {
    case PrimitivePoints: mode = GL_POINTS; return true;
    case PrimitiveLines: mode = GL_LINES; return true;
    case PrimitiveLineStrip: mode = GL_LINE_STRIP; return true;
    case PrimitiveTriangles: mode = GL_TRIANGLES; return true;
    case PrimitiveTriangleStrip: mode = GL_TRIANGLE_STRIP; return true;
    case PrimitiveTriangleFan: mode = GL_TRIANGLE_FAN; return true;
    default: return false;
    }
}

// Vertices used by n primitives of a type.
int VertexCount(PrimitiveType type, int n)
{
    // Four separate triangles take 12 vertices, four in a strip or fan take 6. Zero primitives
    // still give 1 or 2 for the connected kinds, which passes the callers' count check but is too
    // few for GL to draw anything.
    switch (type) {
    case PrimitivePoints: return n;
    case PrimitiveLines: return 2 * n;
    case PrimitiveLineStrip: return n + 1;
    case PrimitiveTriangles: return 3 * n;
    case PrimitiveTriangleStrip:
    case PrimitiveTriangleFan: return n + 2;
    default: return 0;
    }
}

void ToDouble(const Math::Matrix4x4& matrix, GLdouble out[16])
{
    for (int i = 0; i < 16; ++i)
        out[i] = matrix.m[i];
}
} // namespace

// ---- creation and the process-wide renderer ----

Core::SmartPtr<IRenderer> CreateRenderer(const DisplayDescription& description)
{
    OGLRenderer* renderer = CORE_NEW OGLRenderer(description);
    g_renderer = renderer;
    return Core::SmartPtr<IRenderer>(renderer);
}

Core::SmartPtr<IRenderer> GetRenderer() { return Core::SmartPtr<IRenderer>(g_renderer); }

// Clears the record only if it still names this renderer, so one that ends after another took over
// leaves the other in place.
void OGLRenderer::Unrecord(const OGLRenderer* renderer)
{
    if (g_renderer == renderer)
        g_renderer = nullptr;
}

void MakeCurrentRenderer(IRenderer* renderer)
{
    // A null pointer or a renderer of another class fails the cast and leaves the current one in
    // charge.
    if (auto* ogl = dynamic_cast<OGLRenderer*>(renderer)) {
        g_renderer = ogl;
        ogl->MakeCurrent();
    }
}

bool IsExtensionSupported(const Core::String& name) { return g_renderer && g_renderer->IsExtensionSupported(name); }

void InvalidateStateCache()
{
    if (g_renderer)
        g_renderer->InvalidateStateCache();
}

void OGLRenderer::InvalidateStateCache()
{
    // A fresh shadow knows nothing, so the next setter of each kind reaches GL even when its value
    // has not changed.
    m_gl = GLShadow();
    // The parameters the textures record as applied were applied under the old generation.
    m_stateGeneration = ++g_lastStateGeneration;
    // Called for its side effect of recording unit 0 as active. Without multitexturing no other
    // code here selects a unit, and SetTexture would find the active unit unknown and bypass the
    // binding cache.
    if (!m_multitexture)
        m_gl.activeUnit.Differs(0);
}

bool OGLRenderer::IsExtensionSupported(const Core::String& name) const
{
    return ContainsName(m_glExtensions, name.c_str());
}

// ---- textures and texture units ----

void OGLRenderer::SelectTextureUnit(unsigned unit)
{
    if (m_multitexture && unit < static_cast<unsigned>(m_textureUnitCount) && unit < MaxTextureUnits) {
        m_currentTextureUnit = unit;
        SelectActiveUnit(unit);
    } else {
        m_currentTextureUnit = 0;
    }
}

// Callers check m_multitexture first, because the entry point can be null on a driver without
// multitexturing.
void OGLRenderer::SelectActiveUnit(unsigned unit)
{
    if (m_gl.activeUnit.Differs(unit))
        GetEntryPoints().glActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

void OGLRenderer::SelectClientUnit(unsigned unit)
{
    if (m_gl.clientActiveUnit.Differs(unit))
        GetEntryPoints().glClientActiveTextureARB(GL_TEXTURE0_ARB + unit);
}

void OGLRenderer::SelectMatrixMode(uint32_t mode)
{
    if (m_gl.matrixMode.Differs(mode))
        glMatrixMode(mode);
}

void OGLRenderer::SetTexture(unsigned unit, Core::SmartPtr<ITexture> texture)
{
    if (unit >= MaxTextureUnits)
        return;
    SelectTextureUnit(unit);
    // Holding the reference keeps the texture alive while it is set on the unit, and lets
    // DrawNeverMinifiesUnit0 look at it later.
    m_textures[unit] = texture;
    // Bound on the unit GL has active; its bindings are not known when that unit is not.
    auto bind = [&](GLenum target, GLuint name) {
        // Only units below 8 go through the binding cache; for others the bind is sent to GL each
        // time.
        if (m_gl.activeUnit.known && m_gl.activeUnit.value < 8)
            BindOnUnit(m_gl.activeUnit.value, target, name);
        else
            glBindTexture(target, name);
    };
    if (m_textures[unit]) {
        // Type 1 is two-dimensional; any other type is bound as one-dimensional.
        GLenum target = m_textures[unit]->GetType() == 1 ? GL_TEXTURE_2D : GL_TEXTURE_1D;
        bind(target, m_textures[unit]->GetHandle());
    } else {
        // Either target may have been in use on this unit, so clearing it means unbinding both.
        bind(GL_TEXTURE_1D, 0);
        bind(GL_TEXTURE_2D, 0);
    }
}

void OGLRenderer::BindOnUnit(unsigned unit, uint32_t target, uint32_t name)
{
    // The unit has to be active before the comparison below: Differs records the name for this
    // unit, and glBindTexture acts on whichever unit is active.
    if (m_multitexture)
        SelectActiveUnit(unit);
    UnitShadow& shadow = m_gl.units[unit];
    if ((target == GL_TEXTURE_2D ? shadow.texture2D : shadow.texture1D).Differs(name))
        glBindTexture(target, name);
}

Core::SmartPtr<ITexture> OGLRenderer::GetTexture(unsigned unit)
{
    return unit < MaxTextureUnits ? m_textures[unit] : Core::SmartPtr<ITexture>();
}

void OGLRenderer::SetTexGenPlane(const Math::Color& plane) { m_texGenPlane = plane; }

void OGLRenderer::SetCurrentColor(const Math::Color& colour)
{
    // Kept apart from the shadow, which forgets the colour after a draw from a colour array;
    // GetCurrentColor still returns what was last asked for.
    m_currentColor = colour;
    if (m_gl.colour.Differs(colour))
        glColor4f(colour.r, colour.g, colour.b, colour.a);
}

Math::Color OGLRenderer::GetCurrentColor() { return m_currentColor; }

// ---- client arrays ----

// Client arrays: enabled, disabled and pointed only where GL's own state differs.
void OGLRenderer::SetClientArray(unsigned slot, unsigned array, const void* pointer)
{
    // 1 stands for disabled and 2 for enabled; any other value means GL's state is not known, so
    // the call is made.
    uint8_t& enabled = m_gl.clientArrays[slot];
    if (!pointer) {
        if (enabled != 1)
            glDisableClientState(array);
        enabled = 1;
        return;
    }
    if (enabled != 2)
        glEnableClientState(array);
    enabled = 2;
    // Only the address is compared. GL reads client memory when it draws, so new contents at the
    // same address need no call, and since GL keeps a pointer while its array is disabled,
    // enabling it again with the same address needs none either.
    if (!m_gl.pointers[slot].Differs(pointer))
        return;
    // Differs has already recorded the address, so the last slot is marked unknown again when its
    // entry point is missing: GL never received that pointer.
    switch (slot) {
    case 0: glVertexPointer(3, GL_FLOAT, 0, pointer); break;
    case 1: glNormalPointer(GL_FLOAT, 0, pointer); break;
    case 2: glColorPointer(4, GL_FLOAT, 0, pointer); break;
    default:
        // Three floats read from each four-float colour.
        if (GetEntryPoints().glSecondaryColorPointerEXT)
            GetEntryPoints().glSecondaryColorPointerEXT(3, GL_FLOAT, sizeof(Math::Color), pointer);
        else
            m_gl.pointers[slot].known = false;
        break;
    }
}

void OGLRenderer::SetVertexArray(const Math::Vector3* vertices)
{
    m_vertexArray = vertices;
    SetClientArray(0, GL_VERTEX_ARRAY, vertices);
}

void OGLRenderer::SetNormalArray(const Math::Vector3* normals)
{
    m_normalArray = normals;
    SetClientArray(1, GL_NORMAL_ARRAY, normals);
}

void OGLRenderer::SetColorArray(const Math::Color* colours)
{
    m_colorArray = colours;
    SetClientArray(2, GL_COLOR_ARRAY, colours);
}

void OGLRenderer::SetSecondaryColorArray(const Math::Color* colours)
{
    m_secondaryColorArray = colours;
    SetClientArray(3, GL_SECONDARY_COLOR_ARRAY, colours);
}

void OGLRenderer::SetTexCoordArray(unsigned unit, const Math::Vector2D* coordinates)
{
    // Only the latest array and its unit are remembered here; DrawNeverMinifiesUnit0 can use the
    // coordinates only if that unit is 0.
    m_texCoordArray = coordinates;
    m_texCoordUnit = unit;
    if (m_multitexture && unit < MaxTextureUnits)
        SelectClientUnit(unit);
    // The client unit GL has active; its switch is not cached when that is not known.
    UnitShadow* shadow = nullptr;
    // Without multitexturing everything belongs to unit 0. A shadow left null makes each call
    // below go to GL unconditionally.
    if (!m_multitexture)
        shadow = &m_gl.units[0];
    else if (m_gl.clientActiveUnit.known && m_gl.clientActiveUnit.value < 8)
        shadow = &m_gl.units[m_gl.clientActiveUnit.value];
    if (!coordinates) {
        if (!shadow || shadow->texCoordArray != 1)
            glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        if (shadow)
            shadow->texCoordArray = 1;
        return;
    }
    if (!shadow || shadow->texCoordArray != 2)
        glEnableClientState(GL_TEXTURE_COORD_ARRAY);
    if (!shadow || shadow->texCoordPointer.Differs(coordinates))
        glTexCoordPointer(2, GL_FLOAT, 0, coordinates);
    if (shadow)
        shadow->texCoordArray = 2;
}

// No GL call is needed: DispatchDraw passes the pointer with the draw and takes the element width
// from m_indices16, so the two members have to change together.
void OGLRenderer::SetIndexArray32(const uint32_t* indices)
{
    m_indexArray = indices;
    m_indices16 = 0;
}

void OGLRenderer::SetIndexArray16(const uint16_t* indices)
{
    m_indexArray = indices;
    m_indices16 = 1;
}

void OGLRenderer::SetPrimitiveType(PrimitiveType type) { m_primitiveType = type; }

PrimitiveType OGLRenderer::GetPrimitiveType() { return m_primitiveType; }

// ---- drawing ----

void OGLRenderer::ApplyDrawState(bool unit0NeverMinified)
{
    // Done at draw time because the parameters may depend on whether this very draw can shrink the
    // texture on unit 0.
    ApplyTextureParameters(unit0NeverMinified);
    // Drawing from a colour array leaves GL's current colour undefined.
    if (m_gl.clientArrays[2] != 1)
        m_gl.colour.known = false;
}

void OGLRenderer::DispatchDraw(int first, int count)
{
    GLenum mode;
    // Without positions, vertices or a drawable type the call is dropped before any state is
    // touched.
    if (!m_vertexArray || count <= 0 || !ToGLMode(m_primitiveType, mode))
        return;
    // Only triangle lists honour a first index; the other kinds always start at 0.
    if (m_primitiveType != PrimitiveTriangles)
        first = 0;
    ApplyDrawState(DrawNeverMinifiesUnit0(first, count));
    // With an index array, first counts indices: a first of 6 skips 12 bytes of 16-bit indices or
    // 24 bytes of 32-bit ones. Without one it counts vertices.
    if (m_indexArray) {
        if (m_indices16)
            glDrawElements(mode, count, GL_UNSIGNED_SHORT, static_cast<const uint16_t*>(m_indexArray) + first);
        else
            glDrawElements(mode, count, GL_UNSIGNED_INT, static_cast<const uint32_t*>(m_indexArray) + first);
    } else {
        glDrawArrays(mode, first, count);
    }
}

// Tells whether this draw can be shown never to shrink the texture on unit 0. False is the
// cautious answer, given whenever the case is not a plain 2D-textured triangle list whose
// coordinates are at hand.
bool OGLRenderer::DrawNeverMinifiesUnit0(int first, int count) const
{
    const ITexture* texture = m_textures[0].Get();
    // Generated coordinates are computed by GL and not found in m_texCoordArray, so a unit that
    // uses them cannot be judged from the array.
    const TexturingState& unit = *m_textureUnits[0];
    if (m_primitiveType != PrimitiveTriangles || !texture || !unit.enabled || unit.textureGeneration ||
        unit.oneDimensional || !m_texCoordArray || m_texCoordUnit != 0)
        return false;
    // Worth working out only where the filters differ.
    const ITexture::Parameters& wanted = const_cast<ITexture*>(texture)->WantedParameters();
    if (wanted.target != GL_TEXTURE_2D || wanted.minification == wanted.magnification)
        return false;
    // Built from the renderer's own copies of matrices and viewport, so nothing is read back from
    // GL. The product applies the model-view matrix to a position first and the projection second.
    TriangleListSampling draw;
    draw.clipFromObject = m_projection * m_modelView;
    draw.textureMatrix = m_textureMatrices[0];
    draw.textureWidth = texture->GetSampledWidth();
    draw.textureHeight = texture->GetSampledHeight();
    draw.viewportWidth = m_viewport.width;
    draw.viewportHeight = m_viewport.height;
    draw.positions = m_vertexArray;
    draw.coordinates = m_texCoordArray;
    draw.indices = m_indexArray;
    draw.indices16 = m_indices16 != 0;
    draw.first = first;
    draw.count = count;
    return NeverMinified(draw);
}

void OGLRenderer::Draw(int count)
{
    // The count is held in the member only for the length of the call and is zero again between
    // draws.
    m_drawCount = count;
    DispatchDraw(0, m_drawCount);
    m_drawCount = 0;
}

void OGLRenderer::DrawRange(int first, int last)
{
    m_firstIndex = first;
    m_lastIndex = last;
    // Both ends are included: 6 to 11 is six elements, or two triangles. A last just below first
    // gives 0, and DispatchDraw then draws nothing.
    m_drawCount = last - first + 1;
    DispatchDraw(m_firstIndex, m_drawCount);
    m_drawCount = 0;
    m_firstIndex = 0;
    m_lastIndex = 0;
}

// Takes its type as an argument and leaves m_primitiveType alone. Unlike DispatchDraw it honours
// the first vertex for all primitive types.
void OGLRenderer::DrawPrimitives(PrimitiveType type, int firstVertex, int primitiveCount)
{
    GLenum mode;
    int count = VertexCount(type, primitiveCount);
    if (!ToGLMode(type, mode) || count <= 0)
        return;
    ApplyDrawState();
    glDrawArrays(mode, firstVertex, count);
}

void OGLRenderer::DrawIndexedPrimitives(PrimitiveType type, int firstIndex, int primitiveCount)
{
    GLenum mode;
    int count = VertexCount(type, primitiveCount);
    // Needs a bound index buffer; without one there is nothing to draw from.
    if (!m_indexBuffer || !ToGLMode(type, mode) || count <= 0)
        return;
    ApplyDrawState();
    // Offsets are in bytes: index 6 lies 24 bytes in with 32-bit indices and 12 bytes in with
    // 16-bit ones.
    const uint8_t* data = static_cast<const uint8_t*>(m_indexBuffer->GetIndexData());
    if (m_indexBuffer->Is32Bit())
        glDrawElements(mode, count, GL_UNSIGNED_INT, data + firstIndex * 4);
    else
        glDrawElements(mode, count, GL_UNSIGNED_SHORT, data + firstIndex * 2);
}

void OGLRenderer::SetVertexBuffer(unsigned stream, Core::SmartPtr<IBuffer> buffer)
{
    if (stream >= VertexStreamCount)
        return;
    // The old buffer is unbound before the new one is bound, so setting the same buffer again
    // unbinds and rebinds it. The member then holds a reference for as long as the buffer is set.
    if (m_vertexBuffers[stream])
        m_vertexBuffers[stream]->Unbind();
    m_vertexBuffers[stream] = buffer;
    if (buffer)
        buffer->Bind();
}

void OGLRenderer::SetIndexBuffer(Core::SmartPtr<IBuffer> buffer)
{
    if (m_indexBuffer)
        m_indexBuffer->Unbind();
    m_indexBuffer = buffer;
    if (buffer)
        buffer->Bind();
}

void OGLRenderer::DrawRect(float x1, float y1, float x2, float y2)
{
    // Rectangles need the same preparation as other draws, since they are drawn with the current
    // textures and colour.
    ApplyDrawState();
    glRectf(x1, y1, x2, y2);
}

void OGLRenderer::SetLineStippleEnabled(bool enabled)
{
    m_lineStipple = enabled ? 1 : 0;
    SetCapability(CapLineStipple, GL_LINE_STIPPLE, enabled);
}

bool OGLRenderer::IsLineStippleEnabled() { return m_lineStipple != 0; }

void OGLRenderer::SetLineStipplePattern(uint16_t pattern)
{
    m_lineStipplePattern = pattern;
    // GL takes factor and pattern in one call, so both setters send the pair and share one shadow
    // entry.
    if (m_gl.lineStipple.Differs({m_lineStippleFactor, m_lineStipplePattern}))
        glLineStipple(m_lineStippleFactor, m_lineStipplePattern);
}

uint16_t OGLRenderer::GetLineStipplePattern() { return m_lineStipplePattern; }

void OGLRenderer::SetLineStippleFactor(int factor)
{
    m_lineStippleFactor = factor;
    if (m_gl.lineStipple.Differs({m_lineStippleFactor, m_lineStipplePattern}))
        glLineStipple(m_lineStippleFactor, m_lineStipplePattern);
}

int OGLRenderer::GetLineStippleFactor() { return m_lineStippleFactor; }

// ---- viewport and matrices ----

void OGLRenderer::SetViewport(const ViewportRect& viewport)
{
    // Stored even when GL already has these values: Project, UnProject and DrawNeverMinifiesUnit0
    // work from this copy.
    m_viewport = viewport;
    const std::array<float, 6> values = {static_cast<float>(viewport.x),     static_cast<float>(viewport.y),
                                         static_cast<float>(viewport.width), static_cast<float>(viewport.height),
                                         viewport.nearZ,                     viewport.farZ};
    // One shadow entry covers both GL calls below, so a change of the depth range alone sends the
    // rectangle again too.
    if (!m_gl.viewport.Differs(values))
        return;
    glViewport(viewport.x, viewport.y, viewport.width, viewport.height);
    glDepthRange(viewport.nearZ, viewport.farZ);
}

ViewportRect OGLRenderer::GetViewport()
{
    // Asks GL instead of returning m_viewport, so the answer is what is really in force, including
    // any limit GL put on the size. The starting values stand if GL writes nothing.
    GLint box[4] = {0, 0, 0, 0};
    GLfloat range[2] = {0.0f, 1.0f};
    glGetIntegerv(GL_VIEWPORT, box);
    glGetFloatv(GL_DEPTH_RANGE, range);
    return {box[0], box[1], box[2], box[3], range[0], range[1]};
}

void OGLRenderer::LoadModelView()
{
    // The world matrix is applied to a point first and the view matrix second. GL holds only this
    // product, so a change of either one has to rebuild it.
    m_modelView = m_view * m_world;
    // glLoadMatrixf writes to whichever stack is selected, so the mode has to be set before the
    // load.
    SelectMatrixMode(GL_MODELVIEW);
    if (m_gl.modelView.Differs(m_modelView))
        glLoadMatrixf(m_modelView.m);
}

void OGLRenderer::SetWorldMatrix(const Math::Matrix4x4& matrix)
{
    m_world = matrix;
    LoadModelView();
}

Math::Matrix4x4 OGLRenderer::GetWorldMatrix() { return m_world; }

void OGLRenderer::SetViewMatrix(const Math::Matrix4x4& matrix)
{
    m_view = matrix;
    LoadModelView();
}

Math::Matrix4x4 OGLRenderer::GetViewMatrix() { return m_view; }

void OGLRenderer::SetProjectionMatrix(const Math::Matrix4x4& matrix)
{
    m_projection = matrix;
    SelectMatrixMode(GL_PROJECTION);
    if (m_gl.projection.Differs(m_projection))
        glLoadMatrixf(m_projection.m);
}

Math::Matrix4x4 OGLRenderer::GetProjectionMatrix() { return m_projection; }

void OGLRenderer::SetTextureMatrix(unsigned unit, const Math::Matrix4x4& matrix)
{
    if (unit >= TextureMatrixCount)
        return;
    SelectTextureUnit(unit);
    m_textureMatrices[unit] = matrix;
    SelectMatrixMode(GL_TEXTURE);
    // GL keeps a texture matrix for each unit, so the comparison only makes sense when the active
    // unit is known. Otherwise the matrix is loaded without being recorded.
    const bool unitKnown = !m_multitexture || (m_gl.activeUnit.known && m_gl.activeUnit.value < 8);
    if (!unitKnown || m_gl.units[m_multitexture ? m_gl.activeUnit.value : 0].matrix.Differs(matrix))
        glLoadMatrixf(matrix.m);
}

Math::Matrix4x4 OGLRenderer::GetTextureMatrix(unsigned unit)
{
    // An index out of range gives a default-constructed matrix instead of reading past the array.
    return unit < TextureMatrixCount ? m_textureMatrices[unit] : Math::Matrix4x4();
}

// Maps an object-space point to window coordinates through the stored model-view, projection and
// viewport, without asking GL. On failure out is left as it was.
bool OGLRenderer::Project(Math::Vector3& out, const Math::Vector3& objectPoint)
{
    // An empty viewport has no window coordinates.
    if (m_viewport.width == 0 || m_viewport.height == 0)
        return false;
    GLdouble modelView[16], projection[16];
    ToDouble(m_modelView, modelView);
    ToDouble(m_projection, projection);
    GLint viewport[4] = {m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height};
    GLdouble x, y, z;
    if (gluProject(objectPoint.x, objectPoint.y, objectPoint.z, modelView, projection, viewport, &x, &y, &z) != GL_TRUE)
        return false;
    out = Math::Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    return true;
}

// The reverse of Project: z is a window depth, 0 at the near plane and 1 at the far plane. Fails,
// leaving out untouched, when the combined matrix cannot be inverted.
bool OGLRenderer::UnProject(Math::Vector3& out, const Math::Vector3& windowPoint)
{
    if (m_viewport.width == 0 || m_viewport.height == 0)
        return false;
    GLdouble modelView[16], projection[16];
    ToDouble(m_modelView, modelView);
    ToDouble(m_projection, projection);
    GLint viewport[4] = {m_viewport.x, m_viewport.y, m_viewport.width, m_viewport.height};
    GLdouble x, y, z;
    if (gluUnProject(windowPoint.x, windowPoint.y, windowPoint.z, modelView, projection, viewport, &x, &y, &z) !=
        GL_TRUE)
        return false;
    out = Math::Vector3(static_cast<float>(x), static_cast<float>(y), static_cast<float>(z));
    return true;
}

// ---- clears and read-back ----

void OGLRenderer::ClearColorBuffer(const Math::Color& colour)
{
    // The clear colour is not shadowed, so it is sent with each clear.
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClear(GL_COLOR_BUFFER_BIT);
}

void OGLRenderer::ClearDepthBuffer(float depth)
{
    // glClear obeys the write masks, so depth writes have to be enabled for this to have an
    // effect.
    glClearDepth(depth);
    glClear(GL_DEPTH_BUFFER_BIT);
}

void OGLRenderer::ClearStencilBuffer(int stencil)
{
    glClearStencil(stencil);
    glClear(GL_STENCIL_BUFFER_BIT);
}

void OGLRenderer::ClearBuffers(const Math::Color& colour, float depth, int stencil)
{
    glClearColor(colour.r, colour.g, colour.b, colour.a);
    glClearDepth(depth);
    glClearStencil(stencil);
    // One call clears all three buffers together; the values above have to be set before it.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
}

void OGLRenderer::ReadFrameBuffer(std::vector<uint8_t>& pixels)
{
    // The size comes from the display description and not from the viewport. A negative size
    // counts as zero and ends in an empty result.
    int width = m_description.width > 0 ? m_description.width : 0;
    int height = m_description.height > 0 ? m_description.height : 0;
    // Rows are padded to the pack alignment.
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    std::size_t row = static_cast<std::size_t>(width) * 3u;
    std::size_t a = alignment > 0 ? static_cast<std::size_t>(alignment) : 1u;
    // Rounds up to a whole multiple of the alignment: a width of 5 needs 15 bytes, which becomes
    // 16 at an alignment of 4. A buffer sized without the padding would be overrun by
    // glReadPixels.
    row = (row + a - 1) / a * a;
    pixels.assign(row * static_cast<std::size_t>(height), 0);
    if (pixels.empty())
        return;
    // Reads the frame still being drawn, so it has to happen before the buffers are swapped. GL
    // delivers the bottom row first.
    glReadBuffer(GL_BACK);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, pixels.data());
}

RendererInfo OGLRenderer::GetInfo() { return RendererInfo{0, 1, 0}; }

} // namespace Renderer
