// The menu, settings and credits screens as a player meets them: keys and clicks in the real
// game, frame by frame.
#include <cmath>
#include <string>
#include <vector>

#include "framework/Plaxen_Sprite.h"
#include "framework/Plaxen_Text.h"
#include "game/MyGame_ArrowClass.h"
#include "game/MyGame_CursorClass.h"
#include "game/MyGame_Globals.h"
#include "game/MyGame_InstructionTextClass.h"
#include "game/MyGame_MenuClass.h"
#include "game/MyGame_MenuSpriteClass.h"
#include "game/MyGame_MenuTextClass.h"
#include "game/MyGame_SettingsClass.h"
#include "tests/game/GameTestSupport.h"

namespace {

using GameTest::GameFixture;

struct Key {
    SDL_Scancode scancode;
    SDL_Keycode keycode;
    const char* name;
};
const Key Up{SDL_SCANCODE_UP, SDLK_UP, "Up"};
const Key Down{SDL_SCANCODE_DOWN, SDLK_DOWN, "Down"};
const Key Left{SDL_SCANCODE_LEFT, SDLK_LEFT, "Left"};
const Key Right{SDL_SCANCODE_RIGHT, SDLK_RIGHT, "Right"};
const Key W{SDL_SCANCODE_W, SDLK_w, "W"};
const Key A{SDL_SCANCODE_A, SDLK_a, "A"};
const Key S{SDL_SCANCODE_S, SDLK_s, "S"};
const Key D{SDL_SCANCODE_D, SDLK_d, "D"};
const Key Space{SDL_SCANCODE_SPACE, SDLK_SPACE, "Space"};
const Key Enter{SDL_SCANCODE_RETURN, SDLK_RETURN, "Enter"};
const Key Backspace{SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE, "Backspace"};
const Key Escape{SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, "Escape"};

void ExpectAt(const Plaxen::GameObject* object, Math::Vector2D expected, const std::string& where)
{
    ASSERT_NE(object, nullptr) << where;
    EXPECT_FLOAT_EQ(object->GetPositionX(), expected.x) << where;
    EXPECT_FLOAT_EQ(object->GetPositionY(), expected.y) << where;
}

class Screens : public GameFixture {
protected:
    void Tap(const Key& key) { GameFixture::Tap(key.scancode, key.keycode); }

    // Several keys going down in the same frame.
    void TapTogether(const std::vector<Key>& keys)
    {
        for (const Key& key : keys)
            KeyDown(key.scancode, key.keycode);
        Frame();
        for (const Key& key : keys)
            KeyUp(key.scancode, key.keycode);
        Frame();
    }

    // Moves the mouse so that the cursor sprite's centre lies on the world point, and rests it
    // there: the frame of a move also pairs the cursor with what it swept from. The system
    // pointer goes there too, since a late window event may read the cursor from it.
    void PointAt(Math::Vector2D world)
    {
        const int width = game->GetResolutionWidth();
        const int height = game->GetResolutionHeight();
        m_x = static_cast<int>(world.x) + width / 2 - 8;
        const int yUp = static_cast<int>(world.y) + height / 2 + 10;
        m_y = height - 1 - yUp;
        SDL_WarpMouseInWindow(game->GetWindow()->GetHandle(), m_x, m_y);
        test::PushMotion(WindowId(), m_x, m_y);
        const Plaxen::GameObject* cursor = Find<CursorClass>("Cursor");
        if (!cursor)
            cursor = Find<CursorClass>("Cursor2");
        for (int i = 0; i < 60 && !quit; ++i) {
            Frame();
            if (!cursor || (cursor->GetPositionX() == static_cast<float>(static_cast<int>(world.x)) &&
                            cursor->GetPositionY() == static_cast<float>(static_cast<int>(world.y))))
                break;
        }
        Frame();
    }

    // A left click where the mouse is, with the given keys going down in the same frame.
    void Click(const std::vector<Key>& keys = {})
    {
        test::PushButton(SDL_BUTTON_LEFT, true, WindowId(), m_x, m_y);
        for (const Key& key : keys)
            KeyDown(key.scancode, key.keycode);
        Frame();
        test::PushButton(SDL_BUTTON_LEFT, false, WindowId(), m_x, m_y);
        for (const Key& key : keys)
            KeyUp(key.scancode, key.keycode);
        Frame();
    }

    void ClickOn(const char* box, const std::vector<Key>& keys = {})
    {
        const Plaxen::GameObject* target = Find<Plaxen::GameObject>(box);
        ASSERT_NE(target, nullptr) << box;
        PointAt(target->GetPosition());
        Click(keys);
    }

    Uint32 WindowId() { return SDL_GetWindowID(game->GetWindow()->GetHandle()); }

    std::string TextOf(const char* name)
    {
        const Plaxen::Text* text = Find<Plaxen::Text>(name);
        return text ? text->GetText() : "<missing " + std::string(name) + ">";
    }

    // The panel's texts show exactly while it is open, the entries and the title exactly while
    // it is closed.
    void ExpectPanel(bool open, const std::string& where)
    {
        for (const char* name : {"P1text", "P2text", "Generaltext", "BackText"}) {
            const auto* text = Find<InstructionTextClass>(name);
            ASSERT_NE(text, nullptr) << name;
            EXPECT_EQ(text->GetVisible(), open) << name << ", " << where;
        }
        for (const char* name : {"Multiplayer", "SingleplayerText", "Instructionboxtext", "SettingsText",
                                 "CreditsText", "QuitText", "TutorialText"}) {
            const auto* text = Find<MenuTextClass>(name);
            ASSERT_NE(text, nullptr) << name;
            EXPECT_EQ(text->GetVisible(), !open) << name << ", " << where;
        }
        const auto* title = Find<MenuSpriteClass>("GameTitle");
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(title->GetVisible(), !open) << where;
    }

    int m_x = 0;
    int m_y = 0;
};

TEST(MenuPlaces, ArrowBesideEachEntryAndRow)
{
    const struct {
        int entry;
        Math::Vector2D position;
    } menu[] = {{1, {-154.5f, 73.5f}},  {2, {-137.5f, 0.5f}},    {3, {-130.5f, -74.5f}}, {4, {-105.5f, -140.5f}},
                {5, {-87.5f, -212.5f}}, {6, {-74.5f, -262.5f}},  {7, {-112.5f, 137.5f}}, {8, {12.5f, -12.5f}},
                {0, {12.5f, -12.5f}}};
    for (const auto& row : menu) {
        const Math::Vector2D at = MenuArrowPosition(row.entry);
        EXPECT_FLOAT_EQ(at.x, row.position.x) << "entry " << row.entry;
        EXPECT_FLOAT_EQ(at.y, row.position.y) << "entry " << row.entry;
    }
    const struct {
        int row;
        Math::Vector2D position;
    } settings[] = {{1, {-287.5f, 125.5f}}, {2, {-287.5f, 50.5f}},   {3, {-280.5f, -24.5f}}, {4, {-280.5f, -99.5f}},
                    {5, {-287.5f, -199.5f}}, {6, {12.5f, -12.5f}}, {0, {12.5f, -12.5f}}};
    for (const auto& row : settings) {
        const Math::Vector2D at = SettingsArrowPosition(row.row);
        EXPECT_FLOAT_EQ(at.x, row.position.x) << "row " << row.row;
        EXPECT_FLOAT_EQ(at.y, row.position.y) << "row " << row.row;
    }
}

TEST(MenuPlaces, CursorSitsBelowRightOfTheMousePoint)
{
    const Math::Vector2D bottomLeft = CursorClass::CursorPosition(0, 0, 1024, 768);
    EXPECT_FLOAT_EQ(bottomLeft.x, -504.0f);
    EXPECT_FLOAT_EQ(bottomLeft.y, -394.0f);
    const Math::Vector2D topRight = CursorClass::CursorPosition(1023, 767, 1024, 768);
    EXPECT_FLOAT_EQ(topRight.x, 519.0f);
    EXPECT_FLOAT_EQ(topRight.y, 373.0f);
    // Odd sizes halve with truncation.
    const Math::Vector2D odd = CursorClass::CursorPosition(10, 10, 801, 601);
    EXPECT_FLOAT_EQ(odd.x, -382.0f);
    EXPECT_FLOAT_EQ(odd.y, -300.0f);
}

TEST_F(Screens, MenuKeysWrapOpenAndCloseTheInstructionsAndEscapeQuits)
{
    MenuSelection = 5;
    InstructionsShown = true;
    StartGame(GameTest::MenuLevel);
    ArrowClass* arrow = Find<ArrowClass>("MenuArrow");
    ASSERT_NE(arrow, nullptr);
    EXPECT_EQ(MenuSelection, 1);
    EXPECT_TRUE(game->timeOver);
    ExpectAt(arrow, MenuArrowPosition(1), "start");
    ExpectPanel(false, "start");

    // The order 1 to 7 wraps both ways; on screen Tutorial (7) is the top entry.
    const struct {
        Key key;
        int selection;
    } moves[] = {{Up, 7},   {Up, 6},   {Down, 7}, {Down, 1}, {S, 2},    {W, 1},    {W, 7},
                 {S, 1},    {Left, 1}, {A, 1},    {Down, 2}, {Down, 3}, {Down, 4}, {Down, 5},
                 {Down, 6}, {Up, 5},   {Up, 4},   {Up, 3}};
    for (const auto& move : moves) {
        Tap(move.key);
        EXPECT_EQ(MenuSelection, move.selection) << move.key.name;
        ExpectAt(arrow, MenuArrowPosition(move.selection), move.key.name);
    }
    EXPECT_EQ(LevelIndex(), GameTest::MenuLevel);

    // Up and down in one frame: both apply.
    TapTogether({Up, Down});
    EXPECT_EQ(MenuSelection, 3);

    // Each confirm key opens the panel on "INSTRUCTIONS"; with it open the selection is "BACK",
    // so each confirm key and Backspace close it again.
    const Key openers[] = {Space, Enter, Right, D};
    const Key closers[] = {Backspace, Space, Enter, Right, D};
    for (std::size_t i = 0; i < std::size(closers); ++i) {
        const Key& opener = openers[i % std::size(openers)];
        Tap(opener);
        ASSERT_TRUE(InstructionsShown) << opener.name;
        EXPECT_EQ(MenuSelection, 8);
        ExpectPanel(true, opener.name);
        ExpectAt(arrow, {219.5f, -252.5f}, opener.name);
        // Up and down are not read while it is open.
        Tap(Up);
        Tap(S);
        EXPECT_EQ(MenuSelection, 8);
        ExpectAt(arrow, {219.5f, -252.5f}, "moved while open");

        Tap(closers[i]);
        EXPECT_FALSE(InstructionsShown) << closers[i].name;
        EXPECT_EQ(MenuSelection, 3) << closers[i].name;
        ExpectPanel(false, closers[i].name);
        ExpectAt(arrow, MenuArrowPosition(3), closers[i].name);
    }
    // Backspace with the panel closed does nothing.
    Tap(Backspace);
    EXPECT_EQ(MenuSelection, 3);
    EXPECT_FALSE(InstructionsShown);
    EXPECT_FALSE(quit);

    Tap(Escape);
    EXPECT_TRUE(quit);
}

TEST_F(Screens, ArrowPulsesOneStepAFrame)
{
    StartGame(GameTest::MenuLevel);
    ArrowClass* arrow = Find<ArrowClass>("MenuArrow");
    ASSERT_NE(arrow, nullptr);
    // The content's scale 1.2 is replaced at the first update.
    EXPECT_NEAR(arrow->GetScaleX(), 1.01f, 1e-5);
    EXPECT_FLOAT_EQ(arrow->GetScaleX(), arrow->GetScaleY());
    std::vector<float> scales;
    for (int i = 0; i < 200; ++i) {
        Frame();
        scales.push_back(arrow->GetScaleX());
    }
    // 1.03 on the second update, a first beat to 1.21 and 1.23 entering "Neutral".
    EXPECT_NEAR(scales[0], 1.03f, 1e-5);
    EXPECT_NEAR(scales[9], 1.21f, 1e-4);
    EXPECT_NEAR(scales[10], 1.23f, 1e-4);
    float low = 10.0f;
    float high = 0.0f;
    for (std::size_t i = 60; i < scales.size(); ++i) {
        low = std::min(low, scales[i]);
        high = std::max(high, scales[i]);
    }
    EXPECT_NEAR(low, 0.93f, 1e-3);
    EXPECT_NEAR(high, 1.65f, 1e-3);
    // From the second cycle on it repeats every 63 frames.
    for (std::size_t i = 70; i + 63 < scales.size(); ++i)
        ASSERT_NEAR(scales[i], scales[i + 63], 1e-3) << "frame " << i;
}

TEST_F(Screens, MenuClicksOnTheBoxes)
{
    StartGame(GameTest::MenuLevel);
    ASSERT_NE(Find<CursorClass>("Cursor"), nullptr);

    // The cursor follows the mouse.
    PointAt({100.0f, -50.0f});
    ExpectAt(Find<CursorClass>("Cursor"), {100.0f, -50.0f}, "cursor");

    ClickOn("Instructionbox");
    EXPECT_TRUE(InstructionsShown);
    EXPECT_EQ(MenuSelection, 8);
    // While the panel is open only "BackBox" counts.
    ClickOn("MultiplayerBox");
    EXPECT_TRUE(InstructionsShown);
    EXPECT_EQ(LevelIndex(), GameTest::MenuLevel);
    ClickOn("BackBox");
    EXPECT_FALSE(InstructionsShown);
    EXPECT_EQ(MenuSelection, 3);

    // A click that opens the panel and a confirm key in the same frame: it opens and closes.
    ClickOn("Instructionbox", {Space});
    EXPECT_FALSE(InstructionsShown);
    EXPECT_EQ(MenuSelection, 3);

    // A click off every box does nothing.
    PointAt({400.0f, 300.0f});
    Click();
    EXPECT_EQ(MenuSelection, 3);
    EXPECT_FALSE(quit);

    // "QuitBox" quits without selecting.
    ClickOn("QuitBox");
    EXPECT_TRUE(quit);
    EXPECT_EQ(MenuSelection, 3);
}

TEST_F(Screens, MenuEntriesStartTheGameModesAndScreens)
{
    StartGame(GameTest::MenuLevel);
    const struct {
        int entry;
        int gameMode;
    } matches[] = {{1, 0}, {2, 1}, {7, 2}};
    for (const auto& match : matches) {
        game->gameMode = -1;
        MenuAction(match.entry);
        EXPECT_EQ(game->gameMode, match.gameMode) << "entry " << match.entry;
        EXPECT_TRUE(game->IsLevelSwitchPending());
    }
    MenuAction(9);
    MenuAction(0);
    EXPECT_EQ(game->gameMode, 2);
    EXPECT_FALSE(quit);

    // The keys: down to SETTINGS and confirm.
    Frame();
    ASSERT_EQ(LevelIndex(), GameTest::PlayLevel);
    game->GoToLevel(Core::String("Menu"));
    Frame();
    ASSERT_EQ(LevelIndex(), GameTest::MenuLevel);
    Tap(Down);
    Tap(Down);
    Tap(Down);
    Tap(Enter);
    EXPECT_EQ(LevelIndex(), GameTest::SettingsLevel);
    Tap(Backspace);
    ASSERT_EQ(LevelIndex(), GameTest::MenuLevel);
    // Back in the menu the selection starts on the first entry again.
    EXPECT_EQ(MenuSelection, 1);
    Tap(Up);
    Tap(Up);
    Tap(Up);
    EXPECT_EQ(MenuSelection, 5);
    Tap(D);
    EXPECT_EQ(LevelIndex(), GameTest::CreditsLevel);
}

TEST_F(Screens, SettingsRowsChangeTheGameSettings)
{
    StartGame(GameTest::SettingsLevel);
    auto* map = Find<Plaxen::Sprite>("Map");
    auto* arrow = Find<ArrowClass>("SettingsArrow");
    ASSERT_NE(map, nullptr);
    ASSERT_NE(arrow, nullptr);
    // The start values.
    EXPECT_EQ(SettingsRow, 1);
    EXPECT_EQ(TextOf("GM"), "Time Limit");
    EXPECT_EQ(TextOf("GM2"), "100  s ");
    EXPECT_EQ(TextOf("SMText"), "OFF");
    EXPECT_EQ(map->GetCurrentFrameIndex(), 0);
    ExpectAt(arrow, {-288.0f, 126.0f}, "arrow left where the content put it");

    struct Step {
        Key key;
        int row;
        int map;
        int winRule;
        const char* rule;
        const char* limit;
        const char* special;
    };
    // Row 1 the map, 2 the rule, 3 the limit, 4 the special mode.
    const Step steps[] = {
        {Left, 1, 2, 1, "Time Limit", "100  s ", "OFF"},       {Right, 1, 0, 1, "Time Limit", "100  s ", "OFF"},
        {D, 1, 1, 1, "Time Limit", "100  s ", "OFF"},          {A, 1, 0, 1, "Time Limit", "100  s ", "OFF"},
        {Down, 2, 0, 1, "Time Limit", "100  s ", "OFF"},       {Right, 2, 0, 2, "Score Limit", "200 pts ", "OFF"},
        {Left, 2, 0, 1, "Time Limit", "100  s ", "OFF"},       {Left, 2, 0, 2, "Score Limit", "200 pts ", "OFF"},
        {S, 3, 0, 2, "Score Limit", "200 pts ", "OFF"},        {Right, 3, 0, 2, "Score Limit", "240 pts ", "OFF"},
        {W, 2, 0, 2, "Score Limit", "240 pts ", "OFF"},        {Right, 2, 0, 1, "Time Limit", "100  s ", "OFF"},
        {Down, 3, 0, 1, "Time Limit", "100  s ", "OFF"},       {Left, 3, 0, 1, "Time Limit", "90  s ", "OFF"},
        {Down, 4, 0, 1, "Time Limit", "90  s ", "OFF"},        {Right, 4, 0, 1, "Time Limit", "90  s ", "HELL OR HEAVEN"},
        {Right, 4, 0, 1, "Time Limit", "90  s ", "OFF"},       {A, 4, 0, 1, "Time Limit", "90  s ", "HELL OR HEAVEN"},
        {Down, 5, 0, 1, "Time Limit", "90  s ", "HELL OR HEAVEN"},
        {Down, 1, 0, 1, "Time Limit", "90  s ", "HELL OR HEAVEN"},
        {Up, 5, 0, 1, "Time Limit", "90  s ", "HELL OR HEAVEN"},
        {Up, 4, 0, 1, "Time Limit", "90  s ", "HELL OR HEAVEN"},
    };
    // The arrow stays where the content put it until the first up or down.
    Math::Vector2D arrowAt = arrow->GetPosition();
    for (std::size_t i = 0; i < std::size(steps); ++i) {
        const Step& step = steps[i];
        const std::string where = "step " + std::to_string(i) + " " + step.key.name;
        Tap(step.key);
        if (step.key.scancode == Up.scancode || step.key.scancode == Down.scancode ||
            step.key.scancode == W.scancode || step.key.scancode == S.scancode)
            arrowAt = SettingsArrowPosition(step.row);
        EXPECT_EQ(SettingsRow, step.row) << where;
        EXPECT_EQ(game->map, step.map) << where;
        EXPECT_EQ(map->GetCurrentFrameIndex(), step.map) << where;
        EXPECT_EQ(game->winRule, step.winRule) << where;
        EXPECT_EQ(TextOf("GM"), step.rule) << where;
        EXPECT_EQ(TextOf("GM2"), step.limit) << where;
        EXPECT_EQ(TextOf("SMText"), step.special) << where;
        EXPECT_EQ(game->specialMode, std::string(step.special) == "OFF" ? 0 : 1) << where;
        ExpectAt(arrow, arrowAt, where);
    }
    EXPECT_EQ(game->timeLimit, 90);
    EXPECT_EQ(game->scoreLimit, 240);
    EXPECT_EQ(LevelIndex(), GameTest::SettingsLevel);

    // The limits wrap at both ends, each rule its own.
    const struct {
        int rule;
        int from;
        int step;
        int to;
        const char* text;
    } wraps[] = {{1, 600, 1, 40, "40  s "},
                 {1, 40, -1, 600, "600  s "},
                 {2, 1000, 1, 80, "80 pts "},
                 {2, 80, -1, 1000, "1000 pts "}};
    for (const auto& wrap : wraps) {
        game->winRule = wrap.rule;
        (wrap.rule == 1 ? game->timeLimit : game->scoreLimit) = wrap.from;
        SettingsStepLimit(wrap.step);
        EXPECT_EQ(wrap.rule == 1 ? game->timeLimit : game->scoreLimit, wrap.to) << wrap.from;
        EXPECT_EQ(TextOf("GM2"), wrap.text);
    }
    game->winRule = 2;
    game->scoreLimit = 240;

    // Right on row 5 leaves for the menu; the settings stay and show again at the next visit.
    Tap(Down);
    ASSERT_EQ(SettingsRow, 5);
    Tap(Right);
    ASSERT_EQ(LevelIndex(), GameTest::MenuLevel);
    // The screen's objects went with it: its globals reach none of them any more, and its
    // helpers then change the settings alone.
    EXPECT_EQ(SettingsSound, nullptr);
    EXPECT_EQ(SettingsMapSprite, nullptr);
    EXPECT_EQ(SettingsRuleText, nullptr);
    EXPECT_EQ(SettingsLimitText, nullptr);
    EXPECT_EQ(SettingsSpecialText, nullptr);
    game->timeLimit = 90;
    SettingsSetWinRule(-1);
    SettingsStepLimit(1);
    EXPECT_EQ(game->winRule, 1);
    EXPECT_EQ(game->timeLimit, 100);
    game->winRule = 2;
    game->GoToLevel(Core::String("Settings"));
    Frame();
    ASSERT_EQ(LevelIndex(), GameTest::SettingsLevel);
    EXPECT_EQ(SettingsRow, 1);
    EXPECT_EQ(TextOf("GM"), "Score Limit");
    EXPECT_EQ(TextOf("GM2"), "240 pts ");
    EXPECT_EQ(TextOf("SMText"), "HELL OR HEAVEN");
    EXPECT_EQ(game->specialMode, 1);

    // Space, Enter and Backspace each lead back.
    for (const Key& key : {Space, Enter, Backspace}) {
        Tap(key);
        EXPECT_EQ(LevelIndex(), GameTest::MenuLevel) << key.name;
        game->GoToLevel(Core::String("Settings"));
        Frame();
        ASSERT_EQ(LevelIndex(), GameTest::SettingsLevel);
    }
    EXPECT_FALSE(quit);
}

TEST_F(Screens, SettingsButtonsChangeTheirRowsOnly)
{
    StartGame(GameTest::SettingsLevel);
    ASSERT_NE(Find<CursorClass>("Cursor2"), nullptr);
    const Math::Vector2D arrowStart = Find<ArrowClass>("SettingsArrow")->GetPosition();

    ClickOn("mapRB");
    EXPECT_EQ(game->map, 1);
    EXPECT_EQ(Find<Plaxen::Sprite>("Map")->GetCurrentFrameIndex(), 1);
    ClickOn("mapLB");
    ClickOn("mapLB");
    EXPECT_EQ(game->map, 2);
    ClickOn("GMRB");
    EXPECT_EQ(game->winRule, 2);
    EXPECT_EQ(TextOf("GM"), "Score Limit");
    ClickOn("GMRB2");
    EXPECT_EQ(game->scoreLimit, 240);
    ClickOn("GMLB");
    EXPECT_EQ(game->winRule, 1);
    ClickOn("GMLB2");
    EXPECT_EQ(game->timeLimit, 90);
    EXPECT_EQ(TextOf("GM2"), "90  s ");
    ClickOn("SMLB");
    EXPECT_EQ(game->specialMode, 1);
    ClickOn("SMRB");
    EXPECT_EQ(game->specialMode, 0);
    EXPECT_EQ(TextOf("SMText"), "OFF");

    // A click on "GMLB" with left on row 2 in the same frame switches the rule twice.
    Tap(Down);
    ClickOn("GMLB", {Left});
    EXPECT_EQ(game->winRule, 1);
    EXPECT_EQ(TextOf("GM"), "Time Limit");

    // Clicks leave the selected row and the arrow alone.
    EXPECT_EQ(SettingsRow, 2);
    ExpectAt(Find<ArrowClass>("SettingsArrow"), SettingsArrowPosition(2), "arrow");
    EXPECT_NE(arrowStart.y, SettingsArrowPosition(2).y);

    ClickOn("PressBackBox");
    EXPECT_EQ(LevelIndex(), GameTest::MenuLevel);
}

TEST_F(Screens, CreditsLeadBackToTheMenu)
{
    StartGame(GameTest::CreditsLevel);
    // Escape does nothing here.
    Tap(Escape);
    EXPECT_FALSE(quit);
    EXPECT_EQ(LevelIndex(), GameTest::CreditsLevel);

    // A click off the back box does nothing.
    PointAt({0.0f, 0.0f});
    Click();
    EXPECT_EQ(LevelIndex(), GameTest::CreditsLevel);

    // Back box and key together: one switch.
    ClickOn("BackBox", {Space});
    ASSERT_EQ(LevelIndex(), GameTest::MenuLevel);
    EXPECT_EQ(MenuSelection, 1);

    for (const Key& key : {Backspace, Enter}) {
        game->GoToLevel(Core::String("Credits"));
        Frame();
        ASSERT_EQ(LevelIndex(), GameTest::CreditsLevel);
        Tap(key);
        EXPECT_EQ(LevelIndex(), GameTest::MenuLevel) << key.name;
    }
    game->GoToLevel(Core::String("Credits"));
    Frame();
    ClickOn("BackBox");
    EXPECT_EQ(LevelIndex(), GameTest::MenuLevel);
}

} // namespace
