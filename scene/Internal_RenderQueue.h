#pragma once
// The render queue. While one viewport is rendered, nodes do not draw: they fill render items
// and submit them here. The queue files them by how they must be drawn (opaque items grouped by
// effect and mesh, blended items back to front, overlay items for the window-wide pass after
// the last viewport), and the flush draws the lists in a fixed order and empties them.
// It lives with the scene graph because its items refer to meshes and it reads the current
// scene graph's viewport counters.
#include <cstdint>
#include <functional>
#include <vector>

#include "core/Core_Object.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Matrix4x4.h"
#include "core/math/Math_Vector2D.h"
#include "core/math/Math_Vector3.h"
#include "render/Renderer_Effect.h"
#include "render/Renderer_IRenderer.h"
#include "render/Renderer_Texture.h"
#include "scene/Engine_Mesh.h"

namespace Engine {

class Camera;

// What a node wants drawn. Copied by value into the queue's lists.
struct RenderItem {
    Math::Matrix4x4 worldMatrix;
    Math::Matrix4x4 textureMatrix; // unit 0, mesh items only
    Math::Color colour{1.0f, 1.0f, 1.0f, 1.0f};
    Core::SmartPtr<Renderer::Effect> effect;
    Core::SmartPtr<Mesh> mesh;
    Core::SmartPtr<Renderer::ITexture> texture; // for quad and particle items
    uint32_t primitiveType = Renderer::PrimitiveTriangles;
    const Math::Color* colourArray = nullptr; // per-vertex colours
    const Math::Vector3* vertexArray = nullptr; // vertices of an item without mesh
    float depth = 0.0f;                 // sort key, set by the queue
    int32_t meshPart = -1;
    uint32_t vertexCount = 0;
    uint32_t blendSource = 6;      // particle items
    uint32_t blendDestination = 7; // particle items
    bool identityView = false;
    bool quad = false;     // a unit quad drawn with the sprite effect and this item's texture
    bool overlay = false;  // drawn in the overlay pass of the last viewport
    bool particle = false; // drawn with the particle effect and this item's blend factors
};

// A textured shape drawn in window pixels rather than through a camera.
class ScreenObject : public Core::Object {
public:
    virtual int GetKind() const = 0;
    virtual Core::SmartPtr<Renderer::Effect> GetEffect() const = 0;
    virtual Core::SmartPtr<Renderer::ITexture> GetTexture() const = 0;
    virtual Math::Matrix4x4& GetWorldMatrix() = 0;
    virtual Math::Matrix4x4& GetTextureMatrix() = 0;
    virtual const Math::Vector3* GetVertices() const = 0;
    virtual const Math::Vector2D* GetTexCoords() const = 0;
    virtual Math::Color GetColor() const = 0;
    virtual const uint16_t* GetIndices() const = 0;
    virtual int GetIndexCount() const = 0;
    virtual float GetDepth() const = 0;
    virtual void Reset() = 0;
    virtual bool IsVisible() const = 0;
    // Whether the queue can draw it.
    virtual bool IsDrawable() const = 0;
    virtual void PreDraw() = 0;
    virtual uint32_t GetPrimitiveType() const = 0;
};

// One textured quad in window pixels: viewport backgrounds, and the base of GUI images.
class TextRenderContext : public ScreenObject {
public:
    TextRenderContext() = default;
    TextRenderContext(const TextRenderContext& other) = default;
    TextRenderContext& operator=(const TextRenderContext& other) = default;
    Core::Object* Clone() const override;

    int GetKind() const override { return 0; }
    Core::SmartPtr<Renderer::Effect> GetEffect() const override { return effect; }
    Core::SmartPtr<Renderer::ITexture> GetTexture() const override { return texture; }
    Math::Matrix4x4& GetWorldMatrix() override { return worldMatrix; }
    Math::Matrix4x4& GetTextureMatrix() override { return textureMatrix; }
    const Math::Vector3* GetVertices() const override { return vertices; }
    const Math::Vector2D* GetTexCoords() const override { return texCoords; }
    Math::Color GetColor() const override { return colour; }
    const uint16_t* GetIndices() const override { return indices; }
    int GetIndexCount() const override { return 6; }
    float GetDepth() const override { return depth; }
    // Back to the constructor's values.
    void Reset() override;
    bool IsVisible() const override { return visible != 0; }
    bool IsDrawable() const override { return static_cast<bool>(effect); }
    void PreDraw() override {}
    uint32_t GetPrimitiveType() const override { return primitiveType; }

    Core::SmartPtr<Renderer::Effect> effect;
    Core::SmartPtr<Renderer::ITexture> texture;
    Math::Matrix4x4 worldMatrix;
    Math::Matrix4x4 textureMatrix;
    Math::Vector3 vertices[4];
    Math::Vector2D texCoords[4];
    Math::Color colour{0.0f, 0.0f, 0.0f, 1.0f};
    uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    float depth = 0.0f;
    uint8_t visible = 1;
    uint32_t primitiveType = Renderer::PrimitiveTriangles;
};

// A whole string as one screen object: a list of glyph quads sharing a texture, with 16-bit
// indices. The GUI lays text out into it.
class StringRenderContext : public ScreenObject {
public:
    StringRenderContext() = default;
    StringRenderContext(const StringRenderContext& other) = default;
    StringRenderContext& operator=(const StringRenderContext& other) = default;
    Core::Object* Clone() const override;

    int GetKind() const override { return 1; }
    Core::SmartPtr<Renderer::Effect> GetEffect() const override { return effect; }
    Core::SmartPtr<Renderer::ITexture> GetTexture() const override { return texture; }
    Math::Matrix4x4& GetWorldMatrix() override { return worldMatrix; }
    Math::Matrix4x4& GetTextureMatrix() override { return textureMatrix; }
    const Math::Vector3* GetVertices() const override { return vertices.empty() ? nullptr : vertices.data(); }
    const Math::Vector2D* GetTexCoords() const override { return texCoords.empty() ? nullptr : texCoords.data(); }
    Math::Color GetColor() const override { return colour; }
    const uint16_t* GetIndices() const override { return indices.empty() ? nullptr : indices.data(); }
    int GetIndexCount() const override { return static_cast<int>(indices.size()); }
    float GetDepth() const override { return depth; }
    void Reset() override;
    bool IsVisible() const override { return visible != 0; }
    // Ready only with both a texture and an effect.
    bool IsDrawable() const override { return texture && effect; }
    void PreDraw() override {}
    uint32_t GetPrimitiveType() const override { return Renderer::PrimitiveTriangles; }

    Core::SmartPtr<Renderer::ITexture> texture;
    Core::SmartPtr<Renderer::Effect> effect;
    Math::Matrix4x4 worldMatrix;
    Math::Matrix4x4 textureMatrix;
    std::vector<Math::Vector3> vertices;
    std::vector<Math::Vector2D> texCoords;
    Math::Color colour{0.0f, 0.0f, 0.0f, 1.0f};
    std::vector<uint16_t> indices;
    float depth = 0.0f;
    uint8_t visible = 1;
};

// Opaque order: no effect first, then by effect; no mesh first, then by mesh; then by part.
bool RenderItemBatchLess(const RenderItem& a, const RenderItem& b);
// Ascending depth: the smallest world z is drawn first.
bool RenderItemDepthLess(const RenderItem& a, const RenderItem& b);
bool TextRenderContextDepthLess(const TextRenderContext& a, const TextRenderContext& b);
bool ScreenObjectDepthLess(const Core::SmartPtr<ScreenObject>& a, const Core::SmartPtr<ScreenObject>& b);

class RenderQueue {
public:
    // Becomes the global queue.
    RenderQueue();
    ~RenderQueue();
    RenderQueue(const RenderQueue&) = delete;
    RenderQueue& operator=(const RenderQueue&) = delete;

    void SetRenderer(Renderer::IRenderer* renderer) { m_renderer = renderer; }
    Renderer::IRenderer* GetRenderer() const { return m_renderer; }
    void SetCamera(Core::SmartPtr<Camera> camera);
    Core::SmartPtr<Camera> GetCamera() const;

    // Files a copy of the item into at most one list. Quad and particle items get the queue's
    // effect (and quad mesh) in the caller's record first.
    void Submit(RenderItem& item);
    // A context with a texture gets the text effect (in the caller's context) and is queued.
    void SubmitBackground(TextRenderContext& context);
    // Kept for DrawScreenObjects when the object is drawable.
    void AddScreenObject(Core::SmartPtr<ScreenObject> object);

    // Draws the current viewport's lists; the overlay pass follows on the last viewport.
    void Flush();
    // Empties the per-viewport lists; the overlay list only after the last viewport.
    void Clear();
    // The GUI's screen objects over the whole window, in window pixels.
    void DrawScreenObjects();
    void ClearScreenObjects();

    // The lists, for inspection.
    const std::vector<RenderItem>& GetOpaqueItems() const { return m_opaqueItems; }
    const std::vector<RenderItem>& GetOverlayItems() const { return m_overlayItems; }
    const std::vector<RenderItem>& GetBlendedItems() const { return m_blendedItems; }
    const std::vector<TextRenderContext>& GetBackgroundContexts() const { return m_backgroundContexts; }
    const std::vector<Core::SmartPtr<ScreenObject>>& GetGuiScreenObjects() const { return m_guiScreenObjects; }

    Core::SmartPtr<Renderer::Effect> GetLineEffect() const { return m_lineEffect; }
    Core::SmartPtr<Renderer::Effect> GetPointEffect() const { return m_pointEffect; }
    Core::SmartPtr<Renderer::Effect> GetSpriteEffect() const { return m_spriteEffect; }
    Core::SmartPtr<Renderer::Effect> GetTextEffect() const { return m_textEffect; }
    Core::SmartPtr<Renderer::Effect> GetParticleEffect() const { return m_particleEffect; }
    Core::SmartPtr<Mesh> GetQuadMesh() const { return m_quadMesh; }

    // Sees every list of render items once the flush has drawn it, in the order drawn, with the
    // view and projection it was drawn with: the frame benchmark replays a frame's draw list
    // from it.
    using ItemsObserver = std::function<void(const std::vector<RenderItem>& items, const Math::Matrix4x4& view,
                                             const Math::Matrix4x4& projection)>;
    void SetItemsObserver(ItemsObserver observer) { m_itemsObserver = std::move(observer); }

private:
    bool IsLastViewport() const;
    void DrawItems(std::vector<RenderItem>& items);
    // The effect an item draws with: the line or point effect for those primitives.
    Renderer::Effect* EffectOf(const RenderItem& item) const;
    // One item with its own saving and restoring of its technique's states.
    void DrawItem(const RenderItem& item, Renderer::Effect& effect, Renderer::Technique& technique,
                  const Math::Matrix4x4& view);
    // The item's texture into its effect, its primitive type and that texture on unit 0.
    void BindItem(const RenderItem& item, Renderer::Effect& effect);
    // One bound item inside a run whose technique's states are saved: the pass applied, the draw.
    void DrawItemBody(const RenderItem& item, Renderer::Pass& pass);
    // Items [first, last), all IsBatchable, inside such a run whose states allow it (no
    // lighting, no texture generation): their vertices and texture coordinates transformed
    // here into one array, their colours per vertex, then one draw per run of one texture.
    void DrawBatch(const RenderItem* first, const RenderItem* last, Renderer::Pass& pass);
    void DrawLineItems(std::vector<RenderItem>& items, Renderer::Effect& effect, Renderer::PrimitiveType type);
    void DrawBackgrounds();
    void DrawSortedContexts();
    // Screen objects with the current matrices already set for window pixels.
    void DrawScreenObjectList(std::vector<Core::SmartPtr<ScreenObject>>& objects);
    void DrawOverlay();

    Renderer::IRenderer* m_renderer = nullptr;
    Core::SmartPtr<Camera> m_camera;
    std::vector<RenderItem> m_opaqueItems;
    std::vector<RenderItem> m_overlayItems;
    std::vector<RenderItem> m_blendedItems;
    std::vector<RenderItem> m_lineItems;  // drawn as lines; nothing files items here
    std::vector<RenderItem> m_pointItems; // drawn as points; nothing files items here
    std::vector<TextRenderContext> m_sortedContexts;             // nothing files contexts here
    std::vector<Core::SmartPtr<ScreenObject>> m_screenObjects;    // nothing files objects here
    std::vector<Core::SmartPtr<ScreenObject>> m_guiScreenObjects; // filled by the GUI
    std::vector<TextRenderContext> m_backgroundContexts;
    Core::SmartPtr<Renderer::Effect> m_lineEffect;
    Core::SmartPtr<Renderer::Effect> m_pointEffect;
    Core::SmartPtr<Renderer::Effect> m_spriteEffect;
    Core::SmartPtr<Renderer::Effect> m_textEffect;
    Core::SmartPtr<Renderer::Effect> m_particleEffect;
    Core::SmartPtr<Mesh> m_quadMesh;
    // The arrays of the batch being drawn; their capacity is kept from frame to frame.
    std::vector<Math::Vector3> m_batchPositions;
    std::vector<Math::Vector2D> m_batchTexCoords;
    std::vector<Math::Color> m_batchColours;
    std::vector<std::size_t> m_batchStarts; // each item's first vertex, then the end
    ItemsObserver m_itemsObserver;
};

// Whether an item can be drawn from one vertex array with its neighbours of the same effect: a
// plain textured triangle mesh drawn through client arrays, scaled and moved but not turned,
// with nothing per item beyond its colour and matrices. The flush batches such items only where
// the states they are drawn with see no world matrix (lighting, texture generation).
bool IsBatchable(const RenderItem& item);

// Items [first, last), all IsBatchable and drawn with one effect, put in an order that draws
// them with fewer texture changes and the same pixels: an item moves ahead, to the latest
// earlier group of its texture, only past items whose window rectangles (through clipFromWorld,
// the list's projection times view) neither overlap nor touch its own. Items that share a pixel
// keep their order, so blending, depth and stencil see what they saw; within a texture the
// order is kept. Items with a vertex behind the eye stay where they are. Only for filled
// triangles: the flush keeps the order where points or lines are drawn.
void GroupDisjointByTexture(std::vector<RenderItem>& items, std::size_t first, std::size_t last,
                            const Math::Matrix4x4& clipFromWorld);

// The most recently constructed queue that still exists; null when there is none.
RenderQueue* GetRenderQueue();

} // namespace Engine
