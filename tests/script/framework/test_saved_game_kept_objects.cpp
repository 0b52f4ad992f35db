// Objects kept by scripts' lists where the load finds them already read, or caches them from a
// Load hook.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SavedGameScriptFixture.h"

using namespace ObjectsTest;

namespace {

// The level keeps the gift and the kid; the kid's constructor keeps the gift where it finds one in
// its layer. In the game that saved it finds none (the gift has not entered the layer yet); a load
// reads the gift before the kid's constructor runs again, so there it finds one. Round after round
// the game keeps one gift, its save's size and the bytes each load read.
TEST_F(SavedGameScriptTest, AnObjectAListKeepsAsTheSaveIsReadIsTheOneGiftRoundAfterRound)
{
    const std::string makeKid = "  kid = self:GetGameObjectsByName('hero')[1]:Clone(); kid:SetName('kid')\n"
                                "  self:GetLayer('ground'):AddGameObject(kid); kid:SetScript('kid.lua'); kid:RunScript()\n"
                                "  self:AddManagedObject(kid, 'kid')\n";
    // Made at the level's first update, the kid finds the gift in the game that saved too.
    for (const bool kidAtFirstUpdate : {false, true}) {
        SCOPED_TRACE(kidAtFirstUpdate ? "the kid made at the first update" : "the kid made with the gift");
        Start(false);
        WriteScript("level.lua", "function Constructor()\n"
                                 "  gift = self:GetGameObjectsByName('rock')[1]:Clone(); gift:SetName('gift'); "
                                 "gift:SetPositionX(50)\n"
                                 "  self:GetLayer('ground'):AddGameObject(gift)\n"
                                 "  self:AddManagedObject(gift, 'gift')\n" +
                                     (kidAtFirstUpdate ? "" : makeKid) +
                                     "end\n"
                                     "function Update(dt)\n" +
                                     (kidAtFirstUpdate ? "  if not kid then\n" + makeKid + "  end\n" : "") +
                                     "  gift:SetPositionX(gift:GetPositionX() + 1)\n"
                                     "end\n");
        WriteScript("kid.lua", "function Constructor() for _, o in ipairs(self:GetLayer():GetGameObjects()) do if "
                               "o:GetName() == 'gift' then mine = o end end if mine then self:AddManagedObject(mine, "
                               "'mine') end end");
        Level()->SetScriptName("level.lua");
        Level()->RunScript();
        for (int i = 0; i < 5; ++i)
            game->Frame();
        std::vector<unsigned char> save = SaveToMemory();
        const std::size_t size = save.size();
        for (int round = 0; round < 4; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(save));
            EXPECT_TRUE(SaveToMemory() == save) << "a load followed by a save gives other bytes";
            for (int i = 0; i < 3; ++i)
                game->Frame();
            EXPECT_EQ(LiveNamed(Level(), "gift"), 1u);
            EXPECT_EQ(LiveNamed(Level(), "kid"), 1u);
            ExpectEachLiveObjectItsOwn(Level());
            ASSERT_NE(Find("kid"), nullptr);
            if (!kidAtFirstUpdate) {
                EXPECT_EQ(Find("kid")->GetManagedObjectsCount(), 0u); // as in the game that saved
            }
            save = SaveToMemory();
            EXPECT_EQ(save.size(), size) << "the save grew";
        }
        TearDown(); // the next case starts a game of its own
    }
}

// The level's update hands the kid the gift once it reached x 53. Saved before that, the kid keeps
// nothing; saved after, its list names the gift, which the kid's constructor also finds already
// read as the save is read again. Either way the loaded game keeps one gift, kept by the kid as
// in the game that saved, and plays on as that game.
TEST_F(SavedGameScriptTest, AGiftTheKidIsHandedFromAnUpdateIsTheOneGiftAfterALoad)
{
    for (const int framesBeforeSave : {2, 5}) {
        SCOPED_TRACE("saved after " + std::to_string(framesBeforeSave) + " frames");
        Start(false);
        const std::string kidLevel = KidLevelScript;
        WriteScript("level.lua", "function Constructor()\n"
                                 "  gift = self:GetGameObjectsByName('rock')[1]:Clone(); gift:SetName('gift'); "
                                 "gift:SetPositionX(50)\n"
                                 "  self:GetLayer('ground'):AddGameObject(gift)\n"
                                 "  self:AddManagedObject(gift, 'gift')\n" +
                                     kidLevel.substr(kidLevel.find("  kid =")) +
                                     "function Update(dt)\n"
                                     "  if gift:GetPositionX() == 53 then kid:AddManagedObject(gift, 'mine') end\n"
                                     "  gift:SetPositionX(gift:GetPositionX() + 1)\n"
                                     "end\n");
        WriteScript("kid.lua", "function Constructor() for _, o in ipairs(self:GetLayer():GetGameObjects()) do if "
                               "o:GetName() == 'gift' then mine = o end end if mine then self:AddManagedObject(mine, "
                               "'mine') end end");
        Level()->SetScriptName("level.lua");
        Level()->RunScript();
        for (int i = 0; i < framesBeforeSave; ++i)
            game->Frame();
        std::vector<unsigned char> save = SaveToMemory();
        for (int i = 0; i < 4; ++i)
            game->Frame();
        const float playedOn = Find("gift")->GetPositionX();
        const bool kidNamesIt = ScriptGlobal(Find("kid")->GetScript(), "mine") != nullptr;
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(save));
            EXPECT_TRUE(SaveToMemory() == save) << "a load followed by a save gives other bytes";
            for (int i = 0; i < 4; ++i)
                game->Frame();
            ASSERT_EQ(LiveNamed(Level(), "gift"), 1u);
            EXPECT_FLOAT_EQ(Find("gift")->GetPositionX(), playedOn);
            ASSERT_NE(Find("kid"), nullptr);
            EXPECT_EQ(Find("kid")->GetManagedObjectsCount(), 1u);
            EXPECT_EQ(ScriptGlobal(Find("kid")->GetScript(), "mine") != nullptr, kidNamesIt);
            ExpectEachLiveObjectItsOwn(Level());
        }
        TearDown(); // the next case starts a game of its own
    }
}

// An agent's constructor makes the gift; the level keeps it too from its first update, and its
// Load hook caches it in a table whose objects its updates move. The table names the gift the game
// keeps: the loaded game moves it as the game that saved moved it on, with no script error.
TEST_F(SavedGameScriptTest, AnObjectALoadHookCachesIsTheOneTheLoadKeeps)
{
    Start(false);
    WriteScript("agent.lua", R"(
function Constructor()
  local rock = nil
  for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'rock' then rock = o end end
  gift = rock:Clone(); gift:SetName('gift'); gift:SetPositionX(50); self:GetLayer():AddGameObject(gift)
  self:AddManagedObject(gift, 'gift')
end
)");
    WriteScript("level.lua", R"(
function Update(dt)
  if not gift then
    gift = self:GetGameObjectsByName('gift')[1]
    self:AddManagedObject(gift, 'gift')
    bag = {gift}
  end
  for _, o in ipairs(bag) do o:SetPositionX(o:GetPositionX() + 1) end
end
function Load() bag = {gift} end
)");
    AddScripted("agent", "agent.lua");
    Level()->SetScriptName("level.lua");
    Level()->RunScript();
    game->Frame();
    game->Frame();
    const std::vector<unsigned char> save = SaveToMemory();
    std::vector<float> playedOn;
    for (int i = 0; i < 6; ++i) {
        game->Frame();
        playedOn.push_back(Find("gift")->GetPositionX());
    }
    ASSERT_TRUE(LoadFromMemory(save));
    for (int i = 0; i < 6; ++i) {
        game->Frame();
        ASSERT_EQ(LiveNamed(Level(), "gift"), 1u);
        EXPECT_FLOAT_EQ(Find("gift")->GetPositionX(), playedOn[i]) << "frame " << i;
    }
    ExpectEachLiveObjectItsOwn(Level());
}

} // namespace
