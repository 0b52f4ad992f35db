#pragma once
// The framework's animated picture object: an engine sprite under the object's node, animation
// control, the HUD flag, and the link to the collision world: every frame the sprite tells its
// dynamic collision object which collision frame to use, and it can show that frame's shapes
// and bounding rectangle as line and circle objects.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/math/Math_Color.h"
#include "core/math/Math_Point2D.h"
#include "framework/Plaxen_GameObject.h"
#include "render/Renderer_Texture.h"
#include "scene/Engine_Sprite.h"

namespace Collision2D {
class DynamicObject;
}

// The sprite's own script methods after those of every scene object, in table order.
#define PLAXEN_SPRITE_SCRIPT_METHODS(X) \
    X(SetFlipHorizontal) X(GetFlipHorizontal) X(SetFlipVertical) X(GetFlipVertical) X(GetCurrentFrameDelay) \
    X(GetFrameDelay) X(GetFramesCount) X(GetFrameWidth) X(GetFrameHeight) X(SetCurrentFrameIndex) \
    X(GetCurrentFrameIndex) X(IsEndOfAnimation) X(SetLoop) X(GetLoop) X(GoToFirstFrame) X(GoToLastFrame) \
    X(SetAnimationSpeed) X(GetAnimationSpeed) X(Play) X(Stop) X(IsPlaying) X(Pause) X(IsPaused) \
    X(GetAnimationsCount) X(SetCurrentAnimationIndex) X(GetCurrentAnimationIndex) X(SetCurrentAnimationName) \
    X(GetCurrentAnimationName) X(IsInViewport) X(SetHUDObject) X(IsHUDObject) X(SetCollisionActorIndex) \
    X(SetVisibleCollisionData) X(GetVisibleCollisionData) X(SetCollisionDataColor) X(GetCollisionDataColor) \
    X(SetVisibleBoundingRectangle) X(GetVisibleBoundingRectangle) X(SetBoundingRectangleColor) \
    X(GetBoundingRectangleColor) X(Clone)

// The sprite animation's script methods, in table order ("SetName" stands a second time at the
// head of the table, with the same method).
#define PLAXEN_SPRITEANIMATION_SCRIPT_METHODS(X) \
    X(SetName) X(GetName) X(GetFrameWidth) X(GetFrameHeight) X(GetFramesCount) X(GetFrameDelay) \
    X(SetLoopStartingFrame) X(GetLoopStartingFrame) X(SetLoopEndingFrame) X(GetLoopEndingFrame)

namespace Plaxen {

class Circle;
class Level;
class Line;
class Viewport;

// One animation cut from a sprite sheet: the texture in a grid of equal cells, shown one after
// the other for their display times. A builder and a handle for the engine animation, which a
// sprite takes over; never saved itself.
class SpriteAnimation : public Core::Object {
public:
    SpriteAnimation();
    // One display time per frame.
    SpriteAnimation(const std::string& texturePath, int columns, int rows, const std::vector<float>& delays);
    SpriteAnimation(const std::string& texturePath, int columns, int rows, int frames, float delay);
    SpriteAnimation(Core::SmartPtr<Renderer::ITexture> texture, int columns, int rows, int frames, float delay);
    // Script-side: a texture name below the animations folder, columns, rows and one display time
    // per frame; with fewer than four arguments (or a name that is not bare) the empty animation.
    explicit SpriteAnimation(lua_State* L);

    int PushToLua(lua_State* L) override;

    void SetName(const std::string& name);
    std::string GetName() const;
    int GetFrameWidth() const;
    int GetFrameHeight() const;
    int GetFramesCount() const;
    float GetFrameDelay(int frame) const;
    void SetLoopStartingFrame(int frame);
    int GetLoopStartingFrame() const;
    void SetLoopEndingFrame(int frame);
    int GetLoopEndingFrame() const;

    Core::SmartPtr<Engine::SpriteAnimation> GetEngineAnimation() const { return m_engineAnimation; }
    const std::vector<Engine::SpriteFrame>& GetFrames() const { return m_frames; }
    const Core::String& GetTextureName() const { return m_textureName; }

    PLAXEN_SPRITEANIMATION_SCRIPT_METHODS(PLAXEN_DECLARE_SCRIPT_METHOD)

private:
    void Build(Core::SmartPtr<Renderer::ITexture> texture, int columns, int rows, const std::vector<float>& delays);

    Core::SmartPtr<Engine::SpriteAnimation> m_engineAnimation;
    std::vector<Engine::SpriteFrame> m_frames;
    Core::String m_textureName;
    Core::String m_name;
    int32_t m_frameWidth = 0;
    int32_t m_frameHeight = 0;
    int32_t m_loopStartingFrame = 0;
    int32_t m_loopEndingFrame = 0;
};

class Sprite : public GameObject {
    CORE_OBJECT_NAME(Sprite, "Plaxen::Sprite")

public:
    using AnimationList = std::vector<Core::SmartPtr<SpriteAnimation>>;

    // The class factory's sprite: no picture until Load builds one.
    Sprite();
    explicit Sprite(const AnimationList& animations);
    explicit Sprite(const Core::SmartPtr<SpriteAnimation>& animation);
    // The whole picture as one frame.
    explicit Sprite(const std::string& texturePath);
    Sprite(const Sprite& other);
    ~Sprite() override;

    // A new picture for an existing sprite; every sprite field back to its initial value.
    void Initialize(const AnimationList& animations);

    int PushToLua(lua_State* L) override;
    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    void Load(Core::File& file) override;
    void NetworkSyncSend(Core::File& file) override;
    void NetworkSyncReceive(Core::File& file) override;
    void UpdateFrame(float dt) override;
    void Update(float dt) override;
    void PostUpdate(float dt) override;

    // Animation control, forwarded to the engine sprite.
    void SetCurrentAnimationIndex(int index, bool reset);
    int GetCurrentAnimationIndex() const;
    void SetCurrentAnimationName(const std::string& name, bool reset);
    std::string GetCurrentAnimationName() const;
    int GetAnimationsCount() const;
    void SetCurrentFrameIndex(int index, bool reset);
    int GetCurrentFrameIndex() const;
    float GetCurrentFrameDelay() const;
    float GetFrameDelay(int animation, int frame) const;
    int GetFramesCount(int animation) const;
    int GetFrameWidth(int animation) const;
    int GetFrameHeight(int animation) const;
    bool IsEndOfAnimation() const;
    void SetLoop(bool loop);
    bool GetLoop() const;
    void GoToFirstFrame(bool reset);
    void GoToLastFrame(bool reset);
    // A negative factor becomes 0.
    void SetAnimationSpeed(float speed);
    float GetAnimationSpeed() const;
    void Play(bool play = true);
    void Stop() { Play(false); }
    void Pause();
    bool IsPlaying() const;
    bool IsPaused() const;
    void SetFlipHorizontal(bool flip);
    bool GetFlipHorizontal() const;
    void SetFlipVertical(bool flip);
    bool GetFlipVertical() const;
    void SetHUDObject(bool hud);
    bool IsHUDObject() const;

    // Collision shapes come from this actor of the game's collision assets; -1 for none.
    void SetCollisionActorIndex(int index) { m_collisionActorIndex = index; }
    int GetCollisionActorIndex() const { return m_collisionActorIndex; }
    // Hiding destroys the display objects at once; showing creates them at the next frame.
    void SetVisibleCollisionData(bool visible);
    bool GetVisibleCollisionData() const { return m_collisionDataVisible; }
    void SetCollisionDataColor(const Math::Color& color);
    const Math::Color& GetCollisionDataColor() const { return m_collisionDataColor; }
    void SetVisibleBoundingRectangle(bool visible);
    bool GetVisibleBoundingRectangle() const { return m_boundingRectangleVisible; }
    void SetBoundingRectangleColor(const Math::Color& color);
    const Math::Color& GetBoundingRectangleColor() const { return m_boundingRectangleColor; }
    int GetCollisionLinesCount() const { return m_collisionLinesCount; }
    int GetCollisionCirclesCount() const { return m_collisionCirclesCount; }
    const std::vector<Core::SmartPtr<Line>>& GetCollisionLines() const { return m_collisionLines; }
    const std::vector<Core::SmartPtr<Circle>>& GetCollisionCircles() const { return m_collisionCircles; }
    Line* GetBoundingRectangleEdge(int edge) const;
    // Depth of the display objects: just above the sprite.
    float GetDisplayDepth() const { return m_zOrder + 0.1f; }
    // For the layer that loaded the sprite: lets go of an edge its save named that is no
    // display of this sprite (the layer tells).
    void ReleaseBoundingRectangleEdge(int edge);

    // Script-side constructor: no argument, a texture name below the animations folder, or
    // SpriteAnimation objects (see the script interface).
    explicit Sprite(lua_State* L);
    PLAXEN_SPRITE_SCRIPT_METHODS(PLAXEN_DECLARE_SCRIPT_METHOD)

    // Whether the picture lies at least partly inside the viewport camera's view.
    bool IsInViewport(Viewport* viewport) const;
    bool IsInViewport(int viewportIndex) const;

    // The partners of the current collision results, by object identifier, for saved games.
    // Loading looks rectangle partners up in every layer of the level (the current one when
    // none is given) and geometry partners in the sprite's own layer; a partner not found, or
    // written as missing, loads as null.
    void SaveCollidedSprites(Core::File& file);
    void LoadCollidedSprites(Core::File& file, const Level* level = nullptr);
    // Once a saved game is read, where remade objects took the places of stored ones in their
    // layers (Layer::GiveStoredPlaces; `remadeFor` maps each stored one to its remade one): the
    // sprite's displays and collision partners name the remade ones.
    void ReplaceStored(const std::unordered_map<const GameObject*, GameObject*>& remadeFor);

private:
    void ForgetStoredDisplays() override;
    void AttachActorFrame() override;

public:

    Engine::Sprite* GetEngineSprite() const { return m_engineSprite.Get(); }

    // The identifier written for a partner that no longer exists.
    static constexpr uint32_t MissingPartner = 0xFFFFFFFFu;
    // Set in the saved rectangle-visible byte when the rectangle's edges and colour follow the
    // display lists: a loaded sprite knows its own edges, which look like any game's lines.
    static constexpr uint8_t RectangleStored = 2;

private:
    void SetEngineSprite(Engine::Sprite* sprite);
    void ResetSpriteFields();
    // Moves the display objects onto the shapes the collision object placed in its last pass.
    void UpdateCollisionDisplay(Collision2D::DynamicObject* object);
    Line* MakeDisplayLine(const Math::Point2D& a, const Math::Point2D& b, const Math::Color& color);
    void DestroyDisplayObjects();
    void DestroyBoundingRectangle();

    Core::SmartPtr<Engine::Sprite> m_engineSprite;
    int32_t m_collisionActorIndex = -1;
    // The display objects live in the sprite's layer; the sprite's references only keep them
    // valid for as long as it points at them.
    std::vector<Core::SmartPtr<Line>> m_collisionLines;
    std::vector<Core::SmartPtr<Circle>> m_collisionCircles;
    int32_t m_collisionLinesCount = 0;
    int32_t m_collisionCirclesCount = 0;
    bool m_collisionDataVisible = false;
    Core::SmartPtr<Line> m_boundingRectangleEdges[4];
    bool m_boundingRectangleVisible = false;
    Math::Color m_collisionDataColor{0.0f, 0.0f, 0.0f, 1.0f};
    Math::Color m_boundingRectangleColor{0.0f, 0.0f, 0.0f, 1.0f};
};

} // namespace Plaxen
