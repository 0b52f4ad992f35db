#pragma once
// Small-object pools, the process-wide memory mutex and the pooled container allocator.
#include <cstddef>
#include <cstdint>
#include <new>
#include <pthread.h>

namespace Core {

// One pool per exact block size; blocks come in chunks of 256 and are never returned
// to the system while the process runs.
class MemoryPool {
public:
    explicit MemoryPool(std::size_t size);
    ~MemoryPool();
    MemoryPool(const MemoryPool&) = delete;
    MemoryPool& operator=(const MemoryPool&) = delete;

    void* Allocate();
    void Free(void* block);
    std::size_t GetBlockSize() const { return m_blockSize; }
    std::size_t GetChunkCount() const;

    static constexpr std::size_t BlocksPerChunk = 256;

private:
    struct Chunk {
        unsigned char* memory;
        Chunk* next;
    };
    bool AddChunk();

    Chunk* m_chunks = nullptr;
    void* m_free = nullptr;
    std::size_t m_blockSize;
};

class SmallObjectAllocator {
public:
    static constexpr std::size_t MaxSmallSize = 4095;

    static SmallObjectAllocator& GetInstance();
    // Takes no lock of its own; callers hold the memory mutex when other threads may run.
    void* Allocate(std::size_t size);
    void Free(void* block, std::size_t size);
    // The pool serving one size, or null when none has been created yet.
    MemoryPool* GetPool(std::size_t size) const;

private:
    SmallObjectAllocator();
    ~SmallObjectAllocator();
    static void ReleaseAtExit();
    MemoryPool* m_pools[MaxSmallSize + 1];
};

// The process-wide memory mutex, set by Core::Initialize and cleared by Core::Shutdown.
void SetMemoryMutex(pthread_mutex_t* mutex);
pthread_mutex_t* GetMemoryMutex();
// When `mutex` is the memory mutex, takes it out of use under itself, so that no allocation is
// half-way through it; allocations then run without a lock. Whoever destroys a mutex calls this
// first: also a process that ends without Core::Shutdown destroys the memory mutex.
void RetireMemoryMutex(pthread_mutex_t* mutex);

// Scope guard for the memory mutex; does nothing while there is no mutex.
class MemoryLock {
public:
    MemoryLock();
    ~MemoryLock();
    MemoryLock(const MemoryLock&) = delete;
    MemoryLock& operator=(const MemoryLock&) = delete;

private:
    pthread_mutex_t* m_mutex;
};

// Allocation entry points that take the memory mutex.
void* PoolAllocate(std::size_t size);
void PoolFree(void* block, std::size_t size);

// Standard-library allocator over the pools. It takes the memory mutex, since strings and
// containers are used on the sound and network threads too.
template <class T>
class PoolAllocator {
public:
    using value_type = T;
    PoolAllocator() noexcept = default;
    template <class U>
    PoolAllocator(const PoolAllocator<U>&) noexcept {}

    T* allocate(std::size_t n)
    {
        if (n > static_cast<std::size_t>(-1) / sizeof(T))
            throw std::bad_alloc();
        return static_cast<T*>(PoolAllocate(n * sizeof(T)));
    }
    void deallocate(T* p, std::size_t n) noexcept { PoolFree(p, n * sizeof(T)); }

    template <class U>
    bool operator==(const PoolAllocator<U>&) const noexcept { return true; }
    template <class U>
    bool operator!=(const PoolAllocator<U>&) const noexcept { return false; }
};

} // namespace Core

// Tracked allocation: every new of the program passes its source file and line.
void* operator new(std::size_t size, const char* file, int line);
void* operator new[](std::size_t size, const char* file, int line);
void operator delete(void* p, const char* file, int line) noexcept;
void operator delete[](void* p, const char* file, int line) noexcept;

#define CORE_NEW new (__FILE__, __LINE__)
