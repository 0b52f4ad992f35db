#pragma once
// How a saved game carries the managed objects of a script (a game object's or the level's):
// each one's own data in list order, read into the objects the script's constructor makes again
// as the save is read. That lines up only where the constructor makes the very list the game
// saved: not where it finds what it looks for in a layer the load has half read, nor where the
// script kept objects after its constructor ran. So a list the game made is written with its
// length, and each object's class, the name the script knows it by and whether that global holds
// it (two objects may share a name), before their data; the owner flags that in a byte of its
// record (the save has no version field). So is the list of an object whose record holds no
// script data but whose script ran (another script ran it): its hooks do not run, yet its script
// knows what it keeps. A list read without them, and kept as it was read, is
// written as it was read: a save loads and saves back the same.
#include <string>
#include <vector>

#include "core/Core_Object.h"

class LuaScript;

namespace Core {
class File;
}

namespace Plaxen {

namespace ManagedList {

using Objects = std::vector<Core::SmartPtr<Core::Object>>;

// The list's length, and each object's class and name, and whether the script's global of that
// name holds it (without a script, as `heldAsRead` says); null entries are not written, as their
// data is not.
void WriteEntries(Core::File& file, const Objects& objects, const std::vector<std::string>& names, LuaScript* script,
                  const std::vector<uint8_t>& heldAsRead = {});

// The script's global of each name whose entry says so holds the list's object of that name.
void BindHeld(LuaScript* script, const Objects& objects, const std::vector<std::string>& names,
              const std::vector<uint8_t>& held);

// The list as this game writes it: the length, then each object's name, whether the script's
// global of that name holds it, and a reference to it (the stream writes its record once, where it
// next writes the object or after the outermost object).
void WriteReferences(Core::File& file, const Objects& objects, const std::vector<std::string>& names, LuaScript* script,
                     const std::vector<uint8_t>& heldAsRead = {});

// Whether each object is live in a layer of the running level: only then does a list name its
// objects; a list that keeps others (in no layer, gone) carries their data as earlier builds did.
bool NamesItsObjects(const Objects& objects);

// Reads such a list: the owner keeps the objects the save names, as the script's globals held
// them; what its constructor made again as the save was read that the save does not name leaves
// the list (and the game, at the load's take-back, where the owner's script made it). An entry
// that names no game object refuses the save.
void ReadReferences(Core::File& file, const Core::Object& owner, LuaScript* script, Objects& objects,
                    std::vector<std::string>& names, std::vector<uint8_t>* held = nullptr);

// Reads the entries and makes the owner's list (what its constructor made again) the saved one:
// each entry takes the first object the constructor made under its name, of its class where there
// is one, or else a new game object of its class (any other class refuses the save), and the data
// that follows is read into them in that order. Each name's global holds the object it held when the game saved; what the constructor
// made that no entry takes leaves the list (and the game, at the load's take-back, when the
// owner's script made it as the save was read).
// `held` takes whether each name's global held its object.
void ReadEntries(Core::File& file, const Core::Object& owner, LuaScript* script, Objects& objects,
                 std::vector<std::string>& names, std::vector<uint8_t>* held = nullptr);

// A name whose global did not hold its object when the game saved does not hold it now, whatever
// the constructor found as the save was read.
void UnbindUnheld(LuaScript* script, const Objects& objects, const std::vector<std::string>& names,
                  const std::vector<uint8_t>& held);

// The script's global of that name holds `to` where it held `from`.
void Rebind(LuaScript* script, const std::string& name, const Core::Object& from, Core::Object& to);

// While an owner reads its managed objects' data: one owner's data nests in another's no deeper
// than the object stream nests objects; deeper, the save is refused.
class ReadingData {
public:
    explicit ReadingData(Core::File& file);
    ~ReadingData();
    ReadingData(const ReadingData&) = delete;
    ReadingData& operator=(const ReadingData&) = delete;
};

} // namespace ManagedList

} // namespace Plaxen
