#pragma once
// Player 1's head ("head1"): moves cell by cell on the keys W, A, S and D, lays its trail, scores
// a point per cell, dies on trails, the other head and the field's edges, and jumps through the
// portals.
#include <cstdint>

#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

namespace Plaxen {
class Text;
}

class player1 : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(player1, Plaxen::Sprite)

public:
    player1();
    explicit player1(const AnimationList& animations);
    player1(const player1& other);
    ~player1() override;

    static Core::SmartPtr<Machine> CreateGridmoveSM(player1* owner);
    static Core::SmartPtr<Machine> CreatePortalSM(player1* owner);

    // Sets the direction from the turn keys.
    void ReadInput();

    // Movement machine: the moving states' updates, their conditions, the turns at a cell
    // centre and the trail piece of a completed cell.
    void MoveRight(float dt);
    void MoveDown(float dt);
    void MoveUp(float dt);
    void MoveLeft(float dt);
    bool StepDone(float dt);
    bool StepNotDone(float dt);
    bool TurnUp(float dt);
    bool TurnRight(float dt);
    bool TurnLeft(float dt);
    bool TurnDown(float dt);
    void PlaceTrailPiece(float dt);

    // Portal machine.
    bool IsInPortal(float dt);
    void Teleport(float dt);
    bool IsOffPortals(float dt);
    void ResetPortal(float dt);
    bool AlwaysTrue(float dt);

    // Units moved since the current step began.
    float cellProgress = 0.0f;
    // The axis of the current step; both 0 while the head waits at a cell centre.
    uint8_t movingVertically = 0;
    uint8_t movingHorizontally = 0;
    // Where the latest trail piece was laid.
    float lastHeadX = 0.0f;
    float lastHeadY = 0.0f;
    // 0 no portal passage, 1 entered "port1", 2 entered "port2".
    int portalState = 0;
    // Portal positions read at the last jump.
    float port1X = 0.0f;
    float port1Y = 0.0f;
    float port2X = 0.0f;
    float port2Y = 0.0f;
    // Collision grace after a jump, and its frame count.
    int portalGrace = 0;
    int portalGraceFrames = 0;
    // 0 holds the head still (the tutorial): its movement machine is not run and its fresh
    // trail pieces do not age.
    int movementEnabled = 1;

    // ---- The tutorial (game mode 2), in MyGame_player1_Tutorial.cpp ----
    // The start hook's part, in every game mode: the tutorial texts, marks and targets hidden;
    // in the tutorial the items and portals put away and the marks shown.
    void SetUpTutorial();
    // The step logic, run before the head's collision tests in the tutorial.
    void RunTutorial(float dt);
    // A failure text at (x, y), shown when the tutorial player dies.
    static void ShowTutorialFailure(Plaxen::Text* text, float x, float y);
    void WaitForKey();
    // Step 3 waits for the key 2 until the trail destroyer has left no aged piece of player 1;
    // that press then switches the invincibility on and starts step 4 in the same frame.
    bool IsReadyForInvincibility() const;
    void ShowTicks();
    void FadeControls();
    void FadeTicks();
    void PlaceTutorialItems();
    void BuildBodyWall();
    void BuildBodyBlock();

    // Tutorial step, 0 to 6.
    int tutorialStep = 0;
    // Frames driven toward the wall in step 4.
    int tutorialFrames = 0;
    // All three items were held at once in step 2.
    int itemsCollected = 0;
    Plaxen::Text* controlText = nullptr;
    Plaxen::Text* speedupText = nullptr;
    Plaxen::Text* task1Text = nullptr;
    Plaxen::Text* useItemText = nullptr;
    Plaxen::Text* itemIntroText = nullptr;
    Plaxen::Text* tutorialEndText = nullptr;
    Plaxen::Text* checkPoint1Text = nullptr;
    Plaxen::Text* checkPoint2Text = nullptr;
    Plaxen::Text* failText1 = nullptr;
    Plaxen::Text* failText2 = nullptr;
    Plaxen::Text* player2ScoreText = nullptr;

    Core::SmartPtr<Machine> GridmoveSM;
    Core::SmartPtr<Machine> PortalSM;

private:
    void TestCollisions();
    void TestBounds();
};
