/*
 * Does the per-frame work of a moving head: reading turns, stepping along an axis, scoring and
 * marking a finished cell, and testing the field edge and collisions. The functions keep no state
 * of their own; progress, score and last position come in by reference and belong to the caller.
 */
#include "game/MyGame_Heads.h"

#include <string>

#include "core/Core_String.h"
#include "core/Internal_Keyboard.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Text.h"

namespace Heads {

int ReadTurn(const TurnKeys& keys, bool movingVertically, bool movingHorizontally, int direction)
{
    const Input::Keyboard* keyboard = Input::GetKeyboard();
    // Without a keyboard the head keeps its direction.
    if (!keyboard)
        return direction;
    if (keyboard->IsKeyDown(keys.right) && movingVertically)
        direction = Right;
    if (keyboard->IsKeyDown(keys.left) && movingVertically)
        direction = Left;
    if (keyboard->IsKeyDown(keys.up) && movingHorizontally)
        direction = Up;
    if (keyboard->IsKeyDown(keys.down) && movingHorizontally)
        direction = Down;
    return direction;
}

float Step(float coordinate, float sign, float speed, float& progress, float cellSize)
{
    coordinate += sign * speed;
    progress += speed;
    // At speed 3 the ninth frame brings progress to 27, so 2 units are taken back and the nine
    // steps add up to 25. At speed 5 progress reaches exactly 25 and nothing is corrected.
    if (progress > cellSize)
        coordinate -= sign * (progress - cellSize);
    return coordinate;
}

// The field spans 1000 by 700 units, or 40 by 28 cells of 25.
bool IsOutOfField(float x, float y) { return x < -500.0f || x > 500.0f || y > 325.0f || y < -375.0f; }

void AddCellPoint(int& score, const char* textName, const char* prefix)
{
    // The point counts even when the text is missing.
    ++score;
    if (Plaxen::Text* text = Plaxen::Level::FindObject<Plaxen::Text>(textName))
        text->SetText(std::string(prefix) + Core::ToString(score).c_str());
}

void LayTrailPiece(const Plaxen::GameObject* trailTemplate, const Plaxen::GameObject* head, const char* cloneName,
                   float& lastHeadX, float& lastHeadY)
{
    if (!trailTemplate)
        return;
    Core::SmartPtr<Plaxen::GameObject> piece(static_cast<Plaxen::GameObject*>(trailTemplate->Clone()));
    if (!piece)
        return;
    // The references keep the position for later calls made without a head.
    if (head)
        head->GetPosition(lastHeadX, lastHeadY);
    piece->SetPosition(lastHeadX, lastHeadY);
    piece->SetName(cloneName);
    Plaxen::Game* game = Plaxen::Game::GetGame();
    Plaxen::Level* level = game ? game->GetCurrentLevel() : nullptr;
    if (Plaxen::Layer* layer = level ? level->GetLayer(1) : nullptr)
        layer->AddGameObject(piece.Get(), false, nullptr);
}

bool TouchesAny(const Plaxen::GameObject& object, std::initializer_list<const char*> names)
{
    const Plaxen::CollisionInfo info = object.GetCollisionInfo();
    for (const char* name : names)
        if (info.IsCollidedWithSprite(name, false))
            return true;
    return false;
}

} // namespace Heads
