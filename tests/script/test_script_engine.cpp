/*
 * Drives the Lua script engine with real script files: a test writes Lua text to a temporary
 * folder, runs it as the framework would, then checks globals, stack tops and return values. The
 * fixture starts the engine before a test and shuts it down afterwards, so scripts and the main
 * Lua state do not carry over. Waiting scripts move on when a test calls UpdateScripts, which
 * keeps timing exact. Two small classes with method tables act as the objects that scripts call
 * and pass around. A derived fixture adds the Lua constructors needed for points, vectors and
 * colours.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/PAL_FileSystem.h"
#include "core/PAL_Window.h"
#include "script/Lua_ScriptEngine.h"

namespace {

namespace fs = std::filesystem;

// A scriptable engine class with a method table, as the framework classes have.
class Counter : public Core::Object {
    CORE_OBJECT_NAME(Counter, "Test::Counter")
public:
    // The name given here is the one the method table is registered under below; the two strings
    // have to stay equal for scripts to reach the methods.
    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "Counter"); }
    int Add(lua_State* L)
    {
        // Arguments start at index 1 because the object is no longer on the stack when a method
        // runs. Returning 0 pushes no result, so "b = self:Add()" leaves b nil.
        if (lua_gettop(L) < 1)
            return 0;
        value += static_cast<int>(luaL_checkinteger(L, 1));
        lua_pushinteger(L, value);
        return 1;
    }
    int Get(lua_State* L)
    {
        lua_pushinteger(L, value);
        return 1;
    }
    // Adds another counter's value: an object argument.
    int Absorb(lua_State* L)
    {
        // Null means there is nothing to add: nil, a plain number and a handle to a null object
        // end up here. Userdata of a foreign kind or of another class raises a Lua error inside
        // the check instead.
        if (Counter* other = CheckObjectArgument<Counter>(L, 1))
            value += other->value;
        return 0;
    }
    static const LuaMethodEntry<Counter> Methods[];
    int value = 0;
};

// The null record ends the table, so new methods go before it. The second "Get" is deliberate: if
// it won, self:Get() would reach Add without arguments and return nothing instead of the value.
const LuaMethodEntry<Counter> Counter::Methods[] = {
    {"Add", &Counter::Add},
    {"Get", &Counter::Get},
    {"Get", &Counter::Add}, // a repeated name: the first record answers
    {"Absorb", &Counter::Absorb},
    {nullptr, nullptr},
};

// Another scriptable class, unrelated to Counter.
class Label : public Core::Object {
    CORE_OBJECT_NAME(Label, "Test::Label")
public:
    int PushToLua(lua_State* L) override { return Core::PushObjectToLua(L, this, "Label"); }
    int Text(lua_State* L)
    {
        lua_pushstring(L, text);
        return 1;
    }
    static const LuaMethodEntry<Label> Methods[];
    const char* text = "label";
};

const LuaMethodEntry<Label> Label::Methods[] = {
    {"Text", &Label::Text},
    {nullptr, nullptr},
};

} // namespace

// Ties each class name used by PushToLua to the method table that answers for it.
LUA_REGISTER_METHODS(Counter, "Counter", Counter::Methods)
LUA_REGISTER_METHODS(Label, "Label", Label::Methods)

namespace {

class ScriptEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time from writing into each
        // other's folder.
        m_folder = fs::temp_directory_path() / ("script_test_" + std::to_string(::getpid()));
        fs::create_directories(m_folder / "Resources" / "Scripts");
        // Set before the engine starts and reset after it has shut down, so the engine has a valid
        // application directory for its whole life.
        PAL::SetApplicationDirectory(m_folder.c_str());
        InitScriptEngine();
    }
    void TearDown() override
    {
        // The engine goes first, while the folder its scripts came from still exists.
        ShutdownScriptEngine();
        PAL::SetApplicationDirectory(nullptr);
        fs::remove_all(m_folder);
    }

    // Writes a script file and returns its program path.
    Core::String Write(const std::string& name, const std::string& text)
    {
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before anyone loads it. Writing the same name again replaces the
        // old text.
        std::ofstream(m_folder / "Resources" / "Scripts" / name) << text;
        // The name is appended without a separator, so the folder string has to end with one.
        return GetScriptFolder() + name.c_str();
    }

    // What the framework does to run an object's script: create, set "self", share or compile.
    LuaScript* Run(Core::Object* self, const Core::String& path)
    {
        // The order matters: loading also runs the top-level code, so "self" must be in the
        // script's globals before either load call.
        LuaScript* script = CreateScript();
        self->PushToLua(script->GetState());
        lua_setfield(script->GetState(), LUA_GLOBALSINDEX, "self");
        // The first run of a path compiles the file; later runs take the bytecode from that script
        // for as long as it exists.
        if (LuaScript* loaded = FindScript(path))
            script->LoadFromScript(loaded);
        else
            script->Load(path);
        return script;
    }

    // True means that the hook ran to its end. An error, an undefined function and a script that
    // is still waiting all give false, so false alone does not tell them apart.
    static bool CallHook(LuaScript* script, const char* name, double argument)
    {
        return script->CallHook(name, argument);
    }

    static double Global(LuaScript* script, const char* name)
    {
        // Gives -999 for whatever is not a number, including nil and booleans, so tests use that
        // value to show that a global was not set. The pop leaves the stack as it was found.
        lua_State* L = script->GetState();
        lua_getfield(L, LUA_GLOBALSINDEX, name);
        double v = lua_isnumber(L, -1) ? lua_tonumber(L, -1) : -999.0;
        lua_pop(L, 1);
        return v;
    }

    fs::path m_folder;
    Core::Object m_object;
};

TEST_F(ScriptEngineTest, HooksRunInProtectedModeAndMissingOnesAreNoError)
{
    Core::String path = Write("hooks.lua", "calls = 0\n"
                                           "function Update(dt) calls = calls + dt end\n"
                                           "function Broken() error('boom') end\n");
    // The failing and the undefined hook are called between two good ones, so the sum 0.5 + 0.25 =
    // 0.75 shows that neither disturbs the script's globals.
    LuaScript* script = Run(&m_object, path);
    EXPECT_FALSE(script->IsWaiting());
    EXPECT_TRUE(CallHook(script, "Update", 0.5));
    EXPECT_FALSE(CallHook(script, "Broken", 0));
    EXPECT_FALSE(CallHook(script, "NotDefined", 0)); // no error, nothing ran
    EXPECT_TRUE(CallHook(script, "Update", 0.25));
    EXPECT_DOUBLE_EQ(Global(script, "calls"), 0.75);
    // An error message left behind by a failed hook would show up here as a stack that grows with
    // each failure.
    EXPECT_EQ(lua_gettop(script->GetState()), 0);

    // An object argument arrives as its pushed userdata.
    Core::String other = Write("clone.lua", "function OnClone(source) copied = source end\n");
    LuaScript* copy = Run(&m_object, other);
    // The script keeps this object in a global, so the check below compares the address in the
    // stored userdata with the address of the original.
    Core::Object source;
    EXPECT_TRUE(copy->CallHook("OnClone", &source));
    lua_getfield(copy->GetState(), LUA_GLOBALSINDEX, "copied");
    EXPECT_EQ(ReadObjectPointer(copy->GetState(), -1), &source);
    lua_pop(copy->GetState(), 1);
}

TEST_F(ScriptEngineTest, HooksStillRunAfterTheTopLevelCodeFailed)
{
    // Update is defined before the error is raised, so the function is already a global when the
    // coroutine dies.
    Core::String path = Write("fails.lua", "function Update(dt) ran = dt end\nerror('top level')\n");
    LuaScript* script = Run(&m_object, path);
    EXPECT_FALSE(script->IsWaiting());
    EXPECT_TRUE(CallHook(script, "Update", 2));
    EXPECT_DOUBLE_EQ(Global(script, "ran"), 2);
}

TEST_F(ScriptEngineTest, RunningAScriptAgainRestartsItAfterAFailureOrInAWait)
{
    Core::String failing = Write("again.lua", "runs = (runs or 0) + 1\nmine = self\nerror('stop')\n");
    LuaScript* script = Run(&m_object, failing);
    // Loads into the same script, so "runs" goes from 1 to 2 instead of starting at 1 again, and
    // "self" is still set without another push.
    script->Load(failing);
    EXPECT_DOUBLE_EQ(Global(script, "runs"), 2); // the same globals, a fresh coroutine
    lua_getfield(script->GetState(), LUA_GLOBALSINDEX, "mine");
    EXPECT_EQ(ReadObjectPointer(script->GetState(), -1), &m_object);
    lua_pop(script->GetState(), 1);

    Core::String waiting = Write("waits.lua", "starts = (starts or 0) + 1\nScript.WaitFrame(100)\nended = 1\n");
    script->Load(waiting);
    EXPECT_TRUE(script->IsWaiting());
    script->Load(waiting); // the old wait is abandoned, the chunk starts over
    EXPECT_DOUBLE_EQ(Global(script, "starts"), 2);
    // The restarted chunk waits for a full 100 frames: 99 updates leave it waiting and the next
    // one ends it. The time step plays no part in a frame wait.
    for (int i = 0; i < 99; ++i)
        UpdateScripts(0.01f);
    EXPECT_TRUE(script->IsWaiting());
    UpdateScripts(0.01f);
    EXPECT_FALSE(script->IsWaiting());
    EXPECT_DOUBLE_EQ(Global(script, "ended"), 1);
}

TEST_F(ScriptEngineTest, ScriptsOfOneFileShareBytecodeButNotGlobals)
{
    // The chunk covers nested functions, upvalues and constants of several types, so bytecode that
    // lost any of these in the copy would give a wrong result. The value of made is 3 * 2 + 2.5 =
    // 8.5.
    Core::String path = Write("shared.lua", "count = (count or 0) + 1\nme = self\n"
                                            "local up = { flag = true, none = nil, name = 'x', n = 2.5 }\n"
                                            "function Make(k) local function inner(v) return v * k + up.n end\n"
                                            "  return inner end\n"
                                            "made = Make(2)(3)\n");
    Core::Object a, b;
    LuaScript* first = Run(&a, path);
    LuaScript* second = Run(&b, path);

    EXPECT_EQ(FindScript(path), first);
    EXPECT_EQ(first->GetPath(), path);
    // A script that took its code from another has no path of its own, which is why FindScript
    // keeps answering with the script that compiled the file.
    EXPECT_TRUE(second->GetPath().empty());
    ASSERT_GT(first->GetCompiledSize(), 0u);
    ASSERT_EQ(first->GetCompiledSize(), second->GetCompiledSize());
    // Equal bytes at different addresses: each script holds its own copy, so destroying one leaves
    // the other's code intact.
    EXPECT_NE(first->GetCompiledChunk(), second->GetCompiledChunk());
    EXPECT_EQ(0, std::memcmp(first->GetCompiledChunk(), second->GetCompiledChunk(), first->GetCompiledSize()));

    // Kept without debug information: smaller than a plain dump of the same file.
    lua_State* M = GetGlobalLuaState();
    // Leaves the compiled function on the main state's stack, where lua_dump expects it; the pop
    // after the dump removes it again.
    ASSERT_EQ(luaL_loadfile(M, PAL::ToNativePath(path).c_str()), 0);
    std::string plain;
    // Lua hands over the dump in pieces, so the writer appends each one; returning 0 tells Lua to
    // go on.
    lua_dump(
        M, [](lua_State*, const void* p, size_t n, void* out) {
            static_cast<std::string*>(out)->append(static_cast<const char*>(p), n);
            return 0;
        },
        &plain);
    lua_pop(M, 1);
    EXPECT_LT(first->GetCompiledSize(), plain.size());
    // Confirms that a plain dump does contain the file name, without which the search in the kept
    // chunk would prove nothing.
    EXPECT_NE(plain.find("shared.lua"), std::string::npos);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(first->GetCompiledChunk()), first->GetCompiledSize())
                  .find("shared.lua"),
              std::string::npos);
    EXPECT_DOUBLE_EQ(Global(second, "made"), 8.5);

    // Each ran its own copy with its own globals and its own "self".
    EXPECT_DOUBLE_EQ(Global(first, "count"), 1);
    EXPECT_DOUBLE_EQ(Global(second, "count"), 1);
    lua_getfield(first->GetState(), LUA_GLOBALSINDEX, "me");
    EXPECT_EQ(ReadObjectPointer(first->GetState(), -1), &a);
    lua_getfield(second->GetState(), LUA_GLOBALSINDEX, "me");
    EXPECT_EQ(ReadObjectPointer(second->GetState(), -1), &b);

    // The first script running its file again reloads its own bytes intact.
    const uint32_t size = first->GetCompiledSize();
    // Source and target are the same script here, so the bytes must survive the replacement of the
    // very buffer they are read from. The count then goes from 1 to 2 because the globals stay.
    first->LoadFromScript(first);
    EXPECT_EQ(first->GetCompiledSize(), size);
    EXPECT_DOUBLE_EQ(Global(first, "count"), 2);

    // Once the compiling script is gone the next run compiles again.
    DestroyScript(first);
    // The second script still holds the same bytes, but it does not take over as the source for
    // this path.
    EXPECT_EQ(FindScript(path), nullptr);
    LuaScript* third = Run(&a, path);
    EXPECT_EQ(FindScript(path), third);
}

TEST_F(ScriptEngineTest, GlobalsOfAFileRunInTheMainStateAreShared)
{
    Write("common.lua", "Shared = 42\n");
    // The script does not set Shared itself. It sees 42 because a global it lacks is looked up in
    // the main state, where Script.Run executed the other file.
    Core::String path = Write("user.lua", "Script.Run('common.lua')\nseen = Shared\n");
    LuaScript* script = Run(&m_object, path);
    EXPECT_DOUBLE_EQ(Global(script, "seen"), 42);
    lua_getfield(GetGlobalLuaState(), LUA_GLOBALSINDEX, "Shared");
    EXPECT_EQ(lua_tonumber(GetGlobalLuaState(), -1), 42);
    lua_pop(GetGlobalLuaState(), 1);
}

TEST_F(ScriptEngineTest, WaitFrameResumesAfterThatManyUpdates)
{
    struct Case {
        const char* argument;
        int updates;
    };
    // Fractions are cut off, so 2.9 waits for 2 updates, and anything below 1 still waits for one:
    // a wait gives up at least the current frame.
    const Case cases[] = {{"1", 1}, {"3", 3}, {"2.9", 2}, {"0", 1}, {"-4", 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argument);
        Core::String path = Write("wait.lua", std::string("done = 0\nfunction Update() hooked = 1 end\n"
                                                         "Script.WaitFrame(") +
                                                  c.argument + ")\ndone = 1\n");
        LuaScript* script = CreateScript();
        script->Load(path);
        // Runs one update fewer than expected. For "3" that is two updates that must leave the
        // script waiting, and the update after the checks ends the wait; for "1", "0" and "-4" the
        // loop does not run.
        for (int i = 1; i < c.updates; ++i) {
            UpdateScripts(0.016f);
            EXPECT_TRUE(script->IsWaiting());
        }
        EXPECT_TRUE(script->IsWaiting());
        EXPECT_EQ(script->GetWaitState(), LuaScript::WaitingForFrames);
        // Update was defined before the wait began, so false here comes from the waiting state and
        // not from an undefined function.
        EXPECT_FALSE(CallHook(script, "Update", 0)); // the framework's check keeps hooks out
        EXPECT_DOUBLE_EQ(Global(script, "done"), 0);
        UpdateScripts(0.016f);
        EXPECT_FALSE(script->IsWaiting());
        EXPECT_DOUBLE_EQ(Global(script, "done"), 1);
        DestroyScript(script);
    }
}

TEST_F(ScriptEngineTest, WaitsOnTheScriptsOwnClock)
{
    // WaitSeconds counts from the current clock, while WaitTime names a moment on that clock. A
    // relative wait of 0.7 begun at 0.75 would still be running at 1.0, where step is already 2.
    Core::String path = Write("clock.lua", "step = 0\nScript.WaitSeconds(0.5)\nstep = 1\n"
                                           "Script.WaitTime(0.7)\nstep = 2\nScript.WaitTime(0.1)\nstep = 3\n");
    LuaScript* script = CreateScript();
    // Steps of 0.25 are exact in binary floating point, so the clock hits 0.75 precisely and no
    // rounding can shift a wait by one update.
    UpdateScripts(0.25f); // the clock runs from creation, before the script starts
    script->Load(path);
    UpdateScripts(0.25f); // clock 0.5: waits until 0.75
    EXPECT_DOUBLE_EQ(Global(script, "step"), 0);
    UpdateScripts(0.25f); // 0.75
    EXPECT_DOUBLE_EQ(Global(script, "step"), 1);
    UpdateScripts(0.25f); // 1.0 is past 0.7; then a time already passed waits one update
    EXPECT_DOUBLE_EQ(Global(script, "step"), 2);
    UpdateScripts(0.25f);
    EXPECT_DOUBLE_EQ(Global(script, "step"), 3);
    EXPECT_FLOAT_EQ(script->GetClock(), 1.25f);
}

TEST_F(ScriptEngineTest, AWaitInsideAHookFailsThatHookOnly)
{
    Core::String path = Write("hookwait.lua", "function Update() Script.WaitFrame(5) end\n");
    // The top-level code has finished by now. The wait inside the hook comes back as a failed call
    // and leaves no waiting state, so later updates have nothing to resume.
    LuaScript* script = Run(&m_object, path);
    EXPECT_FALSE(CallHook(script, "Update", 0));
    EXPECT_FALSE(script->IsWaiting());
}

TEST_F(ScriptEngineTest, AWaitWithoutANumberEndsTheCoroutine)
{
    // 'x' cannot be converted to a number, so the call raises an error and the line after it does
    // not run. The script counts as ended, not as waiting.
    Core::String path = Write("badwait.lua", "Script.WaitFrame('x')\nafter = 1\n");
    LuaScript* script = Run(&m_object, path);
    EXPECT_FALSE(script->IsWaiting());
    EXPECT_DOUBLE_EQ(Global(script, "after"), -999.0);
}

TEST_F(ScriptEngineTest, ACompileErrorShowsTheScriptErrorBoxAndPostsQuit)
{
    // PumpMessages returns false when it meets a quit message. This loop uses up any left by
    // earlier tests, which would otherwise be mistaken for the one expected below.
    while (!PAL::PumpMessages()) {
    }
    for (const char* name : {"syntax.lua", "missing.lua"}) {
        SCOPED_TRACE(name);
        // One name is written with a syntax error and the other is not written at all, so a failed
        // parse and a failed open go through the same checks.
        Core::String path = std::string(name) == "syntax.lua" ? Write(name, "x = = 1\n") : GetScriptFolder() + name;
        testing::internal::CaptureStderr();
        LuaScript* script = Run(&m_object, path);
        std::string shown = testing::internal::GetCapturedStderr();
        EXPECT_NE(shown.find("[message box: error] Script Error"), std::string::npos) << shown;
        EXPECT_NE(shown.find(name), std::string::npos) << shown; // Lua's message names the file
        EXPECT_EQ(script->GetCompiledSize(), 0u);
        EXPECT_TRUE(script->IsWaiting()); // nothing runs, so no hook is called

        // The first pump takes the quit message and the second finds none, so one failed load
        // posts exactly one. This also leaves the queue empty for the next name.
        EXPECT_FALSE(PAL::PumpMessages()); // the quit message is waiting
        EXPECT_TRUE(PAL::PumpMessages());
    }
}

int DestroyFromScript(lua_State* L)
{
    // The script pointer travels as the closure's upvalue, so the Lua code can call the function
    // without arguments.
    DestroyScript(static_cast<LuaScript*>(lua_touserdata(L, lua_upvalueindex(1))));
    return 0;
}

TEST_F(ScriptEngineTest, AScriptDestroyedByResumedCodeIsFreedWithoutBreakingTheScan)
{
    // The code carries on after destroying its own script and even waits again, so its Lua state
    // has to stay valid until the resume returns to the engine.
    Core::String path = Write("selfdestroy.lua", "Script.WaitFrame(1)\nDestroyMe()\nScript.WaitFrame(1)\n");
    LuaScript* doomed = CreateScript();
    lua_pushlightuserdata(doomed->GetState(), doomed);
    // Takes the pointer pushed just before off the stack and binds it to the function. This has to
    // happen before Load, while the globals can still be prepared.
    lua_pushcclosure(doomed->GetState(), DestroyFromScript, 1);
    lua_setfield(doomed->GetState(), LUA_GLOBALSINDEX, "DestroyMe");
    doomed->Load(path);
    LuaScript* after = CreateScript();
    after->Load(Write("after.lua", "Script.WaitFrame(1)\nresumed = 1\n"));

    EXPECT_EQ(GetScriptCount(), 2u);
    // Both waits end in this one update. The first script is destroyed in the middle of the scan,
    // and the second must still get its turn.
    UpdateScripts(0.016f);
    EXPECT_EQ(GetScriptCount(), 1u);
    EXPECT_DOUBLE_EQ(Global(after, "resumed"), 1);
    // A further update shows that no trace of the freed script is left to be resumed; destroying
    // null then leaves the count unchanged.
    UpdateScripts(0.016f);
    DestroyScript(nullptr);
    EXPECT_EQ(GetScriptCount(), 1u);
}

TEST_F(ScriptEngineTest, CompiledFilesRunLikeSource)
{
    Write("source.lua", "Compiled = 7\n");
    std::string source = (m_folder / "Resources" / "Scripts" / "source.lua").string();
    std::string target = (m_folder / "Resources" / "Scripts" / "compiled.luac").string();
    // Script.Compile gets full paths, while Script.Run gets a name inside the script folder. The
    // paths are pasted into quoted Lua strings, so a quote or backslash in them would change the
    // script.
    Core::String path = Write("compile.lua", "Script.Compile('" + source + "')\n"
                                             "Script.Compile('" + source + "', '" + target + "')\n"
                                             "Script.Run('compiled.luac')\n"
                                             "seen = Compiled\n");
    LuaScript* script = Run(&m_object, path);
    EXPECT_DOUBLE_EQ(Global(script, "seen"), 7);
    // A source file that cannot be opened is reported through the return value.
    EXPECT_FALSE(CompileScriptFile((m_folder / "nothing.lua").c_str(), target.c_str()));
}

TEST_F(ScriptEngineTest, MethodTablesCallTheObjectWithItsArgumentsFromIndexOne)
{
    Counter counter;
    // Add(5) gives 5 and Add() gives nil, read as -999. The last line calls Get with a number in
    // place of the object, so pcall catches an error.
    Core::String path = Write("methods.lua", "a = self:Add(5)\n"
                                             "b = self:Add()\n" // too few arguments: no result
                                             "c = self:Get()\n"
                                             "ok, message = pcall(function() return self.Get(1) end)\n");
    LuaScript* script = Run(&counter, path);
    EXPECT_EQ(counter.value, 5);
    EXPECT_DOUBLE_EQ(Global(script, "a"), 5);
    EXPECT_DOUBLE_EQ(Global(script, "b"), -999.0);
    EXPECT_DOUBLE_EQ(Global(script, "c"), 5);
    EXPECT_DOUBLE_EQ(Global(script, "ok"), -999.0); // false: no object to call on

    // Two pushes: two userdata, one object, one metatable.
    lua_State* L = script->GetState();
    counter.PushToLua(L);
    counter.PushToLua(L);
    // A raw comparison ignores any __eq metamethod, so it tells whether the two values are one and
    // the same userdata.
    EXPECT_FALSE(lua_rawequal(L, -1, -2));
    EXPECT_EQ(ReadObjectPointer(L, -1), ReadObjectPointer(L, -2));
    lua_getmetatable(L, -1);
    // The index is -3 because the metatable pushed one line earlier now lies above both userdata;
    // -3 is the first of them.
    lua_getmetatable(L, -3);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);
}

// Runs a chunk in the main state: Lua's message, or "" when it ran.
std::string RunChunk(lua_State* L, const char* chunk)
{
    std::string message;
    // A syntax error and a runtime error each leave one message on the stack, so both share the
    // same cleanup. The second call is skipped when loading fails, since there is no function to
    // call.
    if (luaL_loadstring(L, chunk) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
        // Copied into the string before the pop, because Lua may free its own text once it is off
        // the stack.
        message = lua_tostring(L, -1);
        lua_pop(L, 1);
    }
    return message;
}

TEST_F(ScriptEngineTest, AMethodRunsOnlyOnALiveObjectOfItsClass)
{
    lua_State* L = GetGlobalLuaState();
    Counter counter;
    counter.value = 3;
    Label label;
    counter.PushToLua(L);
    lua_setglobal(L, "counter");
    label.PushToLua(L);
    lua_setglobal(L, "label");
    // A null object still gets a handle with Counter's methods, so nothing:Get() finds the method
    // and then fails on the object, not on the lookup.
    Core::PushObjectToLua(L, nullptr, "Counter");
    lua_setglobal(L, "nothing");
    // The chunks try foreign userdata from the io library and newproxy, an engine object of
    // another class, a plain number and a null handle. Each kind has its own message, so a check
    // that rejects for the wrong reason also fails the test.
    const struct {
        const char* chunk;
        const char* error; // part of the message; null when the chunk runs
    } cases[] = {
        {"counter:Add(1)", nullptr},
        {"counter.Get(io.stdout)", "not an engine object"},
        {"getmetatable(counter).__index.Add(io.tmpfile(), 1)", "not an engine object"},
        {"counter.Get(label)", "another class"},
        {"label.Text(counter)", "another class"},
        {"counter.Get(newproxy(true))", "not an engine object"},
        {"counter.Get(7)", "without its object"},
        {"nothing:Get()", "null object"},
        // Object arguments pass the same checks; a value that is no userdata is no object.
        {"counter:Absorb(io.stdout)", "not an engine object"},
        {"counter:Absorb(label)", "another class"},
        {"counter:Absorb(nil); counter:Absorb(5); counter:Absorb(nothing)", nullptr},
        {"counter:Absorb(counter)", nullptr},
        // A script calling __gc itself changes nothing it should not.
        {"getmetatable(counter).__gc(io.stdout)", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chunk);
        const std::string message = RunChunk(L, c.chunk);
        if (c.error)
            EXPECT_NE(message.find(c.error), std::string::npos) << message;
        else
            EXPECT_EQ(message, "");
    }
    EXPECT_EQ(counter.value, 8); // 3 + 1, then doubled by absorbing itself
    // Label took part in several rejected calls above and must still answer a proper one.
    EXPECT_EQ(RunChunk(L, "text = label:Text()"), "");
    lua_getglobal(L, "text");
    EXPECT_STREQ(lua_tostring(L, -1), "label");
    lua_pop(L, 1);
}

TEST_F(ScriptEngineTest, AHandleOutlivingItsObjectReadsAsGone)
{
    lua_State* L = GetGlobalLuaState();
    Counter kept;
    auto* doomed = CORE_NEW Counter();
    // This is the one counted reference. The handles in Lua do not keep the object alive, so the
    // Release below deletes it while two userdata still refer to it.
    doomed->AddRef();
    doomed->PushToLua(L);
    lua_setglobal(L, "doomed");
    doomed->PushToLua(L);
    lua_setglobal(L, "again");
    kept.PushToLua(L);
    lua_setglobal(L, "kept");
    ASSERT_EQ(RunChunk(L, "doomed:Add(2)"), "");
    doomed->Release();

    // Covers the handle used before the deletion, a second handle that was never used, and a dead
    // object passed as an argument to a live one.
    for (const char* chunk : {"doomed:Get()", "again:Add(1)", "kept:Absorb(doomed)"}) {
        SCOPED_TRACE(chunk);
        EXPECT_NE(RunChunk(L, chunk).find("no longer exists"), std::string::npos);
    }
    lua_getglobal(L, "doomed");
    // Reading the pointer directly gives null for a deleted object, where a method call raises an
    // error.
    EXPECT_EQ(ReadObjectPointer(L, -1), nullptr);
    lua_pop(L, 1);
    // Copied to another script, it arrives as nil.
    LuaScript* other = CreateScript();
    lua_settop(L, 0);
    lua_getglobal(L, "doomed");
    // Each nil is pushed on top and then moved below the handle, giving (nil, nil, doomed). The
    // copy skips the first two places, so exactly one value is transferred.
    lua_pushnil(L);
    lua_insert(L, -2);
    lua_pushnil(L);
    lua_insert(L, -2); // (name, count, doomed): the arguments of an object function
    ASSERT_EQ(CopyLuaValues(L, other->GetState(), LuaCopyMode::Arguments), 1);
    EXPECT_TRUE(lua_isnil(other->GetState(), -1));
    lua_settop(other->GetState(), 0);
    lua_settop(L, 0);

    // A live object's userdata go and come back: a new push works as the first did.
    EXPECT_EQ(RunChunk(L, "doomed = nil; again = nil; kept = nil; collectgarbage()"), "");
    // The collection has just removed the earlier userdata, including those of the deleted object,
    // so this push has to work without them.
    kept.PushToLua(L);
    lua_setglobal(L, "kept");
    EXPECT_EQ(RunChunk(L, "kept:Add(4)"), "");
    // The failed Absorb added nothing, so the value is 0 + 4.
    EXPECT_EQ(kept.value, 4);
}

TEST_F(ScriptEngineTest, ScriptErrorsArePrintedWithTheScriptsName)
{
    // Three kinds of failure in one file: Update indexes nil, Call raises its own message, and the
    // top level calls an undefined global after setting "after".
    Core::String path = Write("noisy.lua", "function Update() local t = nil; return t.field end\n"
                                           "function Call(x) error('called with ' .. x) end\n"
                                           "after = 1\n"
                                           "undefined_function()\n");
    testing::internal::CaptureStderr();
    LuaScript* script = Run(&m_object, path);
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("noisy.lua"), std::string::npos) << printed;
    EXPECT_NE(printed.find("undefined_function"), std::string::npos) << printed;
    EXPECT_DOUBLE_EQ(Global(script, "after"), 1); // what ran before the error stays

    // A hook's error, also in a script that shares the compiled code (stripped of names).
    LuaScript* sharing = Run(&m_object, path);
    // The sharing script's bytecode holds no file name, so the name in its output has to be added
    // when the error is reported.
    for (LuaScript* s : {script, sharing}) {
        testing::internal::CaptureStderr();
        EXPECT_FALSE(s->CallHook("Update"));
        printed = testing::internal::GetCapturedStderr();
        EXPECT_NE(printed.find("noisy.lua"), std::string::npos) << printed;
        EXPECT_NE(printed.find("index"), std::string::npos) << printed;
    }
    // A function of another object's script called from a script.
    lua_State* L = GetGlobalLuaState();
    // The stack layout is function name, number of wanted results, then the arguments: here
    // "Call", 0 and "x".
    lua_pushstring(L, "Call");
    lua_pushnumber(L, 0);
    lua_pushstring(L, "x");
    testing::internal::CaptureStderr();
    // An error in the called function is printed and gives 0 results; it does not spread to the
    // calling state.
    EXPECT_EQ(CallObjectFunction(L, script), 0);
    printed = testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("called with x"), std::string::npos) << printed;
    lua_settop(L, 0);
    // The script still answers afterwards.
    EXPECT_FALSE(script->IsWaiting());
}

class ScriptValuesTest : public ScriptEngineTest {
protected:
    void SetUp() override
    {
        // Has to come first, because Write and Run need the folder and the running engine.
        ScriptEngineTest::SetUp();
        Write("values.lua", "function CreatePoint() return { className = 'Point2D' } end\n"
                            "function CreateVector() return { className = 'Vector2D' } end\n"
                            "function CreateColor() return { className = 'Color' } end\n");
        // The constructors are defined in the main state through Script.Run, so this script and
        // any other created later can find them there.
        m_script = Run(&m_object, Write("main.lua", "Script.Run('values.lua')\n"));
        L = m_script->GetState();
    }
    LuaScript* m_script = nullptr;
    lua_State* L = nullptr;
};

TEST_F(ScriptValuesTest, PointsVectorsAndColoursRoundTrip)
{
    // The push returns the absolute index of the new table, which stays valid while further values
    // are pushed above it.
    int index = PushPoint2D(L, Math::Point2D(1.5f, -2.0f));
    EXPECT_EQ(index, lua_gettop(L));
    lua_getfield(L, index, "className");
    EXPECT_STREQ(lua_tostring(L, -1), "Point2D");
    lua_pop(L, 1);
    Math::Point2D p = ReadPoint2D(L, index);
    EXPECT_FLOAT_EQ(p.x, 1.5f);
    EXPECT_FLOAT_EQ(p.y, -2.0f);

    Math::Vector2D v = ReadVector2D(L, PushVector2D(L, Math::Vector2D(3, 4)));
    EXPECT_FLOAT_EQ(v.x, 3);
    EXPECT_FLOAT_EQ(v.y, 4);

    Math::Color c = ReadColor(L, PushColor(L, Math::Color(0.1f, 0.2f, 0.3f, 0.4f)));
    // Exact equality is fine here: a float stored as a Lua number and read back loses nothing.
    EXPECT_EQ(c, Math::Color(0.1f, 0.2f, 0.3f, 0.4f));
    lua_settop(L, 0);
}

TEST_F(ScriptValuesTest, ReadersTakeAnyTableAndDefaultOtherValues)
{
    // The table has no className, so the readers go by the fields X and Y alone.
    luaL_dostring(L, "return { X = 3, Y = 4 }");
    Math::Vector2D v = ReadVector2D(L, 1);
    EXPECT_FLOAT_EQ(v.x, 3);
    EXPECT_FLOAT_EQ(v.y, 4);
    lua_pushnil(L);
    EXPECT_FLOAT_EQ(ReadVector2D(L, 2).x, 0);
    EXPECT_FLOAT_EQ(ReadPoint2D(L, 2).y, 0);
    lua_pushnumber(L, 5);
    // A value that is no table reads as opaque black, with alpha 1, while points and vectors fall
    // back to zeros.
    EXPECT_EQ(ReadColor(L, 3), Math::Color(0, 0, 0, 1));
    lua_settop(L, 0);
}

int CallReader(lua_State* L)
{
    // Wrapped in a C function so that the test can call it under lua_pcall; an error raised
    // outside a protected call would end the process.
    ReadPoint2D(L, 1);
    return 0;
}

int PushAPoint(lua_State* L)
{
    PushPoint2D(L, 1, 2);
    return 1;
}

TEST_F(ScriptValuesTest, ATableWithoutNumbersOrAMissingConstructorRaisesInTheCaller)
{
    lua_pushcfunction(L, CallReader);
    luaL_dostring(L, "return { X = 'a' }");
    EXPECT_NE(lua_pcall(L, 1, 0, 0), 0);
    lua_settop(L, 0);

    lua_pushnil(L);
    lua_setfield(L, LUA_GLOBALSINDEX, "CreatePoint");
    lua_pushnil(L);
    // Clearing the script's own global is not enough, because the lookup falls back to the main
    // state, where the constructor was defined.
    lua_setfield(GetGlobalLuaState(), LUA_GLOBALSINDEX, "CreatePoint");
    lua_pushcfunction(L, PushAPoint);
    EXPECT_NE(lua_pcall(L, 0, 1, 0), 0);
    lua_settop(L, 0);
}

TEST_F(ScriptValuesTest, CopyingArgumentsSkipsFunctionsAndRebuildsValueTables)
{
    LuaScript* other = Run(&m_object, Write("other.lua", "x = 1\n"));
    lua_State* D = other->GetState();
    // Indices 1 and 2 are the function name and the result count, which argument mode leaves out.
    // Of the five values after them the C function is skipped, so four arrive.
    lua_pushstring(L, "Function");
    lua_pushinteger(L, 1);
    lua_pushnumber(L, 7);
    lua_pushstring(L, "a");
    PushColor(L, 1, 0, 0, 1);
    lua_pushcfunction(L, CallReader);
    luaL_dostring(L, "return { className = 'Unknown' }");

    EXPECT_EQ(CopyLuaValues(L, D, LuaCopyMode::Arguments), 4);
    ASSERT_EQ(lua_gettop(D), 4);
    EXPECT_EQ(lua_tonumber(D, 1), 7);
    EXPECT_STREQ(lua_tostring(D, 2), "a");
    EXPECT_EQ(ReadColor(D, 3), Math::Color(1, 0, 0, 1));
    EXPECT_TRUE(lua_isnil(D, 4)); // a table of no known kind
    EXPECT_EQ(lua_gettop(L), 7);  // the source keeps its values
    lua_settop(D, 0);

    // Result mode takes values from the top of the stack: the last three are the colour, the
    // function and the unknown table. The function is skipped, which leaves two.
    EXPECT_EQ(CopyLuaValues(L, D, LuaCopyMode::Results, 3), 2);
    EXPECT_EQ(CopyLuaValues(L, D, LuaCopyMode::Results, 0), 0);
    lua_settop(D, 0);

    m_object.PushToLua(L);
    EXPECT_EQ(CopyLuaValues(L, D, LuaCopyMode::Results, 1), 1);
    EXPECT_EQ(ReadObjectPointer(D, 1), &m_object);
    lua_settop(D, 0);
    lua_settop(L, 0);
}

// Reads one script value record onto the stack: (record) -> the values.
int ReadRecord(lua_State* L)
{
    auto* record = static_cast<Core::MemoryFile*>(lua_touserdata(L, 1));
    return ReadScriptValues(L, *record);
}

TEST_F(ScriptValuesTest, ValuesTheReceiverCannotBuildArriveAsPlainTables)
{
    // A record as a peer sends it: a point, a vector, a colour and a text after them.
    Core::MemoryFile record;
    PushPoint2D(L, 3, 4);
    PushVector2D(L, -1, 1);
    PushColor(L, 1, 0.5f, 0, 1);
    lua_pushstring(L, "after");
    // Writes the stack from index 1 upwards, so all four values go into the record in the order
    // they were pushed.
    WriteScriptValues(L, record, 1);
    lua_settop(L, 0);
    lua_State* shared = GetGlobalLuaState();
    LuaScript* other = Run(&m_object, Write("other.lua", "x = 1\n"));

    // Constructors the receiving script lacks, or that fail, or give no table to fill.
    for (const char* constructor : {"nil", "function() error('no points here') end", "function() return 5 end",
                                    "function() return setmetatable({}, { __newindex = error }) end"}) {
        SCOPED_TRACE(constructor);
        const std::string define = std::string("CreatePoint = ") + constructor + "; CreateVector = CreatePoint; " +
                                   "CreateColor = CreatePoint";
        // Defined in the main state, where both the reading script and the copy target look for
        // constructors they lack.
        ASSERT_EQ(luaL_dostring(shared, define.c_str()), 0);

        // Each pass opens the recorded bytes anew, so reading starts at the beginning for every
        // constructor.
        Core::MemoryFile in(record.GetData(), record.GetSize());
        lua_pushcfunction(L, ReadRecord);
        lua_pushlightuserdata(L, &in);
        ASSERT_EQ(lua_pcall(L, 1, LUA_MULTRET, 0), 0) << lua_tostring(L, -1);
        // Exactly four values: a failed constructor must leave neither its error message nor its
        // useless result on the stack.
        ASSERT_EQ(lua_gettop(L), 4);
        const struct {
            const char* className;
            std::vector<std::pair<const char*, double>> fields;
        } expected[] = {
            {"Point2D", {{"X", 3}, {"Y", 4}}},
            {"Vector2D", {{"X", -1}, {"Y", 1}}},
            {"Color", {{"R", 1}, {"G", 0.5}, {"B", 0}, {"A", 1}}},
        };
        for (int i = 0; i < 3; ++i) {
            ASSERT_TRUE(lua_istable(L, i + 1));
            lua_getfield(L, i + 1, "className");
            EXPECT_STREQ(lua_tostring(L, -1), expected[i].className);
            lua_pop(L, 1);
            for (const auto& [field, value] : expected[i].fields) {
                lua_getfield(L, i + 1, field);
                EXPECT_EQ(lua_tonumber(L, -1), value) << field;
                lua_pop(L, 1);
            }
        }
        // The text comes last in the record, so it arrives intact only if the reader consumed all
        // the bytes of the three values before it.
        EXPECT_STREQ(lua_tostring(L, 4), "after");
        lua_settop(L, 0);

        // Copied to another script, such a value arrives as nil; the copy counts what it pushed.
        luaL_dostring(L, "return { className = 'Point2D', X = 1, Y = 2 }");
        lua_State* D = other->GetState();
        // The result is measured against the stack height before the copy, so values already on
        // the target's stack do not matter.
        const int base = lua_gettop(D);
        EXPECT_EQ(CopyLuaValues(L, D, LuaCopyMode::Results, 1), 1);
        EXPECT_EQ(lua_gettop(D), base + 1);
        EXPECT_TRUE(lua_isnil(D, -1));
        lua_settop(D, base);
        lua_settop(L, 0);
    }
}

} // namespace
