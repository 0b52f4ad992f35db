/*
 * Gives game objects a sprite with animation playback, drawing of its collision shapes, save
 * records and network sync. Playback calls pass through to an engine sprite held by the object's
 * node, and the getters fall back to zero, false or empty while there is none. UpdateFrame tells
 * the collision object which animation frame and flips are shown, then draws its current shapes
 * with lines and circles placed in the sprite's layer. Save and Load, like the two network
 * methods, must handle the same fields in the same order. Collision partners travel separately as
 * ids, and ReplaceStored later swaps stored pointers for remade objects.
 */
#include "framework/Plaxen_Sprite.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "collision/Collision_DynamicObject.h"
#include "collision/Collision_Engine.h"
#include "core/math/Math_BoundingBox.h"
#include "core/math/Math_Frustum.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Circle.h"
#include "framework/Plaxen_CollisionInfo.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_Line.h"
#include "framework/Plaxen_Viewport.h"
#include "render/Internal_TextureOGL.h"
#include "script/Lua_ScriptEngine.h"

namespace Plaxen {

// ---- Sprite animation --------------------------------------------------------------------------

SpriteAnimation::SpriteAnimation() = default;

// The number of delays sets the number of frames: six delays on a grid of 4 columns and 2 rows
// make six frames and leave the last two cells unused.
SpriteAnimation::SpriteAnimation(const std::string& texturePath, int columns, int rows,
                                 const std::vector<float>& delays)
{
    Build(Renderer::TextureOGL::Load(Core::String(texturePath), true), columns, rows, delays);
}

SpriteAnimation::SpriteAnimation(const std::string& texturePath, int columns, int rows, int frames, float delay)
{
    // A negative count becomes 0 before the cast, since as a std::size_t it would ask for a huge
    // vector. With 0 the animation has no frames.
    Build(Renderer::TextureOGL::Load(Core::String(texturePath), true), columns, rows,
          std::vector<float>(static_cast<std::size_t>(std::max(frames, 0)), delay));
}

SpriteAnimation::SpriteAnimation(Core::SmartPtr<Renderer::ITexture> texture, int columns, int rows, int frames,
                                 float delay)
{
    Build(texture, columns, rows, std::vector<float>(static_cast<std::size_t>(std::max(frames, 0)), delay));
}

// All the constructors that take a texture end up here. A null texture is accepted: the frame size
// is then 0 and the texture name empty, but the frames and the engine animation are still made.
void SpriteAnimation::Build(Core::SmartPtr<Renderer::ITexture> texture, int columns, int rows,
                            const std::vector<float>& delays)
{
    // A grid needs at least one column and one row.
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    // The clamps above keep these divisions from dividing by zero. They are integer divisions: a
    // texture 130 wide with 4 columns gives frames 32 wide, and the 2 pixels left over belong to
    // no frame.
    m_frameWidth = texture ? texture->GetWidth() / columns : 0;
    m_frameHeight = texture ? texture->GetHeight() / rows : 0;
    m_frames.clear();
    for (std::size_t i = 0; i < delays.size(); ++i) {
        const int index = static_cast<int>(i);
        // Frames run along a row before going down to the next. With 4 columns, index 6 is column
        // 6 % 4 = 2 of row 6 / 4 = 1, both counted from 0. The row count is not tested here, so
        // more delays than cells give rows past the grid.
        m_frames.push_back(Engine::SpriteFrame{index % columns, index / columns, delays[i]});
    }
    m_textureName = texture ? texture->GetFileName() : Core::String();
    // Made last, because it takes the frame size and the frame list worked out above.
    m_engineAnimation = CORE_NEW Engine::SpriteAnimation(texture, m_frameWidth, m_frameHeight, m_frames);
}

int SpriteAnimation::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "SpriteAnimation"); }

// The name is kept here as well as in the engine animation, so that a default-constructed object,
// which has no engine animation, can still give it back. Once there is an engine animation,
// GetName reads that one.
void SpriteAnimation::SetName(const std::string& name)
{
    m_name = name;
    if (m_engineAnimation)
        m_engineAnimation->SetName(m_name);
}

std::string SpriteAnimation::GetName() const
{
    return (m_engineAnimation ? m_engineAnimation->GetName() : m_name).ToStd();
}

int SpriteAnimation::GetFrameWidth() const { return m_engineAnimation ? m_engineAnimation->GetFrameWidth() : 0; }

int SpriteAnimation::GetFrameHeight() const { return m_engineAnimation ? m_engineAnimation->GetFrameHeight() : 0; }

int SpriteAnimation::GetFramesCount() const
{
    return m_engineAnimation ? static_cast<int>(m_engineAnimation->GetFramesCount()) : 0;
}

float SpriteAnimation::GetFrameDelay(int frame) const
{
    // Negative frames are refused before the cast, which would turn -1 into 4294967295.
    if (!m_engineAnimation || frame < 0)
        return 0.0f;
    return m_engineAnimation->GetFrame(static_cast<uint32_t>(frame)).delay;
}

// Stored on both sides in the same way as the name: the getter prefers the engine animation's
// value and falls back to the member.
void SpriteAnimation::SetLoopStartingFrame(int frame)
{
    m_loopStartingFrame = frame;
    if (m_engineAnimation)
        m_engineAnimation->SetLoopStartingFrame(frame);
}

int SpriteAnimation::GetLoopStartingFrame() const
{
    return m_engineAnimation ? m_engineAnimation->GetLoopStartingFrame() : m_loopStartingFrame;
}

void SpriteAnimation::SetLoopEndingFrame(int frame)
{
    m_loopEndingFrame = frame;
    if (m_engineAnimation)
        m_engineAnimation->SetLoopEndingFrame(frame);
}

int SpriteAnimation::GetLoopEndingFrame() const
{
    return m_engineAnimation ? m_engineAnimation->GetLoopEndingFrame() : m_loopEndingFrame;
}

// ---- Sprite: construction ----------------------------------------------------------------------

namespace {

// Null entries and animations without an engine side are skipped, which shifts the indices after
// them: from the list A, null, B the engine sprite gets A as 0 and B as 1. The animation indices
// used by Sprite are those of the engine sprite, not of this list.
Engine::Sprite* MakeEngineSprite(const Sprite::AnimationList& animations)
{
    Engine::Sprite::AnimationList engineAnimations;
    for (const auto& animation : animations)
        if (animation && animation->GetEngineAnimation())
            engineAnimations.push_back(animation->GetEngineAnimation());
    return CORE_NEW Engine::Sprite(engineAnimations);
}

Collision2D::CollisionEngine* GetCollision()
{
    Game* game = Game::GetGame();
    return game ? game->GetCollisionEngine() : nullptr;
}

// Gives null for a null layer, for an id the layer does not resolve, and for a game object that is
// not a Sprite, so callers need a single test.
Sprite* FindSprite(const Layer* layer, uint32_t id)
{
    return layer ? dynamic_cast<Sprite*>(layer->GetGameObject(id)) : nullptr;
}

} // namespace

// Leaves the sprite without an engine sprite until Initialize or Load makes one, which is why the
// methods below test for it.
Sprite::Sprite() = default;

Sprite::Sprite(const AnimationList& animations) { SetEngineSprite(MakeEngineSprite(animations)); }

Sprite::Sprite(const Core::SmartPtr<SpriteAnimation>& animation) : Sprite(AnimationList{animation}) {}

// A still image is an animation of one cell and one frame: the 1 by 1 grid makes the frame as
// large as the texture.
Sprite::Sprite(const std::string& texturePath)
    : Sprite(Core::SmartPtr<SpriteAnimation>(CORE_NEW SpriteAnimation(texturePath, 1, 1, 1, 0.0f)))
{
}

// The display lines, circles and rectangle edges are left out of the copy on purpose of ownership:
// shared ones would be moved and destroyed by two sprites. The copied visible flags and colours
// let the copy draw its own at its next frame with a collision object.
Sprite::Sprite(const Sprite& other)
    : GameObject(other),
      m_collisionActorIndex(other.m_collisionActorIndex),
      m_collisionLinesCount(other.m_collisionLinesCount),
      m_collisionCirclesCount(other.m_collisionCirclesCount),
      m_collisionDataVisible(other.m_collisionDataVisible),
      m_boundingRectangleVisible(other.m_boundingRectangleVisible),
      m_collisionDataColor(other.m_collisionDataColor),
      m_boundingRectangleColor(other.m_boundingRectangleColor)
{
    // The engine sprite is cloned rather than shared, so that the copy plays, flips and changes
    // frames apart from its source.
    if (other.m_engineSprite)
        SetEngineSprite(static_cast<Engine::Sprite*>(other.m_engineSprite->Clone()));
    // Runs last, when the copy already has its engine sprite, so the script can use the whole
    // object. The hook is handed the source sprite, and the const_cast is there because the source
    // comes in as const.
    if (m_scriptEnabled && m_script && m_scriptCloned)
        CallScriptFunction(m_script, "OnClone", const_cast<Sprite*>(&other));
}

Sprite::~Sprite() = default;

// Puts the sprite on the node but does not take a former one off. Where one may be there already,
// the caller removes it first, as Load does.
void Sprite::SetEngineSprite(Engine::Sprite* sprite)
{
    m_engineSprite = sprite;
    m_node->AddChild(Core::SmartPtr<Engine::Node>(sprite));
}

// Lets go of the display objects without destroying them; DestroyDisplayObjects and
// DestroyBoundingRectangle are the ones that also take them out of the game. The index -1 stands
// for no collision actor and keeps both UpdateCollisionDisplay and AttachActorFrame from doing
// anything.
void Sprite::ResetSpriteFields()
{
    m_collisionActorIndex = -1;
    m_collisionLines.clear();
    m_collisionCircles.clear();
    m_collisionLinesCount = 0;
    m_collisionCirclesCount = 0;
    m_collisionDataVisible = false;
    for (auto& edge : m_boundingRectangleEdges)
        edge = nullptr;
    m_boundingRectangleVisible = false;
    m_collisionDataColor = Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
    m_boundingRectangleColor = Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
}

void Sprite::Initialize(const AnimationList& animations)
{
    SetEngineSprite(MakeEngineSprite(animations));
    ResetSpriteFields();
}

int Sprite::PushToLua(lua_State* L) { return Core::PushObjectToLua(L, this, "Sprite"); }

Core::Object* Sprite::Clone() const { return CORE_NEW Sprite(*this); }

// ---- Animation control -------------------------------------------------------------------------

void Sprite::SetCurrentAnimationIndex(int index, bool reset)
{
    // Asking for the animation already shown does nothing, even with reset set: to restart the
    // current animation, use GoToFirstFrame instead.
    if (m_engineSprite && index != GetCurrentAnimationIndex())
        m_engineSprite->SetCurrentAnimationIndex(static_cast<uint32_t>(index), reset);
}

int Sprite::GetCurrentAnimationIndex() const
{
    return m_engineSprite ? static_cast<int>(m_engineSprite->GetCurrentAnimationIndex()) : 0;
}

void Sprite::SetCurrentAnimationName(const std::string& name, bool reset)
{
    // Compares names, not indices: if two animations share a name, asking for it while either is
    // shown changes nothing.
    if (m_engineSprite && name != GetCurrentAnimationName())
        m_engineSprite->SetCurrentAnimationName(Core::String(name), reset);
}

std::string Sprite::GetCurrentAnimationName() const
{
    return m_engineSprite ? m_engineSprite->GetCurrentAnimationName().ToStd() : std::string();
}

int Sprite::GetAnimationsCount() const
{
    return m_engineSprite ? static_cast<int>(m_engineSprite->GetAnimationsCount()) : 0;
}

void Sprite::SetCurrentFrameIndex(int index, bool reset)
{
    // As with the animation index, setting the frame already shown is dropped along with its
    // reset.
    if (m_engineSprite && index != GetCurrentFrameIndex())
        m_engineSprite->SetCurrentFrameIndex(static_cast<uint32_t>(index), reset);
}

int Sprite::GetCurrentFrameIndex() const
{
    return m_engineSprite ? static_cast<int>(m_engineSprite->GetCurrentFrameIndex()) : 0;
}

float Sprite::GetCurrentFrameDelay() const { return m_engineSprite ? m_engineSprite->GetCurrentFrame().delay : 0.0f; }

float Sprite::GetFrameDelay(int animation, int frame) const
{
    if (!m_engineSprite || animation < 0 || frame < 0)
        return 0.0f;
    // The signs were tested above because both indices are cast to unsigned. A null animation
    // gives a delay of 0.
    auto a = m_engineSprite->GetAnimation(static_cast<uint32_t>(animation));
    return a ? a->GetFrame(static_cast<uint32_t>(frame)).delay : 0.0f;
}

int Sprite::GetFramesCount(int animation) const
{
    // The && binds tighter than the ?:, so GetAnimation runs only with an engine sprite and an
    // index of at least 0; otherwise the null falls through to a count of 0. GetFrameWidth and
    // GetFrameHeight use the same guard.
    auto a = m_engineSprite && animation >= 0 ? m_engineSprite->GetAnimation(static_cast<uint32_t>(animation)) : nullptr;
    return a ? static_cast<int>(a->GetFramesCount()) : 0;
}

int Sprite::GetFrameWidth(int animation) const
{
    auto a = m_engineSprite && animation >= 0 ? m_engineSprite->GetAnimation(static_cast<uint32_t>(animation)) : nullptr;
    return a ? a->GetFrameWidth() : 0;
}

int Sprite::GetFrameHeight(int animation) const
{
    auto a = m_engineSprite && animation >= 0 ? m_engineSprite->GetAnimation(static_cast<uint32_t>(animation)) : nullptr;
    return a ? a->GetFrameHeight() : 0;
}

bool Sprite::IsEndOfAnimation() const { return m_engineSprite && m_engineSprite->IsEndOfAnimation(); }

void Sprite::SetLoop(bool loop)
{
    if (m_engineSprite)
        m_engineSprite->SetLoop(loop);
}

bool Sprite::GetLoop() const { return m_engineSprite && m_engineSprite->GetLoop(); }

void Sprite::GoToFirstFrame(bool reset)
{
    if (m_engineSprite)
        m_engineSprite->GoToFirstFrame(reset);
}

void Sprite::GoToLastFrame(bool reset)
{
    if (m_engineSprite)
        m_engineSprite->GoToLastFrame(reset);
}

void Sprite::SetAnimationSpeed(float speed)
{
    // Speeds below zero are taken as 0, so -2 has the same effect as 0 and cannot play the
    // animation backwards.
    if (m_engineSprite)
        m_engineSprite->SetAnimationSpeed(speed < 0.0f ? 0.0f : speed);
}

float Sprite::GetAnimationSpeed() const { return m_engineSprite ? m_engineSprite->GetAnimationSpeed() : 0.0f; }

void Sprite::Play(bool play)
{
    if (m_engineSprite)
        m_engineSprite->Play(play);
}

void Sprite::Pause()
{
    if (m_engineSprite)
        m_engineSprite->Pause();
}

bool Sprite::IsPlaying() const { return m_engineSprite && m_engineSprite->IsPlaying(); }

bool Sprite::IsPaused() const { return m_engineSprite && m_engineSprite->IsPaused(); }

void Sprite::SetFlipHorizontal(bool flip)
{
    if (m_engineSprite && flip != GetFlipHorizontal())
        m_engineSprite->SetFlipHorizontal(flip);
}

bool Sprite::GetFlipHorizontal() const { return m_engineSprite && m_engineSprite->GetFlipHorizontal(); }

void Sprite::SetFlipVertical(bool flip)
{
    if (m_engineSprite && flip != GetFlipVertical())
        m_engineSprite->SetFlipVertical(flip);
}

bool Sprite::GetFlipVertical() const { return m_engineSprite && m_engineSprite->GetFlipVertical(); }

void Sprite::SetHUDObject(bool hud)
{
    if (m_engineSprite)
        m_engineSprite->SetHUDObject(hud);
}

bool Sprite::IsHUDObject() const { return m_engineSprite && m_engineSprite->IsHUDObject(); }

// ---- Frame -------------------------------------------------------------------------------------

void Sprite::UpdateFrame(float dt)
{
    // An id of 0 means the sprite has no collision object. The object is looked up by id on each
    // call instead of being kept as a pointer, so one that is gone shows up as null here.
    if (m_collisionId != 0) {
        Collision2D::CollisionEngine* engine = GetCollision();
        auto* object =
            engine ? dynamic_cast<Collision2D::DynamicObject*>(engine->GetCollisionObject(m_collisionId)) : nullptr;
        // The frame and flips go to the collision object before the display is updated, since the
        // display reads the object's current shapes; the other way round it would draw those of
        // the frame set before.
        if (object)
            object->SetCurrentCollisionFrame(GetCurrentAnimationIndex(), GetCurrentFrameIndex(), GetFlipHorizontal(),
                                             GetFlipVertical());
        UpdateCollisionDisplay(object);
    }
    // The base class runs after the collision update, so an animation change made during it
    // reaches the collision object at the next call.
    GameObject::UpdateFrame(dt);
}

void Sprite::Update(float dt) { GameObject::Update(dt); }

void Sprite::PostUpdate(float)
{
    if (!m_engineSprite)
        return;
    // Opacity and colour are members of the game object and are copied to the engine sprite here,
    // so a change made after this call shows from the next PostUpdate on.
    m_engineSprite->SetOpacity(m_opacity);
    m_engineSprite->SetColor(m_modulationColor);
}

// ---- Collision display -------------------------------------------------------------------------

namespace {

// A bounding rectangle's edges in the order they are shown: top, right, bottom, left.
std::array<Math::LineSegment2D, 4> RectangleEdges(float top, float left, float right, float bottom)
{
    const Math::Point2D topLeft(left, top), topRight(right, top), bottomRight(right, bottom), bottomLeft(left, bottom);
    // Each edge starts where the one before it ends. Top 10, left 20, right 60 and bottom 40 give
    // (20,10)-(60,10), (60,10)-(60,40), (60,40)-(20,40) and (20,40)-(20,10).
    // GetBoundingRectangleEdge and the saved record rely on this order.
    return {Math::LineSegment2D(topLeft, topRight), Math::LineSegment2D(topRight, bottomRight),
            Math::LineSegment2D(bottomRight, bottomLeft), Math::LineSegment2D(bottomLeft, topLeft)};
}

} // namespace

// The new line is in no layer and no list yet: the caller stores it and adds it to the layer. Its
// depth is set here once; later updates change its points, visibility and colour but not its
// depth.
Line* Sprite::MakeDisplayLine(const Math::Point2D& a, const Math::Point2D& b, const Math::Color& color)
{
    auto* line = CORE_NEW Line(a, b);
    line->SetZOrder(GetDisplayDepth());
    line->SetVisible(true);
    line->SetModulationColor(color);
    return line;
}

// Called from UpdateFrame, possibly with a null object. The shapes and the rectangle have separate
// switches, but neither is drawn without a collision actor index and an object.
void Sprite::UpdateCollisionDisplay(Collision2D::DynamicObject* object)
{
    if (m_collisionActorIndex == -1 || !object)
        return;
    if (m_collisionDataVisible) {
        const auto& segments = object->GetCurrentLineSegments();
        if (!segments.empty()) {
            for (std::size_t i = 0; i < segments.size(); ++i) {
                const Math::LineSegment2D& s = *segments[i];
                if (i < m_collisionLines.size()) {
                    Line* line = m_collisionLines[i].Get();
                    line->SetPointA(s.pointA);
                    line->SetPointB(s.pointB);
                    line->SetVisible(true);
                    line->SetModulationColor(m_collisionDataColor);
                } else {
                    Line* line = MakeDisplayLine(s.pointA, s.pointB, m_collisionDataColor);
                    m_collisionLines.emplace_back(line);
                    if (m_layer)
                        m_layer->AddGameObject(line);
                }
            }
            m_collisionLinesCount = static_cast<int32_t>(segments.size());
        }
        const auto& circles = object->GetCurrentCircles();
        if (!circles.empty()) {
            for (std::size_t i = 0; i < circles.size(); ++i) {
                const Math::Circle2D& c = *circles[i];
                Circle* shown = nullptr;
                if (i < m_collisionCircles.size()) {
                    shown = m_collisionCircles[i].Get();
                    shown->SetRadius(c.radius);
                } else {
                    shown = CORE_NEW Circle(c.radius);
                    shown->SetZOrder(GetDisplayDepth());
                }
                shown->SetPosition(Math::Vector2D(c.center.x, c.center.y));
                shown->SetVisible(true);
                shown->SetModulationColor(m_collisionDataColor);
                // The list has not grown since the branch above, so this picks out just the
                // circles made in this pass. By now their position, visibility and colour are set,
                // and the layer receives them ready to show.
                if (i >= m_collisionCircles.size()) {
                    if (m_layer)
                        m_layer->AddGameObject(shown);
                    m_collisionCircles.emplace_back(shown);
                }
            }
            m_collisionCirclesCount = static_cast<int32_t>(circles.size());
        }
    }
    if (m_boundingRectangleVisible) {
        const Collision2D::VekRect r = object->GetCurrentBoundingRectangle();
        // Mind the argument order, top, left, right, bottom: all four are floats, so the compiler
        // would accept them swapped.
        const std::array<Math::LineSegment2D, 4> edges = RectangleEdges(r.top, r.left, r.right, r.bottom);
        for (int e = 0; e < 4; ++e) {
            Core::SmartPtr<Line>& edge = m_boundingRectangleEdges[e];
            // An edge the game took away is drawn anew.
            if (edge && (edge->IsDestroyRequested() || edge->IsTornDown()))
                edge = nullptr;
            if (edge) {
                edge->SetPointA(edges[e].pointA);
                edge->SetPointB(edges[e].pointB);
                edge->SetVisible(true);
                edge->SetModulationColor(m_boundingRectangleColor);
            } else {
                edge = MakeDisplayLine(edges[e].pointA, edges[e].pointB, m_boundingRectangleColor);
                if (m_layer)
                    m_layer->AddGameObject(edge.Get());
            }
        }
    }
}

// Destroys the objects while the lists still name them, then empties the lists, so that a later
// update makes new ones instead of moving destroyed ones.
void Sprite::DestroyDisplayObjects()
{
    for (const auto& circle : m_collisionCircles)
        if (circle)
            circle->Destroy();
    for (const auto& line : m_collisionLines)
        if (line)
            line->Destroy();
    m_collisionCircles.clear();
    m_collisionLines.clear();
    m_collisionLinesCount = 0;
    m_collisionCirclesCount = 0;
}

void Sprite::DestroyBoundingRectangle()
{
    for (auto& edge : m_boundingRectangleEdges) {
        if (edge)
            edge->Destroy();
        edge = nullptr;
    }
}

// Hiding destroys the lines and circles at once, while showing just sets the flag and leaves the
// drawing to the next UpdateFrame.
void Sprite::SetVisibleCollisionData(bool visible)
{
    m_collisionDataVisible = visible;
    if (!visible)
        DestroyDisplayObjects();
}

// Objects already drawn take the colour at the next display update, which recolours those it
// reuses.
void Sprite::SetCollisionDataColor(const Math::Color& color) { m_collisionDataColor = color; }

void Sprite::SetVisibleBoundingRectangle(bool visible)
{
    m_boundingRectangleVisible = visible;
    if (!visible)
        DestroyBoundingRectangle();
}

void Sprite::SetBoundingRectangleColor(const Math::Color& color) { m_boundingRectangleColor = color; }

// Edges are numbered 0 top, 1 right, 2 bottom and 3 left. Any other number gives null, as does an
// edge that has not been drawn.
Line* Sprite::GetBoundingRectangleEdge(int edge) const
{
    return edge >= 0 && edge < 4 ? m_boundingRectangleEdges[edge].Get() : nullptr;
}

// Drops the sprite's reference without destroying the line, unlike DestroyBoundingRectangle. While
// the rectangle is shown, the next display update makes a new line for the empty slot.
void Sprite::ReleaseBoundingRectangleEdge(int edge)
{
    if (edge >= 0 && edge < 4)
        m_boundingRectangleEdges[edge] = nullptr;
}

// ---- Viewports ---------------------------------------------------------------------------------

bool Sprite::IsInViewport(Viewport* viewport) const
{
    if (!viewport || !viewport->GetCamera() || !m_engineSprite)
        return false;
    Math::Frustum frustum;
    viewport->GetCamera()->ComputeFrustum(frustum, viewport->GetWidth(), viewport->GetHeight());
    Math::BoundingBox box;
    m_engineSprite->GetWorldBoundingBox(box);
    // Anything but wholly outside counts, so a sprite that merely touches the edge of the view is
    // in it. The test is on the bounding box, and neither opacity nor visibility plays a part.
    return frustum.Classify(box) != Math::ClassifyResult::Outside;
}

bool Sprite::IsInViewport(int viewportIndex) const
{
    Level* level = Level::GetCurrent();
    if (!level || viewportIndex < 0)
        return false;
    // If the level gives null for this index, the overload above turns it into false.
    return IsInViewport(level->GetViewport(static_cast<unsigned>(viewportIndex)));
}

// ---- Streams -----------------------------------------------------------------------------------

void Sprite::Save(Core::File& file)
{
    GameObject::Save(file);
    // Without an engine sprite the count is 0 and the getters below supply their fallback values,
    // so the record has the same layout and Load needs no special case.
    const uint32_t animations = m_engineSprite ? m_engineSprite->GetAnimationsCount() : 0;
    file << animations;
    for (uint32_t i = 0; i < animations; ++i)
        file.WriteObject(m_engineSprite->GetAnimation(i).Get());
    file << static_cast<uint8_t>(GetFlipHorizontal()) << static_cast<uint8_t>(GetFlipVertical())
         << static_cast<uint8_t>(GetLoop()) << GetAnimationSpeed() << static_cast<uint8_t>(IsPaused())
         << static_cast<uint8_t>(IsPlaying());
    file << static_cast<int32_t>(GetCurrentAnimationIndex()) << static_cast<int32_t>(GetCurrentFrameIndex());
    file << static_cast<uint8_t>(IsHUDObject());
    // The RectangleStored bit shares the byte of the rectangle's visible flag and tells Load that
    // the edges and their colour follow at the end of the record. Load must mask it off before
    // reading the flag.
    file << m_collisionActorIndex << static_cast<uint8_t>(m_collisionDataVisible)
         << static_cast<uint8_t>((m_boundingRectangleVisible ? 1 : 0) | RectangleStored) << m_collisionLinesCount
         << m_collisionCirclesCount << m_collisionDataColor;
    // The number of objects that follow comes from the list itself and not from
    // m_collisionCirclesCount, which is stored above as a separate value; Load sizes its loop by
    // this one.
    file << static_cast<uint32_t>(m_collisionCircles.size());
    for (const auto& circle : m_collisionCircles)
        file.WriteObject(circle.Get());
    file << static_cast<uint32_t>(m_collisionLines.size());
    for (const auto& line : m_collisionLines)
        file.WriteObject(line.Get());
    // An edge its layer has let go of is one the sprite lets go of at its next frame.
    for (const auto& edge : m_boundingRectangleEdges)
        file.WriteObject(edge && !edge->IsTornDown() ? edge.Get() : nullptr);
    // The four edge slots before this are written even when null, so they need no count and the
    // colour has a fixed place after them.
    file << m_boundingRectangleColor;
}

void Sprite::Load(Core::File& file)
{
    GameObject::Load(file);

    const uint32_t count = file.ReadLength();
    if (Game* game = Game::GetGame())
        game->SetPathString(Game::GetDirectory() + "\\Resources\\Animations");
    Engine::Sprite::AnimationList animations;
    for (uint32_t i = 0; i < count && !file.HasError(); ++i)
        if (Engine::SpriteAnimation* animation = file.ReadObjectAs<Engine::SpriteAnimation>())
            animations.emplace_back(animation);
    // The former engine sprite must leave the node before the new one is added, or the node would
    // hold both.
    if (m_engineSprite)
        m_node->RemoveChild(m_engineSprite.Get());
    SetEngineSprite(CORE_NEW Engine::Sprite(animations));
    // GameObject::Load ran before this engine sprite existed, so the visibility is applied once
    // more now that the new one is on the node.
    SetVisible(GetVisible());

    uint8_t flipHorizontal = 0, flipVertical = 0, loop = 0, paused = 0, playing = 0, hud = 0;
    float speed = 1.0f;
    int32_t animation = 0, frame = 0;
    file >> flipHorizontal >> flipVertical >> loop >> speed >> paused >> playing >> animation >> frame >> hud;
    m_engineSprite->SetFlipHorizontal(flipHorizontal != 0);
    m_engineSprite->SetFlipVertical(flipVertical != 0);
    m_engineSprite->SetLoop(loop != 0);
    m_engineSprite->SetAnimationSpeed(speed);
    // Playing wins if both bytes are set; with neither set, the sprite is put in the state that
    // Play(false) gives.
    if (playing)
        m_engineSprite->Play(true);
    else if (paused)
        m_engineSprite->Pause();
    else
        m_engineSprite->Play(false);
    // The animation is set before the frame, because the saved frame index was counted within that
    // animation. These calls go straight to the engine sprite: the Sprite setters would skip an
    // index equal to the current one, and the reset with it.
    m_engineSprite->SetCurrentAnimationIndex(static_cast<uint32_t>(animation), true);
    m_engineSprite->SetCurrentFrameIndex(static_cast<uint32_t>(frame), true);
    m_engineSprite->SetHUDObject(hud != 0);

    // Read before the collision step below because AttachActorFrame uses this index. That step
    // also asks for the current animation and frame, so it has to come after the two calls that
    // set them.
    file >> m_collisionActorIndex;
    // The frame goes onto the collision object the record names once, as the stream's object
    // reads it: a remade object handed the same record keeps the collision object it has until
    // the game knows which object it is, and then takes the stored one's as it is.
    if (Collision2D::DynamicObject* object = GetCollisionObject(); object && !m_tornDown) {
        object->SetGameObject(this);
        if (file.IsReadingNew(this))
            AttachActorFrame();
    }

    uint8_t dataVisible = 0, rectangleVisible = 0;
    file >> dataVisible >> rectangleVisible >> m_collisionLinesCount >> m_collisionCirclesCount >> m_collisionDataColor;
    m_collisionDataVisible = dataVisible != 0;
    m_boundingRectangleVisible = (rectangleVisible & ~RectangleStored) != 0;
    // Emptied first, so that loading into a sprite that already drew shapes does not mix the old
    // circles with the stored ones.
    m_collisionCircles.clear();
    const uint32_t circles = file.ReadLength();
    for (uint32_t i = 0; i < circles && !file.HasError(); ++i)
        if (Circle* circle = file.ReadObjectAs<Circle>())
            m_collisionCircles.emplace_back(circle);
    m_collisionLines.clear();
    const uint32_t lines = file.ReadLength();
    for (uint32_t i = 0; i < lines && !file.HasError(); ++i)
        if (Line* line = file.ReadObjectAs<Line>())
            m_collisionLines.emplace_back(line);
    // Saves made before the rectangle was stored name no edges: the sprite draws new ones, and
    // the lines it drew before stay the layer's.
    for (auto& edge : m_boundingRectangleEdges)
        edge = nullptr;
    // Without the flag the record holds neither edges nor their colour, and reading them would
    // consume whatever comes next in the stream. The edges then stay null and the colour keeps its
    // value.
    if (rectangleVisible & RectangleStored) {
        for (auto& edge : m_boundingRectangleEdges)
            edge = file.ReadObjectAs<Line>();
        file >> m_boundingRectangleColor;
    }
}

// Writes just the partners' ids, rectangle collisions first and geometry collisions second, with
// no count. LoadCollidedSprites takes the counts from the collision info, so that must hold the
// same entries before it is called.
void Sprite::SaveCollidedSprites(Core::File& file)
{
    const CollisionInfo info = GetCollisionInfo();
    for (bool geometry : {false, true}) {
        for (int i = 0, n = info.GetNumberOfCollidedSprites(geometry); i < n; ++i) {
            GameObject* partner = info.GetCollidedSprite(i, geometry);
            file << (partner ? partner->GetID() : MissingPartner);
        }
    }
}

void Sprite::LoadCollidedSprites(Core::File& file, const Level* level)
{
    if (!level)
        level = Level::GetCurrent();
    const CollisionInfo info = GetCollisionInfo();
    for (int i = 0, n = info.GetNumberOfCollidedSprites(false); i < n && !file.HasError(); ++i) {
        uint32_t id = MissingPartner;
        file >> id;
        Sprite* partner = nullptr;
        // Rectangle partners are looked for in the layers in order, and the first one with a
        // sprite of this id wins. Geometry partners, below, are looked for in this sprite's own
        // layer alone.
        for (unsigned l = 0; level && l < level->GetLayersCount() && !partner; ++l)
            partner = FindSprite(level->GetLayer(l), id);
        // Written even when nothing was found: an id that leads to no sprite sets the partner to
        // null, replacing whatever pointer the entry held.
        info.GetCollidedRectangleData(i)->gameObject = partner;
    }
    for (int i = 0, n = info.GetNumberOfCollidedSprites(true); i < n && !file.HasError(); ++i) {
        uint32_t id = MissingPartner;
        file >> id;
        info.GetCollidedGeometryData(i)->gameObject = FindSprite(m_layer, id);
    }
}

void Sprite::AttachActorFrame()
{
    Collision2D::DynamicObject* object = GetCollisionObject();
    Game* game = Game::GetGame();
    // An index that names no actor of the game's assets attaches nothing.
    if (!object || !game || m_collisionActorIndex < 0)
        return;
    // Held in one local so that the size test and the iterator below speak of the same collection.
    const auto assets = game->GetCollisionAssets();
    // Valid indices run from 0 to size - 1: with 3 assets, 2 names the last and 3 attaches
    // nothing. Negative ones were refused above, which makes the cast sound.
    if (static_cast<std::size_t>(m_collisionActorIndex) >= assets.size())
        return;
    Collision2D::CollisionActor* actor = *std::next(assets.begin(), m_collisionActorIndex);
    // A collision object two records name (a damaged save) is the last one's, which replaces the
    // frame an earlier one attached: it holds one frame's shapes, once.
    if (object->GetCollisionActor())
        object->SetCollisionActor(actor, GetCurrentAnimationIndex(), GetCurrentFrameIndex());
    else
        object->AddCollisionData(actor, GetCurrentAnimationIndex(), GetCurrentFrameIndex());
}

// Drops the references without destroying the objects, which stay with whoever else holds them.
// The visible flags are left alone, so a sprite still set to show its shapes draws new ones at its
// next display update.
void Sprite::ForgetStoredDisplays()
{
    m_collisionLines.clear();
    m_collisionCircles.clear();
    m_collisionLinesCount = 0;
    m_collisionCirclesCount = 0;
    for (auto& edge : m_boundingRectangleEdges)
        edge = nullptr;
}

// Redirects stored pointers from objects in the map to those remade for them: collision partners
// of both kinds, display lines, circles and rectangle edges. Whatever the map does not name is
// left as it was.
void Sprite::ReplaceStored(const std::unordered_map<const GameObject*, GameObject*>& remadeFor)
{
    auto remadeOf = [&remadeFor](const GameObject* object) -> GameObject* {
        // A null pointer takes the same path as one the map lacks: both end as null, which the
        // callers read as nothing to replace.
        const auto found = object ? remadeFor.find(object) : remadeFor.end();
        return found == remadeFor.end() ? nullptr : found->second;
    };
    const CollisionInfo info = GetCollisionInfo();
    for (int i = 0, n = info.GetNumberOfCollidedSprites(false); i < n; ++i)
        if (GameObject* remade = remadeOf(info.GetCollidedRectangleData(i)->gameObject))
            info.GetCollidedRectangleData(i)->gameObject = remade;
    for (int i = 0, n = info.GetNumberOfCollidedSprites(true); i < n; ++i)
        if (GameObject* remade = remadeOf(info.GetCollidedGeometryData(i)->gameObject))
            info.GetCollidedGeometryData(i)->gameObject = remade;
    auto replace = [&remadeOf](auto& display) {
        using Display = std::remove_reference_t<decltype(*display)>;
        // The cast is to the class the slot holds, Line or Circle, so a remade object of another
        // class would leave the slot null.
        if (GameObject* remade = remadeOf(display.Get()))
            display = dynamic_cast<Display*>(remade);
    };
    for (auto& line : m_collisionLines)
        replace(line);
    for (auto& circle : m_collisionCircles)
        replace(circle);
    for (auto& edge : m_boundingRectangleEdges)
        replace(edge);
}

// ---- Network -----------------------------------------------------------------------------------

void Sprite::NetworkSyncSend(Core::File& file)
{
    // The base class writes first, and NetworkSyncReceive must read in this same order.
    GameObject::NetworkSyncSend(file);
    file << GetCurrentAnimationName() << static_cast<int32_t>(GetCurrentAnimationIndex())
         << static_cast<int32_t>(GetCurrentFrameIndex()) << static_cast<uint8_t>(GetFlipHorizontal())
         << static_cast<uint8_t>(GetFlipVertical()) << static_cast<uint8_t>(IsHUDObject());
}

void Sprite::NetworkSyncReceive(Core::File& file)
{
    // A receiving copy shows the frames the host sends and never animates by itself.
    Stop();
    GameObject::NetworkSyncReceive(file);
    std::string name;
    int32_t animation = 0, frame = 0;
    uint8_t flipHorizontal = 0, flipVertical = 0, hud = 0;
    file >> name >> animation >> frame >> flipHorizontal >> flipVertical >> hud;
    // The index comes after the name and so has the last word, which matters when two animations
    // share a name. The frame comes last because it counts within the animation chosen. None of
    // the three asks for a reset, and values already current are skipped by the setters.
    SetCurrentAnimationName(name, false);
    SetCurrentAnimationIndex(animation, false);
    SetCurrentFrameIndex(frame, false);
    SetFlipHorizontal(flipHorizontal != 0);
    SetFlipVertical(flipVertical != 0);
    SetHUDObject(hud != 0);
}

} // namespace Plaxen

CORE_REGISTER_CLASS(Plaxen::Sprite)
