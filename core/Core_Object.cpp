#include "core/Core_Object.h"

#include "core/Core_ScriptHandle.h"

#include <lua.hpp>

#include <mutex>

namespace Core {

LuaScript* Base::GetScript() { return nullptr; }

int Base::PushToLua(lua_State* L) { return PushObjectToLua(L, this, "Object"); }

// The shared referent of an object's userdata.
struct ScriptHandle {
    Base* object;            // null once the object is destroyed
    uint32_t userdata;       // userdata that hold the handle
    void (*destroy)(Base*);  // set for an object that belongs to the scripts
    ScriptHandle* forward = nullptr; // what the userdata refer to instead (one share of it)

    // Takes one userdata's share; the object gets its handle when it has none.
    static ScriptHandle* Share(Base* object, void (*destroy)(Base*));
    // Gives one share up. The last one frees the handle, except that an object belonging to the
    // scripts is returned for destruction (its end then frees the handle).
    static Base* Release(ScriptHandle* handle);
    // The same, under the lock.
    static Base* ReleaseLocked(ScriptHandle* handle);
    static void Forward(Base& from, Base& to);
    static void Free(ScriptHandle* handle);
};

namespace {

// Guards the handles' counts and the objects' links to them: objects may die on any thread.
std::mutex g_handleLock;
// Its address is the key that marks engine metatables.
const char g_engineMark = 0;

// __gc of every engine metatable: gives up the userdata's share of its handle; the last share
// frees the handle, or destroys an object that belongs to the scripts.
int CollectEngineUserdata(lua_State* L)
{
    Base* object = nullptr;
    // Only a userdata of an engine metatable holds a handle (a script may call __gc itself).
    if (ReadObjectFromLua(L, 1, object) == LuaObjectState::NotAnObject)
        return 0;
    auto** slot = static_cast<ScriptHandle**>(lua_touserdata(L, 1));
    ScriptHandle* handle = *slot;
    if (!handle)
        return 0;
    *slot = nullptr;
    void (*destroy)(Base*) = handle->destroy;
    if (Base* owned = ScriptHandle::Release(handle))
        destroy(owned);
    return 0;
}

int PushHandle(lua_State* L, Base* object, const char* metatableName, void (*destroy)(Base*))
{
    auto** slot = static_cast<ScriptHandle**>(lua_newuserdata(L, sizeof(ScriptHandle*)));
    *slot = nullptr;
    lua_getfield(L, LUA_REGISTRYINDEX, metatableName);
    if (lua_isnil(L, -1)) {
        lua_pop(L, 1);
        luaL_newmetatable(L, metatableName);
        MakeEngineMetatable(L, -1);
    }
    lua_setmetatable(L, -2);
    // Nothing that can raise follows: the share is never lost.
    if (object)
        *slot = ScriptHandle::Share(object, destroy);
    return 1;
}

} // namespace

ScriptHandle* ScriptHandle::Share(Base* object, void (*destroy)(Base*))
{
    std::lock_guard<std::mutex> lock(g_handleLock);
    ScriptHandle* handle = object->m_scriptHandle.load(std::memory_order_relaxed);
    if (!handle) {
        handle = new ScriptHandle{object, 0, nullptr};
        object->m_scriptHandle.store(handle, std::memory_order_release);
    }
    if (destroy)
        handle->destroy = destroy;
    ++handle->userdata;
    return handle;
}

Base* ScriptHandle::Release(ScriptHandle* handle)
{
    std::lock_guard<std::mutex> lock(g_handleLock);
    return ReleaseLocked(handle);
}

Base* ScriptHandle::ReleaseLocked(ScriptHandle* handle)
{
    if (--handle->userdata > 0)
        return nullptr;
    Base* object = handle->object;
    if (object && handle->destroy)
        return object;
    if (object)
        object->m_scriptHandle.store(nullptr, std::memory_order_release);
    Free(handle);
    return nullptr;
}

void ScriptHandle::Free(ScriptHandle* handle)
{
    ScriptHandle* forward = handle->forward;
    delete handle;
    // Objects the scripts own are never forwarded to: a share of a forward target frees nothing
    // but its handle.
    if (forward)
        ReleaseLocked(forward);
}

void ScriptHandle::Forward(Base& from, Base& to)
{
    std::lock_guard<std::mutex> lock(g_handleLock);
    ScriptHandle* handle = from.m_scriptHandle.load(std::memory_order_relaxed);
    if (!handle || handle->forward || &from == &to)
        return; // no script refers to it, or it stands in for another already
    ScriptHandle* target = to.m_scriptHandle.load(std::memory_order_relaxed);
    if (!target) {
        target = new ScriptHandle{&to, 0, nullptr};
        to.m_scriptHandle.store(target, std::memory_order_release);
    }
    for (const ScriptHandle* each = target; each; each = each->forward)
        if (each == handle)
            return; // no loops
    ++target->userdata;
    handle->forward = target;
}

void ForwardScriptReferences(Base& from, Base& to) { ScriptHandle::Forward(from, to); }

uint32_t Base::GetScriptUserdataCount() const
{
    std::lock_guard<std::mutex> lock(g_handleLock);
    const ScriptHandle* handle = m_scriptHandle.load(std::memory_order_relaxed);
    return handle ? handle->userdata : 0;
}

void Base::DetachScriptHandle()
{
    std::lock_guard<std::mutex> lock(g_handleLock);
    ScriptHandle* handle = m_scriptHandle.load(std::memory_order_relaxed);
    if (!handle)
        return;
    m_scriptHandle.store(nullptr, std::memory_order_relaxed);
    handle->object = nullptr;
    if (handle->userdata == 0)
        ScriptHandle::Free(handle);
}

int PushObjectToLua(lua_State* L, Base* object, const char* metatableName)
{
    return PushHandle(L, object, metatableName, nullptr);
}

int PushOwnedObjectToLua(lua_State* L, Base* object, const char* metatableName, void (*destroy)(Base*))
{
    return PushHandle(L, object, metatableName, destroy);
}

LuaObjectState ReadObjectFromLua(lua_State* L, int index, Base*& object)
{
    object = nullptr;
    if (lua_type(L, index) != LUA_TUSERDATA || lua_objlen(L, index) != sizeof(ScriptHandle*) ||
        !lua_getmetatable(L, index))
        return LuaObjectState::NotAnObject;
    lua_pushlightuserdata(L, const_cast<char*>(&g_engineMark));
    lua_rawget(L, -2);
    const bool engine = lua_toboolean(L, -1) != 0;
    lua_pop(L, 2);
    if (!engine)
        return LuaObjectState::NotAnObject;
    return ReadObjectOfEngineUserdata(L, index, object);
}

LuaObjectState ReadObjectOfEngineUserdata(lua_State* L, int index, Base*& object)
{
    object = nullptr;
    if (lua_objlen(L, index) != sizeof(ScriptHandle*))
        return LuaObjectState::NotAnObject;
    const ScriptHandle* handle = *static_cast<ScriptHandle* const*>(lua_touserdata(L, index));
    if (!handle)
        return LuaObjectState::Empty;
    while (handle->forward)
        handle = handle->forward;
    object = handle->object;
    return object ? LuaObjectState::Live : LuaObjectState::Destroyed;
}

void MakeEngineMetatable(lua_State* L, int index)
{
    if (index < 0 && index > LUA_REGISTRYINDEX)
        index = lua_gettop(L) + index + 1;
    lua_pushlightuserdata(L, const_cast<char*>(&g_engineMark));
    lua_pushboolean(L, 1);
    lua_rawset(L, index);
    lua_pushcfunction(L, &CollectEngineUserdata);
    lua_setfield(L, index, "__gc");
}

void* Base::operator new(std::size_t size) { return PoolAllocate(size); }

void* Base::operator new(std::size_t size, const char*, int) { return PoolAllocate(size); }

void Base::operator delete(void* p, std::size_t size) { PoolFree(p, size); }

void Base::operator delete(void*, const char*, int)
{
    // No size is known here, so the block cannot go back to its pool.
    MemoryLock lock;
}

Object::~Object() = default;

int Object::PushToLua(lua_State* L) { return PushObjectToLua(L, this, "Object"); }

Object* Object::Clone() const { return CORE_NEW Object(); }

void Object::Save(File&) {}

void Object::Load(File&) {}

const char* Object::GetClassName() const { return "Object"; }

std::size_t Object::GetSize() const { return sizeof(Object); }

bool Object::Release()
{
    if (--m_refCount == 0) {
        delete this;
        return true;
    }
    return false;
}

ClassRegistrar::ClassRegistrar(const char* name, CreateFunction create) : m_name(name), m_create(create)
{
    // A second registration of a name keeps the first.
    ClassFactory::GetRegistry().emplace(name, this);
}

Object* ClassFactory::CreateObject(const char* name)
{
    if (!name)
        return nullptr;
    const Registry& registry = GetRegistry();
    auto it = registry.find(name);
    if (it == registry.end())
        return nullptr;
    return it->second->GetCreateFunction()();
}

ClassFactory::Registry& ClassFactory::GetRegistry()
{
    static Registry registry;
    return registry;
}

} // namespace Core
