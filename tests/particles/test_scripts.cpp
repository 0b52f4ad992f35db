// The script side of particles: systems made and driven from Lua, emitters answering through
// their own scripts, and what happens to those scripts when emitters are cloned, saved and loaded.
#include <gtest/gtest.h>

#include <lua.hpp>

#include <algorithm>
#include <cstring>

#include "ParticleTestSupport.h"
#include "core/math/Math_Utilities.h"
#include "particles/Plaxen_ParticleSystem.h"
#include "particles/Plaxen_PolylinePath.h"
#include "script/Lua_ScriptEngine.h"

using Core::SmartPtr;
using Math::Color;
using Math::Point2D;
using Math::Vector2D;
using namespace Plaxen;

namespace {

// Objects made or handed back by scripts; the test owns them.
std::vector<SmartPtr<Core::Object>>* g_owned = nullptr;

// Lua binding: the constructor takes its arguments from the Lua stack, so the number a script
// passes decides what gets built. The test's reference is stored before the object is pushed, so
// the system stays alive for the test however long the script keeps its name for it. It needs
// g_owned set, which SetUp does before registering the function.
int NewParticleSystem(lua_State* L)
{
    auto* system = CORE_NEW ParticleSystem(L);
    g_owned->emplace_back(system);
    return system->PushToLua(L);
}

// Scripts hand over the clones they make here so that the fixture's list holds a reference until
// TearDown. An argument that does not cast to Core::Object is skipped, and Lua gets no results
// back.
int Adopt(lua_State* L)
{
    if (auto* object = dynamic_cast<Core::Object*>(ReadObjectPointer(L, 1)))
        g_owned->emplace_back(object);
    return 0;
}

// Gives each test a main Lua state that can build particle systems, plus helpers that move values
// between that state, or an emitter's own script state, and the C++ checks.
class ParticleScripts : public ParticleTest::ScriptFixture {
protected:
    // The base set-up comes first because the registrations below need L. The fixed seed makes the
    // random draws repeat from run to run.
    void SetUp() override
    {
        ScriptFixture::SetUp();
        g_owned = &owned;
        lua_register(L, "NewParticleSystem", NewParticleSystem);
        lua_register(L, "Adopt", Adopt);
        lua_pushstring(L, ParticleTest::ProgramFolder::TexturePath().c_str());
        lua_setglobal(L, "texture");
        Math::SeedRandom(1);
    }
    void TearDown() override
    {
        // Everything holding a script goes before the script engine does.
        owned.clear();
        // The two Lua bindings reach the list through this pointer, so it must not outlive the
        // fixture that holds the list.
        g_owned = nullptr;
        ScriptFixture::TearDown();
    }

    // A global of the main state (or of a script's thread) as a number.
    static double Number(lua_State* S, const char* name)
    {
        // In Lua 5.1 this pseudo-index means the global table of the state passed in, so an
        // emitter's script state yields its own variable of that name and not the main state's.
        lua_getfield(S, LUA_GLOBALSINDEX, name);
        // Lua converts nil, booleans and tables to 0 here, so a global that was never set reads
        // the same as one holding 0.
        const double v = lua_tonumber(S, -1);
        lua_pop(S, 1);
        return v;
    }
    static Core::Base* Object(lua_State* S, const char* name)
    {
        lua_getfield(S, LUA_GLOBALSINDEX, name);
        Core::Base* object = ReadObjectPointer(S, -1);
        lua_pop(S, 1);
        return object;
    }
    template <class T>
    T* Global(const char* name)
    {
        // The cast gives null when the global holds an object of another type, which is why the
        // tests assert on the result before using it.
        return dynamic_cast<T*>(Object(L, name));
    }
    // Binds a name in the main state and adds nothing to the owned list; keeping the object alive
    // is left to the caller.
    void Set(const char* name, Core::Object* object)
    {
        object->PushToLua(L);
        lua_setglobal(L, name);
    }

    // References to what scripts made or adopted, dropped in TearDown while the Lua states still
    // exist.
    std::vector<SmartPtr<Core::Object>> owned;
};

// Each hook leaves a trace the tests can count. Loading the chunk sets updates to 0, while
// constructed, loads and clones stay nil until their hook first runs. The position depends on the
// time: t = 0.5 gives the point (5, 50) with direction (0, 1).
const char* const EmitterScript = "updates = 0\n"
                                  "function Constructor() constructed = (constructed or 0) + 1 end\n"
                                  "function GetPositionAndDirection(t)\n"
                                  "  local p = CreatePoint(); p.X = 5; p.Y = t * 100\n"
                                  "  local v = CreateVector(); v.X = 0; v.Y = 1\n"
                                  "  return p, v\n"
                                  "end\n"
                                  "function Update(dt) updates = updates + dt end\n"
                                  "function f(x) return x + 1, x + 2 end\n"
                                  "function Load() loads = (loads or 0) + 1 end\n"
                                  "function OnClone(source) clonedFrom = source; clones = (clones or 0) + 1 end\n";

} // namespace

TEST_F(ParticleScripts, ASystemMadeFromAScriptHasItsPoolGravityAndPointEmitter)
{
    // The fourth argument, gravity, separates the two cases: ps has it and gets a node and an
    // emitter, bare stops at three. Counting with select('#') tells a call that returns no value
    // from one that returns nil, which would count as 1.
    Run("ps = NewParticleSystem(texture, 50, 64, (function() local v = CreateVector(); v.X = 0; v.Y = -10; return v end)())\n"
        "bare = NewParticleSystem(texture, 50, 64)\n"
        "emitterCount = select('#', bare:GetEmitter())\n");
    auto* ps = Global<ParticleSystem>("ps");
    ASSERT_NE(ps, nullptr);
    EXPECT_TRUE(ps->IsScriptEnabled());
    EXPECT_EQ(ps->GetParticles().size(), 50u);
    // A new pool has its full size but every slot starts dead.
    EXPECT_EQ(std::count_if(ps->GetParticles().begin(), ps->GetParticles().end(), [](auto& p) { return p.alive; }), 0);
    EXPECT_EQ(ps->GetGravity(), Vector2D(0, -10));
    auto* point = dynamic_cast<PointEmitter*>(ps->GetEmitter().Get());
    ASSERT_NE(point, nullptr);
    // The default emitter covers the full circle, 0 to 360 degrees.
    EXPECT_EQ(point->GetMinimumAngle(), 0.0f);
    EXPECT_EQ(point->GetMaximumAngle(), 360.0f);
    // Three arguments or fewer: no node, no emitter.
    EXPECT_EQ(Global<ParticleSystem>("bare")->GetEngineNode(), nullptr);
    EXPECT_EQ(Number(L, "emitterCount"), 0);
}

TEST_F(ParticleScripts, MethodsSetAndGetTheParametersAndIgnoreMissingArguments)
{
    // Setters are called with too few, wrong and correct arguments in turn, and the getters'
    // results are kept in globals for the checks below. The rate is read after each of its two
    // calls, so the ignored SetEmissionRate(5) can be told from the accepted (3, 4).
    Run("ps = NewParticleSystem(texture, 8, 64, CreateVector())\n"
        "function C(r, g, b, a) local c = CreateColor(); c.R = r; c.G = g; c.B = b; c.A = a; return c end\n"
        "function V(x, y) local v = CreateVector(); v.X = x; v.Y = y; return v end\n"
        "ps:SetEmissionRate(5)\n"
        "rateLow, rateHigh = ps:GetEmissionRate()\n"
        "ps:SetEmissionRate(3, 4)\n"
        "rateLow2, rateHigh2 = ps:GetEmissionRate()\n"
        "ps:SetParticleStartingColor(C(1, 0, 0, 1), C(0, 1, 0, 0.5))\n"
        "low, high = ps:GetParticleStartingColor()\n"
        "lowR, highG, highA, kind = low.R, high.G, high.A, low.className\n"
        "ps:SetGravity(7)\n"
        "g1 = ps:GetGravity().Y\n"
        "ps:SetGravity(V(1, -9))\n"
        "g2 = ps:GetGravity().Y\n"
        "ps:SetParticleEndingScale(V(2, 3), V(4, 5))\n"
        "s1, s2 = ps:GetParticleEndingScale()\n"
        "scaleY = s2.Y\n"
        "ps:SetParticleLifeTime(0.5, 2); lifeHigh = select(2, ps:GetParticleLifeTime())\n"
        "ps:SetParticleSpeed(1, 2); ps:SetParticleRotationSpeed(-3, 3)\n"
        "ps:SetParticleDirection(2); direction = ps:GetParticleDirection()\n"
        "ps:SetRecycleParticles(false); recycle = ps:GetRecycleParticles()\n"
        "ps:SetDestroyIfNotRecycling(false); destroy = ps:GetDestroyIfNotRecycling()\n"
        "ps:SetSrcBlendFactor(); src = ps:GetSrcBlendFactor()\n"
        "ps:SetDstBlendFactor(1); dst = ps:GetDstBlendFactor()\n"
        "ps:SetHUDObject(); hud1 = ps:IsHUDObject(); ps:SetHUDObject(true); hud2 = ps:IsHUDObject()\n"
        "ps:SetUseLocalCoordinates(false); local1 = ps:GetUseLocalCoordinates()\n"
        "viewportCount = select('#', ps:IsInViewport('main'))\n"
        "beyond = ps:IsInViewport(12)\n");
    auto* ps = Global<ParticleSystem>("ps");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(Number(L, "rateLow"), 8); // one argument: unchanged
    EXPECT_EQ(Number(L, "rateHigh2"), 4);
    EXPECT_EQ(Number(L, "lowR"), 1);
    EXPECT_EQ(Number(L, "highG"), 1);
    EXPECT_EQ(Number(L, "highA"), 0.5);
    lua_getglobal(L, "kind");
    // The string belongs to Lua and is sure to stay valid only while it is on the stack, so it is
    // compared before the pop.
    EXPECT_STREQ(lua_tostring(L, -1), "Color");
    lua_pop(L, 1);
    EXPECT_EQ(Number(L, "g1"), 0); // a number is no vector
    EXPECT_EQ(Number(L, "g2"), -9);
    EXPECT_EQ(Number(L, "scaleY"), 5);
    EXPECT_EQ(Number(L, "lifeHigh"), 2);
    EXPECT_EQ(Number(L, "direction"), 2);
    EXPECT_EQ(Number(L, "src"), 0); // a missing factor reads as 0
    EXPECT_EQ(Number(L, "dst"), 1);
    // A viewport given by a string yields no value at all, whereas the number 12 below yields
    // false.
    EXPECT_EQ(Number(L, "viewportCount"), 0);
    // Booleans are checked inside Lua because Number would read true and false alike as 0.
    Run("assert(recycle == false and destroy == false and hud1 == false and hud2 == true)\n"
        "assert(local1 == false and beyond == false)\n");
    float low = 0, high = 0;
    ps->GetParticleSpeed(low, high);
    EXPECT_EQ(high, 2.0f);
    ps->GetParticleRotationSpeed(low, high);
    EXPECT_EQ(low, -3.0f);
    EXPECT_TRUE(ps->IsHUDObject());
    // The factor set on the system has to reach the node that draws it, not just the system's own
    // getter.
    EXPECT_EQ(ps->GetEngineNode()->GetSrcBlendFactor(), 0u);
}

TEST_F(ParticleScripts, EmittersWarmUpResetAndCloneFromScripts)
{
    SmartPtr<LineEmitter> line(CORE_NEW LineEmitter(Vector2D(0, 0), Vector2D(10, 0)));
    Set("line", line.Get());
    // Order matters here: the copy is taken after WarmUp and before Reset, so it should hold live
    // particles while the original ends with none. SetEmitter(5) follows the valid call to show
    // that a non-emitter leaves the line in place.
    Run("ps = NewParticleSystem(texture, 8, 64, CreateVector())\n"
        "ps:SetEmitter(line)\n"
        "ps:SetEmitter(5)\n"
        "e = ps:GetEmitter()\n"
        "p, d = e:GetPositionAndDirection(0)\n"
        "px, py, dy = p.X, p.Y, d.Y\n"
        "none = select('#', e:GetPositionAndDirection())\n"
        "ps:WarmUp(0.5)\n"
        "copy = ps:Clone(); Adopt(copy)\n"
        "ps:Reset()\n"
        "eclone = e:Clone(); Adopt(eclone)\n");
    auto* ps = Global<ParticleSystem>("ps");
    ASSERT_NE(ps, nullptr);
    EXPECT_EQ(ps->GetEmitter().Get(), line.Get());
    // The line runs from (0, 0) to (10, 0), so Y is exact while X may fall anywhere from 0 to 10.
    EXPECT_EQ(Number(L, "py"), 0);
    EXPECT_GE(Number(L, "px"), 0);
    EXPECT_LE(Number(L, "px"), 10);
    EXPECT_EQ(Number(L, "dy"), 1);
    EXPECT_EQ(Number(L, "none"), 0);
    auto alive = [](ParticleSystem* s) {
        return std::count_if(s->GetParticles().begin(), s->GetParticles().end(), [](auto& p) { return p.alive; });
    };
    EXPECT_EQ(alive(ps), 0); // reset
    auto* copy = Global<ParticleSystem>("copy");
    ASSERT_NE(copy, nullptr);
    EXPECT_GT(alive(copy), 0); // cloned while warm
    EXPECT_STREQ(copy->GetEmitter()->GetClassName(), "Plaxen::LineEmitter");
    // The clone has an emitter of the same class but its own instance, so changing one system's
    // emitter leaves the other's alone.
    EXPECT_NE(copy->GetEmitter().Get(), line.Get());
    auto* eclone = Global<LineEmitter>("eclone");
    ASSERT_NE(eclone, nullptr);
    EXPECT_EQ(eclone->GetB(), Point2D(10, 0));
}

TEST_F(ParticleScripts, ObjectFunctionCallsTheObjectsOwnScript)
{
    folder.WriteScript("emit.lua", EmitterScript);
    Run("ps = NewParticleSystem(texture, 4, 64, CreateVector())");
    auto* ps = Global<ParticleSystem>("ps");
    ASSERT_NE(ps, nullptr);
    Run("none = select('#', ps:ObjectFunction('f', 2, 5))"); // no script yet
    EXPECT_EQ(Number(L, "none"), 0);
    ps->SetScript("emit.lua");
    ps->RunScript();
    SmartPtr<ParticleEmitter> emitter(CORE_NEW ParticleEmitter());
    emitter->SetScript("emit.lua");
    emitter->RunScript();
    Set("e", emitter.Get());
    // The 2 after the name is not passed to the function; the value after it is. So f receives 5
    // and returns 6 and 7, and on the emitter 10 gives 11 and 12. An unknown function, or a call
    // with the name alone, returns nothing.
    Run("a, b = ps:ObjectFunction('f', 2, 5)\n"
        "c, d = e:ObjectFunction('f', 2, 10)\n"
        "missing = select('#', e:ObjectFunction('nothing', 1))\n"
        "zero = select('#', e:ObjectFunction('f'))\n");
    EXPECT_EQ(Number(L, "a"), 6);
    EXPECT_EQ(Number(L, "b"), 7);
    EXPECT_EQ(Number(L, "c"), 11);
    EXPECT_EQ(Number(L, "d"), 12);
    EXPECT_EQ(Number(L, "missing"), 0);
    EXPECT_EQ(Number(L, "zero"), 0);
}

TEST_F(ParticleScripts, AScriptedEmitterPlacesParticlesAndRunsItsUpdate)
{
    folder.WriteScript("emit.lua", EmitterScript);
    folder.WriteScript("bad.lua", "function GetPositionAndDirection(t) return {}, { Y = 2 } end\n");
    folder.WriteScript("broken.lua", "function GetPositionAndDirection(t) error('no') end\n");

    SmartPtr<ParticleEmitter> emitter(CORE_NEW ParticleEmitter());
    Set("e", emitter.Get());
    Run("e:SetScript('emit.lua'); e:RunScript()");
    ASSERT_TRUE(emitter->IsScriptRunning());
    ASSERT_NE(emitter->GetScript(), nullptr);
    EXPECT_EQ(Number(emitter->GetScript()->GetState(), "constructed"), 1);
    // The script reaches its emitter through the global self in its own state.
    EXPECT_EQ(Object(emitter->GetScript()->GetState(), "self"), emitter.Get());
    Point2D p;
    Vector2D d;
    emitter->GetPositionAndDirection(0.5f, p, d);
    EXPECT_EQ(p, Point2D(5, 50));
    EXPECT_EQ(d, Vector2D(0, 1));

    // A system launching through it, and the emitter's Update with the frame time.
    SmartPtr<ParticleSystem> system(CORE_NEW ParticleSystem(ParticleTest::ProgramFolder::TexturePath(), 2, 64,
                                                            emitter.Get(), Vector2D(0, 0)));
    // Equal lower and upper bounds take the randomness out, so the launched particle can be
    // compared exactly.
    system->SetEmissionRate(4, 4);
    system->SetParticleLifeTime(10, 10);
    system->SetParticleSpeed(3, 3);
    system->UpdateFrame(0.25f);
    // The hook was given the time 0.25, so Y is 0.25 * 100 = 25. The velocity is the hook's
    // direction (0, 1) times the speed 3.
    EXPECT_EQ(system->GetParticles()[0].origin, Point2D(5, 25));
    EXPECT_EQ(system->GetParticles()[0].velocity, Vector2D(0, 3));
    EXPECT_EQ(Number(emitter->GetScript()->GetState(), "updates"), 0.25);

    // Missing fields read as 0; a failing hook leaves the caller's values.
    SmartPtr<ParticleEmitter> bad(CORE_NEW ParticleEmitter());
    bad->SetScript("bad.lua");
    bad->RunScript();
    // Starting from 9 shows whether the call wrote the values: the empty table must turn both
    // coordinates into 0, and { Y = 2 } must give (0, 2).
    p = Point2D(9, 9);
    d = Vector2D(9, 9);
    bad->GetPositionAndDirection(0, p, d);
    EXPECT_EQ(p, Point2D(0, 0));
    EXPECT_EQ(d, Vector2D(0, 2));
    SmartPtr<ParticleEmitter> broken(CORE_NEW ParticleEmitter());
    broken->SetScript("broken.lua");
    broken->RunScript();
    p = Point2D(9, 9);
    broken->GetPositionAndDirection(0, p, d);
    EXPECT_EQ(p, Point2D(9, 9));
    // The error message must not stay on the script's stack, or each failing call would make it
    // grow.
    EXPECT_EQ(lua_gettop(broken->GetScript()->GetState()), 0);

    // AddManagedObject needs an object and a name.
    Run("e:AddManagedObject(); e:AddManagedObject(3, 'x'); e:AddManagedObject(e)");
    EXPECT_EQ(emitter->GetManagedObjectsCount(), 0u);
}

TEST_F(ParticleScripts, ClonesOfScriptedEmittersGetTheirOwnStateAndManagedObjects)
{
    folder.WriteScript("emit.lua", EmitterScript);
    // Not running: the clone has no script state.
    SmartPtr<PointEmitter> idle(CORE_NEW PointEmitter(Vector2D(1, 1), 0, 90));
    idle->SetScript("emit.lua");
    SmartPtr<ParticleEmitter> idleClone(static_cast<ParticleEmitter*>(idle->Clone()));
    // Cloning copies the script's file name but does not start a script the source was not
    // running.
    EXPECT_EQ(idleClone->GetScript(), nullptr);
    EXPECT_FALSE(idleClone->IsScriptRunning());
    EXPECT_EQ(idleClone->GetScriptFileName(), "emit.lua");

    SmartPtr<CircleEmitter> source(CORE_NEW CircleEmitter(Vector2D(2, 3), 7));
    source->SetScript("emit.lua");
    source->RunScript();
    // The segment from (0, 0) to (4, 3) has length 5, which later identifies the copied path by
    // its content.
    auto* path = CORE_NEW PolylinePath(std::vector<Point2D>{{0, 0}, {4, 3}});
    Set("source", source.Get());
    Set("path", path);
    Run("source:AddManagedObject(path, 'track')");
    ASSERT_EQ(source->GetManagedObjectsCount(), 1u);

    SmartPtr<CircleEmitter> clone(static_cast<CircleEmitter*>(source->Clone()));
    ASSERT_NE(clone->GetScript(), nullptr);
    EXPECT_NE(clone->GetScript(), source->GetScript());
    // The clone has its own script object and state, yet refers to the source's script as the one
    // it shares code with.
    EXPECT_TRUE(clone->OwnsScript());
    EXPECT_EQ(clone->GetSharedScript(), source->GetScript());
    EXPECT_EQ(clone->GetRadius(), 7.0f);
    lua_State* S = clone->GetScript()->GetState();
    EXPECT_EQ(Object(S, "self"), clone.Get());
    ASSERT_EQ(clone->GetManagedObjectsCount(), 1u);
    // Managed objects are cloned too, and the name track in the clone's state must lead to the
    // clone's copy, not to the source's path.
    EXPECT_NE(clone->GetManagedObject(0), path);
    EXPECT_EQ(Object(S, "track"), clone->GetManagedObject(0));
    EXPECT_EQ(static_cast<PolylinePath*>(clone->GetManagedObject(0))->GetLength(), 5.0f);
    // OnClone runs once, in the clone's state, with the source emitter as its argument.
    EXPECT_EQ(Number(S, "clones"), 1);
    EXPECT_EQ(Object(S, "clonedFrom"), source.Get());
    EXPECT_EQ(Number(S, "constructed"), 0); // the clone's script runs the chunk, not the constructor
    // Each state runs its own hooks.
    clone->Update(0.5f);
    EXPECT_EQ(Number(S, "updates"), 0.5);
    EXPECT_EQ(Number(source->GetScript()->GetState(), "updates"), 0);
}

TEST_F(ParticleScripts, SavingAndLoadingAScriptedEmitterKeepsTheStreamInStep)
{
    folder.WriteScript("emit.lua", EmitterScript);
    // Running but not enabled (nothing here enables it): only the four header values, and the
    // loaded emitter does not restart its script.
    SmartPtr<PointEmitter> running(CORE_NEW PointEmitter(Vector2D(1, 2), 5, 6));
    running->SetScript("emit.lua");
    running->RunScript();
    std::vector<unsigned char> saved;
    SmartPtr<PointEmitter> plain = ParticleTest::RoundTrip(*running, &saved);
    // The header is 1 byte, the file name as a 4-byte length and 8 characters, then two 1-byte
    // flags. The emitter adds 16 bytes for its position and two angles, 31 in all.
    EXPECT_EQ(saved.size(), 1 + 4 + 8 + 1 + 1 + 16u);
    // The running flag is restored although no script was started, so a true result here does not
    // promise that GetScript is non-null.
    EXPECT_TRUE(plain->IsScriptRunning());
    EXPECT_EQ(plain->GetScript(), nullptr);

    // A stream that says enabled restarts the script: "Constructor", then "Load".
    saved[1 + 4 + 8 + 1] = 1;
    // The changed byte, at index 14, is the second flag, the one for enabled; the rest of the
    // stream is as saved.
    Core::MemoryFile in(saved.data(), static_cast<uint32_t>(saved.size()));
    SmartPtr<PointEmitter> restarted(CORE_NEW PointEmitter());
    restarted->Load(in);
    EXPECT_FALSE(in.HasError());
    // Nothing left over means Load consumed exactly what Save wrote, so whatever follows in a
    // larger stream would be read from the right place.
    EXPECT_EQ(in.GetRemaining(), 0u);
    ASSERT_NE(restarted->GetScript(), nullptr);
    lua_State* S = restarted->GetScript()->GetState();
    EXPECT_EQ(Number(S, "constructed"), 1);
    EXPECT_EQ(Number(S, "loads"), 1);
    EXPECT_EQ(restarted->GetMaximumAngle(), 6.0f);
    // It shares the compiled code of the script already loaded from that file.
    EXPECT_EQ(restarted->GetSharedScript(), running->GetScript());

    // Saved again it writes what its next Load reads: the stream stays in step.
    Core::MemoryFile again;
    // This time the emitter being saved has a live, enabled script, unlike the first save, so the
    // round trip covers that form of the stream as well.
    restarted->Save(again);
    Core::MemoryFile back(again.GetData(), again.GetSize());
    SmartPtr<PointEmitter> third(CORE_NEW PointEmitter());
    third->Load(back);
    EXPECT_FALSE(back.HasError());
    EXPECT_EQ(back.GetRemaining(), 0u);
    EXPECT_EQ(third->GetMaximumAngle(), 6.0f);
}
