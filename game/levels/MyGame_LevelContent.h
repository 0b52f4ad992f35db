#pragma once
// The level content: one row of values per object of a layer, and one creator per kind of
// object (text, sound, sprite, particle system) that makes the object from its row, sets it up in
// a fixed order and adds it to the factory's current layer of its number. A layer builder runs
// its rows in creation order (texts, sounds, sprites, particle systems) and keeps every object it
// made in the layer's table of object references, which the factory clears at every level switch.
#include <array>
#include <cstddef>
#include <string>

#include "core/math/Math_Color.h"
#include "core/math/Math_Vector2D.h"
#include "framework/Plaxen_GameObject.h"
#include "framework/Plaxen_Sprite.h"
#include "framework/Plaxen_Text.h"
#include "particles/Plaxen_ParticleSystem.h"

class MyLevelFactory;

namespace LevelContent {

// ---- Texts -------------------------------------------------------------------------------------

using TextMaker = Plaxen::Text* (*)(const std::string& text, const std::string& fontPath);
template <class T>
Plaxen::Text* MakeText(const std::string& text, const std::string& fontPath)
{
    return CORE_NEW T(text, fontPath);
}

// Font paths after the executable's folder, without extension.
inline constexpr const char* TimerFont = "\\Resources\\Fonts\\timerfont2\\timerfont2";
inline constexpr const char* ScoreFont = "\\Resources\\Fonts\\ScoreFont\\ScoreFont";
inline constexpr const char* MenuFont = "\\Resources\\Fonts\\MenuFonts\\MenuFonts";
inline constexpr const char* DefaultFont = "\\Resources\\Fonts\\DefaultFont\\DefaultFont";
inline constexpr const char* CreditsFont = "\\Resources\\Fonts\\CreditsFont\\CreditsFont";
inline constexpr const char* CreditsFont2 = "\\Resources\\Fonts\\Creditsfont2\\Creditsfont2";

// Lifetime 0, rotation 0, scale (1, 1), centre (0, 0) and opacity 1 in every text.
struct TextRow {
    const char* name;
    TextMaker make;
    const char* font;
    const char* text;
    Math::Vector2D position;
    bool visible;
    float z;
};

// ---- Sounds ------------------------------------------------------------------------------------

// Listener-relative, intensity 10, not looping, no loop split, not loaded fully, lifetime 0.
struct SoundRow {
    const char* name;
    const char* file; // below "\Resources\Sounds\"
    Math::Vector2D position;
    float volume;
    float pitch;
};

// ---- Sprites -----------------------------------------------------------------------------------

using SpriteMaker = Plaxen::Sprite* (*)(const Plaxen::Sprite::AnimationList& animations);
template <class T>
Plaxen::Sprite* MakeSprite(const Plaxen::Sprite::AnimationList& animations)
{
    return CORE_NEW T(animations);
}

enum class Collision { None, Discrete, Continuous };

// One animation of the whole sheet, named after the file without ".png", every frame shown for
// one second; opacity 1, animation speed 1, no flips, lifetime 0, rotation 0, centre (0, 0).
// The collision object (thickness 4, z-collision value 0, colliding with z value 0 only) is made
// only in a local game or on the server; the actor index is recorded in every case. A rigid body
// has mass 1, no moment of inertia, Euler integration and no velocity.
struct SpriteRow {
    const char* name;
    SpriteMaker make;
    const char* image; // below "\Resources\Animations\"
    int columns;
    int rows;
    int frames;
    int actor;
    Collision collision;
    bool updateOnIdle;
    bool play;
    bool loop;
    bool visible;
    Math::Vector2D position;
    Math::Vector2D scale;
    float z;
    bool rigidBody = false;
    float angularVelocity = 0.0f;
    bool tileMapRectangles = true;
};

// ---- Particle systems --------------------------------------------------------------------------

using ParticleMaker = Plaxen::ParticleSystem* (*)(const std::string& texturePath, unsigned count,
                                                  float boundingSize, const Math::Vector2D& gravity);
template <class T>
Plaxen::ParticleSystem* MakeParticles(const std::string& texturePath, unsigned count, float boundingSize,
                                      const Math::Vector2D& gravity)
{
    return CORE_NEW T(texturePath, count, boundingSize, gravity);
}

struct Emitter {
    enum Kind { Point, Circle, Line } kind;
    Math::Vector2D a; // point, centre or first end
    Math::Vector2D b; // second end
    float minimumAngle = 0.0f;
    float maximumAngle = 0.0f;
    float radius = 0.0f;
};
constexpr Emitter PointEmitter(float x, float y, float minimumAngle, float maximumAngle)
{
    return {Emitter::Point, {x, y}, {}, minimumAngle, maximumAngle, 0.0f};
}
constexpr Emitter CircleEmitter(float x, float y, float radius) { return {Emitter::Circle, {x, y}, {}, 0, 0, radius}; }
constexpr Emitter LineEmitter(float x0, float y0, float x1, float y1)
{
    return {Emitter::Line, {x0, y0}, {x1, y1}, 0, 0, 0};
}

// Bounding size 256, no gravity, lifetime 0, rotation 0, scale (1, 1), centre (0, 0), visible,
// recycling, blend factors 6 and 7, particles facing their motion, world coordinates, no warm-up.
struct ParticleRow {
    const char* name;
    ParticleMaker make;
    const char* texture; // below "\Resources\ParticleSystems\"
    unsigned count;
    Emitter emitter;
    Math::Vector2D position;
    float z;
    Math::Color startColors[2];
    Math::Color endColors[2];
    float lifeTime[2];
    float speed[2];
    float rate;
    Math::Vector2D startScales[2] = {{1, 1}, {1, 1}};
    Math::Vector2D endScales[2] = {{1, 1}, {1, 1}};
};

// ---- Creators ----------------------------------------------------------------------------------

// Each makes the object of the row, adds it to the factory's current layer of that number (a
// HUD object on layer 0) and returns it.
Plaxen::GameObject* CreateText(MyLevelFactory& factory, unsigned layer, const TextRow& row);
Plaxen::GameObject* CreateSound(MyLevelFactory& factory, unsigned layer, const SoundRow& row);
Plaxen::GameObject* CreateSprite(MyLevelFactory& factory, unsigned layer, const SpriteRow& row);
Plaxen::GameObject* CreateParticleSystem(MyLevelFactory& factory, unsigned layer, const ParticleRow& row);

// A layer's object references, in creation order.
template <std::size_t N>
using References = std::array<Plaxen::GameObject*, N>;

// Runs the rows of a layer in creation order, keeping each object in the next reference.
class LayerBuilder {
public:
    template <std::size_t N>
    LayerBuilder(MyLevelFactory& factory, unsigned layer, References<N>& references)
        : m_factory(factory), m_layer(layer), m_references(references.data()), m_count(N)
    {
    }

    template <class Row, std::size_t N>
    void Create(Plaxen::GameObject* (*creator)(MyLevelFactory&, unsigned, const Row&), const Row (&rows)[N])
    {
        for (const Row& row : rows)
            Keep(creator(m_factory, m_layer, row));
    }

private:
    void Keep(Plaxen::GameObject* object);

    MyLevelFactory& m_factory;
    unsigned m_layer;
    Plaxen::GameObject** m_references;
    std::size_t m_count;
    std::size_t m_next = 0;
};

// The first object of that name among a layer's references, or null.
template <std::size_t N>
Plaxen::GameObject* FindCreated(const References<N>& references, const std::string& name)
{
    for (Plaxen::GameObject* object : references)
        if (object && object->GetName() == name)
            return object;
    return nullptr;
}

// The object references of the five layers with objects.
extern References<19> Objects_0_0;
extern References<85> Objects_0_1;
extern References<25> Objects_1_1;
extern References<23> Objects_2_1;
extern References<13> Objects_3_1;

void ClearObjectReferences();

} // namespace LevelContent
