#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "core/Core_Initialize.h"
#include "core/Core_Memory.h"
#include "core/Core_String.h"

using Core::SmallObjectAllocator;

TEST(SmallObjectAllocator, SizeClassesAndChunks)
{
    auto& alloc = SmallObjectAllocator::GetInstance();

    // The largest pooled size and the first heap size.
    void* pooled = alloc.Allocate(4095);
    ASSERT_NE(alloc.GetPool(4095), nullptr);
    EXPECT_EQ(alloc.GetPool(4096), nullptr);
    void* heap = alloc.Allocate(4096);
    ASSERT_NE(heap, nullptr);
    alloc.Free(pooled, 4095);
    alloc.Free(heap, 4096);

    // Tiny requests get blocks large enough to hold the free-list link.
    void* tiny = alloc.Allocate(1);
    EXPECT_EQ(alloc.GetPool(1)->GetBlockSize(), sizeof(void*));
    alloc.Free(tiny, 1);
}

TEST(SmallObjectAllocator, SecondChunkAndLastFreedFirst)
{
    auto& alloc = SmallObjectAllocator::GetInstance();
    const std::size_t size = 1234; // a size no other test uses
    std::vector<void*> blocks;
    for (int i = 0; i < 256; ++i)
        blocks.push_back(alloc.Allocate(size));
    EXPECT_EQ(alloc.GetPool(size)->GetChunkCount(), 1u);
    blocks.push_back(alloc.Allocate(size));
    EXPECT_EQ(alloc.GetPool(size)->GetChunkCount(), 2u);

    void* freed = blocks[10];
    alloc.Free(freed, size);
    EXPECT_EQ(alloc.Allocate(size), freed);
    for (void* b : blocks)
        alloc.Free(b, size);
}

TEST(SmallObjectAllocator, ConcurrentContainersUnderTheMemoryMutex)
{
    ASSERT_NE(Core::GetMemoryMutex(), nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < 2000; ++i) {
                Core::String s("thread ");
                s += Core::ToString(t * 100000 + i);
                s += " with a tail long enough to leave the small-string buffer";
                ASSERT_TRUE(s.EndsWith("buffer"));
            }
        });
    }
    for (auto& th : threads)
        th.join();
}

TEST(CoreInitialize, CountsNestedCalls)
{
    int before = Core::GetInitializeCount();
    pthread_mutex_t* mutex = Core::GetMemoryMutex();
    Core::Initialize();
    EXPECT_EQ(Core::GetInitializeCount(), before + 1);
    EXPECT_EQ(Core::GetMemoryMutex(), mutex); // only counted
    Core::Shutdown();
    EXPECT_EQ(Core::GetMemoryMutex(), mutex);
    EXPECT_EQ(Core::GetInitializeCount(), before);
}

// The last Shutdown runs the hooks, the latest added first, while the memory mutex is still
// there for what they end.
TEST(CoreInitialize, TheLastShutdownRunsItsHooksFirst)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            static std::string order;
            Core::AddShutdownHook([] { order += Core::GetMemoryMutex() ? "a" : "-"; });
            Core::AddShutdownHook([] { order += Core::GetMemoryMutex() ? "b" : "-"; });
            Core::Initialize();
            Core::Shutdown(); // not the last: nothing runs
            const bool early = !order.empty();
            while (Core::GetInitializeCount() > 0)
                Core::Shutdown();
            std::fprintf(stderr, "%s", order.c_str());
            std::exit(early ? 1 : 0);
        },
        testing::ExitedWithCode(0), "^ba$");
}

TEST(CoreInitialize, AProcessThatEndsWithoutShutdownExitsCleanly)
{
    // The thread manager destroys the memory mutex at exit; the list node that held it is freed
    // through the engine's own operator delete afterwards.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            Core::String text("allocated under the memory mutex, and freed at exit");
            std::exit(text.EndsWith("exit") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(CoreInitialize, RetiringTheMemoryMutexLeavesOtherMutexesAlone)
{
    pthread_mutex_t* mutex = Core::GetMemoryMutex();
    pthread_mutex_t other = PTHREAD_MUTEX_INITIALIZER;
    Core::RetireMemoryMutex(&other);
    Core::RetireMemoryMutex(nullptr);
    EXPECT_EQ(Core::GetMemoryMutex(), mutex);
}
