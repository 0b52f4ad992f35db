#pragma once
// Object model: pooled allocation, intrusive reference counts, the class registry.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <type_traits>
#include <utility>

#include "core/Core_Memory.h"

struct lua_State;
class LuaScript;

namespace Core {

class File;
struct ScriptHandle;

class Base {
public:
    virtual LuaScript* GetScript();
    // Pushes a full userdata that refers to this object with the metatable of the class's
    // script name.
    virtual int PushToLua(lua_State* L);

    // How many script userdata refer to this object (those Lua has not collected yet).
    uint32_t GetScriptUserdataCount() const;

    static void* operator new(std::size_t size);
    static void* operator new(std::size_t size, const char* file, int line);
    static void operator delete(void* p, std::size_t size);
    // Partner of the tracked form, only run when a constructor throws.
    static void operator delete(void* p, const char* file, int line);

protected:
    Base() = default;
    // A copy is another object: the scripts' userdata keep referring to the original.
    Base(const Base&) noexcept {}
    Base& operator=(const Base&) noexcept { return *this; }
    ~Base()
    {
        if (m_scriptHandle.load(std::memory_order_acquire))
            DetachScriptHandle();
    }

private:
    friend struct ScriptHandle;
    // Tells the userdata that refer to this object that it is gone.
    void DetachScriptHandle();

    // What the scripts' userdata of this object share; null until it is first pushed.
    std::atomic<ScriptHandle*> m_scriptHandle{nullptr};
};

// Objects reach scripts as full userdata that hold a handle, never the object's address: the
// handle is shared by every userdata of the object and reads as gone once the object is
// destroyed, so a script that keeps a userdata past its object's life holds a dead reference,
// not a dangling pointer. The handle goes with the last of its userdata.

// Pushes `object` (null pushes a userdata holding no object) with the metatable registered
// under `metatableName`; a name without an entry gets an empty engine metatable.
int PushObjectToLua(lua_State* L, Base* object, const char* metatableName);
// The same for a copy that belongs to the scripts: the last userdata of it destroys it with
// `destroy` when Lua collects that userdata.
int PushOwnedObjectToLua(lua_State* L, Base* object, const char* metatableName, void (*destroy)(Base*));
template <class T>
void DeleteOwnedObject(Base* object)
{
    delete static_cast<T*>(object);
}

enum class LuaObjectState {
    NotAnObject, // any value but a userdata pushed by the engine
    Empty,       // an engine userdata holding no object
    Destroyed,   // its object is gone
    Live,
};
// What the value at `index` holds; `object` is set for a live object only.
LuaObjectState ReadObjectFromLua(lua_State* L, int index, Base*& object);
// The same for a userdata whose metatable the caller has already found to be an engine one.
LuaObjectState ReadObjectOfEngineUserdata(lua_State* L, int index, Base*& object);
// Makes the table at `index` an engine metatable: userdata with it are known to hold handles,
// and their handles are released when Lua collects them.
void MakeEngineMetatable(lua_State* L, int index);

class Object : public Base {
public:
    Object() = default;
    // A copy starts with no references, whatever the source holds.
    Object(const Object&) : Base(), m_refCount(0) {}
    Object& operator=(const Object&) { return *this; }
    virtual ~Object();

    int PushToLua(lua_State* L) override;
    virtual Object* Clone() const;
    virtual void Save(File& file);
    virtual void Load(File& file);
    virtual const char* GetClassName() const;
    virtual std::size_t GetSize() const;

    void AddRef() { ++m_refCount; }
    // Drops one reference; the last one destroys the object. Returns true when it did.
    bool Release();
    int GetRefCount() const { return m_refCount; }

private:
    int32_t m_refCount = 0;
};

// Intrusive owning pointer.
template <class T>
class SmartPtr {
public:
    using element_type = T;

    SmartPtr() noexcept = default;
    SmartPtr(std::nullptr_t) noexcept {}
    SmartPtr(T* p) : m_ptr(p)
    {
        if (m_ptr)
            m_ptr->AddRef();
    }
    SmartPtr(const SmartPtr& other) : SmartPtr(other.m_ptr) {}
    SmartPtr(SmartPtr&& other) noexcept : m_ptr(other.m_ptr) { other.m_ptr = nullptr; }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SmartPtr(const SmartPtr<U>& other) : SmartPtr(static_cast<T*>(other.Get()))
    {
    }
    ~SmartPtr()
    {
        if (m_ptr)
            m_ptr->Release();
    }

    SmartPtr& operator=(T* p)
    {
        if (m_ptr != p) {
            if (p)
                p->AddRef();
            T* old = m_ptr;
            m_ptr = p;
            if (old)
                old->Release();
        }
        return *this;
    }
    SmartPtr& operator=(const SmartPtr& other) { return *this = other.m_ptr; }
    SmartPtr& operator=(SmartPtr&& other) noexcept
    {
        if (this != &other) {
            T* old = m_ptr;
            m_ptr = other.m_ptr;
            other.m_ptr = nullptr;
            if (old)
                old->Release();
        }
        return *this;
    }
    template <class U, class = std::enable_if_t<std::is_convertible_v<U*, T*>>>
    SmartPtr& operator=(const SmartPtr<U>& other)
    {
        return *this = static_cast<T*>(other.Get());
    }
    SmartPtr& operator=(std::nullptr_t) { return *this = static_cast<T*>(nullptr); }

    T* Get() const noexcept { return m_ptr; }
    T* operator->() const noexcept { return m_ptr; }
    T& operator*() const noexcept { return *m_ptr; }
    explicit operator bool() const noexcept { return m_ptr != nullptr; }

    friend bool operator==(const SmartPtr& a, const SmartPtr& b) { return a.m_ptr == b.m_ptr; }
    friend bool operator==(const SmartPtr& a, const T* b) { return a.m_ptr == b; }
    friend bool operator==(const SmartPtr& a, std::nullptr_t) { return a.m_ptr == nullptr; }
    friend bool operator<(const SmartPtr& a, const SmartPtr& b) { return a.m_ptr < b.m_ptr; }

private:
    T* m_ptr = nullptr;
};

using CreateFunction = Object* (*)();

struct CStringLess {
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

class ClassRegistrar {
public:
    ClassRegistrar(const char* name, CreateFunction create);
    const char* GetName() const { return m_name; }
    CreateFunction GetCreateFunction() const { return m_create; }

private:
    const char* m_name;
    CreateFunction m_create;
};

class ClassFactory {
public:
    using Registry = std::map<const char*, const ClassRegistrar*, CStringLess>;
    // The new object carries no reference; null for a name that is not registered.
    static Object* CreateObject(const char* name);
    static Registry& GetRegistry();
};

} // namespace Core

// Class boilerplate: the registered name and the object's size.
#define CORE_OBJECT_NAME(Type, Name)                                       \
public:                                                                    \
    [[maybe_unused]] static constexpr const char* StaticClassName = Name;  \
    const char* GetClassName() const override { return Name; }             \
    std::size_t GetSize() const override { return sizeof(Type); }          \
                                                                           \
private:

#define CORE_CONCAT_INNER(a, b) a##b
#define CORE_CONCAT(a, b) CORE_CONCAT_INNER(a, b)

// Registers a default-constructible class under its name, in a static initialiser.
#define CORE_REGISTER_CLASS(Type)                                                       \
    namespace {                                                                          \
    ::Core::Object* CORE_CONCAT(CreateInstance_, __LINE__)() { return CORE_NEW Type(); } \
    const ::Core::ClassRegistrar CORE_CONCAT(s_registrar_, __LINE__)(                    \
        Type::StaticClassName, &CORE_CONCAT(CreateInstance_, __LINE__));                 \
    }
