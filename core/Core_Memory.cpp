/*
 * Supplies the global new and delete operators from the C heap, and a separate pool allocator
 * through PoolAllocate and PoolFree. Both paths take the same mutex by way of MemoryLock, which
 * does nothing while no mutex is set. SmallObjectAllocator keeps one MemoryPool per exact small
 * size, made on first use, and passes larger requests to malloc. A block must be given back with
 * the size it was asked for, since that size alone selects where it goes.
 */
#include "core/Core_Memory.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define POOL_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define POOL_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define POOL_POISON(p, n) ((void)(p), (void)(n))
#define POOL_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace Core {

namespace {
std::atomic<pthread_mutex_t*> g_memoryMutex{nullptr};

// Bookkeeping never allocates through the locked operators: pools live on the C heap.
template <class T>
void RawDelete(T* p)
{
    if (p) {
        p->~T();
        std::free(p);
    }
}

void* HeapAllocate(std::size_t size)
{
    // malloc(0) may return null, which would look like a failure, so 0 bytes becomes 1.
    void* p = std::malloc(size ? size : 1);
    if (!p)
        throw std::bad_alloc();
    return p;
}
} // namespace

// A free block keeps the list link in its first bytes, so it needs at least pointer size: with
// 8-byte pointers a size of 3 becomes 8.
MemoryPool::MemoryPool(std::size_t size) : m_blockSize(size < sizeof(void*) ? sizeof(void*) : size) {}

MemoryPool::~MemoryPool()
{
    while (m_chunks) {
        Chunk* next = m_chunks->next;
        POOL_UNPOISON(m_chunks->memory, m_blockSize * BlocksPerChunk);
        std::free(m_chunks->memory);
        std::free(m_chunks);
        m_chunks = next;
    }
}

std::size_t MemoryPool::GetChunkCount() const
{
    std::size_t n = 0;
    for (Chunk* c = m_chunks; c; c = c->next)
        ++n;
    return n;
}

// Call with an empty free list: m_free is overwritten, not extended.
bool MemoryPool::AddChunk()
{
    auto* memory = static_cast<unsigned char*>(std::malloc(m_blockSize * BlocksPerChunk));
    if (!memory)
        return false;
    auto* chunk = static_cast<Chunk*>(std::malloc(sizeof(Chunk)));
    if (!chunk) {
        std::free(memory);
        return false;
    }
    chunk->memory = memory;
    chunk->next = m_chunks;
    m_chunks = chunk;
    // Link the blocks in address order; the last one ends the list.
    for (std::size_t i = 0; i < BlocksPerChunk; ++i) {
        void* next = (i + 1 < BlocksPerChunk) ? memory + (i + 1) * m_blockSize : nullptr;
        // memcpy because a link may be misaligned: 12-byte blocks start at offsets 0, 12, 24.
        std::memcpy(memory + i * m_blockSize, &next, sizeof(void*));
    }
    m_free = memory;
    POOL_POISON(memory, m_blockSize * BlocksPerChunk);
    return true;
}

void* MemoryPool::Allocate()
{
    if (!m_free && !AddChunk())
        return nullptr;
    void* block = m_free;
    // The link is read out of the block itself, so the poison must come off first.
    POOL_UNPOISON(block, m_blockSize);
    std::memcpy(&m_free, block, sizeof(void*));
    return block;
}

void MemoryPool::Free(void* block)
{
    // The link is written before the block is poisoned. The block freed last is the next one
    // handed out.
    std::memcpy(block, &m_free, sizeof(void*));
    m_free = block;
    POOL_POISON(block, m_blockSize);
}

SmallObjectAllocator::SmallObjectAllocator()
{
    for (auto& p : m_pools)
        p = nullptr;
}

SmallObjectAllocator::~SmallObjectAllocator()
{
    for (auto& p : m_pools) {
        RawDelete(p);
        p = nullptr;
    }
}

namespace {
SmallObjectAllocator* g_allocator = nullptr;
// Set once the pools are gone at exit; static objects destroyed later free nothing into them.
bool g_released = false;
}

// Exit handlers run in reverse order of registration, so statics built before the first pool use
// are destroyed after this and may still call PoolFree.
void SmallObjectAllocator::ReleaseAtExit()
{
    if (g_allocator) {
        g_allocator->~SmallObjectAllocator();
        std::free(g_allocator);
    }
    g_allocator = nullptr;
    g_released = true;
}

SmallObjectAllocator& SmallObjectAllocator::GetInstance()
{
    if (!g_allocator) {
        // malloc plus placement new, since PoolAllocate arrives here holding the memory mutex and
        // the global operator new would lock it a second time.
        void* p = std::malloc(sizeof(SmallObjectAllocator));
        if (!p)
            throw std::bad_alloc();
        g_allocator = new (p) SmallObjectAllocator();
        std::atexit(&SmallObjectAllocator::ReleaseAtExit);
    }
    return *g_allocator;
}

MemoryPool* SmallObjectAllocator::GetPool(std::size_t size) const
{
    return size <= MaxSmallSize ? m_pools[size] : nullptr;
}

void* SmallObjectAllocator::Allocate(std::size_t size)
{
    if (size > MaxSmallSize)
        return std::malloc(size);
    MemoryPool*& pool = m_pools[size];
    if (!pool) {
        void* p = std::malloc(sizeof(MemoryPool));
        if (!p)
            return nullptr;
        pool = new (p) MemoryPool(size);
    }
    return pool->Allocate();
}

void SmallObjectAllocator::Free(void* block, std::size_t size)
{
    if (!block)
        return;
    if (size > MaxSmallSize) {
        std::free(block);
        return;
    }
    MemoryPool* pool = m_pools[size];
    if (pool)
        pool->Free(block);
}

// The release store pairs with the acquire load in GetMemoryMutex, so a thread that sees the
// pointer also sees the initialised mutex.
void SetMemoryMutex(pthread_mutex_t* mutex) { g_memoryMutex.store(mutex, std::memory_order_release); }

pthread_mutex_t* GetMemoryMutex() { return g_memoryMutex.load(std::memory_order_acquire); }

void RetireMemoryMutex(pthread_mutex_t* mutex)
{
    if (!mutex || GetMemoryMutex() != mutex)
        return;
    // Waits for the current holder to finish; a MemoryLock that loads the pointer after the store
    // skips locking.
    pthread_mutex_lock(mutex);
    SetMemoryMutex(nullptr);
    pthread_mutex_unlock(mutex);
}

// Keeps its own copy of the pointer: the destructor must unlock the mutex locked here, even if the
// global one was replaced or cleared meanwhile.
MemoryLock::MemoryLock() : m_mutex(GetMemoryMutex())
{
    if (m_mutex)
        pthread_mutex_lock(m_mutex);
}

MemoryLock::~MemoryLock()
{
    if (m_mutex)
        pthread_mutex_unlock(m_mutex);
}

void* PoolAllocate(std::size_t size)
{
    void* p;
    {
        MemoryLock lock;
        p = SmallObjectAllocator::GetInstance().Allocate(size);
    }
    if (!p)
        throw std::bad_alloc();
    return p;
}

void PoolFree(void* block, std::size_t size)
{
    // Small blocks went with their chunks in ReleaseAtExit; larger ones came from malloc and are
    // still freed.
    if (!block || (g_released && size <= SmallObjectAllocator::MaxSmallSize))
        return;
    MemoryLock lock;
    SmallObjectAllocator::GetInstance().Free(block, size);
}

} // namespace Core

// Global operators: C heap, under the memory mutex.
void* operator new(std::size_t size)
{
    Core::MemoryLock lock;
    return Core::HeapAllocate(size);
}

void* operator new[](std::size_t size)
{
    Core::MemoryLock lock;
    return Core::HeapAllocate(size);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    Core::MemoryLock lock;
    return std::malloc(size ? size : 1);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    Core::MemoryLock lock;
    return std::malloc(size ? size : 1);
}

// The forwarding forms take no lock themselves, because a normal mutex locked twice by one thread
// deadlocks.
void* operator new(std::size_t size, const char*, int) { return ::operator new(size); }
void* operator new[](std::size_t size, const char*, int) { return ::operator new[](size); }

void operator delete(void* p) noexcept
{
    if (!p)
        return;
    Core::MemoryLock lock;
    std::free(p);
}

void operator delete[](void* p) noexcept
{
    if (!p)
        return;
    Core::MemoryLock lock;
    std::free(p);
}

void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete[](p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { ::operator delete(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { ::operator delete[](p); }
// The language calls this form when a constructor throws after the matching new.
void operator delete(void* p, const char*, int) noexcept { ::operator delete(p); }
void operator delete[](void* p, const char*, int) noexcept { ::operator delete[](p); }
