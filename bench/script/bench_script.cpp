// The cost of calling an engine object's script method against a plain C function, both through
// lua_pcall with the object as the one argument, and both from a Lua loop.
#include <benchmark/benchmark.h>

#include "core/Core_Initialize.h"
#include "script/Lua_ScriptEngine.h"

namespace {

class Probe : public Core::Object {
    CORE_OBJECT_NAME(Probe, "Bench::Probe")
public:
    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "BenchProbe"); }
    int Touch(lua_State*)
    {
        ++touched;
        return 0;
    }
    static const LuaMethodEntry<Probe> Methods[];
    long touched = 0;
};

const LuaMethodEntry<Probe> Probe::Methods[] = {
    {"Touch", &Probe::Touch},
    {nullptr, nullptr},
};

long g_plainTouched = 0;

// What a method does, as a free function: takes its argument and counts.
int PlainTouch(lua_State* L)
{
    benchmark::DoNotOptimize(lua_touserdata(L, 1));
    ++g_plainTouched;
    return 0;
}

} // namespace

LUA_REGISTER_METHODS(Probe, "BenchProbe", Probe::Methods)

namespace {

struct Scene {
    Scene()
    {
        InitScriptEngine();
        L = GetGlobalLuaState();
        probe.PushToLua(L);
        lua_setglobal(L, "probe");
        lua_pushcfunction(L, &PlainTouch);
        lua_setglobal(L, "plain");
        luaL_dostring(L, "method = probe.Touch");
    }
    ~Scene() { ShutdownScriptEngine(); }
    lua_State* L = nullptr;
    Probe probe;
};

// One lua_pcall per call: the function named `function`, the object as its argument.
void CallThrough(benchmark::State& state, const char* function)
{
    Scene scene;
    lua_State* L = scene.L;
    lua_getglobal(L, function);
    const int f = lua_gettop(L);
    lua_getglobal(L, "probe");
    const int object = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, f);
        lua_pushvalue(L, object);
        if (lua_pcall(L, 1, 0, 0) != 0)
            state.SkipWithError(lua_tostring(L, -1));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PcallPlainFunction(benchmark::State& state) { CallThrough(state, "plain"); }
void BM_PcallMethod(benchmark::State& state) { CallThrough(state, "method"); }

// A script's own loop of 1,000 calls.
void LoopThrough(benchmark::State& state, const char* chunk)
{
    Scene scene;
    lua_State* L = scene.L;
    luaL_loadstring(L, chunk);
    const int f = lua_gettop(L);
    for (auto _ : state) {
        lua_pushvalue(L, f);
        if (lua_pcall(L, 0, 0, 0) != 0)
            state.SkipWithError(lua_tostring(L, -1));
    }
    state.SetItemsProcessed(state.iterations() * 1000);
}

void BM_LoopPlainFunction(benchmark::State& state)
{
    LoopThrough(state, "local p, f = probe, plain for i = 1, 1000 do f(p) end");
}
void BM_LoopMethod(benchmark::State& state) { LoopThrough(state, "local p = probe for i = 1, 1000 do p:Touch() end"); }

} // namespace

BENCHMARK(BM_PcallPlainFunction);
BENCHMARK(BM_PcallMethod);
BENCHMARK(BM_LoopPlainFunction);
BENCHMARK(BM_LoopMethod);
