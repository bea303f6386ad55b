#include "unit/support/LockCounter.h"

#include <atomic>

#include <dlfcn.h>
#include <pthread.h>

namespace
{
thread_local long locksOnThisThread = 0;

// The lock function that the replacement named `name` stands in front of, looked up on first use
// (static initialisers lock before any of ours ran). The next definition is glibc's own, or under
// AddressSanitizer the sanitizer's, which forwards to glibc's: glibc's older aliases of these names
// lead to the sanitizer's forwarders too, and those find no glibc function behind them.
template <typename Lock>
Lock* nextDefinition (std::atomic<Lock*>& cached, const char* name) noexcept
{
    auto* lock = cached.load (std::memory_order_relaxed);
    if (lock == nullptr)
    {
        lock = reinterpret_cast<Lock*> (dlsym (RTLD_NEXT, name));
        cached.store (lock, std::memory_order_relaxed);
    }
    return lock;
}

template <typename Object>
int countAndLock (Object* object, std::atomic<int (*) (Object*)>& cached, const char* name) noexcept
{
    ++locksOnThisThread;
    return nextDefinition (cached, name) (object);
}

std::atomic<int (*) (pthread_mutex_t*)> mutexLock, mutexTrylock;
std::atomic<int (*) (pthread_rwlock_t*)> rwlockRdlock, rwlockWrlock, rwlockTryrdlock, rwlockTrywrlock;
} // namespace

extern "C"
{
    int pthread_mutex_lock (pthread_mutex_t* mutex) noexcept
    {
        return countAndLock (mutex, mutexLock, "pthread_mutex_lock");
    }

    int pthread_mutex_trylock (pthread_mutex_t* mutex) noexcept
    {
        return countAndLock (mutex, mutexTrylock, "pthread_mutex_trylock");
    }

    int pthread_rwlock_rdlock (pthread_rwlock_t* lock) noexcept
    {
        return countAndLock (lock, rwlockRdlock, "pthread_rwlock_rdlock");
    }

    int pthread_rwlock_wrlock (pthread_rwlock_t* lock) noexcept
    {
        return countAndLock (lock, rwlockWrlock, "pthread_rwlock_wrlock");
    }

    int pthread_rwlock_tryrdlock (pthread_rwlock_t* lock) noexcept
    {
        return countAndLock (lock, rwlockTryrdlock, "pthread_rwlock_tryrdlock");
    }

    int pthread_rwlock_trywrlock (pthread_rwlock_t* lock) noexcept
    {
        return countAndLock (lock, rwlockTrywrlock, "pthread_rwlock_trywrlock");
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
