#include "framework/Plaxen_ManagedList.h"

#include <algorithm>
#include <cstring>
#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "core/Core_File.h"
#include "framework/Plaxen_GameObject.h"
#include "framework/Plaxen_Level.h"
#include "framework/Plaxen_LoadTakeBack.h"
#include "script/Lua_ScriptEngine.h"

namespace Plaxen::ManagedList {

namespace {

// Loads run on the main thread only.
int s_readingDepth = 0;

} // namespace

ReadingData::ReadingData(Core::File& file)
{
    if (++s_readingDepth > Core::File::MaxObjectDepth)
        file.SetError();
}

ReadingData::~ReadingData() { --s_readingDepth; }

namespace {

// The object the script's global of that name holds, if any.
const Core::Base* Global(LuaScript* script, const std::string& name)
{
    if (!script || !script->GetState())
        return nullptr;
    lua_State* L = script->GetState();
    // Raw: a save runs no script code.
    lua_pushlstring(L, name.data(), name.size());
    lua_rawget(L, LUA_GLOBALSINDEX);
    const Core::Base* held = ReadObjectPointer(L, -1);
    lua_pop(L, 1);
    return held;
}

// Whether the script's global of that name holds the list's object (without a script, as read).
uint8_t Held(LuaScript* script, const std::string& name, const Core::Object& object, std::size_t i,
             const std::vector<uint8_t>& heldAsRead)
{
    if (script)
        return Global(script, name) == &object ? 1 : 0;
    return i < heldAsRead.size() ? heldAsRead[i] : 0;
}

} // namespace

void BindHeld(LuaScript* script, const Objects& objects, const std::vector<std::string>& names,
              const std::vector<uint8_t>& held)
{
    if (!script || !script->GetState())
        return;
    lua_State* L = script->GetState();
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (i < held.size() && i < names.size() && held[i] && objects[i] &&
            Global(script, names[i]) != objects[i].Get()) {
            objects[i]->PushToLua(L);
            lua_setfield(L, LUA_GLOBALSINDEX, names[i].c_str());
        }
}

void UnbindUnheld(LuaScript* script, const Objects& objects, const std::vector<std::string>& names,
                  const std::vector<uint8_t>& held)
{
    if (!script || !script->GetState())
        return;
    lua_State* L = script->GetState();
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (i < held.size() && i < names.size() && !held[i] && objects[i] && Global(script, names[i]) == objects[i].Get()) {
            lua_pushnil(L);
            lua_setfield(L, LUA_GLOBALSINDEX, names[i].c_str());
        }
}

void WriteReferences(Core::File& file, const Objects& objects, const std::vector<std::string>& names, LuaScript* script,
                     const std::vector<uint8_t>& heldAsRead)
{
    uint32_t count = 0;
    for (const auto& object : objects)
        count += object ? 1 : 0;
    file << count;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i]) {
            const std::string& name = i < names.size() ? names[i] : std::string();
            file << name << Held(script, name, *objects[i], i, heldAsRead);
            file.WriteReference(objects[i].Get());
        }
}

bool NamesItsObjects(const Objects& objects)
{
    const Level* level = Level::GetCurrent();
    for (const auto& each : objects) {
        if (!each)
            continue;
        const auto* object = dynamic_cast<const GameObject*>(each.Get());
        if (!level || !object || !object->GetLayer() || object->IsDestroyed() || object->IsTornDown())
            return false;
        bool inLevel = false;
        for (unsigned l = 0; l < level->GetLayersCount() && !inLevel; ++l)
            inLevel = level->GetLayer(l) == object->GetLayer();
        if (!inLevel)
            return false;
    }
    return true;
}

void ReadReferences(Core::File& file, const Core::Object& owner, LuaScript* script, Objects& objects,
                    std::vector<std::string>& names, std::vector<uint8_t>* held)
{
    // Each entry is a string, at least its length, a byte and a reference, at least a byte.
    const uint32_t count = file.ReadLength(6);
    Objects listed;
    std::vector<std::string> listedNames(count);
    std::vector<uint8_t> listedHeld(count, 0);
    for (uint32_t i = 0; i < count && !file.HasError(); ++i) {
        file >> listedNames[i] >> listedHeld[i];
        Core::Object* object = file.ReadObject();
        if (!dynamic_cast<GameObject*>(object)) {
            file.SetError();
            return;
        }
        listed.emplace_back(object);
    }
    if (file.HasError())
        return;
    // What its constructor made again that the save does not name leaves the list; one it kept
    // under an entry's name, of its class, stood in for the object the entry names. One under an
    // entry's name of another class the save cannot tell from the object the entry names: the list
    // keeps it in the entry's place, and the object read stays as it is.
    if (LoadTakeBack* load = LoadTakeBack::Running()) {
        std::vector<GameObject*> made(objects.size(), nullptr);
        for (std::size_t i = 0; i < objects.size() && i < names.size(); ++i)
            if (std::ranges::find(listed, objects[i]) == listed.end())
                made[i] = dynamic_cast<GameObject*>(objects[i].Get());
        std::vector<GameObject*> standsIn(made.size(), nullptr);
        std::vector<bool> matched(listed.size(), false), kept(made.size(), false);
        for (const bool sameClass : {true, false})
            for (std::size_t i = 0; i < made.size(); ++i)
                for (std::size_t e = 0; e < listed.size() && made[i] && !standsIn[i] && !kept[i]; ++e)
                    if (!matched[e] && listedNames[e] == names[i] &&
                        (std::strcmp(listed[e]->GetClassName(), made[i]->GetClassName()) == 0) == sameClass) {
                        matched[e] = true;
                        if (sameClass) {
                            standsIn[i] = static_cast<GameObject*>(listed[e].Get());
                        } else {
                            kept[i] = true;
                            listed[e] = objects[i];
                        }
                    }
        for (std::size_t i = 0; i < made.size(); ++i)
            if (made[i] && !kept[i])
                load->LetGoOf(owner, *made[i], standsIn[i]);
    }
    BindHeld(script, listed, listedNames, listedHeld);
    if (held)
        *held = listedHeld;
    objects = std::move(listed);
    names = std::move(listedNames);
}

void WriteEntries(Core::File& file, const Objects& objects, const std::vector<std::string>& names, LuaScript* script,
                  const std::vector<uint8_t>& heldAsRead)
{
    uint32_t count = 0;
    for (const auto& object : objects)
        count += object ? 1 : 0;
    file << count;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i]) {
            const std::string& name = i < names.size() ? names[i] : std::string();
            file << objects[i]->GetClassName() << name;
            file << Held(script, name, *objects[i], i, heldAsRead);
        }
}

void ReadEntries(Core::File& file, const Core::Object& owner, LuaScript* script, Objects& objects,
                 std::vector<std::string>& names, std::vector<uint8_t>* held)
{
    struct Entry {
        Core::String className;
        std::string name;
        uint8_t held = 0;
    };
    // Each entry is two strings, each at least its length, and a byte.
    const uint32_t count = file.ReadLength(9);
    std::vector<Entry> entries(count);
    for (Entry& entry : entries)
        file >> entry.className >> entry.name >> entry.held;
    if (file.HasError())
        return;
    names.resize(objects.size());
    std::vector<bool> taken(objects.size(), false);
    // An entry takes the first object the constructor made under its name and of its class that
    // no entry took yet, else the first under its name. While every entry takes the next object
    // of the list (all before it are taken) that is the one; from the first that does not, what is
    // left is looked up by name and by name and class, each in list order.
    std::size_t next = 0;
    std::map<std::string, std::deque<std::size_t>> byName;
    std::map<std::pair<std::string, std::string>, std::deque<std::size_t>> byNameAndClass;
    bool indexed = false;
    auto first = [&taken](auto& queues, const auto& key) -> std::optional<std::size_t> {
        const auto found = queues.find(key);
        if (found == queues.end())
            return std::nullopt;
        std::deque<std::size_t>& queue = found->second;
        while (!queue.empty() && taken[queue.front()])
            queue.pop_front();
        return queue.empty() ? std::nullopt : std::optional<std::size_t>(queue.front());
    };
    auto take = [&](const Core::String& className, const std::string& name) -> Core::SmartPtr<Core::Object> {
        while (next < objects.size() && !objects[next])
            ++next;
        if (!indexed && next < objects.size() && names[next] == name && className == objects[next]->GetClassName()) {
            taken[next] = true;
            return objects[next++];
        }
        if (!indexed) {
            indexed = true;
            for (std::size_t i = next; i < objects.size(); ++i)
                if (objects[i]) {
                    byName[names[i]].push_back(i);
                    byNameAndClass[{names[i], objects[i]->GetClassName()}].push_back(i);
                }
        }
        std::optional<std::size_t> found = first(byNameAndClass, std::make_pair(name, className.ToStd()));
        if (!found)
            found = first(byName, name);
        if (!found)
            return nullptr;
        taken[*found] = true;
        return objects[*found];
    };
    Objects listed;
    std::vector<std::string> listedNames;
    for (const Entry& entry : entries) {
        Core::SmartPtr<Core::Object> object = take(entry.className, entry.name);
        if (!object) {
            // Made for the owner's script, as its constructor would have made it. Only a game
            // object's record says which object it is (the load's take-back); another object
            // would be a copy of one the game holds elsewhere: the save cannot tell.
            const LoadTakeBack::ScriptRuns runs(owner);
            object = Core::ClassFactory::CreateObject(entry.className.c_str());
            if (!dynamic_cast<GameObject*>(object.Get())) {
                file.SetError();
                return;
            }
        }
        listed.push_back(object);
        listedNames.push_back(entry.name);
    }
    // The script knows by each name the object its global of that name held when the game saved.
    std::vector<uint8_t> entriesHeld;
    for (const Entry& entry : entries)
        entriesHeld.push_back(entry.held);
    BindHeld(script, listed, listedNames, entriesHeld);
    // What no entry took leaves the list.
    LoadTakeBack* load = LoadTakeBack::Running();
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!taken[i] && load)
            if (auto* object = dynamic_cast<GameObject*>(objects[i].Get()))
                load->LetGoOf(owner, *object);
    if (held)
        *held = std::move(entriesHeld);
    objects = std::move(listed);
    names = std::move(listedNames);
}

void Rebind(LuaScript* script, const std::string& name, const Core::Object& from, Core::Object& to)
{
    if (Global(script, name) != &from)
        return;
    lua_State* L = script->GetState();
    to.PushToLua(L);
    lua_setfield(L, LUA_GLOBALSINDEX, name.c_str());
}

} // namespace Plaxen::ManagedList
