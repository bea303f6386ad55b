#include "unit/support/AllocationCounter.h"

#include <cerrno>
#include <cstddef>

namespace
{
// Plain thread-locals of the executable: reading them never allocates.
thread_local long allocationsOnThisThread = 0;

void noteAllocation() noexcept
{
    ++allocationsOnThisThread;
}
} // namespace

#if defined(__SANITIZE_ADDRESS__)
// AddressSanitizer owns malloc and its family: replacements of them would hand the sanitizer blocks
// it never allocated. Its allocator calls this hook once for every block it hands out instead.
extern "C" void __sanitizer_malloc_hook (const volatile void*, std::size_t) noexcept
{
    noteAllocation();
}
#else
// glibc's own entry points, which the replacements below forward to.
extern "C"
{
    void* __libc_malloc (std::size_t size);
    void* __libc_calloc (std::size_t count, std::size_t size);
    void* __libc_realloc (void* pointer, std::size_t size);
    void* __libc_memalign (std::size_t alignment, std::size_t size);
}

extern "C"
{
    void* malloc (std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t count, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_calloc (count, size);
    }

    void* realloc (void* pointer, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_realloc (pointer, size);
    }

    void* memalign (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** result, std::size_t alignment, std::size_t size) noexcept
    {
        noteAllocation();
        if (alignment < sizeof (void*) || (alignment & (alignment - 1)) != 0)
            return EINVAL;

        auto* memory = __libc_memalign (alignment, size);
        if (memory == nullptr)
            return ENOMEM;

        *result = memory;
        return 0;
    }
}
#endif

namespace velmora::test
{
ScopedAllocationCounter::ScopedAllocationCounter() noexcept
    : startCount (allocationsOnThisThread)
{
}

ScopedAllocationCounter::~ScopedAllocationCounter() = default;

long ScopedAllocationCounter::count() const noexcept
{
    return allocationsOnThisThread - startCount;
}
} // namespace velmora::test
