#include "unit/support/LockCounter.h"

#include <pthread.h>

// glibc's own entry points (kept under their old versioned names), which the replacements below
// forward to.
extern "C"
{
    int velmoraRealMutexLock (pthread_mutex_t* mutex);
    int velmoraRealMutexTrylock (pthread_mutex_t* mutex);
    int velmoraRealRwlockRdlock (pthread_rwlock_t* lock);
    int velmoraRealRwlockWrlock (pthread_rwlock_t* lock);
    int velmoraRealRwlockTryrdlock (pthread_rwlock_t* lock);
    int velmoraRealRwlockTrywrlock (pthread_rwlock_t* lock);
}
__asm__(".symver velmoraRealMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__(".symver velmoraRealMutexTrylock, __pthread_mutex_trylock@GLIBC_2.2.5");
__asm__(".symver velmoraRealRwlockRdlock, __pthread_rwlock_rdlock@GLIBC_2.2.5");
__asm__(".symver velmoraRealRwlockWrlock, __pthread_rwlock_wrlock@GLIBC_2.2.5");
__asm__(".symver velmoraRealRwlockTryrdlock, __pthread_rwlock_tryrdlock@GLIBC_2.2.5");
__asm__(".symver velmoraRealRwlockTrywrlock, __pthread_rwlock_trywrlock@GLIBC_2.2.5");

namespace
{
thread_local long locksOnThisThread = 0;
} // namespace

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        ++locksOnThisThread;
        return velmoraRealMutexLock (mutex);
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        ++locksOnThisThread;
        return velmoraRealMutexTrylock (mutex);
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        ++locksOnThisThread;
        return velmoraRealRwlockRdlock (lock);
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        ++locksOnThisThread;
        return velmoraRealRwlockWrlock (lock);
    }

    int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock) noexcept
    {
        ++locksOnThisThread;
        return velmoraRealRwlockTryrdlock (lock);
    }

    int pthread_rwlock_trywrlock (pthread_rwlock_t* lock) noexcept
    {
        ++locksOnThisThread;
        return velmoraRealRwlockTrywrlock (lock);
    }
}

namespace velmora::test
{
ScopedLockCounter::ScopedLockCounter() noexcept
    : startCount (locksOnThisThread)
{
}

ScopedLockCounter::~ScopedLockCounter() = default;

long ScopedLockCounter::count() const noexcept
{
    return locksOnThisThread - startCount;
}
} // namespace velmora::test
