/*
 * Toggles player 1 between speed 3 and speed 5 on the Q key and shows the fast speed as a particle
 * trail. The speed is the global Player1Speed, which player1 passes to its steps, so a change here
 * takes effect at the head's next movement update. OnStart leaves the emission at zero, and the
 * two branches of Update switch it together with the speed.
 */
#include "game/MyGame_particle1.h"

#include "audio/Plaxen_Sound.h"
#include "core/Internal_Keyboard.h"
#include "framework/Plaxen_Level.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_player1.h"

MYGAME_DEFINE_GAME_OBJECT(particle1)

namespace {

// Q is the 17th letter, 16 places after A.
constexpr int KeyQ = Input::KeyA + 16;
constexpr float TrailRate = 33.0f;

} // namespace

particle1::particle1() : Plaxen::ParticleSystem() {}

particle1::particle1(const std::string& texturePath, unsigned particleCount, float boundingSize,
                     const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

particle1::particle1(const particle1& other) : Plaxen::ParticleSystem(other) {}

// The trail starts dark, on its head; the level's mount carries it from there.
void particle1::OnStart()
{
    SetEmissionRate(0.0f, 0.0f);
    if (player1* head = Plaxen::Level::FindObject<player1>("head1"))
        SetPosition(head->GetPositionX(), head->GetPositionY());
}

void particle1::Update(float)
{
    player1* head = Plaxen::Level::FindObject<player1>("head1");
    Plaxen::Sound* speedUp = Plaxen::Level::FindObject<Plaxen::Sound>("speedup");
    Plaxen::Sound* speedDown = Plaxen::Level::FindObject<Plaxen::Sound>("speeddown");
    Input::Keyboard* keyboard = Input::GetKeyboard();
    // Directions from 6 up block the key, and so does a missing head; missing sounds do not.
    if (!keyboard || !keyboard->IsKeyPressed(KeyQ) || Player1Direction >= 6 || !head)
        return;

    if (Player1Speed == 3) {
        SetEmissionRate(TrailRate, TrailRate);
        Player1Speed = 5;
        if (speedUp)
            speedUp->Play(false);
        // The particles leave the way the head is going; a dead head gets no trail.
        switch (Player1Direction) {
        case 1: SetRotationAngle(180.0f); break;
        case 2: SetRotationAngle(0.0f); break;
        case 3: SetRotationAngle(90.0f); break;
        case 4: SetRotationAngle(270.0f); break;
        // Any other direction below 6, such as 0 or 5, undoes the emission set above but keeps
        // speed 5.
        default: SetEmissionRate(0.0f, 0.0f); break;
        }
    } else {
        Player1Speed = 3;
        SetEmissionRate(0.0f, 0.0f);
        if (speedDown) {
            speedDown->SetLooping(false);
            speedDown->Play(false);
        }
    }
}
