#pragma once

// Counts lock acquisitions (mutexes and read-write locks, blocking or tried) made by the current
// thread while an instance is alive, so a test can show that an audio-thread path takes no lock.
// The pthread lock calls of the test executable (std::mutex and the framework's critical sections
// included) pass through the counter.
namespace velmora::test
{
class ScopedLockCounter
{
public:
    ScopedLockCounter() noexcept;
    ~ScopedLockCounter();

    ScopedLockCounter (const ScopedLockCounter&) = delete;
    ScopedLockCounter& operator= (const ScopedLockCounter&) = delete;

    /** Lock calls made on this thread since construction. */
    long count() const noexcept;

private:
    long startCount;
};
} // namespace velmora::test
