#include "framework/Plaxen_ManagedList.h"

#include <algorithm>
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

void WriteEntries(Core::File& file, const Objects& objects, const std::vector<std::string>& names)
{
    uint32_t count = 0;
    for (const auto& object : objects)
        count += object ? 1 : 0;
    file << count;
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (objects[i])
            file << objects[i]->GetClassName() << (i < names.size() ? names[i] : std::string());
}

void ReadEntries(Core::File& file, const Core::Object& owner, LuaScript* script, Objects& objects,
                 std::vector<std::string>& names)
{
    // Each entry is two strings, each at least its length.
    const uint32_t count = file.ReadLength(8);
    std::vector<std::pair<Core::String, std::string>> entries(count);
    for (auto& [className, name] : entries)
        file >> className >> name;
    if (file.HasError())
        return;
    names.resize(objects.size());
    std::vector<bool> taken(objects.size(), false);
    Objects listed;
    std::vector<std::string> listedNames;
    // The first the constructor made under the entry's name, of its class if there is one.
    auto take = [&](const Core::String& className, const std::string& name) -> Core::SmartPtr<Core::Object> {
        std::size_t found = objects.size();
        for (std::size_t i = 0; i < objects.size(); ++i)
            if (!taken[i] && objects[i] && names[i] == name) {
                if (className == objects[i]->GetClassName()) {
                    found = i;
                    break;
                }
                found = std::min(found, i);
            }
        if (found == objects.size())
            return nullptr;
        taken[found] = true;
        return objects[found];
    };
    for (const auto& [className, name] : entries) {
        Core::SmartPtr<Core::Object> object = take(className, name);
        if (!object) {
            // Made for the owner's script, as its constructor would have made it.
            const LoadTakeBack::ScriptRuns runs(owner);
            object = Core::ClassFactory::CreateObject(className.c_str());
        }
        if (!object) {
            file.SetError(); // a class this game does not have: not a save of ours
            return;
        }
        if (script && script->GetState()) {
            lua_State* L = script->GetState();
            object->PushToLua(L);
            lua_setfield(L, LUA_GLOBALSINDEX, name.c_str());
        }
        listed.push_back(object);
        listedNames.push_back(name);
    }
    LoadTakeBack* load = LoadTakeBack::Running();
    for (std::size_t i = 0; i < objects.size(); ++i)
        if (!taken[i] && load)
            if (auto* object = dynamic_cast<GameObject*>(objects[i].Get()))
                load->LetGoOf(owner, *object);
    objects = std::move(listed);
    names = std::move(listedNames);
}

} // namespace Plaxen::ManagedList
