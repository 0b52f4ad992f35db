// Scripts calling the framework classes' methods on real objects of a small running level.
#include <gtest/gtest.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <filesystem>
#include <fstream>
#include <string>

#include "audio/Plaxen_Jukebox.h"
#include "audio/Plaxen_Sound.h"
#include "collision/Collision_Engine.h"
#include "framework/Plaxen_Camera.h"
#include "framework/Plaxen_Layer.h"
#include "framework/Plaxen_Sprite.h"
#include "framework/Plaxen_Text.h"
#include "framework/Plaxen_Viewport.h"
#include "framework/ObjectsTestSupport.h"
#include "network/Plaxen_Network.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "script/Lua_ScriptEngine.h"
#include "ScriptTestSupport.h"

namespace {

// A level of one layer with two sprites ("a" and "b") and a camera, in a running game.
class FrameworkScriptTest : public ObjectsTest::GameFixture, protected ScriptTest::ScriptCalls {
protected:
    // testing::Test has a Run of its own.
    using ScriptTest::ScriptCalls::Run;

    // The order matters: the game has to run before its folder and its Lua state are used, and L
    // has to be set before any helper of ScriptCalls is called, since they all work on it.
    void SetUp() override
    {
        // The game keeps this maker and calls it again when the level restarts. It then overwrites
        // layer, a and b, so after a restart the members point to the new objects.
        StartGame([this](uint32_t) {
            auto* level = CORE_NEW Plaxen::Level();
            level->SetName("Arena");
            layer = CORE_NEW Plaxen::Layer(0.0f);
            layer->SetName("Front");
            level->AddLayer(layer);
            // The sheet is 64 pixels wide; cut into two columns it gives two frames of 32, each
            // shown for 0.25.
            a = CORE_NEW Plaxen::Sprite(Core::SmartPtr<Plaxen::SpriteAnimation>(
                CORE_NEW Plaxen::SpriteAnimation(ObjectsTest::ProgramFolder::SheetPath().ToStd(), 2, 1, 2, 0.25f)));
            a->SetName("a");
            // Left without an animation, so that tests can call sprite methods on an empty sprite.
            b = CORE_NEW Plaxen::Sprite();
            b->SetName("b");
            layer->AddGameObject(a);
            layer->AddGameObject(b);
            return level;
        });
        std::filesystem::create_directories(folder / "Resources/Scripts");
        // The layer takes its objects in at its first update.
        game->Frame();
        game->Frame();
        L = GetGlobalLuaState();
        ASSERT_NE(L, nullptr);
        // Scripts take points, vectors and colours as tables with a className; the tests below
        // build a colour this way and look for "Point2D" in a position they get back.
        Run(ScriptTest::Constructors);
    }

    // Plain pointers that keep nothing alive: once the level restarts, a copy taken earlier points
    // to an object that is gone.
    Plaxen::Layer* layer = nullptr;
    Plaxen::Sprite* a = nullptr;
    Plaxen::Sprite* b = nullptr;
};

TEST_F(FrameworkScriptTest, EveryClassTableHoldsItsRecords)
{
    // The exact number of names in each class's method table. A method added to or taken from a
    // class changes its number here, and MethodCount answers -1 when no table is registered under
    // the name.
    const std::pair<const char*, int> tables[] = {
        {"GameObject", 111}, {"Sprite", 153},         {"Level", 21},   {"Camera", 114},
        {"Text", 113},       {"Viewport", 20},        {"Sound", 123},  {"ParticleSystem", 146},
    };
    for (const auto& [name, records] : tables)
        EXPECT_EQ(MethodCount(name), records) << name;
    EXPECT_TRUE(HasMethod("GameObject", "ChangeNetworkOwner"));
    // A derived class's table does not offer everything GameObject's does. The lookup would follow
    // an inherited table too, so the name cannot be reached from a sprite at all.
    EXPECT_FALSE(HasMethod("Sprite", "ChangeNetworkOwner"));
    EXPECT_TRUE(HasMethod("Sprite", "GetCollidedSpriteData"));
    EXPECT_FALSE(HasMethod("Camera", "GetCollidedSpriteData"));
    EXPECT_FALSE(HasMethod("GameObject", "SaveNetworkData"));
    EXPECT_TRUE(HasMethod("Text", "LoadNetworkData"));
}

TEST_F(FrameworkScriptTest, PositionTakesATableOrTwoNumbersButNotOneNumber)
{
    Expose("s", a);
    const std::pair<const char*, float> cases[] = {
        {"s:SetPosition(10, 20)", 10.0f},
        {"s:SetPosition({ X = 10, Y = 20 })", 10.0f},
        {"s:SetPosition(10)", 0.0f},
    };
    for (const auto& [call, x] : cases) {
        // Starting each case from 0 means that a 10 must come from this call and that a 0 in the
        // last case shows the position untouched.
        a->SetPosition(0.0f, 0.0f);
        ASSERT_EQ(Run(call), "") << call;
        EXPECT_FLOAT_EQ(a->GetPositionX(), x) << call;
    }
    ASSERT_EQ(Run("s:SetPosition(10, 20); p = s:GetPosition(); px, py, kind = p.X, p.Y, p.className"), "");
    EXPECT_EQ(Number("px"), 10.0);
    EXPECT_EQ(String("kind"), "Point2D");
}

TEST_F(FrameworkScriptTest, SceneObjectQueriesAndDefaults)
{
    Expose("s", a);
    // select('#', ...) counts the values a call returns, so 0 means that it returned nothing at
    // all; a returned nil would count as 1.
    ASSERT_EQ(Run(R"(
        s:SetRotationAngle(90)
        d = s:GetDirection()
        dx, dy = d.X, d.Y
        speed = s:GetSpeed()
        nTile = select('#', s:GetCollidedTileMap(0))
        nVel = select('#', s:GetVelocity())
        nShort = select('#', s:SetScale(2))
        sx = s:GetScaleX()
        s:SetName("renamed")
        name = s:GetName()
    )"),
              "");
    // Angles are in degrees and the direction is (cos, sin), so 90 gives (0, 1). The cosine is not
    // exactly 0 in floating point, hence the tolerance.
    EXPECT_NEAR(Number("dx"), 0.0, 1e-5);
    EXPECT_NEAR(Number("dy"), 1.0, 1e-5);
    EXPECT_EQ(Number("speed"), 0.0);
    EXPECT_EQ(Number("nTile"), 0.0);
    EXPECT_EQ(Number("nVel"), 0.0);
    EXPECT_EQ(Number("nShort"), 0.0);
    // SetScale was given one number where it needs two, so the scale keeps its 1 and no error is
    // raised.
    EXPECT_EQ(Number("sx"), 1.0);
    EXPECT_EQ(String("name"), "renamed");
}

TEST_F(FrameworkScriptTest, WrongArgumentsGiveErrorsOrNothingButNeverACrash)
{
    Expose("s", a);
    Expose("t", b);
    auto* viewport = CORE_NEW Plaxen::Viewport(0, 0, 10, 10);
    Expose("v", viewport);
    // Run returns Lua's error message, so finding the words in it proves both that the call failed
    // and why.
    EXPECT_NE(Run("s:SetPositionX('far')").find("number expected"), std::string::npos);
    EXPECT_NE(Run("s:SetName({})").find("string expected"), std::string::npos);
    // No object where an object is expected does nothing; an object of another class, or a
    // library's userdata, is an error.
    ASSERT_EQ(Run("s:Mount(5); s:Mount(nil); s:AddManagedObject(v, 'view')"), "");
    // A viewport is an engine object but cannot be mounted, so the check has to look at the class
    // as well as at the kind of Lua value.
    EXPECT_NE(Run("s:Mount(v)").find("another class"), std::string::npos);
    // Lua's own file handles are userdata too. Reading one as an engine object would follow a
    // pointer that is not one.
    EXPECT_NE(Run("s:Mount(io.stdout)").find("not an engine object"), std::string::npos);
    EXPECT_EQ(a->GetMountsCount(), 0u);
    // A mount chain may not come back round.
    ASSERT_EQ(Run("s:Mount(t); t:Mount(s)"), "");
    // The first mount stands. The second would have closed the ring s, t, s; it is dropped without
    // an error.
    EXPECT_EQ(a->GetMountsCount(), 1u);
    EXPECT_EQ(b->GetMountsCount(), 0u);
    // A userdata holding no object answers an error, not a crash.
    PushGameObject(L, nullptr);
    lua_setglobal(L, "nothing");
    EXPECT_NE(Run("nothing:GetName()").find("null object"), std::string::npos);
    // Called with a dot, the method gets 5 in the place of self.
    EXPECT_NE(Run("s.GetName(5)").find("without its object"), std::string::npos);
    // Nothing here owns the viewport, and a script handle does not hold it. Taking one reference
    // and giving it back lets the count drop to zero, which deletes it.
    viewport->AddRef();
    viewport->Release();
}

TEST_F(FrameworkScriptTest, MethodsOfEveryFolderCheckTheirObjectAndArguments)
{
    // These objects join no level, so the smart pointers have to keep them alive while scripts
    // hold handles to them.
    Core::SmartPtr<Plaxen::ParticleSystem> particles(CORE_NEW Plaxen::ParticleSystem());
    Core::SmartPtr<Plaxen::JukeBox> jukebox(CORE_NEW Plaxen::JukeBox());
    Core::SmartPtr<Plaxen::VekGroup> group(CORE_NEW Plaxen::VekGroup());
    Expose("ps", particles.Get());
    Expose("jb", jukebox.Get());
    Expose("group", group.Get());
    Expose("s", a);
    // With a colon the wrong value arrives as an argument, with a dot it arrives as self; both
    // places must refuse a foreign userdata and an object of another class.
    const std::pair<const char*, const char*> cases[] = {
        {"ps:SetEmitter(io.tmpfile())", "not an engine object"},
        {"ps:SetEmitter(s)", "another class"},
        {"jb.StopMusic(io.tmpfile())", "not an engine object"},
        {"jb.StopMusic(s)", "another class"},
        {"ps:IsInViewport(jb)", "another class"},
        {"group:AddPlayer(jb)", "another class"},
        {"s.GetName(jb)", "another class"},
    };
    for (const auto& [chunk, error] : cases)
        EXPECT_NE(Run(chunk).find(error), std::string::npos) << chunk;
    // The state still works after all those errors, and the refused SetEmitter calls have left no
    // emitter behind.
    EXPECT_EQ(Run("nEmitters = select('#', ps:GetEmitter()); name = s:GetName()"), "");
    EXPECT_EQ(Number("nEmitters"), 0.0);
    EXPECT_EQ(String("name"), "a");
}

TEST_F(FrameworkScriptTest, HandlesKeptPastALevelSwitchOrARelease)
{
    Expose("s", a);
    Expose("front", layer);
    Expose("arena", Level());
    auto* sound = CORE_NEW Plaxen::Sound();
    // Exposing an object takes no reference. Release therefore deletes the sound and leaves snd as
    // a handle to something gone, which is checked together with the level's objects below.
    sound->AddRef();
    Expose("snd", sound);
    sound->Release();
    ASSERT_EQ(Run("before = s:GetName()"), "");

    // The level starts again: its old objects are gone, new ones stand in their place.
    game->RestartLevel();
    game->Frame();
    game->Frame();
    // The maker has run again, so layer and a are the new objects, while the globals s, front and
    // arena still hold handles to the old ones.
    ASSERT_NE(layer, nullptr);
    // The last chunk fetches the method first and calls it as a plain function, so the check
    // cannot depend on the colon call.
    for (const char* chunk : {"s:GetName()", "s:SetPosition(1, 2)", "front:GetName()", "arena:GetName()",
                              "snd:GetVolume()", "a = arena.GetName; a(arena)"}) {
        SCOPED_TRACE(chunk);
        EXPECT_NE(Run(chunk).find("no longer exists"), std::string::npos);
    }
    // Live objects answer as before; a dead one passed to them is refused.
    Expose("fresh", a);
    EXPECT_EQ(Run("now = fresh:GetName()"), "");
    EXPECT_EQ(String("now"), "a");
    // Here self is alive and the argument is dead; the call fails before anything is mounted.
    EXPECT_NE(Run("fresh:Mount(s)").find("no longer exists"), std::string::npos);
    EXPECT_EQ(a->GetMountsCount(), 0u);
}

TEST_F(FrameworkScriptTest, ObjectFunctionCallsAnotherObjectsScript)
{
    // The file has to exist before RunScript loads it.
    std::ofstream(folder / "Resources/Scripts/twice.lua") << "function f(x) return x + 1, x + 2 end\n";
    b->SetScript("twice.lua");
    b->RunScript();
    Expose("t", b);
    // The number after the function's name is how many results are wanted and the rest are its
    // arguments, so f gets 5 and answers 6 and 7. An unknown function returns nothing and raises
    // no error.
    ASSERT_EQ(Run("r1, r2 = t:ObjectFunction('f', 2, 5); n = select('#', t:ObjectFunction('missing', 1))"), "");
    EXPECT_EQ(Number("r1"), 6.0);
    EXPECT_EQ(Number("r2"), 7.0);
    EXPECT_EQ(Number("n"), 0.0);
}

TEST_F(FrameworkScriptTest, SetScriptAndRunScriptRunTheFileWithSelf)
{
    // RunScript calls Constructor with self set to the object, so the new name shows that both the
    // file and self were in place.
    std::ofstream(folder / "Resources/Scripts/mark.lua") << "function Constructor() self:SetName('built') end\n";
    Expose("s", a);
    ASSERT_EQ(Run("s:SetScript('mark.lua'); s:RunScript()"), "");
    EXPECT_EQ(a->GetName(), "built");
    // A name that leaves the scripts folder runs nothing.
    ASSERT_EQ(Run("t = s; s:SetName('x'); s:SetScript('../mark.lua'); s:RunScript()"), "");
    // If the path were cut down to its last part, mark.lua would have run and the name would be
    // "built" again.
    EXPECT_EQ(a->GetName(), "x");
}

TEST_F(FrameworkScriptTest, NetworkDataTravelsAsAScriptValueRecord)
{
    Plaxen::NetworkFile out;
    // The sprite borrows the file, which lives on this stack frame, so the pointer is taken back
    // as soon as the call is done.
    a->SetNetworkFile(&out);
    Expose("s", a);
    ASSERT_EQ(Run("s:SaveNetworkData(1, 'a')"), "");
    a->SetNetworkFile(nullptr);
    // The record starts with the number of values. Each value then has the length of its type tag,
    // the tag and its data; integers take four bytes, lowest first.
    std::vector<unsigned char> expected = {2, 0, 0, 0, 4, 0, 0, 0, 't', 'n', 'u', 'm'};
    const double one = 1.0;
    // The number is stored as the eight bytes of the double in memory, so they are taken from a
    // real double instead of being written out.
    const auto* bytes = reinterpret_cast<const unsigned char*>(&one);
    expected.insert(expected.end(), bytes, bytes + 8);
    // A string has its own length between the tag and the characters. The whole record is 20 + 15
    // = 35 bytes.
    const unsigned char rest[] = {6, 0, 0, 0, 's', 't', 'r', 'i', 'n', 'g', 1, 0, 0, 0, 'a'};
    expected.insert(expected.end(), std::begin(rest), std::end(rest));
    ASSERT_EQ(std::vector<unsigned char>(out.GetData(), out.GetData() + out.GetSize()), expected);

    // A second file over the same bytes starts reading at the front, and another sprite reads it,
    // so nothing can come from what the writer remembers.
    Plaxen::NetworkFile in(out.GetData(), out.GetSize());
    b->SetNetworkFile(&in);
    Expose("t", b);
    ASSERT_EQ(Run("x, y = t:LoadNetworkData()"), "");
    b->SetNetworkFile(nullptr);
    EXPECT_EQ(Number("x"), 1.0);
    EXPECT_EQ(String("y"), "a");
    // Without a network file nothing is written or read.
    ASSERT_EQ(Run("s:SaveNetworkData(1); n = select('#', t:LoadNetworkData())"), "");
    // Both sprites had their files taken away above, so saving does nothing and loading returns no
    // value.
    EXPECT_EQ(Number("n"), 0.0);
}

TEST_F(FrameworkScriptTest, ScriptValueRecordsKeepTagsAndRebuildTables)
{
    Core::MemoryFile file;
    ASSERT_EQ(Run("values = { true, 2.5, 'x', CreateColor() }; values[4].R = 1; values[4].G = 0; "
                  "values[4].B = 0; values[4].A = 1"),
              "");
    // The table sits at index top and its four values go above it; WriteScriptValues takes
    // everything from the given index up to the top of the stack.
    lua_getglobal(L, "values");
    const int top = lua_gettop(L);
    for (int i = 1; i <= 4; ++i)
        lua_rawgeti(L, top, i);
    WriteScriptValues(L, file, top + 1);
    // Removes the table along with the values, so that what is on the stack next was put there by
    // the read.
    lua_settop(L, top - 1);
    Core::MemoryFile in(file.GetData(), file.GetSize());
    // The values are left on the stack in their old order, so the first one is at -4 and the table
    // at -1.
    ASSERT_EQ(ReadScriptValues(L, in), 4);
    EXPECT_TRUE(lua_toboolean(L, -4));
    EXPECT_EQ(lua_tonumber(L, -3), 2.5);
    EXPECT_STREQ(lua_tostring(L, -2), "x");
    lua_getfield(L, -1, "className");
    EXPECT_STREQ(lua_tostring(L, -1), "Color");
    // className now lies on top of the table, which has moved to -2.
    lua_getfield(L, -2, "R");
    EXPECT_EQ(lua_tonumber(L, -1), 1.0);
    lua_settop(L, top - 1);

    // A table whose className is not a string stops the write before any byte.
    Core::MemoryFile refused;
    lua_pushnumber(L, 1);
    lua_newtable(L);
    // The write raises a Lua error, which needs a protected call around it. lua_cpcall runs the
    // function on a stack of its own, with the file's address as its only argument, and answers
    // non-zero on an error.
    EXPECT_NE(lua_cpcall(
                  L,
                  [](lua_State* S) {
                      auto* f = static_cast<Core::MemoryFile*>(lua_touserdata(S, 1));
                      lua_pushnumber(S, 1);
                      lua_newtable(S);
                      // Index 1 holds the file's address, so the values to write start at 2.
                      WriteScriptValues(S, *f, 2);
                      return 0;
                  },
                  &refused),
              0);
    lua_settop(L, top - 1);
    // The number before the table could have been written, yet the file is empty: the values are
    // checked before the first byte goes out.
    EXPECT_EQ(refused.GetSize(), 0u);

    // A damaged record yields nothing.
    Core::MemoryFile cut(file.GetData(), file.GetSize() - 3);
    // Only the end of the last value is missing and the first three are whole, but a record is
    // taken entirely or not at all.
    EXPECT_EQ(ReadScriptValues(L, cut), 0);
}

TEST_F(FrameworkScriptTest, SpriteMethods)
{
    Expose("s", a);
    Expose("e", b);
    // Stopped first, so that playing afterwards must come from the script: Play without an
    // argument means true.
    a->Play(false);
    ASSERT_EQ(Run("s:Play()"), "");
    EXPECT_TRUE(a->IsPlaying());
    ASSERT_EQ(Run("s:Play(false)"), "");
    EXPECT_FALSE(a->IsPlaying());
    // Flipped first for the same reason, but here a missing argument means false, the opposite of
    // Play.
    a->SetFlipHorizontal(true);
    ASSERT_EQ(Run("s:SetFlipHorizontal()"), "");
    EXPECT_FALSE(a->GetFlipHorizontal());
    // Calls with too few arguments, or with text where a viewport belongs, return nothing. An
    // animation index past the end and a sprite without animations have to be survived as well.
    ASSERT_EQ(Run(R"(
        nDelay = select('#', s:GetFrameDelay(0))
        delay = s:GetFrameDelay(0, 1)
        nView = select('#', s:IsInViewport('main'))
        frames = s:GetFramesCount(0)
        width = s:GetFrameWidth(0)
        s:SetCurrentAnimationIndex(7)
        s:SetCollisionDataColor(3)
        emptyFrames = e:GetFramesCount(0)
        e:Play()
    )"),
              "");
    EXPECT_EQ(Number("nDelay"), 0.0);
    EXPECT_FLOAT_EQ(static_cast<float>(Number("delay")), 0.25f);
    EXPECT_EQ(Number("nView"), 0.0);
    EXPECT_EQ(Number("frames"), 2.0);
    EXPECT_EQ(Number("width"), 32.0);
    EXPECT_EQ(Number("emptyFrames"), 0.0);
    // A number in place of a colour table is accepted and gives opaque black.
    EXPECT_EQ(a->GetCollisionDataColor(), Math::Color(0.0f, 0.0f, 0.0f, 1.0f));
    // A table is read field by field, so one without A is an error, unlike the plain number above.
    EXPECT_NE(Run("s:SetCollisionDataColor({ R = 1, G = 0, B = 0 })").find("number expected"), std::string::npos);
    ASSERT_EQ(Run("s:SetCollisionDataColor({ R = 1, G = 0, B = 0, A = 0.5 }); c = s:GetCollisionDataColor(); ca = c.A"),
              "");
    EXPECT_EQ(Number("ca"), 0.5);
}

TEST_F(FrameworkScriptTest, SpriteMadeFromAScript)
{
    // The constructor reads its arguments from the stack, starting at the bottom. Anything left
    // over from earlier calls would be taken for an argument, so the stack is emptied before each
    // sprite.
    lua_settop(L, 0);
    lua_pushstring(L, "sheet.png");
    Core::SmartPtr<Plaxen::Sprite> named(CORE_NEW Plaxen::Sprite(L));
    EXPECT_EQ(named->GetAnimationsCount(), 1);
    // A sheet given by name is one single frame, so its width is the full 64.
    EXPECT_EQ(named->GetFrameWidth(0), 64);
    EXPECT_TRUE(named->IsScriptEnabled());
    lua_settop(L, 0);
    lua_pushstring(L, "..\\Animations\\sheet.png");
    Core::SmartPtr<Plaxen::Sprite> outside(CORE_NEW Plaxen::Sprite(L));
    // A name that climbs out of its folder with a backslash makes a sprite with nothing to draw.
    EXPECT_EQ(outside->GetEngineSprite(), nullptr);

    Core::SmartPtr<Plaxen::SpriteAnimation> first(
        CORE_NEW Plaxen::SpriteAnimation(ObjectsTest::ProgramFolder::SheetPath().ToStd(), 2, 1, 2, 0.1f));
    Core::SmartPtr<Plaxen::SpriteAnimation> second(
        CORE_NEW Plaxen::SpriteAnimation(ObjectsTest::ProgramFolder::SheetPath().ToStd(), 1, 1, 1, 0.1f));
    lua_settop(L, 0);
    // Several animations are pushed in the order they are to have. The first has frames of 32 and
    // the second of 64, so the width checked below tells which one is current.
    first->PushToLua(L);
    second->PushToLua(L);
    Core::SmartPtr<Plaxen::Sprite> two(CORE_NEW Plaxen::Sprite(L));
    EXPECT_EQ(two->GetAnimationsCount(), 2);
    EXPECT_EQ(two->GetCurrentAnimationIndex(), 0);
    EXPECT_EQ(two->GetFrameWidth(two->GetCurrentAnimationIndex()), 32);
    lua_settop(L, 0);
    lua_pushnumber(L, 4);
    Core::SmartPtr<Plaxen::Sprite> number(CORE_NEW Plaxen::Sprite(L));
    EXPECT_EQ(number->GetEngineSprite(), nullptr);
    lua_settop(L, 0);
}

TEST_F(FrameworkScriptTest, CloneOfAScriptedSpriteRunsItsScriptWithItsOwnSelf)
{
    std::ofstream(folder / "Resources/Scripts/who.lua") << "function Who() return self:GetID() end\n";
    lua_settop(L, 0);
    Core::SmartPtr<Plaxen::Sprite> scripted(CORE_NEW Plaxen::Sprite(L)); // a script-made object runs its hooks
    scripted->SetScript("who.lua");
    scripted->RunScript();
    Expose("s", scripted.Get());
    // The clone is asked through its own script. If it shared the original's self, both calls
    // would return the same identifier.
    ASSERT_EQ(Run("c = s:Clone(); mine = c:ObjectFunction('Who', 1); theirs = s:ObjectFunction('Who', 1); "
                  "c:SetName('copy')"),
              "");
    EXPECT_EQ(Number("theirs"), scripted->GetID());
    EXPECT_NE(Number("mine"), Number("theirs"));
    lua_getglobal(L, "c");
    // The script made the clone and its handle does not keep it alive, so this pointer takes it
    // over and frees it at the end of the test.
    Core::SmartPtr<Plaxen::Sprite> clone(static_cast<Plaxen::Sprite*>(ReadObjectPointer(L, -1)));
    lua_pop(L, 1);
    EXPECT_EQ(clone->GetName(), "copy");
    EXPECT_EQ(Number("mine"), clone->GetID());
}

TEST_F(FrameworkScriptTest, LevelMethods)
{
    Expose("l", Level());
    // An unknown layer, given by index or by name, returns no value, whereas a search for objects
    // that finds none returns an empty table, so its length can still be taken.
    ASSERT_EQ(Run(R"(
        nIndex = select('#', l:GetLayer(5))
        nName = select('#', l:GetLayer('nope'))
        front = l:GetLayer('Front')
        objects = l:GetGameObjects()
        count = #objects
        kind = getmetatable(objects[1]) == getmetatable(l:GetGameObjectsByName('a')[1])
        named = #l:GetGameObjects('b')
        none = #l:GetGameObjects('nobody')
        juke = l:GetJukeBox()
        l:AddManagedObject(front)
        nByName = select('#', l:GetGameObjectsByName())
        l:SetClearColor({ R = 0.5, G = 0.25, B = 0, A = 1 })
        levelName = l:GetName()
    )"),
              "");
    EXPECT_EQ(Number("nIndex"), 0.0);
    EXPECT_EQ(Number("nName"), 0.0);
    // The sprites a and b, which the layer took in during SetUp's frames.
    EXPECT_EQ(Number("count"), 2.0);
    EXPECT_EQ(Number("named"), 1.0);
    EXPECT_EQ(Number("none"), 0.0);
    EXPECT_EQ(Number("nByName"), 0.0);
    EXPECT_EQ(String("levelName"), "Arena");
    EXPECT_EQ(Level()->GetClearColor(), Math::Color(0.5f, 0.25f, 0.0f, 1.0f));
    lua_getglobal(L, "juke");
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_getglobal(L, "objects");
    lua_rawgeti(L, -1, 1);
    // Class metatables are kept in the registry under their script names, so comparing the two
    // tables without metamethods tells which class the handle was made for.
    lua_getmetatable(L, -1);
    lua_getfield(L, LUA_REGISTRYINDEX, "Sprite");
    EXPECT_TRUE(lua_rawequal(L, -1, -2)); // objects come with their own class's methods
    lua_settop(L, 0);
}

TEST_F(FrameworkScriptTest, CameraTextAndViewport)
{
    lua_settop(L, 0);
    // With an empty stack the camera falls back to a field of view of 45; a number on the stack
    // replaces it.
    Core::SmartPtr<Plaxen::Camera> plain(CORE_NEW Plaxen::Camera(L));
    EXPECT_FLOAT_EQ(plain->GetFOV(), 45.0f);
    lua_pushnumber(L, 60);
    Core::SmartPtr<Plaxen::Camera> wide(CORE_NEW Plaxen::Camera(L));
    lua_settop(L, 0);
    EXPECT_FLOAT_EQ(wide->GetFOV(), 60.0f);
    Expose("cam", wide.Get());
    ASSERT_EQ(Run("before = cam:IsActiveListener(); cam:MakeActiveListener(); n = select('#', cam:IsActiveListener())"),
              "");
    EXPECT_TRUE(wide->IsActiveListener());
    // The query returns exactly one value, here after the camera has been made the listener.
    EXPECT_EQ(Number("n"), 1.0);

    lua_pushstring(L, "only text");
    Core::SmartPtr<Plaxen::Text> text(CORE_NEW Plaxen::Text(L));
    lua_settop(L, 0);
    // One string alone is not taken as the text to show, so the object starts empty and SetText
    // fills it.
    EXPECT_EQ(text->GetText(), "");
    Expose("txt", text.Get());
    ASSERT_EQ(Run("txt:SetText('score'); said = txt:GetText(); txt:SetPosition(3, 4)"), "");
    EXPECT_EQ(String("said"), "score");
    EXPECT_FLOAT_EQ(text->GetPositionY(), 4.0f);

    // Three numbers are one too few for a place and a size, so they are all ignored and the
    // standard 800 by 600 is used.
    for (int i : {1, 2, 3})
        lua_pushinteger(L, i);
    Core::SmartPtr<Plaxen::Viewport> standard(CORE_NEW Plaxen::Viewport(L));
    lua_settop(L, 0);
    EXPECT_EQ(standard->GetWidth(), 800);
    EXPECT_EQ(standard->GetHeight(), 600);
    for (int i : {10, 20, -5, 100})
        lua_pushinteger(L, i);
    Core::SmartPtr<Plaxen::Viewport> thin(CORE_NEW Plaxen::Viewport(L));
    lua_settop(L, 0);
    // The width was given as -5; a negative size becomes 0 while the other three numbers are kept.
    EXPECT_EQ(thin->GetWidth(), 0);
    Expose("vp", thin.Get());
    // Besides the getters this tries arguments that must change nothing: a number as camera, a
    // position with one coordinate and a background name that leaves its folder.
    ASSERT_EQ(Run(R"(
        x, y, w, h = vp:Get()
        nCam = select('#', vp:GetCamera())
        vp:SetCamera(5)
        vp:Set(1, 2, 30, 40)
        width = vp:GetWidth()
        vp:SetPosition(7)
        px = vp:GetPositionX()
        vp:SetBackground('..')
        background = vp:GetBackground()
    )"),
              "");
    EXPECT_EQ(Number("x"), 10.0);
    EXPECT_EQ(Number("y"), 20.0);
    EXPECT_EQ(Number("w"), 0.0);
    EXPECT_EQ(Number("h"), 100.0);
    EXPECT_EQ(Number("nCam"), 0.0);
    EXPECT_EQ(thin->GetCamera(), nullptr);
    EXPECT_EQ(Number("width"), 30.0);
    // SetPosition(7) lacks its second number, so x is still the 1 from Set.
    EXPECT_EQ(Number("px"), 1.0);
    EXPECT_EQ(String("background"), "");
    EXPECT_NE(Run("vp:SetCamera(vp)").find("another class"), std::string::npos);
    // The refused viewport must not end up stored as the camera either.
    EXPECT_EQ(thin->GetCamera(), nullptr);
    ASSERT_EQ(Run("vp:SetCamera(cam); camera = vp:GetCamera(); fov = camera:GetFOV()"), "");
    EXPECT_EQ(thin->GetCamera(), wide.Get());
    EXPECT_EQ(Number("fov"), 60.0);
}

// A viewport's place is whole pixels: a script's number no int holds puts it at 0.
TEST_F(FrameworkScriptTest, ViewportPositionsNoIntHoldsGiveZero)
{
    Core::SmartPtr<Plaxen::Viewport> viewport(CORE_NEW Plaxen::Viewport(10, 20, 30, 40));
    Expose("vp", viewport.Get());
    struct Case {
        const char* number;
        int position;
    };
    // Converting a double that an int cannot hold is undefined in C++, so such numbers must be
    // caught before the cast. 2 ^ 31 is one more than the largest int, and 2 ^ 32 + 5 would show
    // up as 5 if it wrapped. Numbers that fit lose their fraction towards zero, so -3.9 gives -3.
    for (const Case& c : {Case{"0 / 0", 0}, Case{"1e300", 0}, Case{"-1 / 0", 0}, Case{"2 ^ 32 + 5", 0},
                          Case{"2 ^ 31", 0}, Case{"-3.9", -3}, Case{"2 ^ 30", 1 << 30}}) {
        SCOPED_TRACE(c.number);
        // Moving to 7 first shows that a 0 was really stored; a call that ignored its number would
        // leave the 7.
        for (const char* call : {"vp:SetPosition(7, 7); vp:SetPosition(N, N)",
                                 "vp:SetPosition(7, 7); vp:SetPositionX(N); vp:SetPositionY(N)"}) {
            // Each N is replaced by the number's text. The search starts at the front again every
            // time, so a number written with a capital N would never let the loop end.
            std::string chunk = call;
            for (std::size_t at; (at = chunk.find('N')) != std::string::npos;)
                chunk.replace(at, 1, c.number);
            ASSERT_EQ(Run(chunk), "") << chunk;
            int x = 0, y = 0, width = 0, height = 0;
            viewport->Get(x, y, width, height);
            EXPECT_EQ(x, c.position) << chunk;
            EXPECT_EQ(y, c.position) << chunk;
            // Moving the viewport leaves its size alone.
            EXPECT_EQ(width, 30);
        }
    }
}

TEST_F(FrameworkScriptTest, SoundAndParticleSystemOfferTheSceneObjectMethods)
{
    Core::SmartPtr<Plaxen::Sound> sound(CORE_NEW Plaxen::Sound());
    Core::SmartPtr<Plaxen::ParticleSystem> particles(CORE_NEW Plaxen::ParticleSystem());
    Expose("snd", sound.Get());
    Expose("ps", particles.Get());
    // Calls without their argument, or with a number where a table belongs, must pass without an
    // error here.
    ASSERT_EQ(Run(R"(
        snd:SetPosition(5, 6)
        snd:SetVolume()
        ps:SetPositionY(9)
        nEmitter = select('#', ps:GetEmitter())
        ps:SetGravity(3)
        snd:Destroy()
    )"),
              "");
    EXPECT_FLOAT_EQ(sound->GetPositionX(), 5.0f);
    EXPECT_FLOAT_EQ(particles->GetPositionY(), 9.0f);
    EXPECT_EQ(Number("nEmitter"), 0.0);
    // Destroying may happen at once or be put off until later, so either state is accepted; the
    // smart pointer keeps the object readable.
    EXPECT_TRUE(sound->IsDestroyRequested() || sound->IsDestroyed());
}

} // namespace

namespace {
// A 10 by 10 box: a segment facing right on its right side and a circle of radius 2 about its
// middle.
Collision2D::CollisionActor* MakeProbeActor()
{
    auto* actor = CORE_NEW Collision2D::CollisionActor();
    auto* animation = CORE_NEW Collision2D::CollisionAnimation();
    auto* frame = CORE_NEW Collision2D::CollisionFrame();
    frame->SetBoundingRectangle(Collision2D::VekRect(5, -5, 5, -5), true);
    // The order of the end points decides which way a segment faces: running down at x = 5 it
    // faces right, and the next one, running up at x = -5, faces left.
    frame->AddCollisionData(Math::Point2D(5, 5), Math::Point2D(5, -5), 11, true);
    frame->AddCollisionData(Math::Point2D(-5, -5), Math::Point2D(-5, 5), 13, true);
    frame->AddCollisionData(Math::Point2D(0, 0), 2.0f, 12, true);
    animation->AddCollisionFrame(frame);
    actor->AddCollisionAnimation(animation);
    return actor;
}
} // namespace

TEST_F(FrameworkScriptTest, CollisionResultGettersAnswerTheRecordsOfARealPass)
{
    Collision2D::CollisionEngine& engine = *game->GetCollisionEngine();
    const unsigned char collisionLayer = layer->GetCollisionId();
    // The bodies below all use this actor by plain pointer. It is declared before them, so it is
    // destroyed after them.
    std::unique_ptr<Collision2D::CollisionActor, void (*)(Collision2D::CollisionActor*)> actor(
        MakeProbeActor(), Collision2D::DeleteCollisionActor);
    auto body = [&](const char* name, float x, float y, bool shapes) {
        Core::SmartPtr<Plaxen::GameObject> object(CORE_NEW Plaxen::GameObject());
        object->SetName(name);
        object->SetPosition(x, y);
        auto* collision = CORE_NEW Collision2D::DynamicObject();
        collision->AddCollisionData(actor.get(), 0, 0);
        // Chooses how the body is tested: true compares the segments and the circle, false only
        // the bounding rectangle.
        collision->SetCollisionType(shapes);
        collision->SetCollisionThickness(1.0f);
        // Sets each entry, so the bodies can meet whatever layer number the game gave this one.
        for (int z = 0; z < Collision2D::DynamicObject::CanCollideEntries; ++z)
            collision->SetCanCollid(static_cast<unsigned char>(z), true);
        object->AddCollision(collision, collisionLayer);
        // Forgets the way to the starting place, so that the next pass sees only the movement made
        // after this.
        object->GetCollisionObject()->ResetMotion();
        return object;
    };
    // The probe runs right along y = 100 past a box tested by rectangles, a box with shapes,
    // a static circle, a wall facing it and a used tile.
    auto probe = body("probe", 100, 100, true);
    // This box covers y from 98 to 108 and the next one y from 92 to 102, so the probe's line at y
    // = 100 crosses both.
    auto boxed = body("boxed", 140, 103, false);
    auto shaped = body("shaped", 150, 97, true);
    auto* circle = CORE_NEW Collision2D::StaticCollisionCircle();
    circle->SetCircle(CORE_NEW Math::Circle2D(Math::Point2D(130, 100), 3));
    // The identifiers 21 and 22 have no meaning for the engine; the script reads them back to show
    // which object it was told about.
    circle->SetUserId(21);
    engine.AddObject(circle, collisionLayer, Math::Vector2D());
    auto* wall = CORE_NEW Collision2D::StaticCollisionLineSegment();
    wall->SetLineSegment(CORE_NEW Math::LineSegment2D(Math::Point2D(155, 90), Math::Point2D(155, 110)));
    wall->SetUserId(22);
    engine.AddObject(wall, collisionLayer, Math::Vector2D());
    // Eight cells of 32 make 256, the size of the rectangle set below. The file has to be written
    // before ReadInformation opens it.
    std::ofstream(folder / "map.txt") << "C: 8\nR: 8\nCell:32\nTiles Count:1\n\nT\nN:   1\nDurations: 1\n"
                                         "Image Nums:  1\nIDs:6\n\nAssignments:1\n(4,3,0)\n";
    auto* map = CORE_NEW Collision2D::TileMap();
    map->ReadInformation(folder / "map.txt");
    map->SetBoundingRectangle(256, 0, 256, 0);
    engine.AddObject(map, collisionLayer, Math::Vector2D(0, 0));

    // One step from x = 100 to 160. The circle at 130, the boxes at 140 and 150 and the wall at
    // 155 all lie in between, so they are found only if the whole path is tested.
    probe->SetPosition(160, 100);
    game->Frame();
    Plaxen::CollisionInfo info = probe->GetCollisionInfo();
    // false counts the hits found by rectangles and true those found by shapes. These checks make
    // sure that there is a record behind every getter the script calls.
    ASSERT_GE(info.GetNumberOfCollidedSprites(false), 1);
    ASSERT_GE(info.GetNumberOfCollidedSprites(true), 1);
    ASSERT_NE(info.GetCollidedCircleData(0), nullptr);
    ASSERT_NE(info.GetCollidedLineSegmentData(0), nullptr);
    ASSERT_NE(info.GetCollidedTileMapData(0), nullptr);

    Expose("p", probe.Get());
    // The getters build their results through global Create functions. Each one defined here
    // stamps its own name into kind, so the answer shows which record type was made, and fill
    // copies a list into a table.
    ASSERT_EQ(Run(R"(
        local function make(kind) return function() return { kind = kind } end end
        for _, kind in ipairs({ "COLLISION_C", "BRECT_C", "CIR_C", "LNS_C", "DGEO_C", "TMAP_DATA_BASE",
                                "TMAP_DATA", "TMAP_C" }) do
            _G["Create" .. kind] = make(kind)
        end
        local function fill(t, ...)
            for i, v in ipairs({ ... }) do t[i] = v end
            return t
        end
        CreateArrayTable, CreateArrayTableVar = fill, fill
        circle = p:GetCollidedCircleData(0)
        segment = p:GetCollidedLineSegmentData(0)
        tiles = p:GetCollidedTileMapData(0)
        rectangle = p:GetCollidedSpriteData(0)
        geometry = p:GetCollidedSpriteData(0, true)
        circleKind, circleUser = circle.kind, circle.userId
        segmentKind, segmentUser = segment.kind, segment.userId
        tilesKind, tileStatic = tiles.kind, tiles.currentStaticIdsNumber
        rectangleKind, rectangleId = rectangle.kind, rectangle.id
        geometryKind, geometryId = geometry.kind, geometry.id
        missing = p:GetCollidedCircleData(5)
    )"),
              "");
    EXPECT_EQ(String("circleKind"), "CIR_C");
    EXPECT_EQ(Number("circleUser"), 21.0);
    EXPECT_EQ(String("segmentKind"), "LNS_C");
    EXPECT_EQ(Number("segmentUser"), 22.0);
    EXPECT_EQ(String("tilesKind"), "TMAP_C");
    // The expected count comes from the C++ record, so the script's answer is compared with the
    // same pass.
    EXPECT_EQ(Number("tileStatic"), static_cast<double>(info.GetCollidedTileMapData(0)->currentStaticIdsNumber));
    EXPECT_EQ(String("rectangleKind"), "BRECT_C");
    // The box tested by rectangles is the one reported without the extra argument; with true, the
    // box with shapes is reported.
    EXPECT_EQ(Number("rectangleId"), static_cast<double>(boxed->GetCollisionId()));
    EXPECT_EQ(String("geometryKind"), "DGEO_C");
    EXPECT_EQ(Number("geometryId"), static_cast<double>(shaped->GetCollisionId()));
    lua_getglobal(L, "missing");
    // An index past the last record leaves the variable nil instead of raising an error.
    EXPECT_TRUE(lua_isnil(L, -1));
    lua_pop(L, 1);
}
