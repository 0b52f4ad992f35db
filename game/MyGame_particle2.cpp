/*
 * Toggles player 2's speed and trail on numpad 4. Update tests the global Player2Speed: 3 becomes
 * 5 with the trail on, and any other value becomes 3 with the trail off. The head "head2" is
 * looked up again in each Update, and its own direction field decides whether the key counts.
 */
#include "game/MyGame_particle2.h"

#include "audio/Plaxen_Sound.h"
#include "core/Internal_Keyboard.h"
#include "framework/Plaxen_Level.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_player2.h"

MYGAME_DEFINE_GAME_OBJECT(particle2)

namespace {

constexpr int KeyNumpad4 = Input::KeyNumpad0 + 4;
constexpr float TrailRate = 33.0f;

} // namespace

particle2::particle2() : Plaxen::ParticleSystem() {}

particle2::particle2(const std::string& texturePath, unsigned particleCount, float boundingSize,
                     const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

particle2::particle2(const particle2& other) : Plaxen::ParticleSystem(other) {}

void particle2::OnStart()
{
    // Done before the head is looked for, so the trail is dark even in a level without "head2".
    SetEmissionRate(0.0f, 0.0f);
    if (player2* head = Plaxen::Level::FindObject<player2>("head2"))
        SetPosition(head->GetPositionX(), head->GetPositionY());
}

// Unlike player 1's trail this one keeps its angle. The key also acts on the computer's head:
// its first press takes it from 6 to the normal speed.
void particle2::Update(float)
{
    player2* head = Plaxen::Level::FindObject<player2>("head2");
    Plaxen::Sound* speedUp = Plaxen::Level::FindObject<Plaxen::Sound>("speedup2");
    Plaxen::Sound* speedDown = Plaxen::Level::FindObject<Plaxen::Sound>("speeddown");
    Input::Keyboard* keyboard = Input::GetKeyboard();
    // The head is tested before its direction is read, since the lookup can return null.
    if (!keyboard || !keyboard->IsKeyPressed(KeyNumpad4) || !head || head->direction >= 6)
        return;

    if (Player2Speed == 3.0f) {
        SetEmissionRate(TrailRate, TrailRate);
        Player2Speed = 5.0f;
        if (speedUp) {
            speedUp->SetLooping(false);
            speedUp->Rewind();
            speedUp->Play(false);
        }
    } else {
        // If nothing else changes the speed, successive presses take a computer head from 6 to 3,
        // 5 and 3 again.
        Player2Speed = 3.0f;
        SetEmissionRate(0.0f, 0.0f);
        if (speedDown) {
            speedDown->SetLooping(false);
            speedDown->Play(false);
        }
    }
}
