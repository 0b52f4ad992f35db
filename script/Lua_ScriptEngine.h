#pragma once
// The Lua script engine: one main state, one coroutine per scripted object, the wait scheduler,
// the script value tables and the per-class method tables through which scripts call objects.
#include <lua.hpp>

#include <cstdint>
#include <typeinfo>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "core/Core_String.h"
#include "core/math/Math_Color.h"
#include "core/math/Math_Point2D.h"
#include "core/math/Math_Vector2D.h"

// The script state of one scripted object: a thread of the main state whose globals are private
// (reads fall through to the shared globals), with the bytecode it runs.
class LuaScript : public Core::Object {
public:
    enum State : int32_t { NotStarted = 0, Running = 1, WaitingForTime = 3, WaitingForFrames = 4 };

    ~LuaScript() override;

    lua_State* GetState() const { return m_thread; }
    // Compiles the file (a program path) and starts it. (A script is never read from a stream;
    // the object-stream Load stays the base's.)
    using Core::Object::Load;
    void Load(const Core::String& path);
    // Compiles the file into a function left on the thread's stack and keeps its bytecode. A
    // file that cannot be compiled shows the "Script Error" box and asks the program to quit.
    bool LoadFile(const Core::String& path);
    // Runs another script's bytecode in this thread, keeping a copy of the bytes.
    void LoadFromScript(const LuaScript* other);
    // Continues the coroutine (state running until it waits again).
    void Resume();
    void Update(float frameTime);
    bool IsWaiting() const { return m_state != Running; }

    // Calls a global function of the script (its own or a shared one) in protected mode, only
    // while the script is not waiting. A missing function is no error; an error of the call is
    // reported (see ReportError) and the script goes on. True when the function ran to its end.
    bool CallHook(const char* name);
    bool CallHook(const char* name, double argument);
    bool CallHook(const char* name, Core::Base* argument);

    // Prints the error message on top of the thread's stack on standard error with the name of
    // the script's file, and pops it.
    void ReportError();
    // The file the script's code came from (its own or the one whose bytecode it loaded).
    const Core::String& GetName() const { return m_name; }

    int32_t GetWaitState() const { return m_state; }
    float GetClock() const { return m_clock; }
    bool IsFinished() const { return m_finished; }
    const Core::String& GetPath() const { return m_path; }
    const unsigned char* GetCompiledChunk() const { return m_chunk; }
    uint32_t GetCompiledSize() const { return m_chunkSize; }

    // The wait functions of the Script library: record what the script waits for, then suspend
    // its coroutine (a Lua error when the call cannot yield, for example inside a hook).
    int WaitFrames(lua_State* L, int32_t frames);
    int WaitUntil(lua_State* L, float clockTime);

private:
    friend LuaScript* CreateScript();
    friend void DestroyScript(LuaScript* script);
    friend void UpdateScripts(float frameTime);
    friend void DestroyAllScripts();
    friend void ShutdownScriptEngine();
    LuaScript();
    // Runs the chunk on top of the thread's stack as the script's new body.
    void Start();
    // Calls the function under the `arguments` values on top of the thread's stack.
    bool CallPushed(const char* name, int arguments);
    void SetChunk(const unsigned char* bytes, uint32_t size);

    lua_State* m_thread = nullptr;
    float m_clock = 0.0f;
    float m_wakeTime = 0.0f;
    int32_t m_framesLeft = 0;
    int32_t m_state = NotStarted;
    bool m_finished = false;
    unsigned char* m_chunk = nullptr;
    uint32_t m_chunkSize = 0;
    Core::String m_path;
    Core::String m_name;
    int m_threadRef = LUA_NOREF; // keeps the thread from the collector
    bool m_resuming = false;     // the coroutine is running: only then may it wait
};

// Engine life cycle and the script list.
void InitScriptEngine();
lua_State* GetGlobalLuaState();
LuaScript* CreateScript();
// The script that compiled that path, or null.
LuaScript* FindScript(const Core::String& path);
void UpdateScripts(float frameTime);
// Null or an unlisted script is ignored. A script whose code is running is only marked finished
// and freed by the next UpdateScripts.
void DestroyScript(LuaScript* script);
void DestroyAllScripts();
// A full collection of what no script can reach, the threads of deleted scripts included once
// no code runs on them: afterwards the userdata of an object are those live scripts hold.
void CollectScriptGarbage();
void ShutdownScriptEngine();
std::size_t GetScriptCount();
// Writes the precompiled chunk of a source file; false when it cannot be compiled or written.
bool CompileScriptFile(const char* sourcePath, const char* destinationPath);
// The folder scripts are read from: the executable's folder + "\Resources\Scripts\".
Core::String GetScriptFolder();

// Script value tables: built by the script globals CreatePoint, CreateVector, CreateColor and
// CreateMatrix; read by their numeric fields only.
Math::Point2D ReadPoint2D(lua_State* L, int index);
Math::Vector2D ReadVector2D(lua_State* L, int index);
Math::Color ReadColor(lua_State* L, int index);
// Each leaves the new table on the stack and returns its index.
int PushPoint2D(lua_State* L, float x, float y);
int PushVector2D(lua_State* L, float x, float y);
int PushColor(lua_State* L, float r, float g, float b, float a);
int PushMatrix(lua_State* L, const float rowMajor[9]);
inline int PushPoint2D(lua_State* L, const Math::Point2D& p) { return PushPoint2D(L, p.x, p.y); }
inline int PushVector2D(lua_State* L, const Math::Vector2D& v) { return PushVector2D(L, v.x, v.y); }
inline int PushColor(lua_State* L, const Math::Color& c) { return PushColor(L, c.r, c.g, c.b, c.a); }

// Copies values between two states: ArgumentsMode takes the source's values from index 3 up,
// ResultsMode its top `count` values. Returns the number of values pushed.
enum class LuaCopyMode { Arguments, Results };
int CopyLuaValues(lua_State* source, lua_State* destination, LuaCopyMode mode, int count = 0);

// A script method that calls a function of another object's script: (function name, [result
// count], arguments...) on the caller's stack. The arguments from the third on are copied to the
// script's thread, the function is called there in protected mode and its results are copied
// back. No results when the script is missing or waiting, or when the call fails.
int CallObjectFunction(lua_State* L, LuaScript* script);

// Script value records (a count, then a tagged value each) carry values through a network
// message or any stream. Writing takes the values first..top of the stack; a table whose
// className is not a string raises the script's argument error before anything is written.
void WriteScriptValues(lua_State* L, Core::File& file, int first);
// Pushes the values of one record and returns how many; a value that has no script form (a
// function, a userdata, an unknown table) comes back as nil. Stops at a damaged record.
int ReadScriptValues(lua_State* L, Core::File& file);

// A number argument truncated toward zero to 32 bits (saturating); raises the script's argument
// error for a non-number.
int32_t CheckTruncatedInteger(lua_State* L, int index);

// Objects pushed to scripts. The live object an engine userdata holds (one pushed with an
// engine class's metatable); null for a destroyed object, for a userdata holding none, and for
// any other value, such as a library's own userdata.
Core::Base* ReadObjectPointer(lua_State* L, int index);
Core::Base* ReadEngineObject(lua_State* L, int index);

namespace ScriptDetail {
// The object as a T, or null when it is none: the exact class is told by its type alone, and
// only a base class's methods on a derived object need the full cast.
template <class T>
T* AsClass(Core::Base* object)
{
    if (typeid(*object) == typeid(T))
        return static_cast<T*>(object);
    return dynamic_cast<T*>(object);
}
// The live engine object of an argument that is a userdata; null for one holding no object and
// for a value that is no userdata (the method's "no object"). Any other userdata (a library's,
// a destroyed object's) raises the script's error.
Core::Base* CheckObjectArgument(lua_State* L, int index);
[[noreturn]] void RaiseArgumentOfAnotherClass(lua_State* L, int index);
// The object a method is called on (stack index 1), live; raises the script's error for
// anything else. The checks that every method call passes before its object is cast.
Core::Base* CheckReceiver(lua_State* L, const char* method);
[[noreturn]] void RaiseReceiverOfAnotherClass(lua_State* L, const char* method);
} // namespace ScriptDetail

// An object argument of class T (see ScriptDetail::CheckObjectArgument): null for nil and any
// value that is no userdata; a userdata that is not a live object of class T raises the
// script's error.
template <class T>
T* CheckObjectArgument(lua_State* L, int index)
{
    Core::Base* object = ScriptDetail::CheckObjectArgument(L, index);
    if (!object)
        return nullptr;
    T* typed = ScriptDetail::AsClass<T>(object);
    if (!typed)
        ScriptDetail::RaiseArgumentOfAnotherClass(L, index);
    return typed;
}
int PushGameObject(lua_State* L, Core::Base* object);
int PushLayer(lua_State* L, Core::Base* object);
int PushViewport(lua_State* L, Core::Base* object);
int PushDynamicObject(lua_State* L, Core::Base* object);

// One record of a class's script method table; the table ends with a record whose name is null.
template <class T>
struct LuaMethodEntry {
    const char* name;
    int (T::*method)(lua_State*);
};

// Registers, before the main function, a function that installs one class's metatable;
// InitScriptEngine runs them all.
using LuaClassInstaller = void (*)(lua_State*);
class LuaClassRegistrar {
public:
    LuaClassRegistrar(const char* scriptName, LuaClassInstaller installer);
};

namespace ScriptDetail {
template <class T>
int CallMethod(lua_State* L)
{
    auto* entry = static_cast<const LuaMethodEntry<T>*>(lua_touserdata(L, lua_upvalueindex(1)));
    // The method may be called on any value: only a live object of its class gets through.
    T* object = AsClass<T>(CheckReceiver(L, entry->name));
    if (!object)
        RaiseReceiverOfAnotherClass(L, entry->name);
    lua_remove(L, 1);
    return (object->*(entry->method))(L);
}
// Creates (or reuses) the registry metatable `name` and points its __index at a table of
// closures, one per record; the first record of a name wins.
void BeginMethodTable(lua_State* L, const char* name);
void AddMethod(lua_State* L, const char* name, const void* entry, lua_CFunction call);
void EndMethodTable(lua_State* L);
} // namespace ScriptDetail

// Installs class T's table as the metatable of its script name.
template <class T>
void InstallMethodTable(lua_State* L, const char* scriptName, const LuaMethodEntry<T>* table)
{
    ScriptDetail::BeginMethodTable(L, scriptName);
    for (const LuaMethodEntry<T>* e = table; e->name; ++e)
        ScriptDetail::AddMethod(L, e->name, e, &ScriptDetail::CallMethod<T>);
    ScriptDetail::EndMethodTable(L);
}

// In a .cpp: registers the method table `Table` of class `Type` under the script name `Name`.
#define LUA_REGISTER_METHODS(Type, Name, Table)                                                    \
    namespace {                                                                                     \
    const ::LuaClassRegistrar CORE_CONCAT(s_luaMethods_, __LINE__)(                                 \
        Name, [](lua_State* L) { ::InstallMethodTable<Type>(L, Name, Table); });                   \
    }
