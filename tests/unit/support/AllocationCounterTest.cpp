#include <gtest/gtest.h>

#include "unit/support/AllocationCounter.h"

#include <juce_core/juce_core.h>

#include <memory>
#include <thread>
#include <vector>

// The realtime tests rely on the counter seeing every kind of allocation; an interposition that
// silently stopped working would make them pass for nothing.
TEST (AllocationCounter, SeesEveryKindOfAllocationOnItsOwnThreadOnly)
{
    const velmora::test::ScopedAllocationCounter allocations;
    EXPECT_EQ (allocations.count(), 0);

    auto viaNew = std::make_unique<std::vector<float>> (1000);
    EXPECT_GE (allocations.count(), 2);

    const auto before = allocations.count();
    juce::HeapBlock<float> viaMalloc (1000);
    // Keep the compiler from eliding the unused block.
    asm volatile("" : : "r"(viaMalloc.get()) : "memory");
    EXPECT_EQ (allocations.count(), before + 1);

    const auto beforeThread = allocations.count();
    std::thread other ([] { std::vector<int> elsewhere (5000); });
    other.join();
    const auto threadCost = allocations.count() - beforeThread;
    EXPECT_LE (threadCost, 2) << "only the thread's own set-up counts here";
}
