#pragma once
// The settings screen: five rows (background map, win rule, the rule's limit, special mode,
// back to the menu) changed by keys or by the rows' left and right buttons. Every change goes
// straight into the game settings.
#include "core/math/Math_Vector2D.h"
#include "framework/Plaxen_Level.h"
#include "game/MyGame_GameClass.h"

namespace Plaxen {
class Sound;
class Sprite;
class Text;
} // namespace Plaxen
class ArrowClass;
class CursorClass;

class SettingsClass : public Plaxen::Level {
    MYGAME_GAME_LEVEL_WITH_END(SettingsClass)

public:
    SettingsClass();

    // Changes the setting of a row (1 to 5) by a step of -1 or +1; row 5 leaves for the menu.
    void ChangeRow(int row, int step);
    // Toggles the special mode (steps of -1 or +1) and shows its name.
    void StepSpecialMode(int step);

    // Found by name when the level starts; the level's layers own them.
    CursorClass* cursor = nullptr;
    // Working copy of the special mode, 0 or 1.
    int specialModeValue = 0;
    ArrowClass* arrow = nullptr;

private:
    void TestClicks();
    void MoveArrow();
};

// The screen's state. The row keeps its value between visits; the objects are the current
// screen's, null once it has ended. Every start of the screen sets them again.
extern int SettingsRow;
extern Plaxen::Sound* SettingsSound;
extern Plaxen::Sprite* SettingsMapSprite;
extern Plaxen::Text* SettingsRuleText;
extern Plaxen::Text* SettingsLimitText;
extern Plaxen::Text* SettingsSpecialText;

// -1 selects the time limit (rule 1), any other value the score limit (rule 2); the texts show
// the rule and its own limit.
void SettingsSetWinRule(int direction);
// Steps the current rule's limit: seconds 40 to 600 by 10, points 80 to 1000 by 40, wrapping.
void SettingsStepLimit(int step);
// Where the arrow stands beside a row (1 to 5); any other value gives the cell (20, 15).
Math::Vector2D SettingsArrowPosition(int row);
