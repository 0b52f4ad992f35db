/*
 * Runs every script as a coroutine of one shared Lua state and carries values between scripts,
 * engine code and files. A new script gets a thread with private globals; loading compiles its
 * file, keeps a stripped copy of the bytecode and resumes the chunk at once. UpdateScripts then
 * advances the clocks and resumes scripts whose wait is over, while CallHook calls named functions
 * on threads that are not waiting. InitScriptEngine has to run before scripts are created, and
 * DestroyScript only marks a script while an update or a resume is in progress.
 */
#include "script/Lua_ScriptEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/PAL_FileSystem.h"
#include "core/PAL_MessageBox.h"
#include "core/PAL_Window.h"

namespace {

// Holds the registry and the shared globals, and doubles as the engine's on/off flag: it is null
// before InitScriptEngine and again after ShutdownScriptEngine.
lua_State* g_main = nullptr;
// Owns the scripts. One marked as finished can stay in the list until UpdateScripts removes it, so
// searches have to test the mark.
std::vector<LuaScript*> g_scripts;
// Scratch buffer of DumpStripped. A caller must use the bytes before the next dump, which
// overwrites them.
std::vector<unsigned char> g_dump;
// Threads of deleted scripts; unreferenced at the next UpdateScripts, when no script code runs
// (a hook may still be running on the thread of the script it destroyed).
std::vector<int> g_releasedThreads;
// Number of lua_resume calls in progress, nested ones included. Above zero, a script's code and
// its Resume call may be on the native stack, so no script may be freed.
int g_activeResumes = 0;
// Set during the loop of UpdateScripts, so that DestroyScript does not erase entries and shift the
// list under the loop's index.
bool g_updating = false;

struct InstallerRecord {
    const char* name;
    LuaClassInstaller installer;
};

// A static inside the function is built on first use, so registrars that run during static
// initialisation in other source files find the vector ready, whatever the order of those files.
std::vector<InstallerRecord>& GetInstallers()
{
    static std::vector<InstallerRecord> installers;
    return installers;
}

int DumpWriter(lua_State*, const void* p, size_t size, void* data)
{
    auto* out = static_cast<std::vector<unsigned char>*>(data);
    const auto* bytes = static_cast<const unsigned char*>(p);
    // lua_dump hands over the chunk in many small pieces, so each one is appended; returning 0
    // tells it to go on.
    out->insert(out->end(), bytes, bytes + size);
    return 0;
}

// Rewrites a Lua 5.1 precompiled chunk without its debug information (source name, line
// numbers, local and upvalue names), as "luac -s" does; lua_dump of 5.1 always keeps it.
class BytecodeStripper {
public:
    // Keeps references only, so both vectors must outlive the stripper. Output is appended, so the
    // caller has to pass an empty vector.
    BytecodeStripper(const std::vector<unsigned char>& in, std::vector<unsigned char>& out) : m_in(in), m_out(out) {}

    bool Run()
    {
        if (m_in.size() < 12 || m_in[0] != 0x1B || m_in[4] != 0x51)
            return false;
        m_intSize = m_in[7];
        m_sizeTSize = m_in[8];
        m_instructionSize = m_in[9];
        m_numberSize = m_in[10];
        m_littleEndian = m_in[6] == 1;
        // Read and Put handle the lowest byte first and hold values in 64 bits, so another byte
        // order or wider fields cannot be processed.
        if (!m_littleEndian || m_intSize > 8 || m_sizeTSize > 8)
            return false;
        Copy(12);
        // Bytes left over after the main function mean the layout was misread, so this counts as
        // failure even though each part was parsed.
        return Function() && m_at == m_in.size();
    }

private:
    // Copy and the direct moves of m_at check no bounds themselves; each must be preceded by a
    // successful Has for the same length.
    bool Has(std::size_t n) const { return m_at + n <= m_in.size(); }
    void Copy(std::size_t n)
    {
        m_out.insert(m_out.end(), m_in.begin() + static_cast<std::ptrdiff_t>(m_at),
                     m_in.begin() + static_cast<std::ptrdiff_t>(m_at + n));
        m_at += n;
    }
    // Decodes a number without moving m_at, so callers can copy or skip it together with the data
    // it counts. The bytes 05 01 00 00 give 5 + 1 * 256 = 261.
    bool Read(std::size_t size, uint64_t& value)
    {
        if (!Has(size))
            return false;
        value = 0;
        for (std::size_t i = 0; i < size; ++i)
            value |= static_cast<uint64_t>(m_in[m_at + i]) << (8 * i);
        return true;
    }
    void Put(std::size_t size, uint64_t value)
    {
        for (std::size_t i = 0; i < size; ++i)
            m_out.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    // Copies a counted run of `each` bytes.
    bool CopyVector(std::size_t each)
    {
        uint64_t n;
        if (!Read(m_intSize, n) || !Has(m_intSize + n * each))
            return false;
        // Count and elements go over in one piece: 3 instructions of 4 bytes after a 4-byte count
        // make 4 + 3 * 4 = 16 bytes.
        Copy(m_intSize + n * each);
        return true;
    }
    bool SkipString()
    {
        uint64_t n;
        // The stored length includes the string's closing zero byte, and 0 means no string. With
        // an 8-byte length, "abc" is stored as 4 and takes 8 + 4 = 12 bytes.
        if (!Read(m_sizeTSize, n) || !Has(m_sizeTSize + n))
            return false;
        m_at += m_sizeTSize + n;
        return true;
    }
    bool CopyString()
    {
        uint64_t n;
        if (!Read(m_sizeTSize, n) || !Has(m_sizeTSize + n))
            return false;
        Copy(m_sizeTSize + n);
        return true;
    }
    // Walks one function in the order the format stores it: source name, header, code, constants,
    // nested functions, debug information. Nested functions have the same layout, hence the
    // recursion. On false the output may already hold part of the function and must be thrown
    // away.
    bool Function()
    {
        if (!SkipString())
            return false;
        // The field cannot just be left out, since the loader expects a length here; 0 reads back
        // as an absent string.
        Put(m_sizeTSize, 0); // no source name
        if (!Has(2 * m_intSize + 4))
            return false;
        Copy(2 * m_intSize + 4); // line defined, last line, upvalues, parameters, vararg, stack
        if (!CopyVector(m_instructionSize))
            return false;
        uint64_t constants;
        if (!Read(m_intSize, constants))
            return false;
        Copy(m_intSize);
        for (uint64_t i = 0; i < constants; ++i) {
            if (!Has(1))
                return false;
            unsigned char type = m_in[m_at];
            Copy(1);
            if (type == LUA_TBOOLEAN) {
                if (!Has(1))
                    return false;
                Copy(1);
            } else if (type == LUA_TNUMBER) {
                if (!Has(m_numberSize))
                    return false;
                Copy(m_numberSize);
            } else if (type == LUA_TSTRING) {
                if (!CopyString())
                    return false;
            } else if (type != LUA_TNIL) {
                // The size of an unknown constant cannot be told, so nothing after it could be
                // located.
                return false;
            }
        }
        uint64_t functions;
        if (!Read(m_intSize, functions))
            return false;
        Copy(m_intSize);
        for (uint64_t i = 0; i < functions; ++i)
            if (!Function())
                return false;
        // Debug information: line numbers, locals (name, start, end), upvalue names.
        uint64_t n;
        // The debug sections are dropped but still have to be measured exactly, because the rest
        // of the enclosing function follows right behind a nested one.
        if (!Read(m_intSize, n) || !Has(m_intSize + n * m_intSize))
            return false;
        m_at += m_intSize + n * m_intSize;
        if (!Read(m_intSize, n))
            return false;
        m_at += m_intSize;
        for (uint64_t i = 0; i < n; ++i) {
            if (!SkipString() || !Has(2 * m_intSize))
                return false;
            m_at += 2 * m_intSize;
        }
        if (!Read(m_intSize, n))
            return false;
        m_at += m_intSize;
        for (uint64_t i = 0; i < n; ++i)
            if (!SkipString())
                return false;
        // One zero count stands in for each of the three skipped sections, which the loader still
        // reads.
        for (int i = 0; i < 3; ++i)
            Put(m_intSize, 0);
        return true;
    }

    const std::vector<unsigned char>& m_in;
    std::vector<unsigned char>& m_out;
    std::size_t m_at = 0;
    std::size_t m_intSize = 4;
    std::size_t m_sizeTSize = 8;
    std::size_t m_instructionSize = 4;
    std::size_t m_numberSize = 8;
    bool m_littleEndian = true;
};

// Dumps the function on top of the stack, stripped, into g_dump.
void DumpStripped(lua_State* L)
{
    std::vector<unsigned char> full;
    lua_dump(L, DumpWriter, &full);
    g_dump.clear();
    // A failed run may have left a partial chunk in g_dump; the move replaces it with the complete
    // dump, so what callers get can be loaded either way.
    if (!BytecodeStripper(full, g_dump).Run())
        g_dump = std::move(full); // a form this reader does not know: kept whole
}

// Borrows the bytes for a single lua_load, which must end before they are freed.
struct ChunkReader {
    const unsigned char* bytes;
    size_t size;
    bool done;
};

const char* ReadChunk(lua_State*, void* data, size_t* size)
{
    auto* reader = static_cast<ChunkReader*>(data);
    // lua_load keeps asking until it gets a null piece. The whole buffer goes out on the first
    // call, and the flag makes the second one end the input.
    if (reader->done) {
        *size = 0;
        return nullptr;
    }
    reader->done = true;
    *size = reader->size;
    return reinterpret_cast<const char*>(reader->bytes);
}

// Casting a double outside the range of int32_t is undefined in C++, so such values are clamped
// first and NaN becomes 0. For example 3.9 gives 3, -3.9 gives -3 and 1e10 gives 2147483647.
int32_t TruncateToInt32(lua_Number n)
{
    if (std::isnan(n))
        return 0;
    if (n >= 2147483647.0)
        return INT32_MAX;
    if (n <= -2147483648.0)
        return INT32_MIN;
    return static_cast<int32_t>(n);
}

int AbsoluteIndex(lua_State* L, int index)
{
    // A relative index would point elsewhere once a field is pushed, so it is made absolute first:
    // with 3 values on the stack, -1 becomes 3 - 1 + 1 = 3. Pseudo-indices such as the registry's
    // do not move and pass unchanged.
    return (index < 0 && index > LUA_REGISTRYINDEX) ? lua_gettop(L) + index + 1 : index;
}

LuaScript* FindCallingScript(lua_State* L)
{
    lua_pushlightuserdata(L, L);
    // The lookup must not be raw: a script thread's private globals lack this entry, and only
    // their __index leads to the shared table that holds it. The result is null for a thread that
    // was never registered, such as a coroutine the script made itself.
    lua_gettable(L, LUA_GLOBALSINDEX);
    auto* script = static_cast<LuaScript*>(lua_touserdata(L, -1));
    lua_pop(L, 1);
    return script;
}

// Prints the message of a failed load or call (on top of L's stack; left there) with the name of
// the script it happened in.
void PrintScriptError(const Core::String& name, lua_State* L)
{
    const char* message = lua_tostring(L, -1);
    std::fprintf(stderr, "script error in %s: %s\n", name.empty() ? "(unnamed script)" : PAL::ToNativePath(name).c_str(),
                 message ? message : "(error object is not a string)");
}

// Script library.
int ScriptWaitFrame(lua_State* L)
{
    LuaScript* script = FindCallingScript(L);
    int32_t frames = TruncateToInt32(luaL_checknumber(L, 1));
    if (!script)
        return luaL_error(L, "WaitFrame called outside a script");
    return script->WaitFrames(L, frames);
}

int ScriptWaitTime(lua_State* L)
{
    LuaScript* script = FindCallingScript(L);
    float time = static_cast<float>(luaL_checknumber(L, 1));
    if (!script)
        return luaL_error(L, "WaitTime called outside a script");
    return script->WaitUntil(L, time);
}

int ScriptWaitSeconds(lua_State* L)
{
    LuaScript* script = FindCallingScript(L);
    float seconds = static_cast<float>(luaL_checknumber(L, 1));
    if (!script)
        return luaL_error(L, "WaitSeconds called outside a script");
    // Turns a duration into a deadline on the script's own clock: 2 seconds asked for at clock
    // 12.5 wake it at 14.5. WaitTime passes its argument as the deadline directly.
    return script->WaitUntil(L, seconds + script->GetClock());
}

int ScriptCompile(lua_State* L)
{
    if (lua_gettop(L) < 2)
        return 0;
    const char* source = luaL_checkstring(L, 1);
    const char* destination = luaL_checkstring(L, 2);
    CompileScriptFile(source, destination);
    return 0;
}

int ScriptRun(lua_State* L)
{
    if (lua_gettop(L) < 1 || !g_main)
        return 0;
    Core::String path = GetScriptFolder() + luaL_checkstring(L, 1);
    // The file runs to its end on the main state, so globals it defines land in the shared table
    // and become visible to the scripts. Restoring the top drops its results or its error message.
    int top = lua_gettop(g_main);
    if (luaL_loadfile(g_main, PAL::ToNativePath(path).c_str()) != 0 || lua_pcall(g_main, 0, LUA_MULTRET, 0) != 0)
        PrintScriptError(path, g_main);
    lua_settop(g_main, top);
    return 0;
}

int ScriptObjectFunction(lua_State* L)
{
    if (lua_gettop(L) >= 2) {
        (void)lua_isuserdata(L, 1);
        (void)lua_isstring(L, 2);
    }
    return 0;
}

const luaL_Reg ScriptLibrary[] = {
    {"WaitFrame", ScriptWaitFrame},   {"WaitTime", ScriptWaitTime}, {"WaitSeconds", ScriptWaitSeconds},
    {"Compile", ScriptCompile},       {"Run", ScriptRun},           {"ObjectFunction", ScriptObjectFunction},
    {nullptr, nullptr},
};

// Stores the numbers in the fields of the table at that (absolute) index.
void SetNumberFields(lua_State* L, int table, const char* const* fields, const lua_Number* values, int count)
{
    for (int i = 0; i < count; ++i) {
        lua_pushnumber(L, values[i]);
        lua_setfield(L, table, fields[i]);
    }
}

// Value tables. Calls the constructor global and stores the fields; returns the table's index.
// A constructor that is missing, fails or gives no table raises the caller's error.
int PushValueTable(lua_State* L, const char* constructor, const char* const* fields, const lua_Number* values,
                   int count)
{
    lua_getfield(L, LUA_GLOBALSINDEX, constructor);
    // The status is ignored on purpose: on failure an error value or nil takes the table's place,
    // and storing the first field into it raises the error for the caller.
    lua_pcall(L, 0, 1, 0);
    int index = lua_gettop(L);
    SetNumberFields(L, index, fields, values, count);
    return index;
}

// Packs the arguments for BuildValueTable into one light userdata. It lives on the caller's native
// stack, which is enough because lua_pcall returns before that frame ends.
struct ValueTableRequest {
    const char* constructor;
    const char* const* fields;
    const lua_Number* values;
    int count;
};

// Runs under the lua_pcall of TryPushValueTable, so an error in the constructor or the luaL_error
// below ends there as a status and goes no further.
int BuildValueTable(lua_State* L)
{
    const auto* request = static_cast<const ValueTableRequest*>(lua_touserdata(L, 1));
    lua_getfield(L, LUA_GLOBALSINDEX, request->constructor);
    lua_call(L, 0, 1);
    if (!lua_istable(L, -1))
        return luaL_error(L, "%s gave no table", request->constructor);
    SetNumberFields(L, lua_gettop(L), request->fields, request->values, request->count);
    return 1;
}

// The same without raising: the table built through the constructor, or nothing pushed and
// false when it cannot be built. For states that are not running (an error there would have no
// handler) and for values that arrive from elsewhere, whose kind the receiver may not build.
bool TryPushValueTable(lua_State* L, const char* constructor, const char* const* fields, const lua_Number* values,
                       int count)
{
    ValueTableRequest request{constructor, fields, values, count};
    if (!lua_checkstack(L, 3))
        return false;
    lua_pushcfunction(L, BuildValueTable);
    lua_pushlightuserdata(L, &request);
    if (lua_pcall(L, 1, 1, 0) == 0)
        return true;
    lua_pop(L, 1);
    return false;
}

// The order in these lists must match the order of the value arrays, since fields and values are
// paired by position. Points and vectors share one list.
const char* const PointFields[] = {"X", "Y"};
const char* const ColorFields[] = {"R", "G", "B", "A"};
const char* const MatrixFields[] = {"Ma00", "Ma01", "Ma02", "Ma10", "Ma11", "Ma12", "Ma20", "Ma21", "Ma22"};

void ReadFields(lua_State* L, int index, const char* const* fields, float* out, int count)
{
    for (int i = 0; i < count; ++i) {
        lua_getfield(L, index, fields[i]);
        // Raises when a field is missing or not a number, so this belongs in calls made by a
        // running script; PeekFields serves the states where raising is not wanted.
        out[i] = static_cast<float>(luaL_checknumber(L, -1));
        lua_pop(L, 1);
    }
}

// Reads a value table of another state without raising: fields that are not numbers read as 0.
void PeekFields(lua_State* L, int index, const char* const* fields, lua_Number* out, int count)
{
    for (int i = 0; i < count; ++i) {
        lua_getfield(L, index, fields[i]);
        out[i] = lua_tonumber(L, -1);
        lua_pop(L, 1);
    }
}

// Pushes onto `to` a copy of the value at `index` of `from`; false when the value is skipped
// (functions and threads).
bool CopyValue(lua_State* from, int index, lua_State* to)
{
    switch (lua_type(from, index)) {
    case LUA_TNIL: lua_pushnil(to); return true;
    case LUA_TBOOLEAN: lua_pushboolean(to, lua_toboolean(from, index)); return true;
    case LUA_TLIGHTUSERDATA: lua_pushlightuserdata(to, lua_touserdata(from, index)); return true;
    case LUA_TNUMBER: lua_pushnumber(to, lua_tonumber(from, index)); return true;
    case LUA_TSTRING: lua_pushstring(to, lua_tostring(from, index)); return true;
    case LUA_TTABLE: {
        lua_getfield(from, index, "className");
        // kind points into the string on the source stack, which is why the pop waits until the
        // table has been handled. The push also means that index must be positive or a
        // pseudo-index.
        const char* kind = lua_type(from, -1) == LUA_TSTRING ? lua_tostring(from, -1) : "";
        lua_Number values[4] = {0, 0, 0, 0};
        if (std::strcmp(kind, "Point2D") == 0 || std::strcmp(kind, "Vector2D") == 0) {
            bool point = kind[0] == 'P';
            PeekFields(from, index, PointFields, values, 2);
            if (!TryPushValueTable(to, point ? "CreatePoint" : "CreateVector", PointFields, values, 2))
                lua_pushnil(to);
        } else if (std::strcmp(kind, "Color") == 0) {
            PeekFields(from, index, ColorFields, values, 4);
            if (!TryPushValueTable(to, "CreateColor", ColorFields, values, 4))
                lua_pushnil(to);
        } else {
            lua_pushnil(to); // no kind a script can rebuild
        }
        lua_pop(from, 1);
        return true;
    }
    case LUA_TUSERDATA:
        // Only a live object can be pushed again; anything else arrives as nil.
        if (Core::Base* object = ReadObjectPointer(from, index))
            object->PushToLua(to);
        else
            lua_pushnil(to);
        return true;
    default: return false; // functions and threads
    }
}

} // namespace

// LuaScript.
LuaScript::LuaScript()
{
    lua_State* M = g_main;
    lua_checkstack(M, 100);
    m_thread = lua_newthread(M);
    // The registry reference keeps the thread from being collected and takes it off the main
    // stack.
    m_threadRef = luaL_ref(M, LUA_REGISTRYINDEX);
    lua_checkstack(m_thread, 100);

    // Private globals that read through to the shared ones.
    lua_newtable(m_thread);
    lua_newtable(m_thread);
    // A new thread starts with the shared globals, so they must be stored as __index before the
    // replace below. Afterwards an assignment such as x = 5 stays in the private table, while
    // reading print falls through to the shared one.
    lua_pushvalue(m_thread, LUA_GLOBALSINDEX);
    lua_setfield(m_thread, -2, "__index");
    lua_setmetatable(m_thread, -2);
    lua_replace(m_thread, LUA_GLOBALSINDEX);

    // The wait functions find their script through this entry of the shared globals.
    lua_pushlightuserdata(M, m_thread);
    lua_pushlightuserdata(M, this);
    lua_rawset(M, LUA_GLOBALSINDEX);
}

LuaScript::~LuaScript()
{
    delete[] m_chunk;
    // After shutdown the state is closed and its registry gone, so only the bytecode is left to
    // free. Otherwise the entry is removed so that a later thread at the same address is not taken
    // for this script.
    if (g_main) {
        lua_pushlightuserdata(g_main, m_thread);
        lua_pushnil(g_main);
        lua_rawset(g_main, LUA_GLOBALSINDEX);
        g_releasedThreads.push_back(m_threadRef);
    }
}

void LuaScript::SetChunk(const unsigned char* bytes, uint32_t size)
{
    // Covers a script loaded from itself: its chunk is already in place and needs no copy. A size
    // of 0 stores null, which LoadFromScript takes as nothing loaded.
    if (bytes == m_chunk)
        return;
    unsigned char* copy = size ? CORE_NEW unsigned char[size] : nullptr;
    if (size)
        std::memcpy(copy, bytes, size);
    delete[] m_chunk;
    m_chunk = copy;
    m_chunkSize = size;
}

bool LuaScript::LoadFile(const Core::String& path)
{
    g_dump.clear();
    if (luaL_loadfile(m_thread, PAL::ToNativePath(path).c_str()) != 0) {
        const char* message = lua_tostring(m_thread, -1);
        ShowMessageBox("Script Error", message ? message : "", PAL::MessageBoxError, PAL::ButtonsOk);
        lua_pop(m_thread, 1);
        // A script file that does not load ends the program, not just the script.
        PAL::PostQuitMessage(); // the frame loop ends after the frame in progress
        return false;
    }
    // lua_dump leaves the function on the stack, and that function is what Start resumes, debug
    // information included. Only the copy kept for LoadFromScript is stripped.
    DumpStripped(m_thread);
    SetChunk(g_dump.data(), static_cast<uint32_t>(g_dump.size()));
    g_dump.clear();
    return true;
}

void LuaScript::Load(const Core::String& path)
{
    // Stored before loading, so FindScript knows the script by this path even while its main code
    // is running.
    m_path = path;
    m_name = path;
    if (LoadFile(path))
        Start();
}

void LuaScript::LoadFromScript(const LuaScript* other)
{
    if (!other || !other->m_chunk)
        return;
    SetChunk(other->m_chunk, other->m_chunkSize);
    // Only the display name is taken over, not the path, so FindScript does not find the copy
    // under the file it came from.
    m_name = other->m_name;
    // Reads from this script's own copy, so the other script is not needed beyond this point.
    ChunkReader reader{m_chunk, m_chunkSize, false};
    if (lua_load(m_thread, ReadChunk, &reader, "loaded_chunk") != 0) {
        ReportError();
        return;
    }
    Start();
}

void LuaScript::Resume()
{
    // Kept in a local because the resumed code may load a new chunk into this very script, after
    // which m_thread names another thread.
    lua_State* thread = m_thread;
    const bool outer = m_resuming;
    // Set before the resume because a wait called inside it overwrites the state. Code that ends
    // or fails without waiting leaves the script in Running.
    m_state = Running;
    ++g_activeResumes;
    m_resuming = true;
    int status = lua_resume(thread, 0);
    // Restores the earlier value rather than false: when running code starts a new chunk in its
    // own script, the outer resume is still going on after the inner one returns.
    m_resuming = outer;
    --g_activeResumes;
    // A finished or failed chunk leaves its results or its error behind.
    // (The script may have moved to a fresh thread meanwhile: the error is on this one.)
    if (status != LUA_YIELD && status != 0)
        PrintScriptError(m_name, thread);
    // A yielded thread keeps its stack, since the next resume continues on it; only an ended one
    // is cleared.
    if (status != LUA_YIELD)
        lua_settop(thread, 0);
}

void LuaScript::ReportError()
{
    PrintScriptError(m_name, m_thread);
    lua_pop(m_thread, 1);
}

void LuaScript::Start()
{
    // A coroutine that failed, waits or runs right now cannot take a new chunk: the chunk goes to
    // a fresh thread that keeps the script's globals ("self" among them).
    if (m_resuming || lua_status(m_thread) != 0) {
        lua_State* M = g_main;
        lua_State* old = m_thread;
        lua_checkstack(M, 2);
        lua_State* fresh = lua_newthread(M);
        int ref = luaL_ref(M, LUA_REGISTRYINDEX);
        lua_checkstack(fresh, 100);
        // The chunk is on top of the old stack and the globals go above it, so the first lua_xmove
        // takes the globals and the second takes the chunk.
        lua_pushvalue(old, LUA_GLOBALSINDEX);
        lua_xmove(old, fresh, 1);
        lua_replace(fresh, LUA_GLOBALSINDEX);
        lua_xmove(old, fresh, 1); // the chunk
        // The lookup entry moves from the old thread to the fresh one. Code still running on the
        // old thread no longer finds a script, so a wait there raises an error.
        lua_pushlightuserdata(M, old);
        lua_pushnil(M);
        lua_rawset(M, LUA_GLOBALSINDEX);
        lua_pushlightuserdata(M, fresh);
        lua_pushlightuserdata(M, this);
        lua_rawset(M, LUA_GLOBALSINDEX);
        // The old thread may be the one executing right now, so its reference is queued instead of
        // released.
        g_releasedThreads.push_back(m_threadRef);
        m_threadRef = ref;
        m_thread = fresh;
    }
    Resume();
}

// Expects the arguments on the thread already and removes them on every path. The name is looked
// up through the private globals, so a shared function of that name answers when the script
// defines none.
bool LuaScript::CallPushed(const char* name, int arguments)
{
    lua_State* L = m_thread;
    lua_getfield(L, LUA_GLOBALSINDEX, name);
    if (!lua_isfunction(L, -1)) {
        lua_pop(L, 1 + arguments);
        return false;
    }
    // lua_pcall wants the function below its arguments: with one argument the stack [argument,
    // function] becomes [function, argument].
    lua_insert(L, -1 - arguments);
    if (lua_pcall(L, arguments, 0, 0) != 0) {
        ReportError();
        return false;
    }
    return true;
}

bool LuaScript::CallHook(const char* name)
{
    return !IsWaiting() && CallPushed(name, 0);
}

bool LuaScript::CallHook(const char* name, double argument)
{
    // Tested before anything is pushed, because the stack of a suspended thread must stay as the
    // yield left it.
    if (IsWaiting())
        return false;
    lua_pushnumber(m_thread, argument);
    return CallPushed(name, 1);
}

bool LuaScript::CallHook(const char* name, Core::Base* argument)
{
    if (IsWaiting())
        return false;
    if (argument)
        argument->PushToLua(m_thread);
    else
        lua_pushnil(m_thread);
    return CallPushed(name, 1);
}

void LuaScript::Update(float frameTime)
{
    // The clock also runs while the script waits; deadlines are compared with it, so a wait ends
    // at the first update that reaches or passes its time.
    m_clock += frameTime;
    if (m_state == WaitingForTime) {
        if (m_wakeTime <= m_clock)
            Resume();
    } else if (m_state == WaitingForFrames) {
        // Counts down before testing: WaitFrame(3) goes 2, 1, 0 and resumes on the third update,
        // while 1, 0 and negative numbers resume on the next one.
        if (--m_framesLeft <= 0)
            Resume();
    }
}

int LuaScript::WaitFrames(lua_State* L, int32_t frames)
{
    // A hook is a plain call on the thread; a yield there would leave a broken coroutine.
    if (!m_resuming)
        return luaL_error(L, "a script can only wait in its main code");
    m_framesLeft = frames;
    // lua_yield raises when another C call lies between it and the resume, and then the state
    // below stays unchanged. Otherwise it returns a special value that this function has to pass
    // on to Lua, with no stack use in between.
    int result = lua_yield(L, 0);
    m_state = WaitingForFrames; // only reached when the yield was accepted
    return result;
}

int LuaScript::WaitUntil(lua_State* L, float clockTime)
{
    if (!m_resuming)
        return luaL_error(L, "a script can only wait in its main code");
    m_wakeTime = clockTime;
    int result = lua_yield(L, 0);
    m_state = WaitingForTime;
    return result;
}

// Engine.
void InitScriptEngine()
{
    // A second call changes nothing, so the libraries and class tables are installed once per
    // state.
    if (g_main)
        return;
    g_main = luaL_newstate();
    luaL_openlibs(g_main);
    luaL_register(g_main, "Script", ScriptLibrary);
    lua_pop(g_main, 1);
    // Runs the installers recorded so far; a registrar built after this point has no effect on the
    // current state.
    for (const InstallerRecord& record : GetInstallers())
        record.installer(g_main);
}

lua_State* GetGlobalLuaState() { return g_main; }

LuaScript* CreateScript()
{
    if (!g_main)
        return nullptr;
    auto* script = CORE_NEW LuaScript();
    g_scripts.push_back(script);
    return script;
}

LuaScript* FindScript(const Core::String& path)
{
    // Scripts marked for deletion are still in the list but count as gone.
    for (LuaScript* script : g_scripts)
        if (!script->IsFinished() && script->GetPath() == path)
            return script;
    return nullptr;
}

void UpdateScripts(float frameTime)
{
    if (g_main) {
        // Released before the loop starts, so threads given up during this pass wait for the next
        // one.
        for (int ref : g_releasedThreads)
            luaL_unref(g_main, LUA_REGISTRYINDEX, ref);
    }
    g_releasedThreads.clear();

    g_updating = true;
    // By index: scripts created by resumed code are appended, destroyed ones only marked.
    for (std::size_t i = 0; i < g_scripts.size();) {
        // The pointer is copied out because a script created during Update may make the vector
        // reallocate.
        LuaScript* script = g_scripts[i];
        if (!script->m_finished)
            script->Update(frameTime);
        // Tested again because the script may have destroyed itself in Update. After an erase the
        // next script moves into slot i, so the index stays.
        if (script->m_finished) {
            g_scripts.erase(g_scripts.begin() + static_cast<std::ptrdiff_t>(i));
            delete script;
        } else {
            ++i;
        }
    }
    g_updating = false;
}

void DestroyScript(LuaScript* script)
{
    auto it = std::find(g_scripts.begin(), g_scripts.end(), script);
    // The pointer is only compared, not read, until it is found in the list, so null and scripts
    // already removed are ignored.
    if (!script || it == g_scripts.end())
        return;
    script->m_finished = true;
    if (g_updating || g_activeResumes > 0)
        return; // its code may be on the stack; UpdateScripts frees it
    g_scripts.erase(it);
    delete script;
}

void DestroyAllScripts()
{
    std::vector<LuaScript*> scripts;
    // Emptied before the deletes, so anything that looks at the list meanwhile finds no dying
    // script. This deletes at once, whatever g_updating says, and so must not be called from
    // inside a resume, which still writes to its script afterwards.
    scripts.swap(g_scripts);
    for (LuaScript* script : scripts) {
        script->m_finished = true;
        delete script;
    }
}

void CollectScriptGarbage()
{
    if (!g_main)
        return;
    // A thread with a call on it is still running a hook of the script that deleted it.
    std::vector<int> busy;
    for (int ref : g_releasedThreads) {
        lua_rawgeti(g_main, LUA_REGISTRYINDEX, ref);
        lua_State* thread = lua_tothread(g_main, -1);
        lua_pop(g_main, 1);
        lua_Debug call;
        // Level 0 is the function currently running, so lua_getstack succeeds only on a thread
        // with an active call. Such threads stay queued for a later round.
        if (thread && lua_getstack(thread, 0, &call))
            busy.push_back(ref);
        else
            luaL_unref(g_main, LUA_REGISTRYINDEX, ref);
    }
    g_releasedThreads.swap(busy);
    // The full collection comes after the references are dropped; only then can the threads be
    // freed.
    lua_gc(g_main, LUA_GCCOLLECT, 0);
}

void ShutdownScriptEngine()
{
    if (g_main)
        lua_close(g_main);
    // Must be null before the scripts are destroyed: their destructors would otherwise use the
    // closed state. The queued references are just dropped, since the registry they belong to no
    // longer exists.
    g_main = nullptr;
    DestroyAllScripts();
    g_releasedThreads.clear();
    g_dump.clear();
}

std::size_t GetScriptCount() { return g_scripts.size(); }

Core::String GetScriptFolder() { return Core::String(PAL::GetApplicationDirectory()) + "\\Resources\\Scripts\\"; }

bool CompileScriptFile(const char* sourcePath, const char* destinationPath)
{
    if (!g_main || !sourcePath || !destinationPath)
        return false;
    g_dump.clear();
    if (luaL_loadfile(g_main, PAL::ToNativePath(sourcePath).c_str()) != 0) {
        lua_pop(g_main, 1);
        return false;
    }
    // The function is compiled but not run, so it has to be popped after the dump.
    DumpStripped(g_main);
    lua_pop(g_main, 1);
    bool written = false;
    if (std::FILE* out = std::fopen(PAL::ToNativePath(destinationPath).c_str(), "wb")) {
        written = std::fwrite(g_dump.data(), 1, g_dump.size(), out) == g_dump.size();
        // Buffered bytes may fail to reach the disk only at fclose, so its result counts too. It
        // stands first in the condition so that the file is closed even after a short write.
        written = (std::fclose(out) == 0) && written;
    }
    g_dump.clear();
    return written;
}

// Value tables.
Math::Point2D ReadPoint2D(lua_State* L, int index)
{
    index = AbsoluteIndex(L, index);
    // A value that is not a table gives the default point, while a table with a missing or
    // non-numeric field raises an error in ReadFields.
    if (!lua_istable(L, index))
        return Math::Point2D();
    float v[2];
    ReadFields(L, index, PointFields, v, 2);
    return Math::Point2D(v[0], v[1]);
}

Math::Vector2D ReadVector2D(lua_State* L, int index)
{
    index = AbsoluteIndex(L, index);
    if (!lua_istable(L, index))
        return Math::Vector2D();
    float v[2];
    ReadFields(L, index, PointFields, v, 2);
    return Math::Vector2D(v[0], v[1]);
}

Math::Color ReadColor(lua_State* L, int index)
{
    index = AbsoluteIndex(L, index);
    if (!lua_istable(L, index))
        return Math::Color(0.0f, 0.0f, 0.0f, 1.0f);
    float v[4];
    ReadFields(L, index, ColorFields, v, 4);
    return Math::Color(v[0], v[1], v[2], v[3]);
}

// Returns the stack index of the new table, not a count of results; a function called from Lua has
// to return 1 itself. The same holds for the vector, colour and matrix versions.
int PushPoint2D(lua_State* L, float x, float y)
{
    const lua_Number v[2] = {x, y};
    return PushValueTable(L, "CreatePoint", PointFields, v, 2);
}

int PushVector2D(lua_State* L, float x, float y)
{
    const lua_Number v[2] = {x, y};
    return PushValueTable(L, "CreateVector", PointFields, v, 2);
}

int PushColor(lua_State* L, float r, float g, float b, float a)
{
    const lua_Number v[4] = {r, g, b, a};
    return PushValueTable(L, "CreateColor", ColorFields, v, 4);
}

int PushMatrix(lua_State* L, const float rowMajor[9])
{
    // Fields and values both run row by row, so rowMajor[3] ends up in Ma10.
    lua_Number v[9];
    for (int i = 0; i < 9; ++i)
        v[i] = rowMajor[i];
    return PushValueTable(L, "CreateMatrix", MatrixFields, v, 9);
}

int CopyLuaValues(lua_State* source, lua_State* destination, LuaCopyMode mode, int count)
{
    int top = lua_gettop(source);
    int first;
    if (mode == LuaCopyMode::Arguments) {
        if (top < 3)
            return 0;
        // Slots 1 and 2 hold the function name and the result count of CallObjectFunction, so the
        // values to pass on start at 3.
        first = 3;
    } else {
        if (count <= 0)
            return 0;
        // Takes the last count values: with 5 on the stack and a count of 2 it starts at 5 - 2 + 1
        // = 4. A count larger than the stack starts at 1.
        first = std::max(1, top - count + 1);
    }
    lua_checkstack(destination, top + 1);
    int pushed = 0;
    for (int i = first; i <= top; ++i)
        if (CopyValue(source, i, destination))
            ++pushed;
    return pushed;
}

// Calls a function of another script for Lua code. The stack holds the name, an optional result
// count and the arguments: ("Hit", 1, 25) calls Hit(25) and returns one value. A null or waiting
// script gives no results instead of an error.
int CallObjectFunction(lua_State* L, LuaScript* script)
{
    const int arguments = lua_gettop(L);
    if (arguments < 1)
        return 0;
    // Negative counts become 0, which also keeps out -1, the value lua_pcall would take as a
    // request for all results.
    const int results = arguments >= 2 ? std::max(0, static_cast<int>(luaL_checkinteger(L, 2))) : 0;
    const char* name = luaL_checkstring(L, 1);
    if (!script || script->IsWaiting() || !script->GetState())
        return 0;
    lua_State* T = script->GetState();
    if (!lua_checkstack(T, arguments + results + 1) || !lua_checkstack(L, results + 1))
        return 0;
    const int base = lua_gettop(T);
    // A function that does not exist is pushed as nil; calling it fails inside lua_pcall and is
    // reported like any other script error.
    lua_getfield(T, LUA_GLOBALSINDEX, name);
    int passed;
    if (T == L) {
        // A script calling its own object: the arguments are already on this stack.
        for (int i = 3; i <= arguments; ++i)
            lua_pushvalue(L, i);
        passed = std::max(0, arguments - 2);
    } else {
        passed = CopyLuaValues(L, T, LuaCopyMode::Arguments);
    }
    if (lua_pcall(T, passed, results, 0) != 0) {
        script->ReportError();
        lua_settop(T, base);
        return 0;
    }
    // The results are already on top of the caller's stack, and resetting it to base would throw
    // them away.
    if (T == L)
        return results;
    // lua_pcall has adjusted the results to the number asked for, filling up with nil, so the top
    // of T holds exactly those values.
    const int copied = CopyLuaValues(T, L, LuaCopyMode::Results, results);
    lua_settop(T, base);
    return copied;
}

int32_t CheckTruncatedInteger(lua_State* L, int index) { return TruncateToInt32(luaL_checknumber(L, index)); }

// Script value records.
namespace {

// Other marks tables whose class name is recorded but whose fields are not.
enum class ValueKind { Other, Point, Vector, Color };

ValueKind KindOf(const std::string& className)
{
    if (className == "Point2D")
        return ValueKind::Point;
    if (className == "Vector2D")
        return ValueKind::Vector;
    if (className == "Color")
        return ValueKind::Color;
    return ValueKind::Other;
}

std::string ClassNameOf(lua_State* L, int index)
{
    lua_getfield(L, index, "className");
    size_t length = 0;
    // Raises when className is missing or not a string, so a plain table cannot be written.
    const char* text = luaL_checklstring(L, -1, &length);
    std::string name(text, length);
    lua_pop(L, 1);
    return name;
}

} // namespace

// Writes a count, then for each value a tag followed by its data: true and 2.5 give 2, "tbool", 1,
// "tnum", 2.5. ReadScriptValues depends on the same tags and order.
void WriteScriptValues(lua_State* L, Core::File& file, int first)
{
    const int top = lua_gettop(L);
    // Every check that can raise runs before the first byte, so a record is never left half
    // written.
    std::vector<std::string> classNames;
    for (int i = first; i <= top; ++i) {
        if (lua_type(L, i) == LUA_TTABLE) {
            std::string name = ClassNameOf(L, i);
            const ValueKind kind = KindOf(name);
            const char* const* fields = kind == ValueKind::Color ? ColorFields : PointFields;
            const int count = kind == ValueKind::Color ? 4 : (kind == ValueKind::Other ? 0 : 2);
            for (int f = 0; f < count; ++f) {
                lua_getfield(L, i, fields[f]);
                luaL_checknumber(L, -1);
                lua_pop(L, 1);
            }
            classNames.push_back(std::move(name));
        }
    }
    file << static_cast<uint32_t>(top >= first ? top - first + 1 : 0);
    std::size_t table = 0;
    for (int i = first; i <= top; ++i) {
        switch (lua_type(L, i)) {
        case LUA_TBOOLEAN:
            file << std::string("tbool") << static_cast<uint8_t>(lua_toboolean(L, i) ? 1 : 0);
            break;
        case LUA_TLIGHTUSERDATA: file << std::string("tldata"); break;
        case LUA_TNUMBER: file << std::string("tnum") << static_cast<double>(lua_tonumber(L, i)); break;
        case LUA_TSTRING: {
            size_t length = 0;
            const char* text = lua_tolstring(L, i, &length);
            file << std::string("string") << std::string(text, length);
            break;
        }
        case LUA_TTABLE: {
            // The names were gathered in stack order, so a counter over the tables alone finds the
            // right one.
            const std::string& name = classNames[table++];
            file << std::string("ttable") << name;
            const ValueKind kind = KindOf(name);
            if (kind == ValueKind::Other)
                break;
            const char* const* fields = kind == ValueKind::Color ? ColorFields : PointFields;
            const int count = kind == ValueKind::Color ? 4 : 2;
            for (int f = 0; f < count; ++f) {
                lua_getfield(L, i, fields[f]);
                file << static_cast<double>(lua_tonumber(L, -1));
                lua_pop(L, 1);
            }
            break;
        }
        case LUA_TFUNCTION: file << std::string("tfun"); break;
        case LUA_TUSERDATA: file << std::string("tuser"); break;
        default: file << std::string("nil"); break; // nil, and threads, which have no tag
        }
    }
}

int ReadScriptValues(lua_State* L, Core::File& file)
{
    uint32_t count = 0;
    file >> count;
    int pushed = 0;
    // Stops at the first read error, so a damaged count does not keep the loop going past the
    // data.
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        std::string tag;
        file >> tag;
        if (file.HasError() || !lua_checkstack(L, 2))
            break;
        if (tag == "string") {
            std::string text;
            file >> text;
            lua_pushlstring(L, text.data(), text.size());
        } else if (tag == "tbool") {
            uint8_t value = 0;
            file >> value;
            lua_pushboolean(L, value != 0);
        } else if (tag == "tnum") {
            double value = 0.0;
            file >> value;
            lua_pushnumber(L, value);
        } else if (tag == "ttable") {
            std::string name;
            file >> name;
            const ValueKind kind = KindOf(name);
            if (kind == ValueKind::Other) {
                // The name has been read, so the file stands at the next tag; nil keeps the later
                // values in their positions.
                lua_pushnil(L);
            } else {
                const int n = kind == ValueKind::Color ? 4 : 2;
                lua_Number values[4] = {0, 0, 0, 0};
                for (int f = 0; f < n; ++f) {
                    double value = 0.0;
                    file >> value;
                    values[f] = value;
                }
                const char* constructor =
                    kind == ValueKind::Color ? "CreateColor" : (kind == ValueKind::Point ? "CreatePoint" : "CreateVector");
                const char* const* fields = kind == ValueKind::Color ? ColorFields : PointFields;
                // What the sender wrote must not raise in the receiver: a kind its script cannot
                // build arrives as a plain table of that kind.
                if (!TryPushValueTable(L, constructor, fields, values, n)) {
                    lua_createtable(L, 0, n + 1);
                    lua_pushlstring(L, name.data(), name.size());
                    lua_setfield(L, -2, "className");
                    SetNumberFields(L, lua_gettop(L), fields, values, n);
                }
            }
        } else {
            lua_pushnil(L); // nil, and the kinds that carry no data
        }
        ++pushed;
    }
    if (file.HasError() && pushed > 0) {
        lua_pop(L, pushed); // a damaged record yields nothing
        pushed = 0;
    }
    return pushed;
}

// Pushed objects.
Core::Base* ReadObjectPointer(lua_State* L, int index)
{
    Core::Base* object = nullptr;
    Core::ReadObjectFromLua(L, index, object);
    return object;
}

Core::Base* ReadEngineObject(lua_State* L, int index) { return ReadObjectPointer(L, index); }

namespace ScriptDetail {

// Draws the line between no object and a bad one: a value that is no userdata, or a userdata
// holding nothing, gives null, while a destroyed or foreign object raises an error in the script.
Core::Base* CheckObjectArgument(lua_State* L, int index)
{
    if (lua_type(L, index) != LUA_TUSERDATA)
        return nullptr;
    Core::Base* object = nullptr;
    switch (Core::ReadObjectFromLua(L, index, object)) {
    case Core::LuaObjectState::Live: return object;
    case Core::LuaObjectState::Empty: return nullptr;
    case Core::LuaObjectState::Destroyed: luaL_error(L, "argument %d is an object that no longer exists", index); break;
    case Core::LuaObjectState::NotAnObject: luaL_error(L, "argument %d is not an engine object", index); break;
    }
    return nullptr;
}

void RaiseArgumentOfAnotherClass(lua_State* L, int index)
{
    luaL_error(L, "argument %d is an object of another class", index);
    std::abort(); // luaL_error does not return
}

Core::Base* CheckReceiver(lua_State* L, const char* method)
{
    Core::Base* object = nullptr;
    Core::LuaObjectState state = Core::LuaObjectState::NotAnObject;
    // The usual call, on a userdata of the method's own class: its metatable (upvalue 2) is
    // known to be an engine one.
    if (lua_type(L, 1) == LUA_TUSERDATA && lua_getmetatable(L, 1)) {
        const bool own = lua_rawequal(L, -1, lua_upvalueindex(2)) != 0;
        lua_pop(L, 1);
        state = own ? Core::ReadObjectOfEngineUserdata(L, 1, object) : Core::ReadObjectFromLua(L, 1, object);
    }
    switch (state) {
    case Core::LuaObjectState::Live: return object;
    // A refused object comes back as a userdata holding none.
    case Core::LuaObjectState::Empty: luaL_error(L, "method '%s' called on a null object", method); break;
    case Core::LuaObjectState::Destroyed:
        luaL_error(L, "method '%s' called on an object that no longer exists", method);
        break;
    case Core::LuaObjectState::NotAnObject:
        if (lua_type(L, 1) == LUA_TUSERDATA)
            luaL_error(L, "method '%s' called on a userdata that is not an engine object", method);
        else
            luaL_error(L, "method '%s' called without its object", method);
        break;
    }
    return nullptr;
}

void RaiseReceiverOfAnotherClass(lua_State* L, const char* method)
{
    luaL_error(L, "method '%s' called on an object of another class", method);
    std::abort();
}

} // namespace ScriptDetail

int PushGameObject(lua_State* L, Core::Base* object) { return Core::PushObjectToLua(L, object, "GameObject"); }
int PushLayer(lua_State* L, Core::Base* object) { return Core::PushObjectToLua(L, object, "Layer"); }
int PushViewport(lua_State* L, Core::Base* object) { return Core::PushObjectToLua(L, object, "Viewport"); }
int PushDynamicObject(lua_State* L, Core::Base* object) { return Core::PushObjectToLua(L, object, "DynamicObject"); }

// Method tables.
LuaClassRegistrar::LuaClassRegistrar(const char* scriptName, LuaClassInstaller installer)
{
    // Only records the class, since no Lua state may exist yet. The name is kept as a pointer and
    // must stay valid, as a string literal does.
    GetInstallers().push_back({scriptName, installer});
}

namespace ScriptDetail {

// Leaves two values on the stack, the metatable and above it the method table. AddMethod relies on
// that layout, and EndMethodTable removes both.
void BeginMethodTable(lua_State* L, const char* name)
{
    luaL_newmetatable(L, name); // an existing entry is reused
    Core::MakeEngineMetatable(L, -1);
    lua_getfield(L, -1, "__index");
    if (!lua_istable(L, -1)) {
        lua_pop(L, 1);
        lua_newtable(L);
        lua_pushvalue(L, -1);
        lua_setfield(L, -3, "__index");
    }
}

void AddMethod(lua_State* L, const char* name, const void* entry, lua_CFunction call)
{
    lua_getfield(L, -1, name);
    bool present = !lua_isnil(L, -1);
    lua_pop(L, 1);
    // The first method registered under a name stays; later ones are ignored.
    if (present)
        return;
    lua_pushlightuserdata(L, const_cast<void*>(entry));
    // With the entry pushed, the stack is metatable, method table, entry, so the metatable is at
    // -3. The closure keeps the entry as a bare pointer, so the record must live as long as the
    // method can be called.
    lua_pushvalue(L, -3); // the class's metatable, to know its own objects by
    lua_pushcclosure(L, call, 2);
    lua_setfield(L, -2, name);
}

void EndMethodTable(lua_State* L) { lua_pop(L, 2); }

} // namespace ScriptDetail
