// Pool allocation against the C++ heap, and object streams over a graph of 10,000 objects.
#include <benchmark/benchmark.h>

#include <vector>

#include "core/Core_File.h"
#include "core/Core_Initialize.h"

namespace {

// Parent and children hold strong references to each other, so a linked graph never frees itself.
// Clear must run on its objects before the last outside handles go.
struct Pooled : Core::Object {
    CORE_OBJECT_NAME(Pooled, "Bench::Pooled")
public:
    float x = 0, y = 0, z = 0;
    int32_t id = 0;
    Core::String name;
    Core::SmartPtr<Pooled> parent;
    std::vector<Core::SmartPtr<Pooled>> children;
    void Save(Core::File& f) override { f << x << y << z << id << name << parent << children; }
    // Reads the fields in the exact order Save writes them; change both together.
    void Load(Core::File& f) override { f >> x >> y >> z >> id >> name >> parent >> children; }
    void Clear()
    {
        parent = nullptr;
        children.clear();
    }
};

struct Plain {
    virtual ~Plain() = default;
    float x = 0, y = 0, z = 0;
    int32_t id = 0;
    void* a = nullptr;
    void* b = nullptr;
};

void BM_PoolAllocation(benchmark::State& state)
{
    std::vector<Pooled*> objects(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        // All objects are alive before the first delete, so the allocator must supply range(0)
        // separate blocks instead of handing one back repeatedly.
        for (auto& o : objects)
            o = CORE_NEW Pooled();
        for (auto& o : objects)
            delete o;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_PoolAllocation)->Arg(1000)->Arg(10000);

void BM_HeapAllocation(benchmark::State& state)
{
    std::vector<Plain*> objects(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        for (auto& o : objects)
            o = new Plain();
        for (auto& o : objects)
            delete o;
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_HeapAllocation)->Arg(1000)->Arg(10000);

// A tree: every object has a parent reference (shared, written as a short record) and children.
Core::SmartPtr<Pooled> MakeGraph(int count, std::vector<Core::SmartPtr<Pooled>>& all)
{
    all.clear();
    for (int i = 0; i < count; ++i) {
        Core::SmartPtr<Pooled> o(CORE_NEW Pooled());
        o->id = i;
        o->x = static_cast<float>(i);
        o->name = "object_" + Core::ToString(i);
        if (i > 0) {
            // Eight children per parent: objects 1 to 8 go under 0, and 9 to 16 under 1, as (9 -
            // 1) / 8 = 1. The index is always below i, so the parent is already in the list.
            o->parent = all[static_cast<std::size_t>((i - 1) / 8)];
            o->parent->children.push_back(o);
        }
        all.push_back(o);
    }
    // Needs a count of at least 1, or there is no first element to return.
    return all[0];
}

void ClearGraph(std::vector<Core::SmartPtr<Pooled>>& all)
{
    // The list still holds every object while the links are cut, so no Clear destroys an object
    // the loop has yet to reach.
    for (auto& o : all)
        o->Clear();
    all.clear();
}

void BM_StreamWrite(benchmark::State& state)
{
    std::vector<Core::SmartPtr<Pooled>> all;
    Core::SmartPtr<Pooled> root = MakeGraph(10000, all);
    std::size_t bytes = 0;
    for (auto _ : state) {
        // A new file each pass keeps the size that of one graph, not a running total.
        Core::MemoryFile f;
        f << root;
        bytes = f.GetSize();
        benchmark::DoNotOptimize(f.GetData());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    state.counters["stream_bytes"] = static_cast<double>(bytes);
    root = nullptr;
    ClearGraph(all);
}
BENCHMARK(BM_StreamWrite)->Unit(benchmark::kMillisecond);

void BM_StreamRead(benchmark::State& state)
{
    std::vector<Core::SmartPtr<Pooled>> all;
    Core::SmartPtr<Pooled> root = MakeGraph(10000, all);
    Core::MemoryFile f;
    f << root;
    // The source graph is gone before timing starts; only its stream stays.
    root = nullptr;
    ClearGraph(all);
    for (auto _ : state) {
        Core::MemoryFile in(f.GetData(), f.GetSize());
        Core::SmartPtr<Pooled> back;
        in >> back;
        state.PauseTiming();
        // Break the parent/child cycles so the graph is freed.
        std::vector<Pooled*> stack{back.Get()};
        // The stack holds raw pointers, and Clear drops the parent's references to its children.
        // These extra references keep the children alive until they are popped; the root is held
        // by back.
        std::vector<Core::SmartPtr<Pooled>> keep;
        while (!stack.empty()) {
            Pooled* p = stack.back();
            stack.pop_back();
            for (auto& c : p->children) {
                stack.push_back(c.Get());
                keep.push_back(c);
            }
            p->Clear();
        }
        keep.clear();
        back = nullptr;
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(f.GetSize()));
}
BENCHMARK(BM_StreamRead)->Unit(benchmark::kMillisecond);

} // namespace

CORE_REGISTER_CLASS(Pooled)
