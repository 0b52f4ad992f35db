// The play level's layer "layer1": the tutorial, panel and win texts, the announcer, effect and
// music sounds, the play field's scenery, heads, trail templates, portals, items, tutorial marks
// and panels, and the win faces, speed trails and item bursts. Layer 2 of the play level holds
// only the camera.
#include "game/MyGame_InvulParticle.h"
#include "game/MyGame_MyLevelFactory.h"
#include "game/MyGame_ParticleSystem_Face.h"
#include "game/MyGame_ParticleSystem_L_eye.h"
#include "game/MyGame_ParticleSystem_Mouth.h"
#include "game/MyGame_ParticleSystem_R_eye.h"
#include "game/MyGame_bodyOne.h"
#include "game/MyGame_bodyTwo.h"
#include "game/MyGame_itemBlast.h"
#include "game/MyGame_itemDes.h"
#include "game/MyGame_itemInv.h"
#include "game/MyGame_particle1.h"
#include "game/MyGame_particle2.h"
#include "game/MyGame_player1.h"
#include "game/MyGame_player2.h"
#include "game/MyGame_port1.h"
#include "game/MyGame_port2.h"
#include "game/levels/MyGame_LevelContent.h"

using namespace LevelContent;

namespace {

// A function template has no single address until its type is chosen, so this constant fixes
// MakeText to the plain engine text for the whole column. A row that needs a derived class would
// name its own MakeText instantiation instead.
constexpr auto Text = MakeText<Plaxen::Text>;

// The 16 rows run in ascending z and fill references 0 to 15. The three rows created hidden belong
// to hidden panels in Sprites and lie 0.1 above them in z: roundOverText 1.3 over RestartArea 1.2,
// PauseText 1.4 over PauseArea 1.3, QuitText 1.6 over QuitConfirmArea 1.5. controlText lists W, S,
// A and D in the order in which the up, down, left and right arrow sprites descend beside it, and
// each checkPoint label stands near its aim sprite, so move such partners together.
const TextRow Texts[] = {
    // name, class, font, string, position, visible, z
    {"DrawText", Text, MenuFont, "ITS A DRAW !!", {-82, 67}, true, 0.0f},
    {"useItemText", Text, DefaultFont, "Press 1, 2 ,3 to use items", {-99, 286}, true, 0.0f},
    {"speedupText", Text, DefaultFont, "Q - Speed Up \nQ  - Speed Down", {-446, 84}, true, 0.0f},
    {"checkPoint1", Text, DefaultFont, "Check Point 1", {232, 34}, true, 0.0f},
    {"checkPoint2", Text, DefaultFont, "Check Point 2", {50, -265}, true, 0.0f},
    {"tutorialEnd", Text, DefaultFont, "You finished the tutorial.\nEnjoy the game!", {-160, 124}, true, 0.2f},
    {"task1Text", Text, DefaultFont, "Good Job!\nNow Let's go to collect three items! ", {78, 254}, true, 0.3f},
    {"itemIntroText", Text, DefaultFont,
     "1 - Destroy all the trails\n2 - Invincible for 4 seconds\n3 - Blasting the trails in front of player", {-105, 252},
     true, 0.5f},
    {"failTutorialText2", Text, DefaultFont, "You can not hit the spikes!!!", {-152, 406}, true, 1.0f},
    {"failTutorialText1", Text, DefaultFont, "You can't hit the trails!!!", {215, 492}, true, 1.0f},
    {"P1WinText", Text, MenuFont, "PLAYER 1 WINS !", {-381, 173}, true, 1.2f},
    {"P2WinText", Text, MenuFont, "PLAYER 2 WINS !", {194, 173}, true, 1.2f},
    {"roundOverText", Text, MenuFont, "\t   Press Space to Restart\nPress M to return to main menu", {116, 288}, false,
     1.3f},
    {"PauseText", Text, MenuFont,
     "\t\t Game Paused\n\n\t\tFullScreen(F5)\n\n\n\t\tMute(BackSpace)\n\n\n\t Resume Game(Enter)\n\t\t\t\t\n\n\t\t\t Quit(F4)\n",
     {-150, 157}, false, 1.4f},
    {"QuitText", Text, MenuFont, "\tConfirm?\n   ESC = Quit\nEnter = Back", {-78, -66}, false, 1.6f},
    {"controlText", Text, DefaultFont, "W -\nS -\nA -\nD -", {-441, 257}, true, 2.0f},
};

// The 22 rows fill references 16 to 37, right after the texts. Because the sounds are
// listener-relative, a position is an offset from the listener: {0, 0} is the listener itself,
// while itemBlastSound and PortalSound are set far from it. PortalSound and the three music rows
// at the end have volume 1; the other effects stay between 0.48 and 0.74, so a new effect at 1
// would stand out against them.
const SoundRow Sounds[] = {
    // name, file, position, volume, pitch
    {"TriK", "triple_kill.wav", {0, 0}, 0.64f, 1.66f},
    {"Domin", "Dominating.wav", {0, 0}, 0.6f, 1.58f},
    {"Ultra", "UltraKill.wav", {0, 0}, 0.6f, 2.0f},
    {"MK", "MegaKill.wav", {0, 0}, 0.59f, 2.0f},
    {"Ram", "Rampage.wav", {0, 0}, 0.66f, 1.78f},
    {"Wick", "WhickedSick.wav", {0, 0}, 0.63f, 1.62f},
    {"Unstop", "Unstoppable.wav", {0, 0}, 0.65f, 1.66f},
    {"Monster", "monster_kill.wav", {0, 0}, 0.74f, 1.22f},
    {"Holy", "HolyShit.wav", {4, 4}, 0.63f, 1.74f},
    {"speedup", "on0_0.wav", {0, 0}, 0.67f, 1.44f},
    {"speeddown", "off0.wav", {0, 0}, 0.61f, 1.0f},
    {"speedup2", "on0_02.wav", {0, 0}, 0.62f, 1.38f},
    {"DesSound", "aura_160.wav", {6, 2}, 0.5f, 1.0f},
    {"invulSound", "GN DRIVE SOUND.wav", {0, 0}, 0.69f, 1.34f},
    {"Firstb", "firstblood.wav", {0, 0}, 0.59f, 1.68f},
    {"DK", "Double_Kill.wav", {0, 0}, 0.57f, 1.6f},
    {"itemBlastSound", "blast1.wav", {-788, 31}, 0.48f, 1.64f},
    {"PortalSound", "Portal_0.wav", {443, -458}, 1.0f, 1.72f},
    {"KillS", "Killing_Spree.wav", {0, 0}, 0.57f, 1.42f},
    {"gamesound1", "02 - Got It Made.wav", {0, 0}, 1.0f, 1.0f},
    {"gamesound2", "38 - Across This Land.wav", {0, 0}, 1.0f, 1.0f},
    {"tutorialsound", "06 - Backroads.wav", {0, 0}, 1.0f, 1.0f},
};

constexpr auto Sprite = MakeSprite<Plaxen::Sprite>;
// Collision is a scoped enumeration whose values need a qualifier, so these three constants let
// the rows use the bare names.
constexpr auto None = Collision::None;
constexpr auto Discrete = Collision::Discrete;
constexpr auto Continuous = Collision::Continuous;
// On and Off serve the update, play and loop columns, while visibility keeps true and false, which
// sets the fourth flag apart from the three before it. All four are plain bool, so the compiler
// does not notice two swapped columns.
constexpr bool On = true;
constexpr bool Off = false;

// The 31 rows fill references 38 to 68 in ascending z, but not in the order of their names: tick3
// precedes tick2. An actor index goes with its image, in the other layers too (ITEM1.png is 2 in
// the HUD), so a row that reuses an image takes its index. Values left out at the end get the
// defaults of SpriteRow; port1 and port2 spell out false and 0 only to reach the last flag. Each
// port nearly coincides with its Portalsprite, so move both. Port and head coordinates are odd
// multiples of 12.5.
const SpriteRow Sprites[] = {
    // name, class, image, columns, rows, frames, actor, collision, update on idle, play, loop,
    // visible, position, scale, z[, rigid body, angular velocity[, tile-map rectangle checking]]
    {"Underlay", Sprite, "WhiteBackLay.png", 1, 1, 1, 7, Discrete, Off, On, On, true, {0, 0}, {1, 1}, -0.6f},
    {"background", Sprite, "BG.png", 2, 2, 3, 8, Discrete, Off, Off, Off, true, {0, 0}, {1, 1}, -0.3f},
    {"spikes", Sprite, "Spikes.png", 1, 1, 1, 9, Discrete, Off, On, On, true, {0, -25}, {1, 1}, -0.1f},
    {"SpecialArea1", Sprite, "SpecialArea.png", 1, 1, 1, 10, Discrete, On, On, On, true, {-255, -26}, {1, 1}, 0.0f},
    {"SpecialArea2", Sprite, "SpecialArea.png", 1, 1, 1, 10, Discrete, On, On, On, true, {250, -23}, {1, 1}, 0.0f},
    {"itemBlast", MakeSprite<itemBlast>, "BlastRadius.png", 1, 1, 1, 11, Continuous, On, On, On, true, {-1, 1}, {1, 1},
     0.0f, true, 0.0f},
    {"tick1", Sprite, "Animation14.png", 1, 1, 1, 12, Discrete, Off, On, On, true, {-467, 276}, {1, 1}, 0.0f},
    {"tick3", Sprite, "Animation14.png", 1, 1, 1, 12, Discrete, Off, On, On, true, {-466, 187}, {1, 1}, 0.0f},
    {"tick2", Sprite, "Animation14.png", 1, 1, 1, 12, Discrete, Off, On, On, true, {-466, 234}, {1, 1}, 0.0f},
    {"tick5", Sprite, "Animation14.png", 1, 1, 1, 12, Discrete, Off, On, On, true, {-465, 101}, {1, 1}, 0.0f},
    {"tick4", Sprite, "Animation14.png", 1, 1, 1, 12, Discrete, Off, On, On, true, {-464, 146}, {1, 1}, 0.0f},
    {"upArrow", Sprite, "Animation9.png", 1, 1, 1, 13, Discrete, Off, On, On, true, {-352, 275}, {1, 1}, 0.0f},
    {"downArrow", Sprite, "Animation10.png", 1, 1, 1, 14, Discrete, Off, On, On, true, {-353, 232}, {1, 1}, 0.0f},
    {"leftArrow", Sprite, "Animation11.png", 1, 1, 1, 15, Discrete, Off, On, On, true, {-351, 185}, {1, 1}, 0.0f},
    {"rightArrow", Sprite, "Animation12.png", 1, 1, 1, 16, Discrete, Off, On, On, true, {-354, 144}, {1, 1}, 0.0f},
    {"aim1", Sprite, "Animation13.png", 1, 1, 1, 17, Discrete, Off, On, On, true, {327, 104}, {1, 1}, 0.0f},
    {"aim2", Sprite, "Animation13.png", 1, 1, 1, 17, Discrete, Off, On, On, true, {125, -196}, {1, 1}, 0.0f},
    {"tick6", Sprite, "Animation14.png", 1, 1, 1, 12, Discrete, Off, On, On, true, {-465, 57}, {1, 1}, 0.0f},
    {"body2", MakeSprite<bodyTwo>, "body2.png", 2, 1, 2, 18, Discrete, On, Off, Off, true, {-164, -431}, {1, 1}, 0.2f},
    {"body1", MakeSprite<bodyOne>, "body1.png", 2, 1, 2, 19, Discrete, On, Off, Off, true, {-275, -429}, {1, 1}, 0.2f},
    {"port1", MakeSprite<port1>, "port1.png", 1, 1, 1, 20, Discrete, On, On, On, true, {-312.5f, 212.5f}, {1, 1}, 0.6f,
     false, 0.0f, false},
    {"port2", MakeSprite<port2>, "port2.png", 1, 1, 1, 21, Discrete, On, On, On, true, {312.5f, -262.5f}, {1, 1}, 0.6f,
     false, 0.0f, false},
    {"Portalsprite1", Sprite, "PORTALSPRITE.png", 1, 1, 1, 22, None, Off, Off, Off, true, {-314, 214}, {1, 1}, 0.7f,
     true, 66.0f},
    {"Portalsprite2", Sprite, "PORTALSPRITE.png", 1, 1, 1, 22, Discrete, Off, Off, Off, true, {312, -261}, {1, 1}, 0.7f,
     true, -66.0f},
    {"itemDes", MakeSprite<itemDes>, "ITEM1.png", 1, 1, 1, 2, Discrete, On, On, On, true, {0, 300}, {1, 1}, 0.9f},
    {"itemInv", MakeSprite<itemInv>, "ITEM2.png", 1, 1, 1, 1, Discrete, On, On, On, true, {0, -150}, {1, 1}, 0.9f},
    {"head1", MakeSprite<player1>, "Player1.png", 1, 1, 1, 23, Discrete, On, Off, Off, true, {-387.5f, -37.5f}, {1, 1},
     1.0f},
    {"head2", MakeSprite<player2>, "Player2.png", 1, 1, 1, 24, Discrete, On, On, On, true, {387.5f, -37.5f}, {1, 1},
     1.0f},
    {"RestartArea", Sprite, "RESTARTAREA.png", 1, 1, 1, 25, Discrete, Off, On, On, false, {301, 288}, {1, 1}, 1.2f},
    {"PauseArea", Sprite, "PAUSEAREA.png", 1, 1, 1, 26, Discrete, Off, On, On, false, {0, 0}, {1, 1}, 1.3f},
    {"QuitConfirmArea", Sprite, "RESTARTAREA.png", 1, 1, 1, 25, Discrete, Off, On, On, false, {2, -84}, {0.7f, 1.9f},
     1.5f},
};

constexpr Math::Color White{1, 1, 1, 1};
// White with a fourth component of 0: a particle that starts White keeps its colour and only loses
// opacity. Ending at {0, 0, 0, 0} would darken it as well.
constexpr Math::Color Fade{1, 1, 1, 0};
// The angle range is only 0 to 1, so the parts of the win faces leave in almost one direction and,
// at their equal speed of 1, hold together instead of scattering.
constexpr Emitter Spot = PointEmitter(0, 0, 0, 1);
// The range 0 to 360 covers a full turn. Without gravity, speed times lifetime gives the reach of
// a burst: 111 x 1, about 111 units, for DesParticles1, but at most 5 x 2 = 10 for
// BlastParticles1.
constexpr Emitter Burst = PointEmitter(0, 0, 0, 360);
constexpr auto System = MakeParticles<Plaxen::ParticleSystem>;

// The 16 rows fill the last references, 69 to 84. A row that stops after the rate keeps scale 1
// from start to end; only the InvulParticles rows give scales, and theirs shrink. The count should
// cover the particles alive at once: InvulParticles1 emits at rate 166 with lifetimes up to 2,
// about 332 particles, just inside its 333, so a higher rate or lifetime needs a higher count.
// Each win face is four separate systems placed close together; move them as a group.
const ParticleRow ParticleSystems[] = {
    // name, class, texture, count, emitter, position, z, starting colours, ending colours,
    // lifetime, speed, emission rate[, starting scales, ending scales]
    {"p1WinFace", MakeParticles<ParticleSystem_Face>, "particle head1.png", 128, Spot, {-561, -376}, 0.0f,
     {White, White}, {Fade, Fade}, {1, 2}, {1, 1}, 0},
    {"p1WinLeye", MakeParticles<ParticleSystem_L_eye>, "particle head01.png", 128, Spot, {-568, -347}, 0.0f,
     {White, White}, {Fade, Fade}, {1, 2}, {1, 1}, 0},
    {"p1WinReye", MakeParticles<ParticleSystem_R_eye>, "particle head0000.png", 128, Spot, {-535, -408}, 0.0f,
     {White, White}, {Fade, Fade}, {1, 2}, {1, 1}, 0},
    {"p1WinMouth", MakeParticles<ParticleSystem_Mouth>, "particle head0001.png", 128, Spot, {-550, -390}, 0.0f,
     {White, White}, {Fade, Fade}, {1, 2}, {1, 1}, 0},
    {"p2WinFace", MakeParticles<ParticleSystem_Face>, "Player22.png", 128, Spot, {586, -340}, 0.0f, {White, White},
     {Fade, Fade}, {1, 2}, {1, 1}, 0},
    {"p2WinLeye", MakeParticles<ParticleSystem_L_eye>, "Player21.png", 128, Spot, {573, -364}, 0.0f, {White, White},
     {Fade, Fade}, {1, 2}, {1, 1}, 0},
    {"p2WinReye", MakeParticles<ParticleSystem_R_eye>, "Player20.png", 128, Spot, {565, -373}, 0.0f, {White, White},
     {Fade, Fade}, {1, 2}, {1, 1}, 0},
    {"p2WinMouth", MakeParticles<ParticleSystem_Mouth>, "Player2.png", 128, Spot, {557, -383}, 0.0f, {White, White},
     {Fade, Fade}, {1, 2}, {1, 1}, 0},
    {"speedtrail1", MakeParticles<particle1>, "Particle_Texture.png", 55, Burst, {559, -40}, 0.3f,
     {{1, 0.6f, 1, 1}, {1, 0.8f, 1, 1}}, {{1, 0.2f, 0.2f, 0}, {0.8f, 0, 0, 0}}, {0.5f, 1}, {16, 16}, 33},
    {"BlastParticles1", System, "Particle_Texture.png", 111, Burst, {0, 0}, 0.3f, {White, {0.4f, 0.4f, 1, 1}},
     {Fade, Fade}, {1, 2}, {5, 5}, 0},
    {"speedtrail2", MakeParticles<particle2>, "Particle_Texture.png", 55, Burst, {-582, 10}, 0.3f,
     {{0.8f, 1, 0.8f, 1}, {0.6f, 1, 0.6f, 1}}, {{0.2f, 1, 0.4f, 0.1f}, {0, 0.8f, 0, 0.2f}}, {0.3f, 0.5f}, {11, 22}, 33},
    {"DesParticles2", System, "Particle_Texture.png", 333, Burst, {68, -435}, 0.4f, {{1, 0.6f, 0.4f, 1}, {1, 0.6f, 0, 1}},
     {{0.4f, 0.4f, 0.4f, 0}, {0, 0.2f, 0.2f, 0}}, {1, 1}, {111, 111}, 0},
    {"DesParticles1", System, "Particle_Texture.png", 333, Burst, {-30, -431}, 0.4f,
     {{1, 0.6f, 0.4f, 1}, {1, 0.6f, 0, 1}}, {{0.4f, 0.4f, 0.4f, 0}, {0, 0.2f, 0.2f, 0}}, {1, 1}, {111, 111}, 0},
    {"BlastParticles2", System, "Particle_Texture.png", 222, CircleEmitter(0, 0, 44), {0, 0}, 0.4f, {White, White},
     {{0.2f, 0.2f, 1, 0}, {0, 0, 0.8f, 0}}, {2, 3}, {16, 16}, 0},
    {"InvulParticles1", MakeParticles<InvulParticle>, "Particle_Texture.png", 333, Burst, {191, -444}, 0.5f,
     {{0, 1, 0.6f, 1}, {0.4f, 1, 0.8f, 1}}, {{0.8f, 1, 0.8f, 0.2f}, {0.8f, 1, 0.8f, 0.4f}}, {1, 2}, {222, 222}, 166,
     {{1, 1}, {3, 3}}, {{0.3f, 0.3f}, {0.3f, 0.3f}}},
    {"InvulParticles2", MakeParticles<InvulParticle>, "Particle_Texture.png", 333, Burst, {232, -442}, 0.6f,
     {White, {0.8f, 1, 0.8f, 1}}, {{0.8f, 1, 0.8f, 0.2f}, {0.8f, 1, 0.8f, 0.4f}}, {1, 2}, {222, 222}, 64,
     {{0.8f, 0.8f}, {0.8f, 0.8f}}, {{0.2f, 0.2f}, {0.2f, 0.2f}}},
};

} // namespace

// Builds layer 1 of level 0. One builder runs all four tables and its place in Objects_0_1 carries
// over from call to call, so the rows must add up to the array's size: 16 + 22 + 31 + 16 = 85.
// Adding or removing a row means changing that size in the shared header as well, since the
// compiler does not compare the two.
void MyLevelFactory::CreateLayer_0_1()
{
    // The builder takes the 85 from the array's type and holds only a pointer to the array, so it
    // can end with this method while the references stay. The 1 goes to every creator as the layer
    // number; with 0 these would become HUD objects.
    LayerBuilder builder(*this, 1, Objects_0_1);
    // Create deduces the row type from both arguments, so a creator paired with the wrong table
    // does not compile. The order of the four calls is not checked that way, yet it decides every
    // index.
    builder.Create(CreateText, Texts);
    builder.Create(CreateSound, Sounds);
    // Starts at reference 38, after 16 texts and 22 sounds, so one more text or sound moves every
    // sprite and particle system up by one.
    builder.Create(CreateSprite, Sprites);
    builder.Create(CreateParticleSystem, ParticleSystems);
    // Comes last, when all the objects of the layer have been made and added; moved up, it would
    // run before some of them exist.
    LoadCollisions_0_1();
}

// With no objects there is no builder and no reference array for this layer, but its collision
// step still runs as for the others.
void MyLevelFactory::CreateLayer_0_2() { LoadCollisions_0_2(); }
