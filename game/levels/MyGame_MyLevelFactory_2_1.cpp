// The settings screen's layer "layer1": the row labels and values, the key sound, the map
// pictures, the left and right buttons, the back box, the arrow and the cursor, and the cursor's
// particles. Layer 2 holds only the camera.
#include "game/MyGame_ArrowClass.h"
#include "game/MyGame_CursorClass.h"
#include "game/MyGame_MyLevelFactory.h"
#include "game/levels/MyGame_LevelContent.h"

using namespace LevelContent;

namespace {

constexpr auto Text = MakeText<Plaxen::Text>;

const TextRow Texts[] = {
    // name, class, font, string, position, visible, z
    {"SMText", Text, MenuFont, "OFF", {2, -113}, true, 0.1f},
    {"PressBack", Text, MenuFont, "PRESS/CLICK BACK TO GO BACK TO MAIN MENU", {-251, -214}, true, 0.2f},
    {"GM2", Text, MenuFont, "60  s", {-9, -37}, true, 0.2f},
    {"StaticText", Text, MenuFont, "SPECIAL MODE", {-250, -114}, true, 0.2f},
    {"GM", Text, MenuFont, "Time Limit", {-37, 37}, true, 0.2f},
    {"StaticText", Text, MenuFont, "BACKGROUND", {-246, 111}, true, 0.2f},
    {"StaticText", Text, MenuFont, "GAMEMODE", {-243, 36}, true, 0.2f},
};

const SoundRow Sounds[] = {
    // name, file, position, volume, pitch
    {"Keyinputs", "Portal_1_0.wav", {444, -274}, 1.0f, 1.0f},
};

constexpr auto Sprite = MakeSprite<Plaxen::Sprite>;
constexpr auto Discrete = Collision::Discrete;
constexpr bool On = true;
constexpr bool Off = false;

const SpriteRow Sprites[] = {
    // name, class, image, columns, rows, frames, actor, collision, update on idle, play, loop,
    // visible, position, scale, z
    {"Map2", Sprite, "BACKGROUND.png", 2, 3, 6, 32, Discrete, Off, Off, Off, false, {0, 0}, {1, 1}, -0.4f},
    {"Underlay", Sprite, "WhiteBackLay.png", 1, 1, 1, 7, Discrete, Off, Off, Off, true, {0, 0}, {1, 1}, -0.4f},
    {"Map", Sprite, "BG.png", 2, 2, 3, 8, Discrete, Off, Off, Off, true, {0, 0}, {1, 1}, 0.0f},
    {"PressBackBox", Sprite, "singlePlayerBox.png", 1, 1, 1, 28, Discrete, On, On, On, true, {25, -210}, {4.4f, 1},
     0.0f},
    {"SettingsArrow", MakeSprite<ArrowClass>, "ARROW.png", 1, 1, 1, 29, Discrete, Off, On, On, true, {-288, 126},
     {1, 1}, 0.0f},
    {"GMLB2", Sprite, "LeftButton.png", 1, 1, 1, 33, Discrete, On, On, On, true, {-76, -25}, {1, 1}, 0.1f},
    {"SMLB", Sprite, "LeftButton.png", 1, 1, 1, 33, Discrete, On, On, On, true, {-50, -99}, {1, 1}, 0.1f},
    {"SMRB", Sprite, "RightButton.png", 1, 1, 1, 34, Discrete, On, Off, Off, true, {275, -99}, {1, 1}, 0.1f},
    {"mapRB", Sprite, "RightButton.png", 1, 1, 1, 34, Discrete, On, On, On, true, {75, 126}, {1, 1}, 0.1f},
    {"mapLB", Sprite, "LeftButton.png", 1, 1, 1, 33, Discrete, On, On, On, true, {-50, 126}, {1, 1}, 0.1f},
    {"GMRB", Sprite, "RightButton.png", 1, 1, 1, 34, Discrete, On, Off, Off, true, {124, 50}, {1, 1}, 0.1f},
    {"GMLB", Sprite, "LeftButton.png", 1, 1, 1, 33, Discrete, On, On, On, true, {-75, 50}, {1, 1}, 0.1f},
    {"GMRB2", Sprite, "RightButton.png", 1, 1, 1, 34, Discrete, On, Off, Off, true, {125, -24}, {1, 1}, 0.1f},
    {"Cursor2", MakeSprite<CursorClass>, "Cursor.png", 1, 1, 1, 31, Discrete, On, On, On, true, {20, 217},
     {0.7f, 0.7f}, 1.5f},
};

const ParticleRow ParticleSystems[] = {
    // name, class, texture, count, emitter, position, z, starting colours, ending colours,
    // lifetime, speed, emission rate, starting scales, ending scales
    {"MouseParticles", MakeParticles<Plaxen::ParticleSystem>, "Particle_Texture.png", 166, PointEmitter(0, 0, 0, 360),
     {9, 224}, 0.4f, {{0.8f, 0.4f, 1.0f, 1.0f}, {0.8f, 0.0f, 1.0f, 1.0f}},
     {{0.0f, 1.0f, 1.0f, 0.0f}, {0.2f, 0.6f, 1.0f, 0.0f}}, {3, 4}, {16, 16}, 22, {{0.7f, 0.7f}, {1, 1}},
     {{2, 2}, {2, 2}}},
};

} // namespace

void MyLevelFactory::CreateLayer_2_1()
{
    LayerBuilder builder(*this, 1, Objects_2_1);
    builder.Create(CreateText, Texts);
    builder.Create(CreateSound, Sounds);
    builder.Create(CreateSprite, Sprites);
    builder.Create(CreateParticleSystem, ParticleSystems);
    LoadCollisions_2_1();
}

void MyLevelFactory::CreateLayer_2_2() { LoadCollisions_2_2(); }
