#include "scene/Internal_RenderQueue.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "render/Renderer_FillingState.h"
#include "render/Renderer_LightingState.h"
#include "render/Renderer_ScissorState.h"
#include "scene/Engine_Camera.h"
#include "scene/Engine_SceneGraph.h"

namespace Engine {

namespace {

RenderQueue* g_renderQueue = nullptr;

// Identity order of shared objects, with null first.
template <class T>
bool PointerLess(const Core::SmartPtr<T>& a, const Core::SmartPtr<T>& b)
{
    if (!a || !b)
        return !a && b;
    return std::less<T*>()(a.Get(), b.Get());
}

Renderer::ITexture* AsTexture(Core::Object* object) { return dynamic_cast<Renderer::ITexture*>(object); }

// The technique and pass that draw an effect's items, or null when it has none.
Renderer::Technique* TechniqueOf(Renderer::Effect* effect)
{
    if (!effect || effect->GetTechniqueCount() == 0)
        return nullptr;
    Renderer::Technique* technique = effect->PeekTechnique(0);
    return technique->GetPassCount() > 0 ? technique : nullptr;
}

// What a screen object binds, saves and applies around its draw.
struct ShapeBinding {
    Renderer::ITexture* texture = nullptr;
    Renderer::Technique* technique = nullptr;
    Renderer::Pass* pass = nullptr;
    Core::SmartPtr<Renderer::Effect> effect; // keeps technique and pass alive
    Core::SmartPtr<Renderer::ITexture> textureRef;

    explicit ShapeBinding(const ScreenObject* object)
    {
        if (!object)
            return;
        effect = object->GetEffect();
        textureRef = object->GetTexture();
        texture = textureRef.Get();
        technique = TechniqueOf(effect.Get());
        pass = technique ? technique->GetPass(0).Get() : nullptr;
    }
};

void SetNoScreenArrays(Renderer::IRenderer& r)
{
    r.SetColorArray(nullptr);
    r.SetSecondaryColorArray(nullptr);
    r.SetNormalArray(nullptr);
    r.SetVertexArray(nullptr);
    r.SetIndexArray16(nullptr);
    r.SetTexCoordArray(0, nullptr);
}

// The middle of every screen-object draw: matrices, arrays, colour, the indexed draw.
void DrawScreenShape(Renderer::IRenderer& r, ScreenObject& object, uint32_t primitiveType, int indexCount)
{
    r.SetWorldMatrix(object.GetWorldMatrix());
    r.SetTextureMatrix(0, object.GetTextureMatrix());
    r.SetColorArray(nullptr);
    r.SetSecondaryColorArray(nullptr);
    r.SetNormalArray(nullptr);
    r.SetVertexArray(object.GetVertices());
    r.SetIndexArray16(object.GetIndices());
    r.SetTexCoordArray(0, object.GetTexCoords());
    r.SetCurrentColor(object.GetColor());
    r.SetPrimitiveType(static_cast<Renderer::PrimitiveType>(primitiveType));
    if (indexCount != 0)
        r.DrawRange(0, indexCount - 1);
    SetNoScreenArrays(r);
}

// One screen object with its own binding, save, apply, restore and unbind.
void DrawScreenObject(Renderer::IRenderer& r, ScreenObject& object, bool preDraw, uint32_t primitiveType,
                      int indexCount)
{
    if (preDraw)
        object.PreDraw();
    ShapeBinding b(&object);
    if (b.texture)
        r.SetTexture(0, b.textureRef);
    if (b.technique)
        b.technique->SaveStates(r);
    if (b.pass)
        b.pass->Apply(r);
    DrawScreenShape(r, object, primitiveType, indexCount);
    if (b.technique)
        b.technique->RestoreStates(r);
    if (b.texture)
        r.SetTexture(0, nullptr);
}

void SetDepths(std::vector<RenderItem>& items)
{
    for (RenderItem& item : items)
        item.depth = item.worldMatrix.m[14];
}

Renderer::ViewportRect WindowRect(int width, int height)
{
    Renderer::ViewportRect rect;
    rect.x = 0;
    rect.y = 0;
    rect.width = width;
    rect.height = height;
    rect.nearZ = 0.0f;
    rect.farZ = 1.0f;
    return rect;
}

// Scissor and viewport over the whole window for a window-wide pass, put back on destruction.
class WindowPassScope {
public:
    WindowPassScope(Renderer::IRenderer& r, int width, int height) : m_r(r)
    {
        r.GetScissorState(m_scissor);
        Renderer::ScissorState whole;
        whole.x = 0;
        whole.y = 0;
        whole.width = width;
        whole.height = height;
        whole.enabled = false;
        r.SetScissorState(whole);
        m_viewport = r.GetViewport();
        r.SetViewport(WindowRect(width, height));
    }
    ~WindowPassScope()
    {
        m_r.SetViewport(m_viewport);
        m_r.SetScissorState(m_scissor);
    }
    WindowPassScope(const WindowPassScope&) = delete;
    WindowPassScope& operator=(const WindowPassScope&) = delete;

private:
    Renderer::IRenderer& m_r;
    Renderer::ScissorState m_scissor;
    Renderer::ViewportRect m_viewport;
};

} // namespace

Core::Object* TextRenderContext::Clone() const { return CORE_NEW TextRenderContext(*this); }

void TextRenderContext::Reset() { *this = TextRenderContext(); }

Core::Object* StringRenderContext::Clone() const { return CORE_NEW StringRenderContext(*this); }

void StringRenderContext::Reset()
{
    indices.clear();
    texture = nullptr;
    effect = nullptr;
    depth = 0.0f;
    worldMatrix = Math::Matrix4x4();
    textureMatrix = Math::Matrix4x4();
    vertices.clear();
    texCoords.clear();
    colour = Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
    visible = 1;
}

bool RenderItemBatchLess(const RenderItem& a, const RenderItem& b)
{
    if (a.effect != b.effect)
        return PointerLess(a.effect, b.effect);
    if (a.mesh != b.mesh)
        return PointerLess(a.mesh, b.mesh);
    return static_cast<uint32_t>(a.meshPart) < static_cast<uint32_t>(b.meshPart);
}

bool RenderItemDepthLess(const RenderItem& a, const RenderItem& b) { return a.depth < b.depth; }

bool TextRenderContextDepthLess(const TextRenderContext& a, const TextRenderContext& b) { return a.depth < b.depth; }

bool ScreenObjectDepthLess(const Core::SmartPtr<ScreenObject>& a, const Core::SmartPtr<ScreenObject>& b)
{
    return a->GetDepth() < b->GetDepth();
}

RenderQueue::RenderQueue()
    : m_lineEffect(Renderer::CreateLineEffect()), m_pointEffect(Renderer::CreatePointEffect()),
      m_spriteEffect(Renderer::CreateSpriteEffect()), m_textEffect(Renderer::CreateTextEffect()),
      m_particleEffect(Renderer::CreateParticleEffect()), m_quadMesh(CORE_NEW Mesh())
{
    static constexpr float Corners[6][2] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, 0.5f},
                                            {0.5f, 0.5f},   {-0.5f, 0.5f}, {-0.5f, -0.5f}};
    static constexpr float Coordinates[6][2] = {{0, 0}, {1, 0}, {1, 1}, {1, 1}, {0, 1}, {0, 0}};
    MeshPart part;
    part.firstIndex = 0;
    part.lastIndex = 5;
    part.spare = -1;
    part.blended = 1;
    m_quadMesh->AddPart(part);
    for (uint32_t i = 0; i < 6; ++i) {
        m_quadMesh->AddPosition(Math::Vector3(Corners[i][0], Corners[i][1], 0.0f));
        m_quadMesh->AddTextureCoordinate(Coordinates[i][0], Coordinates[i][1]);
        m_quadMesh->AddIndex(i);
    }
    g_renderQueue = this;
}

RenderQueue::~RenderQueue()
{
    if (g_renderQueue == this)
        g_renderQueue = nullptr;
}

RenderQueue* GetRenderQueue() { return g_renderQueue; }

void RenderQueue::SetCamera(Core::SmartPtr<Camera> camera) { m_camera = camera; }

Core::SmartPtr<Camera> RenderQueue::GetCamera() const { return m_camera; }

bool RenderQueue::IsLastViewport() const
{
    SceneGraph* scene = SceneGraph::GetCurrent();
    return scene && scene->GetViewportIndex() == scene->GetViewportCount() - 1;
}

void RenderQueue::Submit(RenderItem& item)
{
    if (item.quad) {
        item.effect = m_spriteEffect;
        item.mesh = m_quadMesh;
        item.meshPart = 0; // the quad mesh's only part
        if (!item.overlay)
            m_blendedItems.push_back(item);
        else if (IsLastViewport())
            m_overlayItems.push_back(item);
        return;
    }
    // An item naming a part its mesh lacks cannot be drawn.
    if (item.mesh && (item.meshPart < 0 || item.meshPart >= item.mesh->GetPartCount()))
        return;
    if (item.overlay) {
        if (!IsLastViewport())
            return;
        if (item.particle)
            item.effect = m_particleEffect;
        m_overlayItems.push_back(item);
        return;
    }
    if (item.mesh) {
        bool effectBlended = item.effect && item.effect->IsBlended();
        if (item.particle)
            item.effect = m_particleEffect;
        if (!item.mesh->GetPart(item.meshPart).blended && !effectBlended)
            m_opaqueItems.push_back(item);
        else
            m_blendedItems.push_back(item);
        return;
    }
    if (item.primitiveType == Renderer::PrimitivePoints || item.primitiveType == Renderer::PrimitiveLines)
        m_blendedItems.push_back(item);
}

void RenderQueue::SubmitBackground(TextRenderContext& context)
{
    if (!context.texture)
        return;
    context.effect = m_textEffect;
    m_backgroundContexts.push_back(context);
}

void RenderQueue::AddScreenObject(Core::SmartPtr<ScreenObject> object)
{
    if (object && object->IsDrawable())
        m_guiScreenObjects.push_back(object);
}

void RenderQueue::Flush()
{
    if (!m_renderer)
        return;
    DrawBackgrounds();
    // Stable: equal items are drawn in the order they came, the same way every frame.
    std::stable_sort(m_opaqueItems.begin(), m_opaqueItems.end(), RenderItemBatchLess);
    DrawItems(m_opaqueItems);
    DrawLineItems(m_lineItems, *m_lineEffect, Renderer::PrimitiveLines);
    DrawLineItems(m_pointItems, *m_pointEffect, Renderer::PrimitivePoints);
    SetDepths(m_blendedItems);
    // Stable: items at one depth are drawn in the order they came, later ones over earlier ones.
    std::stable_sort(m_blendedItems.begin(), m_blendedItems.end(), RenderItemDepthLess);
    DrawItems(m_blendedItems);
    DrawSortedContexts();
    if (IsLastViewport())
        DrawOverlay();
}

void RenderQueue::Clear()
{
    m_opaqueItems.clear();
    m_blendedItems.clear();
    m_sortedContexts.clear();
    m_backgroundContexts.clear();
    m_screenObjects.clear();
    m_lineItems.clear();
    m_pointItems.clear();
    if (IsLastViewport())
        m_overlayItems.clear();
}

namespace {

bool IsAffine(const Math::Matrix4x4& m) { return m.m[3] == 0.0f && m.m[7] == 0.0f && m.m[11] == 0.0f && m.m[15] == 1.0f; }

// The texture an item draws with: its own for quads, else its effect's.
Core::Object* TextureOf(const RenderItem& item)
{
    if (item.quad)
        return item.texture.Get();
    return item.effect ? item.effect->PeekParameter(Renderer::Effect::TextureParameter) : nullptr;
}

// An item's rectangle in normalised device coordinates.
struct WindowBox {
    float x0, y0, x1, y1;
    bool Touches(const WindowBox& o) const { return x0 <= o.x1 && o.x0 <= x1 && y0 <= o.y1 && o.y0 <= y1; }
    void Add(const WindowBox& o)
    {
        x0 = std::min(x0, o.x0);
        y0 = std::min(y0, o.y0);
        x1 = std::max(x1, o.x1);
        y1 = std::max(y1, o.y1);
    }
};

// Visits the vertices of the whole triangles an item's part draws, three by three in order. As
// GL does, the indices after the last whole triangle are left out; so is a triangle that names
// a vertex the mesh lacks, and the indices past the end of the index list.
template <class Visit>
void ForEachTriangleVertex(const RenderItem& item, Visit visit)
{
    const Mesh& mesh = *item.mesh;
    const MeshPart& part = mesh.GetPart(item.meshPart);
    const std::vector<uint32_t>& indices = mesh.GetIndices();
    const std::size_t vertices = mesh.GetPositions().size();
    std::size_t end = static_cast<std::size_t>(part.lastIndex) + 1;
    if (!indices.empty())
        end = std::min(end, indices.size());
    for (std::size_t k = part.firstIndex; k + 3 <= end; k += 3) {
        std::size_t v[3];
        for (std::size_t i = 0; i < 3; ++i)
            v[i] = indices.empty() ? k + i : indices[k + i];
        if (v[0] >= vertices || v[1] >= vertices || v[2] >= vertices)
            continue;
        visit(v[0]);
        visit(v[1]);
        visit(v[2]);
    }
}

// The rectangle round the item's triangles, widened far beyond the rounding of any rasteriser's
// vertex arithmetic (1e-4 is a twentieth of a pixel on a 1,024-pixel window); false when a
// vertex lies behind the eye.
bool BoxOf(const RenderItem& item, const Math::Matrix4x4& clipFromWorld, WindowBox& box)
{
    const std::vector<Math::Vector3>& positions = item.mesh->GetPositions();
    const Math::Matrix4x4 m = clipFromWorld * item.worldMatrix;
    const float* a = m.m;
    box = {1e30f, 1e30f, -1e30f, -1e30f};
    bool placed = true;
    ForEachTriangleVertex(item, [&](std::size_t v) {
        const Math::Vector3& p = positions[v];
        const float w = a[3] * p.x + a[7] * p.y + a[11] * p.z + a[15];
        if (!(w > 0.0f)) {
            placed = false;
            return;
        }
        const float x = (a[0] * p.x + a[4] * p.y + a[8] * p.z + a[12]) / w;
        const float y = (a[1] * p.x + a[5] * p.y + a[9] * p.z + a[13]) / w;
        if (!std::isfinite(x) || !std::isfinite(y))
            placed = false;
        else
            box.Add({x, y, x, y});
    });
    const float margin = 1e-4f;
    box = {box.x0 - margin, box.y0 - margin, box.x1 + margin, box.y1 + margin};
    return placed;
}

// Whether any texture unit generates its coordinates.
template <class Unit>
bool Generates(Renderer::IRenderer& r, void (Renderer::IRenderer::*get)(Unit&))
{
    Unit unit;
    (r.*get)(unit);
    return unit.textureGeneration;
}

bool GeneratesTextureCoordinates(Renderer::IRenderer& r)
{
    using R = Renderer::IRenderer;
    return Generates(r, &R::GetTextureUnit0State) || Generates(r, &R::GetTextureUnit1State) ||
           Generates(r, &R::GetTextureUnit2State) || Generates(r, &R::GetTextureUnit3State) ||
           Generates(r, &R::GetTextureUnit4State) || Generates(r, &R::GetTextureUnit5State) ||
           Generates(r, &R::GetTextureUnit6State) || Generates(r, &R::GetTextureUnit7State);
}

// How much of a run of neighbours with one effect may be drawn together.
struct RunDrawing {
    bool batch = false; // its plain meshes transformed here into one array
    bool group = false; // and those that share no pixel reordered by texture
};

// Read with the run's pass applied: the renderer then holds every state its draws see.
RunDrawing HowRunDraws(Renderer::IRenderer& r)
{
    RunDrawing how;
    // A batch draws with the identity world matrix. Lighting sees the world matrix in the
    // normals' transform, texture generation in the eye planes (given under the modelview of
    // the moment) and in object coordinates: such runs are drawn item by item.
    Renderer::LightingState lighting;
    r.GetLightingState(lighting);
    how.batch = !lighting.enabled && !GeneratesTextureCoordinates(r);
    // Points and lines, of any size and smoothed, reach past the rectangles round the
    // triangles, so items that share no pixel as triangles may meet: their order stays.
    Renderer::FillingState filling;
    r.GetFillingState(filling);
    how.group = how.batch && filling.mode != Renderer::FillPoints && filling.mode != Renderer::FillLines;
    return how;
}

} // namespace

void GroupDisjointByTexture(std::vector<RenderItem>& items, std::size_t first, std::size_t last,
                            const Math::Matrix4x4& clipFromWorld)
{
    if (last - first < 3)
        return;
    // One texture throughout: already one draw.
    Core::Object* firstTexture = TextureOf(items[first]);
    std::size_t other = first + 1;
    while (other < last && TextureOf(items[other]) == firstTexture)
        ++other;
    if (other == last)
        return;
    struct Group {
        Core::Object* texture;
        WindowBox box;                      // round all its members
        std::vector<std::size_t> members;   // indices into items
    };
    std::vector<Group> groups;
    std::vector<WindowBox> boxes(last - first);
    bool moved = false;
    // Pairwise tests beyond this many per item give up moving: the order stays as it came.
    std::size_t budget = 64 * (last - first);
    for (std::size_t i = first; i < last; ++i) {
        Core::Object* texture = TextureOf(items[i]);
        WindowBox& box = boxes[i - first];
        const bool placed = BoxOf(items[i], clipFromWorld, box);
        if (!placed)
            box = {-1e30f, -1e30f, 1e30f, 1e30f}; // touches everything: nothing moves past it
        std::size_t target = groups.size();
        if (!groups.empty() && groups.back().texture == texture) {
            target = groups.size() - 1;
        } else if (placed) {
            // Only the latest groups are looked at: many textures over many groups would
            // otherwise make this quadratic.
            const std::size_t nearest = groups.size() > 64 ? groups.size() - 64 : 0;
            std::size_t g = groups.size();
            while (g > nearest && groups[g - 1].texture != texture)
                --g;
            if (g == nearest)
                g = 0;
            // Group g - 1 has the texture; the item may join it if it touches nothing after it.
            bool clear = g > 0;
            for (std::size_t h = g; clear && h < groups.size(); ++h) {
                if (!groups[h].box.Touches(box))
                    continue;
                for (std::size_t member : groups[h].members) {
                    if (budget == 0 || boxes[member - first].Touches(box)) {
                        clear = false;
                        break;
                    }
                    --budget;
                }
            }
            if (clear) {
                target = g - 1;
                moved = true;
            }
        }
        if (target == groups.size())
            groups.push_back({texture, box, {}});
        else
            groups[target].box.Add(box);
        groups[target].members.push_back(i);
    }
    if (!moved)
        return;
    std::vector<RenderItem> ordered;
    ordered.reserve(last - first);
    for (Group& group : groups)
        for (std::size_t member : group.members)
            ordered.push_back(std::move(items[member]));
    std::move(ordered.begin(), ordered.end(), items.begin() + static_cast<std::ptrdiff_t>(first));
}

bool IsBatchable(const RenderItem& item)
{
    if (!item.mesh || item.particle || item.identityView || item.primitiveType != Renderer::PrimitiveTriangles ||
        !TechniqueOf(item.effect.Get()))
        return false;
    const Mesh& mesh = *item.mesh;
    if (mesh.HasVertexBuffer() || mesh.GetPrimitiveKind() != Renderer::PrimitiveTriangles ||
        mesh.GetPositions().empty() || mesh.GetTextureCoordinates().empty() || !mesh.GetColours().empty())
        return false;
    Mesh& m = const_cast<Mesh&>(mesh);
    if (!m.GetAlternatePositions().empty() || !m.GetNormals().empty() || !m.GetAlternateNormals().empty() ||
        !m.GetSecondaryColours().empty())
        return false;
    // Turned items stay alone: their corners, worked out here rather than by GL, can land a
    // rounding step away, and additive glows over each other add such steps up.
    const float* w = item.worldMatrix.m;
    if (w[1] != 0.0f || w[2] != 0.0f || w[4] != 0.0f || w[6] != 0.0f || w[8] != 0.0f || w[9] != 0.0f)
        return false;
    return IsAffine(item.worldMatrix) && IsAffine(item.textureMatrix);
}

Renderer::Effect* RenderQueue::EffectOf(const RenderItem& item) const
{
    return item.primitiveType == Renderer::PrimitiveLines    ? m_lineEffect.Get()
           : item.primitiveType == Renderer::PrimitivePoints ? m_pointEffect.Get()
                                                             : item.effect.Get();
}

void RenderQueue::DrawItems(std::vector<RenderItem>& items)
{
    if (items.empty())
        return;
    Renderer::IRenderer& r = *m_renderer;
    Math::Matrix4x4 view = r.GetViewMatrix();
    const Math::Matrix4x4 clipFromWorld = r.GetProjectionMatrix() * view;
    // Neighbours drawn with one effect share its saving, and the restoring after the last of
    // them: between two of them the renderer would only be put back to apply the same pass
    // again. Each still binds its texture and applies the pass, so that every draw sees the
    // very states it saw alone. Particle items (their own blend factors) and items with their
    // own view stay alone.
    const std::size_t n = items.size();
    for (std::size_t i = 0; i < n;) {
        const RenderItem& item = items[i];
        Renderer::Effect* effect = EffectOf(item);
        Renderer::Technique* technique = TechniqueOf(effect);
        // Submitters give every drawn item an effect; one without cannot be drawn.
        if (!technique) {
            ++i;
            continue;
        }
        if (item.particle || item.identityView) {
            DrawItem(item, *effect, *technique, view);
            ++i;
            continue;
        }
        std::size_t end = i + 1;
        while (end < n && EffectOf(items[end]) == effect && !items[end].particle && !items[end].identityView)
            ++end;
        technique->SaveStates(r);
        Renderer::Pass* pass = technique->GetPass(0).Get();
        // Applied once on the first item's texture, as its own draw will, to see what the run
        // draws with.
        BindItem(item, *effect);
        pass->Apply(r);
        const RunDrawing how = HowRunDraws(r);
        // Runs of plain textured meshes among them go into one vertex array, drawn with one
        // call per run of one texture; with fewer texture changes where that leaves every
        // pixel as it was.
        for (std::size_t j = i; j < end;) {
            std::size_t k = j + 1;
            if (how.batch && IsBatchable(items[j]))
                while (k < end && IsBatchable(items[k]))
                    ++k;
            if (how.group && k - j > 2)
                GroupDisjointByTexture(items, j, k, clipFromWorld);
            if (k - j > 1)
                DrawBatch(&items[j], &items[0] + k, *pass);
            else {
                BindItem(items[j], *effect);
                DrawItemBody(items[j], *pass);
            }
            j = k;
        }
        technique->RestoreStates(r);
        r.SetTexture(0, nullptr);
        i = end;
    }
    if (m_itemsObserver)
        m_itemsObserver(items, view, r.GetProjectionMatrix());
}

void RenderQueue::DrawBatch(const RenderItem* first, const RenderItem* last, Renderer::Pass& pass)
{
    Renderer::IRenderer& r = *m_renderer;
    // Every item's part as a plain triangle list of the triangles GL would draw for it alone:
    // the vertices in world space, the texture coordinates through the item's texture matrix,
    // the item's colour on each vertex.
    m_batchPositions.clear();
    m_batchTexCoords.clear();
    m_batchColours.clear();
    m_batchStarts.clear();
    for (const RenderItem* item = first; item != last; ++item) {
        m_batchStarts.push_back(m_batchPositions.size());
        const Mesh& mesh = *item->mesh;
        const std::vector<Math::Vector3>& positions = mesh.GetPositions();
        const std::vector<Math::Vector2D>& coordinates = mesh.GetTextureCoordinates();
        const float* t = item->textureMatrix.m;
        ForEachTriangleVertex(*item, [&](std::size_t v) {
            m_batchPositions.push_back(item->worldMatrix * positions[v]);
            const Math::Vector2D c = v < coordinates.size() ? coordinates[v] : Math::Vector2D(0.0f, 0.0f);
            m_batchTexCoords.emplace_back(t[0] * c.x + t[4] * c.y + t[12], t[1] * c.x + t[5] * c.y + t[13]);
            m_batchColours.push_back(item->colour);
        });
    }
    m_batchStarts.push_back(m_batchPositions.size());

    r.SetPrimitiveType(Renderer::PrimitiveTriangles);
    r.SetVertexArray(m_batchPositions.data());
    r.SetIndexArray32(nullptr);
    r.SetNormalArray(nullptr);
    r.SetColorArray(m_batchColours.data());
    r.SetSecondaryColorArray(nullptr);
    r.SetTexCoordArray(0, m_batchTexCoords.data());
    r.SetWorldMatrix(Math::Matrix4x4::Identity());
    r.SetTextureMatrix(0, Math::Matrix4x4::Identity());
    // One draw per run of one texture, each with the pass applied on its texture.
    const std::size_t count = static_cast<std::size_t>(last - first);
    for (std::size_t i = 0; i < count;) {
        std::size_t end = i + 1;
        while (end < count && TextureOf(first[end]) == TextureOf(first[i]))
            ++end;
        if (first[i].quad)
            first[i].effect->SetParameter(Renderer::Effect::TextureParameter, first[i].texture);
        r.SetTexture(0, AsTexture(first[i].effect->PeekParameter(Renderer::Effect::TextureParameter)));
        pass.Apply(r);
        if (m_batchStarts[end] > m_batchStarts[i])
            r.DrawRange(static_cast<int>(m_batchStarts[i]), static_cast<int>(m_batchStarts[end]) - 1);
        i = end;
    }
    r.SetVertexArray(nullptr);
    r.SetColorArray(nullptr);
    r.SetTexCoordArray(0, nullptr);
    // The renderer is left as the run's last item alone would have left it.
    const RenderItem& tail = last[-1];
    r.SetCurrentColor(tail.colour);
    r.SetWorldMatrix(tail.worldMatrix);
    r.SetTextureMatrix(0, tail.textureMatrix);
}

void RenderQueue::DrawItem(const RenderItem& item, Renderer::Effect& effect, Renderer::Technique& technique,
                           const Math::Matrix4x4& view)
{
    Renderer::IRenderer& r = *m_renderer;
    if (item.identityView)
        r.SetViewMatrix(Math::Matrix4x4::Identity());
    BindItem(item, effect);
    if (item.particle) {
        effect.SetBlendFactors(item.blendSource, item.blendDestination);
        effect.OnItem();
    }
    technique.SaveStates(r);
    DrawItemBody(item, *technique.GetPass(0));
    technique.RestoreStates(r);
    r.SetTexture(0, nullptr);
    if (item.identityView)
        r.SetViewMatrix(view);
}

void RenderQueue::BindItem(const RenderItem& item, Renderer::Effect& effect)
{
    Renderer::IRenderer& r = *m_renderer;
    if (item.quad || item.particle) {
        if (item.effect)
            item.effect->SetParameter(Renderer::Effect::TextureParameter, item.texture);
    }
    r.SetPrimitiveType(static_cast<Renderer::PrimitiveType>(item.primitiveType));
    r.SetTexture(0, AsTexture(effect.PeekParameter(Renderer::Effect::TextureParameter)));
}

void RenderQueue::DrawItemBody(const RenderItem& item, Renderer::Pass& pass)
{
    Renderer::IRenderer& r = *m_renderer;
    pass.Apply(r);
    if (item.mesh) {
        const Mesh& mesh = *item.mesh;
        bool buffered = mesh.HasVertexBuffer();
        if (buffered)
            mesh.BindBuffers(r, item.meshPart);
        else
            mesh.SetArrays(r, item.meshPart);
        r.SetCurrentColor(item.colour);
        r.SetWorldMatrix(item.worldMatrix);
        r.SetTextureMatrix(0, item.textureMatrix);
        if (buffered) {
            mesh.DrawPartBuffered(r, item.meshPart);
            mesh.UnbindBuffers(r, item.meshPart);
        } else {
            mesh.DrawPart(r, item.meshPart);
            mesh.UnsetArrays(r, item.meshPart);
        }
    } else {
        r.SetWorldMatrix(item.worldMatrix);
        r.SetVertexArray(item.vertexArray);
        r.SetCurrentColor(item.colour);
        r.Draw(static_cast<int>(item.vertexCount));
        r.SetVertexArray(nullptr);
        r.SetColorArray(nullptr);
    }
}

void RenderQueue::DrawLineItems(std::vector<RenderItem>& items, Renderer::Effect& effect,
                                Renderer::PrimitiveType type)
{
    Renderer::Technique* technique = TechniqueOf(&effect);
    if (items.empty() || !technique)
        return;
    Renderer::IRenderer& r = *m_renderer;
    technique->SaveStates(r);
    technique->GetPass(0)->Apply(r);
    for (const RenderItem& item : items) {
        r.SetWorldMatrix(item.worldMatrix);
        r.SetPrimitiveType(type);
        r.SetVertexArray(item.vertexArray);
        if (type == Renderer::PrimitivePoints)
            r.SetColorArray(item.colourArray);
        else
            r.SetCurrentColor(item.colour);
        r.Draw(static_cast<int>(item.vertexCount));
        r.SetVertexArray(nullptr);
        r.SetColorArray(nullptr);
    }
    technique->RestoreStates(r);
}

void RenderQueue::DrawBackgrounds()
{
    if (m_backgroundContexts.empty())
        return;
    Renderer::IRenderer& r = *m_renderer;
    Renderer::ViewportRect viewport = r.GetViewport();
    Math::Matrix4x4 view = r.GetViewMatrix();
    Math::Matrix4x4 projection = r.GetProjectionMatrix();
    r.SetViewMatrix(Math::Matrix4x4::Identity());
    r.SetProjectionMatrix(Math::Matrix4x4::Orthographic(
        static_cast<float>(viewport.x), static_cast<float>(viewport.x + viewport.width),
        static_cast<float>(viewport.y), static_cast<float>(viewport.y + viewport.height)));

    // Neighbours that share a texture or technique skip binding and saving. The pass is applied
    // again for each new texture: a texture takes its filter and wrap from the pass applied
    // while it is bound.
    const std::size_t n = m_backgroundContexts.size();
    ShapeBinding previous(nullptr);
    ShapeBinding current(&m_backgroundContexts[0]);
    for (std::size_t i = 0; i < n; ++i) {
        TextRenderContext& context = m_backgroundContexts[i];
        ShapeBinding next(i + 1 < n ? &m_backgroundContexts[i + 1] : nullptr);
        if (current.texture && current.texture != previous.texture)
            r.SetTexture(0, current.textureRef);
        if (current.technique && current.technique != previous.technique)
            current.technique->SaveStates(r);
        if (current.pass && (current.pass != previous.pass || current.texture != previous.texture))
            current.pass->Apply(r);
        DrawScreenShape(r, context, Renderer::PrimitiveTriangles, context.GetIndexCount());
        if (current.technique && current.technique != next.technique)
            current.technique->RestoreStates(r);
        if (current.texture && current.texture != next.texture)
            r.SetTexture(0, nullptr);
        previous = std::move(current);
        current = std::move(next);
    }

    r.SetTextureMatrix(0, Math::Matrix4x4::Identity());
    r.SetProjectionMatrix(projection);
    r.SetViewMatrix(view);
}

void RenderQueue::DrawSortedContexts()
{
    if (m_sortedContexts.empty() && m_screenObjects.empty())
        return;
    Renderer::IRenderer& r = *m_renderer;
    Renderer::ViewportRect viewport = r.GetViewport();
    Math::Matrix4x4 view = r.GetViewMatrix();
    Math::Matrix4x4 projection = r.GetProjectionMatrix();
    r.SetViewMatrix(Math::Matrix4x4::Identity());
    r.SetProjectionMatrix(Math::Matrix4x4::Orthographic(0.0f, static_cast<float>(viewport.width), 0.0f,
                                                        static_cast<float>(viewport.height)));
    std::stable_sort(m_sortedContexts.begin(), m_sortedContexts.end(), TextRenderContextDepthLess);
    for (TextRenderContext& context : m_sortedContexts)
        DrawScreenObject(r, context, false, Renderer::PrimitiveTriangles, 6);
    std::stable_sort(m_screenObjects.begin(), m_screenObjects.end(), ScreenObjectDepthLess);
    DrawScreenObjectList(m_screenObjects);
    r.SetTextureMatrix(0, Math::Matrix4x4::Identity());
    r.SetProjectionMatrix(projection);
    r.SetViewMatrix(view);
}

void RenderQueue::DrawScreenObjectList(std::vector<Core::SmartPtr<ScreenObject>>& objects)
{
    for (const auto& object : objects)
        DrawScreenObject(*m_renderer, *object, true, object->GetPrimitiveType(), object->GetIndexCount());
}

void RenderQueue::DrawScreenObjects()
{
    if (!m_renderer)
        return;
    Renderer::IRenderer& r = *m_renderer;
    // Stable: objects at one depth are drawn in the order they came, later ones over earlier ones.
    std::stable_sort(m_guiScreenObjects.begin(), m_guiScreenObjects.end(), ScreenObjectDepthLess);
    Renderer::DisplayDescription display = r.GetDisplayDescription();
    WindowPassScope window(r, display.width, display.height);
    Math::Matrix4x4 view = r.GetViewMatrix();
    Math::Matrix4x4 projection = r.GetProjectionMatrix();
    r.SetViewMatrix(Math::Matrix4x4::Identity());
    r.SetProjectionMatrix(Math::Matrix4x4::Orthographic(0.0f, static_cast<float>(display.width), 0.0f,
                                                        static_cast<float>(display.height)));
    DrawScreenObjectList(m_guiScreenObjects);
    r.SetTextureMatrix(0, Math::Matrix4x4::Identity());
    r.SetProjectionMatrix(projection);
    r.SetViewMatrix(view);
}

void RenderQueue::ClearScreenObjects() { m_guiScreenObjects.clear(); }

void RenderQueue::DrawOverlay()
{
    Renderer::IRenderer& r = *m_renderer;
    Renderer::DisplayDescription display = r.GetDisplayDescription();
    WindowPassScope window(r, display.width, display.height);
    SetDepths(m_overlayItems);
    std::stable_sort(m_overlayItems.begin(), m_overlayItems.end(), RenderItemDepthLess);
    Math::Matrix4x4 view = r.GetViewMatrix();
    Math::Matrix4x4 projection = r.GetProjectionMatrix();
    float width = static_cast<float>(display.width);
    float height = static_cast<float>(display.height);
    r.SetProjectionMatrix(Math::Matrix4x4::Perspective(45.0f, width / height, 1.0f, 10000.0f));
    // At this distance the plane z = 0 shows one window pixel per unit, the origin at the centre.
    float distance = height / (2.0f * std::tan(22.5f * 0.017453292f));
    r.SetViewMatrix(Math::Matrix4x4::Translation(0.0f, 0.0f, -distance));
    DrawItems(m_overlayItems);
    r.SetViewMatrix(view);
    r.SetProjectionMatrix(projection);
}

} // namespace Engine
