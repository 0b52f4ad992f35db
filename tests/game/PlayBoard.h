#pragma once
// A full play board for the golden-image test and the frame benchmarks: 1,100 trail pieces laid
// on the 40 x 28 cells of the field (player 1's pieces on the left half, player 2's on the right,
// laid alternately),
// leaving ten cells around each head free (NearHead). The pieces are
// laid with the game's own Heads::LayTrailPiece from the level's templates, as heads lay them,
// and named as aged pieces are.
#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "game/MyGame_Globals.h"
#include "game/MyGame_Heads.h"
#include "game/MyGame_MyGame.h"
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

// Lays the pieces on the current play level, around the heads where they are; returns how
// many (1,100 while the heads are apart and away from the field's edges). The heads are frozen
// first so that nothing moves into the pieces.
inline int Fill()
{
    Player1Direction = Heads::Frozen;
    player1* head1 = Plaxen::Level::FindObject<player1>("head1");
    player2* head2 = Plaxen::Level::FindObject<player2>("head2");
    if (!head1 || !head2)
        return 0;
    head2->direction = Heads::Frozen;
    int c1 = 0, r1 = 0, c2 = 0, r2 = 0;
    CellOf(head1->GetPositionX(), head1->GetPositionY(), c1, r1);
    CellOf(head2->GetPositionX(), head2->GetPositionY(), c2, r2);
    const bodyOne* body1 = Plaxen::Level::FindObject<bodyOne>("body1");
    const bodyTwo* body2 = Plaxen::Level::FindObject<bodyTwo>("body2");
    // Cells of each half in reading order, then laid alternately, one of each player's at a
    // time, as two heads lay them in a match: the draw order alternates between the textures.
    std::vector<Math::Vector2D> left, right;
    for (int row = FirstRow; row <= LastRow; ++row) {
        for (int column = 0; column < Columns; ++column) {
            if (NearHead(column, row, c1, r1) || NearHead(column, row, c2, r2))
                continue;
            (column < Columns / 2 ? left : right).push_back(GridToWorld(column, row, 0.0f, 0.0f, false));
        }
    }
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

} // namespace PlayBoard
