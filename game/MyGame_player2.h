#pragma once
// Player 2's head ("head2"): moves cell by cell on the arrow keys or, against the computer, on
// the computer's choices; lays its trail, scores a point per cell, dies on trails, the other
// head and the field's edges, and jumps through the portals.
#include <cstdint>

#include "framework/Plaxen_Sprite.h"
#include "game/MyGame_GameClass.h"

class player2 : public Plaxen::Sprite {
    MYGAME_GAME_OBJECT(player2, Plaxen::Sprite)

public:
    player2();
    explicit player2(const AnimationList& animations);
    player2(const player2& other);
    ~player2() override;

    static Core::SmartPtr<Machine> CreateGridmoveSM(player2* owner);
    static Core::SmartPtr<Machine> CreatePortalSM(player2* owner);

    // Sets the direction from the arrow keys.
    void ReadInput();

    // Movement machine (as player1's).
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

    // ---- The computer opponent ----
    // The map: 41 columns of 31 rows, the cell of column c and row r (rows counted from the
    // bottom) at element 31c + r; 1 marked, 0 free. Looks beyond its elements count as marked.
    static constexpr int MapColumns = 41;
    static constexpr int MapRows = 31;
    static constexpr int MapSize = MapColumns * MapRows;
    static int CellColumn(float x);
    static int CellRow(float y);
    static bool IsMarked(const int* map, int element);
    // Clears the map and marks its walls: columns 0 and 40 and row 28, and the looks one row
    // below row 0.
    void MarkBorders();
    // One frame of the computer's steering.
    void Steer();
    // Towards the target cell, rows first, never turning back.
    int Chase(int column, int row, int current) const;
    // Random quarter turns while the cell ahead (AvoidFar: two ahead) is marked; at most 20
    // tries, the last choice untested.
    static int AvoidNear(const int* map, int column, int row, int direction, int tries);
    static int AvoidFar(const int* map, int column, int row, int direction, int tries);
    static int AvoidNearAgain(const int* map, int column, int row, int direction, int tries);

    // Direction code: 1 left, 2 right, 3 up, 4 down, 5 dead, 6 frozen (round over).
    int direction = 1;
    // Units moved since the current step began.
    float cellProgress = 0.0f;
    // Where the latest trail piece was laid.
    float lastHeadX = 0.0f;
    float lastHeadY = 0.0f;
    // The axis of the current step; both 0 while the head waits at a cell centre.
    uint8_t movingVertically = 0;
    uint8_t movingHorizontally = 0;
    // 0 no portal passage, 1 entered "port1", 2 entered "port2".
    int portalState = 0;
    float port1X = 0.0f;
    float port1Y = 0.0f;
    float cellSize = 25.0f;
    float port2X = 0.0f;
    float port2Y = 0.0f;
    int portalGraceFrames = 0;
    int portalGrace = 0;
    int occupancy[MapSize] = {};
    // The cells of "head1" and of this head in this frame.
    int targetColumn = 0;
    int targetRow = 0;
    int ownColumn = 0;
    int ownRow = 0;
    // The computer has begun to steer.
    uint8_t steeringStarted = 0;
    // 1 chase, 2 wander.
    int steeringMode = 1;

    Core::SmartPtr<Machine> GridmoveSM;
    Core::SmartPtr<Machine> PortalSM;

private:
    void TestCollisions();
    void TestBounds();
    void Mark(int column, int row);
};
