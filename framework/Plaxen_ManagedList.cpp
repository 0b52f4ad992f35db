#include "framework/Plaxen_ManagedList.h"

#include <deque>
#include <map>
#include <optional>
#include <utility>

#include "core/Core_File.h"
#include "framework/Plaxen_GameObject.h"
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

} // namespace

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
            const uint8_t held = script ? (Global(script, name) == objects[i].Get() ? 1 : 0)
                                        : (i < heldAsRead.size() ? heldAsRead[i] : 0);
            file << held;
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
    if (script && script->GetState()) {
        lua_State* L = script->GetState();
        for (std::size_t i = 0; i < listed.size(); ++i)
            if (entries[i].held && Global(script, listedNames[i]) != listed[i].Get()) {
                listed[i]->PushToLua(L);
                lua_setfield(L, LUA_GLOBALSINDEX, listedNames[i].c_str());
            }
    }
    // What no entry took leaves the list.
    LoadTakeBack* load = LoadTakeBack::Running();
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!taken[i] && load)
            if (auto* object = dynamic_cast<GameObject*>(objects[i].Get()))
                load->LetGoOf(owner, *object);
    if (held) {
        held->clear();
        for (const Entry& entry : entries)
            held->push_back(entry.held);
    }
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
