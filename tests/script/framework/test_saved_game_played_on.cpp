// Saved games of scripts written as games write them (no guard against a load running them
// again): clones kept in loops under indexed names or under one, replaced as the game plays, kept
// after the constructor, taken out of their layer, kept by two owners, riding on one another. A
// game that loads its own save round after round plays on as the game that saved played on.
#include <gtest/gtest.h>

#include <list>
#include <map>
#include <string>
#include <vector>

#include "SavedGameScriptFixture.h"

using namespace ObjectsTest;

namespace {

// How many live objects of the level carry each name.
std::map<std::string, std::size_t> LiveByName(Plaxen::Level* level)
{
    // GetGameObjects fills the list it is handed, so the count covers what the level reports as
    // its objects at the moment of the call. An object a script holds but has taken out of its
    // layer is counted only if the level still reports it.
    std::list<Plaxen::GameObject*> live;
    level->GetGameObjects(live);
    std::map<std::string, std::size_t> count;
    // A name met for the first time starts at zero, so three clones called 'enemy' become one
    // entry with the count 3. A clone lost or doubled by a load therefore shows even though its
    // name is still there.
    for (const Plaxen::GameObject* object : live)
        ++count[object->GetName()];
    return count;
}

// Meant to be pasted into a function body of an object's script, ahead of the code that uses rock,
// which is local to that function. The loop does not stop at a match, so the last object named
// 'rock' wins. With none in the layer rock stays nil, and the Clone call that follows raises a Lua
// error.
const char* const FindRock = "local rock = nil\n"
                             "for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'rock' then rock = o end end\n";

// One row of the table the test walks. An empty level means the level gets no script. The three
// names at the end go together: the test looks at levelGlobal alone to decide whether to compare
// the owners, so a row that sets it must set the other two as well.
struct PlayedOnCase {
    const char* what;
    std::string level;                                      // the level's script
    std::vector<std::pair<std::string, std::string>> objects; // objects the game adds, with their scripts
    // A global of the level's script and one of that object's script that name one object.
    std::string levelGlobal, object, objectGlobal;
};

// Builds the scripts by joining Lua fragments, so a fragment has to end where the next can begin,
// with a newline or at a statement's end. The rows vary where a clone is made (Constructor or
// Update), who keeps it and under which key. Those guarded by a global, such as "if not hero2",
// rely on it being set again after a load: were it nil, the next update would make a second clone
// and the counts by name would differ.
std::vector<PlayedOnCase> PlayedOnCases()
{
    // Lua counts from 1, so this takes the first rock found. The variable is local, which is why
    // the boss row pastes the fragment into both Constructor and Update: neither function sees the
    // other's.
    const std::string rockOfLevel = "local rock = self:GetGameObjectsByName('rock')[1]\n";
    // An object's script that keeps a clone of the rock as its pet, and one that replaces it every frame.
    const std::string keepsPet = std::string("function Constructor()\n") + FindRock +
                                 "  pet = rock:Clone(); pet:SetName('pet'); self:GetLayer():AddGameObject(pet)\n"
                                 "  self:AddManagedObject(pet, 'pet')\n"
                                 "end\n";
    // Works only joined to keepsPet in one script, because pet is a global which that Constructor
    // sets; without it the first Destroy would be called on nil. The old pet is destroyed before
    // the global is overwritten, as the script has no other variable leading to it. The new one is
    // then kept under the same key, 'pet'.
    const std::string replacesPet = std::string("function Update(dt)\n") + FindRock +
                                    "  pet:Destroy()\n"
                                    "  pet = rock:Clone(); pet:SetName('pet'); self:GetLayer():AddGameObject(pet)\n"
                                    "  self:AddManagedObject(pet, 'pet')\n"
                                    "end\n";
    // The level's script keeps two clones of the keeper and runs their scripts.
    const std::string twinsOfKeeper = "function Constructor()\n"
                                      "  local keeper = self:GetGameObjectsByName('keeper')[1]\n"
                                      "  for i = 1, 2 do\n"
                                      "    local t = keeper:Clone(); t:SetName('twin'); self:GetLayer('ground'):AddGameObject(t)\n"
                                      "    t:RunScript(); self:AddManagedObject(t, 'twin' .. i)\n"
                                      "  end\n"
                                      "end\n";
    // In the row with one name, the clones are placed at 21, 22 and 23 and kept under the same key
    // in turn, but the global ends up naming the third, so the update moves that one alone, from
    // 23 to 24 the first time. The spawn row adds at most one clone an update, so its first save
    // can be taken before the limit of four is reached, and a wrong count after a load would
    // change how many more are made.
    return {
        {"the level keeps clones in a loop under indexed names",
         "enemies = {}\n"
         "function Constructor()\n" + rockOfLevel +
             "  for i = 1, 3 do\n"
             "    local e = rock:Clone(); e:SetName('enemy'); e:SetPositionX(20 + i)\n"
             "    self:GetLayer('ground'):AddGameObject(e)\n"
             "    self:AddManagedObject(e, 'enemy' .. i)\n"
             "    enemies[i] = e\n"
             "  end\n"
             "end\n"
             "function Update(dt) for _, e in ipairs(enemies) do e:SetPositionX(e:GetPositionX() + 1) end end\n",
         {}},
        {"the level keeps clones in a loop under one name",
         "function Constructor()\n" + rockOfLevel +
             "  for i = 1, 3 do\n"
             "    enemy = rock:Clone(); enemy:SetName('enemy'); enemy:SetPositionX(20 + i)\n"
             "    self:GetLayer('ground'):AddGameObject(enemy)\n"
             "    self:AddManagedObject(enemy, 'enemy')\n"
             "  end\n"
             "end\n"
             "function Update(dt) enemy:SetPositionX(enemy:GetPositionX() + 1) end\n",
         {}},
        {"the level replaces its boss every frame",
         "function Constructor()\n" + rockOfLevel +
             "  boss = rock:Clone(); boss:SetName('boss'); self:GetLayer('ground'):AddGameObject(boss)\n"
             "  self:AddManagedObject(boss, 'boss')\n"
             "end\n"
             "function Update(dt)\n" + rockOfLevel +
             "  boss:Destroy()\n"
             "  boss = rock:Clone(); boss:SetName('boss'); self:GetLayer('ground'):AddGameObject(boss)\n"
             "  self:AddManagedObject(boss, 'boss')\n"
             "end\n",
         {}},
        {"the level spawns up to four after its constructor",
         "function Update(dt)\n" + rockOfLevel +
             "  if #self:GetGameObjectsByName('spawn') < 4 then\n"
             "    local s = rock:Clone(); s:SetName('spawn'); self:GetLayer('ground'):AddGameObject(s)\n"
             "    self:AddManagedObject(s, 'spawn')\n"
             "  end\n"
             "end\n",
         {}},
        {"a keeper replaces its pet every frame",
         "",
         {{"keeper", keepsPet + replacesPet}}},
        {"a keeper keeps clones in a loop in its constructor",
         "",
         {{"keeper", std::string("function Constructor()\n") + FindRock +
                         "  for i = 1, 3 do\n"
                         "    local e = rock:Clone(); e:SetName('minion'); self:GetLayer():AddGameObject(e)\n"
                         "    self:AddManagedObject(e, 'minion' .. i)\n"
                         "  end\n"
                         "end\n"}}},
        {"the level takes its stash out of the layer and keeps it",
         "function Constructor()\n" + rockOfLevel +
             "  stash = rock:Clone(); stash:SetName('stash'); self:GetLayer('ground'):AddGameObject(stash)\n"
             "  self:AddManagedObject(stash, 'stash')\n"
             "end\n"
             "function Update(dt) if stash:GetLayer() then stash:GetLayer():RemoveGameObject(stash) end end\n",
         {}},
        {"a clone kept by the level and by an object",
         "function Constructor()\n" + rockOfLevel +
             "  shared = rock:Clone(); shared:SetName('shared'); self:GetLayer('ground'):AddGameObject(shared)\n"
             "  self:AddManagedObject(shared, 'shared')\n"
             "end\n",
         {{"agent", "function Update(dt)\n"
                    "  if not mine then\n"
                    "    for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'shared' then mine = o end end\n"
                    "    if mine then self:AddManagedObject(mine, 'mine') end\n"
                    "  end\n"
                    "end\n"}},
         "shared", "agent", "mine"},
        {"a clone the level keeps from its first update, kept by an object too and riding on it",
         "function Update(dt)\n" + rockOfLevel +
             "  if not shared then\n"
             "    shared = rock:Clone(); shared:SetName('shared'); self:GetLayer('ground'):AddGameObject(shared)\n"
             "    self:AddManagedObject(shared, 'shared')\n"
             "  end\n"
             "end\n",
         {{"agent", "function Update(dt)\n"
                    "  if not mine then\n"
                    "    for _, o in ipairs(self:GetLayer():GetGameObjects()) do if o:GetName() == 'shared' then mine = o end end\n"
                    "    if mine then self:Mount(mine); self:AddManagedObject(mine, 'mine') end\n"
                    "  end\n"
                    "end\n"}},
         "shared", "agent", "mine"},
        {"the level keeps one clone under two names from its first update",
         "function Update(dt)\n" + rockOfLevel +
             "  if not hero2 then\n"
             "    hero2 = rock:Clone(); hero2:SetName('double'); self:GetLayer('ground'):AddGameObject(hero2)\n"
             "    self:AddManagedObject(hero2, 'hero2'); self:AddManagedObject(hero2, 'double')\n"
             "  end\n"
             "end\n",
         {}},
        {"the level keeps a cart riding on a horse",
         "function Constructor()\n" + rockOfLevel +
             "  local hero = self:GetGameObjectsByName('hero')[1]\n"
             "  horse = hero:Clone(); horse:SetName('horse'); self:GetLayer('ground'):AddGameObject(horse)\n"
             "  cart = rock:Clone(); cart:SetName('cart'); self:GetLayer('ground'):AddGameObject(cart)\n"
             "  horse:Mount(cart)\n"
             "  self:AddManagedObject(horse, 'horse'); self:AddManagedObject(cart, 'cart')\n"
             "end\n"
             "function Update(dt) horse:SetPositionX(horse:GetPositionX() + 1) end\n",
         {}},
        {"the level keeps a twin of a keeper",
         "function Constructor()\n"
             "  local keeper = self:GetGameObjectsByName('keeper')[1]\n"
             "  if keeper then\n"
             "    twin = keeper:Clone(); twin:SetName('twin'); self:GetLayer('ground'):AddGameObject(twin)\n"
             "    self:AddManagedObject(twin, 'twin')\n"
             "  end\n"
             "end\n",
         {{"keeper", keepsPet}}},
        {"the kid keeping a pet",
         "function Constructor()\n"
         "  kid = self:GetGameObjectsByName('hero')[1]:Clone(); kid:SetName('kid')\n"
         "  self:GetLayer('ground'):AddGameObject(kid); kid:SetScript('kid.lua'); kid:RunScript()\n"
         "  self:AddManagedObject(kid, 'kid')\n"
         "end\n",
         {{"@kid", keepsPet}}},
        {"the level makes the kid at its first update",
         "function Update(dt)\n"
         "  if not kid then\n"
         "    kid = self:GetGameObjectsByName('hero')[1]:Clone(); kid:SetName('kid')\n"
         "    self:GetLayer('ground'):AddGameObject(kid); kid:SetScript('kid.lua'); kid:RunScript()\n"
         "    self:AddManagedObject(kid, 'kid')\n"
         "  end\n"
         "end\n",
         {{"@kid", keepsPet}}},
        {"the level keeps twins of a keeper that replaces its pet every frame",
         twinsOfKeeper,
         {{"keeper", keepsPet + replacesPet}}},
        {"the level keeps clones of a keeper in a loop",
         twinsOfKeeper,
         {{"keeper", keepsPet}}},
    };
}

// Each case: the game saves, and plays on two frames a round for five rounds; beside it, the
// same save loaded plays on two frames, saves, and that save is loaded for the next round. Each
// load followed by a save gives the bytes read, and each round's save is as large as the played
// on game's, with as many live objects of each name.
TEST_F(SavedGameScriptTest, AGameLoadingItsOwnSavesPlaysOnAsTheGameThatSaved)
{
    // A failed ASSERT leaves the whole test, so the rows after it are not run; a failed EXPECT
    // lets the row and the later ones go on.
    for (const PlayedOnCase& c : PlayedOnCases()) {
        SCOPED_TRACE(c.what);
        Start(false);
        // The script is written here but run only after the objects below exist, hence the same
        // condition twice.
        if (!c.level.empty())
            WriteScript("level.lua", c.level);
        // Objects and script files have to be in place before the level's script runs: its
        // Constructor may look up 'keeper' and clone it without a nil check, or give the kid
        // 'kid.lua' and run it at once.
        for (const auto& [name, script] : c.objects) {
            // A leading '@': a script file only, another script runs it.
            if (name[0] == '@') {
                // Drops the marker: "@kid" becomes the file kid.lua, and no object called kid is
                // added here, since the level's script makes it.
                WriteScript(name.substr(1) + ".lua", script);
                continue;
            }
            WriteScript(name + ".lua", script);
            AddScripted(name, name + ".lua");
        }
        if (!c.level.empty()) {
            Level()->SetScriptName("level.lua");
            Level()->RunScript();
        }
        // Two frames, because some rows make their clone in the level's Update and have an agent
        // look for it in its own. Whichever of the two runs first, the second frame lets the agent
        // find what the first one made.
        game->Frame();
        game->Frame();
        // The two lines of play part here. The running game goes on first and leaves its results
        // behind, since loading this save afterwards replaces the level in the same game.
        const std::vector<unsigned char> saved = SaveToMemory();
        // Both vectors are indexed by round. Entry 0 is the state after 2 + 2 = 4 frames, entry 4
        // the state after 12.
        std::vector<std::size_t> sizes;
        std::vector<std::map<std::string, std::size_t>> live;
        for (int round = 0; round < 5; ++round) {
            game->Frame();
            game->Frame();
            // Only the length is kept: the two lines of play are compared by size and by names,
            // not byte for byte.
            sizes.push_back(SaveToMemory().size());
            live.push_back(LiveByName(Level()));
        }
        // Replaced at the end of each round by what the loaded game saved, so errors add up: one
        // object too many per load would be five too many after the last round.
        std::vector<unsigned char> save = saved;
        for (int round = 0; round < 5; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            ASSERT_TRUE(LoadFromMemory(save)) << "the game's own save is refused";
            // Taken before any frame runs, so no update has moved or replaced anything and the
            // bytes can be compared exactly with those just read.
            const std::vector<unsigned char> again = SaveToMemory();
            // Comparing inside EXPECT_TRUE keeps the bytes out of the failure text. The two
            // lengths tell a save that grew or shrank from one that differs in content alone.
            EXPECT_TRUE(again == save) << "a load followed by a save gives other bytes (" << again.size() << " against "
                                       << save.size() << ")";
            ExpectEachLiveObjectItsOwn(Level());
            if (!c.levelGlobal.empty()) {
                // Looked up anew after each load, because the objects of the level before it are
                // replaced. The script is read through this pointer, so a null must end the test.
                Plaxen::GameObject* object = Find(c.object.c_str());
                ASSERT_NE(object, nullptr);
                Plaxen::GameObject* held = ScriptGlobal(Level()->GetScript(), c.levelGlobal.c_str());
                // Needed beside the comparison that follows: two globals that are both nil would
                // count as equal there.
                EXPECT_TRUE(held && !held->IsTornDown()) << "the level's script holds no live object";
                EXPECT_EQ(ScriptGlobal(object->GetScript(), c.objectGlobal.c_str()), held) << "the owners hold two objects";
            }
            // As many frames as the played on game ran per round, which keeps entry number round
            // of both vectors the right one to compare with.
            game->Frame();
            game->Frame();
            save = SaveToMemory();
            EXPECT_EQ(save.size(), sizes[round]) << "the save is not as large as the played on game's";
            // Maps are equal only if names and counts both agree, so this catches an object
            // renamed or swapped for another that happens to leave the save's size unchanged.
            EXPECT_EQ(LiveByName(Level()), live[round]);
        }
        // The framework calls TearDown once more when the test body ends, so it has to bear a
        // second call in a row after the last case.
        TearDown(); // the next case starts a game of its own
    }
}

} // namespace
