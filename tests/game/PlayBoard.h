#pragma once
// A full play board for the golden-image test and the frame benchmarks: 1,100 trail pieces laid
// on the 40 x 28 cells of the field (player 1's pieces on the left half, player 2's on the right,
// laid alternately),
// leaving ten cells around each head free (NearHead). The pieces are
// laid with the game's own Heads::LayTrailPiece from the level's templates, as heads lay them,
// and named as aged pieces are. FillSquare lays any number of pieces at the same density;
// PlayLevel runs the game on the play level to lay them on.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "collision/Collision_Engine.h"
#include "framework/Plaxen_Game.h"
#include "framework/Plaxen_Layer.h"
#include "core/PAL_FileSystem.h"
#include "core/PAL_Window.h"
#include "core/math/Math_Utilities.h"
#include "framework/Plaxen_Level.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_Heads.h"
#include "game/MyGame_MyGame.h"
#include "game/MyGame_MyLevelFactory.h"
#include "game/MyGame_bodyOne.h"
#include "game/MyGame_bodyTwo.h"
#include "game/MyGame_player1.h"
#include "game/MyGame_player2.h"

namespace PlayBoard {

inline constexpr int Columns = 40;  // 0..39
inline constexpr int FirstRow = 2;  // rows 2..29
inline constexpr int LastRow = 29;
// The cell nearest to a world point.
inline void CellOf(float x, float y, int& column, int& row)
{
    column = static_cast<int>(std::lround((x + 487.5f) / 25.0f));
    row = static_cast<int>(std::lround((362.5f - y) / 25.0f));
}

// The head's cell, the eight around it and the one two columns ahead in its row (towards the
// middle of the field): ten cells per head, none touching the head.
inline bool NearHead(int column, int row, int headColumn, int headRow)
{
    const int ahead = headColumn < Columns / 2 ? headColumn + 2 : headColumn - 2;
    return (std::abs(column - headColumn) <= 1 && std::abs(row - headRow) <= 1) || (row == headRow && column == ahead);
}

// The heads' cells, after freezing both heads so that nothing moves into the pieces; false
// when the level has no heads.
inline bool FreezeHeads(int& c1, int& r1, int& c2, int& r2)
{
    Player1Direction = Heads::Frozen;
    player1* head1 = Plaxen::Level::FindObject<player1>("head1");
    player2* head2 = Plaxen::Level::FindObject<player2>("head2");
    if (!head1 || !head2)
        return false;
    head2->direction = Heads::Frozen;
    CellOf(head1->GetPositionX(), head1->GetPositionY(), c1, r1);
    CellOf(head2->GetPositionX(), head2->GetPositionY(), c2, r2);
    return true;
}

// Lays a piece of each player's in turn, player 1's from `left`, player 2's from `right`, as
// two heads lay them in a match: the draw order alternates between the textures.
inline int LayAlternately(const std::vector<Math::Vector2D>& left, const std::vector<Math::Vector2D>& right)
{
    const bodyOne* body1 = Plaxen::Level::FindObject<bodyOne>("body1");
    const bodyTwo* body2 = Plaxen::Level::FindObject<bodyTwo>("body2");
    int laid = 0;
    for (std::size_t i = 0; i < std::max(left.size(), right.size()); ++i) {
        if (i < left.size()) {
            float x = left[i].x, y = left[i].y;
            Heads::LayTrailPiece(body1, nullptr, "newbody", x, y);
            ++laid;
        }
        if (i < right.size()) {
            float x = right[i].x, y = right[i].y;
            Heads::LayTrailPiece(body2, nullptr, "newbody", x, y);
            ++laid;
        }
    }
    return laid;
}

// Lays the pieces on the current play level, around the heads where they are; returns how
// many (1,100 while the heads are apart and away from the field's edges).
inline int Fill()
{
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    if (!FreezeHeads(c1, r1, c2, r2))
        return 0;
    // Cells of each half in reading order.
    std::vector<Math::Vector2D> left, right;
    for (int row = FirstRow; row <= LastRow; ++row) {
        for (int column = 0; column < Columns; ++column) {
            if (NearHead(column, row, c1, r1) || NearHead(column, row, c2, r2))
                continue;
            (column < Columns / 2 ? left : right).push_back(GridToWorld(column, row, 0.0f, 0.0f, false));
        }
    }
    return LayAlternately(left, right);
}

// Lays `pieces` pieces at the field's density, one a cell, on a square of cells centred on the
// field and reaching beyond it as far as it takes, around the heads where they are. The play
// layer's collision grid grows to hold the square (its static shapes listed in it again).
// Returns how many were laid.
inline int FillSquare(int pieces)
{
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    if (pieces <= 0 || !FreezeHeads(c1, r1, c2, r2))
        return 0;
    // Enough cells for the pieces and the heads' free cells.
    const int side = static_cast<int>(std::ceil(std::sqrt(static_cast<double>(pieces) + 20.0)));
    const int firstColumn = Columns / 2 - side / 2, firstRow = (FirstRow + LastRow + 1) / 2 - side / 2;
    std::vector<Math::Vector2D> cells[2];
    int listed = 0;
    for (int row = firstRow; row < firstRow + side && listed < pieces; ++row) {
        for (int column = firstColumn; column < firstColumn + side && listed < pieces; ++column) {
            if (NearHead(column, row, c1, r1) || NearHead(column, row, c2, r2))
                continue;
            cells[listed++ % 2].push_back(GridToWorld(column, row, 0.0f, 0.0f, false));
        }
    }

    Plaxen::Game* game = Plaxen::Game::GetGame();
    Plaxen::Level* level = game ? game->GetCurrentLevel() : nullptr;
    Plaxen::Layer* layer = level ? level->GetLayer(1) : nullptr;
    Collision2D::CollisionLayer* collision =
        layer && game->GetCollisionEngine() ? game->GetCollisionEngine()->GetLayer(layer->GetCollisionId()) : nullptr;
    if (collision) {
        const Math::Vector2D low = GridToWorld(firstColumn, firstRow + side - 1, 0.0f, 0.0f, false);
        const Math::Vector2D high = GridToWorld(firstColumn + side - 1, firstRow, 0.0f, 0.0f, false);
        Math::Vector2D origin;
        int width = 0, height = 0, cellSize = 0;
        layer->GetCollisionProperties(origin, width, height, cellSize);
        const float margin = 100.0f;
        const float x0 = std::min(origin.x, low.x - margin), y0 = std::min(origin.y, low.y - margin);
        const float x1 = std::max(origin.x + static_cast<float>(width), high.x + margin);
        const float y1 = std::max(origin.y + static_cast<float>(height), high.y + margin);
        if (x0 < origin.x || y0 < origin.y || x1 > origin.x + static_cast<float>(width) ||
            y1 > origin.y + static_cast<float>(height)) {
            layer->SetCollisionProperties(Math::Vector2D(x0, y0), static_cast<int>(std::ceil(x1 - x0)),
                                          static_cast<int>(std::ceil(y1 - y0)), cellSize);
            for (int slot = 1; slot < collision->GetLineSegmentsNumber(); ++slot)
                if (const Collision2D::StaticCollisionLineSegment* shape = collision->GetStaticLineSegment(slot))
                    collision->grid.RegisterStaticLineSegment(*shape, slot);
            for (int slot = 1; slot < collision->GetCirclesNumber(); ++slot)
                if (const Collision2D::StaticCollisionCircle* shape = collision->GetStaticCircle(slot))
                    collision->grid.RegisterStaticCircle(*shape, slot);
        }
    }
    return LayAlternately(cells[0], cells[1]);
}

// The game on its play level in a window of its own, at a fixed frame time and a fixed random
// seed, its first frames run; `folder` is the game's folder.
struct PlayLevel {
    explicit PlayLevel(const char* folder)
    {
        PAL::SetApplicationDirectory(folder);
        Math::FixRandomSeed(true, 12345);
        Engine::DisplaySettings settings(1024, 768);
        settings.verticalSync = false;
        game = CORE_NEW MyGame(CORE_NEW MyLevelFactory(), settings, 0);
        game->SetFrameRateLimited(false);
        game->SetFixedFrameTime(1.0f / 60.0f);
        Frames(2);
    }
    ~PlayLevel()
    {
        game->Shutdown();
        game = nullptr;
        PAL::PumpMessages();
        Math::FixRandomSeed(false);
    }
    PlayLevel(const PlayLevel&) = delete;
    PlayLevel& operator=(const PlayLevel&) = delete;
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i) {
            PAL::PumpMessages();
            game->BeginFrame();
            game->Update();
            game->EndFrame();
        }
    }

    Core::SmartPtr<MyGame> game;
};

} // namespace PlayBoard
