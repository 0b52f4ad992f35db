// The play level's HUD layer "Level1_HUD": the timer and score texts, the panel behind them, each
// player's item legend and the score and timer particles. Every object is a HUD object, placed in
// window pixels from the window's centre.
#include "game/MyGame_MyLevelFactory.h"
#include "game/MyGame_TimerTextClass.h"
#include "game/MyGame_p1ScoreParticleClass.h"
#include "game/MyGame_p2ScoreParticleClass.h"
#include "game/levels/MyGame_LevelContent.h"

using namespace LevelContent;

namespace {

const TextRow Texts[] = {
    // name, class, font, string, position, visible, z
    {"Timer", MakeText<TimerTextClass>, TimerFont, "TIME : ", {-71, 340}, true, 1.0f},
    {"Player2Score", MakeText<Plaxen::Text>, ScoreFont, "Player2 score : 0", {285, 346}, true, 1.1f},
    {"Player1Score", MakeText<Plaxen::Text>, ScoreFont, "Player1 score : 0", {-502, 346}, true, 1.1f},
};

constexpr auto Sprite = MakeSprite<Plaxen::Sprite>;
constexpr auto Discrete = Collision::Discrete;

const SpriteRow Sprites[] = {
    // name, class, image, columns, rows, frames, actor, collision, update on idle, play, loop,
    // visible, position, scale, z
    {"HUDAREA", Sprite, "HUDAREA.png", 1, 1, 1, 0, Discrete, false, true, true, true, {0, 360}, {1, 1}, 0.0f},
    {"ball2_p1", Sprite, "ITEM2.png", 1, 1, 1, 1, Discrete, false, true, true, true, {-169, 358}, {0.6f, 0.6f}, 0.1f},
    {"ball2_p2", Sprite, "ITEM2.png", 1, 1, 1, 1, Discrete, false, true, true, true, {206, 358}, {0.6f, 0.6f}, 0.1f},
    {"ball1_p2", Sprite, "ITEM1.png", 1, 1, 1, 2, Discrete, false, true, true, true, {141, 358}, {0.7f, 0.7f}, 0.1f},
    {"ball3_p1", Sprite, "Blast.png", 1, 1, 1, 3, Discrete, false, true, true, true, {-110, 358}, {1, 1}, 0.1f},
    {"ball3_p2", Sprite, "Blast.png", 1, 1, 1, 3, Discrete, false, true, true, true, {267, 358}, {1, 1}, 0.1f},
    {"num1_p1", Sprite, "Animation0.png", 1, 1, 1, 4, Discrete, false, true, true, true, {-264, 357}, {0.8f, 0.8f}, 0.2f},
    {"num1_p2", Sprite, "Animation0.png", 1, 1, 1, 4, Discrete, false, true, true, true, {113, 357}, {1, 1}, 0.2f},
    {"num2_p1", Sprite, "Animation3.png", 1, 1, 1, 5, Discrete, false, true, true, true, {-197, 358}, {1, 1}, 0.2f},
    {"num2_p2", Sprite, "Animation3.png", 1, 1, 1, 5, Discrete, false, true, true, true, {179, 357}, {1, 1}, 0.2f},
    {"num3_p1", Sprite, "Animation2.png", 1, 1, 1, 6, Discrete, false, true, true, true, {-137, 357}, {1, 1}, 0.2f},
    {"num3_p2", Sprite, "Animation2.png", 1, 1, 1, 6, Discrete, false, true, true, true, {241, 357}, {1, 1}, 0.2f},
    {"ball1_p1", Sprite, "ITEM1.png", 1, 1, 1, 2, Discrete, false, true, true, true, {-235, 358}, {0.7f, 0.7f}, 0.3f},
};

constexpr Math::Color Fade{1, 1, 1, 0};

const ParticleRow ParticleSystems[] = {
    // name, class, texture, count, emitter, position, z, starting colours, ending colours,
    // lifetime, speed, emission rate
    {"p1ScoreParticle", MakeParticles<p1ScoreParticleClass>, "Particle_Texture.png", 44, PointEmitter(0, 0, 0, 0),
     {-397, 416}, 0.6f, {{244 / 255.0f, 212 / 255.0f, 54 / 255.0f, 1}, {240 / 255.0f, 225 / 255.0f, 91 / 255.0f, 1}},
     {Fade, Fade}, {0.7f, 1.3f}, {16, 16}, 33},
    {"p2ScoreParticle", MakeParticles<p2ScoreParticleClass>, "Particle_Texture.png", 44, PointEmitter(0, 0, 0, 0),
     {316, 413}, 0.6f, {{1, 0.2f, 0.2f, 1}, {1, 0.4f, 0.4f, 1}}, {Fade, Fade}, {0.7f, 1.3f}, {16, 16}, 33},
    {"TimerParticle", MakeParticles<Plaxen::ParticleSystem>, "Particle_Texture.png", 222, LineEmitter(-70, 0, 60, 0),
     {6, 347}, 0.7f, {{1, 0.4f, 0, 1}, {1, 1, 0.4f, 1}}, {Fade, Fade}, {2, 3}, {15, 15}, 55},
};

} // namespace

void MyLevelFactory::CreateLayer_0_0()
{
    LayerBuilder builder(*this, 0, Objects_0_0);
    builder.Create(CreateText, Texts);
    builder.Create(CreateSprite, Sprites);
    builder.Create(CreateParticleSystem, ParticleSystems);
    LoadCollisions_0_0();
}
