/*
 * Turns rows of level data into game objects. Each Create function builds one object, gives it
 * fixed defaults and the values of its row, adds it to the requested layer and returns the
 * pointer. Texts, sprites and particle systems on layer 0 are also flagged as HUD objects.
 * LayerBuilder::Keep stores object pointers in a bounded array, and ClearObjectReferences empties
 * the reference arrays defined at the end.
 */
#include "game/levels/MyGame_LevelContent.h"

#include <vector>

#include "audio/Plaxen_Sound.h"
#include "collision/Collision_DynamicObject.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Layer.h"
#include "game/MyGame_MyLevelFactory.h"
#include "particles/Plaxen_ParticleEmitter.h"
#include "physics/Physics_RigidBody.h"

namespace LevelContent {

namespace {

std::string ResourcePath(const char* folder, const char* file)
{
    // The parts are joined without separators, so the folder must bring its own leading and
    // trailing backslash.
    return (Plaxen::Game::GetDirectory() + folder + file).ToStd();
}

// The server alone detects collisions in a network game.
bool MakesCollisionObjects()
{
    Plaxen::Game* game = Plaxen::Game::GetGame();
    Plaxen::VekNet* network = game ? game->GetNetworkEngine() : nullptr;
    // Without a game or a network engine the answer is true, so local play keeps its collisions;
    // only a client in a network game gets false.
    return !network || !network->IsNetworkGame() || network->IsServer();
}

// "Player1.png" names the animation "Player1".
std::string AnimationName(const char* image)
{
    std::string name = image;
    const std::size_t dot = name.rfind(".png");
    // The extension is removed only at the very end of the name: in "Player1.png" it starts at 7,
    // and 7 + 4 is the length 11. A name such as "a.png.bak" stays whole.
    if (dot != std::string::npos && dot + 4 == name.size())
        name.erase(dot);
    return name;
}

} // namespace

Plaxen::GameObject* CreateText(MyLevelFactory& factory, unsigned layer, const TextRow& row)
{
    // The font is appended directly to the game directory, so the row has to hold the folder part
    // of the path as well.
    Plaxen::Text* text = row.make(row.text, (Plaxen::Game::GetDirectory() + row.font).ToStd());
    text->SetName(row.name);
    text->SetPosition(row.position);
    text->SetLifeTime(0.0f);
    text->SetVisible(row.visible);
    text->SetRotationAngle(0.0f);
    text->SetScale(1.0f, 1.0f);
    text->SetCenter(Math::Vector2D(0.0f, 0.0f));
    text->SetOpacity(1.0f);
    text->SetZOrder(row.z);
    if (layer == 0)
        text->SetHUDObject(true);
    factory.GetCurrentLayer(layer)->AddGameObject(text, false, nullptr);
    return text;
}

Plaxen::GameObject* CreateSound(MyLevelFactory& factory, unsigned layer, const SoundRow& row)
{
    auto* sound = CORE_NEW Plaxen::Sound(ResourcePath("\\Resources\\Sounds\\", row.file), 0, 10.0f, false, 0.0f, false);
    sound->SetName(row.name);
    sound->SetPosition(row.position);
    sound->SetVolume(row.volume);
    sound->SetPitch(row.pitch);
    sound->SetLifeTime(0.0f);
    factory.GetCurrentLayer(layer)->AddGameObject(sound, false, nullptr);
    return sound;
}

Plaxen::GameObject* CreateSprite(MyLevelFactory& factory, unsigned layer, const SpriteRow& row)
{
    // The layer is fetched first because the collision object needs its collision id before the
    // sprite is added.
    Plaxen::Layer* target = factory.GetCurrentLayer(layer);
    Plaxen::Sprite::AnimationList animations;
    {
        // One delay per frame, all equal: a row with 6 frames gives six entries of 1.0. The frame
        // count must not be negative, as the cast would turn it into a huge size.
        const std::vector<float> delays(static_cast<std::size_t>(row.frames), 1.0f);
        Core::SmartPtr<Plaxen::SpriteAnimation> animation(CORE_NEW Plaxen::SpriteAnimation(
            ResourcePath("\\Resources\\Animations\\", row.image), row.columns, row.rows, delays));
        animation->SetName(AnimationName(row.image));
        animations.push_back(animation);
    }
    Plaxen::Sprite* sprite = row.make(animations);

    // A sprite without a collision object still receives its actor index further down, so that
    // index alone does not show that it collides.
    const bool collides = row.collision != Collision::None && MakesCollisionObjects();
    if (collides) {
        auto* object = CORE_NEW Collision2D::DynamicObject();
        // The row's actor is used as an index here, so a colliding row needs its actor loaded in
        // the factory beforehand.
        object->AddCollisionData(factory.collisionActors[row.actor], 0, 0);
        object->SetCollisionType(row.collision == Collision::Continuous);
        object->SetCollisionThickness(4.0f);
        object->SetBoundingRectangleCheckingTileMap(row.tileMapRectangles);
        object->SetZCollision(0);
        object->SetCanCollid(0, true);
        object->SetUpdateOnIdle(row.updateOnIdle);
        sprite->AddCollision(object, target->GetCollisionId());
    }
    sprite->SetName(row.name);
    sprite->SetCollisionActorIndex(row.actor);
    sprite->SetOpacity(1.0f);
    sprite->Play(row.play);
    sprite->SetPosition(row.position);
    sprite->SetCurrentAnimationIndex(0, false);
    sprite->SetCurrentFrameIndex(0, false);
    sprite->SetLoop(row.loop);
    sprite->SetAnimationSpeed(1.0f);
    sprite->SetFlipHorizontal(false);
    sprite->SetFlipVertical(false);
    sprite->SetLifeTime(0.0f);
    sprite->SetVisible(row.visible);
    sprite->SetRotationAngle(0.0f);
    sprite->SetScale(row.scale.x, row.scale.y);
    sprite->SetCenter(Math::Vector2D(0.0f, 0.0f));
    sprite->SetZOrder(row.z);
    // Physics follows the same rule as collisions, so a network client creates the sprite without
    // a rigid body even when the row asks for one.
    if (row.rigidBody && MakesCollisionObjects()) {
        sprite->SetCenter(Math::Vector2D(0.0f, 0.0f));
        sprite->AddPhysicalProperties(Physics2D::MassProperties(1.0f, 0.0f, Math::Vector2D(0.0f, 0.0f)), 0);
        sprite->SetVelocity(Math::Vector2D(0.0f, 0.0f));
        sprite->SetAngularVelocity(row.angularVelocity);
    }
    if (layer == 0)
        sprite->SetHUDObject(true);
    target->AddGameObject(sprite, false, nullptr);
    return sprite;
}

Plaxen::GameObject* CreateParticleSystem(MyLevelFactory& factory, unsigned layer, const ParticleRow& row)
{
    Core::SmartPtr<Plaxen::ParticleEmitter> emitter;
    // Each kind reads its own part of the row: the angles count only for a point, the radius only
    // for a circle, and b only for a line. A kind outside these three would leave the emitter
    // null.
    switch (row.emitter.kind) {
    case Emitter::Point:
        emitter = CORE_NEW Plaxen::PointEmitter(row.emitter.a, row.emitter.minimumAngle, row.emitter.maximumAngle);
        break;
    case Emitter::Circle:
        emitter = CORE_NEW Plaxen::CircleEmitter(row.emitter.a, row.emitter.radius);
        break;
    case Emitter::Line:
        emitter = CORE_NEW Plaxen::LineEmitter(row.emitter.a, row.emitter.b);
        break;
    }
    Plaxen::ParticleSystem* system = row.make(ResourcePath("\\Resources\\ParticleSystems\\", row.texture), row.count,
                                              256.0f, Math::Vector2D(0.0f, 0.0f));
    system->SetEmitter(emitter);
    system->SetName(row.name);
    system->SetLifeTime(0.0f);
    system->SetZOrder(row.z);
    system->SetPosition(row.position.x, row.position.y);
    system->SetRotationAngle(0.0f);
    system->SetScale(1.0f, 1.0f);
    system->SetCenter(Math::Vector2D(0.0f, 0.0f));
    system->SetVisible(true);
    system->SetRecycleParticles(true);
    // The same value is passed for both ends, so the rate does not vary, while colours, life time,
    // speed and scales take two values from the row.
    system->SetEmissionRate(row.rate, row.rate);
    system->SetSrcBlendFactor(6);
    system->SetDstBlendFactor(7);
    system->SetParticleStartingColor(row.startColors[0], row.startColors[1]);
    system->SetParticleEndingColor(row.endColors[0], row.endColors[1]);
    system->SetParticleLifeTime(row.lifeTime[0], row.lifeTime[1]);
    system->SetParticleSpeed(row.speed[0], row.speed[1]);
    system->SetParticleDirection(0);
    system->SetParticleStartingScale(row.startScales[0], row.startScales[1]);
    system->SetParticleEndingScale(row.endScales[0], row.endScales[1]);
    if (layer == 0)
        system->SetHUDObject(true);
    system->SetUseLocalCoordinates(false);
    system->WarmUp(0.0f);
    factory.GetCurrentLayer(layer)->AddGameObject(system, false, nullptr);
    return system;
}

void LayerBuilder::Keep(Plaxen::GameObject* object)
{
    // Objects are stored in call order. Once the array is full, further ones are dropped without a
    // message: with room for 13, a fourteenth call changes nothing.
    if (m_next < m_count)
        m_references[m_next++] = object;
}

// Each size is the number of references the array can hold, so it has to grow along with the
// objects kept in it.
References<19> Objects_0_0;
References<85> Objects_0_1;
References<25> Objects_1_1;
References<23> Objects_2_1;
References<13> Objects_3_1;

void ClearObjectReferences()
{
    // An array added above needs a line here too, or it would keep its old pointers after the
    // others have been emptied.
    Objects_0_0.fill(nullptr);
    Objects_0_1.fill(nullptr);
    Objects_1_1.fill(nullptr);
    Objects_2_1.fill(nullptr);
    Objects_3_1.fill(nullptr);
}

} // namespace LevelContent
