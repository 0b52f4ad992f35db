// The credits screen's layer "layer1": the credits texts, the background, logo, back box and
// cursor, the face drawn by four particle systems along their paths, and the cursor's
// particles. The other two layers hold no objects.
#include "game/MyGame_CursorClass.h"
#include "game/MyGame_MyLevelFactory.h"
#include "game/MyGame_ParticleSystem_Face.h"
#include "game/MyGame_ParticleSystem_L_eye.h"
#include "game/MyGame_ParticleSystem_Mouth.h"
#include "game/MyGame_ParticleSystem_R_eye.h"
#include "game/levels/MyGame_LevelContent.h"

using namespace LevelContent;

namespace {

constexpr auto Text = MakeText<Plaxen::Text>;

const TextRow Texts[] = {
    // name, class, font, string, position, visible, z
    {"BackText", Text, CreditsFont, "Back", {423, -359}, true, 0.1f},
    {"credittext1", Text, CreditsFont,
     "SPECIAL THANKS\nOur teachers\nOur families\n\nPLAYTESTERS\nOur classmates\nOur friends\n\nMUSIC AND "
     "SOUNDS\nThe free sound libraries",
     {283, 141}, true, 1.0f},
    {"copyrigttext", Text, CreditsFont2, "Snare and Stall - all rights reserved by its makers", {-81, 199}, true, 1.0f},
    {"DoneByText", Text, CreditsFont,
     "DEVELOPED BY\nTEAM SNARE\n\nProgramming\nThe programmer\n\nArt\nThe artist\n\nDesign\nThe designer", {-496, 225},
     true, 1.0f},
};

constexpr auto Sprite = MakeSprite<Plaxen::Sprite>;
constexpr auto Discrete = Collision::Discrete;
constexpr bool On = true;
constexpr bool Off = false;

const SpriteRow Sprites[] = {
    // name, class, image, columns, rows, frames, actor, collision, update on idle, play, loop,
    // visible, position, scale, z
    {"Underlay", Sprite, "WhiteBackLay.png", 1, 1, 1, 7, Discrete, Off, On, On, true, {0, 0}, {1, 1}, -0.6f},
    {"BackBox", Sprite, "singlePlayerBox.png", 1, 1, 1, 28, Discrete, On, On, On, true, {451, -349}, {0.7f, 0.7f}, 0.5f},
    {"sprite1", Sprite, "LOGO.png", 1, 1, 1, 35, Discrete, Off, On, On, true, {201, 288}, {1, 1}, 1.0f},
    {"Cursor", MakeSprite<CursorClass>, "Cursor.png", 1, 1, 1, 31, Discrete, On, On, On, true, {-127, 117},
     {0.7f, 0.7f}, 3.0f},
};

constexpr Math::Color White{1, 1, 1, 1};
constexpr Math::Color Fade{1, 1, 1, 0};
constexpr Emitter Spot = PointEmitter(0, 0, 0, 1);

const ParticleRow ParticleSystems[] = {
    // name, class, texture, count, emitter, position, z, starting colours, ending colours,
    // lifetime, speed, emission rate[, starting scales, ending scales]
    {"particleSystem1", MakeParticles<ParticleSystem_Face>, "particle head.png", 128, Spot, {-23, -20}, 0.0f,
     {White, White}, {Fade, Fade}, {1, 2}, {1, 1}, 55},
    {"particleSystem2", MakeParticles<ParticleSystem_L_eye>, "particle head0.png", 128, Spot, {-23, -20}, 0.0f,
     {White, White}, {Fade, Fade}, {1, 2}, {1, 1}, 55},
    {"particleSystem3", MakeParticles<ParticleSystem_Mouth>, "particle head00.png", 128, Spot, {-23, -20}, 0.0f,
     {White, White}, {Fade, Fade}, {1, 2}, {1, 1}, 55},
    {"particleSystem4", MakeParticles<ParticleSystem_R_eye>, "particle head000.png", 128, Spot, {-23, -20}, 0.0f,
     {White, White}, {Fade, Fade}, {1, 2}, {1, 1}, 55},
    {"MouseParticles", MakeParticles<Plaxen::ParticleSystem>, "Particle_Texture.png", 166, PointEmitter(0, 0, 0, 360),
     {-138, 123}, 0.1f, {{0.8f, 0.4f, 1.0f, 1.0f}, {0.8f, 0.0f, 1.0f, 1.0f}},
     {{0.0f, 1.0f, 1.0f, 0.0f}, {0.2f, 0.6f, 1.0f, 0.0f}}, {3, 4}, {16, 16}, 22, {{0.7f, 0.7f}, {1, 1}},
     {{2, 2}, {2, 2}}},
};

} // namespace

void MyLevelFactory::CreateLayer_3_0() { LoadCollisions_3_0(); }

void MyLevelFactory::CreateLayer_3_1()
{
    LayerBuilder builder(*this, 1, Objects_3_1);
    builder.Create(CreateText, Texts);
    builder.Create(CreateSprite, Sprites);
    builder.Create(CreateParticleSystem, ParticleSystems);
    LoadCollisions_3_1();
}

void MyLevelFactory::CreateLayer_3_2() { LoadCollisions_3_2(); }
