// Collision results and objects as scripts see them, through a real script engine state.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <unistd.h>

#include "CollisionTestSupport.h"
#include "collision/Collision_Engine.h"
#include "core/PAL_FileSystem.h"
#include "script/Lua_ScriptEngine.h"

using namespace Collision2D;

namespace {

namespace fs = std::filesystem;

// The game's script constructors, and array helpers that count their calls' arguments.
const char* const Prelude = R"(
function CreatePoint() return { className = "Point2D" } end
function CreateVector() return { className = "Vector2D" } end
for _, name in ipairs({ "COLLISION_C", "BRECT_C", "CIR_C", "LNS_C", "DGEO_C", "TMAP_DATA_BASE", "TMAP_DATA", "TMAP_C" }) do
    _G["Create" .. name] = function() return { kind = name } end
end
lastVarCount = 0
function CreateArrayTable(t, a, b, c, d) t[1] = a; t[2] = b; t[3] = c; t[4] = d end
function CreateArrayTableVar(t, ...)
    lastVarCount = select("#", ...) + 1
    for i = 1, select("#", ...) do t[i] = select(i, ...) end
end
)";

// Gives each test its own script engine state with the Prelude loaded, since the Push functions
// build their tables through these global constructors. Tests put C++ objects or converted records
// into Lua globals and read them back as strings through Eval.
class CollisionScriptTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        folder = fs::temp_directory_path() / ("collision_script_" + std::to_string(::getpid()));
        fs::create_directories(folder / "Resources" / "Scripts");
        PAL::SetApplicationDirectory(folder.c_str());
        InitScriptEngine();
        L = GetGlobalLuaState();
        ASSERT_EQ(luaL_dostring(L, Prelude), 0);
    }
    void TearDown() override
    {
        // The engine stops before its application directory is reset and deleted.
        ShutdownScriptEngine();
        PAL::SetApplicationDirectory(nullptr);
        fs::remove_all(folder);
    }
    // Runs a chunk that returns one value and answers it as a string.
    std::string Eval(const std::string& chunk)
    {
        // On failure the message replaces the value, prefixed with "error: ", so a broken chunk
        // shows up in the comparison of the calling test.
        if (luaL_dostring(L, chunk.c_str()) != 0) {
            std::string error = lua_tostring(L, -1);
            lua_pop(L, 1);
            return "error: " + error;
        }
        // Copies the text before the stack is cleared, because Lua's own string may be collected
        // once its value is gone. Clearing drops whatever the caller had on the stack too, so
        // anything needed later belongs in a global.
        std::string value = luaL_tolstring_or(L, -1);
        lua_settop(L, 0);
        return value;
    }
    static std::string luaL_tolstring_or(lua_State* L, int index)
    {
        // Booleans and nil come first because lua_tostring gives null for both. Tables and
        // userdata end up as "?".
        if (lua_isboolean(L, index))
            return lua_toboolean(L, index) ? "true" : "false";
        if (lua_isnil(L, index))
            return "nil";
        const char* s = lua_tostring(L, index);
        return s ? s : "?";
    }
    // Pushes a converted record as the global `r`.
    void SetGlobal(int tableIndex)
    {
        // A failed assertion leaves only this helper; the test goes on with whatever `r` held
        // before.
        ASSERT_GT(tableIndex, 0);
        lua_pushvalue(L, tableIndex);
        lua_setglobal(L, "r");
        lua_settop(L, 0);
    }

    fs::path folder;
    lua_State* L = nullptr;
};

} // namespace

TEST_F(CollisionScriptTest, ShapeRecordBecomesATable)
{
    // A null record gives -1 instead of a stack index and must leave nothing on the stack.
    EXPECT_EQ(PushCIR_C(L, nullptr), -1);
    EXPECT_EQ(lua_gettop(L), 0);

    CIR_C record;
    record.id = 34022720;
    record.numberOfIntersectedPoints = 2;
    record.contactPoint[1] = Math::Point2D(3, -4);
    record.normal[1] = Math::Vector2D(0, 1);
    // Above the range of a signed 32-bit integer, so a signed conversion would turn it negative.
    record.userId = 4000000000u;
    record.myLineSegmentUserId[0] = 12;
    SetGlobal(PushCIR_C(L, &record));
    EXPECT_EQ(Eval("return r.kind"), "CIR_C");
    EXPECT_EQ(Eval("return r.id"), "34022720");
    EXPECT_EQ(Eval("return r.numberOfIntersectedPoints"), "2");
    EXPECT_EQ(Eval("return r.userId"), "4000000000");
    // Arrays count from 1 in Lua, so the C++ entry 1 is read at index 2.
    EXPECT_EQ(Eval("return r.contactPoint[2].X .. ',' .. r.contactPoint[2].Y"), "3,-4");
    EXPECT_EQ(Eval("return r.contactPoint[1].className"), "Point2D");
    EXPECT_EQ(Eval("return r.normal[2].className .. r.normal[2].Y"), "Vector2D1");
    // The fourth circle id was not set here and shows the default that a new record holds.
    EXPECT_EQ(Eval("return r.myLineSegmentUserId[1] .. ',' .. r.myCircleUserId[4]"), "12,192038273");
    EXPECT_EQ(Eval("return r.penetrationDistance"), "0");
}

TEST_F(CollisionScriptTest, NestedPoolsHoldEveryRecord)
{
    // Pools hold the records written so far; the tables cover the whole capacity.
    DGEO_C record;
    record.CommitLineSegmentResult();
    // The first commit left record 1 waiting; it is filled here and counted by the second commit.
    record.lineSegments[1].userId = 77;
    record.CommitLineSegmentResult();
    // Size and capacity are set by hand with no commit, so the table must have 10 entries beside a
    // count of 0.
    record.circles.resize(10);
    record.buffer_Circles = 10;
    SetGlobal(PushDGEO_C(L, &record));
    // Only three line segment records are stored, two committed and one waiting, yet the table is
    // filled up to the capacity of 5.
    EXPECT_EQ(Eval("return #r.lineSegments .. ',' .. #r.circles"), "5,10");
    EXPECT_EQ(Eval("return r.lineSegments[2].kind .. r.lineSegments[2].userId"), "LNS_C77");
    EXPECT_EQ(Eval("return r.currentLineSegmentsNumber .. ',' .. r.currentCirclesNumber .. ',' .. r.buffer_Circles"),
              "2,0,10");

    TMAP_C tiles;
    for (int k = 0; k < 20; ++k)
        tiles.AddNewEntry(TMAP_DATA());
    ASSERT_EQ(tiles.buffer_NewIds, 25u);
    ASSERT_EQ(tiles.newEntries.size(), 20u);
    SetGlobal(PushTMAP_C(L, &tiles));
    // The helper counts the table as well: 20 static entries + 1 = 21. The new entries, with a
    // capacity of 25, would have given 26.
    EXPECT_EQ(Eval("return lastVarCount"), "21"); // the static entries, converted last
    EXPECT_EQ(Eval("return #r.newEntries .. ',' .. r.newEntries[1].kind .. ',' .. r.currentNewIdsNumber"),
              "25,TMAP_DATA,20");

    BRECT_C rectangle;
    rectangle.rectangleIntersection = VekRect(10, 1, 2, 3);
    SetGlobal(PushBRECT_C(L, &rectangle));
    EXPECT_EQ(Eval("return r.rectangleIntersection.top .. ',' .. r.rectangleIntersection.bottom"), "10,3");
    // Rectangle tables have no such key, while a circle's table holds 0 for it.
    EXPECT_EQ(Eval("return r.penetrationDistance"), "nil");
}

TEST_F(CollisionScriptTest, ObjectsAnswerTheirScriptMethods)
{
    // Declared before the engine and so destroyed after it: the object is given this actor below.
    CollisionTest::ActorPtr actor(CollisionTest::MakeActor({{{1, 1, 1}}, {{0, 0, 0}, {2, 0, 0}}}));
    CollisionEngine engine;
    engine.Clear();
    engine.AddLayer();
    auto* object = CORE_NEW DynamicObject();
    ObjectId id = engine.AddObject(object, 0, Math::Vector2D(5, 6));
    object->PushToLua(L);
    lua_setglobal(L, "o");
    actor->PushToLua(L);
    lua_setglobal(L, "actor");
    engine.PushToLua(L);
    lua_setglobal(L, "engine");
    lua_pushnumber(L, id);
    lua_setglobal(L, "id");

    Eval("o:SetZCollision(256)");
    // The value is kept in one byte, so 256 wraps to 0.
    EXPECT_EQ(object->GetZCollision(), 0);
    Eval("o:AddCollisionData(actor, 1, 1)");
    // Animation and frame numbers from scripts count from 0, unlike Lua arrays: 1, 1 picks the
    // second frame of the second group.
    EXPECT_EQ(object->GetCurrentFrame(), actor->GetFrame(1, 1));
    Eval("o:SetCanCollid(7, true)");
    EXPECT_EQ(Eval("return o:GetCanCollid(7)"), "true");
    EXPECT_EQ(Eval("return engine:GetDynamicObjectCanCollid(id, 7)"), "true");
    // Too few arguments do nothing; a rectangle is the script's own copy.
    EXPECT_EQ(Eval("return o:GetCanCollid()"), "nil");
    EXPECT_EQ(Eval("local b = o:GetBoundingRectangle(); b.top = 99; return b.top"), "99");
    // The setter's return value serves as the object id for the getter, and 300 - 256 = 44.
    EXPECT_EQ(Eval("return engine:GetObjectZCollision(engine:SetObjectZCollision(id, 300))"), "44");
    EXPECT_EQ(Eval("return engine:GetMaximumInterpolationValue()"), std::to_string(GetMaximumInterpolationValue()));
    // A value of another class where an actor is expected is an error that changes nothing.
    EXPECT_NE(Eval("o:SetCollisionActor(o, 0, 0)").find("another class"), std::string::npos);
    EXPECT_EQ(object->GetCollisionActor(), actor.get());
}

TEST_F(CollisionScriptTest, StaticShapesWithoutGeometryAnswerNil)
{
    // The receiver is on top of the stack: a getter that pushed nothing would hand it back.
    StaticCollisionCircle circle;
    StaticCollisionLineSegment segment;
    circle.PushToLua(L);
    lua_setglobal(L, "c");
    segment.PushToLua(L);
    lua_setglobal(L, "s");
    EXPECT_EQ(Eval("return c:GetCircle() == nil"), "true");
    EXPECT_EQ(Eval("return s:GetLineSegment() == nil"), "true");
    // Set from C++ after the push, yet visible through the same globals: the script value refers
    // to this object and is no copy.
    circle.SetCircle(CORE_NEW Math::Circle2D(Math::Point2D(1, 2), 3));
    segment.SetLineSegment(CORE_NEW Math::LineSegment2D(Math::Point2D(0, 0), Math::Point2D(4, 0)));
    EXPECT_EQ(Eval("local g = c:GetCircle(); return g ~= c and type(g) == 'userdata'"), "true");
    EXPECT_EQ(Eval("local g = s:GetLineSegment(); return g ~= s and type(g) == 'userdata'"), "true");
}

TEST_F(CollisionScriptTest, TileMapScriptMethods)
{
    TileMap map;
    map.PushToLua(L);
    lua_setglobal(L, "map");
    Eval("map:SetZCollision(300)");
    EXPECT_EQ(map.GetZCollision(), 44);
    Eval("map:SetBoundingRectangle(1, 2)"); // too few: nothing
    // The order is top, left, right, bottom, which makes left -5 and bottom -10.
    Eval("map:SetBoundingRectangle(10, -5, 5, -10)");
    EXPECT_EQ(Eval("local r = map:GetBoundingRectangle(); return r.left .. ',' .. r.bottom"), "-5,-10");
    // A new map has width 0, so even cell 0, 0 does not exist and the answer is nil.
    EXPECT_EQ(Eval("return map:GetCell(0, 0)"), "nil");
    EXPECT_EQ(Eval("return map:Width()"), "0");
}
