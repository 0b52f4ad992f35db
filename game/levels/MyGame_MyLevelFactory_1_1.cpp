// The menu's layer "layer1": the entries and the instructions panel, the key sound, the
// background, title, clickable boxes, arrow and cursor, and the cursor's particles. The other
// layers of the menu, and the HUD layer of the settings screen, hold no objects.
#include "game/MyGame_ArrowClass.h"
#include "game/MyGame_CursorClass.h"
#include "game/MyGame_InstructionTextClass.h"
#include "game/MyGame_MenuSpriteClass.h"
#include "game/MyGame_MenuTextClass.h"
#include "game/MyGame_MyLevelFactory.h"
#include "game/levels/MyGame_LevelContent.h"

using namespace LevelContent;

namespace {

// Entry and Panel differ only in the class they create. The labels of the menu itself use Entry;
// BACK, the two lists of controls and the rules use Panel.
constexpr auto Entry = MakeText<MenuTextClass>;
constexpr auto Panel = MakeText<InstructionTextClass>;

// The 11 rows fill references 0 to 10. Apart from the three long texts, each row labels a box in
// Sprites that is a separate object 12 to 18 units higher: SETTINGS at y -156 has SettingsBox at
// -142. Move both, or the label leaves its box. The compiler joins adjacent string literals
// without adding anything, so the space before each break belongs to the text.
const TextRow Texts[] = {
    // name, class, font, string, position, visible, z
    {"SingleplayerText", Entry, MenuFont, "PLAYER VS COM", {-95, -12}, true, 0.1f},
    {"SettingsText", Entry, MenuFont, "SETTINGS", {-65, -156}, true, 0.1f},
    {"BackText", Panel, MenuFont, "BACK", {266, -265}, true, 0.1f},
    {"QuitText", Entry, MenuFont, "Quit", {-36, -276}, true, 0.2f},
    {"CreditsText", Entry, MenuFont, "Credits", {-48, -225}, true, 0.2f},
    {"Multiplayer", Entry, MenuFont, "PLAYER VS PLAYER", {-109, 58}, true, 0.3f},
    {"P2text", Panel, MenuFont,
     "Player 2 Controls:\n    UPARROW\n\tDOWNARROW \n\tLEFTARROW\n\tRIGHTARROW\nnumpad 4 -Speedup\nnumpad1 - item "
     "1\nnumpad2 - item 2\nnumpad3 - item 3",
     {153, 15}, true, 1.0f},
    {"Generaltext", Panel, MenuFont,
     "Trap your opponent before you run out of space\n\tYou lose when you hit the wall or the trails\n\tDraw happens "
     "when both heads collide.\n\n\n\t\t\t\tPress Space to restart/Pause\n\t\t\tPress M to return to main "
     "menu.\n\t\t\t\tPress ESC to Exit Game.",
     {-278, 234}, true, 1.0f},
    {"Instructionboxtext", Entry, MenuFont, "INSTRUCTIONS", {-87, -88}, true, 1.0f},
    {"TutorialText", Entry, MenuFont, "Tutorial", {-57, 123}, true, 1.0f},
    {"P1text", Panel, MenuFont,
     "Player 1 Controls:            \n\t\tW - UP\n\t\tS - DOWN \n\t\tD - LEFT\n\t\tA -  RIGHT\n\t    Q -Speedup\n "
     "\t\t1 - item 1\n \t\t2 - item 2\t\n\t\t 3 - item 3",
     {-387, 15}, true, 1.0f},
};

// Create takes its rows as an array, so even a single sound is written as one; it becomes
// reference 11.
const SoundRow Sounds[] = {
    // name, file, position, volume, pitch
    {"Keyinputs", "Portal_1.wav", {444, -274}, 1.0f, 1.0f},
};

constexpr auto Sprite = MakeSprite<Plaxen::Sprite>;
constexpr auto Discrete = Collision::Discrete;
constexpr bool On = true;
constexpr bool Off = false;

// The rows fill references 12 to 23. The eight boxes share one image and its actor index 28, and
// the horizontal scale fits each to its label: 1.6 for PLAYER VS PLAYER, 0.7 for Quit. The
// Cursor's z of 3 is the highest in the layer, so keep new rows below it.
const SpriteRow Sprites[] = {
    // name, class, image, columns, rows, frames, actor, collision, update on idle, play, loop,
    // visible, position, scale, z
    {"Menu", Sprite, "MENUB.png", 1, 1, 1, 27, Discrete, Off, On, On, true, {0, 0}, {1, 1}, 0.0f},
    {"SingleplayerBox", Sprite, "singlePlayerBox.png", 1, 1, 1, 28, Discrete, On, On, On, true, {-4, 1.8f},
     {1.4f, 0.5f}, 0.0f},
    {"MenuArrow", MakeSprite<ArrowClass>, "ARROW.png", 1, 1, 1, 29, Discrete, Off, On, On, true, {-153, 72},
     {1.2f, 1.2f}, 0.0f},
    {"QuitBox", Sprite, "singlePlayerBox.png", 1, 1, 1, 28, Discrete, On, On, On, true, {-12, -264}, {0.7f, 0.5f}, 0.0f},
    {"GameTitle", MakeSprite<MenuSpriteClass>, "Animation15.png", 1, 1, 1, 30, Discrete, Off, On, On, true, {4, 236},
     {1, 1}, 0.0f},
    {"Creditsbox", Sprite, "singlePlayerBox.png", 1, 1, 1, 28, Discrete, On, On, On, true, {-9, -210}, {0.8f, 0.5f},
     0.2f},
    {"TutorialBox", Sprite, "singlePlayerBox.png", 1, 1, 1, 28, Discrete, On, On, On, true, {-12, 141}, {1, 0.6f}, 0.3f},
    {"Instructionbox", Sprite, "singlePlayerBox.png", 1, 1, 1, 28, Discrete, On, On, On, true, {-6, -75}, {1.2f, 0.5f},
     0.4f},
    {"BackBox", Sprite, "singlePlayerBox.png", 1, 1, 1, 28, Discrete, On, On, On, true, {296, -252}, {0.7f, 0.7f}, 0.5f},
    {"MultiplayerBox", Sprite, "singlePlayerBox.png", 1, 1, 1, 28, Discrete, On, On, On, true, {1, 75}, {1.6f, 0.5f},
     0.6f},
    {"SettingsBox", Sprite, "singlePlayerBox.png", 1, 1, 1, 28, Discrete, On, On, On, true, {-12, -142}, {1, 0.5f},
     0.7f},
    {"Cursor", MakeSprite<CursorClass>, "Cursor.png", 1, 1, 1, 31, Discrete, Off, On, On, true, {-127, 117},
     {0.7f, 0.7f}, 3.0f},
};

// Reference 24, the last one. The particles grow to scale 2 while they fade out. Rate 22 with
// lifetimes up to 4 gives about 88 alive at once, well inside the count of 166.
const ParticleRow ParticleSystems[] = {
    // name, class, texture, count, emitter, position, z, starting colours, ending colours,
    // lifetime, speed, emission rate, starting scales, ending scales
    {"MouseParticles", MakeParticles<Plaxen::ParticleSystem>, "Particle_Texture.png", 166, PointEmitter(0, 0, 0, 360),
     {-138, 123}, 0.1f, {{0.8f, 0.4f, 1.0f, 1.0f}, {0.8f, 0.0f, 1.0f, 1.0f}},
     {{0.0f, 1.0f, 1.0f, 0.0f}, {0.2f, 0.6f, 1.0f, 0.0f}}, {3, 4}, {16, 16}, 22, {{0.7f, 0.7f}, {1, 1}},
     {{2, 2}, {2, 2}}},
};

} // namespace

// An object added here would also need a reference array in the shared header, cleared with the
// others at a level switch.
void MyLevelFactory::CreateLayer_1_0() { LoadCollisions_1_0(); }

// Fills Objects_1_1 exactly: 11 texts, 1 sound, 12 sprites and 1 particle system make its 25
// references.
void MyLevelFactory::CreateLayer_1_1()
{
    LayerBuilder builder(*this, 1, Objects_1_1);
    builder.Create(CreateText, Texts);
    builder.Create(CreateSound, Sounds);
    builder.Create(CreateSprite, Sprites);
    builder.Create(CreateParticleSystem, ParticleSystems);
    // Runs after the four tables, so the boxes and the cursor already exist in the layer.
    LoadCollisions_1_1();
}

void MyLevelFactory::CreateLayer_1_2() { LoadCollisions_1_2(); }

// The first number is the level and the second the layer, so this belongs to the settings screen,
// not to the menu built above.
void MyLevelFactory::CreateLayer_2_0() { LoadCollisions_2_0(); }
