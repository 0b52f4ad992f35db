// The play level's items and the speed toggle, played through the real keys. The heads' own
// rules may run meanwhile, so each check sets the globals and positions it needs directly and
// freezes the heads (code 6) where their movement would get in the way.
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Sprite.h"
#include <algorithm>
#include <cmath>
#include <functional>
#include <list>

#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Text.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_InvulParticle.h"
#include "game/MyGame_bodyOne.h"
#include "game/MyGame_bodyTwo.h"
#include "game/MyGame_itemBlast.h"
#include "game/MyGame_itemDes.h"
#include "game/MyGame_itemInv.h"
#include "game/MyGame_particle1.h"
#include "game/MyGame_particle2.h"
#include "game/MyGame_player1.h"
#include "game/MyGame_player2.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "scene/Engine_BitmapFont.h"
#include "scene/Engine_Text.h"
#include "tests/game/GameTestSupport.h"

namespace {

class Items : public GameTest::GameFixture {
protected:
    void StartPlayLevel(int gameMode = 0, bool frameRateLimited = false)
    {
        StartGame(GameTest::PlayLevel, frameRateLimited);
        ASSERT_NE(Level(), nullptr);
        ASSERT_NE(GetMyGame(), nullptr);
        GetMyGame()->gameMode = gameMode;
        head1 = Find<player1>("head1");
        head2 = Find<player2>("head2");
        ASSERT_NE(head1, nullptr);
        ASSERT_NE(head2, nullptr);
    }

    void Freeze()
    {
        Player1Direction = 6;
        head2->direction = 6;
    }

    // Above the field's top row, where no item's random corner can touch them.
    void Park(Plaxen::GameObject* head) const { head->SetPosition(head == head1 ? -387.5f : 387.5f, 362.5f); }
    // Both heads frozen above the field and the pieces they laid at the start gone, so no trail
    // piece ages into the items' way.
    void HoldHeadsAside()
    {
        Freeze();
        Park(head1);
        Park(head2);
        for (const char* name : {"newbody", "newbody1", "newbody2"}) {
            std::list<Plaxen::GameObject*> pieces;
            Level()->GetGameObjectsByName(name, pieces);
            for (Plaxen::GameObject* piece : pieces)
                piece->Destroy();
        }
        Frame(2);
    }

    static float Emission(const char* name)
    {
        auto* system = Find<Plaxen::ParticleSystem>(name);
        EXPECT_NE(system, nullptr) << name;
        float low = -1.0f, high = -1.0f;
        if (system)
            system->GetEmissionRate(low, high);
        EXPECT_EQ(low, high) << name;
        return low;
    }

    static bool Visible(const char* name)
    {
        auto* object = Find<Plaxen::GameObject>(name);
        EXPECT_NE(object, nullptr) << name;
        return object && object->GetVisible();
    }

    // A player's HUD indicator of an item, which shows its icon and number together.
    static bool IndicatorShown(int player, int item)
    {
        const std::string suffix = std::to_string(item) + "_p" + std::to_string(player);
        const bool ball = Visible(("ball" + suffix).c_str());
        EXPECT_EQ(Visible(("num" + suffix).c_str()), ball) << suffix;
        return ball;
    }

    // Frames until the condition holds; false when it has not after maxFrames.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames)
    {
        for (int i = 0; i < maxFrames && !quit; ++i) {
            if (condition())
                return true;
            Frame();
        }
        return condition();
    }

    // The head drives over the object; the item sees the contact one collision pass later.
    static void PlaceOn(Plaxen::GameObject* head, const Plaxen::GameObject* object)
    {
        head->SetPosition(object->GetPosition());
    }

    // A cell corner where a waiting item is put.
    static bool IsCellCorner(const Math::Vector2D& p)
    {
        const float column = (p.x + 500.0f) / 25.0f;
        const float row = (375.0f - p.y) / 25.0f;
        return column == std::floor(column) && column >= 1 && column <= 40 && row == std::floor(row) && row >= 2 &&
               row <= 29;
    }

    // An aged trail piece of a player, placed like the heads place theirs. The test keeps a
    // reference, so the piece can be looked at after the game has removed it.
    template <class Piece>
    Core::SmartPtr<Piece> AddAgedPiece(const char* templateName, float x, float y)
    {
        auto* source = Find<Piece>(templateName);
        EXPECT_NE(source, nullptr) << templateName;
        if (!source)
            return nullptr;
        Core::SmartPtr<Piece> piece(static_cast<Piece*>(source->Clone()));
        piece->SetPosition(x, y);
        piece->SetName("newbody");
        Level()->GetLayer(1)->AddGameObject(piece.Get(), false, nullptr);
        return piece;
    }

    static Math::Vector2D CameraPosition()
    {
        auto* camera = Find<Plaxen::Camera>("camera0");
        EXPECT_NE(camera, nullptr);
        return camera ? camera->GetPosition() : Math::Vector2D(0.0f, 0.0f);
    }

    void TapQ() { Tap(SDL_SCANCODE_Q, SDLK_q); }
    void TapKeypad4() { Tap(SDL_SCANCODE_KP_4, SDLK_KP_4); }

    player1* head1 = nullptr;
    player2* head2 = nullptr;
};

TEST_F(Items, SpeedToggleSwitchesSpeedAndTrail)
{
    StartPlayLevel();
    // Outside the tutorial the tutorial's texts and marks are hidden, the rest left alone.
    for (const char* name : {"controlText", "speedupText", "useItemText", "tutorialEnd", "checkPoint1", "aim1", "aim2",
                             "tick1", "tick6", "upArrow", "rightArrow"})
        EXPECT_FALSE(Visible(name)) << name;
    for (const char* name : {"itemInv", "itemDes", "itemBlast", "port1", "Portalsprite1", "Player2Score"})
        EXPECT_TRUE(Visible(name)) << name;
    EXPECT_FLOAT_EQ(Find<itemInv>("itemInv")->GetPositionY(), -150.0f);

    auto* trail1 = Find<particle1>("speedtrail1");
    ASSERT_NE(trail1, nullptr);
    EXPECT_EQ(Emission("speedtrail1"), 0.0f);
    EXPECT_EQ(Emission("speedtrail2"), 0.0f);

    // Up: the trail turns to the head's way and lights.
    Player1Direction = 3;
    Player1Speed = 3;
    TapQ();
    EXPECT_EQ(Player1Speed, 5);
    EXPECT_EQ(Emission("speedtrail1"), 33.0f);
    EXPECT_FLOAT_EQ(trail1->GetRotationAngle(), 90.0f);

    // Held down, the key toggles once only.
    KeyDown(SDL_SCANCODE_Q, SDLK_q);
    Frame(4);
    KeyUp(SDL_SCANCODE_Q, SDLK_q);
    Frame();
    EXPECT_EQ(Player1Speed, 3);
    EXPECT_EQ(Emission("speedtrail1"), 0.0f);

    // Once the round is over the key does nothing.
    Player1Direction = 6;
    TapQ();
    EXPECT_EQ(Player1Speed, 3);

    // Player 2 on the keypad: from the computer's 6 the first press slows down.
    head2->direction = 1;
    Player2Speed = 6.0f;
    TapKeypad4();
    EXPECT_EQ(Player2Speed, 3.0f);
    EXPECT_EQ(Emission("speedtrail2"), 0.0f);
    TapKeypad4();
    EXPECT_EQ(Player2Speed, 5.0f);
    EXPECT_EQ(Emission("speedtrail2"), 33.0f);
    head2->direction = 6;
    TapKeypad4();
    EXPECT_EQ(Player2Speed, 5.0f);
    // Q is player 1's alone.
    EXPECT_EQ(Player1Speed, 3);
}

TEST_F(Items, BlastIsTakenFiredAndComesBack)
{
    StartPlayLevel();
    HoldHeadsAside();
    auto* blast = Find<itemBlast>("itemBlast");
    ASSERT_NE(blast, nullptr);
    EXPECT_EQ(BlastState, 0);
    EXPECT_FALSE(IndicatorShown(1, 3));
    EXPECT_FALSE(IndicatorShown(2, 3));
    EXPECT_EQ(Emission("BlastParticles1"), 66.0f);

    // Both heads on the free item: player 1 takes it.
    PlaceOn(head1, blast);
    PlaceOn(head2, blast);
    ASSERT_TRUE(RunUntil([] { return BlastState != 0; }, 3));
    EXPECT_EQ(BlastState, 1);
    EXPECT_FALSE(blast->GetVisible());
    EXPECT_TRUE(IndicatorShown(1, 3));
    EXPECT_FALSE(IndicatorShown(2, 3));
    EXPECT_EQ(Emission("BlastParticles1"), 0.0f);
    Park(head2);

    // The holder carries it.
    head1->SetPosition(-12.5f, 62.5f);
    Frame();
    EXPECT_FLOAT_EQ(blast->GetPositionX(), -12.5f);
    EXPECT_FLOAT_EQ(blast->GetPositionY(), 62.5f);

    // No firing once the round is over, nor with a key that was already down.
    Tap(SDL_SCANCODE_3, SDLK_3);
    EXPECT_EQ(BlastState, 1);
    KeyDown(SDL_SCANCODE_3, SDLK_3);
    Frame();
    Player1Direction = 3;
    Frame(2);
    EXPECT_EQ(BlastState, 1);
    KeyUp(SDL_SCANCODE_3, SDLK_3);
    Frame();

    // In the way: a piece of each player.
    const auto theirs = AddAgedPiece<bodyTwo>("body2", -12.5f, 187.5f);
    const auto own = AddAgedPiece<bodyOne>("body1", -12.5f, 262.5f);
    ASSERT_TRUE(theirs);
    ASSERT_TRUE(own);
    const int scoreBefore = Player1Score;

    // Fired upward from the head, visible, at its flight speed, shaking the camera.
    Player1Direction = 3;
    KeyDown(SDL_SCANCODE_3, SDLK_3);
    Frame();
    KeyUp(SDL_SCANCODE_3, SDLK_3);
    Freeze();
    EXPECT_EQ(BlastState, 3);
    EXPECT_TRUE(blast->GetVisible());
    EXPECT_FALSE(IndicatorShown(1, 3));
    Math::Vector2D velocity;
    ASSERT_TRUE(blast->GetVelocity(velocity));
    EXPECT_FLOAT_EQ(velocity.x, 0.0f);
    EXPECT_FLOAT_EQ(velocity.y, 20.0f);
    Frame();
    EXPECT_EQ(Emission("BlastParticles2"), 66.0f);
    EXPECT_FLOAT_EQ(std::hypot(CameraPosition().x, CameraPosition().y), 10.0f);
    // A turn of the holder does not steer it.
    EXPECT_FLOAT_EQ(blast->GetPositionX(), -12.5f);

    // Past the top edge it hides at a random corner and waits. On its way it took player 2's
    // piece, a point for player 1, and passed player 1's.
    ASSERT_TRUE(RunUntil([] { return BlastState == 5; }, 20000));
    EXPECT_TRUE(theirs->IsDestroyRequested());
    EXPECT_FALSE(own->IsDestroyRequested());
    EXPECT_EQ(Player1Score, scoreBefore + 1);
    own->Destroy();
    EXPECT_FALSE(blast->GetVisible());
    EXPECT_TRUE(IsCellCorner(blast->GetPosition())) << blast->GetPositionX() << ", " << blast->GetPositionY();
    EXPECT_EQ(blast->respawnFrames, 2);
    ASSERT_TRUE(blast->GetVelocity(velocity));
    EXPECT_FLOAT_EQ(velocity.y, 0.0f);
    EXPECT_EQ(Emission("BlastParticles1"), 0.0f);
    EXPECT_EQ(Emission("BlastParticles2"), 0.0f);

    // The camera shakes for the first 19 frames of the wait, then rests.
    Frame(17);
    EXPECT_EQ(blast->respawnFrames, 19);
    EXPECT_FLOAT_EQ(std::hypot(CameraPosition().x, CameraPosition().y), 10.0f);
    Frame(2);
    EXPECT_FLOAT_EQ(CameraPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(CameraPosition().y, 0.0f);

    // Paused frames do not count.
    GamePaused = true;
    Frame(5);
    EXPECT_EQ(blast->respawnFrames, 21);
    GamePaused = false;

    // A waiting item lying on a trail piece moves on.
    const Math::Vector2D before = blast->GetPosition();
    const auto piece = AddAgedPiece<bodyTwo>("body2", before.x, before.y);
    ASSERT_TRUE(piece);
    EXPECT_TRUE(RunUntil([&] { return blast->GetPositionX() != before.x || blast->GetPositionY() != before.y; }, 4));
    EXPECT_TRUE(IsCellCorner(blast->GetPosition()));
    piece->Destroy();
    const int counted = blast->respawnFrames;

    // Free again, where the wait left it, at the 480th count.
    const Math::Vector2D waitingAt = blast->GetPosition();
    Frame(ItemWaitFrames - counted - 1);
    EXPECT_EQ(BlastState, 5);
    Frame();
    EXPECT_EQ(BlastState, 0);
    EXPECT_EQ(blast->respawnFrames, 0);
    EXPECT_TRUE(blast->GetVisible());
    EXPECT_EQ(Emission("BlastParticles1"), 66.0f);
    EXPECT_FLOAT_EQ(blast->GetPositionX(), waitingAt.x);
    EXPECT_FLOAT_EQ(blast->GetPositionY(), waitingAt.y);
}

TEST_F(Items, BlastOfPlayerTwoOnTheKeypad)
{
    StartPlayLevel(1);
    HoldHeadsAside();
    auto* blast = Find<itemBlast>("itemBlast");
    ASSERT_NE(blast, nullptr);

    // The computer's head never takes it.
    PlaceOn(head2, blast);
    Frame(3);
    EXPECT_EQ(BlastState, 0);

    GetMyGame()->gameMode = 0;
    ASSERT_TRUE(RunUntil([] { return BlastState != 0; }, 3));
    EXPECT_EQ(BlastState, 2);
    EXPECT_TRUE(IndicatorShown(2, 3));

    // Player 1 out of the round stops player 2 too.
    Tap(SDL_SCANCODE_KP_3, SDLK_KP_3);
    EXPECT_EQ(BlastState, 2);

    Player1Direction = 2;
    head2->direction = 1;
    head2->SetPosition(187.5f, -37.5f);
    KeyDown(SDL_SCANCODE_KP_3, SDLK_KP_3);
    Frame();
    KeyUp(SDL_SCANCODE_KP_3, SDLK_KP_3);
    Freeze();
    EXPECT_EQ(BlastState, 4);
    EXPECT_FALSE(IndicatorShown(2, 3));
    Math::Vector2D velocity;
    ASSERT_TRUE(blast->GetVelocity(velocity));
    EXPECT_FLOAT_EQ(velocity.x, -20.0f);
    EXPECT_FLOAT_EQ(velocity.y, 0.0f);
    ASSERT_TRUE(RunUntil([] { return BlastState == 5; }, 20000));
}

// The effect clock counts whole sums of frame times: the first count comes at once in a fresh
// clock, and a sum of single-precision sixtieths reaches 1.0 at the 61st frame.
TEST_F(Items, InvincibilityLastsThreeThenFourSecondsOfFrameTime)
{
    StartPlayLevel();
    Freeze();
    Core::SmartPtr<itemInv> item(CORE_NEW itemInv());
    const auto framesOfEffect = [&] {
        item->invState = 3;
        int frames = 0;
        while (item->invState == 3 && frames < 1000) {
            item->Update(1.0f / 60.0f);
            ++frames;
        }
        return frames;
    };
    EXPECT_EQ(framesOfEffect(), 1 + 3 * 61);
    EXPECT_EQ(item->invState, 5);
    EXPECT_EQ(item->respawnFrames, 2);
    for (int i = 0; i < ItemWaitFrames - 3; ++i)
        item->Update(1.0f / 60.0f);
    EXPECT_EQ(item->invState, 5);
    item->Update(1.0f / 60.0f);
    EXPECT_EQ(item->invState, 0);
    EXPECT_EQ(framesOfEffect(), 4 * 61);
}

TEST_F(Items, InvincibilityIsTakenSwitchedOnAndFollowsTheHead)
{
    StartPlayLevel(1);
    HoldHeadsAside();
    auto* item = Find<itemInv>("itemInv");
    auto* aura1 = Find<InvulParticle>("InvulParticles1");
    auto* aura2 = Find<InvulParticle>("InvulParticles2");
    ASSERT_NE(item, nullptr);
    ASSERT_NE(aura1, nullptr);
    ASSERT_NE(aura2, nullptr);
    EXPECT_EQ(Emission("InvulParticles1"), 0.0f);
    EXPECT_EQ(Emission("InvulParticles2"), 0.0f);
    EXPECT_FALSE(IndicatorShown(1, 2));
    EXPECT_FALSE(IndicatorShown(2, 2));

    // The computer's head never takes it.
    PlaceOn(head2, item);
    Frame(3);
    EXPECT_EQ(item->invState, 0);
    Park(head2);
    // The collision pass still sees the head on its way out for one frame.
    Frame(2);
    GetMyGame()->gameMode = 0;

    // Key 2 held while driving over it: on in the frame of the pick-up.
    KeyDown(SDL_SCANCODE_2, SDLK_2);
    head1->SetPosition(item->GetPosition());
    ASSERT_TRUE(RunUntil([&] { return item->invState != 0; }, 3));
    EXPECT_EQ(item->invState, 3);
    EXPECT_EQ(item->secondCount, 1);
    EXPECT_FALSE(item->GetVisible());
    EXPECT_TRUE(IsCellCorner(item->GetPosition()));
    EXPECT_FALSE(IndicatorShown(1, 2));
    EXPECT_EQ(Emission("InvulParticles1"), 100.0f);
    EXPECT_EQ(Emission("InvulParticles2"), 100.0f);
    head1->SetPosition(-112.5f, 87.5f);
    Frame();
    KeyUp(SDL_SCANCODE_2, SDLK_2);
    EXPECT_FLOAT_EQ(aura1->GetPositionX(), -112.5f);
    EXPECT_FLOAT_EQ(aura2->GetPositionY(), 87.5f);

    // The clock runs on while paused; the wait does not.
    GamePaused = true;
    ASSERT_TRUE(RunUntil([&] { return item->invState == 5; }, 20000));
    EXPECT_EQ(item->respawnFrames, 1);
    EXPECT_EQ(item->secondCount, 0);
    Frame(3);
    EXPECT_EQ(item->respawnFrames, 1);
    EXPECT_EQ(Emission("InvulParticles1"), 0.0f);
    EXPECT_EQ(Emission("InvulParticles2"), 0.0f);
    GamePaused = false;
    Park(head1);
    ASSERT_TRUE(RunUntil([&] { return item->invState == 0; }, ItemWaitFrames));
    EXPECT_TRUE(item->GetVisible());

    // Player 2 switches it on with keypad 2; the auras go to its head.
    PlaceOn(head2, item);
    ASSERT_TRUE(RunUntil([&] { return item->invState != 0; }, 3));
    EXPECT_EQ(item->invState, 2);
    EXPECT_TRUE(IndicatorShown(2, 2));
    head2->SetPosition(212.5f, 12.5f);
    Tap(SDL_SCANCODE_KP_2, SDLK_KP_2);
    EXPECT_EQ(item->invState, 4);
    EXPECT_FALSE(IndicatorShown(2, 2));
    EXPECT_FLOAT_EQ(aura1->GetPositionX(), 212.5f);
    EXPECT_FLOAT_EQ(aura2->GetPositionY(), 12.5f);
}

TEST_F(Items, TrailDestroyerRemovesAgedPiecesOnePerFrame)
{
    StartPlayLevel();
    HoldHeadsAside();
    auto* item = Find<itemDes>("itemDes");
    ASSERT_NE(item, nullptr);
    EXPECT_FALSE(IndicatorShown(1, 1));
    const Core::SmartPtr<bodyOne> ones[3] = {AddAgedPiece<bodyOne>("body1", -212.5f, 112.5f),
                                             AddAgedPiece<bodyOne>("body1", -187.5f, 112.5f),
                                             AddAgedPiece<bodyOne>("body1", -162.5f, 112.5f)};
    const Core::SmartPtr<bodyTwo> two = AddAgedPiece<bodyTwo>("body2", 212.5f, 112.5f);
    ASSERT_TRUE(two);
    for (const auto& one : ones)
        ASSERT_TRUE(one);
    for (int& cell : head2->occupancy)
        cell = 1;
    Frame();

    PlaceOn(head1, item);
    ASSERT_TRUE(RunUntil([] { return DestroyState != 0; }, 3));
    EXPECT_EQ(DestroyState, 1);
    EXPECT_FALSE(item->GetVisible());
    EXPECT_TRUE(IsCellCorner(item->GetPosition()));
    EXPECT_TRUE(IndicatorShown(1, 1));
    Park(head1);
    Frame(2);
    EXPECT_EQ(DestroyState, 1);

    // Used: one aged piece of each player per frame, with a burst on each.
    KeyDown(SDL_SCANCODE_1, SDLK_1);
    Frame();
    KeyUp(SDL_SCANCODE_1, SDLK_1);
    EXPECT_EQ(DestroyState, 3);
    EXPECT_FALSE(IndicatorShown(1, 1));
    EXPECT_TRUE(ones[0]->IsDestroyRequested());
    EXPECT_FALSE(ones[1]->IsDestroyRequested());
    EXPECT_TRUE(two->IsDestroyRequested());
    EXPECT_EQ(Emission("DesParticles1"), 222.0f);
    EXPECT_FLOAT_EQ(Find<Plaxen::ParticleSystem>("DesParticles2")->GetPositionX(), 212.5f);
    EXPECT_FLOAT_EQ(std::hypot(CameraPosition().x, CameraPosition().y), 10.0f);
    EXPECT_EQ(Find<bodyOne>("newbody"), ones[1].Get());
    Frame();
    EXPECT_EQ(Find<bodyOne>("newbody"), ones[2].Get());
    EXPECT_EQ(Find<bodyTwo>("newbody"), nullptr);
    Frame();
    EXPECT_EQ(Find<bodyOne>("newbody"), nullptr);
    EXPECT_EQ(DestroyState, 3);
    // A frame without aged pieces ends it; the next clears the computer's map.
    Frame();
    EXPECT_EQ(DestroyState, 5);
    EXPECT_EQ(Emission("DesParticles1"), 0.0f);
    EXPECT_EQ(head2->occupancy[31 * 5 + 5], 1);
    Frame();
    EXPECT_FLOAT_EQ(CameraPosition().x, 0.0f);
    EXPECT_FLOAT_EQ(CameraPosition().y, 0.0f);
    for (int column = 0; column <= 40; ++column)
        for (int row = 0; row <= 30; ++row) {
            const bool cleared = column >= 1 && column <= 39 && row >= 1 && row <= 27;
            EXPECT_EQ(head2->occupancy[31 * column + row], cleared ? 0 : 1) << column << ", " << row;
        }

    // Free again at the 480th count from the use, the use counted first.
    EXPECT_EQ(item->useFrames, 6);
    Frame(ItemWaitFrames - 6 - 1);
    EXPECT_EQ(DestroyState, 5);
    Frame();
    EXPECT_EQ(DestroyState, 0);
    EXPECT_TRUE(item->GetVisible());

    // The computer takes and uses it in one frame; nothing is left to destroy.
    GetMyGame()->gameMode = 1;
    PlaceOn(head2, item);
    ASSERT_TRUE(RunUntil([] { return DestroyState != 0; }, 3));
    EXPECT_EQ(DestroyState, 5);
    EXPECT_FALSE(IndicatorShown(2, 1));
    EXPECT_EQ(item->useFrames, 2);

    // Player 2's keypad 1.
    GetMyGame()->gameMode = 0;
    Park(head2);
    ASSERT_TRUE(RunUntil([] { return DestroyState == 0; }, ItemWaitFrames));
    PlaceOn(head2, item);
    ASSERT_TRUE(RunUntil([] { return DestroyState != 0; }, 3));
    EXPECT_EQ(DestroyState, 2);
    Tap(SDL_SCANCODE_KP_1, SDLK_KP_1);
    EXPECT_EQ(DestroyState, 5);
    EXPECT_EQ(item->useFrames, 3);
}

class Tutorial : public Items {
protected:
    // The play level built anew in the tutorial mode, as the menu starts it.
    void StartTutorial(bool frameRateLimited = false)
    {
        StartPlayLevel(0, frameRateLimited);
        GetMyGame()->gameMode = 2;
        RestartTutorial();
    }

    // The tutorial from its start again, in a level built anew.
    void RestartTutorial()
    {
        game->RestartLevel();
        Frame(2);
        head1 = Find<player1>("head1");
        head2 = Find<player2>("head2");
        ASSERT_NE(head1, nullptr);
        ASSERT_NE(head2, nullptr);
    }

    // Steps 0 to 2 as quickly as the rules allow: the targets and then the three items put on
    // the head. The head ends held, with the item help shown.
    void ReachTheItemHelp()
    {
        for (const char* target : {"aim1", "aim2"}) {
            PutOnHead(target);
            ASSERT_TRUE(RunUntil([&] { return head1->movementEnabled == 0; }, 4)) << target;
            Hold(SDL_SCANCODE_D, SDLK_d);
        }
        ASSERT_EQ(head1->tutorialStep, 2);
        for (const char* item : {"itemDes", "itemInv", "itemBlast"})
            PutOnHead(item);
        ASSERT_TRUE(RunUntil([&] { return head1->itemsCollected == 1; }, 4));
    }

    // A target or item put where the head is, so it drives into it.
    void PutOnHead(const char* name)
    {
        auto* object = Find<Plaxen::GameObject>(name);
        ASSERT_NE(object, nullptr) << name;
        object->SetPosition(head1->GetPosition());
    }

    void Hold(SDL_Scancode scancode, SDL_Keycode keycode)
    {
        KeyDown(scancode, keycode);
        Frame();
        KeyUp(scancode, keycode);
    }

    // Where a line of a text shows a letter, in world units: the first line's glyph cells stand
    // with their bottom on the text's position, each further line a line height lower, and the
    // letter's ink is placed in its cell as the font measures it. The middle of the ink's height
    // and the right end of the line's ink.
    static void LetterInk(const char* textName, int line, char letter, float& middle, float& lineEnd)
    {
        middle = lineEnd = NAN;
        const auto* text = Find<Plaxen::Text>(textName);
        ASSERT_NE(text, nullptr) << textName;
        const Core::SmartPtr<Engine::BitmapFont> font = text->GetEngineText()->GetFont();
        ASSERT_TRUE(font);
        Engine::BitmapFont::Glyph glyph;
        font->GetGlyph(letter, glyph);
        const float cellBottom = text->GetPositionY() - static_cast<float>(line) * font->GetLineHeight();
        const float inkTop = cellBottom + static_cast<float>(font->GetTopOffset() + font->GetGlyphTopOffset() - glyph.offsetY);
        middle = inkTop - static_cast<float>(glyph.height) / 2.0f;
        std::string lineText = text->GetText();
        for (int i = 0; i < line; ++i)
            lineText.erase(0, lineText.find('\n') + 1);
        float width = 0.0f, height = 0.0f;
        font->MeasureString(lineText.substr(0, lineText.find('\n')), width, height);
        lineEnd = text->GetPositionX() + width;
    }

    // Frames of step 4. The invincibility's clock runs on real frame times: it is held at its
    // first second, so that a loaded machine's long frames cannot end the effect before the head
    // is through the wall (it then ends as a death would, and the tutorial with it).
    static constexpr int WallDriveFrames = 80;
    void FramesInvincible(int count)
    {
        auto* item = Find<itemInv>("itemInv");
        ASSERT_NE(item, nullptr);
        for (int i = 0; i < count && !quit; ++i) {
            item->secondCount = std::min(item->secondCount, 1);
            Frame();
        }
    }

    // Objects of that class and name still in the game, optionally only those at x.
    template <class T>
    static int CountNamed(const char* name, float x = NAN)
    {
        std::list<Plaxen::GameObject*> objects;
        Plaxen::Level::GetCurrent()->GetGameObjectsByName(name, objects);
        int count = 0;
        for (Plaxen::GameObject* object : objects)
            if (dynamic_cast<T*>(object) && !object->IsDestroyRequested() &&
                (std::isnan(x) || object->GetPositionX() == x))
                ++count;
        return count;
    }
};

TEST_F(Tutorial, StepsFromSteeringToTheBlast)
{
    StartTutorial();
    // Set-up: only head1 plays; items below the field, portals off it, the marks shown.
    EXPECT_FLOAT_EQ(Find<itemBlast>("itemBlast")->GetPositionX(), -100.0f);
    EXPECT_FLOAT_EQ(Find<itemDes>("itemDes")->GetPositionY(), -450.0f);
    EXPECT_FLOAT_EQ(Find<Plaxen::GameObject>("port1")->GetPositionY(), 600.0f);
    for (const char* name : {"itemInv", "itemDes", "itemBlast", "port1", "port2", "Portalsprite1", "Player2Score",
                             "tick1", "task1Text", "tutorialEnd"})
        EXPECT_FALSE(Visible(name)) << name;
    for (const char* name : {"upArrow", "leftArrow", "aim1", "aim2", "checkPoint1", "checkPoint2", "controlText",
                             "speedupText"})
        EXPECT_TRUE(Visible(name)) << name;
    EXPECT_EQ(head1->tutorialStep, 0);
    EXPECT_EQ(head1->movementEnabled, 1);

    // Step 0: the speed key ticks its line; the speed toggle acts on the same press.
    TapQ();
    EXPECT_TRUE(Visible("tick5"));
    EXPECT_FALSE(Visible("tick6"));
    EXPECT_EQ(Player1Speed, 5);
    TapQ();
    EXPECT_TRUE(Visible("tick6"));
    EXPECT_EQ(Player1Speed, 3);

    // The first target holds the head until a direction key is held.
    PutOnHead("aim1");
    ASSERT_TRUE(RunUntil([&] { return head1->movementEnabled == 0; }, 4));
    EXPECT_FALSE(Visible("checkPoint1"));
    EXPECT_FLOAT_EQ(Find<Plaxen::Sprite>("aim1")->GetPositionX(), 500.0f);
    const Math::Vector2D heldAt = head1->GetPosition();
    Frame(3);
    EXPECT_EQ(head1->GetPosition().x, heldAt.x);
    EXPECT_EQ(head1->tutorialStep, 0);
    Hold(SDL_SCANCODE_D, SDLK_d);
    EXPECT_EQ(head1->tutorialStep, 1);
    EXPECT_EQ(head1->movementEnabled, 1);

    // Step 1: the second target brings out the items.
    PutOnHead("aim2");
    ASSERT_TRUE(RunUntil([&] { return head1->movementEnabled == 0; }, 4));
    EXPECT_TRUE(Visible("task1Text"));
    EXPECT_FLOAT_EQ(Find<Plaxen::GameObject>("task1Text")->GetLifeTime(), 3.0f);
    EXPECT_FALSE(Visible("checkPoint2"));
    EXPECT_FLOAT_EQ(Find<Plaxen::Sprite>("aim2")->GetPositionY(), -500.0f);
    EXPECT_TRUE(Visible("itemDes"));
    EXPECT_FLOAT_EQ(Find<itemInv>("itemInv")->GetPositionX(), -200.0f);
    EXPECT_FLOAT_EQ(Find<itemBlast>("itemBlast")->GetPositionY(), -200.0f);
    Hold(SDL_SCANCODE_D, SDLK_d);
    EXPECT_EQ(head1->tutorialStep, 2);

    // Step 2: the head is held, and the item help shown, once all three items are held at once.
    PutOnHead("itemDes");
    ASSERT_TRUE(RunUntil([] { return DestroyState == 1; }, 4));
    Frame();
    EXPECT_EQ(head1->movementEnabled, 1);
    PutOnHead("itemInv");
    PutOnHead("itemBlast");
    ASSERT_TRUE(RunUntil([&] { return head1->itemsCollected == 1; }, 4));
    EXPECT_EQ(head1->movementEnabled, 0);
    EXPECT_TRUE(Visible("useItemText"));
    EXPECT_TRUE(Visible("itemIntroText"));
    EXPECT_FLOAT_EQ(Find<Plaxen::GameObject>("controlText")->GetLifeTime(), 1.0f);
    EXPECT_FLOAT_EQ(Find<Plaxen::GameObject>("tick1")->GetLifeTime(), 1.0f);

    // Step 3: the key 1 clears the trails; the key 2 waits until no aged piece is left.
    Tap(SDL_SCANCODE_1, SDLK_1);
    EXPECT_EQ(head1->tutorialStep, 3);
    ASSERT_TRUE(RunUntil([] { return Find<bodyOne>("newbody") == nullptr; }, 500));

    // Step 4: invincible, put before a wall of ten pieces, the head drives 80 frames.
    KeyDown(SDL_SCANCODE_2, SDLK_2);
    Frame();
    KeyUp(SDL_SCANCODE_2, SDLK_2);
    EXPECT_EQ(head1->tutorialStep, 4);
    EXPECT_EQ(Find<itemInv>("itemInv")->invState, 3);
    EXPECT_EQ(Player1Direction, 2);
    EXPECT_EQ(head1->movementEnabled, 1);
    EXPECT_EQ(CountNamed<bodyOne>("newbody1", -262.5f), 10);
    EXPECT_EQ(head1->tutorialFrames, 1);
    FramesInvincible(78);
    EXPECT_EQ(head1->movementEnabled, 1);
    FramesInvincible(1);
    EXPECT_EQ(head1->movementEnabled, 0);
    EXPECT_EQ(head1->tutorialFrames, 0);
    EXPECT_GT(head1->GetPositionX(), -262.5f);
    EXPECT_EQ(Player1Direction, 2);

    // The key 3 fires the blast at a block of player 2's trail and ends the tutorial at once.
    const float headX = head1->GetPositionX();
    KeyDown(SDL_SCANCODE_3, SDLK_3);
    Frame();
    KeyUp(SDL_SCANCODE_3, SDLK_3);
    EXPECT_EQ(head1->tutorialStep, 6);
    EXPECT_EQ(BlastState, 3);
    EXPECT_EQ(CountNamed<bodyTwo>("newbody2"), 30);
    EXPECT_EQ(CountNamed<bodyTwo>("newbody2", headX + 375.0f), 3);
    EXPECT_TRUE(Visible("tutorialEnd"));
    EXPECT_FALSE(Visible("useItemText"));
    EXPECT_FALSE(Visible("itemIntroText"));
    EXPECT_GE(Player1Direction, 5);

    // The blast flies on through the block: each piece it takes is a point for player 1.
    const int scoreBefore = Player1Score;
    ASSERT_TRUE(RunUntil([] { return BlastState == 5; }, 20000));
    const int taken = 30 - CountNamed<bodyTwo>("newbody2") - CountNamed<bodyTwo>("newbody");
    EXPECT_GT(taken, 0);
    EXPECT_EQ(Player1Score, scoreBefore + taken);
}

// The trail destroyer clears a long trail one piece a frame; the key 2 pressed (or held) before
// it is done must not spend the invincibility, or the head meets the wall of step 4 without it
// and the tutorial cannot be finished. Frames of at least a 60th of a second, as in play, let
// the wall age before the head gets there.
TEST_F(Tutorial, InvincibilityPressedWhileTheTrailIsClearedIsKeptForTheWall)
{
    StartTutorial(true);
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "key 2 held through the clearing" : "key 2 tapped during the clearing");
        ASSERT_NO_FATAL_FAILURE(RestartTutorial());
        ASSERT_NO_FATAL_FAILURE(ReachTheItemHelp());
        // A long aged trail of player 1, out of the head's way.
        for (int i = 0; i < 40; ++i)
            AddAgedPiece<bodyOne>("body1", -487.5f + 25.0f * static_cast<float>(i % 20), -287.5f - 25.0f * (i / 20));
        Frame();
        auto* item = Find<itemInv>("itemInv");
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(item->invState, 1);

        Tap(SDL_SCANCODE_1, SDLK_1);
        ASSERT_EQ(head1->tutorialStep, 3);
        ASSERT_NE(Find<bodyOne>("newbody"), nullptr) << "the clearing is already over";
        KeyDown(SDL_SCANCODE_2, SDLK_2);
        Frame();
        if (!held)
            KeyUp(SDL_SCANCODE_2, SDLK_2);
        // Until the trail is gone and an effect switched on early would have run out.
        ASSERT_TRUE(RunUntil([&] { return !Find<bodyOne>("newbody") && item->invState != 3; }, 20000));
        Frame(3);
        if (held)
            KeyUp(SDL_SCANCODE_2, SDLK_2);
        Frame();
        EXPECT_EQ(head1->tutorialStep, 3);
        EXPECT_EQ(item->invState, 1) << "the item was spent before its step";
        EXPECT_TRUE(IndicatorShown(1, 2));

        // The next press starts step 4 invincible, and the head drives through the wall.
        Tap(SDL_SCANCODE_2, SDLK_2);
        ASSERT_EQ(head1->tutorialStep, 4);
        EXPECT_EQ(item->invState, 3);
        EXPECT_EQ(head1->tutorialFrames, 2); // the press and the release
        FramesInvincible(WallDriveFrames - 2);
        EXPECT_EQ(head1->movementEnabled, 0);
        EXPECT_EQ(Player1Direction, 2);
        EXPECT_GT(head1->GetPositionX(), -262.5f);
        EXPECT_FALSE(Visible("failTutorialText1"));
        Tap(SDL_SCANCODE_3, SDLK_3);
        EXPECT_EQ(head1->tutorialStep, 6);
        EXPECT_TRUE(Visible("tutorialEnd"));
    }
}

// Each key's label stands level with its key cap and its tick, and ends before the key cap.
TEST_F(Tutorial, KeyLabelsLineUpWithTheirKeyCapsAndTicks)
{
    StartTutorial();
    const struct {
        const char* text;
        int line;
        char key;
        const char* keyCap; // none for the speed key
        const char* tick;
    } labels[] = {
        {"controlText", 0, 'W', "upArrow", "tick1"},   {"controlText", 1, 'S', "downArrow", "tick2"},
        {"controlText", 2, 'A', "leftArrow", "tick3"}, {"controlText", 3, 'D', "rightArrow", "tick4"},
        {"speedupText", 0, 'Q', nullptr, "tick5"},     {"speedupText", 1, 'Q', nullptr, "tick6"},
    };
    for (const auto& label : labels) {
        SCOPED_TRACE(std::string(label.text) + " line " + std::to_string(label.line));
        float middle = 0.0f, lineEnd = 0.0f;
        ASSERT_NO_FATAL_FAILURE(LetterInk(label.text, label.line, label.key, middle, lineEnd));
        for (const char* mark : {label.keyCap, label.tick}) {
            if (!mark)
                continue;
            const auto* sprite = Find<Plaxen::Sprite>(mark);
            ASSERT_NE(sprite, nullptr) << mark;
            EXPECT_NEAR(middle, sprite->GetPositionY(), 4.0f) << mark;
        }
        if (label.keyCap) {
            const auto* keyCap = Find<Plaxen::Sprite>(label.keyCap);
            EXPECT_LT(lineEnd, keyCap->GetPositionX() - static_cast<float>(keyCap->GetFrameWidth(0)) / 2.0f);
        }
    }
}

} // namespace
