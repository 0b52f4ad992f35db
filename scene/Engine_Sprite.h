#pragma once
// Sprites: scene-graph leaves that draw one cell of a sprite sheet as a textured rectangle, one
// texel per world unit, centred on the parent's origin. A sprite plays one of its animations at
// a time; an animation names the sheet, the cell size and a list of frames (cell and time).
#include <cstdint>
#include <vector>

#include "core/Core_String.h"
#include "core/math/Math_BoundingBox.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Matrix4x4.h"
#include "render/Renderer_Texture.h"
#include "scene/Engine_Node.h"

namespace Engine {

struct SpriteFrame {
    int32_t column = 0; // cell in the sheet, from 0
    int32_t row = 0;
    float delay = 0; // seconds the frame stays at animation speed 1
};

class SpriteAnimation : public Core::Object {
    CORE_OBJECT_NAME(SpriteAnimation, "Engine::SpriteAnimation")

public:
    SpriteAnimation() = default;
    // Loops over every frame.
    SpriteAnimation(Core::SmartPtr<Renderer::ITexture> texture, int frameWidth, int frameHeight,
                    const std::vector<SpriteFrame>& frames);

    void Save(Core::File& file) override;
    // The texture comes from the rendering application's path string + "\" + the stored file name.
    void Load(Core::File& file) override;

    void SetName(const Core::String& name) { m_name = name; }
    const Core::String& GetName() const { return m_name; }
    int GetFrameWidth() const { return m_frameWidth; }
    int GetFrameHeight() const { return m_frameHeight; }
    // Any value is accepted; playback keeps to the frames there are.
    void SetLoopStartingFrame(int frame) { m_loopStartingFrame = frame; }
    int GetLoopStartingFrame() const { return m_loopStartingFrame; }
    void SetLoopEndingFrame(int frame) { m_loopEndingFrame = frame; }
    int GetLoopEndingFrame() const { return m_loopEndingFrame; }
    Core::SmartPtr<Renderer::ITexture> GetTexture() const { return m_texture; }
    uint32_t GetFramesCount() const { return static_cast<uint32_t>(m_frames.size()); }
    // An index past the end gives an empty frame (cell 0, 0, no delay).
    const SpriteFrame& GetFrame(uint32_t index) const;

private:
    std::vector<SpriteFrame> m_frames;
    Core::String m_name;
    Core::SmartPtr<Renderer::ITexture> m_texture;
    int32_t m_loopStartingFrame = 0;
    int32_t m_loopEndingFrame = 0;
    int32_t m_frameWidth = 0;
    int32_t m_frameHeight = 0;
};

class Sprite : public Node {
    CORE_OBJECT_NAME(Sprite, "Engine::Sprite")

public:
    using AnimationList = std::vector<Core::SmartPtr<SpriteAnimation>>;

    // The class factory's sprite; Load fills it.
    Sprite();
    // Stopped at frame 0 of animation 0, white, speed 1, looping.
    explicit Sprite(const AnimationList& animations);
    // Plays the same animation objects, from the same point.
    Sprite(const Sprite& other);
    ~Sprite() override;

    Core::Object* Clone() const override;
    void Save(Core::File& file) override;
    // Indices that do not fit the animations read are clamped.
    void Load(Core::File& file) override;

    void Update(float dt) override;
    void Draw(const Math::Frustum* frustum) override;
    void Render() override;
    void RenderTree() override;

    // true: from the current frame (from frame 0 when a finished animation is neither playing
    // nor paused); false: stops and rewinds.
    void Play(bool play);
    void Pause();
    bool IsPlaying() const { return m_playing != 0; }
    bool IsPaused() const { return m_paused != 0; }
    bool IsEndOfAnimation() const { return m_endOfAnimation != 0; }
    void SetLoop(bool loop) { m_loop = loop ? 1 : 0; }
    bool GetLoop() const { return m_loop != 0; }
    void SetAnimationSpeed(float speed) { m_animationSpeed = speed; }
    float GetAnimationSpeed() const { return m_animationSpeed; }

    // Ignored past the current animation's last frame.
    void SetCurrentFrameIndex(uint32_t index, bool force);
    void GoToFirstFrame(bool force);
    void GoToLastFrame(bool force);
    uint32_t GetCurrentFrameIndex() const { return m_currentFrame; }
    // An empty frame when the sprite has no frame to show.
    const SpriteFrame& GetCurrentFrame() const;

    uint32_t GetAnimationsCount() const { return static_cast<uint32_t>(m_animations.size()); }
    // Null past the end.
    Core::SmartPtr<SpriteAnimation> GetAnimation(uint32_t index) const;
    Core::SmartPtr<SpriteAnimation> GetCurrentAnimation() const;
    uint32_t GetCurrentAnimationIndex() const { return m_currentAnimation; }
    // Empty when there is no current animation.
    Core::String GetCurrentAnimationName() const;
    // Ignored past the last animation.
    void SetCurrentAnimationIndex(uint32_t index, bool restart);
    // The first animation of that name (exact), 0 when none has it.
    uint32_t FindAnimation(const Core::String& name) const;
    void SetCurrentAnimationName(const Core::String& name, bool restart);

    void SetFlipHorizontal(bool flip) { m_flipHorizontal = flip ? 1 : 0; }
    bool GetFlipHorizontal() const { return m_flipHorizontal != 0; }
    void SetFlipVertical(bool flip) { m_flipVertical = flip ? 1 : 0; }
    bool GetFlipVertical() const { return m_flipVertical != 0; }
    // Red, green and blue reach the screen; the drawn alpha is the opacity.
    void SetColor(const Math::Color& colour) { m_colour = colour; }
    const Math::Color& GetColor() const { return m_colour; }
    void SetOpacity(float opacity) { m_opacity = opacity; }
    float GetOpacity() const { return m_opacity; }
    float GetFrameTime() const { return m_frameTime; }

    // The cell's box in world coordinates, through the parent's current transform.
    void GetWorldBoundingBox(Math::BoundingBox& out);
    // Picks the current frame's cell out of the sheet: unit quad coordinates (u, v) map to
    // (su (u + column), sv (v + row)) with su, sv the cell size over the sheet size.
    Math::Matrix4x4 GetFrameTextureMatrix() const;
    void AdvanceAnimation(float dt);

private:
    void Initialize(const AnimationList& animations);
    // The current animation when it has the current frame, else null: nothing to draw.
    SpriteAnimation* GetDrawableAnimation() const;
    // Parent's matrix (or this node's own without a parent) scaled to the cell, with the flips.
    Math::Matrix4x4 CellMatrix(const Math::Matrix4x4& parent, const SpriteAnimation* animation) const;

    AnimationList m_animations;
    Math::Color m_colour{0.0f, 0.0f, 0.0f, 1.0f};
    float m_opacity = 1.0f;
    float m_frameTime = 0.0f;
    float m_animationSpeed = 1.0f;
    uint32_t m_currentFrame = 0;
    uint32_t m_currentAnimation = 0;
    uint8_t m_endOfAnimation = 0;
    uint8_t m_loop = 1;
    uint8_t m_playing = 0;
    uint8_t m_paused = 0;
    uint8_t m_flipHorizontal = 0;
    uint8_t m_flipVertical = 0;
};

} // namespace Engine
