#include "game/MyGame_InvulParticle.h"

#include "framework/Plaxen_Level.h"
#include "game/MyGame_itemInv.h"
#include "game/MyGame_player1.h"
#include "game/MyGame_player2.h"

MYGAME_DEFINE_GAME_OBJECT(InvulParticle)

namespace {

constexpr float AuraRate = 100.0f;

} // namespace

InvulParticle::InvulParticle() : Plaxen::ParticleSystem() {}

InvulParticle::InvulParticle(const std::string& texturePath, unsigned particleCount, float boundingSize,
                             const Math::Vector2D& gravity)
    : Plaxen::ParticleSystem(texturePath, particleCount, boundingSize, gravity)
{
}

InvulParticle::InvulParticle(const InvulParticle& other) : Plaxen::ParticleSystem(other) {}

void InvulParticle::OnStart() { SetEmissionRate(0.0f, 0.0f); }

// The aura sits on the invincible head while the effect lasts; the layer updates it after the
// item, so it sees the state the item has just set.
void InvulParticle::Update(float)
{
    itemInv* item = Plaxen::Level::FindObject<itemInv>("itemInv");
    if (!item)
        return;
    if (item->invState > 2) {
        SetEmissionRate(AuraRate, AuraRate);
        if (item->invState == 3) {
            if (player1* head = Plaxen::Level::FindObject<player1>("head1"))
                SetPosition(head->GetPositionX(), head->GetPositionY());
        } else if (item->invState == 4) {
            if (player2* head = Plaxen::Level::FindObject<player2>("head2"))
                SetPosition(head->GetPositionX(), head->GetPositionY());
        }
    }
    if (item->invState == 5)
        SetEmissionRate(0.0f, 0.0f);
}
