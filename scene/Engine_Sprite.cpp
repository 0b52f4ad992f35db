/*
 * Plays sprite-sheet animations and draws the current frame as one textured quad. Update runs the
 * callback and then AdvanceAnimation, which turns elapsed time into a frame index. Render turns
 * that index into a texture matrix and a scaled world matrix and submits a single item to the
 * render queue. The frame index, the frame time and the playing, paused and end flags are shared
 * by the playback calls, the setters and the stream code. The current animation is looked up
 * through a checked index, so a sprite without animations updates and renders as nothing.
 */
#include "scene/Engine_Sprite.h"

#include <algorithm>

#include "core/Core_File.h"
#include "render/Engine_RenderingApplication.h"
#include "render/Internal_TextureOGL.h"
#include "scene/Engine_BoundingVolume.h"
#include "scene/Engine_SceneGraph.h"
#include "scene/Internal_RenderQueue.h"

CORE_REGISTER_CLASS(Engine::SpriteAnimation)
CORE_REGISTER_CLASS(Engine::Sprite)

namespace Engine {

namespace {

// GetFrame and GetCurrentFrame return references, so the fallback needs static lifetime; a local
// frame would dangle.
const SpriteFrame g_emptyFrame;

// The folder sprite sheets are loaded from when an animation is read from a stream: the one the
// framework sets on the rendering application before it loads its sprites.
Core::String AnimationFolder()
{
    const RenderingApplication* application = RenderingApplication::GetInstance();
    return application ? application->GetPathString() : Core::String();
}

} // namespace

// ---------------------------------------------------------------------------------------------

SpriteAnimation::SpriteAnimation(Core::SmartPtr<Renderer::ITexture> texture, int frameWidth, int frameHeight,
                                 const std::vector<SpriteFrame>& frames)
    : m_frames(frames), m_texture(texture),
      m_loopEndingFrame(frames.empty() ? 0 : static_cast<int32_t>(frames.size()) - 1), m_frameWidth(frameWidth),
      m_frameHeight(frameHeight)
{
}

const SpriteFrame& SpriteAnimation::GetFrame(uint32_t index) const
{
    return index < m_frames.size() ? m_frames[index] : g_emptyFrame;
}

void SpriteAnimation::Save(Core::File& file)
{
    file << static_cast<uint32_t>(m_frames.size());
    for (const SpriteFrame& f : m_frames)
        file << f.column << f.row << f.delay;
    file << m_name;
    // Only the bare file name is stored. Load puts the folder of the running application in front
    // of it, so the sheets can live elsewhere when the stream is read.
    file << (m_texture ? Core::GetFileName(m_texture->GetFileName()) : Core::String());
    file << m_loopStartingFrame << m_loopEndingFrame << m_frameWidth << m_frameHeight;
}

void SpriteAnimation::Load(Core::File& file)
{
    const uint32_t count = file.ReadLength();
    m_frames.clear();
    // Only a starting capacity: push_back grows the list beyond it as frames arrive.
    m_frames.reserve(count / 12);
    // The error test ends the loop early when the stream breaks off, whatever count was announced.
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        SpriteFrame f;
        file >> f.column >> f.row >> f.delay;
        m_frames.push_back(f);
    }
    Core::String textureName;
    file >> m_name >> textureName;
    m_texture = nullptr;
    // An empty name is what Save writes for an animation without a texture, so it stays null here
    // and the sprite is not drawn.
    if (!textureName.empty() && !file.HasError())
        m_texture = Renderer::TextureOGL::Load(AnimationFolder() + "\\" + textureName, true);
    file >> m_loopStartingFrame >> m_loopEndingFrame >> m_frameWidth >> m_frameHeight;
}

// ---------------------------------------------------------------------------------------------

Sprite::Sprite() = default;

Sprite::Sprite(const AnimationList& animations) { Initialize(animations); }

// The animations are shared by pointer while the playback state is copied. The two sprites then
// run independently, but a new loop range set on a shared animation affects both.
Sprite::Sprite(const Sprite& other)
    : Node(other), m_animations(other.m_animations), m_colour(other.m_colour), m_opacity(other.m_opacity),
      m_frameTime(other.m_frameTime), m_animationSpeed(other.m_animationSpeed), m_currentFrame(other.m_currentFrame),
      m_currentAnimation(other.m_currentAnimation), m_endOfAnimation(other.m_endOfAnimation), m_loop(other.m_loop),
      m_playing(other.m_playing), m_paused(other.m_paused), m_flipHorizontal(other.m_flipHorizontal),
      m_flipVertical(other.m_flipVertical)
{
}

Sprite::~Sprite() = default;

void Sprite::Initialize(const AnimationList& animations)
{
    m_animations = animations;
    // The member default is black, which a sprite from the default constructor keeps until Load or
    // SetColor replaces it.
    m_colour = Math::Color(1.0f, 1.0f, 1.0f, 1.0f);
    m_opacity = 1.0f;
    m_frameTime = 0.0f;
    m_animationSpeed = 1.0f;
    m_currentFrame = 0;
    m_currentAnimation = 0;
    m_endOfAnimation = 0;
    m_loop = 1;
    m_playing = 0;
    m_paused = 0;
    m_flipHorizontal = 0;
    m_flipVertical = 0;
    // The unit quad, one unit deep behind it.
    m_bounds.SetBox(BoxFromExtremes(Math::Vector3(-0.5f, -0.5f, -1.0f), Math::Vector3(0.5f, 0.5f, 0.0f)));
}

Core::Object* Sprite::Clone() const { return CORE_NEW Sprite(*this); }

void Sprite::Save(Core::File& file)
{
    Node::Save(file);
    // The count comes first so that Load knows how many objects precede the colour.
    file << static_cast<uint32_t>(m_animations.size());
    for (const auto& animation : m_animations)
        file.WriteObject(animation.Get());
    file << m_colour.r << m_colour.g << m_colour.b << m_colour.a;
    file << m_opacity << m_frameTime << m_animationSpeed;
    file << m_currentFrame << m_currentAnimation;
    file << m_endOfAnimation << m_loop << m_playing << m_paused << m_flipHorizontal << m_flipVertical;
}

void Sprite::Load(Core::File& file)
{
    Node::Load(file);
    const uint32_t count = file.ReadLength();
    m_animations.clear();
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        // An animation that does not read (unknown class, damaged stream) is left out.
        if (SpriteAnimation* animation = file.ReadObjectAs<SpriteAnimation>())
            m_animations.emplace_back(animation);
    }
    file >> m_colour.r >> m_colour.g >> m_colour.b >> m_colour.a;
    file >> m_opacity >> m_frameTime >> m_animationSpeed;
    file >> m_currentFrame >> m_currentAnimation;
    file >> m_endOfAnimation >> m_loop >> m_playing >> m_paused >> m_flipHorizontal >> m_flipVertical;

    // Stored indices past the lists would point at nothing.
    const auto animations = static_cast<uint32_t>(m_animations.size());
    // Index 5 with three animations becomes 2. The empty list is handled apart because animations
    // - 1 would wrap around. The animation is settled before the frame, whose limit depends on it.
    m_currentAnimation = animations ? std::min(m_currentAnimation, animations - 1) : 0;
    const uint32_t frames = animations ? m_animations[m_currentAnimation]->GetFramesCount() : 0;
    m_currentFrame = frames ? std::min(m_currentFrame, frames - 1) : 0;
    // The default constructor leaves the box unset, so a sprite made by the class factory gets it
    // here.
    m_bounds.SetBox(BoxFromExtremes(Math::Vector3(-0.5f, -0.5f, -1.0f), Math::Vector3(0.5f, 0.5f, 0.0f)));
}

void Sprite::Update(float dt)
{
    // The callback comes first, so a speed, frame or animation it changes already counts in this
    // step.
    CallUpdateCallback(dt);
    AdvanceAnimation(dt);
}

// The frustum passed in is not used: Render culls against the one held by the current scene graph.
void Sprite::Draw(const Math::Frustum*) { Render(); }

void Sprite::RenderTree() { Render(); }

// ---------------------------------------------------------------------------------------------

void Sprite::Play(bool play)
{
    if (play) {
        // A finished animation that does not loop rests on its last frame with the end flag set,
        // so playing it again has to rewind. A paused sprite skips this and resumes where it
        // stood.
        if (!m_playing && !m_paused && m_endOfAnimation)
            m_currentFrame = 0;
        m_playing = 1;
    } else {
        m_playing = 0;
        m_currentFrame = 0;
    }
    m_paused = 0;
}

void Sprite::Pause()
{
    m_playing = 0;
    m_paused = 1;
}

void Sprite::SetCurrentFrameIndex(uint32_t index, bool force)
{
    // The raw pointer stays valid after the temporary smart pointer is gone because m_animations
    // still holds a reference.
    const SpriteAnimation* animation = GetCurrentAnimation().Get();
    if (!animation || index >= animation->GetFramesCount())
        return;
    // Choosing the frame already shown keeps its elapsed time unless forced, so repeated calls do
    // not hold the animation back. The end flag is cleared either way.
    if (force || index != m_currentFrame) {
        m_currentFrame = index;
        m_frameTime = 0.0f;
    }
    m_endOfAnimation = 0;
}

void Sprite::GoToFirstFrame(bool force) { SetCurrentFrameIndex(0, force); }

void Sprite::GoToLastFrame(bool force)
{
    // With no frames the subtraction wraps to the largest uint32_t, which SetCurrentFrameIndex
    // rejects as out of range.
    if (const SpriteAnimation* animation = GetCurrentAnimation().Get())
        SetCurrentFrameIndex(animation->GetFramesCount() - 1, force);
}

const SpriteFrame& Sprite::GetCurrentFrame() const
{
    const SpriteAnimation* animation = GetCurrentAnimation().Get();
    return animation ? animation->GetFrame(m_currentFrame) : g_emptyFrame;
}

Core::SmartPtr<SpriteAnimation> Sprite::GetAnimation(uint32_t index) const
{
    return index < m_animations.size() ? m_animations[index] : Core::SmartPtr<SpriteAnimation>();
}

Core::SmartPtr<SpriteAnimation> Sprite::GetCurrentAnimation() const { return GetAnimation(m_currentAnimation); }

Core::String Sprite::GetCurrentAnimationName() const
{
    const SpriteAnimation* animation = GetCurrentAnimation().Get();
    return animation ? animation->GetName() : Core::String();
}

void Sprite::SetCurrentAnimationIndex(uint32_t index, bool restart)
{
    if (index >= m_animations.size())
        return;
    // A restart rewinds even when the animation is already current; without it, naming the current
    // animation changes nothing and playback goes on. Neither path touches the playing or paused
    // flags.
    if (restart) {
        m_currentAnimation = index;
        if (m_animations[index]->GetFramesCount() > 0) {
            m_frameTime = 0.0f;
            m_currentFrame = 0;
            m_endOfAnimation = 0;
        }
    } else if (index != m_currentAnimation) {
        // The index is set first because SetCurrentFrameIndex checks the frame against the current
        // animation.
        m_currentAnimation = index;
        SetCurrentFrameIndex(0, true);
    }
}

uint32_t Sprite::FindAnimation(const Core::String& name) const
{
    for (std::size_t i = 0; i < m_animations.size(); ++i)
        if (m_animations[i]->GetName() == name)
            return static_cast<uint32_t>(i);
    return 0;
}

void Sprite::SetCurrentAnimationName(const Core::String& name, bool restart)
{
    // An unknown name resolves to index 0, so it selects the first animation rather than being
    // ignored.
    SetCurrentAnimationIndex(FindAnimation(name), restart);
}

// Moves at most one frame per call and drops the surplus time: with a delay of 0.5, a step of 2
// seconds still advances by one frame.
void Sprite::AdvanceAnimation(float dt)
{
    const SpriteAnimation* animation = GetCurrentAnimation().Get();
    const uint32_t n = animation ? animation->GetFramesCount() : 0;
    if (n == 0 || !m_playing || m_currentFrame >= n)
        return;
    m_frameTime += dt * m_animationSpeed;
    // The end flag lasts for one step of a looping animation: it is set on the wrap and cleared by
    // the next step that plays.
    m_endOfAnimation = 0;
    // The time must exceed the delay. With delay 0.5 and speed 2, a step of 0.25 reaches exactly
    // 0.5 and holds; the next one advances.
    if (!(animation->GetFrame(m_currentFrame).delay < m_frameTime))
        return;
    ++m_currentFrame;
    m_frameTime = 0.0f;
    // The loop range is whatever was set; playback keeps to the frames there are.
    uint32_t limit = n;
    // Without looping the whole list plays and the sprite comes to rest on the last frame.
    uint32_t restartFrame = n - 1;
    if (m_loop) {
        // Widened to 64 bits so that adding one to the largest int32_t cannot overflow. With four
        // frames and a loop from 1 to 2, limit is 3 and restartFrame is 1, so frame 2 is followed
        // by 1. An ending frame of -5 gives limit 1, and an ending frame of 99 gives 4.
        const int64_t end = static_cast<int64_t>(animation->GetLoopEndingFrame()) + 1;
        limit = static_cast<uint32_t>(std::clamp<int64_t>(end, 1, n));
        restartFrame = static_cast<uint32_t>(std::clamp<int64_t>(animation->GetLoopStartingFrame(), 0, n - 1));
    }
    if (m_currentFrame >= limit) {
        m_currentFrame = restartFrame;
        m_endOfAnimation = 1;
        if (!m_loop)
            m_playing = 0;
    }
}

// ---------------------------------------------------------------------------------------------

Math::Matrix4x4 Sprite::GetFrameTextureMatrix() const
{
    const SpriteAnimation* animation = GetCurrentAnimation().Get();
    if (!animation || !animation->GetTexture())
        return Math::Matrix4x4();
    // The reference outlives the temporary smart pointer because the animation keeps its own.
    const Renderer::ITexture& texture = *animation->GetTexture();
    const SpriteFrame& frame = animation->GetFrame(m_currentFrame);
    // A 64 by 64 cell in a 256 by 128 sheet gives su 0.25 and sv 0.5. Column 2, row 1 then covers
    // u from 0.5 to 0.75 and v from 0.5 to 1. The scale applies first, so the translation is
    // already in sheet units.
    const auto su = static_cast<float>(static_cast<double>(animation->GetFrameWidth()) / texture.GetWidth());
    const auto sv = static_cast<float>(static_cast<double>(animation->GetFrameHeight()) / texture.GetHeight());
    // Columns and rows count in full: large sheets have more than 256 of them.
    return Math::Matrix4x4::Translation(static_cast<float>(frame.column) * su, static_cast<float>(frame.row) * sv,
                                        0.0f) *
           Math::Matrix4x4::Scale(su, sv, 1.0f);
}

SpriteAnimation* Sprite::GetDrawableAnimation() const
{
    SpriteAnimation* animation = GetCurrentAnimation().Get();
    if (!animation || m_currentFrame >= animation->GetFramesCount() || !animation->GetTexture())
        return nullptr;
    return animation;
}

Math::Matrix4x4 Sprite::CellMatrix(const Math::Matrix4x4& parent, const SpriteAnimation* animation) const
{
    // Without an animation the cell has no size.
    const float w = animation ? static_cast<float>(animation->GetFrameWidth()) : 0.0f;
    const float h = animation ? static_cast<float>(animation->GetFrameHeight()) : 0.0f;
    // The unit quad is centred on the origin, so a negative scale mirrors it in place. A 64 by 32
    // cell spans -32 to 32 and -16 to 16 with or without the flips.
    return parent * Math::Matrix4x4::Scale(m_flipHorizontal ? -w : w, m_flipVertical ? -h : h, 1.0f);
}

void Sprite::Render()
{
    if (!m_visible)
        return;
    const SpriteAnimation* animation = GetDrawableAnimation();
    RenderQueue* queue = GetRenderQueue();
    if (!animation || !queue)
        return;
    // Takes the parent's stored world matrix, so the tree has to be updated before it is drawn.
    const Math::Matrix4x4 m = CellMatrix(m_parent ? m_parent->GetWorldMatrix() : m_world, animation);
    // Overlay sprites skip culling, and their world box is not refreshed here. Without a current
    // scene graph there is no frustum, and the sprite is submitted untested.
    if (!m_hudObject) {
        m_bounds.Transform(m);
        if (const SceneGraph* scene = SceneGraph::GetCurrent()) {
            const Math::Frustum frustum = scene->GetFrustum();
            if (frustum.Classify(m_bounds.GetWorldBox()) == Math::ClassifyResult::Outside)
                return;
        }
    }
    RenderItem item;
    item.overlay = m_hudObject != 0;
    item.quad = true;
    item.texture = animation->GetTexture();
    item.colour = Math::Color(m_colour.r, m_colour.g, m_colour.b, m_opacity);
    item.meshPart = 0;
    item.textureMatrix = GetFrameTextureMatrix();
    item.worldMatrix = m;
    queue->Submit(item);
}

void Sprite::GetWorldBoundingBox(Math::BoundingBox& out)
{
    // GetTransform asks the parent to work out its matrix now, where Render uses the stored one,
    // so a parent moved since the last update is already accounted for.
    Math::Matrix4x4 parent = m_world;
    if (m_parent)
        m_parent->GetTransform(parent);
    m_bounds.Transform(CellMatrix(parent, GetCurrentAnimation().Get()));
    out = m_bounds.GetWorldBox();
}

} // namespace Engine
