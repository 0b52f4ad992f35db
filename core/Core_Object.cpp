#include "core/Core_Object.h"

#include <lua.hpp>

namespace Core {

LuaScript* Base::GetScript() { return nullptr; }

int Base::PushToLua(lua_State* L) { return PushObjectToLua(L, this, "Object"); }

int PushObjectToLua(lua_State* L, Base* object, const char* metatableName)
{
    auto** slot = static_cast<Base**>(lua_newuserdata(L, sizeof(Base*)));
    *slot = object;
    lua_getfield(L, LUA_REGISTRYINDEX, metatableName);
    lua_setmetatable(L, -2);
    return 1;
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
