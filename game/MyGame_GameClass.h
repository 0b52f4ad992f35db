#pragma once
// The one form every game class shares. Object classes (sprites, texts, particle systems, the
// camera) are registered by class name, copy their state machines when they are cloned, save and
// load each machine's state inline after the framework class's data, forward the network
// operations to the framework class and have an empty end hook. Level classes register, save
// and load the same way and keep the level's Clone (levels are never cloned); their end hook is
// empty too, unless the class is declared with MYGAME_GAME_LEVEL_WITH_END and defines OnEnd.
//
// In a class body: MYGAME_GAME_OBJECT(Class, FrameworkBase), MYGAME_GAME_LEVEL(Class) or
// MYGAME_GAME_LEVEL_WITH_END(Class); in the class's source file:
// MYGAME_DEFINE_GAME_OBJECT(Class, machines...) or MYGAME_DEFINE_GAME_LEVEL(Class, machines...),
// naming the machine members in member order.
#include "core/Core_File.h"
#include "core/Core_Object.h"
#include "framework/Plaxen_StateMachine.h"

namespace MyGameClasses {

// A full copy of the machine (current state, times in state, accumulated transition times),
// run by the new owner from now on, nested machines included.
template <class T>
Core::SmartPtr<Plaxen::StateMachine<T>> CloneMachine(const Core::SmartPtr<Plaxen::StateMachine<T>>& machine,
                                                     T* owner)
{
    if (!machine)
        return nullptr;
    Core::SmartPtr<Plaxen::StateMachine<T>> copy(static_cast<Plaxen::StateMachine<T>*>(machine->CloneState()));
    copy->SetOwner(owner);
    return copy;
}

// Each machine's own state, inline: no class name, no identifier.
template <class T>
void SaveMember(Core::File& file, const Core::SmartPtr<T>& machine)
{
    file << Core::Inline(machine);
}

// Read back into the machine the constructor built.
template <class T>
void LoadMember(Core::File& file, Core::SmartPtr<T>& machine)
{
    file >> Core::Inline(machine);
}

// The members a class appends to its base's save data, in member order: its state machines, or
// a member type with SaveMember and LoadMember of its own (found by argument-dependent lookup).
template <class... Members>
void SaveMachines(Core::File& file, const Members&... members)
{
    (SaveMember(file, members), ...);
}

template <class... Members>
void LoadMachines(Core::File& file, Members&... members)
{
    (LoadMember(file, members), ...);
}

} // namespace MyGameClasses

#define MYGAME_CLASS_COMMON(Type)                 \
    CORE_OBJECT_NAME(Type, #Type)                 \
                                                  \
public:                                           \
    using Machine = Plaxen::StateMachine<Type>;   \
    using MachineState = Plaxen::State<Type>;     \
    static Core::Object* Create();                \
    void Save(Core::File& file) override;         \
    void Load(Core::File& file) override;         \
    void OnStart() override;                      \
    void Update(float dt) override;               \
                                                  \
private:

#define MYGAME_GAME_OBJECT(Type, BaseType)                                                     \
    MYGAME_CLASS_COMMON(Type)                                                                  \
                                                                                               \
public:                                                                                        \
    using Base = BaseType;                                                                     \
    void OnEnd() override {}                                                                   \
    Core::Object* Clone() const override;                                                      \
    void NetworkSave(Core::File& file) override { BaseType::NetworkSave(file); }               \
    void NetworkLoad(Core::File& file) override { BaseType::NetworkLoad(file); }               \
    void NetworkSyncSend(Core::File& file) override { BaseType::NetworkSyncSend(file); }       \
    void NetworkSyncReceive(Core::File& file) override { BaseType::NetworkSyncReceive(file); } \
                                                                                               \
private:

#define MYGAME_GAME_LEVEL(Type)     \
    MYGAME_CLASS_COMMON(Type)       \
                                    \
public:                             \
    using Base = Plaxen::Level;     \
    void OnEnd() override {}        \
                                    \
private:

#define MYGAME_GAME_LEVEL_WITH_END(Type) \
    MYGAME_CLASS_COMMON(Type)            \
                                         \
public:                                  \
    using Base = Plaxen::Level;          \
    void OnEnd() override;               \
                                         \
private:

#define MYGAME_DEFINE_CLASS_COMMON(Type, ...)                                      \
    Core::Object* Type::Create() { return CORE_NEW Type(); }                       \
    void Type::Save(Core::File& file)                                              \
    {                                                                              \
        Base::Save(file);                                                          \
        MyGameClasses::SaveMachines(file __VA_OPT__(, ) __VA_ARGS__);              \
    }                                                                              \
    void Type::Load(Core::File& file)                                              \
    {                                                                              \
        Base::Load(file);                                                          \
        MyGameClasses::LoadMachines(file __VA_OPT__(, ) __VA_ARGS__);              \
    }                                                                              \
    static const Core::ClassRegistrar s_registrar_##Type(#Type, &Type::Create);

#define MYGAME_DEFINE_GAME_OBJECT(Type, ...)                                       \
    MYGAME_DEFINE_CLASS_COMMON(Type __VA_OPT__(, ) __VA_ARGS__)                    \
    Core::Object* Type::Clone() const { return CORE_NEW Type(*this); }

#define MYGAME_DEFINE_GAME_LEVEL(Type, ...) MYGAME_DEFINE_CLASS_COMMON(Type __VA_OPT__(, ) __VA_ARGS__)
