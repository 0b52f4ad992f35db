#pragma once
// What the two heads share: the direction codes, the turn keys, one frame of a step, the play
// field's edges, the point and the trail piece of a completed cell, the collision names and the
// portal passage. player1 and player2 hold the same members under the same names; the
// templates below work on either.
#include <initializer_list>

#include "framework/Plaxen_GameObject.h"
#include "framework/Plaxen_Level.h"
#include "game/MyGame_port1.h"
#include "game/MyGame_port2.h"

namespace Heads {

// Direction codes of a head.
enum Direction : int { Left = 1, Right = 2, Up = 3, Down = 4, Dead = 5, Frozen = 6 };

// Width of a grid cell; every step is exactly one cell.
inline constexpr float CellSize = 25.0f;

// The four turn keys of a player (engine key codes).
struct TurnKeys {
    int right;
    int left;
    int up;
    int down;
};
inline constexpr TurnKeys Player1Keys{56, 53, 75, 71}; // D, A, W, S
inline constexpr TurnKeys Player2Keys{34, 32, 33, 35}; // the arrow keys

// The direction after the held keys: only a quarter turn counts, so the keys along the current
// axis (reversing included) are ignored. Later keys in the order right, left, up, down win.
int ReadTurn(const TurnKeys& keys, bool movingVertically, bool movingHorizontally, int direction);

// One frame of a step along an axis (sign +1 or -1): the new coordinate. The last frame of a
// step is shortened so the head stops exactly on the cell centre; progress keeps its overshoot.
float Step(float coordinate, float sign, float speed, float& progress, float cellSize);

// The frame time a fresh trail piece ages by. A head moves by frames, so on a machine slower than
// 60 frames a second the piece must not age faster than its head leaves it: at most a 60th of a
// second per frame, which changes nothing at the game's own frame rate.
inline float TrailAgeingTime(float dt) { return dt < 1.0f / 60.0f ? dt : 1.0f / 60.0f; }

// The head's centre has left the play field (strictly beyond its edges).
bool IsOutOfField(float x, float y);

// The point for a completed cell, written into the player's score text.
void AddCellPoint(int& score, const char* textName, const char* prefix);

// A clone of the trail template under the head, named cloneName, added to layer 1 of the current
// level. Without the head the position read last time is used.
void LayTrailPiece(const Plaxen::GameObject* trailTemplate, const Plaxen::GameObject* head, const char* cloneName,
                   float& lastHeadX, float& lastHeadY);

// The first of the names among the object's bounding-rectangle results.
bool TouchesAny(const Plaxen::GameObject& object, std::initializer_list<const char*> names);

// ---- Movement machine conditions (members of both heads) ----------------------------------------

template <class Head>
bool StepDone(Head& head, float cellSize)
{
    if (head.cellProgress < cellSize)
        return false;
    head.cellProgress = 0.0f;
    return true;
}

// A turn at a cell centre: the flags say which axis the coming step runs on.
template <class Head>
bool Turn(Head& head, int direction, int wanted)
{
    const bool vertical = wanted == Up || wanted == Down;
    if (direction != wanted || (vertical ? head.movingVertically : head.movingHorizontally) != 0)
        return false;
    head.movingVertically = vertical ? 1 : 0;
    head.movingHorizontally = vertical ? 0 : 1;
    return true;
}

// ---- Portal passage -----------------------------------------------------------------------------

// Frames of collision grace after a jump.
inline constexpr int PortalGraceFrames = 14;

// Entry test and grace count-down, once a frame of a living head.
template <class Head>
void TestPortals(Head& head)
{
    if (head.portalState == 0 && TouchesAny(head, {"port1"}))
        head.portalState = 1;
    if (head.portalState == 0 && TouchesAny(head, {"port2"}))
        head.portalState = 2;
    if (head.portalGrace == 1)
        ++head.portalGraceFrames;
    if (head.portalGraceFrames == PortalGraceFrames) {
        head.portalGrace = 0;
        head.portalGraceFrames = 0;
    }
}

// The jump: onto the other portal's centre, a fresh step from there in the same direction.
// Missing portals leave the positions read at the previous jump.
template <class Head>
void Teleport(Head& head)
{
    const port1* entry = Plaxen::Level::FindObject<port1>("port1");
    const port2* exit = Plaxen::Level::FindObject<port2>("port2");
    if (entry && exit) {
        exit->GetPosition(head.port2X, head.port2Y);
        entry->GetPosition(head.port1X, head.port1Y);
    }
    head.portalGrace = 1;
    if (head.portalState == 1) {
        head.SetPosition(head.port2X, head.port2Y);
    } else {
        head.portalState = 2;
        head.SetPosition(head.port1X, head.port1Y);
    }
    head.cellProgress = 0.0f;
}

inline bool IsInPortal(int portalState) { return portalState == 1 || portalState == 2; }

} // namespace Heads
