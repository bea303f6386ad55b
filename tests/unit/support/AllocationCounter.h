#pragma once

// Counts heap allocations made by the current thread while an instance is alive, so a test can
// show that an audio-thread path never allocates. Every malloc-family call of the test executable
// (operator new and the framework's heap blocks included) passes through the counter.
namespace velmora::test
{
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter() noexcept;
    ~ScopedAllocationCounter();

    ScopedAllocationCounter (const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator= (const ScopedAllocationCounter&) = delete;

    /** Allocations made on this thread since construction. */
    long count() const noexcept;

private:
    long startCount;
};
} // namespace velmora::test
