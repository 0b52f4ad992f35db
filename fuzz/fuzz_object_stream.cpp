// Reads an object graph of a few registered classes from arbitrary bytes, writes it back and
// reads that again. Object streams come from save files and network peers.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/Core_File.h"
#include "core/Core_Initialize.h"

namespace {

// Every object the reader creates, so reference cycles can be broken before release.
std::vector<Core::SmartPtr<Core::Object>>* g_created = nullptr;

void Track(Core::Object* o)
{
    if (g_created)
        g_created->emplace_back(o);
}

class FuzzLeaf : public Core::Object {
    CORE_OBJECT_NAME(FuzzLeaf, "Fuzz::Leaf")
public:
    int32_t number = 0;
    float weight = 0;
    Core::String name;
    std::vector<int32_t> values;
    void Save(Core::File& f) override { f << number << weight << name << values; }
    void Load(Core::File& f) override
    {
        Track(this);
        f >> number >> weight >> name >> values;
    }
};

class FuzzNode : public Core::Object {
    CORE_OBJECT_NAME(FuzzNode, "Fuzz::Node")
public:
    Core::SmartPtr<FuzzLeaf> leaf;
    Core::SmartPtr<FuzzNode> next;
    std::vector<Core::SmartPtr<Core::Object>> children;
    bool flag = false;
    void Save(Core::File& f) override { f << flag << leaf << next << children; }
    void Load(Core::File& f) override
    {
        Track(this);
        f >> flag >> leaf >> next >> children;
    }
    void Clear()
    {
        leaf = nullptr;
        next = nullptr;
        children.clear();
    }
};

void ReleaseAll(std::vector<Core::SmartPtr<Core::Object>>& created)
{
    for (auto& o : created)
        if (auto* n = dynamic_cast<FuzzNode*>(o.Get()))
            n->Clear();
    created.clear();
}

} // namespace

CORE_REGISTER_CLASS(FuzzLeaf)
CORE_REGISTER_CLASS(FuzzNode)

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    Core::Initialize();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<Core::SmartPtr<Core::Object>> created;
    g_created = &created;
    Core::MemoryFile in(data, static_cast<uint32_t>(size));
    Core::SmartPtr<Core::Object> root;
    in >> root;
    Core::String tail;
    in >> tail;
    if (root && !in.HasError()) {
        Core::MemoryFile out;
        out << root;
        Core::MemoryFile again(out.GetData(), out.GetSize());
        Core::SmartPtr<Core::Object> copy;
        again >> copy;
        if (again.HasError() || !copy || std::string(copy->GetClassName()) != root->GetClassName())
            __builtin_trap(); // what we wrote must read back
    }
    root = nullptr;
    ReleaseAll(created);
    g_created = nullptr;
    return 0;
}
