#include "game/MyGame_Level1Class.h"

#include "audio/Plaxen_Sound.h"

MYGAME_DEFINE_GAME_LEVEL(Level1Class, soundplayer)

Level1Class::Level1Class() : Plaxen::Level()
{
    soundplayer = CreateSoundplayerSM(this);
}

Level1Class::~Level1Class() = default;

void Level1Class::OnStart() {}

void Level1Class::Update(float) {}

namespace {
// Starts the sound unless it is playing; a missing sound says nothing.
void PlaySound(const char* name)
{
    if (Plaxen::Sound* sound = Plaxen::Level::FindObject<Plaxen::Sound>(name))
        sound->Play(false);
}
} // namespace

void Level1Class::PlayRampage(float) { PlaySound("Ram"); }
void Level1Class::PlayUltra(float) { PlaySound("Ultra"); }
void Level1Class::PlayTripleKill(float) { PlaySound("TriK"); }

void Level1Class::PlayKillingSpree(float)
{
    if (killLevel != 3)
        return;
    if (Plaxen::Sound* sound = Plaxen::Level::FindObject<Plaxen::Sound>("KillS")) {
        sound->SetLooping(false);
        sound->Play(false);
    }
}
